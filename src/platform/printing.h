#pragma once
// Text-mode printing of documents and the text receipt: the print file and
// the print program `prntyp` of the application folder, the receipt file and
// the desktop's text editor. The launchers can be replaced by tests.

#include <QString>
#include <QStringList>
#include <functional>

namespace printing {

// dosprint.txt in the workstation's temporary folder.
QString printFilePath();
// recp.txt in the workstation's temporary folder.
QString receiptFilePath();
// The print program of the application folder.
QString printProgramPath();

// Starts the print program detached, without a shell, with the file as its
// one argument. false when it could not be started (or the file is missing).
bool startPrintProgram(const QString &file);
// Opens a text file in the desktop's text editor.
bool openInTextEditor(const QString &file);

// Writes text into a file (replacing it), in UTF-8 with the workstation's line ends.
bool writeTextFile(const QString &path, const QString &text, QString *error = nullptr);

// Tests: a launcher that records its calls instead of starting anything.
// While it exists, startPrintProgram and openInTextEditor only record
// (program, arguments) and report success.
class RecordedLaunches {
public:
    struct Launch {
        QString program;
        QStringList arguments;
    };
    RecordedLaunches();
    ~RecordedLaunches();
    QList<Launch> launches;
    RecordedLaunches(const RecordedLaunches &) = delete;
    RecordedLaunches &operator=(const RecordedLaunches &) = delete;
};

} // namespace printing
