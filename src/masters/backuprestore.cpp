#include "masters/backuprestore.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>

#include "masters/databasecopy.h"
#include "platform/guard.h"
#include "platform/messages.h"

namespace masters {

namespace {
const QString kTitle = QStringLiteral("Assitance-KELTO");

// Reports the user's first press, key or wheel turn on the folder list.
class UserTouchFilter : public QObject {
public:
    UserTouchFilter(std::function<void()> fn, QObject *parent) : QObject(parent), m_fn(std::move(fn)) {}

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        const QEvent::Type t = ev->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::KeyPress || t == QEvent::Wheel)
            m_fn();
        return QObject::eventFilter(obj, ev);
    }

private:
    std::function<void()> m_fn;
};

// The hourglass for the length of a copy.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

DatabaseCopyForm::DatabaseCopyForm(const QString &name, const QString &caption) : ui::Form(name)
{
    setWindowTitle(name);
    setPlaceOverAlerts(true);
    resize(ui::twips(6600), ui::twips(5200));

    auto *grid = new QGridLayout(this);
    m_label1 = new QLabel(QStringLiteral("Kelto Technologies advices you to take regular backup of Data. The regular "
                                         "backup helps in reducing the problems faced by the loss of data due to "
                                         "unavoidable reasons."),
                          this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setWordWrap(true);
    m_label2 = new QLabel(QStringLiteral("Please ensure you are on the Server. Please stop all the Clients using "
                                         "Kelto-Tarvela "),
                          this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setWordWrap(true);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QString());
    m_dir = new QTreeView(this);
    m_dir->setObjectName(QStringLiteral("Dir"));
    m_dir->setModel(m_model);
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_dir->hideColumn(c);
    m_dir->header()->hide();

    m_drv = new QComboBox(this);
    m_drv->setObjectName(QStringLiteral("Drv"));
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        // Only volumes that hold folders (a file mounted on its own is no drive).
        if (s.isValid() && QFileInfo(s.rootPath()).isDir())
            m_drv->addItem(s.rootPath());
    }

    m_cmd = new QPushButton(caption, this);
    m_cmd->setObjectName(QStringLiteral("cmd"));
    m_cmd->setAutoDefault(false);
    if (!caption.contains(QLatin1Char('&'))) {
        auto *alt = new QShortcut(QKeySequence(QStringLiteral("Alt+S")), this);
        connect(alt, &QShortcut::activated, this, [this] { cmdClick(); });
    }
    connect(m_cmd, &QPushButton::clicked, this, [this] { cmdClick(); });

    grid->addWidget(m_label1, 0, 0, 1, 2);
    grid->addWidget(m_label2, 1, 0, 1, 2);
    grid->addWidget(m_dir, 2, 0, 1, 2);
    grid->addWidget(m_drv, 3, 0, 1, 2);
    grid->addWidget(m_cmd, 4, 1, Qt::AlignRight);

    connect(m_dir->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                if (current.isValid())
                    m_folder = m_model->filePath(current);
            });
    // The folder list reads folders in the background and inserts them as they
    // come: until the user touches the list, the open folder is brought into
    // view again after each batch, so that the user sees where the copy goes.
    auto revealLater = [this] {
        if (m_revealPending)
            QTimer::singleShot(0, this, [this] { revealFolder(); });
    };
    connect(m_model, &QFileSystemModel::directoryLoaded, this, revealLater);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, revealLater);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, revealLater);
    auto *touched = new UserTouchFilter([this] { m_revealPending = false; }, this);
    m_dir->installEventFilter(touched);
    m_dir->viewport()->installEventFilter(touched);
    connect(m_drv, &QComboBox::currentTextChanged, this, [this](const QString &root) {
        if (!m_settingDrive)
            driveChanged(root);
    });

    // The lists start at the program's starting folder and its drive.
    setCurrentFolder(QDir::currentPath());
}

void DatabaseCopyForm::revealFolder()
{
    const QModelIndex idx = m_model->index(m_folder);
    if (m_revealPending && idx.isValid())
        m_dir->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

void DatabaseCopyForm::selectDriveOf(const QString &folder)
{
    const QString root = QStorageInfo(folder).rootPath();
    const int i = m_drv->findText(root);
    m_settingDrive = true;
    if (i >= 0)
        m_drv->setCurrentIndex(i);
    m_settingDrive = false;
}

void DatabaseCopyForm::setCurrentFolder(const QString &folder)
{
    m_folder = QDir(folder).absolutePath();
    // The folder list shows the folders of the folder's drive.
    const QModelIndex driveRoot = m_model->index(QStorageInfo(m_folder).rootPath());
    if (driveRoot.isValid())
        m_dir->setRootIndex(driveRoot);
    const QModelIndex idx = m_model->index(m_folder);
    m_revealPending = true;
    if (idx.isValid()) {
        m_dir->setCurrentIndex(idx);
        m_dir->scrollTo(idx);
        m_dir->expand(idx);
    }
    selectDriveOf(m_folder);
}

void DatabaseCopyForm::driveChanged(const QString &rootPath)
{
    const QStorageInfo drive(rootPath);
    if (!drive.isValid() || !drive.isReady() || !QFileInfo(rootPath).isDir()) {
        ui::msg(QStringLiteral("Device unavailable"), kTitle, ui::Icon::Critical);
        // Back to the drive of the folder the list has open.
        selectDriveOf(m_folder);
        return;
    }
    setCurrentFolder(rootPath);
}

void DatabaseCopyForm::cmdClick()
{
    if (m_cmd->isEnabled())
        run();
}

bool DatabaseCopyForm::confirmOnServer()
{
    if (ui::msg(QStringLiteral("Are you working on the Server?"), kTitle, ui::Icon::Information, ui::Buttons::YesNo)
        != ui::Answer::Yes) {
        ui::msg(QStringLiteral("Please excise this option on the Server"), kTitle, ui::Icon::Information);
        unload();
        return false;
    }
    if (ui::msg(QStringLiteral("Is any Client using Kelto-Tarvela?"), kTitle, ui::Icon::Information,
                ui::Buttons::YesNo)
        == ui::Answer::Yes) {
        ui::msg(QStringLiteral("Please stop all the Clients using Kelto-Tarvela"), kTitle, ui::Icon::Information);
        unload();
        return false;
    }
    return true;
}

Backup::Backup() : DatabaseCopyForm(QStringLiteral("Backup"), QStringLiteral("BACKUP")) {}

void Backup::run()
{
    if (!confirmOnServer())
        return;
    const bool done = ui::guarded(
        [this] {
            WaitCursor wait;
            DatabaseCopy::backup(currentFolder());
        },
        kTitle, ui::Icon::Critical);
    if (!done)
        return;
    ui::msg(QStringLiteral("Backup Process Done."), kTitle, ui::Icon::Information);
    unload();
}

Restore::Restore() : DatabaseCopyForm(QStringLiteral("Restore"), QStringLiteral("RE&STORE")) {}

void Restore::run()
{
    if (!confirmOnServer())
        return;
    DatabaseCopy::RestoreResult r = DatabaseCopy::RestoreResult::NoBackup;
    const bool done = ui::guarded(
        [&] {
            WaitCursor wait;
            r = DatabaseCopy::restore(currentFolder());
        },
        kTitle, ui::Icon::Critical);
    if (!done)
        return;
    if (r == DatabaseCopy::RestoreResult::NoBackup) {
        ui::msg(QStringLiteral("The Folder does not contain the Backup. Please verify"), kTitle,
                ui::Icon::Information);
        return;
    }
    ui::msg(QStringLiteral("Restore Process Done."), kTitle, ui::Icon::Information);
    unload();
}

} // namespace masters
