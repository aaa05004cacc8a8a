/*
 * Checks the number, text, date and size helpers of util against worked examples. For a slot with
 * a matching _data slot, Qt Test runs the _data slot first to fill a table, then calls the slot
 * once for each row; it fetches the columns and compares the result of one call. The other slots
 * hold their examples inline. No state passes between rows, so they can be added or reordered
 * freely, but a column fetched must have the name and type it was declared with, or the run
 * aborts.
 */
#include <QtTest>

#include "data/textutil.h"

class TstTextUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix one rule: blanks, tabs and line feeds are skipped wherever they stand, and
    // reading stops at the first other character that cannot continue the number. Text with no
    // number at its start gives 0 and no error.
    void val_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("plain") << "125" << 125.0;
        QTest::newRow("decimal") << "12.75" << 12.75;
        QTest::newRow("blanks anywhere") << " 1 2 . 5 " << 12.5;
        QTest::newRow("tab and line feed") << "1\t0\n0" << 100.0;
        // Grouped text is not understood: "1,500" reads as 1, so an amount shown with separators
        // must not be read back through val().
        QTest::newRow("comma ends it") << "1,500" << 1.0;
        QTest::newRow("dash ends it") << "012-34" << 12.0;
        QTest::newRow("letter ends it") << "12abc" << 12.0;
        QTest::newRow("exponent") << "1.5e2" << 150.0;
        QTest::newRow("negative") << "-3.5" << -3.5;
        QTest::newRow("letters only") << "abc" << 0.0;
        QTest::newRow("leading dot") << ".5" << 0.5;
        QTest::newRow("exponent without digits") << "7e" << 7.0;
    }
    void val()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // QCOMPARE allows doubles a tiny relative difference, but an expected 0 is matched only by
        // 0.
        QCOMPARE(util::val(text), expected);
    }

    // In a pattern, each 0 after the point is a place always written, and each # there is a place
    // written only when needed. So 12.5 gives "12.50" with "#0.00####" but 0.5 gives "0.5" with
    // "#0.######". Halves round away from zero.
    void format_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("amount") << 12.5 << "#0.00" << "12.50";
        // The double nearest 2.675 lies slightly below it, so rounding the stored binary value
        // would give 2.67. The expected 2.68 needs rounding by the decimal value; the 1.005 row
        // below tests the same.
        QTest::newRow("half rounds up") << 2.675 << "#0.00" << "2.68";
        QTest::newRow("negative half rounds away") << -2.5 << "#0" << "-3";
        QTest::newRow("rate") << 1.23456 << "#0.0000" << "1.2346";
        QTest::newRow("qty") << 10.0 << "#0.0" << "10.0";
        QTest::newRow("whole") << 9.5 << "#0" << "10";
        QTest::newRow("zero amount") << 0.0 << "#0.00" << "0.00";
        // A value that rounds to zero loses its sign, while -0.05, which still shows a digit,
        // keeps it.
        QTest::newRow("no minus zero") << -0.001 << "#0.00" << "0.00";
        QTest::newRow("padded pattern") << 1234.5 << "#####0.00" << "1234.50";
        QTest::newRow("large amount keeps its paise") << 12345678901.0 << "#0.00" << "12345678901.00";
        QTest::newRow("large amount with paise") << 9876543210.49 << "#0.00" << "9876543210.49";
        QTest::newRow("binary half") << 1.005 << "#0.00" << "1.01";
        QTest::newRow("no thousands separator") << 1234567.891 << "#0.00" << "1234567.89";
        QTest::newRow("negative paise") << -0.05 << "#0.00" << "-0.05";
        QTest::newRow("paise with a leading zero") << 3.07 << "#0.00" << "3.07";
        QTest::newRow("negative rate") << -1.00004 << "#0.0000" << "-1.0000";
        QTest::newRow("largest paise") << 99999999999.99 << "#0.00" << "99999999999.99";
        // Optional places: a quantity or percentage as stored, its whole
        // numbers as the column's fixed places write them.
        QTest::newRow("half, whole-number column") << 0.5 << "#0.######" << "0.5";
        QTest::newRow("whole, whole-number column") << 3.0 << "#0.######" << "3";
        QTest::newRow("three places") << 0.125 << "#0.######" << "0.125";
        // The sum is 0.30000000000000004 as a double; the limit of six places hides the tail.
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << "#0.######" << "0.3";
        QTest::newRow("negative half") << -0.5 << "#0.######" << "-0.5";
        QTest::newRow("no minus zero, optional") << -0.0000001 << "#0.######" << "0";
        QTest::newRow("percentage, two fixed") << 12.5 << "#0.00####" << "12.50";
        QTest::newRow("whole, two fixed") << 5.0 << "#0.00####" << "5.00";
        QTest::newRow("three places, two fixed") << 13.125 << "#0.00####" << "13.125";
        QTest::newRow("whole, one fixed") << 10.0 << "#0.0#####" << "10.0";
        QTest::newRow("two places, one fixed") << 1999.98 << "#0.0#####" << "1999.98";
        QTest::newRow("rounded past the places") << 0.3333333 << "#0.######" << "0.333333";
        QTest::newRow("large, optional") << 99999999999.5 << "#0.######" << "99999999999.5";
        QTest::newRow("largest typed, whole") << 999999999.0 << "#0.######" << "999999999";
        QTest::newRow("largest typed, one fixed") << 999999999.9 << "#0.0#####" << "999999999.9";
        // The nearest double is about 123456789012.100006, so filling all six optional places
        // would print digits that were never entered. Optional places stop where the total reaches
        // 15 digits.
        QTest::newRow("no more than 15 digits") << 123456789012.1 << "#0.######" << "123456789012.1";
        // The whole part alone has 16 digits. The limit drops optional places only, so the two
        // fixed ones are still written.
        QTest::newRow("fixed places past 15 digits") << 1e15 << "#0.00####" << "1000000000000000.00";
    }
    void format()
    {
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(util::format(value, pattern), expected);
    }

    // A letter is raised only at the start of a word and lowered elsewhere. The "th" of "12th"
    // follows a digit, so it stays small, and runs of blanks keep their length.
    void properCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("words") << "mg road, KOCHI" << "Mg Road, Kochi";
        QTest::newRow("blanks kept") << "  two  words " << "  Two  Words ";
        QTest::newRow("digits") << "12th cross" << "12th Cross";
        QTest::newRow("empty") << "" << "";
    }
    void properCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(util::properCase(text), expected);
    }

    // mtd() packs a date as year * 10000 + month * 100 + day, so 7 March 2026 is 20260307 and the
    // numbers sort as the dates do. An expiry month becomes its first day, "03/2027" giving
    // 20270301. value_or(-1) turns a missing result into a plain mismatch.
    void dates()
    {
        QCOMPARE(util::mtd(QDate(2026, 3, 7)), 20260307);
        QCOMPARE(util::fromMtd(20260307), QDate(2026, 3, 7));
        QCOMPARE(util::isoDate(QDate(2026, 3, 7)), QString("2026-03-07"));
        QCOMPARE(util::dmy(QDate(2026, 3, 7)), QString("07/03/2026"));
        QCOMPARE(util::etdFromExpiry("03/2027").value_or(-1), 20270301);
        QCOMPARE(util::etdFromExpiry("3/2027").value_or(-1), 20270301);
        QVERIFY(!util::etdFromExpiry("13/2027"));
        QVERIFY(!util::etdFromExpiry("03/27"));
        QVERIFY(!util::etdFromExpiry(""));
    }

    void plainNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 1130.0 << "1130";
        QTest::newRow("fraction") << 1130.5 << "1130.5";
        QTest::newRow("binary noise hidden") << 10.2 - 0.1 << "10.1";
        QTest::newRow("minus zero") << -0.0 << "0";
        QTest::newRow("negative") << -3.25 << "-3.25";
        // Fifteen digits must be written out in full, not in exponent form.
        QTest::newRow("large whole") << 123456789012345.0 << "123456789012345";
    }
    void plainNumber()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(util::plainNumber(value), text);
    }

    // Stricter than the expiry month above: day and month need two digits and the year four, and
    // the day must exist, so 29 February passes in 2024 but not in 2023. The blank mask row is a
    // masked date box left unfilled.
    void parseDmy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("good") << "29/02/2024" << true;
        QTest::newRow("no leap day") << "29/02/2023" << false;
        QTest::newRow("month 13") << "01/13/2024" << false;
        QTest::newRow("blank mask") << "  /  /    " << false;
        QTest::newRow("short year") << "01/01/24" << false;
        QTest::newRow("single digits") << "1/1/2024" << false;
    }
    void parseDmy()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(util::parseDmy(text).has_value(), valid);
    }

    // Two sizes side by side read which is larger: the restore's case of
    // 409,600 bytes needed and 393,216 free read "0.4 MB" both before.
    void byteSizesShowWhichIsLarger_data()
    {
        // All sizes of one call share a unit, chosen by the largest. Decimals start at one and
        // grow to three while different sizes read alike or a size above zero reads as zero; if
        // three are not enough, all are written in bytes.
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("needed a little above free") << QList<qint64>{409600, 393216}
                                                    << QStringList{"400.0 KB", "384.0 KB"};
        QTest::newRow("one unit for both, by the larger")
            << QList<qint64>{3 << 20, 300 << 10} << QStringList{"3.0 MB", "0.3 MB"};
        // 4096 bytes are 0.0039 MB, which reads 0.0 and 0.00 before the third decimal shows 0.004.
        QTest::newRow("a size above zero never reads as zero")
            << QList<qint64>{3 << 20, 4096} << QStringList{"3.000 MB", "0.004 MB"};
        QTest::newRow("nor even with three decimals")
            << QList<qint64>{3 << 20, 512} << QStringList{"3,145,728 bytes", "512 bytes"};
        QTest::newRow("below a kilobyte") << QList<qint64>{1000, 0} << QStringList{"1,000 bytes", "0 bytes"};
        // The first size is 10.019 MB: with one decimal both would read 10.0, with two they part.
        QTest::newRow("more decimals where one is not enough")
            << QList<qint64>{10485760 + 20000, 10485760} << QStringList{"10.02 MB", "10.00 MB"};
        // The smaller size is 0.999999 MB and would read 1.000 even with three decimals.
        QTest::newRow("a byte apart: in bytes")
            << QList<qint64>{1048576, 1048575} << QStringList{"1,048,576 bytes", "1,048,575 bytes"};
        QTest::newRow("equal sizes read alike") << QList<qint64>{5 << 20, 5 << 20} << QStringList{"5.0 MB", "5.0 MB"};
        // The casts matter: 3 << 30 does not fit a 32-bit int.
        QTest::newRow("gigabytes") << QList<qint64>{qint64(3) << 30, qint64(1) << 29}
                                   << QStringList{"3.0 GB", "0.5 GB"};
        QTest::newRow("below zero reads as zero") << QList<qint64>{-1, 2048} << QStringList{"0.0 KB", "2.0 KB"};
        QTest::newRow("one size") << QList<qint64>{1536} << QStringList{"1.5 KB"};
    }
    void byteSizesShowWhichIsLarger()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QStringList, expected);
        QCOMPARE(util::byteSizes(sizes), expected);
    }

    // On the 12-hour clock hour 0 is written 12 AM and hour 12 stays 12 PM; later hours lose 12,
    // so 15 becomes 03.
    void timeAmPm()
    {
        QCOMPARE(util::timeAmPm(QTime(15, 25, 7)), QString("03:25:07 PM"));
        QCOMPARE(util::timeAmPm(QTime(0, 5, 0)), QString("12:05:00 AM"));
        QCOMPARE(util::timeAmPm(QTime(12, 0, 1)), QString("12:00:01 PM"));
    }
};

QTEST_GUILESS_MAIN(TstTextUtil)
#include "tst_textutil.moc"
