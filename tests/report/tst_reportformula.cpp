// The selection formulas the report windows write, as SQL conditions with bound values.

#include <QtTest>

#include "report/report.h"

// Checks how selection formulas become an SQL condition with a ? for each value and a separate
// list of the values to bind, which formulas are refused and with what message, and how name =
// 'text' entries are split. Each slot whose name ends in _data fills a table, and QtTest runs the
// slot of the same name once for each row of it. The translation tables share kFields, the fields
// a formula may name, and dateFields(), which decides how a field is compared with a date. A new
// row that uses another field therefore needs it in kFields, and in dateFields() too if it is
// compared with a date.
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

// These spellings are the ones that come out in the SQL: a formula may write
// {V_MedicineOrder.FldOrderNo}, and the condition still says "v_medicineorder.fldorderno".
// salemain.nothere must stay out of the list, as a refusal row depends on it.
static const QStringList kFields = {
    QStringLiteral("salemain.seriesno"), QStringLiteral("salemain.saledate"), QStringLiteral("salemain.cusname"),
    QStringLiteral("salemain.invno"),    QStringLiteral("salegrid.medname"),  QStringLiteral("purmain.billno"),
    QStringLiteral("purmain.purdate"),   QStringLiteral("purmain.refno"),     QStringLiteral("purmain.supname"),
    QStringLiteral("pettyexp.edate"),    QStringLiteral("v_medicineorder.fldorderno"),
    QStringLiteral("deldet.deldt"),      QStringLiteral("deldet.mtd"),        QStringLiteral("receipt.recdate"),
    QStringLiteral("receipt.mtd"),
};

// The date fields the report declares, as a report file's "dates" does.
static report::DateFields dateFields()
{
    report::DateFields d;
    for (const char *iso : {"salemain.saledate", "purmain.purdate", "pettyexp.edate"})
        d.insert(QString::fromLatin1(iso), report::DateField{report::DateField::Iso, QString()});
    // Text such as 13/12/2024 does not sort by date, so the condition rebuilds it as 2024-12-13
    // with substr before comparing.
    d.insert(QStringLiteral("deldet.deldt"), report::DateField{report::DateField::DayMonthYear, QString()});
    // Dates kept as yyyymmdd numbers: 1 December 2024 is compared as the number 20241201, not as
    // text.
    d.insert(QStringLiteral("deldet.mtd"), report::DateField{report::DateField::Number, QString()});
    // The second member names another field to compare instead of this one. It is written
    // Receipt.MTD here, while the condition expected below has "receipt.mtd", so its case must not
    // matter.
    d.insert(QStringLiteral("receipt.recdate"),
             report::DateField{report::DateField::DayMonthYear, QStringLiteral("Receipt.MTD")});
    return d;
}

void tst_reportformula::translates_data()
{
    QTest::addColumn<QString>("formula");
    // The exact SQL text, parentheses included, so a change in how conditions are nested shows up
    // here even when the meaning is the same.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QVariantList>("binds");

    // An empty or blank formula is no error: it gives an empty condition and nothing to bind.
    QTest::newRow("empty") << QString() << QString() << QVariantList{};
    QTest::newRow("blank") << QStringLiteral("   ") << QString() << QVariantList{};
    QTest::newRow("text key") << QStringLiteral("{salemain.seriesno} = 'A12'") << QStringLiteral("\"salemain.seriesno\" = ?")
                              << QVariantList{QStringLiteral("A12")};
    QTest::newRow("number key, no blanks") << QStringLiteral("{purmain.billno}=42") << QStringLiteral("\"purmain.billno\" = ?")
                                           << QVariantList{qint64(42)};
    QTest::newRow("number key after blank") << QStringLiteral("{purmain.billno}= 0") << QStringLiteral("\"purmain.billno\" = ?")
                                            << QVariantList{qint64(0)};
    // The last day of a range is included by comparing below the day after it: up to the 13th
    // becomes < 2024-12-14. A stored value with a time on the 13th still falls inside, which <=
    // 2024-12-13 would lose when compared as text.
    QTest::newRow("date range, leading blank")
        << QStringLiteral(" {salemain.saledate}in Date(2024,12,01) to Date(2024,12,13)")
        << QStringLiteral("(\"salemain.saledate\" >= ? AND \"salemain.saledate\" < ?)")
        << QVariantList{QStringLiteral("2024-12-01"), QStringLiteral("2024-12-14")};
    // The day after is worked out by the calendar: 29 February 2024 gives 2024-03-01.
    QTest::newRow("range and name")
        << QStringLiteral("{purmain.purdate}in Date(2024,01,31) to Date(2024,02,29) And {purmain.supname} = 'MEDI CORP'")
        << QStringLiteral("((\"purmain.purdate\" >= ? AND \"purmain.purdate\" < ?) AND \"purmain.supname\" = ?)")
        << QVariantList{QStringLiteral("2024-01-31"), QStringLiteral("2024-03-01"), QStringLiteral("MEDI CORP")};
    QTest::newRow("hash dates, two blanks before And")
        << QStringLiteral("{pettyexp.edate} >= #2000-09-18#  And {pettyexp.edate} <= #2000-09-30#")
        << QStringLiteral("(\"pettyexp.edate\" >= ? AND \"pettyexp.edate\" < ?)")
        << QVariantList{QStringLiteral("2000-09-18"), QStringLiteral("2000-10-01")};
    // One date gives two bound values, the day and the day after, here across the end of the year.
    QTest::newRow("date equal is the whole day")
        << QStringLiteral("{purmain.purdate} = #2024-12-31#")
        << QStringLiteral("(\"purmain.purdate\" >= ? AND \"purmain.purdate\" < ?)")
        << QVariantList{QStringLiteral("2024-12-31"), QStringLiteral("2025-01-01")};
    // With the date on the left the comparison is turned round: 1 December < field means field > 1
    // December, which for whole days is field >= 2024-12-02.
    QTest::newRow("date on the left") << QStringLiteral("#2024-12-01# < {purmain.purdate}")
                                      << QStringLiteral("\"purmain.purdate\" >= ?") << QVariantList{QStringLiteral("2024-12-02")};
    QTest::newRow("quote inside a text")
        << QStringLiteral("{salegrid.medname} = 'O''BRIEN''S TAB' and {salemain.saledate}in Date(2024,12,01) to Date(2024,12,01)")
        << QStringLiteral("(\"salegrid.medname\" = ? AND (\"salemain.saledate\" >= ? AND \"salemain.saledate\" < ?))")
        << QVariantList{QStringLiteral("O'BRIEN'S TAB"), QStringLiteral("2024-12-01"), QStringLiteral("2024-12-02")};
    QTest::newRow("double quotes") << QStringLiteral("{salemain.cusname}= \"SAY \"\"HI\"\"\"")
                                   << QStringLiteral("\"salemain.cusname\" = ?") << QVariantList{QStringLiteral("SAY \"HI\"")};
    // Each doubled quote is one quote inside the text, so the OR never becomes part of the
    // condition. The whole text arrives as a single bound value.
    QTest::newRow("an injection stays a value")
        << QStringLiteral("{salemain.cusname} = 'X'' OR ''1''=''1'") << QStringLiteral("\"salemain.cusname\" = ?")
        << QVariantList{QStringLiteral("X' OR '1'='1")};
    // NOT and each AND or OR get their own parentheses, and the values are bound in the order
    // their ? stand in the text.
    QTest::newRow("or, not, parentheses")
        << QStringLiteral("not ({purmain.billno} = 1 OR {purmain.billno} <> 2) and {purmain.billno} >= 3")
        << QStringLiteral("((NOT (\"purmain.billno\" = ? OR \"purmain.billno\" <> ?)) AND \"purmain.billno\" >= ?)")
        << QVariantList{qint64(1), qint64(2), qint64(3)};
    QTest::newRow("and binds tighter than or")
        << QStringLiteral("{purmain.billno} = 1 or {purmain.billno} = 2 and {purmain.refno} = 'R'")
        << QStringLiteral("(\"purmain.billno\" = ? OR (\"purmain.billno\" = ? AND \"purmain.refno\" = ?))")
        << QVariantList{qint64(1), qint64(2), QStringLiteral("R")};
    // A chain of ands nests from the left. Whole numbers are bound as integers, the minus sign
    // included, and 2.5 as a double.
    QTest::newRow("comparisons") << QStringLiteral("{purmain.billno} < 5 and {purmain.billno} > -2 and {purmain.billno} <= 2.5")
                                 << QStringLiteral("((\"purmain.billno\" < ? AND \"purmain.billno\" > ?) AND \"purmain.billno\" <= ?)")
                                 << QVariantList{qint64(5), qint64(-2), 2.5};
    QTest::newRow("field case as the report has it")
        << QStringLiteral("{V_MedicineOrder.FldOrderNo} = '7'") << QStringLiteral("\"v_medicineorder.fldorderno\" = ?")
        << QVariantList{QStringLiteral("7")};
    // The value keeps the type it was written with: unquoted 123 is bound as a number even though
    // the field holds text.
    QTest::newRow("bare number against a text field") << QStringLiteral("{purmain.refno}= 123")
                                                      << QStringLiteral("\"purmain.refno\" = ?") << QVariantList{qint64(123)};
    QTest::newRow("dd/mm/yyyy text as yyyy-mm-dd")
        << QStringLiteral("{deldet.deldt} in Date(2024,12,01) to Date(2024,12,13)")
        << QStringLiteral("((substr(\"deldet.deldt\", 7, 4) || '-' || substr(\"deldet.deldt\", 4, 2) || '-' || "
                          "substr(\"deldet.deldt\", 1, 2)) >= ? AND (substr(\"deldet.deldt\", 7, 4) || '-' || "
                          "substr(\"deldet.deldt\", 4, 2) || '-' || substr(\"deldet.deldt\", 1, 2)) < ?)")
        << QVariantList{QStringLiteral("2024-12-01"), QStringLiteral("2024-12-14")};
    // For < the day itself is the limit, so no following day is needed.
    QTest::newRow("yyyymmdd number") << QStringLiteral("{deldet.mtd} < #2024-12-01#")
                                     << QStringLiteral("\"deldet.mtd\" < ?") << QVariantList{20241201};
    QTest::newRow("compared by its mtd") << QStringLiteral("{receipt.recdate} >= #2024-12-31#")
                                         << QStringLiteral("\"receipt.mtd\" >= ?") << QVariantList{20241231};
    // Only date ranges move their end to the next day; a range of numbers ends with <= on the
    // number as given.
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
    const auto f = report::translateSelection(formula, kFields, dateFields(), &error);
    QVERIFY2(f.has_value(), qPrintable(error));
    QCOMPARE(f->where, where);
    // The sizes must agree before the loop below indexes both lists.
    QCOMPARE(f->binds.size(), binds.size());
    for (int i = 0; i < binds.size(); ++i) {
        // Compared as text so that an int in the table matches a 64-bit integer from the
        // translator. The next check then keeps the text '7' apart from the number 7, which look
        // alike here.
        QCOMPARE(f->binds.at(i).toString(), binds.at(i).toString());
        QCOMPARE(f->binds.at(i).typeId() == QMetaType::QString, binds.at(i).typeId() == QMetaType::QString);
    }
}

void tst_reportformula::refuses_data()
{
    QTest::addColumn<QString>("formula");
    // A part of the message that is enough to tell which rule refused the formula.
    QTest::addColumn<QString>("says");

    QTest::newRow("no value") << QStringLiteral("{purmain.billno}= ") << QStringLiteral("a field or a value is expected");
    // A word without quotes is refused rather than taken as text.
    QTest::newRow("bare word") << QStringLiteral("{purmain.refno}= ABC12") << QStringLiteral("the word ABC12");
    QTest::newRow("Select as a number") << QStringLiteral("{salemain.invno}=Select") << QStringLiteral("the word Select");
    QTest::newRow("open text") << QStringLiteral("{salemain.seriesno} = 'A12") << QStringLiteral("not closed");
    QTest::newRow("unknown field") << QStringLiteral("{salemain.nothere} = 1") << QStringLiteral("no field {salemain.nothere}");
    QTest::newRow("field not closed") << QStringLiteral("{salemain.seriesno = 'A'") << QStringLiteral("not closed");
    // The form is right but February 2024 has 29 days, so the date is checked against the calendar
    // as well.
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
    // Without a declared form there is no telling how the field stores its dates, so a date
    // against it is refused rather than compared as plain text.
    QTest::newRow("date range on a field not declared a date")
        << QStringLiteral("{purmain.refno} in Date(2024,12,01) to Date(2024,12,13)")
        << QStringLiteral("{purmain.refno} is not declared as a date");
    QTest::newRow("date on the left of an undeclared field") << QStringLiteral("#2024-12-01# < {salemain.invno}")
                                                             << QStringLiteral("{salemain.invno} is not declared as a date");
    QTest::newRow("value on the left of in") << QStringLiteral("5 in {salemain.invno} to {purmain.billno}")
                                             << QStringLiteral("a field is expected before in, not the number 5");
    QTest::newRow("text on the left of in") << QStringLiteral("'A' in 'A' to 'B'")
                                            << QStringLiteral("a field is expected before in");
    QTest::newRow("a range of a date and a number") << QStringLiteral("{purmain.purdate} in Date(2024,1,1) to 5")
                                                    << QStringLiteral("both ends of a range of dates are dates");
    // These are Arabic-Indic digits, which Unicode classes as decimal digits; only 0 to 9 may form
    // a number.
    QTest::newRow("digits of another script") << QString::fromUtf8("{purmain.billno} = \u0663.\u0665")
                                              << QString::fromUtf8("the digit \u0663 is not one of 0 to 9");
    QTest::newRow("such a digit after 0-9") << QString::fromUtf8("{purmain.billno} = 1\u0663")
                                            << QStringLiteral("is not a number");
    // The parentheses balance, so it is the depth alone that is refused. The next row shows that a
    // run of nots counts towards the same limit.
    QTest::newRow("parentheses nested too deep")
        << QString(5000, QLatin1Char('(')) + QStringLiteral("{purmain.billno} = 1") + QString(5000, QLatin1Char(')'))
        << QStringLiteral("nested more than 100 deep");
    QTest::newRow("not nested too deep") << QStringLiteral("not ").repeated(5000) + QStringLiteral("{purmain.billno} = 1")
                                         << QStringLiteral("nested more than 100 deep");
}

void tst_reportformula::refuses()
{
    QFETCH(QString, formula);
    QFETCH(QString, says);
    QString error;
    const auto f = report::translateSelection(formula, kFields, dateFields(), &error);
    QVERIFY(!f.has_value());
    QVERIFY2(error.contains(says), qPrintable(error));
    // Trimmed because a row may end in a blank, as "no value" does. The formula must be quoted in
    // full, even the ones with thousands of characters.
    QVERIFY2(error.contains(formula.trimmed()), qPrintable(error)); // the formula is quoted for the reader
}

void tst_reportformula::formulaEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("title") << QStringLiteral("bdate ='Sales Reports Between 01/12/2024 and 13/12/2024'") << QStringLiteral("bdate")
                           << QStringLiteral("Sales Reports Between 01/12/2024 and 13/12/2024");
    // Blanks around the equals sign are dropped, but one inside the quotes belongs to the value.
    QTest::newRow("blank after =") << QStringLiteral("Btdate = ' Sales Reports for the Series A'") << QStringLiteral("Btdate")
                                   << QStringLiteral(" Sales Reports for the Series A");
    QTest::newRow("doubled quote") << QStringLiteral("BDate ='Supplier Reports for D''SOUZA as on 01/01/2025'")
                                   << QStringLiteral("BDate") << QStringLiteral("Supplier Reports for D'SOUZA as on 01/01/2025");
    // A single quote in the middle does not end the value; the last quote of the entry does.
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
    // Takes a text through quoted() and back: its one single and two adjacent quotes are all
    // doubled, and the translator must bring back exactly the same text. No date fields are
    // passed, as none is compared.
    const auto f = report::translateSelection(QStringLiteral("{salemain.cusname} = ") + report::quoted(QStringLiteral("D'SOUZA ''X")),
                                              kFields, &error);
    QVERIFY2(f.has_value(), qPrintable(error));
    // value(0) gives an invalid QVariant for an empty list, so a missing value fails the
    // comparison instead of stopping the program as at(0) could.
    QCOMPARE(f->binds.value(0).toString(), QStringLiteral("D'SOUZA ''X"));
}

// The class with Q_OBJECT is defined in a source rather than a header, so the moc output has to be
// included here, after the class.
QTEST_MAIN(tst_reportformula)
#include "tst_reportformula.moc"
