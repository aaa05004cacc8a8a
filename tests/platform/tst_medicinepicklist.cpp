// The medicine pick list: what F1 lists, which entry Enter hands over, Esc,
// the status-bar hint, the keys that move through it and the header sorting.

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

#include "fixture/fixture.h"
#include "data/db.h"
#include "platform/forms.h"
#include "platform/medicinepicklist.h"
#include "platform/statushint.h"

using ui::MedicinePickList;

// Each test gets a fresh database from init, builds its window with make, then drives the list
// through fill, showAndFocus and real key or mouse events. Results are read from the callbacks,
// from entry and selectedIndex, which count from 1, and from the view's model, whose rows count
// from 0.
class tst_medicinepicklist : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<fixture::TempDatabase> m_db;
    // Parent of m_other, which is deleted with it. The other two pointers are stale after cleanup
    // until the next make sets them.
    ui::Form *m_form = nullptr;
    QLineEdit *m_other = nullptr;
    MedicinePickList *m_list = nullptr;

    // Called by the tests themselves and not by init, since the options must be known when the
    // list is constructed.
    void make(const MedicinePickList::Options &o = MedicinePickList::Options())
    {
        m_form = new ui::Form(QStringLiteral("pickhost"));
        m_form->resize(500, 400);
        m_other = new QLineEdit(m_form);
        m_other->setGeometry(10, 10, 200, 24);
        m_list = new MedicinePickList(m_form, o);
        m_list->view()->setGeometry(10, 40, 480, 340);
        m_form->show();
        // Focus events only reach widgets of the active window, so the tests wait for activation
        // before they rely on focus.
        QApplication::setActiveWindow(m_form);
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        // The focus starts outside the list, so that the first showAndFocus is a real change of
        // focus.
        m_other->setFocus();
    }
    // Entries are numbered from 1 to count inclusive; first() is the text of the first column.
    QStringList names() const
    {
        QStringList out;
        for (int i = 1; i <= m_list->count(); ++i)
            out << m_list->entry(i).first();
        return out;
    }
    // The middle of the shown entry at a 0-based row.
    QPoint rowCentre(int row) const { return m_list->view()->visualRect(m_list->view()->model()->index(row, 0)).center(); }

private Q_SLOTS:
    // Runs before each test and each data row. The products go in neither by name nor by code, so
    // a list in order owes it to the query and not to insertion. The two ZINC names differ just
    // where a LIKE wildcard would blur them.
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addProduct("P2", "PARAXIN");
        m_db->addProduct("P1", "PARACETAMOL");
        m_db->addProduct("A1", "AMOXYCILLIN");
        m_db->addProduct("Z9", "ZINC 50%_TAB");
        m_db->addProduct("Z8", "ZINC 500 TAB");
    }
    void cleanup()
    {
        // The window goes before the database, so no widget outlives the data it was filled from.
        delete m_form;
        m_form = nullptr;
        m_db.reset();
        // The hint is held by a single shared instance. A test that ends with the list focused
        // could otherwise leave its text for hintWhileFocused, which expects an empty hint at the
        // start.
        ui::setStatusHint(QString());
    }

    void fill_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("expected");
        // "%" sorts before "0", so ZINC 50%_TAB comes before ZINC 500 TAB.
        QTest::newRow("all, in name order") << "" << QStringList{"AMOXYCILLIN", "PARACETAMOL", "PARAXIN", "ZINC 50%_TAB", "ZINC 500 TAB"};
        QTest::newRow("blank is all") << "   " << QStringList{"AMOXYCILLIN", "PARACETAMOL", "PARAXIN", "ZINC 50%_TAB", "ZINC 500 TAB"};
        // Typed in lower case against upper-case names: the match ignores case.
        QTest::newRow("prefix") << "para" << QStringList{"PARACETAMOL", "PARAXIN"};
        // Taken as a wildcard, the percent sign would let ZINC 500 TAB match as well.
        QTest::newRow("percent is a letter") << "ZINC 50%" << QStringList{"ZINC 50%_TAB"};
        QTest::newRow("underscore is a letter") << "ZINC 50%_" << QStringList{"ZINC 50%_TAB"};
        QTest::newRow("none") << "QQQ" << QStringList();
        // The quote has to reach the query as part of the text; it finds nothing and must not
        // break the statement.
        QTest::newRow("a quote") << "O'" << QStringList();
    }
    void fill()
    {
        QFETCH(QString, prefix);
        make();
        QFETCH(QStringList, expected);
        // fill returns the number of entries listed, so the count and the names are checked
        // separately.
        QCOMPARE(m_list->fill(prefix), expected.size());
        QCOMPARE(names(), expected);
    }

    void fillByCodeOrName()
    {
        MedicinePickList::Options o;
        o.columns = {{"CODE", "medcode", 1000}, {"MEDICINE NAME", "medname", 3000}};
        // A row is listed when either field starts with the text. "p" fits both the code and the
        // name of P1 and P2, yet each is listed once; "A" gives only A1, as an A inside
        // PARACETAMOL does not count.
        o.matchFields = {"medcode", "medname"};
        make(o);
        QCOMPARE(m_list->fill("p"), 2);
        // An entry holds its texts in the order of the option columns.
        QCOMPARE(m_list->entry(1), (QStringList{"P1", "PARACETAMOL"}));
        QCOMPARE(m_list->fill("A"), 1);
        QCOMPARE(m_list->view()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CODE"));
    }

    void enterHandsOverTheChosenEntry()
    {
        make();
        QStringList chosen;
        m_list->setOnChosen([&chosen](const QStringList &e) { chosen = e; });
        m_list->fill(QString());
        m_list->showAndFocus();
        QVERIFY(m_list->view()->hasFocus());
        // Nothing selected: the first entry.
        ui::typeKey(m_list->view(), Qt::Key_Return);
        QCOMPARE(chosen, QStringList{"AMOXYCILLIN"});
        QVERIFY(!m_list->view()->isVisible());

        // The third entry selected by a click.
        m_list->showAndFocus();
        // The click goes to the viewport because rowCentre gives viewport coordinates. Row 2
        // counted from 0 is entry 3 counted from 1.
        QTest::mouseClick(m_list->view()->viewport(), Qt::LeftButton, {}, rowCentre(2));
        QCOMPARE(m_list->selectedIndex(), 3);
        ui::typeKey(m_list->view(), Qt::Key_Return);
        QCOMPARE(chosen, QStringList{"PARAXIN"});
    }

    // The choice is moved to entry 3 and the focus sent away and back. Gaining the focus puts the
    // choice at entry 1 again, so choose hands over the first name and not the one highlighted
    // earlier.
    void comingBackResetsTheChoice()
    {
        make();
        QStringList chosen;
        m_list->setOnChosen([&chosen](const QStringList &e) { chosen = e; });
        m_list->fill(QString());
        m_list->showAndFocus();
        m_list->view()->setCurrentIndex(m_list->view()->model()->index(2, 0));
        QCOMPARE(m_list->selectedIndex(), 3);
        m_other->setFocus();
        // Only the focus reason is that of a mouse; no click is sent, so nothing but the focus
        // change can move the choice.
        m_list->view()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(m_list->selectedIndex(), 1);
        m_list->choose();
        QCOMPARE(chosen, QStringList{"AMOXYCILLIN"});
    }

    void doubleClickChooses()
    {
        make();
        QStringList chosen;
        m_list->setOnChosen([&chosen](const QStringList &e) { chosen = e; });
        m_list->fill("PARA");
        m_list->showAndFocus();
        // "PARA" lists PARACETAMOL and PARAXIN, so row 1 is the second of them.
        QTest::mouseDClick(m_list->view()->viewport(), Qt::LeftButton, {}, rowCentre(1));
        QCOMPARE(chosen, QStringList{"PARAXIN"});
        QVERIFY(!m_list->view()->isVisible());
    }

    void emptyListHandsOverNothing()
    {
        make();
        bool called = false;
        // Starts filled, so that an empty list afterwards can only have come from the callback.
        // Enter on an empty list still calls it and still hides the view.
        QStringList chosen{"untouched"};
        m_list->setOnChosen([&](const QStringList &e) { called = true; chosen = e; });
        m_list->fill("QQQ");
        m_list->showAndFocus();
        ui::typeKey(m_list->view(), Qt::Key_Return);
        QVERIFY(called);
        QVERIFY(chosen.isEmpty());
        QVERIFY(!m_list->view()->isVisible());
    }

    // Esc calls its own callback once, leaves the chosen callback alone and hides the view.
    void escapeReturns()
    {
        make();
        int escapes = 0;
        bool chosen = false;
        m_list->setOnEscape([&escapes] { ++escapes; });
        m_list->setOnChosen([&chosen](const QStringList &) { chosen = true; });
        m_list->fill(QString());
        m_list->showAndFocus();
        ui::typeKey(m_list->view(), Qt::Key_Escape);
        QCOMPARE(escapes, 1);
        QVERIFY(!chosen);
        QVERIFY(!m_list->view()->isVisible());
    }

    void hintWhileFocused()
    {
        make();
        int visits = 0;
        m_list->setOnGotFocus([&visits] { ++visits; });
        m_list->fill(QString());
        // Filling alone shows no hint; it appears with the focus.
        QCOMPARE(ui::StatusHint::instance().text(), QString());
        m_list->showAndFocus();
        QCOMPARE(ui::StatusHint::instance().text(), QStringLiteral("Press Enter to Select the Medicine/Esc to Exit"));
        m_other->setFocus();
        QCOMPARE(ui::StatusHint::instance().text(), QString());
        QVERIFY(m_list->view()->isVisible()); // losing the focus does not hide it
        m_list->view()->setFocus(Qt::TabFocusReason);
        // One visit from showAndFocus and one from the Tab focus: the callback runs however the
        // focus arrives.
        QCOMPARE(visits, 2);
    }

    // The keys move through the list as a list view's do; the entry they
    // land on is the one Enter hands over.
    void keysMoveTheChoice_data()
    {
        // The index column counts from 1, as selectedIndex does.
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("chosen");
        // Keys pressed, then text typed.
        const auto press = [](std::initializer_list<Qt::Key> keys, const QString &typed = QString()) {
            QTestEventList ev;
            for (Qt::Key k : keys)
                ev.addKeyClick(k);
            if (!typed.isEmpty())
                ev.addKeyClicks(typed);
            return ev;
        };
        // The list opens with entry 1 as the choice, so two steps down lead to 3.
        QTest::newRow("down twice") << press({Qt::Key_Down, Qt::Key_Down}) << 3 << "PARAXIN";
        QTest::newRow("down twice, up once") << press({Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) << 2 << "PARACETAMOL";
        QTest::newRow("end") << press({Qt::Key_End}) << 5 << "ZINC 500 TAB";
        QTest::newRow("end, home") << press({Qt::Key_End, Qt::Key_Home}) << 1 << "AMOXYCILLIN";
        // The choice stops at the last entry and does not wrap round to the first.
        QTest::newRow("down past the last") << press({Qt::Key_End, Qt::Key_Down}) << 5 << "ZINC 500 TAB";
        QTest::newRow("typed letter") << press({}, "z") << 4 << "ZINC 50%_TAB";
        // Letters typed in quick succession are searched as one text: "para" alone would stop at
        // PARACETAMOL, and the "x" carries it on to PARAXIN.
        QTest::newRow("typed start of a name") << press({}, "parax") << 3 << "PARAXIN";
        QTest::newRow("down, then typed") << press({Qt::Key_Down}, "z") << 4 << "ZINC 50%_TAB";
    }
    void keysMoveTheChoice()
    {
        QFETCH(QTestEventList, keys);
        QFETCH(int, index);
        QFETCH(QString, chosen);
        make();
        QStringList got;
        m_list->setOnChosen([&got](const QStringList &e) { got = e; });
        m_list->fill(QString());
        m_list->showAndFocus();
        keys.simulate(m_list->view());
        QCOMPARE(m_list->selectedIndex(), index);
        // The view's current row and the choice must agree, since the user sees the one and Enter
        // hands over the other.
        QCOMPARE(m_list->view()->currentIndex().row(), index - 1);
        ui::typeKey(m_list->view(), Qt::Key_Return);
        QCOMPARE(got, QStringList{chosen});
    }

    // Headings and widths are those of the options, and a fill or a sort
    // keeps them.
    void columnsStayAsSetUp()
    {
        MedicinePickList::Options o;
        o.columns = {{"Medicine Name", "medname", 3000}, {"Medicine Code", "medcode", 2000}, {"UOM", "uom", 1000}};
        o.sortable = true;
        make(o);
        QTreeView *v = m_list->view();
        // Run after set-up, after each fill and after a sort, since any of these could reset the
        // model's headings or the header's widths. Widths in the options are passed through
        // ui::twips before they are compared with the view's.
        const auto check = [v] {
            QCOMPARE(v->model()->columnCount(), 3);
            QCOMPARE(v->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Medicine Name"));
            QCOMPARE(v->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Medicine Code"));
            QCOMPARE(v->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("UOM"));
            QCOMPARE(v->columnWidth(0), ui::twips(3000));
            QCOMPARE(v->columnWidth(1), ui::twips(2000));
        };
        check();
        QCOMPARE(m_list->fill(QString()), 5);
        check();
        m_list->showAndFocus();
        // Sorts through the model directly, with no click on the heading.
        m_list->view()->model()->sort(1, Qt::DescendingOrder);
        check();
        QCOMPARE(m_list->fill("para"), 2);
        check();
        // The fill after the descending sort lists by name again, so PARAXIN is second. Its unit
        // was never set and comes through as an empty text.
        QCOMPARE(m_list->entry(2), (QStringList{"PARAXIN", "P2", ""}));
        // Nothing in the list is edited in place.
        QCOMPARE(v->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(v->model()->flags(v->model()->index(0, 0)) & Qt::ItemIsEditable));
    }

    // A sort by a heading keeps entries of equal text in their order, leaves
    // the highlight on the same medicine and the chosen position as it was;
    // the next fill lists in the query's order again.
    void sortKeepsTiesAndHighlight()
    {
        // PARAFFIN has the code P3 but a name between those of P1 and P2, so order by code and
        // order by name differ.
        m_db->addProduct("P3", "PARAFFIN");
        // Units are shared on purpose to make ties: CAP for A1 and P3, TAB for P1, P2 and Z8, and
        // STRIP for Z9 alone.
        for (const auto &[code, uom] : {std::pair{"A1", "CAP"}, {"P1", "TAB"}, {"P2", "TAB"}, {"P3", "CAP"}, {"Z8", "TAB"}, {"Z9", "STRIP"}})
            db::exec(QStringLiteral("update product set uom = ? where medcode = ?"), {QString::fromLatin1(uom), QString::fromLatin1(code)});
        MedicinePickList::Options o;
        o.columns = {{"Medicine Name", "medname", 3000}, {"Medicine Code", "medcode", 2000}, {"UOM", "uom", 1000}};
        o.orderBy = "medcode";
        o.sortable = true;
        make(o);
        m_list->fill(QString());
        m_list->showAndFocus();
        const auto codes = [this] {
            QStringList out;
            for (int i = 1; i <= m_list->count(); ++i)
                out << m_list->entry(i).at(1);
            return out;
        };
        QCOMPARE(codes(), (QStringList{"A1", "P1", "P2", "P3", "Z8", "Z9"}));
        QTest::mouseClick(m_list->view()->viewport(), Qt::LeftButton, {}, rowCentre(2)); // P2
        QCOMPARE(m_list->selectedIndex(), 3);
        QHeaderView *h = m_list->view()->header();
        // The middle of the UOM heading, away from the edges where a press would start resizing a
        // column.
        const QPoint uomHead(h->sectionViewportPosition(2) + h->sectionSize(2) / 2, h->height() / 2);
        // Without the pause the click could be paired with the one before it and arrive as a
        // double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, uomHead);
        // CAP, STRIP, TAB, with the codes inside each unit still in the order they had before.
        QCOMPARE(codes(), (QStringList{"A1", "P3", "Z9", "P1", "P2", "Z8"}));
        QCOMPARE(h->sortIndicatorSection(), 2);
        QVERIFY(h->isSortIndicatorShown());
        // The highlight follows the medicine; Enter still takes the position last chosen.
        QCOMPARE(m_list->view()->currentIndex().row(), 4);
        QCOMPARE(m_list->view()->currentIndex().siblingAtColumn(1).data().toString(), QStringLiteral("P2"));
        // P2 moved from entry 3 to entry 5, but the choice stays at position 3, where Z9 now
        // stands.
        QCOMPARE(m_list->selectedIndex(), 3);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, uomHead);
        // Only the units are reversed. Within TAB the order is still P1, P2, Z8; turning the
        // ascending list upside down would give Z8, P2, P1.
        QCOMPARE(codes(), (QStringList{"P1", "P2", "Z8", "Z9", "A1", "P3"}));
        QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);

        // A fill drops the sort, its indicator and the old choice together, so the choice is entry
        // 1 again.
        QCOMPARE(m_list->fill(QString()), 6);
        QCOMPARE(codes(), (QStringList{"A1", "P1", "P2", "P3", "Z8", "Z9"}));
        QVERIFY(!h->isSortIndicatorShown());
        QCOMPARE(m_list->selectedIndex(), 1);
        // After a fill the first click on a heading sorts upwards again.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, uomHead);
        QCOMPARE(codes(), (QStringList{"A1", "P3", "Z9", "P1", "P2", "Z8"}));
    }

    void headerClick_data()
    {
        QTest::addColumn<bool>("sortable");
        QTest::newRow("sortable") << true;
        QTest::newRow("fixed order") << false;
    }
    // The same click on the name heading is made for both settings. Z8 and Z9 tell the outcomes
    // apart, because their order by name is the reverse of their order by code.
    void headerClick()
    {
        QFETCH(bool, sortable);
        MedicinePickList::Options o;
        o.columns = {{"CODE", "medcode", 1000}, {"MEDICINE NAME", "medname", 3000}};
        o.orderBy = "medcode";
        o.sortable = sortable;
        make(o);
        m_list->fill(QString());
        m_list->showAndFocus();
        // Ordered by code: A1, P1, P2, Z8, Z9. A click on the name heading.
        QHeaderView *h = m_list->view()->header();
        // Far enough from any earlier click not to count as its second half.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + h->sectionSize(1) / 2, h->height() / 2));
        if (sortable) {
            QCOMPARE(m_list->entry(1).first(), QStringLiteral("A1"));
            QCOMPARE(m_list->entry(2).at(1), QStringLiteral("PARACETAMOL"));
            QCOMPARE(m_list->entry(4).first(), QStringLiteral("Z9")); // by name, not by code
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + h->sectionSize(1) / 2, h->height() / 2));
            // The second click on the same heading sorts downwards, which brings the last name to
            // the top.
            QCOMPARE(m_list->entry(1).at(1), QStringLiteral("ZINC 500 TAB"));
        } else {
            // A1 is first in either order, so it is the last two entries that show the click
            // changed nothing.
            QCOMPARE(m_list->entry(1).first(), QStringLiteral("A1"));
            QCOMPARE(m_list->entry(4).first(), QStringLiteral("Z8"));
            QCOMPARE(m_list->entry(5).first(), QStringLiteral("Z9"));
        }
    }
};

QTEST_MAIN(tst_medicinepicklist)
#include "tst_medicinepicklist.moc"
