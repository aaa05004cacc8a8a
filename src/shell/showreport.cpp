#include "shell/showreport.h"

#include "platform/messages.h"

namespace shell {

report::ReportControl &cryRep()
{
    static report::ReportControl control;
    return control;
}

report::ReportControl &crystalReport1()
{
    static report::ReportControl control;
    return control;
}

bool tryShowReport(const QString &name, QString *error, std::function<bool()> rowsToCome)
{
    report::ReportControl &cr = cryRep();
    // A medicine-order print leaves its selection formula and connection
    // entry on this control; a launcher run starts clean.
    cr.reset();
    cr.setReportFileName(report::reportPath(name + QStringLiteral(".rpt")));
    cr.setWindowState(report::Maximised);
    cr.setRowsToCome(std::move(rowsToCome));
    if (cr.run())
        return true;
    if (error)
        *error = cr.lastError();
    return false;
}

void showReport(const QString &name)
{
    QString error;
    if (!tryShowReport(name, &error))
        ui::msg(error, QStringLiteral("ERROR"), ui::Icon::Exclamation, ui::Buttons::Ok);
}

} // namespace shell
