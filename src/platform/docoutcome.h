#pragma once

// What a document core (purchase bill, sale invoice, returns) answers when
// it refuses or fails a save: the message to show and, for a line, the
// faulty cell; and small makers of the outcomes every core returns.
//
// Busy is the save that met another workstation: a number taken meanwhile,
// or the file held past the busy wait (another save, or a long report
// reading it). Nothing of the document is written; the window keeps what it
// shows, says "Busy! Try again" and the user saves again.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QString>
#include <QVariant>
#include <optional>

#include "data/db.h"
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

// A save's database error: Busy when the file was held by another
// connection (nothing written), otherwise Failed with its description.
template <class Result>
Result failed(const db::DbError &error)
{
    return error.isBusy() ? busy<Result>() : failed<Result>(error.description());
}

// Whether a save's database error is a meeting with another workstation
// (a number taken meanwhile, or the file held): the save gives Busy.
inline bool collided(const db::DbError &error) { return error.isDuplicateKey() || error.isBusy(); }

// The next free number of a document's numbering, read for the window to
// show after a save met another workstation: after a number taken meanwhile.
// After the busy wait (the file held) nothing more is read, as a reading
// would wait as long again: 0, the window keeps the number it shows.
inline qint64 nextNumberAfter(const db::DbError &met, const QString &table, const QString &column,
                              const QSqlDatabase &d)
{
    if (met.isBusy())
        return 0;
    try {
        return db::nextDocumentNumber(table, column, d);
    } catch (const db::DbError &) {
        return 0;
    }
}

// Which stored document a window shows: a fingerprint of the document's
// stored rows as its core reads them back (its number, header and lines, each
// value with its type, so that a null stays apart from 0). Empty when nothing
// is stored under the number. A window keeps the fingerprint of what it
// loaded (or of what its own save stored); a write that replaces or deletes
// the document compares it, inside its transaction, with what is stored.
using Fingerprint = QByteArray;

// Builds a fingerprint from the values read, in the order given.
class Fingerprinter {
public:
    Fingerprinter() : m_out(&m_bytes, QIODevice::WriteOnly) {}
    Fingerprinter &operator<<(const QVariant &value)
    {
        m_out << value;
        return *this;
    }
    Fingerprint result() const { return QCryptographicHash::hash(m_bytes, QCryptographicHash::Sha256); }

private:
    QByteArray m_bytes;
    QDataStream m_out;
};

// How the stored document stands against the one a window shows (shown as
// for Fingerprint: empty when the window shows none stored).
enum class SinceShown {
    Same,    // still the one shown (or, shown none, none stored)
    Gone,    // the document shown was deleted since
    Changed, // another document, or the shown one changed, is stored under the number
};
inline SinceShown sinceShown(const Fingerprint &stored, const Fingerprint &shown)
{
    if (stored == shown)
        return SinceShown::Same;
    return stored.isEmpty() ? SinceShown::Gone : SinceShown::Changed;
}

// How the stored document stands against the one a delete names. A window
// that shows a stored document under the number in its box (it loaded it, or
// its own save stored it) names it by its fingerprint: that document and no
// other is deleted. A window that shows none loaded under the number (typed
// by the user, or standing for a new document) gives an empty fingerprint and
// names the document by its number alone: the user confirmed the delete by
// that number, so the document stored under it now is the one meant, and it
// meets its own refusals.
inline SinceShown sinceNamed(const Fingerprint &stored, const Fingerprint &named)
{
    return named.isEmpty() ? SinceShown::Same : sinceShown(stored, named);
}

// The outcome of a delete whose document is no longer the one shown (named
// as for sinceNamed): NotFound with gone (the message that it does not
// exist) when it was deleted since, Busy when it changed or another took its
// number; nullopt when it is still the one shown, or named by its number.
template <class Result>
std::optional<Result> notAsShown(const Fingerprint &stored, const Fingerprint &shown, const QString &gone)
{
    switch (sinceNamed(stored, shown)) {
    case SinceShown::Same:
        return std::nullopt;
    case SinceShown::Gone: {
        Result r;
        r.status = Result::NotFound;
        r.error = gone;
        return r;
    }
    case SinceShown::Changed:
        return busy<Result>();
    }
    return std::nullopt;
}

} // namespace doccore
