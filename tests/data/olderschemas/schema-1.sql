-- A database file of schema version 1 (the first schema), as the program made it
-- before the version was kept in the file (user_version 0). The files of the
-- later versions run this file first, then their own changes in turn.
CREATE TABLE tblUserAccess (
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
);
CREATE TABLE tblPharmacy (
    fldName TEXT COLLATE NOCASE,
    fldAddress TEXT COLLATE NOCASE
);
CREATE TABLE figtoword (
    fig TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    wrd TEXT COLLATE NOCASE
);
CREATE TABLE product (
    medcode TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    medname TEXT COLLATE NOCASE,
    mftr TEXT COLLATE NOCASE,
    genname TEXT COLLATE NOCASE,
    uom TEXT COLLATE NOCASE,
    rlvl REAL,
    reqty REAL,
    store TEXT COLLATE NOCASE,
    prodname TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX ux_product_medname ON product (medname);
CREATE TABLE customer (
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
    "return" REAL NOT NULL DEFAULT 0,
    "name" TEXT COLLATE NOCASE,
    "type" TEXT COLLATE NOCASE,
    clbal REAL,
    licno TEXT COLLATE NOCASE,
    cstno TEXT COLLATE NOCASE,
    kstno TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX ux_customer_cusid ON customer (cusid);
CREATE INDEX ix_customer_custype ON customer (custype);
CREATE TABLE supplier (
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
    "return" REAL NOT NULL DEFAULT 0,
    clbal REAL
);
CREATE TABLE accountheads (
    accountname TEXT COLLATE NOCASE NOT NULL,
    accounttype TEXT COLLATE NOCASE,
    creatdon TEXT COLLATE NOCASE,
    opbal REAL DEFAULT 0,
    clbal REAL DEFAULT 0,
    remarks TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX ux_accountheads_accountname ON accountheads (accountname);
CREATE TABLE partbrand (
    supname TEXT COLLATE NOCASE,
    mftr TEXT COLLATE NOCASE
);
CREATE TABLE purmain (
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
    slipno TEXT COLLATE NOCASE,
    netamt REAL,
    roundoff REAL,
    grdamt REAL
);
CREATE UNIQUE INDEX ux_purmain_billno ON purmain (billno);
CREATE INDEX ix_purmain_supname ON purmain (supname);
CREATE INDEX ix_purmain_mtd ON purmain (mtd);
CREATE TABLE purgrid (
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
    prodname TEXT COLLATE NOCASE,
    slipno TEXT COLLATE NOCASE,
    rprc REAL,
    id INTEGER PRIMARY KEY
);
CREATE INDEX ix_purgrid_billno ON purgrid (billno);
CREATE INDEX ix_purgrid_medcode_batch ON purgrid (medcode, batch, billno);
CREATE INDEX ix_purgrid_etd ON purgrid (etd);
CREATE INDEX ix_purgrid_mtd ON purgrid (mtd);
CREATE TABLE purep (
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
);
CREATE TABLE salemain (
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
    tran_denied TEXT COLLATE NOCASE,
    slipno INTEGER,
    netamt REAL,
    roundoff REAL,
    grdamt REAL,
    "type" TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX ux_salemain_invno ON salemain (invno);
CREATE INDEX ix_salemain_seriesno ON salemain (seriesno);
CREATE INDEX ix_salemain_cusname ON salemain (cusname);
CREATE INDEX ix_salemain_mtd ON salemain (mtd);
CREATE TABLE salegrid (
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
    prodname TEXT COLLATE NOCASE,
    slipno TEXT COLLATE NOCASE,
    id INTEGER PRIMARY KEY
);
CREATE INDEX ix_salegrid_invno ON salegrid (invno);
CREATE INDEX ix_salegrid_sinvno ON salegrid (sinvno);
CREATE INDEX ix_salegrid_medcode_batch ON salegrid (medcode, batch);
CREATE INDEX ix_salegrid_mtd ON salegrid (mtd);
CREATE TABLE tblSeriesA (
    fldid INTEGER NOT NULL PRIMARY KEY,
    fldInvno INTEGER,
    fldSeriesNo TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX ux_tblSeriesA_fldSeriesNo ON tblSeriesA (fldSeriesNo);
CREATE TABLE tblSeriesB (
    fldid INTEGER NOT NULL PRIMARY KEY,
    fldInvno INTEGER,
    fldSeriesNo TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX ux_tblSeriesB_fldSeriesNo ON tblSeriesB (fldSeriesNo);
CREATE TABLE tblSeriesC (
    fldid INTEGER NOT NULL PRIMARY KEY,
    fldInvno INTEGER,
    fldSeriesNo TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX ux_tblSeriesC_fldSeriesNo ON tblSeriesC (fldSeriesNo);
CREATE TABLE saleretmain (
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
);
CREATE UNIQUE INDEX ux_saleretmain_retno ON saleretmain (retno);
CREATE INDEX ix_saleretmain_invno ON saleretmain (invno);
CREATE INDEX ix_saleretmain_mtd ON saleretmain (mtd);
CREATE TABLE saleretgrid (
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
    id INTEGER PRIMARY KEY
);
CREATE INDEX ix_saleretgrid_retno ON saleretgrid (retno);
CREATE INDEX ix_saleretgrid_billno ON saleretgrid (billno);
CREATE INDEX ix_saleretgrid_mtd ON saleretgrid (mtd);
CREATE TABLE purchretmain (
    retno INTEGER NOT NULL,
    logger TEXT COLLATE NOCASE,
    retdt TEXT COLLATE NOCASE,
    supname TEXT COLLATE NOCASE,
    billno INTEGER,
    totamt REAL,
    taxamt REAL,
    mtd INTEGER
);
CREATE UNIQUE INDEX ux_purchretmain_retno ON purchretmain (retno);
CREATE INDEX ix_purchretmain_billno ON purchretmain (billno);
CREATE INDEX ix_purchretmain_mtd ON purchretmain (mtd);
CREATE TABLE purchretgrid (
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
);
CREATE INDEX ix_purchretgrid_retno ON purchretgrid (retno);
CREATE INDEX ix_purchretgrid_billno_medcode_batch ON purchretgrid (billno, medcode, batch);
CREATE INDEX ix_purchretgrid_mtd ON purchretgrid (mtd);
CREATE TABLE tblMedicineOrder (
    fldOrderNo TEXT COLLATE NOCASE,
    fldOrderDate TEXT COLLATE NOCASE,
    fldSupplier TEXT COLLATE NOCASE,
    fldMedName TEXT COLLATE NOCASE,
    fldUOM TEXT COLLATE NOCASE,
    fldQty REAL,
    id INTEGER PRIMARY KEY
);
CREATE INDEX ix_tblMedicineOrder_fldOrderNo ON tblMedicineOrder (fldOrderNo);
CREATE TABLE receipt (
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
);
CREATE UNIQUE INDEX ux_receipt_voucherno ON receipt (voucherno);
CREATE INDEX ix_receipt_invno ON receipt (invno);
CREATE INDEX ix_receipt_cusname ON receipt (cusname);
CREATE INDEX ix_receipt_mtd ON receipt (mtd);
CREATE TABLE payments (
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
);
CREATE UNIQUE INDEX ux_payments_voucherno ON payments (voucherno);
CREATE INDEX ix_payments_PurchaseBill ON payments (PurchaseBill);
CREATE INDEX ix_payments_supname ON payments (supname);
CREATE INDEX ix_payments_mtd ON payments (mtd);
CREATE TABLE bankmast (
    sno INTEGER NOT NULL,
    edate TEXT COLLATE NOCASE,
    bankid TEXT COLLATE NOCASE,
    bankname TEXT COLLATE NOCASE,
    totamt REAL,
    remarks TEXT COLLATE NOCASE,
    mtd INTEGER
);
CREATE UNIQUE INDEX ux_bankmast_sno ON bankmast (sno);
CREATE INDEX ix_bankmast_mtd ON bankmast (mtd);
CREATE TABLE pettyexp (
    sno INTEGER NOT NULL,
    edate TEXT COLLATE NOCASE,
    paidto TEXT COLLATE NOCASE,
    narration TEXT COLLATE NOCASE,
    totamt REAL,
    remarks TEXT COLLATE NOCASE,
    mtd INTEGER
);
CREATE UNIQUE INDEX ux_pettyexp_sno ON pettyexp (sno);
CREATE INDEX ix_pettyexp_mtd ON pettyexp (mtd);
CREATE TABLE petty_expenses (
    p_paid_to TEXT COLLATE NOCASE,
    p_description TEXT COLLATE NOCASE,
    p_amount REAL,
    p_date TEXT COLLATE NOCASE,
    p_time TEXT COLLATE NOCASE,
    id INTEGER PRIMARY KEY
);
CREATE INDEX ix_petty_expenses_p_date ON petty_expenses (p_date);
CREATE TABLE paid_to_table (
    paid_to TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX ux_paid_to_table_paid_to ON paid_to_table (paid_to);
CREATE TABLE deldet (
    transtype TEXT COLLATE NOCASE,
    transid TEXT COLLATE NOCASE,
    logger TEXT COLLATE NOCASE,
    deldt TEXT COLLATE NOCASE,
    mtd INTEGER,
    deltm TEXT COLLATE NOCASE
);
CREATE INDEX ix_deldet_mtd ON deldet (mtd);
CREATE TABLE "temp" (
    c1 TEXT COLLATE NOCASE, c2 TEXT COLLATE NOCASE, c3 TEXT COLLATE NOCASE,
    c4 TEXT COLLATE NOCASE, c5 TEXT COLLATE NOCASE, c6 TEXT COLLATE NOCASE,
    c7 TEXT COLLATE NOCASE, c8 TEXT COLLATE NOCASE, c9 TEXT COLLATE NOCASE,
    c10 TEXT COLLATE NOCASE, c11 TEXT COLLATE NOCASE, c12 TEXT COLLATE NOCASE,
    c13 TEXT COLLATE NOCASE, c14 TEXT COLLATE NOCASE, c15 TEXT COLLATE NOCASE,
    c16 TEXT COLLATE NOCASE, c17 TEXT COLLATE NOCASE,
    n1 REAL, n2 REAL, n3 REAL, n4 REAL, n5 REAL,
    n6 REAL, n7 REAL, n8 REAL, n9 REAL, n10 REAL
);
CREATE TABLE temp1 (
    c1 TEXT COLLATE NOCASE, c2 TEXT COLLATE NOCASE, c3 TEXT COLLATE NOCASE,
    c4 TEXT COLLATE NOCASE, c5 TEXT COLLATE NOCASE, c6 TEXT COLLATE NOCASE,
    c7 TEXT COLLATE NOCASE, c8 TEXT COLLATE NOCASE, c9 TEXT COLLATE NOCASE,
    c10 TEXT COLLATE NOCASE, c11 TEXT COLLATE NOCASE, c12 TEXT COLLATE NOCASE,
    c13 TEXT COLLATE NOCASE, c14 TEXT COLLATE NOCASE, c15 TEXT COLLATE NOCASE,
    c16 TEXT COLLATE NOCASE, c17 TEXT COLLATE NOCASE,
    n1 REAL DEFAULT 0, n2 REAL DEFAULT 0, n3 REAL DEFAULT 0, n4 REAL DEFAULT 0,
    n5 REAL DEFAULT 0, n6 REAL DEFAULT 0, n7 REAL DEFAULT 0, n8 REAL DEFAULT 0,
    n9 REAL DEFAULT 0, n10 REAL DEFAULT 0
);
CREATE TABLE cshsalemain (
    slipno INTEGER,
    cusname TEXT COLLATE NOCASE,
    saledate TEXT COLLATE NOCASE,
    netamt REAL,
    roundoff REAL,
    grdamt REAL,
    mtd INTEGER
);
CREATE TABLE cshsalegrid (
    slipno TEXT COLLATE NOCASE,
    prodname TEXT COLLATE NOCASE,
    batch TEXT COLLATE NOCASE,
    rate REAL,
    qty REAL,
    amount REAL,
    mtd INTEGER
);
CREATE TABLE cshsalret (
    prodname TEXT COLLATE NOCASE,
    batch TEXT COLLATE NOCASE,
    rqty REAL,
    rate REAL,
    mtd INTEGER
);
CREATE TABLE salret (
    prodname TEXT COLLATE NOCASE,
    batch TEXT COLLATE NOCASE,
    rqty REAL,
    rate REAL,
    mtd INTEGER
);
CREATE TABLE purret (
    prodname TEXT COLLATE NOCASE,
    batch TEXT COLLATE NOCASE,
    rqty REAL,
    mtd INTEGER
);
CREATE VIEW v_medicineorder AS
SELECT fldOrderNo AS fldorderno,
       fldOrderDate AS fldorderdate,
       fldSupplier AS fldsupplier,
       fldMedName AS fldmedname,
       fldUOM AS flduom,
       fldQty AS fldqty,
       id AS lineid
FROM tblMedicineOrder;
CREATE VIEW V_CustomerInvoiceDetailsAll AS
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
INNER JOIN salegrid g ON g.invno = m.invno;
CREATE VIEW V_CashSalesAll AS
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
WHERE saltype = 'Cash';
