#pragma once
// The folders the programs make for their own files (the scratch folder in
// the temporary folder, the restore's copy beside the database, the print
// folder), made and removed only relative to the open descriptor of the
// folder that holds them, never by a path: a path's folders could be
// renamed and a link put in their place by another account between two
// calls, and a removal by name would then remove that account's choice of
// files. The folder that holds one is reached by the rule for every file
// (db::reachPath) first.

#include <QByteArray>
#include <QList>
#include <QString>
#include <sys/stat.h>

#include "data/descriptor.h"

namespace db {

// The names in the folder open as fd (the descriptor stays the caller's;
// an O_PATH one is not listed).
QList<QByteArray> namesIn(int fd);

// Removes what the folder open as fd holds, each name relative to its
// folder's descriptor: a link is removed, never followed; a folder is
// entered only as itself (O_NOFOLLOW) and only while it is the one looked
// at. True when it is empty now.
bool removeContentAt(int fd);

// Removes the folder `name` of the folder open as parentFd with what it
// holds, only while the name leads to the folder known by `known` (its
// device and inode): another folder or a link put under the name is left
// alone. True when it is gone.
bool removeFolderAt(int parentFd, const QByteArray &name, const struct stat &known);

// A folder made by mkdirat in the folder open as parentFd (parentPath
// names it), under prefix and six random letters, that the running account
// alone may enter (0700), and open as itself. It goes, with what it holds,
// when the object goes (remove()).
class MadeFolder {
public:
    MadeFolder(int parentFd, const QString &parentPath, const QByteArray &prefix);
    ~MadeFolder() { remove(); }
    MadeFolder(const MadeFolder &) = delete;
    MadeFolder &operator=(const MadeFolder &) = delete;

    bool isValid() const { return m_fd.get() >= 0; }
    int error() const { return m_error; }      // errno when it was not made
    int descriptor() const { return m_fd.get(); }
    int parentDescriptor() const { return m_parent.get(); }
    QByteArray name() const { return m_name; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;
    // Removes it with what it holds, relative to the descriptors (as long
    // as its name still leads to it); true when it is gone or was never made.
    bool remove();

private:
    Descriptor m_parent;
    Descriptor m_fd;
    QByteArray m_name;
    QString m_path;
    struct stat m_st = {};
    int m_error = 0;
};

} // namespace db
