// The accounts without windows: invoice and bill balances, the saves with
// their refusals, numbered entries, the petty-cash list and the text receipt.

#include <QFile>
#include <QThread>
#include <QtTest>

#include "accounts/accountscore.h"
#include "accounts/accountskit.h"
#include "accounts/textreceipt.h"
#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/waitprobe.h"
#include "platform/printing.h"
#include "platform/session.h"

using namespace accounts;

// Each private slot is one test, and a slot ending in _data supplies the rows for the slot of the
// same name. The tests call the account functions on the shared connection unless they pass one of
// their own, then read the tables back with plain SQL, so a wrong stored value shows even when the
// function reports success.
class tst_accountscore : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;

    // A receipt that passes every check as long as the invoice is A1 and the amount fits. The
    // customer is A1's owner: a voucher for A2 needs cusname and custype changed, while a money
    // receipt takes both from the invoice and ignores what stands here.
    ReceiptEntry receiptFor(const QString &inv, double amount, double discount = 0)
    {
        ReceiptEntry e;
        e.logger = "clerk";
        e.date = "05/03/2024";
        e.bal = "0.00";
        e.cusname = "RAVI (O) 1";
        e.custype = "Out-Patient";
        e.invno = inv;
        e.mode = "Cash";
        e.amount = amount;
        e.discount = discount;
        e.rem1 = "First";
        return e;
    }
    // A cash payment to the one supplier init() adds. The bill itself is not created here: a test
    // has to call accountstest::bill() with the same number first, or the save is refused.
    PaymentEntry paymentFor(qint64 billno, double amount)
    {
        PaymentEntry e;
        e.logger = "clerk";
        e.billno = billno;
        e.date = "06/03/2024";
        e.supname = "XYZ DRUGS";
        e.mode = "Cash";
        e.amount = amount;
        return e;
    }
    int rows(const QString &table) { return m_db->count(table); }

private Q_SLOTS:
    // Runs before every test and every data row, so numbering starts at 1 each time. The figures
    // the tests rely on are A1 with a net of 1000 - 50 = 950, A2 with a net of 300, and a supplier
    // who starts with a balance of 100.
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addCustomer("RAVI (O) 1", 1, "Out-Patient");
        m_db->addCustomer("SITA (I) 2", 2, "In-Patient");
        m_db->addSupplier("XYZ DRUGS", 100);
        accountstest::invoice(*m_db, 1, "A1", "RAVI (O) 1", "Out-Patient", 1000, 50);
        accountstest::invoice(*m_db, 2, "A2", "SITA (I) 2", "In-Patient", 300);
    }
    // Drops the database before the next init(). Without this, the assignment there would create
    // the new database while the old one was still alive.
    void cleanup() { m_db.reset(); }

    // ------------------------------------------------------------ invoices

    void invoiceBalanceByEachRule()
    {
        // Without receipts or returns both rules give the net, 1000 - 50 = 950. The second call
        // also shows that a leading blank and lower case still find A1.
        QCOMPARE(invoiceBalance("A1", ReceiptRule::Voucher), 950.0);
        QCOMPARE(invoiceBalance(" a1", ReceiptRule::MoneyReceipt), 950.0);
        // A money receipt with a discount, a voucher without, a returned line with tax.
        m_db->exec("insert into receipt (voucherno, invno, amount, discount) values (1, 'A1', 100, 10)");
        m_db->exec("insert into receipt (voucherno, invno, amount) values (2, 'A1', 200)");
        m_db->exec("insert into saleretgrid (billno, amount, taxamt) values ('A1', 40, 5)");
        // The voucher rule takes off the amounts, 100 + 200 = 300, and leaves out the discount of
        // 10. The returned line counts with its 40, without its tax of 5, which gives 610.
        QCOMPARE(invoiceBalance("A1", ReceiptRule::Voucher), 950.0 - 300 - 40);
        // The money receipt rule adds the discount to the amounts, 100 + 10 + 200 = 310, so the
        // same rows leave 600.
        QCOMPARE(invoiceBalance("A1", ReceiptRule::MoneyReceipt), 950.0 - 310 - 40);
        // An unknown invoice gives 0 rather than an error, so a balance of 0 does not tell a
        // caller that the invoice exists.
        QCOMPARE(invoiceBalance("Z9", ReceiptRule::Voucher), 0.0);
    }

    void customerLists()
    {
        m_db->addCustomer("3 BEDS (O) 3", 3, "Out-Patient");
        m_db->addCustomer("ZERO (O) 4", 4, "Out-Patient");
        // The expected order is by text, with digits before letters, not the order in which the
        // customers were added.
        QCOMPARE(customerNames(), QStringList({"3 BEDS (O) 3", "RAVI (O) 1", "SITA (I) 2", "ZERO (O) 4"}));
        // SITA owes 300 but is an In-Patient, and the two customers added above have no invoice,
        // so RAVI alone is left.
        QCOMPARE(customersOwing("Out-Patient"), QStringList({"RAVI (O) 1"}));
        accountstest::invoice(*m_db, 3, "A3", "RAVI (O) 1", "Out-Patient", 10);
        QCOMPARE(invoicesOf("RAVI (O) 1", "Out-Patient"), QStringList({"A1", "A3"}));
        QCOMPARE(seriesNumbers().toStringList(), QStringList({"A1", "A2", "A3"}));
    }

    // ------------------------------------------------------------ bills

    void billRules_data()
    {
        // A net (ntotamt) of 0 or null means the amount is worked out from the other columns.
        // Payments, when there are any, are inserted straight into the table, so a row can also
        // describe a bill paid beyond its total, which savePayment() would refuse.
        QTest::addColumn<QVariant>("ntotamt");
        QTest::addColumn<double>("totamt");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QList<double>>("payments");
        QTest::addColumn<double>("balance");
        QTest::addColumn<bool>("owing");
        using L = QList<double>;
        // The formula is total plus tax percent less discount: 1000 + 50 - 20 = 1030.
        QTest::newRow("unpaid, formula") << QVariant(0.0) << 1000.0 << 5.0 << 20.0 << L{} << 1030.0 << true;
        // As long as nothing is paid the paise stay in the balance; rounding to whole rupees
        // starts with the first payment, as the row with 234.56 paid shows.
        QTest::newRow("unpaid, net unrounded") << QVariant(1234.56) << 1000.0 << 0.0 << 0.0 << L{} << 1234.56 << true;
        QTest::newRow("unpaid, net empty") << QVariant() << 1000.0 << 0.0 << 0.0 << L{} << 1000.0 << true;
        // With a payment the net is rounded first and the payment taken off after: 1234.56 becomes
        // 1235, less 234.56 leaves 1000.44. Rounding the difference instead would give 1000.
        QTest::newRow("net rounded less paid") << QVariant(1234.56) << 0.0 << 0.0 << 0.0 << L{234.56} << 1000.44
                                               << true;
        // 5000.4 rounds to 5000, so a payment of 5000 settles the bill and the 0.4 is not owed.
        QTest::newRow("5000.4 paid 5000") << QVariant(0.0) << 5000.4 << 0.0 << 0.0 << L{5000} << 0.0 << false;
        // An overpaid bill has a negative balance and still counts as owing, so the test for owing
        // is "not zero", not "above zero".
        QTest::newRow("2000 paid 2500") << QVariant(0.0) << 2000.0 << 0.0 << 0.0 << L{2000, 500} << -500.0 << true;
        // An exact half goes to the even number: 1000.5 becomes 1000, which 1000 settles, while
        // 1001.5 in the next row becomes 1002 and leaves 1 after 1001.
        QTest::newRow("half to even down") << QVariant(0.0) << 1000.5 << 0.0 << 0.0 << L{1000} << 0.0 << false;
        QTest::newRow("half to even up") << QVariant(0.0) << 1001.5 << 0.0 << 0.0 << L{1001} << 1.0 << true;
        QTest::newRow("net with VAT fully paid") << QVariant(1105.0) << 1000.0 << 0.0 << 0.0 << L{1105} << 0.0
                                                 << false;
    }
    void billRules()
    {
        QFETCH(QVariant, ntotamt);
        QFETCH(double, totamt);
        QFETCH(double, tax);
        QFETCH(double, discount);
        QFETCH(QList<double>, payments);
        QFETCH(double, balance);
        QFETCH(bool, owing);
        accountstest::bill(*m_db, 7, "XYZ DRUGS", totamt, tax, discount, ntotamt);
        for (double p : payments)
            accountstest::paid(*m_db, 7, p);
        const auto row = findBill(7);
        QVERIFY(row);
        QCOMPARE(billBalance(*row, paymentsOn(7)), balance);
        QCOMPARE(billOwing(*row, paymentsOn(7)), owing);
        // Starts as the opposite of what is expected, so the check below proves billsOwing() set
        // it. It reports that the supplier has bills at all, and so is true even in the rows where
        // nothing is owed.
        bool any = false;
        QCOMPARE(billsOwing("XYZ DRUGS", &any).contains(7), owing);
        QVERIFY(any);
    }

    void suppliersAndNumbers()
    {
        // With no rows to take a maximum from, both tables start at 1.
        QCOMPARE(nextVoucherNumber("payments"), 1);
        QCOMPARE(nextVoucherNumber("receipt"), 1);
        m_db->addSupplier("ABC PHARMA");
        accountstest::bill(*m_db, 1, "XYZ DRUGS", 10);
        accountstest::bill(*m_db, 2, "ABC PHARMA", 10);
        QCOMPARE(billSuppliers(true), QStringList({"ABC PHARMA", "XYZ DRUGS"}));
        // The supplier's starting 100 plus the bill of 10.
        QCOMPARE(*supplierBalance("XYZ DRUGS"), 110.0);
        // An unknown supplier has no balance at all, which callers can tell apart from a balance
        // of 0.
        QVERIFY(!supplierBalance("NOBODY"));
        bool any = true;
        QVERIFY(billsOwing("NOBODY", &any).isEmpty());
        QVERIFY(!any);
        // A supplier named in another case is the same supplier.
        accountstest::bill(*m_db, 3, "xyz drugs", 10);
        for (bool sorted : {true, false}) {
            // Which spelling stands for the supplier, and the order of the unsorted list, are left
            // open: the names are upper-cased and sorted before comparing. Listing both spellings
            // would give three entries and fail.
            QStringList names = billSuppliers(sorted);
            for (QString &n : names)
                n = n.toUpper();
            names.sort();
            QCOMPARE(names, QStringList({"ABC PHARMA", "XYZ DRUGS"}));
        }
    }

    // ------------------------------------------------------------ receipts

    void voucherReceiptRows()
    {
        // Typed with a blank and in lower case; the row below must hold the invoice's own
        // spelling, "A1".
        ReceiptEntry e = receiptFor(" a1", 400);
        e.bal = "550.00";
        e.mode = "Cheque";
        e.chno = "Chq 12";
        e.chdt = "01/03/2024";
        const SaveResult r = saveReceipt(e, ReceiptRule::Voucher);
        QCOMPARE(r.status, SaveResult::Saved);
        QCOMPARE(r.number, 1);
        QSqlQuery q = db::exec("select voucherno, logger, recdate, bal, cusname, custype, invno, mode, amount, discount, "
                               "rem1, rem2, rem3, mtd, chno, chdt from receipt");
        QVERIFY(q.next());
        // Dates go in as dd/mm/yyyy and are stored as yyyy-mm-dd, and mtd is the receipt date as
        // the number yyyymmdd. The balance text is stored as the entry gives it.
        const QVariantList expected{1, "clerk", "2024-03-05", "550.00", "RAVI (O) 1", "Out-Patient", "A1", "Cheque",
                                    400.0, 0.0, "First", "", "", 20240305, "Chq 12", "2024-03-01"};
        // Values are compared as text, so the column type a driver reports does not matter. A null
        // also reads as empty text here, which is why the empty remark is checked for null
        // separately.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(q.value(i).toString(), expected[i].toString());
        // An empty remark line is the empty text.
        QVERIFY(!m_db->scalar("select rem2 from receipt").isNull());
        QCOMPARE(m_db->scalar("select paymts from customer where cusname = 'RAVI (O) 1'").toDouble(), 400.0);
        // A cash receipt writes no cheque columns.
        QCOMPARE(saveReceipt(receiptFor("A1", 50), ReceiptRule::Voucher).number, 2);
        // Null rather than empty text: the entry's mode is Cash, so the cheque columns are left
        // out of the row.
        QVERIFY(m_db->scalar("select chno from receipt where voucherno = 2").isNull());
        QVERIFY(m_db->scalar("select chdt from receipt where voucherno = 2").isNull());
    }

    void moneyReceiptTakesTheInvoicesCustomerAndDiscount()
    {
        // The names are cleared below, so the customer found in the row can come from nowhere but
        // invoice A2.
        ReceiptEntry e = receiptFor("a2", 250, 50);
        e.cusname.clear();
        e.custype.clear();
        QCOMPARE(saveReceipt(e, ReceiptRule::MoneyReceipt).status, SaveResult::Saved);
        QSqlQuery q = db::exec("select cusname, custype, invno, amount, discount, rem1, rem2, rem3 from receipt");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("SITA (I) 2"));
        QCOMPARE(q.value(1).toString(), QString("In-Patient"));
        QCOMPARE(q.value(2).toString(), QString("A2"));
        QCOMPARE(q.value(3).toDouble(), 250.0);
        QCOMPARE(q.value(4).toDouble(), 50.0);
        // The entry carries "First" as its remark, yet a money receipt stores the text "0" in the
        // remark columns.
        QCOMPARE(q.value(5).toString(), QString("0"));
        QCOMPARE(q.value(7).toString(), QString("0"));
        // The customer's running total rises by amount and discount together, 250 + 50 = 300.
        // Raising it by the amount alone would leave the total 50 short of what the invoice counts
        // as settled.
        QCOMPARE(m_db->scalar("select paymts from customer where cusname = 'SITA (I) 2'").toDouble(), 300.0);
        QCOMPARE(invoiceBalance("A2", ReceiptRule::MoneyReceipt), 0.0);
    }

    void receiptRefusals_data()
    {
        // Each row spoils one thing in an otherwise valid receipt for A1. field names the text to
        // replace with value; an empty field leaves the texts alone, and the row then tests amount
        // and discount.
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("message");
        const QString zero = "Receipt Amount is Zero. Can not Save. Please Verfiy";
        const QString above = "The receipt amount should not be greater than the balance";
        const int v = int(ReceiptRule::Voucher), m = int(ReceiptRule::MoneyReceipt);
        QTest::newRow("zero") << v << "" << "" << 0.0 << 0.0 << zero;
        QTest::newRow("negative") << m << "" << "" << -5.0 << 0.0 << zero;
        QTest::newRow("negative discount") << m << "" << "" << 5.0 << -1.0 << "The discount cannot be less than 0";
        QTest::newRow("blank date") << v << "date" << "  /  /    " << 5.0 << 0.0 << "Invalid date";
        // Well formed but not a day of the calendar, so checking the pattern of digits alone would
        // let it through.
        QTest::newRow("bad date") << m << "date" << "31/02/2024" << 5.0 << 0.0 << "Invalid date";
        QTest::newRow("bad cheque date") << v << "chdt" << "99/99/2024" << 5.0 << 0.0 << "Invalid date";
        QTest::newRow("no invoice") << v << "invno" << " " << 5.0 << 0.0 << "Invoice number cannot be empty";
        QTest::newRow("unknown invoice") << m << "invno" << "Z9" << 5.0 << 0.0 << "Invoice number cannot be Matched";
        // A2 exists but belongs to SITA while the entry names RAVI. The rule is Voucher because a
        // money receipt does not use the entry's customer.
        QTest::newRow("another's invoice") << v << "invno" << "A2" << 5.0 << 0.0
                                           << "Invoice number cannot be Matched";
        QTest::newRow("type changed after the lookup") << v << "custype" << "VOSK" << 5.0 << 0.0
                                          << "Invoice number cannot be Matched";
        // One paisa above the net of 950. In the next row neither figure is too large alone, but
        // 900 + 60 = 960 is.
        QTest::newRow("above owed") << v << "" << "" << 950.01 << 0.0 << above;
        QTest::newRow("above owed with discount") << m << "" << "" << 900.0 << 60.0 << above;
    }
    void receiptRefusals()
    {
        QFETCH(int, rule);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(double, amount);
        QFETCH(double, discount);
        QFETCH(QString, message);
        ReceiptEntry e = receiptFor("A1", amount, discount);
        // Every row is a cheque with a valid date, so that the bad cheque date is looked at in its
        // own row and the other rows are not refused because of it.
        e.mode = "Cheque";
        e.chdt = "01/03/2024";
        if (field == "date")
            e.date = value;
        else if (field == "chdt")
            e.chdt = value;
        else if (field == "invno")
            e.invno = value;
        else if (field == "custype")
            e.custype = value;
        const SaveResult r = saveReceipt(e, ReceiptRule(rule));
        QCOMPARE(r.status, SaveResult::Refused);
        QCOMPARE(r.text, message);
        QCOMPARE(rows("receipt"), 0);
        // Summed over all customers, so a refusal that had raised the total of the wrong customer
        // would show as well.
        QCOMPARE(m_db->scalar("select sum(paymts) from customer").toDouble(), 0.0);
    }

    void customerRowMissingRefusesTheMoneyReceipt()
    {
        // The invoice now names a customer without a row, so there is no running total the receipt
        // could be added to. The save has to refuse instead of storing a receipt that no
        // customer's total includes.
        m_db->exec("update salemain set cusname = 'GONE' where seriesno = 'A2'");
        const SaveResult r = saveReceipt(receiptFor("A2", 10), ReceiptRule::MoneyReceipt);
        QCOMPARE(r.text, QString("The Customer name does not exist"));
        QCOMPARE(rows("receipt"), 0);
    }

    void amountEqualToWhatIsOwedIsTaken()
    {
        // The limit is inclusive: 900 + 50 is exactly the net of 950. After it not even 0.01 is
        // taken.
        QCOMPARE(saveReceipt(receiptFor("A1", 900, 50), ReceiptRule::MoneyReceipt).status, SaveResult::Saved);
        QCOMPARE(invoiceBalance("A1", ReceiptRule::MoneyReceipt), 0.0);
        QCOMPARE(saveReceipt(receiptFor("A1", 0.01), ReceiptRule::MoneyReceipt).status, SaveResult::Refused);
    }

    // What an invoice can take, whichever window wrote its earlier receipts:
    // their amounts and discounts together never go above its net. Each
    // window still shows the balance by its own rule.
    void receiptsAndDiscountsStayWithinTheNet_data()
    {
        // Each row saves a first receipt, tries a second that is too large, then one that just
        // fits. The first amount, the first discount and takenAmount add up to 950 in each row.
        QTest::addColumn<int>("firstRule");
        QTest::addColumn<double>("firstAmount");
        QTest::addColumn<double>("firstDiscount");
        QTest::addColumn<int>("secondRule");
        QTest::addColumn<double>("refusedAmount");
        QTest::addColumn<double>("takenAmount");
        const int v = int(ReceiptRule::Voucher), m = int(ReceiptRule::MoneyReceipt);
        // A1: net 950.
        QTest::newRow("money receipt with discount, then voucher") << m << 500.0 << 10.0 << v << 450.0 << 440.0;
        QTest::newRow("voucher, then money receipt") << v << 500.0 << 0.0 << m << 450.01 << 450.0;
        QTest::newRow("two money receipts") << m << 900.0 << 40.0 << m << 10.01 << 10.0;
    }
    void receiptsAndDiscountsStayWithinTheNet()
    {
        QFETCH(int, firstRule);
        QFETCH(double, firstAmount);
        QFETCH(double, firstDiscount);
        QFETCH(int, secondRule);
        QFETCH(double, refusedAmount);
        QFETCH(double, takenAmount);
        QCOMPARE(saveReceipt(receiptFor("A1", firstAmount, firstDiscount), ReceiptRule(firstRule)).status,
                 SaveResult::Saved);
        const SaveResult refused = saveReceipt(receiptFor("A1", refusedAmount), ReceiptRule(secondRule));
        QCOMPARE(refused.status, SaveResult::Refused);
        QCOMPARE(refused.text, QString("The receipt amount should not be greater than the balance"));
        // The refused attempt left nothing behind; the count is still the first receipt's.
        QCOMPARE(rows("receipt"), 1);
        QCOMPARE(saveReceipt(receiptFor("A1", takenAmount), ReceiptRule(secondRule)).status, SaveResult::Saved);
        QCOMPARE(m_db->scalar("select sum(amount) + sum(coalesce(discount, 0)) from receipt").toDouble(), 950.0);
        QCOMPARE(m_db->scalar("select paymts from customer where cusname = 'RAVI (O) 1'").toDouble(),
                 firstAmount + firstDiscount + takenAmount);
    }

    // The receipt voucher's balance leaves the money receipt's discounts out,
    // as its window shows it.
    void voucherBalanceKeepsItsRule()
    {
        QCOMPARE(saveReceipt(receiptFor("A1", 500, 10), ReceiptRule::MoneyReceipt).status, SaveResult::Saved);
        // The same receipt read by both rules: 950 - 500 = 450 here, and 950 - 510 = 440 below.
        QCOMPARE(invoiceBalance("A1", ReceiptRule::Voucher), 450.0);
        QCOMPARE(invoiceBalance("A1", ReceiptRule::MoneyReceipt), 440.0);
    }

    void receiptNumberTakenMeanwhileIsBusy()
    {
        // A row whose number the numbering cannot see (as between another
        // workstation's read and write) makes the insert meet the index.
        fixture::plantStatementTrigger("steal", "insert", "receipt", "new.voucherno = 1 and new.logger = 'clerk'",
                                       "insert into receipt (voucherno, logger) values (1, 'other')");
        // The trigger fires on this save's own insert, since the number is 1 and the logger
        // "clerk", and puts another row under number 1 first. The row it adds has a different
        // logger, so it does not set the trigger off again.
        const SaveResult r = saveReceipt(receiptFor("A1", 10), ReceiptRule::Voucher);
        QCOMPARE(r.status, SaveResult::Busy);
        // The count is 0, not 1: the whole transaction is undone, and the row the trigger added
        // goes with it.
        QCOMPARE(rows("receipt"), 0);
        QCOMPARE(m_db->scalar("select paymts from customer where cusname = 'RAVI (O) 1'").toDouble(), 0.0);
    }

    // A save that finds the file held by another workstation (here one
    // writing it out, which keeps even a reading out) says Busy after one
    // busy wait, as every save does: nothing is read after it (the window
    // keeps the number it shows) and nothing is written.
    void heldFileIsOneWait_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"receipt voucher", "money receipt", "payment", "bank deposit", "petty expense"})
            QTest::newRow(kind) << QString(kind);
    }
    void heldFileIsOneWait()
    {
        QFETCH(QString, kind);
        if (m_db->onServer())
            QSKIP("the file held is a database file's");
        // Has to be written before the file is held, because the payment case needs a bill to pay.
        accountstest::bill(*m_db, 5, "XYZ DRUGS", 1000, 5, 20);
        const NumberedEntry entry{"", "10/03/2024", "Sbi", "STATE BANK", "100", ""};
        // One call for all five kinds, so the same save can be tried while the file is held and
        // again after it is released. The last return covers both receipt kinds.
        const auto save = [&] {
            if (kind == "payment")
                return savePayment(paymentFor(5, 10));
            if (kind == "bank deposit")
                return saveNumbered(NumberedBook::bank(), entry);
            if (kind == "petty expense")
                return saveNumbered(NumberedBook::petty(), entry);
            return saveReceipt(receiptFor("A1", 10),
                               kind == "money receipt" ? ReceiptRule::MoneyReceipt : ReceiptRule::Voucher);
        };
        {
            // Held until the end of this block. The counter of waits is created after it, just
            // before the save, so that it counts the waits of that save.
            fixture::HeldFile held(m_db->path());
            QVERIFY(held.held());
            fixture::BusyWaits waits;
            const SaveResult r = save();
            QCOMPARE(r.status, SaveResult::Busy);
            QCOMPARE(waits.count(), 1);
            // 0 means that no next number was looked up; doing so would have cost a second wait on
            // the held file.
            QCOMPARE(r.number, 0);
        }
        for (const char *table : {"receipt", "payments", "bankmast", "pettyexp"})
            QCOMPARE(rows(table), 0);
        // The same entry is saved once the file is free, so the Busy above came from the hold and
        // not from the entry.
        QCOMPARE(save().status, SaveResult::Saved);
    }

    // ------------------------------------------------------------ payments

    void paymentRows()
    {
        // No net is given, so the bill comes to 1000 + 5% - 20 = 1030, which the payment below
        // pays in full.
        accountstest::bill(*m_db, 5, "XYZ DRUGS", 1000, 5, 20);
        // One of the bill's two lines is flagged beforehand, so the payment meets a line already
        // marked as well as one that is not.
        m_db->exec("update purgrid set pflag = 'true' where medcode = 'M1'");
        PaymentEntry e = paymentFor(5, 1030);
        e.mode = "Cheque";
        e.chno = "Hdfc 9";
        e.chdt = "07/03/2024";
        e.rem2 = "Full";
        const SaveResult r = saveReceipt(receiptFor("A1", 1), ReceiptRule::Voucher); // numbering is per table
        QCOMPARE(r.number, 1);
        // Number 1 although a receipt has just taken number 1 in its own table.
        QCOMPARE(savePayment(e).number, 1);
        QSqlQuery q = db::exec("select logger, voucherno, PurchaseBill, paydate, supname, mode, amount, rem1, rem2, rem3, "
                               "mtd, chno, chdt from payments");
        QVERIFY(q.next());
        const QVariantList expected{"clerk", 1, 5, "2024-03-06", "XYZ DRUGS", "Cheque", 1030.0, "", "Full", "",
                                    20240306, "Hdfc 9", "2024-03-07"};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(q.value(i).toString(), expected[i].toString());
        QVERIFY(!m_db->scalar("select rem1 from payments").isNull());
        QCOMPARE(m_db->scalar("select paymts from supplier").toDouble(), 1030.0);
        // Both lines carry the flag after the payment: the one marked before it and the one that
        // was not.
        QCOMPARE(m_db->count("purgrid", "billno = 5 and pflag = 'true'"), 2);
        bool any = false;
        QVERIFY(!billsOwing("XYZ DRUGS", &any).contains(5));
    }

    void paymentRefusals_data()
    {
        QTest::addColumn<qint64>("billno");
        QTest::addColumn<QString>("supname");
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("message");
        // The bill in the database is number 5 with a total of 1000, so bill 6 is unknown and
        // 1000.01 is one paisa too much.
        QTest::newRow("no bill") << qint64(0) << "XYZ DRUGS" << "06/03/2024" << 10.0
                                 << "Bill number is empty. Can not Save. Please Verify";
        QTest::newRow("zero") << qint64(5) << "XYZ DRUGS" << "06/03/2024" << 0.0
                              << "Paid Amount is Zero. Can not Save. Please Verify";
        QTest::newRow("negative") << qint64(5) << "XYZ DRUGS" << "06/03/2024" << -1.0
                                  << "Paid Amount is Zero. Can not Save. Please Verify";
        QTest::newRow("blank date") << qint64(5) << "XYZ DRUGS" << "  /  /    " << 10.0 << "Invalid date";
        QTest::newRow("unknown bill") << qint64(6) << "XYZ DRUGS" << "06/03/2024" << 10.0
                                      << "Bill Number does not exist";
        // Bill 5 exists but is XYZ DRUGS's. The message is the same as for a number that is not
        // there.
        QTest::newRow("another supplier's bill") << qint64(5) << "ABC PHARMA" << "06/03/2024" << 10.0
                                                 << "Bill Number does not exist";
        QTest::newRow("above owed") << qint64(5) << "XYZ DRUGS" << "06/03/2024" << 1000.01
                                    << "The receipt amount should not be greater than the balance";
    }
    void paymentRefusals()
    {
        QFETCH(qint64, billno);
        QFETCH(QString, supname);
        QFETCH(QString, date);
        QFETCH(double, amount);
        QFETCH(QString, message);
        accountstest::bill(*m_db, 5, "XYZ DRUGS", 1000);
        PaymentEntry e = paymentFor(billno, amount);
        e.supname = supname;
        e.date = date;
        const SaveResult r = savePayment(e);
        QCOMPARE(r.status, SaveResult::Refused);
        QCOMPARE(r.text, message);
        QCOMPARE(rows("payments"), 0);
        // Besides the missing payment row, a refusal must leave the supplier's total and the flags
        // of the bill's lines untouched, since a successful payment changes all three.
        QCOMPARE(m_db->scalar("select paymts from supplier").toDouble(), 0.0);
        QCOMPARE(m_db->count("purgrid", "pflag = 'true'"), 0);
    }

    void supplierRowMissingRefusesThePayment()
    {
        // bill() adds no supplier, so its update of the supplier's total matches no row and the
        // bill stays without a supplier record.
        accountstest::bill(*m_db, 5, "GONE", 1000);
        PaymentEntry e = paymentFor(5, 10);
        e.supname = "GONE";
        QCOMPARE(savePayment(e).text, QString("The Supplier name does not exist"));
        QCOMPARE(rows("payments"), 0);
    }

    // Two workstations pay the same bill in full at the same moment: the
    // second one, re-checking inside its transaction, finds nothing owed.
    void twoConnectionsPayOneBill()
    {
        accountstest::bill(*m_db, 5, "XYZ DRUGS", 1000);
        const QString path = m_db->path();
        QList<SaveResult> results;
        // Both threads append to the result list, which is not safe to change from two threads at
        // once, so each holds this lock while it does.
        QMutex lock;
        // Each thread opens its own connection, because Qt allows a connection to be used just in
        // the thread that created it. The inner block ends the life of the connection object
        // before removeDatabase(), which needs every copy of it gone.
        auto pay = [&](const QString &name) {
            {
                QSqlDatabase c = db::openConnection(name, path);
                const SaveResult r = savePayment(paymentFor(5, 1000), c);
                QMutexLocker g(&lock);
                results << r;
                c.close();
            }
            QSqlDatabase::removeDatabase(name);
        };
        QThread *a = QThread::create(pay, QString("ws1"));
        QThread *b = QThread::create(pay, QString("ws2"));
        a->start();
        b->start();
        // The wait is limited to 20 seconds, so two saves blocking each other fail the test
        // instead of hanging it.
        QVERIFY(a->wait(20000));
        QVERIFY(b->wait(20000));
        delete a;
        delete b;
        QCOMPARE(results.size(), 2);
        // Exactly one save may succeed. How the other one ends is not checked, just that it stored
        // nothing.
        const int saved = int(std::count_if(results.begin(), results.end(),
                                            [](const SaveResult &r) { return r.status == SaveResult::Saved; }));
        QCOMPARE(saved, 1);
        QCOMPARE(rows("payments"), 1);
        QCOMPARE(m_db->scalar("select paymts from supplier").toDouble(), 1000.0);

        // The same with a balance read before the other's save (a window left open).
        accountstest::bill(*m_db, 6, "XYZ DRUGS", 500);
        QSqlDatabase other = db::openConnection("ws3", path);
        // 500, read before the payment of 300 goes in over the shared connection. Paying this old
        // figure must be refused because 200 is left, and a payment of 200 is then taken.
        const double seen = billBalance(*findBill(6, other), paymentsOn(6, other));
        QCOMPARE(savePayment(paymentFor(6, 300)).status, SaveResult::Saved);
        QCOMPARE(savePayment(paymentFor(6, seen), other).status, SaveResult::Refused);
        QCOMPARE(savePayment(paymentFor(6, 200), other).status, SaveResult::Saved);
        other.close();
        // Lets go of the last reference to the connection, so that removeDatabase() does not find
        // it still in use.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("ws3");
        // 1000 for the first bill plus 300 and 200 for the second; the refused 500 is not in it.
        QCOMPARE(m_db->scalar("select paymts from supplier").toDouble(), 1500.0);
    }

    // ------------------------------------------------------------ bank and petty

    void numberedEntries()
    {
        const NumberedBook bank = NumberedBook::bank();
        // Blanks around the texts are to be trimmed and the name upper-cased, while the id keeps
        // its case. "abc" is not a number and is stored as 0 rather than refused.
        NumberedEntry e{"", "05/03/2024", "  Sbi01 ", " state bank ", "abc", " fd "};
        QCOMPARE(saveNumbered(bank, e).number, 1);
        QSqlQuery q = db::exec("select sno, edate, bankid, bankname, totamt, remarks, mtd from bankmast");
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QString("2024-03-05"));
        QCOMPARE(q.value(2).toString(), QString("Sbi01"));
        QCOMPARE(q.value(3).toString(), QString("STATE BANK"));
        QCOMPARE(q.value(4).toDouble(), 0.0);
        QCOMPARE(q.value(5).toString(), QString("fd"));
        QCOMPARE(q.value(6).toInt(), 20240305);
        // A number another workstation took is replaced by the next free one.
        e.sno = "1";
        e.amount = "250";
        QCOMPARE(saveNumbered(bank, e).number, 2);
        // The id is found whatever its case, although it is stored as "Sbi01".
        QCOMPARE(*numberedNameOf(bank, "sbi01"), QString("STATE BANK"));
        // Two entries now carry this id, and the list names it once.
        QCOMPARE(numberedIds(bank), QStringList({"Sbi01"}));
        const auto back = findNumbered(bank, 2);
        QVERIFY(back);
        QCOMPARE(back->date, QString("05/03/2024"));
        // The amount comes back as plain text without decimals, ready to be changed and handed to
        // updateNumbered().
        QCOMPARE(back->amount, QString("250"));
        // Update replaces the entry under its number.
        NumberedEntry changed = *back;
        changed.amount = "300.5";
        QCOMPARE(updateNumbered(bank, changed).status, SaveResult::Saved);
        QCOMPARE(m_db->count("bankmast", "sno = 2"), 1);
        QCOMPARE(m_db->scalar("select totamt from bankmast where sno = 2").toDouble(), 300.5);
        // January has no 32nd, so the update is refused. The amount read afterwards is still
        // 300.5, which shows that the old entry was not removed first.
        changed.date = "32/01/2024";
        QCOMPARE(updateNumbered(bank, changed).text, QString("Invalid date"));
        QCOMPARE(m_db->scalar("select totamt from bankmast where sno = 2").toDouble(), 300.5);
        // The petty book: an empty Sno box twice gives two numbers, not two zeros.
        const NumberedBook petty = NumberedBook::petty();
        QCOMPARE(saveNumbered(petty, {"", "05/03/2024", "Ram", "tea", "5", ""}).number, 1);
        QCOMPARE(saveNumbered(petty, {"", "05/03/2024", "Ram", "tea", "5", ""}).number, 2);
        QCOMPARE(m_db->count("pettyexp", "narration = 'TEA'"), 2);
    }

    void pettyCashList()
    {
        // addPayee() returns true when the name was added. A second try returns false, in the same
        // spelling or in another case, and the first spelling stays in the list.
        QVERIFY(addPayee("Ram Kumar"));
        QVERIFY(!addPayee("Ram Kumar"));
        QVERIFY(!addPayee("RAM KUMAR"));
        QCOMPARE(payees(), QStringList({"Ram Kumar"}));
        // One moment is split over two columns: the date as yyyy-mm-dd and the time as 12-hour
        // text with AM or PM.
        savePettyCash("Ram Kumar", "Tea", 12.5, QDateTime(QDate(2024, 3, 5), QTime(10, 15)));
        QSqlQuery q = db::exec("select p_paid_to, p_description, p_amount, p_date, p_time from petty_expenses");
        QVERIFY(q.next());
        QCOMPARE(q.value(2).toDouble(), 12.5);
        QCOMPARE(q.value(3).toString(), QString("2024-03-05"));
        QCOMPARE(q.value(4).toString(), QString("10:15:00 AM"));
    }

    // ------------------------------------------------------------ text receipt

    void textReceiptLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        // An empty pharmacy name drops its own line instead of leaving it blank, so the receipt is
        // one line shorter.
        QTest::newRow("with name") << "CITY PHARMACY" << 23;
        QTest::newRow("empty name") << "" << 22;
    }
    void textReceiptLayout()
    {
        QFETCH(QString, name);
        QFETCH(int, lines);
        const TextReceiptData data{"12", "05/03/2024", "RAVI (O) 1", "1500", "Cash", "", "05/03/2024"};
        const ReceiptHeading h{"DL No. 20B/123", "REG-9", name, "MAIN ROAD, TOWN", "clerk"};
        const QString text = textReceipt(data, h, "Rs. ONE THOUSAND FIVE HUNDRED Only");
        QVERIFY(text.endsWith("\r\n"));
        // The text ends with a line break, so split() gives one more, empty piece after the last
        // line; mid() cuts it off.
        const QStringList l = text.split("\r\n").mid(0, lines);
        QCOMPARE(text.count("\r\n"), lines);
        const int s = 23 - lines; // lines after the address move up without a name
        QCOMPARE(l[0], QString("DL No. 20B/123") + QString(35, ' ') + "REG-9");
        QCOMPARE(l[1], QString());
        if (s == 0) {
            QCOMPARE(l[2], name);
            QCOMPARE(l[3], QString("MAIN ROAD, TOWN"));
        } else {
            QCOMPARE(l[2], QString("MAIN ROAD, TOWN"));
        }
        // Example of the shift: with a name s is 0 and this is l[6]; without one s is 1 and it is
        // l[5].
        QCOMPARE(l[6 - s], QString("Voucher No.  :     12"));
        QCOMPARE(l[7 - s], QString("Receipt Date :     05/03/2024"));
        QCOMPARE(l[9 - s], QString(19, ' ') + "      CASH/CHEQUE RECEIPT      ");
        QCOMPARE(l[10 - s], QString(19, ' ') + QString(31, '-'));
        QCOMPARE(l[12 - s], QString("Received with Thanks from  M/s RAVI (O) 1"));
        QCOMPARE(l[13 - s], QString("the Sum of") + QString(17, ' ') + "Rs. ONE THOUSAND FIVE HUNDRED Only");
        QCOMPARE(l[14 - s], QString("towards") + QString(20, ' ') + "Sales of Medicine");
        QCOMPARE(l[15 - s], QString("by") + QString(25, ' ') + "Cash  05/03/2024");
        // The amount is handed over as "1500" and printed with two decimals.
        QCOMPARE(l[17 - s], QString(57, ' ') + "Rs.1500.00");
        QCOMPARE(l[19 - s], QString(52, ' ') + "Prepared By   :clerk");
        // This line stays even when the name is empty, as "for " with nothing after it, so the
        // lines below move up by one and not by two.
        QCOMPARE(l[20 - s], QString(52, ' ') + "for " + name);
        QCOMPARE(l[22 - s], QString(54, ' ') + "Authorized Signatory");
    }

    void textReceiptReplacesTheFileAndOpensTheEditor()
    {
        printing::RecordedLaunches launches;
        // Shared by the whole session and not reset by init(), so a later test that depends on the
        // name has to set its own.
        session::pharmacyName() = "CITY PHARMACY";
        // The first receipt has the longer name; if the second write appended to the file or left
        // part of it in place, that name could still be found below.
        QVERIFY(writeTextReceipt({"1", "05/03/2024", "A VERY LONG NAME", "10", "Cash", "", ""}));
        QVERIFY(writeTextReceipt({"2", "05/03/2024", "SECOND", "20", "Cash", "", ""}));
        QFile f(printing::receiptFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains("M/s SECOND"));
        QVERIFY(!text.contains("A VERY LONG NAME"));
        // One launch for each receipt written, and the last one is given the receipt file as its
        // single argument.
        QCOMPARE(launches.launches.size(), 2);
        QCOMPARE(launches.launches.last().arguments, QStringList({printing::receiptFilePath()}));
    }

    // ------------------------------------------------------------ to the paisa

    // An amount handed over with a third decimal (a box's "12.345.6" read as
    // far as it forms a number) is stored to the paisa, in the voucher and
    // in the running total alike: paying the balance then shown settles the
    // invoice at its net exactly, never 950.005 on a net of 950.
    void amountsAreStoredToThePaisa()
    {
        // Reading stops at the second point, so the amount is 12.345 and is stored as 12.35.
        ReceiptEntry first = receiptFor("A1", util::val("12.345.6"));
        QCOMPARE(saveReceipt(first, ReceiptRule::MoneyReceipt).status, SaveResult::Saved);
        QCOMPARE(util::plainNumber(m_db->scalar("select amount from receipt").toDouble()), QStringLiteral("12.35"));
        // 950 - 12.35 = 937.65. Paying that brings the sum to 950 exactly; had 12.345 been stored,
        // the two would not meet the net to the paisa.
        const double balance = invoiceBalance("A1", ReceiptRule::MoneyReceipt);
        QCOMPARE(util::amount(balance), QStringLiteral("937.65"));
        QCOMPARE(saveReceipt(receiptFor("A1", balance), ReceiptRule::MoneyReceipt).status, SaveResult::Saved);
        QCOMPARE(util::plainNumber(m_db->scalar("select sum(amount) from receipt").toDouble()), QStringLiteral("950"));
        QCOMPARE(util::plainNumber(m_db->scalar("select paymts from customer where cusname = 'RAVI (O) 1'").toDouble()),
                 QStringLiteral("950"));

        // 10.004 goes down to 10. The discount of 0.125 goes up to 0.13, so an exact half paisa is
        // rounded up, unlike the half-to-even rounding of a bill's total.
        QCOMPARE(saveReceipt(receiptFor("A2", 10.004, 0.125), ReceiptRule::MoneyReceipt).status, SaveResult::Saved);
        ReceiptEntry voucher = receiptFor("A2", 20.555);
        // A voucher must name the invoice's own customer and type, and receiptFor() fills in those
        // of A1.
        voucher.cusname = "SITA (I) 2";
        voucher.custype = "In-Patient";
        QCOMPARE(saveReceipt(voucher, ReceiptRule::Voucher).status, SaveResult::Saved);
        accountstest::bill(*m_db, 5, "XYZ DRUGS", 1000);
        QCOMPARE(savePayment(paymentFor(5, 10.005)).status, SaveResult::Saved);
        QCOMPARE(saveNumbered(NumberedBook::bank(), {"", "05/03/2024", "Sbi01", "state bank", "12.345.6", ""}).status,
                 SaveResult::Saved);
        QCOMPARE(saveNumbered(NumberedBook::petty(), {"", "05/03/2024", "Ram", "tea", "0.125", ""}).status,
                 SaveResult::Saved);
        savePettyCash("Ram", "Tea", 3.333, QDateTime(QDate(2024, 3, 5), QTime(10, 15)));
        QCOMPARE(fixture::rowTexts("select invno, amount, discount from receipt where invno = 'A2' order by voucherno"),
                 (QStringList{"A2|10|0.13", "A2|20.56|0"}));
        // The total is built from the rounded parts: 10 + 0.13 + 20.56 = 30.69. Adding the raw
        // figures, 10.004 + 0.125 + 20.555 = 30.684, would give 30.68.
        QCOMPARE(util::plainNumber(m_db->scalar("select paymts from customer where cusname = 'SITA (I) 2'").toDouble()),
                 QStringLiteral("30.69"));
        QCOMPARE(util::plainNumber(m_db->scalar("select amount from payments").toDouble()), QStringLiteral("10.01"));
        QCOMPARE(util::plainNumber(m_db->scalar("select paymts from supplier").toDouble()), QStringLiteral("10.01"));
        QCOMPARE(util::plainNumber(m_db->scalar("select totamt from bankmast").toDouble()), QStringLiteral("12.35"));
        QCOMPARE(util::plainNumber(m_db->scalar("select totamt from pettyexp").toDouble()), QStringLiteral("0.13"));
        QCOMPARE(util::plainNumber(m_db->scalar("select p_amount from petty_expenses").toDouble()), QStringLiteral("3.33"));
    }
};

// Supplies main(), which runs the private slots. The include below is needed because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_accountscore)
#include "tst_accountscore.moc"
