/*
 * Words the messages about writes whose commit answer was lost, and carries each such write until
 * the server tells its outcome. LostWrite keeps one window's write and asks db::outcomeOf about it
 * before the window writes again. When the window closes or moves on to another document, the
 * write passes through WindowsOfAKind into one list shared by the whole process, keyed by form
 * name and database. A window of the same kind goes through that list as it opens and before its
 * writes, and an entry leaves it once its outcome is told. The list has no lock, so these calls
 * belong on one thread.
 */
#include "platform/docoutcome.h"

#include <QList>

namespace doccore {

namespace {

QString capitalised(QString text)
{
    // Indexing an empty QString is out of range; the text is a copy, so the caller's stays as it
    // was.
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// The write as a clerk names it, and what doing it again is.
QString actOf(Write what)
{
    switch (what) {
    case Write::Save: return QStringLiteral("save");
    case Write::Update: return QStringLiteral("update");
    case Write::Delete: return QStringLiteral("delete");
    }
    return {};
}

QString againOf(Write what)
{
    switch (what) {
    case Write::Save: return QStringLiteral("type it again");
    case Write::Update: return QStringLiteral("change it again");
    case Write::Delete: return QStringLiteral("delete it again");
    }
    return {};
}

// The writes whose outcome the server had not told when their window let
// them go: by the window's kind and the database, for the next window of
// that kind on that database.
struct HandedOver {
    QString kind;
    LostNote note;
};

// Created at the first call and kept in memory only: entries still untold when the program ends
// are gone.
QList<HandedOver> &handedOver()
{
    static QList<HandedOver> notes;
    return notes;
}

// Form name F on server text S gives "F|S", so windows of one form on two databases don't tell
// each other's writes.
QString kindOf(const ui::Form *window) { return window->formName() + QLatin1Char('|') + db::serverOf(); }

// Tells what became of the writes the windows of window's kind let go, each
// once the server tells it; opening: those still not told are told as such,
// with what to look at.
void tellHandedOver(const ui::Form *window, const QString &title, bool opening)
{
    if (!window || handedOver().isEmpty())
        return;
    const QString kind = kindOf(window);
    QList<HandedOver> &notes = handedOver();
    // The index moves on only past entries that stay. After entry 0 is removed, the former entry 1
    // is at 0 and is looked at next.
    for (int i = 0; i < notes.size();) {
        if (notes[i].kind != kind) {
            ++i;
            continue;
        }
        // A copy, as removeAt destroys the entry while its texts are still needed for the message.
        const LostNote note = notes[i].note;
        const db::CommitOutcome outcome = db::outcomeOf(note.id);
        if (outcome == db::CommitOutcome::Committed || outcome == db::CommitOutcome::Aborted) {
            // Removed before the message shows, so that a window of the kind opening meanwhile
            // can't tell it a second time.
            notes.removeAt(i);
            ui::msg(outcome == db::CommitOutcome::Committed ? writtenAfterAllText(note.what, note.document)
                                                            : writeUndoneText(note.what, note.document),
                    title, ui::Icon::Information);
            continue;
        }
        if (opening)
            ui::msg(writeUntoldAtCloseText(note, window->windowTitle()), title, ui::Icon::Exclamation);
        ++i;
    }
}

} // namespace

QString writtenAfterAllText(Write what, const QString &document, const QSqlDatabase &d)
{
    switch (what) {
    case Write::Save: break;
    case Write::Update:
        return QStringLiteral("The %1 was updated after all: the answer of its update was lost with the connection to "
                              "%2, and the server has the update. Nothing more was changed.")
            .arg(document, db::serverOf(d));
    case Write::Delete:
        return QStringLiteral("The %1 was deleted after all: the answer of its delete was lost with the connection to "
                              "%2, and the server has deleted it. Nothing more was deleted.")
            .arg(document, db::serverOf(d));
    }
    return db::storedAfterAllText(document, d);
}

QString writeUndoneText(Write what, const QString &document, const QSqlDatabase &d)
{
    const QString lost = QStringLiteral("The %1 of %2, whose answer was lost with the connection to %3, ")
                             .arg(actOf(what), document, db::serverOf(d));
    switch (what) {
    case Write::Save: return lost + QStringLiteral("was not stored: the server undid it. Please type it again.");
    case Write::Update:
        // The call to arg binds before the +, so it fills only the right-hand text; a percent sign
        // in lost is left alone.
        return lost + QStringLiteral("was not stored: the server undid it, and the %1 is stored as it was before. "
                                     "Please change it again.")
                          .arg(document);
    case Write::Delete:
        return lost + QStringLiteral("was not done: the server undid it, and the %1 is still stored.").arg(document);
    }
    return {};
}

// A Save of "Purchase Bill No. 12" with an empty lookAt names that bill both as the write and as
// the thing to look at, and ends in "before you type it again".
QString writeUntoldAtCloseText(const LostNote &note, const QString &window, const QSqlDatabase &d)
{
    return QStringLiteral("%1 has not told yet whether the %2 of %3, whose answer was lost with the connection, was "
                          "stored. Please look at %4 before you %5. The next %6 window tells what became of it once "
                          "the server tells it.")
        .arg(capitalised(db::serverOf(d)), actOf(note.what), note.document,
             note.lookAt.isEmpty() ? note.document : note.lookAt,
             againOf(note.what), window);
}

// ---------------------------------------------------------------- WindowsOfAKind

WindowsOfAKind::WindowsOfAKind(ui::Form *window, QString title, std::function<std::optional<LostNote>()> closing)
    : m_window(window), m_title(std::move(title))
{
    ui::FormRegistry &forms = ui::FormRegistry::instance();
    // The registry signals for every form, hence the test on the name. The connection ends with
    // window, but the lambda holds this, so this object must last as long as the window does.
    QObject::connect(&forms, &ui::FormRegistry::formLoaded, window, [this](const QString &name) {
        if (m_window && name == m_window->formName())
            tellHandedOver(m_window, m_title, true);
    });
    QObject::connect(&forms, &ui::FormRegistry::formUnloaded, window, [this, closing](const QString &name) {
        if (!m_window || name != m_window->formName())
            return;
        // Asking also empties the window's note, so it must come after the name test: another
        // form's unloading would otherwise drop the write.
        const std::optional<LostNote> note = closing();
        if (!note)
            return;
        const db::CommitOutcome outcome = db::outcomeOf(note->id);
        if (outcome == db::CommitOutcome::Committed)
            ui::msg(writtenAfterAllText(note->what, note->document), m_title, ui::Icon::Information);
        else if (outcome == db::CommitOutcome::Aborted)
            ui::msg(writeUndoneText(note->what, note->document), m_title, ui::Icon::Information);
        else {
            ui::msg(writeUntoldAtCloseText(*note, m_window->windowTitle()), m_title, ui::Icon::Exclamation);
            // Only an outcome still open is handed over; the two told above are finished.
            handOver(*note);
        }
    });
}

void WindowsOfAKind::handOver(const LostNote &note) const
{
    if (m_window && !note.id.isEmpty())
        handedOver().append(HandedOver{kindOf(m_window), note});
}

// Passing false keeps writes still untold silent here, or their warning would come up before each
// write.
void WindowsOfAKind::tellTold() const { tellHandedOver(m_window, m_title, false); }

// ---------------------------------------------------------------- LostWrite

LostWrite::LostWrite(ui::Form *window, QString title)
    : m_kind(window, std::move(title), [this] {
          const std::optional<LostNote> note = m_note;
          m_note.reset();
          m_goOn = nullptr;
          return note;
      })
{
}

void LostWrite::keep(const LostNote &note, std::function<void()> goOn)
{
    // Returning here leaves a write kept earlier in place.
    if (note.id.isEmpty())
        return;
    m_note = note;
    m_goOn = std::move(goOn);
}

void LostWrite::run(const LostNote &note, const std::function<void()> &write, std::function<void()> goOn)
{
    try {
        write();
    } catch (const db::DbError &e) {
        LostNote lost = note;
        // An error without an id makes keep() do nothing, so an ordinary failure is only raised
        // again. After a success goOn is neither kept nor called.
        lost.id = e.untoldId();
        keep(lost, std::move(goOn));
        throw;
    }
}

void LostWrite::forget()
{
    // Must come before the reset, which would lose the note.
    if (m_note)
        m_kind.handOver(*m_note);
    m_note.reset();
    m_goOn = nullptr;
}

bool LostWrite::askedFirst()
{
    m_kind.tellTold();
    if (!m_note)
        return false;
    const db::CommitOutcome outcome = db::outcomeOf(m_note->id);
    if (outcome == db::CommitOutcome::Aborted) {
        m_note.reset();
        m_goOn = nullptr;
        return false;
    }
    if (outcome == db::CommitOutcome::Committed) {
        // Note and goOn are taken out and cleared first, because goOn may show another document
        // and so call forget(), which would hand over a write already told.
        const LostNote note = *m_note;
        const std::function<void()> goOn = std::move(m_goOn);
        m_note.reset();
        m_goOn = nullptr;
        ui::msg(writtenAfterAllText(note.what, note.document), m_kind.title(), ui::Icon::Information);
        if (goOn)
            goOn();
        // The command stops although the write is stored; going on could store the same document
        // twice.
        return true;
    }
    // The note stays kept, so the next command asks the server again.
    ui::msg(db::outcomeStillUntoldText(outcome), m_kind.title(), ui::Icon::Critical);
    return true;
}

} // namespace doccore
