#pragma once
// The data checks the main window runs before it opens a document window:
// each is one fixed query; when it finds no row the user is told why and
// nothing opens.

#include <QString>
#include <QStringList>

namespace shell {

enum class Check { None, Supplier, Purchase, Stock, Customer, Sales };

// The refusal message of a check ("No Supplier Introduced. Please Verify", ...).
QString checkMessage(Check c);
// True when the check's query finds a row (no message).
bool checkPasses(Check c);
// Runs the check; when it fails shows its message (critical, "KELTO-TARVELHA")
// and returns false.
bool runCheck(Check c);

// The suppliers that have at least one purchase bill, once each, in name order.
QStringList purchaseSuppliers();

} // namespace shell
