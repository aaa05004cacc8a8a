// Hostile input on the sales-return window: the returned quantity, JST, CST
// and VAT cells and the date, invoice-number, return-number and tax boxes
// are given empty text, blanks, a lone sign or point, 30-digit and
// overflowing numbers, "nan", a thousand characters, quotes, semicolons,
// percent signs and letters outside ASCII, and the return is saved. Nothing
// may crash, and whatever is saved leaves the books agreeing: no infinite,
// absurd or negative figure, no empty key, no stock below zero, no more
// taken back than was sold.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "purchase/billhelpers.h"
#include "purchase/billcore.h"
#include "reports/hostileinput.h"
#include "sales/frmNewSalesReturn.h"
#include "sales/invoicecore.h"
#include "sales/register_sales.h"
#include "sales/salehelpers.h"

using namespace salesret;
using sales::frmNewSalesReturn;
using sales::frmSalesInvoiceDetails;

class tst_returnhostileinput : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<frmNewSalesReturn> w;

    void key(int k) { ui::typeKey(w->GTxt(), k); }
    void enter(const QString &text)
    {
        w->GTxt()->setText(text);
        key(Qt::Key_Return);
    }
    // A fresh return against A1, its invoice typed and left.
    void freshReturn(const QString &invoice = QStringLiteral("A1"))
    {
        if (!w || !w->isVisible()) {
            w = ui::forms().formAs<frmNewSalesReturn>(QStringLiteral("frmNewSalesReturn"));
            w->show();
            QApplication::setActiveWindow(w);
            if (!QTest::qWaitForWindowActive(w))
                qWarning() << "window not active";
        } else {
            w->refreshClick();
        }
        w->cboReturnNo()->setFocus();
        w->cboReturnNo()->setCurrentText("New");
        w->medt()->setFocus();
        w->cboCustomerName()->setFocus();
        w->cboCustomerName()->setEditText(invoice);
        w->Combo1()->setFocus();
    }
    // The sold line picked with F1 and keyed: quantity, JST, CST, VAT (a null
    // text: Enter on what the picker copied), Enter on the amount.
    void keyLine(const QStringList &cells)
    {
        QTimer::singleShot(0, this, [] {
            if (auto *p = qobject_cast<frmSalesInvoiceDetails *>(QApplication::activeModalWidget())) {
                p->medgrid()->setRow(1);
                ui::typeKey(p->medgrid(), Qt::Key_Return);
                if (p->isVisible())
                    p->unload();
            }
        });
        key(Qt::Key_F1);
        QApplication::setActiveWindow(w);
        if (!QTest::qWaitForWindowActive(w))
            qWarning() << "window not active";
        for (int i = 0; i < 6 && w->msfl()->col() < ColRetQty; ++i)
            key(Qt::Key_Return);
        for (const QString &c : cells) {
            if (c.isNull())
                key(Qt::Key_Return);
            else
                enter(c);
        }
        key(Qt::Key_Return); // the amount: no more lines
    }

private Q_SLOTS:
    void initTestCase() { sales::registerWindows(); }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addProduct("P1", "PARACETAMOL");
        m_db->addSupplier("XYZ DRUGS");
        m_db->addCustomer("RAVI 40", 40, "Others");
        m_db->addUserAllRights("clerk", "secret");
        session::userName() = "clerk";
        session::gridEditFlag() = "YES";
        // A bill of 50 and a sale of 45 of its batch, both through their cores.
        purchase::Bill b = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", "b1", 8, 50)}, 420);
        b.lines[0].set(purchase::ColCode, "P1");
        QCOMPARE(purchase::saveNew(b).status, purchase::SaveResult::Saved);
        sales::Invoice inv = saletest::invoice("A", "RAVI 40", {saletest::line("P1", "PARACETAMOL", "b1,1", 12, 45, 5)});
        QCOMPARE(sales::saveNew(inv).status, sales::SaveResult::Saved);
        HOSTILE_BOOKS_AGREE(QStringLiteral("the fixture"), QString());
    }
    void cleanup()
    {
        ui::forms().unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_db.reset();
    }

    void gridCell_data()
    {
        QTest::addColumn<int>("cell"); // 0 quantity, 1 JST, 2 CST, 3 VAT
        for (int c = 0; c < 4; ++c)
            QTest::addRow("column %d", ColRetQty + c) << c;
    }
    void gridCell()
    {
        QFETCH(int, cell);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        for (const QString &text : hostile::texts()) {
            freshReturn();
            QStringList cells = {QStringLiteral("1"), QString(), QString(), QStringLiteral("5")};
            cells[cell] = text.isNull() ? QStringLiteral("") : text;
            keyLine(cells);
            if (w && w->isVisible())
                w->cmdsave()->click();
            HOSTILE_BOOKS_AGREE(QStringLiteral("column ") + QString::number(ColRetQty + cell), text);
        }
    }

    void box_data()
    {
        QTest::addColumn<QString>("box");
        for (const char *box : {"medt", "txtTaxAmount", "cboCustomerName", "cboReturnNo"})
            QTest::newRow(box) << QString::fromLatin1(box);
    }
    void box()
    {
        QFETCH(QString, box);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        for (const QString &text : hostile::texts()) {
            if (box == QLatin1String("cboCustomerName")) {
                freshReturn(text);
            } else if (box == QLatin1String("cboReturnNo")) {
                freshReturn();
                w->cboReturnNo()->setFocus();
                w->cboReturnNo()->setCurrentText(text);
                w->medt()->setFocus();
                HOSTILE_BOOKS_AGREE(box, text);
                continue;
            } else {
                freshReturn();
                keyLine({QStringLiteral("1"), QString(), QString(), QStringLiteral("5")});
                auto *edit = w->findChild<QLineEdit *>(box);
                QVERIFY(edit);
                edit->setFocus();
                edit->setText(text);
                if (box == QLatin1String("txtTaxAmount"))
                    w->taxAmountValidate();
                w->cmdsave()->setFocus();
            }
            if (w && w->isVisible())
                w->cmdsave()->click();
            HOSTILE_BOOKS_AGREE(box, text);
        }
        // The tax box's text reaches the customer's returned total only as a sane amount.
        QVERIFY(m_db->scalar("select count(*) from customer where abs(\"return\") >= 1e9").toInt() == 0);
    }
};

QTEST_MAIN(tst_returnhostileinput)
#include "tst_returnhostileinput.moc"
