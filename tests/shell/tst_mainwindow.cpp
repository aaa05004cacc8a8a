// The main window: its layout, start-up, status line, placement of work
// windows, closing of the fixed list, log-out and the ways to end the program.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "report/reportpreview.h"
#include "platform/statushint.h"
#include "shell/login.h"
#include "shellkit.h"

using namespace shellkit;

// Logs in to a temporary database and works the main window through its menu, toolbar and tree
// handlers, then checks the window itself, the work windows it opens and closes, and the count of
// requests to end the program. Probe windows stand in for work windows and log their loading and
// unloading, which shows what a command touched and in which order. The database, the forms
// registry, the logs and the end counter are shared by all the tests, so init() resets the logs
// and the counter and cleanup() logs out. Tests that log out must queue their answer to the log-in
// window beforehand.
class TstMainWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<fixture::TempDatabase> m_db;

    // Answers the log-in window once it is up (the log-out shows it modally).
    void answerLogin(const QString &user, const QString &password, bool exitInstead = false)
    {
        // The log-out does not return while the log-in window is up, so the answer has to be
        // queued before it and is delivered by the window's own event loop. The lambda copies its
        // arguments because this function has long returned when it runs, and the test object as
        // context cancels the timer if that object goes away.
        QTimer::singleShot(0, this, [=] {
            auto *f = qobject_cast<shell::login *>(ui::forms().loaded(QStringLiteral("login")));
            // Not there yet: queue another try and leave, so the event loop can go on building the
            // window. It repeats until the window is visible.
            if (!f || !f->isVisible()) {
                answerLogin(user, password, exitInstead);
                return;
            }
            if (exitInstead) {
                f->cmdExit();
                return;
            }
            f->txt_username->setText(user);
            f->txt_pwd->setText(password);
            f->cmdLogin();
        });
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("12 Main Road, Kochi"));
        m_db->addUserAllRights(QStringLiteral("anna"), QStringLiteral("secret"));
        // ben holds the single right "Customers". The log-out test needs a second user whose menu
        // and tree differ from those of anna, who has every right.
        m_db->addUser(QStringLiteral("ben"), QStringLiteral("pw"), {"Customers"});
        shell::registerWindows();
        registerProbes();
        // These two probes are what toolbar entries 5 and 2 open in
        // placesWorkWindowsOverTheAlertGrids().
        ui::forms().registerForm(QStringLiteral("customer"),
                                 [] { return new ProbeForm(QStringLiteral("customer"), true); });
        ui::forms().registerForm(QStringLiteral("supplier"),
                                 [] { return new ProbeForm(QStringLiteral("supplier"), true); });
        installEndRecorder();
    }

    // Done before each test, not after it, so that whatever the previous log-out wrote to the logs
    // is dropped as well.
    void init()
    {
        clearLogs();
        endCalls() = 0;
        shell::Controller::instance().resetEnding();
    }

    void cleanup() { logOutQuietly(m_db->path()); }

    void layout()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("TARVELHA - Kelto 's Pharmacy Automation System"));
        QVERIFY(w->isVisible());
        QVERIFY(!w->parentWidget());

        auto *bar = w->findChild<QMenuBar *>();
        QStringList top;
        for (QAction *a : bar->actions())
            top << a->objectName();
        // The order counts as well as the names, since the list is collected from the bar from
        // left to right.
        QCOMPARE(top, (QStringList{"mas", "trans", "graph", "quer", "rep", "util", "mnulogout", "quit", "help"}));
        QCOMPARE(w->menuItemNames().size(), 81);
        // The items of one menu, in order, with their captions.
        QMenu *mas = w->findChild<QMenu *>(QStringLiteral("mas"));
        QStringList masItems;
        for (QAction *a : mas->actions())
            masItems << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(masItems, (QStringList{"&Products", "&Suppliers", "Supplier &Companies", "-", "&Customers", "-",
                                        "&Accountheads", "Set&up", "P&etty expenses removal"}));
        // Captions are compared letter by letter, including the blank at the end of this one and
        // the spelling of the next.
        QCOMPARE(w->menuItem("MedReorder")->text(), QStringLiteral("&Medicine Reorder "));
        QCOMPARE(w->menuItem("mnuexpirydetails")->text(), QStringLiteral("Exipry Details"));
        QMenu *tax = w->findChild<QMenu *>(QStringLiteral("rep"));
        // Checks adjacency: the action directly after mnuitem in the "rep" menu must be
        // mnutaxdetails.
        QCOMPARE(tax->actions().at(tax->actions().indexOf(w->menuItem("mnuitem")) + 1)->objectName(),
                 QStringLiteral("mnutaxdetails"));

        const QList<QPair<QString, QString>> keys = {{"purslip", "F1"},      {"purret", "F2"},
                                                     {"allsal", "F3"},       {"transCreditReturns", "F4"},
                                                     {"accrecp", "F5"},      {"accpayments", "F6"},
                                                     {"MedicineOrder", "F7"}, {"mascust", "F8"},
                                                     {"mnupurbill", "Ctrl+F3"}, {"mnubill3", "Ctrl+F4"}};
        int withKeys = 0;
        for (const QString &n : w->menuItemNames())
            if (!w->menuItem(n)->shortcut().isEmpty())
                ++withKeys;
        // Together with the loop below this pins the shortcuts completely: the ten listed items
        // have their keys, and as exactly ten items have one, no other item does.
        QCOMPARE(withKeys, keys.size());
        for (const auto &k : keys)
            QCOMPARE(w->menuItem(k.first)->shortcut(), QKeySequence(k.second));

        // Toolbar: 18 entries, separators at 6, 11, 14 and 16, tool tips.
        for (int i = 1; i <= 18; ++i)
            QVERIFY(w->toolbarButton(i));
        for (int i : {6, 11, 14, 16})
            QVERIFY(w->toolbarButton(i)->isSeparator());
        QCOMPARE(w->toolbarButton(18)->toolTip(), QStringLiteral("Online Expiry Info"));
        QCOMPARE(w->toolbarButton(10)->toolTip(), QStringLiteral("Payments"));
        QVERIFY(w->toolbarButton(7)->menu());
        QCOMPARE(w->dropItem(7, 3)->text(), QStringLiteral("Orders"));
        QCOMPARE(w->dropItem(8, 3)->text(), QStringLiteral("Returns"));
        QVERIFY(!w->toolbarButton(2)->icon().isNull());

        // The heading: the pharmacy's name and address, copied to the shared texts.
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label1_0"))->text(), QStringLiteral("CITY PHARMACY"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label1_1"))->text(), QStringLiteral("12 Main Road, Kochi"));
        QCOMPARE(session::pharmacyName(), QStringLiteral("CITY PHARMACY"));
        QCOMPARE(session::pharmacyAddress(), QStringLiteral("12 Main Road, Kochi"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label5"))->text(), QStringLiteral("Online Assistance"));
    }

    void headingTextsDoNotRunIntoEachOther_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("user");
        QTest::newRow("short") << "CITY PHARMACY" << "Main Road" << "anna";
        QTest::newRow("name on two lines") << "CITY HOSPITAL PHARMACY"
                                           << "Near Medical College, MG Road, Thrissur" << "anna";
        QTest::newRow("very long name") << "SREE NARAYANA MEMORIAL MULTI SPECIALITY HOSPITAL PHARMACY AND SURGICALS"
                                        << "Opposite Municipal Bus Stand, Near Medical College, MG Road, Thrissur"
                                        << "anna";
    }

    // The pharmacy's name, its address and the user line are stacked: a text
    // that needs more lines than designed never writes over the next one, and
    // the user line stays above the status bar.
    void headingTextsDoNotRunIntoEachOther()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, user);
        // Written before the log-in, because the main window takes its heading from the database
        // while it is being built.
        m_db->setPharmacy(name, address);
        shell::brelune *w = logIn(user);
        // Restored as soon as the window has its texts and before any check can leave the test
        // early, since the other tests expect this name and address.
        m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("12 Main Road, Kochi"));
        QCoreApplication::processEvents();
        auto *l0 = w->findChild<QLabel *>(QStringLiteral("Label1_0"));
        auto *l1 = w->findChild<QLabel *>(QStringLiteral("Label1_1"));
        auto *un = w->findChild<QLabel *>(QStringLiteral("username"));
        QCOMPARE(l0->text(), name);
        // Measures the height the wrapped text needs at the label's width, not the height the
        // label has. A label that is too small for its text would pass a check of its geometry
        // alone.
        auto textBottom = [](QLabel *l) { return l->y() + l->heightForWidth(l->width()); };
        QVERIFY(textBottom(l0) <= l1->y());
        QVERIFY(textBottom(l1) <= un->y());
        // The lower limit for the user line is 8205 - 396 = 7809 twips.
        QVERIFY(textBottom(un) <= ui::twips(8205 - 396));
        // Short texts keep their designed places.
        if (name == QLatin1String("CITY PHARMACY")) {
            QCOMPARE(l1->y(), ui::twips(6000));
            QCOMPARE(un->y(), ui::twips(6720));
        }
    }

    void alertGridsBeforeTheFirstFill()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::FlexGrid *r = w->reorderGrid();
        ui::FlexGrid *e = w->expiryGrid();
        // Two fixed heading rows plus one empty row, so an unfilled grid has three rows.
        QCOMPARE(r->rows(), 3);
        QCOMPARE(e->rows(), 3);
        QCOMPARE(r->fixedRows(), 2);
        QCOMPARE(r->fixedCols(), 0);
        QCOMPARE(r->cols(), 4);
        QCOMPARE(e->cols(), 6);
        QCOMPARE(r->textMatrix(0, 0), QStringLiteral("Reorder Info"));
        // The title in row 0 spans the full width: 4 of 4 columns here and 6 of 6 in the expiry
        // grid.
        QCOMPARE(r->columnSpan(0, 0), 4);
        QCOMPARE(e->textMatrix(0, 3), QStringLiteral("Online Expiry Info"));
        QCOMPARE(e->columnSpan(0, 0), 6);
        QStringList heads;
        for (int c = 0; c < 6; ++c)
            heads << e->textMatrix(1, c);
        QCOMPARE(heads, (QStringList{"Product Name", "Supplier", "Batch", "Qty.", "Exipry Date", "Remaining Days"}));
        heads.clear();
        for (int c = 0; c < 4; ++c)
            heads << r->textMatrix(1, c);
        QCOMPARE(heads, (QStringList{"Product Name", "Stock Level", "Reorder Level", "Reorder Qty."}));
        // Widths are held in whole pixels of 15 twips, so the expected value takes the same round
        // trip. 900 twips are exactly 60 pixels and come back as 900, while 4000 / 15 is not whole
        // and comes back slightly changed.
        QCOMPARE(r->colWidthTwips(0), ui::twips(4000) * 15);
        QCOMPARE(e->colWidthTwips(4), ui::twips(900) * 15);
        QVERIFY(r->item(1, 2)->font().underline());
        for (int c = 0; c < 6; ++c)
            QVERIFY(e->textMatrix(2, c).isEmpty());
    }

    void alertsButtonFillsBothGrids()
    {
        m_db->addProduct(QStringLiteral("M1"), QStringLiteral("PARACETAMOL"), 50, 100);
        m_db->addSupplier(QStringLiteral("ZETA DRUGS"));
        // The batch row carries only the bill number 7; the supplier's name that the expiry grid
        // shows is found through this bill.
        m_db->exec(QStringLiteral("insert into purmain (billno, supname) values (7, 'ZETA DRUGS')"));
        m_db->exec(QStringLiteral("insert into purgrid (medcode, medname, batch, qty, \"free\", issues, \"return\", "
                                  "expiry, etd, billno) values ('M1', 'PARACETAMOL', 'b1', 10, 0, 4, 0, '12/2030', "
                                  "20301201, 7)"));
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::ScriptedMessages msgs;
        // The second press proves that filling replaces the old rows: one product gives 2 heading
        // rows + 1 = 3 rows both times, where appending would give 4.
        for (int press = 0; press < 2; ++press) {
            w->Toolbar1_ButtonClick(18);
            QCOMPARE(w->expiryGrid()->rows(), 3);
            QCOMPARE(w->expiryGrid()->textMatrix(2, 0), QStringLiteral("PARACETAMOL"));
            QCOMPARE(w->expiryGrid()->textMatrix(2, 1), QStringLiteral("ZETA DRUGS"));
            QCOMPARE(w->reorderGrid()->textMatrix(2, 0), QStringLiteral("PARACETAMOL"));
            QCOMPARE(w->reorderGrid()->textMatrix(1, 0), QStringLiteral("Product Name"));
        }
        QVERIFY(msgs.shown.isEmpty());
        // The database serves the whole class, so the rows are taken out again and later tests
        // start with nothing to alert about.
        m_db->exec(QStringLiteral("delete from purgrid"));
        m_db->exec(QStringLiteral("delete from purmain"));
        m_db->exec(QStringLiteral("delete from product"));
        m_db->exec(QStringLiteral("delete from supplier"));
    }

    void statusLineAndActivation()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        QVERIFY(activate(w));
        QCOMPARE(w->statusText(), QString());

        // A work window writes its hint; back on the main window it is gone.
        ui::forms().show(QStringLiteral("frmAbout"), ui::ShowMode::Free);
        ui::Form *other = ui::forms().loaded(QStringLiteral("frmAbout"));
        QVERIFY(activate(other));
        ui::setStatusHint(QStringLiteral("Press F1 for the Medicine list"));
        // Set by hand so that there is something to clear: coming back to the main window must
        // empty both the hint and the error line.
        w->errorLine()->setText(QStringLiteral("something"));
        QCOMPARE(w->statusText(), QStringLiteral("Press F1 for the Medicine list"));
        QVERIFY(activate(w));
        // Activation arrives as an event, so the first check waits for it; the error line can then
        // be compared at once.
        QTRY_COMPARE(w->statusText(), QString());
        QCOMPARE(w->errorLine()->text(), QString());
    }

    void statusLineShowsItsDesignTextUntilActivated()
    {
        // The window is built but not yet activated.
        shell::brelune w;
        QCOMPARE(w.statusText(), QStringLiteral("Displays Information about each Field"));
        w.formActivate();
        QCOMPARE(w.statusText(), QString());
    }

    void placesWorkWindowsOverTheAlertGrids()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        w->move(100, 80);
        QCoreApplication::processEvents();
        w->Toolbar1_ButtonClick(5); // customers, placed over the grids
        ui::Form *c = ui::forms().loaded(QStringLiteral("customer"));
        QVERIFY(c && c->isVisible());
        const QPoint grid = w->reorderGrid()->mapTo(w->findChild<QWidget *>(QStringLiteral("client")), QPoint());
        QCOMPARE(grid, QPoint(ui::twips(3120), ui::twips(600)));
        // The spot is the outer frame's corner plus the grid's offset in the client area, moved
        // 350 twips to the left. With the frame at (100, 80) the grid's offset is (208, 40) pixels
        // and 350 twips are 23, so the window opens at (285, 120).
        const QPoint expected(w->frameGeometry().x() + grid.x() - ui::twips(350), w->frameGeometry().y() + grid.y());
        QCOMPARE(c->frameGeometry().topLeft(), expected);

        // Moving the main window moves the spot where the next one opens.
        w->move(160, 120);
        QCoreApplication::processEvents();
        w->Toolbar1_ButtonClick(2);
        ui::Form *s = ui::forms().loaded(QStringLiteral("supplier"));
        QCOMPARE(s->frameGeometry().topLeft(),
                 QPoint(w->frameGeometry().x() + grid.x() - ui::twips(350), w->frameGeometry().y() + grid.y()));
        // A window that does not place itself keeps its own position.
        ui::forms().form(QStringLiteral("Frmbank"))->move(5, 5);
        w->menuCommand(QStringLiteral("mnubankdep"));
        QCOMPARE(ui::forms().loaded(QStringLiteral("Frmbank"))->pos(), QPoint(5, 5));
    }

    void unloadAllClosesTheFixedListOnly()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        // Opened in a different order from the one expected below, so the unload log can only
        // match if unload_all() follows its own list. "purchbill" and "purchbill2" are both open
        // to show that names are matched in full.
        const QStringList open = {"supplier", "Frmbank", "purchbill2", "query", "ACNTINFO", "FrmStock",
                                  "frmAbout", "Reportform", "purchbill"};
        for (const QString &n : open)
            ui::forms().show(n, ui::ShowMode::Owned);
        // Forgets the loads made by opening the windows. After that, an empty loadCount() proves
        // that unload_all() does not load a listed window just to close it.
        clearLogs();
        w->unload_all();
        // Closed in the list's order; the others stay; nothing is loaded.
        QCOMPARE(unloadLog(), (QStringList{"ACNTINFO", "purchbill", "query", "Reportform", "supplier"}));
        for (const char *n : {"Frmbank", "purchbill2", "FrmStock", "frmAbout"})
            QVERIFY2(ui::forms().isLoaded(n), qPrintable(n));
        QVERIFY(loadCount().isEmpty());
        QCOMPARE(shell::brelune::fixedList().size(), 26);
        // Counted from 0, so "login" is the fourteenth of the 26 entries.
        QCOMPARE(shell::brelune::fixedList().indexOf("login"), 13);
    }

    void logoutClosesEveryWindowAndRebuildsForTheNextUser()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        // Present for anna but missing from the key list expected for ben further down, which
        // shows that the tree is built anew from the new user's rights.
        QVERIFY(w->node("c21a"));
        ui::forms().show(QStringLiteral("purchret"), ui::ShowMode::Owned);
        ui::forms().show(QStringLiteral("frmMedicineOrder"), ui::ShowMode::Free);
        ui::forms().show(QStringLiteral("Frmbank"), ui::ShowMode::Owned);
        // The preview is created directly and not through the forms registry, so isLoaded() cannot
        // tell about it. The QPointer turns null when the window is destroyed and serves as the
        // check instead.
        QPointer<report::PreviewWindow> preview = new report::PreviewWindow(report::Document{});
        preview->show();
        QPointer<shell::brelune> old(w);
        ui::ScriptedMessages msgs;

        // Must come before the menu command, which brings up the modal log-in window and needs the
        // answer already waiting.
        answerLogin(QStringLiteral("ben"), QStringLiteral("pw"));
        w->menuCommand(QStringLiteral("mnulogout"));
        // The old window may still exist for a moment, so a non-null main window is not enough; it
        // must be a different one. From here on w may dangle, and only old and nw are used.
        QTRY_VERIFY(shell::mainWindow() && shell::mainWindow() != old.data());
        // Runs the pending deletions, without which the two QPointers below could still be set
        // although the windows are already closed.
        flushDeletes();
        QVERIFY(!old);
        QVERIFY(!preview);
        for (const char *n : {"purchret", "frmMedicineOrder", "Frmbank", "login"})
            QVERIFY2(!ui::forms().isLoaded(n), qPrintable(n));
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(db::mainConnectionPath(), m_db->path());

        shell::brelune *nw = shell::mainWindow();
        QCOMPARE(session::userName(), QStringLiteral("ben"));
        QVERIFY(nw->userLine().startsWith(QStringLiteral("You have Logged in ben's Account at ")));
        QVERIFY(nw->isVisible());
        QCOMPARE(nw->nodeKeys(), (QStringList{"r1", "C1", "C2", "C3", "C5", "C6", "C7", "c51", "c52", "c61", "c62",
                                               "c71", "c72", "c15", "c13", "c21", "c22", "c31"}));
        // The single right "Customers" shows in the menu: the products item is disabled and the
        // customers item is enabled.
        QVERIFY(!nw->menuItem("masprod")->isEnabled());
        QVERIFY(nw->menuItem("mascust")->isEnabled());
        QCOMPARE(nw->rememberedNode(), 0);
        QCOMPARE(nw->dropDownIndex(), 0);
        QCOMPARE(endCalls(), 0);
        QCOMPARE(msgs.texts(), QStringList());
    }

    void logoutByTheToolbarThenExit()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        QPointer<shell::brelune> old(w);
        ui::ScriptedMessages msgs;
        // The empty name and password are not used, because the last argument makes the helper
        // call cmdExit() before it fills the boxes.
        answerLogin(QString(), QString(), true);
        // Entry 15 is the toolbar's log-out. Leaving the log-in window that follows must count as
        // one end of the program, with no new main window built.
        w->Toolbar1_ButtonClick(15);
        QTRY_COMPARE(endCalls(), 1);
        flushDeletes();
        QVERIFY(!old);
        QVERIFY(!shell::mainWindow());
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("login")));
        QCOMPARE(msgs.texts(), QStringList());
    }

    void exitClosesTheListThenEnds()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::forms().show(QStringLiteral("purchbill"), ui::ShowMode::Owned);
        ui::forms().show(QStringLiteral("Frmbank"), ui::ShowMode::Owned);
        w->menuCommand(QStringLiteral("quit"));
        QCOMPARE(endCalls(), 1);
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("purchbill")));
        // Frmbank is not in the fixed list, so it is still loaded when the end is requested;
        // purchbill is in the list and has been closed by then.
        QVERIFY(ui::forms().isLoaded(QStringLiteral("Frmbank")));
    }

    // Closing the window has to take the same path as the quit command: the listed windows are
    // unloaded first, and the end is requested once and not twice.
    void closeBoxActsAsExit()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::forms().show(QStringLiteral("supplier"), ui::ShowMode::Owned);
        w->close();
        QCOMPARE(endCalls(), 1);
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("supplier")));
    }

    void treeYesEndsAtOnce()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::forms().show(QStringLiteral("supplier"), ui::ShowMode::Owned);
        // MAINTREE_KeyDown() gets only the key, here 13 for Enter, so the node it acts on is
        // chosen by the click before it. Enter on c61 leaves the program running; Enter on c62
        // ends it.
        w->MAINTREE_NodeClick(w->node("c61"));
        w->MAINTREE_KeyDown(13);
        QCOMPARE(endCalls(), 0);
        w->MAINTREE_NodeClick(w->node("c62"));
        w->MAINTREE_KeyDown(13);
        QCOMPARE(endCalls(), 1);
        // Unlike quit and the close box, this way out does not unload the fixed list: supplier is
        // in that list and is still loaded.
        QVERIFY(ui::forms().isLoaded(QStringLiteral("supplier")));
    }
};

// The test class is declared in this .cpp file, so the code that moc generates for Q_OBJECT has to
// be included here, after the class.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
