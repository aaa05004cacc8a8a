/*
 * Builds the pharmacy program's main window and turns what the user picks in its menus, toolbar
 * and tree into opened windows. Constant tables describe the menu rows and the commands. The
 * constructor builds the widgets from them, and formLoad then reads the user's rights, fills the
 * tree and switches items on or off. Menu, toolbar and tree picks meet in openWindow, which runs a
 * check, prepares shared state and shows the window under its registered name. m_items, m_buttons,
 * m_dropItems and m_nodes hold what was built, so later steps find things by name or number.
 */
#include "shell/brelune.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/db.h"
#include "data/textutil.h"
#include "platform/flexgrid.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "platform/statushint.h"
#include "shell/controller.h"

#include "shell/alertgrids.h"
#include "shell/outputsmenu.h"

namespace shell {

namespace {

const QString kTitle = QStringLiteral("TARVELHA - Kelto 's Pharmacy Automation System");
const QString kGraphCaption = QStringLiteral("Purchase Vs. Sales Grpahical Analysis");
// Data roles of a tree item: its key as text, and its position in m_nodes counted from 1. They let
// a clicked item be traced back without searching the tree.
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kIndexRole = Qt::UserRole + 2;

// Set in formLoad and cleared in formUnload or the destructor, so mainWindow() gives null outside
// that span. As a QPointer it also turns null by itself when the window is destroyed.
QPointer<brelune> g_main;

// ------------------------------------------------------------------ menu layout

enum MenuState { On = 0, Greyed = 1, HiddenGreyed = 2 };

// One row of the menu, built by buildMenus in table order. A parent must stand above its children,
// because the child looks its menu up among those already built. The name becomes the key in
// m_items, so it must match the names used in the command tables and in the rights.
struct MenuEntry {
    const char *name;
    const char *caption;
    const char *parent; // "" = the menu bar
    const char *shortcut;
    MenuState state;
};

// A row becomes a submenu when another row names it as parent, and a command otherwise; nothing
// else marks it. For example "ipurchase" is a menu because "purslip" names it, while "mnubankdep"
// is a command. A caption of "-" makes a separator, which must have a parent, since it is added to
// that menu without a test.
const MenuEntry kMenus[] = {
    {"mas", "&Masters", "", "", On},
    {"masprod", "&Products", "mas", "", On},
    {"massup", "&Suppliers", "mas", "", On},
    {"maspartbrand", "Supplier &Companies", "mas", "", Greyed},
    {"sep_1", "-", "mas", "", On},
    {"mascust", "&Customers", "mas", "F8", On},
    {"sep1_2", "-", "mas", "", On},
    {"accnthead", "&Accountheads", "mas", "", On},
    {"stup", "Set&up", "mas", "", On},
    {"Petty_expenses_removal", "P&etty expenses removal", "mas", "", On},
    {"trans", "&Inputs", "", "", On},
    {"MedicineOrder", "Medicine Order", "trans", "F7", On},
    {"ipurchase", "&Purchases", "trans", "", On},
    {"purslip", "&Bill Include Excise", "ipurchase", "F1", On},
    {"mnupurbill", "Bill Discount with W/o", "ipurchase", "Ctrl+F3", On},
    {"mnubill3", "Bill Without Excise", "ipurchase", "Ctrl+F4", On},
    {"purret", "&Returns", "ipurchase", "F2", On},
    {"isales", "&Sales", "trans", "", On},
    {"allsal", "&Invoice", "isales", "F3", On},
    {"tranret", "Re&turns(Cash)", "isales", "", HiddenGreyed},
    {"transCreditReturns", "Returns", "isales", "F4", On},
    {"mnumonreceipt", "&Money Receipts", "isales", "", HiddenGreyed},
    {"accrecp", "&Receipts", "trans", "F5", On},
    {"accpayments", "&Payments", "trans", "F6", On},
    {"mnubankdep", "Bank Deposit", "trans", "", On},
    {"mnupettyexpnew", "Petty Expenses", "trans", "", On},
    {"graph", "&Graphs", "", "", On},
    {"purvsal", "&Purchase Vs. Sales", "graph", "", On},
    {"quer", "&Queries", "", "", On},
    {"qstkst", "&Stock Statement", "quer", "", On},
    {"qsupbal", "&Supplier Balance", "quer", "", On},
    {"qcusbal", "&Customer Balance", "quer", "", On},
    {"MedReorder", "&Medicine Reorder ", "quer", "", On},
    {"expiryInfo", "&Expiry Info", "quer", "", On},
    {"rep", "&Outputs", "", "", On},
    {"outlst", "&Listings", "rep", "", On},
    {"lisprod", "&Products", "outlst", "", On},
    {"liscus", "&Customers", "outlst", "", On},
    {"lissup", "&Suppliers", "outlst", "", On},
    {"lissupprod", "Supplier Vs Products", "outlst", "", HiddenGreyed},
    {"outstat", "&Statements", "rep", "", On},
    {"lispur", "Puchases", "outstat", "", On},
    {"lissal", "Sales", "outstat", "", On},
    {"lisrecp", "Receipts", "outstat", "", On},
    {"lispay", "Payments", "outstat", "", On},
    {"lisdel", "&Deleted Documents", "outstat", "", On},
    {"mnudaily", "&Stock Report", "rep", "", On},
    {"mnudailrep", "&Daily Report", "rep", "", On},
    {"mnumonrec", "Money Receipts", "rep", "", On},
    {"mnualldet", "All details", "rep", "", On},
    {"mnusaletype", "Sale &Type", "rep", "", On},
    {"mnuvosk", "VOSK Report", "rep", "", On},
    {"mnuvosksales", "VOSK Sales", "mnuvosk", "", On},
    {"mnuvoskreturn", "VOSK Return", "mnuvosk", "", On},
    {"mnucustomer", "&CustomerReport", "rep", "", On},
    {"mnuallcustomer", "&All Customer", "mnucustomer", "", On},
    {"muncustomerdbd", "Customer Due between Date", "mnucustomer", "", On},
    {"mnucustinvdet", "Customer Invoice Details", "mnucustomer", "", On},
    {"mnusuppdue", "S&upplier Report", "rep", "", On},
    {"munsupplier", "&Supplier Stock", "mnusuppdue", "", On},
    {"munsupplierdueamt", "Supplier Due Amount", "mnusuppdue", "", On},
    {"munsupplierdbd", "Supplier Due between Date", "mnusuppdue", "", On},
    {"mnuitem", "&Item Wise Sales", "rep", "", On},
    {"mnuparti", "Particular Item", "mnuitem", "", On},
    {"mnutaxdetails", "Tax Details", "rep", "", On},
    {"mnudoctor", "&Doctor Referd", "rep", "", On},
    {"mnuexpirydetails", "Exipry Details", "rep", "", On},
    {"mnusalesummer", "Sale Summery", "rep", "", On},
    {"mnusalesreturnsum", "Sale Return Summery", "rep", "", On},
    {"mnubankdetails", "Bank Details", "rep", "", On},
    {"util", "&Tools", "", "", On},
    {"ChangePassword", "&Change Password", "util", "", On},
    {"toolsetup", "&Setup", "util", "", Greyed},
    {"utilbackup", "&Backup", "util", "", On},
    {"utilrestore", "&Restore", "util", "", On},
    {"Petty_expenses", "&Petty expenses", "util", "", Greyed},
    {"mnulogout", "&Logout", "", "", On},
    {"quit", "&Exit", "", "", On},
    {"help", "&Help", "", "", On},
    {"hel_0", "Contents", "help", "", On},
    {"helabt_1", "About Us", "help", "", On},
};

// ------------------------------------------------------------------ commands

struct Command {
    // Both command tables share this row type. The key is compared exactly, and the first matching
    // row is taken.
    const char *key;      // menu item, tree key
    const char *item;     // tree: the menu item whose enabled state is tested
    const char *node;     // menu: the tree node selected first
    Check check;
    // Whether the windows of fixedList are unloaded before this one is shown. It is read for menu
    // commands; the tree passes false itself.
    bool closeList;
    Prep prep;
    // The name the window is registered under in ui::forms(). openWindow does nothing more than
    // select the node when that name is not registered.
    const char *window;
    ui::ShowMode mode;
};

using M = ui::ShowMode;

// Searched by menuCommand. Choosing "purslip" (F1), for instance, selects node c21a, runs the
// supplier check, unloads the fixed list and shows "purchbill" modally. An item without a row here
// is tried as an item of the Outputs menu.
const Command kMenuCommands[] = {
    {"masprod", nullptr, "c11", Check::None, true, Prep::None, "product", M::Owned},
    {"massup", nullptr, "c12", Check::None, true, Prep::None, "supplier", M::Owned},
    {"mascust", nullptr, "c15", Check::None, true, Prep::None, "customer", M::Owned},
    {"accnthead", nullptr, "c13", Check::None, true, Prep::None, "ACNTINFO", M::Owned},
    {"stup", nullptr, nullptr, Check::None, false, Prep::None, "setup", M::Owned},
    {"Petty_expenses_removal", nullptr, nullptr, Check::None, true, Prep::None, "petty_expenses_delete_frm", M::Owned},
    {"MedicineOrder", nullptr, nullptr, Check::None, true, Prep::None, "frmMedicineOrder", M::Free},
    {"purslip", nullptr, "c21a", Check::Supplier, true, Prep::None, "purchbill", M::Modal},
    {"mnupurbill", nullptr, "c21c", Check::Supplier, true, Prep::None, "purchbill2", M::Modal},
    {"mnubill3", nullptr, "c21d", Check::Supplier, true, Prep::None, "purbill3", M::Modal},
    {"purret", nullptr, "c21b", Check::Purchase, false, Prep::FillPurchaseReturn, "purchret", M::Owned},
    {"allsal", nullptr, nullptr, Check::Stock, true, Prep::None, "allsales", M::Modal},
    {"transCreditReturns", nullptr, nullptr, Check::Sales, false, Prep::None, "frmNewSalesReturn", M::Modal},
    {"accrecp", nullptr, "c23", Check::Customer, true, Prep::None, "Frmmoneyreceipt", M::Owned},
    {"accpayments", nullptr, "c24", Check::Supplier, true, Prep::None, "payments", M::Owned},
    {"mnubankdep", nullptr, nullptr, Check::None, true, Prep::None, "Frmbank", M::Owned},
    {"mnupettyexpnew", nullptr, nullptr, Check::None, true, Prep::None, "Frmpettyexp", M::Owned},
    {"purvsal", nullptr, "c31", Check::None, true, Prep::GraphCaption, "graphs", M::Owned},
    {"qstkst", nullptr, nullptr, Check::None, true, Prep::QueryStock, "query", M::Owned},
    {"qsupbal", nullptr, nullptr, Check::None, true, Prep::QuerySupplier, "query", M::Owned},
    {"qcusbal", nullptr, nullptr, Check::None, true, Prep::QueryCustomer, "query", M::Owned},
    {"MedReorder", nullptr, nullptr, Check::None, true, Prep::None, "frmReorder", M::Free},
    {"expiryInfo", nullptr, nullptr, Check::None, true, Prep::None, "frmExpiry", M::Modal},
    {"ChangePassword", nullptr, nullptr, Check::None, true, Prep::None, "frmChangePassword", M::Modal},
    {"utilbackup", nullptr, nullptr, Check::None, true, Prep::None, "Backup", M::Owned},
    {"utilrestore", nullptr, nullptr, Check::None, true, Prep::None, "Restore", M::Owned},
    {"helabt_1", nullptr, nullptr, Check::None, false, Prep::None, "frmAbout", M::Free},
};

// Searched by MAINTREE_KeyDown. The node column is empty because the user is already on the node.
// A row without a menu item (c31, c51, c52) opens with no test of an enabled state; the others
// follow the state of their menu item.
const Command kTreeCommands[] = {
    {"c11", "masprod", nullptr, Check::None, false, Prep::None, "product", M::Owned},
    {"c12", "massup", nullptr, Check::None, false, Prep::None, "supplier", M::Owned},
    {"c15", "mascust", nullptr, Check::None, false, Prep::None, "customer", M::Owned},
    {"c13", "accnthead", nullptr, Check::None, false, Prep::None, "ACNTINFO", M::Owned},
    {"c21a", "purslip", nullptr, Check::Supplier, false, Prep::None, "purchbill", M::Modal},
    {"c21c", "mnupurbill", nullptr, Check::Supplier, false, Prep::None, "purchbill2", M::Modal},
    {"c21d", "mnubill3", nullptr, Check::Supplier, false, Prep::None, "purbill3", M::Modal},
    {"c21b", "purret", nullptr, Check::Purchase, false, Prep::FillPurchaseReturn, "purchret", M::Owned},
    {"c22d", "allsal", nullptr, Check::Stock, false, Prep::None, "allsales", M::Modal},
    {"c22e", "transCreditReturns", nullptr, Check::None, false, Prep::None, "frmNewSalesReturn", M::Owned},
    {"c23", "accrecp", nullptr, Check::Customer, false, Prep::None, "Frmmoneyreceipt", M::Owned},
    {"c24", "accpayments", nullptr, Check::Supplier, false, Prep::None, "payments", M::Owned},
    {"c31", nullptr, nullptr, Check::None, false, Prep::GraphCaption, "graphs", M::Owned},
    {"c51", nullptr, nullptr, Check::None, false, Prep::None, "Backup", M::Modal},
    {"c52", nullptr, nullptr, Check::None, false, Prep::None, "Restore", M::Modal},
};

// ------------------------------------------------------------------ pictures

// The toolbar's pictures, drawn here: a coloured tile with a sign on it.
QIcon toolIcon(int image)
{
    struct Look {
        QColor colour;
        const char *sign;
    };
    // The place in this array is the image number that buildToolbar passes. A new picture goes at
    // the end, and the bound 18 in the range test below must grow with it, or the new number falls
    // back to entry 0.
    static const Look looks[] = {
        {QColor(0, 0, 0), ""},          // 0 unused
        {QColor(30, 110, 180), "Su"},   // 1 suppliers
        {QColor(0, 140, 90), "Rx"},     // 2 products
        {QColor(120, 80, 160), "Ac"},   // 3 account heads
        {QColor(110, 110, 110), "Co"},  // 4 supplier companies
        {QColor(200, 110, 20), "Cu"},   // 5 customers
        {QColor(90, 90, 90), ""},       // 6
        {QColor(90, 90, 90), ""},       // 7
        {QColor(20, 140, 140), "Re"},   // 8 receipts
        {QColor(40, 90, 160), "Pu"},    // 9 purchases
        {QColor(170, 40, 60), "Sa"},    // 10 sales
        {QColor(60, 130, 40), "Gr"},    // 11 graphs
        {QColor(100, 60, 30), "Ou"},    // 12 outputs
        {QColor(40, 40, 140), "?"},     // 13 help
        {QColor(90, 90, 90), ""},       // 14
        {QColor(150, 30, 30), "Lo"},    // 15 logout
        {QColor(160, 120, 0), "Pa"},    // 16 payments
        {QColor(200, 40, 40), "Ex"},    // 17 expiry info
    };
    const Look &l = looks[(image >= 0 && image < 18) ? image : 0];
    QPixmap pm(32, 32);
    // A new pixmap starts with undefined content. Without this fill the corners outside the
    // rounded tile would show whatever was in memory.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(l.colour.darker(140));
    p.setBrush(l.colour);
    // The tile is inset by 2 pixels on each side of the 32 by 32 pixmap, which leaves room for the
    // smoothed outline.
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QString::fromLatin1(l.sign));
    return QIcon(pm);
}

// A number without a case gives a null icon, so the node shows its text alone. buildTree does not
// ask for image 0.
QIcon treeIcon(QStyle *s, int image)
{
    switch (image) {
    case 4:
        return s->standardIcon(QStyle::SP_ComputerIcon);
    case 5:
        return s->standardIcon(QStyle::SP_DirIcon);
    case 6:
        return s->standardIcon(QStyle::SP_FileDialogNewFolder);
    case 7:
        return s->standardIcon(QStyle::SP_FileDialogContentsView);
    case 9:
        return s->standardIcon(QStyle::SP_DriveHDIcon);
    case 10:
        return s->standardIcon(QStyle::SP_DialogCloseButton);
    case 11:
        return s->standardIcon(QStyle::SP_DialogHelpButton);
    default:
        return QIcon();
    }
}


// Positions and sizes are given in twips, as in the designed layout, and converted here. Word wrap
// has to stay on: layoutHeading asks these labels how high their text becomes at a fixed width,
// and that answer grows only when lines can break.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, int l, int t, int w, int h)
{
    auto *lb = new QLabel(text, parent);
    lb->setObjectName(name);
    lb->setGeometry(ui::twips(l), ui::twips(t), ui::twips(w), ui::twips(h));
    lb->setWordWrap(true);
    return lb;
}

} // namespace

// ====================================================================== window

brelune::brelune() : ui::Form(QStringLiteral("brelune"))
{
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menubar"));
    // Keeps the menu bar inside the window on platforms that would otherwise move it to a bar
    // shared by the whole desktop.
    m_menuBar->setNativeMenuBar(false);
    // Set as the layout's menu bar, not added as a row, so it sits above m_client and the
    // positions of the client's children start below it.
    lay->setMenuBar(m_menuBar);

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    // The children of the client are placed at fixed positions, so a smaller client would cut them
    // off. layoutHeading relies on the same height of 8205.
    m_client->setMinimumSize(ui::twips(11910), ui::twips(8205));
    // The filter stretches Toolbar1 and SBar1 when the client is resized and uses both without a
    // null test, so nothing may resize the client before they are built.
    m_client->installEventFilter(this);
    lay->addWidget(m_client);

    buildMenus();
    buildToolbar();

    SIDETAB = new QTabWidget(m_client);
    SIDETAB->setObjectName(QStringLiteral("SIDETAB"));
    SIDETAB->setGeometry(0, ui::twips(600), ui::twips(3075), ui::twips(3840));
    auto *page = new QWidget;
    SIDETAB->addTab(page, QStringLiteral(" "));
    MAINTREE = new QTreeWidget(page);
    MAINTREE->setObjectName(QStringLiteral("MAINTREE"));
    MAINTREE->setHeaderHidden(true);
    MAINTREE->setColumnCount(1);
    MAINTREE->setRootIsDecorated(true);
    MAINTREE->setExpandsOnDoubleClick(true);
    QFont tf(QStringLiteral("Verdana"), 9);
    tf.setBold(true);
    MAINTREE->setFont(tf);
    // Stays hidden until formLoad has filled it with the nodes the user's rights give.
    MAINTREE->setVisible(false);
    MAINTREE->installEventFilter(this);
    auto *pageLay = new QVBoxLayout(page);
    pageLay->setContentsMargins(ui::twips(60), ui::twips(60), ui::twips(60), ui::twips(60));
    pageLay->addWidget(MAINTREE);
    // Needed beside currentItemChanged: clicking the node that is already current changes nothing
    // and raises no such signal. That happens when a menu command has just selected the node,
    // whose index has not been recorded yet.
    connect(MAINTREE, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *it) { MAINTREE_NodeClick(it); });
    connect(MAINTREE, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *it) {
        // A node the user moves to counts as chosen; a node a menu command selects does not.
        if (!m_selectingByCode && it)
            MAINTREE_NodeClick(it);
    });
    // The node is recorded first, because MAINTREE_DblClick takes no item and works from
    // m_nodeIndex.
    connect(MAINTREE, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *it) {
        MAINTREE_NodeClick(it);
        MAINTREE_DblClick();
    });

    Label5 = makeLabel(m_client, QStringLiteral("Label5"), QStringLiteral("Online Assistance"), 120, 4560, 3000, 285);
    QFont bf = Label5->font();
    bf.setBold(true);
    Label5->setFont(bf);
    Errcap = makeLabel(m_client, QStringLiteral("Errcap"), QString(), 0, 4920, 3105, 585);
    Errcap->setStyleSheet(QStringLiteral("color: rgb(160,0,0);"));
    Label1_0 = makeLabel(m_client, QStringLiteral("Label1_0"), QString(), 0, 5640, 3015, 435);
    QFont nf = Label1_0->font();
    nf.setBold(true);
    nf.setPointSize(12);
    Label1_0->setFont(nf);
    Label1_0->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1_1 = makeLabel(m_client, QStringLiteral("Label1_1"), QString(), 0, 6000, 3015, 555);
    Label1_1->setFont(bf);
    Label1_1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    username = makeLabel(m_client, QStringLiteral("username"), QString(), 120, 6720, 2895, 765);
    username->setFont(bf);
    username->setAlignment(Qt::AlignCenter);
    username->setStyleSheet(QStringLiteral("color: rgb(0,0,255);"));

    RgriD = new ui::FlexGrid(m_client);
    RgriD->setObjectName(QStringLiteral("RgriD"));
    RgriD->setGeometry(ui::twips(3120), ui::twips(600), ui::twips(8775), ui::twips(3135));
    medgrid = new ui::FlexGrid(m_client);
    medgrid->setObjectName(QStringLiteral("medgrid"));
    medgrid->setGeometry(ui::twips(3120), ui::twips(3720), ui::twips(8775), ui::twips(3255));
    // Both grids start with two fixed rows and one ordinary row, three in all. Their titles and
    // headings are laid out in formLoad, and fillAlerts puts in the contents.
    for (ui::FlexGrid *g : {RgriD, medgrid}) {
        g->setFixedCols(0);
        g->setFixedRows(2);
        g->setRows(3);
    }

    SBar1 = new QStatusBar(m_client);
    SBar1->setObjectName(QStringLiteral("SBar1"));
    SBar1->setSizeGripEnabled(false);
    const struct {
        int width;
        const char *text;
    } panels[] = {{7395, "Displays Information about each Field"}, {600, "CAPS"}, {550, "NUM"},
                  {500, "INS"}, {1000, ""}, {1500, ""}};
    // Panel 0 takes the spare width and gets a minimum of 1440 twips in place of its designed
    // 7395, so a narrow window shrinks the hint text and not the other panels. The rest are
    // permanent widgets, which the status bar keeps at the right and does not cover with temporary
    // messages.
    for (int i = 0; i < 6; ++i) {
        auto *p = new QLabel(QString::fromLatin1(panels[i].text), SBar1);
        p->setObjectName(QStringLiteral("SBar1_panel%1").arg(i + 1));
        p->setMinimumWidth(ui::twips(i == 0 ? 1440 : panels[i].width));
        p->setFrameShape(QFrame::StyledPanel);
        p->setFrameShadow(QFrame::Sunken);
        if (i == 0)
            SBar1->addWidget(p, 1);
        else {
            p->setAlignment(Qt::AlignCenter);
            SBar1->addPermanentWidget(p);
        }
        // The order in this list is fixed by use: 0 holds the field hint, 1 to 3 the lock names, 4
        // the time and 5 the date. Object names count from 1, so m_panels[4] is "SBar1_panel5".
        m_panels << p;
    }
    // The lock indicators cannot be read portably: they show their names greyed.
    for (int i = 1; i <= 3; ++i)
        m_panels[i]->setEnabled(false);
    auto *clock = new QTimer(this);
    auto tick = [this] {
        m_panels[4]->setText(util::timeAmPm(QTime::currentTime()));
        m_panels[5]->setText(util::dmy(QDate::currentDate()));
    };
    connect(clock, &QTimer::timeout, this, tick);
    // Run once by hand, otherwise the time and date panels would stay empty until the timer first
    // fires a second later.
    tick();
    clock->start(1000);
    // With this window as the context object, the connection ends when the window is destroyed, so
    // a later hint from the shared instance cannot reach a deleted panel.
    connect(&ui::StatusHint::instance(), &ui::StatusHint::changed, this,
            [this](const QString &t) { m_panels[0]->setText(t); });

    // Among sibling widgets the later created lie on top. The toolbar was made before the tree,
    // the labels and the grids, so it is lifted above them here.
    Toolbar1->raise();
}

brelune::~brelune()
{
    if (g_main == this)
        g_main = nullptr;
}

// ------------------------------------------------------------------ building

void brelune::buildMenus()
{
    // Menus built so far by name. Finding the parents in a pass of its own tells a submenu from a
    // command before its children have been reached.
    QHash<QString, QMenu *> menus;
    QSet<QString> parents;
    for (const MenuEntry &m : kMenus)
        if (*m.parent)
            parents.insert(QLatin1String(m.parent));
    for (const MenuEntry &m : kMenus) {
        const QString name = QLatin1String(m.name);
        const QString parent = QLatin1String(m.parent);
        QMenu *into = parent.isEmpty() ? nullptr : menus.value(parent);
        QAction *a = nullptr;
        if (QLatin1String(m.caption) == QLatin1String("-")) {
            a = into->addSeparator();
        } else if (parents.contains(name)) {
            auto *menu = new QMenu(QString::fromLatin1(m.caption), into ? static_cast<QWidget *>(into) : m_menuBar);
            menu->setObjectName(name);
            menus.insert(name, menu);
            // A submenu is stored through its menu action, so m_items treats menus and commands
            // alike. Disabling "rep" greys the whole Outputs menu, and menuCommand tests that same
            // action.
            a = menu->menuAction();
            if (into)
                into->addMenu(menu);
            else
                m_menuBar->addMenu(menu);
        } else {
            a = new QAction(QString::fromLatin1(m.caption), this);
            if (into)
                into->addAction(a);
            else
                m_menuBar->addAction(a);
            if (*m.shortcut) {
                a->setShortcut(QKeySequence(QString::fromLatin1(m.shortcut)));
                a->setShortcutContext(Qt::WindowShortcut);
            }
            connect(a, &QAction::triggered, this, [this, name] { menuCommand(name); });
        }
        a->setObjectName(name);
        if (m.state == Greyed)
            a->setEnabled(false);
        // Hidden and disabled together. applyRights changes only the enabled state of menu items,
        // so an item hidden here stays out of sight whatever the rights say.
        if (m.state == HiddenGreyed) {
            a->setEnabled(false);
            a->setVisible(false);
        }
        m_items.insert(name, a);
        m_itemOrder << name;
    }
    // The menus' shortcut keys act while the main window is active, also
    // when no menu has been opened yet.
    for (QAction *a : std::as_const(m_items))
        if (!a->shortcut().isEmpty())
            addAction(a);
}

void brelune::buildToolbar()
{
    Toolbar1 = new QToolBar(m_client);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setGeometry(0, 0, ui::twips(11910), ui::twips(555));
    Toolbar1->setIconSize(QSize(24, 24));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    struct Btn {
        int index;
        const char *tip;
        int image; // 0: separator
    };
    // The first number is the key in m_buttons and the case label in Toolbar1_ButtonClick, so
    // renumbering a button means changing both. The last number picks the picture in toolIcon,
    // with 0 for a separator.
    const Btn btns[] = {{1, "Products", 2},  {2, "Suppliers", 1},         {3, "Account Heads", 3},
                        {4, "Supplier Companies", 4}, {5, "Customers", 5}, {6, "", 0},
                        {7, "Purchases", 9}, {8, "Sales", 10},            {9, "Receipts", 8},
                        {10, "Payments", 16}, {11, "", 0},                {12, "Graphs", 11},
                        {13, "Outputs", 12}, {14, "", 0},                 {15, "Logout", 15},
                        {16, "", 0},         {17, "Help", 13},            {18, "Online Expiry Info", 17}};
    for (const Btn &b : btns) {
        QAction *a = nullptr;
        if (b.image == 0) {
            a = Toolbar1->addSeparator();
        } else {
            a = new QAction(toolIcon(b.image), QString::fromLatin1(b.tip), this);
            a->setToolTip(QString::fromLatin1(b.tip));
            const int index = b.index;
            connect(a, &QAction::triggered, this, [this, index] { Toolbar1_ButtonClick(index); });
            // Purchases and Sales carry a drop-down menu. Their own click reaches no case in
            // Toolbar1_ButtonClick, so it is the menu beside the picture that opens windows.
            if (index == 7 || index == 8) {
                auto *menu = new QMenu(this);
                menu->setObjectName(QStringLiteral("Toolbar1_menu%1").arg(index));
                const QStringList items = index == 7
                                              ? QStringList{QStringLiteral("Bills"), QStringLiteral("Returns"),
                                                            QStringLiteral("Orders"), QStringLiteral("Return Note")}
                                              : QStringList{QStringLiteral("Invoice"), QStringLiteral("Returns(Cash)"),
                                                            QStringLiteral("Returns")};
                for (int i = 0; i < items.size(); ++i) {
                    QAction *item = menu->addAction(items[i]);
                    item->setObjectName(QStringLiteral("Toolbar1_btn%1_item%2").arg(index).arg(i + 1));
                    // Items count from 1, and the lambda keeps its own copy of the number.
                    // "Returns" under Purchases is therefore stored as {7, 2}, the same pair
                    // Toolbar1_ButtonMenuClick looks up.
                    const int itemIndex = i + 1;
                    connect(item, &QAction::triggered, this, [this, itemIndex] { Toolbar1_ButtonMenuClick(itemIndex); });
                    m_dropItems.insert({index, itemIndex}, item);
                }
                // An item reports only its own number. The button it belongs to is noted in
                // m_dropIndex as the menu opens, which comes before any choice in it.
                connect(menu, &QMenu::aboutToShow, this, [this, index] { Toolbar1_ButtonDropDown(index); });
                a->setMenu(menu);
            }
            Toolbar1->addAction(a);
            // The tool button exists only after addAction, so the popup mode cannot be set
            // earlier. MenuButtonPopup splits it into the button itself and an arrow that opens
            // the menu.
            if (index == 7 || index == 8)
                if (auto *tb = qobject_cast<QToolButton *>(Toolbar1->widgetForAction(a)))
                    tb->setPopupMode(QToolButton::MenuButtonPopup);
        }
        a->setObjectName(QStringLiteral("Toolbar1_btn%1").arg(b.index));
        m_buttons.insert(b.index, a);
    }
    // Laid out switched off for everybody.
    m_buttons[4]->setVisible(false);
    // Button 13 starts hidden and disabled, and applyRights switches both on for a user with the
    // matching right.
    m_buttons[13]->setVisible(false);
    m_buttons[13]->setEnabled(false);
    m_dropItems[{7, 4}]->setVisible(false);
    m_dropItems[{8, 2}]->setVisible(false);
}

void brelune::buildTree(const QList<TreeNodeDef> &nodes)
{
    // Clearing and filling the tree can change its current item. The flag keeps those changes from
    // being recorded as a choice of the user.
    m_selectingByCode = true;
    MAINTREE->clear();
    // clear() above deletes the items, so the pointers kept here must go as well. An index of 0
    // then means that no node is chosen.
    m_nodes.clear();
    m_nodeIndex = 0;
    QHash<QString, QTreeWidgetItem *> byKey;
    // A parent must come before its children in the list. A node whose parent key has not been
    // seen is left out, and its own children then drop out for the same reason.
    for (const TreeNodeDef &n : nodes) {
        QTreeWidgetItem *it = nullptr;
        if (n.parent.isEmpty())
            it = new QTreeWidgetItem(MAINTREE);
        else if (QTreeWidgetItem *p = byKey.value(n.parent))
            it = new QTreeWidgetItem(p);
        else
            continue;
        it->setText(0, n.text);
        it->setData(0, kKeyRole, n.key);
        m_nodes << it;
        // Taken after the item was appended, so the size is its position counted from 1: the first
        // node gets 1. nodeAt subtracts that 1 again.
        it->setData(0, kIndexRole, int(m_nodes.size()));
        if (n.image)
            it->setIcon(0, treeIcon(style(), n.image));
        byKey.insert(n.key, it);
        // The groups are made visible as they get their picture: the root opens.
        if (n.parent == QLatin1String("r1") && it->parent())
            it->parent()->setExpanded(true);
    }
    m_selectingByCode = false;
}

// Goes through the rights, not through the items: a name or number this window lacks is skipped,
// and an item the rights do not mention keeps the state it was built with. Menus and toolbar must
// exist before the call.
void brelune::applyRights()
{
    for (auto it = m_rights.menuEnabled.cbegin(); it != m_rights.menuEnabled.cend(); ++it)
        if (QAction *a = m_items.value(it.key()))
            a->setEnabled(it.value());
    for (auto it = m_rights.buttonVisible.cbegin(); it != m_rights.buttonVisible.cend(); ++it)
        if (QAction *a = m_buttons.value(it.key()))
            a->setVisible(it.value());
    for (auto it = m_rights.dropItemVisible.cbegin(); it != m_rights.dropItemVisible.cend(); ++it)
        if (QAction *a = m_dropItems.value(it.key()))
            a->setVisible(it.value());
    // The toolbar's Outputs button opens the report tree for a user with the Outputs right.
    m_buttons[13]->setVisible(m_rights.outputsButton);
    m_buttons[13]->setEnabled(m_rights.outputsButton);
}

// Places the pharmacy's name, its address and the user line under one another in the left column.
// It must run again after any of these texts changes, as formLoad and setUserLine do.
void brelune::layoutHeading()
{
    struct Slot {
        QLabel *label;
        int top, height; // designed, in twips
    };
    const Slot stack[] = {{Label1_0, 5640, 435}, {Label1_1, 6000, 555}, {username, 6720, 765}};
    // 8205 less the 396 of the status bar gives 7809 twips, the lowest point the last text may
    // reach.
    const int limit = ui::twips(8205 - 396); // the status bar's top in the designed client area
    // Each label keeps its designed top unless the text above it reaches lower. If the name needs
    // 900 twips from 5640, it ends at 6540 and the address moves there from 6000; if that needs
    // 300, it ends at 6840 and the user line moves there from 6720. An empty label needs no height
    // and pushes nothing down. The result is the bottom of the last text.
    auto place = [&] {
        int next = 0;
        for (const Slot &s : stack) {
            const int needed = s.label->text().isEmpty() ? 0 : s.label->heightForWidth(s.label->width());
            const int top = qMax(ui::twips(s.top), next);
            s.label->setGeometry(s.label->x(), top, s.label->width(), qMax(ui::twips(s.height), needed));
            next = top + needed;
        }
        return next;
    };
    // A name too long for the column is set smaller rather than run into the status bar.
    QFont f = Label1_0->font();
    // Starts again from 12 points each time, so a shorter text gets the full size back after a
    // longer one had shrunk it.
    f.setPointSize(12);
    Label1_0->setFont(f);
    // place() stands first in the condition because it also does the placing. It runs after every
    // change of font, including the last one at 8 points, where the shrinking stops even if the
    // text still does not fit.
    while (place() > limit && f.pointSize() > 8) {
        f.setPointSize(f.pointSize() - 1);
        Label1_0->setFont(f);
    }
}

// ------------------------------------------------------------------ start-up

void brelune::formLoad()
{
    g_main = this;
    ui::forms().setMainWindow(this);
    // The hook is kept outside this window, so it holds a guarded pointer and tests it before use.
    // formUnload removes the hook.
    QPointer<brelune> self(this);
    ui::forms().setPlacementHook([self](ui::Form *f) {
        if (self)
            self->PlaceChildForm(f);
    });

    // Captures nothing, since the list is unloaded by name alone and the handler needs no main
    // window to work.
    setUnloadAllHandler([] { unloadFixedList(); });

    // Errors up to the tree are collected and shown in one message once the tree is visible. A
    // later one replaces an earlier one, so a failure of the rights hides a failure of the
    // heading.
    QString lastError;
    // The pharmacy's heading, then copied to the shared texts.
    try {
        QSqlQuery q = db::exec(QStringLiteral("select fldName, fldAddress from tblPharmacy"));
        if (q.next()) {
            Label1_0->setText(q.value(0).toString());
            Label1_1->setText(q.value(1).toString());
        }
    } catch (const db::DbError &e) {
        lastError = e.description();
    }
    // Copied from the labels and not from the query, so a missing row or a failed read leaves both
    // shared texts with what the labels hold, here an empty text.
    session::pharmacyName() = Label1_0->text();
    session::pharmacyAddress() = Label1_1->text();
    layoutHeading();

    SIDETAB->setVisible(true);
    SIDETAB->setCurrentIndex(0);
    // Read before the grids are set up and later handed to the handlers of both grids, so RgriD
    // works with the background colour of medgrid too.
    m_medgridBack = medgrid->palette().color(QPalette::Base);

    // A failure comes back as text in m_rights.error and is not thrown. The tree and the items
    // below are still built from whatever rights were returned.
    m_rights = readRights(session::userName());
    if (!m_rights.error.isEmpty())
        lastError = m_rights.error;
    buildTree(treeNodes(m_rights));
    applyRights();
    MAINTREE->setVisible(true);
    if (!lastError.isEmpty())
        ui::msg(lastError, ui::databaseErrorTitle(), ui::Icon::Exclamation);

    setupExpiryGrid(medgrid);
    layOutAlertTitle(RgriD, 4, QStringLiteral("Reorder Info"));
    layOutAlertHeadings(RgriD, 0, reorderGridHeadings().mid(0, 1));

    ui::forms().show(this, ui::ShowMode::Free);

    // The last three reorder headings are written after the window is shown.
    layOutAlertHeadings(RgriD, 1, reorderGridHeadings().mid(1));
    finishAlertHeadings(RgriD);
    AlertGridHandlers::attach(medgrid, AlertGridHandlers::Kind::Expiry, m_medgridBack);
    AlertGridHandlers::attach(RgriD, AlertGridHandlers::Kind::Reorder, m_medgridBack);
}

void brelune::formActivate()
{
    Errcap->clear();
    ui::StatusHint::instance().clear();
}

void brelune::focusInEvent(QFocusEvent *e)
{
    ui::StatusHint::instance().clear();
    ui::Form::focusInEvent(e);
}

// During a logout the answer is true at once and the program is not ended. In other cases the same
// two steps run as for "quit" in menuCommand, and the answer is false because endProgram takes
// over the closing.
bool brelune::queryUnload()
{
    if (Controller::instance().loggingOut())
        return true;
    // The close box acts as Exit on the menu bar.
    unload_all();
    Controller::instance().endProgram(0);
    return false;
}

void brelune::formUnload()
{
    ui::forms().setPlacementHook(nullptr);
    // Tested first, so that this window does not take away the registration of another main window
    // that has been set since.
    if (ui::forms().mainWindow() == this)
        ui::forms().setMainWindow(nullptr);
    if (g_main == this)
        g_main = nullptr;
}

void brelune::setUserLine(const QString &user, const QTime &time)
{
    username->setText(QStringLiteral("You have Logged in ") + user + QStringLiteral("'s Account at ")
                      + util::timeAmPm(time));
    // The new text may need more lines than before, so the column is laid out again.
    layoutHeading();
}

QString brelune::statusText() const { return m_panels.value(0) ? m_panels[0]->text() : QString(); }
QString brelune::userLine() const { return username->text(); }

// ------------------------------------------------------------------ placement

void brelune::PlaceChildForm(ui::Form *form)
{
    if (!form)
        return;
    // The grid's position in the client area, the window's outer position on the screen.
    const QPoint grid = RgriD->mapTo(m_client, QPoint(0, 0));
    // Outer rectangle of the window, frame included. With RgriD at 3120 twips, the form's left
    // edge lands 3120 - 350 = 2770 twips to the right of the frame's left edge.
    const QRect frame = frameGeometry();
    form->move(frame.x() + grid.x() - ui::twips(350), frame.y() + grid.y());
}

// ------------------------------------------------------------------ closing

const QStringList &brelune::fixedList()
{
    // Names as registered in ui::forms(). A window that is not named here, such as "frmAbout" or
    // "Frmbank", is left alone when the list is unloaded.
    static const QStringList list = {
        QStringLiteral("ACNTINFO"),          QStringLiteral("allsales"),
        QStringLiteral("Backup"),            QStringLiteral("customer"),
        QStringLiteral("frmChangePassword"), QStringLiteral("frmExpiry"),
        QStringLiteral("frmMedicineOrder"),  QStringLiteral("frmNewSalesReturn"),
        QStringLiteral("FrmPurchaseReport"), QStringLiteral("frmReorder"),
        QStringLiteral("frmSalesInvoiceDetails"), QStringLiteral("FrmSalesReport"),
        QStringLiteral("graphs"),            QStringLiteral("login"),
        QStringLiteral("payments"),          QStringLiteral("petty_expenses_delete_frm"),
        QStringLiteral("petty_expenses_frm"), QStringLiteral("product"),
        QStringLiteral("purchbill"),         QStringLiteral("purchret"),
        QStringLiteral("query"),             QStringLiteral("receipt"),
        QStringLiteral("Reportform"),        QStringLiteral("Restore"),
        QStringLiteral("setup"),             QStringLiteral("supplier"),
    };
    return list;
}

void brelune::unload_all() { unloadFixedList(); }

void unloadFixedList()
{
    for (const QString &name : brelune::fixedList())
        ui::forms().unload(name);
}

// Null before formLoad has run and after the window was unloaded, so callers have to test it.
brelune *mainWindow() { return g_main.data(); }

// ------------------------------------------------------------------ commands

void brelune::selectNode(const QString &key)
{
    // The tree holds only the nodes built for this user, so a key may be missing; the selection
    // then stays where it was.
    QTreeWidgetItem *it = node(key);
    if (!it)
        return;
    // While the flag is set the change of current item is not recorded. m_nodeIndex keeps the
    // user's own last choice, and that is what Enter in the tree acts on.
    m_selectingByCode = true;
    MAINTREE->setCurrentItem(it);
    m_selectingByCode = false;
}

// Runs just before the window is shown, inside the try block of openWindow, so a database error
// raised here is reported there.
void brelune::prepare(Prep prep, const QString &window)
{
    switch (prep) {
    case Prep::None:
        break;
    case Prep::FillPurchaseReturn:
        fillPurchaseReturnSuppliers();
        break;
    case Prep::GraphCaption:
        if (ui::Form *f = ui::forms().form(window))
            f->setWindowTitle(kGraphCaption);
        break;
    case Prep::QueryStock:
        // Three menu items share the one "query" window and differ only in this text, so it must
        // be set before the window is shown.
        session::queryMode() = QStringLiteral("Stock");
        break;
    case Prep::QuerySupplier:
        session::queryMode() = QStringLiteral("Supplier");
        break;
    case Prep::QueryCustomer:
        session::queryMode() = QStringLiteral("Customer");
        break;
    }
}

void brelune::fillPurchaseReturnSuppliers()
{
    ui::Form *f = ui::forms().form(QStringLiteral("purchret"));
    if (!f)
        return;
    auto *box = f->findChild<QComboBox *>(QStringLiteral("Combo1_1"));
    if (!box)
        return;
    // Read before the box is touched: if the query throws, the old list is still complete.
    const QStringList names = purchaseSuppliers();
    // Filling the list from here raises nothing in the window; the first
    // supplier becomes current.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(names);
}

// The order of steps matters. The node is selected first, even if the window does not open after
// all. The check runs before anything is closed, so a refused command leaves the open windows as
// they were. Only then is the fixed list unloaded, the window prepared and shown.
void brelune::openWindow(const QString &window, ui::ShowMode mode, Check check, Prep prep, bool closeList,
                         const QString &nodeKey)
{
    if (!nodeKey.isEmpty())
        selectNode(nodeKey);
    if (!ui::forms().isRegistered(window))
        return;
    if (!runCheck(check))
        return;
    if (closeList)
        unload_all();
    // Asked after unload_all, because the window wanted may be in the fixed list itself. The
    // answer decides in the catch block whether a half-loaded window belongs to this call and may
    // be unloaded.
    const bool wasLoaded = ui::forms().isLoaded(window);
    try {
        prepare(prep, window);
        ui::forms().show(window, mode);
    } catch (const db::DbError &e) {
        // A database error while the window loads or is prepared is shown, and
        // a window that could not finish loading is not kept half-built.
        if (!wasLoaded)
            if (ui::Form *f = ui::forms().loaded(window); f && !f->isVisible())
                ui::forms().unload(window);
        ui::msg(e.description(), ui::databaseErrorTitle(), ui::Icon::Exclamation);
    }
}

// Entry point of the menu items and their shortcut keys. Logout and exit are handled first, then
// the command table, and last the Outputs items, which also need the "rep" menu to be enabled. An
// item found in none of these is ignored.
void brelune::menuCommand(const QString &item)
{
    // A greyed item cannot be chosen, from the menu or from code.
    if (QAction *a = m_items.value(item); a && !a->isEnabled())
        return;
    if (item == QLatin1String("mnulogout")) {
        Controller::instance().requestLogout();
        return;
    }
    if (item == QLatin1String("quit")) {
        unload_all();
        Controller::instance().endProgram(0);
        return;
    }
    for (const Command &c : kMenuCommands) {
        if (item == QLatin1String(c.key)) {
            // A row without a node passes an empty key, which openWindow takes as leaving the
            // tree's selection alone.
            openWindow(QLatin1String(c.window), c.mode, c.check, c.prep, c.closeList,
                       c.node ? QString::fromLatin1(c.node) : QString());
            return;
        }
    }
    // The Outputs menu: only a user with the Outputs right reaches it.
    if (outputsMenuItems().contains(item) && m_items.value(QStringLiteral("rep"))->isEnabled())
        outputsMenuCommand(item);
    // Help > Contents does nothing.
}

// ------------------------------------------------------------------ toolbar

void brelune::Toolbar1_ButtonClick(int index)
{
    QAction *b = m_buttons.value(index);
    // What the user may not use is hidden; a hidden button does nothing.
    if (!b || !b->isVisible() || !b->isEnabled())
        return;
    // The case labels are the button numbers of buildToolbar. No button asks for the fixed list to
    // be closed or names a tree node, so other open windows stay and the tree keeps its selection.
    switch (index) {
    case 1:
        openWindow(QStringLiteral("product"), M::Owned, Check::None, Prep::None, false);
        break;
    case 2:
        openWindow(QStringLiteral("supplier"), M::Owned, Check::None, Prep::None, false);
        break;
    case 3:
        openWindow(QStringLiteral("ACNTINFO"), M::Owned, Check::None, Prep::None, false);
        break;
    case 5:
        openWindow(QStringLiteral("customer"), M::Owned, Check::None, Prep::None, false);
        break;
    case 9:
        openWindow(QStringLiteral("receipt"), M::Owned, Check::Customer, Prep::None, false);
        break;
    case 10:
        openWindow(QStringLiteral("payments"), M::Owned, Check::Supplier, Prep::None, false);
        break;
    case 12:
        openWindow(QStringLiteral("graphs"), M::Owned, Check::None, Prep::GraphCaption, false);
        break;
    case 13:
        openWindow(QStringLiteral("Reportform"), M::Owned, Check::None, Prep::None, false);
        break;
    case 15:
        Controller::instance().requestLogout();
        break;
    // Opens no window: it loads the expiry and reorder grids of the main window afresh.
    case 18:
        fillAlerts();
        break;
    default:
        break;
    }
}

void brelune::Toolbar1_ButtonDropDown(int index) { m_dropIndex = index; }

void brelune::Toolbar1_ButtonMenuClick(int item)
{
    // Looked up by button and item together, since item 1 is "Bills" under button 7 and "Invoice"
    // under button 8. A hidden or unknown item does nothing.
    QAction *a = m_dropItems.value({m_dropIndex, item});
    if (!a || !a->isVisible())
        return;
    if (m_dropIndex == 7) {
        if (item == 1)
            openWindow(QStringLiteral("purchbill"), M::Owned, Check::Supplier, Prep::None, false);
        else if (item == 2) // no check; the supplier list is filled as from the menu (empty without purchases)
            openWindow(QStringLiteral("purchret"), M::Owned, Check::None, Prep::FillPurchaseReturn, false);
    } else if (m_dropIndex == 8) {
        if (item == 1)
            openWindow(QStringLiteral("allsales"), M::Modal, Check::Stock, Prep::None, false);
        else if (item == 3)
            openWindow(QStringLiteral("frmNewSalesReturn"), M::Modal, Check::Sales, Prep::None, false);
    }
}

void brelune::fillAlerts()
{
    // Both fills share one guard, so an error thrown by the expiry grid leaves the reorder grid as
    // it was.
    ui::guarded([this] {
        fillExpiryGrid(medgrid);
        fillReorderGrid(RgriD);
    });
}

// ------------------------------------------------------------------ tree

QTreeWidgetItem *brelune::node(const QString &key) const
{
    // Takes the first node with the key, in the order the tree was built, and gives null when
    // there is none.
    for (QTreeWidgetItem *it : m_nodes)
        if (it->data(0, kKeyRole).toString() == key)
            return it;
    return nullptr;
}

QTreeWidgetItem *brelune::nodeAt(int index) const
{
    // Accepts 1 up to the number of nodes. The 0 that stands for "nothing chosen" gives null, like
    // a number past the end.
    return (index >= 1 && index <= m_nodes.size()) ? m_nodes[index - 1] : nullptr;
}

int brelune::nodeIndex(QTreeWidgetItem *item) const { return item ? item->data(0, kIndexRole).toInt() : 0; }

QStringList brelune::nodeKeys() const
{
    QStringList out;
    for (QTreeWidgetItem *it : m_nodes)
        out << it->data(0, kKeyRole).toString();
    return out;
}

void brelune::MAINTREE_NodeClick(QTreeWidgetItem *item)
{
    // A null item leaves the last recorded choice in place.
    if (item)
        m_nodeIndex = nodeIndex(item);
}

void brelune::MAINTREE_DblClick() { MAINTREE_KeyDown(13, 0); }

void brelune::MAINTREE_KeyDown(int keyCode, int shift)
{
    // 13 is the code of the Enter key. Double clicks and both Enter keys arrive here with it.
    if (keyCode != 13)
        return;
    // 0 means no node has been chosen and 1 is the first node of the tree; neither opens anything.
    if (m_nodeIndex <= 1)
        return;
    QTreeWidgetItem *it = nodeAt(m_nodeIndex);
    // A node with children is a group, so it is not treated as a command.
    if (!it || it->childCount() > 0)
        return;
    const QString key = it->data(0, kKeyRole).toString();
    // Ends the program directly; this node has no row in the command table.
    if (key == QLatin1String("c62")) {
        Controller::instance().endProgram(0);
        return;
    }
    for (const Command &c : kTreeCommands) {
        if (key != QLatin1String(c.key))
            continue;
        // The tree does not grey its nodes, so the right is tested on the matching menu item. If
        // "purslip" is disabled, c21a does nothing.
        if (c.item) {
            QAction *a = m_items.value(QLatin1String(c.item));
            if (!a || !a->isEnabled())
                return;
        }
        openWindow(QLatin1String(c.window), c.mode, c.check, c.prep, false);
        return;
    }
    // "No", "Contents" and "About Us" do nothing.
}

// ------------------------------------------------------------------ events

bool brelune::eventFilter(QObject *obj, QEvent *e)
{
    if (obj == MAINTREE && e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // Qt reports the main Enter key and the one on the number pad as two different keys, so
        // both are tested. Returning true keeps the key from the tree's own handling, which would
        // otherwise act on it as well.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            MAINTREE_KeyDown(13, 0);
            return true;
        }
    }
    // The toolbar and the status bar lie in no layout, so they are fitted by hand: full width, one
    // at the top and the other 396 twips high at the bottom. The tree, the labels and the grids
    // keep their designed places. The event is then passed on so that the client still handles its
    // own resize.
    if (obj == m_client && e->type() == QEvent::Resize) {
        const int w = m_client->width();
        Toolbar1->setGeometry(0, 0, w, ui::twips(555));
        SBar1->setGeometry(0, m_client->height() - ui::twips(396), w, ui::twips(396));
    }
    return ui::Form::eventFilter(obj, e);
}

} // namespace shell
