#pragma once

// What a document core (purchase bill, sale invoice, returns) answers when
// it refuses or fails a save: the message to show and, for a line, the
// faulty cell; and small makers of the outcomes every core returns.

#include <QString>

#include "platform/messages.h"

namespace doccore {

// A refusal: the message to show and, for a line check, the faulty cell.
struct Refusal {
    QString text;
    QString title;
    ui::Icon icon = ui::Icon::Critical;
    int row = 0; // 1-based line, 0 when none
    int col = 0;
};

// The outcome of a document save; each core's SaveResult adds the numbers
// it hands back.
template <class R = Refusal>
struct SaveOutcome {
    enum Status { Saved, Busy, Refused, Failed } status = Failed;
    R refusal;     // Refused
    QString error; // Failed: the database's description
};

// A refusal with every part given.
inline Refusal refusalAt(const QString &text, const QString &title, int row = 0, int col = 0,
                         ui::Icon icon = ui::Icon::Critical)
{
    Refusal r;
    r.text = text;
    r.title = title;
    r.icon = icon;
    r.row = row;
    r.col = col;
    return r;
}

// The outcomes of a core's result type (a struct with a Status enum holding
// Refused / Failed / Busy, and `refusal` / `error` members).
template <class Result, class R>
Result refused(const R &refusal)
{
    Result s;
    s.status = Result::Refused;
    s.refusal = refusal;
    return s;
}

template <class Result>
Result failed(const QString &error)
{
    Result s;
    s.status = Result::Failed;
    s.error = error;
    return s;
}

template <class Result>
Result busy()
{
    Result s;
    s.status = Result::Busy;
    return s;
}

} // namespace doccore
