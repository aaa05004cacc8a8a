-- Schema version 3: what it changed after version 2 (purmain.billform; the
-- report tree's indexes).
ALTER TABLE purmain ADD COLUMN billform TEXT COLLATE NOCASE;
CREATE INDEX ix_purgrid_prodname ON purgrid (prodname, batch) WHERE prodname IS NOT NULL;
CREATE INDEX ix_purgrid_slipno ON purgrid (slipno) WHERE slipno IS NOT NULL;
CREATE INDEX ix_purmain_slipno ON purmain (slipno) WHERE slipno IS NOT NULL;
CREATE INDEX ix_salegrid_prodname ON salegrid (prodname, batch) WHERE prodname IS NOT NULL;
CREATE INDEX ix_salegrid_slipno ON salegrid (slipno) WHERE slipno IS NOT NULL;
CREATE INDEX ix_salemain_slipno ON salemain (slipno) WHERE slipno IS NOT NULL;
CREATE INDEX ix_cshsalemain_slipno ON cshsalemain (slipno);
CREATE INDEX ix_cshsalemain_mtd ON cshsalemain (mtd);
CREATE INDEX ix_cshsalegrid_prodname ON cshsalegrid (prodname, batch);
CREATE INDEX ix_cshsalegrid_slipno ON cshsalegrid (slipno);
CREATE INDEX ix_cshsalret_prodname ON cshsalret (prodname, batch);
CREATE INDEX ix_cshsalret_mtd ON cshsalret (mtd);
CREATE INDEX ix_salret_prodname ON salret (prodname, batch);
CREATE INDEX ix_salret_mtd ON salret (mtd);
CREATE INDEX ix_purret_prodname ON purret (prodname, batch);
