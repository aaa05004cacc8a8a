// The accounts windows walked as a new clerk walks them, with the real
// message boxes: where the cursor is after each message, the remark lines
// after a refused save, and the rows the date-range prints select.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSqlQuery>
#include <QtTest>

#include "accounts/accountskit.h"
#include "accounts/frmbank.h"
#include "accounts/frmmoneyreceipt.h"
#include "accounts/payments.h"
#include "accounts/petty_expenses_delete_frm.h"
#include "accounts/petty_expenses_frm.h"
#include "accounts/receipt.h"
#include "accounts/register_accounts.h"
#include "accounts/remarklines.h"
#include "accounts/windowkit.h"
#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/realbox.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "report/report.h"

using namespace accounts;
using namespace accountstest;

namespace {

// The real boxes, each kept with its title and icon.
class Boxes : public fixture::RealMessageBoxes {
public:
    // The order of the members matters, because show() fills a Box from a plain brace list in the
    // order text, title, icon.
    struct Box {
        QString text;
        QString title;
        ui::Icon icon;
    };
    ui::Answer show(const QString &text, const QString &title, ui::Icon icon, ui::Buttons buttons) override
    {
        // The entry is added before the real box is shown, so the list already holds the message
        // while the base class call is still running.
        boxes.append({text, title, icon});
        return fixture::RealMessageBoxes::show(text, title, icon, buttons);
    }
    // Holds one entry for each call of show(), in the order of the calls. expectBoxes reads the
    // last one for the title and icon, while the texts come from the list the base class keeps.
    QList<Box> boxes;
};

// The control named `name` has the cursor once the window is active again
// after its box; a list that dropped open on the way is closed first.
bool cursorIn(QWidget *window, const QString &name)
{
    // A name that matches no control gives false at once instead of a wait that runs into its time
    // limit.
    QWidget *w = window->findChild<QWidget *>(name);
    if (!w)
        return false;
    (void)QTest::qWaitFor([w] { return QApplication::activePopupWidget() || QApplication::focusWidget() == w; }, 3000);
    // The wait above ends at whichever comes first, a popup or the focus, and its result is
    // dropped on purpose. The short pause gives a list that opens just after the focus time to
    // appear, so that closePopups catches it. The last wait alone decides the answer.
    QTest::qWait(50);
    closePopups();
    return fixture::waitForFocus(w);
}

// The columns of a table of messages: the step that shows them, their
// texts, the last one's title and icon, and the control the cursor is in
// afterwards.
void messageColumns()
{
    // The rows must stream their values in this order and with exactly these types, which is why
    // they cast the icon to int. The test functions fetch "step" themselves, and expectBoxes
    // fetches the other four by name.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("cursor");
}

// Checks the boxes shown against the row of the table.
void expectBoxes(const Boxes &boxes, QWidget *window)
{
    // QFETCH reads the row being run by column name, so it works in a helper too, as long as the
    // calling test's table was built with messageColumns. A failed check returns from this helper
    // only; the caller then goes on with its next statement.
    QFETCH(QStringList, texts);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QString, cursor);
    QVERIFY(fixture::boxesAnswered());
    // Comparing the whole list catches a missing, extra or reordered box. As the rows list at
    // least one text, it also fails before last() is called when no box was shown.
    QCOMPARE(boxes.texts, texts);
    QCOMPARE(boxes.boxes.last().title, title);
    QCOMPARE(boxes.boxes.last().icon, ui::Icon(icon));
    QVERIFY2(cursorIn(window, cursor), qPrintable(focused() ? focused()->objectName() : "nothing"));
}

} // namespace

// Every data row runs init, the test and cleanup again, so rows share no records or windows and
// can be run alone or in another order.
class tst_accountswalk : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    // Lives for one data row beside m_db: made after it in init and released before it in cleanup.
    std::unique_ptr<printing::RecordedLaunches> m_launches;

    // Leaves a box with Tab, as a user does.
    static void tab(QWidget *w)
    {
        // Entering a list box drops its list open, so the popup is closed after the focus is set
        // and before the key is sent. The focus is left alone when the box already has it, which
        // avoids entering it a second time.
        if (!w->hasFocus())
            w->setFocus(Qt::MouseFocusReason);
        closePopups();
        QTest::keyClick(w, Qt::Key_Tab);
    }

    // Fills the window in the order a clerk meets the fields and stops once the customer is
    // entered, with the invoice box Combo1(2) next. The customer must be one that init adds. The
    // window is left for cleanup to unload.
    receipt *receiptUpToInvoice(const QString &type, const QString &customer)
    {
        auto *w = open<receipt>("receipt");
        enterText(w->Combo4(), type);
        enter(w->medt(0));
        enterText(w->Combo1(0), customer);
        return w;
    }
    // Builds on receiptUpToInvoice with the customer who owns A1 and A2, passes the remark lines
    // without text and enters the amount. The mode box Combo1(1) is left to the caller, whose
    // Enter there leads to cmd(1).
    receipt *receiptUpToMode(const QString &invoiceNo, const QString &amount)
    {
        receipt *w = receiptUpToInvoice("Out-Patient", "RAVI (O) 1");
        enterText(w->Combo1(2), invoiceNo);
        enter(w->remarks()->grid());
        enterText(w->Text1(0), amount);
        return w;
    }
    // This window starts from the invoice number, with no type or customer entered first. The
    // discount goes in before the amount, as in the parameter list; both are plain text, so a
    // swapped pair would compile unnoticed.
    Frmmoneyreceipt *moneyReceiptUpToMode(const QString &invoiceNo, const QString &discount, const QString &amount)
    {
        auto *w = open<Frmmoneyreceipt>("Frmmoneyreceipt");
        enterText(w->Combo1(2), invoiceNo);
        enter(w->medt(0));
        enterText(w->Text3(), discount);
        enterText(w->Text1(0), amount);
        return w;
    }
    // Stops before the amount, so that a caller can either enter it with enterText or set it raw
    // and leave with Tab to bring up the message of that box.
    payments *paymentUpToAmount(const QString &supplier, const QString &bill)
    {
        auto *w = open<payments>("payments");
        enterText(w->Combo1(0), supplier);
        enter(w->medt1());
        enterText(w->Combo3(), bill);
        enter(w->remarks()->grid());
        return w;
    }

private Q_SLOTS:
    void initTestCase() { registerWindows(); }
    void init()
    {
        // The database comes first because everything below writes through it, and the report
        // templates are copied to its folder.
        m_db = std::make_unique<fixture::TempDatabase>();
        m_launches = std::make_unique<printing::RecordedLaunches>();
        session::userName() = "clerk";
        session::pharmacyName() = "CITY PHARMACY";
        m_db->addCustomer("RAVI (O) 1", 1, "Out-Patient");
        m_db->addCustomer("PAID (O) 4", 4, "Out-Patient");
        // A1 stays open for the rows that receive money, while A2 for 200 is balanced by the
        // receipt of 200 below. PAID (O) 4 gets no invoice at all, which the "no invoice" row
        // depends on.
        invoice(*m_db, 1, "A1", "RAVI (O) 1", "Out-Patient", 1000, 50);
        invoice(*m_db, 2, "A2", "RAVI (O) 1", "Out-Patient", 200);
        // A2 is settled.
        m_db->exec("insert into receipt (voucherno, cusname, custype, invno, mode, amount) "
                   "values (1, 'RAVI (O) 1', 'Out-Patient', 'A2', 'Cash', 200)");
        // The receipt above was inserted directly and not saved through a window, so the
        // customer's paid total is set to the same 200 by hand.
        m_db->exec("update customer set paymts = 200 where cusname = 'RAVI (O) 1'");
        m_db->addSupplier("XYZ DRUGS", 100);
        // This supplier has no bill on purpose; the "no purchase" row uses it.
        m_db->addSupplier("NEW SUPPLIER");
        bill(*m_db, 1, "XYZ DRUGS", 1000, 5, 20);
        for (const char *name : {"PettyExpenceReport.rpt", "petty_expenses.rpt", "pettyexpensesnew.rpt"})
            QFile::copy(QString(PHARMA_SOURCE_DIR "/rpt/") + name, QDir(m_db->folder()).filePath(name));
    }
    void cleanup()
    {
        // The windows go first, while the database they work on still exists. Deletions posted
        // with deleteLater wait for an event loop, so they are delivered by hand on the next line
        // before the launches and the database are released.
        ui::forms().unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_launches.reset();
        m_db.reset();
    }

    // ------------------------------------------------------------ the cursor after each message

    void receiptMessages_data()
    {
        messageColumns();
        // Titles and texts are compared character by character, and the windows spell them
        // differently, as in KELTO-TARVELA, KETLO-TARVELHA and KELTO-TARVELHA. Keep odd spellings
        // and trailing blanks as they are here, or the rows fail.
        const QString tarvela = "KELTO-TARVELA";
        QTest::newRow("no customer") << "no customer" << QStringList{"No customer"} << tarvela << int(ui::Icon::Critical) << "Combo4";
        QTest::newRow("unknown customer") << "unknown customer" << QStringList{"The Customer name does not exist"} << tarvela
                                          << int(ui::Icon::Critical) << "Combo1_0";
        QTest::newRow("no invoice") << "no invoice" << QStringList{"Invoice number cannot be empty"} << tarvela
                                    << int(ui::Icon::Critical) << "Combo4";
        // The cursor stays where the Tab took it.
        QTest::newRow("closed") << "closed" << QStringList{"The Account for the invoice Number A2 is closed"} << tarvela
                                << int(ui::Icon::Information) << "Combo1_1";
        QTest::newRow("zero amount") << "zero amount" << QStringList{"Receipt Amount is Zero. Can not Save. Please Verfiy"}
                                     << "KETLO-TARVELHA" << int(ui::Icon::Critical) << "Text1_0";
        QTest::newRow("saved") << "saved" << QStringList{"Record is saved "} << "KELTO-TARVELHA" << int(ui::Icon::Information)
                               << "Combo4";
    }
    void receiptMessages()
    {
        QFETCH(QString, step);
        receipt *w = nullptr;
        Boxes boxes;
        // The answer is queued ahead of the keys because a message box is modal: the key press
        // that brings it up does not return until the box is answered.
        fixture::answerNextBox(QMessageBox::Ok);
        if (step == "no customer") {
            w = receiptUpToInvoice("Out-Patient", "RAVI (O) 1");
            // The customer was accepted a moment ago; the test goes back, empties the box and
            // leaves it again. The cursor is then expected in the type box Combo4, not in the box
            // that was left.
            w->Combo1(0)->setFocus();
            closePopups();
            w->Combo1(0)->setEditText("");
            tab(w->Combo1(0));
        } else if (step == "unknown customer") {
            w = open<receipt>("receipt");
            enterText(w->Combo4(), "VOSK");
            enter(w->medt(0));
            // The name is set without Enter, so it is the Tab that brings up the check. init adds
            // no customer called NOBODY.
            w->Combo1(0)->setEditText("NOBODY");
            tab(w->Combo1(0));
        } else if (step == "no invoice") {
            w = receiptUpToInvoice("Out-Patient", "PAID (O) 4");
            // Proves that the cursor has reached the empty invoice box, so that the Tab leaves
            // that box and no other.
            QCOMPARE(focused(), w->Combo1(2));
            tab(w->Combo1(2));
        } else if (step == "closed") {
            w = receiptUpToInvoice("Out-Patient", "RAVI (O) 1");
            enterText(w->Combo1(2), "A2");
            enter(w->remarks()->grid());
            // The amount is set raw, so the message about the settled invoice comes from leaving
            // this box with Tab.
            w->Text1(0)->setText("0");
            tab(w->Text1(0));
        } else {
            // Handles the two remaining steps, "zero amount" and "saved". They take the same path
            // to SAVE and differ only in the amount, 0 or 100.
            w = receiptUpToMode("A1", step == "saved" ? "100" : "0");
            enter(w->Combo1(1));
            QCOMPARE(focused(), w->cmd(1));
            QTest::keyClick(w->cmd(1), Qt::Key_Return);
        }
        expectBoxes(boxes, w);
    }

    void moneyReceiptMessages_data()
    {
        messageColumns();
        const QString tarvela = "KELTO-TARVELA";
        QTest::newRow("empty invoice") << "empty invoice" << QStringList{"Invoice number cannot be empty"} << tarvela
                                       << int(ui::Icon::Critical) << "Combo1_2";
        QTest::newRow("unknown invoice") << "unknown invoice" << QStringList{"Invoice number cannot be Matched"}
                                         << tarvela << int(ui::Icon::Critical) << "Combo1_2";
        QTest::newRow("closed") << "closed" << QStringList{"The Account for the invoice Number A2 is closed"}
                                << tarvela << int(ui::Icon::Information) << "Combo1_1";
        QTest::newRow("zero amount") << "zero amount"
                                     << QStringList{"Receipt Amount is Zero. Can not Save. Please Verfiy"}
                                     << "KETLO-TARVELHA" << int(ui::Icon::Critical) << "Text1_0";
        // Amount and discount together above what the invoice owes.
        QTest::newRow("above the balance") << "above the balance"
                                           << QStringList{"The receipt amount should not be greater than the balance"}
                                           << tarvela << int(ui::Icon::Information) << "Text1_0";
        // Two boxes are expected here. The title and icon columns describe the last one, the saved
        // message, since expectBoxes looks at no other.
        QTest::newRow("saved") << "saved" << QStringList{"Do you want to recepit PRINT?", "Record is saved "}
                               << "KELTO-TARVELHA" << int(ui::Icon::Information) << "Combo1_2";
    }
    void moneyReceiptMessages()
    {
        QFETCH(QString, step);
        Frmmoneyreceipt *w = nullptr;
        Boxes boxes;
        // Answers are used in the order they are queued: No goes to the print question, then Ok to
        // the saved message.
        if (step == "saved")
            fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox(QMessageBox::Ok);
        if (step == "empty invoice" || step == "unknown invoice") {
            w = open<Frmmoneyreceipt>("Frmmoneyreceipt");
            w->Combo1(2)->setEditText(step == "empty invoice" ? "" : "ZZ9");
            tab(w->Combo1(2));
        } else if (step == "closed") {
            w = open<Frmmoneyreceipt>("Frmmoneyreceipt");
            // Typed in lower case on purpose: the expected message names the invoice as A2, the
            // way it is stored.
            enterText(w->Combo1(2), "a2");
            enter(w->medt(0));
            enterText(w->Text3(), "");
            w->Text1(0)->setText("0");
            tab(w->Text1(0));
        } else {
            // The pairs of amount and discount are 0 and 0 for "zero amount", 900 and 100 for
            // "above the balance", and 100 and 0 for "saved". The 900 is refused together with the
            // discount, 1000 in all.
            const QString amount = step == "zero amount" ? "0" : step == "above the balance" ? "900" : "100";
            w = moneyReceiptUpToMode("A1", step == "above the balance" ? "100" : "0", amount);
            enter(w->Combo1(1));
            QCOMPARE(focused(), w->cmd(1));
            QTest::keyClick(w->cmd(1), Qt::Key_Return);
        }
        expectBoxes(boxes, w);
    }

    // SAVE while another workstation holds the file (here a long report
    // reading it): the real box says "Busy! Try again" without a title or an
    // icon, nothing is written, the window keeps the receipt and the cursor
    // stays on SAVE; once the file is free, SAVE stores it.
    void busyFileKeepsTheReceipt()
    {
        Frmmoneyreceipt *w = moneyReceiptUpToMode("A1", "10", "100");
        enter(w->Combo1(1));
        QCOMPARE(focused(), w->cmd(1));
        // Limits the wait for a locked file to 200 milliseconds on the program's own connection,
        // so the refused save reports back quickly.
        db::exec("PRAGMA busy_timeout = 200");
        // A second connection under its own name to the same file, so that its lock stands against
        // the window's connection as another workstation's would.
        QSqlDatabase other = db::openConnection("report desk", m_db->path());
        QSqlQuery reading(other);
        // In SQLite a plain BEGIN takes no lock yet. The select that follows takes the read lock,
        // and the open transaction keeps it until the ROLLBACK further down.
        QVERIFY(reading.exec("BEGIN"));
        QVERIFY(reading.exec("select count(*) from salemain") && reading.next());
        {
            // The inner block ends this recorder before the second attempt makes its own, so the
            // two attempts are checked with separate lists.
            Boxes boxes;
            fixture::answerNextBox(QMessageBox::Ok);
            QTest::keyClick(w->cmd(1), Qt::Key_Return);
            QVERIFY(fixture::boxesAnswered());
            QCOMPARE(boxes.texts, QStringList({"Busy! Try again"}));
            QCOMPARE(boxes.boxes.last().title, QString());
            QCOMPARE(boxes.boxes.last().icon, ui::Icon::None);
            QVERIFY(cursorIn(w, "cmd_1"));
        }
        // No override cursor may be left over: a wait cursor set for the save has to be taken back
        // on the failing path too.
        QVERIFY(!QApplication::overrideCursor());
        // The one receipt is the row init inserts for A2, so a count of 1 means that the refused
        // save added nothing.
        QCOMPARE(m_db->count("receipt"), 1);
        QCOMPARE(w->Combo1(2)->currentText(), QString("A1"));
        QCOMPARE(w->Text1(0)->text(), QString("100"));
        QCOMPARE(w->Text3()->text(), QString("10"));
        QVERIFY(w->cmd(1)->isEnabled());
        QVERIFY(reading.exec("ROLLBACK"));
        // Qt wants queries and connection objects gone before removeDatabase, otherwise it warns
        // that the connection is still in use. Hence the query is replaced first, then the
        // connection is closed and its handle emptied.
        reading = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("report desk");
        Boxes boxes;
        fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox(QMessageBox::Ok);
        // Nothing is typed again before this second press: what is stored must come from the
        // fields the window kept.
        QTest::keyClick(w->cmd(1), Qt::Key_Return);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.texts, QStringList({"Do you want to recepit PRINT?", "Record is saved "}));
        // The amount of 100 and the discount of 10 add up to 110, so this one figure checks that
        // both were stored.
        QCOMPARE(m_db->scalar("select amount + discount from receipt where invno = 'A1'").toDouble(), 110.0);
    }

    void paymentMessages_data()
    {
        messageColumns();
        const QString tarvela = "KELTO-TARVELA", tarvelha = "KELTO-TARVELHA";
        QTest::newRow("no purchase") << "no purchase" << QStringList{"No purchase done for this supplier.Please verify"} << tarvela
                                     << int(ui::Icon::Information) << "Combo1_0";
        // This row and "no mode" expect a box without a title. QString treats a null and an empty
        // text as equal, so QString() matches either.
        QTest::newRow("no bill") << "no bill" << QStringList{"There is no bill's for this supplier"} << QString()
                                 << int(ui::Icon::Information) << "Combo1_0";
        QTest::newRow("bill not stored") << "bill not stored" << QStringList{"Bill Number does not exist"} << tarvela
                                         << int(ui::Icon::Critical) << "Combo3";
        QTest::newRow("above the balance") << "above the balance"
                                           << QStringList{"The receipt amount should not be greater than the balance"} << tarvela
                                           << int(ui::Icon::Information) << "Text1_0";
        QTest::newRow("no mode") << "no mode" << QStringList{"The payment mode cannot be empty"} << QString()
                                 << int(ui::Icon::Information) << "Combo1_1";
        QTest::newRow("bill empty") << "bill empty" << QStringList{"Bill number is empty. Can not Save. Please Verify"} << tarvelha
                                    << int(ui::Icon::Critical) << "Combo3";
        QTest::newRow("zero amount") << "zero amount" << QStringList{"Paid Amount is Zero. Can not Save. Please Verify"}
                                     << tarvelha << int(ui::Icon::Critical) << "Text1_0";
        QTest::newRow("saved") << "saved" << QStringList{"Record is Saved"} << tarvelha << int(ui::Icon::Information) << "Combo1_0";
    }
    void paymentMessages()
    {
        QFETCH(QString, step);
        payments *w = nullptr;
        Boxes boxes;
        if (step == "no purchase") {
            w = open<payments>("payments");
            w->Combo1(0)->setEditText("NEW SUPPLIER");
            // In this test the answer is queued just before the key that brings up the box, after
            // the window has been filled.
            fixture::answerNextBox(QMessageBox::Ok);
            tab(w->Combo1(0));
        } else if (step == "no bill" || step == "bill not stored") {
            w = open<payments>("payments");
            enterText(w->Combo1(0), "XYZ DRUGS");
            enter(w->medt1());
            // Both steps leave the same box and differ in its text: empty, or 99, where init
            // stores bill 1 alone.
            w->Combo3()->setEditText(step == "no bill" ? "" : "99");
            fixture::answerNextBox(QMessageBox::Ok);
            tab(w->Combo3());
        } else if (step == "above the balance") {
            w = paymentUpToAmount("XYZ DRUGS", "1");
            // Bill 1 was stored with 1000, so 2000 is more than it can owe. The value is set raw
            // and the Tab brings up the check.
            w->Text1(0)->setText("2000");
            fixture::answerNextBox(QMessageBox::Ok);
            tab(w->Text1(0));
        } else if (step == "no mode") {
            w = paymentUpToAmount("XYZ DRUGS", "1");
            enterText(w->Text1(0), "100");
            closePopups();
            // A single blank has to be refused as an empty mode too, not just a text of no length.
            w->Combo1(1)->setEditText(" ");
            fixture::answerNextBox(QMessageBox::Ok);
            tab(w->Combo1(1));
        } else {
            w = paymentUpToAmount("XYZ DRUGS", "1");
            enterText(w->Text1(0), step == "zero amount" ? "0" : "100");
            enter(w->Combo1(1));
            QCOMPARE(focused(), w->cmd(1));
            // The bill is emptied only when the cursor is already on SAVE. Leaving the bill box
            // empty earlier would bring up the "no bill" message instead of the check made on
            // saving.
            if (step == "bill empty")
                w->Combo3()->setEditText("");
            fixture::answerNextBox(QMessageBox::Ok);
            QTest::keyClick(w->cmd(1), Qt::Key_Return);
        }
        expectBoxes(boxes, w);
    }

    void bankMessages_data()
    {
        messageColumns();
        QTest::newRow("number not stored") << "number not stored" << QStringList{"Please enter correct Sno"}
                                           << "KELTO-TARVELHA" << int(ui::Icon::Critical) << "Text1";
        // The cursor stays where the Tab took it; the Sno box is emptied.
        QTest::newRow("not a number") << "not a number" << QStringList{"Not matched"} << "Assitance-Tarvela"
                                      << int(ui::Icon::Critical) << "medt";
        QTest::newRow("update without a number")
            << "update without a number"
            << QStringList{"ARE YOU SURE YOU WANT TO UPDATE THE RECORD ?", "PLEASE Enter the Sno"} << "KELTO-TARVELHA"
            << int(ui::Icon::Information) << "Text1";
    }
    void bankMessages()
    {
        QFETCH(QString, step);
        // Sno 1 is the one record inserted: 1 finds it, 9 is a number that is not stored, and x is
        // no number at all.
        m_db->exec("insert into bankmast (sno, edate, bankid, bankname, totamt, remarks, mtd) "
                   "values (1, '2024-03-05', 'SBI01', 'STATE BANK', 5000, 'cash', 20240305)");
        auto *w = open<Frmbank>("Frmbank");
        QCOMPARE(focused(), w->Cmdadd());
        Boxes boxes;
        w->cmsahow()->click();
        QCOMPARE(focused(), w->Text(1));
        if (step == "update without a number") {
            enterText(w->Text(1), "1");
            w->Text(4)->setFocus();
            tab(w->Text(4));
            QCOMPARE(focused(), w->cmdupdate());
            // Emptied after the cursor has reached the update button, so the missing number is met
            // by the update itself, after its question was answered with Yes.
            w->Text(1)->clear();
            fixture::answerNextBox(QMessageBox::Yes);
            fixture::answerNextBox(QMessageBox::Ok);
            QTest::keyClick(w->cmdupdate(), Qt::Key_Return);
        } else {
            w->Text(1)->setText(step == "not a number" ? "x" : "9");
            fixture::answerNextBox(QMessageBox::Ok);
            tab(w->Text(1));
        }
        expectBoxes(boxes, w);
        // Holds for all three steps: the window empties the box after 9 and x, and in the update
        // step it stays as the test cleared it.
        QCOMPARE(w->Text(1)->text(), QString());
    }

    // A list box the cursor comes back to after a message drops its list
    // open, as it does whenever the cursor enters it.
    void listDropsOpenAfterAMessage_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("receipt: the type after No customer") << "receipt";
        QTest::newRow("payments: the mode after its empty mode") << "payments";
    }
    void listDropsOpenAfterAMessage()
    {
        QFETCH(QString, window);
        Boxes boxes;
        QComboBox *list = nullptr;
        if (window == "receipt") {
            receipt *w = receiptUpToInvoice("Out-Patient", "RAVI (O) 1");
            w->Combo1(0)->setFocus();
            closePopups();
            w->Combo1(0)->setEditText("");
            // The list to watch is the one the cursor should come back to. In the receipt window
            // that is the type box, not the customer box being left; in payments it is the mode
            // box itself.
            list = w->Combo4();
            fixture::answerNextBox(QMessageBox::Ok);
            tab(w->Combo1(0));
        } else {
            payments *w = paymentUpToAmount("XYZ DRUGS", "1");
            enterText(w->Text1(0), "100");
            closePopups();
            w->Combo1(1)->setEditText(" ");
            list = w->Combo1(1);
            fixture::answerNextBox(QMessageBox::Ok);
            tab(w->Combo1(1));
        }
        QVERIFY(fixture::boxesAnswered());
        // One box exactly: neither the return of the cursor nor the list dropping open may bring
        // up a second message.
        QCOMPARE(boxes.boxes.size(), 1);
        // The list may open only after the box has closed and events have run, so its view is
        // polled for up to three seconds.
        QVERIFY(QTest::qWaitFor([list] { return list->view()->isVisible(); }, 3000));
        closePopups();
        QVERIFY(fixture::waitForFocus(list));
    }

    // ------------------------------------------------------------ the remark lines

    // A refused save leaves the remark lines as they were: the line the
    // editor stands on is the one its Enter writes.
    void remarkLinesAfterARefusedSave_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("receipt") << "receipt";
        QTest::newRow("payments") << "payments";
    }
    void remarkLinesAfterARefusedSave()
    {
        QFETCH(QString, window);
        // Scripted messages replace the real boxes here, as the cursor is not under test; the text
        // is read back with lastText after the click.
        ui::ScriptedMessages msgs;
        RemarkLines *r = nullptr;
        QPushButton *save = nullptr;
        if (window == "receipt") {
            receipt *w = receiptUpToMode("A1", "0");
            enter(w->Combo1(1));
            r = w->remarks();
            save = w->cmd(1);
        } else {
            payments *w = paymentUpToAmount("XYZ DRUGS", "1");
            enterText(w->Text1(0), "0");
            enter(w->Combo1(1));
            r = w->remarks();
            save = w->cmd(1);
        }
        // The editor on the second line.
        r->grid()->setCurrent(1, 0);
        QVERIFY(r->editor()->isVisible());
        QVERIFY(save->isEnabled());
        save->click();
        QVERIFY(msgs.lastText().contains("Zero"));
        // Still row 1: the refusal must come before the save starts moving through the lines.
        QCOMPARE(r->grid()->row(), 1);
        r->editor()->setFocus();
        r->editor()->setText("paid in part");
        ui::typeKey(r->editor(), Qt::Key_Return);
        // Enter stores the text with a capital on each word, in the line the editor stood on; row
        // 2 staying empty shows that nothing spilled into the next line.
        QCOMPARE(r->grid()->textMatrix(1, 0), QString("Paid In Part"));
        QCOMPARE(r->grid()->textMatrix(2, 0), QString());
    }

    // A saved voucher walks its lines: the last one stays current and the
    // lines stay for the next voucher.
    void remarkLinesOfASavedVoucher()
    {
        ui::ScriptedMessages msgs;
        payments *w = paymentUpToAmount("XYZ DRUGS", "1");
        RemarkLines *r = w->remarks();
        r->grid()->setCurrent(1, 0);
        // Only the middle line gets a text. In SQL, joining a null with || makes the whole result
        // null, so the joined value checked below also shows that the first and third remarks are
        // not null.
        r->editor()->setText("by hand");
        ui::typeKey(r->editor(), Qt::Key_Return);
        enterText(w->Text1(0), "100");
        enter(w->Combo1(1));
        w->cmd(1)->click();
        QCOMPARE(msgs.lastText(), QString("Record is Saved"));
        // Row 2 is the last of the three remark lines, where the walk through them during the save
        // ends.
        QCOMPARE(r->grid()->row(), 2);
        // An empty line is stored as the empty text.
        QCOMPARE(m_db->scalar("select rem1 || '|' || rem2 || '|' || rem3 from payments").toString(),
                 QString("|By Hand|"));
        QCOMPARE(r->grid()->textMatrix(1, 0), QString("By Hand"));
    }

    // ------------------------------------------------------------ the date-range prints

    // Each date-range print of these windows selects exactly the rows of
    // its days: a payment on the day before or after stays out.
    void datePrintsSelectTheirDays_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("petty-cash list of the day") << "petty_expenses_frm";
        QTest::newRow("petty-cash removal's print") << "petty_expenses_delete_frm";
    }
    void datePrintsSelectTheirDays()
    {
        QFETCH(QString, window);
        ui::ScriptedMessages msgs;
        report::RecordedRuns runs;
        const QDate today = QDate::currentDate();
        // The daily list covers today alone, while the removal covers today and the three days
        // before it.
        const QDate from = window == "petty_expenses_frm" ? today : today.addDays(-3);
        // Takes the day before the range, both its ends and the day after. For the daily list the
        // start equals today, so today would appear twice; removing it and adding it once leaves
        // three payments there and four for the removal.
        QList<QDate> days{from.addDays(-1), from, today, today.addDays(1)};
        days.removeAll(today);
        days << today;
        // The description holds the payment's own date, so a printed row tells which day it
        // belongs to.
        for (const QDate &d : days)
            m_db->exec("insert into petty_expenses (p_paid_to, p_description, p_amount, p_date, p_time) "
                       "values ('Ram', ?, 1, ?, '11:59:00 PM')",
                       {util::isoDate(d), util::isoDate(d)});
        if (window == "petty_expenses_frm") {
            open<petty_expenses_frm>(window)->Command(3)->click();
        } else {
            auto *w = open<petty_expenses_delete_frm>(window);
            // Only the start is set; the end stays as the window opens it, and the expected rows
            // take that to be today.
            w->DTPicker(1)->setDate(from);
            w->Command(5)->click();
        }
        QCOMPARE(runs.runs.size(), 1);
        QVERIFY2(runs.runs[0].ok, qPrintable(runs.runs[0].error));
        QStringList printed;
        // The column is found by its field name, so its position in the report does not matter.
        // indexOf gives -1 for a missing field, which the next check catches before the value is
        // used.
        const int col = runs.runs[0].document.fields.indexOf("petty_expenses.p_description");
        QVERIFY(col >= 0);
        for (const auto &row : runs.runs[0].document.rows)
            printed << row.value(col).toString();
        // Both lists are sorted because the order of the printed rows is not under test.
        printed.sort();
        // For the daily list both dates are the same, and removing the duplicate leaves one
        // expected row; the removal's print expects two.
        QStringList expected{util::isoDate(from), util::isoDate(today)};
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(printed, expected);
        if (window == "petty_expenses_delete_frm") {
            // The removal takes away exactly what was printed.
            msgs.answer({ui::Answer::Yes, ui::Answer::Yes});
            qobject_cast<petty_expenses_delete_frm *>(ui::forms().loaded(window))->Command(6)->click();
            // Of the four payments two were printed and removed, so two remain: the day before the
            // start and tomorrow. The count after this one shows that none is left inside the
            // range.
            QCOMPARE(m_db->count("petty_expenses"), int(days.size()) - int(expected.size()));
            QCOMPARE(m_db->count("petty_expenses", "p_date >= ? and p_date <= ?",
                                 {util::isoDate(from), util::isoDate(today)}),
                     0);
        }
    }
};

// Makes the main function with a QApplication, which the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_accountswalk)
#include "tst_accountswalk.moc"
