#include "platform/printing.h"

#include "data/db.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

namespace printing {

namespace {
RecordedLaunches *g_recorder = nullptr;
}

QString printFilePath() { return QDir(QDir::tempPath()).filePath(QStringLiteral("dosprint.txt")); }

QString receiptFilePath() { return QDir(QDir::tempPath()).filePath(QStringLiteral("recp.txt")); }

QString printProgramPath() { return QDir(db::applicationFolder()).filePath(QStringLiteral("prntyp")); }

bool startPrintProgram(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return false;
    const QString program = printProgramPath();
    if (g_recorder) {
        g_recorder->launches.append({program, {file}});
        return true;
    }
    // No shell: the file name reaches the program as one argument, whatever it holds.
    return QProcess::startDetached(program, {file});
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
    QSaveFile f(path);
    const QByteArray bytes = text.toUtf8();
    if (f.open(QIODevice::WriteOnly | QIODevice::Text) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    if (error)
        *error = QStringLiteral("Cannot write the file %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
    return false;
}

RecordedLaunches::RecordedLaunches() { g_recorder = this; }

RecordedLaunches::~RecordedLaunches()
{
    if (g_recorder == this)
        g_recorder = nullptr;
}

} // namespace printing
