#include "reports/computedreports.h"

#include "data/schema.h"
#include "data/textutil.h"
#include "platform/session.h"
#include "report/report.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <cmath>

namespace reports {

namespace {

int dayNumber(const QDate &d) { return util::mtd(d); }

// A number read from a sum: null stays null (a sum over no row).
bool isEmpty(const QVariant &v) { return v.isNull(); }
double num(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }

// A bill or document number as the text columns carry it ("12", not "12.0").
QString numberText(const QVariant &v) { return v.isNull() ? QString() : util::plainNumber(v.toDouble()); }

// A stored document date (yyyy-mm-dd) as the reports show it; any other text as it is.
QString shownDate(const QVariant &v)
{
    const QString s = v.toString();
    const QDate d = QDate::fromString(s, Qt::ISODate);
    return d.isValid() ? util::dmy(d) : s;
}

void emptyTable(const char *table) { db::exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))); }

int countRows(const char *table) { return db::scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(); }

// One prepared insert into "temp" for the rows a query gave (the queries read
// the books set-based; the rows of one supplier or customer are few).
class TempInserter {
public:
    explicit TempInserter(const QStringList &columns)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        m_q = QSqlQuery(db::conn());
        if (!m_q.prepare(QStringLiteral("INSERT INTO \"temp\" (%1) VALUES (%2)").arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
            throw db::DbError(m_q.lastError());
    }
    void add(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_q.bindValue(i, values.at(i));
        if (!m_q.exec())
            throw db::DbError(m_q.lastError());
        ++m_rows;
    }
    int rows() const { return m_rows; }

private:
    QSqlQuery m_q;
    int m_rows = 0;
};

const QVariant kNotWritten; // bound as an empty (null) value

} // namespace

// ------------------------------------------------------------------ ScratchRun

ScratchRun::ScratchRun(const QSqlDatabase &d) : m_db(d)
{
    db::createScratchCopies(m_db);
    db::exec(QStringLiteral("BEGIN"), {}, m_db);
}

ScratchRun::~ScratchRun()
{
    if (!m_done) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

void ScratchRun::commit()
{
    db::exec(QStringLiteral("COMMIT"), {}, m_db);
    m_done = true;
}

bool runAndCommit(ScratchRun &run, report::ReportControl &control)
{
    const bool ok = control.run();
    run.commit();
    if (!ok)
        control.showLastError();
    return ok;
}

QString pharmacyName()
{
    if (!session::pharmacyName().isEmpty())
        return session::pharmacyName();
    return db::scalar(QStringLiteral("SELECT fldName FROM tblPharmacy")).toString();
}

QString pharmacyAddress()
{
    if (!session::pharmacyName().isEmpty())
        return session::pharmacyAddress();
    return db::scalar(QStringLiteral("SELECT fldAddress FROM tblPharmacy")).toString();
}

double roundHalfEven(double v)
{
    // nearbyint rounds in the current mode, which is to the nearest, ties to even.
    return std::nearbyint(util::roundTo(v, 4));
}

// ------------------------------------------------------------ daily cash summary

void fillDailyCash(const QDate &d, bool pettyExpenses)
{
    const int day = dayNumber(d);
    emptyTable("temp1");
    // An empty discount or tax counts as 0: the sale or return still counts.
    const QString sums = QStringLiteral(
        "(SELECT SUM(totamt - COALESCE(discount, 0)) FROM salemain WHERE mtd %1 ?) AS s%2, "
        "(SELECT SUM(totamt + COALESCE(taxamt, 0)) FROM saleretmain WHERE mtd %1 ?) AS r%2, "
        "(SELECT SUM(amount - COALESCE(discount, 0)) FROM receipt WHERE mtd %1 ?) AS k%2, "
        "(SELECT SUM(totamt) FROM bankmast WHERE mtd %1 ?) AS b%2, "
        "(SELECT SUM(totamt) FROM pettyexp WHERE mtd %1 ?) AS p%2");
    QString sql = QStringLiteral("INSERT INTO temp1 (c1, c2, n1, n2, n3, n5, n6, n7%1) "
                                 "SELECT ?, ?, CASE WHEN s0 IS NULL THEN 0 ELSE s0 + COALESCE(r0, 0) - COALESCE(k0, 0) END, "
                                 "COALESCE(b0, 0), COALESCE(s1, 0), COALESCE(r1, 0), COALESCE(b1, 0), COALESCE(k1, 0)%2 "
                                 "FROM (SELECT %3, %4) AS x")
                      .arg(pettyExpenses ? QStringLiteral(", n4, n8") : QString(),
                           pettyExpenses ? QStringLiteral(", COALESCE(p0, 0), COALESCE(p1, 0)") : QString(),
                           sums.arg(QStringLiteral("<"), QStringLiteral("0")), sums.arg(QStringLiteral("="), QStringLiteral("1")));
    QVariantList binds{pharmacyName(), pharmacyAddress()};
    for (int i = 0; i < 10; ++i)
        binds << day;
    db::exec(sql, binds);
}

// -------------------------------------------------------- daily stock movement

int fillStockMovement(const QDate &d)
{
    const int day = dayNumber(d);
    emptyTable("\"temp\"");
    const QString sums = QStringLiteral(
        "(SELECT SUM(g.qty + COALESCE(g.\"free\", 0)) FROM purgrid g WHERE g.medname = m.medname AND g.mtd %1 ?) AS p%2, "
        "(SELECT SUM(s.qty) FROM salegrid s WHERE s.medname = m.medname AND s.mtd %1 ?) AS s%2, "
        "(SELECT SUM(r.rqty) FROM purchretgrid r WHERE r.medname = m.medname AND r.mtd %1 ?) AS r%2, "
        "(SELECT SUM(t.rqty) FROM saleretgrid t WHERE t.medname = m.medname AND t.mtd %1 ?) AS t%2");
    const QString sql = QStringLiteral(
        "INSERT INTO \"temp\" (c1, c2, c3, n1, n2, n3, n4, n5) "
        "SELECT ?, ?, c.medname, "
        "CASE WHEN c.p0 IS NULL THEN 0 ELSE c.p0 + COALESCE(c.t0, 0) - COALESCE(c.s0, 0) - COALESCE(c.r0, 0) END, "
        "COALESCE(c.p1, 0), COALESCE(c.s1, 0), COALESCE(c.r1, 0), COALESCE(c.t1, 0) "
        "FROM (SELECT m.medname, %1, %2 FROM (SELECT medname FROM purgrid WHERE mtd = ? GROUP BY medname) AS m) AS c")
                            .arg(sums.arg(QStringLiteral("<"), QStringLiteral("0")), sums.arg(QStringLiteral("="), QStringLiteral("1")));
    QVariantList binds{pharmacyName(), pharmacyAddress()};
    for (int i = 0; i < 9; ++i)
        binds << day;
    db::exec(sql, binds);
    db::exec(QStringLiteral("DELETE FROM \"temp\" WHERE n1 = 0 OR (n2 = 0 AND n3 = 0 AND n4 = 0 AND n5 = 0)"));
    const int rows = countRows("\"temp\"");
    if (rows == 0)
        db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, c2, n1, n2, n3, n4, n5, n6, n7) VALUES (?, ?, 0, 0, 0, 0, 0, 0, 0)"),
                 {pharmacyName(), pharmacyAddress()});
    return rows;
}

// ---------------------------------------------------------------- expiry listing

std::optional<int> daysToExpiry(const QString &expiry, const QDate &today)
{
    const std::optional<int> etd = util::etdFromExpiry(expiry.trimmed());
    if (!etd)
        return std::nullopt;
    const QDate first = util::fromMtd(*etd);
    if (!first.isValid())
        return std::nullopt;
    return int(QDate(today.year(), today.month(), 1).daysTo(first));
}

int fillExpiry(const QDate &today)
{
    const QString stock = QStringLiteral("g.qty + COALESCE(g.\"free\", 0) - COALESCE(g.issues, 0) - COALESCE(g.\"return\", 0)");
    QSqlQuery q = db::exec(QStringLiteral("SELECT g.medname, m.supname, g.batch, %1, g.expiry, g.billno "
                                          "FROM purgrid g LEFT JOIN purmain m ON m.billno = g.billno "
                                          "WHERE %1 > 0 ORDER BY g.medname, g.billno, g.batch, g.etd")
                               .arg(stock));
    if (!q.next())
        return 0;
    emptyTable("\"temp\"");
    TempInserter ins({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4"),
                      QStringLiteral("c5"), QStringLiteral("c6"), QStringLiteral("c7")});
    do {
        const QString expiry = q.value(4).toString();
        const std::optional<int> days = daysToExpiry(expiry, today);
        ins.add({q.value(0).toString(), q.value(1).isNull() ? QString(QLatin1String("")) : q.value(1).toString(),
                 q.value(2).toString(), util::plainNumber(q.value(3).toDouble()), expiry,
                 days ? QString::number(*days) : QString(QLatin1String("")), numberText(q.value(5))});
    } while (q.next());
    return ins.rows();
}

// ------------------------------------------------------------------ supplier dues

int fillSupplierDueAsOn(const QString &supplier, const QDate &d)
{
    const int day = dayNumber(d);
    emptyTable("\"temp\"");
    QSqlQuery q = db::exec(QStringLiteral(
        "SELECT b.billno, b.supname, "
        "(SELECT SUM(x.ntotamt) FROM purmain x WHERE x.billno = b.billno AND x.mtd <= ?), "
        "(SELECT SUM(r.totamt + COALESCE(r.taxamt, 0)) FROM purchretmain r WHERE r.billno = b.billno AND r.mtd <= ?), "
        "(SELECT SUM(p.amount) FROM payments p WHERE p.PurchaseBill = b.billno AND p.mtd <= ?) "
        "FROM (SELECT billno, supname, purdate FROM purmain WHERE supname = ? GROUP BY billno, supname, purdate) AS b "
        "ORDER BY b.billno"),
                           {day, day, day, supplier});
    const QString name = pharmacyName(), address = pharmacyAddress();
    TempInserter ins({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4"),
                      QStringLiteral("n4"), QStringLiteral("n6"), QStringLiteral("n7"), QStringLiteral("n1")});
    while (q.next()) {
        // n1 = 0 marks a bill dated after the day; the other rows leave it empty.
        ins.add({name, address, q.value(1).toString(), numberText(q.value(0)), num(q.value(2)), num(q.value(3)),
                 num(q.value(4)), isEmpty(q.value(2)) ? QVariant(0.0) : kNotWritten});
    }
    return ins.rows();
}

int fillSupplierDueBetween(const QString &supplier, const QDate &from, const QDate &to)
{
    const int f = dayNumber(from), t = dayNumber(to);
    emptyTable("\"temp\"");
    QSqlQuery q = db::exec(QStringLiteral(
        "SELECT b.billno, b.supname, b.purdate, "
        "(SELECT SUM(x.ntotamt) FROM purmain x WHERE x.billno = b.billno AND x.mtd < ?), "
        "(SELECT SUM(r.totamt + COALESCE(r.taxamt, 0)) FROM purchretmain r WHERE r.billno = b.billno AND r.mtd < ?), "
        "(SELECT SUM(p.amount) FROM payments p WHERE p.PurchaseBill = b.billno AND p.mtd < ?), "
        "(SELECT SUM(x.ntotamt) FROM purmain x WHERE x.billno = b.billno AND x.mtd >= ? AND x.mtd <= ?), "
        "(SELECT SUM(r.totamt + COALESCE(r.taxamt, 0)) FROM purchretmain r WHERE r.billno = b.billno AND r.mtd >= ? AND r.mtd <= ?), "
        "(SELECT SUM(p.amount) FROM payments p WHERE p.PurchaseBill = b.billno AND p.mtd >= ? AND p.mtd <= ?) "
        "FROM (SELECT billno, supname, purdate FROM purmain WHERE supname = ? GROUP BY billno, supname, purdate) AS b "
        "ORDER BY b.billno"),
                           {f, f, f, f, t, f, t, f, t, supplier});
    const QString name = pharmacyName(), address = pharmacyAddress();
    TempInserter ins({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4"),
                      QStringLiteral("c5"), QStringLiteral("n2"), QStringLiteral("n4"), QStringLiteral("n6"),
                      QStringLiteral("n7"), QStringLiteral("n1")});
    while (q.next()) {
        const double opening = isEmpty(q.value(3)) ? 0.0 : roundHalfEven(num(q.value(3)) - num(q.value(4)) - num(q.value(5)));
        const double billed = num(q.value(6)), returned = num(q.value(7)), paid = num(q.value(8));
        if (opening == 0 && billed == 0 && returned == 0 && paid == 0)
            continue; // nothing due and nothing in the period
        const bool quiet = isEmpty(q.value(6)) && isEmpty(q.value(8));
        ins.add({name, address, q.value(1).toString(), numberText(q.value(0)), shownDate(q.value(2)), opening, billed,
                 returned, paid, quiet ? QVariant(0.0) : kNotWritten});
    }
    return ins.rows();
}

// ------------------------------------------------------------------ customer dues

int fillCustomerDueBetween(const QString &customer, const QDate &from, const QDate &to)
{
    const int f = dayNumber(from), t = dayNumber(to);
    emptyTable("\"temp\"");
    const QString part = QStringLiteral(
        "(SELECT SUM(g.qty) FROM salegrid g WHERE g.sinvno = b.seriesno AND %1) AS sq%2, "
        "(SELECT SUM(g.amount) FROM salegrid g WHERE g.sinvno = b.seriesno AND %1) AS sa%2, "
        "(SELECT SUM(r.rqty) FROM saleretgrid r WHERE r.billno = b.seriesno AND %3) AS rq%2, "
        "(SELECT SUM(r.amount) FROM saleretgrid r WHERE r.billno = b.seriesno AND %3) AS ra%2, "
        "(SELECT SUM(k.amount + COALESCE(k.discount, 0)) FROM receipt k WHERE k.invno = b.seriesno AND %4) AS rc%2");
    const QString before = part.arg(QStringLiteral("g.mtd < ?"), QStringLiteral("0"), QStringLiteral("r.mtd < ?"), QStringLiteral("k.mtd < ?"));
    const QString within = part.arg(QStringLiteral("g.mtd >= ? AND g.mtd <= ?"), QStringLiteral("1"),
                                    QStringLiteral("r.mtd >= ? AND r.mtd <= ?"), QStringLiteral("k.mtd >= ? AND k.mtd <= ?"));
    QSqlQuery q = db::exec(QStringLiteral("SELECT b.cusname, b.seriesno, b.saledate, %1, %2, "
                                          "(SELECT SUM(COALESCE(d.discount, 0)) FROM salemain d WHERE d.seriesno = b.seriesno) AS disc "
                                          "FROM (SELECT cusname, seriesno, saledate FROM salemain WHERE cusname = ? "
                                          "GROUP BY seriesno, cusname, saledate) AS b ORDER BY b.saledate, b.seriesno")
                               .arg(before, within),
                           {f, f, f, f, f, f, t, f, t, f, t, f, t, f, t, customer});
    const QString name = pharmacyName(), address = pharmacyAddress();
    TempInserter ins({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4"),
                      QStringLiteral("c5"), QStringLiteral("n2"), QStringLiteral("n1"), QStringLiteral("n4"),
                      QStringLiteral("n6"), QStringLiteral("n7")});
    while (q.next()) {
        // columns: 3..7 before (sq, sa, rq, ra, rc), 8..12 within, 13 the invoice's discount
        const double discount = num(q.value(13));
        const double opening = isEmpty(q.value(3))
                                   ? 0.0
                                   : roundHalfEven(num(q.value(4)) - discount - num(q.value(6)) - num(q.value(7)));
        double qty = 0, sales = 0;
        if (!isEmpty(q.value(8))) {
            qty = num(q.value(8)) - num(q.value(10));
            sales = num(q.value(9)) - discount;
        }
        const double returned = num(q.value(11)), received = num(q.value(12));
        if (opening == 0 && sales == 0 && returned == 0 && received == 0)
            continue; // nothing due and nothing in the period
        ins.add({name, address, q.value(0).toString(), q.value(1).toString(), shownDate(q.value(2)), opening, qty,
                 sales, returned, received});
    }
    return ins.rows();
}

// --------------------------------------------------------- all-customer balance

int fillAllCustomerBalance()
{
    emptyTable("\"temp\"");
    QSqlQuery q = db::exec(QStringLiteral("SELECT cusname, custype, COALESCE(opbal, 0), COALESCE(recpts, 0), "
                                          "COALESCE(paymts, 0), COALESCE(\"return\", 0) FROM customer"));
    TempInserter ins({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4"),
                      QStringLiteral("c5"), QStringLiteral("c6"), QStringLiteral("c7")});
    while (q.next()) {
        const double opbal = q.value(2).toDouble(), billed = q.value(3).toDouble(), received = q.value(4).toDouble(),
                     returned = q.value(5).toDouble();
        const QString texts[4] = {util::amount(opbal), util::amount(billed), util::amount(received), util::amount(returned)};
        // Read back as the report shows them: less than half a paisa is 0.
        if (util::val(texts[0]) == 0 && util::val(texts[1]) == 0 && util::val(texts[2]) == 0 && util::val(texts[3]) == 0)
            continue;
        ins.add({q.value(0).toString(), q.value(1).toString(), texts[0], texts[1], texts[2], texts[3],
                 util::amount(opbal + billed - received - returned)});
    }
    return ins.rows();
}

// ------------------------------------------------------------------ listings

QString rangeAndNameSelection(const QString &dateField, const QDate &from, const QDate &to, const QString &nameField,
                              const QString &name)
{
    return dateField + QStringLiteral("in Date(") + from.toString(QStringLiteral("yyyy,MM,dd")) + QStringLiteral(") to Date(")
           + to.toString(QStringLiteral("yyyy,MM,dd")) + QStringLiteral(") And ") + nameField + QStringLiteral(" = ")
           + report::quoted(name);
}

QString titleEntry(const QString &formulaName, const QString &text)
{
    return formulaName + QStringLiteral(" =") + report::quoted(text);
}

} // namespace reports
