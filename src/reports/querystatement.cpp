#include "reports/querystatement.h"

#include "data/db.h"
#include "data/rowreader.h"
#include "data/textutil.h"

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

QString QueryStatement::textOf(TextAt t) const
{
    return t.size < 0 ? QString() : QString::fromUtf8(m_bytes.constData() + t.at, t.size);
}

QueryStatement::Line &QueryStatement::append()
{
    if (m_size % kBlock == 0)
        m_blocks.push_back(std::make_unique<Line[]>(kBlock));
    Line &l = m_blocks.back()[m_size % kBlock];
    ++m_size;
    return l;
}

QString QueryStatement::text(int row, int col) const
{
    const Line &l = line(row);
    if (col == 0)
        return m_names.at(l.name);
    switch (m_kind) {
    case QueryKind::Stock:
        // Quantities as stored, without a number format.
        switch (col) {
        case 1:
            return textOf(l.text);
        case 2:
            return l.billWhole ? QString::number(l.billNo) : textOf(l.bill);
        case 3:
        case 4:
        case 5:
        case 6:
            return util::plainNumber(l.figures[col - 3]);
        }
        break;
    case QueryKind::Supplier:
        if (col <= 5)
            return util::amount(l.figures[col - 1]);
        break;
    case QueryKind::Customer:
        if (col == 1)
            return textOf(l.text);
        if (col <= 6)
            return util::amount(l.figures[col - 2]);
        break;
    case QueryKind::None:
        break;
    }
    return QString();
}

QStringList QueryStatement::rowTexts(int row) const
{
    QStringList out;
    const int cols = int(queryLayout(m_kind).headings.size());
    for (int c = 0; c < cols; ++c)
        out << text(row, c);
    return out;
}

QueryStatement readQueryStatement(QueryKind kind)
{
    QueryStatement out;
    out.m_kind = kind;
    if (kind == QueryKind::None)
        return out;
    // A hundred thousand lines and more: each value is read as the engine
    // hands it over and kept as it is (a text as its bytes), with no value
    // object and no text made on the way. A server hands them over as it
    // sends them (the steps of a cursor took two to three times as long),
    // kept here as they come: made into one result of libpq's first, they
    // cost the program as much again as their reading.
    db::RowReader q(queryStatementSql(kind), {}, db::conn());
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
    QByteArray &bytes = out.m_bytes;
    // A value's bytes kept, as one text or (more) as the end of the last one.
    const auto keep = [&](int c) {
        QueryStatement::TextAt t;
        t.at = quint32(bytes.size());
        switch (q.kind(c)) {
        case db::RowReader::Null:
            return t;
        case db::RowReader::Text:
            bytes.append(q.utf8(c));
            break;
        default:
            bytes.append(text(c).toUtf8());
            break;
        }
        t.size = qint32(bytes.size() - t.at);
        return t;
    };
    // The names of one medicine's lines come one after another: each name
    // is made once, for the first of them.
    QByteArray nameBytes;
    bool nameRead = false;
    const auto name = [&] {
        if (q.kind(0) != db::RowReader::Text) {
            nameRead = false;
            out.m_names.append(text(0));
        } else if (const QByteArrayView b = q.utf8(0); !nameRead || b != nameBytes) {
            nameBytes = b.toByteArray();
            nameRead = true;
            out.m_names.append(QString::fromUtf8(b));
        }
        return int(out.m_names.size() - 1);
    };
    while (q.next()) {
        QueryStatement::Line &l = out.append();
        l.name = name();
        switch (kind) {
        case QueryKind::Stock:
            // The batch and its expiry as one text: "ab12 , 05/2008".
            if (q.kind(1) == db::RowReader::Text && q.kind(2) == db::RowReader::Text) {
                l.text.at = quint32(bytes.size());
                bytes.append(q.utf8(1)).append(" , ").append(q.utf8(2));
                l.text.size = qint32(bytes.size() - l.text.at);
            } else {
                const QByteArray joined = (text(1) + QStringLiteral(" , ") + text(2)).toUtf8();
                l.text.at = quint32(bytes.size());
                l.text.size = qint32(joined.size());
                bytes.append(joined);
            }
            if (q.kind(3) == db::RowReader::Integer) {
                l.billWhole = true;
                l.billNo = q.integer(3);
            } else {
                l.bill = keep(3);
            }
            for (int i = 4; i <= 7; ++i)
                l.figures[i - 4] = number(i);
            break;
        case QueryKind::Supplier:
            for (int i = 1; i <= 5; ++i)
                l.figures[i - 1] = number(i);
            break;
        case QueryKind::Customer:
            l.text = keep(1);
            for (int i = 2; i <= 6; ++i)
                l.figures[i - 2] = number(i);
            // The balance as shown decides: one that rounds to 0.00 is not marked.
            l.negative = util::amount(l.figures[4]).startsWith(QLatin1Char('-')); // "#0.00" writes no "-0.00"
            break;
        case QueryKind::None:
            break;
        }
    }
    return out;
}

} // namespace reports
