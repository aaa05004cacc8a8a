#pragma once
// The about box: the application's title, version and description, and the
// System Info button.

#include "platform/forms.h"

class QLabel;
class QPushButton;

namespace shell {

// "Version " and the major, minor and revision numbers of this build.
QString versionText();

class frmAbout : public ui::Form {
    Q_OBJECT
public:
    frmAbout();

    void formLoad() override;

    void cmdOKClick();
    void cmdSysInfoClick();
    // There is no system-information program to start on this platform; the
    // box says so and starts nothing.
    void startSysInfo();

    static QString msgSysInfoUnavailable() { return QStringLiteral("System Information Is Unavailable At This Time"); }
    static QString description()
    {
        return QStringLiteral(" It is an Integrated solution for Pharmacy establishments. It re-engineers the "
                              "inventory activities thereby  reducing the human error.");
    }

    QLabel *picIcon = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDescription = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;
};

} // namespace shell
