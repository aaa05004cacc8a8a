/*
 * Builds five criteria frames of equal size in one window and turns the entries of each into a
 * report run. Two of the buttons select stored rows by date range and name through runListing; the
 * other three have runComputed write the rows first and then report over them. Every run goes
 * through the one CrystalReport1, so each request must replace what the previous one set. Name
 * boxes are read from the database when they receive the focus, and button and focus handlers run
 * under guardedCommand so that a database error leaves the window open.
 */
#include "reports/dailyreport.h"

#include "data/db.h"
#include "data/textutil.h"
#include "platform/messages.h"
#include "reports/computedreports.h"
#include "reports/criteriaframes.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QSqlQuery>

namespace reports {

namespace {

// Client size in twips, used for the window and for each frame alike, so the frames lie on top of
// each other and must be shown one at a time. At 96 dpi a pixel is 15 twips, which makes 4005 x
// 2670 twips 267 x 178 pixels.
constexpr int kWidth = 4005;
constexpr int kHeight = 2670;

// Collects the first column in the order of the query. Duplicates are kept, and a null value
// becomes an empty entry, so a caller that wants neither must exclude them in its SQL.
QStringList readNames(const QString &sql)
{
    QStringList names;
    QSqlQuery q = db::exec(sql);
    while (q.next())
        names << q.value(0).toString();
    return names;
}

} // namespace

// The frames are built first and their widgets copied to the members before the tab order and the
// handlers are set up, since both work with the members.
Dailyreport::Dailyreport() : ui::Form(QStringLiteral("Dailyreport"))
{
    setWindowTitle(QStringLiteral("Reports"));
    setClientArea(this, kWidth, kHeight);
    const QString name = QStringLiteral("Supplier Name"), from = QStringLiteral("From Date"), to = QStringLiteral("To Date"),
                  date = QStringLiteral("Date");
    CriteriaFrame f2 = buildFrame(this, {QStringLiteral("Frame2"), QStringLiteral("Supplier Stock"), name, QStringLiteral("Combo1"),
                                         {{from, QStringLiteral("DTPicker1")}, {to, QStringLiteral("DTPicker2")}}, QStringLiteral("Command4")},
                                  kWidth, kHeight);
    // The empty name label means this frame gets no name box: f3.combo stays null and is not
    // copied below.
    CriteriaFrame f3 = buildFrame(this, {QStringLiteral("Frame3"), QStringLiteral("Daily Report"), QString(), QString(),
                                         {{date, QStringLiteral("DTPicker3")}}, QStringLiteral("Command5")},
                                  kWidth, kHeight);
    CriteriaFrame f4 = buildFrame(this, {QStringLiteral("Frame4"), QStringLiteral("Doctor Refered"), QStringLiteral("Doctor Name"),
                                         QStringLiteral("Combo2"), {{from, QStringLiteral("DTPicker4")}, {to, QStringLiteral("DTPicker5")}},
                                         QStringLiteral("Command6")},
                                  kWidth, kHeight);
    CriteriaFrame f5 = buildFrame(this, {QStringLiteral("Frame5"), QStringLiteral("Supplier Due Amount"), name, QStringLiteral("Combo3"),
                                         {{date, QStringLiteral("DTPicker6")}}, QStringLiteral("Command7")},
                                  kWidth, kHeight);
    // The first picker is captioned Date, yet it is the start of the range: command8Click reads
    // DTPicker7 as the first date and DTPicker8 as the last.
    CriteriaFrame f6 = buildFrame(this, {QStringLiteral("Frame6"), QStringLiteral("Supplier Due Amount Between Date"), name,
                                         QStringLiteral("Combo4"), {{date, QStringLiteral("DTPicker7")}, {to, QStringLiteral("DTPicker8")}},
                                         QStringLiteral("Command8")},
                                  kWidth, kHeight);
    // The numbers of the members do not run in step: Frame4 owns Combo2, DTPicker4 and DTPicker5.
    // The index into pickers follows the order of the layout above, and index 1 exists only for
    // the frames built with two dates.
    Frame2 = f2.frame;
    Frame3 = f3.frame;
    Frame4 = f4.frame;
    Frame5 = f5.frame;
    Frame6 = f6.frame;
    Combo1 = f2.combo;
    Combo2 = f4.combo;
    Combo3 = f5.combo;
    Combo4 = f6.combo;
    DTPicker1 = f2.pickers.at(0);
    DTPicker2 = f2.pickers.at(1);
    DTPicker3 = f3.pickers.at(0);
    DTPicker4 = f4.pickers.at(0);
    DTPicker5 = f4.pickers.at(1);
    DTPicker6 = f5.pickers.at(0);
    DTPicker7 = f6.pickers.at(0);
    DTPicker8 = f6.pickers.at(1);
    Command4 = f2.button;
    Command5 = f3.button;
    Command6 = f4.button;
    Command7 = f5.button;
    Command8 = f6.button;

    // Frames follow each other as 2, 5, 6, 4, 3; inside a frame the order is name, dates, button.
    setTabOrderList({Combo1, DTPicker1, DTPicker2, Command4, Combo3, DTPicker6, Command7, Combo4, DTPicker7, DTPicker8,
                     Command8, Combo2, DTPicker4, DTPicker5, Command6, DTPicker3, Command5});

    // Focus on one supplier box refills all three, because they hold the same list.
    for (QComboBox *box : {Combo1, Combo3, Combo4})
        onGotFocus(box, [this] { guardedCommand([this] { fillSupplierLists(); }); });
    onGotFocus(Combo2, [this] { guardedCommand([this] { fillDoctorList(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { guardedCommand([this] { command4Click(); }); });
    connect(Command5, &QPushButton::clicked, this, [this] { guardedCommand([this] { command5Click(); }); });
    connect(Command6, &QPushButton::clicked, this, [this] { guardedCommand([this] { command6Click(); }); });
    connect(Command7, &QPushButton::clicked, this, [this] { guardedCommand([this] { command7Click(); }); });
    connect(Command8, &QPushButton::clicked, this, [this] { guardedCommand([this] { command8Click(); }); });
}

void Dailyreport::formLoad()
{
    placeAboveCentre(this);
    // Read once, so that all eight pickers start on the same day even if midnight passes during
    // the loop.
    const QDate today = QDate::currentDate();
    for (QDateEdit *p : {DTPicker1, DTPicker2, DTPicker3, DTPicker4, DTPicker5, DTPicker6, DTPicker7, DTPicker8})
        p->setDate(today);
}

// The result of fillNameBoxes is not needed: with no supplier it has already shown the message and
// left the boxes as they were.
void Dailyreport::fillSupplierLists()
{
    fillNameBoxes({Combo1, Combo3, Combo4}, readNames(QStringLiteral("select supname from supplier order by supname")),
                  QStringLiteral("No Supplier Introduced. Cannot Proceed"));
}

// The names come from the sales themselves, so a doctor is offered once a sale carries the name.
void Dailyreport::fillDoctorList()
{
    // One entry per doctor, in order; sales without a doctor name add none.
    fillNameBoxes({Combo2},
                  readNames(db::steppedValuesSql(db::conn(), QStringLiteral("salemain"), QStringLiteral("docname"),
                                                 QStringLiteral("docname is not null and docname <> ''"))),
                  QStringLiteral("No Doctor Introduced. Cannot Proceed"));
}

// Shared path of the two listings that need no computed rows. startRequest has to come before the
// selection and the title, because it clears what an earlier report set; runFilterOnly comes last
// and runs with both.
void Dailyreport::runListing(QComboBox *box, QDateEdit *from, QDateEdit *to, const QString &file, const QString &dateField,
                             const QString &nameField, const QString &titleWords)
{
    const QString name = chosenName(box);
    const QDate d1 = pickerDate(from), d2 = pickerDate(to);
    startRequest(CrystalReport1, file);
    CrystalReport1.setSelectionFormula(rangeAndNameSelection(dateField, d1, d2, nameField, name));
    // titleWords must end in a blank, as the name is appended directly: for the name ABC the text
    // starts "Supplier Reports for ABC Between ", followed by the two dates.
    CrystalReport1.setFormula(3003, titleEntry(QStringLiteral("BtDate"), titleWords + name + QStringLiteral(" Between ")
                                                                              + util::dmy(d1) + QStringLiteral(" and ") + util::dmy(d2)));
    runFilterOnly(CrystalReport1);
}

void Dailyreport::command4Click()
{
    runListing(Combo1, DTPicker1, DTPicker2, QStringLiteral("supplierwisepur.rpt"), QStringLiteral("{purmain.purdate}"),
               QStringLiteral("{purmain.supname}"), QStringLiteral("Supplier Reports for "));
}

void Dailyreport::command6Click()
{
    runListing(Combo2, DTPicker4, DTPicker5, QStringLiteral("Doctorwisesales.rpt"), QStringLiteral("{salemain.saledate}"),
               QStringLiteral("{salemain.docname}"), QStringLiteral("Doctor Reports for "));
}

// Writes the cash rows without running a report. The commit is reached only when fillDailyCash
// returns normally; an exception skips it and goes to guardedCommand.
void Dailyreport::dailyrepamt()
{
    guardedCommand([this] {
        ScratchRun run;
        fillDailyCash(pickerDate(DTPicker3), false);
        run.commit();
    });
}

// The date is read once and used for the title and both fills, so the heading and the rows cannot
// disagree. Both fills run within the same ScratchRun, opened by runComputed.
void Dailyreport::command5Click()
{
    const QDate d = pickerDate(DTPicker3);
    runComputed(CrystalReport1, QStringLiteral("Dailyreport.rpt"),
                titleEntry(QStringLiteral("ddate"), QStringLiteral("Daily Report As On ") + util::dmy(d)), [d] {
                    fillDailyCash(d, false);
                    fillStockMovement(d);
                    return true;
                });
}

void Dailyreport::expiryreport()
{
    guardedCommand([this] {
        // Starts as false so that a run that ends before the fill, such as one whose connection
        // refresh failed, is not reported as having no data.
        bool none = false;
        runComputed(CrystalReport1, QStringLiteral("Expinfo.rpt"), QString(), [&none] {
            // A count of 0 sets none and returns false, which makes runComputed commit without a
            // report; a count of 3 leaves none false and lets the report run.
            none = fillExpiry(QDate::currentDate()) == 0;
            return !none;
        });
        // Nothing in stock: no report, so no other report's rows are shown as the listing.
        if (none)
            ui::msg(QStringLiteral("no data"));
    });
}

// The fill captures name and d by reference, which relies on runComputed calling it before
// returning. The same two values go into the title.
void Dailyreport::command7Click()
{
    const QString name = chosenName(Combo3);
    const QDate d = pickerDate(DTPicker6);
    runComputed(CrystalReport1, QStringLiteral("supplierdueamt.rpt"),
                titleEntry(QStringLiteral("BDate"), QStringLiteral("Supplier Reports for ") + name + QStringLiteral(" as on ") + util::dmy(d)),
                [&] {
                    fillSupplierDueAsOn(name, d);
                    return true;
                });
}

// Works like command7Click, but with two dates, which are passed on in picker order without being
// compared or swapped here.
void Dailyreport::command8Click()
{
    const QString name = chosenName(Combo4);
    const QDate d1 = pickerDate(DTPicker7), d2 = pickerDate(DTPicker8);
    runComputed(CrystalReport1, QStringLiteral("supplierdueamtbdate.rpt"),
                titleEntry(QStringLiteral("BDate"), QStringLiteral("Supplier Reports for ") + name + QStringLiteral(" Between ")
                                                        + util::dmy(d1) + QStringLiteral(" and ") + util::dmy(d2)),
                [&] {
                    fillSupplierDueBetween(name, d1, d2);
                    return true;
                });
}

} // namespace reports
