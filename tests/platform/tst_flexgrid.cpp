// The grid's fixed rows and columns kept in view: the columns laid over the
// left while the grid is scrolled right, the corner where the fixed rows
// meet them, the current cell kept clear of both, and the cell editor never
// placed beneath them.

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "platform/session.h"

class tst_flexgrid : public QObject {
    Q_OBJECT

private:
    static constexpr int Cols = 12;
    static constexpr int Lines = 30;
    ui::Form *m_form = nullptr;
    ui::FlexGrid *m_grid = nullptr;

    // A bill-like grid wider and taller than its window: a heading row, the
    // line numbers in the fixed column 0.
    void make(QAbstractItemView::ScrollMode mode = QAbstractItemView::ScrollPerItem, int fixedCols = 1)
    {
        m_form = new ui::Form(QStringLiteral("gridhost"));
        m_form->resize(520, 320);
        m_grid = new ui::FlexGrid(m_form);
        m_grid->setObjectName(QStringLiteral("lines"));
        m_grid->setGeometry(10, 10, 500, 300);
        m_grid->setHorizontalScrollMode(mode);
        m_grid->setVerticalScrollMode(mode);
        m_grid->setCols(Cols);
        m_grid->setRows(1 + Lines);
        m_grid->setFixedRows(1);
        m_grid->setFixedCols(fixedCols);
        m_grid->setColumnWidth(0, 50);
        m_grid->setTextMatrix(0, 0, QStringLiteral("Sl.No."));
        for (int c = 1; c < Cols; ++c) {
            m_grid->setColumnWidth(c, c % 3 == 0 ? 40 : 110); // some narrower than the line numbers
            m_grid->setTextMatrix(0, c, QStringLiteral("Head %1").arg(c));
        }
        for (int r = 1; r <= Lines; ++r) {
            m_grid->setTextMatrix(r, 0, QString::number(r));
            for (int c = 1; c < Cols; ++c)
                m_grid->setTextMatrix(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        }
        m_form->show();
        QApplication::setActiveWindow(m_form);
        QVERIFY(QTest::qWaitForWindowActive(m_form));
    }
    QTableView *part(const char *suffix) const
    {
        return m_grid->findChild<QTableView *>(m_grid->objectName() + QLatin1String(suffix));
    }
    QTableView *columns() const { return part("Columns"); }
    QRect cellRect(int r, int c) const { return m_grid->visualRect(m_grid->model()->index(r, c)); }
    // The widget on top at a point of the grid's viewport.
    QWidget *topAt(const QPoint &vp) const
    {
        return m_grid->childAt(m_grid->viewport()->mapTo(m_grid, vp));
    }

    // Every line row in sight beside the columns overlay reads its own line number there.
    void checkLineNumbersAlign()
    {
        QTableView *cv = columns();
        int checked = 0;
        for (int r = 1; r <= Lines; ++r) {
            const QRect rc = cellRect(r, 1);
            if (m_grid->isRowHidden(r) || rc.top() < m_grid->coveredHeight() || rc.bottom() >= m_grid->viewport()->height())
                continue;
            const QModelIndex at = cv->indexAt(QPoint(5, rc.center().y()));
            QVERIFY2(at.isValid(), qPrintable(QString::number(r)));
            QCOMPARE(at.row(), r);
            QCOMPARE(at.data().toString(), QString::number(r));
            QCOMPARE(cv->visualRect(at).top(), rc.top());
            QCOMPARE(cv->visualRect(at).height(), rc.height());
            ++checked;
        }
        QVERIFY(checked > 3);
    }

    // The two ways a grid scrolls, as a table of cases.
    static void scrollModes()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("per item") << int(QAbstractItemView::ScrollPerItem);
        QTest::newRow("per pixel") << int(QAbstractItemView::ScrollPerPixel);
    }

private Q_SLOTS:
    void init() { session::gridEditFlag() = QStringLiteral("YES"); }
    void cleanup()
    {
        delete m_form;
        m_form = nullptr;
        m_grid = nullptr;
    }

    void scrolledRightTheLineNumbersStay_data() { scrollModes(); }
    void scrolledRightTheLineNumbersStay()
    {
        QFETCH(int, mode);
        make(QAbstractItemView::ScrollMode(mode));
        QVERIFY(columns());
        QVERIFY(!columns()->isVisible());
        QCOMPARE(m_grid->coveredWidth(), 0);

        m_grid->setCurrent(2, Cols - 1);
        QVERIFY(m_grid->horizontalScrollBar()->value() > 0);
        QCOMPARE(m_grid->verticalScrollBar()->value(), 0);
        QVERIFY(columns()->isVisible());
        QCOMPARE(m_grid->coveredWidth(), 50);
        QCOMPARE(columns()->height(), m_grid->viewport()->height());
        // Not scrolled down: the heading row shows itself, "Sl.No." at the top of the overlay.
        QVERIFY(!part("Heading")->isVisible());
        QCOMPARE(columns()->indexAt(QPoint(5, 5)).data().toString(), QStringLiteral("Sl.No."));
        checkLineNumbersAlign();

        // Scrolled down as well: the overlay follows the rows.
        m_grid->setCurrent(Lines, Cols - 1);
        QVERIFY(m_grid->verticalScrollBar()->value() > 0);
        checkLineNumbersAlign();

        // ... their heights, and the width of the fixed column.
        m_grid->setRowHeight(Lines - 2, 37);
        m_grid->setColumnWidth(0, 64);
        QCOMPARE(m_grid->coveredWidth(), 64);
        checkLineNumbersAlign();
        // ... also once the grid has laid itself out again (scrolled per item
        // to the end, the last row lines up with the bottom edge).
        QTest::qWait(20);
        checkLineNumbersAlign();
    }

    // Where the fixed rows meet the fixed columns the heading cell shows,
    // over both overlays; each overlay shows on top of the cells beneath.
    void theCornerShowsTheHeadingCell()
    {
        make();
        m_grid->setCurrent(Lines, Cols - 1);
        QTableView *heading = part("Heading");
        QTableView *corner = part("Corner");
        QVERIFY(heading && corner);
        QVERIFY(heading->isVisible() && columns()->isVisible() && corner->isVisible());
        QCOMPARE(corner->geometry(), QRect(columns()->x(), heading->y(), m_grid->coveredWidth(), m_grid->coveredHeight()));
        QCOMPARE(corner->indexAt(QPoint(5, 5)).data().toString(), QStringLiteral("Sl.No."));
        QVERIFY(corner->isAncestorOf(topAt(QPoint(5, 5))));
        QVERIFY(heading->isAncestorOf(topAt(QPoint(m_grid->coveredWidth() + 5, 5))));
        QVERIFY(columns()->isAncestorOf(topAt(QPoint(5, m_grid->coveredHeight() + 5))));
        // The heading overlay reads the heading of the column in sight beside the corner.
        const int c = m_grid->columnAt(m_grid->coveredWidth() + 5);
        QCOMPARE(heading->indexAt(QPoint(m_grid->coveredWidth() + 5, 5)).data().toString(), QStringLiteral("Head %1").arg(c));

        // Back to the top: only the columns overlay, no corner.
        m_grid->setCurrent(1, Cols - 1);
        QCOMPARE(m_grid->verticalScrollBar()->value(), 0);
        QVERIFY(!heading->isVisible() && !corner->isVisible() && columns()->isVisible());
    }

    // From the far right back to column 1 one column at a time (the Left
    // key), and in one jump: each cell ends in sight and clear of the overlay.
    void backToColumnOneClearOfTheOverlay_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("stepwise");
        QTest::newRow("per item, stepwise") << int(QAbstractItemView::ScrollPerItem) << true;
        QTest::newRow("per item, one jump") << int(QAbstractItemView::ScrollPerItem) << false;
        QTest::newRow("per pixel, stepwise") << int(QAbstractItemView::ScrollPerPixel) << true;
        QTest::newRow("per pixel, one jump") << int(QAbstractItemView::ScrollPerPixel) << false;
    }
    void backToColumnOneClearOfTheOverlay()
    {
        QFETCH(int, mode);
        QFETCH(bool, stepwise);
        make(QAbstractItemView::ScrollMode(mode));
        const int r = Lines - 5;
        m_grid->setCurrent(r, Cols - 1);
        QVERIFY(m_grid->coveredWidth() > 0);
        for (int c = stepwise ? Cols - 2 : 1; c >= 1; --c) {
            m_grid->setCurrent(r, c);
            const QRect rc = cellRect(r, c);
            QVERIFY2(rc.left() >= m_grid->coveredWidth(), qPrintable(QString::number(c)));
            QVERIFY2(rc.right() < m_grid->viewport()->width(), qPrintable(QString::number(c)));
            QVERIFY(rc.top() >= m_grid->coveredHeight());
        }
        // At the left edge the overlay is gone and column 1 stands beside column 0.
        QCOMPARE(m_grid->horizontalScrollBar()->value(), 0);
        QVERIFY(!columns()->isVisible());
        QCOMPARE(m_grid->coveredWidth(), 0);
        QCOMPARE(cellRect(r, 1).left(), m_grid->columnWidth(0));
    }

    void scrolledToTheLeftEdgeTheOverlayHides()
    {
        make(QAbstractItemView::ScrollPerPixel);
        m_grid->horizontalScrollBar()->setValue(m_grid->horizontalScrollBar()->maximum());
        QVERIFY(columns()->isVisible());
        m_grid->horizontalScrollBar()->setValue(1);
        QVERIFY(columns()->isVisible());
        m_grid->horizontalScrollBar()->setValue(0);
        QVERIFY(!columns()->isVisible());
        QCOMPARE(m_grid->coveredWidth(), 0);
    }

    // A grid without fixed columns (the alert grids) never shows the overlay.
    void noFixedColumnsNoOverlay()
    {
        make();
        m_grid->setFixedCols(0);
        m_grid->setCurrent(Lines, Cols - 1);
        QVERIFY(m_grid->horizontalScrollBar()->value() > 0);
        QVERIFY(!columns()->isVisible());
        QCOMPARE(m_grid->coveredWidth(), 0);
        QVERIFY(!part("Corner")->isVisible());
    }

    // A click on the overlay moves nothing; the cell beneath stays out of reach.
    void clicksOnTheOverlayDoNothing()
    {
        make();
        m_grid->setCurrent(5, Cols - 1);
        int entered = 0;
        connect(m_grid, &ui::FlexGrid::enterCell, this, [&entered] { ++entered; });
        const QPoint at(10, cellRect(5, 1).center().y());
        QTest::mouseClick(columns()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(columns()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(entered, 0);
        QCOMPARE(m_grid->row(), 5);
        QCOMPARE(m_grid->col(), Cols - 1);
    }

    // The wheel over the overlay scrolls the grid, and the overlay with it.
    void theWheelOverTheOverlayScrollsTheGrid()
    {
        make();
        m_grid->setCurrent(1, Cols - 1);
        QCOMPARE(m_grid->verticalScrollBar()->value(), 0);
        const QPoint at(10, 60);
        QWheelEvent wheel(at, columns()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(columns()->viewport(), &wheel);
        QVERIFY(m_grid->verticalScrollBar()->value() > 0);
        checkLineNumbersAlign();
    }

    // Runs of equal text merged down the fixed column show merged on the overlay too.
    void spansOfTheFixedColumnFollow()
    {
        make();
        for (int r = 4; r <= 6; ++r)
            m_grid->setTextMatrix(r, 0, QStringLiteral("4"));
        m_grid->setMergeCol(0, true);
        m_grid->applyMerges();
        QCOMPARE(m_grid->rowSpan(4, 0), 3);
        m_grid->setCurrent(5, Cols - 1);
        QVERIFY(columns()->isVisible());
        QCOMPARE(columns()->rowSpan(4, 0), 3);
        QCOMPARE(columns()->visualRect(columns()->model()->index(4, 0)).height(),
                 m_grid->visualRect(m_grid->model()->index(4, 0)).height());
    }

    // The cell editor typed through a whole line to the far right and back
    // with Left never lies under the heading or the line numbers kept in view.
    void theEditorIsNeverUnderAnOverlay_data() { scrollModes(); }
    void theEditorIsNeverUnderAnOverlay()
    {
        QFETCH(int, mode);
        make(QAbstractItemView::ScrollMode(mode));
        auto *cells = new ui::GridCellEditor(m_grid, m_form);
        QLineEdit *ed = cells->editor();
        auto clear = [&](const QString &where) {
            QVERIFY2(ed->isVisible(), qPrintable(where));
            const QRect e(m_grid->viewport()->mapFrom(m_form, ed->geometry().topLeft()), ed->size());
            QVERIFY2(e.left() >= m_grid->coveredWidth(), qPrintable(where));
            QVERIFY2(e.top() >= m_grid->coveredHeight(), qPrintable(where));
            for (QTableView *v : {columns(), part("Heading"), part("Corner")})
                if (v->isVisible())
                    QVERIFY2(!v->geometry().translated(-m_grid->viewport()->pos()).intersects(e),
                             qPrintable(where + v->objectName()));
            QCOMPARE(ed->text(), m_grid->text());
        };
        const int r = Lines - 3;
        cells->moveTo(r, 1);
        for (int c = 1; c < Cols; ++c) {
            clear(QStringLiteral("right %1").arg(c));
            QCOMPARE(m_grid->col(), c);
            if (c < Cols - 1)
                ui::typeKey(ed, Qt::Key_Return);
        }
        QVERIFY(m_grid->coveredWidth() > 0 && m_grid->coveredHeight() > 0);
        for (int c = Cols - 2; c >= 1; --c) {
            cells->moveTo(r, c);
            clear(QStringLiteral("left %1").arg(c));
        }
        // Up the lines, under the heading.
        for (int up = r - 1; up >= 1; --up) {
            ui::typeKey(ed, Qt::Key_Up);
            clear(QStringLiteral("up %1").arg(up));
        }
    }

    // A grid shown without fixed columns and given one later keeps it in
    // view once it scrolls right, with the corner over the heading.
    void aFixedColumnGivenLaterStaysInView()
    {
        make(QAbstractItemView::ScrollPerItem, 0);
        m_grid->setCurrent(Lines, 1);
        QVERIFY(m_grid->verticalScrollBar()->value() > 0);
        QVERIFY(part("Heading") && part("Heading")->isVisible());
        QCOMPARE(m_grid->coveredWidth(), 0);

        m_grid->setFixedCols(1);
        m_grid->setCurrent(Lines, Cols - 1);
        QVERIFY(m_grid->horizontalScrollBar()->value() > 0);
        QVERIFY(columns() && columns()->isVisible());
        QCOMPARE(m_grid->coveredWidth(), 50);
        QVERIFY(part("Corner") && part("Corner")->isVisible());
        QCOMPARE(part("Corner")->indexAt(QPoint(5, 5)).data().toString(), QStringLiteral("Sl.No."));
        checkLineNumbersAlign();
    }

    // Rows added and a line scrolled to the top while the window is hidden:
    // shown again, the line is not beneath the heading row kept in view.
    void scrolledWhileHiddenTheLineIsClearOfTheHeading()
    {
        m_form = new ui::Form(QStringLiteral("gridhost"));
        m_form->resize(520, 320);
        m_grid = new ui::FlexGrid(m_form);
        m_grid->setObjectName(QStringLiteral("lines"));
        m_grid->setGeometry(10, 10, 500, 300);
        m_grid->setCols(3);
        m_grid->setRows(3); // all in sight: nothing scrolls
        m_grid->setTextMatrix(0, 1, QStringLiteral("Head"));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        m_form->hide();

        m_grid->setRows(1 + Lines);
        for (int r = 1; r <= Lines; ++r)
            m_grid->setTextMatrix(r, 1, QStringLiteral("line %1").arg(r));
        m_grid->doItemsLayout();
        m_grid->setTopRow(10);
        QVERIFY(m_grid->verticalScrollBar()->value() > 0);

        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        QVERIFY(part("Heading") && part("Heading")->isVisible());
        QVERIFY(cellRect(10, 1).top() >= m_grid->coveredHeight());
        QVERIFY(cellRect(10, 1).bottom() < m_grid->viewport()->height());
    }

    // On the last line of a grid scrolled to its end, the editor lies over
    // its row also once the grid has laid out the row made taller for it.
    void theEditorStaysOverTheLastLine()
    {
        make();
        auto *cells = new ui::GridCellEditor(m_grid, m_form);
        cells->moveTo(Lines, Cols - 2);
        QTest::qWait(20);
        QLineEdit *ed = cells->editor();
        QVERIFY(ed->isVisible());
        const QRect rc = cellRect(Lines, Cols - 2);
        QCOMPARE(ed->geometry().topLeft(), m_grid->viewport()->mapTo(m_form, rc.topLeft()));
        QVERIFY(rc.bottom() < m_grid->viewport()->height());
    }
};

QTEST_MAIN(tst_flexgrid)
#include "tst_flexgrid.moc"
