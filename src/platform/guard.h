#pragma once
// The edge of an event handler: a database error raised while a handler runs
// (a busy file, a full disk, a damaged file, a closed connection) is shown to
// the user instead of ending the program, and the handler stops where it was.

#include <QString>
#include <exception>
#include <functional>

#include "platform/messages.h"

namespace ui {

// The title most windows give to a database error.
QString databaseErrorTitle();

// What a window says when another workstation held the database file for the
// whole busy wait (no icon, no title): nothing was done, the user tries again.
QString busyText();

// What the user is told of an error of the program's own (not the
// database's: a std::exception that no part of the program told in its
// words), in place of its C++ text: what could not be done, and what to do.
// doing names it ("The password").
QString unexpectedErrorText(const std::exception &e, const QString &doing);

// Runs fn. A db::DbError it raises is shown and swallowed: a busy file as
// busyText(), any other error as its description, with the given title and
// icon. Returns true when fn ran to its end.
bool guarded(const std::function<void()> &fn, const QString &title = databaseErrorTitle(),
             Icon icon = Icon::Exclamation);

// The same for a handler that answers (a Validate handler): on a database
// error the message is shown and onError is returned.
bool guardedBool(const std::function<bool()> &fn, bool onError, const QString &title = databaseErrorTitle(),
                 Icon icon = Icon::Exclamation);

// A slot body wrapped for connect(): guard([this]{ ... }).
inline std::function<void()> guard(std::function<void()> fn, const QString &title = databaseErrorTitle(),
                                   Icon icon = Icon::Exclamation)
{
    return [fn = std::move(fn), title, icon] { guarded(fn, title, icon); };
}

} // namespace ui
