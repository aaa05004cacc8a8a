#include "platform/forms.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "data/db.h"
#include "data/schema.h"
#include "platform/guard.h"

namespace ui {

// Turns the application's focus changes and key presses into the windows' events.
class FocusDispatcher : public QObject {
public:
    static FocusDispatcher &instance()
    {
        static FocusDispatcher *d = new FocusDispatcher;
        return *d;
    }

    void ensureInstalled()
    {
        if (m_installed || !qApp)
            return;
        m_installed = true;
        connect(qApp, &QApplication::focusChanged, this, &FocusDispatcher::onFocusChanged);
        qApp->installEventFilter(this);
    }

    bool replaying = false;

    void setBoxCheck(QLineEdit *box, BoxCheck check)
    {
        ensureInstalled();
        if (!m_boxChecks.contains(box))
            connect(box, &QObject::destroyed, this, [this, box] { m_boxChecks.remove(box); });
        m_boxChecks.insert(box, std::move(check));
    }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        const QEvent::Type type = ev->type();
        // An editable combo box shows what was typed: Qt gives every one a
        // completer as it becomes editable, which is taken away before the
        // box is first shown, reached or typed into.
        if (type == QEvent::Polish || type == QEvent::FocusIn || type == QEvent::KeyPress)
            completeNothing(obj);
        if ((type == QEvent::KeyPress || type == QEvent::InputMethod || type == QEvent::FocusOut) && !replaying
            && !m_boxChecks.isEmpty()) {
            if (const BoxCheck *check = boxCheckOf(obj)) {
                // The check may take the box away (a window closed by a message).
                const BoxCheck keep = *check;
                if (keep(ev) && type != QEvent::FocusOut)
                    return true;
            }
        }
        if (type != QEvent::KeyPress || replaying)
            return false;
        QWidget *target = qobject_cast<QWidget *>(obj);
        if (!target)
            return false;
        Form *f = qobject_cast<Form *>(target->window());
        if (!f)
            return false;
        // Key events of the inner editor of a combo or spin box belong to the box.
        QWidget *owner = target;
        if (qobject_cast<QLineEdit *>(target) && target->parentWidget()
            && (qobject_cast<QComboBox *>(target->parentWidget())
                || qobject_cast<QAbstractSpinBox *>(target->parentWidget())))
            owner = target->parentWidget();
        auto *ke = static_cast<QKeyEvent *>(ev);
        f->m_shiftDown = (ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
                         == Qt::ShiftModifier;
        if (f->m_keyPreview) {
            // A key preview that meets a database error shows it and the key is dropped.
            KeyResult r = KeyResult::drop();
            guarded([&] { r = f->m_keyPreview(owner, ke); });
            if (r.kind == KeyResult::Drop)
                return true;
            if (r.kind == KeyResult::Replace) {
                QKeyEvent copy(QEvent::KeyPress, ke->key(), ke->modifiers(), r.text, ke->isAutoRepeat(), ke->count());
                replaying = true;
                QCoreApplication::sendEvent(target, &copy);
                replaying = false;
                return true;
            }
        }
        const int key = ke->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)
            && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (owner->property("noEnterAsTab").toBool())
                return false;
            const bool listed = f->m_enterAsTab.contains(owner);
            const bool editor = qobject_cast<QLineEdit *>(owner) || qobject_cast<QComboBox *>(owner)
                                || qobject_cast<QAbstractSpinBox *>(owner);
            if (listed || (f->m_enterAsTabAll && editor)) {
                QWidget *next = f->m_enterNext.value(owner);
                if (next && next->isEnabled() && next->isVisible())
                    next->setFocus(Qt::TabFocusReason);
                else
                    f->tabForward();
                return true;
            }
            if (auto *b = qobject_cast<QAbstractButton *>(owner)) {
                if (b->isEnabled())
                    b->click();
                return true;
            }
        }
        return false;
    }

private:
    // The combo box itself or its line edit: no completion unless the box
    // asks for it (kCompletesTyping).
    static void completeNothing(QObject *obj)
    {
        auto *combo = qobject_cast<QComboBox *>(obj);
        if (!combo) {
            auto *edit = qobject_cast<QLineEdit *>(obj);
            combo = edit ? qobject_cast<QComboBox *>(edit->parentWidget()) : nullptr;
            if (combo && combo->lineEdit() != edit)
                combo = nullptr;
        }
        if (combo && combo->isEditable() && combo->completer() && !combo->property(kCompletesTyping).toBool())
            combo->setCompleter(nullptr);
    }

    // The check of the box an event is meant for: the box itself, or the
    // line edit of the editable combo box it is sent to.
    const BoxCheck *boxCheckOf(QObject *obj) const
    {
        QObject *box = obj;
        if (auto *combo = qobject_cast<QComboBox *>(obj))
            box = combo->lineEdit();
        if (!box)
            return nullptr;
        auto it = m_boxChecks.constFind(box);
        return it == m_boxChecks.cend() ? nullptr : &*it;
    }

    void onFocusChanged(QWidget *old, QWidget *now)
    {
        Form *oldForm = old ? qobject_cast<Form *>(old->window()) : nullptr;
        Form *nowForm = now ? qobject_cast<Form *>(now->window()) : nullptr;
        if (nowForm && nowForm->m_focusGuard)
            return;
        if (oldForm && nowForm && oldForm == nowForm) {
            Form *f = nowForm;
            QWidget *from = f->m_current ? f->m_current.data() : old;
            if (from == now)
                return;
            if (validateMove(f, from))
                raiseMove(f, from, now);
            return;
        }
        if (nowForm && now != nowForm->m_current) {
            // The focus came from outside the window to another control than
            // the one that had it: the first control of a window being shown,
            // or a click into another control of a window that was not active
            // (the control being left is checked as on any move).
            QWidget *from = nowForm->m_current;
            if (from && from->window() == nowForm && from != now) {
                if (validateMove(nowForm, from))
                    raiseMove(nowForm, from, now);
            } else {
                nowForm->m_current = now;
                runGot(nowForm, now);
            }
        }
    }

    // Runs the Validate of the control being left; a refusal puts the focus
    // back on it (raising nothing) and returns false.
    static bool validateMove(Form *f, QWidget *from)
    {
        // A control the focus only passed through (a LostFocus handler moved
        // it on) is not checked on the way out.
        auto it = f->m_validate.find(from);
        if (it == f->m_validate.end() || from == f->m_arriving || from == f->m_unchecked)
            return true;
        QPointer<QWidget> guardFrom(from);
        QPointer<Form> guardForm(f);
        const bool ok = (*it)();
        if (ok)
            return true;
        if (guardForm && guardFrom && guardFrom->isEnabled() && guardFrom->isVisible()) {
            guardForm->m_focusGuard = true;
            guardFrom->setFocus(Qt::OtherFocusReason);
            guardForm->m_focusGuard = false;
        }
        return false;
    }

    // Runs the GotFocus of w; then, if the handler moved the focus by code
    // while the window was not active, raises that move at once.
    static void runGot(Form *f, QWidget *w)
    {
        QPointer<Form> guard(f);
        if (auto it = f->m_got.find(w); it != f->m_got.end())
            (*it)();
        if (guard)
            takeMoveWhileInactive(f, w);
    }

    // A handler of the control that is current moved the focus by code while
    // the window was not active (a message box had the activation): that
    // control becomes the current one and gets its GotFocus now, once, so
    // that the activation coming back raises nothing more.
    static void takeMoveWhileInactive(Form *f, QWidget *current)
    {
        QWidget *target = f->focusWidget();
        if (f->isActiveWindow() || f->m_current != current || !target || target == current
            || target->window() != f)
            return;
        f->m_current = target;
        runGot(f, target);
    }

    static void raiseMove(Form *f, QWidget *from, QWidget *now)
    {
        QPointer<Form> guard(f);
        f->m_current = now;
        // A control the focus only passed through (a LostFocus handler sent
        // it on before the control's GotFocus) had no focus to lose.
        const bool passedThrough = from && from == f->m_arriving;
        const QPointer<QWidget> outerArriving = f->m_arriving;
        f->m_arriving = now;
        if (from && !passedThrough) {
            if (auto it = f->m_lost.find(from); it != f->m_lost.end())
                (*it)();
        }
        if (!guard)
            return;
        f->m_arriving = outerArriving;
        // A LostFocus handler may have moved the focus elsewhere: then that move raised its own events.
        if (f->m_current != now)
            return;
        // It may have moved it while a message box had the activation.
        if (!f->isActiveWindow() && f->focusWidget() != now && f->focusWidget()
            && f->focusWidget()->window() == f) {
            takeMoveWhileInactive(f, now);
            return;
        }
        runGot(f, now);
    }

    bool m_installed = false;
    QHash<QObject *, BoxCheck> m_boxChecks;
};

Form::Form(const QString &name, QWidget *parent) : QDialog(parent)
{
    setObjectName(name);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(false);
    FocusDispatcher::instance().ensureInstalled();
}

Form::~Form() { FormRegistry::instance().formDestroyed(this); }

bool Form::unload() { return FormRegistry::instance().unloadForm(this); }

void Form::focusControl(QWidget *w)
{
    if (!w)
        return;
    if (isVisible() && isActiveWindow()) {
        if (QApplication::focusWidget() != w)
            w->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Nothing takes the focus while the window is not active: w is the
    // control it returns to, and current now.
    m_focusGuard = true;
    w->setFocus(Qt::OtherFocusReason);
    m_focusGuard = false;
    m_current = w;
    if (auto it = m_got.find(w); it != m_got.end())
        (*it)();
}

void Form::focusToPutRight(QWidget *w)
{
    m_unchecked = m_current;
    focusControl(w);
    m_unchecked = nullptr;
}

// The focus events run straight from the event loop: a database error inside
// one is shown and ends that handler, never the program. A Validate that could
// not finish keeps the focus where it was.
void Form::onGotFocus(QWidget *w, std::function<void()> fn) { m_got.insert(w, guard(std::move(fn))); }
void Form::onLostFocus(QWidget *w, std::function<void()> fn) { m_lost.insert(w, guard(std::move(fn))); }
void Form::onValidate(QWidget *w, std::function<bool()> fn)
{
    m_validate.insert(w, [fn = std::move(fn)] { return guardedBool(fn, false); });
}

void Form::setEnterAsTab(QWidget *w, QWidget *next)
{
    m_enterAsTab.insert(w);
    if (next)
        m_enterNext.insert(w, next);
}

void Form::setEnterAsTab(const QList<QWidget *> &ws)
{
    for (QWidget *w : ws)
        m_enterAsTab.insert(w);
}

void Form::setTabOrderList(const QList<QWidget *> &ws)
{
    for (int i = 1; i < ws.size(); ++i)
        QWidget::setTabOrder(ws[i - 1], ws[i]);
}

void Form::closeEvent(QCloseEvent *e)
{
    if (m_unloading) {
        e->accept();
        return;
    }
    // The close box acts as the window's unload.
    e->ignore();
    unload();
}

void Form::keyPressEvent(QKeyEvent *e)
{
    // Esc does not close a work window, and Enter does not press a default button.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool Form::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        guarded([this] { formActivate(); });
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show)
        limitTextBoxes();
    return QDialog::event(e);
}

namespace {
// A multi-line box has no length of its own: what goes beyond the limit is
// taken away where it came in (before the cursor), or at the end.
void limitPlainText(QPlainTextEdit *box, int limit)
{
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, limit] {
        QTextDocument *doc = box->document();
        const int length = doc->characterCount() - 1; // without the last paragraph's end
        if (length <= limit)
            return;
        const int excess = length - limit;
        QTextCursor c = box->textCursor();
        const int from = c.position() >= excess ? c.position() - excess : length - excess;
        c.setPosition(from);
        c.setPosition(from + excess, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        box->setTextCursor(c);
    });
}
} // namespace

void Form::limitTextBoxes()
{
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e->maxLength() > db::kTextBoxLength)
            e->setMaxLength(db::kTextBoxLength);
    for (QPlainTextEdit *e : findChildren<QPlainTextEdit *>()) {
        if (e->property("textLimit").isValid())
            continue;
        e->setProperty("textLimit", db::kTextBoxLength);
        limitPlainText(e, db::kTextBoxLength);
        // A text set before the limit came in.
        if (e->document()->characterCount() - 1 > db::kTextBoxLength) {
            QTextCursor c(e->document());
            c.setPosition(db::kTextBoxLength);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
    }
}

// ---------------------------------------------------------------- registry

FormRegistry::FormRegistry() = default;

FormRegistry &FormRegistry::instance()
{
    static FormRegistry *r = new FormRegistry;
    return *r;
}

void FormRegistry::registerForm(const QString &name, Factory factory) { m_factories.insert(name, std::move(factory)); }

bool FormRegistry::isLoaded(const QString &name) const { return loaded(name) != nullptr; }

Form *FormRegistry::loaded(const QString &name) const
{
    const auto it = m_loaded.find(name);
    return it == m_loaded.end() ? nullptr : it->data();
}

Form *FormRegistry::form(const QString &name)
{
    if (Form *f = loaded(name))
        return f;
    const auto it = m_factories.find(name);
    if (it == m_factories.end())
        return nullptr;
    Form *f = (*it)();
    if (!f)
        return nullptr;
    if (f->objectName().isEmpty())
        f->setObjectName(name);
    m_loaded.insert(name, f);
    f->limitTextBoxes();
    try {
        f->formLoad();
    } catch (const db::DbError &) {
        // A window that could not finish loading is not kept half-built; the
        // caller's handler shows the error.
        m_loaded.remove(name);
        f->m_unloading = true;
        f->hide();
        f->deleteLater();
        throw;
    }
    Q_EMIT formLoaded(name);
    return loaded(name);
}

bool FormRegistry::show(const QString &name, ShowMode mode)
{
    Form *f = form(name);
    if (!f)
        return false;
    return show(f, mode);
}

bool FormRegistry::show(Form *f, ShowMode mode)
{
    if (!f)
        return false;
    QPointer<Form> guard(f);
    if (f->isVisible()) {
        // Already open: bring it to the front rather than discard what it holds.
        f->raise();
        f->activateWindow();
        return true;
    }
    const Qt::WindowFlags flags = (f->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog;
    QWidget *owner = (mode == ShowMode::Free) ? nullptr : m_main.data();
    if (f->parentWidget() != owner)
        f->setParent(owner, flags);
    if (f->m_placeOverAlerts && !f->m_placed && m_placement) {
        f->m_placed = true;
        m_placement(f);
    }
    if (mode == ShowMode::Modal) {
        f->setWindowModality(Qt::ApplicationModal);
        f->m_inExec = true;
        f->exec();
        if (guard)
            guard->m_inExec = false;
        return true;
    }
    f->setWindowModality(Qt::NonModal);
    f->show();
    f->raise();
    f->activateWindow();
    return true;
}

bool FormRegistry::unload(const QString &name)
{
    Form *f = loaded(name);
    if (!f)
        return true;
    return unloadForm(f);
}

bool FormRegistry::unloadForm(Form *f)
{
    if (!f || f->m_unloading)
        return true;
    // A closing check that cannot read the database keeps the window open (the
    // error is shown); the closing code itself always lets the window go.
    if (!guardedBool([f] { return f->queryUnload(); }, false))
        return false;
    closeForm(f, f->objectName());
    return true;
}

void FormRegistry::closeForm(Form *f, const QString &name)
{
    f->m_unloading = true;
    guarded([f] { f->formUnload(); });
    if (f->m_inExec)
        f->done(QDialog::Rejected);
    f->hide();
    formDestroyed(f);
    f->deleteLater();
    Q_EMIT formUnloaded(name);
}

void FormRegistry::unloadAll() { unloadEvery(false); }

void FormRegistry::unloadForLogOut() { unloadEvery(true); }

void FormRegistry::unloadEvery(bool logOut)
{
    const QStringList names = loadedNames();
    for (const QString &n : names) {
        Form *f = loaded(n);
        if (f && f != m_main.data() && !(logOut && f->staysAcrossLogOut())) {
            // Log-out closes every window; a window that asks to stay is closed all the same.
            if (!unloadForm(f))
                closeForm(f, n);
        }
    }
}

QStringList FormRegistry::loadedNames() const
{
    QStringList out;
    for (auto it = m_loaded.begin(); it != m_loaded.end(); ++it)
        if (!it->isNull())
            out << it.key();
    return out;
}

void FormRegistry::formDestroyed(Form *f)
{
    for (auto it = m_loaded.begin(); it != m_loaded.end();) {
        if (it->data() == f || it->isNull())
            it = m_loaded.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------- keys

namespace keys {

KeyResult dropApostrophe(QKeyEvent *e)
{
    if (e->text() == QLatin1String("'"))
        return KeyResult::drop();
    return KeyResult::pass();
}

KeyResult lowerCase(QKeyEvent *e)
{
    const QString t = e->text();
    if (t.size() == 1 && t[0] >= QLatin1Char('A') && t[0] <= QLatin1Char('Z'))
        return KeyResult::replace(t.toLower());
    return KeyResult::pass();
}

KeyResult lowerCaseNoApostrophe(QKeyEvent *e)
{
    const KeyResult r = dropApostrophe(e);
    if (r.kind != KeyResult::Pass)
        return r;
    return lowerCase(e);
}

bool isTypedCharacter(QKeyEvent *e)
{
    const QString t = e->text();
    return !t.isEmpty() && (t[0].isPrint() || t[0] == QLatin1Char('\b'));
}

bool refuseAtLength(QKeyEvent *e, const QString &currentText, int n)
{
    // Exactly n: a text that came in longer (loaded, pasted) can still be shortened.
    return isTypedCharacter(e) && currentText.trimmed().size() == n;
}

} // namespace keys

void checkBoxFirst(QLineEdit *box, BoxCheck check) { FocusDispatcher::instance().setBoxCheck(box, std::move(check)); }

void typeKey(QWidget *w, int key, Qt::KeyboardModifiers mods, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        int key = c.toUpper().unicode();
        Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        typeKey(w, key, mods, QString(c));
    }
}

} // namespace ui
