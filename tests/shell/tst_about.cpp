// The about box: its captions, and the System Info button, which has no
// system-information program to start here.

#include "platform/forms.h"
#include "platform/messages.h"
#include "shell/about.h"
#include "shell/controller.h"
#include "shell/register_tools.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

// The tests share the application's one set of forms. The tool windows are registered once before
// the first test, each test then loads the about box by its name, and whatever it leaves open is
// unloaded after it.
class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::registerToolWindows(); }
    // Runs after each test, also after one that stopped at a failed check, so an about box left
    // open cannot reach the next test.
    void cleanup() { ui::forms().unloadAll(); }
    void captions();
    void sysInfoUnavailable();
    void okUnloads();
    void staysOpenAcrossALogOut();
};

void TestAbout::captions()
{
    // Nothing has been shown here: asking for the form is enough to load it, and its captions are
    // read without opening it.
    auto *w = ui::forms().formAs<shell::frmAbout>(QStringLiteral("frmAbout"));
    QVERIFY(w);
    const QString title = ui::applicationTitle();
    QVERIFY(!title.isEmpty());
    QCOMPARE(w->windowTitle(), QStringLiteral("About ") + title);

    auto label = [w](const char *name) {
        // A label that is not found gives a text such as "<missing lblTitle>", so the comparison
        // fails with the name in its message instead of reading through a null pointer.
        auto *l = w->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    };
    QCOMPARE(label("lblTitle"), title);
    // Three groups of digits and nothing after them: "Version 1.0.12" passes, "Version 1.0" does
    // not.
    QVERIFY2(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+\\.\\d+$")).match(label("lblVersion")).hasMatch(),
             qPrintable(label("lblVersion")));
    QCOMPARE(label("lblDescription"),
             QStringLiteral(" It is an Integrated solution for Pharmacy establishments. It re-engineers the inventory "
                            "activities thereby  reducing the human error."));
    QVERIFY(w->findChild<QLabel *>(QStringLiteral("picIcon")));

    auto button = [w](const char *name) {
        auto *b = w->findChild<QPushButton *>(QString::fromLatin1(name));
        return b ? b->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    };
    QCOMPARE(button("cmdOK"), QStringLiteral("OK"));
    QCOMPARE(button("cmdSysInfo"), QStringLiteral("&System Info..."));
}

void TestAbout::sysInfoUnavailable()
{
    // Set up before the first click, since the test reads what the button reported from its list.
    ui::ScriptedMessages msgs;
    // Shown free, the call returns while the box is open, and the test can go on to click its
    // button.
    ui::forms().show(QStringLiteral("frmAbout"), ui::ShowMode::Free);
    auto *w = ui::forms().formAs<shell::frmAbout>(QStringLiteral("frmAbout"));
    QVERIFY(w);
    auto *sysInfo = w->findChild<QPushButton *>(QStringLiteral("cmdSysInfo"));
    QVERIFY(sysInfo);

    // Each click says so again; the box stays open.
    for (int click = 1; click <= 2; ++click) {
        sysInfo->click();
        // The list grows by exactly one message a click: 1 after the first, 2 after the second. A
        // click that said nothing or spoke twice would fail here.
        QCOMPARE(msgs.shown.size(), click);
        const ui::ScriptedMessages::Shown &m = msgs.shown.last();
        QCOMPARE(m.text, QStringLiteral("System Information Is Unavailable At This Time"));
        // Either a message without a title or one with the application's title will do.
        QVERIFY(m.title.isEmpty() || m.title == ui::applicationTitle());
        QCOMPARE(m.icon, ui::Icon::None);
        QCOMPARE(m.buttons, ui::Buttons::Ok);
        QVERIFY(ui::forms().isLoaded(QStringLiteral("frmAbout")));
        QVERIFY(w->isVisible());
    }
}

void TestAbout::okUnloads()
{
    ui::forms().show(QStringLiteral("frmAbout"), ui::ShowMode::Free);
    auto *w = ui::forms().loaded(QStringLiteral("frmAbout"));
    QVERIFY(w);
    w->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    // The box is gone by the time the click returns, so the form is looked up by its name and w is
    // not used again.
    QVERIFY(!ui::forms().isLoaded(QStringLiteral("frmAbout")));
}

// Log-out closes every other window, owned or free; the about box stays
// open until its OK closes it.
void TestAbout::staysOpenAcrossALogOut()
{
    // A bare form under a name of its own plays the window that log-out has to close.
    ui::forms().registerForm(QStringLiteral("workwindow"), [] { return new ui::Form(QStringLiteral("workwindow")); });
    ui::forms().show(QStringLiteral("frmAbout"), ui::ShowMode::Free);
    ui::forms().show(QStringLiteral("workwindow"), ui::ShowMode::Free);
    // A QPointer turns null when its form is deleted, so a box wrongly closed by log-out fails the
    // check below instead of being read after its end.
    QPointer<ui::Form> about = ui::forms().loaded(QStringLiteral("frmAbout"));
    shell::Controller::instance().closeSession();
    // Checked first, because a log-out that closed nothing at all would also leave the about box
    // open.
    QVERIFY(!ui::forms().isLoaded(QStringLiteral("workwindow")));
    QVERIFY(ui::forms().isLoaded(QStringLiteral("frmAbout")));
    QVERIFY(about && about->isVisible());
    about->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    QVERIFY(!ui::forms().isLoaded(QStringLiteral("frmAbout")));
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
