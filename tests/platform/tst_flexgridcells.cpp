// The grid's cells: the current cell over merged runs (keys and clicks make
// the row and column the user moved to or clicked current, never the run's
// top), a listing loaded in one go, the fixed cells' colours, and the cell
// handles that code written for table items uses.

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include "platform/flexgrid.h"
#include "platform/forms.h"

class tst_flexgridcells : public QObject {
    Q_OBJECT

private:
    ui::Form *m_form = nullptr;
    ui::FlexGrid *m_grid = nullptr;
    QStringList m_events;

    // A picker-like grid: a heading row, then lines whose first three columns
    // merge down runs of equal text (one invoice; two medicines, the first
    // with three batches, the second with two).
    void make()
    {
        m_form = new ui::Form(QStringLiteral("gridhost"));
        m_form->resize(520, 320);
        m_grid = new ui::FlexGrid(m_form);
        m_grid->setGeometry(10, 10, 500, 300);
        m_grid->setCols(5);
        m_grid->setFixedRows(1);
        m_grid->setFixedCols(1);
        m_grid->clearRows(0);
        m_grid->loadRows({{"A12", "P1", "PARACETAMOL", "b1", "5"},
                          {"A12", "P1", "PARACETAMOL", "b2", "4"},
                          {"A12", "P1", "PARACETAMOL", "b3", "3"},
                          {"A12", "P2", "PARAXIN", "c1", "6"},
                          {"A12", "P2", "PARAXIN", "c2", "2"}});
        for (int c = 0; c < 3; ++c)
            m_grid->setMergeCol(c, true);
        m_grid->applyMerges();
        connect(m_grid, &ui::FlexGrid::leaveCell, this,
                [this] { m_events << QStringLiteral("leave %1,%2").arg(m_grid->row()).arg(m_grid->col()); });
        connect(m_grid, &ui::FlexGrid::enterCell, this,
                [this] { m_events << QStringLiteral("enter %1,%2").arg(m_grid->row()).arg(m_grid->col()); });
        m_form->show();
        QApplication::setActiveWindow(m_form);
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        m_grid->setFocus();
    }
    QPoint centreOf(int r, int c) const
    {
        return QPoint(m_grid->columnViewportPosition(c) + m_grid->columnWidth(c) / 2,
                      m_grid->rowViewportPosition(r) + m_grid->rowHeight(r) / 2);
    }

public:
    enum class Load { Rows, Columns, Lines };
    Q_ENUM(Load)

    // Lines kept as read, whose texts are asked for as the grid wants them;
    // counts the askings.
    class ListLines : public ui::FlexGrid::Lines {
    public:
        explicit ListLines(QList<QStringList> rows) : m_rows(std::move(rows)) {}
        int count() const override { return int(m_rows.size()); }
        QString text(int line, int col) const override
        {
            ++asked;
            return m_rows.at(line).value(col);
        }
        mutable int asked = 0;

    private:
        QList<QStringList> m_rows;
    };

private Q_SLOTS:
    void init() { m_events.clear(); }
    void cleanup()
    {
        delete m_form;
        m_form = nullptr;
        m_grid = nullptr;
    }

    // The keys step one row or column at a time over merged cells, in a
    // merged column and beside it, and never into the fixed cells.
    void keysOverMergedRuns_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("endRow");
        QTest::addColumn<int>("endCol");
        const int up = Qt::Key_Up, down = Qt::Key_Down, left = Qt::Key_Left, right = Qt::Key_Right;
        QTest::newRow("down inside a run") << 1 << 2 << QList<int>{down} << 2 << 2;
        QTest::newRow("down to the run's last line") << 1 << 2 << QList<int>{down, down} << 3 << 2;
        QTest::newRow("down out of a run into the next") << 3 << 2 << QList<int>{down} << 4 << 2;
        QTest::newRow("up from the third line") << 3 << 2 << QList<int>{up} << 2 << 2;
        QTest::newRow("up into a run from below") << 4 << 2 << QList<int>{up} << 3 << 2;
        QTest::newRow("up from the next run's second line") << 5 << 1 << QList<int>{up, up} << 3 << 1;
        QTest::newRow("left and right keep the row") << 2 << 3 << QList<int>{left, left, right} << 2 << 2;
        QTest::newRow("right out of a merged column") << 3 << 2 << QList<int>{right} << 3 << 3;
        QTest::newRow("up stops at the heading") << 1 << 2 << QList<int>{up} << 1 << 2;
        QTest::newRow("left stops at the fixed column") << 2 << 1 << QList<int>{left} << 2 << 1;
        QTest::newRow("down stops at the last line") << 5 << 2 << QList<int>{down} << 5 << 2;
        QTest::newRow("page down to the last line") << 1 << 2 << QList<int>{int(Qt::Key_PageDown)} << 5 << 2;
        QTest::newRow("ctrl+home") << 4 << 3 << QList<int>{int(Qt::Key_Home) | int(Qt::ControlModifier)} << 1 << 1;
        QTest::newRow("end") << 2 << 1 << QList<int>{int(Qt::Key_End)} << 2 << 4;
    }
    void keysOverMergedRuns()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QList<int>, keys);
        QFETCH(int, endRow);
        QFETCH(int, endCol);
        make();
        m_grid->setCurrent(row, col);
        for (int k : keys)
            QTest::keyClick(m_grid, Qt::Key(k & ~int(Qt::KeyboardModifierMask)),
                            Qt::KeyboardModifiers(k & int(Qt::KeyboardModifierMask)));
        QCOMPARE(m_grid->row(), endRow);
        QCOMPARE(m_grid->col(), endCol);
        QCOMPARE(m_grid->currentIndex().row(), endRow);
        QCOMPARE(m_grid->currentIndex().column(), endCol);
    }

    // Each key move raises LeaveCell on the cell left and EnterCell on the
    // line moved to, within the run.
    void keysRaiseTheCellEventsOfTheLines()
    {
        make();
        m_grid->setCurrent(1, 2);
        m_events.clear();
        QTest::keyClick(m_grid, Qt::Key_Down);
        QTest::keyClick(m_grid, Qt::Key_Down);
        QTest::keyClick(m_grid, Qt::Key_Up);
        QCOMPARE(m_events, (QStringList{"leave 1,2", "enter 2,2", "leave 2,2", "enter 3,2", "leave 3,2", "enter 2,2"}));
    }

    // A click on a merged cell makes the line under the pointer current, and
    // so does a double click; the span stays one cell.
    void clicksOnMergedCells_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("name, second line of three") << 2 << 2;
        QTest::newRow("name, last line of three") << 3 << 2;
        QTest::newRow("code, second line of two") << 5 << 1;
        QTest::newRow("invoice, fixed column") << 4 << 0;
        QTest::newRow("unmerged cell") << 2 << 3;
    }
    void clicksOnMergedCells()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        make();
        m_grid->setCurrent(1, 4);
        QSignalSpy clicked(m_grid, &ui::FlexGrid::gridClicked);
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, centreOf(row, col));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(m_grid->row(), row);
        QCOMPARE(m_grid->col(), col);
        QCOMPARE(m_events.last(), QStringLiteral("enter %1,%2").arg(row).arg(col));
        QCOMPARE(m_grid->rowSpan(1, 2), 3);

        // A double click as the pointer gives it: a click, then the double click.
        m_grid->setCurrent(1, 4);
        QSignalSpy dbl(m_grid, &ui::FlexGrid::dblClick);
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, centreOf(row, col));
        QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {}, centreOf(row, col));
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(m_grid->row(), row);
        QCOMPARE(m_grid->col(), col);
    }

    void loadRowsReplacesTheLines_data()
    {
        QTest::addColumn<Load>("how");
        QTest::newRow("row by row") << Load::Rows;
        QTest::newRow("column by column") << Load::Columns;
        QTest::newRow("kept as read") << Load::Lines;
    }

    // A listing loaded in one go, row by row, column by column or kept as
    // read: the texts, short rows, and what the rows it replaces had
    // (colours, fonts, row data, spans) gone; the fixed rows kept.
    void loadRowsReplacesTheLines()
    {
        QFETCH(Load, how);
        // The same listing each way: by columns, a short row leaves its
        // columns short.
        auto load = [&](const QList<QStringList> &rows) {
            if (how == Load::Rows) {
                m_grid->loadRows(rows);
                return;
            }
            if (how == Load::Lines) {
                m_grid->loadLines(std::make_shared<ListLines>(rows));
                return;
            }
            QList<QStringList> columns;
            for (int r = 0; r < rows.size(); ++r)
                for (int c = 0; c < rows.at(r).size(); ++c) {
                    if (columns.size() <= c)
                        columns.resize(c + 1);
                    columns[c].resize(r);
                    columns[c].append(rows.at(r).at(c));
                }
            m_grid->loadColumns(std::move(columns), int(rows.size()));
        };
        make();
        m_grid->setTextMatrix(0, 3, QStringLiteral("Batch"));
        m_grid->setCellColors(0, 3, QColor(), Qt::white);
        m_grid->setCellColors(2, 3, Qt::red, Qt::white);
        m_grid->setCellBold(4, 4, true);
        m_grid->setRowData(3, 42);
        m_grid->setCurrent(5, 3);
        QCOMPARE(m_grid->rowData(3), QVariant(42));

        load({{"B1", "Q1", "ONE", "x1", "1"}, {"B1", "Q2"}, {"B2", "Q3", "THREE", "x3", "3", "extra"}});
        QCOMPARE(m_grid->rows(), 4);
        QCOMPARE(m_grid->rowTexts(1), (QStringList{"B1", "Q1", "ONE", "x1", "1"}));
        QCOMPARE(m_grid->rowTexts(2), (QStringList{"B1", "Q2", "", "", ""}));
        QCOMPARE(m_grid->rowTexts(3), (QStringList{"B2", "Q3", "THREE", "x3", "3"}));
        QCOMPARE(m_grid->textMatrix(0, 3), QStringLiteral("Batch"));
        QCOMPARE(m_grid->cellForeColor(0, 3), QColor(Qt::white));
        QVERIFY(!m_grid->cellBackColor(2, 3).isValid());
        QVERIFY(!m_grid->cellForeColor(2, 3).isValid());
        QVERIFY(!m_grid->cellData(3, 4, Qt::FontRole).isValid());
        QVERIFY(!m_grid->rowData(3).isValid());
        QCOMPARE(m_grid->rowSpan(1, 2), 1);
        // The current line went with the rows: the last one is current.
        QCOMPARE(m_grid->row(), 3);
        QCOMPARE(m_grid->col(), 3);
        m_grid->applyMerges();
        QCOMPARE(m_grid->rowSpan(1, 0), 2);

        // Loaded again with the same number of rows: the new texts show.
        m_grid->setCellColors(1, 4, Qt::red, QColor());
        load({{"C1"}, {"C2"}, {"C3"}});
        QCOMPARE(m_grid->textMatrix(2, 0), QStringLiteral("C2"));
        QCOMPARE(m_grid->textMatrix(2, 1), QString());
        QVERIFY(!m_grid->cellBackColor(1, 4).isValid());
        load({});
        QCOMPARE(m_grid->rows(), 1);
        QCOMPARE(m_grid->row(), 0);
    }

    // Lines kept as read: no text is made until one is wanted; a text set on
    // a line's cell stays beside them; rows added after the lines, columns
    // added and taken away, rows cut from them, and a load of texts that
    // leaves some of them in place keep every cell's text as a grid of
    // texts would.
    void linesKeepTheirCellsTexts()
    {
        make();
        auto lines = std::make_shared<ListLines>(
            QList<QStringList>{{"L1", "Q1", "ONE"}, {"L2", "Q2", "TWO"}, {"L3", "Q3", "THREE"}});
        const ListLines *kept = lines.get();
        m_form->hide();
        m_grid->setTextMatrix(0, 0, QStringLiteral("Code"));
        m_grid->loadLines(std::move(lines));
        QCOMPARE(kept->asked, 0);
        QCOMPARE(m_grid->rows(), 4);
        QCOMPARE(m_grid->textMatrix(0, 0), QStringLiteral("Code")); // the heading row as it was
        QCOMPARE(m_grid->rowTexts(2), (QStringList{"L2", "Q2", "TWO", "", ""}));
        QVERIFY(kept->asked > 0);

        m_grid->setTextMatrix(2, 1, QStringLiteral("CHANGED"));
        m_grid->setCellColors(2, 1, QColor(), Qt::red);
        QCOMPARE(m_grid->textMatrix(2, 1), QStringLiteral("CHANGED"));
        QCOMPARE(m_grid->model()->data(m_grid->model()->index(2, 1)).toString(), QStringLiteral("CHANGED"));
        QCOMPARE(m_grid->cellForeColor(2, 1), QColor(Qt::red));
        QCOMPARE(m_grid->textMatrix(3, 1), QStringLiteral("Q3"));

        // Rows after the lines are the grid's own.
        m_grid->setRows(6);
        m_grid->setTextMatrix(5, 0, QStringLiteral("AFTER"));
        QCOMPARE(m_grid->textMatrix(3, 2), QStringLiteral("THREE"));
        QCOMPARE(m_grid->textMatrix(4, 0), QString());
        QCOMPARE(m_grid->textMatrix(5, 0), QStringLiteral("AFTER"));
        // A column taken away and added again is empty on the lines too.
        m_grid->setCols(2);
        m_grid->setCols(5);
        QCOMPARE(m_grid->rowTexts(1), (QStringList{"L1", "Q1", "", "", ""}));
        QCOMPARE(m_grid->textMatrix(5, 0), QStringLiteral("AFTER"));
        m_grid->setTextMatrix(1, 3, QStringLiteral("NEW"));
        QCOMPARE(m_grid->textMatrix(1, 3), QStringLiteral("NEW"));

        // Rows cut from the lines: those left keep their texts; added again, the rows are empty.
        m_grid->setRows(3);
        QCOMPARE(m_grid->rowTexts(2), (QStringList{"L2", "CHANGED", "", "", ""}));
        m_grid->setRows(5);
        QCOMPARE(m_grid->rowTexts(3), (QStringList{"", "", "", "", ""}));
        QCOMPARE(m_grid->rowTexts(4), (QStringList{"", "", "", "", ""}));

        // Merged as texts are.
        m_grid->loadLines(std::make_shared<ListLines>(QList<QStringList>{{"M"}, {"M"}, {"N"}}));
        m_grid->applyMerges();
        QCOMPARE(m_grid->rowSpan(1, 0), 2);
        QCOMPARE(m_grid->rowSpan(3, 0), 1);

        // A load of texts below the first line keeps the lines above it as texts.
        m_grid->setFixedRows(2);
        m_grid->loadRows({{"T1"}, {"T2"}});
        QCOMPARE(m_grid->rows(), 4);
        QCOMPARE(m_grid->textMatrix(1, 0), QStringLiteral("M"));
        QCOMPARE(m_grid->textMatrix(2, 0), QStringLiteral("T1"));
        QCOMPARE(m_grid->textMatrix(3, 0), QStringLiteral("T2"));
        m_grid->setTextMatrix(1, 0, QStringLiteral("SET"));
        QCOMPARE(m_grid->textMatrix(1, 0), QStringLiteral("SET"));
        // ... and a load of lines below lines does the same.
        m_grid->setFixedRows(1);
        m_grid->loadLines(std::make_shared<ListLines>(QList<QStringList>{{"P"}, {"Q"}}));
        m_grid->setFixedRows(2);
        m_grid->loadLines(std::make_shared<ListLines>(QList<QStringList>{{"R"}}));
        QCOMPARE(m_grid->rows(), 3);
        QCOMPARE(m_grid->textMatrix(1, 0), QStringLiteral("P"));
        QCOMPARE(m_grid->textMatrix(2, 0), QStringLiteral("R"));
    }

    // A list the caller keeps is read as it is; one given up hands its texts
    // over, and a copy of it that someone else still holds stays whole. The
    // row data of a listing in one go; cells coloured in turns keep each
    // their own colours.
    void loadRowsKeepsTheCallersTextsAndColours()
    {
        make();
        const QList<QStringList> kept{{"K1", "Q1", "KEPT"}, {"K2"}};
        m_grid->loadRows(kept);
        QCOMPARE(m_grid->rowTexts(1), (QStringList{"K1", "Q1", "KEPT", "", ""}));
        QCOMPARE(kept.at(0), (QStringList{"K1", "Q1", "KEPT"}));

        QList<QStringList> given{{"G1", "Q1", "GIVEN"}, {"G2", "Q2"}};
        const QList<QStringList> shared = given;
        const QStringList sharedRow = given.at(1);
        m_grid->loadRows(std::move(given));
        QCOMPARE(m_grid->rowTexts(1), (QStringList{"G1", "Q1", "GIVEN", "", ""}));
        QCOMPARE(m_grid->rowTexts(2), (QStringList{"G2", "Q2", "", "", ""}));
        QCOMPARE(shared, (QList<QStringList>{{"G1", "Q1", "GIVEN"}, {"G2", "Q2"}}));
        QCOMPARE(sharedRow, (QStringList{"G2", "Q2"}));

        // Row data of the listing in one go: a fixed row keeps its own, rows
        // past the list have none.
        m_grid->setRowData(0, QStringLiteral("heading"));
        m_grid->setRowData(2, 99);
        m_grid->loadRowData(QVariantList{17});
        QCOMPARE(m_grid->rowData(0), QVariant(QStringLiteral("heading")));
        QCOMPARE(m_grid->rowData(1), QVariant(17));
        QVERIFY(!m_grid->rowData(2).isValid());

        m_grid->setCellColors(1, 0, Qt::red, Qt::white);
        m_grid->setCellColors(1, 1, Qt::blue, QColor());
        m_grid->setCellColors(2, 0, Qt::red, Qt::yellow);
        QCOMPARE(m_grid->cellBackColor(1, 0), QColor(Qt::red));
        QCOMPARE(m_grid->cellForeColor(1, 0), QColor(Qt::white));
        QCOMPARE(m_grid->cellBackColor(1, 1), QColor(Qt::blue));
        QVERIFY(!m_grid->cellForeColor(1, 1).isValid());
        QCOMPARE(m_grid->cellBackColor(2, 0), QColor(Qt::red));
        QCOMPARE(m_grid->cellForeColor(2, 0), QColor(Qt::yellow));
    }

    // Within a batch the changed cells are reported once, when the last
    // (outer) batch closes; the values are there at once.
    void aBatchReportsOnce()
    {
        make();
        QSignalSpy changed(m_grid->model(), &QAbstractItemModel::dataChanged);
        {
            const ui::FlexGrid::Batch outer(m_grid);
            m_grid->loadRows({{"B1", "Q1"}, {"B1", "Q2"}});
            {
                const ui::FlexGrid::Batch inner(m_grid);
                m_grid->setCellColors(1, 4, Qt::red, Qt::white);
                m_grid->setTextMatrix(2, 3, QStringLiteral("x"));
            }
            QCOMPARE(m_grid->cellBackColor(1, 4), QColor(Qt::red));
            QCOMPARE(m_grid->textMatrix(2, 3), QStringLiteral("x"));
            QCOMPARE(changed.count(), 0);
        }
        QCOMPARE(changed.count(), 1);
        const QModelIndex bottomRight = changed.at(0).at(1).value<QModelIndex>();
        QCOMPARE(bottomRight.row(), m_grid->rows() - 1);
        QCOMPARE(bottomRight.column(), m_grid->cols() - 1);
        // Out of a batch every change is reported as it comes.
        m_grid->setCellColors(2, 4, Qt::red, QColor());
        QCOMPARE(changed.count(), 2);
    }

    // The fixed cells take the grid's fixed colours; a text colour of a cell's
    // own goes first. The fixed background is given to every fixed cell.
    void fixedColours()
    {
        make();
        m_grid->setBackColorFixed(QColor(64, 128, 128));
        m_grid->setCellColors(0, 2, QColor(), Qt::white);
        m_grid->setForeColorFixed(QColor(255, 255, 0));
        QCOMPARE(m_grid->cellForeColor(3, 0), QColor(255, 255, 0));
        QCOMPARE(m_grid->cellForeColor(0, 3), QColor(255, 255, 0));
        QCOMPARE(m_grid->cellForeColor(0, 2), QColor(Qt::white));
        QVERIFY(!m_grid->cellForeColor(3, 1).isValid());
        QCOMPARE(m_grid->cellBackColor(3, 0), QColor(64, 128, 128));
        QVERIFY(!m_grid->cellBackColor(3, 1).isValid());
        m_grid->setCellColors(2, 0, Qt::red, QColor());
        m_grid->setBackColorFixed(QColor(1, 2, 3));
        QCOMPARE(m_grid->cellBackColor(2, 0), QColor(1, 2, 3));
        // A second fixed column takes them too; the delegate draws what the model gives.
        m_grid->setFixedCols(2);
        QCOMPARE(m_grid->cellForeColor(3, 1), QColor(255, 255, 0));
        QCOMPARE(qvariant_cast<QBrush>(m_grid->model()->index(3, 1).data(Qt::ForegroundRole)).color(),
                 QColor(255, 255, 0));
        QVERIFY(!(m_grid->model()->flags(m_grid->model()->index(3, 1)) & Qt::ItemIsSelectable));
        QVERIFY(m_grid->model()->flags(m_grid->model()->index(3, 2)) & Qt::ItemIsSelectable);
    }

    // Code written for table items reads and writes the grid's own cells.
    void cellHandlesAreTheGridsCells()
    {
        make();
        QTableWidgetItem *it = m_grid->item(0, 3);
        QVERIFY(it);
        QCOMPARE(m_grid->item(0, 3), it);
        QVERIFY(!m_grid->item(0, 5));
        QVERIFY(!m_grid->item(-1, 0));
        it->setText(QStringLiteral("Batch"));
        QFont f = it->font();
        f.setPointSize(10);
        it->setFont(f);
        it->setForeground(Qt::white);
        it->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QCOMPARE(m_grid->textMatrix(0, 3), QStringLiteral("Batch"));
        QCOMPARE(qvariant_cast<QFont>(m_grid->cellData(0, 3, Qt::FontRole)).pointSize(), 10);
        QCOMPARE(m_grid->cellForeColor(0, 3), QColor(Qt::white));
        m_grid->setTextMatrix(2, 3, QStringLiteral("b9"));
        QCOMPARE(m_grid->item(2, 3)->text(), QStringLiteral("b9"));
    }
};

QTEST_MAIN(tst_flexgridcells)
#include "tst_flexgridcells.moc"
