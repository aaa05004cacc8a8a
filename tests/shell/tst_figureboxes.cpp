// Every box and line cell of the work windows that takes an amount, a rate,
// a percentage or a quantity takes the one figure rule: digits and one
// point, no more decimals than the figure keeps (two for money); whatever
// else is typed is dropped as it is typed, a paste holding it is refused
// whole, and a figure pasted with blanks around it goes in. So no box shows
// "1,000" while 1 is stored, nor "1e5" while 100000 is.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include "fixture/figuretyping.h"
#include "accounts/register_accounts.h"
#include "fixture/fixture.h"
#include "masters/register_masters.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "purchase/billcore.h"
#include "purchase/register_purchase.h"
#include "sales/invoicecore.h"
#include "sales/register_sales.h"
#include "sales/salesreturncore.h"
#include "stock/purchretcore.h"
#include "stock/register_stock.h"

namespace {

// A box of a window: a line edit by its name, or the line grid's cell of
// line 1 in column `col` as its cell editor takes it.
struct Place {
    const char *window;
    const char *box; // nullptr: a cell of the grid "msfl"
    int col;
    const char *twoPoints; // what "12.345.6" typed leaves: the figure's decimals
};

const char *const kMoney = "12.34";
const char *const kAny = "12.3456";

const Place kPlaces[] = {
    // The purchase bills' footers and line figures.
    {"purchbill", "Text1_1", -1, kMoney},     // Discount
    {"purchbill", "Text1_2", -1, kMoney},     // Tax(%)
    {"purchbill", "Text4", -1, kMoney},       // Vat Amount
    {"purchbill", "Text5", -1, kMoney},       // Exices Duty
    {"purchbill", "Text6", -1, kMoney},       // Less:Other Amt
    {"purchbill", "Text7", -1, kMoney},       // Add:Other Amt
    {"purchbill2", "Text1_2", -1, kMoney},    // Add:Other Amt
    {"purchbill2", "Text6", -1, kMoney},
    {"purchbill2", "Text1_1", -1, kMoney},
    {"purbill3", "Text1_2", -1, kMoney},      // Tax
    {"purbill3", "Text7", -1, kMoney},
    {"purbill3", "Text1_1", -1, kMoney},
    {"purchbill", nullptr, purchase::ColRate, "12.3456"},
    {"purchbill", nullptr, purchase::ColQty, "12.3"},
    {"purchbill", nullptr, purchase::ColFree, "12.3"},
    {"purchbill", nullptr, purchase::ColCst, "12.3"},
    {"purchbill", nullptr, purchase::ColJst, kMoney},
    {"purchbill", nullptr, purchase::ColVat, "12.3"},
    {"purchbill", nullptr, purchase::ColMrp, kMoney},
    {"purchbill", nullptr, purchase::ColExcise, kMoney},
    {"purchbill", nullptr, purchase::ColDiscount, kMoney},
    {"purchbill2", nullptr, purchase::ColExcise, kMoney}, // W/S Rate
    {"purbill3", nullptr, purchase::ColQty, "12.3"},
    // The sale: its discount and its line figures.
    {"allsales", "Text1_1", -1, kMoney},
    {"allsales", nullptr, sales::ColCst, kAny},
    {"allsales", nullptr, sales::ColVat, kAny},
    // The returns and the medicine order.
    {"frmNewSalesReturn", "txtTaxAmount", -1, kMoney},
    {"frmNewSalesReturn", nullptr, salesret::ColRetQty, kAny},
    {"frmNewSalesReturn", nullptr, salesret::ColJst, kAny},
    {"frmNewSalesReturn", nullptr, salesret::ColCst, kAny},
    {"frmNewSalesReturn", nullptr, salesret::ColVat, kAny},
    {"purchret", "Text1_1", -1, kMoney}, // Tax Amount
    {"frmMedicineOrder", nullptr, 3, "12.3"}, // Quantity
    // The masters' opening balances and the medicine's reorder figures.
    {"customer", "Text1_3", -1, kMoney},
    {"supplier", "Text1_6", -1, kMoney},
    {"ACNTINFO", "Text1_0", -1, kMoney},
    {"product", "Text1_0", -1, kMoney},
    {"product", "Text1_1", -1, kMoney},
    // The vouchers.
    {"receipt", "Text1_0", -1, kMoney},
    {"payments", "Text1_0", -1, kMoney},
    {"Frmmoneyreceipt", "Text1_0", -1, kMoney},
    {"Frmmoneyreceipt", "Text3", -1, kMoney}, // Discount
    {"Frmbank", "Text3", -1, kMoney},
};

// The boxes and cells whose figure is stored as a whole number: a quantity
// sold or given back to a supplier, a bill number paid.
const Place kWholePlaces[] = {
    {"allsales", nullptr, sales::ColQty, nullptr},
    {"purchret", nullptr, stock::RColRQty, nullptr},
    {"payments", "Combo3", -1, nullptr}, // the bill paid
};

} // namespace

class tst_figureboxes : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;

    // The box of a place in its window, opened afresh (nullptr when missing).
    static QLineEdit *boxOf(const Place &p)
    {
        ui::Form *w = ui::forms().form(QString::fromLatin1(p.window));
        w->show();
        fixture::makeActive(w);
        if (p.box) {
            if (auto *combo = w->findChild<QComboBox *>(QString::fromLatin1(p.box)))
                return combo->lineEdit();
            return w->findChild<QLineEdit *>(QString::fromLatin1(p.box));
        }
        auto *grid = w->findChild<ui::FlexGrid *>(QStringLiteral("msfl"));
        auto *editor = grid ? grid->findChild<ui::GridCellEditor *>() : nullptr;
        if (!editor)
            return nullptr;
        session::gridEditFlag() = QStringLiteral("YES");
        editor->open(1, p.col);
        return editor->editor();
    }

private Q_SLOTS:
    void initTestCase()
    {
        purchase::registerWindows();
        sales::registerWindows();
        stock::registerWindows();
        masters::registerWindows();
        accounts::registerWindows();
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addSupplier("ABC PHARMA");
        m_db->addCustomer("RAVI 40", 40, "Others");
        m_db->addProduct("P1", "PARACETAMOL");
        m_db->addUserAllRights("clerk", "secret");
        session::userName() = "clerk";
    }
    void cleanupTestCase() { m_db.reset(); }
    void cleanup() { fixture::unloadAllWindows(); }

private:
    // One row per place of the table, by its index.
    template <std::size_t N> static void placeRows(const Place (&places)[N])
    {
        QTest::addColumn<int>("place");
        for (int i = 0; i < int(N); ++i) {
            const Place &p = places[i];
            if (p.box)
                QTest::addRow("%s %s", p.window, p.box) << i;
            else
                QTest::addRow("%s column %d", p.window, p.col) << i;
        }
    }

private Q_SLOTS:
    void everyFigureBoxTakesTheRule_data() { placeRows(kPlaces); }
    void everyFigureBoxTakesTheRule()
    {
        QFETCH(int, place);
        const Place &p = kPlaces[place];
        ui::ScriptedMessages msgs;
        QLineEdit *box = boxOf(p);
        QVERIFY(box);
        QVERIFY(box->isEnabled() && !box->isReadOnly());
        struct Case {
            QString text;
            QString whenTyped;
            QString whenPasted; // "7.5": the paste refused
        };
        const Case cases[] = {
            {"1,000", "1000", "7.5"},
            {"12.345.6", QString::fromLatin1(p.twoPoints), "7.5"},
            {"1e5", "15", "7.5"},
            {"0x10", "010", "7.5"},
            {"-40", "40", "7.5"},
            {QString::fromUtf8("\u0662\u0665\u0660"), "", "7.5"}, // Arabic-Indic 250
            {QString::fromUtf8("\u06F2\u06F5"), "", "7.5"},       // Persian 25
            {"  250 ", "250", "250"},
            {"\t1200.5\n", "1200.5", "1200.5"},
            {"12.5", "12.5", "12.5"},
        };
        for (const Case &c : cases) {
            const QString t = fixture::typedInto(box, c.text), v = fixture::pastedOver(box, c.text);
            QVERIFY2(t == c.whenTyped, qPrintable(QStringLiteral("\"%1\" typed: \"%2\"").arg(c.text, t)));
            QVERIFY2(v == c.whenPasted, qPrintable(QStringLiteral("\"%1\" pasted: \"%2\"").arg(c.text, v)));
        }
    }

    // A figure stored whole takes whole numbers only: a point typed or pasted
    // is refused with one message, never dropped (so "1.5" is never 15) and
    // never rounded, and what was typed after it before the message was seen
    // is not taken; everything else as in every figure box.
    void everyWholeNumberBoxRefusesAPoint_data() { placeRows(kWholePlaces); }
    void everyWholeNumberBoxRefusesAPoint()
    {
        QFETCH(int, place);
        const QString refused = QStringLiteral("Only a whole number is taken here. Please type it without a decimal point");
        ui::ScriptedMessages msgs;
        QLineEdit *box = boxOf(kWholePlaces[place]);
        QVERIFY(box);
        QVERIFY(box->isEnabled() && !box->isReadOnly());
        // The text pasted over the whole of "7": a refused paste leaves "7".
        const auto pastedOverSeven = [box](const QString &text) {
            box->setText(QStringLiteral("7"));
            QGuiApplication::clipboard()->setText(text);
            box->selectAll();
            box->paste();
            return box->text();
        };
        struct Case {
            QString text;
            QString whenTyped;
            QString whenPasted; // "7": the paste refused
            bool said;          // the point refused with the message
        };
        const Case cases[] = {
            {"1.5", "1", "7", true},
            {"0.25", "0", "7", true},
            {"12.345.6", "12", "7", true},
            {"1,000", "1000", "7", false},
            {"1e5", "15", "7", false},
            {"-40", "40", "7", false},
            {QString::fromUtf8("\u0662\u0665\u0660"), "", "7", false},
            {"  250 ", "250", "250", false},
            {"12", "12", "12", false},
        };
        for (const Case &c : cases) {
            msgs.clear();
            const QString t = fixture::typedInto(box, c.text);
            QCoreApplication::sendPostedEvents();
            const QString v = pastedOverSeven(c.text);
            QCoreApplication::sendPostedEvents();
            QVERIFY2(t == c.whenTyped, qPrintable(QStringLiteral("\"%1\" typed: \"%2\"").arg(c.text, t)));
            QVERIFY2(v == c.whenPasted, qPrintable(QStringLiteral("\"%1\" pasted: \"%2\"").arg(c.text, v)));
            const QStringList said = c.said ? QStringList{refused, refused} : QStringList();
            QCOMPARE(msgs.texts(), said);
        }
    }
};

QTEST_MAIN(tst_figureboxes)
#include "tst_figureboxes.moc"
