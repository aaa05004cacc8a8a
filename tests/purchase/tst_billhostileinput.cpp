// Hostile input on the three purchase-bill windows: every numeric cell, the
// batch and expiry cells, and the date, reference, footer and bill-number
// boxes are given empty text, blanks, a lone sign or point, 30-digit and
// overflowing numbers, "nan", a thousand characters, quotes, semicolons,
// percent signs and letters outside ASCII, and the bill is saved. Nothing
// may crash, and whatever is saved leaves the books agreeing: no infinite,
// absurd or negative figure, no empty key, no stock below zero.

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

#include <functional>

#include "data/db.h"
#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/gridcelleditor.h"
#include "platform/messages.h"
#include "purchase/billhelpers.h"
#include "purchase/billwindowkit.h"
#include "purchase/purchbill.h"
#include "purchase/register_purchase.h"
#include "reports/hostileinput.h"

using namespace purchase;

class tst_billhostileinput : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<purchbill> w;

    // The window of that name with a fresh bill of one complete line.
    void freshBill(const QString &window)
    {
        if (!w || !w->isVisible())
            w = billtest::openBillWindow(window);
        w->cmdClick(0); // REFRESH
        const BillLine l = billtest::line(QStringLiteral("PARACETAMOL"), QStringLiteral("b1"));
        w->msfl()->setTextMatrix(1, 0, QStringLiteral("1"));
        for (int c = 1; c < ColCount; ++c)
            w->msfl()->setTextMatrix(1, c, l.text(c));
    }

    static QStringList windows() { return {"purchbill", "purchbill2", "purbill3"}; }

private Q_SLOTS:
    void initTestCase() { purchase::registerWindows(); }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        billtest::stockBillDatabase(*m_db);
    }
    void cleanup()
    {
        billtest::unloadWindows();
        m_db.reset();
    }

    void gridCell_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("col");
        for (const QString &window : windows())
            for (int c : {int(ColRate), int(ColQty), int(ColFree), int(ColCst), int(ColJst), int(ColVat), int(ColMrp),
                          int(ColExcise), int(ColDiscount), int(ColVatAmt), int(ColFreeVatAmt), int(ColBatch),
                          int(ColExpiry)})
                QTest::addRow("%s column %d", qPrintable(window), c) << window << c;
    }
    // The text typed into the cell and Enter pressed there, then SAVE.
    void gridCell()
    {
        QFETCH(QString, window);
        QFETCH(int, col);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No); // no more lines, no print
        for (const QString &text : hostile::texts()) {
            freshBill(window);
            w->cellEditor()->open(1, col);
            w->GTxt()->setText(text);
            ui::typeKey(w->GTxt(), Qt::Key_Return);
            if (w && w->isVisible())
                w->cmdClick(1); // SAVE
            HOSTILE_BOOKS_AGREE(window + QStringLiteral(" column ") + QString::number(col), text);
        }
    }

    void box_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        for (const QString &window : windows())
            for (const char *box : {"medt", "Text2", "Text1_1", "Text1_2", "Text4", "Text5", "Text6", "Text7", "Text3"})
                QTest::addRow("%s %s", qPrintable(window), box) << window << QString::fromLatin1(box);
    }
    // The text typed into the box and the box left, then SAVE (the bill
    // number box: SHOW, the number typed and the box left).
    void box()
    {
        QFETCH(QString, window);
        QFETCH(QString, box);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        for (const QString &text : hostile::texts()) {
            freshBill(window);
            const std::map<QString, std::function<void()>> leave = {
                {"medt", [&] { w->medtLostFocus(); }},         {"Text2", [&] { w->text2LostFocus(); }},
                {"Text1_1", [&] { w->text1LostFocus(1); }},    {"Text1_2", [&] { w->text1LostFocus(2); }},
                {"Text4", [&] { w->text4LostFocus(); }},       {"Text5", [] {}},
                {"Text6", [&] { w->text6LostFocus(); }},       {"Text7", [&] { w->text7LostFocus(); }},
                {"Text3", [&] { w->text3LostFocus(); }},
            };
            if (box == QLatin1String("Text3"))
                w->cmdClick(4); // SHOW
            auto *edit = w->findChild<QLineEdit *>(box);
            QVERIFY(edit);
            edit->setText(text);
            leave.at(box)();
            if (box != QLatin1String("Text3") && w && w->isVisible())
                w->cmdClick(1);
            HOSTILE_BOOKS_AGREE(window + QLatin1Char(' ') + box, text);
        }
        // Whatever was saved keeps its numbers finite and its supplier's total sane.
        QVERIFY(m_db->scalar("select count(*) from purmain where abs(ntotamt) >= 1e9").toInt() == 0);
    }
};

QTEST_MAIN(tst_billhostileinput)
#include "tst_billhostileinput.moc"
