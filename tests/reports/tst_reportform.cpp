// The report tree window: the inputs each node shows, the date checks, and
// Save, which fills this workstation's scratch rows and runs the node's
// report file.

#include "data/db.h"
#include "fixture/figuretyping.h"
#include "fixture/fixture.h"
#include "fixture/realbox.h"
#include "platform/docwindow.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "report/report.h"
#include "reports/reportform.h"
#include "reports/reporttree.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

QString today() { return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")); }

} // namespace

class TestReportform : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<reports::Reportform> w;

    template <class T> T *child(const QString &name) const { return w->findChild<T *>(name); }
    QTreeWidget *trv() const { return child<QTreeWidget>("Trv"); }
    QLineEdit *medt(int i) const { return child<QLineEdit>(QStringLiteral("medt_%1").arg(i)); }
    QComboBox *combo(int i) const { return child<QComboBox>(QStringLiteral("Combo1_%1").arg(i)); }
    QPushButton *cmd(int i) const { return child<QPushButton>(QStringLiteral("cmd_%1").arg(i)); }

    QTreeWidgetItem *node(const QString &key) const
    {
        QTreeWidgetItem *root = trv()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->data(0, Qt::UserRole).toString() == key)
                return root->child(i);
        return root;
    }
    // A click on a node: the tree takes the focus, then the node is entered.
    void click(const QString &key)
    {
        QTreeWidgetItem *item = node(key);
        trv()->scrollToItem(item);
        const QRect r = trv()->visualItemRect(item);
        QTest::mouseClick(trv()->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }
    void focusSave()
    {
        cmd(0)->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        db::setApplicationFolder(QStringLiteral(PHARMA_APP_DIR)); // the installed report files
        session::queryMode() = QStringLiteral("Stock");
        w = ui::forms().formAs<reports::Reportform>(QStringLiteral("Reportform"));
        if (!w) {
            ui::forms().registerForm(QStringLiteral("Reportform"), [] { return new reports::Reportform; });
            w = ui::forms().formAs<reports::Reportform>(QStringLiteral("Reportform"));
        }
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void cleanup()
    {
        ui::forms().unload(QStringLiteral("Reportform"));
        m_db.reset();
    }

    void startsWithTheTreeAndNoInputs();
    void eachNodeShowsItsInputs_data();
    void eachNodeShowsItsInputs();
    void saleBillListsKeepEveryItemWithinReach();
    void enterActsOnTheNodeLastChosen();
    void saveRunsTheNodesReportOverItsOwnRows_data();
    void saveRunsTheNodesReportOverItsOwnRows();
    void dateChecks_data();
    void dateChecks();
    void fromDateCheckedOnEnteringToDate();
    void refusedToDateLeavesTheCursorThereWithARealBox();
    void saveChecksTheDatesAgain();
    void dayRegisterMovesThePeriodOn();
    void failuresLeaveTheWindowUsable();
    void daysAreKeptAndHeaderButtonsToggleFrames();
    void daysBoxTakesAWholeCount();
};

void TestReportform::startsWithTheTreeAndNoInputs()
{
    QCOMPARE(w->windowTitle(), QStringLiteral("Report Information"));
    QTreeWidgetItem *root = trv()->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("REPORTS"));
    QCOMPARE(root->childCount(), 22);
    QVERIFY(root->isExpanded());
    QCOMPARE(root->child(7)->text(0), QStringLiteral("All Supplier's Balance Details"));
    QCOMPARE(root->child(21)->data(0, Qt::UserRole).toString(), QStringLiteral("r18"));
    QVERIFY(trv()->hasFocus());
    QVERIFY(!child<QWidget>("Frame1_2")->isVisible());
    QVERIFY(!cmd(0)->isEnabled());
    QVERIFY(cmd(1)->isEnabled());
}

void TestReportform::eachNodeShowsItsInputs_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("labels");  // Label1..Label4
    QTest::addColumn<QString>("shown");       // d = days box, p = pick list, f/t = the dates
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("focus");
    const QString dates = "ft";
    QTest::newRow("r1") << "r1" << QStringList{"", "Medicine Name", "From Date", "To Date"} << "pft" << "Stock" << "Combo1_1";
    QTest::newRow("r2") << "r2" << QStringList{"", "", "From Date", "To Date"} << dates << "Stock" << "medt_0";
    QTest::newRow("r3") << "r3" << QStringList{"", "Medicine Name", "", ""} << "p" << "Stock" << "Combo1_1";
    QTest::newRow("r5") << "r5" << QStringList{"No. of Days", "", "", ""} << "d" << "Stock" << "Combo1_0";
    QTest::newRow("r7") << "r7" << QStringList{"", "Supplier Name", "", ""} << "p" << "Stock" << "Combo1_1";
    QTest::newRow("r7_1") << "r7_1" << QStringList{"", "", "", ""} << "" << "Stock" << "cmd_0";
    QTest::newRow("r8") << "r8" << QStringList{"", "Customer Name", "", ""} << "p" << "C" << "Combo1_1";
    QTest::newRow("r9_1") << "r9_1" << QStringList{"", "", "", ""} << "" << "C" << "cmd_0";
    QTest::newRow("r11") << "r11" << QStringList{"", "Patient Name", "", ""} << "p" << "P" << "Combo1_1";
    QTest::newRow("r13_1") << "r13_1" << QStringList{"", "", "", ""} << "" << "D" << "cmd_0";
    QTest::newRow("r14") << "r14" << QStringList{"", "Invoice No.", "", ""} << "p" << "Stock" << "Combo1_1";
    QTest::newRow("r15") << "r15" << QStringList{"", "Cash Sale Bill No.", "", ""} << "p" << "Stock" << "Combo1_1";
    QTest::newRow("r16") << "r16" << QStringList{"", "Credit Sale Bill No.", "", ""} << "p" << "Stock" << "Combo1_1";
    QTest::newRow("r18") << "r18" << QStringList{"", "", "From Date", "To Date"} << dates << "Stock" << "medt_0";
}

void TestReportform::eachNodeShowsItsInputs()
{
    QFETCH(QString, key);
    QFETCH(QStringList, labels);
    QFETCH(QString, shown);
    QFETCH(QString, mode);
    QFETCH(QString, focus);
    m_db->addSupplier("Beta");
    m_db->addSupplier("Alpha");
    click("r1"); // another node's inputs first: they are gone after the tree had the focus
    click(key);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(child<QLabel>(QStringLiteral("Label%1").arg(i + 1))->text(), labels[i]);
    QCOMPARE(combo(0)->isVisible(), shown.contains('d'));
    QCOMPARE(combo(1)->isVisible(), shown.contains('p'));
    QCOMPARE(medt(0)->isVisible(), shown.contains('f'));
    QCOMPARE(medt(1)->isVisible(), shown.contains('t'));
    if (shown.contains('f'))
        QCOMPARE(medt(0)->text(), today());
    QCOMPARE(session::queryMode(), mode);
    QVERIFY(cmd(0)->isEnabled());
    QVERIFY(child<QWidget>("Frame1_2")->isVisible());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    if (key == QLatin1String("r7")) {
        QCOMPARE(combo(1)->count(), 2);
        QCOMPARE(combo(1)->currentText(), QStringLiteral("Alpha"));
    }
}

// The sale bills' lists: in their series (letters of either case alike,
// none first) and by the number after the series letter as the file reads
// it (blanks before it skipped, a sign, none as 0, beyond the largest
// whole number the largest). The box's list holds every item, typing jumps
// to the first that starts with what was typed, and the list is emptied
// and refilled when the node is entered again.
void TestReportform::saleBillListsKeepEveryItemWithinReach()
{
    const QList<QVariantList> sales{
        {1, "C10", "C", "Credit"}, {2, "C2", "C", "Credit"},   {3, "B1", "B", QVariant()},
        {4, "c3", "c", "Credit"},  {5, "A1", "A", "Cash"},     {6, "B12", "b", "Credit"},
        {7, "C 7", "C", "Credit"}, {8, "C-1", "C", "Credit"},  {9, "Cx", "C", "Credit"},
        {10, "D99999999999999999999", "D", "Credit"},          {11, "D5", "D", "Credit"},
        {12, "Z1", QVariant(), "Credit"},                      {13, "A2", "A", "CASH"}};
    for (const QVariantList &s : sales)
        m_db->exec("insert into salemain (invno, seriesno, series, saltype) values (?, ?, ?, ?)", s);
    const QStringList all{"Z1", "B1", "B12", "C-1", "Cx", "C2", "c3", "C 7", "C10", "D5", "D99999999999999999999"};
    if (!db::isPostgres(db::conn())) // as the file's own sort gives them
        QCOMPARE(fixture::rowTexts("select seriesno from salemain where saltype is null or saltype <> 'Cash' "
                                   "order by series, cast(substr(seriesno, 2) as integer)"),
                 all);
    click("r16");
    QCOMPARE(combo(1)->count(), all.size());
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(combo(1)->itemText(i), all[i]);
    QCOMPARE(combo(1)->currentText(), QStringLiteral("Z1"));
    QCOMPARE(combo(1)->findText(QStringLiteral("C3")), -1); // a whole text minds case, as in any box
    QCOMPARE(combo(1)->findText(QStringLiteral("c3")), 6);
    QTest::keyClicks(combo(1), QStringLiteral("c1"));
    QCOMPARE(combo(1)->currentText(), QStringLiteral("C10"));
    m_db->exec("insert into salemain (invno, seriesno, series, saltype) values (14, 'C4', 'C', 'Credit')");
    click("r16");
    QCOMPARE(combo(1)->count(), all.size() + 1);
    QCOMPARE(combo(1)->itemText(7), QStringLiteral("C4"));
    QCOMPARE(combo(1)->currentText(), QStringLiteral("Z1"));
    // Numbers that read alike keep the order the books hold them in.
    m_db->exec("insert into salemain (invno, seriesno, series, saltype) values (15, 'C007', 'c', 'Credit')");
    click("r16");
    QCOMPARE(combo(1)->itemText(8), QStringLiteral("C 7"));
    QCOMPARE(combo(1)->itemText(9), QStringLiteral("C007"));
    QCOMPARE(combo(1)->itemText(10), QStringLiteral("C10"));
    click("r15");
    QCOMPARE(combo(1)->count(), 2);
    QCOMPARE(combo(1)->itemText(1), QStringLiteral("A2"));
    QCOMPARE(combo(1)->currentText(), QStringLiteral("A1"));
}

void TestReportform::enterActsOnTheNodeLastChosen()
{
    trv()->setFocus();
    QTest::keyClick(trv(), Qt::Key_Return); // nothing chosen yet
    QVERIFY(!cmd(0)->isEnabled());
    trv()->setCurrentItem(trv()->topLevelItem(0));
    QTest::keyClick(trv(), Qt::Key_Return); // the root
    QVERIFY(!cmd(0)->isEnabled());
    QCOMPARE(w->selectedNodeIndex(), 1);
    trv()->setCurrentItem(node("r7_1"));
    QCOMPARE(w->selectedNodeIndex(), 9);
    QTest::keyClick(trv(), Qt::Key_Return);
    QVERIFY(cmd(0)->isEnabled());
    QCOMPARE(QApplication::focusWidget(), cmd(0));
}

void TestReportform::saveRunsTheNodesReportOverItsOwnRows_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("rows");
    // Every report file of the tree reads the rows its report adds.
    const QList<QPair<const char *, int>> cases{{"r1", 1},  {"r2", 1},    {"r3", 1},  {"r4", 0},     {"r5", 1},  {"r6", 1},
                                               {"r7", 1},  {"r7_1", 1},  {"r8", 1},  {"r9", 1},     {"r9_1", 1}, {"r10", 0},
                                               {"r11", 0}, {"r11_1", 0}, {"r12", 0}, {"r13", 0},    {"r13_1", 0}, {"r14", 1},
                                               {"r15", 0}, {"r16", 1},   {"r17", 1}, {"r18", 1}};
    for (const auto &[key, rows] : cases)
        QTest::newRow(key) << QString::fromLatin1(key) << rows;
}

void TestReportform::saveRunsTheNodesReportOverItsOwnRows()
{
    QFETCH(QString, key);
    QFETCH(int, rows);
    const int day = QDate::currentDate().year() * 10000 + QDate::currentDate().month() * 100 + QDate::currentDate().day();
    db::exec(QStringLiteral("INSERT INTO product (medcode, medname) VALUES ('M1', 'Amox')"));
    db::exec(QStringLiteral("INSERT INTO purgrid (billno, medcode, medname, batch, qty, \"free\", mtd, expiry, etd) "
                            "VALUES (5, 'M1', 'Amox', 'b1', 10, 0, ?, '01/2020', 20200101)"),
             {day});
    db::exec(QStringLiteral("INSERT INTO purmain (billno, supname, ntotamt) VALUES (5, 'Alpha', 10)"));
    db::exec(QStringLiteral("INSERT INTO supplier (supname, recpts) VALUES ('Alpha', 10)"));
    db::exec(QStringLiteral("INSERT INTO customer (cusname, custype, recpts) VALUES ('Cal 1', 'Others', 4)"));
    db::exec(QStringLiteral("INSERT INTO salemain (invno, seriesno, series, saltype, totamt, mtd) VALUES (1, 'A1', 'A', 'Credit', 12, ?)"),
             {day});
    db::exec(QStringLiteral("INSERT INTO salegrid (invno, sinvno, medcode, medname, batch, qty, mtd) "
                            "VALUES (1, 'A1', 'M1', 'Amox', 'b1,5', 1, ?)"),
             {day});
    // What an earlier report left is gone before this one adds its rows.
    db::exec(QStringLiteral("INSERT INTO \"temp\" (c1) VALUES ('stale'), ('stale')"));
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    click(key);
    if (key == QLatin1String("r5"))
        combo(0)->setEditText(QStringLiteral("10"));
    w->cmdClick(0);
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.lastText()));
    QCOMPARE(runs.runs.size(), 1);
    const report::RecordedRun &run = runs.runs.first();
    QVERIFY2(run.ok, qPrintable(run.error));
    QVERIFY(run.reportFile.endsWith(QLatin1Char('/') + key + QStringLiteral(".rpt")));
    QVERIFY(run.selectionFormula.isEmpty());
    QCOMPARE(run.document.rows.size(), rows);
    // Back to the starting state: the tree has the focus, the panel is hidden.
    QVERIFY(trv()->hasFocus());
    QVERIFY(!cmd(0)->isEnabled());
    QVERIFY(!child<QWidget>("Frame1_2")->isVisible());
    // On the file the rows go with the report that wrote them: the next
    // report's emptying would free each of their pages. (A server leaves a
    // few rows to the next report's own emptying.)
    if (!db::isPostgres(db::conn()))
        QCOMPARE(db::scalar(QStringLiteral("SELECT count(*) FROM \"temp\"")).toInt(), 0);
    // Another workstation's connection sees none of these rows.
    QSqlDatabase other = db::openConnection(QStringLiteral("other"), m_db->path());
    QCOMPARE(db::scalar(QStringLiteral("SELECT count(*) FROM \"temp\""), {}, other).toInt(), 0);
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

void TestReportform::dateChecks_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("to before from") << "15/03/2026" << "14/03/2026" << "Invalid To Date. To Date is greater than From Date";
    QTest::newRow("to left blank") << "15/03/2026" << "" << "Invalid To Date. Enter in DD/MM/YYYY";
    QTest::newRow("no such day") << "15/03/2026" << "31/02/2026" << "Invalid To Date. Enter in DD/MM/YYYY";
    QTest::newRow("equal dates pass") << "15/03/2026" << "15/03/2026" << "";
}

void TestReportform::dateChecks()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    click("r17");
    medt(0)->setText(from);
    medt(1)->setText(to);
    ui::ScriptedMessages msgs;
    focusSave();
    if (message.isEmpty()) {
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(QApplication::focusWidget(), cmd(0));
        return;
    }
    QCOMPARE(msgs.texts(), QStringList{message});
    QCOMPARE(msgs.shown.first().title, QStringLiteral("To Date Error"));
    QCOMPARE(msgs.shown.first().icon, ui::Icon::Critical);
    QCOMPARE(medt(1)->text(), today());
    QCOMPARE(QApplication::focusWidget(), medt(1));
}

void TestReportform::fromDateCheckedOnEnteringToDate()
{
    click("r2");
    medt(0)->setText(QStringLiteral("32/01/2026"));
    ui::ScriptedMessages msgs;
    medt(1)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QCOMPARE(msgs.texts(), QStringList{"Invalid From Date. Enter in DD/MM/YYYY"});
    QCOMPARE(msgs.shown.first().title, QStringLiteral("From Date Error"));
    QCOMPARE(medt(0)->text(), today());
    QCOMPARE(QApplication::focusWidget(), medt(0));
    medt(0)->setText(QStringLiteral("01/02/2026"));
    medt(1)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(medt(0)->text(), QStringLiteral("01/02/2026"));
}

void TestReportform::refusedToDateLeavesTheCursorThereWithARealBox()
{
    click("r2");
    medt(0)->setText(QStringLiteral("15/03/2026"));
    medt(1)->setText(QStringLiteral("14/03/2026"));
    fixture::RealMessageBoxes boxes;
    fixture::answerNextBox(QMessageBox::Ok);
    medt(1)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClick(medt(1), Qt::Key_Return); // Enter moves on to Save
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts, QStringList{"Invalid To Date. To Date is greater than From Date"});
    QVERIFY(fixture::waitForFocus(medt(1)));
    QCOMPARE(medt(1)->text(), today());
}

void TestReportform::saveChecksTheDatesAgain()
{
    click("r2");
    medt(0)->setText(QStringLiteral("99/99/2026")); // never passed through the To Date box
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    w->cmdClick(0);
    QCOMPARE(msgs.texts(), QStringList{"Invalid From Date. Enter in DD/MM/YYYY"});
    QVERIFY(runs.runs.isEmpty());
    QVERIFY(cmd(0)->isEnabled());
}

void TestReportform::dayRegisterMovesThePeriodOn()
{
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    click("r17");
    medt(0)->setText(QStringLiteral("30/12/2006"));
    medt(1)->setText(QStringLiteral("02/01/2007"));
    w->cmdClick(0);
    QCOMPARE(runs.runs.last().document.rows.size(), 4);
    QCOMPARE(w->fromDay(), QDate(2007, 1, 3));
    // A report without date boxes leaves the period as it is.
    click("r7_1");
    w->cmdClick(0);
    QCOMPARE(w->fromDay(), QDate(2007, 1, 3));
    QCOMPARE(w->toDay(), QDate(2007, 1, 2));
    QVERIFY(msgs.shown.isEmpty());
}

void TestReportform::failuresLeaveTheWindowUsable()
{
    // A report file that is not there: its error, and nothing else changes.
    QTemporaryDir empty;
    db::setApplicationFolder(empty.path());
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    click("r7_1");
    w->cmdClick(0);
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY(msgs.lastText().contains(QStringLiteral("r7_1.rpt")));
    QCOMPARE(msgs.shown.last().title, QStringLiteral("ERROR"));
    QCOMPARE(msgs.shown.last().icon, ui::Icon::Exclamation);
    // A table that the database lacks: the error, and the window goes on.
    db::setApplicationFolder(QStringLiteral(PHARMA_APP_DIR));
    db::exec(QStringLiteral("DROP TABLE saleretgrid"));
    click("r18");
    w->cmdClick(0);
    QCOMPARE(msgs.shown.size(), 2);
    QCOMPARE(msgs.shown.last().title, QStringLiteral("ERROR"));
    // A report whose reading the database refuses once its rows are
    // written: its own error is told, not the refusal of what follows it
    // (a server refuses every statement after a failed one, the giving
    // back of the scratch rows among them, whose sizes that rollback left
    // unknown).
    QTemporaryDir broken;
    QFile file(QStringLiteral(PHARMA_APP_DIR "/r7_1.rpt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    QVERIFY(text.contains("c6 as"));
    text.replace("c6 as", "c99 as");
    QFile copy(broken.filePath(QStringLiteral("r7_1.rpt")));
    QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(text) == text.size());
    copy.close();
    db::setApplicationFolder(broken.path());
    click("r7_1");
    w->cmdClick(0);
    QCOMPARE(msgs.shown.size(), 3);
    QVERIFY2(msgs.lastText().contains(QStringLiteral("The report r7_1 cannot read its data")), qPrintable(msgs.lastText()));
    db::setApplicationFolder(QStringLiteral(PHARMA_APP_DIR));
    click("r7_1");
    w->cmdClick(0);
    QCOMPARE(msgs.shown.size(), 3);
    QVERIFY(runs.runs.last().ok);
}

void TestReportform::daysAreKeptAndHeaderButtonsToggleFrames()
{
    click("r5");
    combo(0)->setEditText(QStringLiteral("45"));
    click("r7_1");
    click("r5");
    QCOMPARE(combo(0)->currentText(), QStringLiteral("45"));
    QPushButton *treeHeader = child<QPushButton>("Command1_1");
    treeHeader->click();
    QVERIFY(!child<QWidget>("Frame1_1")->isVisible());
    // Save with the tree hidden still runs the report.
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    w->cmdClick(0);
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY(!cmd(0)->isEnabled());
    treeHeader->click();
    QVERIFY(child<QWidget>("Frame1_1")->isVisible());
    w->cmdClick(1);
    QVERIFY(!ui::forms().isLoaded(QStringLiteral("Reportform")));
}

// "No. of Days" takes a whole count: a minus, a point, a stray comma or a
// letter is refused, a paste holding one with its message, and "1,000"
// typed or pasted is 1000. The report lists the batches of that many days
// and its title gives the count it used.
void TestReportform::daysBoxTakesAWholeCount()
{
    click("r5");
    QLineEdit *box = combo(0)->lineEdit();
    QVERIFY(box);
    ui::ScriptedMessages msgs;
    QCOMPARE(fixture::typedInto(box, QStringLiteral("-40")), QString());
    QCOMPARE(msgs.texts(), QStringList{QLatin1String(ui::kNoNegativeFigure)});
    const std::pair<const char *, QString> refused[] = {
        {"12.5", QLatin1String(ui::kWholeNumberOnly)},
        {"-40", QLatin1String(ui::kNoNegativeFigure)},
        {"1,5", QLatin1String(ui::kCommaGroupsThousands)},
        {"30 days", ui::figureRuleText(0)},
    };
    for (const auto &[pasted, said] : refused) {
        msgs.clear();
        box->setText(QStringLiteral("45"));
        QGuiApplication::clipboard()->setText(QString::fromLatin1(pasted));
        box->selectAll();
        box->paste();
        QCOMPARE(box->text(), QStringLiteral("45"));
        // Said once the paste is over.
        QCoreApplication::processEvents();
        QCOMPARE(msgs.texts(), QStringList{said});
    }
    msgs.clear();
    QCOMPARE(fixture::pastedOver(box, QStringLiteral("1,000")), QStringLiteral("1000"));
    QCOMPARE(fixture::typedInto(box, QStringLiteral("1,000")), QStringLiteral("1000"));
    QVERIFY(msgs.shown.isEmpty());

    // Batches expired, expiring in 20 months (within 1000 days) and in 60 (not).
    const QDate thisMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    for (int months : {-2, 20, 60}) {
        const QDate e = thisMonth.addMonths(months);
        db::exec(QStringLiteral("INSERT INTO purgrid (billno, medcode, medname, batch, qty, \"free\", mtd, expiry, etd) "
                                "VALUES (5, 'M1', 'Amox', ?, 10, 0, 20240101, ?, ?)"),
                 {QStringLiteral("b%1").arg(months), e.toString(QStringLiteral("MM/yyyy")),
                  e.year() * 10000 + e.month() * 100 + 1});
    }
    report::RecordedRuns runs;
    w->cmdClick(0);
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.lastText()));
    QCOMPARE(runs.runs.size(), 1);
    const report::Document &doc = runs.runs.first().document;
    QStringList rows;
    for (int i = 0; i < int(doc.rows.size()); ++i)
        rows << doc.value(i, QStringLiteral("temp.c4")).toString() + QLatin1Char('|') + doc.value(i, QStringLiteral("temp.c2")).toString();
    rows.sort();
    QCOMPARE(rows, (QStringList{"b-2|Report of 1000 Days", "b20|Report of 1000 Days"}));
}

QTEST_MAIN(TestReportform)
#include "tst_reportform.moc"
