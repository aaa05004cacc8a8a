#include "data/schema.h"

#include <QCryptographicHash>
#include <cmath>

#include "data/db.h"
#include "data/dialect.h"

#include <QDir>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <optional>
#include <sodium.h>
#include <sqlite3.h>

#include "data/rowreader.h"
#include "data/textutil.h"

// Conventions of the schema:
// - every text column is TEXT COLLATE NOCASE, so that the windows' plain
//   comparisons ("where medname = ?") ignore case as the counter staff expect;
// - amounts, quantities and rates are REAL; document numbers, ids and the
//   yyyymmdd numbers (mtd, etd) are INTEGER (64-bit, no 32767 cap);
// - document dates are TEXT "yyyy-mm-dd" beside their INTEGER mtd; times and
//   logged dates are the text the windows write;
// - names that are SQL words ("return", "free", "others", "temp", "type",
//   "name") are always double-quoted;
// - line tables carry an INTEGER PRIMARY KEY "id" as their last column (a
//   column added since comes after it), so that lines read back in the
//   order they were written (order by id).

namespace db {

namespace {

const QStringList &statements()
{
    static const QStringList list = {
        // ---------------------------------------------------------------
        // Users, the pharmacy and reference data
        // ---------------------------------------------------------------

        // One row per user: the salted password hashes and the twelve rights
        // (1 grants the right, 0 withholds it).
        QStringLiteral(R"(CREATE TABLE tblUserAccess (
    fldUserName TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    fldPassword TEXT COLLATE NOCASE,
    fldOldPassword TEXT COLLATE NOCASE,
    Medicines INTEGER NOT NULL DEFAULT 0,
    Suppliers INTEGER NOT NULL DEFAULT 0,
    Customers INTEGER NOT NULL DEFAULT 0,
    Setup INTEGER NOT NULL DEFAULT 0,
    PurchaseBills INTEGER NOT NULL DEFAULT 0,
    PurchaseReturns INTEGER NOT NULL DEFAULT 0,
    PurchaseOrder INTEGER NOT NULL DEFAULT 0,
    SalesCash INTEGER NOT NULL DEFAULT 0,
    SalesReturnCustomer INTEGER NOT NULL DEFAULT 0,
    ReceiptsCustomer INTEGER NOT NULL DEFAULT 0,
    Payments INTEGER NOT NULL DEFAULT 0,
    Outputs INTEGER NOT NULL DEFAULT 0
))"),

        // The pharmacy's own name and address line, shown in the main
        // window's heading and printed on reports and receipts. One row.
        QStringLiteral(R"(CREATE TABLE tblPharmacy (
    fldName TEXT COLLATE NOCASE,
    fldAddress TEXT COLLATE NOCASE
))"),

        // The words of the numbers 1 to 99 (keys "1".."99") and of the paise
        // 1 to 9 (keys "01".."09"), read by the amount in words.
        QStringLiteral(R"(CREATE TABLE figtoword (
    fig TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    wrd TEXT COLLATE NOCASE
))"),

        // ---------------------------------------------------------------
        // Masters
        // ---------------------------------------------------------------

        // The medicine master: one row per medicine. Column order is kept as
        // the medicine window lists it.
        QStringLiteral(R"(CREATE TABLE product (
    medcode TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    medname TEXT COLLATE NOCASE,
    mftr TEXT COLLATE NOCASE,
    genname TEXT COLLATE NOCASE,
    uom TEXT COLLATE NOCASE,
    rlvl REAL,
    reqty REAL,
    store TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_product_medname ON product (medname)"),

        // Customers: the stored name ("RAVI KUMAR (O) 17") is the key every
        // document refers to; recpts = billed, paymts = received, return =
        // returned, kept as running totals.
        QStringLiteral(R"(CREATE TABLE customer (
    cusname TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    cusid INTEGER,
    address TEXT COLLATE NOCASE,
    phone REAL,
    fax REAL,
    isdoc TEXT COLLATE NOCASE,
    opbal REAL DEFAULT 0,
    custype TEXT COLLATE NOCASE,
    recpts REAL NOT NULL DEFAULT 0,
    paymts REAL NOT NULL DEFAULT 0,
    "return" REAL NOT NULL DEFAULT 0
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_customer_cusid ON customer (cusid)"),
        QStringLiteral("CREATE INDEX ix_customer_custype ON customer (custype)"),

        // Suppliers: recpts = billed by the supplier, paymts = paid to it,
        // return = returned to it.
        QStringLiteral(R"(CREATE TABLE supplier (
    supname TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    address TEXT COLLATE NOCASE,
    licno TEXT COLLATE NOCASE,
    phone TEXT COLLATE NOCASE,
    fax TEXT COLLATE NOCASE,
    cstno TEXT COLLATE NOCASE,
    kstno TEXT COLLATE NOCASE,
    opbal REAL DEFAULT 0,
    recpts REAL NOT NULL DEFAULT 0,
    paymts REAL NOT NULL DEFAULT 0,
    "return" REAL NOT NULL DEFAULT 0
))"),

        // Bank, cash and expense account heads.
        QStringLiteral(R"(CREATE TABLE accountheads (
    accountname TEXT COLLATE NOCASE NOT NULL,
    accounttype TEXT COLLATE NOCASE,
    creatdon TEXT COLLATE NOCASE,
    opbal REAL DEFAULT 0,
    clbal REAL DEFAULT 0,
    remarks TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_accountheads_accountname ON accountheads (accountname)"),

        // Supplier and manufacturer pairs; kept for the supplier-companies
        // listing, which nothing fills today.
        QStringLiteral(R"(CREATE TABLE partbrand (
    supname TEXT COLLATE NOCASE,
    mftr TEXT COLLATE NOCASE
))"),

        // ---------------------------------------------------------------
        // Purchase bills
        // ---------------------------------------------------------------

        // Purchase bill headers. billform names the window
        // that stored the bill ("purchbill", "purchbill2", "purbill3"): tax
        // is a percentage of totamt on the first and an amount on the third,
        // and the last two add ntotamt rounded to the rupee to the supplier's
        // recpts.
        QStringLiteral(R"(CREATE TABLE purmain (
    billno INTEGER NOT NULL,
    logger TEXT COLLATE NOCASE,
    purdate TEXT COLLATE NOCASE,
    supname TEXT COLLATE NOCASE,
    PurchaseType TEXT COLLATE NOCASE,
    totamt REAL,
    discount REAL,
    tax REAL,
    vatamount REAL,
    exeduty REAL,
    refno TEXT COLLATE NOCASE,
    lotheramt REAL,
    aotheramt REAL,
    ntotamt REAL,
    mtd INTEGER,
    billform TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_purmain_billno ON purmain (billno)"),
        QStringLiteral("CREATE INDEX ix_purmain_supname ON purmain (supname)"),
        QStringLiteral("CREATE INDEX ix_purmain_mtd ON purmain (mtd)"),

        // Purchase lines: one row per bought batch, and at the same time the
        // stock ledger of that batch (stock = qty + free - issues - return).
        // mftr holds the line's VAT amount here. pflag stays empty on a new
        // line and becomes "true" once the batch is sold from, returned or
        // paid.
        QStringLiteral(R"(CREATE TABLE purgrid (
    billno INTEGER,
    medcode TEXT COLLATE NOCASE,
    medname TEXT COLLATE NOCASE,
    rate REAL,
    qty REAL,
    "free" REAL,
    cst REAL,
    kst REAL,
    "others" REAL,
    amount REAL,
    mrp REAL,
    excise REAL,
    worate REAL,
    discountper REAL,
    mftr REAL,
    freevatamt REAL,
    batch TEXT COLLATE NOCASE,
    expiry TEXT COLLATE NOCASE,
    mtd INTEGER,
    etd INTEGER,
    issues REAL NOT NULL DEFAULT 0,
    "return" REAL NOT NULL DEFAULT 0,
    pflag TEXT COLLATE NOCASE,
    id INTEGER PRIMARY KEY
))"),
        QStringLiteral("CREATE INDEX ix_purgrid_billno ON purgrid (billno)"),
        QStringLiteral("CREATE INDEX ix_purgrid_medcode_batch ON purgrid (medcode, batch, billno)"),
        QStringLiteral("CREATE INDEX ix_purgrid_etd ON purgrid (etd)"),
        QStringLiteral("CREATE INDEX ix_purgrid_mtd ON purgrid (mtd)"),
        QStringLiteral("CREATE INDEX ix_purgrid_medname_mtd ON purgrid (medname, mtd)"),

        // A text copy of the lines of the purchase bill saved last, from any
        // workstation. Nothing reads it back.
        QStringLiteral(R"(CREATE TABLE purep (
    supname TEXT COLLATE NOCASE,
    refno TEXT COLLATE NOCASE,
    billno TEXT COLLATE NOCASE,
    medname TEXT COLLATE NOCASE,
    rate TEXT COLLATE NOCASE,
    qty TEXT COLLATE NOCASE,
    "free" TEXT COLLATE NOCASE,
    mrp TEXT COLLATE NOCASE,
    jst TEXT COLLATE NOCASE,
    "others" TEXT COLLATE NOCASE,
    amount TEXT COLLATE NOCASE,
    batch TEXT COLLATE NOCASE,
    expdt TEXT COLLATE NOCASE,
    id INTEGER PRIMARY KEY
))"),

        // ---------------------------------------------------------------
        // Sale invoices
        // ---------------------------------------------------------------

        // Invoice headers. invno is the internal number, seriesno the public
        // one ("A12"). tran_denied is set to "yes" by the hospital's billing
        // system.
        QStringLiteral(R"(CREATE TABLE salemain (
    invno INTEGER NOT NULL,
    seriesno TEXT COLLATE NOCASE,
    series TEXT COLLATE NOCASE,
    cusname TEXT COLLATE NOCASE,
    custype TEXT COLLATE NOCASE,
    address TEXT COLLATE NOCASE,
    docname TEXT COLLATE NOCASE,
    saltype TEXT COLLATE NOCASE,
    saledate TEXT COLLATE NOCASE,
    mtd INTEGER,
    totamt REAL,
    discount REAL DEFAULT 0,
    discountRemark TEXT COLLATE NOCASE,
    logger TEXT COLLATE NOCASE,
    tran_denied TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_salemain_seriesno ON salemain (seriesno)"),
        QStringLiteral("CREATE INDEX ix_salemain_docname ON salemain (docname)"),
        // A customer's invoices, with what their dues read of them, in the
        // order of their internal numbers (the dues sum each invoice's lines
        // by it as they come).
        QStringLiteral("CREATE INDEX ix_salemain_customer ON salemain (cusname, invno, seriesno, saledate, discount)"),
        // A day's or a period's sums of the sales (the daily report's
        // opening, the registers by day) are read from the index alone.
        QStringLiteral("CREATE INDEX ix_salemain_mtd_sums ON salemain (mtd, saltype, totamt, discount)"),
        // The sales statements of one series or one customer type, by day
        // and invoice: the file walks that series' or type's invoices in
        // order, where it walked every invoice by day to find them. (A
        // server, which sorts empty days the other way, reads its own.)
        QStringLiteral("CREATE INDEX ix_salemain_series_day ON salemain (series, mtd, invno)"),
        QStringLiteral("CREATE INDEX ix_salemain_custype_day ON salemain (custype, mtd, invno)"),

        // Invoice lines. batch is the pointer to the purchase line ("b123,57":
        // batch code, comma, purchase bill number); sbatch the code alone.
        QStringLiteral(R"(CREATE TABLE salegrid (
    invno INTEGER,
    sinvno TEXT COLLATE NOCASE,
    medcode TEXT COLLATE NOCASE,
    medname TEXT COLLATE NOCASE,
    batch TEXT COLLATE NOCASE,
    sbatch TEXT COLLATE NOCASE,
    rate REAL,
    expiry TEXT COLLATE NOCASE,
    cst REAL,
    "others" REAL,
    qty REAL,
    amount REAL,
    mtd INTEGER,
    jst REAL,
    id INTEGER PRIMARY KEY
))"),
        QStringLiteral("CREATE INDEX ix_salegrid_invno ON salegrid (invno)"),
        // An invoice's lines by its public number, carrying what a
        // customer's dues sum of them: read from the index alone.
        QStringLiteral("CREATE INDEX ix_salegrid_sinvno_sums ON salegrid (sinvno, mtd, qty, amount)"),
        QStringLiteral("CREATE INDEX ix_salegrid_mtd ON salegrid (mtd)"),
        // The stock as on a day sums each medicine's sold quantities up to the
        // day from this index alone, without reading the lines.
        QStringLiteral("CREATE INDEX ix_salegrid_medname_mtd_qty ON salegrid (medname, mtd, qty)"),

        // The counters of the three invoice series: one row per public number
        // ever given ("A" followed by fldid), with the internal number of the
        // invoice that took it. Rows are never changed or removed.
        QStringLiteral(R"(CREATE TABLE tblSeriesA (
    fldid INTEGER NOT NULL PRIMARY KEY,
    fldInvno INTEGER,
    fldSeriesNo TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_tblSeriesA_fldSeriesNo ON tblSeriesA (fldSeriesNo)"),
        QStringLiteral(R"(CREATE TABLE tblSeriesB (
    fldid INTEGER NOT NULL PRIMARY KEY,
    fldInvno INTEGER,
    fldSeriesNo TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_tblSeriesB_fldSeriesNo ON tblSeriesB (fldSeriesNo)"),
        QStringLiteral(R"(CREATE TABLE tblSeriesC (
    fldid INTEGER NOT NULL PRIMARY KEY,
    fldInvno INTEGER,
    fldSeriesNo TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_tblSeriesC_fldSeriesNo ON tblSeriesC (fldSeriesNo)"),

        // ---------------------------------------------------------------
        // Returns
        // ---------------------------------------------------------------

        // Sales-return headers. invno here is the public number of the sold
        // invoice ("A12").
        QStringLiteral(R"(CREATE TABLE saleretmain (
    retno INTEGER NOT NULL,
    retdt TEXT COLLATE NOCASE,
    mtd INTEGER,
    invno TEXT COLLATE NOCASE,
    cusname TEXT COLLATE NOCASE,
    custype TEXT COLLATE NOCASE,
    saltype TEXT COLLATE NOCASE,
    totamt REAL,
    taxamt REAL,
    tran_denied TEXT COLLATE NOCASE,
    logger TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_saleretmain_retno ON saleretmain (retno)"),
        QStringLiteral("CREATE INDEX ix_saleretmain_invno ON saleretmain (invno)"),
        QStringLiteral("CREATE INDEX ix_saleretmain_mtd ON saleretmain (mtd)"),

        // Sales-return lines. billno here is the public number of the sold
        // invoice; batch points to the purchase line as in salegrid; taxamt
        // repeats the whole return's tax on every line; saleline is the id
        // of the invoice line (salegrid) the line returns.
        QStringLiteral(R"(CREATE TABLE saleretgrid (
    retno INTEGER,
    billno TEXT COLLATE NOCASE,
    medcode TEXT COLLATE NOCASE,
    medname TEXT COLLATE NOCASE,
    srate REAL,
    sqty REAL,
    batch TEXT COLLATE NOCASE,
    rqty REAL,
    jst REAL,
    cst REAL,
    "others" REAL,
    amount REAL,
    taxamt REAL,
    mtd INTEGER,
    id INTEGER PRIMARY KEY,
    saleline INTEGER
))"),
        QStringLiteral("CREATE INDEX ix_saleretgrid_retno ON saleretgrid (retno)"),
        QStringLiteral("CREATE INDEX ix_saleretgrid_billno_sums ON saleretgrid (billno, mtd, rqty, amount)"),
        QStringLiteral("CREATE INDEX ix_saleretgrid_mtd ON saleretgrid (mtd)"),
        QStringLiteral("CREATE INDEX ix_saleretgrid_medname_mtd ON saleretgrid (medname, mtd)"),

        // Purchase-return headers; billno is the purchase bill returned from.
        QStringLiteral(R"(CREATE TABLE purchretmain (
    retno INTEGER NOT NULL,
    logger TEXT COLLATE NOCASE,
    retdt TEXT COLLATE NOCASE,
    supname TEXT COLLATE NOCASE,
    billno INTEGER,
    totamt REAL,
    taxamt REAL,
    mtd INTEGER
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_purchretmain_retno ON purchretmain (retno)"),
        QStringLiteral("CREATE INDEX ix_purchretmain_billno ON purchretmain (billno)"),
        QStringLiteral("CREATE INDEX ix_purchretmain_mtd ON purchretmain (mtd)"),

        // Purchase-return lines; batch is the purchase batch code alone;
        // reson is the reason code S, P or E.
        QStringLiteral(R"(CREATE TABLE purchretgrid (
    retno INTEGER,
    medcode TEXT COLLATE NOCASE,
    medname TEXT COLLATE NOCASE,
    prate REAL,
    pqty REAL,
    batch TEXT COLLATE NOCASE,
    rqty REAL,
    amount REAL,
    reson TEXT COLLATE NOCASE,
    mtd INTEGER,
    billno INTEGER,
    id INTEGER PRIMARY KEY
))"),
        QStringLiteral("CREATE INDEX ix_purchretgrid_retno ON purchretgrid (retno)"),
        QStringLiteral("CREATE INDEX ix_purchretgrid_billno_medcode_batch ON purchretgrid (billno, medcode, batch)"),
        QStringLiteral("CREATE INDEX ix_purchretgrid_mtd ON purchretgrid (mtd)"),
        QStringLiteral("CREATE INDEX ix_purchretgrid_medname_mtd ON purchretgrid (medname, mtd)"),

        // Each medicine name's movement in each month and in each year, as
        // the four kinds of line sum it: the stock as on a day adds up the
        // years before the day's year and its months before the day's month
        // from here, and only the day's month from the lines. Kept by the
        // triggers below in the same transaction as the lines; the books
        // check holds them equal to the lines. namekey is the name with its
        // ASCII letters in small letters (the names compare so); medname one
        // of its spellings (a purchase line's, once the period has one);
        // yearmonth is yyyymm of the lines' mtd and yyyy its year (999999
        // and 9999 for a line without a date); purlines counts the period's
        // purchase lines, bought their quantity with the free goods.
        QStringLiteral(R"(CREATE TABLE stockmonth (
    namekey TEXT NOT NULL,
    medname TEXT COLLATE NOCASE,
    yearmonth INTEGER NOT NULL,
    purlines INTEGER NOT NULL DEFAULT 0,
    bought REAL NOT NULL DEFAULT 0,
    purreturned REAL NOT NULL DEFAULT 0,
    sold REAL NOT NULL DEFAULT 0,
    salereturned REAL NOT NULL DEFAULT 0
))"),
        // A year's months are read together.
        QStringLiteral("CREATE UNIQUE INDEX ux_stockmonth_yearmonth_namekey ON stockmonth (yearmonth, namekey)"),
        QStringLiteral(R"(CREATE TABLE stockyear (
    namekey TEXT NOT NULL,
    medname TEXT COLLATE NOCASE,
    yyyy INTEGER NOT NULL,
    purlines INTEGER NOT NULL DEFAULT 0,
    bought REAL NOT NULL DEFAULT 0,
    purreturned REAL NOT NULL DEFAULT 0,
    sold REAL NOT NULL DEFAULT 0,
    salereturned REAL NOT NULL DEFAULT 0
))"),
        // A name's years are read together (its spelling).
        QStringLiteral("CREATE UNIQUE INDEX ux_stockyear_namekey_yyyy ON stockyear (namekey, yyyy)"),

        // Each day's sums of the invoices, sales returns and receipts, as
        // the daily report and the registers by day sum them: the sales'
        // totamt less their discount (all, the cash sales', the others'),
        // the returns' totamt with their tax, the receipts' amount and
        // their amount less the discount. Each is the day's plain SUM,
        // Null when the day's rows hold none; a day without a figure has
        // no row, and rows without a date are in none. Kept by triggers in
        // the same transaction as the rows, which sum the touched day
        // again from its rows; the books check holds it equal to them.
        QStringLiteral(R"(CREATE TABLE daysums (
    mtd INTEGER NOT NULL,
    sales REAL,
    cashsales REAL,
    othersales REAL,
    salereturns REAL,
    receipts REAL,
    netreceipts REAL
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_daysums_mtd ON daysums (mtd)"),

        // ---------------------------------------------------------------
        // Medicine orders
        // ---------------------------------------------------------------

        // Orders of medicines to suppliers: one row per ordered line; an
        // order is every row sharing fldOrderNo (a number the user chooses).
        QStringLiteral(R"(CREATE TABLE tblMedicineOrder (
    fldOrderNo TEXT COLLATE NOCASE,
    fldOrderDate TEXT COLLATE NOCASE,
    fldSupplier TEXT COLLATE NOCASE,
    fldMedName TEXT COLLATE NOCASE,
    fldUOM TEXT COLLATE NOCASE,
    fldQty REAL,
    id INTEGER PRIMARY KEY
))"),
        QStringLiteral("CREATE INDEX ix_tblMedicineOrder_fldOrderNo ON tblMedicineOrder (fldOrderNo)"),

        // ---------------------------------------------------------------
        // Accounts
        // ---------------------------------------------------------------

        // Receipts from customers (money receipts and receipt vouchers share
        // one numbering). invno is the public invoice number, or empty;
        // bal is the balance text shown when the receipt was saved.
        QStringLiteral(R"(CREATE TABLE receipt (
    voucherno INTEGER NOT NULL,
    logger TEXT COLLATE NOCASE,
    recdate TEXT COLLATE NOCASE,
    bal TEXT COLLATE NOCASE,
    cusname TEXT COLLATE NOCASE,
    custype TEXT COLLATE NOCASE,
    invno TEXT COLLATE NOCASE,
    mode TEXT COLLATE NOCASE,
    amount REAL,
    discount REAL NOT NULL DEFAULT 0,
    rem1 TEXT COLLATE NOCASE,
    rem2 TEXT COLLATE NOCASE,
    rem3 TEXT COLLATE NOCASE,
    mtd INTEGER,
    chno TEXT COLLATE NOCASE,
    chdt TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_receipt_voucherno ON receipt (voucherno)"),
        QStringLiteral("CREATE INDEX ix_receipt_invno_sums ON receipt (invno, mtd, amount, discount)"),
        QStringLiteral("CREATE INDEX ix_receipt_cusname ON receipt (cusname)"),
        QStringLiteral("CREATE INDEX ix_receipt_mtd_sums ON receipt (mtd, amount, discount)"),

        // Payments to suppliers against purchase bills (PurchaseBill).
        QStringLiteral(R"(CREATE TABLE payments (
    voucherno INTEGER NOT NULL,
    logger TEXT COLLATE NOCASE,
    PurchaseBill INTEGER,
    paydate TEXT COLLATE NOCASE,
    supname TEXT COLLATE NOCASE,
    mode TEXT COLLATE NOCASE,
    amount REAL,
    rem1 TEXT COLLATE NOCASE,
    rem2 TEXT COLLATE NOCASE,
    rem3 TEXT COLLATE NOCASE,
    mtd INTEGER,
    chno TEXT COLLATE NOCASE,
    chdt TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_payments_voucherno ON payments (voucherno)"),
        QStringLiteral("CREATE INDEX ix_payments_PurchaseBill ON payments (PurchaseBill)"),
        QStringLiteral("CREATE INDEX ix_payments_supname ON payments (supname)"),
        QStringLiteral("CREATE INDEX ix_payments_mtd ON payments (mtd)"),

        // Bank deposits, numbered by sno.
        QStringLiteral(R"(CREATE TABLE bankmast (
    sno INTEGER NOT NULL,
    edate TEXT COLLATE NOCASE,
    bankid TEXT COLLATE NOCASE,
    bankname TEXT COLLATE NOCASE,
    totamt REAL,
    remarks TEXT COLLATE NOCASE,
    mtd INTEGER
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_bankmast_sno ON bankmast (sno)"),
        QStringLiteral("CREATE INDEX ix_bankmast_mtd ON bankmast (mtd)"),

        // Numbered petty expenses, numbered by sno.
        QStringLiteral(R"(CREATE TABLE pettyexp (
    sno INTEGER NOT NULL,
    edate TEXT COLLATE NOCASE,
    paidto TEXT COLLATE NOCASE,
    narration TEXT COLLATE NOCASE,
    totamt REAL,
    remarks TEXT COLLATE NOCASE,
    mtd INTEGER
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_pettyexp_sno ON pettyexp (sno)"),
        QStringLiteral("CREATE INDEX ix_pettyexp_mtd ON pettyexp (mtd)"),

        // The unnumbered petty-cash list: one row per small cash payment,
        // dated the day it was entered (p_date "yyyy-mm-dd", p_time the time).
        QStringLiteral(R"(CREATE TABLE petty_expenses (
    p_paid_to TEXT COLLATE NOCASE,
    p_description TEXT COLLATE NOCASE,
    p_amount REAL,
    p_date TEXT COLLATE NOCASE,
    p_time TEXT COLLATE NOCASE,
    id INTEGER PRIMARY KEY
))"),
        QStringLiteral("CREATE INDEX ix_petty_expenses_p_date ON petty_expenses (p_date)"),

        // The payees of the petty-cash list, one row per payee.
        QStringLiteral(R"(CREATE TABLE paid_to_table (
    paid_to TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_paid_to_table_paid_to ON paid_to_table (paid_to)"),

        // ---------------------------------------------------------------
        // Deletion log and scratch tables
        // ---------------------------------------------------------------

        // One row per deleted document: its kind (SAL, SALR, PUR, PURR, REC,
        // PAY), its number (a bill number or a public invoice number, so
        // text), who deleted it and when (deldt "dd/mm/yyyy", deltm
        // "hh:mm:ss AM").
        QStringLiteral(R"(CREATE TABLE deldet (
    transtype TEXT COLLATE NOCASE,
    transid TEXT COLLATE NOCASE,
    logger TEXT COLLATE NOCASE,
    deldt TEXT COLLATE NOCASE,
    mtd INTEGER,
    deltm TEXT COLLATE NOCASE
))"),
        QStringLiteral("CREATE INDEX ix_deldet_mtd ON deldet (mtd)"),

        // Scratch rows of the computed reports: emptied, filled and read in
        // one transaction. A column a report does not set stays empty, which
        // some reports rely on, so the n columns have no default.
        QStringLiteral(R"(CREATE TABLE "temp" (
    c1 TEXT COLLATE NOCASE, c2 TEXT COLLATE NOCASE, c3 TEXT COLLATE NOCASE,
    c4 TEXT COLLATE NOCASE, c5 TEXT COLLATE NOCASE, c6 TEXT COLLATE NOCASE,
    c7 TEXT COLLATE NOCASE, c8 TEXT COLLATE NOCASE, c9 TEXT COLLATE NOCASE,
    c10 TEXT COLLATE NOCASE, c11 TEXT COLLATE NOCASE, c12 TEXT COLLATE NOCASE,
    c13 TEXT COLLATE NOCASE, c14 TEXT COLLATE NOCASE, c15 TEXT COLLATE NOCASE,
    c16 TEXT COLLATE NOCASE, c17 TEXT COLLATE NOCASE,
    n1 REAL, n2 REAL, n3 REAL, n4 REAL, n5 REAL,
    n6 REAL, n7 REAL, n8 REAL, n9 REAL, n10 REAL
))"),

        // The scratch row of the daily cash summaries. The daily report
        // leaves the petty-expense figures (n4, n8) unset: they read 0.
        QStringLiteral(R"(CREATE TABLE temp1 (
    c1 TEXT COLLATE NOCASE, c2 TEXT COLLATE NOCASE, c3 TEXT COLLATE NOCASE,
    c4 TEXT COLLATE NOCASE, c5 TEXT COLLATE NOCASE, c6 TEXT COLLATE NOCASE,
    c7 TEXT COLLATE NOCASE, c8 TEXT COLLATE NOCASE, c9 TEXT COLLATE NOCASE,
    c10 TEXT COLLATE NOCASE, c11 TEXT COLLATE NOCASE, c12 TEXT COLLATE NOCASE,
    c13 TEXT COLLATE NOCASE, c14 TEXT COLLATE NOCASE, c15 TEXT COLLATE NOCASE,
    c16 TEXT COLLATE NOCASE, c17 TEXT COLLATE NOCASE,
    n1 REAL DEFAULT 0, n2 REAL DEFAULT 0, n3 REAL DEFAULT 0, n4 REAL DEFAULT 0,
    n5 REAL DEFAULT 0, n6 REAL DEFAULT 0, n7 REAL DEFAULT 0, n8 REAL DEFAULT 0,
    n9 REAL DEFAULT 0, n10 REAL DEFAULT 0
))"),

        // ---------------------------------------------------------------
        // Views
        // ---------------------------------------------------------------

        // The lines of the medicine orders, as the printed order reads them
        // (selected by fldorderno).
        QStringLiteral(R"(CREATE VIEW v_medicineorder AS
SELECT fldOrderNo AS fldorderno,
       fldOrderDate AS fldorderdate,
       fldSupplier AS fldsupplier,
       fldMedName AS fldmedname,
       fldUOM AS flduom,
       fldQty AS fldqty,
       id AS lineid
FROM tblMedicineOrder)"),

        // Every invoice line with its invoice header and customer.
        QStringLiteral(R"(CREATE VIEW V_CustomerInvoiceDetailsAll AS
SELECT m.invno AS invno,
       m.seriesno AS seriesno,
       m.series AS series,
       m.saledate AS saledate,
       m.mtd AS mtd,
       m.cusname AS cusname,
       m.custype AS custype,
       m.saltype AS saltype,
       m.docname AS docname,
       m.totamt AS totamt,
       m.discount AS discount,
       m.totamt - m.discount AS netamount,
       g.medcode AS medcode,
       g.medname AS medname,
       g.batch AS batch,
       g.expiry AS expiry,
       g.rate AS rate,
       g.qty AS qty,
       g."others" AS "others",
       g.amount AS amount
FROM salemain m
INNER JOIN salegrid g ON g.invno = m.invno)"),

        // Every cash sale invoice with its net amount.
        QStringLiteral(R"(CREATE VIEW V_CashSalesAll AS
SELECT invno,
       seriesno,
       series,
       saledate,
       mtd,
       cusname,
       custype,
       docname,
       totamt,
       discount,
       totamt - discount AS netamount,
       logger
FROM salemain
WHERE saltype = 'Cash')"),

        // The purchase lines that still have stock, with what the expiry
        // and reorder lists read of them: the lists read these few lines
        // instead of every line ever bought. Every change of a counter keeps
        // them current. By medicine code they are summed without a sort;
        // lines below zero (kept apart) let the reorder list sum a
        // medicine's lines without reading the rest.
        QStringLiteral(R"(CREATE INDEX ix_purgrid_instock ON purgrid (etd, medname, batch, billno, medcode, expiry, qty, "free", issues, "return") WHERE qty + "free" - issues - "return" > 0)"),
        QStringLiteral(R"(CREATE INDEX ix_purgrid_instock_code ON purgrid (medcode, qty, "free", issues, "return") WHERE qty + "free" - issues - "return" > 0)"),
        QStringLiteral(R"(CREATE INDEX ix_purgrid_negstock ON purgrid (medname, qty, "free", issues, "return") WHERE qty + "free" - issues - "return" < 0)"),
    };
    return list;
}

// The indexes a server alone needs, in the program's SQL (translated as the
// rest). The server sorts a column's empty values last unless told, and the
// dialect asks every ORDER BY for them first, as the file sorts them: an
// index read in that order must keep them first, or the server sorts every
// row instead, comparing the names letter-folded pair by pair (the stock
// statement's 100,000 lines: most of a second). Each carries the columns its
// list reads, so the rows come from the index alone. SQLite walks its own
// indexes for the same orders, with the exceptions in fileStatements().
const QStringList &serverStatements()
{
    static const QStringList list = {
        // The query window's stock statement (every purchase line by name,
        // expiry and batch) and its customers' balances by name.
        QStringLiteral(R"(CREATE INDEX ix_purgrid_stocklist ON purgrid (medname NULLS FIRST, etd NULLS FIRST, batch NULLS FIRST) INCLUDE (expiry, billno, qty, "free", issues, "return"))"),
        QStringLiteral(R"(CREATE INDEX ix_customer_balancelist ON customer (cusname NULLS FIRST) INCLUDE (custype, opbal, recpts, paymts, "return"))"),
        // The expiry grid: the lines with stock in its order.
        QStringLiteral(R"(CREATE INDEX ix_purgrid_instock_sorted ON purgrid (etd NULLS FIRST, medname NULLS FIRST, batch NULLS FIRST, billno NULLS FIRST) INCLUDE (expiry, qty, "free", issues, "return") WHERE qty + "free" - issues - "return" > 0)"),
        // A customer's dues: the lines of the sales, returns and receipts
        // of each invoice by its public number with the letters folded as
        // citext folds them, compared byte for byte (a seek in a citext
        // index folds both texts at every comparison, two to three times
        // the work), with what the dues sum of them.
        QStringLiteral(R"(CREATE INDEX ix_salegrid_sinvno_folded ON salegrid ((lower(sinvno::text COLLATE "default") COLLATE "C")) INCLUDE (sinvno, mtd, qty, amount))"),
        QStringLiteral(R"(CREATE INDEX ix_saleretgrid_billno_folded ON saleretgrid ((lower(billno::text COLLATE "default") COLLATE "C")) INCLUDE (billno, mtd, rqty, amount))"),
        QStringLiteral(R"(CREATE INDEX ix_receipt_invno_folded ON receipt ((lower(invno::text COLLATE "default") COLLATE "C")) INCLUDE (invno, mtd, amount, discount))"),
        // The receipts' listing by day and voucher, the purchases' tax
        // details by day and bill (each bill's lines sorted as they come)
        // and the purchase returns by day: a first page is the index's first
        // rows, where the server read, joined and sorted every receipt, line
        // or return to find them.
        QStringLiteral(R"(CREATE INDEX ix_receipt_listing ON receipt (mtd NULLS FIRST, voucherno NULLS FIRST))"),
        QStringLiteral(R"(CREATE INDEX ix_purmain_listing ON purmain (mtd NULLS FIRST, billno NULLS FIRST))"),
        QStringLiteral(R"(CREATE INDEX ix_purchretmain_listing ON purchretmain (mtd NULLS FIRST, retno NULLS FIRST))"),
        // The date-wise stock statement's first lines over a long period:
        // the period's purchase lines in the statement's order (batches
        // folded as citext folds them, then the line), where the server
        // folded and sorted every line of the period to find the first.
        QStringLiteral(R"(CREATE INDEX ix_purgrid_batchorder ON purgrid ((lower(batch::text COLLATE "default") COLLATE "C") NULLS FIRST, id NULLS FIRST))"),
        // The customers' listing by name and the payments' statement by
        // supplier, day and voucher: the rows in the index alone in the
        // listing's order, the names folded once as they were written,
        // where the server folded every name and sorted them all. A report
        // sorts a name by its letters A to Z folded (the file's order,
        // nocaseSortTerm), and the index holds the name folded the same
        // way: an index of citext's own folding is one its sort never meets.
        QStringLiteral(R"(CREATE INDEX ix_customer_listing ON customer ((lower(cusname::text COLLATE "C") COLLATE "C") NULLS FIRST) INCLUDE (cusname, custype, address, phone, opbal, recpts, paymts, "return"))"),
        QStringLiteral(R"(CREATE INDEX ix_payments_listing ON payments ((lower(supname::text COLLATE "C") COLLATE "C") NULLS FIRST, mtd NULLS FIRST, voucherno NULLS FIRST) INCLUDE (paydate, supname, PurchaseBill, mode, chno, chdt, amount, rem1, logger))"),
        // A supplier's purchase returns: the few returns found by the name,
        // where the server compared every return's letter-folded name.
        QStringLiteral(R"(CREATE INDEX ix_purchretmain_supname ON purchretmain (supname))"),
        // The products' listing: each product's stock summed from its
        // purchase lines in the index alone, where the server fetched every
        // line from the table.
        QStringLiteral(R"(CREATE INDEX ix_purgrid_medcode_stock ON purgrid (medcode) INCLUDE (qty, "free", issues, "return"))"),
        // The sales statements by day and invoice, all of them between two
        // days or those of one series or one customer type: the first page
        // is the index's first rows, where the server sorted every invoice
        // between the days, or compared every invoice's letter-folded series
        // or type with the one asked for and sorted those that matched.
        QStringLiteral(R"(CREATE INDEX ix_salemain_listing ON salemain (mtd NULLS FIRST, invno NULLS FIRST))"),
        QStringLiteral(R"(CREATE INDEX ix_salemain_series_listing ON salemain (series, mtd NULLS FIRST, invno NULLS FIRST))"),
        QStringLiteral(R"(CREATE INDEX ix_salemain_custype_listing ON salemain (custype, mtd NULLS FIRST, invno NULLS FIRST))"),
        // An invoice by its internal number with its sale type, and the sale
        // lines of a purchase line with their day, quantity and invoice: the
        // stock statement's first lines over a long period find each line's
        // sales and their invoices' type in the indexes alone, where the
        // server fetched some 3,000 lines and as many invoices from their
        // tables, each on a page of its own. The file has the plain ones
        // (fileStatements()). Each column carried is in another index of
        // its table already, so no update that a server could make in place
        // before has to write the index now.
        QStringLiteral("CREATE UNIQUE INDEX ux_salemain_invno ON salemain (invno) INCLUDE (saltype)"),
        QStringLiteral("CREATE INDEX ix_salegrid_medcode_batch ON salegrid (medcode, batch) INCLUDE (mtd, qty, invno)"),
    };
    return list;
}

// The indexes a file alone needs: the orders no index of the file served,
// each with the columns its list reads. The server has its own of the same
// name above, which keeps empty values first as its sorts are told to (the
// file sorts them first in any index).
const QStringList &fileStatements()
{
    static const QStringList list = {
        // The query window's stock statement: every purchase line by name,
        // expiry and batch. The name's index alone left the file sorting
        // each name's lines and fetching every line from the table.
        QStringLiteral(R"(CREATE INDEX ix_purgrid_stocklist ON purgrid (medname, etd, batch, expiry, billno, qty, "free", issues, "return"))"),
        // An invoice by its internal number, and the sale lines of a
        // purchase line (its medicine and "batch,billno"): the server's
        // carry what the stock statement reads of them.
        QStringLiteral("CREATE UNIQUE INDEX ux_salemain_invno ON salemain (invno)"),
        QStringLiteral("CREATE INDEX ix_salegrid_medcode_batch ON salegrid (medcode, batch)"),
    };
    return list;
}

// The statements of the schema as made on a server or in a file.
QStringList engineStatements(bool server)
{
    return statements() + (server ? serverStatements() : fileStatements());
}

// The server's statement that gives a table its storage options.
QString serverOptionsStatement(const QString &table, const QString &options)
{
    return QStringLiteral("ALTER TABLE %1 SET (%2)").arg(table, options);
}

QString stockNameKeyOf(const QString &name, bool server)
{
    return server ? QStringLiteral("translate(%1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')").arg(name)
                  : QStringLiteral("lower(%1)").arg(name);
}

// How each kind of line moves its name's month and year: the table,
// the columns whose change moves it, and the summary's columns with the
// line's share of each (l is the line: new. or old.).
struct StockMove {
    const char *table;
    const char *watched;
    QList<std::pair<const char *, const char *>> shares;
};
const QList<StockMove> &stockMoves()
{
    static const QList<StockMove> moves = {
        {"purgrid", "medname, mtd, qty, \"free\"",
         {{"purlines", "1"}, {"bought", "coalesce(l.qty, 0) + coalesce(l.\"free\", 0)"}}},
        {"purchretgrid", "medname, mtd, rqty", {{"purreturned", "coalesce(l.rqty, 0)"}}},
        {"salegrid", "medname, mtd, qty", {{"sold", "coalesce(l.qty, 0)"}}},
        {"saleretgrid", "medname, mtd, rqty", {{"salereturned", "coalesce(l.rqty, 0)"}}},
    };
    return moves;
}

// The periods the lines are summed by: the table, its period column and
// the period of a line's mtd.
struct StockPeriod {
    const char *table;
    const char *column;
    const char *of; // %1: the mtd
};
const StockPeriod kStockPeriods[] = {
    {"stockmonth", "yearmonth", "coalesce(%1 / 100, 999999)"},
    {"stockyear", "yyyy", "coalesce(%1 / 10000, 9999)"},
};

QString periodOf(const StockPeriod &p, const QString &mtd) { return QString::fromLatin1(p.of).arg(mtd); }

// The statement that adds a line's shares (way: "" or "-") to its period,
// on SQLite (l: new or old) or in the server's trigger function (l: line).
QString stockUpsert(const StockPeriod &p, const StockMove &m, const QString &line, const QString &way, bool server,
                    bool fromSelect)
{
    QStringList columns{QStringLiteral("namekey"), QStringLiteral("medname"), QLatin1String(p.column)};
    const QString medname = line + QStringLiteral(".medname");
    QStringList values{stockNameKeyOf(medname + (server ? QStringLiteral("::text") : QString()), server), medname,
                       periodOf(p, line + QStringLiteral(".mtd"))};
    QStringList sets;
    const QString s = server ? QStringLiteral("s.") : QString();
    for (const auto &[column, share] : m.shares) {
        columns << QLatin1String(column);
        QString v = QLatin1String(share);
        v.replace(QLatin1String("l."), line + QLatin1Char('.'));
        values << (way.isEmpty() ? v : QStringLiteral("%1(%2)").arg(way, v));
        sets << QStringLiteral("%1 = %2%1 + excluded.%1").arg(QLatin1String(column), s);
    }
    // The spelling a period shows is its latest purchase line's.
    if (qstrcmp(m.table, "purgrid") == 0)
        sets << QStringLiteral("medname = CASE WHEN excluded.purlines > 0 THEN excluded.medname ELSE %1medname END").arg(s);
    const QString head = QStringLiteral("INSERT INTO %1%2 (%3) ")
                             .arg(QLatin1String(p.table), server ? QStringLiteral(" AS s") : QString(),
                                  columns.join(QStringLiteral(", ")));
    const QString body = fromSelect ? QStringLiteral("SELECT %1 WHERE %2 IS NOT NULL").arg(values.join(QStringLiteral(", ")), medname)
                                    : QStringLiteral("VALUES (%1)").arg(values.join(QStringLiteral(", ")));
    return head + body + QStringLiteral(" ON CONFLICT (namekey, %1) DO UPDATE SET ").arg(QLatin1String(p.column))
           + sets.join(QStringLiteral(", "));
}

// The statements that add a line's shares to its month and to its year,
// each ended with ";\n" (indent before each).
QString stockUpserts(const StockMove &m, const QString &line, const QString &way, bool server, bool fromSelect,
                     const QString &indent)
{
    QString out;
    for (const StockPeriod &p : kStockPeriods)
        out += indent + stockUpsert(p, m, line, way, server, fromSelect) + QStringLiteral(";\n");
    return out;
}

// The server's one trigger function for the four tables.
QString stockFunctionStatement()
{
    QString branches;
    for (const StockMove &m : stockMoves())
        branches += QStringLiteral("    %1 TG_TABLE_NAME = '%2' THEN\n%3")
                        .arg(branches.isEmpty() ? QStringLiteral("IF") : QStringLiteral("ELSIF"), QLatin1String(m.table),
                             stockUpserts(m, QStringLiteral("line"), QStringLiteral("way * "), true, false,
                                          QStringLiteral("      ")));
    return QStringLiteral("CREATE OR REPLACE FUNCTION pharma_stockmonth() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                          "DECLARE\n  line record;\n  way integer;\nBEGIN\n"
                          "  FOREACH way IN ARRAY ARRAY[-1, 1] LOOP\n"
                          "    IF way < 0 THEN\n      CONTINUE WHEN TG_OP = 'INSERT';\n      line := OLD;\n"
                          "    ELSE\n      CONTINUE WHEN TG_OP = 'DELETE';\n      line := NEW;\n    END IF;\n"
                          "    CONTINUE WHEN line.medname IS NULL;\n%1    END IF;\n  END LOOP;\n  RETURN NULL;\nEND $$")
        .arg(branches);
}

// The triggers of a kept sum on one table, named prefix_table: on a server
// one that runs the function, on SQLite one for each of insert, update and
// delete with their bodies (an inserted or deleted row counts when it has
// the column needed).
QList<TriggerStatement> rowTriggers(const QString &prefix, const QString &table, const QString &watched, bool server,
                                    const QString &function, const QString &needed, const QString &inserted,
                                    const QString &updated, const QString &deleted)
{
    const QString name = prefix + QLatin1Char('_') + table;
    if (server)
        return {TriggerStatement{name, table,
                                 QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE OF %2 ON %3 "
                                                "FOR EACH ROW EXECUTE FUNCTION %4()")
                                     .arg(name, watched, table, function)}};
    return {TriggerStatement{name + QStringLiteral("_insert"), table,
                             QStringLiteral("CREATE TRIGGER %1_insert AFTER INSERT ON %2 WHEN new.%3 IS NOT NULL BEGIN\n%4END")
                                 .arg(name, table, needed, inserted)},
            TriggerStatement{name + QStringLiteral("_update"), table,
                             QStringLiteral("CREATE TRIGGER %1_update AFTER UPDATE OF %2 ON %3 BEGIN\n%4END")
                                 .arg(name, watched, table, updated)},
            TriggerStatement{name + QStringLiteral("_delete"), table,
                             QStringLiteral("CREATE TRIGGER %1_delete AFTER DELETE ON %2 WHEN old.%3 IS NOT NULL BEGIN\n%4END")
                                 .arg(name, table, needed, deleted)}};
}

// The triggers that keep stockmonth and stockyear, as the engine makes them: on SQLite
// three for each table (insert, update, delete), on a server one that runs
// the function above.
QList<TriggerStatement> stockTriggers(bool server)
{
    QList<TriggerStatement> out;
    for (const StockMove &m : stockMoves())
        out += rowTriggers(QStringLiteral("stockmonth"), QLatin1String(m.table), QLatin1String(m.watched), server,
                           QStringLiteral("pharma_stockmonth"), QStringLiteral("medname"),
                           stockUpserts(m, QStringLiteral("new"), {}, false, false, {}),
                           stockUpserts(m, QStringLiteral("old"), QStringLiteral("-"), false, true, {})
                               + stockUpserts(m, QStringLiteral("new"), {}, false, true, {}),
                           stockUpserts(m, QStringLiteral("old"), QStringLiteral("-"), false, false, {}));
    return out;
}

// How each kind of document makes up its day's sums: the table, the
// columns whose change moves them, and daysums' columns with the SUM each
// is (over the day's rows; server: as PostgreSQL spells the sale type's
// test, the reports' own).
struct DayShare {
    const char *table;
    const char *watched;
    QList<std::pair<const char *, QString>> sums;
};
QList<DayShare> dayShares(bool server)
{
    const QString sale = QStringLiteral("totamt - coalesce(discount, 0)");
    const QString cash = caseFreeIn(server, QStringLiteral("saltype"), {QStringLiteral("Cash")});
    return {
        {"salemain", "mtd, saltype, totamt, discount",
         {{"sales", QStringLiteral("sum(%1)").arg(sale)},
          {"cashsales", QStringLiteral("sum(CASE WHEN %1 THEN %2 END)").arg(cash, sale)},
          {"othersales", QStringLiteral("sum(CASE WHEN %1 THEN NULL ELSE %2 END)").arg(cash, sale)}}},
        {"saleretmain", "mtd, totamt, taxamt", {{"salereturns", QStringLiteral("sum(totamt + coalesce(taxamt, 0))")}}},
        {"receipt", "mtd, amount, discount",
         {{"receipts", QStringLiteral("sum(amount)")}, {"netreceipts", QStringLiteral("sum(amount - coalesce(discount, 0))")}}},
    };
}

// Every column of daysums after mtd, in order.
QStringList daySumColumns()
{
    QStringList out;
    for (const DayShare &share : dayShares(false))
        for (const auto &sum : share.sums)
            out << QLatin1String(sum.first);
    return out;
}

// The statements that sum the day `day` (an expression: new.mtd, old.mtd,
// line.mtd) again from the rows of one table into its row of daysums, and
// take the row away when none of its sums is left, each ended with ";\n".
// With a guard the day is summed only when the guard holds (a trigger on
// SQLite has no IF).
QString daySumStatements(const DayShare &share, const QString &day, const QString &guard, const QString &indent)
{
    QStringList columns, sums, sets;
    for (const auto &[column, sum] : share.sums) {
        columns << QLatin1String(column);
        sums << sum + QStringLiteral(" AS ") + QLatin1String(column);
        sets << QStringLiteral("%1 = excluded.%1").arg(QLatin1String(column));
    }
    QString select = QStringLiteral("SELECT %1 AS mtd, %2 FROM %3 WHERE mtd = %1")
                         .arg(day, sums.join(QStringLiteral(", ")), QLatin1String(share.table));
    if (!guard.isEmpty())
        select = QStringLiteral("SELECT * FROM (%1) AS d WHERE %2").arg(select, guard);
    return indent
           + QStringLiteral("INSERT INTO daysums (mtd, %1) %2 ON CONFLICT (mtd) DO UPDATE SET %3;\n")
                 .arg(columns.join(QStringLiteral(", ")), select, sets.join(QStringLiteral(", ")))
           + indent
           + QStringLiteral("DELETE FROM daysums WHERE mtd = %1 AND sales IS NULL AND salereturns IS NULL "
                            "AND receipts IS NULL;\n")
                 .arg(day);
}

// The server's one trigger function for the three tables: the day a row
// left and the day it is on are summed again (once when they are the same).
QString daySumsFunction()
{
    QString branches;
    for (const DayShare &share : dayShares(true))
        branches += QStringLiteral("    %1 TG_TABLE_NAME = '%2' THEN\n%3")
                        .arg(branches.isEmpty() ? QStringLiteral("IF") : QStringLiteral("ELSIF"), QLatin1String(share.table),
                             daySumStatements(share, QStringLiteral("line.mtd"), {}, QStringLiteral("      ")));
    return QStringLiteral("CREATE OR REPLACE FUNCTION pharma_daysums() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                          "DECLARE\n  line record;\n  way integer;\nBEGIN\n"
                          "  FOREACH way IN ARRAY ARRAY[-1, 1] LOOP\n"
                          "    IF way < 0 THEN\n      CONTINUE WHEN TG_OP = 'INSERT';\n"
                          "      CONTINUE WHEN TG_OP = 'UPDATE' AND OLD.mtd IS NOT DISTINCT FROM NEW.mtd;\n"
                          "      line := OLD;\n"
                          "    ELSE\n      CONTINUE WHEN TG_OP = 'DELETE';\n      line := NEW;\n    END IF;\n"
                          "    CONTINUE WHEN line.mtd IS NULL;\n%1    END IF;\n  END LOOP;\n  RETURN NULL;\nEND $$")
        .arg(branches);
}

// The triggers that keep daysums: on SQLite three for each table, on a
// server one that runs the function above. The program's writers take
// the database's write lock (one at a time), so a day summed again reads
// every row of the day that is there.
QList<TriggerStatement> daySumsTriggers(bool server)
{
    QList<TriggerStatement> out;
    for (const DayShare &share : dayShares(server)) {
        const auto sums = [&share](const char *day, const char *guard) {
            return daySumStatements(share, QLatin1String(day), QLatin1String(guard), {});
        };
        out += rowTriggers(QStringLiteral("daysums"), QLatin1String(share.table), QLatin1String(share.watched), server,
                           QStringLiteral("pharma_daysums"), QStringLiteral("mtd"), sums("new.mtd", ""),
                           sums("old.mtd", "old.mtd IS NOT NULL AND old.mtd IS NOT new.mtd")
                               + sums("new.mtd", "new.mtd IS NOT NULL"),
                           sums("old.mtd", ""));
    }
    return out;
}

// Every trigger of the kept sums: the stock's, then the days'.
QList<TriggerStatement> keptSumTriggers(bool server) { return stockTriggers(server) + daySumsTriggers(server); }

// A name as SQLite matches names: its ASCII letters in small letters, every
// other character as it is (SQLite folds no other letter: a Kelvin sign is
// no "k" to it).
QString foldedName(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

// What a statement of the schema creates: its type as sqlite_master names
// it ("table", "index", "view") and its name as spelled.
struct NamedObject {
    QString type;
    QString name;
    // "type name", the name folded as SQLite matches names.
    QString key() const { return type + QLatin1Char(' ') + foldedName(name); }
};

std::optional<NamedObject> createdObject(const QString &sql)
{
    // CREATE TABLE name / CREATE TABLE "name" / CREATE UNIQUE INDEX name / CREATE VIEW name
    static const QRegularExpression re(
        QStringLiteral("^CREATE (?:UNIQUE )?(TABLE|INDEX|VIEW) \"?([A-Za-z_][A-Za-z0-9_]*)\"?"));
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch())
        return std::nullopt;
    return NamedObject{m.captured(1).toLower(), m.captured(2)};
}

QStringList namesCreated(const QString &type, bool onServer = false)
{
    QStringList names;
    for (const QString &sql : engineStatements(onServer))
        if (const std::optional<NamedObject> o = createdObject(sql); o && o->type == type)
            names << o->name;
    return names;
}

// The words of 1 to 99 in the form the amount in words prints them:
// "One", "Nineteen", "Twenty", "Thirty Four".
QString wordsOf(int n)
{
    static const char *const units[] = {"",        "One",     "Two",       "Three",    "Four",
                                        "Five",    "Six",     "Seven",     "Eight",    "Nine",
                                        "Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                                        "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
    static const char *const tens[] = {"", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
    if (n < 20)
        return QString::fromLatin1(units[n]);
    QString w = QString::fromLatin1(tens[n / 10]);
    if (n % 10)
        w += QLatin1Char(' ') + QString::fromLatin1(units[n % 10]);
    return w;
}

} // namespace

namespace {
// PostgreSQL keeps the schema's version in a table of one row.
constexpr const char *kVersionTable = "pharmacy_schema";

void writeVersion(QSqlDatabase &d)
{
    if (isPostgres(d)) {
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kVersionTable)), {}, d);
        exec(QStringLiteral("INSERT INTO %1 (version) VALUES (%2)").arg(QLatin1String(kVersionTable)).arg(kSchemaVersion), {}, d);
    } else {
        exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion), {}, d);
    }
}
} // namespace

QList<QPair<QString, QString>> serverTableOptions()
{
    // The purchase lines' stock counters change with every sale line, and
    // each change leaves the line's old version behind (the lines with stock
    // have indexes over their counters): in the index of the lines with
    // stock, which the expiry grid reads, and as a page no longer known to
    // be all visible, so the grid's read visits the table. On the file a
    // change writes the line in place. The server's autovacuum clears them
    // after a fifth of the table by default: 20,000 changed lines of ten
    // years' 100,000, weeks of sales, while the expiry grid read through
    // ever more of them (twenty rounds of a busy day's sales made its read
    // 3-5 times slower). A hundredth keeps it to about a day's.
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("purgrid"), QStringLiteral("autovacuum_vacuum_scale_factor=0.01")},
    };
    return list;
}

QList<TriggerStatement> keptSumTriggerStatements(bool server) { return keptSumTriggers(server); }

QString stockMonthFunctionStatement() { return stockFunctionStatement(); }

QString daySumsFunctionStatement() { return daySumsFunction(); }

QString stockNameKey(const QSqlDatabase &d, const QString &name)
{
    return isPostgres(d) ? stockNameKeyOf(name + QStringLiteral("::text"), true) : stockNameKeyOf(name, false);
}

QString purchasedNamesSql(const QSqlDatabase &d)
{
    if (!isPostgres(d))
        return QStringLiteral("SELECT DISTINCT medname FROM purgrid WHERE medname IS NOT NULL ORDER BY medname");
    // The keys are never Null: the order names no place for them, so that
    // the key's own index gives it.
    return QStringLiteral("SELECT DISTINCT ON (namekey) medname FROM stockyear WHERE purlines > 0 "
                          "ORDER BY namekey NULLS LAST, yyyy NULLS LAST");
}

QStringList stockSummaryTables()
{
    QStringList out;
    for (const StockPeriod &p : kStockPeriods)
        out << QLatin1String(p.table);
    return out;
}

QString stockSumsOfLines(const QSqlDatabase &d, const QString &table)
{
    const auto period = std::find_if(std::begin(kStockPeriods), std::end(kStockPeriods),
                                     [&table](const StockPeriod &p) { return table == QLatin1String(p.table); });
    if (period == std::end(kStockPeriods))
        throw DbError(QStringLiteral("no table %1 of the stock's periods").arg(table));
    const QString column = QLatin1String(period->column);
    // Each table summed by its own name's text and period first (cheap on a
    // server, where the key is then worked out once for each distinct
    // text), then by the key.
    QStringList parts;
    const QStringList sums = {QStringLiteral("purlines"), QStringLiteral("bought"), QStringLiteral("purreturned"),
                              QStringLiteral("sold"), QStringLiteral("salereturned")};
    for (const StockMove &m : stockMoves()) {
        QStringList columns;
        for (const QString &sum : sums) {
            QString share = QStringLiteral("0");
            for (const auto &[c, value] : m.shares)
                if (sum == QLatin1String(c))
                    share = QStringLiteral("sum(%1)").arg(QString::fromLatin1(value).replace(QLatin1String("l."), QString()));
            columns << share + QStringLiteral(" AS ") + sum;
        }
        const QString name = isPostgres(d) ? QStringLiteral("medname::text") : QStringLiteral("medname");
        parts << QStringLiteral("SELECT %1 AS medname, %2 AS %3, %4 FROM %5 WHERE medname IS NOT NULL GROUP BY %1, %2")
                     .arg(name, periodOf(*period, QStringLiteral("mtd")), column, columns.join(QStringLiteral(", ")),
                          QLatin1String(m.table));
    }
    // The spelling of a period is one of its purchase lines' (any line's in
    // a period without one).
    return QStringLiteral("SELECT %1 AS namekey, coalesce(max(CASE WHEN purlines > 0 THEN medname END), max(medname)) AS medname, "
                          "%3, sum(purlines) AS purlines, sum(bought) AS bought, sum(purreturned) AS purreturned, "
                          "sum(sold) AS sold, sum(salereturned) AS salereturned FROM (%2) AS x GROUP BY %1, %3")
        .arg(stockNameKeyOf(QStringLiteral("medname"), isPostgres(d)), parts.join(QStringLiteral(" UNION ALL ")), column);
}

void fillStockMonths(const QSqlDatabase &d)
{
    for (const StockPeriod &p : kStockPeriods)
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(p.table)), {}, d);
    // The months from the lines, the years from the months (a year is
    // yyyymm / 100, 9999 for the month of the lines without a date).
    const QStringList fills = {
        QStringLiteral("INSERT INTO stockmonth (namekey, medname, yearmonth, purlines, bought, purreturned, sold, salereturned) ")
            + stockSumsOfLines(d, QStringLiteral("stockmonth")),
        QStringLiteral("INSERT INTO stockyear (namekey, medname, yyyy, purlines, bought, purreturned, sold, salereturned) "
                       "SELECT namekey, coalesce(max(CASE WHEN purlines > 0 THEN medname END), max(medname)), yearmonth / 100, "
                       "sum(purlines), sum(bought), sum(purreturned), sum(sold), sum(salereturned) FROM stockmonth "
                       "GROUP BY namekey, yearmonth / 100")};
    for (const QString &sql : fills) {
        QSqlQuery q(d);
        if (!q.exec(sql))
            throw DbError(q.lastError(), d);
    }
}

QString daySumsOfRows(const QSqlDatabase &d)
{
    const bool server = isPostgres(d);
    const QStringList columns = daySumColumns();
    QStringList parts;
    for (const DayShare &share : dayShares(server)) {
        QStringList values;
        for (const QString &c : columns) {
            QString value = server ? QStringLiteral("CAST(NULL AS double precision)") : QStringLiteral("NULL");
            for (const auto &[column, sum] : share.sums)
                if (c == QLatin1String(column))
                    value = sum;
            values << value + QStringLiteral(" AS ") + c;
        }
        parts << QStringLiteral("SELECT mtd, %1 FROM %2 WHERE mtd IS NOT NULL GROUP BY mtd")
                     .arg(values.join(QStringLiteral(", ")), QLatin1String(share.table));
    }
    // Each column comes from one table: its sum over the branches is that
    // table's figure as it stands.
    QStringList sums;
    for (const QString &c : columns)
        sums << QStringLiteral("sum(%1) AS %1").arg(c);
    return QStringLiteral("SELECT mtd, %1 FROM (%2) AS x GROUP BY mtd "
                          "HAVING sum(sales) IS NOT NULL OR sum(salereturns) IS NOT NULL OR sum(receipts) IS NOT NULL")
        .arg(sums.join(QStringLiteral(", ")), parts.join(QStringLiteral(" UNION ALL ")));
}

QStringList daySumsColumns() { return daySumColumns(); }

void fillDaySums(const QSqlDatabase &d)
{
    exec(QStringLiteral("DELETE FROM daysums"), {}, d);
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("INSERT INTO daysums (mtd, %1) ").arg(daySumColumns().join(QStringLiteral(", ")))
                + daySumsOfRows(d)))
        throw DbError(q.lastError(), d);
}

QStringList serverSchemaStatements()
{
    // The functions the translated statements call; their bodies are
    // PostgreSQL's own SQL and go as they stand.
    QStringList out = postgresSupportStatements();
    out << toPostgres(QStringLiteral("CREATE TABLE %1 (version INTEGER NOT NULL)").arg(QLatin1String(kVersionTable)));
    for (const QString &sql : statements() + serverStatements())
        out << toPostgres(sql);
    for (const auto &[table, options] : serverTableOptions())
        out << serverOptionsStatement(table, options);
    for (const TriggerStatement &t : keptSumTriggers(true))
        out << t.sql;
    return out;
}

void createSchema(QSqlDatabase &d)
{
    Transaction tx(d);
    if (isPostgres(d)) {
        for (const QString &sql : serverSchemaStatements()) {
            QSqlQuery q(d);
            if (!q.exec(sql))
                throw DbError(q.lastError(), d);
        }
    } else {
        for (const QString &sql : engineStatements(false))
            exec(sql, {}, d);
        for (const TriggerStatement &t : keptSumTriggers(false))
            exec(t.sql, {}, d);
    }
    writeVersion(d);
    tx.commit();
    if (isPostgres(d))
        createScratchCopies(d);
}

void seedReferenceData(QSqlDatabase &d)
{
    Transaction tx(d);
    exec(QStringLiteral("DELETE FROM figtoword"), {}, d);
    const QString insert = QStringLiteral("INSERT INTO figtoword (fig, wrd) VALUES (?, ?)");
    // The rupee figures are looked up without a leading zero ("5", "34").
    for (int n = 1; n <= 99; ++n)
        exec(insert, {QString::number(n), wordsOf(n)}, d);
    // The paise are looked up by their two characters; "10".."99" are the
    // same keys as above, so only "01".."09" are added. "00" is never looked
    // up: an amount without paise ends in "Only".
    for (int n = 1; n <= 9; ++n)
        exec(insert, {QStringLiteral("0%1").arg(n), wordsOf(n)}, d);
    tx.commit();
}

void createScratchCopies(QSqlDatabase &d)
{
    // The same statements as the file's tables, so the copies keep their
    // columns, collations and defaults (temp1's n columns default to 0).
    const QRegularExpression re(QStringLiteral("^CREATE TABLE (\"temp\"|temp1) "));
    // On a server their COMMITs do not wait for the server's log to reach
    // the disk: the session's own tables go with the session, and each
    // waited for a flush of its catalog rows.
    const bool server = isPostgres(d);
    if (QSqlQuery q(d); server && !q.exec(QStringLiteral("SET synchronous_commit = off")))
        throw DbError(q.lastError(), d);
    auto back = qScopeGuard([&d, server] {
        if (server) {
            QSqlQuery q(d);
            q.exec(QStringLiteral("RESET synchronous_commit"));
        }
    });
    // Which of them the session has yet to make: those made here hold no
    // rows, which the data layer is told (a table known to hold few rows
    // is emptied without new files for it).
    const QStringList &scratch = scratchTables();
    QStringList made;
    if (server) {
        QStringList missing;
        for (const QString &table : scratch)
            missing << QStringLiteral("to_regclass('pg_temp.%1') IS NULL").arg(table);
        QSqlQuery q(d);
        if (q.exec(QStringLiteral("SELECT ") + missing.join(QStringLiteral(", "))) && q.next())
            for (int i = 0; i < scratch.size(); ++i)
                if (q.value(i).toBool())
                    made << scratch.at(i);
    }
    for (const QString &sql : statements()) {
        if (!re.match(sql).hasMatch())
            continue;
        QString copy = sql;
        copy.replace(0, int(qstrlen("CREATE TABLE")), QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS"));
        // PostgreSQL has no rowid: the copies number their rows in the order
        // they were added, as SQLite's do.
        if (server)
            copy.insert(copy.lastIndexOf(QLatin1Char(')')), QStringLiteral(",\n    rowid bigserial\n"));
        exec(copy, {}, d);
    }
    // The expiry statements' days, made here rather than by the session's
    // first expiry statement (on a server, a table and its key).
    exec(expiryDaysStatement(), {}, d);
    for (const QString &table : made)
        noteScratchTableMade(d, table);
}

QString expiryDaysStatement()
{
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS expiry_days (expiry TEXT PRIMARY KEY, days INTEGER)");
}

QStringList serverSessionPreparation()
{
    QStringList out;
    // Each table whose rows a save writes and a trigger sums, with its
    // indexes and triggers: EXPLAIN only plans the insert and opens what
    // it would write to.
    QStringList written;
    for (const StockMove &m : stockMoves())
        written << QLatin1String(m.table);
    for (const DayShare &share : dayShares(true))
        written << QLatin1String(share.table);
    for (const QString &table : written)
        out << QStringLiteral("EXPLAIN INSERT INTO %1 DEFAULT VALUES").arg(table);
    // The other tables a save writes rows to: the invoice series' counters,
    // the headers of bills and of returns to suppliers, the vouchers', a
    // bill's copy for its print, a customer added at the counter, the petty
    // cash book, a medicine order, and the log of a document removed.
    for (const char *table : {"tblSeriesA", "tblSeriesB", "tblSeriesC", "purmain", "purchretmain", "payments",
                              "bankmast", "pettyexp", "purep", "customer", "petty_expenses", "tblMedicineOrder",
                              "deldet"})
        out << QStringLiteral("EXPLAIN INSERT INTO %1 DEFAULT VALUES").arg(QLatin1String(table));
    // The trigger functions' own statements, planned as the functions
    // plan them: the line is a row of its table that holds nothing, the
    // day one that no row has.
    for (const StockMove &m : stockMoves())
        for (const StockPeriod &p : kStockPeriods)
            out << QStringLiteral("EXPLAIN ")
                       + stockUpsert(p, m, QStringLiteral("(NULL::%1)").arg(QLatin1String(m.table)),
                                     QStringLiteral("1 * "), true, false);
    for (const DayShare &share : dayShares(true))
        for (const QString &sql : daySumStatements(share, QStringLiteral("0"), {}, {}).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << QStringLiteral("EXPLAIN ") + sql.chopped(1);
    // The end of each index a new row goes to the end of (the newest day,
    // the newest line), read once: its pages are in the shared buffers but
    // new to the session. Each of these tables has an index that begins
    // with mtd, and each line table its key id: one index page per level.
    QStringList ends;
    for (const QString &table : written)
        ends << QStringLiteral("(SELECT max(mtd) FROM %1)").arg(table);
    for (const StockMove &m : stockMoves())
        ends << QStringLiteral("(SELECT max(id) FROM %1)").arg(QLatin1String(m.table));
    ends << QStringLiteral("(SELECT max(mtd) FROM daysums)");
    // The numbers a save takes: the largest of each kind of document.
    for (const auto &[column, table] : std::initializer_list<std::pair<const char *, const char *>>{
             {"invno", "salemain"}, {"fldid", "tblSeriesA"}, {"fldid", "tblSeriesB"}, {"fldid", "tblSeriesC"},
             {"billno", "purmain"}, {"retno", "saleretmain"}, {"retno", "purchretmain"}, {"voucherno", "receipt"},
             {"voucherno", "payments"}, {"sno", "bankmast"}, {"sno", "pettyexp"}, {"cusid", "customer"}})
        ends << QStringLiteral("(SELECT max(%1) FROM %2)").arg(QLatin1String(column), QLatin1String(table));
    out << QStringLiteral("SELECT ") + ends.join(QStringLiteral(", "));
    return out;
}

QString schemaFingerprint()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString &sql : statements() + serverStatements() + fileStatements())
        h.addData(sql.toUtf8());
    for (const auto &[table, options] : serverTableOptions())
        h.addData(serverOptionsStatement(table, options).toUtf8());
    for (const bool server : {false, true})
        for (const TriggerStatement &t : keptSumTriggers(server))
            h.addData(t.sql.toUtf8());
    h.addData(stockFunctionStatement().toUtf8());
    h.addData(daySumsFunction().toUtf8());
    return QString::fromLatin1(h.result().toHex().left(12));
}

QStringList tableNames() { return namesCreated(QStringLiteral("table")); }

QStringList tablesAddedByUpgrade() { return stockSummaryTables() << QStringLiteral("daysums"); }

QStringList viewNames() { return namesCreated(QStringLiteral("view")); }

QStringList indexNames() { return namesCreated(QStringLiteral("index"), true); }

QString versionTableName() { return QString::fromLatin1(kVersionTable); }

QStringList supportFunctionNames()
{
    const QRegularExpression re(QStringLiteral("FUNCTION\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*\\("));
    QStringList names;
    for (const QString &sql : postgresSupportStatements())
        if (const QRegularExpressionMatch m = re.match(sql); m.hasMatch() && !names.contains(m.captured(1).toLower()))
            names << m.captured(1).toLower();
    return names;
}

QStringList objectsInServerSchema(const QSqlDatabase &d)
{
    const QString extensionMember =
        QStringLiteral("EXISTS (SELECT 1 FROM pg_depend x WHERE x.classid = %1::regclass AND x.objid = %2 "
                       "AND x.deptype = 'e')");
    const QString sql =
        QStringLiteral("SELECT CASE c.relkind WHEN 'v' THEN 'view' WHEN 'm' THEN 'materialized view' "
                       "WHEN 'S' THEN 'sequence' WHEN 'f' THEN 'foreign table' ELSE 'table' END, c.relname "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v', 'm', 'S', 'f') "
                       "AND NOT %1 "
                       "UNION ALL "
                       "SELECT 'function', p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = current_schema() AND NOT %2 "
                       "AND NOT (p.proname = ANY (string_to_array(?, ','))) "
                       "UNION ALL "
                       "SELECT 'type', t.typname FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
                       "WHERE n.nspname = current_schema() AND t.typtype IN ('d', 'e', 'r', 'm') AND NOT %3 "
                       "ORDER BY 1, 2")
            .arg(extensionMember.arg(QStringLiteral("'pg_class'"), QStringLiteral("c.oid")),
                 extensionMember.arg(QStringLiteral("'pg_proc'"), QStringLiteral("p.oid")),
                 extensionMember.arg(QStringLiteral("'pg_type'"), QStringLiteral("t.oid")));
    QStringList found;
    QSqlQuery q(d);
    q.prepare(sql);
    q.addBindValue(supportFunctionNames().join(QLatin1Char(',')));
    if (!q.exec())
        throw DbError(q.lastError(), d);
    while (q.next())
        found << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    return found;
}

// ---------------------------------------------------------------------------
// Files made by earlier versions
// ---------------------------------------------------------------------------

namespace {

// What files made before version 5 hold beyond today's schema, as those
// versions made it: the tables and indexes that the report tree once read.
// Bringing such a file up to date keeps them (nothing reads them any more).
const QStringList &retiredStatements()
{
    static const QStringList list = {
        QStringLiteral(R"(CREATE TABLE cshsalemain (
    slipno INTEGER,
    cusname TEXT COLLATE NOCASE,
    saledate TEXT COLLATE NOCASE,
    netamt REAL,
    roundoff REAL,
    grdamt REAL,
    mtd INTEGER
))"),
        QStringLiteral(R"(CREATE TABLE cshsalegrid (
    slipno TEXT COLLATE NOCASE,
    prodname TEXT COLLATE NOCASE,
    batch TEXT COLLATE NOCASE,
    rate REAL,
    qty REAL,
    amount REAL,
    mtd INTEGER
))"),
        QStringLiteral(R"(CREATE TABLE cshsalret (
    prodname TEXT COLLATE NOCASE,
    batch TEXT COLLATE NOCASE,
    rqty REAL,
    rate REAL,
    mtd INTEGER
))"),
        QStringLiteral(R"(CREATE TABLE salret (
    prodname TEXT COLLATE NOCASE,
    batch TEXT COLLATE NOCASE,
    rqty REAL,
    rate REAL,
    mtd INTEGER
))"),
        QStringLiteral(R"(CREATE TABLE purret (
    prodname TEXT COLLATE NOCASE,
    batch TEXT COLLATE NOCASE,
    rqty REAL,
    mtd INTEGER
))"),
        QStringLiteral("CREATE INDEX ix_purgrid_prodname ON purgrid (prodname, batch) WHERE prodname IS NOT NULL"),
        QStringLiteral("CREATE INDEX ix_purgrid_slipno ON purgrid (slipno) WHERE slipno IS NOT NULL"),
        QStringLiteral("CREATE INDEX ix_purmain_slipno ON purmain (slipno) WHERE slipno IS NOT NULL"),
        QStringLiteral("CREATE INDEX ix_salegrid_prodname ON salegrid (prodname, batch) WHERE prodname IS NOT NULL"),
        QStringLiteral("CREATE INDEX ix_salegrid_slipno ON salegrid (slipno) WHERE slipno IS NOT NULL"),
        QStringLiteral("CREATE INDEX ix_salemain_slipno ON salemain (slipno) WHERE slipno IS NOT NULL"),
        QStringLiteral("CREATE INDEX ix_cshsalemain_slipno ON cshsalemain (slipno)"),
        QStringLiteral("CREATE INDEX ix_cshsalemain_mtd ON cshsalemain (mtd)"),
        QStringLiteral("CREATE INDEX ix_cshsalegrid_prodname ON cshsalegrid (prodname, batch)"),
        QStringLiteral("CREATE INDEX ix_cshsalegrid_slipno ON cshsalegrid (slipno)"),
        QStringLiteral("CREATE INDEX ix_cshsalret_prodname ON cshsalret (prodname, batch)"),
        QStringLiteral("CREATE INDEX ix_cshsalret_mtd ON cshsalret (mtd)"),
        QStringLiteral("CREATE INDEX ix_salret_prodname ON salret (prodname, batch)"),
        QStringLiteral("CREATE INDEX ix_salret_mtd ON salret (mtd)"),
        QStringLiteral("CREATE INDEX ix_purret_prodname ON purret (prodname, batch)"),
    };
    return list;
}

// The columns that tables of files made before version 5 hold beyond
// today's, each as those versions defined it.
struct RetiredColumn {
    const char *table;
    const char *definition;
};
const RetiredColumn kRetiredColumns[] = {
    {"product", "prodname TEXT COLLATE NOCASE"},
    {"customer", "\"name\" TEXT COLLATE NOCASE"},
    {"customer", "\"type\" TEXT COLLATE NOCASE"},
    {"customer", "clbal REAL"},
    {"customer", "licno TEXT COLLATE NOCASE"},
    {"customer", "cstno TEXT COLLATE NOCASE"},
    {"customer", "kstno TEXT COLLATE NOCASE"},
    {"supplier", "clbal REAL"},
    {"purmain", "slipno TEXT COLLATE NOCASE"},
    {"purmain", "netamt REAL"},
    {"purmain", "roundoff REAL"},
    {"purmain", "grdamt REAL"},
    {"purgrid", "prodname TEXT COLLATE NOCASE"},
    {"purgrid", "slipno TEXT COLLATE NOCASE"},
    {"purgrid", "rprc REAL"},
    {"salemain", "slipno INTEGER"},
    {"salemain", "netamt REAL"},
    {"salemain", "roundoff REAL"},
    {"salemain", "grdamt REAL"},
    {"salemain", "\"type\" TEXT COLLATE NOCASE"},
    {"salegrid", "prodname TEXT COLLATE NOCASE"},
    {"salegrid", "slipno TEXT COLLATE NOCASE"},
};

void addColumn(QSqlDatabase &d, const QString &table, const QString &column, const QString &declaration)
{
    const bool present =
        isPostgres(d) ? exists(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
                                              "AND table_name = lower(?) AND column_name = lower(?)"),
                               {table, column}, d)
                      : exists(QStringLiteral("SELECT 1 FROM pragma_table_info(?, 'main') WHERE name = ? COLLATE NOCASE"),
                               {table, column}, d);
    if (present)
        return;
    if (isPostgres(d)) {
        exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, declaration), {}, d);
        return;
    }
    exec(QStringLiteral("ALTER TABLE main.%1 ADD COLUMN %2 %3").arg(table, column, declaration), {}, d);
}

// Makes every object of the given types ("table", "index", "view") that the
// schema has and the file lacks, as a new file has it.
void createMissing(QSqlDatabase &d, const QStringList &types)
{
    for (const QString &sql : engineStatements(isPostgres(d))) {
        const std::optional<NamedObject> o = createdObject(sql);
        if (!o || !types.contains(o->type))
            continue;
        const bool present =
            isPostgres(d) ? exists(QStringLiteral("SELECT 1 WHERE to_regclass(lower(?)) IS NOT NULL"), {o->name}, d)
                          : exists(QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = ? AND name = ? COLLATE NOCASE"),
                                   {o->type, o->name}, d);
        if (!present)
            exec(sql, {}, d);
    }
}

// Makes every trigger of the list that the database lacks (all the
// schema's by default).
void createMissingTriggers(QSqlDatabase &d, std::optional<QList<TriggerStatement>> triggers = std::nullopt)
{
    const bool server = isPostgres(d);
    for (const TriggerStatement &t : triggers ? *triggers : keptSumTriggers(server)) {
        const bool present =
            server ? exists(QStringLiteral("SELECT 1 FROM pg_trigger WHERE tgname = ? AND tgrelid = to_regclass(?)"),
                            {t.name, t.table}, d)
                   : exists(QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'trigger' AND name = ? COLLATE NOCASE"),
                            {t.name}, d);
        if (!present)
            exec(t.sql, {}, d);
    }
}

// What a version changed beyond adding tables, indexes and views (which
// the upgrade makes for every version at once). A file that kept no version
// may hold any of the earlier schemas, so a step does only what the file
// still lacks.
struct UpgradeStep {
    int version;
    void (*apply)(QSqlDatabase &d);
};

// Gives each sales return line that names none the invoice line it
// returns, once, as the returns drew on the lines: in the order of the
// returns, the first line of its invoice of its medicine and batch with
// units left, of its VAT and rate first, then of its VAT, then any (the
// first of them when none has units left).
void assignSaleLines(QSqlDatabase &d)
{
    struct Sold {
        qint64 id = 0;
        QString key;
        double vat = 0, rate = 0, left = 0;
    };
    const auto keyOf = [](const QVariant &medcode, const QVariant &batch) {
        return medcode.toString().trimmed().toUpper() + QChar(0x1f) + batch.toString().trimmed().toUpper();
    };
    const auto same = [](double a, double b) { return std::fabs(a - b) < 1e-9; };
    QHash<qint64, QList<Sold>> invoices;
    QList<std::pair<qint64, qint64>> given; // return line, invoice line
    QSqlQuery q = exec(QStringLiteral("SELECT g.id, h.invno, g.medcode, g.batch, coalesce(g.rqty, 0), "
                                      "coalesce(g.\"others\", 0), coalesce(g.srate, 0) FROM saleretgrid g "
                                      "JOIN salemain h ON h.seriesno = g.billno WHERE g.saleline IS NULL "
                                      "ORDER BY g.retno, g.id"),
                       {}, d);
    while (q.next()) {
        const qint64 invno = q.value(1).toLongLong();
        auto it = invoices.find(invno);
        if (it == invoices.end()) {
            QList<Sold> lines;
            QSqlQuery l = exec(QStringLiteral("SELECT id, medcode, batch, coalesce(qty, 0), coalesce(\"others\", 0), "
                                              "coalesce(rate, 0) FROM salegrid WHERE invno = ? ORDER BY id"),
                               {invno}, d);
            while (l.next())
                lines.append({l.value(0).toLongLong(), keyOf(l.value(1), l.value(2)), l.value(4).toDouble(),
                              l.value(5).toDouble(), l.value(3).toDouble()});
            it = invoices.insert(invno, lines);
        }
        const QString key = keyOf(q.value(2), q.value(3));
        const double qty = q.value(4).toDouble(), vat = q.value(5).toDouble(), rate = q.value(6).toDouble();
        int chosen = -1, first = -1;
        for (int level = 0; level < 3 && chosen < 0; ++level)
            for (int i = 0; i < it->size() && chosen < 0; ++i) {
                const Sold &s = it->at(i);
                const bool here = s.key == key && (level == 0   ? same(s.vat, vat) && same(s.rate, rate)
                                                   : level == 1 ? same(s.vat, vat) && !same(s.rate, rate)
                                                                : !same(s.vat, vat));
                if (!here)
                    continue;
                if (first < 0)
                    first = i;
                if (s.left > 1e-9)
                    chosen = i;
            }
        if (chosen < 0)
            chosen = first;
        if (chosen < 0)
            continue;
        (*it)[chosen].left -= qty;
        given.append({q.value(0).toLongLong(), it->at(chosen).id});
    }
    for (const auto &[line, sold] : given)
        exec(QStringLiteral("UPDATE saleretgrid SET saleline = ? WHERE id = ?"), {sold, line}, d);
}

// On a server, makes the function a kept sum's triggers run (its body is
// PostgreSQL's own and goes as it stands).
void makeServerFunction(QSqlDatabase &d, const QString &sql)
{
    if (!isPostgres(d))
        return;
    QSqlQuery q(d);
    if (!q.exec(sql))
        throw DbError(q.lastError(), d);
}

const UpgradeStep kUpgradeSteps[] = {
    // 2: the public invoice number became unique; its plain index goes.
    {2,
     [](QSqlDatabase &d) {
         exec(isPostgres(d) ? QStringLiteral("DROP INDEX IF EXISTS ix_salemain_seriesno")
                            : QStringLiteral("DROP INDEX IF EXISTS main.ix_salemain_seriesno"),
              {}, d);
     }},
    // 3: a bill remembers the window that stored it. Bills stored before
    // keep an empty billform, which reads as the bill with excise.
    {3,
     [](QSqlDatabase &d) {
         addColumn(d, QStringLiteral("purmain"), QStringLiteral("billform"), QStringLiteral("TEXT COLLATE NOCASE"));
     }},
    // 6: each name's movement per month and per year, filled from the
    // lines before its triggers are made (after the indexes).
    {6,
     [](QSqlDatabase &d) {
         makeServerFunction(d, stockFunctionStatement());
         fillStockMonths(d);
     }},
    // 7: a server's tables get their storage options (its own indexes come
    // with the rest).
    {7,
     [](QSqlDatabase &d) {
         if (isPostgres(d))
             for (const auto &[table, options] : serverTableOptions())
                 exec(serverOptionsStatement(table, options), {}, d);
     }},
    // 8: the indexes a customer's dues read give way to wider ones that
    // carry what the dues sum. A server plans by the statistics of its
    // folded indexes' expressions, which only an ANALYZE gathers (without
    // them it read each folded index whole): the tables are analyzed once
    // the indexes are there.
    {8,
     [](QSqlDatabase &d) {
         for (const char *index : {"ix_salemain_cusname", "ix_salegrid_sinvno", "ix_saleretgrid_billno", "ix_receipt_invno"})
             exec(QString::fromLatin1(isPostgres(d) ? "DROP INDEX IF EXISTS %1" : "DROP INDEX IF EXISTS main.%1")
                      .arg(QLatin1String(index)),
                  {}, d);
         if (isPostgres(d)) {
             createMissing(d, {QStringLiteral("index")});
             exec(QStringLiteral("ANALYZE salegrid, saleretgrid, receipt"), {}, d);
         }
     }},
    // 9: each sales return line stores the invoice line it returns; the
    // lines stored before are given theirs once.
    {9,
     [](QSqlDatabase &d) {
         addColumn(d, QStringLiteral("saleretgrid"), QStringLiteral("saleline"),
                   isPostgres(d) ? QStringLiteral("bigint") : QStringLiteral("INTEGER"));
         assignSaleLines(d);
     }},
    // 10 adds only indexes of the server's own, and 13 one of the file's
    // own, made as every upgrade makes the indexes it misses.
    // 11: the date indexes of the invoices and receipts give way to wider
    // ones that carry what their sums by date read.
    {11,
     [](QSqlDatabase &d) {
         for (const char *index : {"ix_salemain_mtd", "ix_receipt_mtd"})
             exec(QString::fromLatin1(isPostgres(d) ? "DROP INDEX IF EXISTS %1" : "DROP INDEX IF EXISTS main.%1")
                      .arg(QLatin1String(index)),
                  {}, d);
     }},
    // 14: each day's sums of the sales, sales returns and receipts,
    // filled from the rows before their triggers are made; a server's
    // indexes of the customers' listing and the payments' statement are
    // made again on the names as the reports sort them (they held the
    // names as citext folds them), and the purchase lines' index in the
    // stock statement's order comes with the rest.
    {14,
     [](QSqlDatabase &d) {
         makeServerFunction(d, daySumsFunction());
         fillDaySums(d);
         if (isPostgres(d))
             for (const char *index : {"ix_customer_listing", "ix_payments_listing"})
                 exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index)), {}, d);
     }},
    // 15: the sale lines' index by name and day goes: the one by name, day
    // and quantity serves every reading it served, and each sale line
    // written kept both up to date (a server's Restore built both).
    {15,
     [](QSqlDatabase &d) {
         exec(isPostgres(d) ? QStringLiteral("DROP INDEX IF EXISTS ix_salegrid_medname_mtd")
                            : QStringLiteral("DROP INDEX IF EXISTS main.ix_salegrid_medname_mtd"),
              {}, d);
     }},
    // 16: a server's index of the invoices by number and of the sale lines
    // by purchase line give way to ones that carry what the stock statement
    // reads of them (made again with the rest of the missing indexes, in
    // this step's transaction). A file keeps its own.
    {16,
     [](QSqlDatabase &d) {
         if (isPostgres(d))
             for (const char *index : {"ux_salemain_invno", "ix_salegrid_medcode_batch"})
                 exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index)), {}, d);
     }},
};

} // namespace

DbError newerFileError(const QString &path, int version)
{
    return DbError(QStringLiteral("The database file %1 was made by a newer version of the program (schema version "
                                  "%2; this program knows up to %3). Please use the newer program; the file has been "
                                  "left as it is.")
                       .arg(QDir::toNativeSeparators(path))
                       .arg(version)
                       .arg(kSchemaVersion));
}

namespace {

// The columns of the system's tables that the program makes (today's, and
// those of earlier versions), as "table.column" the way the server names
// them, for "= ANY (string_to_array(?, ','))"; and the same for the
// program's indexes. A column or index the server's administrator added to
// one of the tables is not among them.
QString ownColumnList();
QString ownIndexList();

// What the text columns below have in common: a column that the program
// made on one of the system's tables in the database's schema (never a
// session's scratch copy of the same name in pg_temp) that still sorts in
// the database's locale.
const char *const kLocaleSortedColumn =
    "c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r' "
    "AND c.relname || '.' || a.attname = ANY (string_to_array(?, ',')) AND a.attnum > 0 AND NOT a.attisdropped "
    "AND t.typname IN ('citext', 'text') AND a.attcollation <> 'pg_catalog.\"C\"'::regcollation";

// The text columns of the system's tables on a server that still sort in
// the database's locale (made before they sorted by their characters'
// codes), as "ALTER TABLE" statements that set the order of the file, one
// per table, each naming its table with the schema that holds it; empty
// when there is none.
QStringList localeSortedText(QSqlDatabase &d)
{
    QSqlQuery q = exec(QStringLiteral("SELECT format('%I.%I', current_schema(), c.relname), a.attname, t.typname "
                                      "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                      "JOIN pg_type t ON t.oid = a.atttypid WHERE %1 ORDER BY 1, a.attnum")
                           .arg(QLatin1String(kLocaleSortedColumn)),
                       {ownColumnList()}, d);
    QMap<QString, QStringList> columns;
    while (q.next())
        columns[q.value(0).toString()] << QStringLiteral("ALTER COLUMN \"%1\" TYPE %2 COLLATE \"C\"")
                                              .arg(q.value(1).toString(), q.value(2).toString());
    QStringList statements;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        statements << QStringLiteral("ALTER TABLE %1 %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
    return statements;
}

// The views that are not the system's (an administrator's, in any schema)
// and read one of the columns above or one of the system's views: the
// server changes no column a view reads, and the system's views are made
// again around the change. Each as "schema.view".
QStringList viewsInTheWay(QSqlDatabase &d)
{
    QStringList ours = viewNames();
    for (QString &v : ours)
        v = v.toLower();
    QSqlQuery q = exec(
        QStringLiteral("SELECT DISTINCT format('%I.%I', vn.nspname, v.relname) FROM pg_depend dep "
                       "JOIN pg_rewrite r ON r.oid = dep.objid JOIN pg_class v ON v.oid = r.ev_class "
                       "JOIN pg_namespace vn ON vn.oid = v.relnamespace JOIN pg_class c ON c.oid = dep.refobjid "
                       "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = dep.refobjsubid "
                       "LEFT JOIN pg_type t ON t.oid = a.atttypid "
                       "WHERE dep.classid = 'pg_rewrite'::regclass AND dep.refclassid = 'pg_class'::regclass "
                       "AND v.oid <> c.oid "
                       "AND NOT (v.relnamespace = current_schema()::regnamespace "
                       "AND v.relname = ANY (string_to_array(?, ','))) "
                       "AND ((%1) OR (c.relnamespace = current_schema()::regnamespace AND c.relkind = 'v' "
                       "AND c.relname = ANY (string_to_array(?, ',')))) ORDER BY 1")
            .arg(QLatin1String(kLocaleSortedColumn)),
        {ours.join(QLatin1Char(',')), ownColumnList(), ours.join(QLatin1Char(','))}, d);
    QStringList views;
    while (q.next())
        views << q.value(0).toString();
    return views;
}

// The names of the server's triggers of the system, as an SQL array's
// items ('a', 'b').
QString ownTriggerNames()
{
    QStringList names;
    for (const TriggerStatement &t : keptSumTriggers(true))
        names << QLatin1Char('\'') + t.name + QLatin1Char('\'');
    return names.join(QStringLiteral(", "));
}

// What else reads one of the columns above and is not the system's: a
// policy, a function with a body of standard SQL (BEGIN ATOMIC), a
// trigger (its WHEN clause, the columns it watches), a default or
// generated column, an index or a constraint (the system's own are its
// indexes, primary keys and triggers). The
// server changes no column one of the first kinds reads, and makes the
// others again with the column in the new order. Each as the server
// describes it ("policy p on table supplier").
QStringList othersInTheWay(QSqlDatabase &d)
{
    QSqlQuery q = exec(
        QStringLiteral("SELECT DISTINCT pg_describe_object(dep.classid, dep.objid, 0) FROM pg_depend dep "
                       "JOIN pg_class c ON c.oid = dep.refobjid "
                       "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = dep.refobjsubid "
                       "JOIN pg_type t ON t.oid = a.atttypid "
                       "WHERE dep.refclassid = 'pg_class'::regclass AND (dep.classid IN ('pg_policy'::regclass, "
                       "'pg_proc'::regclass, 'pg_trigger'::regclass, 'pg_attrdef'::regclass) "
                       "OR (dep.classid = 'pg_class'::regclass AND EXISTS (SELECT 1 FROM pg_class i "
                       "WHERE i.oid = dep.objid AND i.relkind = 'i' AND NOT (i.relnamespace = c.relnamespace "
                       "AND i.relname = ANY (string_to_array(?, ','))))) "
                       "OR (dep.classid = 'pg_constraint'::regclass AND NOT EXISTS (SELECT 1 FROM pg_constraint k "
                       "WHERE k.oid = dep.objid AND k.contype = 'p' AND k.conrelid = c.oid "
                       "AND k.conname = c.relname || '_pkey'))) AND (%1) "
                       "AND NOT (dep.classid = 'pg_trigger'::regclass AND EXISTS (SELECT 1 FROM pg_trigger g "
                       "WHERE g.oid = dep.objid AND g.tgrelid = c.oid AND g.tgname = ANY (ARRAY[%2]))) ORDER BY 1")
            .arg(QLatin1String(kLocaleSortedColumn), ownTriggerNames()),
        {ownIndexList(), ownColumnList()}, d);
    QStringList others;
    while (q.next())
        others << q.value(0).toString();
    return others;
}

// A server database made before the text columns sorted as on the file
// (in the database's locale, which skips blanks and punctuation) is given
// the file's order; the views over the columns are made again around it.
// A view of someone else's over them is named, with what to do, and the
// database is left as it was.
void sortTextAsOnTheFile(QSqlDatabase &d)
{
    if (!isPostgres(d) || localeSortedText(d).isEmpty())
        return;
    Transaction tx(d);
    // Read again under the write lock: another workstation may have done it meanwhile.
    const QStringList statements = localeSortedText(d);
    if (statements.isEmpty())
        return;
    try {
        if (const QStringList views = viewsInTheWay(d); !views.isEmpty())
            throw DbError(QStringLiteral("the view %1, which is not the system's, reads the system's tables, whose "
                                         "text columns must now sort as on the file, and the server changes no "
                                         "column that a view reads. Please have the server's administrator save "
                                         "its definition and drop it (DROP VIEW %1;), start the program once, "
                                         "and then make the view again.")
                              .arg(views.join(QStringLiteral(", "))));
        if (const QStringList others = othersInTheWay(d); !others.isEmpty())
            throw DbError(QStringLiteral("the %1, which the system did not make, reads text columns of the system's "
                                         "tables, which must now sort as on the file, and the server changes no "
                                         "column that it reads. Please have the server's administrator save its "
                                         "definition and drop it, start the program once, and then make it again.")
                              .arg(others.join(QStringLiteral(", the "))));
        // The system's triggers watch some of the columns: made again
        // around the change, as the views are.
        for (const QString &view : viewNames())
            exec(QStringLiteral("DROP VIEW IF EXISTS %1").arg(view), {}, d);
        for (const TriggerStatement &t : keptSumTriggers(true))
            exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(t.name, t.table), {}, d);
        for (const QString &sql : statements)
            exec(sql, {}, d);
        createMissing(d, {QStringLiteral("view")});
        if (exists(QStringLiteral("SELECT 1 WHERE to_regclass('stockmonth') IS NOT NULL"), {}, d))
            createMissingTriggers(d, stockTriggers(true));
        if (exists(QStringLiteral("SELECT 1 WHERE to_regclass('daysums') IS NOT NULL"), {}, d))
            createMissingTriggers(d, daySumsTriggers(true));
        tx.commit();
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("The database %1 could not be brought up to date: %2")
                          .arg(d.databaseName(), e.description()),
                      e.nativeCode());
    }
}

} // namespace

int schemaVersion(const QSqlDatabase &d)
{
    if (isPostgres(d))
        return scalar(QStringLiteral("SELECT max(version) FROM %1").arg(QLatin1String(kVersionTable)), {}, d).toInt();
    return scalar(QStringLiteral("PRAGMA main.user_version"), {}, d).toInt();
}

void upgradeSchema(QSqlDatabase &d)
{
    const int seen = schemaVersion(d);
    if (seen > kSchemaVersion)
        throw newerFileError(d.databaseName(), seen);
    sortTextAsOnTheFile(d);
    if (seen == kSchemaVersion)
        return;
    Transaction tx(d);
    // Read again under the write lock: another workstation may have brought
    // the file up to date meanwhile.
    const int from = schemaVersion(d);
    if (from > kSchemaVersion)
        throw newerFileError(d.databaseName(), from);
    if (from == kSchemaVersion)
        return;
    try {
        createMissing(d, {QStringLiteral("table")});
        for (const UpgradeStep &step : kUpgradeSteps)
            if (step.version > from)
                step.apply(d);
        createMissing(d, {QStringLiteral("index"), QStringLiteral("view")});
        createMissingTriggers(d);
        writeVersion(d);
        tx.commit();
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("The database file %1 could not be brought up to date: %2")
                          .arg(QDir::toNativeSeparators(d.databaseName()), e.description()),
                      e.nativeCode());
    }
}

QList<QPair<QString, QString>> serverRetiredStatements()
{
    const QStringList tables = retiredTableNames();
    static const QRegularExpression on(QStringLiteral("^CREATE (?:UNIQUE )?INDEX \\S+ ON (\\w+) "));
    QList<QPair<QString, QString>> out;
    for (const QString &sql : retiredStatements()) {
        const std::optional<NamedObject> o = createdObject(sql);
        QString table;
        if (o && o->type == QLatin1String("table"))
            table = o->name;
        else if (const QRegularExpressionMatch m = on.match(sql); m.hasMatch() && tables.contains(m.captured(1)))
            table = m.captured(1);
        if (!table.isEmpty())
            out.append({table.toLower(), toPostgres(sql)});
    }
    return out;
}

// ---------------------------------------------------------------------------
// The longest text the program writes into each text column
// ---------------------------------------------------------------------------

namespace {

// What a text column holds decides the longest text the program writes into
// it. A text typed into a box or a line's cell holds at most kTextBoxLength
// characters (the forms kit's limit; the boxes with a limit of their own
// keep theirs), and so does one copied from such a column (a document's
// medicine or supplier matches the master's name); what the program does
// to a typed text, and what it writes itself, lengthens it as follows.
constexpr int kTyped = kTextBoxLength;
// Put in capitals (names, codes): one letter may become three (the
// ligature "ffi", U+FB03, becomes "FFI").
constexpr int kCapitals = 3 * kTyped;
// Put in small letters (batch codes): one letter may become two (a capital
// I with a dot, U+0130, becomes an i and a combining dot).
constexpr int kSmallLetters = 2 * kTyped;
// A whole number as text: a bill's number, the number of a customer.
constexpr int kWholeNumber = 20; // "-9223372036854775808"
// A series letter and the series' number: the public invoice number "A12".
constexpr int kPublicNumber = 1 + kWholeNumber;
// A customer's stored name: the name in capitals, a blank, the type's tag
// and a blank ("(O) "), and the customer's number ("RAVI KUMAR (O) 17").
constexpr int kStoredCustomer = kCapitals + 5 + kWholeNumber;
// A sale's pointer to its purchase line: the batch, a comma and the bill's number.
constexpr int kBatchAndBill = kSmallLetters + 1 + kWholeNumber;
// A figure as the system's patterns write any number a column holds: a
// sign, the 309 digits of the largest, a point and six decimals.
constexpr int kFigure = 1 + 309 + 1 + 6;
constexpr int kDate = 10;   // "yyyy-mm-dd" (a document's date) or "dd/mm/yyyy" (the deletion log's)
constexpr int kTime = 11;   // "hh:mm:ss AM"
constexpr int kExpiry = 7;  // "mm/yyyy"
// A stored password: libsodium's Argon2id text, without its ending NUL.
constexpr int kPasswordHash = crypto_pwhash_STRBYTES - 1;
// "NO", or "yes" where the hospital's billing system has billed the sale.
constexpr int kHospitalMark = 3;
// A column nothing writes any more (the tables and columns the report tree
// once read, the supplier-companies pairs): a text field of the database
// the system replaced holds at most 255 characters.
constexpr int kTextField = 255;

struct TextColumn {
    const char *table;
    const char *column;
    int longest;
};

// Where each comes from; "a box" is also a line's cell or a list the user
// chooses from.
const TextColumn kTextColumns[] = {
    // A user's name as typed in the users window; the hashes of libsodium.
    {"tblUserAccess", "fldUserName", kTyped},
    {"tblUserAccess", "fldPassword", kPasswordHash},
    {"tblUserAccess", "fldOldPassword", kPasswordHash},
    // As pharmadb-create takes them.
    {"tblPharmacy", "fldName", kTyped},
    {"tblPharmacy", "fldAddress", kTyped},
    // The keys "1".."99" and "01".."09"; the words, worked out below.
    {"figtoword", "fig", 2},
    {"figtoword", "wrd", 0},
    // The medicine window puts the code, name, maker and generic name in capitals.
    {"product", "medcode", kCapitals},
    {"product", "medname", kCapitals},
    {"product", "mftr", kCapitals},
    {"product", "genname", kCapitals},
    {"product", "uom", kTyped},
    {"product", "store", kTyped},
    {"customer", "cusname", kStoredCustomer},
    {"customer", "address", kTyped},
    {"customer", "isdoc", kTyped},
    {"customer", "custype", kTyped},
    // The supplier's name in capitals.
    {"supplier", "supname", kCapitals},
    {"supplier", "address", kTyped},
    {"supplier", "licno", kTyped},
    {"supplier", "phone", kTyped},
    {"supplier", "fax", kTyped},
    {"supplier", "cstno", kTyped},
    {"supplier", "kstno", kTyped},
    {"accountheads", "accountname", kTyped},
    {"accountheads", "accounttype", kTyped},
    {"accountheads", "creatdon", kDate},
    {"accountheads", "remarks", kTyped},
    {"partbrand", "supname", kTextField},
    {"partbrand", "mftr", kTextField},
    // The logged-in user's name is a stored user's, as typed at the log-in.
    {"purmain", "logger", kTyped},
    {"purmain", "purdate", kDate},
    {"purmain", "supname", kCapitals},
    {"purmain", "PurchaseType", kTyped},
    {"purmain", "refno", kTyped},
    {"purmain", "billform", 10}, // "purchbill", "purchbill2", "purbill3"
    {"purgrid", "medcode", kCapitals},
    {"purgrid", "medname", kCapitals},
    // The bill puts the batch in small letters.
    {"purgrid", "batch", kSmallLetters},
    {"purgrid", "expiry", kExpiry},
    {"purgrid", "pflag", 4}, // "true"
    // The text copy of the last bill: its cells' texts and the header's.
    {"purep", "supname", kCapitals},
    {"purep", "refno", kTyped},
    {"purep", "billno", kWholeNumber},
    {"purep", "medname", kCapitals},
    {"purep", "rate", kFigure},
    {"purep", "qty", kFigure},
    {"purep", "free", kFigure},
    {"purep", "mrp", kFigure},
    {"purep", "jst", kFigure},
    {"purep", "others", kFigure},
    {"purep", "amount", kFigure},
    {"purep", "batch", kSmallLetters},
    {"purep", "expdt", kExpiry},
    {"salemain", "seriesno", kPublicNumber},
    {"salemain", "series", 1},
    {"salemain", "cusname", kStoredCustomer},
    {"salemain", "custype", kTyped},
    {"salemain", "address", kTyped},
    {"salemain", "docname", kTyped},
    {"salemain", "saltype", 6}, // "Cash", "Credit"
    {"salemain", "saledate", kDate},
    {"salemain", "discountRemark", 250}, // the remarks box's own limit
    {"salemain", "logger", kTyped},
    {"salemain", "tran_denied", kHospitalMark},
    {"salegrid", "sinvno", kPublicNumber},
    {"salegrid", "medcode", kCapitals},
    {"salegrid", "medname", kCapitals},
    {"salegrid", "batch", kBatchAndBill},
    {"salegrid", "sbatch", kSmallLetters},
    {"salegrid", "expiry", kExpiry},
    {"tblSeriesA", "fldSeriesNo", kPublicNumber},
    {"tblSeriesB", "fldSeriesNo", kPublicNumber},
    {"tblSeriesC", "fldSeriesNo", kPublicNumber},
    {"saleretmain", "retdt", kDate},
    {"saleretmain", "invno", kPublicNumber},
    {"saleretmain", "cusname", kStoredCustomer},
    {"saleretmain", "custype", kTyped},
    {"saleretmain", "saltype", 10}, // "In-Patient", "Credit"
    {"saleretmain", "tran_denied", kHospitalMark},
    {"saleretmain", "logger", kTyped},
    // The invoice's number as its cell holds it.
    {"saleretgrid", "billno", kTyped},
    {"saleretgrid", "medcode", kCapitals},
    {"saleretgrid", "medname", kCapitals},
    {"saleretgrid", "batch", kBatchAndBill},
    {"purchretmain", "logger", kTyped},
    {"purchretmain", "retdt", kDate},
    {"purchretmain", "supname", kCapitals},
    {"purchretgrid", "medcode", kCapitals},
    {"purchretgrid", "medname", kCapitals},
    // A line's name, and the same with its ASCII letters made small (one
    // character each).
    {"stockmonth", "namekey", kCapitals},
    {"stockmonth", "medname", kCapitals},
    {"stockyear", "namekey", kCapitals},
    {"stockyear", "medname", kCapitals},
    {"purchretgrid", "batch", kSmallLetters},
    {"purchretgrid", "reson", 1}, // "S", "P", "E"
    {"tblMedicineOrder", "fldOrderNo", kTyped},
    {"tblMedicineOrder", "fldOrderDate", kDate},
    {"tblMedicineOrder", "fldSupplier", kCapitals},
    {"tblMedicineOrder", "fldMedName", kCapitals},
    {"tblMedicineOrder", "fldUOM", kTyped},
    {"receipt", "logger", kTyped},
    {"receipt", "recdate", kDate},
    // The balance box's text: a figure.
    {"receipt", "bal", kFigure},
    {"receipt", "cusname", kStoredCustomer},
    {"receipt", "custype", kTyped},
    {"receipt", "invno", kPublicNumber},
    {"receipt", "mode", kTyped},
    {"receipt", "rem1", kTyped},
    {"receipt", "rem2", kTyped},
    {"receipt", "rem3", kTyped},
    {"receipt", "chno", kTyped},
    {"receipt", "chdt", kDate},
    {"payments", "logger", kTyped},
    {"payments", "paydate", kDate},
    {"payments", "supname", kCapitals},
    {"payments", "mode", kTyped},
    {"payments", "rem1", kTyped},
    {"payments", "rem2", kTyped},
    {"payments", "rem3", kTyped},
    {"payments", "chno", kTyped},
    {"payments", "chdt", kDate},
    // The bank's and the payee's names in capitals.
    {"bankmast", "edate", kDate},
    {"bankmast", "bankid", kTyped},
    {"bankmast", "bankname", kCapitals},
    {"bankmast", "remarks", kTyped},
    {"pettyexp", "edate", kDate},
    {"pettyexp", "paidto", kTyped},
    {"pettyexp", "narration", kCapitals},
    {"pettyexp", "remarks", kTyped},
    {"petty_expenses", "p_paid_to", kTyped},
    {"petty_expenses", "p_description", kTyped},
    {"petty_expenses", "p_date", kDate},
    {"petty_expenses", "p_time", kTime},
    {"paid_to_table", "paid_to", kTyped},
    // A document's kind ("SALR"), its number (a bill's or a public invoice number).
    {"deldet", "transtype", 4},
    {"deldet", "transid", kPublicNumber},
    {"deldet", "logger", kTyped},
    {"deldet", "deldt", kDate},
    {"deldet", "deltm", kTime},
};

const QHash<QString, int> &textLimits()
{
    static const QHash<QString, int> limits = [] {
        const auto key = [](const QString &table, const QString &column) {
            return foldedName(table) + QLatin1Char('.') + foldedName(column);
        };
        QHash<QString, int> out;
        int longestWord = 0;
        for (int n = 1; n <= 99; ++n)
            longestWord = std::max(longestWord, int(wordsOf(n).size()));
        int longest = 0;
        for (const TextColumn &c : kTextColumns) {
            const int limit = c.longest > 0 ? c.longest : longestWord;
            out.insert(key(QLatin1String(c.table), QLatin1String(c.column)), limit);
            longest = std::max(longest, limit);
        }
        // The retired tables' and columns' text.
        for (const QString &sql : retiredStatements()) {
            const std::optional<NamedObject> o = createdObject(sql);
            if (!o || o->type != QLatin1String("table"))
                continue;
            static const QRegularExpression textColumn(QStringLiteral("^\\s+\"?(\\w+)\"? TEXT\\b"),
                                                       QRegularExpression::MultilineOption);
            for (auto m = textColumn.globalMatch(sql); m.hasNext();)
                out.insert(key(o->name, m.next().captured(1)), kTextField);
        }
        for (const RetiredColumn &c : kRetiredColumns) {
            static const QRegularExpression textColumn(QStringLiteral("^\"?(\\w+)\"? TEXT\\b"));
            if (const QRegularExpressionMatch m = textColumn.match(QLatin1String(c.definition)); m.hasMatch())
                out.insert(key(QLatin1String(c.table), m.captured(1)), kTextField);
        }
        // The scratch tables' texts are any of the above, numbers written as
        // figures and the pharmacy's name and address.
        for (const char *table : {"temp", "temp1"})
            for (int i = 1; i <= 17; ++i)
                out.insert(key(QLatin1String(table), QStringLiteral("c%1").arg(i)), std::max(longest, kFigure));
        return out;
    }();
    return limits;
}

} // namespace

int longestText(const QString &table, const QString &column)
{
    return textLimits().value(foldedName(table) + QLatin1Char('.') + foldedName(column), 0);
}

QStringList retiredTableNames()
{
    QStringList names;
    for (const QString &sql : retiredStatements())
        if (const std::optional<NamedObject> o = createdObject(sql); o && o->type == QLatin1String("table"))
            names << o->name;
    return names;
}

// ---------------------------------------------------------------------------
// The definitions a file holds, compared with the system's own
// ---------------------------------------------------------------------------

namespace {

// The tokens of an SQL text of printable ASCII (see plainText(), below) as
// SQLite reads it, each led by its kind: "w" a word (a keyword, or a name,
// quoted or not, that is not a keyword), "q" a quoted name that spells a
// keyword ("others", "temp": a name there, where the same word unquoted is
// the keyword), "s" a string literal as written, "n" a number, "p" any
// other character. Spacing and comments are left out and words are in
// small letters, so two texts give the same tokens when they differ only
// in those and in quoting names.
QStringList sqlTokens(const QString &sql)
{
    const auto word = [](const QString &text, bool quoted) {
        const QByteArray utf8 = text.toUtf8();
        const bool keyword = quoted && sqlite3_keyword_check(utf8.constData(), int(utf8.size()));
        return QString(keyword ? QLatin1Char('q') : QLatin1Char('w')) + foldedName(text);
    };
    const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    QStringList out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // A quote ends the text unless doubled; a bracket's name ends at
            // the first closing bracket.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString text;
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && sql[j + 1] == close) {
                        text += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            out << (c == QLatin1Char('\'') ? QStringLiteral("s") + sql.mid(i, j + 1 - i) : word(text, true));
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && next.isDigit())) {
            // 12, 1.5, .5, 1e-3, 0x1F
            const qsizetype start = i;
            while (i < n
                   && (isWordChar(sql[i]) || sql[i] == QLatin1Char('.')
                       || ((sql[i] == QLatin1Char('+') || sql[i] == QLatin1Char('-'))
                           && sql[i - 1].toLower() == QLatin1Char('e'))))
                ++i;
            out << QStringLiteral("n") + sql.mid(start, i - start).toLower();
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(sql[i]))
                ++i;
            out << word(sql.mid(start, i - start), false);
        } else {
            out << QStringLiteral("p") + c;
            ++i;
        }
    }
    return out;
}

// A CREATE TABLE statement's tokens in its parts: what comes before the
// parenthesis, each column definition or table constraint inside it, and
// what follows it (WITHOUT ROWID, STRICT).
struct TableTokens {
    QStringList head;
    QList<QStringList> items;
    QStringList tail;
};

TableTokens tableTokens(const QString &sql)
{
    TableTokens t;
    int depth = 0;
    for (const QString &token : sqlTokens(sql)) {
        if (token == QLatin1String("p)") && --depth == 0)
            continue;
        if (depth == 0 && t.items.isEmpty() && token == QLatin1String("p(")) {
            depth = 1;
            t.items.append(QStringList());
            continue;
        }
        if (depth == 0) {
            (t.items.isEmpty() ? t.head : t.tail) << token;
            continue;
        }
        if (token == QLatin1String("p("))
            ++depth;
        if (depth == 1 && token == QLatin1String("p,"))
            t.items.append(QStringList());
        else
            t.items.last() << token;
    }
    return t;
}

// The name of the column an item of a table defines, in small letters;
// empty for a table constraint.
QString columnOf(const QStringList &item)
{
    static const QSet<QString> constraints = {QStringLiteral("wconstraint"), QStringLiteral("wprimary"),
                                              QStringLiteral("wunique"), QStringLiteral("wcheck"),
                                              QStringLiteral("wforeign")};
    if (item.isEmpty() || constraints.contains(item.first().toLower()))
        return {};
    return item.first().mid(1);
}

// True when a definition's text is written as the system writes its own:
// printable ASCII, tabs and line breaks. Anything else reads one way to
// SQLite and another to everyone else: SQLite's reading ends at a NUL, and
// takes a character beyond ASCII (a no-break space, a Kelvin sign) as part
// of a name, where a reader of Unicode sees a blank or a letter.
bool plainText(const QByteArray &text)
{
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 || c > 0x7e) && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

// A name as a message shows it: a control character (a NUL) as "?".
QString shownName(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    return out;
}

// A pragma's value as text, a NULL told apart from every text.
QString pragmaValue(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("null") : QLatin1Char('=') + v.toString();
}

// Every row the query gives: a row's values joined by "|", the rows by ";".
QString rowsOf(QSqlQuery &q)
{
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << pragmaValue(q.value(i));
        rows << values.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char(';'));
}

// A column of a table or view as SQLite reads it: its name as spelled, and
// its declared type, NOT NULL, default, place in the key and whether it is
// hidden; for a table's column also its collation and AUTOINCREMENT.
struct Column {
    QString name;
    QString reading;
};

QList<Column> columnsAsRead(const QSqlDatabase &d, const QString &object, bool table)
{
    QList<Column> out;
    QSqlQuery q = exec(QStringLiteral("select name, type, \"notnull\", dflt_value, pk, hidden "
                                      "from pragma_table_xinfo(?, 'main') order by cid"),
                       {object}, d);
    sqlite3 *handle = table ? sqliteHandle(d) : nullptr;
    while (q.next()) {
        Column c{q.value(0).toString(), {}};
        QStringList values;
        for (int i = 1; i < 6; ++i)
            values << pragmaValue(q.value(i));
        if (handle) {
            const char *collation = nullptr;
            int autoincrement = 0;
            const int rc = sqlite3_table_column_metadata(handle, "main", object.toUtf8().constData(),
                                                         c.name.toUtf8().constData(), nullptr, &collation, nullptr,
                                                         nullptr, &autoincrement);
            values << (rc == SQLITE_OK ? QString::fromUtf8(collation) + QLatin1Char('|') + QString::number(autoincrement)
                                       : QStringLiteral("?"));
        }
        c.reading = values.join(QLatin1Char('|'));
        out << c;
    }
    return out;
}

// An index of a table as SQLite reads it: UNIQUE, whence it comes (CREATE
// INDEX, a UNIQUE constraint, the key), partial or not, and every column
// of it with its order and collation. Empty when SQLite has no index of
// that name on the table.
QString indexAsRead(const QSqlDatabase &d, const QString &table, const QString &index)
{
    QSqlQuery list = exec(QStringLiteral("select \"unique\", origin, partial from pragma_index_list(?, 'main') "
                                         "where name = ?"),
                          {table, index}, d);
    const QString listed = rowsOf(list);
    if (listed.isEmpty())
        return {};
    // A column by its name (its number in the table moves with the columns
    // before it, which files of earlier versions hold elsewhere).
    QSqlQuery columns = exec(QStringLiteral("select seqno, cid < 0, name, \"desc\", coll, \"key\" "
                                            "from pragma_index_xinfo(?, 'main')"),
                             {index}, d);
    return listed + QLatin1Char('/') + rowsOf(columns);
}

// A table as SQLite reads it beside its columns: its name as SQLite knows
// it, its kind (WITHOUT ROWID, STRICT), its foreign keys, and the indexes
// its key and UNIQUE constraints make.
QString tableAsRead(const QSqlDatabase &d, const QString &table)
{
    QSqlQuery listed = exec(QStringLiteral("select name, type, wr, strict from pragma_table_list "
                                           "where schema = 'main' and name = ? collate nocase"),
                            {table}, d);
    QString out = rowsOf(listed);
    QSqlQuery keys = exec(QStringLiteral("select id, seq, \"table\", \"from\", \"to\", on_update, on_delete, \"match\" "
                                         "from pragma_foreign_key_list(?, 'main')"),
                          {table}, d);
    out += QLatin1Char('/') + rowsOf(keys);
    QStringList made;
    QSqlQuery indexes = exec(QStringLiteral("select name from pragma_index_list(?, 'main') where origin <> 'c' order by name"),
                             {table}, d);
    while (indexes.next())
        made << indexes.value(0).toString();
    for (const QString &index : made)
        out += QLatin1Char('/') + index + QLatin1Char(':') + indexAsRead(d, table, index);
    return out;
}

// A view as SQLite reads it: its columns, each with its name and type; "?"
// when SQLite cannot read the view.
QString viewAsRead(const QSqlDatabase &d, const QString &view)
{
    try {
        QStringList columns;
        for (const Column &c : columnsAsRead(d, view, false))
            columns << c.name + QLatin1Char('|') + c.reading;
        return columns.join(QLatin1Char(';'));
    } catch (const DbError &) {
        return QStringLiteral("?");
    }
}

// What files of earlier versions hold until the open brings them up to
// date (kUpgradeSteps): the plain index on the public invoice number, the
// narrower indexes a customer's dues and the sums by date once read, the
// sale lines' index by name and day that the one carrying the quantity
// holds whole, which the upgrade takes away, and the columns it adds at
// the end of a table.
const QStringList &supersededStatements()
{
    static const QStringList list = {QStringLiteral("CREATE INDEX ix_salemain_seriesno ON salemain (seriesno)"),
                                     QStringLiteral("CREATE INDEX ix_salemain_cusname ON salemain (cusname)"),
                                     QStringLiteral("CREATE INDEX ix_salegrid_sinvno ON salegrid (sinvno)"),
                                     QStringLiteral("CREATE INDEX ix_saleretgrid_billno ON saleretgrid (billno)"),
                                     QStringLiteral("CREATE INDEX ix_receipt_invno ON receipt (invno)"),
                                     QStringLiteral("CREATE INDEX ix_salemain_mtd ON salemain (mtd)"),
                                     QStringLiteral("CREATE INDEX ix_receipt_mtd ON receipt (mtd)"),
                                     QStringLiteral("CREATE INDEX ix_salegrid_medname_mtd ON salegrid (medname, mtd)")};
    return list;
}
struct AddedColumn {
    const char *table;
    const char *column;
};
const AddedColumn kAddedColumns[] = {{"purmain", "billform"}, {"saleretgrid", "saleline"}};

// The system's own definitions as SQLite reads them, from its statements
// run in a database of their own in memory: today's, what only files of
// earlier versions hold (the report tree's tables, columns and indexes),
// and what they hold until they are brought up to date.
struct Definitions {
    struct Object {
        bool superseded = false; // taken away when the file is brought up to date
        QString name;            // as spelled
        QString table; // the table it belongs to, as spelled (a table's own name)
        QString sql;
        QString reading; // tableAsRead, indexAsRead or viewAsRead
        // A table's columns: today's in order, and those of earlier
        // versions by folded name.
        QList<Column> columns;
        QHash<QString, Column> retired;
        // A table's column definitions by folded name (of earlier versions
        // too), in the words of sqlTokens().
        QHash<QString, QStringList> definitions;
        // A table's columns, by folded name, that bringing a file up to
        // date adds.
        QSet<QString> added;
    };
    QHash<QString, Object> objects; // by NamedObject::key()
    QList<NamedObject> today;
};

// Opens a database in memory under a connection name of its own, and
// takes the connection away again.
class MemoryDatabase {
public:
    MemoryDatabase() : m_name(QStringLiteral("pharma-own-definitions"))
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        d.setDatabaseName(QStringLiteral(":memory:"));
        if (!d.open())
            throw DbError(d.lastError(), d);
    }
    ~MemoryDatabase()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    MemoryDatabase(const MemoryDatabase &) = delete;
    MemoryDatabase &operator=(const MemoryDatabase &) = delete;

private:
    QString m_name;
};

Definitions readDefinitions()
{
    Definitions defs;
    MemoryDatabase memory;
    const QSqlDatabase mem = memory.db();
    QList<std::pair<NamedObject, QString>> created;
    for (const QString &sql : engineStatements(false)) {
        exec(sql, {}, mem);
        if (const std::optional<NamedObject> o = createdObject(sql)) {
            created.append({*o, sql});
            defs.today << *o;
        }
    }
    for (const TriggerStatement &t : keptSumTriggers(false)) {
        exec(t.sql, {}, mem);
        const NamedObject o{QStringLiteral("trigger"), t.name};
        created.append({o, t.sql});
        defs.today << o;
    }
    // The older tables, then their columns on today's tables, then the
    // indexes over them.
    QStringList olderIndexes;
    for (const QString &sql : retiredStatements()) {
        const std::optional<NamedObject> o = createdObject(sql);
        if (!o)
            continue;
        created.append({*o, sql});
        if (o->type == QLatin1String("index"))
            olderIndexes << sql;
        else
            exec(sql, {}, mem);
    }
    for (const RetiredColumn &c : kRetiredColumns)
        exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(c.table), QLatin1String(c.definition)), {},
             mem);
    for (const QString &sql : olderIndexes)
        exec(sql, {}, mem);
    for (const QString &sql : supersededStatements()) {
        exec(sql, {}, mem);
        if (const std::optional<NamedObject> o = createdObject(sql)) {
            created.append({*o, sql});
            defs.objects[o->key()].superseded = true;
        }
    }

    for (const auto &[o, sql] : created) {
        Definitions::Object &own = defs.objects[o.key()];
        own.name = o.name;
        own.table = scalar(QStringLiteral("select tbl_name from sqlite_master where type = ? and name = ?"), {o.type, o.name},
                           mem)
                        .toString();
        own.sql = sql;
        if (o.type == QLatin1String("trigger")) {
            // A trigger is its text alone.
        } else if (o.type == QLatin1String("index")) {
            own.reading = indexAsRead(mem, own.table, o.name);
        } else if (o.type == QLatin1String("view")) {
            own.reading = viewAsRead(mem, o.name);
        } else {
            own.reading = tableAsRead(mem, o.name);
            QSet<QString> older;
            for (const RetiredColumn &c : kRetiredColumns)
                if (foldedName(QLatin1String(c.table)) == foldedName(o.name)) {
                    const QStringList definition = sqlTokens(QLatin1String(c.definition));
                    own.definitions.insert(columnOf(definition), definition);
                    older.insert(columnOf(definition));
                }
            for (const QStringList &item : tableTokens(sql).items)
                own.definitions.insert(columnOf(item), item);
            for (const AddedColumn &c : kAddedColumns)
                if (foldedName(QLatin1String(c.table)) == foldedName(o.name))
                    own.added.insert(foldedName(QLatin1String(c.column)));
            for (const Column &c : columnsAsRead(mem, o.name, true)) {
                if (older.contains(foldedName(c.name)))
                    own.retired.insert(foldedName(c.name), c);
                else
                    own.columns << c;
            }
        }
    }
    return defs;
}

const Definitions &ownDefinitions()
{
    static const Definitions defs = readDefinitions();
    return defs;
}

QString ownColumnList()
{
    QStringList out;
    for (auto it = ownDefinitions().objects.cbegin(); it != ownDefinitions().objects.cend(); ++it)
        if (it.key().startsWith(QLatin1String("table ")))
            for (const QString &column : it->definitions.keys())
                if (!column.isEmpty())
                    out << foldedName(it->name) + QLatin1Char('.') + foldedName(column);
    return out.join(QLatin1Char(','));
}

QString ownIndexList()
{
    QStringList out;
    for (auto it = ownDefinitions().objects.cbegin(); it != ownDefinitions().objects.cend(); ++it)
        if (it.key().startsWith(QLatin1String("index ")))
            out << foldedName(it->name);
    for (const QString &sql : serverStatements())
        if (const std::optional<NamedObject> o = createdObject(sql))
            out << foldedName(o->name);
    return out.join(QLatin1Char(','));
}

// A definition in the file: its row of sqlite_master, the text as bytes
// (all of them, past a NUL too).
struct FileObject {
    QString type;
    QString name;
    QString table;
    QByteArray sql;
    bool withoutSql = false;
    bool plainNames = true; // its name and its table's written as the system writes them
};

// What differs between a table of the file and the system's definition of
// it. First the table as SQLite reads it: today's columns in today's order,
// each as defined, and besides them only the columns that files of earlier
// versions hold, anywhere (a column of its own goes to foreign as "column
// table.name"); its name, kind, foreign keys and the indexes of its
// constraints. Then its text, word for word as the system writes it: a
// CHECK or a conflict clause shows nowhere else. A file not yet brought up
// to date (upgradePending) may lack the columns that the upgrade adds.
QString tableDifference(const QSqlDatabase &d, const FileObject &file, const Definitions::Object &own,
                        bool upgradePending, QStringList &foreign)
{
    const QString &table = file.name;
    const QString notOwn = QStringLiteral("the table %1 is not the system's own").arg(table);
    const auto columnNotOwn = [&table](const QString &column) {
        return QStringLiteral("the column %1.%2 is not the system's own").arg(table, column);
    };
    QString reason;
    const auto note = [&reason](const QString &r) {
        if (reason.isEmpty())
            reason = r;
    };
    const QList<Column> columns = columnsAsRead(d, table, true);
    QStringList ownKeys;
    for (const Column &c : own.columns)
        ownKeys << foldedName(c.name);
    QSet<QString> fileKeys;
    for (const Column &c : columns)
        fileKeys.insert(foldedName(c.name));
    const auto missing = [&](qsizetype i) {
        return fileKeys.contains(ownKeys[i]) ? notOwn
                                             : QStringLiteral("the table %1 has no column %2").arg(table, own.columns[i].name);
    };
    qsizetype expected = 0;
    for (const Column &c : columns) {
        const QString key = foldedName(c.name);
        const qsizetype at = ownKeys.indexOf(key);
        const auto older = own.retired.constFind(key);
        if (at >= expected) {
            // Today's columns that the file passed over are missing, or
            // come later out of their place.
            if (at > expected)
                note(missing(expected));
            if (c.name != own.columns[at].name || c.reading != own.columns[at].reading)
                note(columnNotOwn(own.columns[at].name));
            expected = at + 1;
        } else if (at >= 0) {
            note(notOwn); // a column twice or out of its place
        } else if (older != own.retired.constEnd()) {
            if (c.name != older->name || c.reading != older->reading)
                note(columnNotOwn(older->name));
        } else {
            foreign << QStringLiteral("column %1.%2").arg(table, c.name);
        }
    }
    const auto addedLater = [&](qsizetype from) {
        return upgradePending
               && std::all_of(ownKeys.cbegin() + from, ownKeys.cend(), [&](const QString &k) { return own.added.contains(k); });
    };
    if (expected < ownKeys.size() && !addedLater(expected))
        note(missing(expected));
    if (file.name != own.name || file.table != own.table || tableAsRead(d, table) != own.reading)
        note(notOwn);
    if (!reason.isEmpty())
        return reason;

    if (!plainText(file.sql))
        return notOwn;
    const TableTokens written = tableTokens(QString::fromLatin1(file.sql));
    const TableTokens ownWritten = tableTokens(own.sql);
    if (written.head != ownWritten.head || written.tail != ownWritten.tail)
        return notOwn;
    for (const QStringList &item : written.items) {
        const QString column = columnOf(item);
        const auto definition = own.definitions.constFind(column);
        if (column.isEmpty() || definition == own.definitions.constEnd())
            return notOwn; // a constraint of the table's own
        if (item != *definition) {
            const auto ownColumn = own.retired.constFind(column);
            return columnNotOwn(ownColumn != own.retired.constEnd() ? ownColumn->name : own.columns[ownKeys.indexOf(column)].name);
        }
    }
    return {};
}

// Empty when an index, view or trigger of the file is the system's
// definition of it as SQLite reads it and as the system writes it (a
// trigger: its text).
QString objectDifference(const QSqlDatabase &d, const FileObject &file, const Definitions::Object &own)
{
    const bool same = file.name == own.name && file.table == own.table
                      && (file.type == QLatin1String("trigger") ? QString()
                          : file.type == QLatin1String("view")  ? viewAsRead(d, file.name)
                                                                : indexAsRead(d, file.table, file.name))
                             == own.reading
                      && plainText(file.sql) && sqlTokens(QString::fromLatin1(file.sql)) == sqlTokens(own.sql);
    return same ? QString() : QStringLiteral("the %1 %2 is not the system's own").arg(file.type, file.name);
}

// SQLite's own bookkeeping tables, which it makes itself and which the
// system neither reads nor writes.
bool isSqliteInternalTable(const QString &name)
{
    static const QSet<QString> names = {QStringLiteral("sqlite_sequence"), QStringLiteral("sqlite_stat1"),
                                        QStringLiteral("sqlite_stat2"), QStringLiteral("sqlite_stat3"),
                                        QStringLiteral("sqlite_stat4")};
    return names.contains(foldedName(name));
}

} // namespace

QString schemaDifference(const QSqlDatabase &d)
{
    const Definitions &own = ownDefinitions();
    // A file of an earlier version may be checked before it is brought up
    // to date: what the upgrade makes, adds and takes away is left to it.
    const bool upgradePending = schemaVersion(d) < kSchemaVersion;
    QList<FileObject> objects;
    {
        // The tables first: an index over a column defined otherwise reads
        // otherwise too, and the column is named.
        QSqlQuery q = exec(QStringLiteral("select type, name, tbl_name, cast(sql as blob), sql is null, "
                                          "cast(name as blob), cast(tbl_name as blob) "
                                          "from main.sqlite_master order by type <> 'table', type, name"),
                           {}, d);
        while (q.next())
            objects << FileObject{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                  q.value(3).toByteArray(), q.value(4).toBool(),
                                  plainText(q.value(5).toByteArray()) && plainText(q.value(6).toByteArray())};
    }

    QStringList foreign;
    QString differs;
    QSet<QString> present;
    for (const FileObject &o : objects) {
        const QString key = o.type + QLatin1Char(' ') + foldedName(o.name);
        if (!o.plainNames) {
            foreign << o.type + QLatin1Char(' ') + shownName(o.name);
            continue;
        }
        present.insert(key);
        // An index without a statement is the one SQLite makes for a key
        // or UNIQUE constraint of its table, which is compared with it.
        if ((o.type == QLatin1String("index") && o.withoutSql)
            || (o.type == QLatin1String("table") && isSqliteInternalTable(o.name)))
            continue;
        const auto ownObject = own.objects.constFind(key);
        if (ownObject == own.objects.constEnd() || (ownObject->superseded && !upgradePending)) {
            foreign << o.type + QLatin1Char(' ') + o.name;
            continue;
        }
        const QString reason = o.type == QLatin1String("table") ? tableDifference(d, o, *ownObject, upgradePending, foreign)
                                                                : objectDifference(d, o, *ownObject);
        if (differs.isEmpty())
            differs = reason;
    }
    if (!foreign.isEmpty())
        return QStringLiteral("it holds what is not the system's: %1").arg(util::firstFew(foreign));
    if (!differs.isEmpty() || upgradePending)
        return differs;
    for (const NamedObject &o : own.today)
        if (!present.contains(o.key()))
            return QStringLiteral("the database has no %1 %2").arg(o.type, o.name);
    return {};
}

} // namespace db
