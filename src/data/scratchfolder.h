#pragma once
// The folders in the system's temporary folder where the programs keep the
// files they make while they work (the copies a check reads), and their
// removal once the program that made one is gone.

#include <QString>
#include <memory>

#include "data/madefolder.h"

namespace db {

// A folder of the running program's own in the system's temporary folder,
// named pharmacy-scratch-PID-XXXXXX (PID the program's process id), that
// the running user alone may enter. The temporary folder is reached by the
// rule for every file (db::reachPath, as a folder the program makes a name
// of its own in) before anything is made there, and the folder is made and
// removed relative to its open descriptor (db::MadeFolder): in one that
// another account may write, nothing is made. The program holds a lock on
// it while the object lives; the folder goes with what it holds when the
// object goes. A program killed meanwhile leaves it behind:
// removeScratchLeftovers() takes it away at the next start.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // False when the folder could not be made (the temporary folder full or
    // not writable), or the temporary folder is one that another account
    // may write or is reached through one (refusal() names it, with the
    // ways on): then nothing was made.
    bool isValid() const { return m_dir && m_dir->isValid() && m_refusal.isEmpty(); }
    QString refusal() const { return m_refusal; }
    QString path() const { return isValid() ? m_dir->path() : QString(); }
    QString filePath(const QString &name) const { return isValid() ? m_dir->filePath(name) : QString(); }

private:
    std::unique_ptr<MadeFolder> m_dir;
    QString m_refusal;
};

// The start of every scratch folder's name.
inline constexpr const char *kScratchPrefix = "pharmacy-scratch-";

// Removes, with what they hold, the scratch folders of programs that are no
// longer running: those in the system's temporary folder whose names carry
// the process id of no running process, that belong to the running user and
// that no program holds; a link, another user's folder or one whose program
// runs is left alone. Only in a temporary folder that passes the rule for
// every file (reachPath), root's or the account's, that no other account may
// write or that is sticky (as /tmp): in one a group shares, nothing is
// removed. Each name is removed relative to its folder's descriptor, and
// nothing is followed through a link. And the lists of entries that an earlier version's
// server restore left there (pharma-restore-XXXXXX.list): the running user's
// own plain files. Called as the programs start; returns how many went.
// Never throws.
int removeScratchLeftovers();

} // namespace db
