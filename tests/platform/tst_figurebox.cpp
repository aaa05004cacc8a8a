// The figure rule of the figure boxes and of the cell editor's figure
// columns: digits, one point and commas that group thousands, a box of
// money at most two decimals; a letter is dropped as typed, a minus, a
// stray comma and a point in a whole number are refused with a message,
// and a paste is read as the same keys typed are, refused with the message
// where the rule refuses it; blanks around a pasted figure are dropped and
// the figure goes in.

#include <QApplication>
#include <QComboBox>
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


    // What a box holds once a text was typed into it key by key and Enter
    // pressed, and the messages that raised, all shown.
    static QString typedAndEntered(QWidget *target, QLineEdit *box, const QString &text)
    {
        box->clear();
        ui::typeText(target, text);
        ui::typeKey(target, Qt::Key_Return);
        QCoreApplication::sendPostedEvents();
        return box->text();
    }
    // What a box holding "45" holds once the text was pasted over it.
    static QString pastedOverFortyFive(QLineEdit *box, const QString &text)
    {
        box->setText(QStringLiteral("45"));
        QGuiApplication::clipboard()->setText(text);
        box->selectAll();
        box->paste();
        QCoreApplication::sendPostedEvents();
        return box->text();
    }

private Q_SLOTS:
    // Typed key by key then Enter, and pasted over "45": what the box holds
    // and what it said. A paste is read by the rule of the same keys typed,
    // and says so where it is refused.
    void theRule_data()
    {
        QTest::addColumn<int>("decimals"); // -1: any number
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("whenTyped");
        QTest::addColumn<QString>("typedSays");
        QTest::addColumn<QString>("whenPasted");
        QTest::addColumn<QString>("pastedSays");
        const QString comma = QLatin1String(ui::kCommaGroupsThousands);
        const QString minus = QLatin1String(ui::kNoNegativeFigure);
        const QString point = QLatin1String(ui::kWholeNumberOnly);
        for (int decimals : {-1, 2, 0}) {
            const QString rule = ui::figureRuleText(decimals);
            const char *kind = decimals < 0 ? "figure" : decimals == 0 ? "whole" : "money";
            const auto row = [decimals, kind](const char *what) -> QTestData & {
                return QTest::addRow("%s %s", kind, what) << decimals;
            };
            row("plain") << "250" << "250" << "" << "250" << "";
            row("blanks around") << "  250 " << "250" << "" << "250" << "";
            row("a tab and a line end around") << "\t1200\n" << "1200" << "" << "1200" << "";
            row("a letter O") << "5O0" << "50" << "" << "45" << rule;
            row("a blank inside") << "2 50" << "250" << "" << "45" << rule;
            row("a currency before") << "Rs 250" << "250" << "" << "45" << rule;
            row("digits of another script") << QString::fromUtf8("\u0662\u0665\u0660") << "" << "" << "45" << rule;
            row("a minus") << "-40" << "" << minus << "45" << minus;
            row("thousands") << "1,500" << "1500" << "" << "1500" << "";
            row("millions") << "1,000,000" << "1000000" << "" << "1000000" << "";
            row("a short group") << "1,5" << "1" << comma << "45" << comma;
            row("two of three") << "1,50" << "1" << comma << "45" << comma;
            row("groups of two") << "12,34" << "12" << comma << "45" << comma;
            row("a half the other way") << "0,5" << "0" << comma << "45" << comma;
            row("a fourth digit") << "1,5000" << "1500" << comma << "45" << comma;
            row("four digits before") << "1234,5" << "1234" << comma << "45" << comma;
            row("a comma first") << ",5" << "" << comma << "45" << comma;
            row("a short group then a minus") << "1,5-3" << "1" << comma << "45" << minus;
            if (decimals == 0) {
                row("a point") << "1.6" << "1" << point << "45" << point;
                row("a short group then a point") << "1,5.5" << "1" << comma << "45" << point;
                continue;
            }
            row("two decimals") << "12.50" << "12.50" << "" << "12.50" << "";
            row("a lone point") << "." << "." << "" << "." << "";
            row("two points") << "12.345.6" << (decimals < 0 ? "12.3456" : "12.34") << "" << "45" << rule;
            row("thousands and decimals") << "12,345.67" << "12345.67" << "" << "12345.67" << "";
            row("a short group then a point") << "1,5.5" << "1" << comma << "45" << comma;
            row("a comma in the decimals") << "1.5,00" << "1.5" << comma << "45" << comma;
        }
        QTest::newRow("money third decimal") << 2 << "250.999" << "250.99" << "" << "45"
                                             << ui::figureRuleText(2);
        QTest::newRow("figure third decimal") << -1 << "250.999" << "250.999" << "" << "250.999" << "";
    }
    void theRule()
    {
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QFETCH(QString, typedSays);
        QFETCH(QString, pastedSays);
        ui::ScriptedMessages msgs;
        QLineEdit box;
        ui::takeFiguresOnly(&box, decimals);
        box.show();
        QTEST(typedAndEntered(&box, &box, text), "whenTyped");
        QCOMPARE(msgs.texts(), typedSays.isEmpty() ? QStringList() : QStringList{typedSays});
        msgs.clear();
        QTEST(pastedOverFortyFive(&box, text), "whenPasted");
        QCOMPARE(msgs.texts(), pastedSays.isEmpty() ? QStringList() : QStringList{pastedSays});
    }

    // A comma is judged when the figure can no longer group thousands: a
    // group typed short is kept while it may still be finished, and the
    // figure is done with when the box is left, whatever leaves it.
    void aShortGroupWaitsForItsDigits()
    {
        ui::ScriptedMessages msgs;
        QWidget window;
        auto *box = new QLineEdit(&window);
        auto *next = new QLineEdit(&window);
        ui::takeFiguresOnly(box, 2);
        window.show();
        QApplication::setActiveWindow(&window);
        box->setFocus();
        ui::typeText(box, QStringLiteral("1,5"));
        QCOMPARE(box->text(), QStringLiteral("1,5"));
        ui::typeText(box, QStringLiteral("00"));
        QCOMPARE(box->text(), QStringLiteral("1500"));
        ui::typeText(box, QStringLiteral(",2"));
        QCOMPARE(box->text(), QStringLiteral("1,500,2"));
        QVERIFY(msgs.shown.isEmpty());
        // Left by a click: the short group goes, with the message.
        next->setFocus(Qt::MouseFocusReason);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(box->text(), QStringLiteral("1500"));
        QVERIFY(box->isModified());
        QCOMPARE(msgs.texts(), QStringList{QLatin1String(ui::kCommaGroupsThousands)});
        msgs.clear();
        // Complete groups go in as the figure they stand for; an edit that
        // is not typed on at the end takes the figure as it stands.
        box->setFocus();
        box->clear();
        ui::typeText(box, QStringLiteral("2,345,678"));
        QCOMPARE(box->text(), QStringLiteral("2345678"));
        box->setCursorPosition(1);
        ui::typeText(box, QStringLiteral("0"));
        QCOMPARE(box->text(), QStringLiteral("20345678"));
        box->end(false);
        ui::typeText(box, QStringLiteral(".5"));
        QCOMPARE(box->text(), QStringLiteral("20345678.5"));
        QVERIFY(msgs.shown.isEmpty());
        // A message box taking the focus for a while leaves it as it is.
        box->setFocus();
        box->clear();
        ui::typeText(box, QStringLiteral("2,5"));
        next->setFocus(Qt::ActiveWindowFocusReason);
        QCOMPARE(box->text(), QStringLiteral("2,5"));
        // A figure the program shows says nothing.
        box->setText(QStringLiteral("-5"));
        box->setText(QStringLiteral("1,5"));
        QCoreApplication::sendPostedEvents();
        QVERIFY(msgs.shown.isEmpty());
    }

    // An editable combo box of whole numbers (a bill number picked or
    // typed): its keys go to the combo box, which hands them to its line
    // edit, and the rule holds there as in a box.
    void comboBoxOfWholeNumbers()
    {
        ui::ScriptedMessages msgs;
        ui::Form form(QStringLiteral("combohost"));
        auto *combo = new QComboBox(&form);
        combo->setEditable(true);
        combo->addItems({QStringLiteral("16"), QStringLiteral("117")});
        ui::takeFiguresOnly(combo->lineEdit(), 0);
        form.show();
        combo->setFocus();
        QCOMPARE(typedAndEntered(combo, combo->lineEdit(), QStringLiteral("1.6")), QStringLiteral("1"));
        QCOMPARE(msgs.texts(), QStringList{QLatin1String(ui::kWholeNumberOnly)});
        msgs.clear();
        QCOMPARE(typedAndEntered(combo, combo->lineEdit(), QStringLiteral("11.7")), QStringLiteral("11"));
        msgs.clear();
        QCOMPARE(typedAndEntered(combo, combo->lineEdit(), QStringLiteral("1,5")), QStringLiteral("1"));
        QCOMPARE(msgs.texts(), QStringList{QLatin1String(ui::kCommaGroupsThousands)});
        msgs.clear();
        QCOMPARE(typedAndEntered(combo, combo->lineEdit(), QStringLiteral("-30")), QString());
        QCOMPARE(msgs.texts(), QStringList{QLatin1String(ui::kNoNegativeFigure)});
        msgs.clear();
        QCOMPARE(pastedOverFortyFive(combo->lineEdit(), QStringLiteral("1.6")), QStringLiteral("45"));
        QCOMPARE(msgs.texts(), QStringList{QLatin1String(ui::kWholeNumberOnly)});
        msgs.clear();
        QCOMPARE(typedAndEntered(combo, combo->lineEdit(), QStringLiteral("1,017")), QStringLiteral("1017"));
        QCOMPARE(combo->currentText(), QStringLiteral("1017"));
        QVERIFY(msgs.shown.isEmpty());
    }

    // The cell editor takes its figure columns' figures by the same rule,
    // each column with its own decimals, and any text in its other columns.
    void cellEditorFigureColumns()
    {
        ui::ScriptedMessages msgs;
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
