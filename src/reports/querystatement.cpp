#include "reports/querystatement.h"

#include "data/db.h"
#include "data/rowreader.h"
#include "data/textutil.h"

#include <QHash>
#include <QSqlQuery>

namespace reports {

QueryKind queryKindOf(const QString &mode)
{
    if (mode == QLatin1String("Stock"))
        return QueryKind::Stock;
    if (mode == QLatin1String("Supplier"))
        return QueryKind::Supplier;
    if (mode == QLatin1String("Customer"))
        return QueryKind::Customer;
    return QueryKind::None;
}

QueryLayout queryLayout(QueryKind kind)
{
    QueryLayout l;
    switch (kind) {
    case QueryKind::Stock:
        l.windowWidth = 9500;
        l.frameWidth = 9900;
        l.gridWidth = 9900;
        l.headings = {"Medicine Name", "Batch & Expiry", "Bill No", "Purch. Qty", "Sold", "Returns", "Balance"};
        l.widths = {3000, 2000, 800, 800, 800, 800, 800};
        l.headingExtra = 200;
        l.title = QStringLiteral("Stock Statement On ");
        l.emptyMessage = QStringLiteral("No Medicine Purchased. Please Verify.");
        break;
    case QueryKind::Supplier:
        l.headings = {"Supplier Name", "Opening Balance (Rs.)", "Total Bill Amount (Rs.)", "Total Paid Amount (Rs.)",
                      "Total Goods Returned Amount (Rs.)", "Closing Balance (Rs.)"};
        l.widths = {2700, 1000, 1000, 1000, 1200, 1000};
        l.headingExtra = 550;
        l.title = QStringLiteral("Supplier's Balance On ");
        l.emptyMessage = QStringLiteral("No Medicine Purchased. Please Verify.");
        break;
    case QueryKind::Customer:
        l.windowWidth = 9990;
        l.frameWidth = 10000;
        l.gridWidth = 9800;
        l.headings = {"Customer Name", "Customer Type ", "Opening Balance (Rs.)", "Total Invoice Amount (Rs.)",
                      "Total Paid Amount (Rs.)", "Total Goods Returned Amount (Rs.)", "Closing Balance (Rs.)"};
        l.widths = {2700, 1500, 1000, 1000, 1000, 1200, 1000};
        l.headingExtra = 550;
        l.title = QStringLiteral("Customer's Balance On ");
        l.emptyMessage = QStringLiteral("No Medicine Sold. Please Verify.");
        break;
    case QueryKind::None:
        break;
    }
    return l;
}

QString queryStatementSql(QueryKind kind)
{
    switch (kind) {
    case QueryKind::Stock:
        // Quantities as stored; the balance of each purchase line.
        return QStringLiteral(
            "SELECT medname, batch, expiry, billno, coalesce(qty, 0) + coalesce(\"free\", 0), coalesce(issues, 0),"
            " coalesce(\"return\", 0),"
            " coalesce(qty, 0) + coalesce(\"free\", 0) - coalesce(issues, 0) - coalesce(\"return\", 0)"
            " FROM purgrid ORDER BY medname, etd, batch");
    case QueryKind::Supplier:
        // The goods returned are shown, not taken off the balance.
        return QStringLiteral(
            "SELECT supname, coalesce(opbal, 0), coalesce(recpts, 0), coalesce(paymts, 0), coalesce(\"return\", 0),"
            " coalesce(opbal, 0) + coalesce(recpts, 0) - coalesce(paymts, 0)"
            " FROM supplier ORDER BY supname");
    case QueryKind::Customer:
        return QStringLiteral(
            "SELECT cusname, custype, coalesce(opbal, 0), coalesce(recpts, 0), coalesce(paymts, 0),"
            " coalesce(\"return\", 0),"
            " coalesce(opbal, 0) + coalesce(recpts, 0) - coalesce(paymts, 0) - coalesce(\"return\", 0)"
            " FROM customer ORDER BY cusname");
    case QueryKind::None:
        break;
    }
    return QString();
}

QList<QueryRow> readQueryStatement(QueryKind kind)
{
    QList<QueryRow> out;
    switch (kind) {
    case QueryKind::Stock: {
        // Quantities as stored, without a number format. A hundred thousand
        // lines and more: each value is read as the engine hands it over,
        // a text from its bytes, with no value object made on the way.
        db::RowReader q(queryStatementSql(kind));
        const auto text = [&q](int c) {
            switch (q.kind(c)) {
            case db::RowReader::Null:
                return QString();
            case db::RowReader::Text:
                return QString::fromUtf8(q.utf8(c));
            case db::RowReader::Integer:
                return QString::number(q.integer(c));
            default:
                return q.value(c).toString();
            }
        };
        const auto number = [&q](int c) {
            switch (q.kind(c)) {
            case db::RowReader::Null:
                return 0.0;
            case db::RowReader::Integer:
                return double(q.integer(c));
            case db::RowReader::Real:
                return q.real(c);
            default:
                return q.value(c).toDouble();
            }
        };
        // Most texts repeat: a name over its lines, which come one after
        // another, a bill's number over its lines, and the few quantities
        // bought and sold. Each is made once and shared by the cells that
        // show it, rather than made again (and freed again) for each cell.
        QString name;
        QByteArray nameBytes, batchBytes;
        bool nameRead = false;
        QHash<qint64, QString> bills;
        QHash<double, QString> figures;
        const auto shared = [](auto &made, auto key, auto make) {
            auto it = made.constFind(key);
            if (it == made.constEnd())
                it = made.insert(key, make());
            return *it;
        };
        while (q.next()) {
            QueryRow r;
            r.cells.reserve(7);
            if (q.kind(0) != db::RowReader::Text) {
                r.cells << text(0);
                nameRead = false;
            } else {
                const QByteArrayView bytes = q.utf8(0);
                if (!nameRead || bytes != nameBytes) {
                    nameBytes = bytes.toByteArray();
                    name = QString::fromUtf8(bytes);
                    nameRead = true;
                }
                r.cells << name;
            }
            if (q.kind(1) == db::RowReader::Text && q.kind(2) == db::RowReader::Text) {
                // Joined as bytes: one text made, where three were.
                batchBytes.clear();
                batchBytes.append(q.utf8(1)).append(" , ").append(q.utf8(2));
                r.cells << QString::fromUtf8(batchBytes);
            } else {
                r.cells << text(1) + QStringLiteral(" , ") + text(2);
            }
            if (q.kind(3) == db::RowReader::Integer)
                r.cells << shared(bills, q.integer(3), [&] { return text(3); });
            else
                r.cells << text(3);
            for (int i = 4; i <= 7; ++i) {
                const double v = number(i);
                r.cells << shared(figures, v, [v] { return util::plainNumber(v); });
            }
            out.append(std::move(r));
        }
        break;
    }
    case QueryKind::Supplier: {
        QSqlQuery q = db::exec(queryStatementSql(kind));
        while (q.next()) {
            QueryRow r;
            r.cells.reserve(6);
            r.cells << q.value(0).toString();
            for (int i = 1; i <= 5; ++i)
                r.cells << util::amount(q.value(i).toDouble());
            out.append(r);
        }
        break;
    }
    case QueryKind::Customer: {
        QSqlQuery q = db::exec(queryStatementSql(kind));
        while (q.next()) {
            QueryRow r;
            r.cells.reserve(7);
            r.cells << q.value(0).toString() << q.value(1).toString();
            for (int i = 2; i <= 6; ++i)
                r.cells << util::amount(q.value(i).toDouble());
            // The balance as shown decides: one that rounds to 0.00 is not marked.
            r.negative = r.cells.at(6).startsWith(QLatin1Char('-')); // "#0.00" writes no "-0.00"
            out.append(std::move(r));
        }
        break;
    }
    case QueryKind::None:
        break;
    }
    return out;
}

} // namespace reports
