/*
 * Looks up, saves and deletes the customer, supplier, product and accountheads rows, and answers
 * whether the logged-in user holds a right. Lookups give a row as a map from column name to value,
 * or one column as a list. A save looks its key up and then updates or inserts inside one
 * transaction, with the commit as its last database step, so that the choice and the write belong
 * together. Customers differ in that their key is built from a number taken inside that
 * transaction. Deletes share one helper that first looks for rows referring to the key. An
 * expected refusal comes back as a result value, while other database errors reach the caller of a
 * save or delete as db::DbError.
 */
#include "masters/masterdata.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

#include "data/db.h"
#include "data/dialect.h"
#include "data/textutil.h"
#include "platform/session.h"
#include "shell/rights.h"

namespace masters {

namespace {

// The query must already stand on a row. Keys are the column names as the result gives them, so a
// select that returns the same name twice would keep only the later value.
QVariantMap rowOf(const QSqlQuery &q)
{
    QVariantMap m;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        m.insert(r.fieldName(i), q.value(i));
    return m;
}

// Rows after the first are ignored, so callers ask by a key. No row gives nullopt, which keeps
// "not found" apart from a row whose values are null.
std::optional<QVariantMap> firstRow(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = db::exec(sql, binds);
    if (!q.next())
        return std::nullopt;
    return rowOf(q);
}

// Takes the first column of each row. Nulls are left out but empty strings stay, so the list can
// be shorter than the result set.
QStringList column(const QString &sql, const QVariantList &binds = {})
{
    QStringList out;
    QSqlQuery q = db::exec(sql, binds);
    while (q.next()) {
        if (!q.value(0).isNull())
            out << q.value(0).toString();
    }
    return out;
}

// A customer add that takes the next number inside its write. The number is
// read under the write lock, so no other workstation can take it before the
// row is written; a duplicate key (a stored name that is already there) would
// meet the same number again on a second try, and is Busy at once.
CustomerSaveResult addUnderNextNumber(const std::function<CustomerSaveResult()> &write)
{
    try {
        return write();
    } catch (const db::DbError &e) {
        // Only a duplicate key turns into a result; any other error goes on to the caller. The
        // write's own Transaction object is already destroyed when this handler runs, because it
        // lives inside the function that threw.
        if (!e.isDuplicateKey())
            throw;
    }
    CustomerSaveResult busy;
    busy.kind = CustomerSaveResult::Busy;
    return busy;
}

// A record that rows of other tables refer to (a check: a query of one bound
// key that finds such a row, and the refusal it gives) is kept; any other is
// deleted. Checks and delete in one write transaction.
template <class Result>
Result removeUnlessReferenced(const QString &deleteSql, const QString &key,
                              const QList<QPair<QString, Result>> &checks)
{
    // The checks run in the order given and the first hit decides the answer, so their order is
    // the priority of the refusals. A hit returns before the delete has run.
    db::Transaction t;
    for (const auto &check : checks)
        if (db::exists(check.first, {key}))
            return check.second;
    QSqlQuery q = db::exec(deleteSql, {key});
    // The count has to be read before finish(): an inactive query reports -1 in Qt, and a row that
    // was deleted would then be answered as NotFound.
    const int n = q.numRowsAffected();
    q.finish();
    t.commit();
    return n > 0 ? Result::Deleted : Result::NotFound;
}

// Shared by hasPurchases() and ProductTable::remove(), so that the question and the refusal rest
// on the same condition.
const QString kPurchasesOfMedicine = QStringLiteral("select 1 from purgrid where medcode = ?");

} // namespace

// ------------------------------------------------------------------ rights

bool userHasRight(const QString &right)
{
    // The right names a column: only the twelve known ones reach the statement.
    QString col;
    // col takes the list's own spelling, not the caller's text. A column name cannot be bound as a
    // value and is put into the statement as text below.
    for (const QString &k : shell::rightColumns())
        if (k.compare(right, Qt::CaseInsensitive) == 0)
            col = k;
    const QString user = session::userName();
    if (col.isEmpty() || user.isEmpty() || !db::isMainConnectionOpen())
        return false;
    try {
        const QVariant v = db::scalar(QStringLiteral("select %1 from tblUserAccess where fldUserName = ?").arg(col),
                                      {user});
        return shell::grants(v);
    } catch (const db::DbError &) {
        // A right that cannot be read counts as not held, so a caller needs no error handling of
        // its own here.
        return false;
    }
}

// ------------------------------------------------------------------ customers

QString customerTypeTag(const QString &custype)
{
    // The types are compared exactly, case included. Any other type gives an empty tag, and
    // customerStoredName() then leaves out the tag together with its blank.
    if (custype == QLatin1String("In-Patient"))
        return QStringLiteral("(I)");
    if (custype == QLatin1String("Out-Patient"))
        return QStringLiteral("(O)");
    if (custype == QLatin1String("VOSK"))
        return QStringLiteral("(V)");
    return QString();
}

// Builds the customer's key from name, tag and number: "City Clinic", "Out-Patient" and 42 give
// "CITY CLINIC (O) 42", and a type without a tag gives "CITY CLINIC 42". An empty name leaves a
// blank in front, which quickAdd() trims. quickAdded() rebuilds the same text to find a row, so a
// change of format here would stop it from finding names stored earlier.
QString customerStoredName(const QString &typedName, const QString &custype, qint64 cusid)
{
    const QString tag = customerTypeTag(custype);
    QString out = typedName.toUpper() + QLatin1Char(' ');
    if (!tag.isEmpty())
        out += tag + QLatin1Char(' ');
    return out + QString::number(cusid);
}

QStringList CustomerTable::names() { return column(QStringLiteral("select cusname from customer order by cusname")); }

std::optional<QVariantMap> CustomerTable::find(const QString &cusname)
{
    return firstRow(QStringLiteral("select * from customer where cusname = ?"), {cusname});
}

// in.name is looked up as a complete stored name. "CITY CLINIC (O) 42" updates that row, whereas a
// plain "City Clinic" that matches no key is added under a new number, even if a numbered City
// Clinic exists.
CustomerSaveResult CustomerTable::save(const CustomerInput &in)
{
    return addUnderNextNumber([&in] {
        db::Transaction t;
        CustomerSaveResult r;
        if (db::exists(QStringLiteral("select 1 from customer where cusname = ?"), {in.name})) {
            // The key and the number are not touched: a changed custype does not rebuild the tag
            // inside cusname. The totals recpts, paymts and return are left alone too.
            db::exec(QStringLiteral("update customer set address = ?, phone = ?, fax = ?, isdoc = ?, opbal = ?, "
                                    "custype = ? where cusname = ?"),
                     {in.address, in.phone, in.fax, in.isdoc, in.opbal, in.custype, in.name});
            r.kind = CustomerSaveResult::Updated;
            r.cusname = in.name;
        } else {
            // The number comes first because the stored name ends with it. It is read after the
            // transaction has begun, which is what addUnderNextNumber() relies on.
            r.cusid = db::nextDocumentNumber(QStringLiteral("customer"), QStringLiteral("cusid"));
            r.cusname = customerStoredName(in.name, in.custype, r.cusid);
            db::exec(QStringLiteral("insert into customer (cusname, cusid, recpts, paymts, \"return\", address, "
                                    "phone, fax, isdoc, opbal, custype) values (?, ?, 0, 0, 0, ?, ?, ?, ?, ?, ?)"),
                     {r.cusname, r.cusid, in.address, in.phone, in.fax, in.isdoc, in.opbal, in.custype});
            r.kind = CustomerSaveResult::Added;
        }
        t.commit();
        return r;
    });
}

// Adds without looking for a similar name, so two calls with the same name give two customers with
// different numbers. Columns not named in the insert get the table's defaults.
CustomerSaveResult CustomerTable::quickAdd(const QString &typedName, const QString &custype, const QString &address)
{
    return addUnderNextNumber([&] {
        db::Transaction t;
        CustomerSaveResult r;
        r.kind = CustomerSaveResult::Added;
        r.cusid = db::nextDocumentNumber(QStringLiteral("customer"), QStringLiteral("cusid"));
        // The trimming must match the comparison in quickAdded(), or a customer added with an
        // empty name or outer blanks would not be found again.
        r.cusname = customerStoredName(typedName, custype, r.cusid).trimmed();
        db::exec(QStringLiteral("insert into customer (cusname, cusid, address, custype) values (?, ?, ?, ?)"),
                 {r.cusname, r.cusid, address, custype});
        t.commit();
        return r;
    });
}

// Finds a customer by the name as it was typed, without knowing the number. Each row's own cusid
// is used to rebuild the stored name, and the highest number is tried first: if 42 and 57 were
// both added as "City Clinic", the one ending in 57 is returned.
std::optional<QString> CustomerTable::quickAdded(const QString &typedName, const QString &custype)
{
    // Compared as stored, never as a pattern.
    QSqlQuery q = db::exec(QStringLiteral("select cusname, cusid from customer where custype = ? order by cusid desc"),
                           {custype});
    while (q.next())
        if (q.value(0).toString() == customerStoredName(typedName, custype, q.value(1).toLongLong()).trimmed())
            return q.value(0).toString();
    return std::nullopt;
}

// Takes the full stored name. A customer with both sales and receipts is answered with HasSales,
// as that check comes first.
CustomerTable::DeleteResult CustomerTable::remove(const QString &cusname)
{
    return removeUnlessReferenced<DeleteResult>(
        QStringLiteral("delete from customer where cusname = ?"), cusname,
        {{QStringLiteral("select 1 from salemain where cusname = ?"), DeleteResult::HasSales},
         {QStringLiteral("select 1 from receipt where cusname = ?"), DeleteResult::HasReceipts}});
}

// ------------------------------------------------------------------ suppliers

QStringList SupplierTable::names() { return column(QStringLiteral("select supname from supplier order by supname")); }

std::optional<QVariantMap> SupplierTable::find(const QString &supname)
{
    return firstRow(QStringLiteral("select * from supplier where supname = ?"), {supname});
}

// The name is the key just as given, with no tag or number added. Returns true for a new supplier
// and false for an update. The totals start at 0 on insert and an update leaves them alone.
bool SupplierTable::save(const SupplierInput &in)
{
    db::Transaction t;
    bool added = false;
    if (db::exists(QStringLiteral("select 1 from supplier where supname = ?"), {in.supname})) {
        db::exec(QStringLiteral("update supplier set address = ?, licno = ?, phone = ?, fax = ?, cstno = ?, kstno = ?, "
                                "opbal = ? where supname = ?"),
                 {in.address, in.licno, in.phone, in.fax, in.cstno, in.kstno, in.opbal, in.supname});
    } else {
        db::exec(QStringLiteral("insert into supplier (supname, recpts, paymts, \"return\", address, licno, phone, fax, "
                                "cstno, kstno, opbal) values (?, 0, 0, 0, ?, ?, ?, ?, ?, ?, ?)"),
                 {in.supname, in.address, in.licno, in.phone, in.fax, in.cstno, in.kstno, in.opbal});
        added = true;
    }
    t.commit();
    return added;
}

// Bills are checked before payments, so a supplier with both is answered with HasBills.
SupplierTable::DeleteResult SupplierTable::remove(const QString &supname)
{
    return removeUnlessReferenced<DeleteResult>(
        QStringLiteral("delete from supplier where supname = ?"), supname,
        {{QStringLiteral("select 1 from purmain where supname = ?"), DeleteResult::HasBills},
         {QStringLiteral("select 1 from payments where supname = ?"), DeleteResult::HasPayments}});
}

// ------------------------------------------------------------------ medicines

QList<QPair<QString, QString>> ProductTable::codesAndNames()
{
    QList<QPair<QString, QString>> out;
    // The code is the key, never empty, and its index is in the column's
    // own order (letters of either case alike): asked with the empty ones
    // last, as the server's index keeps them, both engines read the codes
    // off it in order instead of sorting five thousand of them.
    QSqlQuery q = db::exec(QStringLiteral("select medcode, medname from product order by medcode nulls last"));
    // A null name is kept as an empty string, so its code still appears in the list; column()
    // would have dropped a null.
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

QStringList ProductTable::distinctValues(const QString &col)
{
    // Only the three list columns of the window are asked for.
    if (col != QLatin1String("uom") && col != QLatin1String("mftr") && col != QLatin1String("genname"))
        return {};
    return column(db::distinctValuesSql(db::conn(), QStringLiteral("product"), col, col != QLatin1String("uom")));
}

// The columns are named one by one, so the map holds these eight keys whatever else the table has.
std::optional<QVariantMap> ProductTable::find(const QString &medcode)
{
    return firstRow(QStringLiteral("select medcode, medname, mftr, genname, uom, rlvl, reqty, store from product "
                                   "where medcode = ?"),
                    {medcode});
}

// An empty string means that no code was found, and save() reads it as a free name. The connection
// is a parameter so that the question can be put to a database other than the default one.
QString ProductTable::codeOfName(const QString &medname, const QSqlDatabase &d)
{
    const QVariant v = db::scalar(QStringLiteral("select medcode from product where medname = ?"), {medname}, d);
    return v.isNull() ? QString() : v.toString();
}

// Refusals come before any write: first a name held by another code, then a code already present
// when a new product was expected. With expectNew false, a present code is updated and a missing
// one is still inserted.
ProductTable::SaveResult ProductTable::save(const ProductInput &in, bool expectNew)
{
    db::Transaction t;
    SaveResult r;
    const QString owner = codeOfName(in.medname);
    // Codes that differ only in case count as the same product. If "A10" holds the name, saving it
    // under "a10" goes on, while saving it under "B20" gives NameTaken with otherCode "A10".
    if (!owner.isEmpty() && owner.compare(in.medcode, Qt::CaseInsensitive) != 0) {
        r.kind = SaveResult::NameTaken;
        r.otherCode = owner;
        return r;
    }
    const bool present = db::exists(QStringLiteral("select 1 from product where medcode = ?"), {in.medcode});
    if (present && expectNew) {
        r.kind = SaveResult::CodeTaken;
        return r;
    }
    if (present) {
        // medcode is not among the columns set, so the code keeps its stored spelling even when
        // the input writes it in another case.
        db::exec(QStringLiteral("update product set medname = ?, mftr = ?, genname = ?, uom = ?, rlvl = ?, reqty = ?, "
                                "store = ? where medcode = ?"),
                 {in.medname, in.mftr, in.genname, in.uom, in.rlvl, in.reqty, in.store, in.medcode});
        r.kind = SaveResult::Updated;
    } else {
        db::exec(QStringLiteral("insert into product (medcode, medname, mftr, genname, uom, rlvl, reqty, store) "
                                "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {in.medcode, in.medname, in.mftr, in.genname, in.uom, in.rlvl, in.reqty, in.store});
        r.kind = SaveResult::Added;
    }
    t.commit();
    return r;
}

bool ProductTable::hasPurchases(const QString &medcode) { return db::exists(kPurchasesOfMedicine, {medcode}); }

// Asks about purchases again inside the delete's transaction, so an earlier answer from
// hasPurchases() is not relied on.
ProductTable::DeleteResult ProductTable::remove(const QString &medcode)
{
    return removeUnlessReferenced<DeleteResult>(QStringLiteral("delete from product where medcode = ?"), medcode,
                                                {{kPurchasesOfMedicine, DeleteResult::HasPurchases}});
}

// ------------------------------------------------------------------ account heads

QStringList AccountTable::names()
{
    return column(QStringLiteral("select accountname from accountheads order by accountname"));
}

QStringList AccountTable::types()
{
    // The types are those in use in the table, so a type disappears from the list with its last
    // account.
    return column(QStringLiteral("select distinct accounttype from accountheads order by accounttype"));
}

QStringList AccountTable::namesOfType(const QString &type)
{
    return column(QStringLiteral("select accountname from accountheads where accounttype = ? order by accountname"),
                  {type});
}

std::optional<QVariantMap> AccountTable::find(const QString &accountname)
{
    return firstRow(QStringLiteral("select * from accountheads where accountname = ?"), {accountname});
}

// An update replaces every column but the name, including creatdon and both balances, so the
// caller must pass the values to keep as well as the changed ones. Returns true only when the
// account was added.
bool AccountTable::save(const AccountInput &in)
{
    db::Transaction t;
    bool added = false;
    // Converted once for both branches, so an update and an insert store the date in the same
    // form.
    const QString date = util::isoDate(in.creatdon);
    if (db::exists(QStringLiteral("select 1 from accountheads where accountname = ?"), {in.accountname})) {
        db::exec(QStringLiteral("update accountheads set accounttype = ?, creatdon = ?, opbal = ?, clbal = ?, "
                                "remarks = ? where accountname = ?"),
                 {in.accounttype, date, in.opbal, in.clbal, in.remarks, in.accountname});
    } else {
        db::exec(QStringLiteral("insert into accountheads (accountname, accounttype, creatdon, opbal, clbal, remarks) "
                                "values (?, ?, ?, ?, ?, ?)"),
                 {in.accountname, in.accounttype, date, in.opbal, in.clbal, in.remarks});
        added = true;
    }
    t.commit();
    return added;
}

// Only the first ten characters are read as a date, so a time after them does no harm:
// "2001-02-03T10:15:00" is shown as the day 2001-02-03 in the form util::dmy() gives. Text that is
// no real date, such as "2001-02-30", is shown as stored rather than hidden, and null gives an
// empty string.
QString shownDate(const QVariant &stored)
{
    if (stored.isNull())
        return QString();
    const QString s = stored.toString();
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? util::dmy(d) : s;
}

} // namespace masters
