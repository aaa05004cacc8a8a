#include "reports/reporttree.h"

#include <QHash>
#include <QMetaType>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "data/dialect.h"
#include "data/rowreader.h"
#include "data/schema.h"
#include "data/scratchrows.h"
#include "data/textutil.h"
#include "purchase/billcore.h"
#include "shell/amountinwords.h"

namespace reports {

namespace {

const QString kTemp = QStringLiteral("temp");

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

// The two tests that tell a person's kind: the customer row c flagged as a
// doctor, and the type of the row named an in- or out-patient.
QString isDoctor(const QSqlDatabase &d) { return db::caseFreeIn(d, QStringLiteral("c.isdoc"), {QStringLiteral("Yes")}); }
QString isPatient(const QSqlDatabase &d, const QString &custype)
{
    return db::caseFreeIn(d, custype, {QStringLiteral("In-Patient"), QStringLiteral("Out-Patient")});
}

// The person kind of a customer row: a customer flagged as a doctor is "D",
// an in- or out-patient "P", every other buyer (VOSK, others, no type) "C".
// The flag comes from the customer row c, the type from the row named.
QString personKind(const QSqlDatabase &d, const QString &custype)
{
    return QStringLiteral("CASE WHEN %1 THEN 'D' WHEN %2 THEN 'P' ELSE 'C' END").arg(isDoctor(d), isPatient(d, custype));
}

// Whether the customer row c is of the person kind given ("C", "D", "P"),
// as personKind() tells it, written as the kind's own condition: a server
// works a CASE out for every customer before it compares it, twice the
// reading of the customers. Any other kind is none's.
QString ofPersonKind(const QSqlDatabase &d, const QString &custype, const QString &kind)
{
    const QString doctor = isDoctor(d);
    const QString patient = isPatient(d, custype);
    if (kind == QLatin1String("D"))
        return doctor;
    if (kind == QLatin1String("P"))
        return QStringLiteral("(%1) IS NOT TRUE AND %2").arg(doctor, patient);
    if (kind == QLatin1String("C"))
        return QStringLiteral("(%1) IS NOT TRUE AND (%2) IS NOT TRUE").arg(doctor, patient);
    return QStringLiteral("1 = 0");
}

// A sale (s) made for cash.
QString cashSale(const QSqlDatabase &d, const QString &saltype = QStringLiteral("s.saltype"))
{
    return db::caseFreeIn(d, saltype, {QStringLiteral("Cash")});
}

// A supplier's closing balance: its opening balance and what it billed, less
// what it was paid (its returns are kept apart and not taken off).
const char *const kSupplierBalance = "ROUND(COALESCE(s.opbal, 0) + COALESCE(s.recpts, 0) - COALESCE(s.paymts, 0), 2)";
// A customer's: its opening balance and what it was billed, less what it paid
// and returned.
const char *const kCustomerBalance =
    "ROUND(COALESCE(c.opbal, 0) + COALESCE(c.recpts, 0) - COALESCE(c.paymts, 0) - COALESCE(c.\"return\", 0), 2)";

// The purchase lines of a medicine chosen by its name (the lines carry its code).
QString ofMedicine(const char *alias)
{
    return QStringLiteral(" AND %1.medcode IN (SELECT medcode FROM product WHERE medname = ?)").arg(QLatin1String(alias));
}

// ------------------------------------------------------------------ stock

// Which of the period's purchase lines a filling of the stock statement
// writes: all of them, the first of them in the statement's order (its first
// pages), or those after these.
enum class Lines { All, First, AfterFirst };
constexpr int kFirstLines = 100;
// A period of up to so many purchase lines is written at once: its parts
// would take longer than the whole.
constexpr int kLinesAtOnce = 2000;

// One row per purchase line of the period with what of that very line moved
// in the same period: each sale and sales-return line points to its purchase
// line by the medicine code and "batch,billno", each purchase-return line by
// the bill number, medicine code and batch. A sale counts as cash when its
// invoice is a cash sale, a sales return when the invoice it returns is.
// Each movement table is read once, grouped by the line it points to; for
// the first lines alone, only the movements that point to them (found by
// their pointers' index). A line without a batch comes first, as SQLite
// sorts an empty value (NULLS FIRST says so to a server too), here and in
// the expiry statements. The pointer built from the line compares without
// regard to case on either engine: COLLATE NOCASE on SQLite (where citext is
// a plain text), the citext type on a server (which has no NOCASE).
void stockStatement(const TreeInputs &in, const QSqlDatabase &d, bool oneMedicine, Lines lines = Lines::All)
{
    const qint64 from = day(in.from);
    const qint64 to = day(in.to);
    const auto medicine = [&](const char *alias) { return oneMedicine ? ofMedicine(alias) : QString(); };
    // The sales of every medicine over a short period meet their invoices
    // among the period's own (see below).
    const bool periodInvoices = !oneMedicine && lines == Lines::All;
    QVariantList binds;
    const auto period = [&] {
        binds << from << to;
        if (oneMedicine)
            binds << in.pick;
    };
    period();
    if (periodInvoices)
        binds << from << to;
    period();
    period();
    period();
    binds << in.caption;
    if (oneMedicine)
        binds << in.pick;
    binds << periodHeading(in);
    const QString pointer = QStringLiteral("CAST(%1.batch || ',' || %1.billno AS citext) COLLATE NOCASE");
    // The movements summed by the line they point to.
    const QString cash = cashSale(d);
    const auto split = [](const QString &isCash, const char *qty) {
        return QList<QPair<QString, QString>>{
            {QStringLiteral("SUM(CASE WHEN %1 THEN %2 END)").arg(isCash, QLatin1String(qty)), QStringLiteral("cash")},
            {QStringLiteral("SUM(CASE WHEN %1 THEN NULL ELSE %2 END)").arg(isCash, QLatin1String(qty)), QStringLiteral("other")}};
    };
    const auto pointingHere = [&](const char *alias) {
        return lines == Lines::First ? QStringLiteral(" AND (%1.medcode, %1.batch) IN (SELECT l.medcode, %2 FROM lines l)")
                                           .arg(QLatin1String(alias), pointer.arg(QStringLiteral("l")))
                                     : QString();
    };
    // A sale line's invoice is looked up by its number, a seek for each of
    // the period's lines; a server prices 17,000 of them (a month) above a
    // hash of every invoice and does neither fast. Over a short period the
    // lines meet the invoices of the same days instead, read by their date,
    // and a line whose invoice bears another date (none that this program
    // saves) seeks it as before: the same sale type either way.
    QString salesFrom = QStringLiteral("salegrid g LEFT JOIN salemain s ON s.invno = g.invno");
    QString soldCash = cash;
    if (periodInvoices) {
        salesFrom += QStringLiteral(" AND s.mtd BETWEEN ? AND ?");
        // The type compares as the column does, letters of either case alike.
        const QString type =
            QStringLiteral("(CASE WHEN s.invno IS NULL THEN (SELECT o.saltype FROM salemain o WHERE o.invno = g.invno) ELSE s.saltype END)");
        soldCash = cashSale(d, db::isPostgres(d) ? type : type + QStringLiteral(" COLLATE NOCASE"));
    }
    const QString sold = db::foldedGroupSums(
        d, {{QStringLiteral("g.medcode"), QStringLiteral("medcode")}, {QStringLiteral("g.batch"), QStringLiteral("ptr")}}, split(soldCash, "g.qty"),
        salesFrom + QStringLiteral(" WHERE g.mtd BETWEEN ? AND ?") + medicine("g") + pointingHere("g"));
    const QString back = db::foldedGroupSums(
        d, {{QStringLiteral("r.medcode"), QStringLiteral("medcode")}, {QStringLiteral("r.batch"), QStringLiteral("ptr")}}, split(cash, "r.rqty"),
        QStringLiteral("saleretgrid r LEFT JOIN salemain s ON s.seriesno = r.billno WHERE r.mtd BETWEEN ? AND ?") + medicine("r")
            + pointingHere("r"));
    // The first lines meet only their own returns to the supplier, matched
    // as the join below matches them.
    const QString returnedHere = lines == Lines::First
                                     ? QStringLiteral(" AND (x.billno, x.medcode, x.batch) IN (SELECT l.billno, l.medcode, l.batch FROM lines l)")
                                     : QString();
    // The lines of the period in their order: empty batches first, and
    // batches told apart without regard to case, as the pointers are.
    const QString order = db::foldedSortTerm(d, QStringLiteral("p.batch")) + QStringLiteral(" NULLS FIRST, p.id");
    // A part of the lines is taken in their order.
    QString part;
    if (lines == Lines::First)
        part = QStringLiteral(" ORDER BY %1 LIMIT %2").arg(order).arg(kFirstLines);
    else if (lines == Lines::AfterFirst)
        part = QStringLiteral(" ORDER BY %1 LIMIT -1 OFFSET %2").arg(order).arg(kFirstLines);
    db::exec(QStringLiteral(
                 "WITH lines AS (SELECT p.id AS id, p.medname AS medname, p.medcode AS medcode, p.batch AS batch, "
                 "p.billno AS billno, p.qty AS qty, p.\"free\" AS \"free\" FROM purgrid p WHERE p.mtd BETWEEN ? AND ?%1%3), "
                 "sold AS (%4), back AS (%5), "
                 "ret AS (SELECT x.billno AS billno, x.medcode AS medcode, x.batch AS batch, SUM(x.rqty) AS qty "
                 "FROM purchretgrid x WHERE x.mtd BETWEEN ? AND ?%6%9 GROUP BY x.billno, x.medcode, x.batch) "
                 "INSERT INTO \"temp\" (c1, c2, c3, c4, n1, n2, n3, n4, n5, n6) "
                 "SELECT ?, %7, ?, p.batch, COALESCE(p.qty, 0) + COALESCE(p.\"free\", 0), COALESCE(ret.qty, 0), "
                 "COALESCE(sold.cash, 0), COALESCE(sold.other, 0), COALESCE(back.cash, 0), COALESCE(back.other, 0) "
                 "FROM lines p "
                 "LEFT JOIN sold ON sold.medcode = p.medcode AND sold.ptr = %8 "
                 "LEFT JOIN back ON back.medcode = p.medcode AND back.ptr = %8 "
                 "LEFT JOIN ret ON ret.billno = p.billno AND ret.medcode = p.medcode AND ret.batch = p.batch "
                 "ORDER BY %2")
                 .arg(medicine("p"), order, part, sold, back, medicine("x"),
                      oneMedicine ? QStringLiteral("?") : QStringLiteral("p.medname"), pointer.arg(QStringLiteral("p")),
                      returnedHere),
             binds, d);
}

// ------------------------------------------------------------------ expiry

// One row per chosen purchase line with its stock (what its counters keep:
// bought and free, less sold and returned to the supplier, sales returns
// given back) and the days from the first of this month to the first of its
// expiry month, in one statement; the days of each expiry month are worked
// out once.
void expiryStatement(const TreeInputs &in, const QSqlDatabase &d)
{
    QString where;
    QString order;
    QVariantList whereBinds;
    QVariant c2;
    const bool byMedicine = in.key == QLatin1String("r3");
    // The names, expiries and batches sort without regard to case.
    const auto folded = [&d](const char *column) { return db::foldedSortTerm(d, QLatin1String(column)); };
    if (byMedicine) {
        where = QStringLiteral("1 = 1") + ofMedicine("p");
        whereBinds << in.pick;
        order = folded("p.batch") + QStringLiteral(" NULLS FIRST, p.id");
        c2 = in.pick;
    } else if (in.key == QLatin1String("r4")) {
        where = QStringLiteral("p.etd BETWEEN ? AND ?");
        whereBinds << day(in.from) << day(in.to);
        order = folded("p.medname") + QStringLiteral(" NULLS FIRST, ") + folded("p.batch") + QStringLiteral(" NULLS FIRST, p.id");
        c2 = periodHeading(in);
    } else {
        where = QStringLiteral("p.etd <= ?");
        whereBinds << day(expiryHorizon(in.days, in.today));
        order = folded("p.medname") + QStringLiteral(" NULLS FIRST, ") + folded("p.expiry") + QStringLiteral(" NULLS FIRST, ")
                + folded("p.batch") + QStringLiteral(" NULLS FIRST, p.id");
        // The title gives the count of days the report used, whatever the box held.
        c2 = QStringLiteral("Report of ") + QString::number(expiryDayCount(in.days)) + QStringLiteral(" Days");
    }

    // A line whose expiry names no month has no days.
    db::exec(db::expiryDaysStatement(), {}, d);
    db::exec(QStringLiteral("DELETE FROM expiry_days"), {}, d);
    {
        QSqlQuery months = db::exec(QStringLiteral("SELECT DISTINCT p.expiry FROM purgrid p WHERE %1 AND p.expiry IS NOT NULL").arg(where),
                                    whereBinds, d);
        db::ScratchRows add(d, QStringLiteral("expiry_days"), {"expiry", "days"});
        while (months.next()) {
            const QString expiry = months.value(0).toString();
            if (const std::optional<int> days = daysToExpiry(expiry, in.today))
                add.add({expiry, *days});
        }
        add.finish();
    }

    QVariantList binds{in.caption, c2};
    binds << whereBinds;
    db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, c2, c3, c4, c5, n1, n2) "
                            "SELECT ?, ?, %1, p.batch, p.expiry, "
                                   "COALESCE(p.qty, 0) + COALESCE(p.\"free\", 0) - COALESCE(p.issues, 0) - COALESCE(p.\"return\", 0), e.days "
                                   "FROM purgrid p LEFT JOIN expiry_days e ON e.expiry = p.expiry WHERE %2 ORDER BY %3")
                        .arg(byMedicine ? QStringLiteral("NULL") : QStringLiteral("p.medname"), where, order),
             binds, d);
}

// ------------------------------------------------------------------ suppliers and persons

// The general details of a supplier (r6) or of a person (r8, r10, r12). The
// system keeps no licence or tax numbers of a customer: those stay empty.
void generalDetails(const TreeInputs &in, const QSqlDatabase &d, bool person)
{
    QSqlQuery q = person
        ? db::exec(QStringLiteral("SELECT NULL, NULL, NULL, c.fax, c.phone, c.address FROM customer c WHERE c.cusname = ? AND %1")
                       .arg(ofPersonKind(d, QStringLiteral("c.custype"), in.personType)),
                   {in.pick}, d)
        : db::exec(QStringLiteral("SELECT licno, cstno, kstno, fax, phone, address FROM supplier WHERE supname = ?"), {in.pick}, d);
    if (!q.next())
        return;
    QVariantList row{in.caption};
    if (person)
        row << personCaption(in.personType, true);
    row << in.pick;
    for (int i = 0; i < 6; ++i)
        row << asText(q.value(i));
    db::ScratchRows out(d, kTemp,
                        person ? QStringList{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}
                               : QStringList{"c1", "c2", "c4", "c5", "c6", "c7", "c8", "c9"});
    out.add(row);
    out.finish();
}

// A figure's text as util::plainNumber() writes it (asText), in the
// server's SQL: "%.15g" (which a server writes with extra_float_digits at 0:
// FifteenFigures), no "-0", and Qt's words for what is no number.
QString serverPlainNumber(const QString &v)
{
    return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL WHEN %1 = 0 THEN '0' WHEN %1 = 'NaN'::float8 THEN 'nan' "
                          "WHEN %1 = 'Infinity'::float8 THEN 'inf' WHEN %1 = '-Infinity'::float8 THEN '-inf' "
                          "ELSE (%1)::text END")
        .arg(v);
}

// While it lives, the server writes a double's text with 15 significant
// figures ("%.15g"), not the shortest text that reads back exactly; the
// session's own way (a whole number) is put back after, and a failed
// statement's transaction takes the change back with it.
class FifteenFigures {
public:
    explicit FifteenFigures(const QSqlDatabase &d)
        : m_db(d),
          m_was(db::scalar(QStringLiteral("SELECT current_setting('extra_float_digits'), set_config('extra_float_digits', '0', false)"),
                           {}, d)
                    .toInt())
    {
    }
    ~FifteenFigures()
    {
        try {
            db::exec(QStringLiteral("SELECT set_config('extra_float_digits', '%1', false)").arg(m_was), {}, m_db);
        } catch (const db::DbError &) {
        }
    }
    FifteenFigures(const FifteenFigures &) = delete;
    FifteenFigures &operator=(const FifteenFigures &) = delete;

private:
    QSqlDatabase m_db;
    int m_was;
};

// The opening and closing balance of one supplier or person (r7, r9, r11,
// r13), or of every one above zero (r7_1, r9_1, r11_1, r13_1).
void balanceDetails(const TreeInputs &in, const QSqlDatabase &d, bool person, bool all)
{
    const QString balance = QLatin1String(person ? kCustomerBalance : kSupplierBalance);
    QString sql = person ? QStringLiteral("SELECT c.cusname AS name, c.opbal AS opbal, %1 AS bal FROM customer c WHERE %2")
                               .arg(balance, ofPersonKind(d, QStringLiteral("c.custype"), in.personType))
                         : QStringLiteral("SELECT s.supname AS name, s.opbal AS opbal, %1 AS bal FROM supplier s WHERE 1 = 1").arg(balance);
    const QStringList columns = person ? QStringList{"c1", "c3", "c4", "c5", "c6"} : QStringList{"c1", "c4", "c5", "c6"};
    QVariantList head{in.caption};
    if (person)
        head << personCaption(in.personType, !all);
    if (all) {
        // Each balance worked out once (LIMIT -1 OFFSET 0: neither engine
        // merges the inner query into the outer, which would round it again
        // for the condition); the names in their folded order.
        const QString rows = QStringLiteral("FROM (%1 LIMIT -1 OFFSET 0) AS b WHERE b.bal > 0 ORDER BY %2")
                                 .arg(sql, db::nocaseSortTerm(d, QStringLiteral("b.name")));
        if (db::isPostgres(d)) {
            // A server writes the rows itself, their figures as the texts
            // the program writes (below): a list of every patient is
            // thousands of rows, which would otherwise cross to the program
            // and back only to be read again by the report.
            const FifteenFigures figures(d);
            db::exec(QStringLiteral("INSERT INTO \"temp\" (%1) SELECT %2, (b.name)::text, %3, %4 %5")
                         .arg(columns.join(QStringLiteral(", ")), QStringList(head.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
                              serverPlainNumber(QStringLiteral("b.opbal")), serverPlainNumber(QStringLiteral("b.bal")), rows),
                     head, d);
            return;
        }
        sql = QStringLiteral("SELECT b.name, b.opbal, b.bal ") + rows;
    } else {
        sql += person ? QStringLiteral(" AND c.cusname = ?") : QStringLiteral(" AND s.supname = ?");
    }
    QSqlQuery q = db::exec(sql, all ? QVariantList{} : QVariantList{in.pick}, d);
    db::ScratchRows out(d, kTemp, columns);
    while (q.next()) {
        QVariantList row = head;
        row << asText(q.value(0)) << asText(q.value(1)) << asText(q.value(2));
        out.add(row);
        if (!all)
            break; // only the first of two with the same name
    }
    out.finish();
}

// ------------------------------------------------------------------ bills

// A purchase bill line by line, its header repeated on every line: the net
// amount, the grand total the bill added to its supplier's account (rounded
// to the rupee by the two windows that round) and the difference.
void purchaseInvoice(const TreeInputs &in, const QSqlDatabase &d)
{
    QSqlQuery lines = db::exec(QStringLiteral("SELECT medname, mftr, batch, expiry, billno, rate, qty, \"free\", cst, kst, mrp, amount "
                                              "FROM purgrid WHERE billno = ? ORDER BY id"),
                               {in.pick}, d);
    const QVariant noNumber(QMetaType::fromType<double>());
    QVariantList head{nullText(), nullText(), noNumber, noNumber, noNumber};
    QSqlQuery h = db::exec(QStringLiteral("SELECT purdate, supname, ntotamt, billform FROM purmain WHERE billno = ?"), {in.pick}, d);
    if (h.next()) {
        head = {asDateText(h.value(0)), asText(h.value(1)), noNumber, noNumber, noNumber};
        if (!h.value(2).isNull()) {
            const double net = h.value(2).toDouble();
            const double grand = purchase::Variant::ofForm(h.value(3).toString()).supplierAmount(net);
            head[2] = net;
            head[3] = util::roundTo(grand - net, 2);
            head[4] = grand;
        }
    }
    h.finish();
    db::ScratchRows out(d, kTemp, {"c1", "c2", "c3", "c9", "c10", "c11", "c17", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10"});
    while (lines.next()) {
        QVariantList row{head[0], head[1]};
        for (int i = 0; i < 5; ++i)
            row << asText(lines.value(i));
        for (int i = 5; i < 12; ++i)
            row << asNumber(lines.value(i));
        row << head[2] << head[3] << head[4];
        out.add(row);
    }
    out.finish();
}

// A cash sale (r15) or another sale (r16) line by line, with its total in
// words. Sales are not rounded: the net amount is the grand total (the lines
// less the discount) and the round-off 0.
void saleBill(const TreeInputs &in, const QSqlDatabase &d, bool cash)
{
    QSqlQuery lines = db::exec(QStringLiteral("SELECT medname, sbatch, rate, qty, amount FROM salegrid WHERE sinvno = ? ORDER BY id"),
                               {in.pick}, d);
    if (!lines.next())
        return;
    const QVariant noNumber(QMetaType::fromType<double>());
    QVariantList head{nullText(), nullText(), noNumber, noNumber, noNumber};
    QString kind;
    QString grand = QStringLiteral("0");
    QSqlQuery h = db::exec(QStringLiteral("SELECT s.cusname, s.saledate, s.totamt - COALESCE(s.discount, 0), %1 "
                                          "FROM salemain s LEFT JOIN customer c ON c.cusname = s.cusname WHERE s.seriesno = ?")
                               .arg(personKind(d, QStringLiteral("s.custype"))),
                           {in.pick}, d);
    if (h.next()) {
        const QVariant net = asNumber(h.value(2));
        head = {asText(h.value(0)), asDateText(h.value(1)), net, net.isNull() ? noNumber : QVariant(0.0), net};
        if (!net.isNull())
            grand = util::plainNumber(net.toDouble());
        kind = h.value(3).toString();
    }
    h.finish();
    const QString words = shell::amountInWords(grand);
    const QString title = cash ? QStringLiteral("CASH SALES BILL DETAILS") : QStringLiteral("SALES BILL DETAILS");
    // The caption of another sale follows the buyer's kind.
    QString caption = cash ? QStringLiteral("Customer Name:") : personCaption(kind, false);
    if (!cash && !caption.isEmpty())
        caption += QLatin1Char(':');
    db::ScratchRows out(d, kTemp, {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "n1", "n2", "n3", "n4", "n5", "n6"});
    do {
        out.add({in.pick, head[0], asText(lines.value(0)), asText(lines.value(1)), title, caption.isEmpty() ? nullText() : caption,
                 head[1], words, asNumber(lines.value(2)), asNumber(lines.value(3)), asNumber(lines.value(4)), head[2], head[3],
                 head[4]});
    } while (lines.next());
    out.finish();
}

// ------------------------------------------------------------------ day registers

// The calendar days from one day to another (yyyymmdd numbers, from <= to
// asked of the caller) as a recursive query both engines read alike: each
// day the next, over month and year ends, February's 29th in a leap year.
// Binds: from, to.
QString calendarDays()
{
    const QString y = QStringLiteral("(c.mtd / 10000)"), m = QStringLiteral("(c.mtd / 100 % 100)");
    const QString monthDays = QStringLiteral("CASE WHEN %2 IN (4, 6, 9, 11) THEN 30 WHEN %2 = 2 THEN "
                                             "CASE WHEN (%1 % 4 = 0 AND %1 % 100 <> 0) OR %1 % 400 = 0 THEN 29 ELSE 28 END "
                                             "ELSE 31 END")
                                  .arg(y, m);
    return QStringLiteral("WITH RECURSIVE calendar (mtd) AS (SELECT CAST(? AS INTEGER) UNION ALL "
                          "SELECT CASE WHEN c.mtd % 100 < %1 THEN c.mtd + 1 WHEN %2 < 12 THEN (c.mtd / 100 + 1) * 100 + 1 "
                          "ELSE (%3 + 1) * 10000 + 101 END FROM calendar c WHERE c.mtd < CAST(? AS INTEGER)) ")
        .arg(monthDays, m, y);
}

// A yyyymmdd number as the counter writes the day (dd/mm/yyyy).
QString dayText(const QString &mtd)
{
    return QStringLiteral("substr(CAST(100 + %1 % 100 AS TEXT), 2) || '/' || substr(CAST(100 + %1 / 100 % 100 AS TEXT), 2) || '/' "
                          "|| substr(CAST(10000 + %1 / 10000 AS TEXT), 2)")
        .arg(mtd);
}

// One row per calendar day of the period: the sales register (r17) or the
// cash book (r18). Sales split once on their sale type (cash, all else), a
// sales return by the sale type of the invoice it returns. The rows are
// written where the books are, in one statement: the days' sums meet the
// calendar there, and none of the ten years' days crosses to the program
// and back (on a server each of them was read three times and sent once).
// The day's sums of the sales and receipts are those kept with the rows
// (daysums). A server sums the returns and payments of the period by day
// and joins them to the days; the file seeks each day's by their date
// index instead (its join would build a transient index and tables for
// them, which cost a short period more than its seeks). A day without a
// sum reads 0.
void dayRegister(TreeInputs &in, const QSqlDatabase &d, bool cashBook)
{
    if (!in.from.isValid() || !in.to.isValid() || in.from > in.to)
        return;
    const qint64 from = day(in.from);
    const qint64 to = day(in.to);
    const bool server = db::isPostgres(d);
    QVariantList binds{from, to, in.caption, periodHeading(in)};
    // The returns of cash sales and of the others, and the payments.
    const QString cash = cashSale(d);
    const QString returned = QStringLiteral("SUM(CASE WHEN %1 THEN r.srate * r.rqty END)").arg(cash);
    const QString returnedOther = QStringLiteral("SUM(CASE WHEN %1 THEN NULL ELSE r.srate * r.rqty END)").arg(cash);
    const QString returnsFrom = QStringLiteral("FROM saleretgrid r LEFT JOIN salemain s ON s.seriesno = r.billno");
    QString backCash, backOther, paid, joins;
    if (server) {
        joins = QStringLiteral("LEFT JOIN (SELECT r.mtd AS mtd, %1 AS cash, %2 AS other %3 WHERE r.mtd BETWEEN ? AND ? GROUP BY r.mtd) b "
                               "ON b.mtd = c.mtd ")
                    .arg(returned, returnedOther, returnsFrom);
        binds << from << to;
        if (cashBook) {
            joins += QStringLiteral("LEFT JOIN (SELECT mtd, SUM(amount) AS amount FROM payments WHERE mtd BETWEEN ? AND ? GROUP BY mtd) p "
                                    "ON p.mtd = c.mtd ");
            binds << from << to;
        }
        backCash = QStringLiteral("b.cash");
        backOther = QStringLiteral("b.other");
        paid = QStringLiteral("p.amount");
    } else {
        const QString ofDay = QStringLiteral("(SELECT %1 %2 WHERE r.mtd = c.mtd)");
        backCash = ofDay.arg(returned, returnsFrom);
        backOther = ofDay.arg(returnedOther, returnsFrom);
        paid = QStringLiteral("(SELECT SUM(amount) FROM payments p WHERE p.mtd = c.mtd)");
    }
    const QStringList columns = cashBook ? QStringList{QStringLiteral("k.cashsales"), QStringLiteral("k.receipts"), paid, backCash}
                                         : QStringList{QStringLiteral("k.cashsales"), QStringLiteral("k.othersales"), backCash, backOther};
    QStringList sums;
    for (const QString &column : columns)
        sums << QStringLiteral("COALESCE(%1, 0)").arg(column);
    db::exec(calendarDays()
                 + QStringLiteral("INSERT INTO \"temp\" (c1, c2, c3, n1, n2, n3, n4) SELECT ?, ?, %1, %2 FROM calendar c "
                                  "LEFT JOIN daysums k ON k.mtd = c.mtd %3ORDER BY c.mtd")
                       .arg(dayText(QStringLiteral("c.mtd")), sums.join(QStringLiteral(", ")), joins),
             binds, d);
    if (const QDate next = in.to.addDays(1); next.isValid())
        in.from = next;
}

bool personReport(const QString &key, const char *const (&keys)[3])
{
    for (const char *k : keys)
        if (key == QLatin1String(k))
            return true;
    return false;
}

// A value of the current row as its UTF-8 bytes (numbers as plain number
// text); nullopt for a Null.
std::optional<QByteArray> bytesOf(const db::RowReader &r, int column)
{
    if (r.kind(column) == db::RowReader::Null)
        return std::nullopt;
    if (r.kind(column) == db::RowReader::Text)
        return r.utf8(column).toByteArray();
    return asText(r.value(column)).toString().toUtf8();
}

QByteArray asciiFolded(QByteArray text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Whether the text with its letters A to Z folded is the folded word.
bool asciiFoldedIs(QByteArrayView text, QByteArrayView word)
{
    if (text.size() != word.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != word[i])
            return false;
    }
    return true;
}

// CAST(substr(text, 2) AS INTEGER) as SQLite reads it: the text after its
// first character, blanks before it skipped, a sign and the digits that
// follow (beyond the largest whole number, the largest); 0 when none.
qint64 numberAfterFirst(QByteArrayView text)
{
    qsizetype i = 0;
    if (!text.isEmpty()) // the first character, whole
        for (i = 1; i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++i) {
        }
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    quint64 value = 0;
    bool over = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = unsigned(text[i] - '0');
        if (value > (quint64(1) << 63) / 10 || value * 10 + digit > (quint64(1) << 63))
            over = true;
        else
            value = value * 10 + digit;
    }
    if (negative)
        return over || value == (quint64(1) << 63) ? std::numeric_limits<qint64>::min() : -qint64(value);
    return over || value >= (quint64(1) << 63) ? std::numeric_limits<qint64>::max() : qint64(value);
}

// The texts in the order a TEXT COLLATE NOCASE column sorts them: by their
// bytes with the letters A to Z folded (names that fold alike keep the
// order they came in).
ui::TextList caseFreeSorted(const ui::TextList &texts)
{
    std::vector<std::pair<QByteArray, qsizetype>> keys;
    keys.reserve(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        keys.emplace_back(asciiFolded(texts.utf8(i).toByteArray()), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    ui::TextList out;
    for (const auto &k : keys)
        out.append(texts.utf8(k.second));
    return out;
}

// The numbers of the cash sales, or of every other sale, in their series
// (letters of either case alike, none first) and by the number after the
// series letter (A2 before A10), as the file sorts them. The invoices are
// read as they lie and put in order here: a server would fold every
// invoice's sale type and series and read its number with a pattern, row
// by row, and sort a million rows on its disk.
//
// A million bills are a million small records, and most of the list's time
// beyond the reading was memory the program took fresh for them: each bill
// keeps its number's bytes in one list, its number and its series in two
// lists of numbers that grow in place, and nothing of its own. The bills
// are ordered by their series in one pass (the series are few), and within
// a series by their numbers, which the books mostly hold in order already:
// a series is sorted only when it is not (ties in the order read).
ui::TextList saleBillNumbers(bool cash, const QSqlDatabase &d)
{
    ui::TextList numbers;     // each bill's number as read
    QList<qint64> numberOf;   // the number after its series letter
    QList<int> seriesOf;      // its series (see below), none: -1
    // A bill's series is kept as the number of its folded text among the
    // few series there are.
    QHash<QByteArray, int> seriesNumbers;
    std::vector<QByteArray> seriesTexts; // folded, by their number
    QByteArray lastSeries;               // as read, and its number
    int lastNumber = -2;
    // The database leaves out the other kind of sale (every one of them
    // would cross to the program only to be passed over). A server's test
    // folds A to Z alone, as the one below: its sale types are not read.
    // A file's column may compare them otherwise: there the test below
    // stays the one that decides.
    const QString isCash = cashSale(d, QStringLiteral("saltype"));
    const bool typesRead = !db::isPostgres(d);
    db::RowReader r(QStringLiteral("SELECT series, seriesno%1 FROM salemain WHERE %2")
                        .arg(typesRead ? QStringLiteral(", saltype") : QString(),
                             cash ? isCash : QStringLiteral("saltype IS NULL OR NOT (%1)").arg(isCash)),
                    {}, d);
    // A column's text as it lies in the reading, or (a value of another
    // kind) as text held here until the column's next value.
    QByteArray held[3];
    const auto textOf = [&](int column) -> std::optional<QByteArrayView> {
        if (r.kind(column) == db::RowReader::Text)
            return r.utf8(column);
        std::optional<QByteArray> bytes = bytesOf(r, column);
        if (!bytes)
            return std::nullopt;
        held[column] = std::move(*bytes);
        return QByteArrayView(held[column]);
    };
    while (r.next()) {
        bool isCashSale = !typesRead && cash;
        if (typesRead)
            if (const std::optional<QByteArrayView> type = textOf(2))
                isCashSale = asciiFoldedIs(*type, "cash");
        if (isCashSale != cash)
            continue;
        const std::optional<QByteArrayView> number = textOf(1);
        if (!number || number->isEmpty())
            continue;
        int series = -1;
        if (const std::optional<QByteArrayView> raw = textOf(0)) {
            // The series of most bills is the last bill's.
            if (lastNumber == -2 || *raw != QByteArrayView(lastSeries)) {
                lastSeries = raw->toByteArray();
                const QByteArray folded = asciiFolded(lastSeries);
                auto it = seriesNumbers.constFind(folded);
                if (it == seriesNumbers.constEnd()) {
                    it = seriesNumbers.insert(folded, int(seriesTexts.size()));
                    seriesTexts.push_back(folded);
                }
                lastNumber = *it;
            }
            series = lastNumber;
        }
        numbers.append(*number);
        numberOf.append(numberAfterFirst(*number));
        seriesOf.append(series);
    }
    // Each series' place in the order of their folded texts, none first
    // (place 0), and where its bills begin in the list.
    std::vector<int> byText(seriesTexts.size());
    for (size_t i = 0; i < byText.size(); ++i)
        byText[i] = int(i);
    std::sort(byText.begin(), byText.end(), [&](int a, int b) { return seriesTexts[size_t(a)] < seriesTexts[size_t(b)]; });
    std::vector<int> place(seriesTexts.size() + 1); // by series + 1
    for (size_t i = 0; i < byText.size(); ++i)
        place[size_t(byText[i]) + 1] = int(i) + 1;
    std::vector<int> begins(place.size() + 1, 0); // by place
    for (const int s : seriesOf)
        ++begins[size_t(place[size_t(s + 1)]) + 1];
    for (size_t i = 1; i < begins.size(); ++i)
        begins[i] += begins[i - 1];
    // The bills by their series, in the order read within each.
    std::vector<int> order(size_t(seriesOf.size()));
    {
        std::vector<int> next(begins.begin(), begins.end() - 1);
        for (int at = 0; at < int(seriesOf.size()); ++at)
            order[size_t(next[size_t(place[size_t(seriesOf[at] + 1)])]++)] = at;
    }
    const auto byNumber = [&](int a, int b) {
        return numberOf[a] != numberOf[b] ? numberOf[a] < numberOf[b] : a < b;
    };
    for (size_t p = 0; p + 1 < begins.size(); ++p) {
        const auto first = order.begin() + begins[p], last = order.begin() + begins[p + 1];
        if (!std::is_sorted(first, last, byNumber))
            std::sort(first, last, byNumber);
    }
    // The list in that order: its numbers' bytes copied once, where each
    // ends kept in the room of the bills' numbers, which are done with.
    QByteArray bytes(numbers.byteSize(), Qt::Uninitialized);
    char *to = bytes.data();
    QList<qsizetype> ends = std::move(numberOf);
    for (size_t i = 0; i < order.size(); ++i) {
        const QByteArrayView number = numbers.utf8(order[i]);
        std::memcpy(to, number.data(), size_t(number.size()));
        to += number.size();
        ends[qsizetype(i)] = to - bytes.constData();
    }
    return ui::TextList(std::move(bytes), std::move(ends));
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

std::function<bool()> beginTreeReport(TreeInputs &in, const QSqlDatabase &d)
{
    // The stock statement of every medicine over a long period writes its
    // first pages' lines alone first: the rest take every movement of the
    // period.
    if (in.key == QLatin1String("r2")
        && db::scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM purgrid p WHERE p.mtd BETWEEN ? AND ? LIMIT %1) AS n")
                          .arg(kLinesAtOnce + 1),
                      {day(in.from), day(in.to)}, d)
                   .toInt()
               > kLinesAtOnce) {
        stockStatement(in, d, false, Lines::First);
        return [in, d] {
            stockStatement(in, d, false, Lines::AfterFirst);
            return false;
        };
    }
    fillTreeReport(in, d);
    return nullptr;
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

ui::TextList treePickList(const QString &key, const QString &personType, const QSqlDatabase &d)
{
    QString sql;
    // The names are read as they lie and sorted here, letters of either case
    // alike (a server would fold the names by its own rules at every
    // comparison of its sort).
    bool byName = true;
    if (key == QLatin1String("r1") || key == QLatin1String("r3")) {
        sql = QStringLiteral("SELECT medname FROM product");
    } else if (key == QLatin1String("r6") || key == QLatin1String("r7")) {
        sql = QStringLiteral("SELECT supname FROM supplier");
    } else if (key == QLatin1String("r8") || key == QLatin1String("r9") || key == QLatin1String("r10")
               || key == QLatin1String("r11") || key == QLatin1String("r12") || key == QLatin1String("r13")) {
        sql = QStringLiteral("SELECT c.cusname FROM customer c WHERE %1").arg(ofPersonKind(d, QStringLiteral("c.custype"), personType));
    } else if (key == QLatin1String("r14")) {
        sql = QStringLiteral("SELECT billno FROM purmain ORDER BY billno");
        byName = false;
    } else if (key == QLatin1String("r15") || key == QLatin1String("r16")) {
        return saleBillNumbers(key == QLatin1String("r15"), d);
    } else {
        return {};
    }
    // Read in one answer (these lists run to some 20,000 items: a cursor,
    // on a server the reading connection's, would cost more than their
    // reading), their texts kept as bytes.
    ui::TextList items;
    db::RowReader r(sql, {}, d, db::RowReader::Reading::Whole);
    while (r.next()) {
        if (r.kind(0) == db::RowReader::Text) {
            if (!r.utf8(0).isEmpty())
                items.append(r.utf8(0));
        } else if (const QString item = asText(r.value(0)).toString(); !item.isEmpty()) {
            items.append(item);
        }
    }
    return byName ? caseFreeSorted(items) : items;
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

qint64 expiryDayCount(const QString &daysText)
{
    // Whole days: a batch is so many days away or not; a fraction reaches no
    // further day, and the count stays within what a calendar holds.
    double days = util::val(daysText);
    if (!std::isfinite(days))
        days = days > 0 ? 1e6 : -1e6;
    return qint64(std::clamp(std::floor(days), -1e6, 1e6));
}

QDate expiryHorizon(const QString &daysText, const QDate &today) { return today.addDays(expiryDayCount(daysText)); }

} // namespace reports
