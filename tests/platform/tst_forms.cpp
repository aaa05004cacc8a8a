#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/schema.h"
#include "platform/flexgrid.h"
#include "fixture/realbox.h"
#include "platform/forms.h"
#include "platform/messages.h"

namespace {

class ProbeForm : public ui::Form {
public:
    explicit ProbeForm(const QString &name = QStringLiteral("probe")) : ui::Form(name)
    {
        auto *lay = new QVBoxLayout(this);
        a = new QLineEdit(this);
        b = new QLineEdit(this);
        c = new QLineEdit(this);
        ok = new QPushButton(QStringLiteral("OK"), this);
        for (QWidget *w : {static_cast<QWidget *>(a), static_cast<QWidget *>(b), static_cast<QWidget *>(c),
                           static_cast<QWidget *>(ok)})
            lay->addWidget(w);
        onGotFocus(a, [this] { log << "got a"; });
        onLostFocus(a, [this] { log << "lost a"; });
        onGotFocus(b, [this] { log << "got b"; });
        onLostFocus(b, [this] { log << "lost b"; });
        onValidate(b, [this] { log << "validate b"; return allowLeaveB; });
        onGotFocus(c, [this] { log << "got c"; });
        setEnterAsTab({a, b, c});
        QObject::connect(ok, &QPushButton::clicked, [this] { log << "clicked"; });
    }
    void formLoad() override { ++loads; }
    void formUnload() override { ++unloads; }
    bool queryUnload() override { return allowUnload; }

    QLineEdit *a, *b, *c;
    QPushButton *ok;
    QStringList log;
    bool allowLeaveB = true;
    bool allowUnload = true;
    int loads = 0;
    int unloads = 0;
};

// Shows w and makes it the active window.
bool activate(QWidget *w)
{
    w->show();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

// Another window with a text box that takes the focus, active.
struct OtherWindow {
    QWidget window;
    QLineEdit *edit = new QLineEdit(&window);
    bool activateWithFocus()
    {
        if (!activate(&window))
            return false;
        edit->setFocus();
        return true;
    }
};

ProbeForm *showActive(ProbeForm *f)
{
    f->show();
    QApplication::setActiveWindow(f);
    if (!QTest::qWaitForWindowActive(f))
        return nullptr;
    return f;
}

} // namespace

class TstForms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void focusMovesRaiseLostThenGot()
    {
        ProbeForm f;
        QVERIFY(showActive(&f));
        f.a->setFocus();
        QTRY_VERIFY(f.a->hasFocus());
        f.log.clear();
        f.b->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.log, QStringList({"lost a", "got b"}));
    }

    void validateCancelKeepsTheFocusAndRaisesNothingMore()
    {
        ProbeForm f;
        QVERIFY(showActive(&f));
        f.b->setFocus();
        f.allowLeaveB = false;
        f.log.clear();
        f.c->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.log, QStringList({"validate b"}));
        QVERIFY(f.b->hasFocus());
        f.allowLeaveB = true;
        f.log.clear();
        f.c->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.log, QStringList({"validate b", "lost b", "got c"}));
    }

    // A LostFocus handler that sends the focus back: the control the focus
    // was on its way to never had it, so it raises neither event.
    void focusSentBackFromLostFocusSkipsThePassedControl()
    {
        ProbeForm f;
        QVERIFY(showActive(&f));
        f.a->setFocus();
        QTRY_VERIFY(f.a->hasFocus());
        bool sendBack = true;
        f.onLostFocus(f.a, [&] {
            f.log << "lost a";
            if (sendBack) {
                sendBack = false;
                f.a->setFocus(Qt::OtherFocusReason);
            }
        });
        f.log.clear();
        f.b->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.log, QStringList({"lost a", "got a"}));
        QVERIFY(f.a->hasFocus());
        f.log.clear();
        f.b->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.log, QStringList({"lost a", "got b"}));
    }

    void anotherWindowTakingTheFocusRaisesNothing()
    {
        ProbeForm f;
        QVERIFY(showActive(&f));
        f.a->setFocus();
        QTRY_VERIFY(f.a->hasFocus());
        f.log.clear();
        OtherWindow other;
        QVERIFY(other.activateWithFocus());
        QVERIFY(activate(&f));
        f.a->setFocus();
        QCOMPARE(f.log, QStringList());
    }

    // A click from another window onto another control of this one checks
    // the control being left as a move inside the window does.
    void comingBackOntoAnotherControlRaisesValidate_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("allowed") << true << QStringList{"validate b", "lost b", "got c"};
        QTest::newRow("refused") << false << QStringList{"validate b"};
    }
    void comingBackOntoAnotherControlRaisesValidate()
    {
        QFETCH(bool, allow);
        QFETCH(QStringList, log);
        ProbeForm f;
        QVERIFY(showActive(&f));
        f.b->setFocus();
        QTRY_VERIFY(f.b->hasFocus());
        f.allowLeaveB = allow;
        f.log.clear();
        OtherWindow other;
        QVERIFY(other.activateWithFocus());
        f.c->setFocus(Qt::MouseFocusReason); // the click, before the window is active again
        QVERIFY(activate(&f));
        QCOMPARE(f.log, log);
        QCOMPARE(QApplication::focusWidget(), allow ? f.c : f.b);
    }

    // A move by code while the window is not active: GotFocus runs at once,
    // once, and the window returns to that control.
    void focusControlWhileInactiveRunsGotFocusOnce()
    {
        ProbeForm f;
        QVERIFY(showActive(&f));
        f.a->setFocus();
        QTRY_VERIFY(f.a->hasFocus());
        OtherWindow other;
        QVERIFY(other.activateWithFocus());
        f.log.clear();
        f.focusControl(f.c);
        QCOMPARE(f.log, QStringList{"got c"});
        QVERIFY(activate(&f));
        QCOMPARE(QApplication::focusWidget(), f.c);
        QCOMPARE(f.log, QStringList{"got c"});
    }

    // A LostFocus handler that shows a real message box and puts the focus
    // back: once the box is answered the cursor is back, the control got its
    // GotFocus once and the control the Tab went to raised nothing.
    void handlerMovingTheFocusAfterARealBox()
    {
        ui::Form f(QStringLiteral("boxprobe"));
        auto *lay = new QVBoxLayout(&f);
        auto *x = new QLineEdit(&f);
        auto *y = new QLineEdit(&f);
        lay->addWidget(x);
        lay->addWidget(y);
        QStringList log;
        f.onGotFocus(x, [&] { log << "got x"; });
        f.onLostFocus(x, [&] {
            log << "lost x";
            ui::msg(QStringLiteral("x is wrong"));
            x->setFocus(Qt::OtherFocusReason);
        });
        f.onGotFocus(y, [&] { log << "got y"; });
        f.onValidate(y, [&] { log << "validate y"; return true; });
        f.onLostFocus(y, [&] { log << "lost y"; });
        QVERIFY(activate(&f));
        x->setFocus();
        QTRY_VERIFY(x->hasFocus());
        log.clear();
        fixture::RealMessageBoxes boxes;
        fixture::answerNextBox(QMessageBox::Ok);
        QTest::keyClick(x, Qt::Key_Tab);
        QVERIFY(fixture::boxesAnswered());
        QVERIFY(fixture::waitForFocus(x));
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), x);
        QCOMPARE(log, (QStringList{"lost x", "got x"}));
    }

    // A command that shows one real box, or several in a row (a question,
    // then its refusal), and then sends the cursor to a control: once the
    // boxes are answered the window is active again with the cursor there,
    // its GotFocus run once, however late the window system gives the
    // activation back after each box (the fixture gives it after the next
    // box is up).
    void cursorAfterBoxesInARow_data()
    {
        QTest::addColumn<int>("boxes");
        QTest::newRow("one box") << 1;
        QTest::newRow("two boxes") << 2;
        QTest::newRow("three boxes") << 3;
    }
    void cursorAfterBoxesInARow()
    {
        QFETCH(int, boxes);
        ProbeForm f;
        QObject::connect(f.ok, &QPushButton::clicked, &f, [&] {
            for (int i = 1; i <= boxes; ++i)
                ui::msg(QStringLiteral("box %1").arg(i), QString(), ui::Icon::None,
                        i == 1 ? ui::Buttons::YesNo : ui::Buttons::Ok);
            f.focusControl(f.c);
        });
        QVERIFY(showActive(&f));
        f.ok->setFocus();
        QTRY_VERIFY(f.ok->hasFocus());
        f.log.clear();
        fixture::RealMessageBoxes real;
        fixture::answerNextBox(QMessageBox::Yes);
        for (int i = 2; i <= boxes; ++i)
            fixture::answerNextBox(QMessageBox::Ok);
        QTimer::singleShot(0, f.ok, &QPushButton::click);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(real.texts.size(), boxes);
        QVERIFY(fixture::waitForFocus(f.c));
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), f.c);
        QCOMPARE(f.log, (QStringList{"clicked", "got c"}));
    }

    void enterActsAsTabAndClicksButtons()
    {
        ProbeForm f;
        QVERIFY(showActive(&f));
        f.a->setFocus();
        QTRY_VERIFY(f.a->hasFocus());
        f.log.clear();
        ui::typeKey(f.a, Qt::Key_Return);
        QVERIFY(f.b->hasFocus());
        QCOMPARE(f.log, QStringList({"lost a", "got b"}));
        f.ok->setFocus();
        f.log.clear();
        ui::typeKey(f.ok, Qt::Key_Return);
        QCOMPARE(f.log, QStringList({"clicked"}));
    }

    void keyPreviewFiltersTyping()
    {
        ProbeForm f;
        f.setKeyPreview([](QWidget *, QKeyEvent *e) { return ui::keys::lowerCaseNoApostrophe(e); });
        QVERIFY(showActive(&f));
        f.a->setFocus();
        ui::typeText(f.a, "AdMin'S");
        QCOMPARE(f.a->text(), QString("admins"));
    }

    // Every text box of a window holds at most the characters a column
    // takes from a box, typed, pasted or set (a box with a smaller limit
    // keeps it); the editor of a combo box and a multi-line box too, which
    // drops what goes beyond where it came in. A window loaded through the
    // registry has its limits before its loading code fills the boxes.
    void textBoxesHoldAtMostWhatAColumnTakes()
    {
        const int most = db::kTextBoxLength;
        const QString longer(most + 45, QLatin1Char('x'));
        ProbeForm f;
        auto *combo = new QComboBox(&f);
        combo->setEditable(true);
        auto *lines = new QPlainTextEdit(&f);
        f.c->setMaxLength(50);
        QVERIFY(showActive(&f));
        f.a->setFocus();
        ui::typeText(f.a, longer.left(most - 1) + QStringLiteral("yz"));
        QCOMPARE(f.a->text(), longer.left(most - 1) + QLatin1Char('y'));
        f.b->setText(longer);
        QCOMPARE(f.b->text().size(), most);
        f.c->setText(longer);
        QCOMPARE(f.c->text().size(), 50);
        combo->setEditText(longer);
        QCOMPARE(combo->currentText().size(), most);
        lines->setFocus();
        lines->insertPlainText(QStringLiteral("ab\ncd"));
        lines->moveCursor(QTextCursor::Start);
        lines->insertPlainText(longer);
        QCOMPARE(lines->toPlainText(), longer.left(most - 5) + QStringLiteral("ab\ncd"));
        lines->setPlainText(longer);
        QCOMPARE(lines->toPlainText(), longer.left(most));

        auto &reg = ui::forms();
        reg.registerForm("probeLimits", [] { return new ProbeForm("probeLimits"); });
        auto *loaded = static_cast<ProbeForm *>(reg.form("probeLimits"));
        QVERIFY(loaded && !loaded->isVisible());
        QCOMPARE(loaded->a->maxLength(), most);
        QVERIFY(reg.unload("probeLimits"));
    }

    void registryKeepsOneInstanceAndRunsClosingCode()
    {
        auto &reg = ui::forms();
        ProbeForm *made = nullptr;
        int factoryCalls = 0;
        reg.registerForm("probeReg", [&] {
            ++factoryCalls;
            made = new ProbeForm("probeReg");
            return made;
        });
        QVERIFY(!reg.isLoaded("probeReg"));
        QVERIFY(reg.loaded("probeReg") == nullptr);
        ui::Form *f1 = reg.form("probeReg");
        ui::Form *f2 = reg.form("probeReg");
        QCOMPARE(f1, f2);
        QCOMPARE(factoryCalls, 1);
        QCOMPARE(made->loads, 1);

        made->allowUnload = false;
        QVERIFY(!reg.unload("probeReg"));
        QVERIFY(reg.isLoaded("probeReg"));
        made->allowUnload = true;
        QPointer<ProbeForm> guard(made);
        QVERIFY(reg.unload("probeReg"));
        QVERIFY(!reg.isLoaded("probeReg"));
        QTRY_VERIFY(guard.isNull());
        QVERIFY(!reg.show("no such window", ui::ShowMode::Owned));
    }

    void modalShowReturnsWhenTheWindowCloses()
    {
        auto &reg = ui::forms();
        reg.registerForm("probeModal", [] { return new ProbeForm("probeModal"); });
        bool closedInside = false;
        QTimer::singleShot(50, [&] {
            closedInside = reg.isLoaded("probeModal") && reg.loaded("probeModal")->isVisible();
            reg.unload("probeModal");
        });
        QVERIFY(reg.show("probeModal", ui::ShowMode::Modal));
        QVERIFY(closedInside);
        QVERIFY(!reg.isLoaded("probeModal"));
    }

    void unloadAllClosesEveryWindow()
    {
        auto &reg = ui::forms();
        reg.registerForm("w1", [] { return new ProbeForm("w1"); });
        reg.registerForm("w2", [] { return new ProbeForm("w2"); });
        reg.show("w1", ui::ShowMode::Free);
        reg.show("w2", ui::ShowMode::Owned);
        auto *w2 = static_cast<ProbeForm *>(reg.loaded("w2"));
        w2->allowUnload = false;
        reg.unloadAll();
        QVERIFY(!reg.isLoaded("w1"));
        QVERIFY(!reg.isLoaded("w2"));
    }

    void gridRaisesLeaveAndEnterOnCodeMoves()
    {
        ui::FlexGrid g;
        g.setCols(3);
        g.setRows(4);
        QStringList log;
        connect(&g, &ui::FlexGrid::leaveCell, [&] { log << QString("leave %1,%2").arg(g.row()).arg(g.col()); });
        connect(&g, &ui::FlexGrid::enterCell, [&] { log << QString("enter %1,%2").arg(g.row()).arg(g.col()); });
        g.setCurrent(1, 1);
        g.setCurrent(2, 1);
        g.setCurrent(2, 1); // no move, no events
        QCOMPARE(log, QStringList({"leave 0,0", "enter 1,1", "leave 1,1", "enter 2,1"}));
    }

    void gridMergesRunsOfEqualText()
    {
        ui::FlexGrid g;
        g.setCols(2);
        g.setRows(6);
        g.setFixedRows(1);
        const QStringList names = {"ASPIRIN", "ASPIRIN", "ASPIRIN", "BETADINE", "BETADINE"};
        for (int i = 0; i < names.size(); ++i)
            g.setTextMatrix(i + 1, 0, names[i]);
        g.setMergeCol(0, true);
        g.applyMerges();
        QCOMPARE(g.rowSpan(1, 0), 3);
        QCOMPARE(g.rowSpan(4, 0), 2);
        QCOMPARE(g.rowSpan(1, 1), 1);
    }
};

QTEST_MAIN(TstForms)
#include "tst_forms.moc"
