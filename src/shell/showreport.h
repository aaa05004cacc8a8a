#pragma once
// The report launcher and the main window's two report controls.

#include "report/report.h"

#include <QString>

#include <functional>

namespace shell {

// The main window's report control of the launcher; the medicine-order print
// also runs on it.
report::ReportControl &cryRep();
// The main window's report control of the Outputs menu's direct listings.
report::ReportControl &crystalReport1();

// Runs the report file NAME.rpt of the application folder on cryRep() into the
// preview window (maximised). What an earlier request of another window left
// on the control (selection formula, formula entries, connection entry) is
// cleared first. An error shows its description (exclamation, title "ERROR")
// and the caller carries on.
void showReport(const QString &name);
// The same run without the message, for a caller that holds a write
// transaction: false with the description in *error; the caller shows it
// under "ERROR" after its commit or rollback. rowsToCome writes the report's
// scratch rows that are still to come (report::ReportControl::setRowsToCome).
bool tryShowReport(const QString &name, QString *error, std::function<bool()> rowsToCome = nullptr);

} // namespace shell
