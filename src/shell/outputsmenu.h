#pragma once
// The commands of the main window's Outputs menu. Each menu item carries its
// name as object name (lisprod, liscus, lissup, lissupprod, lispur, lissal,
// lisrecp, lispay, lisdel, mnudaily, mnudailrep, mnumonrec, mnualldet,
// mnusaletype, mnuvosksales, mnuvoskreturn, mnuallcustomer, muncustomerdbd,
// mnucustinvdet, munsupplier, munsupplierdueamt, munsupplierdbd, mnuparti,
// mnutaxdetails, mnudoctor, mnuexpirydetails, mnusalesummer,
// mnusalesreturnsum, mnubankdetails) and is connected to
// outputsMenuCommand(objectName).

#include <QString>
#include <QStringList>
#include <functional>

namespace shell {

// Runs the command of the Outputs menu item of that object name: a direct
// listing on the main window's second report control, a report window shown
// with one of its frames, or a report procedure of a loaded, hidden window.
// A report window that is not registered makes its items do nothing; an
// unknown name does nothing.
void outputsMenuCommand(const QString &menuItemObjectName);

// The object names of the items that can be chosen, in menu order.
QStringList outputsMenuItems();

// The main window's close-all of its fixed list of work windows, run first by
// the items that close them. Set by the main window when it loads.
void setUnloadAllHandler(std::function<void()> handler);

} // namespace shell
