// The figure rule of the figure boxes and of the cell editor's figure
// columns: digits and one point, a box of money at most two decimals; what
// no figure holds is dropped as typed and a paste holding it is refused
// whole, while blanks around a pasted figure are dropped and the figure
// goes in.

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include "fixture/figuretyping.h"
#include "platform/docwindow.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "platform/messages.h"
#include "platform/session.h"

class tst_figurebox : public QObject {
    Q_OBJECT


private Q_SLOTS:
    void theRule_data()
    {
        QTest::addColumn<int>("decimals"); // -1: any number
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("whenTyped");
        QTest::addColumn<QString>("whenPasted");
        for (int decimals : {-1, 2}) {
            const auto row = [decimals](const char *what) -> QTestData & {
                return QTest::addRow("%s %s", decimals < 0 ? "figure" : "money", what) << decimals;
            };
            row("plain") << "250" << "250" << "250";
            row("two decimals") << "12.50" << "12.50" << "12.50";
            row("a lone point") << "." << "." << ".";
            row("two points") << "12.345.6" << (decimals < 0 ? "12.3456" : "12.34") << "7.5";
            row("a letter O") << "5O0" << "50" << "7.5";
            row("blanks around") << "  250 " << "250" << "250";
            row("a tab and a line end around") << "\t1200.50\n" << "1200.50" << "1200.50";
            row("a blank inside") << "2 50" << "250" << "7.5";
            row("a sign") << "-40" << "40" << "7.5";
            row("a comma") << "1,500" << "1500" << "7.5";
            row("digits of another script") << QString::fromUtf8("\u0662\u0665\u0660") << "" << "7.5";
        }
        QTest::newRow("money third decimal") << 2 << "950.005" << "950.00" << "7.5";
        QTest::newRow("figure third decimal") << -1 << "950.005" << "950.005" << "950.005";
    }
    void theRule()
    {
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QLineEdit box;
        ui::takeFiguresOnly(&box, decimals);
        box.show();
        QTEST(fixture::typedInto(&box, text), "whenTyped");
        QTEST(fixture::pastedOver(&box, text), "whenPasted");
    }

    // No decimals: a whole count, digits only. A sign or a comma is dropped
    // as typed, and a paste holding one refused (a point is answered with a
    // message: wholeNumbersRefuseAPoint).
    void wholeCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("whenTyped");
        QTest::addColumn<QString>("whenPasted");
        QTest::newRow("plain") << "1000" << "1000" << "1000";
        QTest::newRow("a comma") << "1,000" << "1000" << "45";
        QTest::newRow("a sign") << "-40" << "40" << "45";
        QTest::newRow("blanks around") << " 90 " << "90" << "90";
    }
    void wholeCount()
    {
        QFETCH(QString, text);
        QLineEdit box;
        ui::takeFiguresOnly(&box, 0);
        box.show();
        QTEST(fixture::typedInto(&box, text), "whenTyped");
        // Pasted over a count: a refused paste leaves "45".
        box.setText(QStringLiteral("45"));
        QGuiApplication::clipboard()->setText(text);
        box.selectAll();
        box.paste();
        QTEST(box.text(), "whenPasted");
    }

    // The cell editor takes its figure columns' figures by the same rule,
    // each column with its own decimals, and any text in its other columns.
    void cellEditorFigureColumns()
    {
        ui::Form form(QStringLiteral("figurehost"));
        form.resize(400, 200);
        auto *grid = new ui::FlexGrid(&form);
        grid->setGeometry(10, 10, 380, 180);
        grid->setCols(4);
        grid->setRows(2);
        ui::GridCellEditor::Options o;
        o.figureCols = {{2, -1}, {3, 1}};
        auto *editor = new ui::GridCellEditor(grid, &form, o);
        form.show();
        session::gridEditFlag() = QStringLiteral("YES");
        editor->open(1, 2);
        QCOMPARE(fixture::typedInto(editor->editor(), "1.2.3"), QStringLiteral("1.23"));
        QCOMPARE(fixture::pastedOver(editor->editor(), " 250 "), QStringLiteral("250"));
        QCOMPARE(fixture::pastedOver(editor->editor(), "1.2.3"), QStringLiteral("7.5"));
        editor->open(1, 3);
        QCOMPARE(fixture::typedInto(editor->editor(), "1.2.3"), QStringLiteral("1.2"));
        QCOMPARE(fixture::pastedOver(editor->editor(), "0.25"), QStringLiteral("7.5"));
        editor->open(1, 2);
        QCOMPARE(fixture::typedInto(editor->editor(), "0.125"), QStringLiteral("0.125"));
        editor->open(1, 1);
        QCOMPARE(fixture::typedInto(editor->editor(), "1.2.3 x"), QStringLiteral("1.2.3 x"));
    }

    // A figure kept without decimals (a quantity sold, a bill number) takes
    // whole numbers only, in a box and in a cell editor's column alike: a
    // point typed or pasted is refused with a message, never dropped (so
    // "1.5" can never become 15) and never rounded, and the keys typed on
    // before the message was seen are not taken; once it was seen, typing
    // goes on. A letter is dropped without a word, as in every figure box,
    // and a figure the program shows says nothing.
    void wholeNumbersRefuseAPoint_data()
    {
        QTest::addColumn<bool>("inCell");
        QTest::newRow("box") << false;
        QTest::newRow("cell editor column") << true;
    }
    void wholeNumbersRefuseAPoint()
    {
        QFETCH(bool, inCell);
        const QString refused = QStringLiteral("Only a whole number is taken here. Please type it without a decimal point");
        ui::ScriptedMessages msgs;
        ui::Form form(QStringLiteral("wholehost"));
        form.resize(400, 200);
        QLineEdit *box = nullptr;
        if (inCell) {
            auto *grid = new ui::FlexGrid(&form);
            grid->setGeometry(10, 10, 380, 180);
            grid->setCols(4);
            grid->setRows(2);
            ui::GridCellEditor::Options o;
            o.figureCols = {{2, 0}, {3, -1}};
            auto *editor = new ui::GridCellEditor(grid, &form, o);
            form.show();
            session::gridEditFlag() = QStringLiteral("YES");
            editor->open(1, 2);
            box = editor->editor();
        } else {
            box = new QLineEdit(&form);
            ui::takeFiguresOnly(box, 0);
            form.show();
        }
        // Typed key by key, then whatever message it raised shown.
        const auto typed = [box](const QString &text) {
            box->clear();
            ui::typeText(box, text);
            QCoreApplication::sendPostedEvents();
            return box->text();
        };
        QCOMPARE(typed("1.5"), QStringLiteral("1"));
        QCOMPARE(msgs.texts(), QStringList{refused});
        QCOMPARE(msgs.shown.last().icon, ui::Icon::Exclamation);
        msgs.clear();
        QCOMPARE(typed("0.25"), QStringLiteral("0"));
        QCOMPARE(msgs.texts(), QStringList{refused});
        msgs.clear();
        QCOMPARE(typed("."), QString());
        QCOMPARE(msgs.texts(), QStringList{refused});
        msgs.clear();
        QCOMPARE(typed("12"), QStringLiteral("12"));
        ui::typeText(box, "3");
        QCOMPARE(box->text(), QStringLiteral("123"));
        QCOMPARE(typed("4x0"), QStringLiteral("40"));
        QVERIFY(msgs.shown.isEmpty());
        // A paste holding a point is refused whole, with the message.
        box->setText(QStringLiteral("7"));
        QGuiApplication::clipboard()->setText(QStringLiteral("2.5"));
        box->selectAll();
        box->paste();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(box->text(), QStringLiteral("7"));
        QCOMPARE(msgs.texts(), QStringList{refused});
        msgs.clear();
        QGuiApplication::clipboard()->setText(QStringLiteral(" 25 "));
        box->selectAll();
        box->paste();
        QCOMPARE(box->text(), QStringLiteral("25"));
        // A figure the program shows: no message.
        box->setText(QStringLiteral("0.5"));
        QCoreApplication::sendPostedEvents();
        QVERIFY(msgs.shown.isEmpty());
        if (!inCell)
            return;
        // The editor's other figure column takes its decimals as before.
        auto *editor = form.findChild<ui::GridCellEditor *>();
        editor->open(1, 3);
        QCOMPARE(typed("1.5"), QStringLiteral("1.5"));
        QVERIFY(msgs.shown.isEmpty());
    }
};

QTEST_MAIN(tst_figurebox)
#include "tst_figurebox.moc"
