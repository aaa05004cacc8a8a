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
// A Failed save, update or delete whose connection was lost during its
// COMMIT, and whose outcome the server did not tell
// (db::DbError::isOutcomeUnknown()), carries the id of that write (untold)
// and, where its core knows them, the numbers and fingerprint it was
// storing: the window keeps it (LostWrite, UntoldSave) and asks what became
// of it before it writes anything again.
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
#include <QPointer>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "data/db.h"
#include "data/textutil.h"
#include "platform/forms.h"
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
    // A result without one (a refusal's) has no write to ask of.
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

// What a window's write was, as it tells it once the server has told what
// became of it.
enum class Write { Save, Update, Delete };

// A write whose answer was lost with the connection and whose outcome the
// server did not tell: its id (db::DbError::untoldId(), or a core result's
// untold), what it was, the document as the window names it ("Purchase Bill
// No. 12") and what to look at before typing it again (empty: the
// document).
struct LostNote {
    QString id;
    Write what = Write::Save;
    QString document;
    QString lookAt;
};

// What a window tells of such a write: stored after all (a save's text is
// db::storedAfterAllText); undone by the server, told where the window that
// made it has gone on or closed meanwhile; and, as a window closes, not told
// yet: what to look at before typing it again, and that the next window of
// its kind (window, its caption) tells it once the server does.
QString writtenAfterAllText(Write what, const QString &document, const QSqlDatabase &d = db::conn());
QString writeUndoneText(Write what, const QString &document, const QSqlDatabase &d = db::conn());
QString writeUntoldAtCloseText(const LostNote &note, const QString &window, const QSqlDatabase &d = db::conn());

// The windows of one kind (one form name) on one database share what
// became of their lost writes. A window lets a write go when it shows
// another document (handed over, without a word) or closes (told what the
// server tells of it now; one not told yet is told with what to look at,
// and handed over). The next window of the kind, as it opens, tells what
// became of each write handed over (one still not told, with what to look
// at), and before its writes tells each the server has told since.
class WindowsOfAKind {
public:
    // window: the window that keeps lost writes; title: the title of its
    // messages; closing: what it lets go as it closes (nullopt: nothing).
    WindowsOfAKind(ui::Form *window, QString title, std::function<std::optional<LostNote>()> closing);
    WindowsOfAKind(const WindowsOfAKind &) = delete;
    WindowsOfAKind &operator=(const WindowsOfAKind &) = delete;
    // Hands a write over to the windows of the kind, without a word.
    void handOver(const LostNote &note) const;
    // Tells the writes handed over that the server has told since.
    void tellTold() const;
    const QString &title() const { return m_title; }

private:
    QPointer<ui::Form> m_window;
    QString m_title;
};

// What a document window keeps of its last save when the server did not
// tell its outcome, and asks of at its next SAVE, before it saves anything:
//  - stored after all: the kept result, now Saved; the window tells so
//    (db::storedAfterAllText) and goes on as after its own save;
//  - undone by the server: nullopt, the window saves as usual;
//  - still not told: a Failed result saying so; nothing is saved, what was
//    typed is kept.
// A window that shows another document (REFRESH, SHOW, a document loaded)
// forgets it: its next save is another document's. A window that watches
// (watch()) lets it go to the windows of its kind (WindowsOfAKind).
template <class Result>
class UntoldSave {
public:
    // Keeps r when it is a write (what) whose outcome was not told; forgets
    // anything kept otherwise.
    void keep(const Result &r, Write what = Write::Save)
    {
        m_what = what;
        if (r.status == Result::Failed && !r.untold.isEmpty())
            m_kept = r;
        else
            m_kept.reset();
    }
    void forget()
    {
        if (const auto note = lost())
            m_kind->handOver(*note);
        m_kept.reset();
    }
    bool holds() const { return m_kept.has_value(); }
    // What the kept write was.
    Write what() const { return m_what; }
    // The window's writes are let go to the windows of its kind, each named
    // by documentOf.
    void watch(ui::Form *window, const QString &title, std::function<QString(const Result &)> documentOf)
    {
        m_documentOf = std::move(documentOf);
        m_kind.emplace(window, title, [this] {
            const auto note = lost();
            m_kept.reset();
            return note;
        });
    }
    // What became of the kept save (nullopt when none is kept).
    std::optional<Result> asked(const QSqlDatabase &d = db::conn())
    {
        if (m_kind)
            m_kind->tellTold();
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
    std::optional<LostNote> lost() const
    {
        if (!m_kept || !m_kind)
            return std::nullopt;
        return LostNote{m_kept->untold, m_what, m_documentOf(*m_kept), QString()};
    }

    std::optional<Result> m_kept;
    Write m_what = Write::Save;
    std::function<QString(const Result &)> m_documentOf;
    std::optional<WindowsOfAKind> m_kind;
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
        if (m_kind)
            m_kind->tellTold();
        if (m_id.isEmpty() || m_key != key)
            return Asked::SaveNow;
        const db::CommitOutcome outcome = db::outcomeOf(m_id);
        if (outcome == db::CommitOutcome::Aborted) {
            m_id.clear();
            return Asked::SaveNow;
        }
        if (outcome == db::CommitOutcome::Committed) {
            m_id.clear();
            ui::msg(writtenAfterAllText(m_what, document), QString(), ui::Icon::Information);
            return Asked::StoredAfterAll;
        }
        ui::msg(db::outcomeStillUntoldText(outcome), errorTitle, ui::Icon::Critical);
        return Asked::StillUntold;
    }
    // Runs save (a write: what) of document (named by its key when not
    // given); one whose outcome the server did not tell is kept with key,
    // and its error raised again.
    void run(const QString &key, const std::function<void()> &save, const QString &document = QString(),
             Write what = Write::Save)
    {
        // Another record's lost save goes to the windows of the kind.
        forget();
        try {
            save();
        } catch (const db::DbError &e) {
            m_id = e.untoldId();
            m_key = key;
            m_document = document.isEmpty() ? key : document;
            m_what = what;
            throw;
        }
    }
    void forget()
    {
        if (m_kind && !m_id.isEmpty())
            m_kind->handOver(LostNote{m_id, m_what, m_document, QString()});
        m_id.clear();
    }
    // The window's saves are let go to the windows of its kind.
    void watch(ui::Form *window, const QString &title)
    {
        m_kind.emplace(window, title, [this]() -> std::optional<LostNote> {
            if (m_id.isEmpty())
                return std::nullopt;
            const LostNote note{m_id, m_what, m_document, QString()};
            m_id.clear();
            return note;
        });
    }

private:
    QString m_id;
    QString m_key;
    QString m_document;
    Write m_what = Write::Save;
    std::optional<WindowsOfAKind> m_kind;
};

// What a window keeps of its last write (a save, an update or a delete)
// whose outcome the server did not tell, and asks of before it writes
// anything again, whatever its command:
//  - stored after all: told (writtenAfterAllText), and the window goes on as
//    after its own write (goOn); the command asked for is not done;
//  - undone by the server: forgotten, and the command is done;
//  - still not told: told so (db::outcomeStillUntoldText); nothing is
//    written, what was typed is kept.
// A window that shows another document (REFRESH, SHOW, a document loaded)
// or closes lets its write go to the windows of its kind (WindowsOfAKind).
class LostWrite {
public:
    // window: the window whose writes are kept; title: the title of its messages.
    LostWrite(ui::Form *window, QString title);
    LostWrite(const LostWrite &) = delete;
    LostWrite &operator=(const LostWrite &) = delete;

    // Keeps a write whose outcome was not told (an empty id keeps nothing),
    // with what the window does when it was stored after all.
    void keep(const LostNote &note, std::function<void()> goOn);
    // Keeps a core's result when it is a write whose outcome was not told.
    template <class Result>
    void keep(const Result &r, Write what, const QString &document, std::function<void()> goOn)
    {
        if (r.status == Result::Failed)
            keep(LostNote{r.untold, what, document, QString()}, std::move(goOn));
    }
    // Runs write (one that raises db::DbError); one whose outcome the server
    // did not tell is kept (note without its id), and its error raised again.
    void run(const LostNote &note, const std::function<void()> &write, std::function<void()> goOn);
    bool holds() const { return m_note.has_value(); }
    // The window shows another document: its write goes to the windows of its kind.
    void forget();
    // Before any write of the window: true when the command stops here
    // (stored after all, or still not told), false when it goes on.
    bool askedFirst();

private:
    WindowsOfAKind m_kind;
    std::optional<LostNote> m_note;
    std::function<void()> m_goOn;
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
