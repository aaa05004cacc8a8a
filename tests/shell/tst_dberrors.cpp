// A database that fails under a window (the connection gone, a write the
// database refuses) never ends the program: the error's description is shown
// as the window shows errors, nothing is half-written, and the window stays
// as it was.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <optional>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "data/db.h"
#include "fixture/fixture.h"
#include "fixture/smalldisk.h"
#include "masters/masterrecordform.h"
#include "masters/masters_testutil.h"
#include "masters/register_masters.h"
#include "masters/supplier.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "purchase/purchbill.h"
#include "purchase/register_purchase.h"
#include "shellkit.h"

namespace {

// The description the database gives for a statement on a closed connection.
QString closedConnectionDescription()
{
    // The wording is fetched at run time, so the tests do not depend on the driver's text. Close
    // the main connection first: on an open one the statement succeeds and the result is an empty
    // string.
    try {
        db::exec(QStringLiteral("select 1"));
    } catch (const db::DbError &e) {
        return e.description();
    }
    return QString();
}

// Fails while the connection is open as well, since the table does not exist. The error names
// no_such_table, which focusEventErrorIsShown() looks for in the message.
void failingStatement() { db::exec(QStringLiteral("select x from no_such_table")); }

// A window with two boxes whose focus events meet a database error.
class FocusForm : public ui::Form {
public:
    // Connects one handler, chosen by name. "got" sits on b, which is entered, while "lost" and
    // "validate" sit on a, which is left, so a single move from a to b sets off whichever was
    // chosen.
    explicit FocusForm(const QString &event) : ui::Form(QStringLiteral("focusprobe"))
    {
        a = new QLineEdit(this);
        b = new QLineEdit(this);
        a->move(0, 0);
        b->move(0, 40);
        resize(200, 100);
        if (event == QLatin1String("got"))
            onGotFocus(b, [] { failingStatement(); });
        else if (event == QLatin1String("lost"))
            onLostFocus(a, [] { failingStatement(); });
        else if (event == QLatin1String("validate"))
            onValidate(a, [] {
                // Throws, so the return below is not reached and the check ends without an answer.
                failingStatement();
                return true;
            });
    }
    QLineEdit *a;
    QLineEdit *b;
};

// Its load throws, which stands for a window whose first query fails.
class FailingLoad : public ui::Form {
public:
    FailingLoad() : ui::Form(QStringLiteral("failingload")) {}
    void formLoad() override { failingStatement(); }
};

// A trigger that makes the database refuse every insert into the table, as a
// full disk or a damaged file would.
void refuseInserts(fixture::TempDatabase &d, const QString &table)
{
    // arg() replaces both %1, so "supplier" gives the trigger refuse_supplier on supplier. In
    // SQLite, raise(abort) undoes the failing statement only and leaves earlier writes of an open
    // transaction in place, so undoing those is left to the program under test.
    d.exec(QStringLiteral("create trigger refuse_%1 before insert on %1 begin select raise(abort, 'disk is full'); end")
               .arg(table));
}

void flush()
{
    // processEvents() alone may leave deleteLater() objects waiting when no event loop is running,
    // so their deletion events are sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TstDbErrors : public QObject {
    Q_OBJECT

private:
    // A pointer, so that init() and cleanup() can give each data row a fresh database.
    std::unique_ptr<fixture::TempDatabase> m_db;

private slots:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("Main Road"));
        m_db->addUserAllRights(QStringLiteral("anna"), QStringLiteral("secret"));
        session::userName() = QStringLiteral("anna");
    }

    // The order matters: the session and the windows go first, then their pending deletions are
    // carried out, and the database goes last so that no window outlives the data it works on.
    void cleanup()
    {
        shell::Controller::instance().closeSession();
        ui::forms().unloadAll();
        flush();
        m_db.reset();
    }

    // ---------------------------------------------------------------- the forms kit

    void focusEventErrorIsShown_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("focusMoves");
        QTest::newRow("GotFocus") << "got" << true;
        QTest::newRow("LostFocus") << "lost" << true;
        // A check that could not run does not let the entry through.
        QTest::newRow("Validate") << "validate" << false;
    }
    void focusEventErrorIsShown()
    {
        QFETCH(QString, event);
        QFETCH(bool, focusMoves);
        FocusForm f(event);
        QVERIFY(shellkit::activate(&f));
        // Focus is put on a before messages are recorded, so the later move to b is the one event
        // under test.
        f.a->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ui::ScriptedMessages msgs;
        f.b->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // One failure gives one message; an error reported twice fails here.
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.lastText().contains(QStringLiteral("no_such_table")), qPrintable(msgs.lastText()));
        QCOMPARE(msgs.shown.first().title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Exclamation);
        // After "got" and "lost" the focus ends on b. After "validate" it has to be on a again,
        // because focusMoves is false.
        QCOMPARE(QApplication::focusWidget(), focusMoves ? f.b : f.a);
    }

    void windowThatCannotLoadIsNotKept()
    {
        ui::forms().registerForm(QStringLiteral("failingload"), [] { return new FailingLoad; });
        // Called directly, form() passes the error on to its caller, and the half-loaded window
        // must not remain registered as loaded.
        QVERIFY_THROWS_EXCEPTION(db::DbError, ui::forms().form(QStringLiteral("failingload")));
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("failingload")));
        // Shown from a handler, the error is a message.
        ui::ScriptedMessages msgs;
        // guarded() turns the same error into a message and returns false.
        QVERIFY(!ui::guarded([] { ui::forms().show(QStringLiteral("failingload"), ui::ShowMode::Free); }));
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("failingload")));
        ui::forms().registerForm(QStringLiteral("failingload"), [] { return nullptr; });
    }

    // ---------------------------------------------------------------- main window

    void navigationCheckOnAClosedConnection_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::newRow("menu") << "menu" << "mnupurbill";
        QTest::newRow("tree") << "tree" << "c21a";
        QTest::newRow("toolbar") << "button" << "9";
    }
    void navigationCheckOnAClosedConnection()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        shell::registerWindows();
        shellkit::registerProbes();
        shellkit::installEndRecorder();
        shellkit::clearLogs();
        // With a supplier and a customer present, the entries' own checks for missing data have
        // nothing to refuse, so the message can only come from the lost connection.
        m_db->addSupplier(QStringLiteral("ZETA DRUGS"));
        m_db->addCustomer(QStringLiteral("JOHN (O) 1"), 1, QStringLiteral("Out-Patient"));
        shell::brelune *w = shellkit::logIn(QStringLiteral("anna"));
        QVERIFY(w);
        // Closed only after the log-in, so that the failure falls on the navigation check and not
        // on logging in.
        db::closeMainConnection();
        const QString expected = closedConnectionDescription();
        ui::ScriptedMessages msgs;
        if (kind == QLatin1String("menu")) {
            w->menuCommand(id);
        } else if (kind == QLatin1String("tree")) {
            // The tree takes two steps: the click chooses the node, and key 13 (Enter) opens its
            // window.
            w->MAINTREE_NodeClick(w->node(id));
            w->MAINTREE_KeyDown(13);
        } else {
            w->Toolbar1_ButtonClick(id.toInt());
        }
        QCOMPARE(msgs.texts(), QStringList{expected});
        QCOMPARE(msgs.shown.first().title, QStringLiteral("KELTO-TARVELHA"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Critical);
        // A check that could not be made must not open the window it guards.
        QCOMPARE(shellkit::openedNames(), QStringList());
        QVERIFY(shell::mainWindow() == w && w->isVisible());
        QCOMPARE(shellkit::endCalls(), 0);
    }

    // ---------------------------------------------------------------- a master's SAVE

    void supplierSaveFails_data()
    {
        QTest::addColumn<bool>("closeConnection");
        QTest::addColumn<QString>("description");
        // The description stays empty here because the text is known only once the connection is
        // closed; the test fills it in then.
        QTest::newRow("connection closed") << true << QString();
        QTest::newRow("write refused") << false << QStringLiteral("disk is full");
    }
    void supplierSaveFails()
    {
        QFETCH(bool, closeConnection);
        QFETCH(QString, description);
        masters::registerWindows();
        if (!closeConnection)
            refuseInserts(*m_db, QStringLiteral("supplier"));
        auto *w = mtest::open<masters::supplier>(QStringLiteral("supplier"));
        QVERIFY(w);
        ui::ScriptedMessages msgs;
        mtest::enterName(w->nameBox(), QStringLiteral("MEDI TRADE"), w->textBox(0));
        w->setText(0, QStringLiteral("Mg Road"));
        QVERIFY(w->saveEnabled());
        // Drops whatever entering the name has shown, so the count below covers SAVE alone.
        msgs.clear();
        // Closed this late because opening the window and entering the name come first and are not
        // what should fail.
        if (closeConnection) {
            db::closeMainConnection();
            description = closedConnectionDescription();
        }
        w->cmdClick(masters::MasterRecordForm::Save);
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.lastText().contains(description), qPrintable(msgs.lastText()));
        QCOMPARE(msgs.shown.first().title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Exclamation);
        // The window keeps what was typed, ready for another SAVE.
        QVERIFY(ui::forms().isLoaded(QStringLiteral("supplier")) && w->isVisible());
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral("MEDI TRADE"));
        QCOMPARE(w->text(0), QStringLiteral("Mg Road"));
        QVERIFY(w->saveEnabled());
        // The row count below needs a working connection again.
        if (closeConnection)
            db::openMainConnection(m_db->path());
        QCOMPARE(m_db->count(QStringLiteral("supplier")), 0);
    }

    // ---------------------------------------------------------------- the purchase bill's SAVE

    void purchaseBillSaveFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("description");
        QTest::newRow("connection closed") << "closed" << QString();
        // The bill's header is written before its lines: none of it stays.
        QTest::newRow("lines refused") << "refused" << QStringLiteral("disk is full");
        // The database file's own faults, met for real, in the program's
        // words once.
        QTest::newRow("full disk") << "full" << QStringLiteral("There is no room left for the database file ");
        QTest::newRow("file made immutable") << "immutable" << QStringLiteral(" cannot be written (SQLite: ");
    }
    // Four faults meet the same typed bill. Each is put in place as late as it can be, then one
    // SAVE must give one message, keep the window as typed and leave the tables unchanged.
    void purchaseBillSaveFails()
    {
        QFETCH(QString, fault);
        QFETCH(QString, description);
        const bool closeConnection = fault == QLatin1String("closed");
        purchase::registerWindows();
        m_db->addSupplier(QStringLiteral("ABC PHARMA"));
        m_db->addProduct(QStringLiteral("P1"), QStringLiteral("PARACETAMOL"));
        // Only the lines' table refuses. The header's insert into purmain succeeds first and has
        // to be undone, which the counts at the end check.
        if (fault == QLatin1String("refused"))
            refuseInserts(*m_db, QStringLiteral("purgrid"));
        // A full disk: the database on a small disk of its own (a file
        // system in memory), the rest of it taken by another file.
        QString path = m_db->path();
        const QString disk = QDir(m_db->folder()).filePath(QStringLiteral("disk"));
        // Declared before the guard below on purpose. Locals are destroyed in reverse order, so
        // the connection returns to the fixture's file before the small disk goes away.
        std::optional<fixture::SmallDisk> small;
        if (fault == QLatin1String("full")) {
            small.emplace(disk, QStringLiteral("2m"));
            if (!small->isMounted())
                QSKIP(small->whyNot());
            // Closed before the copy, so the file is not in use while it is read. From here path
            // names the copy, and the message is expected to name that file.
            db::closeMainConnection();
            path = QDir(disk).filePath(QStringLiteral("pharmadb.db"));
            QVERIFY(QFile::copy(m_db->path(), path));
            db::openMainConnection(path);
        }
        // Runs on every way out, including a failed check, which returns from the function early.
        const auto back = qScopeGuard([&] {
            if (small)
                db::openMainConnection(m_db->path());
        });
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::No}); // no more entries
        auto *w = ui::forms().formAs<purchase::purchbill>(QStringLiteral("purchbill"));
        QVERIFY(w);
        QVERIFY(shellkit::activate(w));
        w->Text2()->setText(QStringLiteral("INV-9"));
        w->text2LostFocus();
        QLineEdit *ed = w->GTxt();
        // One edit box serves the grid's cells in turn, so setting the text and pressing Return
        // fills a cell and moves on.
        auto enter = [ed](const QString &t) {
            ed->setText(t);
            ui::typeKey(ed, Qt::Key_Return);
        };
        // The empty fourth entry leaves that cell blank. The Returns without text further down
        // accept a cell as it stands.
        for (const char *t : {"PARACETAMOL", "10", "5", "", "4", "2", "5"})
            enter(QString::fromLatin1(t));
        ui::typeKey(ed, Qt::Key_Return); // amount
        for (const char *t : {"12", "1.5", "10"})
            enter(QString::fromLatin1(t));
        ui::typeKey(ed, Qt::Key_Return); // VAT amount
        ui::typeKey(ed, Qt::Key_Return); // free VAT amount
        enter(QStringLiteral("b1"));
        enter(QStringLiteral("05/2030"));
        // The question about more entries must be the only message so far, which shows that the
        // line was accepted before the fault begins.
        QVERIFY2(msgs.texts() == QStringList{QStringLiteral("Do You Have More Entries ?")}, qPrintable(msgs.texts().join('|')));
        msgs.clear();
        // Kept to show that a failed SAVE does not move the bill on to another number.
        const QString numberShown = w->Text3()->text();
        if (closeConnection) {
            db::closeMainConnection();
            description = closedConnectionDescription();
        }
        // What a full disk leaves free is taken by another file.
        const QString filler = QDir(disk).filePath(QStringLiteral("filler"));
        if (fault == QLatin1String("full")) {
            QFile f(filler);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Flushed after each block because QFile buffers writes, and a full disk shows only
            // when the data reaches the system. The loop ends at the first short write or failed
            // flush.
            while (f.write(block) == block.size() && f.flush()) {
            }
        }
        // The command runs only for this fault. It needs privileges and a file system that
        // supports the attribute, so a non-zero result, which includes a program that cannot be
        // started, skips the row.
        if (fault == QLatin1String("immutable")
            && QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
            QSKIP("the immutable attribute cannot be set here");
        w->cmdClick(1);
        // Lifted before the result is checked, because a failed check returns at once and would
        // leave a file that cannot be deleted with its folder.
        if (fault == QLatin1String("immutable"))
            QCOMPARE(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path}), 0);
        // Without a filler, as in the other three rows, remove() just returns false.
        QFile::remove(filler);
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.lastText().contains(description), qPrintable(msgs.lastText()));
        // These two faults belong to the file itself, so the message must name it, with the
        // platform's separators, and say how to go on.
        if (fault == QLatin1String("full") || fault == QLatin1String("immutable"))
            QVERIFY2(msgs.lastText().contains(QDir::toNativeSeparators(path))
                         && msgs.lastText().contains(QStringLiteral("then save again.")),
                     qPrintable(msgs.lastText()));
        QCOMPARE(msgs.shown.first().title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Critical);
        // Still open with the bill as typed, SAVE still offered.
        QVERIFY(ui::forms().isLoaded(QStringLiteral("purchbill")) && w->isVisible());
        QVERIFY(w->cmd(1)->isEnabled());
        QCOMPARE(w->Text3()->text(), numberShown);
        QCOMPARE(w->msfl()->textMatrix(1, purchase::ColName), QStringLiteral("PARACETAMOL"));
        if (closeConnection)
            db::openMainConnection(m_db->path());
        QCOMPARE(m_db->count(QStringLiteral("purmain")), 0);
        QCOMPARE(m_db->count(QStringLiteral("purgrid")), 0);
        // The supplier's total must not have moved either: a bill that was not stored adds nothing
        // to recpts.
        QCOMPARE(m_db->scalar(QStringLiteral("select recpts from supplier where supname = 'ABC PHARMA'")).toDouble(), 0.0);
    }

    // A medicine looked up on a database that cannot answer is not a new
    // medicine nor an unknown one: the error is shown and the cell keeps the name.
    void purchaseBillLookupFails_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter on the name") << int(Qt::Key_Return);
        QTest::newRow("F1 list") << int(Qt::Key_F1);
    }
    // Both keys look the medicine up in product, Return for the typed name and F1 for the list, so
    // they must fail in the same way.
    void purchaseBillLookupFails()
    {
        QFETCH(int, key);
        purchase::registerWindows();
        m_db->addSupplier(QStringLiteral("ABC PHARMA"));
        auto *w = ui::forms().formAs<purchase::purchbill>(QStringLiteral("purchbill"));
        QVERIFY(w);
        QVERIFY(shellkit::activate(w));
        w->text2LostFocus();
        // Dropped after the window is open, so that only the lookup meets the missing table. The
        // connection itself still works.
        m_db->exec(QStringLiteral("drop table product"));
        ui::ScriptedMessages msgs;
        QLineEdit *ed = w->GTxt();
        ed->setText(QStringLiteral("PARA"));
        ui::typeKey(ed, key);
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.lastText().contains(QStringLiteral("product")), qPrintable(msgs.lastText()));
        QCOMPARE(msgs.shown.first().title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Critical);
        // The cell stays on the name column with "PARA" in it, so the user can try again without
        // retyping.
        QCOMPARE(w->msfl()->col(), int(purchase::ColName));
        QCOMPARE(ed->text(), QStringLiteral("PARA"));
        QVERIFY(ui::forms().isLoaded(QStringLiteral("purchbill")));
    }
};

QTEST_MAIN(TstDbErrors)
#include "tst_dberrors.moc"
