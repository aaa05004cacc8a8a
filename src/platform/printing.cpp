#include "platform/printing.h"

#include "data/db.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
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
    return QDir::cleanPath(
        QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("pharmacy-%1").arg(qulonglong(::geteuid()))));
}

bool preparePrivateFolder(QString *error)
{
    const QString folder = privateFolder();
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(error, privateFolderFault(folder, QStringLiteral("cannot be made (%1)").arg(systemError())));
    // Whatever stands under the name is looked at itself, never through a link.
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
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

QString programFileRefusal(const QString &path, const QString &what) { return db::untrustedFileRefusal(path, what); }

bool startPrintProgram(const QString &file, QString *error)
{
    const QString program = printProgramPath();
    if (!QFileInfo(file).isFile())
        return fail(error, QStringLiteral("The print file %1 is missing.").arg(QDir::toNativeSeparators(file)));
    if (const QString refusal = programFileRefusal(program, QStringLiteral("print program")); !refusal.isEmpty())
        return fail(error, refusal);
    if (g_recorder) {
        g_recorder->launches.append({program, {file}});
        return true;
    }
    // No shell: the file name reaches the program as one argument, whatever it holds.
    if (QProcess::startDetached(program, {file}))
        return true;
    return fail(error,
                QStringLiteral("The print program %1 could not be started.").arg(QDir::toNativeSeparators(program)));
}

bool openInTextEditor(const QString &file)
{
    if (g_recorder) {
        g_recorder->launches.append({QStringLiteral("text editor"), {file}});
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool writeTextFile(const QString &path, const QString &text, QString *error)
{
    const QFileInfo fi(path);
    const QString target = QDir::cleanPath(fi.absoluteFilePath());
    if (QDir::cleanPath(fi.absolutePath()) == privateFolder() && !preparePrivateFolder(error))
        return false;
    const auto cannot = [&](const QString &why) {
        return fail(error, QStringLiteral("Cannot write the file %1: %2").arg(QDir::toNativeSeparators(target), why));
    };
    // A new file of a name no one can have chosen (created exclusively,
    // readable by the user alone), then renamed over the old name.
    QByteArray partial = QFile::encodeName(target + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(partial.data());
    if (fd < 0)
        return cannot(systemError());
    const QByteArray bytes = text.toUtf8();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString why = systemError();
            ::close(fd);
            ::unlink(partial.constData());
            return cannot(why);
        }
        written += n;
    }
    if (::close(fd) != 0 || ::rename(partial.constData(), QFile::encodeName(target).constData()) != 0) {
        const QString why = systemError();
        ::unlink(partial.constData());
        return cannot(why);
    }
    return true;
}

RecordedLaunches::RecordedLaunches() { g_recorder = this; }

RecordedLaunches::~RecordedLaunches()
{
    if (g_recorder == this)
        g_recorder = nullptr;
}

} // namespace printing
