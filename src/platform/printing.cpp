#include "platform/printing.h"

#include "data/db.h"
#include "data/programfile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace printing {

namespace {
RecordedLaunches *g_recorder = nullptr;

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString privateFolderFault(const QString &folder, const QString &fault)
{
    return QStringLiteral("The folder %1, where the print file and the receipt are written, %2; nothing was written. "
                          "Please remove it: the program makes it again for this user alone.")
        .arg(QDir::toNativeSeparators(folder), fault);
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

QString privateFolder()
{
    // A name that another account took first (in a sticky folder such as
    // /tmp, where this account cannot remove it) is passed over for the
    // next: pharmacy-UID, then pharmacy-UID-1 and on.
    const QString first = QStringLiteral("pharmacy-%1").arg(qulonglong(::geteuid()));
    const QDir temp(QDir::tempPath());
    QString folder;
    for (int n = 0; n < 100; ++n) {
        folder = QDir::cleanPath(temp.absoluteFilePath(n == 0 ? first : QStringLiteral("%1-%2").arg(first).arg(n)));
        struct stat st;
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || st.st_uid == ::geteuid())
            break;
    }
    return folder;
}

bool preparePrivateFolder(QString *error)
{
    const QString folder = privateFolder();
    // The temporary folder is reached by the rule first, as a folder the
    // program makes a name of its own in, and the folder is made relative
    // to it: nothing is made through a folder that another account may write.
    const db::ReachedPath temp = db::reachPath(folder, QStringLiteral("print folder"), db::PathUse::Make,
                                               db::tempFolderWay());
    if (!temp.refusal.isEmpty())
        return fail(error, temp.refusal);
    if (!temp.reached())
        return fail(error, privateFolderFault(folder, QStringLiteral("cannot be made (%1)")
                                                          .arg(QString::fromLocal8Bit(std::strerror(temp.error)))));
    const int parent = temp.folder.get();
    const QByteArray name = temp.name;
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        return fail(error, privateFolderFault(folder, QStringLiteral("cannot be made (%1)").arg(systemError())));
    // Whatever stands under the name is looked at itself, never through a link.
    struct stat st;
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(error, privateFolderFault(folder, QStringLiteral("cannot be read (%1)").arg(systemError())));
    if (S_ISLNK(st.st_mode))
        return fail(error, privateFolderFault(folder, QStringLiteral("is a link")));
    if (!S_ISDIR(st.st_mode))
        return fail(error, privateFolderFault(folder, QStringLiteral("is not a folder")));
    if (st.st_uid != ::geteuid())
        return fail(error, privateFolderFault(folder, QStringLiteral("belongs to another user")));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return fail(error, privateFolderFault(folder, QStringLiteral("can be written by other users")));
    return true;
}

QString printFilePath() { return QDir(privateFolder()).filePath(QStringLiteral("dosprint.txt")); }

QString receiptFilePath() { return QDir(privateFolder()).filePath(QStringLiteral("recp.txt")); }

QString printProgramPath() { return QDir(db::applicationFolder()).filePath(QStringLiteral("prntyp")); }

namespace {
// Starts the opened program file detached (in a session of its own, its
// parent gone at once), without a shell, with the file as its one argument.
// It is run through its descriptor, so what runs is the file that was
// checked, whatever its name holds by now. A script (#!) is read by its
// interpreter through /dev/fd/N, so the descriptor is left open across the
// start, in the started program alone. false with *why when it could not be
// started.
bool startOpened(const db::ProgramFile &program, const QString &name, const QString &file, QString *why)
{
    // Everything the children need is made before they exist: between fork
    // and exec only async-signal-safe calls are made.
    QByteArray arg0 = QFile::encodeName(name);
    QByteArray arg1 = QFile::encodeName(file);
    char *const argv[] = {arg0.data(), arg1.data(), nullptr};
    const int fd = program.descriptor();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *why = systemError();
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t started = ::fork();
        if (started > 0)
            ::_exit(0);
        if (started == 0) {
            ::fcntl(fd, F_SETFD, 0);
            ::fexecve(fd, argv, environ);
        }
        // The program could not be started (or its process made): the
        // reason goes back through the pipe.
        const int code = errno;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(report[1]);
    if (child < 0) {
        *why = systemError();
        ::close(report[0]);
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes unread when the program started (close-on-exec).
    int code = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &code, sizeof code);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == ssize_t(sizeof code)) {
        *why = QString::fromLocal8Bit(std::strerror(code));
        return false;
    }
    return true;
}
} // namespace

bool startPrintProgram(const QString &file, QString *error)
{
    const QString program = printProgramPath();
    const QString shown = QDir::toNativeSeparators(program);
    if (!QFileInfo(file).isFile())
        return fail(error, QStringLiteral("The print file %1 is missing.").arg(QDir::toNativeSeparators(file)));
    const db::ProgramFile opened(program, QStringLiteral("print program"));
    if (!opened.isOpen() && !opened.isMissing())
        return fail(error, opened.refusal());
    if (g_recorder) {
        g_recorder->launches.append({program, {file}});
        return true;
    }
    if (opened.isMissing())
        return fail(error, QStringLiteral("The print program %1 could not be started: it does not exist.").arg(shown));
    QString why;
    if (startOpened(opened, program, file, &why))
        return true;
    return fail(error, QStringLiteral("The print program %1 could not be started (%2).").arg(shown, why));
}

bool openInTextEditor(const QString &file)
{
    if (g_recorder) {
        g_recorder->launches.append({QStringLiteral("text editor"), {file}});
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool replaceFile(const QString &path, const QString &what, const std::function<bool(QIODevice &)> &write,
                 QString *error)
{
    const QFileInfo fi(path);
    const QString target = QDir::cleanPath(fi.absoluteFilePath());
    if (QDir::cleanPath(fi.absolutePath()) == privateFolder() && !preparePrivateFolder(error))
        return false;
    const auto cannot = [&](const QString &why) {
        return fail(error, QStringLiteral("Cannot write the file %1: %2").arg(QDir::toNativeSeparators(target), why));
    };
    // Reached by the rule for every file: its folder is one no other
    // account may write, open, and the file is made and renamed there.
    const db::ReachedPath reached = db::reachPath(target, what, db::PathUse::Replace, db::otherFolderWay());
    if (!reached.refusal.isEmpty())
        return fail(error, reached.refusal);
    if (!reached.reached())
        return cannot(QString::fromLocal8Bit(std::strerror(reached.error)));
    if (reached.exists && S_ISDIR(reached.st.st_mode))
        return cannot(QStringLiteral("it is a folder"));
    const int folder = reached.folder.get();
    // A new file of a name no one can have chosen (created exclusively,
    // without following a link, readable by the user alone), then renamed
    // over the old name.
    QByteArray partial;
    const int fd = db::makeNewFile(folder, reached.name + '.', &partial);
    if (fd < 0)
        return cannot(systemError());
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlinkat(folder, partial.constData(), 0);
        return cannot(out.errorString());
    }
    const bool written = write(out) && out.flush();
    const QString why = out.error() != QFileDevice::NoError ? out.errorString() : QStringLiteral("it could not be written");
    out.close();
    if (!written || out.error() != QFileDevice::NoError) {
        ::unlinkat(folder, partial.constData(), 0);
        return cannot(why);
    }
    if (::renameat(folder, partial.constData(), folder, reached.name.constData()) != 0) {
        const QString failed = systemError();
        ::unlinkat(folder, partial.constData(), 0);
        return cannot(failed);
    }
    return true;
}

bool writeTextFile(const QString &path, const QString &text, QString *error)
{
    const QByteArray bytes = text.toUtf8();
    return replaceFile(path, QStringLiteral("file"), [&bytes](QIODevice &out) { return out.write(bytes) == bytes.size(); },
                       error);
}

RecordedLaunches::RecordedLaunches() { g_recorder = this; }

RecordedLaunches::~RecordedLaunches()
{
    if (g_recorder == this)
        g_recorder = nullptr;
}

} // namespace printing
