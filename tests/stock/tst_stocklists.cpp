// The expiry and reorder list windows: which lines and medicines they list,
// in which order, with which days and marks, and their notices.

#include <QApplication>
#include <QtTest>

#include "data/db.h"
#include "data/dialect.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/waitprobe.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "shell/alertgrids.h"
#include "stock/register_stock.h"
#include "stock/stockkit.h"
#include "stock/stocklists.h"

using namespace stock;
using namespace stocktest;

class tst_stocklists : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempDatabase> m_db;

    QStringList row(ui::FlexGrid *g, int r)
    {
        QStringList out;
        for (int c = 0; c < g->cols(); ++c)
            out << g->textMatrix(r, c);
        return out;
    }
    bool marked(ui::FlexGrid *g, int r, int c) const { return g->cellBackColor(r, c) == g->highlightColor(); }

private Q_SLOTS:
    void initTestCase() { stock::registerWindows(); }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        frmExpiry::today() = QDate(2025, 3, 14);
    }
    void cleanup()
    {
        fixture::unloadAllWindows();
        m_db.reset();
    }

    // Days from the first of today's month to the first of the expiry month;
    // under 60 is marked white on red.
    void expiryDaysAndMarks_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QString>("days");
        QTest::addColumn<bool>("marked");
        QTest::newRow("61 days") << QDate(2025, 3, 14) << "05/2025" << "61" << false;
        QTest::newRow("61 on the last day") << QDate(2025, 3, 31) << "05/2025" << "61" << false;
        QTest::newRow("31 days") << QDate(2025, 3, 1) << "04/2025" << "31" << true;
        QTest::newRow("this month") << QDate(2025, 3, 14) << "03/2025" << "0" << true;
        QTest::newRow("passed") << QDate(2025, 3, 14) << "01/2025" << "-59" << true;
        QTest::newRow("60 days, leap year") << QDate(2024, 2, 10) << "04/2024" << "60" << false;
        QTest::newRow("59 days") << QDate(2025, 1, 20) << "03/2025" << "59" << true;
        QTest::newRow("not a month") << QDate(2025, 3, 14) << "13/2025" << "" << true;
    }
    void expiryDaysAndMarks()
    {
        QFETCH(QDate, today);
        QFETCH(QString, expiry);
        QFETCH(QString, days);
        QFETCH(bool, marked);
        frmExpiry::today() = today;
        addBill(3, "XYZ DRUGS");
        addLine(3, "P1", "PARACETAMOL", "B1", 10, 20, 0, 0, 0, expiry);
        ui::ScriptedMessages msgs;
        auto *w = ui::forms().formAs<frmExpiry>("frmExpiry");
        ui::FlexGrid *g = w->medgrid();
        QCOMPARE(g->rows(), 3);
        QCOMPARE(g->textMatrix(2, shell::expirycol::Days), days);
        QCOMPARE(g->cellBackColor(2, shell::expirycol::Days) == QColor(255, 0, 0), marked);
        QCOMPARE(g->cellForeColor(2, shell::expirycol::Days) == QColor(255, 255, 255), marked);
        QCOMPARE(msgs.texts(), QStringList());
    }

    void expiryListRows()
    {
        addBill(12, "ABC PHARMA");
        addBill(3, "XYZ DRUGS");
        addLine(12, "Z1", "ZINCOVIT", "Z9", 5, 10, 0, 0, 0, "08/2026");
        addLine(3, "P1", "PARACETAMOL", "B1", 10, 20, 0, 5, 0, "05/2025");
        addLine(3, "P1", "PARACETAMOL", "B2", 10, 20, 0, 0, 0, "07/2026");
        addLine(3, "A1", "AMOXYCILLIN", "B7", 4.5, 10, 2, 0, 0, "04/2025");
        addLine(3, "C1", "CROCIN", "S0", 2, 10, 0, 10, 0, "09/2026");   // no stock
        addLine(3, "D1", "DOLO", "S1", 2, 10, 0, 8, 4, "09/2026");      // below zero
        addLine(40, "E1", "ECOSPRIN", "E1", 1, 5, 0, 0, 0, "12/2026");   // no bill header
        ui::ScriptedMessages msgs;
        auto *w = ui::forms().formAs<frmExpiry>("frmExpiry");
        QCOMPARE(w->windowTitle(), QStringLiteral("Medicine Expiry Info"));
        ui::FlexGrid *g = w->medgrid();
        QCOMPARE(g->textMatrix(0, 0), QStringLiteral("Online Expiry Info"));
        QCOMPARE(row(g, 1), (QStringList{"Product Name", "Supplier", "Batch", "Qty.", "Exipry Date", "Remaining Days",
                                         "Bill No"}));
        QCOMPARE(g->rows(), 7);
        QCOMPARE(row(g, 2), (QStringList{"AMOXYCILLIN", "XYZ DRUGS", "B7", "12", "04/2025", "31", "3"}));
        QCOMPARE(row(g, 3).mid(0, 4), (QStringList{"PARACETAMOL", "XYZ DRUGS", "B1", "15"}));
        QCOMPARE(row(g, 4).mid(0, 3), (QStringList{"PARACETAMOL", "XYZ DRUGS", "B2"}));
        QCOMPARE(row(g, 5), (QStringList{"ZINCOVIT", "ABC PHARMA", "Z9", "10", "08/2026", "518", "12"}));
        QCOMPARE(row(g, 6).mid(0, 2), (QStringList{"ECOSPRIN", ""}));
        QCOMPARE(g->rowSpan(3, 0), 2); // one name cell for the two batches
        // The bill number of a line; a letter jumps to the first name.
        g->setCurrent(5, 0);
        emit g->dblClick();
        QCOMPARE(msgs.texts(), QStringList{"The Bill No. is 12"});
        ui::typeKey(g, Qt::Key_P);
        QCOMPARE(g->row(), 3);
        QCOMPARE(g->cellBackColor(3, 0), listNameHighlight());
        ui::typeKey(g, Qt::Key_Q);
        QCOMPARE(g->row(), 6);
    }

    // The four fills read the lines with stock from their own index, never
    // the whole table.
    void fillsReadTheLinesWithStockOnly()
    {
        // A server plans a table this small with a plain scan; told to avoid
        // one, it still shows whether the index can serve the statement.
        const bool server = db::isPostgres(db::conn());
        if (server)
            db::exec("set enable_seqscan = off");
        for (const QString &sql : {shell::expiryGridQuery(), shell::reorderGridQuery(), shell::expiryListQuery(),
                                   shell::reorderListQuery()}) {
            QSqlQuery q = db::exec((server ? "explain " : "explain query plan ") + sql);
            QStringList plan;
            while (q.next())
                plan << q.value(server ? 0 : 3).toString();
            const QString text = plan.join('\n');
            QVERIFY2(text.contains("ix_purgrid_instock"), qPrintable(text));
            QVERIFY2(!text.contains(QRegularExpression("SCAN g$|SCAN purgrid$|Seq Scan on purgrid",
                                                       QRegularExpression::MultilineOption)),
                     qPrintable(text));
        }
        if (server)
            db::exec("reset enable_seqscan");
    }

    void expiryListEmpty()
    {
        ui::ScriptedMessages msgs;
        auto *w = ui::forms().formAs<frmExpiry>("frmExpiry");
        QCOMPARE(w->medgrid()->rows(), 2);
    }

    // The reorder list's medicines in name order, letters of either case
    // alike: a name in small letters among the capitals.
    void reorderListSortsNamesAsTheFile()
    {
        addBill(1, "XYZ DRUGS");
        const QStringList names{"ZINC", "bcomplex", "ASPIRIN", "B COMPLEX"};
        for (int i = 0; i < names.size(); ++i) {
            m_db->addProduct(QString("M%1").arg(i), names[i], 1, 1);
            addLine(1, QString("M%1").arg(i), names[i], "X", 1, 5);
        }
        const shell::AlertRows rows = shell::readReorderRows(shell::reorderListQuery());
        QCOMPARE(rows.columns.at(shell::reordercol::Name), (QStringList{"ASPIRIN", "B COMPLEX", "bcomplex", "ZINC"}));
    }

    // A medicine is listed when its lines, found by name, sum to more than
    // 0; its reorder level is marked when the stock is at or below it.
    void reorderRowsAndMarks_data()
    {
        QTest::addColumn<QList<double>>("stocks");
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("shown"); // empty: not listed
        QTest::addColumn<bool>("marked");
        QTest::newRow("at the level") << QList<double>{4, 6} << 10.0 << "10" << true;
        QTest::newRow("just above") << QList<double>{10.5} << 10.0 << "10.5" << false;
        QTest::newRow("level 0") << QList<double>{5} << 0.0 << "5" << false;
        QTest::newRow("sums to 0") << QList<double>{5, -5} << 0.0 << "" << false;
        QTest::newRow("10 and -3") << QList<double>{10, -3, 0} << 8.0 << "7" << true;
        QTest::newRow("no lines") << QList<double>{} << 1.0 << "" << false;
        QTest::newRow("only below zero") << QList<double>{-2} << 1.0 << "" << false;
        // Shown as the plain value: no rounding noise, no exponent.
        QTest::newRow("fractions") << QList<double>{10.2, -0.1} << 1.0 << "10.1" << false;
        QTest::newRow("large whole") << QList<double>{123456789012.0} << 1.0 << "123456789012" << false;
    }
    void reorderRowsAndMarks()
    {
        QFETCH(QList<double>, stocks);
        QFETCH(double, level);
        QFETCH(QString, shown);
        QFETCH(bool, marked);
        m_db->addProduct("M1", "MEDICINE", level, 25);
        m_db->addProduct("A1", "ANOTHER", 1, 2);
        addBill(1, "XYZ DRUGS");
        addLine(1, "A1", "ANOTHER", "X", 1, 50);
        int b = 0;
        for (double s : stocks)
            addLine(1, "M1", "MEDICINE", QString("B%1").arg(++b), 1, s < 0 ? 0 : s, 0, s < 0 ? -s : 0);
        ui::ScriptedMessages msgs;
        ui::forms().show("frmReorder", ui::ShowMode::Free);
        auto *w = qobject_cast<frmReorder *>(ui::forms().loaded("frmReorder"));
        QVERIFY(w);
        QCOMPARE(msgs.texts(), (QStringList{"Please Wait until it loads...........Press Ok", "Medicines Loaded"}));
        QCOMPARE(msgs.shown[0].title, QStringLiteral("Kelto-Tarvela"));
        QCOMPARE(msgs.shown[0].icon, ui::Icon::Information);
        QCOMPARE(msgs.shown[1].title, QStringLiteral("KELTO-TARVELA"));
        QVERIFY(w->isEnabled());
        ui::FlexGrid *g = w->RgriD();
        QCOMPARE(row(g, 1), (QStringList{"Product Name", "Stock Level", "Reorder Level", "Reorder Qty."}));
        QCOMPARE(row(g, 2), (QStringList{"ANOTHER", "50", "1", "2"}));
        QCOMPARE(g->rows(), shown.isEmpty() ? 3 : 4);
        if (!shown.isEmpty()) {
            QCOMPARE(row(g, 3), (QStringList{"MEDICINE", shown, util::plainNumber(level), "25"}));
            QCOMPARE(g->cellBackColor(3, 2) == QColor(128, 128, 128), marked);
            QCOMPARE(g->cellForeColor(3, 2) == QColor(255, 255, 0), marked);
        }
        // The name cell is highlighted lavender, though the fixed cells are grey.
        g->setCurrent(2, 0);
        QCOMPARE(g->cellBackColor(2, 0), QColor(171, 142, 232));
    }

    // The hourglass is up while a list fills and down for every message the
    // window shows, the error of a failed fill too; none is left up after.
    void listsReleaseTheWaitCursorForTheirMessages_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("messages");
        QTest::newRow("expiry list") << "frmExpiry" << false << 0;
        QTest::newRow("expiry list, failing") << "frmExpiry" << true << 1;
        QTest::newRow("reorder list") << "frmReorder" << false << 2;
        QTest::newRow("reorder list, failing") << "frmReorder" << true << 2;
    }
    void listsReleaseTheWaitCursorForTheirMessages()
    {
        QFETCH(QString, window);
        QFETCH(bool, fails);
        QFETCH(int, messages);
        m_db->addProduct("M1", "MEDICINE", 10, 25);
        addBill(1, "XYZ DRUGS");
        addLine(1, "M1", "MEDICINE", "B1", 1, 5);
        if (fails)
            m_db->exec("drop table purgrid");
        fixture::CursorAtMessages msgs;
        ui::forms().show(window, ui::ShowMode::Free);
        auto *g = ui::forms().loaded(window)->findChild<ui::FlexGrid *>();
        QVERIFY(g);
        QCOMPARE(msgs.waiting, QList<bool>(messages, false));
        QVERIFY(!fixture::waitCursorShown());
        QCOMPARE(g->rows(), fails ? 2 : 3);
        // While a list fills again, the hourglass is up.
        if (!fails) {
            QList<bool> waiting;
            connect(g->model(), &QAbstractItemModel::dataChanged, this, [&] { waiting << fixture::waitCursorShown(); });
            if (window == "frmExpiry")
                shell::fillExpiryList(g, frmExpiry::today());
            else
                shell::fillReorderList(g);
            QVERIFY(!waiting.isEmpty() && !waiting.contains(false));
            QVERIFY(!fixture::waitCursorShown());
        }
    }
};

QTEST_MAIN(tst_stocklists)
#include "tst_stocklists.moc"
