// The medicine pick list: what F1 lists, which entry Enter hands over, Esc,
// the status-bar hint and the header sorting.

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

#include "fixture/fixture.h"
#include "platform/forms.h"
#include "platform/medicinepicklist.h"
#include "platform/statushint.h"

using ui::MedicinePickList;

class tst_medicinepicklist : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<fixture::TempDatabase> m_db;
    ui::Form *m_form = nullptr;
    QLineEdit *m_other = nullptr;
    MedicinePickList *m_list = nullptr;

    void make(const MedicinePickList::Options &o = MedicinePickList::Options())
    {
        m_form = new ui::Form(QStringLiteral("pickhost"));
        m_form->resize(500, 400);
        m_other = new QLineEdit(m_form);
        m_other->setGeometry(10, 10, 200, 24);
        m_list = new MedicinePickList(m_form, o);
        m_list->view()->setGeometry(10, 40, 480, 340);
        m_form->show();
        QApplication::setActiveWindow(m_form);
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        m_other->setFocus();
    }
    QStringList names() const
    {
        QStringList out;
        for (int i = 1; i <= m_list->count(); ++i)
            out << m_list->entry(i).first();
        return out;
    }

private Q_SLOTS:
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
        delete m_form;
        m_form = nullptr;
        m_db.reset();
        ui::setStatusHint(QString());
    }

    void fill_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all, in name order") << "" << QStringList{"AMOXYCILLIN", "PARACETAMOL", "PARAXIN", "ZINC 50%_TAB", "ZINC 500 TAB"};
        QTest::newRow("blank is all") << "   " << QStringList{"AMOXYCILLIN", "PARACETAMOL", "PARAXIN", "ZINC 50%_TAB", "ZINC 500 TAB"};
        QTest::newRow("prefix") << "para" << QStringList{"PARACETAMOL", "PARAXIN"};
        QTest::newRow("percent is a letter") << "ZINC 50%" << QStringList{"ZINC 50%_TAB"};
        QTest::newRow("underscore is a letter") << "ZINC 50%_" << QStringList{"ZINC 50%_TAB"};
        QTest::newRow("none") << "QQQ" << QStringList();
        QTest::newRow("a quote") << "O'" << QStringList();
    }
    void fill()
    {
        QFETCH(QString, prefix);
        make();
        QFETCH(QStringList, expected);
        QCOMPARE(m_list->fill(prefix), expected.size());
        QCOMPARE(names(), expected);
    }

    void fillByCodeOrName()
    {
        MedicinePickList::Options o;
        o.columns = {{"CODE", "medcode", 1000}, {"MEDICINE NAME", "medname", 3000}};
        o.matchFields = {"medcode", "medname"};
        make(o);
        QCOMPARE(m_list->fill("p"), 2);
        QCOMPARE(m_list->entry(1), (QStringList{"P1", "PARACETAMOL"}));
        QCOMPARE(m_list->fill("A"), 1);
        QCOMPARE(m_list->view()->headerItem()->text(0), QStringLiteral("CODE"));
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
        QTreeWidgetItem *third = m_list->view()->topLevelItem(2);
        QTest::mouseClick(m_list->view()->viewport(), Qt::LeftButton, {},
                          m_list->view()->visualItemRect(third).center());
        QCOMPARE(m_list->selectedIndex(), 3);
        ui::typeKey(m_list->view(), Qt::Key_Return);
        QCOMPARE(chosen, QStringList{"PARAXIN"});
    }

    void comingBackResetsTheChoice()
    {
        make();
        QStringList chosen;
        m_list->setOnChosen([&chosen](const QStringList &e) { chosen = e; });
        m_list->fill(QString());
        m_list->showAndFocus();
        m_list->view()->setCurrentItem(m_list->view()->topLevelItem(2));
        QCOMPARE(m_list->selectedIndex(), 3);
        m_other->setFocus();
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
        QTreeWidgetItem *second = m_list->view()->topLevelItem(1);
        QTest::mouseDClick(m_list->view()->viewport(), Qt::LeftButton, {},
                           m_list->view()->visualItemRect(second).center());
        QCOMPARE(chosen, QStringList{"PARAXIN"});
        QVERIFY(!m_list->view()->isVisible());
    }

    void emptyListHandsOverNothing()
    {
        make();
        bool called = false;
        QStringList chosen{"untouched"};
        m_list->setOnChosen([&](const QStringList &e) { called = true; chosen = e; });
        m_list->fill("QQQ");
        m_list->showAndFocus();
        ui::typeKey(m_list->view(), Qt::Key_Return);
        QVERIFY(called);
        QVERIFY(chosen.isEmpty());
        QVERIFY(!m_list->view()->isVisible());
    }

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
        QCOMPARE(ui::StatusHint::instance().text(), QString());
        m_list->showAndFocus();
        QCOMPARE(ui::StatusHint::instance().text(), QStringLiteral("Press Enter to Select the Medicine/Esc to Exit"));
        m_other->setFocus();
        QCOMPARE(ui::StatusHint::instance().text(), QString());
        QVERIFY(m_list->view()->isVisible()); // losing the focus does not hide it
        m_list->view()->setFocus(Qt::TabFocusReason);
        QCOMPARE(visits, 2);
    }

    void headerClick_data()
    {
        QTest::addColumn<bool>("sortable");
        QTest::newRow("sortable") << true;
        QTest::newRow("fixed order") << false;
    }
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
            QCOMPARE(m_list->entry(1).at(1), QStringLiteral("ZINC 500 TAB"));
        } else {
            QCOMPARE(m_list->entry(1).first(), QStringLiteral("A1"));
            QCOMPARE(m_list->entry(4).first(), QStringLiteral("Z8"));
            QCOMPARE(m_list->entry(5).first(), QStringLiteral("Z9"));
        }
    }
};

QTEST_MAIN(tst_medicinepicklist)
#include "tst_medicinepicklist.moc"
