#include "data/db.h"
#include "data/databasefile.h"
#include "data/dialect.h"
#include "data/filelayer.h"
#include "data/programfile.h"
#include "data/schema.h"
#include "data/scratchfolder.h"
#include "data/sqlitefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlResult>
#include <QThread>

#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

#include "data/rowreader.h"
#include "data/textutil.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace db {

namespace {
QString g_appFolder;
QString g_mainPath;
// Where the program's server setting came from, when not pharmacy.ini
// (setSettingGivenOn()).
QString g_settingGivenOn;
// The last Backup this run made of each database, by the database as the
// user is told it (serverNamed()): its file and when it was made.
struct MadeBackup {
    QString file;
    QDateTime made;
};
QHash<QString, MadeBackup> g_backupsMade;
// Set when the shared connection's session on a server is to be opened
// again before its next statement: the server ended it (and opening it
// again has not yet succeeded), or the session keeps a setting that the
// server's administrator is told to change.
bool g_reopen = false;
// True while it is opened again (its opening's own statements run on it).
bool g_reopening = false;
// Set by prepareSession() (the log-in) until the shared connection is
// closed: every session of it opened meanwhile is prepared as it opens.
bool g_prepareSessions = false;
// True once the shared connection's present session has been prepared.
bool g_sessionPrepared = false;

// How often an opening told (TellingWhileOpening) is told.
constexpr int kOpeningTellMs = 100;
// What an opening calls while it works (TellingWhileOpening), and the time
// since it last did.
std::function<void()> g_opening;
QElapsedTimer g_sinceOpeningTold;

// Tells the opening's watcher when a tenth of a second has gone by since it
// was last told (always when now is true).
void tellOpening(bool now = false)
{
    if (!g_opening || (!now && g_sinceOpeningTold.isValid() && g_sinceOpeningTold.elapsed() < kOpeningTellMs))
        return;
    g_sinceOpeningTold.start();
    g_opening();
}

QString describe(const QSqlError &e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text;
}

// The rights of each kind of object the server names in a refusal
// ("permission denied for table supplier"), the server's test of one, and
// the word GRANT takes for the kind.
struct RightsOfKind {
    const char *kind;
    const char *rights;
    const char *test; // empty: not looked up
    const char *grantOn;
};
constexpr RightsOfKind kRightsOfKinds[] = {
    {"table", "SELECT,INSERT,UPDATE,DELETE", "has_table_privilege", "TABLE"},
    {"view", "SELECT,INSERT,UPDATE,DELETE", "has_table_privilege", "TABLE"},
    {"sequence", "USAGE,SELECT,UPDATE", "has_sequence_privilege", "SEQUENCE"},
    {"schema", "USAGE,CREATE", "has_schema_privilege", "SCHEMA"},
    {"function", "EXECUTE", "", "FUNCTION"},
    {"procedure", "EXECUTE", "", "PROCEDURE"},
    {"database", "CONNECT,TEMPORARY", "has_database_privilege", "DATABASE"},
};

// The server's own words of an error, as its first line says them: without
// libpq's "connection to server ... failed:" and the severity ("FATAL:  ")
// before them.
QString serverWords(const QSqlError &e)
{
    static const QRegularExpression before(
        QStringLiteral("^(?:connection to server .*? failed:\\s*)?(?:[A-Z]+:\\s+)?"));
    QString first = describe(e).section(QLatin1Char('\n'), 0, 0);
    return first.remove(before).trimmed();
}

// The account of this machine that runs the program.
QString osAccount()
{
    const passwd *pw = ::getpwuid(::geteuid());
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
}

// What the program's role is told when the server refuses it a right
// (42501): the object the server names and the right it lacks there, and
// that the server's administrator is to give it. The rights the role lacks
// on the object are looked up on a session of d's own (the failed
// statement's transaction takes nothing more); without d, or when the look
// fails, every right the program uses on such an object is named.
QString missingRightDescription(const QSqlError &e, const QSqlDatabase &d)
{
    const QString text = serverWords(e);
    const QString guide = QStringLiteral("the rights the program's role needs are listed in the Administrator's guide "
                                         "(docs/administration.md), section 7, \"The server's rights\"");
    static const QRegularExpression named(QStringLiteral(
        R"re((permission denied for|must be owner of) (table|view|sequence|schema|function|procedure|database) "?([A-Za-z0-9_$.]+)"?)re"));
    // A session's temporary tables (the reports' scratch tables) need the
    // right TEMPORARY on the database.
    static const QRegularExpression temporary(
        QStringLiteral(R"re(permission denied to create temporary tables in database "?([A-Za-z0-9_$.]+)"?)re"));
    QRegularExpressionMatch m = named.match(text);
    QString kindName = m.captured(2), objectName = m.captured(3);
    bool onlyTemporary = false;
    if (const QRegularExpressionMatch t = temporary.match(text); t.hasMatch()) {
        kindName = QStringLiteral("database");
        objectName = t.captured(1);
        onlyTemporary = true;
    }
    const RightsOfKind *kind = nullptr;
    for (const RightsOfKind &k : kRightsOfKinds)
        if (!kindName.isEmpty() && kindName == QLatin1String(k.kind))
            kind = &k;
    if (!kind)
        return QStringLiteral("The server does not give the program's role a right it needs (%1). Please have the "
                              "server's administrator give it: %2.")
            .arg(text, guide);
    const QString object = kindName + QLatin1Char(' ') + objectName;
    const bool owner = !onlyTemporary && m.captured(1) == QLatin1String("must be owner of");
    const bool routine = kindName == QLatin1String("function") || kindName == QLatin1String("procedure");
    QString role;
    QStringList rights = onlyTemporary ? QStringList{QStringLiteral("TEMPORARY")}
                                       : QString::fromLatin1(kind->rights).split(QLatin1Char(','));
    // A function is given back by its arguments: those of that name the
    // role does not own.
    QStringList signatures;
    if (d.isValid() && isPostgres(d)) {
        const QString name = d.connectionName() + QStringLiteral("-rights-look");
        {
            QSqlDatabase look = QSqlDatabase::cloneDatabase(d, name);
            if (look.open()) {
                QSqlQuery q(look);
                if (owner && routine) {
                    q.prepare(QStringLiteral("SELECT current_user::text, string_agg(p.oid::regprocedure::text, ';' "
                                             "ORDER BY p.oid) FROM pg_proc p WHERE p.proname = lower(?) AND "
                                             "p.pronamespace = current_schema()::regnamespace AND p.proowner <> "
                                             "(SELECT oid FROM pg_roles WHERE rolname = current_user)"));
                    q.addBindValue(objectName);
                } else if (qstrlen(kind->test) == 0 || owner) {
                    q.prepare(QStringLiteral("SELECT current_user::text, NULL"));
                } else {
                    q.prepare(QStringLiteral("SELECT current_user::text, string_agg(p, ',' ORDER BY n) FROM "
                                             "unnest(string_to_array(?, ',')) WITH ORDINALITY AS r(p, n) WHERE NOT "
                                             "%1(?, p)")
                                  .arg(QLatin1String(kind->test)));
                    q.addBindValue(rights.join(QLatin1Char(',')));
                    q.addBindValue(objectName);
                }
                if (q.exec() && q.next()) {
                    role = q.value(0).toString();
                    if (!q.value(1).isNull() && owner)
                        signatures = q.value(1).toString().split(QLatin1Char(';'));
                    else if (!q.value(1).isNull())
                        rights = q.value(1).toString().split(QLatin1Char(','));
                }
            }
            look.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // The role named so that the GRANT runs as it stands: the session's
    // user (libpq's default, this machine's account, when none is set).
    if (role.isEmpty() && d.isValid())
        role = d.userName().isEmpty() ? osAccount() : d.userName();
    const QString who = role.isEmpty() ? QStringLiteral("the program's role")
                                       : QStringLiteral("the program's role %1").arg(role);
    const QString to = role.isEmpty() ? QStringLiteral("the program's role") : role;
    if (owner) {
        if (signatures.isEmpty())
            signatures << objectName + (routine ? QStringLiteral("(...)") : QString());
        QStringList alters;
        for (const QString &sig : signatures)
            alters << QStringLiteral("ALTER %1 %2 OWNER TO %3;").arg(QLatin1String(kind->grantOn), sig, to);
        return QStringLiteral("The server lets only the owner of the %1 change it, and %2 does not own it (%3). "
                              "Please have the server's administrator give it back to the program's role (%4): %5.")
            .arg(object, who, text, alters.join(QLatin1Char(' ')), guide);
    }
    return QStringLiteral("The server does not give %1 the right%2 %3 on the %4 (%5). Please have the server's "
                          "administrator give %6 (GRANT %3 ON %7 %8 TO %9;): %10.")
        .arg(who, rights.size() > 1 ? QStringLiteral("s") : QString(), rights.join(QStringLiteral(", ")), object,
             text, rights.size() > 1 ? QStringLiteral("them") : QStringLiteral("it"), QLatin1String(kind->grantOn),
             objectName, to)
        .arg(guide);
}

// ------------------------------------------------------------------ the server's errors

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

bool isTransactionOf(const QSqlDatabase &d);
bool isWriteTransactionOf(const QSqlDatabase &d);
bool isSharedServerConnection(const QSqlDatabase &d);

// The database and the server a connection names, as the user is told
// them: "the database pharmacy on the server db1 (port 5432)", or on this
// machine's server through the folder of its socket.
QString serverNamedBy(const QString &host, int portNumber, const QString &service, const QString &database)
{
    const QString port = portNumber > 0 ? QString::number(portNumber) : QStringLiteral("5432");
    QString server;
    if (!service.isEmpty() && host.isEmpty())
        server = QStringLiteral("the server of the service %1 (~/.pg_service.conf)").arg(service);
    else if (host.isEmpty() || host.startsWith(QLatin1Char('/')))
        server = QStringLiteral("this machine's database server (socket folder %1, port %2)")
                     .arg(host.isEmpty() ? QStringLiteral("the default one") : host, port);
    else
        server = QStringLiteral("the database server %1 (port %2)").arg(host, port);
    return database.isEmpty() ? server : QStringLiteral("the database %1 on %2").arg(database, server);
}

QString serverNamed(const QSqlDatabase &d)
{
    static const QRegularExpression service(QStringLiteral("(?:^|;)service=([^;]+)"));
    const QRegularExpressionMatch m = service.match(d.connectOptions());
    return serverNamedBy(d.hostName(), d.port(), m.hasMatch() ? m.captured(1) : QString(), d.databaseName());
}

QString roleNamed(const QSqlDatabase &d)
{
    return d.userName().isEmpty() ? QStringLiteral("the program's role")
                                  : QStringLiteral("the program's role %1").arg(d.userName());
}

QString notAnsweringDescription(const QSqlDatabase &d)
{
    return QStringLiteral("%1 does not answer. Please check that the server is running and that the network "
                          "between this computer and the server works (or ask the server's administrator), then try "
                          "again: the program opens the connection again by itself.")
        .arg(capitalised(serverNamed(d)));
}

// The server's words of an opening it refused, for the kinds of refusal
// that have no SQLSTATE on the way to the program (libpq reports the
// opening's failure as text alone).
bool saysAny(const QString &text, std::initializer_list<const char *> phrases)
{
    for (const char *p : phrases)
        if (text.contains(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QString connectionLimitNamed(const QString &said, const QString &database, const QString &role)
{
    const auto named = [](const QString &name) { return name.isEmpty() ? QStringLiteral("NAME") : name; };
    if (said.contains(QLatin1String("for database")))
        return QStringLiteral("the database's connection limit (ALTER DATABASE %1 CONNECTION LIMIT n;)").arg(named(database));
    if (said.contains(QLatin1String("for role")))
        return QStringLiteral("the role's connection limit (ALTER ROLE %1 CONNECTION LIMIT n;)").arg(named(role));
    return QStringLiteral("the server's max_connections");
}

namespace {
// A connection refused because a limit was met (words: the server's, which
// name the limit: the database's, the role's or the server's own); task is
// the work of its own that needed it (a restore, a move), empty for a
// workstation's.
QString tooManyConnectionsDescription(const QSqlDatabase &d, const QString &words, ServerTask task)
{
    const QString limit = connectionLimitNamed(words, d.databaseName(), d.userName());
    if (task == ServerTask::Restore)
        return QStringLiteral("A Restore needs up to three connections of the program's role at once (the "
                              "workstation's own and two of the restore's), and %1 lets %2 open no more (%3). Please "
                              "have the server's administrator raise %4 (n at least two more than the workstations "
                              "that run the program), or close the program on the other workstations, and then "
                              "restore again. Nothing was changed.")
            .arg(serverNamed(d), roleNamed(d), words, limit);
    if (task == ServerTask::Move)
        return QStringLiteral("The move of the books needs connections of the program's role of its own, and %1 "
                              "lets %2 open no more (%3). Please have the server's administrator raise %4, or close "
                              "the program on the workstations that use that server, and then run the move again. "
                              "Nothing has been moved.")
            .arg(serverNamed(d), roleNamed(d), words, limit);
    return QStringLiteral("%1 lets %2 open no more connections (%3). Please close the program on a workstation that "
                          "does not need it, or have the server's administrator raise %4, and then try again.")
        .arg(capitalised(serverNamed(d)), roleNamed(d), words, limit);
}

// Where the database's setting came from, as its correction is told:
// pharmacy.ini, the setting a tool was given on its command line, or the
// program's command line.
enum class SettingOrigin { Ini, ToolCommandLine, ProgramCommandLine };
SettingOrigin settingOrigin()
{
    if (!g_settingGivenOn.isEmpty())
        return SettingOrigin::ToolCommandLine;
    bool fromIni = g_mainPath.isEmpty();
    try {
        fromIni = fromIni || g_mainPath == databasePath();
    } catch (const DbError &) {
    }
    return fromIni ? SettingOrigin::Ini : SettingOrigin::ProgramCommandLine;
}

// The line of the setting to correct: iniKey= in pharmacy.ini, key= in
// the setting given on a tool's command line.
QString settingLine(const char *iniKey, const char *key)
{
    switch (settingOrigin()) {
    case SettingOrigin::Ini:
        return QStringLiteral("%1= in pharmacy.ini").arg(QLatin1String(iniKey));
    case SettingOrigin::ToolCommandLine:
        return QStringLiteral("%1= in the setting given on %2").arg(QLatin1String(key), g_settingGivenOn);
    case SettingOrigin::ProgramCommandLine:
        break;
    }
    return QStringLiteral("the database named on the program's command line");
}

// Where the setting is to be corrected as a whole.
QString settingPlace()
{
    switch (settingOrigin()) {
    case SettingOrigin::Ini:
        return QStringLiteral("pharmacy.ini");
    case SettingOrigin::ToolCommandLine:
        return QStringLiteral("the setting given on %1").arg(g_settingGivenOn);
    case SettingOrigin::ProgramCommandLine:
        break;
    }
    return QStringLiteral("the database named on the program's command line");
}

// The databases this run has opened, as the user is told them
// (serverNamed()): one of them found missing later was dropped.
QSet<QString> &databasesOpened()
{
    static QSet<QString> opened;
    return opened;
}

// Where the last Backup of the database d names is, as far as this run
// knows it.
QString lastBackupNamed(const QSqlDatabase &d)
{
    const auto made = g_backupsMade.constFind(serverNamed(d));
    if (made == g_backupsMade.constEnd())
        return QStringLiteral("the program keeps no record of Backups made before it was started, so it cannot name "
                              "the last one: it is the file backpharma.pgdump in the Folder chosen at Tools > Backup");
    return QStringLiteral("the last Backup this workstation made of it is %1, made on %2; what was saved after it "
                          "is to be typed again")
        .arg(QDir::toNativeSeparators(made->file), made->made.toString(QStringLiteral("dd/MM/yyyy 'at' HH:mm")));
}

// A database that the server does not have (words: the server's): dropped
// while this run had it open, or never there under the name the setting
// gives. Its books come back from the last Backup, not from
// pharmadb-create, which makes empty tables.
QString missingDatabaseDescription(const QSqlDatabase &d, const QString &words)
{
    const QString makeIt = QStringLiteral("have the server's administrator make it for the program's role (createdb "
                                          "--owner=ROLE NAME) and make its tables with pharmadb-create");
    if (databasesOpened().contains(serverNamed(d)))
        return QStringLiteral("%1 is no longer there (%2): it was dropped or renamed on the server while the program "
                              "had it open. If it was dropped, the books went with it: please %3, then put the books "
                              "back into it from the last Backup with Tools > Restore: %4.")
            .arg(capitalised(serverNamed(d)), words, makeIt, lastBackupNamed(d));
    // A tool (the move of a file's books, which fills the database
    // itself) opens no main connection.
    if (g_mainPath.isEmpty())
        return QStringLiteral("%1 is not there (%2). Please correct %3, or have the server's administrator make it "
                              "for the program's role (createdb --owner=ROLE NAME).")
            .arg(capitalised(serverNamed(d)), words, settingLine("database", "dbname"));
    return QStringLiteral("%1 is not there (%2). Please correct %3; or, when the name is right, %4: a new "
                          "pharmacy's books start there, while books that were kept in it before are put back from "
                          "the last Backup with Tools > Restore (%5).")
        .arg(capitalised(serverNamed(d)), words, settingLine("database", "dbname"), makeIt, lastBackupNamed(d));
}

// An opening of d that failed with e, told by what the server said.
DbError openingFailure(const QSqlError &e, const QSqlDatabase &d)
{
    const QString text = describe(e);
    const QString words = serverWords(e);
    if (saysAny(text, {"too many connections", "too many clients", "remaining connection slots"}))
        return DbError(tooManyConnectionsDescription(d, words, ServerTask::Workstation), QStringLiteral("53300"));
    if (saysAny(text, {"permission denied for database"}))
        return DbError(missingRightDescription(e, QSqlDatabase()), QStringLiteral("42501"));
    if (saysAny(text, {"does not exist"}) && saysAny(text, {"database \""}))
        return DbError(missingDatabaseDescription(d, words), QStringLiteral("3D000"));
    // A server that lets this machine's accounts in by its map of accounts
    // (peer authentication, pg_ident.conf): no password is asked for.
    if (saysAny(text, {"Peer authentication failed", "Ident authentication failed"}))
        return DbError(QStringLiteral("%1 refused to let this machine's account %2 in as %3 (%4): the server lets "
                                      "this machine's accounts in without a password, by its map of accounts "
                                      "(pg_ident.conf), and the account is not in the map. Please have the server's "
                                      "administrator add a line for the account to the map and reload the server "
                                      "(the Administrator's guide, docs/administration.md, section 3).")
                           .arg(capitalised(serverNamed(d)), osAccount(), roleNamed(d), words),
                       QStringLiteral("28000"));
    if (saysAny(text, {"authentication failed", "no password supplied", "pg_hba.conf", "role \"",
                       "password authentication", "not permitted to log in"}))
        return DbError(QStringLiteral("%1 refused to let %2 in (%3). Please check %4 and the "
                                      "role's password in the ~/.pgpass of the user who runs the program, or have the "
                                      "server's administrator let the role in (the Administrator's guide, "
                                      "docs/administration.md, section 4).")
                           .arg(capitalised(serverNamed(d)), roleNamed(d), words, settingLine("user", "user")),
                       QStringLiteral("28000"));
    if (saysAny(text, {"starting up", "shutting down", "recovery mode", "not yet accepting", "not accepting"}))
        return DbError(QStringLiteral("%1 takes no connections at the moment: it is starting or stopping. Please try "
                                      "again in a moment.")
                           .arg(capitalised(serverNamed(d))),
                       QStringLiteral("57P03"), false, false, true);
    // Anything else: the server is not reached (not running, the network
    // down, the socket's folder gone); libpq's words are no help to a user.
    return DbError(notAnsweringDescription(d), QStringLiteral("08001"), false, false, true);
}

// The role's time limit on its statements (statement_timeout) as the
// server sets it for sessions of d, and where it is set: the layers a
// session takes it from, the role's in the database first. Looked at on a
// session of its own without the limit (the failed statement's transaction
// takes nothing more). Empty when it cannot be looked at.
struct TimeLimit {
    QString value;   // as the session starts with it ("1ms")
    QString setBy;   // the statement that set it, or empty: the server's configuration
    QString change;  // the statement that takes it off
};

TimeLimit roleTimeLimit(const QSqlDatabase &d)
{
    TimeLimit limit;
    if (!d.isValid() || !isPostgres(d))
        return limit;
    const QString name = d.connectionName() + QStringLiteral("-limit-look");
    {
        QSqlDatabase look = QSqlDatabase::cloneDatabase(d, name);
        if (look.open()) {
            QSqlQuery q(look);
            // The session's own value is the one it began with (reset_val);
            // the layers of pg_db_role_setting that set it are read, the
            // one that wins first (the role's in the database, the role's,
            // the database's).
            // The limit stops this SET too when it is shorter than the
            // SET takes on a busy server (a millisecond): stopped so, it is
            // tried again a few times.
            bool limitOff = false;
            for (int tries = 0; tries < 8; ++tries) {
                limitOff = q.exec(QStringLiteral("SET statement_timeout = 0"));
                if (limitOff || q.lastError().nativeErrorCode() != QLatin1String("57014"))
                    break;
            }
            if (limitOff
                && q.exec(QStringLiteral(
                    "SELECT current_user::text, current_database()::text, (SELECT reset_val || coalesce(unit, '') FROM "
                    "pg_settings WHERE name = 'statement_timeout'), coalesce(l.byrole, false), coalesce(l.indb, false) "
                    "FROM (SELECT 1) AS one LEFT JOIN LATERAL (SELECT s.setrole <> 0 AS byrole, s.setdatabase <> 0 AS "
                    "indb FROM pg_db_role_setting s, unnest(s.setconfig) c WHERE c LIKE 'statement\\_timeout=%' AND "
                    "s.setrole IN (0, (SELECT oid FROM pg_roles WHERE rolname = current_user)) AND s.setdatabase IN "
                    "(0, (SELECT oid FROM pg_database WHERE datname = current_database())) ORDER BY 1 DESC, 2 DESC "
                    "LIMIT 1) AS l ON true"))
                && q.next()) {
                // A name as the server reads it back: in double quotes
                // unless it is a plain one of small letters.
                const auto named = [](const QString &n) {
                    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
                    return plain.match(n).hasMatch() ? n : QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
                };
                const QString role = named(q.value(0).toString()), database = named(q.value(1).toString());
                limit.value = q.value(2).toString();
                const bool byRole = q.value(3).toBool(), inDatabase = q.value(4).toBool();
                if (byRole && inDatabase)
                    limit.setBy = QStringLiteral("ALTER ROLE %1 IN DATABASE %2").arg(role, database);
                else if (byRole)
                    limit.setBy = QStringLiteral("ALTER ROLE %1").arg(role);
                else if (inDatabase)
                    limit.setBy = QStringLiteral("ALTER DATABASE %1").arg(database);
                limit.change = limit.setBy.isEmpty()
                                   ? QStringLiteral("ALTER SYSTEM RESET statement_timeout; SELECT pg_reload_conf();")
                                   : limit.setBy + QStringLiteral(" RESET statement_timeout;");
            }
        }
        look.close();
    }
    QSqlDatabase::removeDatabase(name);
    return limit;
}

// A statement the server stopped at the time limit on the role's
// statements (statement_timeout), told with the limit, where it is set,
// and the statement that takes it off.
QString timeLimitDescription(const QSqlDatabase &d, const QString &words)
{
    const TimeLimit limit = roleTimeLimit(d);
    const QString stopped = QStringLiteral("%1 stopped the program's statement at its time limit on statements (%2): "
                                           "nothing of it was done.")
                                .arg(capitalised(serverNamed(d)), words);
    // What to do, with the statement that takes the limit off.
    const auto tryAgain = [](const QString &takeOff) {
        return QStringLiteral(" Please have the server's administrator take the limit off (%1), or make it longer "
                              "than the program's longest work (a long report), and then try again.")
            .arg(takeOff);
    };
    if (limit.value.isEmpty() || limit.value == QLatin1String("0") || limit.value == QLatin1String("0ms"))
        return stopped + tryAgain(QStringLiteral("statement_timeout, which a session or the server's configuration sets"));
    const QString where = limit.setBy.isEmpty()
                              ? QStringLiteral("set in the server's configuration (postgresql.conf), or in PGOPTIONS "
                                               "of the program's environment")
                              : QStringLiteral("set by %1 SET statement_timeout").arg(limit.setBy);
    return stopped
           + QStringLiteral(" The server stops every statement of %1 after %2 (statement_timeout = '%2', %3).")
                 .arg(roleNamed(d), limit.value, where)
           + tryAgain(limit.change);
}

// A statement the server stopped at its time limit (statement_timeout), not
// while it waited for a row another session holds ("while updating tuple
// ..."), which is a busy database.
bool isTimeLimit(const QSqlError &e)
{
    return e.nativeErrorCode() == QLatin1String("57014")
           && describe(e).contains(QLatin1String("statement timeout"), Qt::CaseInsensitive)
           && !describe(e).contains(QLatin1String(" tuple "), Qt::CaseInsensitive);
}

// The server's error e on d (the shared connection when d is not given),
// in the program's words: what happened to what the user did, naming the
// server or the object, and what to do. Kinds not named here keep the
// server's own words.
DbError serverError(const QSqlError &e, const QSqlDatabase &given)
{
    const QSqlDatabase d = given.isValid() ? given : conn();
    const QString code = e.nativeErrorCode();
    const QString words = serverWords(e);
    const QString where = capitalised(serverNamed(d));
    if (isConnectionLoss(e, Engine::PostgreSQL)) {
        if (isWriteTransactionOf(d))
            return DbError(QStringLiteral("The connection to %1 was lost during the save: nothing was saved (the "
                                          "server undid the whole save). What was typed is kept: please SAVE again, "
                                          "and the connection is opened again.")
                               .arg(serverNamed(d)),
                           code, false, false, true);
        return DbError(QStringLiteral("The connection to %1 was lost: nothing was changed. Please try again, and the "
                                      "connection is opened again.")
                           .arg(serverNamed(d)),
                       code, false, false, true);
    }
    if (isBusy(e, Engine::PostgreSQL))
        return DbError(busyDescription(), code, false, true);
    if (isTimeLimit(e))
        return DbError(timeLimitDescription(d, words), code);
    if (code == QLatin1String("42501"))
        return DbError(missingRightDescription(e, given), code);
    if (code == QLatin1String("25006")) {
        // The session keeps the read-only setting it began with: the next
        // statement opens a new one, which takes the setting as it is then.
        if (isSharedServerConnection(d))
            g_reopen = true;
        return DbError(QStringLiteral("%1 accepts no changes: it is read-only (%2). Nothing was changed. The database "
                                      "or the program's role may be set to read-only (default_transaction_read_only), "
                                      "or the server is a standby copy of another: please have the server's "
                                      "administrator let the program change the database (ALTER DATABASE %3 SET "
                                      "default_transaction_read_only = off;), or name the primary server in "
                                      "%4, and then try again.")
                           .arg(where, words, d.databaseName().isEmpty() ? QStringLiteral("NAME") : d.databaseName(),
                                settingPlace()),
                       code);
    }
    if (code == QLatin1String("57014"))
        return DbError(QStringLiteral("The server's administrator stopped the program's statement on %1 (%2): nothing "
                                      "of it was done. Please try again.")
                           .arg(serverNamed(d), words),
                       code);
    if (code == QLatin1String("53300"))
        return DbError(tooManyConnectionsDescription(d, words, ServerTask::Workstation), code);
    if (code == QLatin1String("53100"))
        return DbError(QStringLiteral("%1 has no room left on its disk (%2): nothing was saved. Please have the "
                                      "server's administrator make room on the server, and then try again.")
                           .arg(where, words),
                       code);
    if (code == QLatin1String("53200"))
        return DbError(QStringLiteral("%1 ran short of memory (%2): nothing of the statement was done. Please try "
                                      "again; if it happens again, tell the server's administrator.")
                           .arg(where, words),
                       code);
    if (code == QLatin1String("XX001") || code == QLatin1String("XX002") || code == QLatin1String("58030"))
        return DbError(QStringLiteral("%1 reports damage or a failure of its disk (%2): nothing of the statement was "
                                      "done. Please have the server's administrator check the server (its log), and "
                                      "restore the last Backup if the database is damaged.")
                           .arg(where, words),
                       code);
    return DbError(describe(e), code, isDuplicateKey(e, Engine::PostgreSQL));
}

void applySettings(QSqlDatabase &d)
{
    // Several workstations share the file: wait for a busy file rather than fail at once.
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
}

// Every connection to a database file runs on the program's file layer
// (db::filelayer): without it none is opened.
void requireFileLayer()
{
    if (!filelayer::install())
        throw DbError(QStringLiteral("SQLite's file layer \"unix\" is missing from the SQLite library on this "
                                     "machine; the database cannot be opened safely. Please install the system's "
                                     "SQLite library (libsqlite3-0)."));
}

// A statement on a closed connection says so rather than giving an empty error.
void requireOpen(const QSqlDatabase &d)
{
    if (!d.isOpen())
        throw DbError(QStringLiteral("The database connection is closed."));
}

bool holdsSystemTablesOn(const QSqlDatabase &d);

// A restore on a server holds the restore's lock, and the system's tables
// that it replaces, until it ends: a workstation's first reading of one of
// them would wait, silent, until then (minutes on a large database). An
// opening holds the lock shared until finishOpening(), so that it is
// told at once when a restore runs, and a restore that starts meanwhile
// waits for the opening's readings to end.
// What a workstation is told when the restore's lock is held: by a move
// of the books into the database (which holds the move's lock besides), or
// by a restore. Looked at on d, outside a transaction.
QString lockHolderDescription(const QSqlDatabase &d)
{
    QSqlQuery q(d);
    const bool moving =
        q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND granted AND "
                              "database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND "
                              "classid = 0 AND objid = %1 AND objsubid = 1)")
                   .arg(kMoveLockKey))
        && q.next() && q.value(0).toBool();
    return moving ? movingDescription() : restoreRunningDescription();
}

void takeOpeningLock(QSqlDatabase &d)
{
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("SELECT pg_try_advisory_lock_shared(%1)").arg(kRestoreLockKey)) || !q.next())
        throw DbError(q.lastError(), d);
    if (!q.value(0).toBool())
        throw DbError(lockHolderDescription(d));
}

// How long a workstation's statement on a server waits for a table (or for
// the write lock) that another session holds before it looks whether a
// restore holds it: a restore holds the system's tables until it ends
// (minutes on a large database), and the user is told so within a second.
constexpr int kLockWaitMs = 500;

// The opening done: the opening lock let go, and from now on a wait for a
// lock is cut short after kLockWaitMs to look for a restore (see run()).
void finishOpening(const QSqlDatabase &d)
{
    if (!d.isOpen() || !isPostgres(d))
        return;
    QSqlQuery q(d);
    q.exec(QStringLiteral("SELECT pg_advisory_unlock_shared(%1)").arg(kRestoreLockKey));
    q.exec(QStringLiteral("SET lock_timeout = '%1ms'").arg(kLockWaitMs));
}

QHash<QString, bool> &openTransactions();

// True when a restore holds the restore's lock (or waits for it) on the
// server, looked at on a session outside any transaction.
bool restoreHoldsItsLock(const QSqlDatabase &d)
{
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("SELECT pg_try_advisory_lock_shared(%1)").arg(kRestoreLockKey)) || !q.next())
        return false;
    if (!q.value(0).toBool())
        return true;
    q.finish();
    q.exec(QStringLiteral("SELECT pg_advisory_unlock_shared(%1)").arg(kRestoreLockKey));
    return false;
}

// The same for a connection whose statement has just failed, telling what
// the user is told of it (empty when no restore runs): inside a transaction
// the server takes nothing more on its session until the transaction ends
// (its owner rolls it back), so a session of its own, opened for the look,
// looks.
QString restoreRuns(const QSqlDatabase &d)
{
    if (!isTransactionOf(d))
        return restoreHoldsItsLock(d) ? lockHolderDescription(d) : QString();
    const QString name = d.connectionName() + QStringLiteral("-restore-look");
    QString told;
    {
        QSqlDatabase look = QSqlDatabase::cloneDatabase(d, name);
        if (look.open() && restoreHoldsItsLock(look))
            told = lockHolderDescription(look);
        look.close();
    }
    QSqlDatabase::removeDatabase(name);
    return told;
}

bool isLockWaitCut(const QSqlError &e) { return e.nativeErrorCode() == QLatin1String("55P03"); }

// What follows a statement on d that failed with e: a wait for a lock that
// was cut short because a restore holds it is told as such (throws
// DbError); true when the statement is to wait again (a lock of someone
// else's, outside a transaction: nothing was done, and a workstation waits
// for it as it always has, looking again for a restore every kLockWaitMs);
// false when e is the error.
bool waitAgain(const QSqlError &e, const QSqlDatabase &d)
{
    if (!isPostgres(d) || !isLockWaitCut(e))
        return false;
    if (const QString told = restoreRuns(d); !told.isEmpty())
        throw DbError(told);
    const bool again = !isTransactionOf(d);
    // An opening told waits in steps of a tenth of a second (openServer).
    if (again)
        tellOpening(true);
    return again;
}

// Runs q (prepared, its values bound) to its end, as waitAgain() says.
void execOrThrow(QSqlQuery &q, const QSqlDatabase &d)
{
    while (!q.exec())
        if (!waitAgain(q.lastError(), d))
            throw DbError(q.lastError(), d);
}

// PostgreSQL: Qt's driver prepares a statement that has values on the
// server, runs it, and deallocates it when its query object goes: three
// round trips for each statement, where the run alone is one. The shared
// connection keeps the prepared form of the statements whose query object
// the caller cannot go on reading from (a scalar's, read to its end here,
// and a write's, which gives no rows), so that their next run is one round
// trip. The kept statements belong to one session of the connection: they
// are dropped (and deallocated on that session) before it is closed or
// opened again, and never used on another session.
struct KeptStatements {
    const void *session = nullptr;
    QHash<QString, QSqlQuery> queries;
};

KeptStatements &keptStatements()
{
    static KeptStatements kept;
    return kept;
}

const void *sessionOf(const QSqlDatabase &d)
{
    const QVariant h = d.driver() ? d.driver()->handle() : QVariant();
    return h.isValid() && h.constData() ? *static_cast<void *const *>(h.constData()) : nullptr;
}

QHash<const void *, QHash<QString, qint64>> &scratchWrites();

void dropKeptStatements()
{
    keptStatements().queries.clear();
    scratchWrites().clear();
}

// The kept, prepared query of sql on the shared connection (prepared on its
// first run), or nullptr where statements are not kept.
QSqlQuery *keptQuery(const QSqlDatabase &d, const QString &sql)
{
    if (!isPostgres(d) || d.connectionName() != QLatin1String(kMainConnection))
        return nullptr;
    KeptStatements &kept = keptStatements();
    const void *session = sessionOf(d);
    if (!session)
        return nullptr;
    if (kept.session != session) {
        // Opened again behind our back: the old statements died with their
        // session, and their objects are let go without touching this one.
        for (QSqlQuery &q : kept.queries)
            new QSqlQuery(std::move(q)); // deliberately never deleted (no DEALLOCATE on this session)
        kept.queries.clear();
        kept.session = session;
    }
    auto it = kept.queries.find(sql);
    if (it == kept.queries.end()) {
        if (kept.queries.size() >= 256)
            kept.queries.clear();
        QSqlQuery q(d);
        prepare(q, sql, d);
        it = kept.queries.insert(sql, q);
    }
    return &*it;
}

// What the shared code knows of the rows each scratch table of a server's
// session holds, dead ones included: the rows written into it since the
// server last truncated it (an INSERT's rows, an UPDATE's, which leaves the
// old ones behind, a copy's). A table not in it is not known (never
// truncated in this session, written by a transaction rolled back since, or
// by a statement whose rows were not told). Emptied whole, a table known to
// hold at most a few thousand rows is emptied by a DELETE: TRUNCATE makes new
// files for the table and gives the old ones back at the commit (0.4-0.8 ms,
// and 0.25-0.4 at the commit), where a DELETE of 20 rows takes 0.1-0.2 ms,
// of 1,000 0.5 and of 2,000 0.6, and adds under 0.1 to the commit. The dead
// rows it leaves cost the next reports little (12,000 of them, 1.6 MB, left
// the DELETE of 20 rows after them at 0.15 ms and their reading at 0.2),
// but a session's temporary table is never vacuumed and its file grows with
// them: a table that may hold more is truncated, and counts from nothing
// again, so the file never holds much more than 2,000 rows.
constexpr qint64 kScratchRowsDeleted = 2000;

QHash<const void *, QHash<QString, qint64>> &scratchWrites()
{
    static QHash<const void *, QHash<QString, qint64>> written;
    return written;
}

// rows < 0: not told.
void addScratchRows(const QSqlDatabase &d, const QString &table, qint64 rows)
{
    auto session = scratchWrites().find(sessionOf(d));
    if (session == scratchWrites().end())
        return;
    auto it = session->find(table.toLower());
    if (it == session->end())
        return;
    if (rows < 0)
        session->erase(it);
    else
        *it += rows;
}

void forgetScratchRows(const QSqlDatabase &d) { scratchWrites().remove(sessionOf(d)); }

// The scratch table a statement writes rows into (INSERT INTO, UPDATE, a WITH
// that does either), empty for none.
QString scratchTableWritten(const QString &sql)
{
    static const QRegularExpression re(
        QStringLiteral("\\b(?:INSERT\\s+INTO|UPDATE)\\s+(?:pg_temp\\s*\\.\\s*)?\"?([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = re.globalMatch(sql); it.hasNext();) {
        const QString table = it.next().captured(1);
        if (isScratchTable(table))
            return table.toLower();
    }
    return {};
}

// Whether a server's scratch table (its name in lower case) is known to
// hold few enough rows, dead ones included, to be emptied by a DELETE.
bool knownToHoldFew(const QSqlDatabase &d, const QString &table)
{
    const auto session = scratchWrites().constFind(sessionOf(d));
    if (session == scratchWrites().constEnd())
        return false;
    const auto it = session->constFind(table);
    return it != session->constEnd() && *it <= kScratchRowsDeleted;
}

// How a server empties the whole scratch table: a DELETE where it is known
// to hold few rows, else a TRUNCATE.
QString scratchEmptying(const QSqlDatabase &d, const QString &table, bool *truncates)
{
    *truncates = !knownToHoldFew(d, table);
    return QStringLiteral("%1 pg_temp.\"%2\"").arg(*truncates ? QStringLiteral("TRUNCATE") : QStringLiteral("DELETE FROM"), table);
}

void noteScratchTruncated(const QSqlDatabase &d, const QString &table)
{
    if (const void *session = sessionOf(d))
        scratchWrites()[session].insert(table, 0);
}

// A statement that changes rows and gives none back, and reads no table to
// find them. The server plans a kept statement for no values in particular
// from its sixth run on, when that plan seems no dearer: right for a row
// written by its key, wrong for rows read from the books by a report's
// values (the daily stock movement's INSERT ... SELECT then took 28 ms
// where a plan made for its day takes 7), so such a write is planned for
// its own values at every run.
bool isPlainWrite(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(insert|update|delete)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reads(QStringLiteral("\\bselect\\b"), QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch() && !sql.contains(QLatin1String("returning"), Qt::CaseInsensitive)
           && !reads.match(sql).hasMatch();
}

// Runs the kept query; the caller gets a handle on its result (the rows
// changed), shared with the kept query until it runs again.
QSqlQuery runKept(QSqlQuery &q, const QVariantList &binds, const QSqlDatabase &d)
{
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds.at(i));
    execOrThrow(q, d);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return q;
    QT_WARNING_POP
}

// Opens d on a PostgreSQL server. No password is set: libpq reads it from
// the user's password or service file. A connection that reads none of the
// system's tables (readsSystemTables false) takes no opening lock and makes
// no scratch tables.
void openServer(QSqlDatabase &d, const QString &setting, bool readsSystemTables = true)
{
    const ServerSetting s = parseServerSetting(setting);
    d.setHostName(s.value("host"));
    bool ok = false;
    const int port = s.value("port").toInt(&ok);
    if (ok)
        d.setPort(port);
    d.setDatabaseName(s.value("dbname"));
    d.setUserName(s.value("user"));
    QStringList options;
    for (const char *key : {"service", "sslmode", "connect_timeout"})
        if (!s.value(key).isEmpty())
            options << QString::fromLatin1(key) + QLatin1Char('=') + s.value(key);
    d.setConnectOptions(options.join(QLatin1Char(';')));
    if (!d.open())
        throw openingFailure(d.lastError(), d);
    databasesOpened().insert(serverNamed(d));
    QSqlQuery setup(d);
    // Notices ("already exists, skipping") are no business of the user's.
    setup.exec(QStringLiteral("SET client_min_messages = warning"));
    // The planner cannot count the rows of the reports' joined scratch
    // readings and would compile the stock report's statement for a
    // hundred times its rows: compiling took longer than the reading.
    setup.exec(QStringLiteral("SET jit = off"));
    // An opening told (TellingWhileOpening) waits for a table another
    // session holds a tenth of a second at a time, telling in between
    // (waitAgain); finishOpening sets the wait of every day.
    if (g_opening && readsSystemTables)
        setup.exec(QStringLiteral("SET lock_timeout = '%1ms'").arg(kOpeningTellMs));
    setup.finish();
    if (!readsSystemTables)
        return;
    try {
        takeOpeningLock(d);
        // A new, empty database gets its scratch tables with the schema.
        if (holdsSystemTablesOn(d))
            createScratchCopies(d);
    } catch (const DbError &) {
        d.close();
        throw;
    }
}

// What a database file's header and the log beside it tell before SQLite
// opens the file.
struct WalFile {
    enum Mode {
        NoWal,      // the rollback journal
        WithoutLog, // write-ahead log, none holding changes: the file is whole
        WithLog,    // write-ahead log, with changes not yet in the file
    } mode = NoWal;
    int headerVersion = 0; // the schema version in the header
};

WalFile walFile(const QString &path)
{
    WalFile w;
    const FileHeader header = readFileHeader(path);
    if (!header.valid || !header.writeAheadLog)
        return w;
    // A log no longer than its 32-byte header holds no changes.
    w.mode = QFileInfo(path + QStringLiteral("-wal")).size() > 32 ? WalFile::WithLog : WalFile::WithoutLog;
    w.headerVersion = header.userVersion;
    return w;
}

// Closes d without writing its log into the file (SQLite does that as the
// last connection to a file in write-ahead-log mode closes).
void closeWithoutCheckpoint(QSqlDatabase &d)
{
    if (sqlite3 *handle = sqliteHandle(d))
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    d.close();
}

// The schema version SQLite reads from a file in the rollback journal's
// mode once it has rolled back the unfinished write that a journal beside
// the file holds (-1 when there is no journal, or the version cannot be
// read). SQLite rolls it back on a scratch copy of the journal and of the
// file's first page, at the file's length (the other pages are never read),
// so the file and its journal stay as they are.
int versionAfterRollback(const QString &path)
{
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo(journal).size() <= 0)
        return -1;
    const ScratchFolder scratch;
    if (!scratch.isValid())
        return -1;
    const QString copy = scratch.filePath(QStringLiteral("check.db"));
    // Read without waiting: a named pipe put in a file's place is not read.
    const auto copyOf = [](const QString &from, const QString &to, qint64 head) {
        QFile in;
        QFile out;
        if (!openPlainFile(in, from))
            return false;
        // A new file of the account's alone, made without following a link.
        const int made = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        if (made < 0)
            return false;
        if (!out.open(made, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(made);
            return false;
        }
        if (head >= 0) {
            const QByteArray first = in.read(head);
            return out.write(first) == first.size() && out.resize(in.size());
        }
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (qint64 n; (n = in.read(chunk.data(), chunk.size())) != 0;)
            if (n < 0 || out.write(chunk.constData(), n) != n)
                return false;
        return true;
    };
    // The file's first page (65536 bytes: the largest page there is), and the journal whole.
    if (!copyOf(path, copy, 65536) || !copyOf(journal, copy + QStringLiteral("-journal"), -1))
        return -1;
    int version = -1;
    sqlite3 *handle = nullptr;
    // On the program's file layer, as every connection of the program.
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &handle, SQLITE_OPEN_READWRITE, filelayer::name())
        == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        // Reads the header alone, not the schema.
        if (sqlite3_prepare_v2(handle, "PRAGMA main.user_version", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(handle);
    // What the file layer refused on the scratch copy is no business of the
    // database's opening (which meets the journal itself next).
    filelayer::forgetRefusal();
    return version;
}

// The table of the file's error kinds (fileErrorDescription()), told as
// at work or, where what to do differs, as at the file's opening (no
// window is open yet).
QString describeFileFault(int code, int systemError, const QString &path, bool opening);

// The file a connection to a file has open (as SQLite opened it, or as it
// was given), and the system's error number of the call of SQLite's that
// last failed on it (0 when unknown).
QString openFileOf(const QSqlDatabase &d)
{
    if (sqlite3 *handle = sqliteHandle(d)) {
        const char *name = sqlite3_db_filename(handle, "main");
        if (name && *name)
            return QFile::decodeName(name);
    }
    return d.databaseName();
}

int systemErrorOf(const QSqlDatabase &d)
{
    sqlite3 *handle = sqliteHandle(d);
    return handle ? sqlite3_system_errno(handle) : 0;
}

// An error of the file met as it is opened.
DbError openingError(const QSqlError &error, const QSqlDatabase &d)
{
    const DbError e(error, d);
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    if (e.isRefusal() || e.isBusy() || !number)
        return e;
    const QString told = describeFileFault(code, systemErrorOf(d), openFileOf(d), true);
    return told.isEmpty() ? e : DbError(told, error.nativeErrorCode());
}

// Opens d on path and proves that the file is a database of ours to read.
// A file made by a newer program is refused with newerFileError() and left
// exactly as it was, in either journal mode.
void openChecked(QSqlDatabase &d, const QString &given, bool saving = false)
{
    if (isServerSetting(given)) {
        openServer(d, given);
        return;
    }
    // Not there, reached through a folder another account may write (a
    // folder a group shares among them), or not a plain file: refused by
    // name before SQLite is let near it. What is checked is the file opened
    // for the check; SQLite then opens that very file or nothing.
    const CheckedDatabaseFile checked = checkDatabaseFile(given);
    if (!checked.refusal.isEmpty())
        throw DbError(checked.refusal);
    // The program saves into the file: an account that cannot write it or
    // its folder is told so now, before the log-in, rather than at its
    // first save.
    if (saving) {
        if (const QString refusal = writeAccessRefusal(checked); !refusal.isEmpty())
            throw DbError(refusal);
    }
    requireFileLayer();
    filelayer::forgetRefusal();
    // The file itself in its folder (links resolved by the walk, through
    // folders no other account may write): SQLite keeps its journal beside
    // the real file, and the checks below look at the journal SQLite would
    // roll back.
    const QString path = checked.path;
    // SQLite rolls back a journal beside the file as it opens it, and then
    // deletes the file that the journal names as its super-journal: only a
    // journal of the program's own, which never names one, is let through.
    if (const QString refusal = foreignJournalRefusal(path); !refusal.isEmpty())
        throw DbError(refusal);
    // A file in write-ahead-log mode (set by another program) changes as soon
    // as SQLite opens it the ordinary way: a log and its index are made, and
    // closing writes the log into the file. Without changes in a log, the
    // file's header holds the version; with them, the file is read holding
    // it alone (the log's index then stays in memory) and closed without
    // writing the log into it.
    const WalFile wal = walFile(path);
    // The log's index beside a file in write-ahead-log mode: SQLite maps
    // it at the first reading (or, with changes in the log, reads without
    // it); anything but a plain file there is refused by name, either way.
    if (wal.mode != WalFile::NoWal) {
        const QString index = path + QStringLiteral("-shm");
        struct stat st;
        if (::lstat(QFile::encodeName(index).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            throw DbError(filelayer::notPlainFileRefusal(index, st.st_mode));
    }
    if (wal.mode == WalFile::WithoutLog && wal.headerVersion > kSchemaVersion)
        throw newerFileError(path, wal.headerVersion);
    // A journal beside a file in the rollback journal's mode is rolled back
    // as soon as SQLite reads the file: a newer program's file is refused
    // before that, on what the rollback would leave.
    if (wal.mode == WalFile::NoWal) {
        if (const int version = versionAfterRollback(path); version > kSchemaVersion)
            throw newerFileError(path, version);
    }
    d.setDatabaseName(path);
    applySettings(d);
    {
        const filelayer::ExpectedDatabase expected(checked.st.st_dev, checked.st.st_ino, path);
        if (!d.open())
            throw openingError(d.lastError(), d);
    }
    QSqlQuery probe(d);
    if ((wal.mode == WalFile::WithLog && !probe.exec(QStringLiteral("PRAGMA main.locking_mode=EXCLUSIVE")))
        || !probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        const DbError err = openingError(probe.lastError(), d);
        probe.finish();
        d.close();
        throw err;
    }
    probe.finish();
    // A newer program's file is left as it is: nothing below may change it.
    if (const int version = schemaVersion(d); version > kSchemaVersion) {
        closeWithoutCheckpoint(d);
        throw newerFileError(path, version);
    }
    QSqlQuery journal(d);
    journal.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    if (wal.mode == WalFile::WithLog) {
        // Shared with the other workstations again from the next reading on.
        journal.exec(QStringLiteral("PRAGMA main.locking_mode=NORMAL"));
        journal.exec(QStringLiteral("select count(*) from sqlite_master"));
    }
    journal.finish();
    createScratchCopies(d);
}
} // namespace

DbError::DbError(const QString &description, const QString &nativeCode, bool duplicateKey, bool busy,
                 bool connectionLost)
    : std::runtime_error(description.toStdString()), m_description(description), m_nativeCode(nativeCode),
      m_duplicate(duplicateKey), m_busy(busy), m_lost(connectionLost)
{
}

DbError DbError::outcomeUnknown(const QString &description, const QString &nativeCode, const QString &untoldId)
{
    DbError e(description, nativeCode, false, false, true);
    e.m_unknown = true;
    e.m_untoldId = untoldId;
    return e;
}

// Each engine's errors are told in one place: the server's in
// serverError(), the file's in fileErrorDescription().
DbError::DbError(const QSqlError &error, const QSqlDatabase &d)
    : DbError(isPostgres(d) ? serverError(error, d) : DbError(error, openFileOf(d), systemErrorOf(d)))
{
}

DbError::DbError(const QSqlError &error, Engine engine)
    : DbError(engine == Engine::SQLite ? DbError(error, QString(), 0) : serverError(error, QSqlDatabase()))
{
}

DbError::DbError(const QSqlError &error, const QString &file, int systemError)
    : DbError(db::isBusy(error, Engine::SQLite) ? busyDescription() : describe(error), error.nativeErrorCode(),
              db::isDuplicateKey(error, Engine::SQLite), db::isBusy(error, Engine::SQLite))
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    if (!number || m_busy)
        return;
    const int primary = code & 0xff;
    // SQLite's I/O error or failed opening that follows a refusal of the
    // program's file layer is told as the refusal, which names the file
    // and what to do.
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) {
        if (const QString refusal = filelayer::takeRefusal(); !refusal.isEmpty()) {
            *this = DbError(refusal, error.nativeErrorCode());
            m_refused = true;
            return;
        }
    }
    if (const QString told = fileErrorDescription(code, systemError, file); !told.isEmpty())
        *this = DbError(told, error.nativeErrorCode());
}

QString applicationFolder()
{
    if (!g_appFolder.isEmpty())
        return g_appFolder;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setApplicationFolder(const QString &folder) { g_appFolder = folder; }

void setSettingGivenOn(const QString &where) { g_settingGivenOn = where; }

void noteBackupMade(const QString &setting, const QString &file)
{
    g_backupsMade.insert(serverNamed(setting), {file, QDateTime::currentDateTime()});
}

QString settingsFilePath() { return QDir(applicationFolder()).filePath(QStringLiteral("pharmacy.ini")); }

Settings readSettings()
{
    const QString path = settingsFilePath();
    const ProgramFile file(path, QStringLiteral("settings file"));
    if (file.isMissing())
        return {};
    if (!file.isOpen())
        throw DbError(file.refusal());
    QByteArray bytes;
    QString why;
    if (!file.readAll(&bytes, &why))
        throw DbError(QStringLiteral("The settings file %1 cannot be read (%2).")
                          .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), why));
    // A password kept there is refused by its key as the file's readers
    // read it (escapes such as pass%77ord read, in any section and any
    // case); the line is named, never what it holds.
    for (const SettingsEntry &e : settingsEntries(bytes)) {
        if (e.key.compare(QLatin1String("password"), Qt::CaseInsensitive) != 0
            && !e.key.endsWith(QLatin1String("/password"), Qt::CaseInsensitive))
            continue;
        throw DbError(QStringLiteral("Line %1 of the settings file %2 sets password=: a password is never kept "
                                     "there, where every user of this machine can read it. Please delete the "
                                     "line and put the password in the PostgreSQL password file ~/.pgpass of "
                                     "each user who runs the program (readable by that user alone: chmod 600 "
                                     "~/.pgpass).")
                          .arg(e.line)
                          .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    }
    return parseSettings(bytes);
}

namespace {
// DatabaseFolder as pharmacy.ini sets it (empty when it does not).
QString databaseFolderSetting(const Settings &ini) { return ini.value(QStringLiteral("DatabaseFolder")).trimmed(); }
} // namespace

QString databaseFolder()
{
    // A site that keeps the programs where users cannot write names the
    // database's folder in pharmacy.ini; a relative name is taken from the
    // application folder.
    const QString folder = databaseFolderSetting(readSettings());
    if (folder.isEmpty())
        return applicationFolder();
    return QDir::cleanPath(QDir(applicationFolder()).absoluteFilePath(folder));
}

QString databasePath()
{
    // engine=postgresql in pharmacy.ini points every workstation at one
    // PostgreSQL server; the file in the database's folder is the default.
    const Settings ini = readSettings();
    if (ini.value(QStringLiteral("engine")).trimmed().compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0) {
        ServerSetting s;
        const QList<QPair<const char *, const char *>> keys = {
            {"host", "host"}, {"port", "port"}, {"dbname", "database"}, {"user", "user"},
            {"service", "service"}, {"sslmode", "sslmode"}};
        for (const auto &k : keys) {
            const QString v = ini.value(QString::fromLatin1(k.second)).trimmed();
            if (!v.isEmpty())
                s.words.insert(QString::fromLatin1(k.first), v);
        }
        return serverSettingText(s);
    }
    return QDir(databaseFolder()).filePath(QString::fromLatin1(kDatabaseFile));
}

namespace {
// The connection object of that name, made for the engine the setting names
// (one made earlier for the other engine is replaced).
QSqlDatabase connectionFor(const QString &name, const QString &setting)
{
    if (name == QLatin1String(kMainConnection))
        dropKeptStatements();
    const bool server = isServerSetting(setting);
    if (!server)
        requireFileLayer();
    const QString driver = server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase d = QSqlDatabase::database(name, false);
            if (d.driverName() == driver) {
                if (d.isOpen())
                    d.close();
                return d;
            }
            d.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    return QSqlDatabase::addDatabase(driver, name);
}
} // namespace

bool holdsSystemTables(const QSqlDatabase &d) { return holdsSystemTablesOn(d); }

bool hasColumn(const QString &table, const QString &column, const QSqlDatabase &d)
{
    return isPostgres(d) ? exists(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = "
                                                 "current_schema() AND table_name = lower(?) AND column_name = lower(?)"),
                                  {table, column}, d)
                         : exists(QStringLiteral("SELECT 1 FROM pragma_table_info(?, 'main') WHERE name = ? COLLATE NOCASE"),
                                  {table, column}, d);
}

namespace {
bool holdsSystemTablesOn(const QSqlDatabase &d)
{
    QSqlQuery ours(d);
    const bool found = isPostgres(d)
                           ? ours.exec(QStringLiteral("select 1 where to_regclass('tbluseraccess') is not null")) && ours.next()
                           : ours.exec(QStringLiteral("select 1 from sqlite_master where type = 'table' "
                                                      "and lower(name) = 'tbluseraccess'"))
                                 && ours.next();
    ours.finish();
    return found;
}
} // namespace

namespace {
// A DatabaseFolder setting that names a folder without the database (not
// there, a file, or a folder that holds no database) says so and what to
// do, rather than only that the database file is missing from it.
void requireDatabaseFolder(const QString &target)
{
    if (isServerSetting(target) || QFileInfo::exists(target))
        return;
    const QString setting = databaseFolderSetting(readSettings());
    if (setting.isEmpty())
        return;
    const QFileInfo folder(databaseFolder());
    const QString folderName = QDir::toNativeSeparators(folder.absoluteFilePath());
    const QString ini = QDir::toNativeSeparators(QFileInfo(settingsFilePath()).absoluteFilePath());
    const QString file = QString::fromLatin1(kDatabaseFile);
    if (folder.isDir())
        throw DbError(QStringLiteral("The folder %1, which the setting DatabaseFolder=%2 in %3 names for the database, "
                                     "holds no database %4. Please put the database %4 in it (pharmadb-create makes "
                                     "a new one there), or correct DatabaseFolder in %3.")
                          .arg(folderName, setting, ini, file));
    if (folder.exists())
        throw DbError(QStringLiteral("The setting DatabaseFolder=%2 in %3 names the file %1, not a folder. Please "
                                     "correct DatabaseFolder in %3 to name the folder that holds the database %4.")
                          .arg(folderName, setting, ini, file));
    throw DbError(QStringLiteral("The folder %1, which the setting DatabaseFolder=%2 in %3 names for the database, does "
                                 "not exist. Please create the folder and put the database %4 in it, or correct "
                                 "DatabaseFolder in %3.")
                      .arg(folderName, setting, ini, file));
}
} // namespace

namespace {

bool isSharedServerConnection(const QSqlDatabase &d)
{
    return d.connectionName() == QLatin1String(kMainConnection) && d.driverName() == QLatin1String("QPSQL")
           && isServerSetting(g_mainPath);
}

// True when libpq has seen the server end d's session.
bool sessionEnded(const QSqlDatabase &d)
{
    const QVariant h = d.driver() ? d.driver()->handle() : QVariant();
    if (!h.isValid() || !h.constData())
        return false;
    PGconn *c = *static_cast<PGconn *const *>(h.constData());
    return c && PQstatus(c) == CONNECTION_BAD;
}

// Prepares d, the shared connection's session on a server just opened,
// for the saves to come (serverSessionPreparation(): the server's
// one-time work of a session's first save of each kind, done where the
// clerk waits anyway). One statement, a PL/pgSQL block (which loads
// PL/pgSQL, the language of the kept sums' triggers, into the session)
// that runs them in its own read-only transaction, waiting at most a tenth
// of a second for a table another session holds; its locks go as it ends,
// and a statement that fails ends it with nothing left open. A preparation
// that fails (a table held, a right missing, the session lost) is left
// undone: the saves pay for it as they would have, and the opening goes on.
void prepareOpenSession(QSqlDatabase &d)
{
    g_sessionPrepared = false;
    if (!isPostgres(d) || !d.isOpen())
        return;
    QString block = QStringLiteral("DO $prepare$\nBEGIN\n  SET TRANSACTION READ ONLY;\n"
                                   "  PERFORM set_config('lock_timeout', '100ms', true);\n");
    for (const QString &sql : serverSessionPreparation())
        block += QStringLiteral("  EXECUTE $sql$%1$sql$;\n").arg(sql);
    block += QStringLiteral("END\n$prepare$");
    QSqlQuery q(d);
    g_sessionPrepared = q.exec(block);
}

// Opens the shared connection's session on its server again as an opening
// opens it: its settings, its scratch tables, the restore's lock held while
// it opens. Throws DbError (the server not answering, a restore running);
// the next statement then tries again.
void reopenShared()
{
    g_reopen = true;
    g_reopening = true;
    const auto done = qScopeGuard([] { g_reopening = false; });
    dropKeptStatements();
    {
        QSqlDatabase old = conn();
        old.close();
    }
    QSqlDatabase d = connectionFor(QString::fromLatin1(kMainConnection), g_mainPath);
    g_sessionPrepared = false;
    openServer(d, g_mainPath);
    if (g_prepareSessions)
        prepareOpenSession(d);
    finishOpening(d);
    g_reopen = false;
}

// Before a statement on d: the shared connection's session that the server
// ended is opened again, outside a transaction; inside one, the
// transaction is gone with it and is told so.
void reopenIfEnded(const QSqlDatabase &d)
{
    if (!isSharedServerConnection(d) || g_reopening)
        return;
    if (isTransactionOf(d)) {
        if (sessionEnded(d))
            throw DbError(QSqlError(QString(), QStringLiteral("server closed the connection unexpectedly"),
                                    QSqlError::ConnectionError, QStringLiteral("08006")),
                          d);
    } else if (g_reopen || sessionEnded(d)) {
        reopenShared();
    }
}

void requireSession(const QSqlDatabase &d)
{
    reopenIfEnded(d);
    requireOpen(d);
}

// A reading that needs nothing of the session it ran on (no scratch table
// of the session's own), run again as it stands on a new session.
bool readsOnlySharedTables(const QString &sql)
{
    static const QRegularExpression reading(QStringLiteral("^\\s*(select|with|values|show)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!reading.match(sql).hasMatch())
        return false;
    static const QRegularExpression word(QStringLiteral("\\w+"));
    for (auto it = word.globalMatch(sql); it.hasNext();)
        if (isScratchTable(it.next().captured()))
            return false;
    return true;
}

// The connection of the long readings beside MainConnection on a server,
// and the setting it was opened on.
constexpr const char *kReadingConnection = "MainConnectionReading";
QString g_readingPath;

void closeReadingConnection()
{
    const QString name = QString::fromLatin1(kReadingConnection);
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase d = QSqlDatabase::database(name, false);
    if (d.isOpen())
        d.close();
}

// Runs a statement on d. On the shared connection, outside a transaction,
// one that meets the end of its session opens the session again, and a
// reading runs once more on it; anything else is told, to be tried again.
template <class Run> auto onSession(const QSqlDatabase &d, const QString &sql, Run run) -> decltype(run())
{
    requireSession(d);
    try {
        return run();
    } catch (const DbError &e) {
        if (!e.isConnectionLost() || !isSharedServerConnection(d) || isTransactionOf(d))
            throw;
        reopenShared();
        if (!readsOnlySharedTables(sql))
            throw;
    }
    return run();
}
} // namespace

void openMainConnection(const QString &path)
{
    const QString name = QString::fromLatin1(kMainConnection);
    const QString target = path.isEmpty() ? databasePath() : path;
    if (path.isEmpty())
        requireDatabaseFolder(target);
    QSqlDatabase d = connectionFor(name, target);
    g_mainPath = target;
    g_reopen = false;
    g_sessionPrepared = false;
    openChecked(d, target, true);
    // A file that opens but holds none of the system's tables (0 bytes,
    // another program's database) is not the system's database.
    if (!holdsSystemTables(d)) {
        // A reading the file layer refused (the log's index -shm, which
        // SQLite first opens there) names that file.
        const QString refusal = filelayer::takeRefusal();
        d.close();
        if (!refusal.isEmpty())
            throw DbError(refusal);
        throw DbError(QStringLiteral("Unrecognized database format '%1'.").arg(QDir::toNativeSeparators(target)));
    }
    // A file made by an earlier version is brought up to date before any
    // window uses it; one made by a newer program is refused untouched.
    try {
        upgradeSchema(d);
    } catch (const DbError &) {
        d.close();
        throw;
    }
    if (g_prepareSessions)
        prepareOpenSession(d);
    finishOpening(d);
}

void prepareSession()
{
    g_prepareSessions = true;
    QSqlDatabase d = conn();
    // A session the server ended is prepared as the next statement opens
    // it again.
    if (g_sessionPrepared || !isSharedServerConnection(d) || !d.isOpen() || sessionEnded(d)
        || isTransactionOf(d))
        return;
    prepareOpenSession(d);
}

bool sessionPrepared() { return g_sessionPrepared; }

TellingWhileOpening::TellingWhileOpening(std::function<void()> waiting)
    : m_before(std::exchange(g_opening, std::move(waiting)))
{
    g_sinceOpeningTold.start();
}

TellingWhileOpening::~TellingWhileOpening() { g_opening = std::move(m_before); }

void closeMainConnection()
{
    const QString name = QString::fromLatin1(kMainConnection);
    g_reopen = false;
    g_prepareSessions = false;
    g_sessionPrepared = false;
    if (!QSqlDatabase::contains(name))
        return;
    dropKeptStatements();
    QSqlDatabase d = QSqlDatabase::database(name, false);
    if (d.isOpen())
        d.close();
    closeReadingConnection();
}

bool isMainConnectionOpen()
{
    const QString name = QString::fromLatin1(kMainConnection);
    if (!QSqlDatabase::contains(name))
        return false;
    // A session the server ended is opened again by the next statement.
    const QSqlDatabase d = QSqlDatabase::database(name, false);
    return d.isOpen() || (isSharedServerConnection(d) && (g_reopen || sessionEnded(d)));
}

QSqlDatabase conn() { return QSqlDatabase::database(QString::fromLatin1(kMainConnection), false); }

QString mainConnectionPath() { return g_mainPath; }

bool readsAgainOnNewSession(const QSqlDatabase &d, const QString &sql)
{
    return isSharedServerConnection(d) && !isTransactionOf(d) && readsOnlySharedTables(sql);
}

QSqlDatabase readingConnectionFor(const QString &sql)
{
    const QSqlDatabase main = conn();
    if (!isSharedServerConnection(main) || !main.isOpen() || isTransactionOf(main) || !readsOnlySharedTables(sql))
        return {};
    const QString name = QString::fromLatin1(kReadingConnection);
    if (QSqlDatabase::contains(name)) {
        const QSqlDatabase d = QSqlDatabase::database(name, false);
        if (d.isOpen() && g_readingPath == g_mainPath && !sessionEnded(d))
            return d;
    }
    QSqlDatabase d = openServerTaskConnection(name, g_mainPath, ServerTask::Workstation);
    g_readingPath = g_mainPath;
    return d;
}

QSqlDatabase openConnection(const QString &connectionName, const QString &path)
{
    QSqlDatabase d = connectionFor(connectionName, path);
    openChecked(d, path);
    finishOpening(d);
    return d;
}

namespace {
// Opens a connection of a task's own (a restore's): a role that may open no
// more connections is told what a restore needs.
void openTaskServer(QSqlDatabase &d, const QString &setting, ServerTask task)
{
    try {
        openServer(d, setting, false);
    } catch (const DbError &e) {
        if (e.nativeCode() != QLatin1String("53300"))
            throw;
        throw DbError(tooManyConnectionsDescription(d, serverWords(d.lastError()), task), e.nativeCode());
    }
}
} // namespace

QSqlDatabase openServerActivityConnection(const QString &connectionName, const QString &setting, ServerTask task)
{
    if (!isServerSetting(setting))
        throw DbError(QStringLiteral("The server's activity is read on a database on a server."));
    QSqlDatabase d = connectionFor(connectionName, setting);
    openTaskServer(d, setting, task);
    return d;
}

QSqlDatabase openServerTaskConnection(const QString &connectionName, const QString &setting, ServerTask task)
{
    if (!isServerSetting(setting))
        throw DbError(QStringLiteral("A connection of a task's own is opened on a database on a server."));
    QSqlDatabase d = connectionFor(connectionName, setting);
    openTaskServer(d, setting, task);
    try {
        takeOpeningLock(d);
    } catch (const DbError &) {
        d.close();
        throw;
    }
    finishOpening(d);
    return d;
}

QSqlDatabase addFileConnection(const QString &connectionName)
{
    requireFileLayer();
    return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
}

void prepare(QSqlQuery &q, const QString &sql, const QSqlDatabase &d)
{
    reopenIfEnded(d);
    // On a server the statement is prepared there, reading its tables.
    const QString statement = dialectSql(d, sql);
    while (!q.prepare(statement))
        if (!waitAgain(q.lastError(), d))
            throw DbError(q.lastError(), d);
}

namespace {
// The connections inside a Transaction of ours, and whether it writes.
QHash<QString, bool> &openTransactions()
{
    static QHash<QString, bool> names;
    return names;
}

bool isTransactionOf(const QSqlDatabase &d) { return openTransactions().contains(d.connectionName()); }

bool isWriteTransactionOf(const QSqlDatabase &d) { return openTransactions().value(d.connectionName(), false); }

// A statement that changes a table of the database (not a connection's own
// scratch table).
bool changesSharedTable(const QString &sql)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:INSERT\\s+INTO|UPDATE|DELETE\\s+FROM|REPLACE\\s+INTO)\\s+\"?([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch())
        return false;
    return !isScratchTable(m.captured(1));
}

QSqlQuery run(const QString &sql, const QVariantList &binds, const QSqlDatabase &d);
} // namespace

QSqlQuery exec(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    // The Transaction or onSession below makes sure of the session (requireSession).
    // On SQLite a change made outside a transaction takes the file's write
    // lock for itself, so it never lands in the middle of another
    // workstation's save. On the server it takes the same lock as a write
    // Transaction.
    if (isPostgres(d) && !isTransactionOf(d) && changesSharedTable(sql)) {
        Transaction tx(d);
        QSqlQuery q = run(sql, binds, d);
        tx.commit();
        return q;
    }
    return onSession(d, sql, [&] { return run(sql, binds, d); });
}

namespace {
// The result of a statement that gives no rows, sent through libpq: the rows
// it changed, as Qt's driver tells them.
class WrittenRows : public QSqlResult {
public:
    WrittenRows(const QSqlDriver *driver, int rows) : QSqlResult(driver), m_rows(rows)
    {
        setActive(true);
        setSelect(false);
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int) override { return {}; }
    bool isNull(int) override { return true; }
    bool reset(const QString &) override { return false; }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return m_rows; }

private:
    int m_rows;
};

// A statement that writes and gives no rows back (INSERT, UPDATE, DELETE, or
// a WITH that does one of them).
bool givesNoRows(const QString &sql)
{
    static const QRegularExpression write(QStringLiteral("^\\s*(insert|update|delete)\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression with(QStringLiteral("^\\s*with\\b[\\s\\S]*\\)\\s*(insert\\s+into|update|delete\\s+from)\\s"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression returning(QStringLiteral("\\breturning\\b"), QRegularExpression::CaseInsensitiveOption);
    return (write.match(sql).hasMatch() || with.match(sql).hasMatch()) && !returning.match(sql).hasMatch();
}

// On a server, a statement with values that gives no rows sent with its
// values in one round trip (libpq's PQexecParams), where Qt's driver
// prepares it, runs it and deallocates it: three. Its values go as Qt's
// driver writes them (a figure in the fewest digits that read back the same
// double, a text as it is), and their types are left to the server to infer
// from where they stand, as Qt's prepared statement leaves them, so that the
// statement means what it meant. Nothing, before anything is sent, when a
// value is of a kind not written here (the statement then goes through Qt's
// driver).
std::optional<QSqlQuery> sentAtOnce(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    PGconn *conn = d.isOpen() ? pgHandle(d) : nullptr;
    if (!conn)
        return std::nullopt;
    QList<QByteArray> texts;
    QList<unsigned> types;
    std::vector<const char *> values;
    if (!serverValues(binds, &texts, &types, &values, ValueTypes::AsQtsDriver))
        return std::nullopt;
    int marks = 0;
    const QByteArray statement = numberedMarks(toPostgres(sql), &marks);
    // Values that do not match the marks: Qt's driver tells it in its words.
    if (marks != binds.size())
        return std::nullopt;
    for (;;) {
        PGresult *r = PQexecParams(conn, statement.constData(), int(values.size()), types.constData(), values.data(),
                                   nullptr, nullptr, 0);
        if (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) {
            const int rows = std::atoi(PQcmdTuples(r));
            PQclear(r);
            return QSqlQuery(new WrittenRows(d.driver(), rows));
        }
        const QSqlError e = serverResultError(r, conn);
        PQclear(r);
        if (!waitAgain(e, d))
            throw DbError(e, d);
    }
}

QSqlQuery runStatement(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    QSqlQuery q(d);
    // Qt's PostgreSQL driver reads a forward-only result row by row, and a
    // second statement on the connection while rows are still coming throws
    // the rest of them away: a loop that runs statements for each row it
    // reads would stop short without a word. On the server every result is
    // therefore read whole before the statement returns.
    q.setForwardOnly(!isPostgres(d));
    if (binds.isEmpty() && isPostgres(d)) {
        // Without values the statement goes as it stands (no server-side
        // preparation: a statement prepared once and run once costs two
        // more round trips).
        QString statement = toPostgres(sql);
        bool truncates = false;
        const QString emptied = scratchTableEmptied(sql);
        if (!emptied.isEmpty())
            statement = scratchEmptying(d, emptied, &truncates);
        while (!q.exec(statement))
            if (!waitAgain(q.lastError(), d))
                throw DbError(q.lastError(), d);
        if (truncates)
            noteScratchTruncated(d, emptied);
        tellOpening();
        return q;
    }
    if (isPlainWrite(sql)) {
        if (QSqlQuery *kept = keptQuery(d, sql))
            return runKept(*kept, binds, d);
    }
    if (isPostgres(d) && givesNoRows(sql)) {
        if (std::optional<QSqlQuery> sent = sentAtOnce(sql, binds, d)) {
            tellOpening();
            return std::move(*sent);
        }
    }
    prepare(q, sql, d);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    execOrThrow(q, d);
    tellOpening();
    return q;
}

QSqlQuery run(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    QSqlQuery q = runStatement(sql, binds, d);
    if (isPostgres(d))
        if (const QString table = scratchTableWritten(sql); !table.isEmpty())
            addScratchRows(d, table, q.numRowsAffected());
    return q;
}
} // namespace

qint64 insertReturningId(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    if (isPostgres(d))
        return scalar(sql + QStringLiteral(" RETURNING id"), binds, d).toLongLong();
    return exec(sql, binds, d).lastInsertId().toLongLong();
}

QVariant scalar(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    // A change outside a transaction goes through exec(), which takes the
    // write lock for it.
    const bool lockedChange = isPostgres(d) && !isTransactionOf(d) && changesSharedTable(sql);
    if (!binds.isEmpty() && (d.isOpen() || isSharedServerConnection(d)) && !lockedChange) {
        const std::optional<QVariant> value = onSession(d, sql, [&]() -> std::optional<QVariant> {
            QSqlQuery *kept = keptQuery(d, sql);
            if (!kept)
                return std::nullopt;
            runKept(*kept, binds, d);
            const QVariant v = kept->next() ? kept->value(0) : QVariant();
            // Read to its end, so that nothing of it is left on the connection.
            while (kept->next()) {
            }
            kept->finish();
            return v;
        });
        if (value)
            return *value;
    }
    QSqlQuery q = exec(sql, binds, d);
    if (!q.next())
        return {};
    return q.value(0);
}

bool exists(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    // Asked as EXISTS, both engines stop at the first row: a DISTINCT or an
    // ORDER BY in the statement is not worked out for a yes or no.
    QSqlQuery q = exec(QStringLiteral("SELECT 1 WHERE EXISTS (%1)").arg(sql), binds, d);
    return q.next();
}

void noteScratchRowsWritten(const QSqlDatabase &d, const QString &table, qint64 rows)
{
    if (isPostgres(d))
        addScratchRows(d, table, rows);
}

void noteScratchTableMade(const QSqlDatabase &d, const QString &table)
{
    if (isPostgres(d))
        noteScratchTruncated(d, table.toLower());
}

void releaseScratchRows(const QSqlDatabase &d)
{
    const bool server = isPostgres(d);
    for (const QString &table : scratchTables()) {
        if (server && knownToHoldFew(d, table))
            continue;
        exec(QStringLiteral("DELETE FROM \"%1\"").arg(table), {}, d);
    }
}

bool isDuplicateKey(const QSqlError &error, Engine engine)
{
    if (error.type() == QSqlError::NoError)
        return false;
    const QString code = error.nativeErrorCode();
    if (engine == Engine::PostgreSQL)
        return code == QLatin1String("23505"); // unique_violation
    if (code == QLatin1String("2067") || code == QLatin1String("1555")) // SQLITE_CONSTRAINT_UNIQUE, _PRIMARYKEY
        return true;
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    return text.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("is not unique"), Qt::CaseInsensitive);
}

QString busyDescription() { return QStringLiteral("Busy! Try again"); }

namespace {
// The kinds of error of a database file that the user is told in the
// program's words.
enum class FileFault { None, Full, Unwritable, CantOpen, Damaged, Failed };

// Why the system does not let this account write the file at path or make
// files in its folder now (errno: EPERM an immutable or append-only
// attribute, EACCES their mode or owner, EROFS a disk mounted read-only,
// ENOENT not there); 0 when it does, or path is empty. SQLite's own word
// of the system's error is the last call's of any of its, which is often
// not the one that failed.
int unwritableBecause(const QString &path)
{
    if (path.isEmpty())
        return 0;
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) != 0
        || ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

FileFault fileFault(int code, int systemError, const QString &path)
{
    // SQLite keeps the system's word of its last I/O error or failed
    // opening: it is this error's only when this error is one of those.
    const bool noRoom = systemError == ENOSPC || systemError == EDQUOT;
    switch (code & 0xff) {
    case SQLITE_FULL:
        return FileFault::Full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return FileFault::Unwritable;
    case SQLITE_CANTOPEN: {
        if (noRoom)
            return FileFault::Full;
        // A file or folder that an attribute or a read-only disk keeps from
        // being written cannot be written; one not there, or that the
        // account may not enter or read by its mode, cannot be opened.
        const int why = systemError == EPERM || systemError == EROFS ? systemError : unwritableBecause(path);
        return why == EPERM || why == EROFS ? FileFault::Unwritable : FileFault::CantOpen;
    }
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FileFault::Damaged;
    case SQLITE_IOERR: {
        if (code == SQLITE_IOERR_NOMEM)
            return FileFault::None;
        if (noRoom)
            return FileFault::Full;
        const int why = systemError == EPERM || systemError == EACCES || systemError == EROFS
                            ? systemError
                            : unwritableBecause(path);
        return why == EPERM || why == EACCES || why == EROFS ? FileFault::Unwritable : FileFault::Failed;
    }
    default:
        return FileFault::None;
    }
}


QString describeFileFault(int code, int systemError, const QString &path, bool opening)
{
    // The file the connection has open was renamed or removed (a Restore
    // on another workstation): SQLite writes nothing into it. SQLite takes
    // a file it may no longer look up for one moved: a folder on the way
    // that the account may no longer enter is a folder that cannot be
    // opened.
    FileFault fault = FileFault::CantOpen;
    struct stat st;
    if (code != SQLITE_READONLY_DBMOVED)
        fault = fileFault(code, systemError, path);
    else if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) == 0 || errno != EACCES)
        return replacedWhileRunningDescription();
    if (fault == FileFault::None)
        return {};
    const QFileInfo info(path);
    const QString native = QDir::toNativeSeparators(info.absoluteFilePath());
    const QString folderName = QDir::toNativeSeparators(info.absolutePath());
    const QString file = path.isEmpty() ? QStringLiteral("the database file")
                                        : QStringLiteral("the database file %1").arg(native);
    const QString folder = path.isEmpty() ? QStringLiteral("the database's folder")
                                          : QStringLiteral("the folder %1").arg(folderName);
    // What SQLite said, for the administrator (the system's word that
    // SQLite keeps is its last call's, not always the failed one's: the
    // system's log names the fault).
    const QString said = QStringLiteral("SQLite: %1").arg(QString::fromUtf8(sqlite3_errstr(code)));
    const QString restore = QStringLiteral("restore the last Backup (Tools > Restore) and run the books check "
                                           "(pharma-checkbooks %1) on it")
                                .arg(path.isEmpty() ? QStringLiteral("FILE") : native);
    const QString again = opening ? QStringLiteral("start the program again") : QStringLiteral("save again");
    switch (fault) {
    case FileFault::Full: {
        const qint64 free = freeSpace(path.isEmpty() ? QString() : info.absolutePath());
        return QStringLiteral("There is no room left for %1: the disk of %2 is full%3 (%4), so nothing was saved. "
                              "Please free space on that disk, then %5.")
            .arg(file, folder,
                 free >= 0 ? QStringLiteral(", %1 free").arg(util::byteSizes({free}).first()) : QString(), said, again);
    }
    case FileFault::Unwritable:
        return QStringLiteral("%1 cannot be written (%3): the system does not let the program write it or %2, "
                              "which is read-only for this account, has the immutable attribute, or lies on a disk "
                              "mounted read-only. Nothing was saved. Please have the administrator make the file and "
                              "its folder writable again for the account that runs the program (for example "
                              "chattr -i and chmod u+rw on them, or the disk mounted read-write), then %4.")
            .arg(capitalised(file), folder, said, again);
    case FileFault::CantOpen:
        return QStringLiteral("%1 in %2 cannot be opened (%3). Please check that the folder and the file are there "
                              "and that the account that runs the program may read and write both (SQLite makes its "
                              "journal in the folder at every save), then try again.")
            .arg(capitalised(file), folder, said);
    case FileFault::Damaged:
        // Tools > Restore is reached once the file is open.
        if (opening)
            return QStringLiteral("%1 is damaged: a part of it is not as SQLite wrote it (%2), so the program cannot "
                                  "open it. Please have the administrator put the last Backup in its place (with the "
                                  "program closed on every workstation, backpharma.db copied from the Backup's "
                                  "Folder over %3), then start the program and run the books check "
                                  "(pharma-checkbooks %3).")
                .arg(capitalised(file), said, path.isEmpty() ? QStringLiteral("FILE") : native);
        return QStringLiteral("%1 is damaged: a part of it is not as SQLite wrote it (%2), so what was asked was not "
                              "done. Please %3; what was entered since that Backup is then to be entered again.")
            .arg(capitalised(file), said, restore);
    case FileFault::Failed:
        return QStringLiteral("Reading or writing %1 failed: the disk of %2 reported an error (%3), so what was asked "
                              "was not done. Please have the administrator check that disk (the system's log names "
                              "the fault), then try again; if the error stays, %4.")
            .arg(file, folder, said, restore);
    case FileFault::None:
        break;
    }
    return {};
}
} // namespace

qint64 freeSpace(const QString &folder)
{
    struct statvfs fs;
    if (folder.isEmpty() || ::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

QString fileErrorDescription(int code, int systemError, const QString &path)
{
    return describeFileFault(code, systemError, path, false);
}

QString restoreRunningDescription()
{
    return QStringLiteral("A Restore of the database is running on another workstation. Please try again when it is "
                          "done.");
}

QString movingDescription()
{
    return QStringLiteral("The books are being moved into the database from a database file (pharmadb-toserver). "
                          "Please try again when the move is done.");
}

bool isRestoreRunning(const DbError &e)
{
    return e.description() == restoreRunningDescription() || e.description() == movingDescription();
}

bool isBusy(const QSqlError &error, Engine engine)
{
    if (error.type() == QSqlError::NoError)
        return false;
    if (engine == Engine::PostgreSQL) {
        // The write lock not had within the wait, a serialization failure, a
        // deadlock.
        static const QStringList serverBusy = {QStringLiteral("55P03"), QStringLiteral("40001"),
                                               QStringLiteral("40P01")};
        // A statement stopped by the server's statement_timeout while it
        // waited for a row another session holds ("while updating tuple
        // ..."): nothing of it was done. One stopped at the time limit as it
        // worked, or one the server's administrator cancelled, is not.
        if (error.nativeErrorCode() == QLatin1String("57014"))
            return describe(error).contains(QLatin1String("statement timeout"), Qt::CaseInsensitive)
                   && describe(error).contains(QLatin1String(" tuple "), Qt::CaseInsensitive);
        return serverBusy.contains(error.nativeErrorCode());
    }
    // The primary result code is the low byte of an extended one
    // (SQLITE_BUSY_SNAPSHOT 517, SQLITE_LOCKED_SHAREDCACHE 262, ...).
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    if (!number)
        return false;
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool isMissingRight(const QSqlError &error, Engine engine)
{
    return engine == Engine::PostgreSQL && error.type() != QSqlError::NoError
           && error.nativeErrorCode() == QLatin1String("42501"); // insufficient_privilege
}

bool isConnectionLoss(const QSqlError &error, Engine engine)
{
    if (engine != Engine::PostgreSQL || error.type() == QSqlError::NoError)
        return false;
    const QString code = error.nativeErrorCode();
    // Class 08 (connection exception); the server shut down by its
    // administrator, after a crash, or not yet taking sessions.
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03"))
        return true;
    // libpq's own words when the connection went under a statement.
    return saysAny(error.databaseText() + QLatin1Char(' ') + error.driverText(),
                   {"server closed the connection unexpectedly", "no connection to the server",
                    "terminating connection", "could not receive data from server", "could not send data to server",
                    "connection to server was lost", "SSL connection has been closed unexpectedly"});
}

namespace {
WriteWatch &writeWatch()
{
    static WriteWatch w;
    return w;
}
} // namespace

void setWriteWatch(WriteWatch watch) { writeWatch() = std::move(watch); }

namespace {
// The write transactions whose connection was lost during their COMMIT and
// whose outcome the server has not told yet: their id, by the connection
// and the database they were on.
QHash<QString, QString> &untoldOutcomes()
{
    static QHash<QString, QString> ids;
    return ids;
}

QString outcomeKey(const QSqlDatabase &d)
{
    return QStringList{d.connectionName(), d.hostName(), QString::number(d.port()), d.databaseName()}.join(
        QLatin1Char('|'));
}

// What the server has told since of those transactions ("committed" or
// "aborted"), by the connection and database and the id: kept for the
// window that lost the save, which asks for it at its next SAVE.
QHash<QString, QString> &learntOutcomes()
{
    static QHash<QString, QString> told;
    return told;
}

// Keeps what the server told of the transaction xid on d's database, when
// it told committed or aborted: it is no longer untold.
void learnOutcome(const QSqlDatabase &d, const QString &xid, const QString &status)
{
    if (status != QLatin1String("committed") && status != QLatin1String("aborted"))
        return;
    learntOutcomes().insert(outcomeKey(d) + QLatin1Char('|') + xid, status);
    if (untoldOutcomes().value(outcomeKey(d)) == xid)
        untoldOutcomes().remove(outcomeKey(d));
}

int &outcomeWait()
{
    static int ms = kOutcomeWaitMs;
    return ms;
}

// What the server tells of the transaction xid ("committed", "aborted",
// "in progress"), asked on a connection of its own with d's settings; empty
// when the server is not reached or cannot tell.
QString outcomeAsked(const QSqlDatabase &d, const QString &xid)
{
    static int asked = 0;
    const QString name = QStringLiteral("pharma-outcome-%1").arg(++asked);
    QString status;
    {
        QSqlDatabase ask = QSqlDatabase::cloneDatabase(d, name);
        if (ask.open()) {
            QSqlQuery q(ask);
            if (q.exec(QStringLiteral("SELECT txid_status(%1)").arg(xid)) && q.next())
                status = q.value(0).toString();
        }
        ask.close();
    }
    QSqlDatabase::removeDatabase(name);
    return status;
}

// The outcome of the transaction xid, asked until the server tells it
// committed or aborted, or kOutcomeWaitMs have gone by (the server
// restarting, or the transaction still waiting for its standby server).
QString outcomeWaitedFor(const QSqlDatabase &d, const QString &xid)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QString status = outcomeAsked(d, xid);
        if (status == QLatin1String("committed") || status == QLatin1String("aborted")
            || waited.elapsed() >= outcomeWait())
            return status;
        tellOpening(true);
        QThread::msleep(500);
    }
}
} // namespace

Transaction::Transaction(const QSqlDatabase &d, Kind kind) : m_db(d)
{
    requireSession(m_db);
    if (kind == Kind::Write && writeWatch().begin) {
        writeWatch().begin();
        m_watched = true;
    }
    const auto fail = [this](const DbError &err) {
        if (m_watched && writeWatch().end)
            writeWatch().end();
        throw err;
    };
    const auto runSteps = [this](const QStringList &steps, QSqlError *error) {
        // On a server the steps go as one query of several statements: one
        // round trip, where each step on its own is one (0.1-0.3 ms each).
        // The server stops at a step that fails and tells its error.
        if (PGconn *conn = steps.size() > 1 && isPostgres(m_db) && m_db.isOpen() ? pgHandle(m_db) : nullptr) {
            PGresult *r = PQexec(conn, steps.join(QStringLiteral(";\n")).toUtf8().constData());
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
            if (!ok)
                *error = serverResultError(r, conn);
            PQclear(r);
            if (!ok && (PQtransactionStatus(conn) == PQTRANS_INTRANS || PQtransactionStatus(conn) == PQTRANS_INERROR))
                PQclear(PQexec(conn, "ROLLBACK"));
            return ok;
        }
        for (const QString &step : steps) {
            QSqlQuery q(m_db);
            if (!q.exec(step)) {
                *error = q.lastError();
                if (steps.size() > 1 && step != steps.first()) {
                    QSqlQuery rollback(m_db);
                    rollback.exec(QStringLiteral("ROLLBACK"));
                }
                return false;
            }
        }
        return true;
    };
    QSqlError error;
    const auto begin = [&]() -> bool {
        if (!isPostgres(m_db))
            return runSteps({kind == Kind::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")}, &error);
        // A reading writes only the session's scratch tables, which a crash
        // takes with it anyway: its COMMIT does not wait for the server's
        // log to reach the disk (a report's emptied scratch table is a
        // change to the catalog, which it would wait for otherwise).
        if (kind == Kind::Read)
            return runSteps({QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"),
                             QStringLiteral("SET LOCAL synchronous_commit = off")},
                            &error);
        // As SQLite's BEGIN IMMEDIATE: one writer at a time over the whole
        // database, waited for as long as SQLite's busy wait, so that
        // document numbers, running totals and stock counters are read and
        // written by one workstation at a time. Readers are never held. A
        // restore holds the write lock until it ends: the wait looks for
        // one every kLockWaitMs, and tells it at once.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (runSteps({QStringLiteral("BEGIN"), QStringLiteral("SET LOCAL lock_timeout = '%1ms'").arg(kLockWaitMs),
                          QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriteLockKey),
                          QStringLiteral("SET LOCAL lock_timeout = '5s'")},
                         &error))
                return true;
            if (!isLockWaitCut(error))
                return false;
            if (restoreHoldsItsLock(m_db))
                fail(DbError(lockHolderDescription(m_db)));
            if (waited.elapsed() >= 5000)
                return false;
        }
    };
    if (!begin()) {
        // The server ended the session since its last statement (nothing
        // of this transaction was done): it is opened again, and the
        // transaction begun on the new one.
        if (!isConnectionLoss(error, engineOf(m_db)) || !isSharedServerConnection(m_db))
            fail(DbError(error, m_db));
        try {
            reopenShared();
        } catch (const DbError &e) {
            fail(e);
        }
        if (!begin())
            fail(DbError(error, m_db));
    }
    // A save before whose outcome the server has not told yet: asked now,
    // under the write lock, before anything of this one is written.
    const QString untold = kind == Kind::Write && isPostgres(m_db) ? untoldOutcomes().value(outcomeKey(m_db)) : QString();
    if (!untold.isEmpty()) {
        QSqlQuery q(m_db);
        QString status;
        const bool asked = q.exec(QStringLiteral("SELECT txid_status(%1)").arg(untold)) && q.next();
        if (asked)
            status = q.value(0).toString();
        const QSqlError e = q.lastError();
        q.finish();
        if (!asked || status == QLatin1String("in progress")) {
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            if (e.type() != QSqlError::NoError)
                fail(DbError(e, m_db));
            fail(DbError(outcomeStillUntoldText(CommitOutcome::InProgress, m_db)));
        }
        // Told: this save is another one, and goes on; what the server told
        // is kept for the window that lost that save.
        learnOutcome(m_db, untold, status);
        untoldOutcomes().remove(outcomeKey(m_db));
    }
    openTransactions().insert(m_db.connectionName(), kind == Kind::Write);
}

Transaction::~Transaction()
{
    openTransactions().remove(m_db.connectionName());
    // What was written or truncated in it is undone: what the scratch tables
    // hold is no longer known.
    if (!m_done)
        forgetScratchRows(m_db);
    if (!m_done && m_db.isOpen()) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
    if (m_watched && writeWatch().end)
        writeWatch().end();
}

void Transaction::commit(const std::function<void(const QString &)> &send)
{
    requireSession(m_db);
    // On a server, the id of a transaction that has written (none for one
    // that has not: its COMMIT has nothing to lose).
    if (isWriteTransactionOf(m_db) && isPostgres(m_db)) {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT txid_current_if_assigned()")) || !q.next())
            throw DbError(q.lastError(), m_db);
        m_xid = q.value(0).isNull() ? QString() : QString::number(q.value(0).toLongLong());
    }
    try {
        if (send) {
            send(QStringLiteral("COMMIT"));
        } else {
            QSqlQuery q(m_db);
            if (!q.exec(QStringLiteral("COMMIT")))
                throw DbError(q.lastError(), m_db);
        }
    } catch (const DbError &e) {
        if (!e.isConnectionLost() || m_xid.isEmpty())
            throw;
        // The COMMIT was sent, and its answer lost: the server is asked
        // what became of it.
        if (isSharedServerConnection(m_db))
            g_reopen = true;
        const QString status = outcomeWaitedFor(m_db, m_xid);
        if (status == QLatin1String("aborted"))
            throw;
        if (status != QLatin1String("committed")) {
            untoldOutcomes().insert(outcomeKey(m_db), m_xid);
            learntOutcomes().remove(outcomeKey(m_db) + QLatin1Char('|') + m_xid);
            throw DbError::outcomeUnknown(
                QStringLiteral("The connection to %1 was lost as the save was being stored, and the server did not "
                               "tell within %2 seconds whether it was stored (%3). What was typed is kept. The "
                               "program asks the server again before the next save, and stores nothing twice: "
                               "please look whether it was stored (show it by its number) before you SAVE again.")
                    .arg(serverNamed(m_db))
                    .arg(outcomeWait() / 1000)
                    .arg(status.isEmpty() ? QStringLiteral("it does not answer")
                                          : QStringLiteral("it is still storing it; it may be waiting for its "
                                                           "standby server")),
                e.nativeCode(), m_xid);
        }
    }
    m_done = true;
    openTransactions().remove(m_db.connectionName());
}

void setOutcomeWaitMsForTests(int ms) { outcomeWait() = ms > 0 ? ms : kOutcomeWaitMs; }

CommitOutcome outcomeOf(const QString &id, const QSqlDatabase &d)
{
    // The id is the program's own number; anything else is asked of no server.
    bool isNumber = false;
    const qint64 xid = id.toLongLong(&isNumber);
    if (!isNumber || xid <= 0 || !isPostgres(d))
        return CommitOutcome::NotTold;
    const QString key = QString::number(xid);
    QString status = learntOutcomes().value(outcomeKey(d) + QLatin1Char('|') + key);
    if (status.isEmpty()) {
        status = outcomeAsked(d, key);
        learnOutcome(d, key, status);
    }
    if (status == QLatin1String("committed"))
        return CommitOutcome::Committed;
    if (status == QLatin1String("aborted"))
        return CommitOutcome::Aborted;
    return status == QLatin1String("in progress") ? CommitOutcome::InProgress : CommitOutcome::NotTold;
}

QString storedAfterAllText(const QString &document, const QSqlDatabase &d)
{
    if (document.isEmpty())
        return QStringLiteral("The save whose answer was lost with the connection to %1 was stored after all: the "
                              "server has it. Nothing more was saved.")
            .arg(serverNamed(d));
    return QStringLiteral("The save of %1, whose answer was lost with the connection to %2, was stored after all: "
                          "the server has it. Nothing more was saved.")
        .arg(document, serverNamed(d));
}

QString serverOf(const QSqlDatabase &d) { return serverNamed(d); }

QString outcomeStillUntoldText(CommitOutcome outcome, const QSqlDatabase &d)
{
    if (outcome == CommitOutcome::InProgress)
        return QStringLiteral("%1 is still storing the save whose answer was lost with the connection (it may be "
                              "waiting for its standby server). Nothing more was saved. Please try again in a moment.")
            .arg(capitalised(serverNamed(d)));
    return QStringLiteral("%1 has not told yet whether the save whose answer was lost with the connection was "
                          "stored: it does not answer. Nothing more was saved, and what was typed is kept. Please "
                          "check that the server is running, and SAVE again once it answers.")
        .arg(capitalised(serverNamed(d)));
}

QString serverNamed(const QString &setting)
{
    const ServerSetting s = parseServerSetting(setting);
    return serverNamedBy(s.value("host"), s.value("port").toInt(), s.value("service"), s.value("dbname"));
}

qint64 nextDocumentNumber(const QString &table, const QString &column, const QSqlDatabase &d)
{
    const QVariant v = scalar(QStringLiteral("select max(%1) from %2").arg(column, table), {}, d);
    return v.isNull() ? 1 : v.toLongLong() + 1;
}

QString escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

void logDeletion(const QString &transtype, const QString &transid, const QString &logger, const QDateTime &now,
                 const QSqlDatabase &d)
{
    exec(QStringLiteral("insert into deldet (transtype, transid, logger, deldt, mtd, deltm) values (?, ?, ?, ?, ?, ?)"),
         {transtype, transid, logger, util::dmy(now.date()), util::mtd(now.date()), util::timeAmPm(now.time())}, d);
}

} // namespace db
