// Hostile input on the sale window: the code, VAT, quantity and amount cells
// and the date, address, doctor, customer, discount, remark and invoice-number
// boxes are given empty text, blanks, a lone sign or point, 30-digit and
// overflowing numbers, "nan", a thousand characters, quotes, semicolons,
// percent signs and letters outside ASCII (as pasted: the editor's key
// filter is not in the way), and the invoice is saved. Nothing may crash,
// and whatever is saved leaves the books agreeing: no infinite, absurd or
// negative figure, no empty key, no stock below zero.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

#include <functional>

#include "data/db.h"
#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/gridcelleditor.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "reports/hostileinput.h"
#include "sales/allsales.h"
#include "sales/register_sales.h"
#include "sales/salehelpers.h"

using namespace sales;

class tst_salehostileinput : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<allsales> w;

    void enter(const QString &text)
    {
        w->GTxt()->setText(text);
        ui::typeKey(w->GTxt(), Qt::Key_Return);
    }
    // A fresh credit invoice of one line: 3 of batch p2 (bill 7), VAT 5.
    void freshInvoice()
    {
        if (!w || !w->isVisible()) {
            w = ui::forms().formAs<allsales>(QStringLiteral("allsales"));
            w->show();
            QApplication::setActiveWindow(w);
            if (!QTest::qWaitForWindowActive(w))
                qWarning() << "window not active";
        } else {
            w->cmdClick(0); // REFRESH
        }
        w->Combo3()->setCurrentText("A");
        w->combo3LostFocus();
        w->Combo1(2)->setEditText("dr rao");
        w->combo1LostFocus(2);
        w->Combo4()->setCurrentText("Others");
        w->combo4LostFocus();
        w->Combo1(1)->setEditText("RAVI 40");
        w->combo1LostFocus(1);
        w->Combo2()->setCurrentText("Credit");
        w->cellEditor()->open(1, ColCode);
        enter("P1");
        for (int r = 2; r < w->medgrid()->rows(); ++r)
            if (w->medgrid()->textMatrix(r, 0) == QLatin1String("p2,7"))
                w->medgrid()->setCurrent(r, 0);
        ui::typeKey(w->medgrid(), Qt::Key_Return);
        ui::typeKey(w->GTxt(), Qt::Key_Return); // CST
        enter("5");
        enter("3");
        ui::typeKey(w->GTxt(), Qt::Key_Return); // amount: the line is complete
    }

private Q_SLOTS:
    void initTestCase() { sales::registerWindows(); }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addProduct("P1", "PARACETAMOL");
        m_db->addCustomer("RAVI 40", 40, "Others");
        m_db->addSupplier("XYZ DRUGS");
        m_db->exec("insert into purmain (billno, supname, ntotamt, billform, PurchaseType) "
                   "values (7, 'XYZ DRUGS', 0, 'purchbill', 'Cash')");
        saletest::addBatch(7, "P1", "PARACETAMOL", "p2", 50, "09/2031");
        m_db->addUserAllRights("clerk", "secret");
        session::userName() = "clerk";
    }
    void cleanup()
    {
        ui::forms().unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_db.reset();
    }

    void gridCell_data()
    {
        QTest::addColumn<int>("col");
        for (int c : {int(ColCode), int(ColVat), int(ColQty), int(ColAmount)})
            QTest::addRow("column %d", c) << c;
    }
    // The text put into the cell and Enter pressed there, then SAVE.
    void gridCell()
    {
        QFETCH(int, col);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No); // no more lines, no print, no new customer
        for (const QString &text : hostile::texts()) {
            freshInvoice();
            w->cellEditor()->open(1, col);
            enter(text);
            if (w && w->isVisible())
                w->cmdClick(1);
            HOSTILE_BOOKS_AGREE(QStringLiteral("column ") + QString::number(col), text);
        }
    }

    void box_data()
    {
        QTest::addColumn<QString>("box");
        for (const char *box : {"medt", "Text2", "Combo1_2", "Combo1_1", "Text1_1", "txtRemarks", "Combo5"})
            QTest::newRow(box) << QString::fromLatin1(box);
    }
    // The text typed into the box and the box left, then SAVE (the invoice
    // number box of SHOW: the number typed and the box left).
    void box()
    {
        QFETCH(QString, box);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        for (const QString &text : hostile::texts()) {
            freshInvoice();
            if (box == QLatin1String("Combo5")) {
                w->showClick();
                w->Combo5()->setEditText(text);
                w->combo5LostFocus();
            } else if (auto *combo = w->findChild<QComboBox *>(box)) {
                combo->setEditText(text);
                w->combo1LostFocus(box == QLatin1String("Combo1_1") ? 1 : 2);
            } else {
                auto *edit = w->findChild<QLineEdit *>(box);
                QVERIFY(edit);
                edit->setText(text);
                const std::map<QString, std::function<void()>> leave = {
                    {"medt", [&] { w->medtLostFocus(); }},
                    {"Text2", [&] { w->text2LostFocus(); }},
                    {"Text1_1", [&] { w->text1LostFocus(1); }},
                    {"txtRemarks", [&] { w->txtRemarksValidate(); }},
                };
                leave.at(box)();
            }
            if (box != QLatin1String("Combo5") && w && w->isVisible())
                w->cmdClick(1);
            HOSTILE_BOOKS_AGREE(box, text);
        }
    }
};

QTEST_MAIN(tst_salehostileinput)
#include "tst_salehostileinput.moc"
