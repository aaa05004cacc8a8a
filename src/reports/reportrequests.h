#pragma once
// The report requests of the summary, sales, purchase and listing windows:
// for each kind, the report file, the selection formula and the title
// formula entry, built from the values the user chose. Texts chosen from a
// list go into the formulas as quoted literals (a quote inside is doubled),
// so a name with an apostrophe selects its own rows and nothing else.

#include <QDate>
#include <QString>

namespace report {
class ReportControl;
}

namespace reports {

struct Request {
    QString file;             // report file name, as the window names it
    QString selection;        // selection formula (null: the request sets none)
    QString title;            // formula entry 3003 (null: the request sets none)
    bool selectionFirst = true; // order of the two settings (a request sets only its own)
};

// Date pieces of the formulas.
QString formulaDate(const QDate &d);   // "yyyy,mm,dd"
QString titleDate(const QDate &d);     // "dd/mm/yyyy"
QString hashDate(const QDate &d);      // "yyyy-mm-dd"
// "{field}in Date(y,m,d) to Date(y,m,d)"
QString dateRange(const QString &field, const QDate &from, const QDate &to);

namespace summary {
Request itemBetweenDates(const QString &medicine, const QDate &from, const QDate &to); // CmdBD
Request itemByName(const QString &medicine);                                          // CommandMN
Request sales(const QDate &from, const QDate &to);                                    // Command1
Request salesReturns(const QDate &from, const QDate &to);                             // Command2
Request stockAsOn(const QDate &day);                                                  // Command3
Request bankDetails(const QDate &from, const QDate &to);                              // Command4
Request saleType(const QString &type, const QDate &from, const QDate &to);            // Command5
Request customerTypeSales(const QString &type, const QDate &from, const QDate &to);   // Command6
Request customerTypeReturns(const QString &type, const QDate &from, const QDate &to); // Command7
} // namespace summary

namespace sales {
Request series(const QString &series);
Request betweenDates(const QDate &from, const QDate &to);
Request customer(const QString &name);
Request customerType(const QString &type);
// The invoice chosen in the list: the selection takes its numeric value
// ("Select" gives 0), the title the item as listed.
Request invoice(const QString &item);
Request returnNumber(const QString &retno);
Request returnCustomer(const QString &name);
Request returnsBetween(const QDate &from, const QDate &to);
} // namespace sales

namespace purchase {
// The dates as typed (shown in the title) and as read (in the selection).
Request betweenDates(const QString &fromText, const QString &toText, const QDate &from, const QDate &to);
Request billNumber(qint64 billno);
Request supplier(const QString &name);
Request referenceNumber(const QString &refno);
Request returnNumber(const QString &retno);
Request returnSupplier(const QString &name);
Request returnsBetween(const QDate &from, const QDate &to);
} // namespace purchase

namespace listing {
Request oneCustomer(const QString &name);
Request allCustomers();
Request oneSupplier(const QString &name);
Request allSuppliers();
Request payments();
Request pettyExpenses(const QString &fromText, const QString &toText, const QDate &from, const QDate &to);
} // namespace listing

// Sets the request's report file (in the application folder) and its
// formulas on a control, in the request's order.
void applyRequest(report::ReportControl &control, const Request &r);

} // namespace reports
