// pharmadb-create [FOLDER | postgresql:SETTING]
//
// Makes a new, empty pharmacy database "pharmadb.db" in FOLDER (by default the
// database's folder: DatabaseFolder in pharmacy.ini beside this program, or
// the folder that holds this program): every table, index and view, the
// schema's version, the words of figtoword, the pharmacy's name and address,
// and the user "admin" with every right and the password typed by the person
// setting the pharmacy up.
//
// On a PostgreSQL server (a setting "postgresql:host=... dbname=... user=..."
// given in place of the folder, or engine=postgresql in pharmacy.ini) the same
// goes into a database that the administrator created and left empty: a
// database whose schema already holds the system's tables, or anything else
// (a table, view, sequence or function of another system), is refused and
// left as it is. No password is ever given: libpq reads the user's password
// or service file.
//
// The name, the address and the admin password are asked for on the terminal
// (the password twice, not shown); when standard input is not a terminal they
// are read from it, one a line, in that order.
//
// The password is stored as the log-in box lets it be typed (small letters,
// no apostrophe); the program says so when that changes what was typed.
//
// An existing database is never touched. The new database is built in a
// temporary file beside it and moved into place only once it is complete.

#include "data/databasefile.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/filelayer.h"
#include "data/password.h"
#include "data/programfile.h"
#include "data/schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <new>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QScopeGuard>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char *const kProgram = "pharmadb-create";

void complain(const QString &text)
{
    std::cerr << kProgram << ": " << text.toStdString() << std::endl;
}

// ----- reading the answers ---------------------------------------------

const char *const kPasswordChanged =
    "The log-in box types capital letters as small letters and no apostrophe: the admin password is stored "
    "that way (type it in small letters, without apostrophes).";
const char *const kPasswordUntypeable = "the admin password holds nothing that the log-in box can type";

struct Answers {
    QString name;
    QString address;
    QString password;
};

// One line of standard input without its line end; nullopt at end of input.
std::optional<QString> readLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

// The terminal settings to put back if the program is interrupted while the
// password is being typed without echo.
termios g_savedTerminal;
volatile std::sig_atomic_t g_echoOff = 0;

void restoreTerminalAndExit(int sig)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::optional<QString> ask(const char *prompt)
{
    std::cerr << prompt << std::flush;
    return readLine();
}

std::optional<QString> askHidden(const char *prompt)
{
    std::cerr << prompt << std::flush;
    termios hidden;
    const bool canHide = tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0;
    if (canHide) {
        hidden = g_savedTerminal;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        hidden.c_lflag |= ECHONL;
        g_echoOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    std::optional<QString> line = readLine();
    if (canHide) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
    }
    return line;
}

// The name and the address are kept as the program's boxes keep a text:
// no longer than a box takes.
bool tooLong(const QString &text) { return text.size() > db::kTextBoxLength; }
QString tooLongText(const char *what)
{
    return QStringLiteral("the pharmacy's %1 is longer than %2 characters").arg(QLatin1String(what)).arg(db::kTextBoxLength);
}
// The same as a sentence of its own.
std::string tooLongSentence(const char *what)
{
    const QString text = tooLongText(what);
    return (text.left(1).toUpper() + text.mid(1) + QLatin1Char('.')).toStdString();
}

// Asks on the terminal until every answer is acceptable; nullopt when the
// input ends (Ctrl+D).
std::optional<Answers> askOnTerminal()
{
    std::signal(SIGINT, restoreTerminalAndExit);
    std::signal(SIGTERM, restoreTerminalAndExit);
    std::signal(SIGHUP, restoreTerminalAndExit);

    Answers a;
    for (;;) {
        const auto name = ask("Pharmacy name: ");
        if (!name)
            return std::nullopt;
        a.name = name->trimmed();
        if (!a.name.isEmpty() && !tooLong(a.name))
            break;
        std::cerr << (a.name.isEmpty() ? std::string("The pharmacy's name cannot be empty.") : tooLongSentence("name"))
                  << std::endl;
    }
    for (;;) {
        const auto address = ask("Pharmacy address: ");
        if (!address)
            return std::nullopt;
        a.address = address->trimmed();
        if (!tooLong(a.address))
            break;
        std::cerr << tooLongSentence("address") << std::endl;
    }
    for (;;) {
        const auto first = askHidden("Password for the user admin: ");
        if (!first)
            return std::nullopt;
        if (first->trimmed().isEmpty()) {
            std::cerr << "The password cannot be empty." << std::endl;
            continue;
        }
        if (db::typeablePassword(*first).isEmpty()) {
            std::cerr << "The password cannot be typed in the log-in box (apostrophes only)." << std::endl;
            continue;
        }
        const auto second = askHidden("Type the password again: ");
        if (!second)
            return std::nullopt;
        if (first->trimmed() != second->trimmed()) {
            std::cerr << "The two passwords differ. Please type them again." << std::endl;
            continue;
        }
        a.password = db::typeablePassword(*first);
        if (a.password != first->trimmed())
            std::cerr << kPasswordChanged << std::endl;
        break;
    }
    return a;
}

// Reads the three lines from a pipe or file; refuses an empty name or
// password with a message.
std::optional<Answers> readFromInput()
{
    Answers a;
    a.name = readLine().value_or(QString()).trimmed();
    a.address = readLine().value_or(QString()).trimmed();
    a.password = readLine().value_or(QString());
    if (a.name.isEmpty()) {
        complain(QStringLiteral("the pharmacy's name is empty; nothing was created."));
        return std::nullopt;
    }
    for (const auto &[text, what] : {std::pair{a.name, "name"}, std::pair{a.address, "address"}}) {
        if (tooLong(text)) {
            complain(QStringLiteral("%1; nothing was created.").arg(tooLongText(what)));
            return std::nullopt;
        }
    }
    if (a.password.trimmed().isEmpty()) {
        complain(QStringLiteral("the admin password is empty; nothing was created."));
        return std::nullopt;
    }
    const QString typeable = db::typeablePassword(a.password);
    if (typeable.isEmpty()) {
        complain(QStringLiteral("%1; nothing was created.").arg(QString::fromLatin1(kPasswordUntypeable)));
        return std::nullopt;
    }
    if (typeable != a.password.trimmed())
        std::cerr << kPasswordChanged << std::endl;
    a.password = typeable;
    return a;
}

// ----- building the database -------------------------------------------

const char *const kConnectionName = "pharmadb-create";

// The schema, its reference rows, the pharmacy and the admin user.
void fill(QSqlDatabase &d, const Answers &a, const QString &passwordHash)
{
    db::createSchema(d);
    db::seedReferenceData(d);
    db::Transaction tx(d);
    db::exec(QStringLiteral("INSERT INTO tblPharmacy (fldName, fldAddress) VALUES (?, ?)"), {a.name, a.address}, d);
    db::exec(QStringLiteral("INSERT INTO tblUserAccess (fldUserName, fldPassword, Medicines, Suppliers, "
                            "Customers, Setup, PurchaseBills, PurchaseReturns, PurchaseOrder, SalesCash, "
                            "SalesReturnCustomer, ReceiptsCustomer, Payments, Outputs) "
                            "VALUES (?, ?, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)"),
             {QStringLiteral("admin"), passwordHash}, d);
    tx.commit();
}

// Runs work on a connection of the program's own to path (a file or a
// server setting), closed again in every outcome.
template <class Work> void onConnection(const QString &path, Work work)
{
    const QString name = QString::fromLatin1(kConnectionName);
    {
        QSqlDatabase d = db::openConnection(name, path);
        try {
            work(d);
        } catch (...) {
            d.close();
            throw;
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void fillNewDatabase(const QString &path, const Answers &a, const QString &passwordHash)
{
    onConnection(path, [&](QSqlDatabase &d) { fill(d, a, passwordHash); });
}

// Reads the answers (from the terminal, or from standard input) and runs
// the creation with them and the password's hash; no answers, or an error,
// says why nothing was created (exit code 1).
template <class Work> int creatingWithAnswers(Work work)
{
    const std::optional<Answers> answers = isatty(STDIN_FILENO) ? askOnTerminal() : readFromInput();
    if (!answers) {
        if (isatty(STDIN_FILENO))
            complain(QStringLiteral("input ended; nothing was created."));
        return 1;
    }
    try {
        return work(*answers, db::hashPassword(answers->password));
    } catch (const db::DbError &e) {
        complain(QStringLiteral("the database could not be created: %1").arg(e.description()));
    } catch (const std::bad_alloc &) {
        complain(QStringLiteral("the database could not be created: this machine ran short of memory. Please close "
                                "other programs and run pharmadb-create again."));
    } catch (const std::exception &) {
        complain(QStringLiteral("the database could not be created: pharmadb-create met an error of its own. Please "
                                "run it again; if it happens again, tell the program's supplier."));
    }
    return 1;
}

// ----- a database on a server ------------------------------------------

// Empty when the server's database is one pharmadb-create may fill;
// otherwise why not.
QString refusalOf(QSqlDatabase &d, const QString &where)
{
    if (db::scalar(QStringLiteral("SELECT current_schema()"), {}, d).toString().isEmpty())
        return QStringLiteral("the database %1 has no schema to create the tables in (search_path); it has been left "
                              "as it is.")
            .arg(where);
    if (db::holdsSystemTables(d))
        return QStringLiteral("the database %1 already holds the pharmacy's tables; it has been left as it is.")
            .arg(where);
    const QStringList others = db::objectsInServerSchema(d);
    if (!others.isEmpty())
        return QStringLiteral("the database %1 is not empty: it holds %2. The pharmacy's tables go in an empty "
                              "database; it has been left as it is.")
            .arg(where, others.join(QStringLiteral(", ")));
    return {};
}

// Takes away what a failed creation left behind (the functions stay: they
// are made again as they are by the next run).
void removePartialSchema(QSqlDatabase &d)
{
    QStringList tables = db::tableNames();
    tables << db::versionTableName();
    for (QString &t : tables)
        t = QLatin1Char('"') + t.toLower() + QLatin1Char('"');
    QSqlQuery q(d);
    q.exec(QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(tables.join(QStringLiteral(", "))));
}

int createOnServer(const QString &setting)
{
    QString where;
    try {
        const db::ServerSetting s = db::parseServerSetting(setting);
        where = s.value("dbname").isEmpty() ? QStringLiteral("of the service %1").arg(s.value("service"))
                                            : s.value("dbname");
        // The database is looked at before anything is asked.
        QString refusal;
        onConnection(setting, [&](QSqlDatabase &d) { refusal = refusalOf(d, where); });
        if (!refusal.isEmpty()) {
            complain(refusal);
            return 1;
        }
    } catch (const db::DbError &e) {
        complain(QStringLiteral("the database could not be opened: %1").arg(e.description()));
        return 1;
    }

    const int failed = creatingWithAnswers([&](const Answers &answers, const QString &hash) {
        QString refusal;
        onConnection(setting, [&](QSqlDatabase &d) {
            // Looked at again: someone may have filled it meanwhile.
            refusal = refusalOf(d, where);
            if (!refusal.isEmpty())
                return;
            try {
                fill(d, answers, hash);
            } catch (...) {
                removePartialSchema(d);
                throw;
            }
        });
        if (!refusal.isEmpty())
            complain(refusal);
        return refusal.isEmpty() ? 0 : 1;
    });
    if (failed)
        return failed;
    std::cout << "Created the pharmacy's tables in the database " << where.toStdString() << std::endl;
    return 0;
}

// Why no file can be made in folder, in the program's words, with what to
// do.
QString cannotWriteIn(const QString &folder)
{
    struct statvfs disk{};
    const bool known = ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0;
    const QString why = !known                       ? QStringLiteral("this account may not write in it")
                        : (disk.f_flag & ST_RDONLY)  ? QStringLiteral("its disk is mounted read-only")
                        : disk.f_bavail == 0 || disk.f_favail == 0 ? QStringLiteral("its disk is full")
                                                     : QStringLiteral("this account may not write in it");
    return QStringLiteral("no file can be made in the folder %1 (%2); nothing was created. Please give a folder "
                          "that this account can write in, on a disk with room, and run pharmadb-create again.")
        .arg(QDir::toNativeSeparators(folder), why);
}

} // namespace

int main(int argc, char *argv[])
{
    // Every connection to a database file runs on the program's file layer.
    db::filelayer::install();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a new pharmacy database pharmadb.db in FOLDER (default: the database folder that\n"
                       "pharmacy.ini names, or the program's folder), or the pharmacy's tables in an empty\n"
                       "database on a PostgreSQL server: a setting \"postgresql:host=... port=... dbname=...\n"
                       "user=...\" in place of FOLDER, or engine=postgresql in pharmacy.ini.\n"
                       "Asks for the pharmacy's name, its address and the admin password; when standard\n"
                       "input is not a terminal, reads them from it, one a line."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("Folder of the new database, or a PostgreSQL setting."),
                                 QStringLiteral("[FOLDER | postgresql:SETTING]"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() > 1) {
        complain(QStringLiteral("only one folder can be given."));
        return 2;
    }

    QString server, folder;
    try {
        server = args.isEmpty() ? db::databasePath() : args.first();
        if (!db::isServerSetting(server))
            folder = args.isEmpty() ? db::databaseFolder() : args.first();
    } catch (const db::DbError &e) {
        // pharmacy.ini refused: nothing is asked and nothing made.
        complain(e.description());
        return 1;
    }
    if (db::isServerSetting(server))
        return createOnServer(server);

    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir()) {
        complain(QStringLiteral("the folder %1 does not exist.").arg(QDir::toNativeSeparators(folder)));
        return 1;
    }
    const QString target = QDir(folderInfo.absoluteFilePath()).filePath(QString::fromLatin1(db::kDatabaseFile));
    // A folder on the way that another account may write (a folder that a
    // group shares among them included): nothing is asked or made.
    if (const QString refusal = db::newDatabaseRefusal(target); !refusal.isEmpty()) {
        complain(refusal);
        return 1;
    }
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() || targetInfo.isSymLink()) {
        complain(QStringLiteral("%1 already exists; it has been left as it is.").arg(QDir::toNativeSeparators(target)));
        return 1;
    }

    const int failed = creatingWithAnswers([&](const Answers &answers, const QString &hash) {
        // The new file is made, filled and put in place relative to the
        // folder reached by the rule, never by a path through it.
        const db::ReachedPath reached = db::reachPath(target, QStringLiteral("database"), db::PathUse::Write,
                                                      db::serverWay());
        if (!reached.refusal.isEmpty())
            throw db::DbError(reached.refusal);
        if (!reached.reached())
            throw db::DbError(cannotWriteIn(folderInfo.absoluteFilePath()));
        const int folderFd = reached.folder.get();
        QByteArray tempName;
        const db::Descriptor temp(db::makeNewFile(folderFd, ".pharmadb-", &tempName));
        if (temp.get() < 0)
            throw db::DbError(cannotWriteIn(folderInfo.absoluteFilePath()));
        bool kept = false;
        const auto removed = qScopeGuard([&] {
            if (!kept)
                ::unlinkat(folderFd, tempName.constData(), 0);
        });
        const QString tempPath = QDir(reached.folderPath).filePath(QFile::decodeName(tempName));

        // The file stays open here while SQLite fills it, so that its mode
        // is set on the file itself, whatever its name leads to by then:
        // the books are the account's alone, whatever the umask.
        fillNewDatabase(tempPath, answers, hash);
        ::fchmod(temp.get(), 0600);

        // Never over an existing file: a database made meanwhile by someone
        // else stays as it is.
        if (::renameat2(folderFd, tempName.constData(), folderFd, reached.name.constData(), RENAME_NOREPLACE) != 0) {
            const bool there = errno == EEXIST;
            complain(QStringLiteral("%1 could not be put in place (%2); nothing was created.")
                         .arg(QDir::toNativeSeparators(target),
                              there ? QStringLiteral("it exists already") : QStringLiteral("rename failed")));
            return 1;
        }
        kept = true;
        return 0;
    });
    if (failed)
        return failed;

    std::cout << "Created " << QDir::toNativeSeparators(target).toStdString() << std::endl;
    return 0;
}
