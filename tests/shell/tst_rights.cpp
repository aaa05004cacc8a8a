// The user's rights on the main window: which menu items, tree nodes and
// toolbar entries each right switches, and what a missing row leaves.

#include <QAction>
#include <QTreeWidget>
#include <QtTest>

#include "fixture/fixture.h"
#include "platform/messages.h"
#include "shell/rights.h"
#include "shellkit.h"

using namespace shellkit;

namespace {

using Row = std::optional<QVariantMap>;

// Builds a complete row, holding every name in rightColumns(): 1 for a held right and others for
// the rest. rowWith({"Setup"}) gives Setup = 1 and 0 everywhere else. Rows that lack a column are
// written out as a QVariantMap in the tests instead.
Row rowWith(const QStringList &held, const QVariant &others = 0)
{
    QVariantMap m;
    // The loop runs over the columns, not over held, so a misspelt name in held adds nothing and
    // shows up only as a right that is not granted.
    for (const QString &c : shell::rightColumns())
        m.insert(c, held.contains(c) ? QVariant(1) : others);
    return m;
}

// The order counts: switchedState() collects the enabled menus in this order and compares whole
// lists, so the expected menus of a data row must keep it too.
const QStringList kGovernedMenus = {"masprod", "massup", "mascust", "stup", "purslip", "mnupurbill", "mnubill3",
                                    "purret", "MedicineOrder", "allsal", "transCreditReturns", "accrecp",
                                    "accpayments", "rep"};

} // namespace

// Lets a Row travel through the QTest data table, which keeps its cells by meta type. It has to
// stand at global scope and before the first addColumn<Row>() or QFETCH(Row, ...).
Q_DECLARE_METATYPE(std::optional<QVariantMap>)

class TstRights : public QObject {
    Q_OBJECT
private:
    // Made once and shared by all the tests of this class, so each test that adds a user picks a
    // name of its own.
    std::unique_ptr<fixture::TempDatabase> m_db;

private slots:
    // Runs once, before the first test. cleanup() reads m_db->path() after every test, so the
    // database must exist even for the tests that only work on the table.
    void initTestCase()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("Main Road"));
        shell::registerWindows();
        registerProbes();
        installEndRecorder();
    }

    // QtTest calls this after each test and each data row, so it also runs where nobody has logged
    // in, as after switchedState().
    void cleanup() { logOutQuietly(m_db->path()); }

    // ---------------------------------------------------------------- the table

    void switchedState_data()
    {
        // Each expected column is the full list, not a sample: a switch that is on without being
        // listed fails the row as surely as one that is missing.
        QTest::addColumn<Row>("row");
        QTest::addColumn<QStringList>("enabledMenus");
        QTest::addColumn<QStringList>("nodeKeys"); // the nodes the rights add, in order
        QTest::addColumn<QList<int>>("shownButtons");
        QTest::addColumn<QStringList>("shownDropItems"); // "button/item"

        // The keys are in tree order, not sorted: c15 comes before c13 and c21b after c21d. The
        // comparison depends on it.
        const QStringList allNodes = {"c11", "c12", "c15", "c13", "c21", "c21a", "c21c", "c21d", "c21b",
                                      "c22", "c22d", "c22e", "c23", "c24"};
        QTest::newRow("every right") << rowWith(shell::rightColumns()) << kGovernedMenus << allNodes
                                     << QList<int>{1, 2, 3, 5, 7, 8, 9, 10, 13}
                                     << QStringList{"7/1", "7/2", "8/1", "8/3"};
        // A row with no right still adds the nodes c13, c21 and c22. The next case, with no row at
        // all, loses these too, while buttons 3, 7 and 8 stay in both.
        QTest::newRow("no right") << rowWith({}) << QStringList{} << QStringList{"c13", "c21", "c22"}
                                  << QList<int>{3, 7, 8} << QStringList{};
        QTest::newRow("missing row") << Row() << QStringList{} << QStringList{} << QList<int>{3, 7, 8}
                                     << QStringList{};
        // Medicines brings masprod, node c11 and button 1; Payments brings accpayments, node c24
        // and button 10. The other nodes and buttons are those of the "no right" row.
        QTest::newRow("medicines and payments")
            << rowWith({"Medicines", "Payments"}) << QStringList{"masprod", "accpayments"}
            << QStringList{"c11", "c13", "c21", "c22", "c24"} << QList<int>{1, 3, 7, 8, 10} << QStringList{};
        // Button 7 is on without any right, so what this right adds to the toolbar is only the
        // drop item 7/1.
        QTest::newRow("purchase bills only: three items, three leaves, Bills")
            << rowWith({"PurchaseBills"}) << QStringList{"purslip", "mnupurbill", "mnubill3"}
            << QStringList{"c13", "c21", "c21a", "c21c", "c21d", "c22"} << QList<int>{3, 7, 8}
            << QStringList{"7/1"};
        QTest::newRow("setup only greys nothing else") << rowWith({"Setup"}) << QStringList{"stup"}
                                                       << QStringList{"c13", "c21", "c22"} << QList<int>{3, 7, 8}
                                                       << QStringList{};
        QTest::newRow("outputs: the menu and the report-tree button")
            << rowWith({"Outputs"}) << QStringList{"rep"} << QStringList{"c13", "c21", "c22"}
            << QList<int>{3, 7, 8, 13} << QStringList{};
        // The three rights are tested together: the row pins their joint result, not which of them
        // brings which node or button.
        QTest::newRow("sales rights") << rowWith({"SalesCash", "SalesReturnCustomer", "ReceiptsCustomer"})
                                      << QStringList{"allsal", "transCreditReturns", "accrecp"}
                                      << QStringList{"c13", "c21", "c22", "c22d", "c22e", "c23"}
                                      << QList<int>{3, 7, 8, 9} << QStringList{"8/1", "8/3"};
        // The value is compared as a number: the text "1" and the double 1.0 grant, while 2, -1,
        // an empty value and "yes" do not. So only Setup and Payments count here, which gives
        // stup, accpayments, c24 and button 10.
        QTest::newRow("only 1 grants: 2 -1 and empty do not")
            << Row(QVariantMap{{"Medicines", 2}, {"Suppliers", -1}, {"Customers", QVariant()}, {"Setup", "1"},
                               {"Payments", 1.0}, {"Outputs", "yes"}})
            << QStringList{"stup", "accpayments"} << QStringList{"c13", "c21", "c22", "c24"}
            << QList<int>{3, 7, 8, 10} << QStringList{};
        // The map has a single key, so all the other columns are absent rather than 0, and must
        // come out the same as 0. PurchaseOrder itself switches a menu item but adds no node and
        // no button.
        QTest::newRow("a column that cannot be read is not held")
            << Row(QVariantMap{{"PurchaseOrder", 1}}) << QStringList{"MedicineOrder"}
            << QStringList{"c13", "c21", "c22"} << QList<int>{3, 7, 8} << QStringList{};
    }

    void switchedState()
    {
        QFETCH(Row, row);
        QFETCH(QStringList, enabledMenus);
        QFETCH(QStringList, nodeKeys);
        QFETCH(QList<int>, shownButtons);
        QFETCH(QStringList, shownDropItems);

        const shell::RightsState s = shell::rightsFor(row);
        QStringList enabled;
        for (const QString &m : kGovernedMenus) {
            // Checked apart from the value, because value() returns false for a key that is not
            // there: a menu left out of the state would otherwise pass as switched off.
            QVERIFY2(s.menuEnabled.contains(m), qPrintable(m));
            if (s.menuEnabled.value(m))
                enabled << m;
        }
        QCOMPARE(enabled, enabledMenus);
        QStringList keys;
        for (const auto &n : s.nodes)
            keys << n.key;
        QCOMPARE(keys, nodeKeys);
        QList<int> shown;
        // Button 13 has a flag of its own, outputsButton, and is folded into the same list here.
        // With Outputs alone the loop yields 3, 7, 8, 13.
        for (int b = 1; b <= 18; ++b)
            if (s.buttonVisible.value(b) || (b == 13 && s.outputsButton))
                shown << b;
        QCOMPARE(shown, shownButtons);
        QStringList drops;
        // The order of these pairs sets the order of the "button/item" texts that the data rows
        // expect.
        for (const auto &k : {qMakePair(7, 1), qMakePair(7, 2), qMakePair(8, 1), qMakePair(8, 3)})
            if (s.dropItemVisible.value(k))
                drops << QStringLiteral("%1/%2").arg(k.first).arg(k.second);
        QCOMPARE(drops, shownDropItems);
    }

    void fullTreeOrder()
    {
        // treeNodes() puts fixed nodes around those the rights add. Parents come before their
        // children, as c21 before c21a, and c31 closes the list even after the nodes of the
        // rights.
        const auto nodes = shell::treeNodes(shell::rightsFor(rowWith(shell::rightColumns())));
        QStringList keys;
        for (const auto &n : nodes)
            keys << n.key;
        QCOMPARE(keys, (QStringList{"r1", "C1", "C2", "C3", "C5", "C6", "C7", "c51", "c52", "c61", "c62", "c71",
                                    "c72", "c11", "c12", "c15", "c13", "c21", "c21a", "c21c", "c21d", "c21b", "c22",
                                    "c22d", "c22e", "c23", "c24", "c31"}));
        // 13 fixed nodes from r1 to c72, 14 from the rights and c31 make 28. Without a row the 14
        // in the middle drop out and 14 remain.
        QCOMPARE(nodes.size(), 28);
        QCOMPARE(shell::treeNodes(shell::rightsFor(Row())).size(), 14);
        QCOMPARE(shell::treeNodes(shell::rightsFor(Row())).last().key, QStringLiteral("c31"));
    }

    void readRightsFromTheTable()
    {
        m_db->addUser(QStringLiteral("few"), QStringLiteral("pw"), {"Customers", "Outputs"});
        shell::RightsState s = shell::readRights(QStringLiteral("few"));
        QVERIFY(s.rowFound);
        QVERIFY(s.error.isEmpty());
        QVERIFY(s.menuEnabled.value("mascust"));
        QVERIFY(s.menuEnabled.value("rep"));
        QVERIFY(!s.menuEnabled.value("masprod"));

        // An unknown user is told from a failed read by the error text: rowFound is false in both
        // cases, but here the error stays empty.
        s = shell::readRights(QStringLiteral("nobody"));
        QVERIFY(!s.rowFound);
        QVERIFY(s.error.isEmpty());
        QVERIFY(s.nodes.isEmpty());

        // A name is matched as a value, never as SQL.
        s = shell::readRights(QStringLiteral("x' or '1'='1"));
        QVERIFY(!s.rowFound);

        // Out of reach of the database: no right, and the failure is described.
        db::closeMainConnection();
        s = shell::readRights(QStringLiteral("few"));
        // Reopened before the checks, since a failing QVERIFY leaves the function at once and
        // would leave the later tests without a connection.
        db::openMainConnection(m_db->path());
        QVERIFY(!s.rowFound);
        QVERIFY(!s.error.isEmpty());
        QVERIFY(!s.menuEnabled.value("mascust"));
    }

    // ---------------------------------------------------------------- on the window

    void windowFollowsTheRights_data()
    {
        QTest::addColumn<QStringList>("rights");
        // False leaves the user without a row in the table, which is not the same as a row with no
        // right: the tree then lacks c13, c21 and c22 too.
        QTest::addColumn<bool>("rowExists");
        QTest::newRow("all") << shell::rightColumns() << true;
        QTest::newRow("none") << QStringList{} << true;
        QTest::newRow("a few") << QStringList{"Suppliers", "PurchaseReturns", "SalesCash"} << true;
        QTest::newRow("missing row") << QStringList{} << false;
    }

    void windowFollowsTheRights()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, rowExists);
        // The function runs once for each data row on the same database, so the counter gives each
        // run a fresh name: user1, user2 and so on.
        static int n = 0;
        const QString user = QStringLiteral("user%1").arg(++n);
        if (rowExists)
            m_db->addUser(user, QStringLiteral("pw"), rights);
        // Has to exist before the log-in, so that a message raised while the window loads is
        // recorded.
        ui::ScriptedMessages msgs;
        shell::brelune *w = logIn(user);
        QVERIFY(w);
        QVERIFY(msgs.shown.isEmpty()); // a missing row is no failure: no message

        std::optional<QVariantMap> row;
        if (rowExists)
            row = rowWith(rights);
        // The expected state comes from the rights the test was given, not from the database. The
        // window is thus measured against rightsFor(), whose own answers switchedState() checks.
        const shell::RightsState expected = shell::rightsFor(row);
        for (auto it = expected.menuEnabled.cbegin(); it != expected.menuEnabled.cend(); ++it)
            QVERIFY2(w->menuItem(it.key())->isEnabled() == it.value(), qPrintable(it.key()));
        for (auto it = expected.buttonVisible.cbegin(); it != expected.buttonVisible.cend(); ++it)
            QVERIFY2(w->toolbarButton(it.key())->isVisible() == it.value(), qPrintable(QString::number(it.key())));
        for (auto it = expected.dropItemVisible.cbegin(); it != expected.dropItemVisible.cend(); ++it)
            QCOMPARE(w->dropItem(it.key().first, it.key().second)->isVisible(), it.value());
        // Button 13 is both hidden and disabled without the Outputs right, so the two states are
        // checked separately.
        QCOMPARE(w->toolbarButton(13)->isVisible(), rights.contains("Outputs"));
        QCOMPARE(w->toolbarButton(13)->isEnabled(), rights.contains("Outputs"));

        QStringList keys;
        for (const auto &nd : shell::treeNodes(expected))
            keys << nd.key;
        QCOMPARE(w->nodeKeys(), keys);

        // Whatever the rights, what is laid out switched off stays so.
        for (const char *item : {"maspartbrand", "toolsetup", "Petty_expenses"}) {
            // These stay in sight but greyed, also for a user with every right; the next group is
            // greyed and hidden as well.
            QVERIFY(!w->menuItem(item)->isEnabled());
            QVERIFY(w->menuItem(item)->isVisible());
        }
        for (const char *item : {"tranret", "mnumonreceipt", "lissupprod"}) {
            QVERIFY(!w->menuItem(item)->isEnabled());
            QVERIFY(!w->menuItem(item)->isVisible());
        }
        QVERIFY(!w->toolbarButton(4)->isVisible());
        QVERIFY(!w->dropItem(7, 4)->isVisible());
        QVERIFY(!w->dropItem(8, 2)->isVisible());
        QVERIFY(w->dropItem(7, 3)->isVisible());
        // Ungoverned entries are on for everybody.
        for (const char *item : {"accnthead", "Petty_expenses_removal", "mnubankdep", "mnupettyexpnew", "purvsal",
                                 "qstkst", "ChangePassword", "utilbackup", "utilrestore", "mnulogout", "quit",
                                 "helabt_1"})
            QVERIFY2(w->menuItem(item)->isEnabled(), item);
        // Buttons 3, 7 and 8 belong here although their drop items depend on rights: the button
        // stays even when its governed items are hidden.
        for (int b : {3, 7, 8, 12, 15, 17, 18})
            QVERIFY(w->toolbarButton(b)->isVisible());
    }

    void noRightTreeShape()
    {
        m_db->addUser(QStringLiteral("plain"), QStringLiteral("pw"));
        shell::brelune *w = logIn(QStringLiteral("plain"));
        // Returns the captions of the direct children in tree order. An unknown key gives an empty
        // list as well, so the empty answer for c21 means something only because the children of
        // C2 show that the node is there.
        auto children = [w](const QString &key) {
            QStringList out;
            QTreeWidgetItem *it = w->node(key);
            for (int i = 0; it && i < it->childCount(); ++i)
                out << it->child(i)->text(0);
            return out;
        };
        QCOMPARE(children("r1"), (QStringList{"Masters", "Inputs", "Graphs", "Tools", "Exit", "Help"}));
        // Account Heads is the node c13, the one entry under Masters that needs no right.
        QCOMPARE(children("C1"), QStringList{"Account Heads"});
        QCOMPARE(children("C2"), (QStringList{"Purchases", "Sales"}));
        QCOMPARE(children("c21"), QStringList{});
        QCOMPARE(children("C3"), QStringList{"Purchases Vs. Sales"});
        QCOMPARE(children("C5"), (QStringList{"Backup", "Restore"}));
        QCOMPARE(children("C6"), (QStringList{"No", "Yes"}));
        QCOMPARE(children("C7"), (QStringList{"Contents", "About Us"}));
        // Only the root is opened on load; its branches start closed.
        QVERIFY(w->node("r1")->isExpanded());
        QVERIFY(!w->node("C1")->isExpanded());
    }

    void unreadableRowShowsTheFailure()
    {
        // The user holds every right, so whatever is switched off below can only come from the
        // failed read.
        m_db->addUserAllRights(QStringLiteral("gone"), QStringLiteral("pw"));
        // The users table cannot be read: the window still loads, tells why, and grants nothing.
        m_db->exec(QStringLiteral("alter table tblUserAccess rename to tblUserAccessAside"));
        ui::ScriptedMessages msgs;
        shell::brelune *w = logIn(QStringLiteral("gone"));
        // Put back before the first check: a failing check ends the function, and the shared
        // database would stay without its users table.
        m_db->exec(QStringLiteral("alter table tblUserAccessAside rename to tblUserAccess"));
        QVERIFY(w);
        // One message exactly, in contrast to a missing row, which windowFollowsTheRights()
        // expects to pass in silence.
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown.first().title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Exclamation);
        QVERIFY(!w->menuItem("masprod")->isEnabled());
        QVERIFY(!w->menuItem("rep")->isEnabled());
        // The tree is the one of a missing row: the nodes of the rights are gone, the fixed c31
        // remains.
        QVERIFY(!w->node("c13"));
        QVERIFY(w->node("c31"));
    }
};

// Supplies main() with a QApplication, which the windows need. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstRights)
#include "tst_rights.moc"
