#include "reports/computedreports.h"

#include "data/dialect.h"
#include "data/schema.h"
#include "data/scratchrows.h"
#include "data/textutil.h"
#include "platform/session.h"
#include "platform/waitcursor.h"
#include "report/report.h"
#include "reports/reporttree.h"
#include "reports/stockasondate.h"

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

void emptyTable(const char *table) { db::exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))); }

// The rows a statement wrote, added or removed (as the engine tells them:
// no statement of its own to count what a fill left).
int changed(const QSqlQuery &q) { return q.numRowsAffected(); }

const QVariant kNotWritten; // bound as an empty (null) value

} // namespace

// ------------------------------------------------------------------ ScratchRun

ScratchRun::ScratchRun(const QSqlDatabase &d) : db::Transaction(d, Kind::Read) {}

bool runAndCommit(ScratchRun &run, report::ReportControl &control, ui::WaitCursor *wait)
{
    const bool ok = control.run();
    if (ok)
        db::releaseScratchRows(run.connection());
    run.commit();
    if (wait)
        wait->release();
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
    // The sales (less their discount), the returns (with their tax) and the
    // receipts (less their discount) from each day's sums kept with them
    // (daysums: an empty discount or tax counts as 0, the sale or return
    // still counts; a day's sum is Null when the day has none, so the sum
    // before the day is Null without a sale before it, as the rows' is).
    const QString sums = QStringLiteral(
        "(SELECT SUM(sales) FROM daysums WHERE mtd %1 ?) AS s%2, "
        "(SELECT SUM(salereturns) FROM daysums WHERE mtd %1 ?) AS r%2, "
        "(SELECT SUM(netreceipts) FROM daysums WHERE mtd %1 ?) AS k%2, "
        "(SELECT SUM(totamt) FROM bankmast WHERE mtd %1 ?) AS b%2, "
        "(SELECT SUM(totamt) FROM pettyexp WHERE mtd %1 ?) AS p%2");
    // The sums are read first, each once, and the row is written with them:
    // a server shares a reading of a big table among its workers, which it
    // never does for the reading of an INSERT.
    QVariantList binds;
    for (int i = 0; i < 10; ++i)
        binds << day;
    QSqlQuery q = db::exec(QStringLiteral("SELECT %1, %2").arg(sums.arg(QStringLiteral("<"), QStringLiteral("0")),
                                                               sums.arg(QStringLiteral("="), QStringLiteral("1"))),
                           binds);
    q.next();
    enum { s0, r0, k0, b0, p0, s1, r1, k1, b1, p1 };
    auto sum = [&q](int i) { return num(q.value(i)); };
    // Before the day: the sales, with their returns, less the receipts; 0
    // without a sale before it.
    const double opening = isEmpty(q.value(s0)) ? 0.0 : sum(s0) + sum(r0) - sum(k0);
    QVariantList values{pharmacyName(), pharmacyAddress(), opening, sum(b0), sum(s1), sum(r1), sum(b1), sum(k1)};
    if (pettyExpenses)
        values << sum(p0) << sum(p1);
    db::exec(QStringLiteral("INSERT INTO temp1 (c1, c2, n1, n2, n3, n5, n6, n7%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?%2)")
                 .arg(pettyExpenses ? QStringLiteral(", n4, n8") : QString(),
                      pettyExpenses ? QStringLiteral(", ?, ?") : QString()),
             values);
}

// -------------------------------------------------------- daily stock movement

int fillStockMovement(const QDate &d)
{
    emptyTable("\"temp\"");
    // The stock before the day from the summary of each name's months and
    // years and the day's month's lines, as the stock as on a day is taken.
    const StockQuery movement = stockMovementQuery(d);
    QVariantList binds{pharmacyName(), pharmacyAddress()};
    binds += movement.binds;
    const int written = changed(db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, c2, c3, n1, n2, n3, n4, n5) "
                                                        "SELECT ?, ?, medname, n1, n2, n3, n4, n5 FROM (%1) AS s")
                                             .arg(movement.sql),
                                         binds));
    const int rows =
        written - changed(db::exec(QStringLiteral("DELETE FROM \"temp\" WHERE n1 = 0 OR (n2 = 0 AND n3 = 0 AND n4 = 0 AND n5 = 0)")));
    if (rows == 0)
        db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, c2, n1, n2, n3, n4, n5, n6, n7) VALUES (?, ?, 0, 0, 0, 0, 0, 0, 0)"),
                 {pharmacyName(), pharmacyAddress()});
    return rows;
}

// ---------------------------------------------------------------- expiry listing

int fillExpiry(const QDate &today)
{
    const QString stock = QStringLiteral("g.qty + COALESCE(g.\"free\", 0) - COALESCE(g.issues, 0) - COALESCE(g.\"return\", 0)");
    // The names sorted by their folded texts, each folded once: a server's
    // citext folds both names at every comparison of the sort (half the
    // reading of the lines with stock at ten years). Same order.
    QSqlQuery q = db::exec(QStringLiteral("SELECT g.medname, m.supname, g.batch, %1, g.expiry, g.billno "
                                          "FROM purgrid g LEFT JOIN purmain m ON m.billno = g.billno "
                                          "WHERE %1 > 0 ORDER BY %2, g.billno, g.batch, g.etd")
                               .arg(stock, db::foldedSortTerm(db::conn(), QStringLiteral("g.medname"))));
    if (!q.next())
        return 0;
    emptyTable("\"temp\"");
    db::ScratchRows ins(db::conn(), QStringLiteral("temp"),
                        {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4"),
                         QStringLiteral("c5"), QStringLiteral("c6"), QStringLiteral("c7")});
    do {
        const QString expiry = q.value(4).toString();
        const std::optional<int> days = daysToExpiry(expiry, today);
        ins.add({q.value(0).toString(), q.value(1).isNull() ? QString(QLatin1String("")) : q.value(1).toString(),
                 q.value(2).toString(), util::plainNumber(q.value(3).toDouble()), expiry,
                 days ? QString::number(*days) : QString(QLatin1String("")), numberText(q.value(5))});
    } while (q.next());
    return int(ins.finish());
}

// ------------------------------------------------------------------ supplier dues

int fillSupplierDueAsOn(const QString &supplier, const QDate &d)
{
    const int day = dayNumber(d);
    emptyTable("\"temp\"");
    // A bill number is on one bill only, so each bill of the supplier gives one row.
    // n1 = 0 marks a bill dated after the day; the other rows leave it empty.
    return changed(db::exec(QStringLiteral(
                 "INSERT INTO \"temp\" (c1, c2, c3, c4, n4, n6, n7, n1) "
                 "SELECT ?, ?, b.supname, CAST(b.billno AS TEXT), COALESCE(b.t, 0), COALESCE(b.r, 0), COALESCE(b.p, 0), "
                 "CASE WHEN b.t IS NULL THEN 0 END FROM (SELECT m.billno, m.supname, "
                 "(SELECT SUM(x.ntotamt) FROM purmain x WHERE x.billno = m.billno AND x.mtd <= ?) AS t, "
                 "(SELECT SUM(r.totamt + COALESCE(r.taxamt, 0)) FROM purchretmain r WHERE r.billno = m.billno AND r.mtd <= ?) AS r, "
                 "(SELECT SUM(p.amount) FROM payments p WHERE p.PurchaseBill = m.billno AND p.mtd <= ?) AS p "
                 "FROM purmain m WHERE m.supname = ?) AS b "
                 "ORDER BY b.billno"),
             {pharmacyName(), pharmacyAddress(), day, day, day, supplier}));
}

int fillSupplierDueBetween(const QString &supplier, const QDate &from, const QDate &to)
{
    const int f = dayNumber(from), t = dayNumber(to);
    emptyTable("\"temp\"");
    const int written = changed(db::exec(QStringLiteral(
                 "INSERT INTO \"temp\" (c1, c2, c3, c4, c5, n2, n4, n6, n7, n1) "
                 "SELECT ?, ?, b.supname, CAST(b.billno AS TEXT), b.purdate, "
                 "CASE WHEN b.t0 IS NULL THEN 0 ELSE ROUND(b.t0 - COALESCE(b.r0, 0) - COALESCE(b.p0, 0), 4) END, "
                 "COALESCE(b.t1, 0), COALESCE(b.r1, 0), COALESCE(b.p1, 0), CASE WHEN b.t1 IS NULL AND b.p1 IS NULL THEN 0 END "
                 "FROM (SELECT m.billno, m.supname, m.purdate, "
                 "(SELECT SUM(x.ntotamt) FROM purmain x WHERE x.billno = m.billno AND x.mtd < ?) AS t0, "
                 "(SELECT SUM(r.totamt + COALESCE(r.taxamt, 0)) FROM purchretmain r WHERE r.billno = m.billno AND r.mtd < ?) AS r0, "
                 "(SELECT SUM(p.amount) FROM payments p WHERE p.PurchaseBill = m.billno AND p.mtd < ?) AS p0, "
                 "(SELECT SUM(x.ntotamt) FROM purmain x WHERE x.billno = m.billno AND x.mtd >= ? AND x.mtd <= ?) AS t1, "
                 "(SELECT SUM(r.totamt + COALESCE(r.taxamt, 0)) FROM purchretmain r WHERE r.billno = m.billno AND r.mtd >= ? AND r.mtd <= ?) AS r1, "
                 "(SELECT SUM(p.amount) FROM payments p WHERE p.PurchaseBill = m.billno AND p.mtd >= ? AND p.mtd <= ?) AS p1 "
                 "FROM purmain m WHERE m.supname = ?) AS b ORDER BY b.billno"),
             {pharmacyName(), pharmacyAddress(), f, f, f, f, t, f, t, f, t, supplier}));
    // The opening due to the rupee, a half to the even rupee (the sum was
    // taken to a hundredth of a paisa first, as roundHalfEven does).
    db::exec(QStringLiteral("UPDATE \"temp\" SET n2 = CASE WHEN ABS(n2 - CAST(n2 AS INTEGER)) = 0.5 "
                            "THEN CAST(n2 AS INTEGER) + CASE WHEN CAST(n2 AS INTEGER) % 2 = 0 THEN 0 WHEN n2 > 0 THEN 1 ELSE -1 END "
                            "ELSE ROUND(n2) END"));
    // Nothing due and nothing in the period: no row.
    return written - changed(db::exec(QStringLiteral("DELETE FROM \"temp\" WHERE n2 = 0 AND n4 = 0 AND n6 = 0 AND n7 = 0")));
}

// ------------------------------------------------------------------ customer dues

int fillCustomerDueBetween(const QString &customer, const QDate &from, const QDate &to)
{
    const int f = dayNumber(from), t = dayNumber(to);
    emptyTable("\"temp\"");

    // The customer's invoices in order, each with the sums of the three
    // movement tables over it before and within the period. Each table's
    // lines are joined to the customer's invoices by the number as the
    // columns compare it and summed by the invoice's internal number (unique,
    // so the sums meet their invoice by a plain integer; on a server the
    // folded numbers are then compared once per line, not again per group
    // and per join). A public number belongs to one invoice (a unique
    // index), so the discount is the invoice's; an invoice without one is
    // matched by no line and makes no row. The rows that can show nothing
    // (no line in the period, no return or receipt in it, and an opening far
    // from a rupee) are left on the server; the rest are decided below, as
    // they always were.
    // On a server the numbers meet by their folded text, which the line
    // tables' folded indexes hold (the same match as citext's, without
    // folding both numbers at each comparison); on the file as they stand.
    const QString ofInvoice =
        QStringLiteral("FROM salemain m INNER JOIN %1 x ON %2 = %3 WHERE m.cusname = ? GROUP BY m.invno")
            .arg(QStringLiteral("%1"), db::foldedSortTerm(db::conn(), QStringLiteral("x.%2")),
                 db::foldedSortTerm(db::conn(), QStringLiteral("m.seriesno")));
    const QString before = QStringLiteral("x.mtd < ?"), within = QStringLiteral("x.mtd >= ? AND x.mtd <= ?");
    auto sumWhen = [](const QString &cond, const QString &what) {
        return QStringLiteral("SUM(CASE WHEN %1 THEN %2 END)").arg(cond, what);
    };
    // A receipt counts with its discount.
    const QString received = QStringLiteral("x.amount + COALESCE(x.discount, 0)");
    const QString sql =
        QStringLiteral(
            "SELECT i.cusname, i.seriesno, i.saledate, COALESCE(i.discount, 0) AS discount, "
            "g.sold0, g.amount0, g.sold1, g.amount1, r.amount0 AS ret0, r.qty1 AS retqty1, r.amount1 AS ret1, "
            "k.received0, k.received1 FROM salemain i "
            "LEFT JOIN (SELECT m.invno, %1 AS sold0, %2 AS amount0, %3 AS sold1, %4 AS amount1 %5) AS g ON g.invno = i.invno "
            "LEFT JOIN (SELECT m.invno, %6 AS amount0, %7 AS qty1, %8 AS amount1 %9) AS r ON r.invno = i.invno "
            "LEFT JOIN (SELECT m.invno, %10 AS received0, %11 AS received1 %12) AS k ON k.invno = i.invno "
            "WHERE i.cusname = ? AND (g.sold1 IS NOT NULL OR r.amount1 <> 0 OR k.received1 <> 0 "
            "OR (g.sold0 IS NOT NULL AND ABS(COALESCE(g.amount0, 0) - COALESCE(i.discount, 0) - COALESCE(r.amount0, 0) "
            "- COALESCE(k.received0, 0)) >= 0.49)) "
            "ORDER BY %13, %14")
            .arg(sumWhen(before, QStringLiteral("x.qty")), sumWhen(before, QStringLiteral("x.amount")),
                 sumWhen(within, QStringLiteral("x.qty")), sumWhen(within, QStringLiteral("x.amount")),
                 ofInvoice.arg(QStringLiteral("salegrid"), QStringLiteral("sinvno")), sumWhen(before, QStringLiteral("x.amount")),
                 sumWhen(within, QStringLiteral("x.rqty")), sumWhen(within, QStringLiteral("x.amount")),
                 ofInvoice.arg(QStringLiteral("saleretgrid"), QStringLiteral("billno")))
            .arg(sumWhen(before, received), sumWhen(within, received),
                 ofInvoice.arg(QStringLiteral("receipt"), QStringLiteral("invno")),
                 db::foldedSortTerm(db::conn(), QStringLiteral("i.saledate")),
                 db::foldedSortTerm(db::conn(), QStringLiteral("i.seriesno")));
    QSqlQuery q = db::exec(sql, {f, f, f, t, f, t, customer, f, f, t, f, t, customer, f, f, t, customer, customer});
    enum { cusname, seriesno, saledate, discount, sold0, amount0, sold1, amount1, ret0, retQty1, ret1, received0, received1 };

    const QString name = pharmacyName(), address = pharmacyAddress();
    db::ScratchRows ins(db::conn(), QStringLiteral("temp"),
                        {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4"),
                         QStringLiteral("c5"), QStringLiteral("n2"), QStringLiteral("n1"), QStringLiteral("n4"),
                         QStringLiteral("n6"), QStringLiteral("n7")});
    while (q.next()) {
        // The opening due only for an invoice with a line before the period;
        // the period's sales only for one with a line within it.
        const double invDiscount = num(q.value(discount));
        const double opening = isEmpty(q.value(sold0))
                                   ? 0.0
                                   : roundHalfEven(num(q.value(amount0)) - invDiscount - num(q.value(ret0)) - num(q.value(received0)));
        double qty = 0, sales = 0;
        if (!isEmpty(q.value(sold1))) {
            qty = num(q.value(sold1)) - num(q.value(retQty1));
            sales = num(q.value(amount1)) - invDiscount;
        }
        const double returned = num(q.value(ret1)), receivedNow = num(q.value(received1));
        if (opening == 0 && sales == 0 && returned == 0 && receivedNow == 0)
            continue; // nothing due and nothing in the period
        ins.add({name, address, q.value(cusname).toString(), q.value(seriesno).toString(), q.value(saledate).toString(),
                 opening, qty, sales, returned, receivedNow});
    }
    return int(ins.finish());
}

// --------------------------------------------------------- all-customer balance

namespace {

// An amount as "#0.00" text (two decimals, a half-paisa away from zero, a
// leading minus sign, no grouping), in SQL over whole paise.
QString amountText(const QString &cents)
{
    return QStringLiteral("CASE WHEN %1 < 0 THEN '-' ELSE '' END || CAST(ABS(%1) / 100 AS TEXT) || '.' || "
                          "CASE WHEN ABS(%1) % 100 < 10 THEN '0' ELSE '' END || CAST(ABS(%1) % 100 AS TEXT)")
        .arg(cents);
}

} // namespace

int fillAllCustomerBalance()
{
    emptyTable("\"temp\"");
    // Customers whose four amounts all show as 0.00 are left out. Each amount
    // is taken to whole paise once, in the inner query (LIMIT -1 OFFSET 0:
    // neither engine merges it into the outer one, which would round every
    // amount again wherever its text uses it, about 25 roundings a row), as
    // the file's ROUND takes it, on a server too.
    const QSqlDatabase d = db::conn();
    auto paise = [&d](const char *amount) {
        return QStringLiteral("CAST(%1 AS INTEGER)").arg(db::wholeRoundTerm(d, QLatin1String(amount) + QStringLiteral(" * 100")));
    };
    const QString inner = QStringLiteral("SELECT cusname, custype, %1 AS o, %2 AS b, %3 AS p, %4 AS r, %5 AS bal "
                                         "FROM (SELECT cusname, custype, COALESCE(opbal, 0) AS o, COALESCE(recpts, 0) AS b, "
                                         "COALESCE(paymts, 0) AS p, COALESCE(\"return\", 0) AS r FROM customer) AS a "
                                         "LIMIT -1 OFFSET 0")
                              .arg(paise("o"), paise("b"), paise("p"), paise("r"), paise("(o + b - p - r)"));
    return changed(db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, c2, c3, c4, c5, c6, c7) SELECT cusname, custype, %1, %2, %3, %4, %5 "
                            "FROM (%6) AS c WHERE o <> 0 OR b <> 0 OR p <> 0 OR r <> 0")
                 .arg(amountText(QStringLiteral("c.o")), amountText(QStringLiteral("c.b")), amountText(QStringLiteral("c.p")),
                      amountText(QStringLiteral("c.r")), amountText(QStringLiteral("c.bal")), inner)));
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
