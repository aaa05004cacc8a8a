/*
 * Lists, creates and changes the program's users and their twelve rights: UserAccounts works on
 * tblUserAccess, and the window drives it from its boxes. Leaving the name box looks the user up
 * and ticks the stored rights; leaving the password box insists on a password for a user not yet
 * stored. SAVE repeats those checks, hands the ticks to UserAccounts::save and then shows a
 * refusal or reloads the names. m_shownName holds the name last looked up, so that SAVE can tell
 * whether the ticks on view belong to the name in the box.
 */
#include "shell/setup.h"

#include "data/db.h"
#include "data/password.h"
#include "data/textutil.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "shell/userboxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace shell {

namespace {

const QString kAdmin = QStringLiteral("admin");

// Blanks around the name and capitals do not matter, so " Admin " counts as admin too.
bool isAdminName(const QString &name) { return name.trimmed().compare(kAdmin, Qt::CaseInsensitive) == 0; }

// Every message of this window is shown this way.
void showError(const QString &text) { ui::msg(text, QStringLiteral("ERROR"), ui::Icon::Critical, ui::Buttons::Ok); }

} // namespace

// ------------------------------------------------------------ UserAccounts

QStringList UserAccounts::names()
{
    // The user admin is left out here but can still be typed into the name box; save() decides who
    // may change that row.
    QSqlQuery q = db::exec(QStringLiteral("select fldUserName from tblUserAccess where fldUserName <> ? "
                                          "order by fldUserName"),
                           {kAdmin});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

std::optional<Rights> UserAccounts::lookUp(const QString &name)
{
    // The columns are selected in the order of rightColumns(), so value i of the row is right i of
    // the array. A null counts as a right not given.
    QSqlQuery q = db::exec(
        QStringLiteral("select %1 from tblUserAccess where fldUserName = ?").arg(rightColumns().join(QLatin1Char(','))),
        {name});
    if (!q.next())
        return std::nullopt;
    Rights r{};
    for (int i = 0; i < kRightCount; ++i) {
        const QVariant v = q.value(i);
        r[size_t(i)] = !v.isNull() && v.toDouble() != 0.0;
    }
    return r;
}

bool UserAccounts::exists(const QString &name)
{
    return db::exists(QStringLiteral("select 1 from tblUserAccess where fldUserName = ?"), {name});
}

UserAccounts::SaveResult UserAccounts::save(const QString &name, const QString &password, const Rights &rights,
                                            const QString &byUser)
{
    // The admin row is admin's own.
    if (isAdminName(name) && !isAdminName(byUser))
        return SaveResult::AdminOnly;

    // The slow hash is made before the write lock is taken.
    const QString typed = password.trimmed();
    // An empty hash stands for no new password: a box holding only blanks leaves fldPassword as it
    // is.
    const QString hash = typed.isEmpty() ? QString() : db::hashPassword(typed);

    // The count, the test for the name and the writes share one transaction, so an error part-way
    // leaves no half-written user.
    db::Transaction tx;
    // Somebody must be left who can open this window.
    const qint64 othersWithSetup =
        db::scalar(QStringLiteral("select count(*) from tblUserAccess where Setup = 1 and fldUserName <> ?"), {name})
            .toLongLong();
    // Index 3 is the Setup right, so this test depends on the order of the rights. The user being
    // saved is not in the count: when nobody else holds Setup and its tick is taken away, the
    // count is 0 and the save is refused; with one other holder it is 1 and the save goes on.
    if (othersWithSetup == 0 && !rights[3])
        return SaveResult::NoSetupLeft;

    // A new user first gets a row with just the name, so the updates below serve new and stored
    // users alike.
    if (!exists(name))
        db::exec(QStringLiteral("insert into tblUserAccess (fldUserName) values (?)"), {name});
    if (!hash.isEmpty())
        db::exec(QStringLiteral("update tblUserAccess set fldPassword = ? where fldUserName = ?"), {hash, name});
    QStringList sets;
    QVariantList binds;
    // Columns and values are gathered in step and the name is added last for the where clause:
    // twelve rights make twelve placeholders in the set list and thirteen bound values.
    for (int i = 0; i < kRightCount; ++i) {
        sets << rightColumns()[i] + QStringLiteral(" = ?");
        binds << (rights[size_t(i)] ? 1 : 0);
    }
    binds << name;
    db::exec(QStringLiteral("update tblUserAccess set %1 where fldUserName = ?").arg(sets.join(QStringLiteral(", "))), binds);
    tx.commit();
    return SaveResult::Saved;
}

// ------------------------------------------------------------ the window

setup::setup() : ui::Form(QStringLiteral("setup"))
{
    setWindowTitle(QStringLiteral("Setup Informations"));
    setPlaceOverAlerts(true);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // The one tab header is no stop of the tab order: the name box is first.
    SSTab1->setFocusPolicy(Qt::NoFocus);
    SSTab1->tabBar()->setFocusPolicy(Qt::NoFocus);
    auto *page = new QWidget;
    SSTab1->addTab(page, QStringLiteral("&User Info"));

    Combo1 = new QComboBox(page);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);

    Text1 = createPasswordBox(page, QStringLiteral("Text1"));

    auto *frame = new QGroupBox(QStringLiteral("Users' Privilages"), page);
    frame->setObjectName(QStringLiteral("Frame1"));
    List1 = new QListWidget(frame);
    List1->setObjectName(QStringLiteral("List1"));
    // Row i of the list must stay right i, since ticked() and setTicked() go by position; sorting
    // would put the ticks on the wrong rights.
    List1->setSortingEnabled(false);
    for (const EditorRight &r : editorRights()) {
        auto *it = new QListWidgetItem(QString::fromLatin1(r.caption), List1);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(List1);

    Text2 = new QLineEdit(page);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setMaxLength(50);

    auto *buttons = createSaveExitRow(this, cmd, [this](int i) { cmdClick(i); });

    auto *grid = new QGridLayout(page);
    auto *nameLabel = new QLabel(QStringLiteral("User Name"), page);
    nameLabel->setBuddy(Combo1);
    auto *pwLabel = new QLabel(QStringLiteral("Password"), page);
    pwLabel->setBuddy(Text1);
    auto *daysLabel = new QLabel(QStringLiteral("Expiry Days"), page);
    daysLabel->setBuddy(Text2);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(pwLabel, 1, 0);
    grid->addWidget(Text1, 1, 1);
    grid->addWidget(frame, 2, 0, 1, 2);
    grid->addWidget(daysLabel, 3, 0);
    grid->addWidget(Text2, 3, 1);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(SSTab1);
    outer->addLayout(buttons);
    resize(ui::twips(5400), ui::twips(6300));

    setTabOrderList({Combo1, Text1, List1, Text2, cmd[0], cmd[1]});
    setEnterAsTab({Combo1, Text1, Text2});

    // User names and passwords are typed in small letters; the password box
    // also remembers whether its last key was pressed with Shift alone.
    setKeyPreview([this](QWidget *target, QKeyEvent *e) {
        // The modifiers are compared as a whole: Shift+Tab sets the flag, Ctrl+Shift+Tab does not,
        // and a later key without Shift clears it.
        if (target == Text1)
            m_shiftFlag = (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
                          == Qt::ShiftModifier;
        if (target == Combo1 || target == Text1)
            return ui::keys::lowerCase(e);
        return ui::KeyResult::pass();
    });

    onValidate(Combo1, [this] { return combo1Validate(); });
    onLostFocus(Combo1, [this] { combo1LostFocus(); });
    onValidate(Text1, [this] { return text1Validate(); });
    onLostFocus(Text2, [this] { text2LostFocus(); });
}

void setup::formLoad()
{
    fillNames();
    Combo1->setFocus();
}

void setup::fillNames()
{
    QStringList names;
    try {
        names = UserAccounts::names();
    } catch (const db::DbError &e) {
        showError(e.description());
    }
    // Signals are held back while the list is rebuilt. The first name becomes current without a
    // look-up, which waits until the box is left; after a failed read the list and the box end up
    // empty.
    const QSignalBlocker block(Combo1);
    Combo1->clear();
    Combo1->addItems(names);
    if (!names.isEmpty())
        Combo1->setCurrentIndex(0);
    else
        Combo1->setEditText(QString());
}

Rights setup::ticked() const
{
    Rights r{};
    for (int i = 0; i < kRightCount; ++i)
        r[size_t(i)] = List1->item(i)->checkState() == Qt::Checked;
    return r;
}

void setup::setTicked(const Rights &r)
{
    for (int i = 0; i < kRightCount; ++i)
        List1->item(i)->setCheckState(r[size_t(i)] ? Qt::Checked : Qt::Unchecked);
}

bool setup::combo1Validate()
{
    if (Combo1->currentText().trimmed().isEmpty()) {
        showError(msgNameEmpty());
        Combo1->setFocus();
        return false;
    }
    return true;
}

// An empty name is left to combo1Validate(). The ticks and m_shownName change only after the
// look-up has succeeded, so after a failed read save() still sees the name as not looked up.
void setup::combo1LostFocus()
{
    if (Combo1->currentText().trimmed().isEmpty())
        return;
    try {
        const std::optional<Rights> r = UserAccounts::lookUp(Combo1->currentText());
        if (!r) {
            // A new user: nothing ticked; a password typed already stays.
            setTicked(Rights{});
            Text2->clear();
        } else {
            // The stored password is never shown; an empty box keeps it.
            setTicked(*r);
            Text1->clear();
        }
        m_shownName = Combo1->currentText();
    } catch (const db::DbError &e) {
        showError(e.description());
    }
}

// A stored user may leave the box empty, which keeps the password he has; a new one must type one,
// unless the box is left with Shift+Tab.
bool setup::text1Validate()
{
    if (m_shiftFlag || !Text1->text().trimmed().isEmpty())
        return true;
    try {
        if (UserAccounts::exists(Combo1->currentText()))
            return true;
    } catch (const db::DbError &) {
        // Treated as a new user: the password is asked for.
    }
    showError(msgPasswordEmpty());
    Text1->setFocus();
    return false;
}

void setup::text2LostFocus()
{
    Text2->setText(util::whole(util::val(Text2->text())));
}

void setup::cmdClick(int index)
{
    if (index == 0)
        save();
    else if (index == 1)
        unload();
}

void setup::save()
{
    // The last save's outcome the server did not tell: asked first, and
    // the user not told as stored by another.
    if (m_lost.askedFirst())
        return;
    // The checks made when the boxes are left hold at SAVE as well.
    if (!combo1Validate())
        return;
    const QString name = Combo1->currentText();
    UserAccounts::SaveResult result;
    try {
        // A stored user whose row this window has not looked up (the name box
        // was never left) is shown first, never written over unseen.
        if (m_shownName != name && UserAccounts::exists(name)) {
            // After saving user b, say, the box shows the first name, a, while the ticks are still
            // those of b; Alt+S at once would give them to a. A look-up that works replaces the
            // ticks, empties the password box and sets m_shownName, so the next SAVE gets past
            // this test.
            combo1LostFocus();
            ui::msg(msgShownFirst(name), windowTitle(), ui::Icon::Information);
            Combo1->setFocus();
            return;
        }
        if (Text1->text().trimmed().isEmpty() && !UserAccounts::exists(name)) {
            showError(msgPasswordEmpty());
            Text1->setFocus();
            return;
        }
        // The write leaves its outcome in result for the checks below. The second function
        // captures only the window, none of this call's locals, and does what the end of a normal
        // save does.
        m_lost.run(
            {QString(), doccore::Write::Save, QStringLiteral("the user %1 in Setup").arg(name), QString()},
            [&] { result = UserAccounts::save(name, Text1->text(), ticked(), session::userName()); },
            [this] {
                fillNames();
                Combo1->setFocus();
            });
    } catch (const db::DbError &e) {
        showError(e.description());
        return;
    } catch (const std::exception &e) {
        // The save is one transaction, undone by the error.
        showError(ui::unexpectedErrorText(e, QStringLiteral("Saving the user ") + name) + QStringLiteral(" Nothing was "
                                                                                                          "changed."));
        return;
    }
    if (result == UserAccounts::SaveResult::AdminOnly) {
        showError(msgAdminOnly());
        Combo1->setFocus();
        return;
    }
    if (result == UserAccounts::SaveResult::NoSetupLeft) {
        showError(msgNoSetupLeft());
        List1->setFocus();
        return;
    }
    // Reloading brings a newly added name into the list and puts the first name back in the box.
    fillNames();
    Combo1->setFocus();
}

} // namespace shell
