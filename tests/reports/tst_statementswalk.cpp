// The statement windows walked as the owner uses them, with real keys: what
// the keys do in the query window's grid.

#include <QtTest>

#include <QApplication>

#include "data/db.h"
#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "reports/query.h"
#include "reports/register_reports.h"
#include "reportsfixture.h"

using namespace reportsfixture;

class tst_statementswalk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void queryTypedKeysMoveNothingOfTheirOwn_data();
    void queryTypedKeysMoveNothingOfTheirOwn();

private:
    void documents();
    fixture::TempDatabase *m_db = nullptr;
};

void tst_statementswalk::initTestCase() { reports::registerWindows(); }

void tst_statementswalk::init()
{
    m_db = new fixture::TempDatabase;
    db::setApplicationFolder(QStringLiteral(PHARMA_SOURCE_DIR "/rpt"));
    m_db->setPharmacy("CITY PHARMACY", "MAIN ROAD");
}

void tst_statementswalk::cleanup()
{
    ui::forms().unloadAll();
    delete m_db;
    m_db = nullptr;
    session::queryMode().clear();
}

void tst_statementswalk::documents()
{
    m_db->addSupplier("ALPHA PHARMA", 100);
    m_db->addSupplier("BETA DISTRIBUTORS", 0);
    m_db->addCustomer("CASH (O) 1", 1, "Out-Patient");
    m_db->addCustomer("RAVI KUMAR (O) 2", 2, "Out-Patient");
    m_db->addCustomer("VOSK MEMBER (V) 3", 3, "VOSK");
    purchase(1, "2026-09-05", "ALPHA PHARMA", "AMOX2", "AMOXYCILLIN 250", 50, 0, "A1", "03/2027");
    purchase(2, "2026-10-10", "BETA DISTRIBUTORS", "CROC1", "CROCIN", 40, 5, "C1", "12/2027");
    purchase(2, "2026-10-10", "BETA DISTRIBUTORS", "PARA5", "PARACETAMOL 500", 60, 0, "P2", "01/2028");
}

// The grid moves by its arrow keys only: a letter or digit typed in the
// balances, or in any column of the stock statement but the names, leaves
// the current cell where it is (the names' own jump is the window's).
void tst_statementswalk::queryTypedKeysMoveNothingOfTheirOwn_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");

    QTest::newRow("customer name column") << "Customer" << 0 << "v";
    QTest::newRow("customer type column") << "Customer" << 1 << "v";
    QTest::newRow("supplier name column") << "Supplier" << 0 << "b";
    QTest::newRow("stock batch column") << "Stock" << 1 << "c";
    QTest::newRow("stock bill column, a digit") << "Stock" << 2 << "2";
}

void tst_statementswalk::queryTypedKeysMoveNothingOfTheirOwn()
{
    QFETCH(QString, mode);
    QFETCH(int, col);
    QFETCH(QString, typed);
    documents();
    session::queryMode() = mode;
    ui::ScriptedMessages msgs;
    ui::forms().show(QStringLiteral("query"), ui::ShowMode::Free);
    auto *w = qobject_cast<reports::query *>(ui::forms().loaded(QStringLiteral("query")));
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    ui::FlexGrid *g = w->msfl();
    g->setFocus();
    g->setCurrent(2, col);
    QTest::keyClicks(g, typed);
    QCOMPARE(g->row(), 2);
    QCOMPARE(g->col(), col);
    // The arrow keys keep their meaning.
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(g->row(), 3);
    QVERIFY(msgs.shown.isEmpty());
}

QTEST_MAIN(tst_statementswalk)
#include "tst_statementswalk.moc"
