// pharma-checkbooks [SETTING]
//
// Checks the books of a pharmacy database: a file's path, or the program's
// connection setting of a database on a server ("postgresql:host=...
// dbname=..."); default pharmadb.db in the current folder. It checks the
// file's integrity, document numbers used twice,
// half-written documents, each purchase line's issues, return and stock
// against the sales, sales returns and purchase returns that point to it,
// each document's total against its lines, each invoice line's amount
// (there, and against its rate, quantity and VAT), receipts and payments
// against the invoices and bills they name (and their customers and
// suppliers), sales returns against the invoices they name (on the header
// and the lines alike), their customers and what those invoices sold and charged,
// purchase returns against their bills' suppliers (on the header and the
// lines alike), the documents' dates (a line's by its header), and the
// running totals of customers and suppliers against their documents. Prints each disagreement
// on a line of its own and a last line with the number of documents read and
// of disagreements. Exit status 0 when the books agree, 1 when they do not,
// 2 when the database cannot be opened or read (a file of it refused, said
// once on the error output) or is at another schema version than this
// program's (an earlier one is brought up to date by opening it in the
// program). A database file that other accounts may read
// is said so once on the error output, with the command that makes it the
// account's alone.
//
// The check only reads; it can run while the counters are working. On a
// file it reads a copy of the file taken a few megabytes at a time (in the
// temporary folder: room for one more copy of the file is needed), so that
// a counter's save waits for it for one such step at most (for the whole
// copy, about a second on ten years, when saves keep making it start again).
// A temporary folder that another account may write (or that is reached
// through one) is refused before anything is made there: the check says so
// once on its error output, naming the folder and the ways on, and reads
// the file itself, a part at a time.
//
// On a terminal it shows on its error output where it stands, on one line
// written over: the share of the copy made, then each rule as it starts;
// the line is cleared before the report. Its error output going to a file
// or a pipe gets none of that.

#include <QCoreApplication>
#include <QFile>

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

#include "data/databasefile.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/filelayer.h"
#include "data/schema.h"
#include "data/scratchfolder.h"
#include "reports/bookscheck.h"

int main(int argc, char **argv)
{
    // Every connection to a database file runs on the program's file layer.
    db::filelayer::install();
    QCoreApplication app(argc, argv);
    // A check killed while it copied or read left its scratch folder.
    db::removeScratchLeftovers();
    const QStringList args = app.arguments();
    if (args.size() > 2 || (args.size() == 2 && args[1].startsWith(QLatin1Char('-')))) {
        std::cerr << "usage: pharma-checkbooks [PATH | postgresql:host=... dbname=...]" << std::endl;
        return 2;
    }
    const QString path = args.size() == 2 ? args[1] : QStringLiteral("pharmadb.db");
    // Whatever stands under the name (a link, a named pipe) is the
    // opening's to refuse by name.
    struct stat st;
    if (!db::isServerSetting(path) && ::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        std::cerr << "pharma-checkbooks: no database file " << path.toStdString() << std::endl;
        return 2;
    }
    QSqlDatabase d;
    try {
        // A database on a server is read on a connection without the
        // workstations' scratch tables: the check writes nothing, and so
        // checks a database that takes no changes (read-only) as well.
        if (db::isServerSetting(path)) {
            db::setSettingGivenOn(QStringLiteral("pharma-checkbooks' command line"));
            d = db::openServerTaskConnection(QStringLiteral("checkbooks"), path, db::ServerTask::Workstation);
        } else {
            d = db::openConnection(QStringLiteral("checkbooks"), path);
        }
    } catch (const db::DbError &e) {
        std::cerr << "pharma-checkbooks: " << e.description().toStdString() << std::endl;
        return 2;
    }
    // A file that other accounts may read (not write) is checked; the
    // check says so once, with what makes it the account's alone.
    if (!db::isServerSetting(path))
        if (const QString note = db::readableByOthersNote(path); !note.isEmpty())
            std::cerr << "pharma-checkbooks: " << note.toStdString() << std::endl;
    // A database on a server is there whatever it holds: it must be one of ours.
    if (db::isServerSetting(path) && !db::holdsSystemTables(d)) {
        std::cerr << "pharma-checkbooks: no pharmacy database at " << path.toStdString() << std::endl;
        return 2;
    }
    // The check reads today's tables and columns: books at another schema
    // version are refused by what they are, not judged by what they lack.
    int version = 0;
    try {
        version = db::schemaVersion(d);
    } catch (const db::DbError &e) {
        std::cerr << "pharma-checkbooks: " << e.description().toStdString() << std::endl;
        return 2;
    }
    if (version != db::kSchemaVersion) {
        if (version > db::kSchemaVersion)
            std::cerr << "pharma-checkbooks: the books at " << path.toStdString()
                      << " were made by a newer version of the program (schema version " << version
                      << "; this check reads version " << db::kSchemaVersion
                      << "). Please check them with that program's pharma-checkbooks." << std::endl;
        else
            std::cerr << "pharma-checkbooks: the books at " << path.toStdString()
                      << " are at schema version " << version << " of an earlier program (this check reads version "
                      << db::kSchemaVersion
                      << "). Open them once in the program, which brings them up to date, then check them again."
                      << std::endl;
        return 2;
    }
    reports::BooksProgress progress;
    const bool terminal = isatty(STDERR_FILENO) == 1;
    if (terminal) {
        // "\r" and erase-to-end-of-line: each state over the one before.
        progress.copied = [last = -1](int percent) mutable {
            if (percent != last)
                std::cerr << "\r\033[Kcopying the file: " << percent << " %" << std::flush;
            last = percent;
        };
        progress.rule = [](const QString &rule, int place, int rules) {
            std::cerr << "\r\033[Kchecking (" << place << " of " << rules << "): " << rule.toStdString() << std::flush;
        };
    }
    const reports::BooksCheck check = reports::checkBooks(d, progress);
    if (terminal)
        std::cerr << "\r\033[K" << std::flush;
    // A temporary folder refused for the copy: said once, before the report.
    if (!check.readItself.isEmpty())
        std::cerr << "pharma-checkbooks: " << check.readItself.toStdString() << std::endl;
    // A file of it refused: the database cannot be read.
    if (!check.unreadable.isEmpty()) {
        std::cerr << "pharma-checkbooks: " << check.unreadable.toStdString() << std::endl;
        return 2;
    }
    for (const QString &line : check.disagreements)
        std::cout << line.toStdString() << std::endl;
    std::cout << "books of " << path.toStdString() << ": documents " << check.documents << ", disagreements "
              << check.disagreements.size() << std::endl;
    return check.ok() ? 0 : 1;
}
