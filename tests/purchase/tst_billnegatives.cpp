// A negative figure that changes what is owed to the supplier without a
// word: a line's CST or JST, the W/S rate of the wholesale-rate bill, and
// the footer's own boxes (tax, added and deducted amounts, discount, VAT
// amount, excise duty). SAVE and UPDATE of each of the three bill windows
// refuse it, name the box as its caption does, put the cursor in it and
// store nothing.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include "data/db.h"
#include "fixture/fixture.h"
#include "fixture/realbox.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "purchase/billhelpers.h"
#include "purchase/billwindowkit.h"
#include "purchase/purchbill.h"
#include "purchase/register_purchase.h"
#include "report/report.h"

using namespace purchase;

class tst_billnegatives : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<purchbill> w;

    ui::FlexGrid *grid() const { return w->msfl(); }
    QString stored()
    {
        return (fixture::rowTexts("select billno, supname, totamt, discount, tax, vatamount, exeduty, lotheramt, "
                                  "aotheramt, ntotamt from purmain order by billno")
                + fixture::rowTexts("select billno, medname, rate, qty, cst, kst, excise, worate from purgrid order by id")
                + fixture::rowTexts("select supname, recpts from supplier order by supname"))
            .join('/');
    }

private Q_SLOTS:
    void initTestCase() { purchase::registerWindows(); }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        billtest::stockBillDatabase(*m_db);
    }
    void cleanup()
    {
        billtest::unloadWindows();
        m_db.reset();
    }

    void negativeIsRefusedWhereTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("col");     // a line's cell, or -1: a footer box
        QTest::addColumn<QString>("box"); // the footer box's object name
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        struct Case {
            const char *windows; // the bills that have the box: e excise, w wholesale rate, x without excise
            int col;
            const char *box;
            const char *typed;
            const char *message;
        };
        const Case cases[] = {
            {"ewx", ColCst, "", "-50", "The CST in the 1 Row is below 0. Verify"},
            {"ewx", ColJst, "", "-5", "The JST in the 1 Row is below 0. Verify"},
            {"ex", ColExcise, "", "-1", "The Excise in the 1 Row is below 0. Verify"},
            {"w", ColExcise, "", "-3", "The W/S Rate in the 1 Row is below 0. Verify"},
            {"e", -1, "Text1_2", "-10", "The Tax(%) is below 0. Verify"},
            {"x", -1, "Text1_2", "-10", "The Tax is below 0. Verify"},
            {"ex", -1, "Text7", "-20", "The Add:Other Amt is below 0. Verify"},
            {"w", -1, "Text1_2", "-20", "The Add:Other Amt is below 0. Verify"},
            {"ewx", -1, "Text6", "-30", "The Less:Other Amt is below 0. Verify"},
            {"ewx", -1, "Text1_1", "-40", "The Discount is below 0. Verify"},
            {"ewx", -1, "Text4", "-5", "The Vat Amount is below 0. Verify"},
            {"ex", -1, "Text5", "-7", "The Exices Duty is below 0. Verify"},
            {"ewx", -1, "Text6", "-0.01", "The Less:Other Amt is below 0. Verify"},
        };
        const struct {
            char key;
            const char *name;
        } windows[] = {{'e', "purchbill"}, {'w', "purchbill2"}, {'x', "purbill3"}};
        for (const auto &win : windows)
            for (const Case &c : cases) {
                if (!strchr(c.windows, win.key))
                    continue;
                for (bool update : {false, true})
                    QTest::addRow("%s %s %s %s", win.name, update ? "UPDATE" : "SAVE",
                                  c.col >= 0 ? qPrintable(QStringLiteral("col %1").arg(c.col)) : c.box, c.typed)
                        << QString::fromLatin1(win.name) << update << c.col << QString::fromLatin1(c.box)
                        << QString::fromLatin1(c.typed) << QString::fromLatin1(c.message);
            }
    }
    void negativeIsRefusedWhereTyped()
    {
        QFETCH(QString, name);
        QFETCH(bool, update);
        QFETCH(int, col);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::Yes);
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        if (update) {
            Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
            QCOMPARE(saveNew(b, Variant::ofForm(name)).status, SaveResult::Saved);
        }
        w = billtest::openBillWindow(name);
        if (update) {
            w->cmdClick(4); // SHOW bill 1
            w->Text3()->setText("1");
            w->text3LostFocus();
            QCOMPARE(grid()->textMatrix(1, ColName), QStringLiteral("PARACETAMOL"));
        } else {
            w->Combo1()->setEditText("ABC PHARMA");
            billtest::putLine(w, 1, billtest::line("PARACETAMOL", "b1"));
        }
        const QString before = stored();
        QLineEdit *footer = col < 0 ? w->findChild<QLineEdit *>(box) : nullptr;
        if (col < 0) {
            QVERIFY(footer && footer->isVisibleTo(w) && footer->isEnabled() && !footer->isReadOnly());
            footer->setText(typed);
        } else {
            grid()->setTextMatrix(1, col, typed);
        }
        msgs.clear();
        w->cmdClick(update ? 5 : 1);
        QCOMPARE(msgs.texts(), QStringList{message});
        QCOMPARE(msgs.shown.last().title, QStringLiteral("ASSISTANCE"));
        QCOMPARE(stored(), before);
        // The cursor is in the box to put right, which keeps what was typed.
        if (col < 0) {
            QTRY_COMPARE(QApplication::focusWidget(), footer);
            QCOMPARE(footer->text(), typed);
        } else {
            QCOMPARE(grid()->row(), 1);
            QCOMPARE(grid()->col(), col);
            QVERIFY(w->GTxt()->isVisible());
        }
    }

    // With the real box, which takes the activation while it is up: once it
    // is answered the cursor is in the box to put right (a footer box, or
    // the line's cell in the cell editor), and nothing is stored.
    void realBoxLeavesTheCursorWhereToPutRight()
    {
        fixture::RealMessageBoxes boxes;
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        w = billtest::openBillWindow(QStringLiteral("purchbill"));
        w->Combo1()->setEditText("ABC PHARMA");
        billtest::putLine(w, 1, billtest::line("PARACETAMOL", "b1"));
        const QString before = stored();

        QLineEdit *lessOther = w->findChild<QLineEdit *>(QStringLiteral("Text6"));
        QVERIFY(lessOther);
        lessOther->setText(QStringLiteral("-30"));
        fixture::answerNextBox();
        w->cmdClick(1);
        QVERIFY(fixture::waitForFocus(lessOther));
        QCOMPARE(boxes.texts, QStringList{"The Less:Other Amt is below 0. Verify"});
        QCOMPARE(lessOther->text(), QStringLiteral("-30"));
        QCOMPARE(stored(), before);

        lessOther->setText(QStringLiteral("0"));
        grid()->setTextMatrix(1, ColCst, QStringLiteral("-50"));
        boxes.texts.clear();
        fixture::answerNextBox();
        w->cmdClick(1);
        QVERIFY(fixture::waitForFocus(w->GTxt()));
        QCOMPARE(boxes.texts, QStringList{"The CST in the 1 Row is below 0. Verify"});
        QCOMPARE(grid()->row(), 1);
        QCOMPARE(grid()->col(), int(ColCst));
        QCOMPARE(stored(), before);
    }
};

QTEST_MAIN(tst_billnegatives)
#include "tst_billnegatives.moc"
