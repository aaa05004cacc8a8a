#pragma once
// The forms kit: every work window is a Form, kept once per name in the
// FormRegistry, with the focus events, Enter-as-Tab and key preview that the
// windows' handlers are written against.
//
// Focus events follow the desktop convention the windows were designed for:
//  - moving the focus between two controls of one window raises Validate
//    (which may cancel the move: the focus goes back, raising nothing), then
//    LostFocus on the old control and GotFocus on the new one;
//  - a message box or another window taking the focus raises nothing, and
//    neither does the focus coming back to the control that had it; coming
//    back to another control of the window (a click into it) raises Validate,
//    LostFocus and GotFocus as a move inside the window does;
//  - a handler that moves the focus by code while its window is not active
//    (right after a message box) makes that control the current one at once:
//    its GotFocus runs then, and the window's activation coming back raises
//    nothing;
//  - when a window is shown, its first focused control gets GotFocus.

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class QKeyEvent;
class QLineEdit;

namespace ui {

// Twips (1440 per inch) to pixels at 96 dots per inch.
inline int twips(double tw) { return int(tw / 15.0 + 0.5); }

enum class ShowMode {
    Modal, // nested event loop: the caller continues after the window closes
    Owned, // modeless, owned by the main window (closes with it)
    Free   // modeless, without an owner
};

// What a window's key preview does with a key press.
struct KeyResult {
    enum Kind { Pass, Drop, Replace } kind = Pass;
    QString text; // the replacing character(s) for Replace
    static KeyResult pass() { return {}; }
    static KeyResult drop() { return {Drop, {}}; }
    static KeyResult replace(const QString &t) { return {Replace, t}; }
};

class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(const QString &name, QWidget *parent = nullptr);
    ~Form() override;

    QString formName() const { return objectName(); }

    // Form_Load: runs once, after construction, when the registry loads the window.
    virtual void formLoad() {}
    // QueryUnload: return false to keep the window open.
    virtual bool queryUnload() { return true; }
    // Form_Unload: the closing code.
    virtual void formUnload() {}
    // Form_Activate: the window became the active one.
    virtual void formActivate() {}

    // Unloads the window through the registry (runs the closing code).
    // Returns false when queryUnload refused.
    bool unload();

    // Focus events of one control.
    void onGotFocus(QWidget *w, std::function<void()> fn);
    void onLostFocus(QWidget *w, std::function<void()> fn);
    // Validate: return false to cancel the move (the focus stays on w).
    void onValidate(QWidget *w, std::function<bool()> fn);

    // Enter moves on as Tab does on these controls; next, when given, is the
    // control that gets the focus instead of the next in the tab order.
    void setEnterAsTab(QWidget *w, QWidget *next = nullptr);
    void setEnterAsTab(const QList<QWidget *> &ws);
    // Enter on every text box, combo box and date box of the window.
    void setEnterAsTabAll(bool on) { m_enterAsTabAll = on; }

    // Window-level key preview (sees every key pressed in the window first).
    using KeyPreview = std::function<KeyResult(QWidget *target, QKeyEvent *e)>;
    void setKeyPreview(KeyPreview fn) { m_keyPreview = std::move(fn); }

    // Sets the tab order from a list of controls.
    static void setTabOrderList(const QList<QWidget *> &ws);

    // Moves the focus as Tab (forward) or Shift+Tab would.
    void tabForward() { focusNextPrevChild(true); }
    void tabBackward() { focusNextPrevChild(false); }

    // True while the last key press held exactly the Shift modifier
    // (the handlers tell Shift+Tab from Tab and mouse moves by it).
    bool shiftDown() const { return m_shiftDown; }

    // A window that holds nothing of the user's work and no right (the about
    // box) stays open across a log-out; every other window closes.
    void setStaysAcrossLogOut(bool on) { m_staysAcrossLogOut = on; }
    bool staysAcrossLogOut() const { return m_staysAcrossLogOut; }

    // Windows that place themselves over the main window's alert grids.
    void setPlaceOverAlerts(bool on) { m_placeOverAlerts = on; }
    bool placeOverAlerts() const { return m_placeOverAlerts; }

    // The control that last got GotFocus.
    QWidget *currentControl() const { return m_current; }

    // Every text box of the window (line edits, the editors of combo boxes
    // and of the line grids, multi-line boxes) holds at most
    // db::kTextBoxLength characters, typed, pasted or set, unless it has a
    // smaller limit of its own: the program never writes a longer text from
    // a box into its column. Done when the window is loaded, polished and
    // shown; a box made later is limited as soon as this runs again.
    void limitTextBoxes();

    // Moves the focus to w by code, raising the events a person's move does.
    // While the window is not the active one (a message box or another window
    // has just had the activation, which comes back later), w becomes the
    // control the window returns to and its GotFocus runs now, once: the
    // return of the activation raises nothing more.
    void focusControl(QWidget *w);
    // As focusControl, without the Validate of the control being left: a
    // command the window has just refused sends the cursor to the control to
    // put right, and a check of the control it leaves would only put a second
    // box over the refusal and keep the cursor there.
    void focusToPutRight(QWidget *w);

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;

private:
    friend class FormRegistry;
    friend class FocusDispatcher;

    QHash<QWidget *, std::function<void()>> m_got;
    QHash<QWidget *, std::function<void()>> m_lost;
    QHash<QWidget *, std::function<bool()>> m_validate;
    QHash<QWidget *, QPointer<QWidget>> m_enterNext;
    QSet<QWidget *> m_enterAsTab;
    bool m_enterAsTabAll = false;
    KeyPreview m_keyPreview;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_arriving; // the control a focus move is on its way to
    QPointer<QWidget> m_unchecked; // a control left without its Validate (focusToPutRight)
    bool m_focusGuard = false;
    bool m_shiftDown = false;
    bool m_unloading = false;
    bool m_placeOverAlerts = false;
    bool m_staysAcrossLogOut = false;
    bool m_placed = false;
    bool m_inExec = false;
};

// One instance per window name: load on first use, unload runs the closing code.
class FormRegistry : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<Form *()>;

    static FormRegistry &instance();

    // Registers the window a name stands for (a later registration replaces it).
    void registerForm(const QString &name, Factory factory);
    bool isRegistered(const QString &name) const { return m_factories.contains(name); }
    // The names of every registered window.
    QStringList registeredNames() const { return m_factories.keys(); }

    bool isLoaded(const QString &name) const;
    // The loaded window of that name, or nullptr (never loads it).
    Form *loaded(const QString &name) const;
    // The window of that name, loaded (constructed and formLoad run) if needed;
    // nullptr when no window is registered under the name.
    Form *form(const QString &name);
    template <class T> T *formAs(const QString &name) { return qobject_cast<T *>(form(name)); }

    // Shows the window; Modal returns when it closes. A modal request for a
    // window that is already open modeless brings it to the front instead.
    // Returns false when no window is registered under the name.
    bool show(const QString &name, ShowMode mode);
    bool show(Form *f, ShowMode mode);

    // Unloads the window if it is loaded; false when its queryUnload refused.
    bool unload(const QString &name);
    // Unloads every loaded window, the main window excepted.
    void unloadAll();
    // Log-out: unloads every loaded window but the main window and those
    // that stay across a log-out.
    void unloadForLogOut();
    QStringList loadedNames() const;

    void setMainWindow(QWidget *w) { m_main = w; }
    QWidget *mainWindow() const { return m_main; }

    // Called once when a window that places itself over the alert grids is first shown.
    void setPlacementHook(std::function<void(Form *)> hook) { m_placement = std::move(hook); }

    // Used by the kit itself.
    void formDestroyed(Form *f);
    bool unloadForm(Form *f);

Q_SIGNALS:
    void formLoaded(const QString &name);
    void formUnloaded(const QString &name);

private:
    FormRegistry();
    // Runs the closing code and lets the window go, whatever queryUnload would say.
    void closeForm(Form *f, const QString &name);
    // Every loaded window but the main one, those that stay across a
    // log-out excepted when logOut is set.
    void unloadEvery(bool logOut);
    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<Form>> m_loaded;
    QPointer<QWidget> m_main;
    std::function<void(Form *)> m_placement;
};

inline FormRegistry &forms() { return FormRegistry::instance(); }

// Key-preview helpers for the common filters.
namespace keys {
// Drops a typed apostrophe.
KeyResult dropApostrophe(QKeyEvent *e);
// Types A to Z as a to z.
KeyResult lowerCase(QKeyEvent *e);
// Both, as the log-in and users windows filter.
KeyResult lowerCaseNoApostrophe(QKeyEvent *e);
// True for a key that types a character (printable, or Backspace).
bool isTypedCharacter(QKeyEvent *e);
// Refuses typed characters, Backspace included, while the trimmed text is
// exactly n characters long (the windows' length limit on names and codes).
bool refuseAtLength(QKeyEvent *e, const QString &currentText, int n);
} // namespace keys

// A box's own check of what reaches it, run before anything else sees it
// (the window's key preview and Enter-as-Tab, the box's own handling): each
// key press and input-method text meant for the box, also those sent to the
// editable combo box that holds it (a combo box hands its keys to its line
// edit without passing them through the line edit's filters), and the box's
// loss of the focus. The check returns true to take the event away (a loss
// of focus goes on all the same). One check per box; the figure rule of the
// figure boxes (docwindow.h) checks its boxes so.
using BoxCheck = std::function<bool(QEvent *e)>;

// An editable combo box completes nothing as it is typed: the box shows what
// was typed, in every window. A box that is to complete what is typed from
// its list says so with this property set to true.
inline constexpr const char *kCompletesTyping = "completesTyping";
void checkBoxFirst(QLineEdit *box, BoxCheck check);

// Sends a key press (and release) to a widget through the window's filters,
// as a person typing would (tests and the pick lists use it).
void typeKey(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString());
// Types a text character by character into w.
void typeText(QWidget *w, const QString &text);

} // namespace ui
