/*
 * Holds four report definitions as JSON text in raw string literals, for tests to give to the
 * report engine. Each definition carries its own query, and the query names every selected column
 * with a quoted "table.column" alias. The columns, and orderBy and groups where a definition has
 * them, refer to those aliases, so an alias can only be renamed together with every place that
 * uses it. The constants are in an unnamed namespace, so each source that includes them gets its
 * own copy.
 */
#pragma once
// Report files the engine tests run.

namespace {

// A bill as the purchase-bill print lays it out: one bill per page, its
// header, its lines, the bill's totals and its net amount.
const char *kBill = R"({
  "title": "PURCHASE BILL",
  "titleFormula": "bdate",
  "dates": { "purmain.purdate": "yyyy-mm-dd" },
  "query": "select m.billno as \"purmain.billno\", m.purdate as \"purmain.purdate\", m.supname as \"purmain.supname\", m.ntotamt as \"purmain.ntotamt\", g.id as \"purgrid.id\", g.medname as \"purgrid.medname\", g.qty as \"purgrid.qty\", g.rate as \"purgrid.rate\", g.amount as \"purgrid.amount\" from purmain m inner join purgrid g on g.billno = m.billno",
  "orderBy": ["purmain.billno", "purgrid.id"],
  "groups": [ { "field": "purmain.billno", "header": ["Bill No {purmain.billno}  Date {purmain.purdate:date}  {purmain.supname}"],
                "footer": ["Net Amount: {purmain.ntotamt:#0.00}"], "totals": true, "totalLabel": "Total", "newPage": true } ],
  "columns": [
    { "field": "purgrid.medname", "heading": "Medicine", "width": 20 },
    { "field": "purgrid.qty", "heading": "Qty", "width": 6, "format": "#0.0" },
    { "field": "purgrid.rate", "heading": "Rate", "width": 9, "format": "#0.0000" },
    { "field": "purgrid.amount", "heading": "Amount", "width": 10, "format": "#0.00", "total": true }
  ],
  "textWidth": 48
})";

// A flat list with no groups: ordered by code, with product.rlvl the one column marked for the
// grand total. The query also selects product.mftr, though no column shows it.
const char *kProducts = R"({
  "title": "Medicines",
  "query": "select medcode as \"product.medcode\", medname as \"product.medname\", mftr as \"product.mftr\", rlvl as \"product.rlvl\" from product",
  "orderBy": ["product.medcode"],
  "columns": [
    { "field": "product.medcode", "heading": "Code", "width": 8 },
    { "field": "product.medname", "heading": "Name", "width": 24 },
    { "field": "product.rlvl", "heading": "Level", "width": 6, "format": "#0", "total": true }
  ],
  "grandTotal": true
})";

// The smallest definition: no order, groups or totals, so the text itself asks for no particular
// row order. The table name is quoted in the query because temp is also an SQL keyword.
const char *kScratch = R"({
  "title": "Scratch",
  "query": "select c1 as \"temp.c1\", n1 as \"temp.n1\" from \"temp\"",
  "columns": [ { "field": "temp.c1", "heading": "Name", "width": 20 }, { "field": "temp.n1", "heading": "N", "width": 8, "format": "#0.00" } ]
})";

// The medicines by maker, a maker's rows counted in its heading.
const char *kByMaker = R"({
  "title": "Medicines by maker",
  "query": "select medcode as \"product.medcode\", medname as \"product.medname\", mftr as \"product.mftr\", rlvl as \"product.rlvl\" from product",
  "orderBy": ["product.mftr", "product.medcode"],
  "groups": [ { "field": "product.mftr", "header": ["Maker {product.mftr}: {#count} medicines"], "totals": true,
                "totalLabel": "Total of {product.mftr}" } ],
  "columns": [
    { "field": "product.medcode", "heading": "Code", "width": 8 },
    { "field": "product.medname", "heading": "Name", "width": 24 },
    { "field": "product.rlvl", "heading": "Level", "width": 6, "format": "#0", "total": true }
  ],
  "grandTotal": true
})";

} // namespace
