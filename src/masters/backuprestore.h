#pragma once
// The two windows `Backup` and `Restore`: the user picks a folder (drive
// list and folder tree), confirms being on the server with no other
// workstation in use, and the database is copied to or from its backup in
// that folder (backpharma.db for a database file, backpharma.pgdump for a
// database on a server).

#include <QStringList>
#include <functional>

#include "platform/forms.h"

class QComboBox;
class QStandardItem;
class QStandardItemModel;
class QLabel;
class QProgressDialog;
class QPushButton;
class QTreeView;

namespace masters {

// Tests: while one exists, the folder lists take the root of a folder's
// storage (its drive) from rootOf instead of the machine's mounts.
class StorageRootOverride {
public:
    explicit StorageRootOverride(std::function<QString(const QString &folder)> rootOf);
    ~StorageRootOverride();
    std::function<QString(const QString &folder)> rootOf;
    StorageRootOverride(const StorageRootOverride &) = delete;
    StorageRootOverride &operator=(const StorageRootOverride &) = delete;
};

class DatabaseCopyForm : public ui::Form {
    Q_OBJECT
public:
    // The folder the folder list has open (where the backup is written or read).
    QString currentFolder() const { return m_folder; }
    void setCurrentFolder(const QString &folder);
    // The drive list's choice moved to the drive of that root path.
    void driveChanged(const QString &rootPath);

    QTreeView *dirList() const { return m_dir; }
    // The folders the list shows inside a folder it has read, in its order.
    QStringList listedFolders(const QString &folder) const;
    QComboBox *driveList() const { return m_drv; }
    QPushButton *command() const { return m_cmd; }
    // The command, as pressing the button runs it.
    void cmdClick();

protected:
    DatabaseCopyForm(const QString &name, const QString &caption);
    // Asks the two questions; false (and the window closed) when the user may not go on.
    bool confirmOnServer();
    virtual void run() = 0;

private:
    void selectDriveOf(const QString &folder);
    // Fills a folder's item with its folders, the first time it is opened.
    void readFolders(QStandardItem *parent);
    void appendFolders(QStandardItem *parent, const QString &path);

    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QTreeView *m_dir = nullptr;
    QStandardItemModel *m_model = nullptr;
    QString m_rootPath;
    QComboBox *m_drv = nullptr;
    QPushButton *m_cmd = nullptr;
    QString m_folder;
    bool m_settingDrive = false;
};

class Backup : public DatabaseCopyForm {
    Q_OBJECT
public:
    Backup();

protected:
    void run() override;
};

class Restore : public DatabaseCopyForm {
    Q_OBJECT
public:
    Restore();
    // The restore's progress (object name "progress"): shown, modal over the
    // whole program, while a restore runs, and hidden before its message.
    // It has no Cancel button and cannot be closed meanwhile.
    QProgressDialog *progressDialog() const { return m_progress; }

protected:
    void run() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QProgressDialog *m_progress = nullptr;
};

} // namespace masters
