/*
 * Turns a user's row in the access table into what the main window enables and shows. readRights
 * fetches the row, rightsFor derives menu states, button visibility and tree leaves from it
 * without touching the database, and treeNodes joins those leaves to the fixed branches. A missing
 * row, a missing column and a database error all lead to rights that are not held. The column
 * names in editorRights tie the steps together, since only those columns are copied from the row.
 */
#include "shell/rights.h"

#include <QSqlRecord>

#include "data/db.h"

namespace shell {

// Pairs a caption with its column, and the two can differ: Sales Invoice is stored in SalesCash. A
// column that rightsFor asks for must be listed here, or readRights does not copy it and the right
// counts as refused.
const std::array<EditorRight, kRightCount> &editorRights()
{
    static const std::array<EditorRight, kRightCount> list = {{
        {"Medicines", "Medicines"},
        {"Suppliers", "Suppliers"},
        {"Customers", "Customers"},
        {"Setup", "Setup"},
        {"Purchase Bills", "PurchaseBills"},
        {"Purchase Returns", "PurchaseReturns"},
        {"Purchase Order", "PurchaseOrder"},
        {"Sales Invoice", "SalesCash"},
        {"Sales Returns", "SalesReturnCustomer"},
        {"Receipts", "ReceiptsCustomer"},
        {"Payments", "Payments"},
        {"Outputs", "Outputs"},
    }};
    return list;
}

const QStringList &rightColumns()
{
    static const QStringList cols = [] {
        QStringList out;
        for (const EditorRight &r : editorRights())
            out << QString::fromLatin1(r.column);
        return out;
    }();
    return cols;
}

// Only a value that reads as the number 1 grants a right: 1, "1.0" and " 1 " do, while 0, 2, -1,
// an empty text and "yes" do not.
bool grants(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return false;
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    return ok && d == 1.0;
}

RightsState rightsFor(const std::optional<QVariantMap> &row)
{
    RightsState s;
    s.rowFound = row.has_value();
    // Without a row this is false for every column. A column absent from the map gives an invalid
    // QVariant, which grants refuses.
    auto held = [&](const char *column) { return row && grants(row->value(QLatin1String(column))); };

    auto node = [&](const char *key, const char *text, const char *parent) {
        s.nodes.append({QLatin1String(key), QLatin1String(text), QLatin1String(parent), 0});
    };
    // A right: its menu items, its tree leaves (added only when held) and its toolbar entries.
    auto menu = [&](const char *item, bool on) { s.menuEnabled.insert(QLatin1String(item), on); };
    // A menu item of a right and the tree leaf that goes with it.
    auto item = [&](const char *menuItem, bool on, const char *key, const char *text, const char *parent) {
        // The menu entry is written for both outcomes, so a refused right appears as false and not
        // as a missing key.
        menu(menuItem, on);
        if (on)
            node(key, text, parent);
    };

    // Buttons 3, 7 and 8 are shown for every user; the rights never hide them.
    s.buttonVisible.insert(3, true);
    s.buttonVisible.insert(7, true);
    s.buttonVisible.insert(8, true);

    const bool medicines = held("Medicines");
    const bool suppliers = held("Suppliers");
    const bool customers = held("Customers");
    const bool setup = held("Setup");
    const bool bills = held("PurchaseBills");
    const bool purReturns = held("PurchaseReturns");
    const bool order = held("PurchaseOrder");
    const bool sales = held("SalesCash");
    const bool salesReturns = held("SalesReturnCustomer");
    const bool receipts = held("ReceiptsCustomer");
    const bool payments = held("Payments");
    const bool outputs = held("Outputs");

    item("masprod", medicines, "c11", "Products", "C1");
    s.buttonVisible.insert(1, medicines);
    item("massup", suppliers, "c12", "Suppliers", "C1");
    s.buttonVisible.insert(2, suppliers);
    item("mascust", customers, "c15", "Customers", "C1");
    s.buttonVisible.insert(5, customers);
    // Needs a row but no particular right, as do the Purchases and Sales branches below. A user
    // with a row full of zeros still gets these three nodes.
    if (s.rowFound)
        node("c13", "Account Heads", "C1");

    menu("stup", setup);

    // Added before its leaves, so that a parent precedes its children in the list. The leaves need
    // a held right and therefore a row, so they cannot appear without this branch.
    if (s.rowFound)
        node("c21", "Purchases", "C2");
    item("purslip", bills, "c21a", "Bill", "c21");
    item("mnupurbill", bills, "c21c", "Bill2", "c21");
    item("mnubill3", bills, "c21d", "Bill3", "c21");
    // The key is a button and an entry of its drop-down. Button 7 stays visible in any case; the
    // right decides only about its entry 1.
    s.dropItemVisible.insert({7, 1}, bills);
    item("purret", purReturns, "c21b", "Returns", "c21");
    s.dropItemVisible.insert({7, 2}, purReturns);

    menu("MedicineOrder", order);

    if (s.rowFound)
        node("c22", "Sales", "C2");
    item("allsal", sales, "c22d", "Invoice", "c22");
    s.dropItemVisible.insert({8, 1}, sales);
    item("transCreditReturns", salesReturns, "c22e", "Returns", "c22");
    s.dropItemVisible.insert({8, 3}, salesReturns);

    item("accrecp", receipts, "c23", "Receipts", "C2");
    s.buttonVisible.insert(9, receipts);
    item("accpayments", payments, "c24", "Payments", "C2");
    s.buttonVisible.insert(10, payments);

    menu("rep", outputs);
    s.outputsButton = outputs;
    return s;
}

// A DbError does not leave this method: its text is returned in the state's error field, together
// with the rights of a user without a row.
RightsState readRights(const QString &userName)
{
    std::optional<QVariantMap> row;
    QString error;
    try {
        QSqlQuery q = db::exec(QStringLiteral("select * from tblUserAccess where fldUserName = ?"), {userName});
        if (q.next()) {
            QVariantMap m;
            const QSqlRecord rec = q.record();
            for (const QString &c : rightColumns()) {
                // indexOf gives -1 when the table has no such column; the column is then left out
                // of the map.
                const int i = rec.indexOf(c);
                if (i >= 0)
                    m.insert(c, q.value(i));
            }
            row = m;
        }
    } catch (const db::DbError &e) {
        error = e.description();
        row.reset();
    }
    RightsState s = rightsFor(row);
    // Set after rightsFor, which starts from a fresh state and knows nothing of the error.
    s.error = error;
    return s;
}

QList<TreeNodeDef> treeNodes(const RightsState &rights)
{
    QList<TreeNodeDef> out = {
        {QStringLiteral("r1"), QStringLiteral("KELTO-TARVELHA"), QString(), 4},
        {QStringLiteral("C1"), QStringLiteral("Masters"), QStringLiteral("r1"), 5},
        {QStringLiteral("C2"), QStringLiteral("Inputs"), QStringLiteral("r1"), 6},
        {QStringLiteral("C3"), QStringLiteral("Graphs"), QStringLiteral("r1"), 7},
        {QStringLiteral("C5"), QStringLiteral("Tools"), QStringLiteral("r1"), 9},
        {QStringLiteral("C6"), QStringLiteral("Exit"), QStringLiteral("r1"), 10},
        {QStringLiteral("C7"), QStringLiteral("Help"), QStringLiteral("r1"), 11},
        {QStringLiteral("c51"), QStringLiteral("Backup"), QStringLiteral("C5"), 0},
        {QStringLiteral("c52"), QStringLiteral("Restore"), QStringLiteral("C5"), 0},
        {QStringLiteral("c61"), QStringLiteral("No"), QStringLiteral("C6"), 0},
        {QStringLiteral("c62"), QStringLiteral("Yes"), QStringLiteral("C6"), 0},
        {QStringLiteral("c71"), QStringLiteral("Contents"), QStringLiteral("C7"), 0},
        {QStringLiteral("c72"), QStringLiteral("About Us"), QStringLiteral("C7"), 0},
    };
    // The leaves hang under C1 and C2, which are already in the list at this point.
    out += rights.nodes;
    out.append({QStringLiteral("c31"), QStringLiteral("Purchases Vs. Sales"), QStringLiteral("C3"), 0});
    return out;
}

} // namespace shell
