/*
 * Builds a small about window and supplies the version text it shows. The constructor creates the
 * widgets, layouts and button connections, but leaves the title and version labels empty. formLoad
 * fills those two labels and the window caption. From then on the buttons drive it: one unloads
 * the form, the other ends in a message box.
 */
#include "shell/about.h"

#include "platform/messages.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#ifndef PHARMA_VERSION
// Used when the build defines no version of its own. A replacement must also be a narrow string
// literal, since versionText() passes it to fromLatin1; this one gives "Version 1.0.0".
#define PHARMA_VERSION "1.0.0"
#endif

namespace shell {

QString versionText()
{
    // The build's version is "major.minor.revision".
    return QStringLiteral("Version ") + QString::fromLatin1(PHARMA_VERSION);
}

frmAbout::frmAbout() : ui::Form(QStringLiteral("frmAbout"))
{
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    // The icon may come only in small sizes; it is shown at 48 pixels.
    QPixmap picture = icon.pixmap(48, 48);
    // QIcon::pixmap may return less than the size asked for but does not enlarge, so a narrower
    // picture is scaled here: 32 by 32 becomes 48 by 48, and 32 by 16 becomes 48 by 24. A null
    // pixmap has nothing to scale.
    if (!picture.isNull() && picture.width() < 48)
        picture = picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picIcon->setPixmap(picture);
    picIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 6);
    lblTitle->setFont(titleFont);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    lblDescription = new QLabel(description(), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdOK->setAutoDefault(false);
    cmdSysInfo->setAutoDefault(false);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *grid = new QGridLayout;
    // The icon spans all three text rows in column 0, while column 1 takes the spare width, so the
    // description wraps there.
    grid->addWidget(picIcon, 0, 0, 3, 1);
    grid->addWidget(lblTitle, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(lblDescription, 2, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addLayout(buttons);
    // Constructed on the form, this becomes its layout; the parentless grid and bottom layouts get
    // their owner when added to it.
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(line);
    outer->addLayout(bottom);
    resize(ui::twips(5730), ui::twips(3550));

    // It shows nothing of a user's and needs no right: it stays open until
    // it is closed, also across a log-out.
    setStaysAcrossLogOut(true);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOKClick(); });
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { cmdSysInfoClick(); });
}

void frmAbout::formLoad()
{
    // The application title is read at load, not at construction, so a title set in between is
    // still shown.
    setWindowTitle(QStringLiteral("About ") + ui::applicationTitle());
    lblTitle->setText(ui::applicationTitle());
    lblVersion->setText(versionText());
}

void frmAbout::cmdOKClick() { unload(); }

void frmAbout::cmdSysInfoClick() { startSysInfo(); }

void frmAbout::startSysInfo()
{
    // The application's title is the message's title.
    ui::msg(msgSysInfoUnavailable(), QString(), ui::Icon::None, ui::Buttons::Ok);
}

} // namespace shell
