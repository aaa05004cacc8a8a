#pragma once
// The pharmacy's books the report suites read, written through the document
// cores as the windows write them.

#include "accounts/accountscore.h"
#include "corebooks.h"
#include "fixture/fixture.h"
#include "masters/masterdata.h"

namespace reportbooks {

using namespace corebooks;

inline const QDate kBought(2026, 5, 4);
inline const QDate kSold(2026, 5, 5);
inline const QDate kReturned(2026, 5, 6);

// The masters' names are of the full length the masters take (50
// characters) and alike but for their last characters, as the pack sizes of
// one medicine or the branches of one distributor are: a report that cuts a
// name shows two of them alike. The books are written with one of the sets
// below (useNames()); the typical set unless told.
struct Names {
    QString label;
    QString strip15, strip10; // one medicine in two strengths or packs (strip10 first by name)
    QString branchStem;       // a distributor: + the branch's two digits
    QString personStem;       // a customer as typed: + one letter
    QString doctor;
    int firstCustomer = 1;    // the first customer's number (kept in the stored name)
};

inline const Names kTypicalNames{QStringLiteral("typical"),
                                 QStringLiteral("PARACETAMOL 500 MG FILM COATED TABLETS STRIP OF 15"),
                                 QStringLiteral("PARACETAMOL 500 MG FILM COATED TABLETS STRIP OF 10"),
                                 QStringLiteral("KERALA MEDICAL AND SURGICAL DISTRIBUTORS BRANCH "),
                                 QStringLiteral("RAMACHANDRAN NAIR KRISHNA KUTTY VENUGOPAL PILLAI "),
                                 QStringLiteral("DR RAO"),
                                 1};
// Letters as wide as any: no blank where a line could break before the strength.
inline const Names kWideNames{QStringLiteral("wide letters"),
                              QString(45, QLatin1Char('W')) + QStringLiteral("20 MG"),
                              QString(45, QLatin1Char('W')) + QStringLiteral("10 MG"),
                              QString(45, QLatin1Char('W')) + QStringLiteral("BR "),
                              QString(48, QLatin1Char('W')) + QLatin1Char(' '),
                              QString(50, QLatin1Char('M')),
                              1};
// Two strengths of one medicine, and customers whose stored names, with
// their type's tag and four-digit number, are 59 characters.
inline const Names kTaggedNames{QStringLiteral("tagged"),
                                QStringLiteral("WELLHARDT MULTIVITAMIN WITH MINERALS TABLETS 20 MG"),
                                QStringLiteral("WELLHARDT MULTIVITAMIN WITH MINERALS TABLETS 10 MG"),
                                QStringLiteral("WOCKHARDT MOMWELL WOMEN MAXIMUM MW DHA GUMMY BR "),
                                QStringLiteral("MUHAMMED ABDUL RAHMAN KUNJU HAJI SAHIB ALI MIRZA "),
                                QStringLiteral("DR VENKATARAMAN SUBRAMANIAN IYER KRISHNAMURTHY MDS"),
                                1001};

inline Names kNames = kTypicalNames;
inline QString kStrip15 = kTypicalNames.strip15, kStrip10 = kTypicalNames.strip10;
inline QString kAcme = kTypicalNames.branchStem + QStringLiteral("01"), kMedline = kTypicalNames.branchStem + QStringLiteral("02"),
               kNil = kTypicalNames.branchStem + QStringLiteral("03"), kOwed = kTypicalNames.branchStem + QStringLiteral("04"),
               kZed = kTypicalNames.branchStem + QStringLiteral("05");
inline QString kDoctor = kTypicalNames.doctor;

inline QString branch(const char *number) { return kNames.branchStem + QLatin1String(number); }

// The books that follow are written with these names.
inline void useNames(const Names &n)
{
    kNames = n;
    kStrip15 = n.strip15;
    kStrip10 = n.strip10;
    kAcme = branch("01");
    kMedline = branch("02");
    kNil = branch("03");
    kOwed = branch("04");
    kZed = branch("05");
    kDoctor = n.doctor;
}

// A person's name as typed in the customer master; the stored name adds the
// type's tag and the number.
inline QString person(const char *last) { return kNames.personStem + QLatin1String(last); }

// The pharmacy's books, written as its windows write them:
// - three purchase bills, one of each bill window: the bill with excise
//   (ACME: the strip of 15 batch a1, the strip of 10 batch a2), the
//   wholesale-rate bill (ZED: the strip of 15 batch a1 again) and the bill
//   without excise (MEDLINE: the strip of 10 batch c3, with free goods), all
//   on 04/05/2026;
// - on 05/05: a cash sale A1 to a customer from both bills of batch a1, with
//   a discount and a money receipt; a credit sale B1 to an out-patient that
//   sells batch c3 out;
// - on 06/05: credit sales C1 to a customer marked as a doctor and C2 to a
//   VOSK customer; a return of each of A1 and B1; a purchase return of a2
//   and a payment on the first bill.
struct Books {
    qint64 bill[3] = {};
    QString cash, credit, doctor, vosk;
    QString ravi, anu, meena, store, rao;
};

// A customer named person(last); its stored name.
inline QString addCustomer(const char *last, const QString &custype, double opbal = 0, const QString &isdoc = QStringLiteral("No"))
{
    masters::CustomerInput c;
    c.name = person(last);
    c.address = QStringLiteral("HOUSE %1, PATTOM").arg(QLatin1String(last));
    c.phone = 98470;
    c.isdoc = isdoc;
    c.opbal = opbal;
    c.custype = custype;
    return masters::CustomerTable::save(c).cusname;
}

inline void addSupplier(const QString &name, double opbal = 0)
{
    masters::SupplierInput s;
    s.supname = name;
    s.address = QStringLiteral("Market Road");
    s.licno = QStringLiteral("DL-") + name.right(2);
    s.phone = QStringLiteral("2345");
    s.cstno = QStringLiteral("CST-") + name.right(2);
    masters::SupplierTable::save(s);
    db::exec(QStringLiteral("UPDATE supplier SET opbal = ? WHERE supname = ?"), {opbal, name});
}

inline qint64 saveBill(purchase::Bill b, const purchase::Variant &v)
{
    const auto r = purchase::saveNew(b, v);
    if (r.status != purchase::SaveResult::Saved)
        qFatal("bill not saved: %s", qPrintable(r.error));
    return b.header.billno;
}

inline QString saveSale(sales::Invoice inv)
{
    inv.header.docname = kDoctor;
    const auto r = sales::saveNew(inv);
    if (r.status != sales::SaveResult::Saved)
        qFatal("sale not saved: %s", qPrintable(r.error));
    return r.seriesno;
}

inline Books writeBooks(fixture::TempDatabase &t)
{
    Books b;
    t.addProduct(QStringLiteral("P1"), kStrip15);
    // The customers' numbers start where the names say.
    if (kNames.firstCustomer > 1)
        t.addCustomer(QStringLiteral("NUMBERS START HERE"), kNames.firstCustomer - 1);
    t.addProduct(QStringLiteral("P2"), kStrip10);
    addSupplier(kAcme, 100);
    addSupplier(kZed);
    addSupplier(kMedline);
    addSupplier(kNil);
    addSupplier(kOwed, -5);
    b.ravi = addCustomer("A", QStringLiteral("Others"));
    b.anu = addCustomer("B", QStringLiteral("Out-Patient"));
    b.meena = addCustomer("C", QStringLiteral("In-Patient"), 20);
    b.store = addCustomer("D", QStringLiteral("VOSK"));
    b.rao = addCustomer("E", QStringLiteral("Others"), 150, QStringLiteral("Yes"));
    if (kNames.firstCustomer > 1)
        db::exec(QStringLiteral("DELETE FROM customer WHERE cusname = 'NUMBERS START HERE'"));

    b.bill[0] = saveBill(bill(kAcme,
                              {billLine("P1", "a1", 10, 50, 0, "12/2035", kStrip15), billLine("P2", "a2", 4, 30, 0, "03/2027", kStrip10)},
                              640.49, kBought),
                         purchase::Variant::excise());
    b.bill[1] = saveBill(bill(kZed, {billLine("P1", "a1", 9, 20, 0, "06/2027", kStrip15)}, 180.5, kBought),
                         purchase::Variant::wholesaleRate());
    b.bill[2] = saveBill(bill(kMedline, {billLine("P2", "c3", 5, 10, 2, "01/2027", kStrip10)}, 100.61, kBought),
                         purchase::Variant::withoutExcise());

    b.cash = saveSale(invoice(b.ravi, {saleLine("P1", b.bill[0], "a1", 12.5, 8, kStrip15), saleLine("P1", b.bill[1], "a1", 11.25, 3, kStrip15)},
                              4.5, QStringLiteral("Cash"), QStringLiteral("Others"), QStringLiteral("A"), kSold));
    b.credit = saveSale(invoice(b.anu, {saleLine("P1", b.bill[0], "a1", 12, 5, kStrip15), saleLine("P2", b.bill[2], "c3", 6, 12, kStrip10)},
                                0, QStringLiteral("Credit"), QStringLiteral("Out-Patient"), QStringLiteral("B"), kSold));
    b.doctor = saveSale(invoice(b.rao, {saleLine("P2", b.bill[0], "a2", 5, 2, kStrip10)}, 0, QStringLiteral("Credit"),
                                QStringLiteral("Others"), QStringLiteral("C"), kReturned));
    b.vosk = saveSale(invoice(b.store, {saleLine("P2", b.bill[0], "a2", 4, 1, kStrip10)}, 0, QStringLiteral("Credit"),
                              QStringLiteral("VOSK"), QStringLiteral("C"), kReturned));

    if (salesret::saveNew(salesReturn(b.cash, "P1", b.bill[0], "a1", 12.5, 8, 2, "0", kReturned)).status != salesret::SaveResult::Saved
        || salesret::saveNew(salesReturn(b.credit, "P1", b.bill[0], "a1", 12, 5, 1, "0", kReturned, QStringLiteral("Out-Patient")))
                   .status
               != salesret::SaveResult::Saved)
        qFatal("sales return not saved");
    if (stock::save(purchaseReturn(b.bill[0], kAcme, "P2", "a2", 4, 5, kReturned)).status != stock::SaveResult::Saved)
        qFatal("purchase return not saved");

    accounts::ReceiptEntry r;
    r.date = util::dmy(kSold);
    r.invno = b.cash;
    r.mode = QStringLiteral("Cash");
    r.amount = 50;
    r.discount = 2.5;
    if (accounts::saveReceipt(r, accounts::ReceiptRule::MoneyReceipt).status != accounts::SaveResult::Saved)
        qFatal("receipt not saved");
    accounts::PaymentEntry p;
    p.billno = b.bill[0];
    p.date = util::dmy(kReturned);
    p.supname = kAcme;
    p.mode = QStringLiteral("Cash");
    p.amount = 300;
    if (accounts::savePayment(p).status != accounts::SaveResult::Saved)
        qFatal("payment not saved");
    return b;
}

} // namespace reportbooks
