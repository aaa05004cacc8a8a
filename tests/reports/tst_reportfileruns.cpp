// Every report file of the application folder run as the windows run it
// (its scratch rows filled, its selection formula and formula entries set)
// over books written through the document cores: each one gives rows, and
// on a PostgreSQL server the very rows and the very printed text it gives on
// a SQLite file with the same books.

#include "accounts/accountscore.h"
#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "report/report.h"
#include "pagetext.h"
#include "reportbooks.h"
#include "reports/computedreports.h"
#include "reports/reportrequests.h"
#include "reports/reporttree.h"
#include "reports/stockasondate.h"
#include "stock/medicineordercore.h"

#include <QDir>
#include <QMetaType>
#include <QRegularExpression>
#include <QtTest>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace reportbooks;

// A report run as a window runs it.
struct Case {
    QString name;
    QString file;
    std::function<void()> fill;  // the scratch rows the window fills first
    reports::Request request;    // the file, selection formula and title entry
};

// The rows and the print-file text of a run, each value as a text: a
// number as a number (whatever its storage class), an empty value as "-".
struct Outcome {
    QString error;
    QStringList rows;
    QString text;
};

QString valueText(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("-");
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 12);
    default:
        return v.toString();
    }
}

// The documents the windows print and the lists without a core of their
// own to write them: a deleted invoice, a bank deposit, two petty-cash
// books and a medicine order; and a second purchase of both medicines on the
// day of the sales, so that the day's stock movement (the medicines bought
// on the day that were in stock before it) lists them.
void writeOtherBooks(const Books &b)
{
    saveBill(bill(kMedline, {billLine("P1", "d4", 10, 6, 0, "12/2035", kStrip15), billLine("P2", "d5", 5, 6, 0, "12/2035", kStrip10)},
                  90, kSold),
             purchase::Variant::withoutExcise());
    const QString gone = saveSale(invoice(b.store, {saleLine("P2", b.bill[0], "a2", 4, 1, kStrip10)}, 0, QStringLiteral("Credit"),
                                          QStringLiteral("VOSK"), QStringLiteral("C"), kReturned));
    if (sales::remove(gone, QStringLiteral("clerk")).status != sales::RemoveResult::Removed)
        qFatal("invoice not removed");
    accounts::NumberedEntry bank{QString(), util::dmy(kSold), QStringLiteral("SBI1"), QStringLiteral("STATE BANK"),
                                 QStringLiteral("5000"), QStringLiteral("deposit")};
    accounts::NumberedEntry petty{QString(), util::dmy(kSold), QStringLiteral("TEA BOY"), QStringLiteral("TEA"),
                                  QStringLiteral("45.5"), QString()};
    if (accounts::saveNumbered(accounts::NumberedBook::bank(), bank).status != accounts::SaveResult::Saved
        || accounts::saveNumbered(accounts::NumberedBook::petty(), petty).status != accounts::SaveResult::Saved)
        qFatal("bank or petty entry not saved");
    accounts::savePettyCash(QStringLiteral("PORTER"), QStringLiteral("Carriage"), 30, QDateTime(kSold, QTime(10, 15)));
    stock::MedicineOrder order;
    order.orderNo = QStringLiteral("ORD1");
    order.date = util::dmy(kSold);
    order.supplier = kAcme;
    order.lines = {{kStrip15, QStringLiteral("STRIP"), QStringLiteral("20")}, {kStrip10, QStringLiteral("BOX"), QStringLiteral("5")}};
    const auto saved = stock::saveOrder(order);
    if (saved.status != stock::OrderSaveResult::Saved)
        qFatal("order not saved: %s", qPrintable(saved.message));
}

reports::Request plain(const char *file, const QString &selection = QString(), const QString &title = QString())
{
    reports::Request r;
    r.file = QString::fromLatin1(file);
    r.selection = selection;
    r.title = title;
    return r;
}

// A report of the report tree: its scratch rows, then its file as it stands.
Case treeCase(const QString &name, const QString &key, const QString &pick, const QString &personType = QString(),
              const QDate &from = kBought, const QDate &to = kReturned)
{
    auto fill = [key, pick, personType, from, to] {
        reports::TreeInputs in;
        in.key = key;
        in.caption = reports::treeCaption(key);
        in.pick = pick;
        in.days = QStringLiteral("400");
        in.from = from;
        in.to = to;
        in.fromText = util::dmy(from);
        in.toText = util::dmy(to);
        in.personType = personType;
        in.today = QDate(2026, 12, 15);
        reports::fillTreeReport(in);
    };
    return {name, key + QStringLiteral(".rpt"), fill, plain(qPrintable(key + QStringLiteral(".rpt")))};
}

QList<Case> cases(const Books &b)
{
    using namespace reports;
    const auto none = [] {};
    const QString acme = kAcme;
    QList<Case> c;
    // The documents' prints.
    c << Case{"sale bill", "salesbill.rpt", none, plain("salesbill.rpt", "{salemain.seriesno} = " + report::quoted(b.cash))};
    c << Case{"sales return bill", "salesretbill.rpt", none,
              plain("salesretbill.rpt", "{saleretmain.retno} = " + db::scalar("select min(retno) from saleretmain").toString())};
    c << Case{"purchase bill", "Purchasebill.rpt", none, plain("Purchasebill.rpt", "{purmain.billno}=" + QString::number(b.bill[0]))};
    c << Case{"petty cash of the day", "PettyExpenceReport.rpt", none,
              plain("PettyExpenceReport.rpt", "{petty_expenses.p_date} in Date(" + formulaDate(kSold) + ") to Date(" + formulaDate(kSold) + ")")};
    c << Case{"petty cash to remove", "petty_expenses.rpt", none, plain("petty_expenses.rpt", dateRange("petty_expenses.p_date", kBought, kReturned))};
    c << Case{"petty expense voucher", "pettyexpensesnew.rpt", none,
              plain("pettyexpensesnew.rpt", "{pettyexp.sno} = 1", "bdate ='Pettey expenses sno 1'")};
    c << Case{"medicine order", "MedicineOrder.rpt", none, plain("MedicineOrder.rpt", "{v_medicineorder.fldorderno} = 'ORD1'")};
    // The listings the menu runs as they stand.
    for (const char *f : {"productreport.rpt", "receiptsreport.rpt", "DeletedDocReport.rpt", "taxwithmrp.rpt"})
        c << Case{QString::fromLatin1(f), QString::fromLatin1(f), none, plain(f)};
    // The statement windows.
    c << Case{"money receipts", "moneyreceipts.rpt", none,
              plain("moneyreceipts.rpt", dateRange("receipt.recdate", kBought, kReturned), titleEntry("dbate", "Money Receipt for dated " + util::dmy(kBought)))};
    c << Case{"daily cash with petty", "Dailyreport12.rpt", [] { fillDailyCash(kSold, true); },
              plain("Dailyreport12.rpt", QString(), titleEntry("ddate", "Daily Report As On " + util::dmy(kSold)))};
    c << Case{"daily report", "Dailyreport.rpt", [] { fillDailyCash(kSold, false); fillStockMovement(kSold); },
              plain("Dailyreport.rpt", QString(), titleEntry("ddate", "Daily Report As On " + util::dmy(kSold)))};
    c << Case{"expiry", "Expinfo.rpt", [] { fillExpiry(QDate(2026, 12, 1)); }, plain("Expinfo.rpt")};
    c << Case{"supplier due as on", "supplierdueamt.rpt", [acme] { fillSupplierDueAsOn(acme, kReturned); },
              plain("supplierdueamt.rpt", QString(), titleEntry("BDate", "Supplier Reports for " + acme + " as on " + util::dmy(kReturned)))};
    c << Case{"supplier due between", "supplierdueamtbdate.rpt", [acme] { fillSupplierDueBetween(acme, kBought, kReturned); },
              plain("supplierdueamtbdate.rpt", QString(), titleEntry("BDate", "Supplier Reports for " + acme + " Between"))};
    c << Case{"supplier purchases", "supplierwisepur.rpt", none,
              plain("supplierwisepur.rpt", rangeAndNameSelection("{purmain.purdate}", kBought, kReturned, "{purmain.supname}", acme),
                    titleEntry("BtDate", "Supplier Reports for " + acme))};
    c << Case{"doctor sales", "Doctorwisesales.rpt", none,
              plain("Doctorwisesales.rpt", rangeAndNameSelection("{salemain.saledate}", kBought, kReturned, "{salemain.docname}", kDoctor),
                    titleEntry("BtDate", "Doctor Reports for " + kDoctor))};
    c << Case{"customer invoices", "customerinvoicedet.rpt", none,
              plain("customerinvoicedet.rpt",
                    rangeAndNameSelection("{salemain.saledate}", kBought, kReturned, "{salemain.cusname}", b.ravi),
                    titleEntry("BDate", "Customer Reports for " + b.ravi))};
    const QString anu = b.anu;
    c << Case{"customer due between", "customerdueamtbdate.rpt", [anu] { fillCustomerDueBetween(anu, kBought, kReturned); },
              plain("customerdueamtbdate.rpt", QString(), titleEntry("BDate", "Customer Reports for " + anu))};
    c << Case{"all customers' balances", "Custbalance.rpt", [] { fillAllCustomerBalance(); }, plain("Custbalance.rpt")};
    // The requests of the summary, sales, purchase and listing windows.
    c << Case{"item between dates", "stockrep.rpt", none, summary::itemBetweenDates(kStrip15, kBought, kReturned)};
    c << Case{"item by name", "stockrep.rpt", none, summary::itemByName(kStrip10)};
    c << Case{"sales summary", "salereportsummery.rpt", none, summary::sales(kBought, kReturned)};
    c << Case{"sales return summary", "salesreturnsummery.rpt", none, summary::salesReturns(kBought, kReturned)};
    c << Case{"stock as on", "stockreportnew.rpt", [] { fillStockAsOn(kBought); }, summary::stockAsOn(kBought)};
    c << Case{"bank details", "bankdetail.rpt", none, summary::bankDetails(kBought, kReturned)};
    c << Case{"sale type", "saletypewise.rpt", none, summary::saleType("Credit", kBought, kReturned)};
    c << Case{"customer type sales", "saletypewise.rpt", none, summary::customerTypeSales("VOSK", kBought, kReturned)};
    c << Case{"customer type returns", "salesreturnbdatenew.rpt", none, summary::customerTypeReturns("Out-Patient", kBought, kReturned)};
    c << Case{"sales of a series", "salereport.rpt", none, reports::sales::series("B")};
    c << Case{"sales between dates", "salereport.rpt", none, reports::sales::betweenDates(kBought, kReturned)};
    c << Case{"sales of a customer", "salereport.rpt", none, reports::sales::customer(b.rao)};
    c << Case{"sales of a customer type", "salereport.rpt", none, reports::sales::customerType("Out-Patient")};
    c << Case{"sales return by number", "salesreturnreport.rpt", none, reports::sales::returnNumber("1")};
    c << Case{"sales returns of a customer", "salesreturnreport.rpt", none, reports::sales::returnCustomer(b.ravi)};
    c << Case{"sales returns between dates", "salesreturnbdatenew.rpt", none, reports::sales::returnsBetween(kBought, kReturned)};
    c << Case{"purchases between dates", "purchasereportnew.rpt", none,
              reports::purchase::betweenDates(util::dmy(kBought), util::dmy(kReturned), kBought, kReturned)};
    c << Case{"purchase by bill", "purchasereportnew.rpt", none, reports::purchase::billNumber(b.bill[1])};
    c << Case{"purchases of a supplier", "purchasereportnew.rpt", none, reports::purchase::supplier(kMedline)};
    c << Case{"purchase return by number", "purchasereturnreport.rpt", none, reports::purchase::returnNumber("1")};
    c << Case{"purchase returns of a supplier", "purchasereturnreport.rpt", none, reports::purchase::returnSupplier(acme)};
    c << Case{"purchase returns between dates", "pruchretbetdate.rpt", none, reports::purchase::returnsBetween(kBought, kReturned)};
    c << Case{"one customer", "customerreport.rpt", none, listing::oneCustomer(b.meena)};
    c << Case{"all customers", "customerreport.rpt", none, listing::allCustomers()};
    c << Case{"one supplier", "supplierreport.rpt", none, listing::oneSupplier(acme)};
    c << Case{"all suppliers", "supplierreport.rpt", none, listing::allSuppliers()};
    c << Case{"payments", "paymentreport.rpt", none, listing::payments()};
    c << Case{"petty expenses between dates", "pettyexpensesnew.rpt", none,
              listing::pettyExpenses(util::dmy(kBought), util::dmy(kReturned), kBought, kReturned)};
    // The report tree.
    c << treeCase("r1", "r1", kStrip15) << treeCase("r2", "r2", QString()) << treeCase("r3", "r3", kStrip10)
      << treeCase("r4", "r4", QString(), QString(), QDate(2027, 1, 1), QDate(2027, 12, 31)) << treeCase("r5", "r5", QString()) << treeCase("r6", "r6", acme)
      << treeCase("r7", "r7", acme) << treeCase("r7_1", "r7_1", QString()) << treeCase("r8", "r8", b.ravi, "C")
      << treeCase("r9", "r9", b.ravi, "C") << treeCase("r9_1", "r9_1", QString(), "C") << treeCase("r10", "r10", b.anu, "P")
      << treeCase("r11", "r11", b.meena, "P") << treeCase("r11_1", "r11_1", QString(), "P")
      << treeCase("r12", "r12", b.rao, "D") << treeCase("r13", "r13", b.rao, "D") << treeCase("r13_1", "r13_1", QString(), "D")
      << treeCase("r14", "r14", QString::number(b.bill[0])) << treeCase("r15", "r15", b.cash)
      << treeCase("r16", "r16", b.credit) << treeCase("r17", "r17", QString()) << treeCase("r18", "r18", QString());
    return c;
}

// Runs a case on the main connection as its window does: the scratch rows
// emptied and filled, and the report read, in one reading of the books.
// Returns the document it rendered, or sets *error.
std::optional<report::Document> runDocument(const Case &c, QString *error)
{
    report::RecordedRuns runs;
    report::ReportControl cr;
    try {
        db::Transaction tx(db::conn(), db::Transaction::Kind::Read);
        db::exec(QStringLiteral("DELETE FROM \"temp\""));
        db::exec(QStringLiteral("DELETE FROM temp1"));
        c.fill();
        reports::applyRequest(cr, c.request);
        if (!cr.run())
            *error = cr.lastError();
        tx.commit();
    } catch (const db::DbError &e) {
        *error = e.description();
    }
    if (!error->isEmpty() || runs.runs.isEmpty())
        return std::nullopt;
    return runs.runs.last().document;
}

Outcome runCase(const Case &c)
{
    Outcome out;
    const std::optional<report::Document> run = runDocument(c, &out.error);
    if (!run)
        return out;
    const report::Document &doc = *run;
    for (const QVariantList &row : doc.rows) {
        QStringList values;
        for (const QVariant &v : row)
            values << valueText(v);
        out.rows << values.join(QLatin1Char('|'));
    }
    out.text = report::renderText(doc);
    return out;
}

// Texts with the times of the clock masked: a deletion is logged at the
// moment it is made, which differs between the two sets of books.
QStringList withoutClock(QStringList texts)
{
    static const QRegularExpression clock(QStringLiteral("\\b\\d\\d:\\d\\d:\\d\\d( [AP]M)?"));
    for (QString &t : texts)
        t.replace(clock, QStringLiteral("hh:mm:ss"));
    return texts;
}

// A database of the books: a SQLite file, or one on the server under test.
std::unique_ptr<fixture::TempDatabase> booksDatabase(Books *books)
{
    auto d = std::make_unique<fixture::TempDatabase>();
    db::setApplicationFolder(QStringLiteral(PHARMA_SOURCE_DIR "/rpt"));
    d->setPharmacy(QStringLiteral("CITY HOSPITAL PHARMACY"), QStringLiteral("MAIN ROAD"));
    *books = writeBooks(*d);
    writeOtherBooks(*books);
    return d;
}

} // namespace

class tst_reportfileruns : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    QList<Case> m_cases;
    QHash<QString, Outcome> m_onFile; // on a server: what each case gives on a SQLite file

private slots:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }

    void everyReportFileHasARun();
    void reportGivesRows_data();
    void reportGivesRows();
    void everyQuantityColumnListed();
    void quantitiesPrintAsStored_data();
    void quantitiesPrintAsStored();
    // Last: it writes the books again with other names.
    void namesPrintWhole_data();
    void namesPrintWhole();
};

void tst_reportfileruns::initTestCase()
{
    Books books;
    if (!fixture::serverUnderTest().isEmpty()) {
        // The same books on a SQLite file first: what the server must give.
        const QByteArray engine = qgetenv("PHARMA_TEST_ENGINE");
        qunsetenv("PHARMA_TEST_ENGINE");
        {
            auto file = booksDatabase(&books);
            for (const Case &c : cases(books))
                m_onFile.insert(c.name, runCase(c));
        }
        qputenv("PHARMA_TEST_ENGINE", engine);
    }
    m_db = booksDatabase(&books);
    QCOMPARE(m_db->onServer(), !m_onFile.isEmpty());
    m_cases = cases(books);
}

// A report file that no window's run reaches here would go untried.
void tst_reportfileruns::everyReportFileHasARun()
{
    QStringList files = QDir(QStringLiteral(PHARMA_SOURCE_DIR "/rpt")).entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name);
    for (const Case &c : std::as_const(m_cases))
        files.removeAll(c.file);
    QCOMPARE(files, QStringList());
}

void tst_reportfileruns::reportGivesRows_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < m_cases.size(); ++i)
        QTest::newRow(qPrintable(m_cases.at(i).file + QStringLiteral(": ") + m_cases.at(i).name)) << i;
}

void tst_reportfileruns::reportGivesRows()
{
    QFETCH(int, index);
    const Case &c = m_cases.at(index);
    QVERIFY(c.request.file.endsWith(c.file, Qt::CaseInsensitive));
    const Outcome got = runCase(c);
    QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
    QVERIFY2(!got.rows.isEmpty(), qPrintable(c.file + QStringLiteral(" gave no rows")));
    if (m_onFile.isEmpty())
        return;
    const Outcome file = m_onFile.value(c.name);
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    QCOMPARE(withoutClock(got.rows), withoutClock(file.rows));
    QCOMPARE(withoutClock(got.text.split(QLatin1Char('\n'))), withoutClock(file.text.split(QLatin1Char('\n'))));
}

namespace {

// The columns that print a quantity, a free quantity or a percentage
// ("file:field"), by what a whole number prints as in each: the figure as
// stored, its whole numbers as the column has always written them.
const QMap<QString, QStringList> &quantityColumns()
{
    static const QMap<QString, QStringList> columns{
        {QStringLiteral("7"),
         {"salesbill.rpt:salegrid.qty", "salesretbill.rpt:saleretgrid.rqty", "salesretbill.rpt:saleretgrid.cst",
          "salesretbill.rpt:saleretgrid.others",
          "productreport.rpt:product.rlvl", "productreport.rpt:product.reqty", "productreport.rpt:stock.qty",
          "purchasereturnreport.rpt:purchretgrid.rqty", "salesreturnreport.rpt:saleretgrid.sqty",
          "salesreturnreport.rpt:saleretgrid.rqty", "stockrep.rpt:salegrid.qty"}},
        {QStringLiteral("7.0"),
         {"Purchasebill.rpt:purgrid.qty", "Purchasebill.rpt:purgrid.free", "Dailyreport.rpt:temp.n1", "Dailyreport.rpt:temp.n2",
          "Dailyreport.rpt:temp.n3", "Dailyreport.rpt:temp.n4", "Dailyreport.rpt:temp.n5", "Dailyreport.rpt:temp.closing",
          "Expinfo.rpt:temp.c4", "MedicineOrder.rpt:v_medicineorder.fldqty", "customerdueamtbdate.rpt:temp.n1",
          "customerinvoicedet.rpt:salegrid.qty", "stockreportnew.rpt:temp.n1", "stockreportnew.rpt:temp.n2",
          "stockreportnew.rpt:temp.free", "stockreportnew.rpt:temp.n3", "stockreportnew.rpt:temp.n4",
          "stockreportnew.rpt:temp.n5", "stockreportnew.rpt:temp.closing", "taxwithmrp.rpt:purgrid.qty",
          "taxwithmrp.rpt:purgrid.free", "taxwithmrp.rpt:purgrid.cst", "taxwithmrp.rpt:purgrid.kst",
          "taxwithmrp.rpt:purgrid.others"}},
        {QStringLiteral("7.00"),
         {"salesbill.rpt:salegrid.others", "Purchasebill.rpt:purgrid.others", "purchasereportnew.rpt:purmain.tax",
          "r1.rpt:temp.n1", "r1.rpt:temp.n2", "r1.rpt:temp.n3", "r1.rpt:temp.n4", "r1.rpt:temp.n5", "r1.rpt:temp.n6",
          "r2.rpt:temp.n1", "r2.rpt:temp.n2", "r2.rpt:temp.n3", "r2.rpt:temp.n4", "r2.rpt:temp.n5", "r2.rpt:temp.n6",
          "r3.rpt:temp.n1", "r4.rpt:temp.n1", "r5.rpt:temp.n1", "r14.rpt:temp.n2", "r14.rpt:temp.n3", "r14.rpt:temp.n4",
          "r14.rpt:temp.n5", "r15.rpt:temp.n2", "r16.rpt:temp.n2"}},
    };
    return columns;
}

// Columns the walk below would take for quantities that are not: whole
// numbers that count or number things, and the VAT amount of free goods.
const QStringList kNotQuantities{"taxwithmrp.rpt:purgrid.freevatamt",
    "bankdetail.rpt:bankmast.sno", "moneyreceipts.rpt:receipt.voucherno", "paymentreport.rpt:payments.voucherno",
    "paymentreport.rpt:payments.PurchaseBill", "pettyexpensesnew.rpt:pettyexp.sno", "pruchretbetdate.rpt:purchretmain.retno",
    "pruchretbetdate.rpt:purchretmain.billno", "purchasereportnew.rpt:purmain.billno", "r3.rpt:temp.n2", "r4.rpt:temp.n2",
    "r5.rpt:temp.n2", "receiptsreport.rpt:receipt.voucherno", "salereport.rpt:salemain.invno",
    "salereportsummery.rpt:salemain.invoices", "salesreturnbdatenew.rpt:saleretmain.retno",
    "salesreturnsummery.rpt:saleretmain.retno", "supplierwisepur.rpt:purmain.billno"};

bool isQuantityColumn(const QString &key)
{
    for (const QStringList &keys : quantityColumns())
        if (keys.contains(key))
            return true;
    return false;
}

const std::array<const Names *, 3> &nameSets()
{
    static const std::array<const Names *, 3> sets{&kTypicalNames, &kWideNames, &kTaggedNames};
    return sets;
}

// The fields a report prints: its columns' and those its group lines,
// totals' labels and footer name.
QList<int> shownFields(const report::Document &doc)
{
    const report::Definition &d = doc.def;
    QStringList texts = d.reportFooter;
    texts << d.grandTotalLabel;
    for (const report::Group &g : d.groups)
        texts << g.header << g.footer << g.totalLabel;
    QList<int> out;
    for (const report::Column &c : d.columns)
        out << doc.fieldIndex(c.field);
    static const QRegularExpression field(QStringLiteral("\\{([^{}:@#]+)(:[^{}]*)?\\}"));
    for (const QString &t : std::as_const(texts))
        for (auto it = field.globalMatch(t); it.hasNext();)
            out << doc.fieldIndex(it.next().captured(1).trimmed());
    out.removeAll(-1);
    return out;
}

} // namespace

// Every column of the report files that shows a figure in a format without
// decimals or with one (formats no amount takes), or whose heading names a
// quantity or a percentage, is a quantity column or listed as none; and each
// quantity column listed is one of its file.
void tst_reportfileruns::everyQuantityColumnListed()
{
    static const QRegularExpression quantityHeading(QStringLiteral("qty|quantity|free|stock|%"),
                                                    QRegularExpression::CaseInsensitiveOption);
    const QDir folder(QStringLiteral(PHARMA_SOURCE_DIR "/rpt"));
    QStringList unlisted;
    QStringList columns;
    for (const QString &file : folder.entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name)) {
        QString error;
        const auto def = report::loadDefinition(folder.filePath(file), &error);
        QVERIFY2(def, qPrintable(error));
        for (const report::Column &c : def->columns) {
            const QString key = file + QLatin1Char(':') + c.field;
            columns << key;
            const bool suspect = c.format == QLatin1String("#0") || c.format == QLatin1String("#0.0")
                                 || c.heading.contains(quantityHeading);
            if (suspect && !isQuantityColumn(key) && !kNotQuantities.contains(key))
                unlisted << key + QStringLiteral(" \"") + c.heading + QStringLiteral("\" ") + c.format;
        }
    }
    QVERIFY2(unlisted.isEmpty(), qPrintable(unlisted.join(QStringLiteral(", "))));
    for (const QStringList &keys : quantityColumns())
        for (const QString &key : keys)
            QVERIFY2(columns.contains(key), qPrintable(key));
    for (const QString &key : kNotQuantities)
        QVERIFY2(columns.contains(key), qPrintable(key));
}

void tst_reportfileruns::quantitiesPrintAsStored_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("whole");
    for (auto it = quantityColumns().begin(); it != quantityColumns().end(); ++it)
        for (const QString &key : it.value())
            QTest::newRow(qPrintable(key)) << key << it.key();
}

// A quantity or percentage column of each report file, run as its window
// runs it, with the column's values of one group made 0.125, 12.625 and 7:
// the print file and the preview's pages show 0.125 and 12.625 as they are
// stored, 7 as the column writes a whole number, and a total of 19.75.
void tst_reportfileruns::quantitiesPrintAsStored()
{
    QFETCH(QString, key);
    QFETCH(QString, whole);
    const QString file = key.section(QLatin1Char(':'), 0, 0);
    const QString field = key.section(QLatin1Char(':'), 1);
    const auto run = std::find_if(m_cases.cbegin(), m_cases.cend(), [&](const Case &c) { return c.file == file; });
    QVERIFY(run != m_cases.cend());
    QString error;
    std::optional<report::Document> doc = runDocument(*run, &error);
    QVERIFY2(doc, qPrintable(error));
    QVERIFY(!doc->rows.isEmpty());
    const int at = doc->fieldIndex(field);
    QVERIFY2(at >= 0, qPrintable(field));
    const auto col = std::find_if(doc->def.columns.cbegin(), doc->def.columns.cend(),
                                  [&](const report::Column &c) { return c.field == field; });
    QVERIFY(col != doc->def.columns.cend());

    // Three copies of the first row (one group), stored as the query gives
    // the column: a number, or the number's text in a scratch text column.
    const bool asText = doc->rows.value(0, at).typeId() == QMetaType::QString;
    report::Rows rows;
    for (const double v : {0.125, 12.625, 7.0}) {
        QVariantList row = doc->rows.first();
        row[at] = asText ? QVariant(util::plainNumber(v)) : QVariant(v);
        rows << row;
    }
    doc->rows = rows;
    bool totalled = false;
    if (col->total) {
        totalled = doc->def.grandTotal;
        for (const report::Group &g : doc->def.groups)
            totalled = totalled || g.totals;
    }
    QStringList expected{QStringLiteral("0.125"), QStringLiteral("12.625"), whole};
    if (totalled)
        expected << QStringLiteral("19.75");

    const QStringList words = report::renderText(*doc).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList drawn;
    for (const QStringList &page : pagetext::previewedPages(*doc))
        drawn << page;
    for (const QString &e : expected) {
        QVERIFY2(words.contains(e), qPrintable(e + QStringLiteral(" not in the print: ") + words.join(QLatin1Char(' '))));
        QVERIFY2(drawn.contains(e), qPrintable(e + QStringLiteral(" not on the pages: ") + drawn.join(QStringLiteral(" | "))));
    }
}

void tst_reportfileruns::namesPrintWhole_data()
{
    QTest::addColumn<int>("set");
    for (int i = 0; i < 3; ++i)
        QTest::newRow(qPrintable(nameSets()[i]->label)) << i;
}

// Every report of the menus and of the report tree, previewed page by page
// over books whose masters' names are of their full length and differ only
// at their end: each name that a report's rows or title carry stands whole
// on its pages (two strengths of one medicine, two branches of one
// distributor, two customers print apart), and no text is cut short.
void tst_reportfileruns::namesPrintWhole()
{
    QFETCH(int, set);
    m_db.reset();
    useNames(*nameSets()[set]);
    Books books;
    m_db = booksDatabase(&books);
    const QStringList whole{kStrip15, kStrip10, kAcme, kMedline, kNil, kOwed, kZed, kDoctor,
                            books.ravi, books.anu, books.meena, books.store, books.rao};
    QStringList faults;
    for (const Case &c : cases(books)) {
        QString error;
        const std::optional<report::Document> doc = runDocument(c, &error);
        if (!doc) {
            faults << c.name + QStringLiteral(": ") + error;
            continue;
        }
        QStringList texts;
        for (const QStringList &page : pagetext::previewedPages(*doc))
            texts << page;
        const QString where = c.file + QStringLiteral(" (") + c.name + QStringLiteral("): ");
        for (const QString &t : std::as_const(texts))
            if (pagetext::isCut(t))
                faults << where + QStringLiteral("cut short: ") + t;
        const QList<int> shown = shownFields(*doc);
        for (const QString &name : whole) {
            bool carried = doc->title.contains(name, Qt::CaseInsensitive);
            for (qsizetype r = 0; r < doc->rows.size() && !carried; ++r)
                for (const int f : shown)
                    carried = carried || doc->rows.value(r, f).toString().compare(name, Qt::CaseInsensitive) == 0;
            if (carried && !pagetext::showsWhole(texts, name))
                faults << where + name + QStringLiteral(" not whole: ") + texts.join(QStringLiteral(" | "));
        }
    }
    useNames(kTypicalNames);
    for (const QString &f : std::as_const(faults))
        qWarning("%s", qPrintable(f));
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + QStringLiteral(" texts cut or names not whole, above")));
}

QTEST_MAIN(tst_reportfileruns)
#include "tst_reportfileruns.moc"
