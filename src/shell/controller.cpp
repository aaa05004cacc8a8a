#include "shell/controller.h"

#include <QCoreApplication>
#include <QTime>
#include <QTimer>

#include "data/db.h"
#include "platform/forms.h"
#include "report/reportpreview.h"
#include "shell/brelune.h"

namespace shell {

Controller &Controller::instance()
{
    static Controller *c = new Controller;
    return *c;
}

void Controller::requestLogout()
{
    if (m_logoutQueued || m_loggingOut)
        return;
    m_logoutQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_logoutQueued = false;
        logout();
    });
}

void Controller::logout()
{
    if (m_loggingOut)
        return;
    closeSession();
    // The log-in window reopens the connection when it loads; a database that
    // cannot be opened ends the program there.
    ui::Form *f = ui::forms().form(QStringLiteral("login"));
    if (!f || m_ending)
        return;
    ui::forms().show(f, ui::ShowMode::Modal);
}

void Controller::closeSession()
{
    m_loggingOut = true;
    // Every work window closes, owned or free, so the next user cannot use a
    // window opened under another user's rights; the about box stays open.
    ui::forms().unloadForLogOut();
    // The previews of reports run under that user close too.
    for (report::PreviewWindow *p : report::openPreviews())
        p->close();
    ui::forms().unload(QStringLiteral("brelune"));
    ui::forms().setMainWindow(nullptr);
    db::closeMainConnection();
    m_loggingOut = false;
}

void Controller::endProgram(int code)
{
    m_ending = true;
    if (m_end) {
        m_end(code);
        return;
    }
    // Leaves every event loop, nested modal ones included.
    QCoreApplication::exit(code);
}

void Controller::showMainWindow(const QString &userName)
{
    auto *main = ui::forms().formAs<brelune>(QStringLiteral("brelune"));
    if (!main)
        return;
    main->setUserLine(userName, QTime::currentTime());
    ui::forms().show(main, ui::ShowMode::Free);
}

} // namespace shell
