// Every entry of the main window walked against the windows the program
// registers (not stand-ins): menu items, tree leaves, shortcut keys, toolbar
// buttons and drop-down items, and the Outputs menu. For each entry: the
// window that opens and how, what is prepared on it first, the refusal when
// its data is missing, the right that gates it (no other entry leads a user
// without that right to its window), and log-out closing what was opened.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "data/db.h"
#include "fixture/fixture.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "report/report.h"
#include "report/reportpreview.h"
#include "reports/books.h"
#include "reports/register_reports.h"
#include "sales/allsales.h"
#include "shellkit.h"

using namespace shellkit;

namespace {

// One way into a work window.
struct Entry {
    const char *kind;    // menu, tree, key, button, drop
    const char *id;      // item name, node key, key sequence, button index, "button/item"
    const char *window;  // the window that opens
    const char *mode;    // modal, owned, free, hidden (a report procedure of a window left hidden)
    bool closesList;     // the fixed list of work windows is closed first
    const char *prep;    // what is prepared (see checkPreparation)
    const char *refusal; // the check's message when its data is missing
    const char *right;   // the right that gates the entry
};

const char *const kNoSupplier = "No Supplier Introduced. Please Verify";
const char *const kNoPurchase = "There is No Purchase Done. Please Verify";
const char *const kNoStock = "No Stock in the Stores. Please Verify";
const char *const kNoCustomer = "No Customer Introduced. Please Verify";
const char *const kNoSales = "There is No Sales Done. Please Verify";

const QList<Entry> &entries()
{
    static const QList<Entry> list = {
        // Masters, Inputs, Graphs, Queries, Tools, Help
        {"menu", "masprod", "product", "owned", true, "", "", "Medicines"},
        {"menu", "massup", "supplier", "owned", true, "", "", "Suppliers"},
        {"menu", "mascust", "customer", "owned", true, "", "", "Customers"},
        {"menu", "accnthead", "ACNTINFO", "owned", true, "", "", ""},
        {"menu", "stup", "setup", "owned", false, "", "", "Setup"},
        {"menu", "Petty_expenses_removal", "petty_expenses_delete_frm", "owned", true, "", "", ""},
        {"menu", "MedicineOrder", "frmMedicineOrder", "free", true, "", "", "PurchaseOrder"},
        {"menu", "purslip", "purchbill", "modal", true, "", kNoSupplier, "PurchaseBills"},
        {"menu", "mnupurbill", "purchbill2", "modal", true, "", kNoSupplier, "PurchaseBills"},
        {"menu", "mnubill3", "purbill3", "modal", true, "", kNoSupplier, "PurchaseBills"},
        {"menu", "purret", "purchret", "owned", false, "suppliers", kNoPurchase, "PurchaseReturns"},
        {"menu", "allsal", "allsales", "modal", true, "", kNoStock, "SalesCash"},
        {"menu", "transCreditReturns", "frmNewSalesReturn", "modal", false, "", kNoSales, "SalesReturnCustomer"},
        {"menu", "accrecp", "Frmmoneyreceipt", "owned", true, "", kNoCustomer, "ReceiptsCustomer"},
        {"menu", "accpayments", "payments", "owned", true, "", kNoSupplier, "Payments"},
        {"menu", "mnubankdep", "Frmbank", "owned", true, "", "", ""},
        {"menu", "mnupettyexpnew", "Frmpettyexp", "owned", true, "", "", ""},
        {"menu", "purvsal", "graphs", "owned", true, "caption", "", ""},
        {"menu", "qstkst", "query", "owned", true, "query:Stock", "", ""},
        {"menu", "qsupbal", "query", "owned", true, "query:Supplier", "", ""},
        {"menu", "qcusbal", "query", "owned", true, "query:Customer", "", ""},
        {"menu", "MedReorder", "frmReorder", "free", true, "", "", ""},
        {"menu", "expiryInfo", "frmExpiry", "modal", true, "", "", ""},
        {"menu", "ChangePassword", "frmChangePassword", "modal", true, "", "", ""},
        {"menu", "utilbackup", "Backup", "owned", true, "", "", ""},
        {"menu", "utilrestore", "Restore", "owned", true, "", "", ""},
        {"menu", "helabt_1", "frmAbout", "free", false, "", "", ""},
        // Outputs
        {"menu", "lisprod", "", "report", false, "report:productreport.rpt", "", "Outputs"},
        {"menu", "liscus", "FrmCustomer", "free", true, "", "", "Outputs"},
        {"menu", "lissup", "FrmSupplierReport", "free", true, "", "", "Outputs"},
        {"menu", "lispur", "FrmPurchaseReport", "free", true, "", "", "Outputs"},
        {"menu", "lissal", "FrmSalesReport", "free", false, "", "", "Outputs"},
        {"menu", "lisrecp", "", "report", false, "report:receiptsreport.rpt", "", "Outputs"},
        {"menu", "lispay", "FrmPayment", "free", true, "", "", "Outputs"},
        {"menu", "lisdel", "", "report", false, "report:DeletedDocReport.rpt", "", "Outputs"},
        {"menu", "mnudaily", "FrmStock", "owned", true, "frame:Frame4", "", "Outputs"},
        {"menu", "mnudailrep", "Dailyreport", "owned", true, "frame:Frame3", "", "Outputs"},
        {"menu", "mnumonrec", "Frmreport", "free", true, "frame:Frame1", "", "Outputs"},
        {"menu", "mnualldet", "Frmreport", "free", true, "frame:Frame2", "", "Outputs"},
        {"menu", "mnusaletype", "FrmStock", "owned", true, "frame:Frame6", "", "Outputs"},
        {"menu", "mnuvosksales", "FrmStock", "owned", true, "frame:Frame7", "", "Outputs"},
        {"menu", "mnuvoskreturn", "FrmStock", "owned", true, "frame:Frame8", "", "Outputs"},
        {"menu", "mnuallcustomer", "Frmcustreport", "hidden", false, "report:Custbalance.rpt", "", "Outputs"},
        {"menu", "muncustomerdbd", "Frmcustreport", "owned", true, "frame:Frame2/Combo2", "", "Outputs"},
        {"menu", "mnucustinvdet", "Frmcustreport", "owned", true, "frame:Frame1/Combo1", "", "Outputs"},
        {"menu", "munsupplier", "Dailyreport", "owned", true, "frame:Frame2", "", "Outputs"},
        {"menu", "munsupplierdueamt", "Dailyreport", "owned", true, "frame:Frame5", "", "Outputs"},
        {"menu", "munsupplierdbd", "Dailyreport", "owned", true, "frame:Frame6", "", "Outputs"},
        {"menu", "mnuparti", "FrmStock", "owned", true, "frame:Frame1", "", "Outputs"},
        {"menu", "mnutaxdetails", "", "report", false, "report:taxwithmrp.rpt", "", "Outputs"},
        {"menu", "mnudoctor", "Dailyreport", "owned", true, "frame:Frame4", "", "Outputs"},
        {"menu", "mnuexpirydetails", "Dailyreport", "hidden", false, "report:Expinfo.rpt", "", "Outputs"},
        {"menu", "mnusalesummer", "FrmStock", "owned", true, "frame:Frame2", "", "Outputs"},
        {"menu", "mnusalesreturnsum", "FrmStock", "owned", true, "frame:Frame3", "", "Outputs"},
        {"menu", "mnubankdetails", "FrmStock", "owned", true, "frame:Frame5", "", "Outputs"},
        // The navigation tree (Enter on the node the user chose)
        {"tree", "c11", "product", "owned", false, "", "", "Medicines"},
        {"tree", "c12", "supplier", "owned", false, "", "", "Suppliers"},
        {"tree", "c15", "customer", "owned", false, "", "", "Customers"},
        {"tree", "c13", "ACNTINFO", "owned", false, "", "", ""},
        {"tree", "c21a", "purchbill", "modal", false, "", kNoSupplier, "PurchaseBills"},
        {"tree", "c21c", "purchbill2", "modal", false, "", kNoSupplier, "PurchaseBills"},
        {"tree", "c21d", "purbill3", "modal", false, "", kNoSupplier, "PurchaseBills"},
        {"tree", "c21b", "purchret", "owned", false, "suppliers", kNoPurchase, "PurchaseReturns"},
        {"tree", "c22d", "allsales", "modal", false, "", kNoStock, "SalesCash"},
        {"tree", "c22e", "frmNewSalesReturn", "owned", false, "", "", "SalesReturnCustomer"},
        {"tree", "c23", "Frmmoneyreceipt", "owned", false, "", kNoCustomer, "ReceiptsCustomer"},
        {"tree", "c24", "payments", "owned", false, "", kNoSupplier, "Payments"},
        {"tree", "c31", "graphs", "owned", false, "caption", "", ""},
        {"tree", "c51", "Backup", "modal", false, "", "", ""},
        {"tree", "c52", "Restore", "modal", false, "", "", ""},
        // Shortcut keys, pressed on the active main window
        {"key", "F1", "purchbill", "modal", true, "", kNoSupplier, "PurchaseBills"},
        {"key", "F2", "purchret", "owned", false, "suppliers", kNoPurchase, "PurchaseReturns"},
        {"key", "F3", "allsales", "modal", true, "", kNoStock, "SalesCash"},
        {"key", "F4", "frmNewSalesReturn", "modal", false, "", kNoSales, "SalesReturnCustomer"},
        {"key", "F5", "Frmmoneyreceipt", "owned", true, "", kNoCustomer, "ReceiptsCustomer"},
        {"key", "F6", "payments", "owned", true, "", kNoSupplier, "Payments"},
        {"key", "F7", "frmMedicineOrder", "free", true, "", "", "PurchaseOrder"},
        {"key", "F8", "customer", "owned", true, "", "", "Customers"},
        {"key", "Ctrl+F3", "purchbill2", "modal", true, "", kNoSupplier, "PurchaseBills"},
        {"key", "Ctrl+F4", "purbill3", "modal", true, "", kNoSupplier, "PurchaseBills"},
        // Toolbar buttons and drop-down items
        {"button", "1", "product", "owned", false, "", "", "Medicines"},
        {"button", "2", "supplier", "owned", false, "", "", "Suppliers"},
        {"button", "3", "ACNTINFO", "owned", false, "", "", ""},
        {"button", "5", "customer", "owned", false, "", "", "Customers"},
        {"button", "9", "receipt", "owned", false, "", kNoCustomer, "ReceiptsCustomer"},
        {"button", "10", "payments", "owned", false, "", kNoSupplier, "Payments"},
        {"button", "12", "graphs", "owned", false, "caption", "", ""},
        {"button", "13", "Reportform", "owned", false, "", "", "Outputs"},
        {"drop", "7/1", "purchbill", "owned", false, "", kNoSupplier, "PurchaseBills"},
        {"drop", "7/2", "purchret", "owned", false, "", "", "PurchaseReturns"},
        {"drop", "8/1", "allsales", "modal", false, "", kNoStock, "SalesCash"},
        {"drop", "8/3", "frmNewSalesReturn", "modal", false, "", kNoSales, "SalesReturnCustomer"},
    };
    return list;
}

// In the fixed list, registered by no folder and opened by no entry: shows
// whether an entry closed the list first.
const QString kSentinel = QStringLiteral("frmSalesInvoiceDetails");

class SentinelForm : public ui::Form {
public:
    SentinelForm() : ui::Form(kSentinel) {}
};

// Closes each modal work window as soon as it is up, recording it and how it
// was shown, so that the entry that opened it returns.
class ModalCloser : public QObject {
public:
    struct Seen {
        QString name;
        bool owned;
        QStringList loadedThen; // the windows loaded while it was up
    };
    ModalCloser()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalCloser::tick);
        m_timer.start();
    }
    QList<Seen> seen;
    QStringList names() const
    {
        QStringList out;
        for (const Seen &s : seen)
            out << s.name;
        return out;
    }

private:
    void tick()
    {
        auto *f = qobject_cast<ui::Form *>(QApplication::activeModalWidget());
        if (!f || !f->isVisible() || m_closing.contains(f))
            return;
        m_closing.append(f);
        seen.append({f->formName(), f->parentWidget() != nullptr, ui::forms().loadedNames()});
        const QString name = f->formName();
        if (!ui::forms().unload(name) && f)
            f->done(QDialog::Rejected);
    }
    QTimer m_timer;
    QList<QPointer<ui::Form>> m_closing;
};

QKeySequence keyOf(const QString &id) { return QKeySequence(id); }

// Runs one entry of the main window as a person would reach it.
void runEntry(shell::brelune *w, const QString &kind, const QString &id)
{
    if (kind == QLatin1String("menu")) {
        // A greyed item cannot be chosen: trigger() does nothing on it.
        if (QAction *a = w->menuItem(id))
            a->trigger();
    } else if (kind == QLatin1String("tree")) {
        QTreeWidgetItem *node = w->node(id);
        if (!node)
            return; // the user's rights did not add the node
        w->tree()->scrollToItem(node);
        Q_EMIT w->tree()->itemDoubleClicked(node, 0);
    } else if (kind == QLatin1String("key")) {
        const QKeyCombination k = keyOf(id)[0];
        QTest::keyClick(w, k.key(), k.keyboardModifiers());
    } else if (kind == QLatin1String("button")) {
        QAction *b = w->toolbarButton(id.toInt());
        // What the user may not use is hidden; a hidden button cannot be pressed.
        if (b && b->isVisible())
            b->trigger();
    } else if (kind == QLatin1String("drop")) {
        const QStringList p = id.split(QLatin1Char('/'));
        QAction *b = w->toolbarButton(p[0].toInt());
        QAction *item = w->dropItem(p[0].toInt(), p[1].toInt());
        if (!b || !b->isVisible() || !item || !item->isVisible())
            return;
        Q_EMIT b->menu()->aboutToShow(); // the drop-down arrow
        item->trigger();
    }
    QCoreApplication::processEvents();
}

// The frames of a report window that are shown, in name order.
QStringList shownFrames(QWidget *w)
{
    QStringList out;
    for (QWidget *f : w->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^Frame\\d$"))))
        if (f->isVisibleTo(w))
            out << f->objectName();
    out.sort();
    return out;
}

} // namespace

class TstEntriesWalk : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<fixture::TempDatabase> m_db;

    void emptyData()
    {
        for (const char *t : {"supplier", "customer", "purmain", "purgrid", "salemain", "salegrid", "product"})
            m_db->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    }

    void fillData()
    {
        emptyData();
        books::Books b(*m_db);
        m_db->addSupplier(QStringLiteral("ZETA DRUGS"));
        m_db->addSupplier(QStringLiteral("ALPHA PHARMA"));
        m_db->addCustomer(QStringLiteral("JOHN (O) 1"), 1, QStringLiteral("Out-Patient"));
        m_db->addProduct(QStringLiteral("PARA1"), QStringLiteral("PARACETAMOL"), 50, 100);
        const QDate d = QDate::currentDate().addDays(-10);
        b.purchaseBill(1, d, QStringLiteral("ZETA DRUGS"), 100);
        b.purchaseBill(2, d, QStringLiteral("ALPHA PHARMA"), 200);
        b.purchaseBill(3, d, QStringLiteral("ZETA DRUGS"), 300);
        b.purchaseLine(1, d, QStringLiteral("PARACETAMOL"), 100, 0, QStringLiteral("b1"), QStringLiteral("12/2030"), 4);
        b.invoice(QStringLiteral("A1"), d, QStringLiteral("JOHN (O) 1"), 8, 0.0, QStringLiteral("DR. RAO"));
        b.saleLine(QStringLiteral("A1"), d, QStringLiteral("PARACETAMOL"), 4, 8);
    }

    shell::brelune *activeMain(const QString &user)
    {
        shell::brelune *w = logIn(user);
        if (!activate(w))
            qWarning("main window not active");
        return w;
    }

    // Skips an entry whose window is not registered yet by its folder.
    static bool windowPending(const QString &window)
    {
        return !window.isEmpty() && !ui::forms().isRegistered(window);
    }

    void checkPreparation(const QString &prep, const QString &window, shell::brelune *w, report::RecordedRuns &runs)
    {
        if (prep == QLatin1String("suppliers")) {
            auto *box = ui::forms().loaded(window)->findChild<QComboBox *>(QStringLiteral("Combo1_1"));
            QVERIFY(box);
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            QCOMPARE(items, (QStringList{"ALPHA PHARMA", "ZETA DRUGS"}));
            QCOMPARE(box->currentIndex(), 0);
        } else if (prep == QLatin1String("caption")) {
            QCOMPARE(ui::forms().loaded(window)->windowTitle(),
                     QStringLiteral("Purchase Vs. Sales Grpahical Analysis"));
        } else if (prep.startsWith(QLatin1String("query:"))) {
            QCOMPARE(session::queryMode(), prep.mid(6));
        } else if (prep.startsWith(QLatin1String("frame:"))) {
            const QStringList p = prep.mid(6).split(QLatin1Char('/'));
            ui::Form *f = ui::forms().loaded(window);
            QCOMPARE(shownFrames(f), QStringList{p[0]});
            if (p.size() > 1) {
                QWidget *combo = f->findChild<QWidget *>(p[1]);
                QVERIFY(combo);
                QTRY_COMPARE(f->focusWidget(), combo);
            }
        } else if (prep.startsWith(QLatin1String("report:"))) {
            QCOMPARE(runs.runs.size(), 1);
            QVERIFY2(runs.runs.first().reportFile.endsWith(prep.mid(7), Qt::CaseInsensitive),
                     qPrintable(runs.runs.first().reportFile));
        }
        Q_UNUSED(w);
    }

    // Every window loaded and every top-level window shown, the main window left out.
    static QStringList openWindows()
    {
        QStringList out = ui::forms().loadedNames();
        out.removeAll(QStringLiteral("brelune"));
        out.sort();
        return out;
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("Main Road"));
        m_db->addUserAllRights(QStringLiteral("anna"), QStringLiteral("secret"));
        for (const QString &right : fixture::TempDatabase::allRights()) {
            QStringList others = fixture::TempDatabase::allRights();
            others.removeAll(right);
            m_db->addUser(QStringLiteral("no") + right.toLower(), QStringLiteral("pw"), others);
        }
        // The windows as the program registers them.
        reports::registerEveryWindow();
        QVERIFY(!ui::forms().isRegistered(kSentinel));
        ui::forms().registerForm(kSentinel, [] { return new SentinelForm; });
        installEndRecorder();
    }

    void init()
    {
        endCalls() = 0;
        // The report files installed beside the program; the database stays the fixture's.
        db::setApplicationFolder(QStringLiteral(PHARMA_APP_DIR));
    }

    void cleanup()
    {
        db::setApplicationFolder(m_db->folder());
        for (report::PreviewWindow *p : report::openPreviews())
            delete p;
        logOutQuietly(m_db->path());
        session::queryMode().clear();
    }

    // ---------------------------------------------------------------- windows

    void entryOpensItsWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("closesList");
        QTest::addColumn<QString>("prep");
        for (const Entry &e : entries())
            QTest::addRow("%s %s", e.kind, e.id) << e.kind << e.id << e.window << e.mode << e.closesList << e.prep;
    }

    void entryOpensItsWindow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, window);
        QFETCH(QString, mode);
        QFETCH(bool, closesList);
        QFETCH(QString, prep);
        if (windowPending(window))
            QSKIP("the window is not registered yet");
        fillData();
        shell::brelune *w = activeMain(QStringLiteral("anna"));
        ui::forms().show(kSentinel, ui::ShowMode::Free);
        QVERIFY(ui::forms().show(QStringLiteral("Frmbank"), ui::ShowMode::Owned)); // never in the list
        QVERIFY(activate(w));
        ui::ScriptedMessages msgs;
        report::RecordedRuns runs;
        ModalCloser modal;
        runEntry(w, kind, id);

        // No check refuses (the windows' own messages, such as the reorder
        // list's "Please Wait", are theirs to show).
        for (const char *refusal : {kNoSupplier, kNoPurchase, kNoStock, kNoCustomer, kNoSales})
            QVERIFY2(!msgs.texts().contains(QLatin1String(refusal)), refusal);
        if (mode == QLatin1String("modal")) {
            QTRY_COMPARE(modal.names(), QStringList{window});
            QVERIFY(modal.seen.first().owned);
        } else {
            QCOMPARE(modal.names(), QStringList());
        }
        if (mode == QLatin1String("owned") || mode == QLatin1String("free")) {
            ui::Form *f = ui::forms().loaded(window);
            QVERIFY2(f && f->isVisible(), "the window is not shown");
            QCOMPARE(f->parentWidget(), mode == QLatin1String("owned") ? static_cast<QWidget *>(w) : nullptr);
            QCOMPARE(f->windowModality(), Qt::NonModal);
        } else if (mode == QLatin1String("hidden")) {
            ui::Form *f = ui::forms().loaded(window);
            QVERIFY(f && !f->isVisible());
        }
        QCOMPARE(ui::forms().isLoaded(kSentinel), !closesList);
        QVERIFY(ui::forms().isLoaded(QStringLiteral("Frmbank")));
        checkPreparation(prep, window, w, runs);
        if (mode != QLatin1String("report") && !prep.startsWith(QLatin1String("report:")))
            QCOMPARE(runs.runs.size(), 0);
        QCOMPARE(endCalls(), 0);
        QVERIFY(shell::mainWindow() == w);
    }

    // One report window serves its reports in turn: a second Outputs command
    // switches the frames of the open window and keeps what it holds.
    void reportWindowsServeTheirReportsInTurn()
    {
        for (const char *n : {"FrmStock", "FrmSalesReport", "FrmPurchaseReport"})
            if (windowPending(QLatin1String(n)))
                QSKIP("the report windows are not registered yet");
        fillData();
        shell::brelune *w = activeMain(QStringLiteral("anna"));
        ui::ScriptedMessages msgs;
        runEntry(w, QStringLiteral("menu"), QStringLiteral("mnudaily"));
        QPointer<ui::Form> stock = ui::forms().loaded(QStringLiteral("FrmStock"));
        QVERIFY(stock);
        auto *date = stock->findChild<QDateEdit *>(QStringLiteral("DTPicker7"));
        QVERIFY(date);
        date->setDate(QDate(2025, 1, 31));
        runEntry(w, QStringLiteral("menu"), QStringLiteral("mnubankdetails"));
        QCOMPARE(ui::forms().loaded(QStringLiteral("FrmStock")), stock.data());
        QCOMPARE(shownFrames(stock), QStringList{QStringLiteral("Frame5")});
        QCOMPARE(date->date(), QDate(2025, 1, 31));

        // Statements > Sales brings an open sales statement forward unchanged;
        // Statements > Puchases always opens a fresh purchase statement.
        runEntry(w, QStringLiteral("menu"), QStringLiteral("lissal"));
        QPointer<ui::Form> sales = ui::forms().loaded(QStringLiteral("FrmSalesReport"));
        runEntry(w, QStringLiteral("menu"), QStringLiteral("lissal"));
        QCOMPARE(ui::forms().loaded(QStringLiteral("FrmSalesReport")), sales.data());
        runEntry(w, QStringLiteral("menu"), QStringLiteral("lispur"));
        QPointer<ui::Form> purchases = ui::forms().loaded(QStringLiteral("FrmPurchaseReport"));
        QVERIFY(purchases && purchases->isVisible());
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("FrmSalesReport"))); // in the fixed list
        QVERIFY(stock && stock->isVisible());                             // not in it
        runEntry(w, QStringLiteral("menu"), QStringLiteral("lispur"));
        flushDeletes();
        QVERIFY(!purchases);
        QVERIFY(ui::forms().loaded(QStringLiteral("FrmPurchaseReport"))->isVisible());

        // The customer report: the list of the frame shown takes the cursor and
        // fills itself.
        runEntry(w, QStringLiteral("menu"), QStringLiteral("mnucustinvdet"));
        ui::Form *cust = ui::forms().loaded(QStringLiteral("Frmcustreport"));
        auto *combo1 = cust->findChild<QComboBox *>(QStringLiteral("Combo1"));
        auto *combo2 = cust->findChild<QComboBox *>(QStringLiteral("Combo2"));
        QTRY_COMPARE(cust->focusWidget(), combo1);
        QCOMPARE(combo1->count(), 1);
        QVERIFY(activate(w));
        runEntry(w, QStringLiteral("menu"), QStringLiteral("muncustomerdbd"));
        QCOMPARE(ui::forms().loaded(QStringLiteral("Frmcustreport")), cust);
        QCOMPARE(shownFrames(cust), QStringList{QStringLiteral("Frame2")});
        QTRY_COMPARE(cust->focusWidget(), combo2);
        QTRY_COMPARE(combo2->count(), 1);
        QCOMPARE(msgs.texts(), QStringList());
    }

    // ---------------------------------------------------------------- refusals

    void entryRefusesWithoutItsData_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("message");
        for (const Entry &e : entries())
            if (*e.refusal)
                QTest::addRow("%s %s", e.kind, e.id) << e.kind << e.id << e.window << e.refusal;
    }

    void entryRefusesWithoutItsData()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, window);
        QFETCH(QString, message);
        emptyData();
        shell::brelune *w = activeMain(QStringLiteral("anna"));
        ui::forms().show(kSentinel, ui::ShowMode::Free);
        QVERIFY(activate(w));
        ui::ScriptedMessages msgs;
        ModalCloser modal;
        runEntry(w, kind, id);
        QCOMPARE(msgs.texts(), QStringList{message});
        QCOMPARE(msgs.shown.first().title, QStringLiteral("KELTO-TARVELHA"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Critical);
        QCOMPARE(msgs.shown.first().buttons, ui::Buttons::Ok);
        QVERIFY(!ui::forms().isLoaded(window));
        QCOMPARE(modal.names(), QStringList());
        // A refused entry leaves the open windows as they were.
        QVERIFY(ui::forms().isLoaded(kSentinel));
    }

    // ---------------------------------------------------------------- rights

    void noEntryLeadsToAWindowWithoutItsRight_data()
    {
        QTest::addColumn<QString>("right");
        for (const QString &r : fixture::TempDatabase::allRights())
            QTest::newRow(qPrintable(r)) << r;
    }

    // A user who lacks one right walks every entry of the main window: none
    // of them opens a window (or runs a report) that the right governs, and
    // the entries of the rights the user holds still work.
    void noEntryLeadsToAWindowWithoutItsRight()
    {
        QFETCH(QString, right);
        fillData();
        QSet<QString> governed;
        bool governsReports = false;
        for (const Entry &e : entries()) {
            if (right != QLatin1String(e.right))
                continue;
            if (*e.window)
                governed.insert(QLatin1String(e.window));
            if (QLatin1String(e.prep).startsWith(QLatin1String("report:")))
                governsReports = true;
        }
        // Windows that an ungoverned entry opens as well are not the right's alone.
        for (const Entry &e : entries())
            if (!*e.right)
                governed.remove(QLatin1String(e.window));

        shell::brelune *w = activeMain(QStringLiteral("no") + right.toLower());
        ui::ScriptedMessages msgs;
        report::RecordedRuns runs;
        ModalCloser modal;
        QSet<QString> reached;
        for (const Entry &e : entries()) {
            QVERIFY(activate(w));
            runEntry(w, QLatin1String(e.kind), QLatin1String(e.id));
            for (const QString &n : modal.names())
                reached.insert(n);
            for (const QString &n : ui::forms().loadedNames())
                reached.insert(n);
            // Owned windows stay open; free ones as well: close them so that
            // the next entry starts from the main window alone.
            for (const QString &n : ui::forms().loadedNames())
                if (n != QLatin1String("brelune"))
                    ui::forms().unload(n);
            flushDeletes();
        }
        const QSet<QString> wrong = reached & governed;
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringList(wrong.values()).join(QLatin1Char(','))));
        if (governsReports)
            QCOMPARE(runs.runs.size(), 0);
        // The other entries still lead somewhere.
        QVERIFY(reached.contains(QStringLiteral("ACNTINFO")));
        QCOMPARE(endCalls(), 0);
    }

    // While a work window is active the function keys are its own: the
    // purchase bill opened from the toolbar keeps F1 for its medicine list,
    // and F3 there does not start a sale.
    void keysBelongToTheActiveWorkWindow()
    {
        fillData();
        shell::brelune *w = activeMain(QStringLiteral("anna"));
        ui::ScriptedMessages msgs;
        ModalCloser modal;
        runEntry(w, QStringLiteral("drop"), QStringLiteral("7/1"));
        QPointer<ui::Form> bill = ui::forms().loaded(QStringLiteral("purchbill"));
        QVERIFY(bill && bill->isVisible());
        QVERIFY(activate(bill));
        QWidget *target = bill->focusWidget() ? bill->focusWidget() : bill.data();
        for (Qt::Key k : {Qt::Key_F1, Qt::Key_F3, Qt::Key_F7})
            QTest::keyClick(target, k);
        QCoreApplication::processEvents();
        QCOMPARE(modal.names(), QStringList());
        QVERIFY(bill);
        for (const char *n : {"allsales", "frmMedicineOrder"})
            QVERIFY2(!ui::forms().isLoaded(QLatin1String(n)), n);
    }

    void saleLeadsToTheMoneyReceiptOnlyWithTheRight_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("with the Receipts right") << "anna" << QStringList{QStringLiteral("Frmmoneyreceipt")};
        QTest::newRow("without it") << "noreceiptscustomer" << QStringList{};
    }

    // The sale's side door to the money receipt (a cash invoice printed, the
    // receipt wanted) acts as the answer No for a user without the right.
    void saleLeadsToTheMoneyReceiptOnlyWithTheRight()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, opened);
        fillData();
        shell::brelune *w = activeMain(user);
        ui::ScriptedMessages msgs;
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        ModalCloser modal;
        QVERIFY(ui::forms().show(QStringLiteral("allsales"), ui::ShowMode::Owned));
        auto *sale = qobject_cast<sales::allsales *>(ui::forms().loaded(QStringLiteral("allsales")));
        QVERIFY(sale);
        // A stored cash invoice on show: SAVE is off.
        sale->Combo2()->setCurrentText(QStringLiteral("Cash"));
        sale->cmd(1)->setEnabled(false);
        msgs.answer({ui::Answer::Yes});
        sale->printClick();
        QTRY_COMPARE(modal.names(), opened);
        QVERIFY(msgs.texts().contains(QStringLiteral("Do you want to recepit ?")));
        QVERIFY(shell::mainWindow() == w);
    }

    // ---------------------------------------------------------------- log-out

    void logOutClosesEveryWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::newRow("menu bar") << "menu" << "mnulogout";
        QTest::newRow("toolbar") << "button" << "15";
    }

    // Every window that an entry leaves open (owned or free, report previews
    // included) is closed by log-out before the log-in window asks for the
    // next user.
    void logOutClosesEveryWindow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        fillData();
        shell::brelune *w = activeMain(QStringLiteral("anna"));
        ui::ScriptedMessages msgs;
        QStringList opened;
        {
            ModalCloser noModal;
            for (const Entry &e : entries()) {
                const QString mode = QLatin1String(e.mode);
                if (QLatin1String(e.kind) != QLatin1String("menu") && QLatin1String(e.kind) != QLatin1String("button"))
                    continue;
                if (mode == QLatin1String("modal") || windowPending(QLatin1String(e.window)))
                    continue;
                QVERIFY(activate(w));
                runEntry(w, QLatin1String(e.kind), QLatin1String(e.id));
            }
            QCOMPARE(noModal.names(), QStringList());
        }
        opened = openWindows();
        QVERIFY2(opened.size() >= 8, qPrintable(opened.join(QLatin1Char(','))));
        QVERIFY(!report::openPreviews().isEmpty()); // the direct listings' previews

        // The log-in window loads the database of the application folder.
        db::setApplicationFolder(m_db->folder());
        ModalCloser modal;
        runEntry(w, kind, id);
        QTRY_COMPARE(modal.names(), QStringList{QStringLiteral("login")});
        // The about box holds nothing of a user's: it alone stays open.
        QStringList loadedThen = modal.seen.first().loadedThen;
        loadedThen.sort();
        QStringList stays{QStringLiteral("login")};
        if (opened.contains(QStringLiteral("frmAbout")))
            stays.prepend(QStringLiteral("frmAbout"));
        QCOMPARE(loadedThen, stays);
        flushDeletes();
        QVERIFY(shell::mainWindow() == nullptr);
        QVERIFY(report::openPreviews().isEmpty());
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible() || qobject_cast<QMenu *>(top) || top->objectName() == QLatin1String("frmAbout"),
                     qPrintable(top->objectName()));
        ui::forms().unload(QStringLiteral("frmAbout"));
    }
};

QTEST_MAIN(TstEntriesWalk)
#include "tst_entrieswalk.moc"
