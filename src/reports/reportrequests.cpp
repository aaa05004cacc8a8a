/*
 * Turns the values chosen in the report windows into Request records, plain text that touches
 * neither a database nor a control until applyRequest() hands it over. The builders pass a report
 * file name, a selection formula and a title entry to make(), after the date helpers and
 * inQuotes() have put the values into formula form. Because the formulas are assembled by joining
 * strings, free text has to pass through inQuotes() and dates have to be valid before they get
 * here. A null text means "do not set this", while an empty one is still set, and applyRequest()
 * depends on that difference.
 */
#include "reports/reportrequests.h"

#include "data/textutil.h"
#include "report/report.h"

namespace reports {

namespace {

// The selection and title are stored as given, so a null QString() stays null and applyRequest()
// later skips that setting. Callers that need the title set before the selection pass false as the
// last argument.
Request make(const char *file, const QString &selection, const QString &title, bool selectionFirst = true)
{
    Request r;
    r.file = QString::fromLatin1(file);
    r.selection = selection;
    r.title = title;
    r.selectionFirst = selectionFirst;
    return r;
}

// A text as it stands inside the quotes of a formula (a quote doubled).
QString inQuotes(const QString &text)
{
    // For example, O'Neil becomes O''Neil, so the literal built around it reads 'O''Neil' and does
    // not end after the O. The surrounding quotes are added by the caller, and a text must pass
    // through here once only, since a second pass would double the quotes again.
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return t;
}

// The leading space lets callers append this directly to a heading or a name; the closing quote of
// the title literal is left to them.
QString between(const QDate &from, const QDate &to)
{
    return QStringLiteral(" Between ") + titleDate(from) + QStringLiteral(" and ") + titleDate(to);
}

} // namespace

// In Qt's date formats MM is the month; lower-case mm would not be read as one. An invalid date
// gives an empty text, which would leave "Date()" in the formula, so callers must pass valid
// dates.
QString formulaDate(const QDate &d) { return d.toString(QStringLiteral("yyyy,MM,dd")); }
QString titleDate(const QDate &d) { return util::dmy(d); }
QString hashDate(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The field is given without braces, which are added here. With salemain.saledate and the whole of
// April 2024 the result is "{salemain.saledate}in Date(2024,04,01) to Date(2024,04,30)". The two
// days are written in the order given and are not swapped when from is the later.
QString dateRange(const QString &field, const QDate &from, const QDate &to)
{
    return QLatin1Char('{') + field + QStringLiteral("}in Date(") + formulaDate(from) + QStringLiteral(") to Date(")
           + formulaDate(to) + QLatin1Char(')');
}

namespace summary {

// The medicine goes through inQuotes() twice, separately for the selection and for the title,
// because both are quoted literals. The name before the equals sign in the title (bdate here,
// btdate or RetNo elsewhere) goes with the report file, so a change of file means checking that
// name too.
Request itemBetweenDates(const QString &medicine, const QDate &from, const QDate &to)
{
    return make("stockrep.rpt",
                QStringLiteral("{salegrid.medname} = '") + inQuotes(medicine) + QStringLiteral("' and ")
                    + dateRange(QStringLiteral("salemain.saledate"), from, to),
                QStringLiteral("bdate ='Sales Reports for ") + inQuotes(medicine) + between(from, to) + QLatin1Char('\''));
}

// Uses the same report file as itemBetweenDates() but sets no date condition, so the medicine's
// sales of every date are selected.
Request itemByName(const QString &medicine)
{
    return make("stockrep.rpt", QStringLiteral("{salegrid.medname} = '") + inQuotes(medicine) + QLatin1Char('\''),
                QStringLiteral("bdate = 'Reports for the Medicine ") + inQuotes(medicine) + QLatin1Char('\''));
}

Request sales(const QDate &from, const QDate &to)
{
    return make("salereportsummery.rpt", QLatin1Char(' ') + dateRange(QStringLiteral("salemain.saledate"), from, to),
                QStringLiteral("bdate ='Sales Reports") + between(from, to) + QLatin1Char('\''));
}

Request salesReturns(const QDate &from, const QDate &to)
{
    return make("salesreturnsummery.rpt", QLatin1Char(' ') + dateRange(QStringLiteral("saleretmain.retdt"), from, to),
                QStringLiteral("bdate ='Sales Return Reports") + between(from, to) + QLatin1Char('\''));
}

Request stockAsOn(const QDate &day)
{
    // An empty selection, so that every scratch row shows whatever an
    // earlier request on the same control selected.
    return make("stockreportnew.rpt", QStringLiteral(""),
                QStringLiteral("ddate ='Stock Report As On ") + titleDate(day) + QLatin1Char('\''));
}

Request bankDetails(const QDate &from, const QDate &to)
{
    return make("bankdetail.rpt",
                QStringLiteral("{bankmast.edate} in Date(") + formulaDate(from) + QStringLiteral(") to Date(")
                    + formulaDate(to) + QLatin1Char(')'),
                QStringLiteral("bdate ='Bank Details") + between(from, to) + QLatin1Char('\''));
}

Request saleType(const QString &type, const QDate &from, const QDate &to)
{
    return make("saletypewise.rpt",
                QStringLiteral("{salemain.saltype} = '") + inQuotes(type) + QStringLiteral("' and ")
                    + dateRange(QStringLiteral("salemain.saledate"), from, to),
                QStringLiteral("btdate ='Sales Reports for ") + inQuotes(type) + between(from, to) + QLatin1Char('\''));
}

// Shares its report file and title wording with saleType(); only the field compared differs,
// custype here and saltype there. The printed title therefore does not show which of the two was
// asked for.
Request customerTypeSales(const QString &type, const QDate &from, const QDate &to)
{
    return make("saletypewise.rpt",
                QStringLiteral("{salemain.custype} = '") + inQuotes(type) + QStringLiteral("' and ")
                    + dateRange(QStringLiteral("salemain.saledate"), from, to),
                QStringLiteral("btdate ='Sales Reports for ") + inQuotes(type) + between(from, to) + QLatin1Char('\''));
}

// The type and the dates are both tested on saleretmain, the return itself, not on the sale it
// came from.
Request customerTypeReturns(const QString &type, const QDate &from, const QDate &to)
{
    return make("salesreturnbdatenew.rpt",
                QStringLiteral("{saleretmain.custype} = '") + inQuotes(type) + QStringLiteral("' and ")
                    + dateRange(QStringLiteral("saleretmain.retdt"), from, to),
                QStringLiteral("bdate ='Sales Reports for ") + inQuotes(type) + between(from, to) + QLatin1Char('\''));
}

} // namespace summary

namespace sales {

Request series(const QString &s)
{
    return make("salereport.rpt", QStringLiteral("{salemain.series}='") + inQuotes(s) + QLatin1Char('\''),
                QStringLiteral("Btdate = ' Sales Reports for the Series ") + inQuotes(s) + QLatin1Char('\''), false);
}

Request betweenDates(const QDate &from, const QDate &to)
{
    return make("salereport.rpt", dateRange(QStringLiteral("salemain.saledate"), from, to),
                QStringLiteral("btdate ='Sales Reports Beteween  ") + titleDate(from) + QStringLiteral(" and ")
                    + titleDate(to) + QLatin1Char('\''),
                true);
}

Request customer(const QString &name)
{
    return make("salereport.rpt", QStringLiteral("{salemain.cusname}='") + inQuotes(name) + QLatin1Char('\''),
                QStringLiteral("Btdate = ' Sales Reports for the Customer Name ") + inQuotes(name) + QLatin1Char('\''),
                false);
}

Request customerType(const QString &type)
{
    return make("salereport.rpt", QStringLiteral("{salemain.custype}='") + inQuotes(type) + QLatin1Char('\''),
                QStringLiteral("Btdate = ' Sales Reports for the Customer Type ") + inQuotes(type) + QLatin1Char('\''),
                false);
}

// The number stands unquoted in the selection, so it is rebuilt from its numeric value and none of
// the item's own text reaches that formula. The title does carry the text as listed, which is why
// only that part needs inQuotes().
Request invoice(const QString &item)
{
    return make("salereport.rpt", QStringLiteral("{salemain.invno}=") + util::plainNumber(util::val(item)),
                QStringLiteral("Btdate = ' Sales Reports for the Invoice No ") + inQuotes(item) + QLatin1Char('\''),
                false);
}

// Works as invoice() does: a numeric value in the selection, the chosen text in the title.
Request returnNumber(const QString &retno)
{
    return make("salesreturnreport.rpt", QStringLiteral("{saleretmain.retno}=") + util::plainNumber(util::val(retno)),
                QStringLiteral("RetNo = ' Sales Return Reports for the Return No ") + inQuotes(retno) + QLatin1Char('\''),
                false);
}

Request returnCustomer(const QString &name)
{
    return make("salesreturnreport.rpt", QStringLiteral("{saleretmain.cusname}='") + inQuotes(name) + QLatin1Char('\''),
                QStringLiteral("RetNo = ' Sales Return Reports for the Customer ") + inQuotes(name) + QLatin1Char('\''),
                false);
}

Request returnsBetween(const QDate &from, const QDate &to)
{
    return make("salesreturnbdatenew.RPT", dateRange(QStringLiteral("saleretmain.retdt"), from, to),
                QStringLiteral("bdate ='Reports  For ") + titleDate(from) + QStringLiteral(" and ") + titleDate(to)
                    + QLatin1Char('\''),
                true);
}

} // namespace sales

namespace purchase {

// Both comparisons include their day, so a purchase dated on either end is selected. The typed
// texts are free input and so pass through inQuotes(), whereas the dates in the selection come
// from the parsed values and stay the same however the user wrote them.
Request betweenDates(const QString &fromText, const QString &toText, const QDate &from, const QDate &to)
{
    return make("purchasereportnew.rpt",
                QStringLiteral("{purmain.purdate} >= #") + hashDate(from) + QStringLiteral("# And {purmain.purdate} <= #")
                    + hashDate(to) + QLatin1Char('#'),
                QStringLiteral("RParam ='Reports Between  ") + inQuotes(fromText) + QStringLiteral(" And  ")
                    + inQuotes(toText) + QStringLiteral(" '"));
}

Request billNumber(qint64 billno)
{
    // One text serves both formulas. It is made from a whole number, so it holds only digits and
    // perhaps a minus sign and needs no quote doubling; it also avoids the floating-point step
    // that returnNumber() goes through.
    const QString n = QString::number(billno);
    return make("purchasereportnew.rpt", QStringLiteral("{purmain.billno}= ") + n,
                QStringLiteral("RParam ='Reports for the Bill no  ") + n + QLatin1Char('\''));
}

Request supplier(const QString &name)
{
    return make("purchasereportnew.rpt", QStringLiteral("{purmain.supname}= '") + inQuotes(name) + QLatin1Char('\''),
                QStringLiteral("RParam ='Reports for the supplier  ") + inQuotes(name) + QStringLiteral(" '"));
}

Request referenceNumber(const QString &refno)
{
    // The supplier's reference is free text: it is compared as a text.
    return make("purchasereportnew.rpt", QStringLiteral("{purmain.refno}= '") + inQuotes(refno) + QLatin1Char('\''),
                QStringLiteral("RParam ='Reports for the Reference No  ") + inQuotes(refno) + QLatin1Char('\''));
}

// Unlike referenceNumber(), this compares as a number, so the literal has no quotes around it.
Request returnNumber(const QString &retno)
{
    return make("purchasereturnreport.rpt", QStringLiteral("{purchretmain.retno}= ") + util::plainNumber(util::val(retno)),
                QStringLiteral("RetNo ='Reports for the Return No ") + inQuotes(retno) + QLatin1Char('\''), false);
}

Request returnSupplier(const QString &name)
{
    return make("purchasereturnreport.rpt",
                QStringLiteral("{purchretmain.supname}= '") + inQuotes(name) + QLatin1Char('\''),
                QStringLiteral("RetNo ='Reports for the Supplier ") + inQuotes(name) + QLatin1Char('\''), false);
}

Request returnsBetween(const QDate &from, const QDate &to)
{
    return make("pruchretbetdate.RPT", dateRange(QStringLiteral("purchretmain.retdt"), from, to),
                QStringLiteral("bdate ='Reports  For ") + titleDate(from) + QStringLiteral(" and ") + titleDate(to)
                    + QLatin1Char('\''));
}

} // namespace purchase

namespace listing {

Request oneCustomer(const QString &name)
{
    return make("customerreport.rpt", QStringLiteral("{customer.cusname}= '") + inQuotes(name) + QLatin1Char('\''),
                QStringLiteral("Cname ='Reports for the Customer ") + inQuotes(name) + QLatin1Char('\''), false);
}

// The null selection means applyRequest() sets only the title, so the false given for the order
// has no effect here.
Request allCustomers()
{
    return make("customerreport.rpt", QString(), QStringLiteral("Cname ='Reports for all the Customer '"), false);
}

Request oneSupplier(const QString &name)
{
    return make("supplierreport.rpt", QStringLiteral("{supplier.supname}= '") + inQuotes(name) + QLatin1Char('\''),
                QStringLiteral("Sname ='Reports for the Supplier ") + inQuotes(name) + QLatin1Char('\''), false);
}

Request allSuppliers()
{
    return make("supplierreport.rpt", QString(), QStringLiteral("Sname ='Reports for all the Supplier '"), false);
}

// With both texts null, applyRequest() sets the report file and nothing else.
Request payments() { return make("paymentreport.rpt", QString(), QString()); }

// Follows purchase::betweenDates(): both end days are included, the selection uses the parsed
// dates and the title shows the texts as typed.
Request pettyExpenses(const QString &fromText, const QString &toText, const QDate &from, const QDate &to)
{
    return make("pettyexpensesnew.rpt",
                QStringLiteral("{pettyexp.edate} >= #") + hashDate(from) + QStringLiteral("#  And {pettyexp.edate} <= #")
                    + hashDate(to) + QLatin1Char('#'),
                QStringLiteral("Bdate = 'Reports between ") + inQuotes(fromText) + QStringLiteral("  and ")
                    + inQuotes(toText) + QLatin1Char('\''));
}

} // namespace listing

// The control is changed in place and the request is only read, so one Request can be applied more
// than once. Nothing is printed or previewed here; that is left to the caller.
void applyRequest(report::ReportControl &control, const Request &r)
{
    control.setReportFileName(report::reportPath(r.file));
    auto selection = [&] {
        // Tests for null, not for empty: the empty selection of summary::stockAsOn() must still
        // reach the control, and isEmpty() would drop it and leave an earlier selection standing.
        if (!r.selection.isNull())
            control.setSelectionFormula(r.selection);
    };
    auto title = [&] {
        if (!r.title.isNull())
            control.setFormula(3003, r.title);
    };
    // The two lambdas do the same work in either branch; only the order of the calls differs. It
    // matters only to requests that set both texts.
    if (r.selectionFirst) {
        selection();
        title();
    } else {
        title();
        selection();
    }
}

} // namespace reports
