// The invoice-lines picker over its merged code and name cells: the line the
// user moves to with the keys or clicks is the line Enter or a double click
// copies into the return, and the fixed columns read in yellow.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/session.h"
#include "sales/frmNewSalesReturn.h"
#include "sales/register_sales.h"
#include "sales/returnhelpers.h"

using namespace sales;
using namespace salesret;

class tst_invoicepicker : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<frmNewSalesReturn> w;

    QLineEdit *ed() const { return w->GTxt(); }

    // The return window with a new return against A12, the editor on the
    // invoice cell of its first line.
    void openOnA12()
    {
        w = ui::forms().formAs<frmNewSalesReturn>(QStringLiteral("frmNewSalesReturn"));
        w->show();
        fixture::makeActive(w);
        w->cboReturnNo()->setFocus();
        w->cboReturnNo()->setCurrentText(QStringLiteral("New"));
        w->medt()->setFocus();
        w->cboCustomerName()->setFocus();
        w->cboCustomerName()->setEditText(QStringLiteral("A12"));
        w->Combo1()->setFocus();
        QVERIFY(ed()->hasFocus());
    }
    // F1 in the editor; inside the modal picker fn runs as the user would.
    void pick(const std::function<void(ui::FlexGrid *)> &fn)
    {
        bool ran = false;
        QTimer::singleShot(0, this, [&] {
            auto *p = qobject_cast<frmSalesInvoiceDetails *>(QApplication::activeModalWidget());
            if (!p)
                return;
            ran = true;
            fn(p->medgrid());
            if (p->isVisible())
                p->unload();
        });
        ui::typeKey(ed(), Qt::Key_F1);
        QVERIFY(ran);
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    static QPoint centreOf(ui::FlexGrid *g, int r, int c)
    {
        return QPoint(g->columnViewportPosition(c) + g->columnWidth(c) / 2, g->rowViewportPosition(r) + g->rowHeight(r) / 2);
    }

private Q_SLOTS:
    void initTestCase() { sales::registerWindows(); }

    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        rettest::shop(*m_db);
        // A third batch of PARACETAMOL on A12: its code and name merge over three lines.
        rettest::purchaseLine(*m_db, 7, "P1", "PARACETAMOL", "b3", 20, 2);
        m_db->exec("delete from salegrid where invno = 1 and medcode = 'P2'");
        rettest::saleLine(*m_db, 1, "A12", "P1", "PARACETAMOL", 12, 2, "b3,7");
        rettest::saleLine(*m_db, 1, "A12", "P2", "PARAXIN", 20, 6, "c1,8");
        session::userName() = "clerk";
        session::gridEditFlag() = "YES";
    }
    void cleanup()
    {
        fixture::unloadAllWindows();
        m_db.reset();
    }

    // The lines as listed, and the one each way of choosing copies.
    void choosesTheLineSeen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row"); // the picker line aimed at
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("sold");
        // Any key other than Enter first makes the last line current; Up then
        // goes one line up, into the merged run.
        QTest::newRow("Up from the last line") << "up" << 3 << "b3,7" << "2";
        QTest::newRow("click on the merged name, second line") << "click" << 2 << "b2,7" << "4";
        QTest::newRow("click on the merged name, third line") << "click" << 3 << "b3,7" << "2";
        QTest::newRow("double click on the merged code, second line") << "dblclick" << 2 << "b2,7" << "4";
        QTest::newRow("click on the first line") << "click" << 1 << "b1,7" << "5";
    }
    void choosesTheLineSeen()
    {
        QFETCH(QString, how);
        QFETCH(int, row);
        QFETCH(QString, batch);
        QFETCH(QString, sold);
        openOnA12();
        QStringList listed;
        int current = -1;
        pick([&](ui::FlexGrid *g) {
            for (int r = 1; r < g->rows(); ++r)
                listed << g->textMatrix(r, 1) + "/" + g->textMatrix(r, 5);
            QCOMPARE(g->rowSpan(1, 2), 3);
            QCOMPARE(g->rowSpan(1, 1), 3);
            if (how == "up") {
                ui::typeKey(g, Qt::Key_Up);
            } else if (how == "click") {
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centreOf(g, row, 2));
            } else {
                // As the pointer gives it: a click, then the double click.
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centreOf(g, row, 1));
                QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, centreOf(g, row, 1));
                current = g->row();
                return;
            }
            current = g->row();
            ui::typeKey(g, Qt::Key_Return);
        });
        QCOMPARE(listed, (QStringList{"P1/b1,7", "P1/b2,7", "P1/b3,7", "P2/c1,8"}));
        QCOMPARE(current, row);
        QCOMPARE(w->msfl()->textMatrix(1, ColBatch), batch);
        QCOMPARE(w->msfl()->textMatrix(1, ColSoldQty), sold);
        QCOMPARE(w->msfl()->textMatrix(1, ColCode), QStringLiteral("P1"));
        QVERIFY(ed()->hasFocus());
    }

    // The fixed columns' text is yellow on teal, the headings white, the
    // other cells in the grid's own text colour.
    void fixedColumnsAreYellow()
    {
        openOnA12();
        pick([](ui::FlexGrid *g) {
            const QColor yellow(255, 255, 0), teal(64, 128, 128), white(255, 255, 255);
            for (int r = 1; r < g->rows(); ++r)
                for (int c : {0, 1}) {
                    QCOMPARE(g->cellForeColor(r, c), yellow);
                    QCOMPARE(g->cellBackColor(r, c), teal);
                }
            for (int c = 0; c < g->cols(); ++c)
                QCOMPARE(g->cellForeColor(0, c), white);
            QVERIFY(!g->cellForeColor(1, 2).isValid());
            QCOMPARE(g->palette().color(QPalette::Text), g->window()->palette().color(QPalette::WindowText));
        });
    }
};

QTEST_MAIN(tst_invoicepicker)
#include "tst_invoicepicker.moc"
