// The selection formulas the report windows write, as SQL conditions with bound values.

#include <QtTest>

#include "report/report.h"

class tst_reportformula : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void translates_data();
    void translates();
    void refuses_data();
    void refuses();
    void formulaEntries_data();
    void formulaEntries();
    void quotedDoublesQuotes();
};

static const QStringList kFields = {
    QStringLiteral("salemain.seriesno"), QStringLiteral("salemain.saledate"), QStringLiteral("salemain.cusname"),
    QStringLiteral("salemain.invno"),    QStringLiteral("salegrid.medname"),  QStringLiteral("purmain.billno"),
    QStringLiteral("purmain.purdate"),   QStringLiteral("purmain.refno"),     QStringLiteral("purmain.supname"),
    QStringLiteral("pettyexp.edate"),    QStringLiteral("v_medicineorder.fldorderno"),
};

void tst_reportformula::translates_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QVariantList>("binds");

    QTest::newRow("empty") << QString() << QString() << QVariantList{};
    QTest::newRow("blank") << QStringLiteral("   ") << QString() << QVariantList{};
    QTest::newRow("text key") << QStringLiteral("{salemain.seriesno} = 'A12'") << QStringLiteral("\"salemain.seriesno\" = ?")
                              << QVariantList{QStringLiteral("A12")};
    QTest::newRow("number key, no blanks") << QStringLiteral("{purmain.billno}=42") << QStringLiteral("\"purmain.billno\" = ?")
                                           << QVariantList{qint64(42)};
    QTest::newRow("number key after blank") << QStringLiteral("{purmain.billno}= 0") << QStringLiteral("\"purmain.billno\" = ?")
                                            << QVariantList{qint64(0)};
    QTest::newRow("date range, leading blank")
        << QStringLiteral(" {salemain.saledate}in Date(2024,12,01) to Date(2024,12,13)")
        << QStringLiteral("(\"salemain.saledate\" >= ? AND \"salemain.saledate\" < ?)")
        << QVariantList{QStringLiteral("2024-12-01"), QStringLiteral("2024-12-14")};
    QTest::newRow("range and name")
        << QStringLiteral("{purmain.purdate}in Date(2024,01,31) to Date(2024,02,29) And {purmain.supname} = 'MEDI CORP'")
        << QStringLiteral("((\"purmain.purdate\" >= ? AND \"purmain.purdate\" < ?) AND \"purmain.supname\" = ?)")
        << QVariantList{QStringLiteral("2024-01-31"), QStringLiteral("2024-03-01"), QStringLiteral("MEDI CORP")};
    QTest::newRow("hash dates, two blanks before And")
        << QStringLiteral("{pettyexp.edate} >= #2000-09-18#  And {pettyexp.edate} <= #2000-09-30#")
        << QStringLiteral("(\"pettyexp.edate\" >= ? AND \"pettyexp.edate\" < ?)")
        << QVariantList{QStringLiteral("2000-09-18"), QStringLiteral("2000-10-01")};
    QTest::newRow("date equal is the whole day")
        << QStringLiteral("{purmain.purdate} = #2024-12-31#")
        << QStringLiteral("(\"purmain.purdate\" >= ? AND \"purmain.purdate\" < ?)")
        << QVariantList{QStringLiteral("2024-12-31"), QStringLiteral("2025-01-01")};
    QTest::newRow("date on the left") << QStringLiteral("#2024-12-01# < {purmain.purdate}")
                                      << QStringLiteral("\"purmain.purdate\" >= ?") << QVariantList{QStringLiteral("2024-12-02")};
    QTest::newRow("quote inside a text")
        << QStringLiteral("{salegrid.medname} = 'O''BRIEN''S TAB' and {salemain.saledate}in Date(2024,12,01) to Date(2024,12,01)")
        << QStringLiteral("(\"salegrid.medname\" = ? AND (\"salemain.saledate\" >= ? AND \"salemain.saledate\" < ?))")
        << QVariantList{QStringLiteral("O'BRIEN'S TAB"), QStringLiteral("2024-12-01"), QStringLiteral("2024-12-02")};
    QTest::newRow("double quotes") << QStringLiteral("{salemain.cusname}= \"SAY \"\"HI\"\"\"")
                                   << QStringLiteral("\"salemain.cusname\" = ?") << QVariantList{QStringLiteral("SAY \"HI\"")};
    QTest::newRow("an injection stays a value")
        << QStringLiteral("{salemain.cusname} = 'X'' OR ''1''=''1'") << QStringLiteral("\"salemain.cusname\" = ?")
        << QVariantList{QStringLiteral("X' OR '1'='1")};
    QTest::newRow("or, not, parentheses")
        << QStringLiteral("not ({purmain.billno} = 1 OR {purmain.billno} <> 2) and {purmain.billno} >= 3")
        << QStringLiteral("((NOT (\"purmain.billno\" = ? OR \"purmain.billno\" <> ?)) AND \"purmain.billno\" >= ?)")
        << QVariantList{qint64(1), qint64(2), qint64(3)};
    QTest::newRow("and binds tighter than or")
        << QStringLiteral("{purmain.billno} = 1 or {purmain.billno} = 2 and {purmain.refno} = 'R'")
        << QStringLiteral("(\"purmain.billno\" = ? OR (\"purmain.billno\" = ? AND \"purmain.refno\" = ?))")
        << QVariantList{qint64(1), qint64(2), QStringLiteral("R")};
    QTest::newRow("comparisons") << QStringLiteral("{purmain.billno} < 5 and {purmain.billno} > -2 and {purmain.billno} <= 2.5")
                                 << QStringLiteral("((\"purmain.billno\" < ? AND \"purmain.billno\" > ?) AND \"purmain.billno\" <= ?)")
                                 << QVariantList{qint64(5), qint64(-2), 2.5};
    QTest::newRow("field case as the report has it")
        << QStringLiteral("{V_MedicineOrder.FldOrderNo} = '7'") << QStringLiteral("\"v_medicineorder.fldorderno\" = ?")
        << QVariantList{QStringLiteral("7")};
    QTest::newRow("bare number against a text field") << QStringLiteral("{purmain.refno}= 123")
                                                      << QStringLiteral("\"purmain.refno\" = ?") << QVariantList{qint64(123)};
    QTest::newRow("range of numbers") << QStringLiteral("{salemain.invno} in 1 to 9")
                                      << QStringLiteral("(\"salemain.invno\" >= ? AND \"salemain.invno\" <= ?)")
                                      << QVariantList{qint64(1), qint64(9)};
}

void tst_reportformula::translates()
{
    QFETCH(QString, formula);
    QFETCH(QString, where);
    QFETCH(QVariantList, binds);
    QString error;
    const auto f = report::translateSelection(formula, kFields, &error);
    QVERIFY2(f.has_value(), qPrintable(error));
    QCOMPARE(f->where, where);
    QCOMPARE(f->binds.size(), binds.size());
    for (int i = 0; i < binds.size(); ++i) {
        QCOMPARE(f->binds.at(i).toString(), binds.at(i).toString());
        QCOMPARE(f->binds.at(i).typeId() == QMetaType::QString, binds.at(i).typeId() == QMetaType::QString);
    }
}

void tst_reportformula::refuses_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("says");

    QTest::newRow("no value") << QStringLiteral("{purmain.billno}= ") << QStringLiteral("a field or a value is expected");
    QTest::newRow("bare word") << QStringLiteral("{purmain.refno}= ABC12") << QStringLiteral("the word ABC12");
    QTest::newRow("Select as a number") << QStringLiteral("{salemain.invno}=Select") << QStringLiteral("the word Select");
    QTest::newRow("open text") << QStringLiteral("{salemain.seriesno} = 'A12") << QStringLiteral("not closed");
    QTest::newRow("unknown field") << QStringLiteral("{salemain.nothere} = 1") << QStringLiteral("no field {salemain.nothere}");
    QTest::newRow("field not closed") << QStringLiteral("{salemain.seriesno = 'A'") << QStringLiteral("not closed");
    QTest::newRow("no such day") << QStringLiteral("{salemain.saledate} in Date(2024,02,30) to Date(2024,03,01)")
                                 << QStringLiteral("is not a date");
    QTest::newRow("date not yyyy-mm-dd") << QStringLiteral("{purmain.purdate} >= #12/01/2024#")
                                         << QStringLiteral("yyyy-mm-dd");
    QTest::newRow("range without to") << QStringLiteral("{salemain.saledate} in Date(2024,1,1)") << QStringLiteral("to is expected");
    QTest::newRow("dangling and") << QStringLiteral("{purmain.billno} = 1 and") << QStringLiteral("at the end");
    QTest::newRow("missing parenthesis") << QStringLiteral("({purmain.billno} = 1") << QStringLiteral(") is expected");
    QTest::newRow("statement separator") << QStringLiteral("{purmain.billno} = 1; drop table purmain")
                                         << QStringLiteral("character ;");
    QTest::newRow("two comparisons without and") << QStringLiteral("{purmain.billno} = 1 {purmain.billno} = 2")
                                                 << QStringLiteral("not expected");
    QTest::newRow("not a field name") << QStringLiteral("{purmain billno} = 1") << QStringLiteral("is not a field name");
    QTest::newRow("no comparison") << QStringLiteral("{purmain.billno}") << QStringLiteral("a comparison");
}

void tst_reportformula::refuses()
{
    QFETCH(QString, formula);
    QFETCH(QString, says);
    QString error;
    const auto f = report::translateSelection(formula, kFields, &error);
    QVERIFY(!f.has_value());
    QVERIFY2(error.contains(says), qPrintable(error));
    QVERIFY2(error.contains(formula.trimmed()), qPrintable(error)); // the formula is quoted for the reader
}

void tst_reportformula::formulaEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("title") << QStringLiteral("bdate ='Sales Reports Between 01/12/2024 and 13/12/2024'") << QStringLiteral("bdate")
                           << QStringLiteral("Sales Reports Between 01/12/2024 and 13/12/2024");
    QTest::newRow("blank after =") << QStringLiteral("Btdate = ' Sales Reports for the Series A'") << QStringLiteral("Btdate")
                                   << QStringLiteral(" Sales Reports for the Series A");
    QTest::newRow("doubled quote") << QStringLiteral("BDate ='Supplier Reports for D''SOUZA as on 01/01/2025'")
                                   << QStringLiteral("BDate") << QStringLiteral("Supplier Reports for D'SOUZA as on 01/01/2025");
    QTest::newRow("single quote left as typed") << QStringLiteral("Cname ='Reports for the Customer O'NEIL'")
                                                << QStringLiteral("Cname") << QStringLiteral("Reports for the Customer O'NEIL");
}

void tst_reportformula::formulaEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(QString, value);
    const auto e = report::parseFormulaEntry(entry);
    QVERIFY(e.has_value());
    QCOMPARE(e->first, name);
    QCOMPARE(e->second, value);
    QVERIFY(!report::parseFormulaEntry(QStringLiteral("no equals sign")).has_value());
}

void tst_reportformula::quotedDoublesQuotes()
{
    QCOMPARE(report::quoted(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    QString error;
    const auto f = report::translateSelection(QStringLiteral("{salemain.cusname} = ") + report::quoted(QStringLiteral("D'SOUZA ''X")),
                                              kFields, &error);
    QVERIFY2(f.has_value(), qPrintable(error));
    QCOMPARE(f->binds.value(0).toString(), QStringLiteral("D'SOUZA ''X"));
}

QTEST_MAIN(tst_reportformula)
#include "tst_reportformula.moc"
