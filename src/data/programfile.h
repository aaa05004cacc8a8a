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

namespace db {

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
