#pragma once
// Small helpers of the masters' window tests: a fresh database and scripted
// messages per test, windows shown and active so that focus moves raise the
// windows' focus events as a person's moves do.

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "data/db.h"
#include "fixture/fixture.h"
#include "masters/register_masters.h"
#include "platform/forms.h"
#include "platform/messages.h"

namespace mtest {

struct Env {
    std::unique_ptr<fixture::TempDatabase> db = std::make_unique<fixture::TempDatabase>();
    std::unique_ptr<ui::ScriptedMessages> msgs = std::make_unique<ui::ScriptedMessages>();
};

inline void registerOnce()
{
    static bool done = false;
    if (!done) {
        masters::registerWindows();
        done = true;
    }
}

// Loads the window by name, shows it and makes it the active window.
template <class T> T *open(const QString &name)
{
    registerOnce();
    T *f = ui::forms().formAs<T>(name);
    if (!f)
        return nullptr;
    ui::forms().show(f, ui::ShowMode::Free);
    QApplication::setActiveWindow(f);
    if (!QTest::qWaitForWindowActive(f))
        return nullptr;
    QCoreApplication::processEvents();
    return f;
}

inline void closeAll()
{
    ui::forms().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Moves the focus as a Tab or a click would.
inline void focus(QWidget *w)
{
    w->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

// Types into an editable combo box as a person would, through the window's key filters.
inline void typeInto(QComboBox *box, const QString &text)
{
    ui::typeText(box->lineEdit(), text);
}

// Types a name into the name box and leaves it for next, as Tab would.
inline void enterName(QComboBox *nameBox, const QString &name, QWidget *next)
{
    focus(nameBox);
    nameBox->setEditText(name);
    focus(next);
}

// Every column of the first row the query returns, in order (empty when none).
inline QVariantList firstRow(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = db::exec(sql, binds);
    QVariantList out;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            out << q.value(i);
    return out;
}

// How a record node of the tree is opened after it is clicked.
enum class NodeOpen { Enter, DoubleClick };

// Clicks the tree node of that text and opens it.
inline void openNode(QTreeWidget *t, const QString &text, NodeOpen how)
{
    focus(t);
    const auto items = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!items.isEmpty());
    const QPoint at = t->visualItemRect(items.first()).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    if (how == NodeOpen::Enter)
        QTest::keyClick(t, Qt::Key_Return);
    else
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

// The window a test class works on, opened afresh for each test over its own
// database and scripted messages. The test class derives from it beside
// QObject; its init() calls start() and its cleanup() finish().
template <class T> class WindowTest {
protected:
    explicit WindowTest(QString formName) : m_formName(std::move(formName)) {}

    bool openWindow()
    {
        w = open<T>(m_formName);
        return w != nullptr;
    }
    void start() { env = std::make_unique<Env>(); }
    void finish()
    {
        closeAll();
        w = nullptr;
        env.reset();
    }

    std::unique_ptr<Env> env;
    T *w = nullptr;

private:
    QString m_formName;
};

} // namespace mtest
