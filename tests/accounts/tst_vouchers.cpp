// The receipt voucher and the payment voucher as the accounts staff drive
// them, with their remark lines.

#include <QFile>
#include <QTimer>
#include <QtTest>

#include "accounts/accountscore.h"
#include "accounts/accountskit.h"
#include "accounts/frmmoneyreceipt.h"
#include "accounts/payments.h"
#include "accounts/receipt.h"
#include "accounts/register_accounts.h"
#include "accounts/remarklines.h"
#include "accounts/windowkit.h"
#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "platform/docwindow.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"

using namespace accounts;
using namespace accountstest;

// Drives the receipt voucher and the payment voucher from opening to SAVE and checks the boxes,
// lists, focus, messages and stored rows. Both windows narrow step by step: the party chosen fills
// the list of its open invoices or bills, the document chosen gives the balance, and the amount
// lowers the balance and the party's total. The cases therefore have to leave the boxes in that
// order. Values put in with setText() or setEditText() skip the checks made on leaving a box and
// so test those made at SAVE. Each case gets its own temporary database, while the session
// settings are shared by the whole run.
class tst_vouchers : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    std::unique_ptr<ui::ScriptedMessages> m_msgs;
    std::unique_ptr<printing::RecordedLaunches> m_launches;

    // The entries are returned in list order, so comparing the result checks sorting and
    // duplicates as well as content.
    static QStringList items(QComboBox *c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // Types a remark line in the editor and commits it with Enter.
    static void remark(RemarkLines *r, const QString &text)
    {
        // The text goes to whichever line the editor stands on. The caller must have placed it,
        // and Enter moves it on for the next call.
        r->editor()->setText(text);
        ui::typeKey(r->editor(), Qt::Key_Return);
    }

    // The receipt voucher walked up to its amount box.
    receipt *receiptUpToAmount(const QString &invoiceNo)
    {
        // The order is fixed by what each leave fills: the customer type decides which customers
        // are listed, and the customer decides which invoices are. Choosing the invoice brings up
        // its balance.
        auto *w = open<receipt>("receipt");
        enterText(w->Combo4(), "Out-Patient");
        enter(w->medt(0));
        enterText(w->Combo1(0), "RAVI (O) 1");
        enterText(w->Combo1(2), invoiceNo);
        return w;
    }
    // The payment voucher walked up to its amount box.
    payments *paymentUpToAmount(const QString &supplier, const QString &bill)
    {
        // The supplier has to come first, because leaving that box fills the bill list from which
        // the bill is then taken.
        auto *w = open<payments>("payments");
        enterText(w->Combo1(0), supplier);
        enter(w->medt1());
        enterText(w->Combo3(), bill);
        return w;
    }

private Q_SLOTS:
    void initTestCase() { registerWindows(); }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_msgs = std::make_unique<ui::ScriptedMessages>();
        m_launches = std::make_unique<printing::RecordedLaunches>();
        session::userName() = "clerk";
        session::pharmacyName() = "CITY PHARMACY";
        m_db->addCustomer("RAVI (O) 1", 1, "Out-Patient");
        m_db->addCustomer("SITA (I) 2", 2, "In-Patient");
        m_db->addCustomer("1 BED (O) 3", 3, "Out-Patient");
        m_db->addCustomer("PAID (O) 4", 4, "Out-Patient");
        // RAVI owes 950 on A1 (1000 less 50) and 200 on A2, 1150 in all. SITA and PAID have no
        // invoice, so they drop out once the list is cut down to those who owe.
        invoice(*m_db, 1, "A1", "RAVI (O) 1", "Out-Patient", 1000, 50);
        invoice(*m_db, 2, "A2", "RAVI (O) 1", "Out-Patient", 200);
        invoice(*m_db, 3, "A3", "1 BED (O) 3", "Out-Patient", 10);
        // The 100 given here is part of what the supplier is owed before any bill is counted.
        m_db->addSupplier("XYZ DRUGS", 100);
        m_db->addSupplier("ABC PHARMA");
        // Bill 1 comes out at 1030 to pay. Bill 2 is left with 0.40 after its payment, which
        // counts as settled. That payment takes voucher number 1, so the payment window opens with
        // 2.
        bill(*m_db, 1, "XYZ DRUGS", 1000, 5, 20);
        bill(*m_db, 2, "XYZ DRUGS", 5000.4);
        paid(*m_db, 2, 5000);
        bill(*m_db, 3, "ABC PHARMA", 500);
    }
    void cleanup()
    {
        // Windows hold on to the database and the recorders until they are destroyed, so they are
        // unloaded and their pending deletes carried out before those are released.
        ui::forms().unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_launches.reset();
        m_msgs.reset();
        m_db.reset();
    }

    // ------------------------------------------------------------ receipt voucher

    void receiptVoucherTakesPartOfAnInvoice()
    {
        auto *w = open<receipt>("receipt");
        QCOMPARE(w->windowTitle(), QString("Receipts Informations"));
        QCOMPARE(items(w->Combo4()), QStringList({"In-Patient", "Out-Patient", "Others", "VOSK"}));
        // Names beginning with a digit are not offered at opening.
        QCOMPARE(items(w->Combo1(0)), QStringList({"PAID (O) 4", "RAVI (O) 1", "SITA (I) 2"}));
        QCOMPARE(w->Combo2()->text(), QString("1"));
        QVERIFY(!w->cmd(1)->isEnabled() && !w->cmd(2)->isEnabled());
        enterText(w->Combo4(), "Out-Patient");
        // Customers of the type who owe something.
        QCOMPARE(items(w->Combo1(0)), QStringList({"1 BED (O) 3", "RAVI (O) 1"}));
        enter(w->medt(0));
        enterText(w->Combo1(0), "RAVI (O) 1");
        // The total covers both open invoices, 950 + 200 = 1150, while the balance box below shows
        // just the invoice chosen.
        QCOMPARE(w->grdamt()->text(), QString("1150.00"));
        QCOMPARE(items(w->Combo1(2)), QStringList({"A1", "A2"}));
        enterText(w->Combo1(2), "A1");
        QCOMPARE(w->Text2()->text(), QString("950.00"));
        QCOMPARE(focused(), w->remarks()->grid());
        // The remark lines: Enter writes in proper case and goes down.
        w->remarks()->grid()->setCurrent(1, 0);
        QVERIFY(w->remarks()->editor()->isVisible());
        w->remarks()->grid()->setCurrent(0, 0);
        w->remarks()->editor()->setFocus();
        remark(w->remarks(), "part payment AGAINST bill");
        QCOMPARE(w->remarks()->grid()->textMatrix(0, 0), QString("Part Payment Against Bill"));
        QCOMPARE(w->remarks()->grid()->row(), 1);
        // An empty remark still uses up its line, so "third" ends in the last row and rem2 is
        // stored as an empty string. Enter on that last line goes on to the amount box.
        remark(w->remarks(), "");
        remark(w->remarks(), "third");
        QCOMPARE(focused(), w->Text1(0));
        // Leaving the amount box formats it with two decimals and takes the amount off both
        // figures: 950 - 400 = 550 for the invoice and 1150 - 400 = 750 for the customer.
        enterText(w->Text1(0), "400");
        QCOMPARE(w->Text1(0)->text(), QString("400.00"));
        QCOMPARE(w->Text2()->text(), QString("550.00"));
        QCOMPARE(w->grdamt()->text(), QString("750.00"));
        enter(w->Combo1(1));
        QCOMPARE(focused(), w->cmd(1));
        w->cmd(1)->click();
        QCOMPARE(m_msgs->texts(), QStringList({"Record is saved "}));
        QSqlQuery q = db::exec("select voucherno, logger, recdate, bal, cusname, custype, invno, mode, amount, discount, "
                               "rem1, rem2, rem3, mtd, chno, chdt from receipt");
        QVERIFY(q.next());
        // The fourteen values stand in the order of the first fourteen columns selected. The last
        // two columns, cheque number and date, are checked apart because they must be null for
        // cash.
        const QVariantList expected{1, "clerk", util::isoDate(QDate::currentDate()), "550.00", "RAVI (O) 1",
                                    "Out-Patient", "A1", "Cash", 400, 0, "Part Payment Against Bill", "", "Third",
                                    util::mtd(QDate::currentDate())};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(q.value(i).toString(), expected[i].toString());
        QVERIFY(q.value(14).isNull() && q.value(15).isNull());
        QCOMPARE(m_db->scalar("select paymts from customer where cusname = 'RAVI (O) 1'").toDouble(), 400.0);
        // Every voucher is written to the text receipt and opened.
        QCOMPARE(m_launches->launches.size(), 1);
        QFile f(printing::receiptFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(f.readAll()).contains("M/s RAVI (O) 1"));
        // Ready for the next voucher; the remark lines stay.
        QCOMPARE(w->Combo2()->text(), QString("2"));
        QCOMPARE(w->Text1(0)->text(), QString());
        QCOMPARE(w->grdamt()->text(), QString());
        QCOMPARE(w->Combo4()->currentText(), QString("In-Patient"));
        QCOMPARE(focused(), w->Combo4());
        QCOMPARE(w->remarks()->grid()->textMatrix(2, 0), QString("Third"));
    }

    // The invoice box with its list dropped open: Down changes the box to A2
    // under the open list, Enter moves on with A2's balance, and the next
    // Enter, meant for the remark lines, must not pick A1 in a list left
    // open behind. The voucher is saved against the invoice it shows.
    void invoiceSavedIsTheOneShown()
    {
        auto *w = open<receipt>("receipt");
        enterText(w->Combo4(), "Out-Patient");
        enter(w->medt(0));
        // The name is set without leaving the box, and Enter is then sent to the window handle
        // rather than to a widget, so that Qt itself decides who receives it. A list left open can
        // only get in the way when keys travel by this route.
        w->Combo1(0)->setEditText("RAVI (O) 1");
        w->Combo1(0)->setFocus(Qt::MouseFocusReason);
        closePopups();
        QTest::keyClick(w->windowHandle(), Qt::Key_Return);
        QCOMPARE(w->currentControl(), w->Combo1(2));
        // The list may drop open a little after the focus arrives, so the check polls for the
        // popup instead of looking once.
        QTRY_VERIFY(QApplication::activePopupWidget());
        // Down is sent straight to the box, past the popup that would otherwise take the key. This
        // is how the box comes to show A2 while the list is still open.
        QTest::keyClick(w->Combo1(2), Qt::Key_Down);
        QCOMPARE(w->Combo1(2)->currentText(), QString("A2"));
        QTest::keyClick(w->Combo1(2), Qt::Key_Return);
        QCOMPARE(w->Text2()->text(), QString("200.00"));
        // The next keys go wherever the window sends them.
        QTest::keyClick(w->windowHandle(), Qt::Key_Return);
        // A short run of the event loop lets a late selection from the list take effect before the
        // box is read again.
        QTest::qWait(20);
        QCOMPARE(w->Combo1(2)->currentText(), QString("A2"));
        QCOMPARE(w->Text2()->text(), QString("200.00"));
        closePopups();
        enterText(w->Text1(0), "50");
        enter(w->Combo1(1));
        QCOMPARE(w->Combo1(2)->currentText(), QString("A2"));
        QCOMPARE(w->Text2()->text(), QString("150.00"));
        w->cmd(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("Record is saved "));
        // Invoice, balance and amount are joined into one string, so a single comparison proves
        // that they belong to the same row: A2, 200 - 50 = 150, and 50.
        QCOMPARE(m_db->scalar("select invno || ' ' || bal || ' ' || amount from receipt").toString(),
                 QString("A2 150.00 50.0"));
    }

    // After a credit sale: a receipt voucher takes part of the invoice, the
    // money receipt the rest with a discount.
    void voucherThenMoneyReceiptSettleAnInvoice()
    {
        auto *w = receiptUpToAmount("A1");
        enter(w->remarks()->grid());
        enterText(w->Text1(0), "400");
        enter(w->Combo1(1));
        w->cmd(1)->click();
        w->unload();
        auto *m = ui::forms().form("Frmmoneyreceipt");
        QVERIFY(QMetaObject::invokeMethod(m, "setInvoice", Q_ARG(QString, "A1")));
        auto *mr = open<Frmmoneyreceipt>("Frmmoneyreceipt");
        // Both windows number their receipts from the same table, so the voucher saved just before
        // makes this one number 2.
        QCOMPARE(mr->Combo2()->text(), QString("2"));
        enter(mr->Combo1(2));
        // The money receipt starts from what the voucher left: 950 - 400 = 550. The discount of 50
        // and the amount of 500 then use that up exactly.
        QCOMPARE(mr->Text2()->text(), QString("550.00"));
        enter(mr->medt(0));
        enterText(mr->Text3(), "50");
        enterText(mr->Text1(0), "500");
        enter(mr->Combo1(1));
        m_msgs->answer({ui::Answer::No});
        mr->cmd(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("Record is saved "));
        QCOMPARE(m_db->count("receipt", "invno = 'A1'"), 2);
        // The customer's payments add up over both windows, discount included: 400 + 500 + 50 =
        // 950.
        QCOMPARE(m_db->scalar("select paymts from customer where cusname = 'RAVI (O) 1'").toDouble(), 950.0);
        // The two rules differ by the discount. The money receipt rule counts it, 950 - 900 - 50 =
        // 0, while the voucher rule counts the amounts alone and still finds 50 open.
        QCOMPARE(invoiceBalance("A1", ReceiptRule::MoneyReceipt), 0.0);
        QCOMPARE(invoiceBalance("A1", ReceiptRule::Voucher), 50.0);
    }

    void receiptVoucherRefusals()
    {
        auto *w = open<receipt>("receipt");
        // Index -1 leaves the type box with no choice at all, as the window otherwise opens with a
        // type already selected.
        w->Combo4()->setCurrentIndex(-1);
        enter(w->Combo4());
        QCOMPARE(m_msgs->lastText(), QString("Customer type cannot be empty"));
        enterText(w->Combo4(), "Out-Patient");
        enter(w->medt(0));
        m_msgs->clear();
        // An empty customer sends the focus back to the type box, so type and date have to be
        // walked again before the next name is tried.
        enterText(w->Combo1(0), "");
        QCOMPARE(m_msgs->texts(), QStringList({"No customer"}));
        QCOMPARE(focused(), w->Combo4());
        enter(w->Combo4());
        enter(w->medt(0));
        // SITA exists, but as an In-Patient without invoices, so she is not among the Out-Patients
        // listed and is refused like an unknown name.
        enterText(w->Combo1(0), "SITA (I) 2");
        QCOMPARE(m_msgs->lastText(), QString("The Customer name does not exist"));
        QCOMPARE(focused(), w->Combo1(0));
        // A settled invoice: the amount leave says it is closed.
        m_db->exec("insert into receipt (voucherno, invno, amount) values (1, 'A2', 200)");
        enterText(w->Combo1(0), "RAVI (O) 1");
        enterText(w->Combo1(2), "A2");
        enter(w->remarks()->grid());
        enterText(w->Text1(0), "0");
        QCOMPARE(m_msgs->lastText(), QString("The Account for the invoice Number A2 is closed"));
        QVERIFY(!w->cmd(1)->isEnabled());
        // A positive amount is let through at the box; SAVE refuses it.
        w->Text1(0)->setFocus();
        enterText(w->Text1(0), "5");
        // A2 has nothing left to pay, so 5 gives 0 - 5 = -5. The negative balance is shown, and it
        // is SAVE that stops the receipt.
        QCOMPARE(w->Text2()->text(), QString("-5.00"));
        enter(w->Combo1(1));
        w->cmd(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("The receipt amount should not be greater than the balance"));
        // A bad voucher date is refused at SAVE.
        w->Text1(0)->setText("0.00");
        // SAVE is still enabled from the step before, so invoice, amount and date can be changed
        // directly. A1 with 10 is well within its balance, which leaves the 31st of February as
        // the reason for the refusal.
        w->Combo1(2)->setCurrentText("A1");
        w->Text1(0)->setText("10");
        w->medt(0)->setText("31/02/2024");
        w->cmd(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("Invalid date"));
        // The one row is the settlement inserted by hand above: none of the refused saves wrote a
        // receipt, raised the customer's payments or launched a printout.
        QCOMPARE(m_db->count("receipt"), 1);
        QCOMPARE(m_db->scalar("select paymts from customer where cusname = 'RAVI (O) 1'").toDouble(), 0.0);
        QVERIFY(m_launches->launches.isEmpty());
    }

    // ------------------------------------------------------------ payment voucher

    void paymentPaysABill()
    {
        auto *w = open<payments>("payments");
        QCOMPARE(w->windowTitle(), QString("Payments Informations"));
        QCOMPARE(items(w->Combo1(0)), QStringList({"ABC PHARMA", "XYZ DRUGS"}));
        QCOMPARE(w->Combo2()->text(), QString("2"));
        QVERIFY(!w->Combo2()->isEnabled());
        enterText(w->Combo1(0), "XYZ DRUGS");
        // The total is 100 + 1030 + 5000.40 = 6130.40. The 5000 recorded for bill 2 in init() is
        // not taken off, as that helper leaves the supplier's paymts at 0. The check after SAVE
        // confirms this with exactly 1000.
        QCOMPARE(w->grdamt()->text(), QString("6130.40"));
        // Bill 2 (5000.4, paid 5000) is settled and not offered.
        QCOMPARE(items(w->Combo3()), QStringList({"1"}));
        QCOMPARE(focused(), w->medt1());
        enter(w->medt1());
        enterText(w->Combo3(), "1");
        QCOMPARE(w->Text2()->text(), QString("1030"));
        QCOMPARE(w->Text1(0)->text(), QString("0"));
        QCOMPARE(w->billBalance(), 1030.0);
        enter(w->remarks()->grid());
        QCOMPARE(focused(), w->Text1(0));
        // One hundredth above the 1030 owed is enough to be refused: the limit is the balance
        // itself, with no tolerance.
        enterText(w->Text1(0), "1030.01");
        QCOMPARE(m_msgs->lastText(), QString("The receipt amount should not be greater than the balance"));
        QCOMPARE(focused(), w->Text1(0));
        // The next leave only returns the focus; the one after checks again.
        enterText(w->Text1(0), "1000");
        QCOMPARE(focused(), w->Text1(0));
        QCOMPARE(w->Text2()->text(), QString("1030"));
        enterText(w->Text1(0), "1000");
        QCOMPARE(w->Text2()->text(), QString("30"));
        QCOMPARE(w->Text1(0)->text(), QString("1000.00"));
        QCOMPARE(w->grdamt()->text(), QString("5130.40"));
        QCOMPARE(focused(), w->Combo1(1));
        enter(w->Combo1(1));
        QCOMPARE(focused(), w->cmd(1));
        m_msgs->clear();
        w->cmd(1)->click();
        QCOMPARE(m_msgs->texts(), QStringList({"Record is Saved"}));
        // The where clause is needed because voucher 1, the payment from init(), is already in the
        // table.
        QSqlQuery q = db::exec("select logger, voucherno, PurchaseBill, paydate, supname, mode, amount, mtd, chno, chdt "
                               "from payments where voucherno = 2");
        QVERIFY(q.next());
        const QVariantList expected{"clerk", 2, 1, util::isoDate(QDate::currentDate()), "XYZ DRUGS", "Cash", 1000,
                                    util::mtd(QDate::currentDate())};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(q.value(i).toString(), expected[i].toString());
        QVERIFY(q.value(8).isNull() && q.value(9).isNull());
        QCOMPARE(m_db->scalar("select paymts from supplier where supname = 'XYZ DRUGS'").toDouble(), 1000.0);
        // The flag is set on both item lines of bill 1, although 30 is still owing. It marks a
        // bill that has been paid on, not one that is settled, and the other bills must stay
        // untouched.
        QCOMPARE(m_db->count("purgrid", "billno = 1 and pflag = 'true'"), 2);
        QCOMPARE(m_db->count("purgrid", "billno <> 1 and pflag = 'true'"), 0);
        // Ready for the next voucher.
        QCOMPARE(w->Combo2()->text(), QString("3"));
        QVERIFY(!w->cmd(1)->isEnabled());
        QCOMPARE(w->grdamt()->text(), QString());
        QCOMPARE(w->medt(1)->displayText(), util::dmy(QDate::currentDate()));
        QCOMPARE(focused(), w->Combo1(0));
        // Paid 1000 of 1030: still owing 30.
        enterText(w->Combo1(0), "XYZ DRUGS");
        enter(w->medt1());
        enterText(w->Combo3(), "1");
        QCOMPARE(w->Text2()->text(), QString("30"));
    }

    // The bill box is a whole number: typed fast, "1.6" and "1,6" leave bill
    // 1 with the message (never bill 16), and the payment is stored against
    // the bill the box shows.
    void billBoxStoresTheBillItShows_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("said");
        QTest::newRow("a point") << "1.6" << QString::fromLatin1(ui::kWholeNumberOnly);
        QTest::newRow("a comma") << "1,6" << QString::fromLatin1(ui::kCommaGroupsThousands);
    }
    void billBoxStoresTheBillItShows()
    {
        QFETCH(QString, typed);
        QFETCH(QString, said);
        // Bill 16 must exist and belong to this supplier. If the point or comma were just dropped,
        // "1.6" would become 16 and the payment would go to a real bill without any error.
        bill(*m_db, 16, "XYZ DRUGS", 700);
        auto *w = open<payments>("payments");
        enterText(w->Combo1(0), "XYZ DRUGS");
        enter(w->medt1());
        QCOMPARE(focused(), static_cast<QWidget *>(w->Combo3()));
        w->Combo3()->clearEditText();
        m_msgs->clear();
        // Typed in one go, Enter with it, before the message is seen.
        ui::typeText(w->Combo3(), typed);
        ui::typeKey(w->Combo3(), Qt::Key_Return);
        // The message comes by posted events after the keys, so they are delivered here. By then
        // the box holds "1" and has the focus again, and the bill is looked up only by the Enter
        // that follows.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(w->Combo3()->currentText(), QString("1"));
        QCOMPARE(m_msgs->texts(), QStringList{said});
        QCOMPARE(focused(), static_cast<QWidget *>(w->Combo3()));
        enter(w->Combo3());
        QCOMPARE(w->Text2()->text(), QString("1030"));
        enter(w->remarks()->grid());
        enterText(w->Text1(0), "1000");
        enter(w->Combo1(1));
        w->cmd(1)->click();
        // Bill and amount are read as one string, so the amount of 1000 is tied to bill 1, whose
        // balance of 1030 was the one shown.
        QCOMPARE(m_db->scalar("select PurchaseBill || '/' || amount from payments where voucherno = 2").toString(),
                 QString("1/1000.0"));
        QCOMPARE(m_db->count("payments", "PurchaseBill = 16"), 0);
    }

    // The bill box shows what was typed: with the supplier's bills 40 to 46
    // listed, "4" typed stays bill 4 (never 40), and leaving the box with
    // Tab says there is no such bill.
    void billBoxKeepsWhatWasTyped()
    {
        m_db->addSupplier("MEDLINE");
        // All seven numbers begin with 4, so any completion of the typed "4" would land on an
        // existing bill. An editable QComboBox completes from its own list by default.
        for (int b = 40; b <= 46; ++b)
            bill(*m_db, b, "MEDLINE", 150, 0, 0, 150.0);
        auto *w = open<payments>("payments");
        enterText(w->Combo1(0), "MEDLINE");
        enter(w->medt1());
        QCOMPARE(focused(), static_cast<QWidget *>(w->Combo3()));
        QCOMPARE(w->Combo3()->count(), 7);
        w->Combo3()->clearEditText();
        m_msgs->clear();
        ui::typeText(w->Combo3(), "4");
        QCoreApplication::sendPostedEvents();
        QCOMPARE(w->Combo3()->currentText(), QString("4"));
        ui::typeKey(w->Combo3(), Qt::Key_Tab);
        QCOMPARE(m_msgs->texts(), QStringList{"Bill Number does not exist"});
        QCOMPARE(w->Combo3()->currentText(), QString("4"));
        // 150 is the figure of the listed bills. Seeing it here would mean that one of them had
        // been looked up in place of bill 4.
        QVERIFY(w->Text2()->text() != QLatin1String("150"));
    }

    void paymentRefusals()
    {
        auto *w = paymentUpToAmount("ABC PHARMA", "3");
        QCOMPARE(w->Text2()->text(), QString("500"));
        enter(w->remarks()->grid());
        enterText(w->Text1(0), "100");
        enter(w->Combo1(1));
        // Another supplier's bill typed into the bill box.
        w->Combo3()->setEditText("1");
        w->cmd(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("Bill Number does not exist"));
        w->Combo3()->setEditText("");
        w->cmd(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("Bill number is empty. Can not Save. Please Verify"));
        // Each round repairs the field refused before and spoils the next one, so every message
        // can be traced to a single bad value: bill, then amount, then date.
        w->Combo3()->setEditText("3");
        w->Text1(0)->setText("0");
        w->cmd(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("Paid Amount is Zero. Can not Save. Please Verify"));
        w->Text1(0)->setText("100");
        w->medt1()->setText("");
        w->cmd(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("Invalid date"));
        // The one payment is the row from init(), and no bill line is flagged, so a refused SAVE
        // leaves both tables as they were.
        QCOMPARE(m_db->count("payments"), 1);
        QCOMPARE(m_db->count("purgrid", "pflag = 'true'"), 0);
        // A supplier without bills.
        m_db->exec("insert into purmain (billno, supname) values (9, 'NEW CO')");
        m_db->exec("delete from purmain where billno = 9");
        enterText(w->Combo1(0), "NOBODY");
        QCOMPARE(m_msgs->lastText(), QString("No purchase done for this supplier.Please verify"));
        QCOMPARE(focused(), w->Combo1(0));
    }

    void billBoxLeftEmpty()
    {
        auto *w = paymentUpToAmount("XYZ DRUGS", "");
        // Leaving the bill box empty gives the message meant for a supplier without bills, even
        // though bill 1 is open, and returns to the supplier box.
        QCOMPARE(m_msgs->lastText(), QString("There is no bill's for this supplier"));
        QCOMPARE(focused(), w->Combo1(0));
        // Picking a bill afterwards takes amounts again.
        enter(w->Combo1(0));
        enter(w->medt1());
        enterText(w->Combo3(), "1");
        enter(w->remarks()->grid());
        enterText(w->Text1(0), "30");
        // The refusal leaves nothing behind that blocks the amount box: 1030 - 30 = 1000 is
        // computed on the first leave.
        QCOMPARE(w->Text2()->text(), QString("1000"));
    }

    // The purchase bill shows the window modally after a declined print,
    // handing nothing over: the bill is listed once its supplier is chosen.
    void purchaseBillHandOver()
    {
        bool listed = false;
        // A modal show() does not return until the window is closed, so the steps are queued
        // beforehand and run inside its event loop. Capturing the local by reference is sound
        // because this function is still waiting in show() when they run.
        QTimer::singleShot(0, this, [&] {
            auto *w = qobject_cast<payments *>(ui::forms().loaded("payments"));
            QVERIFY(w && w->isModal());
            QApplication::setActiveWindow(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            closePopups();
            QCOMPARE(w->Combo2()->text(), QString("2"));
            enterText(w->Combo1(0), "ABC PHARMA");
            listed = items(w->Combo3()) == QStringList({"3"});
            // Closing the window from within is what lets show() return. Without this click the
            // case would hang.
            w->cmd(3)->click();
        });
        QVERIFY(ui::forms().show("payments", ui::ShowMode::Modal));
        // The result is checked out here, so the case also fails if the queued steps stopped early
        // and never set it.
        QVERIFY(listed);
        QVERIFY(!ui::forms().isLoaded("payments"));
    }

    void emptyMastersCloseTheWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("payments") << "payments" << "supplier" << "No Supplier Introduced. Please Verify";
        QTest::newRow("receipt") << "receipt" << "customer" << "No Customer Introduced. Please Verify";
    }
    void emptyMastersCloseTheWindow()
    {
        QFETCH(QString, window);
        QFETCH(QString, table);
        QFETCH(QString, message);
        m_db->exec("delete from " + table);
        // With its master table empty the window refuses to open: form() gives null after one
        // critical message, so callers have to check the pointer.
        QVERIFY(!ui::forms().form(window));
        QCOMPARE(m_msgs->texts(), QStringList({message}));
        QCOMPARE(m_msgs->shown[0].title, QString("KELTO-TARVELHA"));
        QCOMPARE(m_msgs->shown[0].icon, ui::Icon::Critical);
    }

    // Shift+Tab steps back over the party box without its look-up.
    void shiftTabSkipsTheLookUp()
    {
        auto *p = open<payments>("payments");
        p->Combo1(0)->setFocus();
        ui::typeKey(p->Combo1(0), Qt::Key_Backtab, Qt::ShiftModifier);
        closePopups();
        QVERIFY(!p->Combo1(0)->hasFocus());
        // An empty total and an empty bill list show that no look-up ran, since choosing a
        // supplier fills both.
        QCOMPARE(p->grdamt()->text(), QString());
        QCOMPARE(p->Combo3()->count(), 0);
        // A single blank counts as an empty payment mode, and the focus stays in that box.
        p->Combo1(1)->setEditText(" ");
        enter(p->Combo1(1));
        QCOMPARE(m_msgs->lastText(), QString("The payment mode cannot be empty"));
        QCOMPARE(focused(), p->Combo1(1));
        p->unload();

        auto *r = open<receipt>("receipt");
        enterText(r->Combo4(), "Out-Patient");
        enter(r->medt(0));
        // A valid customer is put in on purpose: a look-up would succeed and fill the total and
        // the invoice list, so finding them empty proves that it was skipped.
        r->Combo1(0)->setEditText("RAVI (O) 1");
        ui::typeKey(r->Combo1(0), Qt::Key_Backtab, Qt::ShiftModifier);
        closePopups();
        QCOMPARE(r->grdamt()->text(), QString());
        QCOMPARE(r->Combo1(2)->count(), 0);
    }

    void remarkLineKeys()
    {
        auto *w = open<payments>("payments");
        RemarkLines *r = w->remarks();
        enterText(w->Combo1(0), "XYZ DRUGS");
        r->grid()->setCurrent(1, 0);
        QCOMPARE(focused(), r->editor());
        // Up moves from row 1 to row 0, and a second press stays there instead of wrapping round
        // or leaving the grid.
        ui::typeKey(r->editor(), Qt::Key_Up);
        QCOMPARE(r->grid()->row(), 0);
        ui::typeKey(r->editor(), Qt::Key_Up);
        QCOMPARE(r->grid()->row(), 0);
        // Down drops what was typed on the line.
        r->editor()->setText("lost");
        ui::typeKey(r->editor(), Qt::Key_Down);
        QCOMPARE(r->grid()->textMatrix(0, 0), QString());
        remark(r, "two");
        remark(r, "three");
        // In the payment voucher Enter on the last line leaves the editor there.
        QCOMPARE(r->grid()->row(), 2);
        QCOMPARE(focused(), r->editor());
        ui::typeKey(r->editor(), Qt::Key_Down);
        QCOMPARE(r->grid()->row(), 2);
        // The empty first line is kept in the result, so the position in the list remains the line
        // number of the remark.
        QCOMPARE(r->readLines(), QStringList({"", "Two", "Three"}));
        // While the flag reads NO, moving the cell does not move the editor.
        r->grid()->setCurrent(0, 0);
        const QPoint at = r->editor()->pos();
        // The flag belongs to the session and outlives the window, so it is set back to YES at the
        // end. Otherwise editors opened later in the same run would stay where they are.
        session::gridEditFlag() = "NO";
        r->grid()->setCurrent(1, 0);
        QCOMPARE(r->editor()->pos(), at);
        session::gridEditFlag() = "YES";
    }
};

QTEST_MAIN(tst_vouchers)
#include "tst_vouchers.moc"
