// The log-in window: its checks and messages, its key filters, the focus
// rules of LOGIN, and the start with a database that cannot be opened.

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "data/db.h"
#include "fixture/fixture.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "shell/login.h"
#include "shell/startup.h"
#include "shellkit.h"

using namespace shellkit;

// Drives the real log-in window against one temporary database that is filled once and shared by
// all the tests. A test opens the window through openLogin(), puts text in its boxes either by key
// presses or directly, calls its handlers, and then reads the recorded messages, the focus, the
// loaded windows and the session's user name. That state belongs to the whole process, so
// cleanup() puts it back after each test and each data row. Ending the program is counted by a
// recorder, which lets the exit paths run to their end inside the test process.
class TstLogin : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<fixture::TempDatabase> m_db;

    // Takes the window from the forms registry and does not construct one, so the later
    // isLoaded("login") checks speak of this same window. A failed activation gives only a warning
    // here: QVERIFY expands to a plain return, which a function returning a pointer cannot use.
    shell::login *openLogin()
    {
        auto *f = ui::forms().formAs<shell::login>(QStringLiteral("login"));
        ui::forms().show(f, ui::ShowMode::Free);
        if (!activate(f))
            qWarning("log-in window not active");
        return f;
    }

private slots:
    // The windows must be registered before the first openLogin(), which asks the registry for
    // "login" by name. The two users added here are the whole user table for this class, a count
    // that tenWrongPasswordsThenRight() relies on.
    void initTestCase()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("Main Road"));
        m_db->addUserAllRights(QStringLiteral("anna"), QStringLiteral("secret"));
        m_db->addUser(QStringLiteral("carl"), QStringLiteral("Secret")); // set with a capital letter
        shell::registerWindows();
        registerProbes();
        installEndRecorder();
    }

    // Runs after every data row too. Without clearing the user name, a refused row that follows a
    // successful one would find "anna" still in the session and fail its isEmpty() check; without
    // zeroing the counter, the exit tests could not expect exactly 1.
    void cleanup()
    {
        logOutQuietly(m_db->path());
        session::userName().clear();
        endCalls() = 0;
        shell::Controller::instance().resetEnding();
    }

    void loginChecks_data()
    {
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("message"); // empty: logged in
        QTest::addColumn<QString>("loggedInAs");

        QTest::newRow("right name and password") << "anna" << "secret" << "" << "anna";
        QTest::newRow("unknown user") << "bob" << "secret" << "Unknown User. Cannot Proceed. Please verify" << "";
        QTest::newRow("wrong password") << "anna" << "secrets" << "Wrong Password. Cannot Proceed. Please verify" << "";
        QTest::newRow("blank user name") << "   " << "secret" << "Please Enter the User Name" << "";
        QTest::newRow("empty user name") << "" << "secret" << "Please Enter the User Name" << "";
        QTest::newRow("blank password") << "anna" << "   " << "Please Enter the Password" << "";
        // The password is compared without its outer blanks, so "  secret " matches "secret". The
        // name gets no such treatment in the next row: "anna " is looked up with its blank and
        // finds nobody.
        QTest::newRow("password typed with blanks around it") << "anna" << "  secret " << "" << "anna";
        QTest::newRow("name typed with a blank after it is looked up with it")
            << "anna " << "secret" << "Unknown User. Cannot Proceed. Please verify" << "";
        QTest::newRow("capitals typed become small letters") << "ANNA" << "SECRET" << "" << "anna";
        // Both boxes lose their apostrophes while typing: "an'na" arrives as "anna" and "sec'ret'"
        // as "secret", so the log-in succeeds.
        QTest::newRow("apostrophe typed is dropped") << "an'na" << "sec'ret'" << "" << "anna";
        // The box turns the typed "Secret" into "secret", while the stored password keeps its
        // capital S, and the comparison tells the two apart.
        QTest::newRow("password set with a capital can never match") << "carl" << "Secret"
                                                                     << "Wrong Password. Cannot Proceed. Please verify" << "";
        // The typed text is x" or "1"="1. Pasted between double quotes in a query it would turn
        // into a condition that is true for every row; as a bound value it is merely a name that
        // no user has, hence the unknown-user message.
        QTest::newRow("quote in the name reaches the database as a value")
            << "x\" or \"1\"=\"1" << "secret" << "Unknown User. Cannot Proceed. Please verify" << "";
    }

    void loginChecks()
    {
        QFETCH(QString, typedUser);
        QFETCH(QString, typedPassword);
        QFETCH(QString, message);
        QFETCH(QString, loggedInAs);

        ui::ScriptedMessages msgs;
        shell::login *f = openLogin();
        // Typed as key presses, because the filters for capitals and apostrophes act on keys. The
        // three checks that follow look at what the filters let through, before LOGIN is involved.
        ui::typeText(f->txt_username, typedUser);
        ui::typeText(f->txt_pwd, typedPassword);
        QVERIFY(!f->txt_username->text().contains(QLatin1Char('\'')));
        QCOMPARE(f->txt_username->text(), f->txt_username->text().toLower());
        QCOMPARE(f->txt_pwd->text(), f->txt_pwd->text().toLower());
        // Drops whatever was shown while the boxes were being filled, so that the list compared
        // below holds only what cmdLogin() itself raised.
        msgs.clear();
        f->cmdLogin();

        // An empty expected message stands for success: the log-in window is gone and the main
        // window is up as a top-level window. In a refusal the reverse must hold: log-in still
        // loaded, no main window, no user in the session.
        if (message.isEmpty()) {
            QCOMPARE(msgs.texts(), QStringList());
            QVERIFY(!ui::forms().isLoaded(QStringLiteral("login")));
            QCOMPARE(session::userName(), loggedInAs);
            shell::brelune *main = shell::mainWindow();
            QVERIFY(main);
            QVERIFY(main->isVisible());
            QVERIFY(main->parentWidget() == nullptr);
            // Only the beginning of the line is compared; whatever follows "at " is left open.
            QVERIFY(main->userLine().startsWith(QStringLiteral("You have Logged in ") + loggedInAs
                                                + QStringLiteral("'s Account at ")));
        } else {
            QCOMPARE(msgs.texts(), QStringList{message});
            QCOMPARE(msgs.shown.first().title, QStringLiteral("Assitance-Tarvela"));
            QCOMPARE(msgs.shown.first().icon, ui::Icon::Exclamation);
            QVERIFY(ui::forms().isLoaded(QStringLiteral("login")));
            QVERIFY(!ui::forms().isLoaded(QStringLiteral("brelune")));
            QVERIFY(session::userName().isEmpty());
        }
    }

    void focusAfterRefusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The expected focus is given as an object name and not as a pointer, because the rows are
        // built before any window exists.
        QTest::addColumn<QString>("focused"); // object name
        QTest::addColumn<QString>("userText");
        QTest::addColumn<QString>("passwordText");
        QTest::newRow("blank name: emptied, focus to the name") << "  " << "secret" << "txt_username" << "" << "secret";
        QTest::newRow("blank password: emptied, focus to the password")
            << "anna" << "  " << "txt_pwd" << "anna" << "";
        QTest::newRow("unknown user: name kept, focus to the name") << "bob" << "secret" << "txt_username" << "bob"
                                                                    << "secret";
        QTest::newRow("wrong password: password kept, focus to it") << "anna" << "nope" << "txt_pwd" << "anna"
                                                                    << "nope";
    }

    void focusAfterRefusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, focused);
        QFETCH(QString, userText);
        QFETCH(QString, passwordText);
        ui::ScriptedMessages msgs;
        shell::login *f = openLogin();
        // setText() sends no key presses, so the texts reach cmdLogin() exactly as the row gives
        // them and the focus is not moved by typing.
        f->txt_username->setText(user);
        f->txt_pwd->setText(password);
        f->cmdLogin();
        QCOMPARE(msgs.shown.size(), 1);
        // Focus changes may need a turn of the event loop, so the comparison is retried. With no
        // focused widget it compares an empty string, which fails cleanly and avoids a null
        // pointer.
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focused);
        QCOMPARE(f->txt_username->text(), userText);
        QCOMPARE(f->txt_pwd->text(), passwordText);
        if (focused == QLatin1String("txt_username"))
            QVERIFY(!f->cmd_0->isEnabled()); // LOGIN is usable again only after the password box
    }

    void enterInEmptyNameAsksForIt()
    {
        ui::ScriptedMessages msgs;
        shell::login *f = openLogin();
        // QCOMPARE wants both sides to have the same type, hence the cast of the line edit to
        // QWidget. The wait also makes sure that the Enter below meets the window in its starting
        // state: focus in the name, LOGIN disabled.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->txt_username));
        QVERIFY(!f->cmd_0->isEnabled());
        ui::typeKey(f->txt_username, Qt::Key_Return);
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("ENTER THE USERNAME")});
        QCOMPARE(msgs.shown.first().title, QStringLiteral("ASSIST"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Information);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->txt_username));
        QVERIFY(!f->cmd_0->isEnabled());

        // With a name, Enter moves on and LOGIN becomes usable.
        msgs.clear();
        ui::typeText(f->txt_username, QStringLiteral("anna"));
        ui::typeKey(f->txt_username, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->txt_pwd));
        QVERIFY(f->cmd_0->isEnabled());
        QVERIFY(msgs.shown.isEmpty());

        // Enter in an empty password box reaches LOGIN, which sends the focus back.
        ui::typeKey(f->txt_pwd, Qt::Key_Return);
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("ENTER THE PASSWORD")});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->txt_pwd));

        // Password, Enter to LOGIN, Enter on LOGIN logs in.
        msgs.clear();
        ui::typeText(f->txt_pwd, QStringLiteral("secret"));
        ui::typeKey(f->txt_pwd, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->cmd_0));
        ui::typeKey(f->cmd_0, Qt::Key_Return);
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(session::userName(), QStringLiteral("anna"));
        QVERIFY(shell::mainWindow());
    }

    // Refusals do not add up to a lock. The passwords "wrong0" to "wrong9" give ten identical
    // messages with the window staying open, and the eleventh try, with the right password, still
    // logs in.
    void tenWrongPasswordsThenRight()
    {
        ui::ScriptedMessages msgs;
        shell::login *f = openLogin();
        f->txt_username->setText(QStringLiteral("anna"));
        for (int i = 0; i < 10; ++i) {
            f->txt_pwd->setText(QStringLiteral("wrong%1").arg(i));
            f->cmdLogin();
        }
        QCOMPARE(msgs.shown.size(), 10);
        for (const auto &s : msgs.shown)
            QCOMPARE(s.text, QStringLiteral("Wrong Password. Cannot Proceed. Please verify"));
        f->txt_pwd->setText(QStringLiteral("secret"));
        f->cmdLogin();
        // Still 10: the successful try adds no message of its own.
        QCOMPARE(msgs.shown.size(), 10);
        QCOMPARE(session::userName(), QStringLiteral("anna"));
        // Two rows for the two users of initTestCase(), so neither the refusals nor the log-in
        // added or removed any.
        QCOMPARE(m_db->count(QStringLiteral("tblUserAccess")), 2);
    }

    void lowerCaseKey()
    {
        QCOMPARE(shell::login::LowerCaseKey('A'), int('a'));
        QCOMPARE(shell::login::LowerCaseKey('Z'), int('z'));
        QCOMPARE(shell::login::LowerCaseKey('a'), int('a'));
        // '@' (64) and '[' (91) are the neighbours of 'A' (65) and 'Z' (90). A range check that is
        // off by one would add 32 to them and return 96 or 123.
        QCOMPARE(shell::login::LowerCaseKey('@'), int('@'));
        QCOMPARE(shell::login::LowerCaseKey('['), int('['));
        QCOMPARE(shell::login::LowerCaseKey('5'), int('5'));
    }

    void exitEndsTheProgram()
    {
        ui::ScriptedMessages msgs;
        shell::login *f = openLogin();
        f->cmd_1->click();
        QCOMPARE(endCalls(), 1);
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("login")));
        QVERIFY(msgs.shown.isEmpty());
    }

    void closeBoxActsAsExit()
    {
        shell::login *f = openLogin();
        f->close();
        QCOMPARE(endCalls(), 1);
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("login")));
    }

    // The connection is closed by hand first, so only the loading of the window can have opened it
    // again, and it must be to the same file as before.
    void loadAfterLogoutReopensTheConnection()
    {
        db::closeMainConnection();
        QVERIFY(!db::isMainConnectionOpen());
        shell::login *f = openLogin();
        QVERIFY(db::isMainConnectionOpen());
        QVERIFY(f->txt_username->text().isEmpty());
        QVERIFY(f->txt_pwd->text().isEmpty());
        QCOMPARE(db::mainConnectionPath(), m_db->path());
    }

    void unusableDatabaseEndsBeforeAnyWindow_data()
    {
        // When false, no file is written and the folder stays empty; this separates "missing" from
        // "0 bytes", which have the same empty content.
        QTest::addColumn<bool>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << false << QByteArray();
        // 28 characters repeated 200 times, a file of 5600 bytes.
        QTest::newRow("not a database") << true << QByteArray("this is not a database file\n").repeated(200);
        QTest::newRow("0 bytes") << true << QByteArray();
    }

    void unusableDatabaseEndsBeforeAnyWindow()
    {
        QFETCH(bool, file);
        QFETCH(QByteArray, content);
        QTemporaryDir empty;
        if (file) {
            // The file object lives only in this block, so its destructor has flushed and closed
            // the file before the application tries to open it.
            QFile f(empty.filePath(QString::fromLatin1(db::kDatabaseFile)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QString keep = db::applicationFolder();
        db::closeMainConnection();
        db::setApplicationFolder(empty.path());
        ui::ScriptedMessages msgs;
        // Only one QApplication may exist in a process, so the start-up code is handed the one
        // that QTEST_MAIN made.
        const int rc = shell::runApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        // Put back before the first check: a failing QCOMPARE returns at once, and the later tests
        // would otherwise look in a temporary folder that has been deleted.
        db::setApplicationFolder(keep);
        QCOMPARE(rc, 1);
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(!msgs.shown.first().text.isEmpty());
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("login")));
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        // The run began with the connection closed, so the shared database is opened again for
        // cleanup() and whatever runs next.
        db::openMainConnection(m_db->path());
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
