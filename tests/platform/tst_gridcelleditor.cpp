// The overlay cell editor of the line grids: placement, Enter through the
// column handlers, the end of a line, "Do You Have More Entries ?" and the
// deletion of a line with its renumbering.

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "platform/messages.h"
#include "platform/session.h"

using ui::GridCellEditor;

// Every test builds its own form, grid and editor through make(), moves the current cell by code,
// sends keys or clicks to the editor, and then compares the grid, the editor and the recorded
// events. QtTest runs init() before and cleanup() after each test and each data row, so no widget
// is carried over. Tests that can raise a question create a ScriptedMessages first, which holds
// the queued answers and records what was shown.
class tst_gridcelleditor : public QObject {
    Q_OBJECT

private:
    // The grid is a child of this form and goes with it. cleanup() resets only this pointer, so
    // m_grid and m_ed may be used only after make() has assigned them.
    ui::Form *m_form = nullptr;
    ui::FlexGrid *m_grid = nullptr;
    GridCellEditor *m_ed = nullptr;
    // Holds "ended" and "deleted N" in the order the editor's callbacks ran. Comparing the whole
    // list also proves that no other event came.
    QStringList m_events;

    // Builds `lines` entry lines below row 0, which gets no text. Column 0 holds the line number
    // and columns 1 to 3 a text naming their place: make(o, 2) gives 3 rows, with "2" in (2,0) and
    // "r2c2" in (2,2). The tests recognise a moved line or a loaded cell by these texts.
    void make(const GridCellEditor::Options &o, int lines)
    {
        m_form = new ui::Form(QStringLiteral("gridhost"));
        m_form->resize(600, 300);
        m_grid = new ui::FlexGrid(m_form);
        m_grid->setGeometry(10, 10, 580, 280);
        m_grid->setCols(4);
        m_grid->setRows(1 + lines);
        for (int r = 1; r <= lines; ++r) {
            m_grid->setTextMatrix(r, 0, QString::number(r));
            for (int c = 1; c < 4; ++c)
                m_grid->setTextMatrix(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        }
        m_ed = new GridCellEditor(m_grid, m_form, o);
        m_ed->setEntryEnded([this] { m_events << QStringLiteral("ended"); });
        m_ed->setLineDeleted([this](int left) { m_events << QStringLiteral("deleted %1").arg(left); });
        m_form->show();
        QApplication::setActiveWindow(m_form);
        // Qt gives the keyboard focus only to a widget in the active window, so the tests that
        // look at hasFocus() depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_form));
    }
    QLineEdit *ed() const { return m_ed->editor(); }
    // Keys go to the editor and not to the grid, because the editor has the focus while a cell is
    // being edited.
    void press(int key) { ui::typeKey(ed(), key); }

private Q_SLOTS:
    void init()
    {
        // This flag belongs to the session and outlives a test, so it is set again before each
        // one.
        session::gridEditFlag() = QStringLiteral("YES");
        m_events.clear();
    }
    void cleanup()
    {
        delete m_form;
        m_form = nullptr;
    }

    void placedOverTheCurrentCell()
    {
        make(GridCellEditor::Options(), 2);
        QVERIFY(!ed()->isVisible());
        m_grid->setCurrent(2, 2);
        QVERIFY(ed()->isVisible());
        QCOMPARE(ed()->objectName(), QStringLiteral("GTxt"));
        QCOMPARE(ed()->text(), QStringLiteral("r2c2"));
        // visualRect() answers in viewport coordinates, while the editor's geometry is relative to
        // its parent. The corner is therefore mapped to the form before the two are compared.
        const QRect cell = m_grid->visualRect(m_grid->model()->index(2, 2));
        const QPoint at = m_grid->viewport()->mapTo(m_form, cell.topLeft());
        QCOMPARE(ed()->geometry().topLeft(), at);
        QCOMPARE(ed()->width(), cell.width());
        QVERIFY(ed()->hasFocus());
    }

    void stillWhileEditingIsPaused()
    {
        make(GridCellEditor::Options(), 2);
        {
            // The pause lasts as long as this object, so the closing brace ends it.
            session::GridEditPause pause;
            m_grid->setCurrent(1, 2);
            QVERIFY(!ed()->isVisible());
        }
        // The move goes to a different cell on purpose: setting the current cell again raises no
        // enterCell, so the editor would not be laid out.
        m_grid->setCurrent(2, 2);
        QVERIFY(ed()->isVisible());
    }

    void columnZeroNumbersTheLine()
    {
        make(GridCellEditor::Options(), 3);
        // make() has already numbered the line, so the number is emptied first. Entering column 0
        // must then write "3" and pass on to column 1.
        m_grid->setTextMatrix(3, 0, QString());
        m_grid->setCurrent(3, 0);
        QCOMPARE(m_grid->textMatrix(3, 0), QStringLiteral("3"));
        QCOMPARE(m_grid->col(), 1);
        QCOMPARE(ed()->text(), QStringLiteral("r3c1"));
    }

    void readOnlyColumnsAndScrolling()
    {
        GridCellEditor::Options o;
        o.readOnlyCols = {2};
        make(o, 2);
        m_grid->setCurrent(1, 2);
        QVERIFY(ed()->isReadOnly());
        m_grid->setCurrent(1, 3);
        QVERIFY(!ed()->isReadOnly());
        // The signal is emitted directly, so the editor must hide on the signal alone, even though
        // no cell has moved. The next cell entry shows it again.
        Q_EMIT m_grid->scrolled();
        QVERIFY(!ed()->isVisible());
        m_grid->setCurrent(1, 1);
        QVERIFY(ed()->isVisible());
    }

    void enterRunsTheColumnHandler_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("col");
        QTest::newRow("accepted: written and moved on") << true << "12.50" << 2;
        QTest::newRow("refused: stays") << false << "r1c1" << 1;
    }
    void enterRunsTheColumnHandler()
    {
        QFETCH(bool, accept);
        make(GridCellEditor::Options(), 1);
        // The handler writes the cell itself. With "12.5" typed, the accepted case stores "12.50"
        // and moves to column 2; the refused case returns before writeCell(), so "r1c1" and column
        // 1 remain.
        m_ed->setColumnHandler(1, [this, accept](int, int, const QString &text) {
            if (!accept)
                return GridCellEditor::Step::Stay;
            m_ed->writeCell(QString::number(text.toDouble(), 'f', 2));
            return GridCellEditor::Step::MoveOn;
        });
        m_grid->setCurrent(1, 1);
        ed()->setText(QStringLiteral("12.5"));
        press(Qt::Key_Return);
        QTEST(m_grid->textMatrix(1, 1), "cell");
        QTEST(m_grid->col(), "col");
        if (accept)
            QCOMPARE(ed()->text(), QStringLiteral("r1c2"));
    }

    void endOfLine_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("answer");
        // Counts row 0 as well: one line makes 2 rows, and a "yes" adds a line to make 3.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("editorShown");
        QTest::newRow("more entries: yes") << true << int(ui::Answer::Yes) << 3
                                           << QStringList{"Do You Have More Entries ?"} << true;
        QTest::newRow("more entries: no") << true << int(ui::Answer::No) << 2
                                          << QStringList{"Do You Have More Entries ?"} << false;
        QTest::newRow("line incomplete") << false << int(ui::Answer::Yes) << 2 << QStringList() << true;
    }
    void endOfLine()
    {
        QFETCH(bool, complete);
        QFETCH(int, answer);
        ui::ScriptedMessages msgs;
        // The answer is queued for the incomplete line too, but there the expected message list is
        // empty: the line check fails before any question is asked.
        msgs.answer({ui::Answer(answer)});
        make(GridCellEditor::Options(), 1);
        // A line begun without its number (one added at the end) gets it
        // when it is completed, not before.
        m_grid->setTextMatrix(1, 0, QString());
        int completed = 0;
        m_ed->setLineCheck([complete](int) { return complete; });
        m_ed->setLineCompleted([&completed](int) { ++completed; });
        // Column 3 is the last of the four, so Enter here finishes the line.
        m_grid->setCurrent(1, 3);
        press(Qt::Key_Return);
        QCOMPARE(m_grid->textMatrix(1, 0), complete ? QStringLiteral("1") : QString());
        QTEST(m_grid->rows(), "rows");
        QTEST(msgs.texts(), "messages");
        QTEST(ed()->isVisible(), "editorShown");
        QCOMPARE(completed, complete ? 1 : 0);
        if (!msgs.shown.isEmpty()) {
            QCOMPARE(msgs.shown.first().title, QStringLiteral("ASSIST"));
            QCOMPARE(msgs.shown.first().buttons, ui::Buttons::YesNo);
        }
        if (complete && answer == int(ui::Answer::Yes)) {
            QCOMPARE(m_grid->row(), 2);
            QCOMPARE(m_grid->col(), 1);
            QCOMPARE(m_grid->textMatrix(2, 0), QString()); // numbered when its column 0 is entered
        }
        if (complete && answer == int(ui::Answer::No))
            QCOMPARE(m_events, QStringList{"ended"});
    }

    void aFinishedLineLeadsToTheNextOne()
    {
        ui::ScriptedMessages msgs;
        make(GridCellEditor::Options(), 2);
        m_grid->setTextMatrix(2, 0, QString());
        m_grid->setCurrent(1, 3);
        press(Qt::Key_Return);
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(m_grid->row(), 2);
        QCOMPARE(m_grid->col(), 1);
        QCOMPARE(m_grid->textMatrix(2, 0), QStringLiteral("2"));
    }

    void deleteALine_data()
    {
        QTest::addColumn<bool>("mouse");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("below"); // column 0 of line 3 before
        QTest::addColumn<QString>("movedUp"); // column 0 of line 2 after
        QTest::newRow("Esc, yes") << false << int(ui::Answer::Yes) << "3" << "2";
        QTest::newRow("right button, yes") << true << int(ui::Answer::Yes) << "3" << "2";
        QTest::newRow("Esc, no") << false << int(ui::Answer::No) << "3" << "2";
        // A line still being keyed in has no number yet and gets none by moving up.
        QTest::newRow("line below not numbered") << false << int(ui::Answer::Yes) << "" << "";
    }
    void deleteALine()
    {
        QFETCH(bool, mouse);
        QFETCH(int, answer);
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer(answer)});
        make(GridCellEditor::Options(), 3);
        QFETCH(QString, below);
        m_grid->setTextMatrix(3, 0, below);
        m_grid->setCurrent(2, 2);
        if (mouse)
            QTest::mouseClick(ed(), Qt::RightButton);
        else
            press(Qt::Key_Escape);
        QCOMPARE(msgs.texts(), QStringList{"Do you want to Delete the Row?"});
        QCOMPARE(msgs.shown.first().title, QStringLiteral("DELETE"));
        // After "no" all 4 rows remain and nothing has moved up, so the "movedUp" value of that
        // data row is not compared.
        if (answer == int(ui::Answer::No)) {
            QCOMPARE(m_grid->rows(), 4);
            return;
        }
        QCOMPARE(m_grid->rows(), 3);
        QCOMPARE(m_grid->textMatrix(1, 0), QStringLiteral("1"));
        QTEST(m_grid->textMatrix(2, 0), "movedUp");
        QCOMPARE(m_grid->textMatrix(2, 1), QStringLiteral("r3c1"));
        QCOMPARE(m_grid->row(), 2);
        QCOMPARE(m_grid->col(), 3);
        QVERIFY(ed()->isVisible());
        QCOMPARE(ed()->text(), QStringLiteral("r3c3"));
        // The callback gets the number of lines left, without row 0: 2 here, although rows() is 3.
        QCOMPARE(m_events, QStringList{"deleted 2"});
    }

    void deleteTheOnlyLine()
    {
        ui::ScriptedMessages msgs;
        make(GridCellEditor::Options(), 1);
        m_grid->setCurrent(1, 2);
        press(Qt::Key_Escape);
        QCOMPARE(m_grid->rows(), 1);
        // The editor stays, with the focus (the window may send it on).
        QVERIFY(ed()->isVisible());
        QVERIFY(ed()->hasFocus());
        QCOMPARE(m_events, QStringList{"deleted 0"});
    }

    // Finishing a line that is not the last one of a grid longer than its
    // view: the moves by code scroll nothing away, and a cell-entry rule that
    // leaves the editor where it is leaves it shown, with the focus, over the
    // cell it stands on.
    void finishingALineKeepsTheEditorWhereTheEntryLeavesIt()
    {
        ui::ScriptedMessages msgs;
        make(GridCellEditor::Options(), 40);
        // The view is made too small for 41 rows and for four columns of 90 pixels, so the moves
        // below run past its edge.
        m_form->resize(300, 200);
        m_grid->setGeometry(10, 10, 200, 150);
        for (int c = 0; c < 4; ++c)
            m_grid->setColumnWidth(c, 90);
        // Column 1 of a line is left to the window, which keeps the editor where it is.
        m_ed->setCellEntryHook([](int, int c) { return c == 1; });
        m_grid->setCurrent(1, 3);
        QVERIFY(ed()->isVisible());
        for (int r = 1; r < 12; ++r) {
            QCOMPARE(m_grid->row(), r);
            press(Qt::Key_Return);
            QCOMPARE(m_grid->row(), r + 1);
            QCOMPARE(m_grid->col(), 1);
            QVERIFY2(ed()->isVisible(), qPrintable(QStringLiteral("line %1").arg(r + 1)));
            QVERIFY(ed()->hasFocus());
            // The editor still stands over the cell it was laid on.
            const QRect cell = m_grid->visualRect(m_grid->model()->index(r + 1, 3));
            QCOMPARE(ed()->geometry().topLeft(), m_grid->viewport()->mapTo(m_form, cell.topLeft()));
            // Returns to the last column, where the next Enter finishes line r + 1. The current
            // cell was in column 1, although the editor stood over column 3.
            m_grid->setCurrent(r + 1, 3);
        }
        // The user's own scrolling still hides it.
        m_grid->verticalScrollBar()->setValue(0);
        // This relies on the loop having scrolled the grid down: a scroll bar already at 0 reports
        // no change.
        QVERIFY(!ed()->isVisible());
    }

    void leftClickDoesNotDelete()
    {
        ui::ScriptedMessages msgs;
        make(GridCellEditor::Options(), 2);
        m_grid->setCurrent(1, 2);
        QTest::mouseClick(ed(), Qt::LeftButton);
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(m_grid->rows(), 3);
    }

    void fixedLines()
    {
        // Three fixed lines moved by Up and Down: no adding, no deleting.
        GridCellEditor::Options o;
        o.allowAddLines = false;
        o.allowDeleteLines = false;
        ui::ScriptedMessages msgs;
        make(o, 3);
        m_grid->setCurrent(1, 2);
        press(Qt::Key_Down);
        QCOMPARE(m_grid->row(), 2);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        // The third Down finds no line below 3 and leaves the cursor there.
        QCOMPARE(m_grid->row(), 3);
        press(Qt::Key_Up);
        QCOMPARE(m_grid->row(), 2);
        press(Qt::Key_Escape);
        QTest::mouseClick(ed(), Qt::RightButton);
        QCOMPARE(m_grid->rows(), 4);
        m_grid->setCurrent(3, 3);
        press(Qt::Key_Return);
        QCOMPARE(m_grid->rows(), 4);
        QVERIFY(msgs.shown.isEmpty());
        // With adding switched off, Enter at the end of the last line ends the entry without a
        // question. The single event also shows that neither Esc nor the right button deleted a
        // line.
        QCOMPARE(m_events, QStringList{"ended"});
    }

    void keyHookComesFirst()
    {
        make(GridCellEditor::Options(), 2);
        QList<int> after;
        // Returning true takes the key away from the editor, so Enter does not move on to column
        // 3.
        m_ed->setKeyHook([](int key, Qt::KeyboardModifiers) { return key == Qt::Key_Return; });
        m_ed->setAfterKeyHook([&after](int key) { after << key; });
        m_grid->setCurrent(1, 2);
        press(Qt::Key_Return);
        QCOMPARE(m_grid->col(), 2); // the hook took Enter
        ed()->clear();
        ui::typeText(ed(), QStringLiteral("ab"));
        QCOMPARE(ed()->text(), QStringLiteral("ab")); // other keys reach the text
        // The after-key hook also runs for the Enter that the key hook took. Key codes carry no
        // case, so typing "ab" reports Key_A and Key_B.
        QCOMPARE(after, (QList<int>{Qt::Key_Return, Qt::Key_A, Qt::Key_B}));
    }
};

QTEST_MAIN(tst_gridcelleditor)
#include "tst_gridcelleditor.moc"
