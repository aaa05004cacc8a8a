// The text prints of the documents (sale invoice, purchase bill, sales
// return) as the print file receives them: every line fits the width its
// report file declares, however long the names and however large the figures;
// long texts go on on the next line (a name within its column, on the item's
// further lines), and a figure is always printed whole.

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "accounts/textreceipt.h"
#include "data/db.h"
#include "fixture/fixture.h"
#include "report/report.h"

namespace {
const QString kLong = QStringLiteral("SREE PADMANABHA MULTI SPECIALITY HOSPITAL AND RESEARCH CENTRE PHARMACY COUNTER");
const QString kName = QStringLiteral("AMOXYCILLIN AND POTASSIUM CLAVULANATE DISPERSIBLE 228.5MG TABLETS");
// A remark of the longest kind the discount box takes, ending in a word the print must keep.
QString longRemark()
{
    QString r;
    while (r.size() < 240)
        r += QStringLiteral("regular customer of the ward ");
    return r + QStringLiteral("LASTWORD");
}

// Two strengths of one medicine, names of the masters' full 50 characters
// that differ only at their end, in typical and in wide letters.
struct NamePair {
    const char *tag;
    QString first, second;
};
const NamePair kPairs[] = {
    {"multivitamin", QStringLiteral("WELLHARDT MULTIVITAMIN WITH MINERALS TABLETS 10 MG"),
     QStringLiteral("WELLHARDT MULTIVITAMIN WITH MINERALS TABLETS 20 MG")},
    {"gummy", QStringLiteral("WOCKHARDT MOMWELL WOMEN MAXIMUM MW DHA GUMMY 100MG"),
     QStringLiteral("WOCKHARDT MOMWELL WOMEN MAXIMUM MW DHA GUMMY 200MG")},
    {"wide letters", QString(45, QLatin1Char('W')) + QStringLiteral("10 MG"), QString(45, QLatin1Char('W')) + QStringLiteral("20 MG")},
};

// A document kind: its report file, the selection of the one document the
// statements below store, and those statements (%1 and %2: the medicine
// names of its two lines, %3..: figures of the lines).
struct Bill {
    const char *file;
    const char *selection;
    int nameCol, amountCol; // columns of the report file
    QStringList setup;
};

Bill saleBill(const QString &name1, const QString &name2, const QStringList &f)
{
    // f: rate, VAT%, quantity, amount of both lines
    return {"salesbill.rpt", "{salemain.seriesno} = 'A1'", 0, 6,
            {QStringLiteral("insert into salemain (invno, seriesno, series, saledate, cusname, custype, saltype, totamt, "
                            "discount, docname, logger) values (1, 'A1', 'A', '2026-03-10', 'RAVI 40', 'Others', 'Cash', 0, "
                            "0, 'DR RAO', 'clerk')"),
             QStringLiteral("insert into salegrid (invno, sinvno, medcode, medname, batch, sbatch, rate, expiry, \"others\", "
                            "qty, amount) values (1, 'A1', 'W10', '%1', 'b26,7', 'b26', %3, '03/2027', %4, %5, %6), "
                            "(1, 'A1', 'W20', '%2', 'b26,8', 'b26', %3, '03/2027', %4, %5, %6)")
                 .arg(name1, name2, f[0], f[1], f[2], f[3])}};
}

Bill purchaseBill(const QString &name1, const QString &name2, const QStringList &f)
{
    // f: quantity, free, rate, S.MRP, VAT%, amount of both lines
    return {"Purchasebill.rpt", "{purmain.billno} = 7", 0, 8,
            {QStringLiteral("insert into purmain (billno, purdate, supname, refno, PurchaseType, logger, totamt, discount, "
                            "tax, vatamount, exeduty, lotheramt, aotheramt, ntotamt) values (7, '2026-03-01', 'MEDIPLUS', "
                            "'R1', 'Credit', 'keeper', 0, 0, 0, 0, 0, 0, 0, 0)"),
             QStringLiteral("insert into purgrid (billno, medcode, medname, batch, expiry, qty, \"free\", rate, mrp, "
                            "\"others\", amount, issues, \"return\") values "
                            "(7, 'W10', '%1', 'b26', '03/2027', %3, %4, %5, %6, %7, %8, 0, 0), "
                            "(7, 'W20', '%2', 'b26', '03/2027', %3, %4, %5, %6, %7, %8, 0, 0)")
                 .arg(name1, name2, f[0], f[1], f[2], f[3], f[4], f[5])}};
}

Bill salesReturn(const QString &name1, const QString &name2, const QStringList &f)
{
    // f: rate, quantity, VAT%, amount of both lines
    return {"salesretbill.rpt", "{saleretmain.retno} = 3", 1, 7,
            {QStringLiteral("insert into saleretmain (retno, retdt, invno, cusname, custype, totamt, taxamt, logger, saltype) "
                            "values (3, '2026-03-12', 'A1', 'RAVI 40', 'Others', 0, 0, 'clerk', 'Cash')"),
             QStringLiteral("insert into saleretgrid (retno, billno, medcode, medname, batch, srate, rqty, \"others\", amount) "
                            "values (3, 'A1', 'W10', '%1', 'b26,7', %3, %4, %5, %6), (3, 'A1', 'W20', '%2', 'b26,8', %3, %4, %5, %6)")
                 .arg(name1, name2, f[0], f[1], f[2], f[3])}};
}

// A document of the kind ("sale invoice", "purchase bill", "sales return")
// with two lines of the names; figures of both lines as the function of the
// kind takes them, everyday ones when none are given.
Bill billOf(const QString &kind, const QString &name1, const QString &name2, QStringList figures = {})
{
    if (kind == QLatin1String("sale invoice"))
        return saleBill(name1, name2, figures.isEmpty() ? QStringList{"30", "5", "10", "300"} : figures);
    if (kind == QLatin1String("purchase bill"))
        return purchaseBill(name1, name2, figures.isEmpty() ? QStringList{"10", "1", "24.5", "30", "5", "257.25"} : figures);
    return salesReturn(name1, name2, figures.isEmpty() ? QStringList{"30", "2", "5", "60"} : figures);
}

// An item of a printed bill: its lines, and the text of its name column read
// down those lines.
struct Item {
    QStringList lines;
    QString name;
};

// The left edge of a column in the text print.
int columnStart(const report::Definition &def, int col)
{
    int x = 0;
    for (int c = 0; c < col; ++c)
        x += int(std::lround(def.columns.at(c).width)) + 1;
    return x;
}

QString columnSlice(const QString &line, const report::Definition &def, int col)
{
    return line.mid(columnStart(def, col), int(std::lround(def.columns.at(col).width))).trimmed();
}

// The items below the column headings: each begins on the line whose amount
// column holds a figure, and runs on to the next such line, a blank line or
// the total.
QList<Item> itemsOf(const QStringList &lines, const report::Definition &def, int nameCol, int amountCol)
{
    static const QRegularExpression figure(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    QList<Item> items;
    int rules = 0;
    bool inItem = false;
    for (const QString &l : lines) {
        if (l.startsWith(QStringLiteral("-----"))) {
            ++rules;
            inItem = false;
            continue;
        }
        if (rules < 2 || l.contains(QStringLiteral("Total"))) {
            inItem = false;
            continue;
        }
        if (figure.match(columnSlice(l, def, amountCol)).hasMatch()) {
            items.append(Item{});
            inItem = true;
        } else if (l.trimmed().isEmpty()) {
            inItem = false;
        }
        if (!inItem)
            continue;
        items.last().lines << l;
        const QString piece = columnSlice(l, def, nameCol);
        if (!piece.isEmpty())
            items.last().name += (items.last().name.isEmpty() ? QString() : QStringLiteral(" ")) + piece;
    }
    return items;
}

// The print file of a document, written as the bill windows write it.
QString printFileOf(const QString &file, const QString &selection, QString *error)
{
    QTemporaryDir dir;
    report::ReportControl cr;
    cr.setPrintFileName(dir.filePath(QStringLiteral("dosprint.txt")));
    cr.setReportFileName(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/") + file);
    cr.setSelectionFormula(selection);
    if (!cr.run()) {
        *error = cr.lastError();
        return QString();
    }
    QFile f(cr.printFileName());
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return QString();
    }
    return QString::fromUtf8(f.readAll());
}

} // namespace

class tst_documentprints : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->setPharmacy(kLong + QStringLiteral(" NUMBER TWO"),
                          QStringLiteral("Medical College Road, Near The Old Bus Stand, Thiruvananthapuram, Kerala 695011, "
                                         "Phone 0471 2444444"));
    }
    void cleanup() { m_db.reset(); }

private:
    // Stores the bill and reads its print file; every line of it within the
    // width its report file declares.
    void printed(const Bill &bill, report::Definition *def, QString *text, QStringList *lines)
    {
        for (const QString &sql : bill.setup)
            m_db->exec(sql);
        QString error;
        *text = printFileOf(QString::fromLatin1(bill.file), QString::fromLatin1(bill.selection), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const auto d = report::loadDefinition(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/") + QString::fromLatin1(bill.file), &error);
        QVERIFY2(d, qPrintable(error));
        *def = *d;
        *lines = text->split(QLatin1Char('\n'));
        for (const QString &l : *lines)
            QVERIFY2(l.size() <= def->textWidth, qPrintable(l));
    }

private Q_SLOTS:

    void fitsTheDeclaredWidth_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("whole"); // texts the print must hold whole
        // The paper's line the document is printed on: its report file
        // declares no more (the sales return's slip keeps its 86 characters
        // with the CST column beside the VAT).
        QTest::addColumn<int>("paper");

        const QString remark = longRemark();
        QTest::newRow("sale invoice")
            << "salesbill.rpt" << "{salemain.seriesno} = 'A1'"
            << QStringList{QStringLiteral("insert into salemain (invno, seriesno, series, saledate, cusname, custype, "
                                          "address, docname, saltype, totamt, discount, discountRemark, logger) values "
                                          "(1, 'A1', 'A', '2026-03-10', '%1 (I) 41', 'In-Patient', '%2', "
                                          "'DR KRISHNAMURTHY VENKATARAMAN SUBRAMANIAN', 'Credit', 1999999999.98, "
                                          "999999999.99, '%3', 'counterclerk')")
                               .arg(kLong, kLong.toLower(), remark),
                           QStringLiteral("insert into salegrid (invno, sinvno, medcode, medname, batch, sbatch, rate, "
                                          "expiry, \"others\", qty, amount) values "
                                          "(1, 'A1', 'P1', '%1', 'bx2024000123,7', 'bx2024000123', 99999.5, '06/2031', 12.5, "
                                          "10000, 999999999.99), "
                                          "(1, 'A1', 'P1', '%1', 'b1,7', 'b1', 999999999.99, '06/2031', 5, 1, 999999999.99)")
                               .arg(kName)}
            << QStringList{"999999999.99", "LASTWORD", "DR KRISHNAMURTHY VENKATARAMAN SUBRAMANIAN", "COUNTER (I) 41"} << 80;
        QTest::newRow("purchase bill")
            << "Purchasebill.rpt" << "{purmain.billno} = 7"
            << QStringList{QStringLiteral("insert into purmain (billno, purdate, supname, refno, PurchaseType, logger, "
                                          "totamt, discount, tax, vatamount, exeduty, lotheramt, aotheramt, ntotamt) values "
                                          "(7, '2026-03-01', '%1 DISTRIBUTORS', 'REF/2026/MARCH/000123456', 'Credit', "
                                          "'storekeeper', 99999999.99, 12345678.9, 5, 4999999.99, 1234567.89, 99999.99, "
                                          "99999.99, 99999999.99)")
                               .arg(kLong),
                           QStringLiteral("insert into purgrid (billno, medcode, medname, batch, expiry, rate, qty, "
                                          "\"free\", mrp, \"others\", amount, issues, \"return\") values "
                                          "(7, 'P1', '%1', 'bx20240001', '06/2031', 99999.1234, 99999.5, 9999.5, "
                                          "999999.99, 12.5, 99999999.99, 0, 0)")
                               .arg(kName)}
            << QStringList{"99999999.99", "99999.1234", "REF/2026/MARCH/000123456", "COUNTER DISTRIBUTORS"} << 96;
        QTest::newRow("sales return")
            << "salesretbill.rpt" << "{saleretmain.retno} = 3"
            << QStringList{QStringLiteral("insert into saleretmain (retno, retdt, invno, cusname, custype, totamt, taxamt, "
                                          "logger, saltype) values (3, '2026-03-12', 'A1', '%1 (I) 41', 'In-Patient', "
                                          "99999999.99, 9999999.99, 'counterclerk', 'Credit')")
                               .arg(kLong),
                           QStringLiteral("insert into saleretgrid (retno, billno, medcode, medname, batch, srate, rqty, "
                                          "cst, \"others\", amount) values (3, 'A1', 'PARACETAMOL500', '%1', "
                                          "'bx2024000123,7', 999999.99, 99999999, 12.75, 12.5, 99999999.99)")
                               .arg(kName)}
            << QStringList{"99999999.99", "109999999.98", "COUNTER (I) 41", "12.75"} << 86;
        // The widest figures the return's boxes take, each on its line's own
        // line of print: the rate 123456.78 and five strips of it with VAT
        // 12.5 % and CST 4.5 %.
        QTest::newRow("sales return, the widest figures")
            << "salesretbill.rpt" << "{saleretmain.retno} = 3"
            << QStringList{QStringLiteral("insert into saleretmain (retno, retdt, invno, cusname, custype, totamt, taxamt, "
                                          "logger, saltype) values (3, '2026-03-12', 'A1', 'RAVI 40', 'Others', "
                                          "694444.39, 123456.78, 'clerk', 'Credit')"),
                           QStringLiteral("insert into saleretgrid (retno, billno, medcode, medname, batch, srate, rqty, "
                                          "cst, \"others\", amount) values (3, 'A1', 'P1', 'PARACETAMOL', 'b1,7', "
                                          "123456.78, 5, 4.5, 12.5, 694444.39)")}
            << QStringList{"P1 PARACETAMOL b1,7 123456.78 5 4.5 12.5 694444.39", "NET RETURN 817901.17"} << 86;
    }
    void fitsTheDeclaredWidth()
    {
        QFETCH(QString, file);
        QFETCH(QString, selection);
        QFETCH(QStringList, setup);
        QFETCH(QStringList, whole);
        QFETCH(int, paper);
        for (const QString &sql : setup)
            m_db->exec(sql);
        QString error;
        const auto def = report::loadDefinition(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/") + file, &error);
        QVERIFY2(def, qPrintable(error));
        QVERIFY2(def->textWidth <= paper, qPrintable(QStringLiteral("%1 declared").arg(def->textWidth)));
        const auto doc = report::buildDocument(*def, selection, {}, &error);
        QVERIFY2(doc, qPrintable(error));
        QVERIFY(!doc->rows.isEmpty());
        const QString text = report::renderText(*doc);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].size() <= def->textWidth,
                     qPrintable(QStringLiteral("line %1 is %2 wide (%3 declared): %4")
                                    .arg(i + 1)
                                    .arg(lines[i].size())
                                    .arg(def->textWidth)
                                    .arg(lines[i])));
        // The long texts run on over lines (broken at a blank): nothing is cut.
        const QString flat = text.simplified();
        for (const QString &t : whole)
            QVERIFY2(flat.contains(t), qPrintable(t));
        QVERIFY(flat.contains(kLong + QStringLiteral(" NUMBER TWO")));
    }

    // A figure wider than its column (an amount no box takes, summed or
    // stored by another program) still prints whole, never cut or marked;
    // one wider than the whole line goes on over lines of the full width.
    void figureTooWidePrintsWhole_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("printed");
        QTest::newRow("wider than its column") << 12345678901.5 << "12345678901.50";
        QTest::newRow("wider than the line") << 1e100 << QString::number(1e100, 'f', 2);
    }
    void figureTooWidePrintsWhole()
    {
        QFETCH(double, amount);
        QFETCH(QString, printed);
        m_db->exec("insert into salemain (invno, seriesno, series, saledate, cusname, custype, saltype, totamt, discount) "
                   "values (1, 'A1', 'A', '2026-03-10', 'RAVI 40', 'Others', 'Credit', ?, 0.5)",
                   {amount});
        m_db->exec("insert into salegrid (invno, sinvno, medcode, medname, sbatch, rate, expiry, \"others\", qty, amount) "
                   "values (1, 'A1', 'P1', 'PARACETAMOL', 'b1', 10, '06/2031', 0, 7654321, ?)",
                   {amount});
        QString error;
        const auto def = report::loadDefinition(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/salesbill.rpt"), &error);
        QVERIFY2(def, qPrintable(error));
        const auto doc = report::buildDocument(*def, "{salemain.seriesno} = 'A1'", {}, &error);
        QVERIFY2(doc, qPrintable(error));
        const QString text = report::renderText(*doc);
        const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QVERIFY2(words.join(QString()).count(printed) >= 2, qPrintable(text)); // the line and its total
        QVERIFY(words.contains(QStringLiteral("7654321")));
        QVERIFY(!text.contains(QLatin1Char('#')));
        for (const QString &l : text.split(QLatin1Char('\n')))
            QVERIFY2(l.size() <= def->textWidth, qPrintable(l));
        QVERIFY(text.contains("PARACETAMOL"));
    }

    // Two strengths of one medicine under one batch: each line prints its
    // whole name, so the two can be told apart on the paper.
    void twoStrengthsPrintApart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        for (const char *kind : {"sale invoice", "purchase bill", "sales return"})
            for (const NamePair &p : kPairs)
                QTest::addRow("%s, %s", kind, p.tag) << QString::fromLatin1(kind) << p.first << p.second;
    }
    void twoStrengthsPrintApart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const Bill bill = billOf(kind, first, second);
        report::Definition def;
        QString text;
        QStringList lines;
        printed(bill, &def, &text, &lines);
        if (QTest::currentTestFailed())
            return;
        const QList<Item> items = itemsOf(lines, def, bill.nameCol, bill.amountCol);
        QCOMPARE(items.size(), 2);
        // A word wider than the column is cut between lines: compare
        // without the blanks the pieces were joined with.
        const auto letters = [](QString s) { return s.remove(QLatin1Char(' ')); };
        QCOMPARE(letters(items[0].name), letters(first));
        QCOMPARE(letters(items[1].name), letters(second));
        QVERIFY(items[0].lines != items[1].lines);
        QVERIFY(!text.contains(QChar(0x2026)));
    }

    // A name without blanks too long for its column breaks after a hyphen,
    // slash, comma, full stop or closing bracket where one fits (not after
    // a point between digits), inside a word only where nothing else fits:
    // the strength stays whole on the line after the break. %1 stands for
    // letters that bring the name's first characters (before of those that
    // follow them) to the column's width less one.
    void namesWithoutBlanksBreakAfterPunctuation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");  // %1: the letters
        QTest::addColumn<int>("before");    // characters after %1 within the width less one
        QTest::addColumn<QStringList>("lines"); // %1: the letters
        struct Row {
            const char *tag, *name;
            int before;
            QStringList lines;
        };
        const Row rows[] = {
            {"hyphen before the strength", "%1E(F)G-10MG", 6, {"%1E(F)G-", "10MG"}},
            {"closing bracket", "%1(A)ZPARACETAM10MG", 3, {"%1(A)", "ZPARACETAM10MG"}},
            {"slash", "%110MG/5ML", 5, {"%110MG/", "5ML"}},
            {"a point between digits stays", "%1-SYRUP0.5MG", 8, {"%1-", "SYRUP0.5MG"}},
        };
        for (const char *kind : {"sale invoice", "purchase bill", "sales return"})
            for (const Row &r : rows)
                QTest::addRow("%s, %s", kind, r.tag) << QString::fromLatin1(kind) << QString::fromLatin1(r.name) << r.before << r.lines;
    }
    void namesWithoutBlanksBreakAfterPunctuation()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(int, before);
        QFETCH(QStringList, lines);
        QString error;
        const auto d = report::loadDefinition(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/") + QString::fromLatin1(billOf(kind, {}, {}).file), &error);
        QVERIFY2(d, qPrintable(error));
        const int width = int(std::lround(d->columns.at(billOf(kind, {}, {}).nameCol).width));
        const QString letters = QStringLiteral("AMOXYCILLINCLAVULANATEPOTASSIUMDISPERSIBLE").left(width - 1 - before);
        const Bill bill = billOf(kind, QString(name).replace(QStringLiteral("%1"), letters), QStringLiteral("DOLO 650"));
        report::Definition def;
        QString text;
        QStringList printedLines;
        printed(bill, &def, &text, &printedLines);
        if (QTest::currentTestFailed())
            return;
        const QList<Item> items = itemsOf(printedLines, def, bill.nameCol, bill.amountCol);
        QCOMPARE(items.size(), 2);
        QStringList pieces;
        for (const QString &l : items[0].lines)
            if (const QString piece = columnSlice(l, def, bill.nameCol); !piece.isEmpty())
                pieces << piece;
        for (QString &l : lines)
            l.replace(QStringLiteral("%1"), letters);
        QCOMPARE(pieces, lines);
    }

    // The widest figure each box of a line accepts (just under the largest
    // typed value, rounded up by the column's format at worst) prints whole,
    // as do a bill's everyday large figures (a rate of 1,00,000 and more);
    // the latter stand in their columns on the item's first line.
    void widestFiguresPrintWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("figures");  // as the document stores them
        QTest::addColumn<QStringList>("whole");    // as the print must show them
        QTest::addColumn<bool>("onFirstLine");     // all of whole on the item's first line
        QTest::newRow("sale invoice, widest") << "sale invoice"
                                              << QStringList{"999999999.99", "999999999.99", "999999999", "999999999.995"}
                                              << QStringList{"999999999.99", "999999999", "1000000000.00", "1999999999.99"}
                                              << false;
        QTest::newRow("sale invoice, everyday") << "sale invoice" << QStringList{"125000.5", "12", "250", "31250125"}
                                                << QStringList{"125000.50", "12.00", "250", "31250125.00", "62500250.00"}
                                                << true;
        QTest::newRow("purchase bill, widest")
            << "purchase bill"
            << QStringList{"999999999.9", "999999999.9", "999999999.99999", "999999999.99", "999999999.99", "999999999.99"}
            << QStringList{"999999999.9", "1000000000.0000", "999999999.99", "1999999999.98"} << false;
        QTest::newRow("purchase bill, everyday")
            << "purchase bill" << QStringList{"1999.98", "100", "100000", "125000.5", "12", "199998000"}
            << QStringList{"1999.98", "100.0", "100000.0000", "125000.50", "12.00", "199998000.00", "399996000.00"} << true;
        QTest::newRow("sales return, widest") << "sales return"
                                              << QStringList{"999999999.99", "999999999", "999999999", "999999999.99"}
                                              << QStringList{"999999999.99", "999999999", "1999999999.98"} << false;
    }
    void widestFiguresPrintWhole()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, figures);
        QFETCH(QStringList, whole);
        QFETCH(bool, onFirstLine);
        const Bill bill = billOf(kind, kPairs[0].first, kPairs[0].second, figures);
        report::Definition def;
        QString text;
        QStringList lines;
        printed(bill, &def, &text, &lines);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!text.contains(QLatin1Char('#')), qPrintable(text));
        const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString &f : whole)
            QVERIFY2(words.contains(f), qPrintable(f + QStringLiteral(" in\n") + text));
        const QList<Item> items = itemsOf(lines, def, bill.nameCol, bill.amountCol);
        if (onFirstLine) {
            QCOMPARE(items.size(), 2);
            const QStringList firstLine = items[0].lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString &f : whole.mid(0, whole.size() - 1)) // the last is the total
                QVERIFY2(firstLine.contains(f), qPrintable(f + QStringLiteral(" on ") + items[0].lines.first()));
        }
    }

    // A quantity or a percentage prints as the document stores it (half a
    // strip, 12.5 % VAT), a whole number as its column always wrote it;
    // amounts and rates keep their places.
    void fractionsPrintAsStored_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("figures");  // as the document stores them
        QTest::addColumn<QStringList>("shown");    // "heading=text" on each line's first print line
        QTest::newRow("sale invoice, half at 27.00")
            << "sale invoice" << QStringList{"27", "0", "0.5", "13.5"}
            << QStringList{"Rate=27.00", "VAT%=0.00", "Qty=0.5", "Amount=13.50"};
        QTest::newRow("sale invoice, 12.5 % VAT") << "sale invoice" << QStringList{"27", "12.5", "2.25", "68.34"}
                                                  << QStringList{"VAT%=12.50", "Qty=2.25", "Amount=68.34"};
        QTest::newRow("sale invoice, whole") << "sale invoice" << QStringList{"27", "5", "10", "283.5"}
                                             << QStringList{"VAT%=5.00", "Qty=10", "Amount=283.50"};
        QTest::newRow("sales return, half with 12.5 % VAT")
            << "sales return" << QStringList{"27", "0.5", "12.5", "15.19"}
            << QStringList{"Rate=27.00", "Ret. Qty=0.5", "Vat%=12.5", "Amount=15.19"};
        QTest::newRow("sales return, whole") << "sales return" << QStringList{"27", "2", "5", "56.7"}
                                             << QStringList{"Ret. Qty=2", "Vat%=5", "Amount=56.70"};
        QTest::newRow("purchase bill, fractions with 12.5 % VAT")
            << "purchase bill" << QStringList{"12.25", "0.5", "24.5", "30", "12.5", "337.64"}
            << QStringList{"Qty.=12.25", "Free=0.5", "Rate=24.5000", "S.MRP=30.00", "Vat%=12.50", "Amount=337.64"};
        QTest::newRow("purchase bill, whole") << "purchase bill" << QStringList{"10", "1", "24.5", "30", "5", "257.25"}
                                              << QStringList{"Qty.=10.0", "Free=1.0", "Vat%=5.00"};
    }
    void fractionsPrintAsStored()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, figures);
        QFETCH(QStringList, shown);
        const Bill bill = billOf(kind, kPairs[0].first, kPairs[0].second, figures);
        report::Definition def;
        QString text;
        QStringList lines;
        printed(bill, &def, &text, &lines);
        if (QTest::currentTestFailed())
            return;
        const QList<Item> items = itemsOf(lines, def, bill.nameCol, bill.amountCol);
        QCOMPARE(items.size(), 2);
        for (const QString &expected : shown) {
            const QString heading = expected.section(QLatin1Char('='), 0, 0);
            const auto col = std::find_if(def.columns.begin(), def.columns.end(),
                                          [&](const report::Column &c) { return c.heading == heading; });
            QVERIFY2(col != def.columns.end(), qPrintable(heading));
            for (const Item &item : items)
                QCOMPARE(heading + QLatin1Char('=') + columnSlice(item.lines.first(), def, int(col - def.columns.begin())),
                         expected);
        }
    }

    // The text receipt writes every name it prints whole on its line: the
    // customer's stored name with its tag and number, the pharmacy's name.
    void receiptPrintsNamesWhole()
    {
        const QString payer = kPairs[0].first + QStringLiteral(" (O) 1001");
        const accounts::ReceiptHeading h{"DL No. 20B/123", "REG-9", kLong, "MAIN ROAD", "counterclerk"};
        const QString text = accounts::textReceipt({"12", "05/03/2024", payer, "999999999.99", "Cheque", "000123", "05/03/2024"},
                                                   h, QStringLiteral("Rs. NINETY NINE CRORE Only"));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        for (const QString &whole : {QStringLiteral("M/s ") + payer, QStringLiteral("for ") + kLong, QStringLiteral("Rs.999999999.99")})
            QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.trimmed().endsWith(whole); }),
                     qPrintable(whole));
    }
};

QTEST_MAIN(tst_documentprints)
#include "tst_documentprints.moc"
