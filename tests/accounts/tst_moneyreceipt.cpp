// The money receipt as the counter staff drive it, and as the sale hands an
// invoice over to it.

#include <QFile>
#include <QtTest>

#include "accounts/accountskit.h"
#include "accounts/frmmoneyreceipt.h"
#include "accounts/register_accounts.h"
#include "accounts/windowkit.h"
#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "platform/docwindow.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"

using namespace accounts;
using namespace accountstest;

// Drives the money receipt window box by box and checks what it shows, which messages it gives and
// what it writes to the receipt and customer tables. Every case starts on a fresh temporary
// database holding one customer with two open invoices, with scripted message answers and recorded
// print launches. A case that saves walks the boxes in the order invoice, date, discount, amount,
// mode before it presses SAVE, because leaving one box fills or enables what the next step relies
// on. Windows are unloaded before the recorders and the database are dropped.
class tst_moneyreceipt : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    std::unique_ptr<ui::ScriptedMessages> m_msgs;
    std::unique_ptr<printing::RecordedLaunches> m_launches;
    // A QPointer goes null by itself when the window is destroyed in cleanup(), so no dangling
    // pointer is carried into the next case.
    QPointer<Frmmoneyreceipt> w;

    // Opens the window as the sale does: the invoice written into the box first.
    void openWith(const QString &seriesNo)
    {
        auto *f = ui::forms().form("Frmmoneyreceipt");
        // The call goes by name through the meta-object system, so setInvoice must stay invokable
        // under exactly this name with one QString; otherwise invokeMethod returns false and the
        // check fails. It has to come before open(), since the cases expect the invoice to be in
        // the box once the window is shown.
        QVERIFY(QMetaObject::invokeMethod(f, "setInvoice", Q_ARG(QString, seriesNo)));
        w = open<Frmmoneyreceipt>("Frmmoneyreceipt");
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
        // A1 owes 950 (1000 less 50) and A2 owes 200. The balances expected in the cases below are
        // worked out from these two figures.
        invoice(*m_db, 1, "A1", "RAVI (O) 1", "Out-Patient", 1000, 50);
        invoice(*m_db, 2, "A2", "RAVI (O) 1", "Out-Patient", 200);
    }
    void cleanup()
    {
        // The windows go first, while the database and the recorders they may still use exist.
        // Unloading can leave objects waiting for deleteLater, and no event loop runs here to
        // delete them, so the deferred deletes are sent by hand.
        ui::forms().unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_launches.reset();
        m_msgs.reset();
        m_db.reset();
    }

    void handedOverInvoiceIsSettledWithADiscount()
    {
        // The leading blank and the small letter are deliberate: the receipt row checked further
        // down must hold the invoice number as "A1".
        openWith(" a1");
        QCOMPARE(w->windowTitle(), QString("Money Receipt"));
        QCOMPARE(w->Combo2()->text(), QString("1"));
        QVERIFY(!w->Combo2()->isEnabled());
        QVERIFY(!w->cmd(1)->isEnabled());
        QVERIFY(!w->cmd(2)->isEnabled());
        QCOMPARE(w->Combo1(1)->currentText(), QString("Cash"));
        QCOMPARE(w->medt(0)->displayText(), util::dmy(QDate::currentDate()));
        QCOMPARE(focused(), w->Combo1(2));
        // Leaving the invoice box does the look-up: customer, customer type and balance are empty
        // until then.
        enter(w->Combo1(2));
        QCOMPARE(w->Text4(0)->text(), QString("RAVI (O) 1"));
        QCOMPARE(w->Text4(1)->text(), QString("Out-Patient"));
        QCOMPARE(w->Text2()->text(), QString("950.00"));
        QCOMPARE(focused(), w->medt(0));
        enter(w->medt(0));
        // The discount does not move the balance shown. Only the amount does: 950 - 900 = 50,
        // although the discount of 50 settles the rest. The same 50.00 is stored in the bal
        // column.
        enterText(w->Text3(), "50");
        QCOMPARE(w->Text2()->text(), QString("950.00"));
        enterText(w->Text1(0), "900");
        QCOMPARE(w->Text2()->text(), QString("50.00"));
        enter(w->Combo1(1));
        QVERIFY(w->cmd(1)->isEnabled());
        QCOMPARE(focused(), w->cmd(1));
        // The answer must be queued before the click, because the question is asked while click()
        // is still running. With No, the receipt is saved but nothing is launched.
        m_msgs->answer({ui::Answer::No});
        w->cmd(1)->click();
        QCOMPARE(m_msgs->texts(), QStringList({"Do you want to recepit PRINT?", "Record is saved "}));
        QCOMPARE(m_msgs->shown[0].title, QString("Assitance-Tarvela"));
        QCOMPARE(m_msgs->shown[1].title, QString("KELTO-TARVELHA"));
        QVERIFY(m_launches->launches.isEmpty());
        QSqlQuery q = db::exec("select voucherno, logger, recdate, bal, cusname, custype, invno, mode, amount, discount, "
                               "rem1, mtd, chno, chdt from receipt");
        QVERIFY(q.next());
        // The twelve values match the first twelve columns of the select by position, so the two
        // lists must be changed together. They are compared as strings, which lets numbers, dates
        // and text share one loop. Columns 12 and 13, the cheque number and date, stay null for
        // cash.
        const QVariantList expected{1, "clerk", util::isoDate(QDate::currentDate()), "50.00", "RAVI (O) 1",
                                    "Out-Patient", "A1", "Cash", 900, 50, "0", util::mtd(QDate::currentDate())};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(q.value(i).toString(), expected[i].toString());
        QVERIFY(q.value(12).isNull() && q.value(13).isNull());
        // The customer is credited with the amount and the discount together: 900 + 50 = 950.
        QCOMPARE(m_db->scalar("select paymts from customer").toDouble(), 950.0);
        // Ready for the next receipt.
        QCOMPARE(w->Combo2()->text(), QString("2"));
        QCOMPARE(w->Combo1(2)->currentText(), QString());
        QCOMPARE(w->Text4(0)->text(), QString());
        QCOMPARE(w->Combo1(1)->currentText(), QString("Cash"));
        QVERIFY(!w->cmd(1)->isEnabled());
        QCOMPARE(focused(), w->Combo1(2));
    }

    // A comma that groups no thousands is refused with its message and cut
    // away with what follows it, so the receipt stores the amount the box
    // shows: "1,50" is never 150 (nor a text receipt of ONE HUNDRED AND
    // FIFTY), and a figure grouped in thousands is stored whole.
    void typedAmountIsStoredAsShown_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("said");
        QTest::addColumn<double>("stored");
        QTest::newRow("two of three") << "1,50" << "1" << true << 1.0;
        QTest::newRow("groups of two") << "12,34" << "12" << true << 12.0;
        QTest::newRow("then a point") << "1,5.50" << "1" << true << 1.0;
        // This row leaves an amount of zero, so it checks the box and its message but never
        // reaches SAVE.
        QTest::newRow("a half the other way") << "0,5" << "0" << true << 0.0;
        QTest::newRow("thousands") << "1,000" << "1000" << false << 1000.0;
    }
    void typedAmountIsStoredAsShown()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, said);
        QFETCH(double, stored);
        // A larger invoice is needed here: the "1,000" row would exceed the 950 owed on A1 and be
        // held at the amount box.
        invoice(*m_db, 3, "A3", "RAVI (O) 1", "Out-Patient", 5000);
        openWith("A3");
        enter(w->Combo1(2));
        enter(w->medt(0));
        enterText(w->Text3(), "0");
        QCOMPARE(focused(), static_cast<QWidget *>(w->Text1(0)));
        w->Text1(0)->clear();
        // Messages from the steps before are dropped, so that the comparison below sees just what
        // the typing caused.
        m_msgs->clear();
        ui::typeText(w->Text1(0), typed);
        ui::typeKey(w->Text1(0), Qt::Key_Return);
        // Enter follows the text at once, and the refusal message arrives through posted events,
        // so these are delivered before the box and the messages are read.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(w->Text1(0)->text(), shown);
        QCOMPARE(m_msgs->texts(),
                 said ? QStringList{QLatin1String(ui::kCommaGroupsThousands)} : QStringList());
        // After a refusal the box still has to be left, now with the shortened figure, so a second
        // Enter is sent.
        if (said)
            enter(w->Text1(0));
        if (stored == 0.0)
            return; // no receipt of nothing
        enter(w->Combo1(1));
        m_msgs->answer({ui::Answer::No});
        w->cmd(1)->click();
        QCOMPARE(m_db->scalar("select amount from receipt").toDouble(), stored);
    }

    void chequeReceiptIsPrinted()
    {
        openWith("A2");
        enter(w->Combo1(2));
        enter(w->medt(0));
        // Leaving the discount box without typing fills in "0".
        enter(w->Text3());
        QCOMPARE(w->Text3()->text(), QString("0"));
        enterText(w->Text1(0), "200");
        // The mode has to be chosen before its box is left: it is the leave that enables the
        // cheque date and moves on to the cheque number instead of to SAVE.
        w->Combo1(1)->setCurrentText("Cheque");
        enter(w->Combo1(1));
        QCOMPARE(focused(), w->Text1(1));
        QVERIFY(w->medt(1)->isEnabled());
        enterText(w->Text1(1), "SBI 445");
        // No answer is scripted this time, and the receipt is printed: one launch is recorded and
        // the text file is read back from disk.
        w->cmd(1)->click();
        QCOMPARE(m_msgs->texts(), QStringList({"Do you want to recepit PRINT?", "Record is saved "}));
        QCOMPARE(m_db->scalar("select chno from receipt").toString(), QString("SBI 445"));
        QCOMPARE(m_db->scalar("select chdt from receipt").toString(), util::isoDate(QDate::currentDate()));
        QCOMPARE(m_launches->launches.size(), 1);
        QFile f(printing::receiptFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains("M/s RAVI (O) 1"));
        QVERIFY(text.contains("Cheque SBI 445 " + util::dmy(QDate::currentDate())));
        QVERIFY(text.contains("Rs.200.00"));
    }

    void invoiceBoxChecks()
    {
        openWith("");
        enter(w->Combo1(2));
        // A refused number keeps the focus in the invoice box, for an empty box as well as for an
        // unknown number such as Z9.
        QCOMPARE(m_msgs->lastText(), QString("Invoice number cannot be empty"));
        QCOMPARE(focused(), w->Combo1(2));
        enterText(w->Combo1(2), "Z9");
        QCOMPARE(m_msgs->lastText(), QString("Invoice number cannot be Matched"));
        QCOMPARE(m_msgs->shown.last().title, QString("KELTO-TARVELA"));
        QCOMPARE(focused(), w->Combo1(2));
        // F1 adds every number, newest first, again at every press.
        ui::typeKey(w->Combo1(2), Qt::Key_F1);
        ui::typeKey(w->Combo1(2), Qt::Key_F1);
        QStringList items;
        for (int i = 0; i < w->Combo1(2)->count(); ++i)
            items << w->Combo1(2)->itemText(i);
        // The list is compared whole, duplicates and order included. As A2 stands in it twice, the
        // text alone could not tell which entry is chosen, hence the check of the index.
        QCOMPARE(items, QStringList({"A2", "A1", "A2", "A1"}));
        // The first press chose the newest; the second kept that choice.
        QCOMPARE(w->Combo1(2)->currentIndex(), 2);
        QCOMPARE(w->Combo1(2)->currentText(), QString("A2"));
    }

    void amountAboveTheBalanceIsNotTaken()
    {
        openWith("A2");
        enter(w->Combo1(2));
        enter(w->medt(0));
        enter(w->Text3());
        m_msgs->clear();
        // 250 is more than the 200 owed: the focus stays in the amount box, and at this point no
        // message is given.
        enterText(w->Text1(0), "250");
        QCOMPARE(focused(), w->Text1(0));
        QVERIFY(m_msgs->shown.isEmpty());
        // SAVE checks again: an amount changed and saved by the mouse is refused.
        w->Text1(0)->setText("150");
        enter(w->Text1(0));
        enter(w->Combo1(1));
        // setText() changes the amount without leaving the box, so the check made on leaving is
        // passed by and SAVE has to catch it. The refusal must come before anything is written: no
        // receipt row, and no payment on the customer.
        w->Text1(0)->setText("250");
        w->cmd(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("The receipt amount should not be greater than the balance"));
        QCOMPARE(m_db->count("receipt"), 0);
        QCOMPARE(m_db->scalar("select paymts from customer").toDouble(), 0.0);
        QVERIFY(w->cmd(1)->isEnabled());
    }

    void settledInvoiceIsClosed()
    {
        // The row goes in before the window opens, because the next voucher number is already
        // shown at opening: 1 is taken, so the window offers 2. It also pays A2 in full, 200 - 200
        // = 0.
        m_db->exec("insert into receipt (voucherno, invno, amount) values (1, 'A2', 200)");
        openWith("A2");
        QCOMPARE(w->Combo2()->text(), QString("2"));
        enter(w->Combo1(2));
        QCOMPARE(w->Text2()->text(), QString("0.00"));
        enter(w->medt(0));
        enter(w->Text3());
        enterText(w->Text1(0), "5");
        QCOMPARE(focused(), w->Text1(0));
        enterText(w->Text1(0), "0");
        QCOMPARE(m_msgs->lastText(), QString("The Account for the invoice Number A2 is closed"));
        // The zero amount leaves SAVE disabled, but leaving the mode box enables it again, so SAVE
        // itself has to refuse a zero amount. The count stays at the one row inserted above.
        QVERIFY(!w->cmd(1)->isEnabled());
        enter(w->Combo1(1));
        QVERIFY(w->cmd(1)->isEnabled());
        w->cmd(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("Receipt Amount is Zero. Can not Save. Please Verfiy"));
        QCOMPARE(m_msgs->shown.last().title, QString("KETLO-TARVELHA"));
        QCOMPARE(m_db->count("receipt"), 1);
    }

    // An amount typed with a letter among its digits ("5O0", a letter O)
    // keeps only its digits: 50 is stored, never the 5 before the letter.
    void amountTakesFiguresOnly()
    {
        openWith("A1");
        enter(w->Combo1(2));
        enter(w->medt(0));
        enterText(w->Text3(), "0");
        w->Text1(0)->clear();
        // The characters are typed one by one rather than set, as QLineEdit::setText() would go
        // round the filtering of typed input. The letter drops out, 50 remains, and the balance
        // becomes 950 - 50 = 900.
        ui::typeText(w->Text1(0), "5O0");
        enter(w->Text1(0));
        QCOMPARE(w->Text2()->text(), QString("900.00"));
        enter(w->Combo1(1));
        m_msgs->answer({ui::Answer::No});
        w->cmd(1)->click();
        QCOMPARE(m_db->scalar("select amount from receipt where invno = 'A1'").toDouble(), 50.0);
    }

    void numberTakenMeanwhileIsBusy()
    {
        openWith("A2");
        enter(w->Combo1(2));
        enter(w->medt(0));
        enter(w->Text3());
        enterText(w->Text1(0), "20");
        enter(w->Combo1(1));
        // The trigger takes number 1 in the very moment the clerk's row is inserted, so that row
        // collides with it. The failed statement undoes the trigger's row too, which is why the
        // table is empty afterwards. The when clause does not match the row of 'other', so the
        // trigger does not fire on its own insert.
        m_db->exec("create trigger steal before insert on receipt when new.logger = 'clerk' and new.voucherno = 1 "
                   "begin insert into receipt (voucherno, logger) values (1, 'other'); end");
        w->cmd(1)->click();
        // The print question is missing from the list: it is asked once the row has gone in. What
        // was typed stays in the boxes, so the clerk can press SAVE again.
        QCOMPARE(m_msgs->texts(), QStringList({"Busy! Try again"}));
        QCOMPARE(m_msgs->shown.last().icon, ui::Icon::None);
        QCOMPARE(m_db->count("receipt"), 0);
        QCOMPARE(w->Text1(0)->text(), QString("20"));
        QVERIFY(w->cmd(1)->isEnabled());
        // Another workstation's receipt is in now: the next SAVE takes the number after it.
        m_db->exec("drop trigger steal");
        m_db->exec("insert into receipt (voucherno, logger) values (1, 'other')");
        m_msgs->answer({ui::Answer::No});
        w->cmd(1)->click();
        // The window still showed number 1, so the number must be taken afresh at each SAVE.
        QCOMPARE(m_db->scalar("select voucherno from receipt where logger = 'clerk'").toInt(), 2);
    }
};

// QTEST_MAIN supplies main(). The .moc include after it is needed because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(tst_moneyreceipt)
#include "tst_moneyreceipt.moc"
