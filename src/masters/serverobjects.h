#pragma once
// The system's own objects on a server, and what the administrator made
// on them or over them, found by comparing with the program's own
// definitions before a restore drops anything.

#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "data/schema.h"

namespace masters::servercopy {

QSet<QString> loweredNames(const QStringList &names);

// The system's own objects on a server, by the names the server gives them.
struct OwnNames {
    QSet<QString> tables = loweredNames(db::tableNames() + QStringList{db::versionTableName()});
    QSet<QString> retired = loweredNames(db::retiredTableNames());
    QSet<QString> views = loweredNames(db::viewNames());
    QSet<QString> indexes = [] {
        QSet<QString> names = loweredNames(db::indexNames());
        static const QRegularExpression index(QStringLiteral("^CREATE (?:UNIQUE )?INDEX (\\w+) "));
        for (const auto &[table, sql] : db::serverRetiredStatements())
            if (const QRegularExpressionMatch m = index.match(sql); m.hasMatch())
                names.insert(m.captured(1).toLower());
        return names;
    }();
    QSet<QString> functions = loweredNames(db::supportFunctionNames());
    // The triggers, as "table trigger" (a dump's table of contents names them so).
    QSet<QString> triggers = [] {
        QSet<QString> names;
        for (const db::TriggerStatement &t : db::keptSumTriggerStatements(true))
            names.insert((t.table + QLatin1Char(' ') + t.name).toLower());
        return names;
    }();

    bool isTable(const QString &name) const { return tables.contains(name) || retired.contains(name); }
};


// The statements that make the system's definitions of the dump's version
// (tables of the schema, and the retired tables the dump holds) in four
// parts: what comes before the rows (the support functions, the tables),
// and the indexes, views and triggers made once the rows are in (the rows
// of stockmonth and daysums come with the others, and the triggers that
// keep them must not count the rows a second time).
struct Definitions {
    QStringList before, indexes, views, triggers;
};

Definitions definitionsFor(const QSet<QString> &retired);

// The CREATE TABLE statements among them.
QStringList tablesOf(const Definitions &d);

// Each of the program's CREATE TABLE statements as a CREATE TYPE of its
// row type: its columns' names, types and collations, in their order,
// without their constraints. A row type holds no rows and is made far
// sooner than a table, for what is read of its columns alone (a table's
// COPY line).
QStringList rowTypesOf(const QStringList &createTables);

// The objects of someone else's (any schema) that stand on the system's
// tables or views and so stop them being dropped: views and rules over
// them, foreign keys to them, functions whose bodies read them, columns of
// their row types. Each as the server describes it.
QStringList dependentsInTheWay(const QSqlDatabase &d, const QStringList &ours);

// What the administrator made or set on the system's tables and views
// themselves, which dropping them would take away without a word: a column
// of theirs, a definition of the system's changed (a column, key or
// index), an index, constraint, trigger, rule, policy or statistics object
// of theirs, row-level security switched on, a table's replica identity,
// owner, tablespace, storage options (other than the program's own,
// db::serverTableOptions) or logging, a column's statistics target or
// options (n_distinct: the server may keep notes of its own among a
// column's options), a numbering's options, a clustering, an
// inheritance, a publication of the tables, and comments and security
// labels on them.
// Anything else the server records as depending on the system's tables,
// their columns or its views (a sequence owned by one of their columns, for
// one), or that one of the system's tables depends on and the program's own
// does not (a type it is made OF), is named too: what the program made is
// told apart, and everything else is the administrator's.
// The rights given on the tables are not among them: a restore drops them,
// names them (rightsGiven) and leaves them to be given again. Each as the
// server describes it.
//
// The system's own definitions are told apart by comparing with what the
// program makes: its tables, indexes, views and functions, made for the
// comparison only in the session's temporary schema (makeOwnCopies). The
// database's own are compared as definitions holds them
// (databasesDefinitions, read on any session): the comparison itself holds
// none of the database's tables, and may run while another session has
// dropped them in a transaction not yet committed.
QStringList madeByTheAdministrator(const QSqlDatabase &d, const QStringList &ours, const QString &definitions);

// The definitions of the database's own objects among ours (their columns'
// defaults, their indexes, keys and constraints, the views), as the server
// writes them, for madeByTheAdministrator (a JSON text). The server holds
// the tables while it reads them, as a reading of their rows would.
QString databasesDefinitions(const QSqlDatabase &d, const QStringList &ours);

// The system's definitions (its tables, with those of earlier versions
// that the database holds, their indexes, the views and the program's
// functions) made in the session's temporary schema, where they stay, for
// madeByTheAdministrator. In one round trip; the session's search path is
// the same after.
void makeOwnCopies(const QSqlDatabase &d, const OwnNames &own);

// The program's own functions (the database's support functions), each
// made as CREATE FUNCTION pg_temp.NAME: in the session's temporary schema,
// where the server keeps them apart from the database's.
QStringList ownFunctionsInTheTemporarySchema();

// The system's tables and views (those of earlier versions among them), as
// the server names them.
QStringList ownRelations(const OwnNames &own);

// The rights given on the system's tables and views and on their columns to
// roles other than their owner, each as the statement that gives it
// ("GRANT SELECT ON TABLE supplier TO clerk", "GRANT UPDATE (address) ON
// TABLE customer TO PUBLIC"), in order.
QStringList rightsGiven(const QSqlDatabase &d, const QStringList &ours);

} // namespace masters::servercopy
