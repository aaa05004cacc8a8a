// The rows of a report document as the engine keeps them: every value is
// given back as the QVariant it was read as, however the rows were added,
// and two cells compare as their QVariants do (the group breaks and totals
// of every report rest on it).

#include <QtTest>

#include <climits>

#include "report/report.h"

Q_DECLARE_METATYPE(QVariant)

namespace {

QVariant nullOf(QMetaType::Type type) { return QVariant(QMetaType(type)); }

// Rows of mixed values: texts that repeat down their column, nulls, numbers
// of both kinds, texts beyond Latin-1 and values of other kinds.
QList<QVariantList> sampleRows(int n)
{
    QList<QVariantList> rows;
    for (int i = 0; i < n; ++i) {
        rows << QVariantList{
            QVariant(qlonglong(i) * 1000003),
            QVariant(QStringLiteral("2024-03-%1").arg(10 + i / 7)), // a day of seven rows
            i % 5 == 0 ? nullOf(QMetaType::QString) : QVariant(QStringLiteral("CUST %1").arg(i % 3)),
            QVariant(i * 0.25),
            i % 4 == 0 ? QVariant(QStringLiteral("\u20b9 %1").arg(i)) : QVariant(QStringLiteral("Caf\u00e9")),
            i % 6 == 0 ? QVariant(QDate(2024, 1, 1).addDays(i)) : QVariant(i),
            QVariant(QString()),
        };
    }
    return rows;
}

// The same list of values, value for value, each of the same type.
void compareExactly(const QList<QVariantList> &got, const QList<QVariantList> &expected)
{
    QCOMPARE(got.size(), expected.size());
    for (int r = 0; r < got.size(); ++r) {
        QCOMPARE(got.at(r).size(), expected.at(r).size());
        for (int c = 0; c < got.at(r).size(); ++c) {
            const QVariant &g = got.at(r).at(c), &e = expected.at(r).at(c);
            QVERIFY2(g.metaType() == e.metaType() && g.isNull() == e.isNull() && g == e,
                     qPrintable(QStringLiteral("row %1, column %2: %3 (%4) for %5 (%6)")
                                    .arg(r).arg(c).arg(g.toString(), QString::fromLatin1(g.metaType().name()),
                                                       e.toString(), QString::fromLatin1(e.metaType().name()))));
        }
    }
}

} // namespace

class tst_reportrows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valueComesBackAsRead_data();
    void valueComesBackAsRead();
    void serverBigintIsTheFilesWholeNumber_data();
    void serverBigintIsTheFilesWholeNumber();
    void rowsAddedInSlicesComeBackWhole_data();
    void rowsAddedInSlicesComeBackWhole();
    void cellsCompareAsTheirValues_data();
    void cellsCompareAsTheirValues();
    void figuresOfTheTotals();
};

void tst_reportrows::valueComesBackAsRead_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("no value") << QVariant();
    QTest::newRow("null text (SQLite's null)") << nullOf(QMetaType::QString);
    QTest::newRow("null whole number (the server's null)") << nullOf(QMetaType::Int);
    QTest::newRow("null date") << nullOf(QMetaType::QDate);
    QTest::newRow("empty text") << QVariant(QString(QLatin1String("")));
    QTest::newRow("text") << QVariant(QStringLiteral("A1234"));
    QTest::newRow("Latin-1 text") << QVariant(QStringLiteral("Caf\u00e9 \u00ff"));
    QTest::newRow("text beyond Latin-1") << QVariant(QStringLiteral("\u20b9 1,000 \u0928"));
    QTest::newRow("64-bit number") << QVariant(qlonglong(-9007199254740993LL));
    QTest::newRow("whole number") << QVariant(int(-42));
    QTest::newRow("figure") << QVariant(1234.565);
    QTest::newRow("negative zero") << QVariant(-0.0);
    QTest::newRow("date") << QVariant(QDate(2026, 12, 14));
    QTest::newRow("bytes") << QVariant(QByteArray("\0x", 2));
    QTest::newRow("truth") << QVariant(true);
}

void tst_reportrows::valueComesBackAsRead()
{
    QFETCH(QVariant, value);
    report::Rows rows;
    // The value under a copy of itself and a different one: a repeated text
    // is kept once.
    rows << QVariantList{value, QVariant(1)} << QVariantList{value, QVariant(2)};
    compareExactly(rows.toList(), {QVariantList{value, QVariant(1)}, QVariantList{value, QVariant(2)}});
    QCOMPARE(std::signbit(rows.value(1, 0).toDouble()), std::signbit(value.toDouble()));
    // Out of range: no value.
    QVERIFY(!rows.value(2, 0).isValid());
    QVERIFY(!rows.value(0, 2).isValid());
    QVERIFY(rows.at(5).isEmpty());
}

// Qt's driver reads a server's bigint that is not negative as unsigned; a
// report keeps it as the whole number a file gives (a value apart for each
// would take four times the room), unless it is beyond one.
void tst_reportrows::serverBigintIsTheFilesWholeNumber_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("kept");
    QTest::newRow("zero") << QVariant(qulonglong(0)) << QVariant(qlonglong(0));
    QTest::newRow("beyond a double's whole numbers") << QVariant(qulonglong(9007199254740993ULL))
                                                     << QVariant(qlonglong(9007199254740993LL));
    QTest::newRow("the largest") << QVariant(qulonglong(LLONG_MAX)) << QVariant(qlonglong(LLONG_MAX));
    QTest::newRow("beyond it") << QVariant(qulonglong(ULLONG_MAX)) << QVariant(qulonglong(ULLONG_MAX));
    QTest::newRow("null") << nullOf(QMetaType::ULongLong) << nullOf(QMetaType::ULongLong);
}

void tst_reportrows::serverBigintIsTheFilesWholeNumber()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, kept);
    report::Rows rows;
    rows << QVariantList{value} << QVariantList{kept};
    compareExactly(rows.toList(), {QVariantList{kept}, QVariantList{kept}});
    QVERIFY(rows.sameCell(0, 1, 0));
}

void tst_reportrows::rowsAddedInSlicesComeBackWhole_data()
{
    QTest::addColumn<int>("slice");
    QTest::newRow("row by row") << 1;
    QTest::newRow("slices of 7") << 7;
    QTest::newRow("slices of 40") << 40;
    QTest::newRow("in one") << 1000;
}

void tst_reportrows::rowsAddedInSlicesComeBackWhole()
{
    QFETCH(int, slice);
    const QList<QVariantList> expected = sampleRows(100);
    report::Rows rows;
    for (int r = 0; r < expected.size(); r += slice) {
        // A slice is read cell by cell, as the engine reads a query.
        report::Rows part;
        for (const QVariantList &row : expected.mid(r, slice)) {
            part.beginRow(int(row.size()));
            for (const QVariant &v : row)
                part.appendCell(v);
        }
        rows.append(part);
    }
    QCOMPARE(rows.size(), expected.size());
    compareExactly(rows.toList(), expected);
    compareExactly(rows.mid(30, 20), expected.mid(30, 20));
    QList<QVariantList> iterated;
    for (const QVariantList &row : rows)
        iterated << row;
    compareExactly(iterated, expected);
    const QList<QVariantList> asList = rows;
    compareExactly(asList, expected);
    compareExactly({rows.first(), rows.last()}, {expected.first(), expected.last()});
    QVERIFY(rows == report::Rows(expected));
    QList<QVariantList> other = expected;
    other[99][4] = QStringLiteral("Cafe");
    QVERIFY(rows != report::Rows(other));
}

void tst_reportrows::cellsCompareAsTheirValues_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::newRow("same text") << QVariant(QStringLiteral("ACME")) << QVariant(QStringLiteral("ACME"));
    QTest::newRow("text in another case") << QVariant(QStringLiteral("ACME")) << QVariant(QStringLiteral("Acme"));
    QTest::newRow("longer text") << QVariant(QStringLiteral("ACME")) << QVariant(QStringLiteral("ACME "));
    QTest::newRow("same text beyond Latin-1") << QVariant(QStringLiteral("\u20b9")) << QVariant(QStringLiteral("\u20b9"));
    QTest::newRow("null and empty text") << nullOf(QMetaType::QString) << QVariant(QString(QLatin1String("")));
    QTest::newRow("two nulls") << nullOf(QMetaType::QString) << nullOf(QMetaType::QString);
    QTest::newRow("null and no value") << nullOf(QMetaType::QString) << QVariant();
    QTest::newRow("null and text") << nullOf(QMetaType::QString) << QVariant(QStringLiteral("x"));
    QTest::newRow("whole and figure, equal") << QVariant(qlonglong(5)) << QVariant(5.0);
    QTest::newRow("whole and figure, not equal") << QVariant(qlonglong(5)) << QVariant(5.5);
    QTest::newRow("32- and 64-bit") << QVariant(7) << QVariant(qlonglong(7));
    QTest::newRow("figures") << QVariant(0.1 + 0.2) << QVariant(0.3);
    QTest::newRow("zero and negative zero") << QVariant(0.0) << QVariant(-0.0);
    QTest::newRow("number and its text") << QVariant(qlonglong(12)) << QVariant(QStringLiteral("12"));
    QTest::newRow("dates") << QVariant(QDate(2024, 1, 1)) << QVariant(QDate(2024, 1, 1));
}

void tst_reportrows::cellsCompareAsTheirValues()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    report::Rows rows;
    rows << QVariantList{a} << QVariantList{QStringLiteral("between")} << QVariantList{b};
    QCOMPARE(rows.sameCell(0, 2, 0), a == b);
    QCOMPARE(rows.sameCell(2, 0, 0), b == a);
    QCOMPARE(report::Rows(QList<QVariantList>{{a}}) == report::Rows(QList<QVariantList>{{b}}), a == b);
}

void tst_reportrows::figuresOfTheTotals()
{
    report::Rows rows;
    rows << QVariantList{qlonglong(1) << 40, 2.75, 3, nullOf(QMetaType::QString), QStringLiteral("4.5"), QVariant()};
    bool isNumber = false;
    QCOMPARE(rows.number(0, 0, &isNumber), double(qlonglong(1) << 40));
    QVERIFY(isNumber);
    QCOMPARE(rows.number(0, 1, &isNumber), 2.75);
    QVERIFY(isNumber);
    QCOMPARE(rows.number(0, 2, &isNumber), 3.0);
    QVERIFY(isNumber);
    // A null adds nothing.
    QCOMPARE(rows.number(0, 3, &isNumber), 0.0);
    QVERIFY(isNumber);
    QCOMPARE(rows.number(0, 5, &isNumber), 0.0);
    QVERIFY(isNumber);
    // A text is read by the caller.
    rows.number(0, 4, &isNumber);
    QVERIFY(!isNumber);
}

QTEST_GUILESS_MAIN(tst_reportrows)
#include "tst_reportrows.moc"
