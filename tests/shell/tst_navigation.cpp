// The ways into the work windows: menu commands, tree leaves, shortcut keys
// and toolbar buttons, with their data checks, the windows they open and how,
// and what they prepare first.

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTreeWidget>
#include <QtTest>

#include "fixture/fixture.h"
#include "platform/messages.h"
#include "shellkit.h"

using namespace shellkit;

namespace {

// Runs one entry of the main window: "menu" (item name), "tree" (node key),
// "button" (index) or "drop" ("7/1").
void runEntry(shell::brelune *w, const QString &kind, const QString &id)
{
    // The four kinds call the window's handlers directly, so what a greyed or hidden entry does is
    // left to the window. Any other kind falls through silently, which a row expecting nothing to
    // open could not tell from success, so kinds must be spelled exactly.
    if (kind == QLatin1String("menu")) {
        w->menuCommand(id);
    } else if (kind == QLatin1String("tree")) {
        // Enter (13) acts on the node chosen last, so the click has to come first to make this
        // node the chosen one.
        w->MAINTREE_NodeClick(w->node(id));
        w->MAINTREE_KeyDown(13);
    } else if (kind == QLatin1String("button")) {
        w->Toolbar1_ButtonClick(id.toInt());
    } else if (kind == QLatin1String("drop")) {
        // "7/1" splits into button 7 and entry 1. The drop-down call goes first because the menu
        // click passes only the entry number and relies on the window knowing which button's menu
        // is down. An id without a slash would have no p[1].
        const QStringList p = id.split(QLatin1Char('/'));
        w->Toolbar1_ButtonDropDown(p[0].toInt());
        w->Toolbar1_ButtonMenuClick(p[1].toInt());
    }
}

// Whether this window is still loaded after an entry has run tells the tests if the entry closed
// the open windows first.
const QString kSentinel = QStringLiteral("frmSalesInvoiceDetails"); // in the fixed list, opened by no entry

// A work window whose loading meets a database error.
class FailingLoadForm : public ui::Form {
public:
    // Registered under the name of the window an entry should open, in place of its probe, so the
    // entry itself meets the error.
    explicit FailingLoadForm(const QString &name) : ui::Form(name) {}
    // The table does not exist, so the query fails in the middle of loading. Its name is what the
    // test later looks for in the message.
    void formLoad() override { db::exec(QStringLiteral("select x from no_such_table")); }
};

} // namespace

// Each test sets up the rows it depends on, logs in, runs entries and then compares three records:
// the messages shown, the log of opened windows and the count of loads per window. The database
// and the window registrations are made once and shared, while the logs and the login belong to a
// single test or data row.
class TstNavigation : public QObject {
    Q_OBJECT
private:
    // Lives from initTestCase() through all the tests, so rows written by one test are still there
    // for the next. A test whose result depends on the data has to call emptyData() or fillData()
    // itself.
    std::unique_ptr<fixture::TempDatabase> m_db;

    // Clears the trading tables but leaves users and the pharmacy alone, so logging in works
    // afterwards. A table that fillData() starts to write belongs in this list too, or its rows
    // would pile up from test to test.
    void emptyData()
    {
        for (const char *t : {"supplier", "customer", "purmain", "purgrid", "salemain"})
            m_db->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    }

    // Gives every data check something to find: suppliers, a customer, purchases, stock and a
    // sale. A test that still sees a refusal after this has found a wrong check, not missing data.
    void fillData()
    {
        emptyData();
        // Entered in reverse alphabetical order, so that a supplier list which comes out sorted
        // cannot owe that to the order of entry.
        m_db->addSupplier(QStringLiteral("ZETA DRUGS"));
        m_db->addSupplier(QStringLiteral("ALPHA PHARMA"));
        m_db->addCustomer(QStringLiteral("JOHN (O) 1"), 1, QStringLiteral("OP"));
        int bill = 0;
        // Makes bills 1 to 5, with ZETA DRUGS on 1, 3 and 5 and ALPHA PHARMA on 2 and 4. The
        // repeated names would show up as duplicates in a supplier list that took one item per
        // bill.
        for (const char *s : {"ZETA DRUGS", "ALPHA PHARMA", "ZETA DRUGS", "ALPHA PHARMA", "ZETA DRUGS"})
            m_db->exec(QStringLiteral("insert into purmain (billno, supname) values (?, ?)"), {++bill, QLatin1String(s)});
        // Ten bought and four issued leave six, which is enough for the stock check of the invoice
        // entries.
        m_db->exec(QStringLiteral("insert into purgrid (medcode, medname, batch, qty, \"free\", issues, \"return\", "
                                  "expiry, etd, billno) values ('M1', 'PARA', 'b1', 10, 0, 4, 0, '12/2030', 20301201, 1)"));
        m_db->exec(QStringLiteral("insert into salemain (invno, cusname) values (1, 'JOHN (O) 1')"));
    }

    // For the tests that send real key presses: Qt delivers shortcuts only to the active window. A
    // failed activation is just logged, so the test goes on and the warning explains the key
    // checks that then fail.
    shell::brelune *activeMain(const QString &user)
    {
        shell::brelune *w = logIn(user);
        if (!activate(w))
            qWarning("main window not active");
        return w;
    }

private slots:
    // QTest runs this once, before the first test. The users made here are the only ones the tests
    // log in as.
    void initTestCase()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("Main Road"));
        m_db->addUserAllRights(QStringLiteral("anna"), QStringLiteral("secret"));
        // With this single right, ben can open the customers but nothing else the tests try, which
        // makes him the counterpart to anna in the checks on greyed entries.
        m_db->addUser(QStringLiteral("ben"), QStringLiteral("pw"), {"Customers"});
        shell::registerWindows();
        // Comes after registerWindows() because a later registration under the same name replaces
        // the earlier one. The tests rely on it: purchaseReturnSupplierList() casts the loaded
        // purchret window to ProbeForm.
        registerProbes();
        installEndRecorder();
    }

    // Runs before every data row as well as every plain test, so counts start from nothing each
    // time.
    void init()
    {
        clearLogs();
        endCalls() = 0;
    }

    // Logging out here rather than at the end of each test matters because a failed QCOMPARE or
    // QVERIFY returns from the test at once. QTest still calls cleanup(), so the next row does not
    // inherit a logged-in window.
    void cleanup() { logOutQuietly(m_db->path()); }

    // ---------------------------------------------------------------- refusals

    void refusalsOnAnEmptyDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        // Each entry makes one check and names the one thing it misses. The purchase return, for
        // example, complains about purchases even though the emptied database has no suppliers
        // either.
        const QString noSupplier = QStringLiteral("No Supplier Introduced. Please Verify");
        const QString noPurchase = QStringLiteral("There is No Purchase Done. Please Verify");
        const QString noStock = QStringLiteral("No Stock in the Stores. Please Verify");
        const QString noCustomer = QStringLiteral("No Customer Introduced. Please Verify");
        const QString noSales = QStringLiteral("There is No Sales Done. Please Verify");
        for (const char *m : {"purslip", "mnupurbill", "mnubill3", "accpayments"})
            QTest::addRow("menu %s", m) << "menu" << m << noSupplier;
        QTest::newRow("menu purret") << "menu" << "purret" << noPurchase;
        QTest::newRow("menu allsal") << "menu" << "allsal" << noStock;
        QTest::newRow("menu transCreditReturns") << "menu" << "transCreditReturns" << noSales;
        QTest::newRow("menu accrecp") << "menu" << "accrecp" << noCustomer;
        for (const char *k : {"c21a", "c21c", "c21d", "c24"})
            QTest::addRow("tree %s", k) << "tree" << k << noSupplier;
        QTest::newRow("tree c21b") << "tree" << "c21b" << noPurchase;
        QTest::newRow("tree c22d") << "tree" << "c22d" << noStock;
        QTest::newRow("tree c23") << "tree" << "c23" << noCustomer;
        QTest::newRow("button 9 receipts") << "button" << "9" << noCustomer;
        QTest::newRow("button 10 payments") << "button" << "10" << noSupplier;
        QTest::newRow("drop bills") << "drop" << "7/1" << noSupplier;
        QTest::newRow("drop invoice") << "drop" << "8/1" << noStock;
        QTest::newRow("drop sales returns") << "drop" << "8/3" << noSales;
    }

    // Runs each entry that has a data check with nothing in the tables, and expects one message
    // and no other effect.
    void refusalsOnAnEmptyDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, message);
        emptyData();
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::forms().show(kSentinel, ui::ShowMode::Owned);
        // Drops the opening and loading of the sentinel from the logs, so that the empty lists
        // expected below speak only of the entry.
        clearLogs();
        // Has to exist before the entry runs, because it collects the messages that the checks
        // below read.
        ui::ScriptedMessages msgs;
        runEntry(w, kind, id);
        // Comparing the whole list also proves that the message came up once and that no second
        // one followed.
        QCOMPARE(msgs.texts(), QStringList{message});
        QCOMPARE(msgs.shown.first().title, QStringLiteral("KELTO-TARVELHA"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Critical);
        QCOMPARE(openedNames(), QStringList());
        // Stricter than the check on opened names: it also fails if a window was loaded and then
        // given up before it was shown.
        QVERIFY(loadCount().isEmpty());
        // A refused command leaves the open windows as they were.
        QVERIFY(ui::forms().isLoaded(kSentinel));
    }

    // The rows fit the rule that a line has stock while qty + free - issues - returned is above
    // zero.
    void stockCheckCountsWhatIsLeft_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("free");
        QTest::addColumn<double>("issues");
        QTest::addColumn<double>("returned");
        QTest::addColumn<bool>("passes");
        QTest::newRow("sold out") << 10.0 << 0.0 << 10.0 << 0.0 << false;
        // 10 + 2 - 8 - 4 is 0. Leaving out the returned goods would give 4 and let the invoice
        // open.
        QTest::newRow("sold and returned to the supplier") << 10.0 << 2.0 << 8.0 << 4.0 << false;
        // 10 + 2 - 10 - 0 is 2. Without the free goods the result would be 0 and the entry would
        // be refused.
        QTest::newRow("free goods left") << 10.0 << 2.0 << 10.0 << 0.0 << true;
        // 10 + 0 - 9.5 - 0 is 0.5, so the comparison must keep fractions: cut to a whole number,
        // the rest would count as nothing.
        QTest::newRow("part of a strip left") << 10.0 << 0.0 << 9.5 << 0.0 << true;
    }

    // The invoice entries open only while some purchase line still has stock.
    void stockCheckCountsWhatIsLeft()
    {
        QFETCH(double, qty);
        QFETCH(double, free);
        QFETCH(double, issues);
        QFETCH(double, returned);
        QFETCH(bool, passes);
        emptyData();
        m_db->addSupplier(QStringLiteral("ZETA DRUGS"));
        m_db->exec(QStringLiteral("insert into purmain (billno, supname) values (1, 'ZETA DRUGS')"));
        // This is the only purchase line in the table, so its four bound quantities alone decide
        // the outcome.
        m_db->exec(QStringLiteral("insert into purgrid (medcode, medname, batch, qty, \"free\", issues, \"return\", "
                                  "expiry, etd, billno) values ('M1', 'PARA', 'b1', ?, ?, ?, ?, '12/2030', 20301201, 1)"),
                   {qty, free, issues, returned});
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::ScriptedMessages msgs;
        // The tree, the menu and the toolbar run one after another in one login, so the checks
        // below expect three openings or three refusals, one for each way in.
        runEntry(w, QStringLiteral("tree"), QStringLiteral("c22d"));
        runEntry(w, QStringLiteral("menu"), QStringLiteral("allsal"));
        runEntry(w, QStringLiteral("drop"), QStringLiteral("8/1"));
        if (passes) {
            QCOMPARE(msgs.texts(), QStringList());
            QCOMPARE(openedNames(), (QStringList{"allsales", "allsales", "allsales"}));
        } else {
            QCOMPARE(msgs.texts(), QStringList(3, QStringLiteral("No Stock in the Stores. Please Verify")));
            QCOMPARE(openedNames(), QStringList());
        }
    }

    // The counterpart to the refusals: the same windows can be reached with or without a check,
    // depending on the way in. The menu's purret needs a purchase, while the toolbar's 7/2 does
    // not.
    void entriesWithoutACheckOpenOnAnEmptyDatabase()
    {
        emptyData();
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::ScriptedMessages msgs;
        runEntry(w, QStringLiteral("tree"), QStringLiteral("c22e")); // sales return, no sale needed
        runEntry(w, QStringLiteral("drop"), QStringLiteral("7/2"));  // purchase return, no purchase needed
        runEntry(w, QStringLiteral("tree"), QStringLiteral("c11"));
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(openedNames(), (QStringList{"frmNewSalesReturn", "purchret", "product"}));
        // The toolbar leaves the new purchase return's supplier list alone.
        auto *box = ui::forms().loaded(QStringLiteral("purchret"))->findChild<QComboBox *>(QStringLiteral("Combo1_1"));
        QCOMPARE(box->count(), 0);
    }

    // ---------------------------------------------------------------- windows and modes

    void entriesOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("mode");
        // True where the entry closes the windows of the fixed list before it opens its own.
        QTest::addColumn<bool>("closesList");
        // Plain character pointers are enough, because QTest converts a const char * into a
        // QString when it fills a column of that type.
        struct Row {
            const char *kind, *id, *window, *mode;
            bool closes;
        };
        // The mode belongs to the entry, not to the window: purchbill is modal from the menu and
        // the tree but owned from drop-down 7/1, and Backup is owned from the menu but modal from
        // the tree. Only menu entries close the list, and four of them do not: stup, purret,
        // transCreditReturns and helabt_1.
        const Row rows[] = {
            {"menu", "masprod", "product", "owned", true},
            {"menu", "massup", "supplier", "owned", true},
            {"menu", "mascust", "customer", "owned", true},
            {"menu", "accnthead", "ACNTINFO", "owned", true},
            {"menu", "stup", "setup", "owned", false},
            {"menu", "Petty_expenses_removal", "petty_expenses_delete_frm", "owned", true},
            {"menu", "MedicineOrder", "frmMedicineOrder", "free", true},
            {"menu", "purslip", "purchbill", "modal", true},
            {"menu", "mnupurbill", "purchbill2", "modal", true},
            {"menu", "mnubill3", "purbill3", "modal", true},
            {"menu", "purret", "purchret", "owned", false},
            {"menu", "allsal", "allsales", "modal", true},
            {"menu", "transCreditReturns", "frmNewSalesReturn", "modal", false},
            {"menu", "accrecp", "Frmmoneyreceipt", "owned", true},
            {"menu", "accpayments", "payments", "owned", true},
            {"menu", "mnubankdep", "Frmbank", "owned", true},
            {"menu", "mnupettyexpnew", "Frmpettyexp", "owned", true},
            {"menu", "purvsal", "graphs", "owned", true},
            {"menu", "qstkst", "query", "owned", true},
            {"menu", "qsupbal", "query", "owned", true},
            {"menu", "qcusbal", "query", "owned", true},
            {"menu", "MedReorder", "frmReorder", "free", true},
            {"menu", "expiryInfo", "frmExpiry", "modal", true},
            {"menu", "ChangePassword", "frmChangePassword", "modal", true},
            {"menu", "utilbackup", "Backup", "owned", true},
            {"menu", "utilrestore", "Restore", "owned", true},
            {"menu", "helabt_1", "frmAbout", "free", false},
            {"tree", "c11", "product", "owned", false},
            {"tree", "c12", "supplier", "owned", false},
            {"tree", "c15", "customer", "owned", false},
            {"tree", "c13", "ACNTINFO", "owned", false},
            {"tree", "c21a", "purchbill", "modal", false},
            {"tree", "c21c", "purchbill2", "modal", false},
            {"tree", "c21d", "purbill3", "modal", false},
            {"tree", "c21b", "purchret", "owned", false},
            {"tree", "c22d", "allsales", "modal", false},
            {"tree", "c22e", "frmNewSalesReturn", "owned", false},
            {"tree", "c23", "Frmmoneyreceipt", "owned", false},
            {"tree", "c24", "payments", "owned", false},
            {"tree", "c31", "graphs", "owned", false},
            {"tree", "c51", "Backup", "modal", false},
            {"tree", "c52", "Restore", "modal", false},
            {"button", "1", "product", "owned", false},
            {"button", "2", "supplier", "owned", false},
            {"button", "3", "ACNTINFO", "owned", false},
            {"button", "5", "customer", "owned", false},
            {"button", "9", "receipt", "owned", false},
            {"button", "10", "payments", "owned", false},
            {"button", "12", "graphs", "owned", false},
            {"button", "13", "Reportform", "owned", false},
            {"drop", "7/1", "purchbill", "owned", false},
            {"drop", "7/2", "purchret", "owned", false},
            {"drop", "8/1", "allsales", "modal", false},
            {"drop", "8/3", "frmNewSalesReturn", "modal", false},
        };
        for (const Row &r : rows)
            QTest::addRow("%s %s", r.kind, r.id) << r.kind << r.id << r.window << r.mode << r.closes;
    }

    // Runs every row against filled tables, so a message of any kind counts as a failure.
    void entriesOpenTheirWindows()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, window);
        QFETCH(QString, mode);
        QFETCH(bool, closesList);
        fillData();
        shell::brelune *w = logIn(QStringLiteral("anna"));
        // One window from the fixed list and one outside it are open beforehand. An entry that
        // closes the list must take the first and spare the second; any other entry must spare
        // both.
        ui::forms().show(kSentinel, ui::ShowMode::Free);
        ui::forms().show(QStringLiteral("FrmStock"), ui::ShowMode::Owned); // never in the list
        clearLogs();
        ui::ScriptedMessages msgs;
        runEntry(w, kind, id);
        QCOMPARE(msgs.texts(), QStringList());
        // Exactly one opening is allowed, so an entry that brought up a second window as well
        // would fail here.
        QCOMPARE(openedLog().size(), 1);
        QCOMPARE(openedLog().first().name, window);
        QCOMPARE(openedLog().first().mode, mode);
        QCOMPARE(ui::forms().isLoaded(kSentinel), !closesList);
        QVERIFY(ui::forms().isLoaded(QStringLiteral("FrmStock")));
        QCOMPARE(endCalls(), 0);
    }

    // Buttons 7 and 8 are here because only their drop-down entries open windows, and C1 because
    // it is a node with children.
    void entriesThatOpenNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        for (const char *k : {"c61", "c71", "c72", "C1", "c21", "r1"})
            QTest::addRow("tree %s", k) << "tree" << k;
        for (const char *b : {"4", "6", "7", "8", "17"})
            QTest::addRow("button %s", b) << "button" << b;
        QTest::newRow("drop orders") << "drop" << "7/3";
        QTest::newRow("drop hidden return note") << "drop" << "7/4";
        QTest::newRow("drop hidden cash returns") << "drop" << "8/2";
        QTest::newRow("menu contents") << "menu" << "hel_0";
        // This item stays without effect even for anna, who has all the rights.
        QTest::newRow("greyed supplier companies") << "menu" << "maspartbrand";
    }

    void entriesThatOpenNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        // With the tables filled, a missing window cannot be put down to a failed data check.
        fillData();
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::ScriptedMessages msgs;
        runEntry(w, kind, id);
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(openedNames(), QStringList());
        QCOMPARE(endCalls(), 0);
    }

    // ---------------------------------------------------------------- preparations

    void purchaseReturnSupplierList()
    {
        fillData();
        shell::brelune *w = logIn(QStringLiteral("anna"));
        w->menuCommand(QStringLiteral("purret"));
        // The cast holds because the probes are registered for this name; the probe's counter of
        // combo box signals is needed below.
        auto *f = static_cast<ProbeForm *>(ui::forms().loaded(QStringLiteral("purchret")));
        auto *box = f->findChild<QComboBox *>(QStringLiteral("Combo1_1"));
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // Two names from five bills, sorted and without repeats.
        QCOMPARE(items, (QStringList{"ALPHA PHARMA", "ZETA DRUGS"}));
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(f->comboSignals, 0); // filled from outside without raising the window's own handler

        // The tree's leaf refills an open window's list, whatever it held.
        box->addItem(QStringLiteral("LEFT OVER"));
        // Index 2 is the item just added after the two suppliers. Selecting it raises the combo
        // box signal, so the counter has to be set back before the refill is measured.
        box->setCurrentIndex(2);
        f->comboSignals = 0;
        w->MAINTREE_NodeClick(w->node(QStringLiteral("c21b")));
        w->MAINTREE_KeyDown(13);
        // Two items again means the list was cleared before it was filled; appending would have
        // left five.
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("ALPHA PHARMA"));
        QCOMPARE(f->comboSignals, 0);
        // Still one load: the leaf refilled the window that was already open instead of making a
        // new one.
        QCOMPARE(loadCount().value(QStringLiteral("purchret")), 1);
    }

    void purchaseReturnSelectsItsNodeBeforeTheCheck()
    {
        emptyData();
        // A supplier without any purchase isolates the purchase check.
        m_db->addSupplier(QStringLiteral("ZETA DRUGS"));
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::ScriptedMessages msgs;
        w->menuCommand(QStringLiteral("purret"));
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("There is No Purchase Done. Please Verify")});
        // The node is selected although the command was refused, which shows that the selection
        // comes before the check.
        QCOMPARE(w->tree()->currentItem(), w->node(QStringLiteral("c21b")));
        QCOMPARE(w->rememberedNode(), 0); // a node a command selects is not the user's choice
    }

    void queriesReloadInTheirMode()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        w->menuCommand(QStringLiteral("qstkst"));
        QCOMPARE(session::queryMode(), QStringLiteral("Stock"));
        ui::forms().show(QStringLiteral("supplier"), ui::ShowMode::Owned);
        ui::forms().show(QStringLiteral("Frmbank"), ui::ShowMode::Owned);
        w->menuCommand(QStringLiteral("qsupbal"));
        QCOMPARE(session::queryMode(), QStringLiteral("Supplier"));
        // The second query closed the window and loaded it again rather than bringing it forward,
        // so the load takes place with the new mode already set. The mode must therefore be set
        // before the window is shown.
        QCOMPARE(loadCount().value(QStringLiteral("query")), 2);
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("supplier")));
        // This one stays open while supplier goes, so being open at the time is not enough to be
        // closed: only windows in the fixed list are.
        QVERIFY(ui::forms().isLoaded(QStringLiteral("Frmbank")));
        w->menuCommand(QStringLiteral("qcusbal"));
        QCOMPARE(session::queryMode(), QStringLiteral("Customer"));
        QCOMPARE(loadCount().value(QStringLiteral("query")), 3);
    }

    void chartCaption_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::newRow("menu") << "menu" << "purvsal";
        QTest::newRow("tree") << "tree" << "c31";
        QTest::newRow("toolbar") << "button" << "12";
    }

    void chartCaption()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        shell::brelune *w = logIn(QStringLiteral("anna"));
        runEntry(w, kind, id);
        ui::Form *g = ui::forms().loaded(QStringLiteral("graphs"));
        QVERIFY(g && g->isVisible());
        // The title is compared letter for letter, and it has to be the same from all three ways
        // in.
        QCOMPARE(g->windowTitle(), QStringLiteral("Purchase Vs. Sales Grpahical Analysis"));
    }

    void modalRequestForAnOpenModelessWindow()
    {
        fillData();
        shell::brelune *w = logIn(QStringLiteral("anna"));
        runEntry(w, QStringLiteral("drop"), QStringLiteral("7/1")); // owned
        // A QPointer turns null when the form is deleted, so the comparison below cannot succeed
        // by chance on a new form at the old address.
        QPointer<ui::Form> bill = ui::forms().loaded(QStringLiteral("purchbill"));
        // The tree brings the open bill forward, keeping what it holds.
        runEntry(w, QStringLiteral("tree"), QStringLiteral("c21a"));
        QCOMPARE(ui::forms().loaded(QStringLiteral("purchbill")), bill.data());
        // Still the single entry from the toolbar: bringing an open window forward is not logged
        // as an opening, even though this leaf asks for a modal one.
        QCOMPARE(openedNames(), QStringList{"purchbill"});
        // The menu closes the list first, so the bill opens again, modally.
        w->menuCommand(QStringLiteral("purslip"));
        QCOMPARE(openedLog().size(), 2);
        QCOMPARE(openedLog().last().mode, QStringLiteral("modal"));
        QCOMPARE(loadCount().value(QStringLiteral("purchbill")), 2);
    }

    // ---------------------------------------------------------------- keys

    void shortcutKeys_data()
    {
        // Keys and modifiers travel as plain integers and are cast back to their Qt types when the
        // key is sent.
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("window"); // empty: nothing opens
        QTest::addColumn<QString>("mode");
        QTest::newRow("F1 bill") << "anna" << int(Qt::Key_F1) << 0 << "purchbill" << "modal";
        QTest::newRow("F2 purchase return") << "anna" << int(Qt::Key_F2) << 0 << "purchret" << "owned";
        QTest::newRow("F3 sale") << "anna" << int(Qt::Key_F3) << 0 << "allsales" << "modal";
        QTest::newRow("F4 sales return") << "anna" << int(Qt::Key_F4) << 0 << "frmNewSalesReturn" << "modal";
        QTest::newRow("F5 money receipt") << "anna" << int(Qt::Key_F5) << 0 << "Frmmoneyreceipt" << "owned";
        QTest::newRow("F6 payments") << "anna" << int(Qt::Key_F6) << 0 << "payments" << "owned";
        QTest::newRow("F7 medicine order") << "anna" << int(Qt::Key_F7) << 0 << "frmMedicineOrder" << "free";
        QTest::newRow("F8 customers") << "anna" << int(Qt::Key_F8) << 0 << "customer" << "owned";
        // F3 alone opens the sale, so this row and the next show that the modifier picks a
        // different command.
        QTest::newRow("Ctrl+F3 second bill") << "anna" << int(Qt::Key_F3) << int(Qt::ControlModifier) << "purchbill2"
                                             << "modal";
        QTest::newRow("Ctrl+F4 third bill") << "anna" << int(Qt::Key_F4) << int(Qt::ControlModifier) << "purbill3"
                                            << "modal";
        QTest::newRow("Shift+F1 nothing") << "anna" << int(Qt::Key_F1) << int(Qt::ShiftModifier) << "" << "";
        QTest::newRow("F9 nothing") << "anna" << int(Qt::Key_F9) << 0 << "" << "";
        // A key whose command the user may not run does nothing and shows no message; the next row
        // shows that ben's keys do work where he has the right.
        QTest::newRow("F1 without the right") << "ben" << int(Qt::Key_F1) << 0 << "" << "";
        QTest::newRow("F8 with the right") << "ben" << int(Qt::Key_F8) << 0 << "customer" << "owned";
    }

    void shortcutKeys()
    {
        QFETCH(QString, user);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, window);
        QFETCH(QString, mode);
        fillData();
        shell::brelune *w = activeMain(user);
        ui::ScriptedMessages msgs;
        QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Lets events queued by the key press run before the logs are read.
        QCoreApplication::processEvents();
        QVERIFY(msgs.shown.isEmpty());
        if (window.isEmpty()) {
            QCOMPARE(openedNames(), QStringList());
        } else {
            QCOMPARE(openedNames(), QStringList{window});
            QCOMPARE(openedLog().first().mode, mode);
        }
    }

    // ---------------------------------------------------------------- the tree

    void treeActsOnTheNodeTheUserChose()
    {
        fillData();
        shell::brelune *w = activeMain(QStringLiteral("anna"));
        QTreeWidget *t = w->tree();
        // Nothing chosen yet: Enter does nothing, whatever is highlighted.
        w->menuCommand(QStringLiteral("hel_0"));
        w->MAINTREE_KeyDown(13);
        QCOMPARE(openedNames(), QStringList());

        // The user chooses Products; a menu command then highlights Bill.
        t->setFocus();
        QTreeWidgetItem *products = w->node(QStringLiteral("c11"));
        // The click below needs the item on screen. Scrolling to it opens its parent nodes if
        // necessary and brings its rectangle inside the viewport.
        t->scrollToItem(products);
        // Sent to the viewport, since that is the widget visualItemRect() measures in and the one
        // that receives the mouse.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(products).center());
        QCOMPARE(w->rememberedNode(), w->nodeIndex(products));
        // Pins the node numbering itself; the line above would still hold if both sides shifted
        // together.
        QCOMPARE(w->nodeIndex(products), 14);
        w->menuCommand(QStringLiteral("massup")); // selects c12, opens the suppliers
        QCOMPARE(t->currentItem(), w->node(QStringLiteral("c12")));
        clearLogs();
        QTest::keyClick(t, Qt::Key_Return);
        // The suppliers' node is highlighted at this point, yet the products open, because they
        // were the user's last choice.
        QCOMPARE(openedNames(), QStringList{"product"});

        // A node with children opens nothing.
        clearLogs();
        w->MAINTREE_NodeClick(w->node(QStringLiteral("C1")));
        QTest::keyClick(t, Qt::Key_Return);
        QCOMPARE(openedNames(), QStringList());

        // A double click acts on the node double-clicked.
        QTreeWidgetItem *heads = w->node(QStringLiteral("c13"));
        t->scrollToItem(heads);
        Q_EMIT t->itemDoubleClicked(heads, 0);
        QCOMPARE(openedNames(), QStringList{"ACNTINFO"});

        // Moving with the keys chooses too.
        clearLogs();
        t->setCurrentItem(heads);
        // Customers stands directly above the account heads in the tree, so one step up reaches
        // c15.
        QTest::keyClick(t, Qt::Key_Up); // Customers
        QCOMPARE(w->rememberedNode(), w->nodeIndex(w->node(QStringLiteral("c15"))));
        // The keypad key, where the earlier steps used Key_Return; both have to work.
        QTest::keyClick(t, Qt::Key_Enter);
        QCOMPARE(openedNames(), QStringList{"customer"});
    }

    void outputsMenuReachesItsCommands()
    {
        shell::brelune *w = logIn(QStringLiteral("anna"));
        w->menuCommand(QStringLiteral("mnudaily"));
        QCOMPARE(openedNames(), QStringList{"FrmStock"});
        QCOMPARE(openedLog().first().mode, QStringLiteral("owned"));
        // The test logs in a second time, so the first login is ended here and cleanup() is left
        // with the second.
        logOutQuietly(m_db->path());
        clearLogs();

        // Without the Outputs right the whole menu is greyed and nothing runs.
        w = logIn(QStringLiteral("ben"));
        QVERIFY(!w->menuItem(QStringLiteral("rep"))->isEnabled());
        // Called past the greyed menu on purpose: the refusal must come from the command handling,
        // not just from an item that cannot be clicked.
        w->menuCommand(QStringLiteral("mnudaily"));
        w->menuCommand(QStringLiteral("liscus"));
        QCOMPARE(openedNames(), QStringList());
    }

    // The other tests mostly call the handlers directly. This one triggers the actions themselves,
    // so a missing or crossed connection shows up here.
    void actionsAreWiredToTheirCommands()
    {
        fillData();
        shell::brelune *w = logIn(QStringLiteral("anna"));
        ui::ScriptedMessages msgs;
        w->menuItem(QStringLiteral("massup"))->trigger();
        w->toolbarButton(3)->trigger();
        QAction *sales = w->toolbarButton(8);
        // Opening the menu is what records the button. An entry number such as 3 means nothing by
        // itself, so this must precede the trigger of the entry, and again when the test moves on
        // to button 7.
        Q_EMIT sales->menu()->aboutToShow(); // the drop-down arrow
        QCOMPARE(w->dropDownIndex(), 8);
        w->dropItem(8, 3)->trigger();
        QAction *purchases = w->toolbarButton(7);
        purchases->trigger(); // the button part of a drop-down opens nothing
        Q_EMIT purchases->menu()->aboutToShow();
        QCOMPARE(w->dropDownIndex(), 7);
        w->dropItem(7, 2)->trigger();
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(openedNames(), (QStringList{"supplier", "ACNTINFO", "frmNewSalesReturn", "purchret"}));
        // Index 2 is the sales return from drop-down entry 8/3, modal as in the table of windows.
        QCOMPARE(openedLog().at(2).mode, QStringLiteral("modal"));
    }

    void greyedItemsRunNothing()
    {
        fillData();
        shell::brelune *w = logIn(QStringLiteral("ben"));
        ui::ScriptedMessages msgs;
        for (const char *item : {"purslip", "mnupurbill", "accpayments", "masprod", "stup", "toolsetup"})
            w->menuCommand(QLatin1String(item));
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(openedNames(), QStringList());
        // Not even the highlight moves. A permitted command selects its node before its data
        // check, so the check on rights has to come before both.
        QCOMPARE(w->tree()->currentItem(), static_cast<QTreeWidgetItem *>(nullptr));
        // Hidden toolbar entries do nothing either.
        runEntry(w, QStringLiteral("button"), QStringLiteral("1"));
        runEntry(w, QStringLiteral("button"), QStringLiteral("13"));
        runEntry(w, QStringLiteral("drop"), QStringLiteral("7/1"));
        QCOMPARE(openedNames(), QStringList());
    }

    void databaseErrorWhileAWindowLoadsIsShown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("window");
        // The rows take the error through different paths: after the list was closed, before the
        // supplier list is filled, and out of modal as well as modeless openings.
        QTest::newRow("menu, list closed first") << "menu" << "mnubankdep" << "Frmbank";
        QTest::newRow("menu, supplier list filled") << "menu" << "purret" << "purchret";
        QTest::newRow("tree, modal") << "tree" << "c21a" << "purchbill";
        QTest::newRow("toolbar") << "button" << "3" << "ACNTINFO";
        QTest::newRow("drop-down, modal") << "drop" << "8/1" << "allsales";
    }

    // The program goes on: the error's description is shown, nothing is left
    // half-loaded, and the next try loads the window afresh.
    void databaseErrorWhileAWindowLoadsIsShown()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, window);
        fillData();
        shell::brelune *w = logIn(QStringLiteral("anna"));
        // Replaces the probe for this one window name. The lambda copies the name, since the
        // registry keeps the function beyond this line.
        ui::forms().registerForm(window, [window] { return new FailingLoadForm(window); });
        ui::ScriptedMessages msgs;
        runEntry(w, kind, id);
        // Put back before the first check, because a failing check leaves the function at once and
        // the broken form would stay registered for the tests that follow.
        ui::forms().registerForm(window, [window] { return new ProbeForm(window); });
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.texts().first().contains(QStringLiteral("no_such_table")), qPrintable(msgs.texts().first()));
        QCOMPARE(msgs.shown.first().title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Exclamation);
        QVERIFY(!ui::forms().isLoaded(window));
        QVERIFY(shell::mainWindow() == w && w->isVisible());
        runEntry(w, kind, id);
        // One opening in the log after two runs: the failed load was not recorded as an opening,
        // and the second run went through.
        QCOMPARE(openedNames(), QStringList{window});
    }

    void leafOfADisabledItemDoesNothing()
    {
        fillData();
        shell::brelune *w = logIn(QStringLiteral("anna"));
        // anna has every right and the data is filled, so the disabled menu item is the only thing
        // left that can stop the leaf. The leaf must look at the item's state when it runs, not at
        // the rights read at login.
        w->menuItem(QStringLiteral("purslip"))->setEnabled(false);
        ui::ScriptedMessages msgs;
        runEntry(w, QStringLiteral("tree"), QStringLiteral("c21a"));
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(openedNames(), QStringList());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TstNavigation)
#include "tst_navigation.moc"
