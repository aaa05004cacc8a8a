// The amount in words, with the words of figtoword as a new database holds them.

#include "fixture/fixture.h"
#include "shell/amountinwords.h"

#include <QtTest>

// Both tests run once for each row of their data, and each run has a fresh temporary database with
// the full list of words. The second test takes words out of it first, to see what is written in
// their place.
class TestAmountInWords : public QObject {
    Q_OBJECT

private slots:
    void words_data();
    void words();
    void missingWord_data();
    void missingWord();
};

// The expected texts fix the case of the letters too: whole amounts are in capitals, amounts with
// paise have only capital initials, and zero is written "Zero" in either case.
void TestAmountInWords::words_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("expected");

    // Worked examples.
    QTest::newRow("1234.5") << "1234.5" << "Rs. One Thousand Two Hundred and Thirty Four and Fifty Paise Only";
    QTest::newRow("120506") << "120506" << "Rs. ONE LAKH TWENTY THOUSAND FIVE HUNDRED AND SIX Only";
    QTest::newRow("500") << "500" << "Rs. FIVE HUNDRED Only";
    QTest::newRow("zero") << "0" << "Rs. Zero Only";
    QTest::newRow("empty") << "" << "Rs. Zero Only";
    // Rounded to paise before the words are chosen, so this reads as zero and not as an amount
    // with no paise to name.
    QTest::newRow("rounds to zero") << "0.004" << "Rs. Zero Only";

    // The last two digits and the groups.
    QTest::newRow("10") << "10" << "Rs. TEN Only";
    QTest::newRow("15") << "15" << "Rs. FIFTEEN Only";
    QTest::newRow("20") << "20" << "Rs. TWENTY Only";
    QTest::newRow("7") << "7" << "Rs. SEVEN Only";
    // AND stands between the hundreds and the last two digits; with nothing after the hundreds, as
    // in 500, it is left out.
    QTest::newRow("105") << "105" << "Rs. ONE HUNDRED AND FIVE Only";
    QTest::newRow("1000") << "1000" << "Rs. ONE THOUSAND Only";
    QTest::newRow("ten lakh") << "1000000" << "Rs. TEN LAKH Only";
    QTest::newRow("one crore") << "10000000" << "Rs. ONE CRORE Only";
    // The digits fall into groups as 99 crore, 99 lakh, 99 thousand, 9 hundred and 99, with 99
    // paise.
    QTest::newRow("largest below 100 crore")
        << "999999999.99"
        << "Rs. Ninety Nine Crore Ninety Nine Lakh Ninety Nine Thousand Nine Hundred and Ninety Nine and Ninety Nine "
           "Paise Only";

    // Paise.
    QTest::newRow("paise alone") << "0.50" << "Rs. Fifty Paise Only";
    // Two digits of paise: .05 is five, where .5 in the first example is fifty.
    QTest::newRow("paise 05") << "12.05" << "Rs. Twelve and Five Paise Only";
    QTest::newRow("rounded to paise") << "3.456" << "Rs. Three and Forty Six Paise Only";

    // 100 crore and more are worded in full.
    QTest::newRow("100 crore") << "1000000000" << "Rs. ONE HUNDRED CRORE Only";
    // 12345678901 is 1234 crore and 5678901. The crore figure is worded like a number of its own,
    // with its own thousand, hundred and AND, and the rest follows as 56 lakh, 78 thousand, 901.
    QTest::newRow("1234 crore and more")
        << "12345678901"
        << "Rs. ONE THOUSAND TWO HUNDRED AND THIRTY FOUR CRORE FIFTY SIX LAKH SEVENTY EIGHT THOUSAND NINE HUNDRED AND "
           "ONE Only";

    // Negative amounts.
    QTest::newRow("negative") << "-500" << "Rs. MINUS FIVE HUNDRED Only";
    // The sign has to survive although the rupee part is 0 and is not worded.
    QTest::newRow("negative paise") << "-0.50" << "Rs. Minus Fifty Paise Only";
    QTest::newRow("negative with paise") << "-2.25" << "Rs. Minus Two and Twenty Five Paise Only";

    // Texts as callers pass them.
    QTest::newRow("thousands separators") << "2,500.75" << "Rs. Two Thousand Five Hundred and Seventy Five Paise Only";
    // What follows the number is ignored, and the amount is not taken for zero.
    QTest::newRow("leading number") << "12abc" << "Rs. TWELVE Only";
    QTest::newRow("blanks") << "  40.00 " << "Rs. FORTY Only";
}

void TestAmountInWords::words()
{
    QFETCH(QString, amount);
    QFETCH(QString, expected);
    // Must exist before the call, which looks up its words there without being given a database.
    fixture::TempDatabase db;
    QCOMPARE(shell::amountInWords(amount), expected);
}

void TestAmountInWords::missingWord_data()
{
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("expected");

    // A figure without a word is written in digits: no part of the amount is lost.
    QTest::newRow("thousand figure") << QStringList{"34"} << "34000" << "Rs. 34 THOUSAND Only";
    // Only the figure falls back to digits; the words around it, AND included, stay as they are.
    QTest::newRow("last two digits") << QStringList{"34"} << "1234" << "Rs. ONE THOUSAND TWO HUNDRED AND 34 Only";
    QTest::newRow("crore figure") << QStringList{"2"} << "20000000" << "Rs. 2 CRORE Only";
    // Paise are looked up as "05", then as "5", then written in digits.
    QTest::newRow("paise without 05") << QStringList{"05"} << "1.05" << "Rs. One and Five Paise Only";
    // With both words gone the paise keep their two digits, so 05 cannot be mistaken for 5 or 50.
    QTest::newRow("paise without any word") << QStringList{"05", "5"} << "1.05" << "Rs. One and 05 Paise Only";
    QTest::newRow("paise 50 without word") << QStringList{"50"} << "0.50" << "Rs. 50 Paise Only";
}

void TestAmountInWords::missingWord()
{
    QFETCH(QStringList, removed);
    QFETCH(QString, amount);
    QFETCH(QString, expected);
    fixture::TempDatabase db;
    // Each figure is a row of its own, so removing "05" leaves "5" in place for the second lookup.
    for (const QString &fig : removed)
        db.exec(QStringLiteral("delete from figtoword where fig = ?"), {fig});
    QCOMPARE(shell::amountInWords(amount), expected);
}

QTEST_MAIN(TestAmountInWords)
#include "tst_amountinwords.moc"
