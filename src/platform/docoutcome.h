#pragma once

// What a document core (purchase bill, sale invoice, returns) answers when
// it refuses or fails a save: the message to show and, for a line, the
// faulty cell; and small makers of the outcomes every core returns.
//
// Busy is the save that met another workstation: a number taken meanwhile,
// or the file held past the busy wait (another save, or a long report
// reading it). Nothing of the document is written; the window keeps what it
// shows, says "Busy! Try again" and the user saves again.
//
// A Failed save whose connection was lost during its COMMIT, and whose outcome
// the server did not tell (db::DbError::isOutcomeUnknown()), carries the id
// of that save (untold) and, where its core knows them, the numbers it was
// storing: the window keeps it (UntoldSave) and, at its next SAVE, asks what
// became of it before it saves anything.
//
// ChangedElsewhere is the update or delete of a document that another
// workstation has changed or deleted since the window showed it (or stored
// another under its number): nothing is written, and trying again could never
// succeed. The window says so in changedElsewhereText() and the user shows
// the document again, as it is stored now.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "data/db.h"
#include "data/textutil.h"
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
    enum Status { Saved, Busy, Refused, Failed, ChangedElsewhere } status = Failed;
    R refusal;     // Refused
    QString error; // Failed: the database's description
    QString untold; // Failed with its outcome not told: the save's id (db::outcomeOf)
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

// Whether a core's result carries the id of a save whose outcome was not told.
template <class T, class = void>
struct carriesUntold : std::false_type {};
template <class T>
struct carriesUntold<T, std::void_t<decltype(std::declval<T &>().untold)>> : std::true_type {};

// A save's database error: Busy when the file was held by another
// connection (nothing written), otherwise Failed with its description.
template <class Result>
Result failed(const db::DbError &error)
{
    if (error.isBusy())
        return busy<Result>();
    Result s = failed<Result>(error.description());
    // A delete's result has none: the document it names is checked against
    // what is stored as it is deleted (changedSinceNamed), so that a second
    // try never deletes another.
    if constexpr (carriesUntold<Result>::value)
        s.untold = error.untoldId();
    return s;
}

// A save whose outcome the server did not tell (error.isOutcomeUnknown()):
// Failed with its description and id, and what asSaved carries besides (the
// numbers and fingerprint it was storing), for the window to go on with
// should the server tell that it was stored.
template <class Result>
Result untold(const db::DbError &error, Result asSaved)
{
    asSaved.status = Result::Failed;
    asSaved.error = error.description();
    asSaved.untold = error.untoldId();
    return asSaved;
}

// What a document window keeps of its last save when the server did not
// tell its outcome, and asks of at its next SAVE, before it saves anything:
//  - stored after all: the kept result, now Saved; the window tells so
//    (db::storedAfterAllText) and goes on as after its own save;
//  - undone by the server: nullopt, the window saves as usual;
//  - still not told: a Failed result saying so; nothing is saved, what was
//    typed is kept.
// A window that shows another document (REFRESH, SHOW, a document loaded)
// forgets it: its next save is another document's.
template <class Result>
class UntoldSave {
public:
    // Keeps r when it is a save whose outcome was not told; forgets
    // anything kept otherwise.
    void keep(const Result &r)
    {
        if (r.status == Result::Failed && !r.untold.isEmpty())
            m_kept = r;
        else
            m_kept.reset();
    }
    void forget() { m_kept.reset(); }
    bool holds() const { return m_kept.has_value(); }
    // What became of the kept save (nullopt when none is kept).
    std::optional<Result> asked(const QSqlDatabase &d = db::conn())
    {
        if (!m_kept)
            return std::nullopt;
        const db::CommitOutcome outcome = db::outcomeOf(m_kept->untold, d);
        if (outcome == db::CommitOutcome::Aborted) {
            m_kept.reset();
            return std::nullopt;
        }
        if (outcome == db::CommitOutcome::Committed) {
            Result r = *m_kept;
            m_kept.reset();
            r.status = Result::Saved;
            r.error.clear();
            r.untold.clear();
            return r;
        }
        Result r = *m_kept;
        r.error = db::outcomeStillUntoldText(outcome, d);
        return r;
    }

private:
    std::optional<Result> m_kept;
};

// The same for a save that raises db::DbError rather than returning a
// result (a master record's, the petty cash entry's), kept with the key of
// what it saved: the window asks what became of it only when it saves that
// same thing again.
class UntoldRaisedSave {
public:
    enum class Asked { SaveNow, StoredAfterAll, StillUntold };
    // What became of the kept save of key, told to the user when it was
    // stored after all (as document) or is still not told (under
    // errorTitle); SaveNow when none of key is kept, or the server undid it.
    Asked asked(const QString &key, const QString &document, const QString &errorTitle)
    {
        if (m_id.isEmpty() || m_key != key)
            return Asked::SaveNow;
        const db::CommitOutcome outcome = db::outcomeOf(m_id);
        if (outcome == db::CommitOutcome::Aborted)
            return Asked::SaveNow;
        if (outcome == db::CommitOutcome::Committed) {
            m_id.clear();
            ui::msg(db::storedAfterAllText(document), QString(), ui::Icon::Information);
            return Asked::StoredAfterAll;
        }
        ui::msg(db::outcomeStillUntoldText(outcome), errorTitle, ui::Icon::Critical);
        return Asked::StillUntold;
    }
    // Runs save; a save whose outcome the server did not tell is kept with
    // key, and its error raised again.
    void run(const QString &key, const std::function<void()> &save)
    {
        m_id.clear();
        try {
            save();
        } catch (const db::DbError &e) {
            m_id = e.untoldId();
            m_key = key;
            throw;
        }
    }
    void forget() { m_id.clear(); }

private:
    QString m_id;
    QString m_key;
};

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

// What a window keeps of a document it has deleted itself, which it still
// shows: none is stored under its number, as far as it knows. Never the
// fingerprint of a stored document (those are hashes of another length).
inline Fingerprint deletedHere() { return QByteArrayLiteral("deleted here"); }

// Whether the document stored under a window's number (stored) is no longer
// the one it shows (shown as for Fingerprint, or deletedHere()): changed or
// deleted on another workstation since, or another stored under the number
// (also where the window shows none stored and one has been stored since).
inline bool changedSinceShown(const Fingerprint &stored, const Fingerprint &shown)
{
    if (shown == deletedHere())
        return !stored.isEmpty();
    return stored != shown;
}

// The same for a delete, which names the document by what the window shows
// of it. A window that shows a stored document under the number in its box
// (it loaded it, or its own save stored it) names it by its fingerprint:
// that document and no other is deleted. A window that shows none loaded
// under the number (typed by the user, or standing for a new document) gives
// an empty fingerprint and names the document by its number alone: the user
// confirmed the delete by that number, so the document stored under it now
// is the one meant, and it meets its own refusals.
inline bool changedSinceNamed(const Fingerprint &stored, const Fingerprint &named)
{
    return !named.isEmpty() && changedSinceShown(stored, named);
}

// What a window says when the document it shows was changed or deleted on
// another workstation since it showed it (ChangedElsewhere): the one text of
// every document window, shown as "Busy! Try again" is (no title, no icon).
inline QString changedElsewhereText()
{
    return QStringLiteral("This Record was Changed or Deleted on another Workstation. Show it again");
}

template <class Result>
Result changedElsewhere()
{
    Result s;
    s.status = Result::ChangedElsewhere;
    return s;
}

// The outcome of a delete whose document is no longer the one the window
// names (as for changedSinceNamed): ChangedElsewhere; nullopt when it still
// is, or when it is named by its number alone.
template <class Result>
std::optional<Result> notAsNamed(const Fingerprint &stored, const Fingerprint &named)
{
    if (changedSinceNamed(stored, named))
        return changedElsewhere<Result>();
    return std::nullopt;
}

} // namespace doccore
