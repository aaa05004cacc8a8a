#include "masters/backuprestore.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStorageInfo>
#include <QTreeView>
#include <optional>

#include "masters/databasecopy.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/waitcursor.h"

namespace masters {

namespace {
const QString kTitle = QStringLiteral("Assitance-KELTO");

// The folder list's items: the folder's path, and whether its own folders
// were read (a folder is read when it is opened, never before).
const int kPathRole = Qt::UserRole + 1;
const int kReadRole = Qt::UserRole + 2;

QStandardItem *newFolderItem(const QString &name, const QString &path)
{
    auto *item = new QStandardItem(name);
    item->setEditable(false);
    item->setData(path, kPathRole);
    item->setData(false, kReadRole);
    item->appendRow(new QStandardItem); // stands for the folders it may hold until it is read
    return item;
}

QStandardItem *childNamed(QStandardItem *parent, const QString &name)
{
    for (int r = 0; r < parent->rowCount(); ++r)
        if (QStandardItem *c = parent->child(r); c && c->text() == name)
            return c;
    return nullptr;
}

// The names on the way from root to folder; nullopt when folder is not under root.
std::optional<QStringList> pathParts(const QString &root, const QString &folder)
{
    if (root.isEmpty())
        return std::nullopt;
    const QString rel = QDir(root).relativeFilePath(QDir(folder).absolutePath());
    if (rel == QLatin1String("..") || rel.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(rel))
        return std::nullopt;
    QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

StorageRootOverride *g_storageRoots = nullptr;

// The root of the storage (the drive) that holds folder.
QString storageRootOf(const QString &folder)
{
    return g_storageRoots ? g_storageRoots->rootOf(folder) : QStorageInfo(folder).rootPath();
}

// The folder the list starts from: the root of the folder's drive, or the
// file system's root when that is not on the folder's way. (Inside a chroot
// the drive's root may be a mount point elsewhere, or none at all.)
QString listRootOf(const QString &folder)
{
    const QString storageRoot = storageRootOf(folder);
    if (!storageRoot.isEmpty()) {
        const QString root = QDir(storageRoot).absolutePath();
        if (pathParts(root, folder))
            return root;
    }
    return QDir::rootPath();
}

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

    m_model = new QStandardItemModel(this);
    m_dir = new QTreeView(this);
    m_dir->setObjectName(QStringLiteral("Dir"));
    m_dir->setModel(m_model);
    m_dir->header()->hide();
    connect(m_dir, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { readFolders(m_model->itemFromIndex(index)); });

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
                    m_folder = current.data(kPathRole).toString();
            });
    connect(m_drv, &QComboBox::currentTextChanged, this, [this](const QString &root) {
        if (!m_settingDrive)
            driveChanged(root);
    });

    // The lists start at the program's starting folder and its drive.
    setCurrentFolder(QDir::currentPath());
}

// Reads the folders of a folder (names only, never the files or anything
// inside them: a folder of thousands of entries, such as the system's process
// folder, lists at once).
void DatabaseCopyForm::readFolders(QStandardItem *parent)
{
    if (!parent || parent->data(kReadRole).toBool())
        return;
    parent->setData(true, kReadRole);
    parent->removeRows(0, parent->rowCount());
    appendFolders(parent, parent->data(kPathRole).toString());
}

void DatabaseCopyForm::appendFolders(QStandardItem *parent, const QString &path)
{
    const QDir dir(path);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QList<QStandardItem *> items;
    items.reserve(names.size());
    for (const QString &name : names)
        items << newFolderItem(name, dir.absoluteFilePath(name));
    if (!items.isEmpty())
        parent->appendRows(items);
}

QStringList DatabaseCopyForm::listedFolders(const QString &folder) const
{
    QStringList out;
    const std::optional<QStringList> parts = pathParts(m_rootPath, folder);
    QStandardItem *item = m_model->invisibleRootItem();
    for (const QString &part : parts.value_or(QStringList()))
        if (item)
            item = childNamed(item, part);
    if (!parts || !item)
        return out;
    for (int r = 0; r < item->rowCount(); ++r)
        if (item->child(r) && !item->child(r)->text().isEmpty())
            out << item->child(r)->text();
    return out;
}

void DatabaseCopyForm::selectDriveOf(const QString &folder)
{
    const int i = m_drv->findText(storageRootOf(folder));
    m_settingDrive = true;
    if (i >= 0)
        m_drv->setCurrentIndex(i);
    m_settingDrive = false;
}

void DatabaseCopyForm::setCurrentFolder(const QString &folder)
{
    m_folder = QDir(folder).absolutePath();
    // The folder list shows the folders of the folder's drive.
    const QString root = listRootOf(m_folder);
    if (root != m_rootPath || m_model->rowCount() == 0) {
        m_model->clear();
        m_rootPath = root;
        appendFolders(m_model->invisibleRootItem(), m_rootPath);
    }
    // Each folder on the way from the drive to it is opened.
    QStandardItem *item = m_model->invisibleRootItem();
    for (const QString &part : pathParts(m_rootPath, m_folder).value_or(QStringList())) {
        QStandardItem *next = childNamed(item, part);
        if (!next)
            break;
        item = next;
        readFolders(item);
        m_dir->expand(item->index());
    }
    if (item != m_model->invisibleRootItem()) {
        const QString keep = m_folder;
        m_dir->setCurrentIndex(item->index());
        m_folder = keep; // a folder the list could not reach stays the one named
        m_dir->scrollTo(item->index(), QAbstractItemView::PositionAtCenter);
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

StorageRootOverride::StorageRootOverride(std::function<QString(const QString &)> f) : rootOf(std::move(f))
{
    g_storageRoots = this;
}

StorageRootOverride::~StorageRootOverride()
{
    if (g_storageRoots == this)
        g_storageRoots = nullptr;
}

Backup::Backup() : DatabaseCopyForm(QStringLiteral("Backup"), QStringLiteral("BACKUP")) {}

void Backup::run()
{
    if (!confirmOnServer())
        return;
    const bool done = ui::guarded(
        [this] {
            ui::WaitCursor wait;
            DatabaseCopy::backup(currentFolder());
        },
        kTitle, ui::Icon::Critical);
    if (!done)
        return;
    ui::msg(QStringLiteral("Backup Process Done."), kTitle, ui::Icon::Information);
    unload();
}

namespace {
QString restoreStepText(DatabaseCopy::RestoreStep step)
{
    switch (step) {
    case DatabaseCopy::RestoreStep::Copying:
        return QStringLiteral("Copying the Backup...");
    case DatabaseCopy::RestoreStep::CheckingDefinitions:
        return QStringLiteral("Checking the Backup's tables...");
    case DatabaseCopy::RestoreStep::CheckingData:
        return QStringLiteral("Checking the Backup's data...");
    case DatabaseCopy::RestoreStep::PuttingInPlace:
        break;
    }
    return QStringLiteral("Putting the Backup in place...");
}

// Shows the window's progress dialog for the life of the object.
class ShownProgress {
public:
    explicit ShownProgress(QProgressDialog *dialog) : m_dialog(dialog)
    {
        m_dialog->setValue(0);
        m_dialog->setLabelText(restoreStepText(DatabaseCopy::RestoreStep::Copying));
        m_dialog->show();
        QCoreApplication::processEvents();
    }
    ~ShownProgress()
    {
        m_dialog->reset();
        m_dialog->hide();
    }
    // The restore's progress, shown as it comes (the dialog's setValue lets
    // the screen draw it; the dialog keeps every other window from input).
    // A figure told again (a long step) lets the screen draw all the same,
    // and the step's seconds go on beside it while the figure stands (the
    // server sorting a large index tells no figure for seconds).
    DatabaseCopy::RestoreProgress feed()
    {
        return [this](DatabaseCopy::RestoreStep step, int permille) {
            if (!m_stepTaken.isValid() || step != m_step) {
                m_step = step;
                m_stepTaken.start();
            }
            QString text = restoreStepText(step);
            if (const qint64 seconds = m_stepTaken.elapsed() / 1000; seconds > 0)
                text += QStringLiteral(" %1 s").arg(seconds);
            if (m_dialog->labelText() != text)
                m_dialog->setLabelText(text);
            if (m_dialog->value() != permille)
                m_dialog->setValue(permille);
            else
                QCoreApplication::processEvents();
        };
    }
    ShownProgress(const ShownProgress &) = delete;
    ShownProgress &operator=(const ShownProgress &) = delete;

private:
    QProgressDialog *m_dialog;
    DatabaseCopy::RestoreStep m_step = DatabaseCopy::RestoreStep::Copying;
    QElapsedTimer m_stepTaken; // since the step began
};
} // namespace

Restore::Restore() : DatabaseCopyForm(QStringLiteral("Restore"), QStringLiteral("RE&STORE"))
{
    m_progress = new QProgressDialog(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setWindowTitle(kTitle);
    m_progress->setWindowModality(Qt::ApplicationModal);
    m_progress->setCancelButton(nullptr);
    m_progress->setRange(0, 1000);
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->installEventFilter(this);
    // Not shown until a restore runs (a new dialog would show itself after a while).
    m_progress->reset();
    m_progress->hide();
}

// While the restore runs its dialog stays: closing it would free the other
// windows while the database is being replaced.
bool Restore::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_progress) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return DatabaseCopyForm::eventFilter(watched, event);
}

void Restore::run()
{
    if (!confirmOnServer())
        return;
    DatabaseCopy::RestoreResult r = DatabaseCopy::RestoreResult::NoBackup;
    QStringList rightsDropped;
    QString readable;
    const bool done = ui::guarded(
        [&] {
            ui::WaitCursor wait;
            ShownProgress shown(m_progress);
            r = DatabaseCopy::restore(currentFolder(), shown.feed(), &rightsDropped, &readable);
        },
        kTitle, ui::Icon::Critical);
    if (!done)
        return;
    if (r == DatabaseCopy::RestoreResult::NoBackup) {
        ui::msg(QStringLiteral("The Folder does not contain the Backup. Please verify"), kTitle,
                ui::Icon::Information);
        return;
    }
    QString text = QStringLiteral("Restore Process Done.");
    // A Backup on a server holds no rights: those given on the tables
    // before are named, for the server's administrator to give again.
    if (!rightsDropped.isEmpty())
        text += QStringLiteral("\n\nThe Backup holds no rights, and these rights given on the system's tables are "
                               "gone with the tables it replaced. Please have the server's administrator give them "
                               "again:\n\n%1;")
                    .arg(rightsDropped.join(QStringLiteral(";\n")));
    // A Backup that other accounts may read is said so, once.
    if (!readable.isEmpty())
        text += QStringLiteral("\n\n") + readable;
    ui::msg(text, kTitle, ui::Icon::Information);
    unload();
}

} // namespace masters
