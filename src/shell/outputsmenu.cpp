/*
 * Turns the object name of an Outputs menu item into its action by way of one table.
 * outputsMenuCommand finds the row and, inside ui::guarded, hands it to runListing, runProcedure
 * or showWindow according to its kind. showWindow may first run the close-all handler, which is
 * kept here as shared state and must have been set with setUnloadAllHandler to have an effect. A
 * new menu item needs a row in the table; a new frame or report procedure must also be made known
 * to framesOf or callProcedure.
 */
#include "shell/outputsmenu.h"

#include "platform/forms.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "report/report.h"
#include "shell/reportprocedures.h"
#include "shell/showreport.h"

#include <QWidget>

namespace shell {

namespace {

// Returned by reference, so that setUnloadAllHandler can assign to the one stored function. It is
// empty until then, and calling an empty std::function throws, hence the test in showWindow.
std::function<void()> &unloadAllHandler()
{
    static std::function<void()> handler;
    return handler;
}

enum class Kind { Listing, Procedure, Window, Nothing };

// One menu item. Which fields count depends on the kind: unloadAll, owned, frame and focus are
// read by showWindow alone, refresh by runListing and procedure by runProcedure. A null frame or
// focus leaves the window as it opened.
struct Item {
    const char *name;
    Kind kind;
    bool unloadAll;
    const char *target;     // report file (listing), window (window, procedure)
    bool owned;             // shown owned by the main window
    const char *frame;      // frame made visible
    const char *focus;      // control that gets the focus
    const char *procedure;  // public procedure of the window
    bool refresh;           // listing with the connection refresh
};

// Built on the first call and kept for the whole run. The order of the rows is the order that
// outputsMenuItems returns. Several items may share a window and differ in the frame: mnudaily
// opens FrmStock with Frame4, mnuparti the same window with Frame1.
const QList<Item> &items()
{
    static const QList<Item> list = {
        {"lisprod", Kind::Listing, false, "productreport.rpt", false, nullptr, nullptr, nullptr, false},
        {"liscus", Kind::Window, true, "FrmCustomer", false, nullptr, nullptr, nullptr, false},
        {"lissup", Kind::Window, true, "FrmSupplierReport", false, nullptr, nullptr, nullptr, false},
        {"lissupprod", Kind::Nothing, false, nullptr, false, nullptr, nullptr, nullptr, false},
        {"lispur", Kind::Window, true, "FrmPurchaseReport", false, nullptr, nullptr, nullptr, false},
        {"lissal", Kind::Window, false, "FrmSalesReport", false, nullptr, nullptr, nullptr, false},
        {"lisrecp", Kind::Listing, false, "receiptsreport.rpt", false, nullptr, nullptr, nullptr, false},
        {"lispay", Kind::Window, true, "FrmPayment", false, nullptr, nullptr, nullptr, false},
        {"lisdel", Kind::Listing, false, "DeletedDocReport.rpt", false, nullptr, nullptr, nullptr, false},
        {"mnudaily", Kind::Window, true, "FrmStock", true, "Frame4", nullptr, nullptr, false},
        {"mnudailrep", Kind::Window, true, "Dailyreport", true, "Frame3", nullptr, nullptr, false},
        {"mnumonrec", Kind::Window, true, "Frmreport", false, "Frame1", nullptr, nullptr, false},
        {"mnualldet", Kind::Window, true, "Frmreport", false, "Frame2", nullptr, nullptr, false},
        {"mnusaletype", Kind::Window, true, "FrmStock", true, "Frame6", nullptr, nullptr, false},
        {"mnuvosksales", Kind::Window, true, "FrmStock", true, "Frame7", nullptr, nullptr, false},
        {"mnuvoskreturn", Kind::Window, true, "FrmStock", true, "Frame8", nullptr, nullptr, false},
        {"mnuallcustomer", Kind::Procedure, false, "Frmcustreport", false, nullptr, nullptr, "allcustreport", false},
        {"muncustomerdbd", Kind::Window, true, "Frmcustreport", true, "Frame2", "Combo2", nullptr, false},
        {"mnucustinvdet", Kind::Window, true, "Frmcustreport", true, "Frame1", "Combo1", nullptr, false},
        {"munsupplier", Kind::Window, true, "Dailyreport", true, "Frame2", nullptr, nullptr, false},
        {"munsupplierdueamt", Kind::Window, true, "Dailyreport", true, "Frame5", nullptr, nullptr, false},
        {"munsupplierdbd", Kind::Window, true, "Dailyreport", true, "Frame6", nullptr, nullptr, false},
        {"mnuparti", Kind::Window, true, "FrmStock", true, "Frame1", nullptr, nullptr, false},
        {"mnutaxdetails", Kind::Listing, false, "taxwithmrp.rpt", false, nullptr, nullptr, nullptr, true},
        {"mnudoctor", Kind::Window, true, "Dailyreport", true, "Frame4", nullptr, nullptr, false},
        {"mnuexpirydetails", Kind::Procedure, false, "Dailyreport", false, nullptr, nullptr, "expiryreport", false},
        {"mnusalesummer", Kind::Window, true, "FrmStock", true, "Frame2", nullptr, nullptr, false},
        {"mnusalesreturnsum", Kind::Window, true, "FrmStock", true, "Frame3", nullptr, nullptr, false},
        {"mnubankdetails", Kind::Window, true, "FrmStock", true, "Frame5", nullptr, nullptr, false},
    };
    return list;
}

// Runs the report procedure of that name through the interface the window
// implements; false when the window does not offer it.
bool callProcedure(ui::Form *f, const QString &procedure)
{
    // The cast goes sideways, from ui::Form to an interface that the window may derive from beside
    // it. It yields null when the window does not, and control then falls to the final return.
    if (procedure == QLatin1String("expiryreport")) {
        if (auto *w = dynamic_cast<ExpiryReportWindow *>(f)) {
            w->expiryreport();
            return true;
        }
    } else if (procedure == QLatin1String("allcustreport")) {
        if (auto *w = dynamic_cast<AllCustomersReportWindow *>(f)) {
            w->allcustreport();
            return true;
        }
    }
    return false;
}

// The frames of each report window, in the order their Visible is set.
QStringList framesOf(const QString &window)
{
    // showWindow touches only the frames listed here, so a frame named in a table row has to
    // appear in the list of its window. Other windows get an empty list.
    if (window == QLatin1String("FrmStock"))
        return {QStringLiteral("Frame1"), QStringLiteral("Frame2"), QStringLiteral("Frame3"), QStringLiteral("Frame4"),
                QStringLiteral("Frame5"), QStringLiteral("Frame6"), QStringLiteral("Frame7"), QStringLiteral("Frame8")};
    if (window == QLatin1String("Dailyreport"))
        return {QStringLiteral("Frame2"), QStringLiteral("Frame3"), QStringLiteral("Frame4"), QStringLiteral("Frame5"),
                QStringLiteral("Frame6")};
    if (window == QLatin1String("Frmcustreport") || window == QLatin1String("Frmreport"))
        return {QStringLiteral("Frame1"), QStringLiteral("Frame2")};
    return {};
}

void runListing(const Item &item)
{
    report::ReportControl &cr = crystalReport1();
    // The listings set no selection formula and no formula entry; nothing
    // else uses this control, so nothing is left over from another report.
    cr.setReportFileName(report::reportPath(QString::fromLatin1(item.target)));
    cr.setWindowState(report::Maximised);
    if (item.refresh) {
        // A failed refresh shows its reason and returns before setAction, so the listing is not
        // started.
        QString error;
        if (!report::refreshMainConnection(&error)) {
            ui::msg(error, QStringLiteral("ERROR"), ui::Icon::Exclamation);
            return;
        }
    }
    cr.setAction(1);
}

// Unlike showWindow, this ignores unloadAll and never shows the window, so the work windows that
// are open stay open. A procedure name that callProcedure does not know ends in the same message
// as a window without the interface.
void runProcedure(const Item &item)
{
    const QString window = QString::fromLatin1(item.target);
    if (!ui::forms().isRegistered(window))
        return;
    // The window is loaded (its own load step runs) and stays hidden.
    ui::Form *f = ui::forms().form(window);
    if (!f)
        return;
    const QString procedure = QString::fromLatin1(item.procedure);
    if (!callProcedure(f, procedure))
        ui::msg(QStringLiteral("The report window %1 has no report procedure %2.").arg(window, procedure),
                QStringLiteral("ERROR"), ui::Icon::Critical);
}

void showWindow(const Item &item)
{
    const QString window = QString::fromLatin1(item.target);
    if (!ui::forms().isRegistered(window))
        return;
    // Comes after the registration test, so that an item whose window does not exist leaves the
    // open windows alone, and before show, so that the close-all cannot take the new window with
    // it. The second pair of brackets calls the stored function.
    if (item.unloadAll && unloadAllHandler())
        unloadAllHandler()();
    if (!ui::forms().show(window, item.owned ? ui::ShowMode::Owned : ui::ShowMode::Free))
        return;
    ui::Form *f = ui::forms().loaded(window);
    if (!f)
        return;
    // One frame is shown and its siblings are hidden, which also undoes the choice of an earlier
    // item if the window was still loaded. For mnudailrep Frame3 becomes visible and Frame2,
    // Frame4, Frame5 and Frame6 are hidden. Frames that the window lacks are skipped.
    if (item.frame) {
        const QString shown = QString::fromLatin1(item.frame);
        for (const QString &frame : framesOf(window))
            if (QWidget *w = f->findChild<QWidget *>(frame))
                w->setVisible(frame == shown);
    }
    // Done after the frames are switched, so that the control is asked to take the focus in the
    // final layout.
    if (item.focus)
        if (QWidget *w = f->findChild<QWidget *>(QString::fromLatin1(item.focus)))
            w->setFocus(Qt::OtherFocusReason);
}

} // namespace

void outputsMenuCommand(const QString &menuItemObjectName)
{
    // The match is exact, including upper and lower case, and the search ends at the first row
    // that fits.
    for (const Item &item : items()) {
        if (menuItemObjectName != QLatin1String(item.name))
            continue;
        // The windows and listings read the database as they open: an error is
        // shown as the main window shows errors, and the menu stays usable.
        ui::guarded([&] {
            switch (item.kind) {
            case Kind::Listing:
                runListing(item);
                break;
            case Kind::Procedure:
                runProcedure(item);
                break;
            case Kind::Window:
                showWindow(item);
                break;
            case Kind::Nothing:
                break;
            }
        });
        return;
    }
}

QStringList outputsMenuItems()
{
    QStringList out;
    // Rows of kind Nothing, such as lissupprod, are known to the command but left out here.
    for (const Item &item : items())
        if (item.kind != Kind::Nothing)
            out << QString::fromLatin1(item.name);
    return out;
}

// Replaces the handler set before; an empty function makes the items open their windows without
// closing others.
void setUnloadAllHandler(std::function<void()> handler) { unloadAllHandler() = std::move(handler); }

} // namespace shell
