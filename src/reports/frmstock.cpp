/*
 * Offers a set of summary reports, each in a numbered frame with its own pickers and button, all
 * stacked in one grid cell. Frame 1 holds the item-wise sales, where CboType_Click chooses between
 * two sub-frames and loads the medicine names when they are first needed. Frames 2 to 8 are laid
 * out from a table, and their buttons meet in Command_Click, which picks the report by button
 * number. Most reports go through run on one of the shared report controls, while the stock report
 * has its rows computed first.
 */
#include "reports/frmstock.h"

#include "data/db.h"
#include "data/schema.h"
#include "platform/guard.h"
#include "reports/listfill.h"
#include "reports/reportrequests.h"
#include "reports/stockasondate.h"
#include "reports/criteriaframes.h"
#include "reports/windowkit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace reports {

FrmStock::FrmStock() : ui::Form(QStringLiteral("FrmStock"))
{
    setWindowTitle(QStringLiteral("Sales Report Form"));
    auto *grid = new QGridLayout(this);
    // Entry 0 is a filler: frames, pickers and buttons are counted from 1 here, so that an index
    // equals the number in the object name.
    const char *captions[9] = {nullptr, "", "Sales Summery", "Sales Return Summery", "Stock Report", "Bank Details",
                               "Sale Type", "VOSK Report", "VOSK Report Return"};
    for (int i = 1; i <= 8; ++i) {
        m_frames[i] = makeGroup(QStringLiteral("Frame%1").arg(i), QString::fromLatin1(captions[i]), this);
        grid->addWidget(m_frames[i], 0, 0); // all frames share one place
    }
    // The pickers and buttons start as children of the window and move into their frames when the
    // form layouts below take them in.
    for (int i = 1; i <= 15; ++i)
        m_pickers[i] = makeDatePicker(QStringLiteral("DTPicker%1").arg(i), this);
    for (int i = 1; i <= 7; ++i)
        m_commands[i] = makeButton(QStringLiteral("Command%1").arg(i), i <= 2 ? QStringLiteral("Show") : QStringLiteral("S&HOW"), this);

    // Item-wise sales: the report kind and its two sub-frames.
    {
        auto *v = new QVBoxLayout(m_frames[1]);
        auto *top = new QFormLayout;
        m_cboType = makeList(QStringLiteral("CboType"), m_frames[1], 18);
        top->addRow(QStringLiteral("Select Type"), m_cboType);
        v->addLayout(top);
        m_frameBD = new QGroupBox(m_frames[1]);
        m_frameBD->setObjectName(QStringLiteral("FrameBD"));
        auto *bd = new QFormLayout(m_frameBD);
        m_combo1 = makeList(QStringLiteral("Combo1"), m_frameBD);
        m_cmdBD = makeButton(QStringLiteral("CmdBD"), QStringLiteral("Show"), m_frameBD);
        bd->addRow(QStringLiteral("Medicine Name"), m_combo1);
        bd->addRow(QStringLiteral("From Date"), m_pickers[1]);
        bd->addRow(QStringLiteral("To Date"), m_pickers[2]);
        bd->addRow(m_cmdBD);
        m_frameMN = new QGroupBox(m_frames[1]);
        m_frameMN->setObjectName(QStringLiteral("FrameMN"));
        auto *mn = new QFormLayout(m_frameMN);
        m_cboMedName = makeList(QStringLiteral("CboMedName"), m_frameMN);
        m_commandMN = makeButton(QStringLiteral("CommandMN"), QStringLiteral("Show"), m_frameMN);
        mn->addRow(QStringLiteral("Medicine Name"), m_cboMedName);
        mn->addRow(m_commandMN);
        // Both sub-frames lie in the same cell; CboType_Click shows one of them or neither.
        auto *subs = new QGridLayout;
        subs->addWidget(m_frameBD, 0, 0);
        subs->addWidget(m_frameMN, 0, 0);
        v->addLayout(subs);
        v->addStretch();
    }
    // The frames of two dates, with a list before them in three of them.
    m_combo2 = makeList(QStringLiteral("Combo2"), this);
    m_combo3 = makeList(QStringLiteral("Combo3"), this);
    m_combo4 = makeList(QStringLiteral("Combo4"), this);
    struct Layout {
        int frame;
        QComboBox *list;
        const char *listLabel;
        int from; // first picker; 0 for none
        int command;
    };
    // Each row gives frame, list, label, first picker and button. The row {6, m_combo2, "Sale
    // Type", 10, 5} puts the Sale Type list, pickers 10 and 11 and Command5 into Frame6.
    // Command_Click must read the same pickers for that button, as its case 5 does with d(10) and
    // d(11).
    const Layout layouts[] = {
        {2, nullptr, nullptr, 3, 1},        {3, nullptr, nullptr, 5, 2},       {4, nullptr, nullptr, 0, 3},
        {5, nullptr, nullptr, 8, 4},        {6, m_combo2, "Sale Type", 10, 5}, {7, m_combo3, "Cust Type", 12, 6},
        {8, m_combo4, "Cust Type", 14, 7},
    };
    for (const Layout &l : layouts) {
        auto *form = new QFormLayout(m_frames[l.frame]);
        if (l.list) {
            l.list->setParent(m_frames[l.frame]);
            form->addRow(QString::fromLatin1(l.listLabel), l.list);
        }
        // A first picker of 0 marks the frame with a single date, which uses picker 7; otherwise
        // the To Date is the next picker up.
        if (l.from) {
            form->addRow(QStringLiteral("From Date"), m_pickers[l.from]);
            form->addRow(QStringLiteral("To Date"), m_pickers[l.from + 1]);
        } else {
            form->addRow(QStringLiteral("Date"), m_pickers[7]);
        }
        form->addRow(m_commands[l.command]);
    }
    // Only Frame1 is left showing when the constructor ends.
    for (int i = 2; i <= 8; ++i)
        m_frames[i]->setVisible(false);

    // One chain for each sub-frame, as the two are not on screen together.
    setTabOrderList({m_combo1, m_pickers[1], m_pickers[2], m_cmdBD});
    setTabOrderList({m_cboMedName, m_commandMN});
    // Enter moves on only from the two medicine lists.
    setEnterAsTab(m_combo1);
    setEnterAsTab(m_cboMedName);

    onListChoice(m_cboType, this, [this] { ui::guarded([this] { CboType_Click(); }); });
    connect(m_cmdBD, &QPushButton::clicked, this, [this] { ui::guarded([this] { CmdBD_Click(); }); });
    connect(m_commandMN, &QPushButton::clicked, this, [this] { ui::guarded([this] { CommandMN_Click(); }); });
    // The number is captured by value, so each button passes its own i and not the loop's last
    // one.
    for (int i = 1; i <= 7; ++i)
        connect(m_commands[i], &QPushButton::clicked, this, [this, i] { ui::guarded([this, i] { Command_Click(i); }); });
}

void FrmStock::formLoad()
{
    // Measured while both sub-frames still count in the layout; InitItemReportKinds hides them
    // just after.
    adjustSize();
    placeAboveCentre(this);
    InitItemReportKinds();
    for (int i = 1; i <= 15; ++i)
        m_pickers[i]->setDate(QDate::currentDate());
    // Items are added without clearing first, so this relies on formLoad running once for a
    // window.
    m_combo2->addItems({QStringLiteral("Cash"), QStringLiteral("Credit")});
    m_combo3->addItem(QStringLiteral("VOSK"));
    m_combo4->addItem(QStringLiteral("VOSK"));
    // Qt selects the first item when an empty combo box is filled; this takes that choice back, so
    // the lists open blank.
    for (QComboBox *c : {m_combo2, m_combo3, m_combo4})
        c->setCurrentIndex(-1);
}

void FrmStock::InitItemReportKinds()
{
    m_frameBD->setVisible(false);
    m_frameMN->setVisible(false);
    {
        // Clearing and filling would each signal a change of row. The blocker holds those back
        // until the block ends, and CboType_Click then runs once by hand.
        const QSignalBlocker block(m_cboType);
        m_cboType->clear();
        m_cboType->addItems({QStringLiteral("Select"), QStringLiteral("Between Dates"), QStringLiteral("Medicine Name")});
        m_cboType->setCurrentIndex(0);
    }
    CboType_Click(); // choosing in code is a choice
}

void FrmStock::CboType_Click()
{
    // The kind is matched by its text, so the strings must stay the same as those in
    // InitItemReportKinds.
    const QString kind = m_cboType->currentText();
    if (kind == QLatin1String("Between Dates")) {
        m_frameBD->setVisible(true);
        m_frameMN->setVisible(false);
        // Names already read are kept, along with the medicine chosen in m_combo1. Going from
        // "Medicine Name" to "Between Dates" therefore reads nothing, but after a return to
        // "Select" the flag is false and the names are read again.
        if (!m_namesRead)
            FillMedicineLists();
        m_combo1->setFocus(Qt::OtherFocusReason);
    } else if (kind == QLatin1String("Medicine Name")) {
        m_frameBD->setVisible(false);
        m_frameMN->setVisible(true);
        // This kind reads the names on each choice, which also refills m_combo1 and clears its
        // selection.
        FillMedicineLists();
        m_cboMedName->setFocus(Qt::OtherFocusReason);
    } else {
        m_frameBD->setVisible(false);
        m_frameMN->setVisible(false);
        // Both lists are out of sight until a kind is chosen, which reads
        // the names then: the window opens without reading them.
        showMedicineNames({});
        m_namesRead = false;
    }
}

void FrmStock::FillMedicineLists()
{
    showMedicineNames(columnValues(db::purchasedNamesSql(db::conn())));
    // Set only after the read, so if the query throws, the next choice of "Between Dates" tries
    // again.
    m_namesRead = true;
}

void FrmStock::showMedicineNames(const QStringList &names)
{
    m_cboMedName->clear();
    m_combo1->clear();
    m_cboMedName->addItems(names);
    m_combo1->addItems(names);
    // Only this list gets a "Select" row; m_combo1 shows no choice through row -1 instead. With no
    // names at all, the one holds just "Select" and the other is empty.
    m_cboMedName->insertItem(0, QStringLiteral("Select"));
    m_cboMedName->setCurrentIndex(0);
    m_combo1->setCurrentIndex(-1);
}

void FrmStock::run(int control, const Request &r)
{
    // The request has to be applied before the run, as several reports share a control: number 2,
    // for example, serves the item, sale type and customer type reports.
    applyRequest(m_reports[control], r);
    // The shared connection stays open for the other windows; a closed one is
    // opened again before the report reads it.
    runFilterOnly(m_reports[control]);
}

void FrmStock::CmdBD_Click()
{
    run(2, summary::itemBetweenDates(m_combo1->currentText(), m_pickers[1]->date(), m_pickers[2]->date()));
}

void FrmStock::CommandMN_Click()
{
    run(1, summary::itemByName(m_cboMedName->currentText()));
    // The list goes back to "Select" only after the run, because the request is built from its
    // current text.
    m_cboMedName->setCurrentIndex(0);
}

void FrmStock::Command_Click(int i)
{
    // Reads picker n at the moment of the click; the numbers below must agree with the layout
    // table in the constructor.
    const auto d = [this](int n) { return m_pickers[n]->date(); };
    switch (i) {
    case 1:
        run(3, summary::sales(d(3), d(4)));
        break;
    case 2:
        run(4, summary::salesReturns(d(5), d(6)));
        break;
    case 3: {
        // The rows are computed and read in one reading of the books.
        const QDate day = d(7);
        const Request r = summary::stockAsOn(day);
        // Goes to runComputed and not through run, because the rows must be filled for the day
        // before the report can show them. The day is captured by value and matches the one used
        // for the request.
        runComputed(m_reports[1], r.file, r.title, [day] {
            fillStockAsOn(day);
            return true;
        });
        break;
    }
    case 4:
        run(1, summary::bankDetails(d(8), d(9)));
        break;
    case 5:
        run(2, summary::saleType(m_combo2->currentText(), d(10), d(11)));
        break;
    case 6:
        run(2, summary::customerTypeSales(m_combo3->currentText(), d(12), d(13)));
        break;
    case 7:
        run(2, summary::customerTypeReturns(m_combo4->currentText(), d(14), d(15)));
        break;
    default:
        break;
    }
}

} // namespace reports
