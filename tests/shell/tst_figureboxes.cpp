// Every box and line cell of the work windows that takes an amount, a rate,
// a percentage or a quantity takes the one figure rule: digits and one
// point, no more decimals than the figure keeps (two for money); whatever
// else is typed is dropped as it is typed, a paste holding it is refused
// whole, and a figure pasted with blanks around it goes in. So no box shows
// "1,000" while 1 is stored, nor "1e5" while 100000 is. Every box and cell
// of every window that keeps a whole number, found by walking the windows
// as the forms kit knows them, refuses a point, a stray comma and a minus
// with a message and takes no key after it.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include "data/db.h"
#include "fixture/figuretyping.h"
#include "accounts/register_accounts.h"
#include "fixture/fixture.h"
#include "fixture/windowwalk.h"
#include "masters/register_masters.h"
#include "shell/register_shell.h"
#include "platform/docwindow.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "purchase/billcore.h"
#include "purchase/register_purchase.h"
#include "reports/register_reports.h"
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
    {"purchbill2", nullptr, purchase::ColVat, kMoney},    // rounded to one decimal as it is written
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

// What the boxes and cells that keep a number keep: the table column the
// window stores the figure in, and whether the field is a whole number by
// its meaning where the column would hold any figure (a quantity the window
// takes whole, a count of days that is stored nowhere). A box or cell keeps
// a whole number when its column is an INTEGER column of the schema or its
// field is one by meaning.
struct Kept {
    const char *window;
    const char *box; // nullptr: a cell of the grid "msfl"
    int col;
    const char *column; // "table.column"; nullptr: stored nowhere
    bool wholeByMeaning;
};
const Kept kKept[] = {
    {"payments", "Combo3", -1, "payments.PurchaseBill", false},    // the bill paid
    {"purchret", "Combo1_2", -1, "purchretmain.billno", false},    // the bill returned from
    {"purchbill", "Text3", -1, "purmain.billno", false},           // the bill's number
    {"purchbill2", "Text3", -1, "purmain.billno", false},
    {"purbill3", "Text3", -1, "purmain.billno", false},
    {"allsales", nullptr, sales::ColQty, "salegrid.qty", true},    // the quantity sold
    {"purchret", nullptr, stock::RColRQty, "purchretgrid.rqty", true}, // the quantity sent back
    {"Reportform", "Combo1_0", -1, nullptr, true},                 // the expiry report's No. of Days
};

// Whether a kept place keeps a whole number: by its field's meaning, or by
// the type of its column in the schema of the open database.
bool keepsWholeNumber(const Kept &k)
{
    if (k.wholeByMeaning)
        return true;
    const QString column = QString::fromLatin1(k.column);
    return db::scalar(QStringLiteral("select type from pragma_table_info(?) where name = ? collate nocase"),
                      {column.section(QLatin1Char('.'), 0, 0), column.section(QLatin1Char('.'), 1)})
               .toString()
               .compare(QLatin1String("INTEGER"), Qt::CaseInsensitive)
           == 0;
}

// A whole-number box or cell as the walk of the windows finds it: a box by
// the name of the line edit or of the combo box holding it, a cell by its
// grid's name and column.
struct WholePlace {
    QString window;
    QString box;
    QString grid;
    int col = -1;
};

using fixture::walkWindows;

// Every window the program registers, and in it every box and cell that
// keeps a whole number (kKept), found among the window's widgets: a box by
// the name of its line edit or of the combo box holding it, a cell by the
// grid's cell editor. A kept place its window does not have is left out (and
// so named by the check of the walk).
QList<WholePlace> walkWholeNumberPlaces()
{
    QList<WholePlace> out;
    walkWindows([&](const QString &name, ui::Form *w) {
        for (const Kept &k : kKept) {
            if (name != QLatin1String(k.window) || !keepsWholeNumber(k))
                continue;
            if (k.box) {
                const QString box = QString::fromLatin1(k.box);
                auto *combo = w->findChild<QComboBox *>(box);
                if ((combo && combo->lineEdit()) || w->findChild<QLineEdit *>(box))
                    out.append({name, box, QString(), -1});
                continue;
            }
            auto *grid = w->findChild<ui::FlexGrid *>(QStringLiteral("msfl"));
            if (grid && grid->findChild<ui::GridCellEditor *>() && k.col < grid->cols())
                out.append({name, QString(), grid->objectName(), k.col});
        }
    });
    return out;
}

// The same places as the figure rule on them names them: every box and cell
// whose rule keeps no decimals.
QList<WholePlace> ruledWholeNumberPlaces()
{
    QList<WholePlace> out;
    walkWindows([&](const QString &name, ui::Form *w) {
        QSet<QLineEdit *> cellEditors;
        for (ui::GridCellEditor *editor : w->findChildren<ui::GridCellEditor *>()) {
            cellEditors.insert(editor->editor());
            for (auto it = editor->options().figureCols.cbegin(); it != editor->options().figureCols.cend(); ++it)
                if (*it == 0)
                    out.append({name, QString(), editor->grid()->objectName(), it.key()});
        }
        for (QLineEdit *box : w->findChildren<QLineEdit *>()) {
            if (cellEditors.contains(box) || ui::figureDecimals(box) != 0)
                continue;
            auto *combo = qobject_cast<QComboBox *>(box->parentWidget());
            out.append({name, combo && combo->lineEdit() == box ? combo->objectName() : box->objectName(), QString(), -1});
        }
    });
    return out;
}

bool operator==(const WholePlace &a, const WholePlace &b)
{
    return a.window == b.window && a.box == b.box && a.grid == b.grid && a.col == b.col;
}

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
    void initTestCase() { m_db = fixture::everyWindowOpens(); }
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
            {"1,000", "1000", "1000"},
            {"12.345.6", QString::fromLatin1(p.twoPoints), "7.5"},
            {"1e5", "15", "7.5"},
            {"0x10", "010", "7.5"},
            {"-40", "", "7.5"},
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

    // Every box and cell of every window that keeps a whole number, as the
    // walk of the windows finds them: a point, a comma that groups no
    // thousands and a minus, typed fast or pasted, are refused with their
    // message, and nothing typed after them before it was seen is taken
    // ("1.6" leaves 1, never 16); a figure grouped in thousands goes in.
    void everyWholeNumberBoxAndCell_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("col");
        for (const WholePlace &p : walkWholeNumberPlaces()) {
            if (!p.box.isEmpty())
                QTest::addRow("%s %s", qPrintable(p.window), qPrintable(p.box)) << p.window << p.box << QString() << -1;
            else
                QTest::addRow("%s %s column %d", qPrintable(p.window), qPrintable(p.grid), p.col)
                    << p.window << QString() << p.grid << p.col;
        }
    }
    void everyWholeNumberBoxAndCell()
    {
        QFETCH(QString, window);
        QFETCH(QString, box);
        QFETCH(QString, grid);
        QFETCH(int, col);
        ui::ScriptedMessages msgs;
        ui::Form *w = ui::forms().form(window);
        QVERIFY(w);
        w->show();
        fixture::makeActive(w);
        QLineEdit *edit = nullptr;
        if (!box.isEmpty()) {
            auto *combo = w->findChild<QComboBox *>(box);
            edit = combo ? combo->lineEdit() : w->findChild<QLineEdit *>(box);
        } else {
            auto *g = w->findChild<ui::FlexGrid *>(grid);
            QVERIFY(g);
            auto *editor = g->findChild<ui::GridCellEditor *>();
            QVERIFY(editor);
            session::gridEditFlag() = QStringLiteral("YES");
            editor->open(1, col);
            edit = editor->editor();
        }
        QVERIFY(edit);
        QCOMPARE(ui::figureDecimals(edit), std::optional<int>(0));
        QVERIFY(!edit->isReadOnly());
        // Reached as the clerk reaches it (a box shown with its report).
        QWidget *target = fixture::keyTarget(edit);
        for (QWidget *p = target; p && p != w; p = p->parentWidget()) {
            p->setEnabled(true);
            p->show();
        }
        const QString point = QLatin1String(ui::kWholeNumberOnly);
        const QString comma = QLatin1String(ui::kCommaGroupsThousands);
        const QString minus = QLatin1String(ui::kNoNegativeFigure);
        struct Case {
            QString text;
            bool pasted; // over "1"
            QString holds;
            QString says;
        };
        const Case cases[] = {
            {"1.6", false, "1", point},  {"11.7", false, "11", point}, {"0,5", false, "0", comma},
            {"-30", false, "", minus},   {"1,500", false, "1500", ""}, {"1.6", true, "1", point},
            {"1,5", true, "1", comma},   {"-5", true, "1", minus},      {"1,500", true, "1500", ""},
        };
        for (const Case &c : cases) {
            msgs.clear();
            QString holds;
            if (c.pasted) {
                edit->setText(QStringLiteral("1"));
                QGuiApplication::clipboard()->setText(c.text);
                edit->selectAll();
                edit->paste();
                QCoreApplication::sendPostedEvents();
                holds = edit->text();
            } else {
                holds = fixture::typedInto(edit, c.text);
            }
            const QString what = QStringLiteral("\"%1\" %2").arg(c.text, c.pasted ? "pasted" : "typed");
            QVERIFY2(holds == c.holds, qPrintable(what + QStringLiteral(": \"%1\"").arg(holds)));
            QVERIFY2(msgs.texts() == (c.says.isEmpty() ? QStringList() : QStringList{c.says}),
                     qPrintable(what + QStringLiteral(" said: ") + msgs.texts().join(QStringLiteral(" | "))));
        }
    }

    // No editable combo box of any window completes what is typed: with
    // "10" and "16" listed (as a supplier's bills are), "1" typed is "1"
    // in every box the walk of the windows finds, not "10".
    void everyEditableComboBoxKeepsWhatWasTyped_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        walkWindows([](const QString &name, ui::Form *w) {
            for (QComboBox *combo : w->findChildren<QComboBox *>())
                if (combo->isEditable())
                    QTest::addRow("%s %s", qPrintable(name), qPrintable(combo->objectName())) << name << combo->objectName();
        });
    }
    void everyEditableComboBoxKeepsWhatWasTyped()
    {
        QFETCH(QString, window);
        QFETCH(QString, box);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        ui::Form *w = ui::forms().form(window);
        QVERIFY(w);
        w->show();
        fixture::makeActive(w);
        auto *combo = w->findChild<QComboBox *>(box);
        QVERIFY(combo && combo->isEditable());
        for (QWidget *p = combo; p && p != w; p = p->parentWidget()) {
            p->setEnabled(true);
            p->show();
        }
        // Reached as the clerk reaches it: the box has the cursor. A box its
        // window lets no one reach before what comes first is filled (the
        // payment's bill box before its supplier) is told of the cursor alone.
        combo->setFocus(Qt::TabFocusReason);
        if (!QTest::qWaitFor([combo] { return combo->hasFocus(); }, 1000)) {
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QCoreApplication::sendEvent(combo->lineEdit(), &in);
        }
        {
            const QSignalBlocker quiet(combo);
            combo->clear();
            combo->addItems({QStringLiteral("10"), QStringLiteral("16")});
            combo->clearEditText();
        }
        ui::typeText(combo, QStringLiteral("1"));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(combo->currentText(), QStringLiteral("1"));
        QCOMPARE(combo->lineEdit()->text(), QStringLiteral("1"));
    }

    // The walk by what the boxes keep finds every place the table names, and
    // every box and cell the figure rule takes whole is one of them: a new
    // whole-number box says what it keeps, and one that keeps a whole number
    // cannot hide from the walk by lacking the rule.
    void theWalkFindsTheKnownWholeNumberPlaces()
    {
        const QList<WholePlace> found = walkWholeNumberPlaces();
        const auto name = [](const WholePlace &p) {
            return p.window + QLatin1Char(' ') + (p.box.isEmpty() ? p.grid + QString::number(p.col) : p.box);
        };
        int kept = 0;
        for (const Kept &k : kKept)
            kept += keepsWholeNumber(k) ? 1 : 0;
        QCOMPARE(found.size(), kept);
        for (const WholePlace &p : ruledWholeNumberPlaces())
            QVERIFY2(found.contains(p), qPrintable(name(p) + QStringLiteral(" takes whole numbers but keeps none")));
    }
};

QTEST_MAIN(tst_figureboxes)
#include "tst_figureboxes.moc"
