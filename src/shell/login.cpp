/*
 * Steers the user through the log-in form and, when the password matches the stored one, records
 * the user in the session and opens the main window. formLoad makes sure that the database is open
 * and empties the boxes. The focus handlers work as gates: entering the password box enables LOGIN
 * if a name is present, and cmdLogin repeats both checks before it queries. Each way out sets
 * m_done first, because closeEvent treats a close with m_done false as EXIT and the focus handlers
 * do nothing once it is set.
 */
#include "shell/login.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/db.h"
#include "data/password.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "shell/controller.h"
#include "shell/startup.h"
#include "shell/userboxes.h"

namespace shell {

namespace {
const QString kAssist = QStringLiteral("ASSIST");
const QString kAssistance = QStringLiteral("Assitance-Tarvela");

// A new QPixmap holds undefined pixels, so it is filled first. The two bars share the centre of
// the 72-pixel square: 30 + 12 / 2 = 36 and 14 + 44 / 2 = 36.
QPixmap loginPicture()
{
    QPixmap pm(72, 72);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 120, 80));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 64, 64), 10, 10);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(30, 14, 12, 44));
    p.drawRect(QRectF(14, 30, 44, 12));
    return pm;
}
} // namespace

login::login() : ui::Form(QStringLiteral("login"))
{
    setWindowTitle(QStringLiteral("LOGIN INFORMATIONS"));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(loginPicture());

    auto *maker = new QLabel(QStringLiteral("Kelto"), this);
    auto *product = new QLabel(QStringLiteral("Tarvelha"), this);
    auto *version = new QLabel(QStringLiteral("Version 1.0"), this);
    QFont big = product->font();
    big.setPointSize(16);
    big.setBold(true);
    product->setFont(big);
    QFont bold = maker->font();
    bold.setBold(true);
    maker->setFont(bold);

    auto *lblUser = new QLabel(QStringLiteral("User Name"), this);
    auto *lblPwd = new QLabel(QStringLiteral("Password"), this);
    txt_username = new QLineEdit(this);
    txt_username->setObjectName(QStringLiteral("txt_username"));
    txt_pwd = new QLineEdit(this);
    txt_pwd->setObjectName(QStringLiteral("txt_pwd"));
    showAsAsterisks(txt_pwd);
    lblUser->setBuddy(txt_username);
    lblPwd->setBuddy(txt_pwd);

    cmd_0 = new QPushButton(QStringLiteral("LOG&IN"), this);
    cmd_0->setObjectName(QStringLiteral("cmd_0"));
    cmd_1 = new QPushButton(QStringLiteral("&EXIT"), this);
    cmd_1->setObjectName(QStringLiteral("cmd_1"));
    // StrongFocus lets a button take the focus by Tab and by click; cmd_GotFocus needs that to
    // check the password. With autoDefault off, Qt does not pick either button as the one that
    // Enter presses.
    for (QPushButton *b : {cmd_0, cmd_1}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
    }

    auto *head = new QVBoxLayout;
    head->addWidget(maker);
    head->addWidget(product);
    head->addWidget(version);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(head);
    top->addStretch();

    auto *grid = new QGridLayout;
    grid->addWidget(lblUser, 0, 0);
    grid->addWidget(txt_username, 0, 1);
    grid->addWidget(lblPwd, 1, 0);
    grid->addWidget(txt_pwd, 1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmd_0);
    buttons->addWidget(cmd_1);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    setMinimumWidth(360);

    setTabOrderList({txt_username, txt_pwd, cmd_0, cmd_1});

    // The window sees every key first: the apostrophe never arrives, and the
    // two boxes take letters in lower case.
    setKeyPreview([this](QWidget *target, QKeyEvent *e) {
        if (e->text() == QLatin1String("'"))
            return ui::KeyResult::drop();
        if (target == txt_username || target == txt_pwd) {
            const QString t = e->text();
            // Keys such as the arrows carry no text and pass through. A typed Q has code 81 and
            // goes on as 113, a small q; a digit keeps its code and passes without a replacement.
            if (t.size() == 1) {
                const int code = LowerCaseKey(t[0].unicode());
                if (code != t[0].unicode())
                    return ui::KeyResult::replace(QString(QChar(code)));
            }
        }
        return ui::KeyResult::pass();
    });
    setEnterAsTab(txt_username);
    setEnterAsTab(txt_pwd);

    onGotFocus(txt_username, [this] { txt_username_GotFocus(); });
    onGotFocus(txt_pwd, [this] { txt_pwd_GotFocus(); });
    onGotFocus(cmd_0, [this] { cmd_GotFocus(); });
    connect(cmd_0, &QPushButton::clicked, this, &login::cmdLogin);
    connect(cmd_1, &QPushButton::clicked, this, &login::cmdExit);

    // The focus starts in the user-name box, so LOGIN starts disabled.
    cmd_0->setEnabled(false);
    txt_username->setFocus();
}

int login::LowerCaseKey(int keyAscii)
{
    // The small letters lie 32 above the capitals: 90 (Z) becomes 122 (z). An accented capital
    // such as code 201 is outside the range.
    if (keyAscii >= 65 && keyAscii <= 90)
        return keyAscii + 32;
    return keyAscii;
}

void login::formLoad()
{
    // After a log-out the connection is closed: the log-in opens it again.
    if (!db::isMainConnectionOpen() && !shell::openDatabase()) {
        // Set first, so that a close event that still arrives is not taken for EXIT, which would
        // end the program with code 0 instead of 1.
        m_done = true;
        Controller::instance().endProgram(1);
        return;
    }
    txt_username->clear();
    txt_pwd->clear();
}

void login::txt_username_GotFocus()
{
    if (m_done || !isVisible())
        return;
    txt_username->selectAll();
    // Going back to the name withdraws LOGIN until the password box has been entered again and its
    // check has passed.
    cmd_0->setEnabled(false);
}

void login::txt_pwd_GotFocus()
{
    // Nothing is asked of a window that is closing or not on screen.
    if (m_done || !isVisible())
        return;
    txt_pwd->selectAll();
    // A name made of blanks counts as missing. The early return leaves LOGIN disabled.
    if (txt_username->text().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("ENTER THE USERNAME"), kAssist, ui::Icon::Information);
        txt_username->setFocus(Qt::OtherFocusReason);
        return;
    }
    cmd_0->setEnabled(true);
}

// Connected to LOGIN alone, so the user can move to EXIT with an empty password box.
void login::cmd_GotFocus()
{
    if (m_done || !isVisible())
        return;
    if (txt_pwd->text().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("ENTER THE PASSWORD"), kAssist, ui::Icon::Information);
        txt_pwd->setFocus(Qt::OtherFocusReason);
    }
}

// The focus handlers judge the text only when the focus moves, so both boxes are checked again
// here. Each refusal returns before m_done is set, which keeps the window open for another try.
void login::cmdLogin()
{
    if (txt_username->text().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Please Enter the User Name"), kAssistance, ui::Icon::Exclamation);
        txt_username->clear();
        txt_username->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (txt_pwd->text().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Please Enter the Password"), kAssistance, ui::Icon::Exclamation);
        txt_pwd->clear();
        txt_pwd->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString user = txt_username->text();
    QVariant stored;
    try {
        // The name is looked up exactly as typed, blanks included.
        QSqlQuery q = db::exec(QStringLiteral("select fldPassword from tblUserAccess where fldUserName = ?"), {user});
        if (!q.next()) {
            ui::msg(QStringLiteral("Unknown User. Cannot Proceed. Please verify"), kAssistance, ui::Icon::Exclamation);
            txt_username->setFocus(Qt::OtherFocusReason);
            txt_username->selectAll();
            return;
        }
        stored = q.value(0);
    } catch (const db::DbError &e) {
        ui::msg(e.description(), kAssistance, ui::Icon::Exclamation);
        return;
    }
    if (!db::verifyPassword(txt_pwd->text(), stored)) {
        ui::msg(QStringLiteral("Wrong Password. Cannot Proceed. Please verify"), kAssistance, ui::Icon::Exclamation);
        txt_pwd->setFocus(Qt::OtherFocusReason);
        txt_pwd->selectAll();
        return;
    }
    session::userName() = user;
    // The clerk waits for the main window anyway: the session's first
    // saves are prepared for now, on a server.
    db::prepareSession();
    // Must come before unload: a close event that finds m_done false would run cmdExit and end the
    // program instead of opening the main window.
    m_done = true;
    unload();
    Controller::instance().showMainWindow(user);
}

void login::cmdExit()
{
    m_done = true;
    unload();
    Controller::instance().endProgram(0);
}

void login::closeEvent(QCloseEvent *e)
{
    // The close box acts as EXIT.
    if (!m_done) {
        // The event is refused because cmdExit unloads the window itself. It sets m_done first, so
        // a further close event goes to the base class instead of starting EXIT again.
        e->ignore();
        cmdExit();
        return;
    }
    ui::Form::closeEvent(e);
}

} // namespace shell
