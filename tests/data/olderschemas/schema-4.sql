-- Schema version 4: what it changed after version 3 (the indexes of the
-- purchase lines with stock, and with negative stock).
CREATE INDEX ix_purgrid_instock ON purgrid (etd, medname, batch, billno, medcode, expiry, qty, "free", issues, "return") WHERE qty + "free" - issues - "return" > 0;
CREATE INDEX ix_purgrid_instock_code ON purgrid (medcode, qty, "free", issues, "return") WHERE qty + "free" - issues - "return" > 0;
CREATE INDEX ix_purgrid_negstock ON purgrid (medname, qty, "free", issues, "return") WHERE qty + "free" - issues - "return" < 0;
