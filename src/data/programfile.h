#pragma once
// The files the program takes orders from: its print program `prntyp`, its
// report files and pharmacy.ini. Whoever can change one of them, or rename
// another file into its place, can make the program run or read what they
// like, so each is used only when it and every folder above it are safe, and
// it is used as it was opened when it was checked:
//
//  - the file and every folder above it, up to /, belong to root or to the
//    user running the program, and neither their group nor others may write
//    them; a folder others may write passes only when it belongs to root and
//    has its sticky bit (as /tmp): no other account can then rename or
//    remove what is in it. A group that is its owner's alone (the owner's
//    primary group, listing no other member, no other account's primary
//    group: an account's own group, as useradd makes it) is not others, as
//    Debian's OpenSSH allows: such a group may write them;
//  - the folders are walked down from / one at a time, each opened without
//    following a link and checked as opened, and the file is opened in the
//    last of them without following a link, checked as opened (a plain
//    file), and then read or run through that same descriptor: a name
//    swapped after the check changes nothing.
//
// The folder that holds the file may be reached through links (an install
// folder that is a link to another); the folders checked are the real ones.

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/stat.h>

#include "data/descriptor.h"

namespace db {

// A folder met on a walk from / (walkFolders): its path as walked and what
// it is, as opened.
struct WalkedFolder {
    QString path;
    struct stat st;
};

// Called for each folder of a walk with the entry below it on the way (the
// next folder, or a link; nullptr when there is none) and whether it is the
// walk's last folder: empty when the walk may go on, else the refusal that
// stops it.
using FolderCheck = std::function<QString(const WalkedFolder &folder, const struct stat *below, bool last)>;

// Where a walk ended.
struct FolderWalk {
    Descriptor folder;  // the last folder, open (O_PATH), when the walk got there
    QString path;       // the folder walked to, or the name where it stopped
    struct stat st = {}; // the last folder as opened
    int error = 0;      // errno where a name on the way could not be opened or looked at
    QString refusal;    // check's refusal
    bool done() const { return folder.get() >= 0; }
};

// Walks from / down to folder (an absolute path), one name at a time: each
// folder opened without following a link and checked as opened, so that
// what is checked is what the walk goes on from. A link met on the way is
// followed only once check has passed the folder that holds it (that
// folder decides who may change the link), and what it names is walked in
// its turn (at most 40 links: ELOOP). A name that turns out to be another
// file than the one looked at stops the walk with ELOOP.
FolderWalk walkFolders(const QString &folder, const FolderCheck &check);

// The account's name, or its number when it has none.
QString accountName(uid_t uid);
// Root or the running account.
bool trustedOwner(uid_t uid);
// Whether accounts other than the owner may write what st describes:
// everyone, or a group that is not the owner's alone.
bool othersMayWrite(const struct stat &st);

class ProgramFile {
public:
    // Opens and checks the file at path; `what` names it in the messages
    // ("print program", "report file", "settings file").
    ProgramFile(const QString &path, const QString &what);
    ~ProgramFile();
    ProgramFile(const ProgramFile &) = delete;
    ProgramFile &operator=(const ProgramFile &) = delete;

    // Opened and safe to use.
    bool isOpen() const { return m_fd >= 0; }
    // Nothing stands under the name (or a folder above it is missing), and
    // the folders that are there are safe.
    bool isMissing() const { return m_missing; }
    // Why the file is not used (empty when it is open or missing): a message
    // that names the file or the folder at fault and what to do.
    QString refusal() const { return m_refusal; }
    // The open descriptor (close-on-exec), -1 when not open.
    int descriptor() const { return m_fd; }
    // The file's whole content, read from the descriptor; false with *error
    // when it cannot be read.
    bool readAll(QByteArray *bytes, QString *error = nullptr) const;

private:
    int m_fd = -1;
    bool m_missing = false;
    QString m_refusal;
};

// Tests: called with the file's path once it has been opened and checked,
// before it is read or run (an empty function removes the hook).
void setProgramFileOpenedHook(std::function<void(const QString &path)> hook);

} // namespace db
