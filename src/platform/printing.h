#pragma once
// Text-mode printing of documents and the text receipt: the print file and
// the print program `prntyp` of the application folder, the receipt file and
// the desktop's text editor. The launchers can be replaced by tests.
//
// The print file and the receipt live in a folder of the user's own under the
// temporary folder, which no one else can write: another account can neither
// plant a link there that would make the user overwrite one of their own
// files, nor read a customer's receipt.

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>

namespace printing {

// The user's own folder for the print file and the receipt:
// "pharmacy-<user id>" in the temporary folder; when another account has
// that name (made first there), "pharmacy-<user id>-1" and on, the first
// that is the user's or free.
QString privateFolder();
// Makes the private folder (readable and writable by the user alone) when it
// is missing, and checks that it is the user's own: a folder, not a link,
// owned by the user and writable by no one else. false with *error otherwise.
bool preparePrivateFolder(QString *error = nullptr);

// dosprint.txt in the user's private folder.
QString printFilePath();
// recp.txt in the user's private folder.
QString receiptFilePath();
// The print program of the application folder.
QString printProgramPath();

// Starts the print program detached, without a shell, with the file as its
// one argument. The print program is used only when it and its folders are
// safe (db::ProgramFile), and what runs is the very file that was checked.
// false with *error when the file is missing, the print program is missing or
// refused, or it could not be started.
bool startPrintProgram(const QString &file, QString *error = nullptr);
// Opens a text file in the desktop's text editor.
bool openInTextEditor(const QString &file);

// Writes text into a file (replacing it), in UTF-8, readable by the user
// alone. The file's folder is reached by the rule for every file
// (db::reachPath): one that another account may write is refused by name.
// The text goes into a new file beside it, made without following a link,
// that is then renamed over the old name: whatever stands under the name, a
// link included, is replaced and never written through. In the private
// folder, the folder is made and checked first (preparePrivateFolder).
bool writeTextFile(const QString &path, const QString &text, QString *error = nullptr);

// Writes a file (replacing it) as writeTextFile does, whatever it holds:
// write puts the content into the new file beside the name (false when it
// could not); `what` names the file in a refusal of its folder ("PDF
// file"). false with *error naming the file or the folder refused.
bool replaceFile(const QString &path, const QString &what, const std::function<bool(QIODevice &)> &write,
                 QString *error = nullptr);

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
