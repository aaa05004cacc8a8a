#pragma once
// Helpers of the shell's tests: small stand-in windows registered under the
// names the main window opens, which record how they were shown, and a way
// to log a user in and out without the nested log-in loop.

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QShowEvent>
#include <QString>
#include <QTest>
#include <QTimer>

#include "data/db.h"
#include "platform/forms.h"
#include "platform/session.h"
#include "shell/brelune.h"
#include "shell/controller.h"
#include "shell/register_shell.h"

namespace shellkit {

struct Opened {
    QString name;
    QString mode; // "modal", "owned" or "free"
};

inline QList<Opened> &openedLog()
{
    static QList<Opened> log;
    return log;
}

inline QHash<QString, int> &loadCount()
{
    static QHash<QString, int> counts;
    return counts;
}

inline QStringList &unloadLog()
{
    static QStringList log;
    return log;
}

inline QStringList openedNames()
{
    QStringList out;
    for (const Opened &o : openedLog())
        out << o.name;
    return out;
}

// A stand-in work window: records its loading, showing and closing. A modal
// one closes itself as soon as it is up, so the caller's nested loop returns.
class ProbeForm : public ui::Form {
public:
    explicit ProbeForm(const QString &name, bool placeOverAlerts = false) : ui::Form(name)
    {
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("Combo1_1"));
        box->setEditable(true);
        // The purchase-return window's own handler; filling from outside must not raise it.
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [this](int) { ++comboSignals; });
        resize(200, 120);
        setPlaceOverAlerts(placeOverAlerts);
    }
    void formLoad() override { ++loadCount()[formName()]; }
    void formUnload() override { unloadLog() << formName(); }
    int comboSignals = 0;

protected:
    void showEvent(QShowEvent *e) override
    {
        ui::Form::showEvent(e);
        QString mode = windowModality() == Qt::ApplicationModal ? QStringLiteral("modal")
                       : parentWidget()                          ? QStringLiteral("owned")
                                                                 : QStringLiteral("free");
        openedLog().append({formName(), mode});
        if (mode == QLatin1String("modal"))
            QTimer::singleShot(0, this, [this] { unload(); });
    }
};

// Every window name the main window opens or closes.
inline const QStringList &workWindowNames()
{
    static const QStringList names = {
        "product", "supplier", "customer", "ACNTINFO", "Backup", "Restore", "setup", "frmChangePassword",
        "frmAbout", "purchbill", "purchbill2", "purbill3", "allsales", "frmNewSalesReturn", "purchret",
        "frmMedicineOrder", "frmReorder", "frmExpiry", "Frmmoneyreceipt", "payments", "receipt", "Frmbank",
        "Frmpettyexp", "petty_expenses_delete_frm", "petty_expenses_frm", "graphs", "query", "FrmPurchaseReport",
        "FrmSalesReport", "frmSalesInvoiceDetails", "Reportform", "FrmStock", "Dailyreport"};
    return names;
}

inline void registerProbes()
{
    for (const QString &n : workWindowNames())
        ui::forms().registerForm(n, [n] { return new ProbeForm(n); });
}

inline void clearLogs()
{
    openedLog().clear();
    loadCount().clear();
    unloadLog().clear();
}

inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Shows a window and makes it the active one, so that its focus events fire;
// false when it does not become active.
inline bool activate(QWidget *w)
{
    w->show();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

// Calls to the end of the program, recorded instead of ending the test.
inline int &endCalls()
{
    static int n = 0;
    return n;
}

inline void installEndRecorder()
{
    shell::Controller::instance().setEndHandler([](int) { ++endCalls(); });
}

// Logs a user in as a successful LOGIN does and returns the shown main window.
inline shell::brelune *logIn(const QString &user)
{
    session::userName() = user;
    shell::Controller::instance().showMainWindow(user);
    return shell::mainWindow();
}

// Closes every window and the main window, then reopens the connection on the file.
inline void logOutQuietly(const QString &dbPath)
{
    shell::Controller::instance().closeSession();
    flushDeletes();
    db::openMainConnection(dbPath);
}

} // namespace shellkit
