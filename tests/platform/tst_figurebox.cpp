// The figure rule of the figure boxes and of the cell editor's figure
// columns: digits and one point, a box of money at most two decimals; what
// no figure holds is dropped as typed and a paste holding it is refused
// whole, while blanks around a pasted figure are dropped and the figure
// goes in.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QtTest>

#include "platform/docwindow.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "platform/session.h"

class tst_figurebox : public QObject {
    Q_OBJECT

    // What the box holds after text was typed key by key into it empty, and
    // after text was pasted over what it held ("7.5" before).
    static QString typed(QLineEdit *box, const QString &text)
    {
        box->clear();
        ui::typeText(box, text);
        return box->text();
    }
    static QString pasted(QLineEdit *box, const QString &text)
    {
        box->setText(QStringLiteral("7.5"));
        QGuiApplication::clipboard()->setText(text);
        box->selectAll();
        box->paste();
        return box->text();
    }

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
        QTEST(typed(&box, text), "whenTyped");
        QTEST(pasted(&box, text), "whenPasted");
    }

    // The cell editor takes its figure columns' figures by the same rule,
    // and any text in its other columns.
    void cellEditorFigureColumns()
    {
        ui::Form form(QStringLiteral("figurehost"));
        form.resize(400, 200);
        auto *grid = new ui::FlexGrid(&form);
        grid->setGeometry(10, 10, 380, 180);
        grid->setCols(3);
        grid->setRows(2);
        ui::GridCellEditor::Options o;
        o.figureCols = {{2, -1}};
        auto *editor = new ui::GridCellEditor(grid, &form, o);
        form.show();
        session::gridEditFlag() = QStringLiteral("YES");
        editor->open(1, 2);
        QCOMPARE(typed(editor->editor(), "1.2.3"), QStringLiteral("1.23"));
        QCOMPARE(pasted(editor->editor(), " 250 "), QStringLiteral("250"));
        QCOMPARE(pasted(editor->editor(), "1.2.3"), QStringLiteral("7.5"));
        editor->open(1, 1);
        QCOMPARE(typed(editor->editor(), "1.2.3 x"), QStringLiteral("1.2.3 x"));
    }
};

QTEST_MAIN(tst_figurebox)
#include "tst_figurebox.moc"
