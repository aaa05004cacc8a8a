// Hostile input on the vouchers: the date, amount and discount boxes of the
// receipt voucher, the money receipt and the payment voucher, and the date,
// number and amount boxes of the bank deposit and the numbered petty
// expense, are given empty text, blanks, a lone sign or point, 30-digit and
// overflowing numbers, "nan", a thousand characters, quotes, semicolons,
// percent signs and letters outside ASCII, and the voucher is saved. Nothing
// may crash, and whatever is saved leaves the books agreeing: no infinite,
// absurd or negative amount, no running total beyond what the documents
// give.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "accounts/frmbank.h"
#include "accounts/frmmoneyreceipt.h"
#include "accounts/payments.h"
#include "accounts/receipt.h"
#include "accounts/register_accounts.h"
#include "accounts/windowkit.h"
#include "data/db.h"
#include "fixture/fixture.h"
#include "platform/docwindow.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "purchase/billcore.h"
#include "purchase/billhelpers.h"
#include "reports/hostileinput.h"
#include "sales/invoicecore.h"
#include "sales/salehelpers.h"

using namespace accounts;
using namespace accountstest;

class tst_voucherhostileinput : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;

    static void closeAll()
    {
        ui::forms().unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The text put into the box (a date box: its digits) and the box left with Enter.
    static void typeInto(QLineEdit *box, const QString &text) { enterText(box, text); }

private Q_SLOTS:
    void initTestCase() { registerWindows(); }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        session::userName() = "clerk";
        m_db->addProduct("P1", "PARACETAMOL");
        m_db->addSupplier("XYZ DRUGS");
        m_db->addCustomer("RAVI (O) 1", 1, "Out-Patient");
        // A bill of 2100 and an invoice of 567.00, both through their cores.
        purchase::Bill b = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", "b1", 10, 200)}, 2100);
        QCOMPARE(purchase::saveNew(b).status, purchase::SaveResult::Saved);
        sales::Invoice inv = saletest::invoice("A", "RAVI (O) 1", {saletest::line("P1", "PARACETAMOL", "b1,1", 12, 45, 5)},
                                               "Credit", 0, "Out-Patient");
        QCOMPARE(sales::saveNew(inv).status, sales::SaveResult::Saved);
        HOSTILE_BOOKS_AGREE(QStringLiteral("the fixture"), QString());
    }
    void cleanup()
    {
        closeAll();
        m_db.reset();
    }

    void receiptVoucher_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("date") << "medt_0";
        QTest::newRow("amount") << "Text1_0";
    }
    void receiptVoucher()
    {
        QFETCH(QString, box);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        printing::RecordedLaunches launches;
        for (const QString &text : hostile::texts()) {
            closeAll();
            auto *w = open<receipt>("receipt");
            enterText(w->Combo4(), "Out-Patient");
            if (box == QLatin1String("medt_0"))
                typeInto(w->medt(0), text);
            else
                enter(w->medt(0));
            enterText(w->Combo1(0), "RAVI (O) 1");
            enterText(w->Combo1(2), "A1");
            typeInto(w->Text1(0), box == QLatin1String("Text1_0") ? text : QStringLiteral("10"));
            enter(w->Combo1(1));
            if (w->cmd(1)->isEnabled())
                w->cmd(1)->click();
            HOSTILE_BOOKS_AGREE(QStringLiteral("receipt ") + box, text);
        }
        // No hostile text is a date; amounts that read as one went through.
        QCOMPARE(m_db->count("receipt") > 0, box != QLatin1String("medt_0"));
    }

    void moneyReceipt_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("date") << "medt_0";
        QTest::newRow("discount") << "Text3";
        QTest::newRow("amount") << "Text1_0";
    }
    void moneyReceipt()
    {
        QFETCH(QString, box);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        printing::RecordedLaunches launches;
        for (const QString &text : hostile::texts()) {
            closeAll();
            auto *f = ui::forms().form("Frmmoneyreceipt");
            QVERIFY(QMetaObject::invokeMethod(f, "setInvoice", Q_ARG(QString, QStringLiteral("A1"))));
            auto *w = open<Frmmoneyreceipt>("Frmmoneyreceipt");
            enter(w->Combo1(2));
            if (box == QLatin1String("medt_0"))
                typeInto(w->medt(0), text);
            else
                enter(w->medt(0));
            typeInto(w->Text3(), box == QLatin1String("Text3") ? text : QStringLiteral("1"));
            typeInto(w->Text1(0), box == QLatin1String("Text1_0") ? text : QStringLiteral("10"));
            enter(w->Combo1(1));
            if (w->cmd(1)->isEnabled())
                w->cmd(1)->click();
            HOSTILE_BOOKS_AGREE(QStringLiteral("money receipt ") + box, text);
        }
        QCOMPARE(m_db->count("receipt") > 0, box != QLatin1String("medt_0"));
    }

    void paymentVoucher_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("date") << "medt1";
        QTest::newRow("amount") << "Text1_0";
    }
    void paymentVoucher()
    {
        QFETCH(QString, box);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        printing::RecordedLaunches launches;
        for (const QString &text : hostile::texts()) {
            closeAll();
            auto *w = open<payments>("payments");
            enterText(w->Combo1(0), "XYZ DRUGS");
            if (box == QLatin1String("medt1"))
                typeInto(w->medt1(), text);
            else
                enter(w->medt1());
            enterText(w->Combo3(), "1");
            typeInto(w->Text1(0), box == QLatin1String("Text1_0") ? text : QStringLiteral("10"));
            enter(w->Combo1(1));
            if (w->cmd(1)->isEnabled())
                w->cmd(1)->click();
            HOSTILE_BOOKS_AGREE(QStringLiteral("payment ") + box, text);
        }
        QCOMPARE(m_db->count("payments") > 0, box != QLatin1String("medt1"));
    }

    // Every amount box of the vouchers takes what a figure of money holds,
    // by one rule, as the sale's line editor takes its figures: a letter
    // typed among the digits ("5O0", with a letter O), a second point or a
    // third decimal is dropped ("12.345.6" is 12.34), a paste holding one is
    // refused whole with a message, and a figure pasted goes in, blanks
    // around it dropped.
    void amountBoxesTakeFiguresOnly_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        QTest::newRow("receipt voucher amount") << "receipt" << "Text1_0";
        QTest::newRow("money receipt amount") << "Frmmoneyreceipt" << "Text1_0";
        QTest::newRow("money receipt discount") << "Frmmoneyreceipt" << "Text3";
        QTest::newRow("payment amount") << "payments" << "Text1_0";
        QTest::newRow("bank deposit amount") << "Frmbank" << "Text3";
        QTest::newRow("petty expense amount") << "Frmpettyexp" << "Text3";
        QTest::newRow("petty cash amount") << "petty_expenses_frm" << "Text2";
    }
    void amountBoxesTakeFiguresOnly()
    {
        QFETCH(QString, window);
        QFETCH(QString, box);
        ui::ScriptedMessages msgs;
        auto *w = open<ui::Form>(window);
        QVERIFY(w);
        auto *amount = w->findChild<QLineEdit *>(box);
        QVERIFY(amount);
        ui::typeText(amount, "5O0");
        QCOMPARE(amount->text(), QStringLiteral("50"));
        QGuiApplication::clipboard()->setText("5O0");
        amount->selectAll();
        amount->paste();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(amount->text(), QStringLiteral("50"));
        QCOMPARE(msgs.lastText(), ui::figureRuleText(ui::kAmountDecimals));
        QGuiApplication::clipboard()->setText("12.5");
        amount->selectAll();
        amount->paste();
        QCOMPARE(amount->text(), QStringLiteral("12.5"));
        amount->clear();
        ui::typeText(amount, "12.345.6");
        QCOMPARE(amount->text(), QStringLiteral("12.34"));
        for (const char *refused : {"12.345.6", "950.005"}) {
            QGuiApplication::clipboard()->setText(refused);
            amount->selectAll();
            amount->paste();
            QCoreApplication::sendPostedEvents();
            QCOMPARE(amount->text(), QStringLiteral("12.34"));
        }
        QGuiApplication::clipboard()->setText("  250 ");
        amount->selectAll();
        amount->paste();
        QCOMPARE(amount->text(), QStringLiteral("250"));
    }

    void numberedBook_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("box"); // 0 the date, 3 the amount
        for (const char *window : {"Frmbank", "Frmpettyexp"}) {
            QTest::addRow("%s date", window) << QString::fromLatin1(window) << 0;
            QTest::addRow("%s amount", window) << QString::fromLatin1(window) << 3;
        }
    }
    void numberedBook()
    {
        QFETCH(QString, window);
        QFETCH(int, box);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        for (const QString &text : hostile::texts()) {
            closeAll();
            auto *w = open<Frmbank>(window);
            w->Cmdadd()->click();
            typeInto(w->medt(), box == 0 ? text : QStringLiteral("05/03/2024"));
            enterText(w->Combo1(), "Sbi01");
            w->Text(2)->setFocus();
            enterText(w->Text(2), "state bank");
            enterText(w->Text(3), box == 3 ? text : QStringLiteral("1500"));
            enterText(w->Text(4), "by cash");
            if (w->cmdsave()->isEnabled())
                w->cmdsave()->click();
            HOSTILE_BOOKS_AGREE(window + QStringLiteral(" box ") + QString::number(box), text);
        }
        QCOMPARE(m_db->count(window == QLatin1String("Frmbank") ? "bankmast" : "pettyexp") > 0, box == 3);
    }
};

QTEST_MAIN(tst_voucherhostileinput)
#include "tst_voucherhostileinput.moc"
