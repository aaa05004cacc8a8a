// The wholesale-rate bill (`purchbill2`) and the bill without excise
// (`purbill3`): what they do differently from the bill with excise, as the
// user drives them. What the three windows share is tested on the excise
// bill (tst_purchbill).

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/waitprobe.h"
#include "platform/docoutcome.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "purchase/billhelpers.h"
#include "purchase/billwindowkit.h"
#include "purchase/purchbill.h"
#include "purchase/register_purchase.h"
#include "report/report.h"

using namespace purchase;

class tst_billvariants : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<purchbill> w;

    purchbill *open(const QString &name) { return w = billtest::openBillWindow(name); }
    // Opens the window and shows stored bill 1 in it, as SHOW does.
    void showBill(const QString &name)
    {
        open(name);
        w->cmdClick(4);
        w->Text3()->setText("1");
        w->text3LostFocus();
    }
    // Bill 1 of ABC PHARMA (PARACETAMOL, batch b1) stored by that window's
    // rule, and shown in it.
    void storeAndShowBill1(const QString &name)
    {
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
        QCOMPARE(saveNew(b, Variant::ofForm(name)).status, SaveResult::Saved);
        showBill(name);
    }
    QLineEdit *ed() const { return w->GTxt(); }
    ui::FlexGrid *grid() const { return w->msfl(); }
    void key(int k) { ui::typeKey(ed(), k); }
    void enter(const QString &text) { billtest::enterText(w, text); }
    // Types rate, quantity, free, CST, JST and VAT % of the current line and
    // steps over its amount; the editor then stands in column 10.
    void typeNumbers(const QStringList &six)
    {
        for (const QString &t : six)
            enter(t);
        key(Qt::Key_Return);
    }
    QString labelLeftOf(QWidget *box) const
    {
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->isVisibleTo(w) && l->geometry().top() == box->geometry().top() && l->geometry().right() < box->x()
                && box->x() - l->geometry().right() < 12)
                return l->text();
        return QString();
    }
    double recpts() { return m_db->scalar("select recpts from supplier where supname = 'ABC PHARMA'").toDouble(); }

private Q_SLOTS:
    void initTestCase() { purchase::registerWindows(); }

    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        billtest::stockBillDatabase(*m_db);
        m_db->addProduct("B1", "ZINC");
    }
    void cleanup()
    {
        billtest::unloadWindows();
        m_db.reset();
    }

    // ------------------------------------------------------------ the window

    void theWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("col11");
        QTest::addColumn<QString>("text12");
        QTest::addColumn<QStringList>("walk");
        QTest::newRow("purchbill2") << "purchbill2" << "Purchase bill" << "Purchage bill discount cal on w/o rate" << "W/S Rate"
                                    << "Add:Other Amt"
                                    << QStringList{"medt", "Combo1_1", "Text2", "cmdprint", "cmd_5", "cmd_4", "cmd_0", "cmd_2",
                                                   "cmd_3", "Text3", "Text1_0", "Text4", "Text1_2", "Text1_3", "Text6",
                                                   "Text1_1", "cmbPurchaseType", "cmd_1", "msfl"};
        QTest::newRow("purbill3") << "purbill3" << "Purchbill" << "Purchase bill without exices duty" << "Excise" << "Tax"
                                  << QStringList{"medt", "Combo1_1", "Text2", "cmdprint", "cmd_5", "cmd_4", "cmd_0", "cmd_2",
                                                 "cmd_3", "Text3", "Text1_0", "Text4", "Text5", "Text1_2", "Text7", "Text1_3",
                                                 "Text6", "Text1_1", "cmbPurchaseType", "cmd_1", "msfl"};
    }
    void theWindow()
    {
        QFETCH(QString, name);
        for (int i = 1; i <= 57; ++i)
            m_db->exec("insert into purmain (billno, supname) values (?, 'ABC PHARMA')", {i});
        open(name);
        QTEST(w->windowTitle(), "title");
        QTEST(w->findChild<QGroupBox *>()->title(), "frame");
        QTEST(grid()->textMatrix(0, ColExcise), "col11");
        QTEST(labelLeftOf(w->Text1(2)), "text12");
        QCOMPARE(w->Text5()->isVisibleTo(w), name == "purbill3");
        QCOMPARE(w->Text7()->isVisibleTo(w), name == "purbill3");
        QCOMPARE(w->Text3()->text(), QStringLiteral("58"));
        QCOMPARE(w->Combo1()->currentText(), QStringLiteral("ABC PHARMA"));
        QCOMPARE(w->cmbPurchaseType()->currentText(), QStringLiteral("Cash"));
        QCOMPARE(session::gridEditFlag(), QStringLiteral("YES"));
        QStringList walk;
        QWidget *x = w->medt();
        do {
            if ((x->focusPolicy() & Qt::TabFocus) && !x->objectName().isEmpty() && !x->objectName().startsWith("qt_")
                && w->isAncestorOf(x) && x->isVisibleTo(w))
                walk << x->objectName();
            x = x->nextInFocusChain();
        } while (x != w->medt());
        QTEST(walk, "walk");
    }

    // ------------------------------------------------------------ line entry

    // The example line of the wholesale-rate bill: the amount, the VAT
    // amounts on the retail price and, with F11 and F12, on the rate less the
    // line's discount; the footer and the save that follow.
    void wholesaleExampleLine()
    {
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::No, ui::Answer::Yes}); // no more entries; print
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open("purchbill2");
        m_db->exec("update supplier set recpts = 1000");
        w->text2LostFocus();
        enter("PARACETAMOL");
        typeNumbers({"10", "5", "1", "4", "2", "12.5"});
        QCOMPARE(grid()->textMatrix(1, ColAmount), QStringLiteral("53.00"));
        enter("20");
        enter("8");
        enter("10");
        QCOMPARE(grid()->col(), int(ColVatAmt));
        QCOMPARE(ed()->text(), QStringLiteral("12.50"));
        key(Qt::Key_F11);
        QCOMPARE(ed()->text(), QStringLiteral("5.59"));
        key(Qt::Key_Return);
        QCOMPARE(ed()->text(), QStringLiteral("2.50"));
        key(Qt::Key_F12);
        QCOMPARE(ed()->text(), QStringLiteral("0.59"));
        key(Qt::Key_Return);
        enter("B1");
        enter("05/2030");
        QCOMPARE(msgs.texts(), QStringList{"Do You Have More Entries ?"});
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("53.00"));
        QCOMPARE(w->Text4()->text(), QStringLiteral("6.18"));
        QCOMPARE(w->Text1(1)->text(), QStringLiteral("4.00")); // 5 x 8 x 10 %
        QCOMPARE(w->Text5()->text(), QString());
        QCOMPARE(QApplication::focusWidget(), w->Text1(0));

        // The added amount is Text1(2) here: leaving it works the gross out.
        w->Text1(2)->setText("10");
        w->text1LostFocus(2);
        QCOMPARE(w->Text1(3)->text(), QStringLiteral("69.18"));
        QCOMPARE(w->grdamt()->text(), QString());
        w->Text6()->setText("5");
        w->text1LostFocus(1);
        QCOMPARE(w->grdamt()->text(), QStringLiteral("60.18"));

        w->cmdClick(1);
        QCOMPARE(m_db->scalar("select tax || '|' || exeduty || '|' || aotheramt || '|' || lotheramt || '|' || ntotamt || '|' || "
                              "billform from purmain").toString(),
                 QStringLiteral("0.0|0.0|10.0|5.0|60.18|purchbill2"));
        QCOMPARE(m_db->scalar("select worate || '|' || discountper || '|' || mftr || '|' || freevatamt || '|' || "
                              "coalesce(CAST(excise AS TEXT), 'none') from purgrid").toString(),
                 QStringLiteral("8.0|10.0|5.59|0.59|none"));
        // The print copy takes its mrp from the CST cell on this bill.
        QCOMPARE(m_db->scalar("select mrp from purep").toString(), QStringLiteral("4.0"));
        QCOMPARE(recpts(), 1060.0); // 60.18 rounded to the rupee
        QCOMPARE(runs.runs.size(), 1);
        QCOMPARE(runs.runs.first().selectionFormula, QStringLiteral("{purmain.billno}=1"));
        QCOMPARE(launches.launches.size(), 1);
    }

    // The line of the bill without excise: JST on the unit rate, the VAT
    // amounts on the rate with F11 and F12, the footer with the tax as an
    // amount and the excise in no total, and what the save stores.
    void withoutExciseLine()
    {
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::No, ui::Answer::No}); // no more entries; no printing
        open("purbill3");
        w->text2LostFocus();
        enter("PARACETAMOL");
        typeNumbers({"10", "5", "2", "4", "2", "5"});
        QCOMPARE(grid()->textMatrix(1, ColAmount), QStringLiteral("52.20"));
        enter("12");
        enter("1");
        enter("10");
        QCOMPARE(ed()->text(), QStringLiteral("3.00"));
        key(Qt::Key_F11);
        QCOMPARE(ed()->text(), QStringLiteral("2.50"));
        key(Qt::Key_Return);
        QCOMPARE(ed()->text(), QStringLiteral("1.20"));
        key(Qt::Key_F12);
        QCOMPARE(ed()->text(), QStringLiteral("1.00"));
        key(Qt::Key_Return);
        enter("B1");
        enter("05/2030");
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("52.20"));
        QCOMPARE(w->Text5()->text(), QStringLiteral("5.00"));
        QCOMPARE(w->Text4()->text(), QStringLiteral("3.50"));
        QCOMPARE(w->Text1(1)->text(), QStringLiteral("4.72")); // 10 % of 52.20 - 5.00
        QCOMPARE(QApplication::focusWidget(), w->Text5());

        w->text1LostFocus(2);
        QCOMPARE(w->Text1(2)->text(), QStringLiteral("0"));
        w->Text1(2)->setText("10");
        w->Text6()->setText("20");
        w->Text7()->setText("5");
        w->text7LostFocus();
        QCOMPARE(w->Text1(3)->text(), QStringLiteral("50.7")); // 10 + 52.2 + 3.5 - 20 + 5
        w->text1LostFocus(1);
        QCOMPARE(w->grdamt()->text(), QStringLiteral("45.98"));

        w->cmdClick(1);
        QCOMPARE(m_db->scalar("select tax || '|' || exeduty || '|' || aotheramt || '|' || lotheramt || '|' || ntotamt || '|' || "
                              "billform from purmain").toString(),
                 QStringLiteral("10.0|5.0|5.0|20.0|45.98|purbill3"));
        QCOMPARE(m_db->scalar("select excise || '|' || coalesce(CAST(worate AS TEXT), 'none') || '|' || mftr || '|' || freevatamt from purgrid")
                     .toString(),
                 QStringLiteral("1.0|none|2.5|1.0"));
        QCOMPARE(m_db->scalar("select mrp from purep").toString(), QStringLiteral("12.00"));
        QCOMPARE(recpts(), 46.0);
        QVERIFY(!ui::forms().isLoaded("purbill3"));
    }

    // After the medicine name the two bills go on to column 3 whatever the
    // look-up found; the bill with excise keeps the cursor on the name.
    void afterTheNameTheEditorGoesOn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("code");
        const QString ask = "New Medicine? Want to add a new medicine ";
        for (const char *n : {"purchbill2", "purbill3"}) {
            const QString name(n);
            QTest::newRow(qPrintable(name + " found")) << name << "PARACETAMOL" << 0 << QStringList{} << 3 << "PARACETAMOL";
            QTest::newRow(qPrintable(name + " blank")) << name << " " << 0 << QStringList{"Medicine code cannot be empty"} << 3
                                                       << " ";
            QTest::newRow(qPrintable(name + " unknown, No"))
                << name << "ASPIRIN" << int(ui::Answer::No) << QStringList{ask, "Invalid medicine code"} << 3 << "";
        }
        QTest::newRow("purchbill blank") << "purchbill" << " " << 0 << QStringList{"Medicine code cannot be empty"} << 2 << "";
        QTest::newRow("purchbill unknown, No") << "purchbill" << "ASPIRIN" << int(ui::Answer::No)
                                               << QStringList{ask, "Invalid medicine code"} << 2 << "";
    }
    void afterTheNameTheEditorGoesOn()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        ui::ScriptedMessages msgs;
        if (answer)
            msgs.answer({ui::Answer(answer)});
        open(name);
        w->text2LostFocus();
        enter(typed);
        QTEST(msgs.texts(), "messages");
        QTEST(grid()->col(), "col");
        QTEST(grid()->textMatrix(1, ColCode), "code");
        QVERIFY(ed()->isVisible());
    }

    // F1 on letters no medicine begins with: the two bills go on to the
    // new-medicine question; the bill without excise lists by medicine code.
    void pickList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("second");
        QTest::newRow("purchbill2") << "purchbill2" << "PARACETAMOL";
        QTest::newRow("purbill3") << "purbill3" << "ZINC";
    }
    void pickList()
    {
        QFETCH(QString, name);
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::Ok, ui::Answer::No});
        open(name);
        w->text2LostFocus();
        key(Qt::Key_F1);
        QCOMPARE(w->LvwDB()->model()->rowCount(), 4);
        QTEST(w->LvwDB()->model()->index(1, 0).data().toString(), "second");
        ui::typeKey(w->LvwDB(), Qt::Key_Escape);
        ed()->setText("QQQ");
        key(Qt::Key_F1);
        QCOMPARE(msgs.texts(), (QStringList{"No medicine by that name", "New Medicine? Want to add a new medicine ",
                                            "Invalid medicine code"}));
        QVERIFY(!w->LvwDB()->isVisible());
        QCOMPARE(grid()->col(), 3);
    }

    // ------------------------------------------------------------ stored bills

    void showAStoredBill_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("boxes"); // Text2 Text1(2) Text5 Text6 Text7 Text1(3) grdamt
        QTest::newRow("purchbill2") << "purchbill2" << QStringList{"123", "10", "", "5", "", "1060", "1035.00"};
        QTest::newRow("purbill3") << "purbill3" << QStringList{"123.00", "10.00", "200.00", "5.00", "10.00", "1070.00", "1045.00"};
    }
    void showAStoredBill()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, boxes);
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 1035);
        b.header.refno = "123";
        b.header.totamt = 1000;
        b.header.vatamount = 50;
        b.header.discount = 20;
        b.header.lotheramt = 5;
        b.header.aotheramt = 10;
        if (name == "purbill3") {
            b.header.tax = 10;
            b.header.exeduty = 200;
        }
        QCOMPARE(saveNew(b, Variant::ofForm(name)).status, SaveResult::Saved);
        ui::ScriptedMessages msgs;
        showBill(name);
        QVERIFY(msgs.shown.isEmpty());
        const QStringList shown{w->Text2()->text(), w->Text1(2)->text(), w->Text5()->text(), w->Text6()->text(),
                                w->Text7()->text(), w->Text1(3)->text(), w->grdamt()->text()};
        QCOMPARE(shown, boxes);
        QCOMPARE(grid()->textMatrix(1, ColAmount), QStringLiteral("100.00"));

        // UPDATE writes the reference back as it was stored.
        msgs.answer({ui::Answer::Ok, ui::Answer::Yes});
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        w->cmdClick(5);
        QCOMPARE(m_db->scalar("select refno from purmain").toString(), QStringLiteral("123"));
    }

    // A plain update tells of itself before the print question, one that
    // carries sold quantities after it; the bill without excise asks about
    // a sold bill before it checks the lines.
    void updateOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sold");
        QTest::addColumn<QStringList>("messages");
        const QString told = "RECORD HAS BEEN UPDATED", print = "Do you want to send the Invoice to the Printer?",
                      sales = "SALES EXISTS! Do you want Modify ?";
        for (const char *n : {"purchbill2", "purbill3"}) {
            QTest::newRow(qPrintable(QString(n) + " plain")) << QString(n) << false << QStringList{told, print};
            QTest::newRow(qPrintable(QString(n) + " sold")) << QString(n) << true << QStringList{sales, print, told};
        }
        QTest::newRow("purchbill sold") << "purchbill" << true << QStringList{sales, print, told};
        QTest::newRow("purchbill plain") << "purchbill" << false << QStringList{print, told};
    }
    void updateOrder()
    {
        QFETCH(QString, name);
        QFETCH(bool, sold);
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100.5);
        QCOMPARE(saveNew(b, Variant::ofForm(name)).status, SaveResult::Saved);
        if (sold)
            m_db->exec("update purgrid set issues = 4, pflag = 'true'");
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::Yes, ui::Answer::Yes, ui::Answer::Yes});
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        showBill(name);
        grid()->setTextMatrix(1, ColRate, "11.0000");
        w->cmdClick(5);
        QTEST(msgs.texts(), "messages");
        QCOMPARE(m_db->scalar("select rate from purgrid").toDouble(), 11.0);
        QCOMPARE(m_db->scalar("select issues from purgrid").toDouble(), sold ? 4.0 : 0.0);
    }

    static void threeWindows()
    {
        QTest::addColumn<QString>("name");
        for (const char *n : {"purchbill", "purchbill2", "purbill3"})
            QTest::newRow(n) << QString(n);
    }
    // One complete line written straight into row r of the window's grid.
    void putLine(int r, const QString &medicine, const QString &batch, double rate = 10)
    {
        const BillLine l = billtest::line(medicine, batch, rate);
        grid()->setTextMatrix(r, 0, QString::number(r));
        for (int c = 1; c < ColCount; ++c)
            grid()->setTextMatrix(r, c, l.text(c));
    }
    QString storedBills() { return fixture::rowTexts("select billno, supname, ntotamt from purmain order by billno").join('/'); }
    QString storedLines() { return fixture::rowTexts("select billno, medname, rate, qty from purgrid order by id").join('/'); }

    // The window holds a new bill under a free number: the next number it
    // proposed, or a number SHOW found free. Another workstation stores its
    // own bill under that number; UPDATE says so, leaves their bill as it is,
    // keeps the typed bill in the window with the next free number in the
    // box and the cursor on SAVE; SAVE then stores the typed bill under it.
    void updateOfANewBillWhoseNumberWasTaken_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shownFree");
        for (const char *n : {"purchbill", "purchbill2", "purbill3"}) {
            QTest::addRow("%s, number proposed", n) << QString(n) << false;
            QTest::addRow("%s, number shown free", n) << QString(n) << true;
        }
    }
    void updateOfANewBillWhoseNumberWasTaken()
    {
        QFETCH(QString, name);
        QFETCH(bool, shownFree);
        const Variant v = Variant::ofForm(name);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::Yes);
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open(name);
        w->cmdClick(0); // REFRESH
        QCOMPARE(w->Text3()->text(), QStringLiteral("1"));
        if (shownFree) {
            w->cmdClick(4);
            w->Text3()->setText("1");
            w->text3LostFocus();
        }
        const QString supplier = w->Combo1()->currentText();
        {
            QSqlDatabase other = db::openConnection("workstation2", m_db->path());
            Bill theirs = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", "b1")}, 100);
            QCOMPARE(saveNew(theirs, v, other).billno, qint64(1));
            other.close();
        }
        QSqlDatabase::removeDatabase("workstation2");
        const QString theirBill = storedBills(), theirLines = storedLines();
        const QString theirSupplier = fixture::rowTexts("select supname, recpts from supplier order by supname").join('/');
        putLine(1, "AMOXYCILLIN", "a1");
        msgs.clear();
        w->cmdClick(5); // UPDATE
        QCOMPARE(msgs.texts(), QStringList{numberTakenText(1)});
        QCOMPARE(msgs.shown.last().title, QString());
        QCOMPARE(msgs.shown.last().icon, ui::Icon::None);
        QCOMPARE(storedBills(), theirBill);
        QCOMPARE(storedLines(), theirLines);
        QCOMPARE(fixture::rowTexts("select supname, recpts from supplier order by supname").join('/'), theirSupplier);
        // The window keeps the typed bill, under the next free number.
        QCOMPARE(grid()->textMatrix(1, ColName), QStringLiteral("AMOXYCILLIN"));
        QCOMPARE(w->Text3()->text(), QStringLiteral("2"));
        QVERIFY(w->cmd(1)->isEnabled());
        QTRY_VERIFY(w->cmd(1)->hasFocus());

        msgs.clear();
        w->cmdClick(1); // SAVE
        QCOMPARE(msgs.texts(), QStringList{"Do you want to send the Invoice to the Printer?"});
        QCOMPARE(fixture::rowTexts("select billno, supname from purmain order by billno"),
                 (QStringList{"1|XYZ DRUGS", "2|" + supplier}));
        QCOMPARE(storedLines(), theirLines + "/2|AMOXYCILLIN|10|10");
        QCOMPARE(fixture::rowTexts("select billno, supname, ntotamt from purmain where billno = 1").join('/'), theirBill);
    }

    // The bill shown was changed on another workstation, or deleted there or
    // in this window, before UPDATE: nothing is replaced, nothing is stored
    // again. One changed or deleted elsewhere is said to be so (shown again,
    // it can be updated); the one deleted here is said to be gone. The
    // window keeps what it shows.
    void updateOfABillChangedSinceShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message");
        for (const char *n : {"purchbill", "purchbill2", "purbill3"}) {
            QTest::addRow("%s changed", n) << QString(n) << "changed" << doccore::changedElsewhereText();
            QTest::addRow("%s deleted elsewhere", n) << QString(n) << "deleted elsewhere" << doccore::changedElsewhereText();
            QTest::addRow("%s deleted here", n) << QString(n) << "deleted here" << "Purchase bill does not exist";
        }
    }
    void updateOfABillChangedSinceShown()
    {
        QFETCH(QString, name);
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        const Variant v = Variant::ofForm(name);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::Yes);
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        storeAndShowBill1(name);
        QCOMPARE(grid()->textMatrix(1, ColName), QStringLiteral("PARACETAMOL"));
        if (meanwhile == "deleted elsewhere") {
            QCOMPARE(purchase::remove(1, "elsewhere").status, RemoveResult::Removed);
        } else if (meanwhile == "deleted here") {
            w->cmdClick(2);
            QCOMPARE(m_db->count("purmain"), 0);
        } else {
            Bill theirs = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 13)}, 130);
            theirs.header.billno = 1;
            QCOMPARE(purchase::update(theirs, storedFingerprint(1, v), v).status, SaveResult::Saved);
        }
        const QString bills = storedBills(), lines = storedLines();
        const double total = recpts();
        grid()->setTextMatrix(1, ColRate, "11.0000");
        msgs.clear();
        w->cmdClick(5);
        QCOMPARE(msgs.texts(), QStringList{message});
        QCOMPARE(msgs.shown.last().title, QString());
        QCOMPARE(msgs.shown.last().icon, ui::Icon::None);
        QCOMPARE(storedBills(), bills);
        QCOMPARE(storedLines(), lines);
        QCOMPARE(recpts(), total);
        // The window keeps the bill it shows, its commands at hand.
        QVERIFY(w->isVisible());
        QCOMPARE(grid()->textMatrix(1, ColRate), QStringLiteral("11.0000"));
        QVERIFY(w->cmd(5)->isEnabled());
    }

    // Bill 1 shown here, then changed or deleted on another workstation (a
    // second connection), or deleted there and its number taken by another
    // supplier's bill: DELETE (after its question) and UPDATE say so and to
    // show it again, with the cursor on SHOW; nothing is written (rows, stock
    // counters, the suppliers' totals as they were) and the window keeps what
    // it shows. The file held by another workstation is still "Busy! Try
    // again", with nothing written, and the same command goes through once
    // the file is free.
    void shownBillChangedElsewhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("command"); // 2 DELETE, 5 UPDATE
        for (const char *n : {"purchbill", "purchbill2", "purbill3"})
            for (const char *m : {"changed", "deleted", "reused", "held"})
                for (int c : {2, 5})
                    QTest::addRow("%s %s, %s", n, m, c == 2 ? "DELETE" : "UPDATE") << QString(n) << QString(m) << c;
    }
    void shownBillChangedElsewhere()
    {
        QFETCH(QString, name);
        QFETCH(QString, meanwhile);
        QFETCH(int, command);
        if (meanwhile == "held" && m_db->onServer())
            QSKIP("the file held is a database file's");
        const Variant v = Variant::ofForm(name);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::Yes);
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        storeAndShowBill1(name);
        {
            QSqlDatabase other = db::openConnection("workstation2", m_db->path());
            if (meanwhile == "changed") {
                Bill theirs = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 13)}, 130);
                theirs.header.billno = 1;
                QCOMPARE(purchase::update(theirs, storedFingerprint(1, v, other), v, other).status, SaveResult::Saved);
            } else if (meanwhile == "deleted" || meanwhile == "reused") {
                QCOMPARE(purchase::remove(1, "elsewhere", other).status, RemoveResult::Removed);
                if (meanwhile == "reused") {
                    Bill theirs = billtest::bill("XYZ DRUGS", {billtest::line("AMOXYCILLIN", "a7", 7, 10)}, 70);
                    QCOMPARE(saveNew(theirs, v, other).billno, qint64(1));
                }
            }
            other.close();
        }
        QSqlDatabase::removeDatabase("workstation2");
        if (QTest::currentTestFailed())
            return;
        grid()->setTextMatrix(1, ColRate, "11.0000");
        const QStringList before = fixture::tableRows();
        msgs.clear();
        QVERIFY(fixture::runHeldOrNot(meanwhile == "held", m_db->path(), [&] { w->cmdClick(command); }));
        QStringList expected;
        if (command == 2)
            expected << "Do you want to Delete the Purchase Invoice 1 ";
        expected << (meanwhile == "held" ? QStringLiteral("Busy! Try again") : doccore::changedElsewhereText());
        QCOMPARE(msgs.texts(), expected);
        QCOMPARE(msgs.shown.last().title, QString());
        QCOMPARE(msgs.shown.last().icon, ui::Icon::None);
        QCOMPARE(fixture::tableRows(), before);
        QCOMPARE(grid()->textMatrix(1, ColRate), QStringLiteral("11.0000"));
        if (meanwhile != "held") {
            QTRY_VERIFY(w->cmd(4)->hasFocus());
            return;
        }
        msgs.clear();
        w->cmdClick(command);
        if (command == 2) {
            QCOMPARE(m_db->count("purmain") + m_db->count("purgrid"), 0);
        } else {
            QVERIFY(msgs.texts().contains("RECORD HAS BEEN UPDATED"));
            QCOMPARE(m_db->scalar("select rate from purgrid where billno = 1").toDouble(), 11.0);
        }
    }

    // The Parts' own case stays: SHOW of a number no bill has, then UPDATE,
    // stores the window's bill under it. And the bill this window has just
    // saved can be updated at once.
    void updateOfAFreeNumberAndOfTheBillJustSaved_data() { threeWindows(); }
    void updateOfAFreeNumberAndOfTheBillJustSaved()
    {
        QFETCH(QString, name);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::Yes); // print, so that the window stays
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open(name);
        w->cmdClick(4);
        w->Text3()->setText("5");
        w->text3LostFocus();
        grid()->setRows(2);
        putLine(1, "PARACETAMOL", "b1");
        w->Combo1()->setEditText("ABC PHARMA");
        w->cmdClick(5);
        QVERIFY(msgs.texts().contains("RECORD HAS BEEN UPDATED"));
        QVERIFY(!msgs.texts().contains("Busy! Try again"));
        QCOMPARE(storedBills().section('|', 0, 1), QStringLiteral("5|ABC PHARMA"));

        msgs.clear();
        w->cmdClick(0); // REFRESH: the next number, 6
        putLine(1, "AMOXYCILLIN", "a1");
        w->cmdClick(1); // SAVE, printed: the window still shows bill 6
        QCOMPARE(w->Text3()->text(), QStringLiteral("6"));
        grid()->setTextMatrix(1, ColRate, "11.0000");
        w->cmdClick(5);
        QVERIFY(!msgs.texts().contains("Busy! Try again"));
        QVERIFY(msgs.texts().contains("RECORD HAS BEEN UPDATED"));
        QCOMPARE(m_db->scalar("select rate from purgrid where billno = 6").toDouble(), 11.0);
        QCOMPARE(m_db->count("purmain"), 2);
    }

    // The VAT amounts are worked out, never typed: arrival puts the amount
    // on the retail price there, F11 and F12 the one on the rate, and a
    // typed character or Backspace changes nothing; the footer and the
    // stored line take the amount worked out.
    void vatAmountsAreWorkedOutNeverTyped_data() { threeWindows(); }
    void vatAmountsAreWorkedOutNeverTyped()
    {
        QFETCH(QString, name);
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::No, ui::Answer::Yes}); // no more entries; print
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open(name);
        w->cmdClick(0);
        grid()->setRows(2);
        putLine(1, "PARACETAMOL", "b1");
        // VAT 5 %, rate 10, retail 12, quantity 10 and 2 free, no discount.
        grid()->setTextMatrix(1, ColMrp, "12.00");
        grid()->setTextMatrix(1, ColFree, "2.0");
        grid()->setTextMatrix(1, ColDiscount, "0.00");
        w->cellEditor()->open(1, ColDiscount);
        key(Qt::Key_Return);
        QCOMPARE(grid()->col(), int(ColVatAmt));
        QCOMPARE(ed()->text(), QStringLiteral("6.00"));
        QVERIFY(ed()->isReadOnly());
        key(Qt::Key_F11);
        QCOMPARE(ed()->text(), QStringLiteral("5.00"));
        ui::typeText(ed(), "7");
        key(Qt::Key_Backspace);
        QCOMPARE(ed()->text(), QStringLiteral("5.00"));
        QCOMPARE(grid()->textMatrix(1, ColVatAmt), QStringLiteral("5.00"));
        key(Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, ColVatAmt), QStringLiteral("5.00"));
        QCOMPARE(grid()->col(), int(ColFreeVatAmt));
        QCOMPARE(ed()->text(), QStringLiteral("1.20"));
        ui::typeText(ed(), "9");
        QCOMPARE(ed()->text(), QStringLiteral("1.20"));
        key(Qt::Key_F12);
        ui::typeText(ed(), "42");
        QCOMPARE(ed()->text(), QStringLiteral("1.00"));
        key(Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, ColFreeVatAmt), QStringLiteral("1.00"));
        key(Qt::Key_Return); // the batch as it stands
        enter("05/2030");
        QCOMPARE(msgs.texts(), QStringList{"Do You Have More Entries ?"});
        QCOMPARE(w->Text4()->text(), QStringLiteral("6.00"));
        w->cmdClick(1);
        QCOMPARE(m_db->scalar("select mftr || '|' || freevatamt from purgrid").toString(), QStringLiteral("5.0|1.0"));
        QCOMPARE(m_db->scalar("select vatamount from purmain").toDouble(), 6.0);
    }

    void withoutExciseAsksBeforeCheckingTheLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("purbill3") << "purbill3" << "SALES EXISTS! Do you want Modify ?";
        QTest::newRow("purchbill2") << "purchbill2" << "The Purchase Quantity in the 1 Row is 0. Verify";
    }
    void withoutExciseAsksBeforeCheckingTheLines()
    {
        QFETCH(QString, name);
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
        QCOMPARE(saveNew(b, Variant::ofForm(name)).status, SaveResult::Saved);
        m_db->exec("update purgrid set pflag = 'true'");
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::No});
        showBill(name);
        grid()->setTextMatrix(1, ColQty, "0.0");
        w->cmdClick(5);
        QCOMPARE(msgs.texts().size(), 1);
        QTEST(msgs.texts().first(), "message");
        QCOMPARE(m_db->scalar("select qty from purgrid").toDouble(), 10.0);
    }

    // The printed bill shows the tax in rupees: a percentage of the total on
    // the bill with excise, the amount itself on the bill without excise.
    void printedTax_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("tax");
        QTest::addColumn<QString>("line");
        QTest::newRow("purchbill") << "purchbill" << 5.0 << "Tax             50.00";
        QTest::newRow("purbill3") << "purbill3" << 10.0 << "Tax             10.00";
        QTest::newRow("purchbill2") << "purchbill2" << 0.0 << "Tax             0.00";
    }
    void printedTax()
    {
        QFETCH(QString, name);
        QFETCH(double, tax);
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 1000);
        b.header.totamt = 1000;
        b.header.tax = tax;
        QCOMPARE(saveNew(b, Variant::ofForm(name)).status, SaveResult::Saved);
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open(name);
        w->Text3()->setText("1");
        w->printClick();
        QCOMPARE(launches.launches.size(), 1);
        QFile f(printing::printFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QFETCH(QString, line);
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.contains(line), qPrintable(text));
    }

    // A bill saved by one of the two rounding windows and deleted comes off
    // its supplier's total by the rounded amount the save added.
    void deleteTakesOffWhatTheSaveAdded()
    {
        m_db->exec("update supplier set recpts = 5000");
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 500.5);
        QCOMPARE(saveNew(b, Variant::withoutExcise()).status, SaveResult::Saved);
        QCOMPARE(recpts(), 5500.0);
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::Yes});
        showBill("purchbill2");
        w->cmdClick(2);
        QCOMPARE(msgs.texts(), QStringList{"Do you want to Delete the Purchase Invoice 1 "});
        QCOMPARE(recpts(), 5000.0);
        QCOMPARE(m_db->scalar("select transtype || '|' || transid || '|' || logger from deldet").toString(),
                 QStringLiteral("PUR|1|clerk"));
    }
};

QTEST_MAIN(tst_billvariants)
#include "tst_billvariants.moc"
