#include "reports/reporttree.h"

#include <QHash>
#include <QMetaType>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <functional>

#include "data/textutil.h"
#include "shell/amountinwords.h"

namespace reports {

namespace {

// Adds rows to "temp", each value going to the column of the same place.
class ScratchRows {
public:
    ScratchRows(const QSqlDatabase &d, const QStringList &columns) : m_query(d)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString sql = QStringLiteral("INSERT INTO \"temp\" (%1) VALUES (%2)")
                                .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (!m_query.prepare(sql))
            throw db::DbError(m_query.lastError());
    }
    void add(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values.at(i));
        if (!m_query.exec())
            throw db::DbError(m_query.lastError());
    }

private:
    QSqlQuery m_query;
};

// A stored value for a text column: numbers as plain number text ("1000",
// "250.75"), an empty value left empty.
QVariant asText(const QVariant &v)
{
    if (v.isNull())
        return QVariant(QMetaType::fromType<QString>());
    return util::plainText(v);
}

// A stored document date for a text column, as the counter reads dates
// (dd/mm/yyyy); a text that is no yyyy-mm-dd date is written as it stands.
QVariant asDateText(const QVariant &v)
{
    if (v.isNull())
        return asText(v);
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() ? QVariant(util::dmy(d)) : asText(v);
}

// A number for a number column; an empty value stays empty.
QVariant asNumber(const QVariant &v)
{
    return v.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(v.toDouble());
}

QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }

QString periodHeading(const TreeInputs &in)
{
    return QStringLiteral("Report Between ") + in.fromText + QStringLiteral(" and ") + in.toText;
}

qint64 day(const QDate &d) { return d.isValid() ? util::mtd(d) : 0; }

// The five movements of a batch, each summed over the rows of its table with
// the purchase line's medicine name and batch (and, for the stock reports,
// inside the period): sold, sold for cash, returned to the supplier,
// returned from sales, returned from cash sales. Only lines that carry the
// older medicine name can have movements, so the others skip the look-ups.
QStringList movementSums(bool inPeriod)
{
    const QString period = inPeriod ? QStringLiteral(" AND m.mtd BETWEEN ? AND ?") : QString();
    const auto sum = [&](const char *table, const char *column) {
        return QStringLiteral("CASE WHEN p.prodname IS NULL THEN 0 ELSE "
                              "(SELECT COALESCE(SUM(m.%2), 0) FROM %1 m WHERE m.prodname = p.prodname AND m.batch = p.batch%3) END")
            .arg(QLatin1String(table), QLatin1String(column), period);
    };
    return {sum("salegrid", "qty"), sum("cshsalegrid", "qty"), sum("purret", "rqty"), sum("salret", "rqty"),
            sum("cshsalret", "rqty")};
}

// ------------------------------------------------------------------ stock

// One row per purchase line of the period with the movements of its batch in
// the same period, in one statement.
void stockStatement(const TreeInputs &in, const QSqlDatabase &d, bool oneMedicine)
{
    const qint64 from = day(in.from);
    const qint64 to = day(in.to);
    const QStringList sums = movementSums(true);
    QVariantList binds{in.caption, oneMedicine ? QVariant(in.pick) : QVariant(), periodHeading(in)};
    for (int i = 0; i < 5; ++i)
        binds << from << to;
    QString where = QStringLiteral("p.mtd BETWEEN ? AND ?");
    if (oneMedicine) {
        where.prepend(QStringLiteral("p.prodname = ? AND "));
        binds << in.pick;
    }
    binds << from << to;
    // The medicine's name is the one chosen (one medicine) or the line's own.
    db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, c2, c3, c4, n1, n4, n3, n2, n6, n5) "
                            "SELECT ?, COALESCE(?, p.prodname), ?, p.batch, COALESCE(p.qty, 0) + COALESCE(p.\"free\", 0), %1 "
                            "FROM purgrid p WHERE %2 ORDER BY p.batch")
                 .arg(sums.join(QStringLiteral(", ")), where),
             binds, d);
}

// ------------------------------------------------------------------ expiry

// One row per chosen purchase line with the stock of its batch over all dates
// and the days from the first of this month to the first of its expiry month,
// in one statement; the days of each expiry month are worked out once.
void expiryStatement(const TreeInputs &in, const QSqlDatabase &d)
{
    QString where;
    QString order;
    QVariantList whereBinds;
    QVariant c2;
    const bool byMedicine = in.key == QLatin1String("r3");
    if (byMedicine) {
        where = QStringLiteral("p.prodname = ?");
        whereBinds << in.pick;
        order = QStringLiteral("p.batch");
        c2 = in.pick;
    } else if (in.key == QLatin1String("r4")) {
        where = QStringLiteral("p.etd BETWEEN ? AND ?");
        whereBinds << day(in.from) << day(in.to);
        order = QStringLiteral("p.prodname, p.batch");
        c2 = periodHeading(in);
    } else {
        where = QStringLiteral("p.etd <= ?");
        whereBinds << day(expiryHorizon(in.days, in.today));
        order = QStringLiteral("p.prodname, p.expiry, p.batch");
        c2 = QStringLiteral("Report of ") + in.days + QStringLiteral(" Days");
    }

    // A line whose expiry names no month has no days.
    db::exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS expiry_days (expiry TEXT PRIMARY KEY, days INTEGER)"), {}, d);
    db::exec(QStringLiteral("DELETE FROM expiry_days"), {}, d);
    {
        QSqlQuery months = db::exec(QStringLiteral("SELECT DISTINCT p.expiry FROM purgrid p WHERE %1 AND p.expiry IS NOT NULL").arg(where),
                                    whereBinds, d);
        QSqlQuery add(d);
        add.prepare(QStringLiteral("INSERT INTO expiry_days (expiry, days) VALUES (?, ?)"));
        while (months.next()) {
            const QString expiry = months.value(0).toString();
            if (const std::optional<int> days = daysToExpiry(expiry, in.today)) {
                add.bindValue(0, expiry);
                add.bindValue(1, *days);
                if (!add.exec())
                    throw db::DbError(add.lastError());
            }
        }
    }

    // Sold, sold for cash and returned to the supplier leave the batch;
    // returns from sales and from cash sales come back to it.
    const QStringList sums = movementSums(false);
    QVariantList binds{in.caption, c2};
    binds << whereBinds;
    db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, c2, c3, c4, c5, n1, n2) "
                            "SELECT ?, ?, %1, p.batch, p.expiry, "
                            "COALESCE(p.qty, 0) + COALESCE(p.\"free\", 0) - (%2) - (%3) - (%4) + (%5) + (%6), e.days "
                            "FROM purgrid p LEFT JOIN expiry_days e ON e.expiry = p.expiry WHERE %7 ORDER BY %8")
                 .arg(byMedicine ? QStringLiteral("NULL") : QStringLiteral("p.prodname"), sums[0], sums[1], sums[2], sums[3],
                      sums[4], where, order),
             binds, d);
}

// ------------------------------------------------------------------ suppliers and persons

// The general details of a supplier (r6) or of a person (r8, r10, r12).
void generalDetails(const TreeInputs &in, const QSqlDatabase &d, bool person)
{
    QSqlQuery q = person
        ? db::exec(QStringLiteral("SELECT licno, cstno, kstno, fax, phone, address FROM customer WHERE \"name\" = ? AND \"type\" = ?"),
                   {in.pick, in.personType}, d)
        : db::exec(QStringLiteral("SELECT licno, cstno, kstno, fax, phone, address FROM supplier WHERE supname = ?"), {in.pick}, d);
    if (!q.next())
        return;
    QVariantList row{in.caption};
    if (person)
        row << personCaption(in.personType, true);
    row << in.pick;
    for (int i = 0; i < 6; ++i)
        row << asText(q.value(i));
    ScratchRows out(d, person ? QStringList{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}
                              : QStringList{"c1", "c2", "c4", "c5", "c6", "c7", "c8", "c9"});
    out.add(row);
}

// The opening and closing balance of one supplier or person (r7, r9, r11,
// r13), or of every one above zero (r7_1, r9_1, r11_1, r13_1).
void balanceDetails(const TreeInputs &in, const QSqlDatabase &d, bool person, bool all)
{
    QString sql = person ? QStringLiteral("SELECT \"name\", opbal, clbal FROM customer WHERE \"type\" = ?")
                         : QStringLiteral("SELECT supname, opbal, clbal FROM supplier WHERE 1 = 1");
    QVariantList binds;
    if (person)
        binds << in.personType;
    if (all) {
        sql += QStringLiteral(" AND clbal > 0 ORDER BY %1").arg(person ? QStringLiteral("\"name\"") : QStringLiteral("supname"));
    } else {
        sql += person ? QStringLiteral(" AND \"name\" = ?") : QStringLiteral(" AND supname = ?");
        binds << in.pick;
    }
    QSqlQuery q = db::exec(sql, binds, d);
    ScratchRows out(d, person ? QStringList{"c1", "c3", "c4", "c5", "c6"} : QStringList{"c1", "c4", "c5", "c6"});
    while (q.next()) {
        QVariantList row{in.caption};
        if (person)
            row << personCaption(in.personType, !all);
        row << asText(q.value(0)) << asText(q.value(1)) << asText(q.value(2));
        out.add(row);
        if (!all)
            break; // only the first of two with the same name
    }
}

// ------------------------------------------------------------------ bills

// A purchase invoice line by line, its header repeated on every line.
void purchaseInvoice(const TreeInputs &in, const QSqlDatabase &d)
{
    QSqlQuery lines = db::exec(QStringLiteral("SELECT prodname, mftr, batch, expiry, slipno, rate, qty, \"free\", cst, kst, rprc, amount "
                                              "FROM purgrid WHERE slipno = ?"),
                               {in.pick}, d);
    QVariantList head{nullText(), nullText(), QVariant(QMetaType::fromType<double>()),
                      QVariant(QMetaType::fromType<double>()), QVariant(QMetaType::fromType<double>())};
    QSqlQuery h = db::exec(QStringLiteral("SELECT purdate, supname, netamt, roundoff, grdamt FROM purmain WHERE slipno = ?"), {in.pick}, d);
    if (h.next())
        head = {asDateText(h.value(0)), asText(h.value(1)), asNumber(h.value(2)), asNumber(h.value(3)), asNumber(h.value(4))};
    h.finish();
    ScratchRows out(d, {"c1", "c2", "c3", "c9", "c10", "c11", "c17", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10"});
    while (lines.next()) {
        QVariantList row{head[0], head[1]};
        for (int i = 0; i < 5; ++i)
            row << asText(lines.value(i));
        for (int i = 5; i < 12; ++i)
            row << asNumber(lines.value(i));
        row << head[2] << head[3] << head[4];
        out.add(row);
    }
}

// A sale bill (r16) or an older cash-sale bill (r15) line by line, with its
// grand total in words.
void saleBill(const TreeInputs &in, const QSqlDatabase &d, bool cash)
{
    const QString linesTable = cash ? QStringLiteral("cshsalegrid") : QStringLiteral("salegrid");
    const QString headTable = cash ? QStringLiteral("cshsalemain") : QStringLiteral("salemain");
    QSqlQuery lines = db::exec(QStringLiteral("SELECT prodname, batch, rate, qty, amount FROM %1 WHERE slipno = ?").arg(linesTable),
                               {in.pick}, d);
    if (!lines.next())
        return;
    // The header's bill number is a number: a text that is none finds no header.
    QVariantList head{nullText(), nullText(), QVariant(QMetaType::fromType<double>()),
                      QVariant(QMetaType::fromType<double>()), QVariant(QMetaType::fromType<double>())};
    QString type;
    QString grand = QStringLiteral("0");
    bool isNumber = false;
    const double number = in.pick.trimmed().toDouble(&isNumber);
    if (isNumber) {
        QSqlQuery h = db::exec(QStringLiteral("SELECT cusname, saledate, netamt, roundoff, grdamt%1 FROM %2 WHERE slipno = ?")
                                   .arg(cash ? QString() : QStringLiteral(", \"type\""), headTable),
                               {number}, d);
        if (h.next()) {
            head = {asText(h.value(0)), asDateText(h.value(1)), asNumber(h.value(2)), asNumber(h.value(3)), asNumber(h.value(4))};
            if (!h.value(4).isNull())
                grand = util::plainNumber(h.value(4).toDouble());
            if (!cash)
                type = h.value(5).toString();
        }
    }
    const QString words = shell::amountInWords(grand);
    const QString title = cash ? QStringLiteral("CASH SALES BILL DETAILS") : QStringLiteral("SALES BILL DETAILS");
    // The caption follows the header's person type, exactly as written.
    QString caption = QStringLiteral("Customer Name:");
    if (!cash) {
        caption.clear();
        if (type == QLatin1String("C"))
            caption = QStringLiteral("Customer Name:");
        if (type == QLatin1String("P"))
            caption = QStringLiteral("Patient Name:");
        if (type == QLatin1String("D"))
            caption = QStringLiteral("Doctor Name:");
    }
    ScratchRows out(d, {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "n1", "n2", "n3", "n4", "n5", "n6"});
    do {
        out.add({in.pick, head[0], asText(lines.value(0)), asText(lines.value(1)), title, caption.isEmpty() ? nullText() : caption,
                 head[1], words, asNumber(lines.value(2)), asNumber(lines.value(3)), asNumber(lines.value(4)), head[2], head[3],
                 head[4]});
    } while (lines.next());
}

// ------------------------------------------------------------------ day registers

// The totals of a day-numbered column over the period, by day.
QHash<qint64, double> totalsByDay(const QString &sql, qint64 from, qint64 to, const QSqlDatabase &d)
{
    QHash<qint64, double> byDay;
    QSqlQuery q = db::exec(sql, {from, to}, d);
    while (q.next())
        byDay.insert(q.value(0).toLongLong(), q.value(1).toDouble());
    return byDay;
}

// One row per calendar day of the period: the sales register (r17) or the
// cash book (r18). Each table is summed once over the period, by day.
void dayRegister(TreeInputs &in, const QSqlDatabase &d, bool cashBook)
{
    const qint64 from = day(in.from);
    const qint64 to = day(in.to);
    const auto sums = [&](const QString &expr, const QString &table, const QString &cond = QString()) {
        return totalsByDay(QStringLiteral("SELECT mtd, SUM(%1) FROM %2 WHERE mtd BETWEEN ? AND ?%3 GROUP BY mtd").arg(expr, table, cond),
                           from, to, d);
    };
    const auto oldCash = sums(QStringLiteral("grdamt"), QStringLiteral("cshsalemain"));
    const auto cashSales = sums(QStringLiteral("grdamt"), QStringLiteral("salemain"), QStringLiteral(" AND saltype = 'Cash'"));
    const auto oldCashReturns = sums(QStringLiteral("rate * rqty"), QStringLiteral("cshsalret"));
    QHash<qint64, double> second, third, fourth;
    if (cashBook) {
        second = sums(QStringLiteral("amount"), QStringLiteral("receipt"));
        third = sums(QStringLiteral("amount"), QStringLiteral("payments"));
        fourth = oldCashReturns;
    } else {
        // Sales of any other type (or of none) count as other sales.
        second = sums(QStringLiteral("grdamt"), QStringLiteral("salemain"),
                      QStringLiteral(" AND (saltype IS NULL OR saltype <> 'Cash')"));
        third = oldCashReturns;
        fourth = sums(QStringLiteral("rate * rqty"), QStringLiteral("salret"));
    }
    ScratchRows out(d, {"c1", "c2", "c3", "n1", "n2", "n3", "n4"});
    const QString heading = periodHeading(in);
    QDate dayOf = in.from;
    for (; dayOf.isValid() && dayOf <= in.to; dayOf = dayOf.addDays(1)) {
        const qint64 n = util::mtd(dayOf);
        out.add({in.caption, heading, util::dmy(dayOf), oldCash.value(n) + cashSales.value(n), second.value(n), third.value(n),
                 fourth.value(n)});
    }
    if (dayOf.isValid())
        in.from = dayOf;
}

bool personReport(const QString &key, const char *const (&keys)[3])
{
    for (const char *k : keys)
        if (key == QLatin1String(k))
            return true;
    return false;
}

} // namespace

const QList<TreeNode> &treeNodes()
{
    static const QList<TreeNode> nodes{
        {"r1", "Medicinewise Stock Statement"},      {"r2", "Datewise Stock Statement"},
        {"r3", "Medicinewise Expiry Statement"},     {"r4", "Datewise Expiry Statement"},
        {"r5", "Remaining Dayswise Expiry Statement"}, {"r6", "Supplier's General Details"},
        {"r7", "Supplier's Balance Details"},        {"r7_1", "All Supplier's Balance Details"},
        {"r8", "Customer's General Details"},        {"r9", "Customer's Balance Details"},
        {"r9_1", "All Customer's Balance Details"},  {"r10", "Patient's General Details"},
        {"r11", "Patient's Balance Details"},        {"r11_1", "All Patient's Balance Details"},
        {"r12", "Doctor's General Details"},         {"r13", "Doctor's Balance Details"},
        {"r13_1", "All Doctor's Balance Details"},   {"r14", "Purchase Invoice Details"},
        {"r15", "Cash Sale Bill Details"},           {"r16", "Credit Sale Bill Details"},
        {"r17", "Sales Register Details"},           {"r18", "Cash Book Details"}};
    return nodes;
}

QString treeCaption(const QString &key)
{
    for (const TreeNode &n : treeNodes())
        if (key == QLatin1String(n.key))
            return QString::fromLatin1(n.caption);
    return QString();
}

void fillTreeReport(TreeInputs &in, const QSqlDatabase &d)
{
    static const char *const general[3] = {"r8", "r10", "r12"};
    static const char *const balance[3] = {"r9", "r11", "r13"};
    static const char *const all[3] = {"r9_1", "r11_1", "r13_1"};
    const QString &k = in.key;
    if (k == QLatin1String("r1") || k == QLatin1String("r2"))
        stockStatement(in, d, k == QLatin1String("r1"));
    else if (k == QLatin1String("r3") || k == QLatin1String("r4") || k == QLatin1String("r5"))
        expiryStatement(in, d);
    else if (k == QLatin1String("r6"))
        generalDetails(in, d, false);
    else if (k == QLatin1String("r7") || k == QLatin1String("r7_1"))
        balanceDetails(in, d, false, k == QLatin1String("r7_1"));
    else if (personReport(k, general))
        generalDetails(in, d, true);
    else if (personReport(k, balance) || personReport(k, all))
        balanceDetails(in, d, true, personReport(k, all));
    else if (k == QLatin1String("r14"))
        purchaseInvoice(in, d);
    else if (k == QLatin1String("r15") || k == QLatin1String("r16"))
        saleBill(in, d, k == QLatin1String("r15"));
    else if (k == QLatin1String("r17") || k == QLatin1String("r18"))
        dayRegister(in, d, k == QLatin1String("r18"));
}

QStringList treePickList(const QString &key, const QString &personType, const QSqlDatabase &d)
{
    QString sql;
    QVariantList binds;
    if (key == QLatin1String("r1") || key == QLatin1String("r3")) {
        sql = QStringLiteral("SELECT prodname FROM product WHERE prodname IS NOT NULL ORDER BY prodname");
    } else if (key == QLatin1String("r6") || key == QLatin1String("r7")) {
        sql = QStringLiteral("SELECT supname FROM supplier ORDER BY supname");
    } else if (key == QLatin1String("r8") || key == QLatin1String("r9") || key == QLatin1String("r10")
               || key == QLatin1String("r11") || key == QLatin1String("r12") || key == QLatin1String("r13")) {
        sql = QStringLiteral("SELECT \"name\" FROM customer WHERE \"type\" = ? AND \"name\" IS NOT NULL ORDER BY \"name\"");
        binds << personType;
    } else if (key == QLatin1String("r14")) {
        sql = QStringLiteral("SELECT slipno FROM purmain WHERE slipno IS NOT NULL ORDER BY CAST(slipno AS REAL)");
    } else if (key == QLatin1String("r15")) {
        sql = QStringLiteral("SELECT slipno FROM cshsalemain WHERE slipno IS NOT NULL ORDER BY slipno");
    } else if (key == QLatin1String("r16")) {
        sql = QStringLiteral("SELECT slipno FROM salemain WHERE slipno IS NOT NULL ORDER BY slipno");
    } else {
        return {};
    }
    QStringList items;
    QSqlQuery q = db::exec(sql, binds, d);
    while (q.next()) {
        const QString item = asText(q.value(0)).toString();
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

QString personCaption(const QString &type, bool withColon)
{
    QString caption;
    if (type == QLatin1String("C"))
        caption = QStringLiteral("Customer Name");
    if (type == QLatin1String("P"))
        caption = QStringLiteral("Patient Name");
    if (type == QLatin1String("D"))
        caption = QStringLiteral("Doctor Name");
    if (!caption.isEmpty() && withColon)
        caption += QStringLiteral(" :");
    return caption;
}

std::optional<int> daysToExpiry(const QString &expiry, const QDate &today)
{
    const std::optional<int> etd = util::etdFromExpiry(expiry.trimmed());
    if (!etd)
        return std::nullopt;
    return int(QDate(today.year(), today.month(), 1).daysTo(util::fromMtd(*etd)));
}

QDate expiryHorizon(const QString &daysText, const QDate &today)
{
    // Whole days: a batch is so many days away or not; a fraction reaches no
    // further day, and the count stays within what a calendar holds.
    double days = util::val(daysText);
    if (!std::isfinite(days))
        days = days > 0 ? 1e6 : -1e6;
    days = std::clamp(std::floor(days), -1e6, 1e6);
    return today.addDays(qint64(days));
}

} // namespace reports
