// The text prints of the documents (sale invoice, purchase bill, sales
// return) as the print file receives them: every line fits the width its
// report file declares, however long the names and however large the figures;
// long texts go on on the next line, and a figure is printed whole or marked,
// never with digits cut off.

#include <QtTest>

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

    void fitsTheDeclaredWidth_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("whole"); // texts the print must hold whole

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
            << QStringList{"999999999.99", "LASTWORD", "DR KRISHNAMURTHY VENKATARAMAN SUBRAMANIAN", "COUNTER (I) 41"};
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
            << QStringList{"99999999.99", "99999.1234", "REF/2026/MARCH/000123456", "COUNTER DISTRIBUTORS"};
        QTest::newRow("sales return")
            << "salesretbill.rpt" << "{saleretmain.retno} = 3"
            << QStringList{QStringLiteral("insert into saleretmain (retno, retdt, invno, cusname, custype, totamt, taxamt, "
                                          "logger, saltype) values (3, '2026-03-12', 'A1', '%1 (I) 41', 'In-Patient', "
                                          "99999999.99, 9999999.99, 'counterclerk', 'Credit')")
                               .arg(kLong),
                           QStringLiteral("insert into saleretgrid (retno, billno, medcode, medname, batch, srate, rqty, "
                                          "\"others\", amount) values (3, 'A1', 'PARACETAMOL500', '%1', "
                                          "'bx2024000123,7', 999999.99, 99999999, 12.5, 99999999.99)")
                               .arg(kName)}
            << QStringList{"99999999.99", "109999999.98", "COUNTER (I) 41"};
    }
    void fitsTheDeclaredWidth()
    {
        QFETCH(QString, file);
        QFETCH(QString, selection);
        QFETCH(QStringList, setup);
        QFETCH(QStringList, whole);
        for (const QString &sql : setup)
            m_db->exec(sql);
        QString error;
        const auto def = report::loadDefinition(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/") + file, &error);
        QVERIFY2(def, qPrintable(error));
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

    // A figure wider than its column is marked, never printed with its
    // leading digits cut off.
    void figureTooWideIsMarked()
    {
        m_db->exec("insert into salemain (invno, seriesno, series, saledate, cusname, custype, saltype, totamt, discount) "
                   "values (1, 'A1', 'A', '2026-03-10', 'RAVI 40', 'Others', 'Credit', 12345678901.5, 0.5)");
        m_db->exec("insert into salegrid (invno, sinvno, medcode, medname, sbatch, rate, expiry, \"others\", qty, amount) "
                   "values (1, 'A1', 'P1', 'PARACETAMOL', 'b1', 10, '06/2031', 0, 7654321, 12345678901.5)");
        QString error;
        const auto def = report::loadDefinition(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/salesbill.rpt"), &error);
        QVERIFY2(def, qPrintable(error));
        const auto doc = report::buildDocument(*def, "{salemain.seriesno} = 'A1'", {}, &error);
        QVERIFY2(doc, qPrintable(error));
        const QString text = report::renderText(*doc);
        QVERIFY(!text.contains("345678901.50"));
        QVERIFY(!text.contains("654321"));
        QVERIFY(text.contains(QString(12, QLatin1Char('#'))));
        QVERIFY(text.contains("PARACETAMOL"));
    }
};

QTEST_MAIN(tst_documentprints)
#include "tst_documentprints.moc"
