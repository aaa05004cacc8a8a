#pragma once
// What the master windows read, check and write, without widgets: the
// medicine, customer, supplier and account-head tables, the reference checks
// before a delete, the customer's stored name and the user's rights.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "data/db.h"

namespace masters {

// ------------------------------------------------------------------ rights

// True when the logged-in user holds the right (a column of tblUserAccess
// such as "Medicines"; the value 1 grants it). An unknown right, an unknown
// user or no user at all holds nothing.
bool userHasRight(const QString &right);

// The medicine master opened from a purchase bill for a medicine that is not
// in it yet: shows `product` modally with the code filled in and looked up.
// Without the user's Medicines right nothing is shown (as if the user had
// answered No). Returns true when a medicine of that code exists afterwards.
bool openMedicineMasterModal(const QString &medcode);

// ------------------------------------------------------------------ customers

// The tag that follows a customer's name in its stored name: "(I)" for
// "In-Patient", "(O)" for "Out-Patient", "(V)" for "VOSK", empty for any
// other type.
QString customerTypeTag(const QString &custype);

// The stored name (`cusname`) of a new customer: the name in upper case with
// its blanks as typed, a blank, the type's tag and a blank where the type has
// one, and the customer's number. ("ravi kumar", "Out-Patient", 17) gives
// "RAVI KUMAR (O) 17"; ("CITY CLINIC", "Others", 18) gives "CITY CLINIC 18".
QString customerStoredName(const QString &typedName, const QString &custype, qint64 cusid);

// What a customer save writes.
struct CustomerInput {
    QString name;     // the name box: a stored name, or a new customer's name
    QString address;
    double phone = 0;
    double fax = 0;
    QString isdoc;    // "No" / "Yes"
    double opbal = 0;
    QString custype;
};

struct CustomerSaveResult {
    enum Kind { Updated, Added, Busy } kind = Updated;
    QString cusname; // the stored name written
    qint64 cusid = 0;
};

class CustomerTable {
public:
    static QStringList names();
    static std::optional<QVariantMap> find(const QString &cusname);
    // Adds the customer (a name that no row has) under the next number, or
    // changes the row of that stored name (never its name, number or totals).
    // The number is read inside the write; a duplicate key is Busy.
    static CustomerSaveResult save(const CustomerInput &in);
    // The sale's quick add: writes a row of only the stored name (the whole
    // trimmed of outer blanks), the next number, the address as given and the
    // type; the other columns take their defaults (0 for the balances). The
    // number is read inside the write; a duplicate key is Busy. The caller checks the user's
    // Customers right before offering the add.
    static CustomerSaveResult quickAdd(const QString &typedName, const QString &custype, const QString &address);
    // The name under which the latest quick add of typedName as a customer
    // of custype is stored; nullopt when none is.
    static std::optional<QString> quickAdded(const QString &typedName, const QString &custype);
    enum class DeleteResult { Deleted, NotFound, HasSales, HasReceipts };
    // The reference checks and the delete, in one write transaction.
    static DeleteResult remove(const QString &cusname);
};

// ------------------------------------------------------------------ suppliers

struct SupplierInput {
    QString supname;
    QString address, licno, phone, fax, cstno, kstno;
    double opbal = 0;
};

class SupplierTable {
public:
    static QStringList names();
    static std::optional<QVariantMap> find(const QString &supname);
    // Adds the supplier with its totals at 0, or changes the seven detail
    // columns of an existing one (its name and totals stay as they are).
    // Returns true when a row was added.
    static bool save(const SupplierInput &in);
    enum class DeleteResult { Deleted, NotFound, HasBills, HasPayments };
    static DeleteResult remove(const QString &supname);
};

// ------------------------------------------------------------------ medicines

struct ProductInput {
    QString medcode, medname, mftr, genname, uom;
    double rlvl = 0, reqty = 0;
    QString store; // the storage place of a new medicine, or the shown one of an existing medicine
};

class ProductTable {
public:
    // Codes and names, in code order.
    static QList<QPair<QString, QString>> codesAndNames();
    static QStringList distinctValues(const QString &column); // "mftr", "genname" or "uom"
    static std::optional<QVariantMap> find(const QString &medcode);
    // The code of the medicine that carries this name, or an empty text
    // (the purchase bill asks on a connection of its own choosing).
    static QString codeOfName(const QString &medname, const QSqlDatabase &d = db::conn());

    struct SaveResult {
        enum Kind { Added, Updated, NameTaken, CodeTaken } kind = Added;
        QString otherCode; // NameTaken: the code that carries the name
    };
    // Saves the medicine. expectNew: the window prepared a new medicine, so a
    // row of that code that another workstation added meanwhile is refused
    // (CodeTaken) instead of overwritten. A name that another code carries is
    // refused (NameTaken). Checks and write in one transaction.
    static SaveResult save(const ProductInput &in, bool expectNew);
    static bool hasPurchases(const QString &medcode);
    enum class DeleteResult { Deleted, NotFound, HasPurchases };
    static DeleteResult remove(const QString &medcode);
};

// ------------------------------------------------------------------ account heads

struct AccountInput {
    QString accountname, accounttype;
    QDate creatdon;
    double opbal = 0, clbal = 0;
    QString remarks;
};

class AccountTable {
public:
    static QStringList names();
    static QStringList types();
    static QStringList namesOfType(const QString &type);
    static std::optional<QVariantMap> find(const QString &accountname);
    // Adds or changes the account of that name; true when added.
    static bool save(const AccountInput &in);
};

// A stored date ("yyyy-mm-dd") shown as dd/mm/yyyy; other texts as they are.
QString shownDate(const QVariant &stored);

} // namespace masters
