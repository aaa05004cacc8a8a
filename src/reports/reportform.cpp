/*
 * Shows a tree of reports and, for the node entered, the inputs that report needs, then runs it.
 * formLoad fills the tree; a click or Enter leads to enterNode, which looks the node's key up in
 * panelOf and opens the pick list, the dates or the number of days. save gathers the inputs, has
 * beginTreeReport start the report and hands what is left of it to shell::tryShowReport, within
 * one transaction. Focus on the tree clears the panel, so a node must be entered again before Save
 * is enabled. The kind of person is shared through the session's query mode.
 */
#include "reports/reportform.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <utility>

#include "data/db.h"
#include "data/dialect.h"
#include "data/textutil.h"
#include "platform/docwindow.h"
#include "platform/guard.h"
#include "platform/longlist.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "platform/waitcursor.h"
#include "reports/reporttree.h"
#include "shell/showreport.h"

namespace reports {

namespace {

// Closed and Open follow the state of the root; Leaf marks the reports below it.
enum Picture { Closed = 1, Open = 2, Leaf = 4 };

QIcon picture(Picture p)
{
    QStyle *s = QApplication::style();
    switch (p) {
    case Closed:
        return s->standardIcon(QStyle::SP_DirClosedIcon);
    case Open:
        return s->standardIcon(QStyle::SP_DirOpenIcon);
    default:
        return s->standardIcon(QStyle::SP_FileIcon);
    }
}

// What entering a node shows: its labels, pick list, other inputs and where
// the focus goes.
enum class Inputs { None, Pick, PickAndDates, Dates, Days };

// The defaults describe a node that asks for nothing; an empty person leaves the session's query
// mode alone.
struct NodePanel {
    Inputs inputs = Inputs::None;
    QString pickLabel;
    QString person; // the query mode it sets, when it sets one
};

// Maps a node's key to its panel. "r8", for example, gives a pick list labelled "Customer Name"
// and the mode "C", while "r9_1" sets the same mode and shows no input.
NodePanel panelOf(const QString &key)
{
    // Compares whole keys, so "r7_1" is not taken for "r7" and the order of the tests does not
    // matter.
    const auto is = [&](std::initializer_list<const char *> keys) {
        for (const char *k : keys)
            if (key == QLatin1String(k))
                return true;
        return false;
    };
    if (is({"r1"}))
        return {Inputs::PickAndDates, QStringLiteral("Medicine Name"), {}};
    if (is({"r2", "r4", "r17", "r18"}))
        return {Inputs::Dates, {}, {}};
    if (is({"r3"}))
        return {Inputs::Pick, QStringLiteral("Medicine Name"), {}};
    if (is({"r5"}))
        return {Inputs::Days, {}, {}};
    if (is({"r6", "r7"}))
        return {Inputs::Pick, QStringLiteral("Supplier Name"), {}};
    if (is({"r7_1"}))
        return {};
    if (is({"r8", "r9"}))
        return {Inputs::Pick, QStringLiteral("Customer Name"), QStringLiteral("C")};
    if (is({"r9_1"}))
        return {Inputs::None, {}, QStringLiteral("C")};
    if (is({"r10", "r11"}))
        return {Inputs::Pick, QStringLiteral("Patient Name"), QStringLiteral("P")};
    if (is({"r11_1"}))
        return {Inputs::None, {}, QStringLiteral("P")};
    if (is({"r12", "r13"}))
        return {Inputs::Pick, QStringLiteral("Doctor Name"), QStringLiteral("D")};
    if (is({"r13_1"}))
        return {Inputs::None, {}, QStringLiteral("D")};
    if (is({"r14"}))
        return {Inputs::Pick, QStringLiteral("Invoice No."), {}};
    if (is({"r15"}))
        return {Inputs::Pick, QStringLiteral("Cash Sale Bill No."), {}};
    if (is({"r16"}))
        return {Inputs::Pick, QStringLiteral("Credit Sale Bill No."), {}};
    // A key not listed gets an empty panel: enterNode still enables Save and puts the focus on it.
    return {};
}

QString today() { return util::dmy(QDate::currentDate()); }

} // namespace

Reportform::Reportform() : ui::Form(QStringLiteral("Reportform"))
{
    setWindowTitle(QStringLiteral("Report Information"));
    buildControls();
}

// Creates the controls first and connects them afterwards, because the tab order and the focus
// handlers need the finished widgets.
void Reportform::buildControls()
{
    setFixedSize(ui::twips(8700), ui::twips(6165));
    QFont tahoma(QStringLiteral("Tahoma"));
    QFont verdana(QStringLiteral("Verdana"));

    const int leftWidth = ui::twips(4455);
    const int rightX = leftWidth + 8;
    const int rightWidth = ui::twips(4095);
    for (int i = 0; i < 2; ++i) {
        m_header[i] = new QPushButton(i == 0 ? QStringLiteral("Report Tree") : QStringLiteral("Required Details For Reports"), this);
        m_header[i]->setObjectName(QStringLiteral("Command1_%1").arg(i + 1));
        m_header[i]->setFont(tahoma);
        // A heading takes no focus when clicked, so pressing one does not in itself set off the
        // focus handlers below.
        m_header[i]->setFocusPolicy(Qt::NoFocus);
        m_frame[i] = new QFrame(this);
        m_frame[i]->setObjectName(QStringLiteral("Frame1_%1").arg(i + 1));
        m_frame[i]->setFrameShape(QFrame::StyledPanel);
        connect(m_header[i], &QPushButton::clicked, this, [this, i] { m_frame[i]->setVisible(!m_frame[i]->isVisible()); });
    }
    m_header[0]->setGeometry(4, 4, leftWidth, 26);
    m_frame[0]->setGeometry(4, 32, leftWidth, ui::twips(5775));
    m_header[1]->setGeometry(rightX, 4, rightWidth, 26);
    m_frame[1]->setGeometry(rightX, 32, rightWidth, ui::twips(2775));

    m_trv = new QTreeWidget(m_frame[0]);
    m_trv->setObjectName(QStringLiteral("Trv"));
    m_trv->setFont(tahoma);
    m_trv->setHeaderHidden(true);
    m_trv->setRootIsDecorated(true);
    m_trv->setGeometry(4, 4, leftWidth - 8, ui::twips(5775) - 8);

    const char *const captions[4] = {"Label1", "Label2", "Label3", "Label4"};
    for (int i = 0; i < 4; ++i) {
        m_label[i] = new QLabel(m_frame[1]);
        m_label[i]->setObjectName(QString::fromLatin1(captions[i]));
        m_label[i]->setFont(verdana);
    }
    for (int i = 0; i < 2; ++i) {
        m_combo[i] = new QComboBox(m_frame[1]);
        m_combo[i]->setObjectName(QStringLiteral("Combo1_%1").arg(i));
        m_medt[i] = new QLineEdit(m_frame[1]);
        m_medt[i]->setObjectName(QStringLiteral("medt_%1").arg(i));
        // The mask keeps the slashes in place and shows missing digits as spaces, so an incomplete
        // date still reaches the date checks as text.
        m_medt[i]->setInputMask(QStringLiteral("99/99/9999; "));
    }
    // The number of days is typed, a whole count (digits only, typed or
    // pasted: "1,000" is never read as 1); the pick list only offers its items.
    m_combo[0]->setEditable(true);
    ui::takeFiguresOnly(m_combo[0]->lineEdit(), 0);
    m_combo[1]->setEditable(false);
    // Two equal columns for the dates: with a rightWidth of 273, half is 128, and the boxes start
    // at 8 and 144, each 120 wide.
    const int half = (rightWidth - 16) / 2;
    m_label[0]->setGeometry(8, 8, 110, 22);
    m_combo[0]->setGeometry(120, 8, rightWidth - 128, 24);
    m_label[1]->setGeometry(8, 44, 110, 22);
    m_combo[1]->setGeometry(120, 44, rightWidth - 128, 24);
    m_label[2]->setGeometry(8, 84, half, 22);
    m_medt[0]->setGeometry(8, 108, half - 8, 24);
    m_label[3]->setGeometry(8 + half + 8, 84, half, 22);
    m_medt[1]->setGeometry(8 + half + 8, 108, half - 8, 24);

    m_frame3 = new QFrame(this);
    m_frame3->setObjectName(QStringLiteral("Frame3"));
    m_frame3->setFrameShape(QFrame::StyledPanel);
    // Measured up from the bottom edge, so the window's fixed size must be set before this. The
    // buttons have a frame of their own and stay in view while the details panel is hidden.
    m_frame3->setGeometry(rightX, height() - 60, rightWidth, 52);
    for (int i = 0; i < 2; ++i) {
        m_cmd[i] = new QPushButton(i == 0 ? QStringLiteral("&Save") : QStringLiteral("&Exit"), m_frame3);
        m_cmd[i]->setObjectName(QStringLiteral("cmd_%1").arg(i));
        m_cmd[i]->setFont(verdana);
        m_cmd[i]->setAutoDefault(false);
        m_cmd[i]->setGeometry(8 + i * (rightWidth / 2), 10, rightWidth / 2 - 16, 32);
        connect(m_cmd[i], &QPushButton::clicked, this, [this, i] { cmdClick(i); });
    }

    setTabOrderList({m_trv, m_combo[0], m_combo[1], m_medt[0], m_medt[1], m_cmd[0], m_cmd[1]});
    setEnterAsTab({m_combo[0], m_combo[1], m_medt[0], m_medt[1]});

    // enterNode does not hide what an earlier node showed; it relies on this reset having run when
    // the focus came back to the tree.
    onGotFocus(m_trv, [this] { resetPanel(); });
    for (int i = 0; i < 2; ++i)
        onGotFocus(m_medt[i], [this, i] {
            // Selects the whole date, so that typing replaces it. Reaching the To Date box (i ==
            // 1) also checks the From Date, which may send the focus back.
            m_medt[i]->setSelection(0, m_medt[i]->displayText().size() + 1);
            if (i == 1)
                checkFromDate();
        });
    // A mouse press moves the focus here before the click is signalled, so the flag is already set
    // when save runs and reads it.
    onGotFocus(m_cmd[0], [this] {
        // A press on Save whose date is refused does not go on to run it.
        m_saveRefused = m_medt[1]->isVisible() && !checkToDate();
    });

    // A click records the node and acts as Enter on it; so does choosing a
    // node with the keys (the node last chosen is the one Enter acts on).
    connect(m_trv, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { m_selectedNodeIndex = item ? indexOf(item) : 0; });
    // A click on the node that is already current raises no currentItemChanged, yet it must enter
    // the node again.
    connect(m_trv, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        m_selectedNodeIndex = indexOf(item);
        ui::guarded([this] { enterNode(); });
    });
    // Only the root has children, so these two handlers change the root's icon and the reports
    // keep theirs.
    connect(m_trv, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *item) { item->setIcon(0, picture(Open)); });
    connect(m_trv, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *item) { item->setIcon(0, picture(Closed)); });
    // Enter in the tree is handled here and dropped, so that the tree does not act on it as well.
    setKeyPreview([this](QWidget *target, QKeyEvent *e) {
        if (target == m_trv && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
            ui::guarded([this] { enterNode(); });
            return ui::KeyResult::drop();
        }
        return ui::KeyResult::pass();
    });
}

// Clears the tree first, so loading again does not add a second root. Each item carries its
// report's key in Qt::UserRole, where enterNode and save read it.
void Reportform::formLoad()
{
    m_trv->clear();
    auto *root = new QTreeWidgetItem(m_trv, {QStringLiteral("REPORTS")});
    root->setData(0, Qt::UserRole, QStringLiteral("r"));
    root->setIcon(0, picture(Closed));
    for (const TreeNode &n : treeNodes()) {
        auto *item = new QTreeWidgetItem(root, {QString::fromLatin1(n.caption)});
        item->setData(0, Qt::UserRole, QString::fromLatin1(n.key));
        item->setIcon(0, picture(Leaf));
    }
    // Expanded once it has its children; the itemExpanded handler then swaps the closed folder for
    // the open one.
    root->setExpanded(true);
    m_selectedNodeIndex = 0;
    resetPanel();
    m_trv->setFocus(Qt::OtherFocusReason);
}

// Node numbers: 0 is no node, 1 the root, and the reports start at 2, so 5 is the root's child 3.
// A number past the last child gives null, which callers must test for.
QTreeWidgetItem *Reportform::nodeAt(int index) const
{
    QTreeWidgetItem *root = m_trv->topLevelItem(0);
    if (!root || index < 1)
        return nullptr;
    if (index == 1)
        return root;
    return root->child(index - 2);
}

// The inverse of nodeAt: child 3 gives 5.
int Reportform::indexOf(QTreeWidgetItem *item) const
{
    QTreeWidgetItem *root = m_trv->topLevelItem(0);
    if (!item || !root)
        return 0;
    if (item == root)
        return 1;
    const int i = root->indexOfChild(item);
    // indexOfChild answers -1 for an item that is not a child; adding 2 to that would give 1, the
    // root's number.
    return i < 0 ? 0 : i + 2;
}

// Besides hiding the inputs, this disables Save. The values in the boxes are not cleared:
// fillPickList and enterNode renew the pick list and the dates when they are next shown.
void Reportform::resetPanel()
{
    m_frame[1]->hide();
    m_header[1]->hide();
    m_combo[0]->hide();
    m_combo[1]->hide();
    m_medt[0]->hide();
    m_medt[1]->hide();
    m_cmd[0]->setEnabled(false);
    for (QLabel *l : m_label)
        l->clear();
}

void Reportform::enterNode()
{
    // Neither an empty choice (0) nor the REPORTS heading (1) has a panel.
    if (m_selectedNodeIndex < 2)
        return;
    QTreeWidgetItem *node = nodeAt(m_selectedNodeIndex);
    if (!node)
        return;
    const QString key = node->data(0, Qt::UserRole).toString();
    const NodePanel p = panelOf(key);
    m_frame[1]->show();
    m_header[1]->show();
    // Set before fillPickList, which passes the mode on to the query for the list. A node without
    // a person keeps the mode an earlier one set.
    if (!p.person.isEmpty())
        session::queryMode() = p.person;
    m_cmd[0]->setEnabled(true);

    // Save takes the focus unless an input is shown. With a pick list and dates together, the list
    // gets it.
    QWidget *focus = m_cmd[0];
    if (p.inputs == Inputs::Pick || p.inputs == Inputs::PickAndDates) {
        m_label[1]->setText(p.pickLabel);
        fillPickList(key);
        m_combo[1]->show();
        focus = m_combo[1];
    }
    if (p.inputs == Inputs::Dates || p.inputs == Inputs::PickAndDates) {
        m_label[2]->setText(QStringLiteral("From Date"));
        m_label[3]->setText(QStringLiteral("To Date"));
        for (QLineEdit *d : m_medt) {
            d->setText(today());
            d->show();
        }
        if (p.inputs == Inputs::Dates)
            focus = m_medt[0];
    }
    if (p.inputs == Inputs::Days) {
        m_label[0]->setText(QStringLiteral("No. of Days"));
        m_combo[0]->show();
        focus = m_combo[0];
    }
    focus->setFocus(Qt::OtherFocusReason);
}

void Reportform::fillPickList(const QString &key)
{
    m_combo[1]->clear();
    // The list is filled from tables another program may not have filled:
    // a failure leaves it empty and says why; the window stays usable. The
    // sale bills' lists hold up to a million numbers: the box makes an item
    // only as it shows one.
    ui::guarded([&] { ui::fillLongList(m_combo[1], treePickList(key, session::queryMode())); }, QStringLiteral("ERROR"));
}

// An accepted date is written back in the form util::dmy gives. A refused one is replaced by
// today's date and takes the focus, so the caller must stop on false.
bool Reportform::checkFromDate()
{
    if (const auto d = util::parseDmy(m_medt[0]->displayText())) {
        m_medt[0]->setText(util::dmy(*d));
        return true;
    }
    ui::msg(QStringLiteral("Invalid From Date. Enter in DD/MM/YYYY"), QStringLiteral("From Date Error"), ui::Icon::Critical);
    m_medt[0]->setText(today());
    m_medt[0]->setFocus(Qt::OtherFocusReason);
    return false;
}

// Refuses a date that does not parse or that lies before the From Date: from 05/03/2008 to
// 04/03/2008 is refused, the same day twice is accepted. A From Date that does not parse is left
// to checkFromDate.
bool Reportform::checkToDate()
{
    const auto to = util::parseDmy(m_medt[1]->displayText());
    QString fault;
    if (!to) {
        fault = QStringLiteral("Invalid To Date. Enter in DD/MM/YYYY");
    } else {
        const auto from = util::parseDmy(m_medt[0]->displayText());
        if (from && *from > *to)
            fault = QStringLiteral("Invalid To Date. To Date is greater than From Date");
    }
    if (fault.isEmpty())
        return true;
    ui::msg(fault, QStringLiteral("To Date Error"), ui::Icon::Critical);
    m_medt[1]->setText(today());
    m_medt[1]->setFocus(Qt::OtherFocusReason);
    return false;
}

void Reportform::cmdClick(int index)
{
    if (index == 0)
        save();
    else if (index == 1)
        unload();
}

// Takes all the inputs before the report starts, because giving the tree the focus resets the
// panel.
void Reportform::save()
{
    QTreeWidgetItem *node = nodeAt(m_selectedNodeIndex);
    // The exchange clears the flag as it reads it, so a refused date stops this one press and not
    // the next.
    if (std::exchange(m_saveRefused, false) || !node)
        return;
    // Visible boxes tell that the node entered asks for dates; hidden ones may still hold the
    // dates of an earlier node.
    const bool period = m_medt[0]->isVisible() && m_medt[1]->isVisible();
    // A From Date can reach Save without passing the To Date box: both dates
    // are checked again here, with the same messages.
    if (period && (!checkFromDate() || !checkToDate()))
        return;

    TreeInputs in;
    in.key = node->data(0, Qt::UserRole).toString();
    in.caption = node->text(0);
    in.pick = m_combo[1]->currentText();
    in.days = m_combo[0]->currentText();
    in.fromText = m_medt[0]->displayText();
    in.toText = m_medt[1]->displayText();
    if (period) {
        m_fromDay = util::parseDmy(in.fromText).value_or(QDate());
        m_toDay = util::parseDmy(in.toText).value_or(QDate());
    }
    // Without a period these are still the days kept from an earlier run, since m_fromDay and
    // m_toDay outlive the call.
    in.from = m_fromDay;
    in.to = m_toDay;
    in.personType = session::queryMode();
    in.today = QDate::currentDate();

    // The rows are this connection's own: they are emptied, filled and read
    // by the report in one consistent reading of the file.
    QString reportError;
    const bool ran = ui::guarded(
        [&] {
            ui::WaitCursor wait;
            db::Transaction tx(db::conn(), db::Transaction::Kind::Read);
            // A report that failed leaves its rows in the table, so it has to be emptied before
            // the new ones are written.
            db::exec(QStringLiteral("DELETE FROM \"temp\""));
            std::function<bool()> rest = beginTreeReport(in, db::conn());
            // Read back after beginTreeReport has had the inputs, so the day kept for later runs
            // is the one they hold now.
            m_fromDay = in.from;
            m_trv->setFocus(Qt::OtherFocusReason);
            if (!m_trv->hasFocus())
                resetPanel(); // the tree's frame is hidden: the panel resets all the same
            // The rest of the report's work is handed over while the transaction is still open, so
            // what it reads belongs to the same reading as the rows above.
            const bool shown = shell::tryShowReport(in.key, &reportError, std::move(rest));
            // The report holds its rows now: they go with the report that
            // wrote them, not with the next one (the ten years' stock
            // statement leaves 100,000 rows, which took the small report
            // after it 30-75 ms on the file and 3-4 ms on a server). A
            // report that failed leaves them, so that its own error is
            // the one told (a server refuses every statement after it).
            if (shown)
                db::releaseScratchRows(db::conn());
            tx.commit();
        },
        QStringLiteral("ERROR"));
    // Told only after the lambda has ended, so neither the transaction nor the wait cursor lasts
    // while the message is open. When ran is false this second message is left out.
    if (ran && !reportError.isEmpty())
        ui::msg(reportError, QStringLiteral("ERROR"), ui::Icon::Exclamation);
}

} // namespace reports
