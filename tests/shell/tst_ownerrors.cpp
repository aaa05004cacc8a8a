// An error of the program's own (a std::exception that no part of the
// program words: memory run short, or C++'s own failure) is told in the
// program's words wherever it is caught, never in C++'s: the last catch of
// the event loop, the password change, the set-up, pharmadb-create and
// pharmadb-toserver. Each is caused through a call into a library
// (failingcalls.cpp), and what was being done is left undone. pharmadb-create tells a folder it
// cannot write in as such, not as an error of its own.

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "data/db.h"
#include "data/password.h"
#include "fixture/fixture.h"
#include "fixture/outside.h"
#include "fixture/smalldisk.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "shell/application.h"
#include "shell/changepassword.h"
#include "shell/setup.h"

namespace {

// An object whose handling of an event meets the error (the hashing fails).
class Failing : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User) {
            db::hashPassword(QStringLiteral("secret"));
            handled = true;
        }
        return QObject::event(e);
    }
    bool handled = false;
};

// Runs program with args and input, the library call that failing names
// ("FUNCTION:KIND", failingcalls.cpp) failing in it; none when it is empty.
fixture::ProgramRun runFailing(const char *program, const QStringList &args, const QByteArray &input,
                               const QString &failing)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PHARMA_FAILING_CALLS_PATH));
    env.insert(QStringLiteral("PHARMA_TEST_FAILS"), failing);
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(program), args);
    return fixture::finishRun(p, input);
}

// The words of C++ that the exception carries: none is ever shown.
const char *const kCppWords[] = {"std::", "bad_alloc", "basic_string", "terminate called", "_M_create"};

} // namespace

class TstOwnErrors : public QObject {
    Q_OBJECT

private slots:
    void init() { session::userName() = QStringLiteral("admin"); }
    void cleanup() { qunsetenv("PHARMA_TEST_FAILS"); }

    void errorOfItsOwnToldInTheProgramsWords_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("told");
        // What happened, and what to do, as each place words it.
        const QString memory = QStringLiteral("this machine ran short of memory. Please close other programs and ");
        const QString own = QStringLiteral("met an error of its own. Please ");
        for (const char *kind : {"bad_alloc", "other"}) {
            const bool shortOfMemory = qstrcmp(kind, "bad_alloc") == 0;
            const QString program = shortOfMemory ? memory : QStringLiteral("the program ") + own;
            QTest::addRow("the last catch, %s", kind)
                << "the last catch" << kind
                << QStringList{"What was asked could not be done: " + program,
                               shortOfMemory ? "try again." : "try again; if it happens again, close the program, "
                                                              "start it again"};
            QTest::addRow("the password change, %s", kind)
                << "the password change" << kind
                << QStringList{"The password change could not be done: " + program, "The password was not changed."};
            QTest::addRow("the set-up, %s", kind)
                << "the set-up" << kind
                << QStringList{"Saving the user nina could not be done: " + program, "Nothing was changed."};
            QTest::addRow("pharmadb-create, %s", kind)
                << "pharmadb-create" << kind
                << QStringList{"pharmadb-create: the database could not be created: "
                               + (shortOfMemory ? memory + "run pharmadb-create again."
                                                : QStringLiteral("pharmadb-create ") + own + "run it again")};
            QTest::addRow("pharmadb-toserver, %s", kind)
                << "pharmadb-toserver" << kind
                << QStringList{QStringLiteral("pharmadb-toserver: the move stopped: ")
                                   + (shortOfMemory ? "this machine ran short of memory"
                                                    : "pharmadb-toserver met an error of its own")
                                   + ". A move that stops before its end leaves the server's database as it was: "
                                     "please run the books check on it (pharma-checkbooks)"};
        }
        // Not an error of its own: a folder in which no file can be made.
        QTest::newRow("pharmadb-create, a read-only folder")
            << "pharmadb-create" << "read-only folder"
            << QStringList{"pharmadb-create: the database could not be created: no file can be made in the folder "
                           "%folder (its disk is mounted read-only); nothing was created. Please give a folder that "
                           "this account can write in"};
    }
    void errorOfItsOwnToldInTheProgramsWords()
    {
        QFETCH(QString, place);
        QFETCH(QString, kind);
        QFETCH(QStringList, told);
        fixture::TempDatabase db;
        db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
        ui::ScriptedMessages msgs;
        QString said;
        if (place == QLatin1String("pharmadb-create")) {
            // The program started as the person setting up the pharmacy
            // starts it, its hashing failing.
            QTemporaryDir temporary;
            QString folder = temporary.path();
            std::unique_ptr<fixture::SmallDisk> readOnly;
            if (kind == QLatin1String("read-only folder")) {
                folder += QStringLiteral("/ro");
                readOnly = std::make_unique<fixture::SmallDisk>(folder, QStringLiteral("1m"), QStringLiteral("ro"));
                if (!readOnly->isMounted())
                    QSKIP(readOnly->whyNot());
            }
            const fixture::ProgramRun r =
                runFailing(PHARMADB_CREATE_PATH, {folder}, "City Pharmacy\nMain Road\nsecret\n",
                           kind == QLatin1String("read-only folder") ? QString() : "crypto_pwhash_str:" + kind);
            QCOMPARE(r.exitCode, 1);
            said = QString::fromLocal8Bit(r.err).trimmed();
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
            for (QString &part : told)
                part.replace(QLatin1String("%folder"), folder);
        } else if (place == QLatin1String("pharmadb-toserver")) {
            // A new pharmacy's file moved into an empty database, a row
            // sent to the server failing.
            const QString server = fixture::serverUnderTest();
            if (server.isEmpty())
                QSKIP("a server (PHARMA_TEST_ENGINE=postgresql)");
            QTemporaryDir folder;
            QCOMPARE(runFailing(PHARMADB_CREATE_PATH, {folder.path()}, "City Pharmacy\nMain Road\nsecret\n", {})
                         .exitCode,
                     0);
            const QString name = QStringLiteral("pharma_ownerrors%1").arg(QCoreApplication::applicationPid());
            fixture::runStatements(server, {QStringLiteral("CREATE DATABASE %1").arg(name)});
            const auto dropped = qScopeGuard([&] {
                fixture::runStatements(server, {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)});
            });
            const QString setting = db::withDatabaseName(server, name);
            const fixture::ProgramRun r = runFailing(
                PHARMADB_TOSERVER_PATH, {QDir(folder.path()).filePath(QStringLiteral("pharmadb.db")), setting}, {},
                "PQputCopyData:" + kind);
            QCOMPARE(r.exitCode, 1);
            said = QString::fromLocal8Bit(r.err).trimmed();
            QCOMPARE(fixture::queryRows(setting, QStringLiteral("select count(*) from pg_class c join pg_namespace n "
                                                                "on n.oid = c.relnamespace where n.nspname = "
                                                                "current_schema()")),
                     QStringList{"0"});
        } else {
            const auto hashingFails = [&] { qputenv("PHARMA_TEST_FAILS", "crypto_pwhash_str:" + kind.toLatin1()); };
            if (place == QLatin1String("the last catch")) {
                Failing failing;
                hashingFails();
                QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
                QCoreApplication::sendPostedEvents(&failing, QEvent::User);
                QVERIFY(!failing.handled);
                QCOMPARE(msgs.shown.value(0).title, QStringLiteral("Assitance-Tarvela"));
                QCOMPARE(msgs.shown.value(0).icon, ui::Icon::Exclamation);
            } else if (place == QLatin1String("the password change")) {
                db.addUser(QStringLiteral("bob"), QStringLiteral("secret"));
                session::userName() = QStringLiteral("bob");
                shell::frmChangePassword w;
                w.formLoad();
                w.txtOldPassword->setText(QStringLiteral("secret"));
                w.txtNewPassword->setText(QStringLiteral("newpw"));
                w.txtConfirmNewPassword->setText(QStringLiteral("newpw"));
                hashingFails();
                w.save();
                QVERIFY(shell::PasswordChange::isOldPasswordValid(QStringLiteral("bob"), QStringLiteral("secret")));
            } else {
                shell::setup w;
                w.formLoad();
                w.Combo1->setEditText(QStringLiteral("nina"));
                QVERIFY(w.combo1Validate());
                w.combo1LostFocus();
                w.Text1->setText(QStringLiteral("pass1"));
                w.List1->item(3)->setCheckState(Qt::Checked);
                hashingFails();
                w.save();
                QCOMPARE(db.count(QStringLiteral("tblUserAccess"), QStringLiteral("fldUserName = 'nina'")), 0);
            }
            QCOMPARE(msgs.shown.size(), 1);
            said = msgs.lastText();
        }
        for (const QString &part : told)
            QVERIFY2(said.contains(part), qPrintable(said + QLatin1String("\n-- lacks: ") + part));
        for (const char *words : kCppWords)
            QVERIFY2(!said.contains(QLatin1String(words)), qPrintable(said));
    }
};

// The program's own application object, whose last catch is under test.
int main(int argc, char **argv)
{
    shell::Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstOwnErrors suite;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_ownerrors.moc"
