-- Schema version 2: what it changed after version 1 (one invoice per public
-- number; the doctor and stock-sum indexes).
DROP INDEX ix_salemain_seriesno;
CREATE INDEX ix_purgrid_medname_mtd ON purgrid (medname, mtd);
CREATE UNIQUE INDEX ux_salemain_seriesno ON salemain (seriesno);
CREATE INDEX ix_salemain_docname ON salemain (docname);
CREATE INDEX ix_salegrid_medname_mtd ON salegrid (medname, mtd);
CREATE INDEX ix_saleretgrid_medname_mtd ON saleretgrid (medname, mtd);
CREATE INDEX ix_purchretgrid_medname_mtd ON purchretgrid (medname, mtd);
