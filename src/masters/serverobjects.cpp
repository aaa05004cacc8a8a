/*
 * Compares the program's tables and views in a PostgreSQL schema with fresh copies made from the
 * program's own statements, and lists what else hangs on them. The program's statements are sorted
 * by kind in definitionsFor, and makeOwnCopies runs them in the session's temporary schema. The
 * comparison needs an order: databasesDefinitions first, while no temporary table hides a real
 * one, then makeOwnCopies, then madeByTheAdministrator with the text read first, the last two on
 * the same session. The catalogue queries find the relations by a list of names such as
 * ownRelations gives, within current_schema(), so the search path decides which schema is looked
 * at. dependentsInTheWay and rightsGiven need no copies.
 */
#include "masters/serverobjects.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include "data/dialect.h"

#include "masters/serversql.h"

namespace masters::servercopy {

namespace {

// The common table expression "ours": the given columns of the system's
// tables and views (those named) in the database's schema.
QString oursOf(const char *columns, const QStringList &ours)
{
    // The names travel as one text joined with commas and are split again by the server, so no
    // name may hold a comma. Both values are put in by one arg() call, so a percent sign and digit
    // inside a name is not taken for a placeholder. The columns must be written with the alias c,
    // as in "c.oid, c.relkind". The kinds are ordinary tables, views, partitioned tables,
    // materialized views and foreign tables.
    return QStringLiteral("ours AS (\n  SELECT %1 FROM pg_class c\n"
                          "   WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'p', "
                          "'m', 'f')\n     AND c.relname = ANY (string_to_array(%2, ','))\n)")
        .arg(QLatin1String(columns), literal(ours.join(QLatin1Char(','))));
}

// The storage options the program gives its tables, as "table:options"
// (the options as the server lists them), separated by semicolons.
QString ownTableOptions()
{
    QStringList out;
    // madeByTheAdministrator builds the same text from the catalogue, the relation's name, a colon
    // and its options joined with commas without spaces, and compares whole entries. A table t
    // with two options must therefore read like "t:fillfactor=70,autovacuum_enabled=false", in the
    // server's order; another order or an added space would have the program's own options named
    // as somebody else's.
    for (const auto &[table, options] : db::serverTableOptions())
        out << table + QLatin1Char(':') + options;
    return out.join(QLatin1Char(';'));
}

// Tells a statement's kind by its opening words alone, in capitals and with single spaces. "CREATE
// OR REPLACE VIEW" is thus not a VIEW here, and definitionsFor would put it with the statements of
// no other kind.
bool isCreate(const QString &sql, const char *what)
{
    // A unique index has a word between CREATE and INDEX, so the plain prefix misses it; it is
    // accepted only when indexes are asked for.
    return sql.startsWith(QLatin1String("CREATE ") + QLatin1String(what) + QLatin1Char(' '))
           || (qstrcmp(what, "INDEX") == 0 && sql.startsWith(QLatin1String("CREATE UNIQUE INDEX ")));
}

} // namespace

// Rewrites the program's CREATE OR REPLACE FUNCTION statements to make the functions in pg_temp.
// For example "CREATE OR REPLACE FUNCTION f(" becomes "CREATE FUNCTION pg_temp.f(", with the rest
// of the statement unchanged. Without OR REPLACE, the server refuses a second copy in the same
// session.
QStringList ownFunctionsInTheTemporarySchema()
{
    // Anchored at the start, so that a mention of such a statement inside a body is left alone.
    // The name must be plain word characters directly followed by the bracket: one with a schema
    // or in quotes does not match.
    static const QRegularExpression create(QStringLiteral("^CREATE OR REPLACE FUNCTION (\\w+)\\("));
    QStringList out;
    for (const QString &sql : db::postgresSupportStatements()) {
        QString made = sql;
        // replace() changes the copy in place, so a difference from the original means that the
        // statement does make a function. Support statements of other kinds stay equal and are
        // left out.
        if (made.replace(create, QStringLiteral("CREATE FUNCTION pg_temp.\\1(")) != sql)
            out << made;
    }
    return out;
}

// PostgreSQL keeps names written without quotes in lower case, so names lowered this way can be
// looked up among those of its catalogue. Names that differ only in case become one entry.
QSet<QString> loweredNames(const QStringList &names)
{
    QSet<QString> out;
    for (const QString &n : names)
        out.insert(n.toLower());
    return out;
}


// Sorts the schema's statements into indexes, views, triggers and, in "before", everything else,
// keeping their order within each list. The retired set names the tables of earlier versions whose
// statements are wanted too; an empty set gives the present schema alone. Its names must be
// spelled, case included, as db::serverRetiredStatements() spells them.
Definitions definitionsFor(const QSet<QString> &retired)
{
    Definitions d;
    for (const QString &sql : db::serverSchemaStatements()) {
        if (isCreate(sql, "INDEX"))
            d.indexes << sql;
        else if (isCreate(sql, "VIEW"))
            d.views << sql;
        else if (isCreate(sql, "TRIGGER"))
            d.triggers << sql;
        else
            d.before << sql;
    }
    // Retired statements follow the present ones. Only their indexes are told apart; whatever else
    // they hold goes to "before", where tablesOf finds their tables.
    for (const auto &[table, sql] : db::serverRetiredStatements())
        if (retired.contains(table))
            (isCreate(sql, "INDEX") ? d.indexes : d.before) << sql;
    return d;
}

// Picks the tables out of "before", which holds other statements as well. The order is kept, so a
// table that refers to an earlier one can still be made after it.
QStringList tablesOf(const Definitions &d)
{
    QStringList out;
    for (const QString &sql : d.before)
        if (isCreate(sql, "TABLE"))
            out << sql;
    return out;
}

// Turns each CREATE TABLE into a CREATE TYPE of the same name with the columns' names, types and
// collations only, as a composite type takes no constraints. For example "CREATE TABLE t (id
// INTEGER PRIMARY KEY, price NUMERIC(10, 2) NOT NULL, UNIQUE (id, price))" gives "CREATE TYPE t AS
// (id INTEGER, price NUMERIC(10, 2))": the comma at depth 1 does not split, the first two parts
// lose their constraints and the third is dropped whole.
QStringList rowTypesOf(const QStringList &createTables)
{
    // Expects one word as the name, then a space and the bracket; a statement written otherwise,
    // such as with IF NOT EXISTS, is skipped without an error.
    static const QRegularExpression head(QStringLiteral("^CREATE TABLE (\\S+) \\("));
    // Where a column's constraints begin, after its name, type and
    // collation.
    static const QRegularExpression constraint(
        QStringLiteral(" (?:NOT NULL|NULL|DEFAULT|PRIMARY KEY|GENERATED|UNIQUE|CHECK|REFERENCES|CONSTRAINT)\\b"));
    // Matches only at the start of a part, where a column would have its name, and so tells a
    // constraint on the table from one that follows a column's type.
    static const QRegularExpression tableConstraint(
        QStringLiteral("^(?:PRIMARY KEY|UNIQUE|CHECK|FOREIGN KEY|CONSTRAINT|EXCLUDE)\\b"));
    QStringList out;
    for (const QString &sql : createTables) {
        const QRegularExpressionMatch m = head.match(sql);
        // The last closing bracket is taken for the end of the column list, so a statement given
        // here must have no bracketed clause after it. With no bracket at all the index is -1,
        // which the next test turns away.
        const qsizetype close = sql.lastIndexOf(QLatin1Char(')'));
        if (!m.hasMatch() || close < m.capturedEnd())
            continue;
        // Split at the commas outside brackets (a type's precision and
        // scale, a constraint over several columns), a column or a table's
        // constraint each.
        QStringList columns;
        const QString body = sql.mid(m.capturedEnd(), close - m.capturedEnd());
        // Counts open brackets within the body; the table's own pair is already cut off, so
        // columns are separated at depth 0. Quoted text is not treated apart: a bracket or comma
        // in a default's string counts like any other.
        int depth = 0;
        qsizetype from = 0;
        // Runs one step past the end, since no comma follows the last column. Each branch tests
        // the index before it reads a character, so that extra step reads nothing outside the
        // body.
        for (qsizetype i = 0; i <= body.size(); ++i) {
            if (i < body.size() && body.at(i) == QLatin1Char('('))
                ++depth;
            else if (i < body.size() && body.at(i) == QLatin1Char(')'))
                --depth;
            else if (i == body.size() || (body.at(i) == QLatin1Char(',') && depth == 0)) {
                // simplified() makes every run of spaces and line breaks one space, which the
                // constraint patterns rely on.
                const QString column = body.mid(from, i - from).simplified();
                // Moved on before the part is looked at, because a table's constraint leaves by
                // "continue" and the next part must still start after this comma.
                from = i + 1;
                if (column.isEmpty() || tableConstraint.match(column).hasMatch())
                    continue;
                // The pattern begins with a space, so a column's name, being the first word,
                // cannot match. The cut is made at the first constraint found; COLLATE is not
                // among them, so a collation before it stays.
                const QRegularExpressionMatch c = constraint.match(column);
                columns << (c.hasMatch() ? column.left(c.capturedStart()) : column);
            }
        }
        out << QStringLiteral("CREATE TYPE %1 AS (%2)").arg(m.captured(1), columns.join(QStringLiteral(", ")));
    }
    return out;
}

// Names the objects outside the given relations that depend on them, read from the server's normal
// dependencies (deptype 'n') on the relations, their indexes and sequences, and their row and
// array types. What belongs to the relations themselves is left out: their views' rules,
// constraints, defaults, triggers and policies. A foreign key of another table that points at one
// of them is therefore named, while one between two of them is not. A view depends through its
// "_RETURN" rule, so the view is named instead; reading two columns still gives a single "view
// report", thanks to DISTINCT.
QStringList dependentsInTheWay(const QSqlDatabase &d, const QStringList &ours)
{
    // Read while the window is told (catalogue readings can take a while
    // on a busy server, and wait for what another session holds).
    return runList(d, QStringLiteral(R"(
WITH %1, types AS (
  -- A table's row type, and the array type of it that the server makes
  -- with it (a column, domain or function of someone else's may be of
  -- either).
  SELECT reltype AS oid FROM ours
  UNION SELECT t.typarray FROM ours o JOIN pg_type t ON t.oid = o.reltype WHERE t.typarray <> 0
), owned AS (
  SELECT oid FROM ours
  UNION SELECT dep.objid FROM pg_depend dep JOIN ours o ON dep.refobjid = o.oid
   WHERE dep.classid = 'pg_class'::regclass AND dep.refclassid = 'pg_class'::regclass AND dep.deptype IN ('a', 'i')
)
SELECT DISTINCT CASE WHEN dep.classid = 'pg_rewrite'::regclass
            THEN (SELECT CASE WHEN r.rulename = '_RETURN' THEN 'view ' || r.ev_class::regclass::text
                              ELSE pg_describe_object(dep.classid, dep.objid, 0) END
                    FROM pg_rewrite r WHERE r.oid = dep.objid)
            ELSE pg_describe_object(dep.classid, dep.objid, 0) END
  FROM pg_depend dep
 WHERE dep.deptype = 'n'
   AND ((dep.refclassid = 'pg_class'::regclass AND dep.refobjid IN (SELECT oid FROM owned))
        OR (dep.refclassid = 'pg_type'::regclass AND dep.refobjid IN (SELECT oid FROM types)))
   AND NOT (dep.classid = 'pg_class'::regclass AND dep.objid IN (SELECT oid FROM owned))
   AND NOT (dep.classid = 'pg_rewrite'::regclass AND EXISTS (SELECT 1 FROM pg_rewrite r
             WHERE r.oid = dep.objid AND r.ev_class IN (SELECT oid FROM ours)))
   AND NOT (dep.classid = 'pg_constraint'::regclass AND EXISTS (SELECT 1 FROM pg_constraint k
             WHERE k.oid = dep.objid AND k.conrelid IN (SELECT oid FROM ours)))
   AND NOT (dep.classid = 'pg_attrdef'::regclass AND EXISTS (SELECT 1 FROM pg_attrdef a
             WHERE a.oid = dep.objid AND a.adrelid IN (SELECT oid FROM ours)))
   AND NOT (dep.classid = 'pg_trigger'::regclass AND EXISTS (SELECT 1 FROM pg_trigger t
             WHERE t.oid = dep.objid AND t.tgrelid IN (SELECT oid FROM ours)))
   AND NOT (dep.classid = 'pg_policy'::regclass AND EXISTS (SELECT 1 FROM pg_policy p
             WHERE p.oid = dep.objid AND p.polrelid IN (SELECT oid FROM ours)))
 ORDER BY 1)")
                          .arg(oursOf("c.oid, c.reltype", ours)));
}

// Reads the definitions of defaults, indexes, constraints, views and triggers as a JSON array,
// "[]" when there are none. madeByTheAdministrator finds them again by kind and object number, and
// a default also by its column number, which is 0 for the other kinds. Read it before
// makeOwnCopies: the server searches temporary tables first unless told otherwise, and would then
// write the hidden real tables with their schema, so that unchanged views would look changed.
QString databasesDefinitions(const QSqlDatabase &d, const QStringList &ours)
{
    return run(d, QStringLiteral(R"(
WITH %1
SELECT coalesce(json_agg(x), '[]')::text FROM (
  SELECT 'default' AS kind, ad.adrelid AS objid, ad.adnum::int AS objsubid,
         pg_get_expr(ad.adbin, ad.adrelid) AS definition
    FROM ours o JOIN pg_attrdef ad ON ad.adrelid = o.oid
  UNION ALL SELECT 'index', i.indexrelid, 0, pg_get_indexdef(i.indexrelid) FROM ours o JOIN pg_index i ON i.indrelid = o.oid
  UNION ALL SELECT 'constraint', k.oid, 0, pg_get_constraintdef(k.oid)
    FROM ours o JOIN pg_constraint k ON k.conrelid = o.oid
  UNION ALL SELECT 'view', o.oid, 0, pg_get_viewdef(o.oid) FROM ours o WHERE o.relkind = 'v'
  UNION ALL SELECT 'trigger', t.oid, 0, pg_get_triggerdef(t.oid)
    FROM ours o JOIN pg_trigger t ON t.tgrelid = o.oid WHERE NOT t.tgisinternal) x)")
                     .arg(oursOf("c.oid, c.relkind", ours)));
}

// Makes the program's tables, indexes, views, functions and triggers in the session's temporary
// schema, for the server to describe both sides in its own words. It has to run on the connection
// that madeByTheAdministrator will use, since other sessions have a temporary schema of their own,
// and once only while the copies stand, since the statements would meet existing names.
void makeOwnCopies(const QSqlDatabase &d, const OwnNames &own)
{
    // The tables of earlier versions that the database still holds: the
    // others have nothing to be compared with.
    QSet<QString> retired;
    for (const QString &table :
         runList(d, QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = current_schema()::regnamespace "
                                   "AND relname = ANY (string_to_array(%1, ',')) ORDER BY 1")
                        .arg(literal(QStringList(own.retired.cbegin(), own.retired.cend()).join(QLatin1Char(','))))))
        retired.insert(table);
    // Kept to be put back below, as the change that follows is made for the session and not just
    // for the transaction.
    const QString searchPath = value(d, QStringLiteral("SELECT current_setting('search_path')")).toString();
    // With pg_temp first, the CREATE statements without a schema make temporary objects. The
    // present schema stays behind it, and the schema of the citext extension is added for its
    // type; concat_ws leaves that part out when the extension is not installed. current_schema()
    // is worked out before the new path takes effect, so it still gives the database's schema.
    run(d, QStringLiteral("SELECT set_config('search_path', concat_ws(', ', 'pg_temp', quote_ident(current_schema()), "
                          "(SELECT quote_ident(n.nspname) FROM pg_extension e JOIN pg_namespace n ON n.oid = "
                          "e.extnamespace WHERE e.extname = 'citext')), false)"));
    // Only retired tables found in the database are copied, so retired must be read before the
    // path changes: afterwards current_schema() would be the temporary schema.
    const Definitions made = definitionsFor(retired);
    // Its views too: made over the temporary tables, they are temporary
    // themselves, and read as the server reads the database's own.
    // The program's own functions too, in the temporary schema under their
    // own names, to be compared with the database's. In one round trip.
    // And the triggers on the temporary tables, running the temporary
    // functions.
    QStringList triggers;
    // PostgreSQL does not look for functions in the temporary schema unless it is named, so
    // without the prefix the trigger would run the database's function or find none. The text
    // "EXECUTE FUNCTION f()" becomes "EXECUTE FUNCTION pg_temp.f()"; the statement is copied
    // first, since replace() changes it in place.
    for (const QString &sql : made.triggers)
        triggers << QString(sql).replace(QStringLiteral(" EXECUTE FUNCTION "), QStringLiteral(" EXECUTE FUNCTION pg_temp."));
    // The order matters: indexes and views need the tables, and triggers need both tables and
    // functions. Of "before" only the tables are run; functions come from
    // ownFunctionsInTheTemporarySchema, which directs them to pg_temp.
    run(d, (tablesOf(made) + made.indexes + made.views + ownFunctionsInTheTemporarySchema() + triggers)
               .join(QStringLiteral(";\n")));
    // The other queries here ask for current_schema(), which would remain the temporary schema if
    // the old path were not put back.
    run(d, QStringLiteral("SELECT set_config('search_path', ?, false)"), {searchPath});
}

// Lists in words, sorted and without duplicates, what the database has on the given relations
// beyond or unlike the program's copies: added or changed columns, indexes, constraints and
// triggers, and also options, owners, policies, publications, comments and the like. The
// definitions are those databasesDefinitions read. Without the copies in this session nothing
// could be matched, and the program's own indexes and constraints would be named as additions.
QStringList madeByTheAdministrator(const QSqlDatabase &d, const QStringList &ours, const QString &definitions)
{
    // Read with the temporary schema searched last, so that the database's
    // own objects are named as elsewhere (without their schema), as they
    // were when their definitions were read.
    const QString searchPath = value(d, QStringLiteral("SELECT current_setting('search_path')")).toString();
    // A path that does not list pg_temp has it searched first, and the copies would hide the real
    // tables. Listed last, it leaves the real names bare and gives the copies a prefix such as
    // "pg_temp_3.", which the view comparison strips.
    run(d, QStringLiteral("SELECT set_config('search_path', ? || ', pg_temp', false)"), {searchPath});
    // Columns are matched by name, since dropped columns shift the numbers; no match means an
    // addition, and IS DISTINCT FROM lets two nulls count as equal. Definitions are compared
    // without what must differ: "CREATE INDEX i ON t USING btree (a) WITH (fillfactor='70')" and
    // the copy's "CREATE INDEX i ON pg_temp_3.t USING btree (a)" both become "CREATE INDEX i ON
    // USING btree (a)". The option is still named, by the part that compares options with
    // ownTableOptions. An index behind a constraint is left to the constraint's entry. A new kind
    // of object the program makes must join made_by_the_program, or it is named as foreign.
    const QStringList out = runList(d, QStringLiteral(R"(
WITH database_definitions AS (
  SELECT * FROM json_to_recordset(%2::json) AS x(kind text, objid oid, objsubid int, definition text)
), ours AS (
  SELECT c.oid, c.relkind, c.reltoastrelid, m.oid AS made FROM pg_class c
    LEFT JOIN pg_class m ON m.relnamespace = pg_my_temp_schema() AND m.relname = c.relname AND m.relkind = 'r'
   WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'p', 'm', 'f')
     AND c.relname = ANY (string_to_array(%1, ','))
), columns AS (
  SELECT a.attrelid, a.attnum, b.attnum AS own,
         a.attstattarget, b.attstattarget AS own_stattarget,
         array(SELECT x FROM unnest(a.attoptions) x WHERE x ~ '^n_distinct(_inherited)?=' ORDER BY x) AS options,
         array(SELECT x FROM unnest(b.attoptions) x WHERE x ~ '^n_distinct(_inherited)?=' ORDER BY x) AS own_options,
         (a.atttypid, a.atttypmod, a.attnotnull, a.attcollation, a.attidentity, a.attgenerated, a.attstorage,
          a.attcompression, ad.definition)
         IS DISTINCT FROM
         (b.atttypid, b.atttypmod, b.attnotnull, b.attcollation, b.attidentity, b.attgenerated, b.attstorage,
          b.attcompression, pg_get_expr(bd.adbin, bd.adrelid)) AS changed
    FROM ours o JOIN pg_attribute a ON a.attrelid = o.oid AND a.attnum > 0 AND NOT a.attisdropped
    LEFT JOIN pg_attribute b ON b.attrelid = o.made AND b.attname = a.attname AND b.attnum > 0 AND NOT b.attisdropped
    LEFT JOIN database_definitions ad ON ad.kind = 'default' AND ad.objid = a.attrelid AND ad.objsubid = a.attnum
    LEFT JOIN pg_attrdef bd ON bd.adrelid = b.attrelid AND bd.adnum = b.attnum
   WHERE o.made IS NOT NULL
), indexes AS (
  SELECT i.indexrelid, i.indrelid, i.indisclustered, y.indexrelid AS own,
         regexp_replace(regexp_replace(id.definition, ' ON \S+ USING ', ' ON USING '), ' WITH \([^)]*\)', '')
           IS DISTINCT FROM regexp_replace(regexp_replace(pg_get_indexdef(y.indexrelid), ' ON \S+ USING ', ' ON USING '),
                                           ' WITH \([^)]*\)', '') AS changed,
         EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = i.indexrelid AND k.conrelid = i.indrelid) AS keyed
    FROM ours o JOIN pg_index i ON i.indrelid = o.oid JOIN pg_class ic ON ic.oid = i.indexrelid
    LEFT JOIN database_definitions id ON id.kind = 'index' AND id.objid = i.indexrelid
    LEFT JOIN (pg_index y JOIN pg_class yc ON yc.oid = y.indexrelid) ON y.indrelid = o.made AND yc.relname = ic.relname
), constraints AS (
  SELECT k.oid, y.oid AS own, kd.definition IS DISTINCT FROM pg_get_constraintdef(y.oid) AS changed
    FROM ours o JOIN pg_constraint k ON k.conrelid = o.oid
    LEFT JOIN database_definitions kd ON kd.kind = 'constraint' AND kd.objid = k.oid
    LEFT JOIN pg_constraint y ON y.conrelid = o.made AND y.conname = k.conname
), sequences AS (
  SELECT s.oid, (q.seqtypid, q.seqstart, q.seqincrement, q.seqmax, q.seqmin, q.seqcache, q.seqcycle)
                IS DISTINCT FROM (mq.seqtypid, mq.seqstart, mq.seqincrement, mq.seqmax, mq.seqmin, mq.seqcache,
                                  mq.seqcycle) AS changed
    FROM ours o JOIN pg_depend dep ON dep.refobjid = o.oid AND dep.refclassid = 'pg_class'::regclass
     AND dep.classid = 'pg_class'::regclass AND dep.deptype IN ('a', 'i')
    JOIN pg_class s ON s.oid = dep.objid AND s.relkind = 'S' JOIN pg_sequence q ON q.seqrelid = s.oid
    JOIN pg_class ms ON ms.relnamespace = pg_my_temp_schema() AND ms.relname = s.relname AND ms.relkind = 'S'
    JOIN pg_sequence mq ON mq.seqrelid = ms.oid
), views AS (
  SELECT o.oid, m.oid AS made FROM ours o
    LEFT JOIN pg_class m ON m.relnamespace = pg_my_temp_schema() AND m.relkind = 'v'
     AND m.relname = (SELECT relname FROM pg_class WHERE oid = o.oid)
   WHERE o.relkind = 'v'
), triggers AS (
  -- A trigger of the program's (on its table, of its name and definition,
  -- whatever schema its table and function are named with).
  SELECT t.oid, y.oid AS own
    FROM ours o JOIN pg_trigger t ON t.tgrelid = o.oid AND NOT t.tgisinternal
    LEFT JOIN database_definitions td ON td.kind = 'trigger' AND td.objid = t.oid
    LEFT JOIN pg_trigger y ON y.tgrelid = o.made AND y.tgname = t.tgname AND NOT y.tgisinternal
     AND regexp_replace(regexp_replace(td.definition, ' ON \S+ ', ' ON '), ' FUNCTION \S+\.', ' FUNCTION ')
         = regexp_replace(regexp_replace(pg_get_triggerdef(y.oid), ' ON \S+ ', ' ON '), ' FUNCTION \S+\.', ' FUNCTION ')
), own_objects AS (
  SELECT 'pg_class'::regclass AS classid, oid AS objid FROM ours
  UNION ALL SELECT 'pg_class'::regclass, indexrelid FROM indexes WHERE own IS NOT NULL
  UNION ALL SELECT 'pg_class'::regclass, oid FROM sequences
  UNION ALL SELECT 'pg_constraint'::regclass, oid FROM constraints WHERE own IS NOT NULL
), made_by_the_program AS (
  SELECT classid, objid FROM own_objects
  UNION ALL SELECT 'pg_class'::regclass, reltoastrelid FROM ours WHERE reltoastrelid <> 0
  UNION ALL SELECT 'pg_type'::regclass, c.reltype FROM ours o JOIN pg_class c ON c.oid = o.oid
  UNION ALL SELECT 'pg_type'::regclass, t.oid FROM ours o JOIN pg_class c ON c.oid = o.oid
    JOIN pg_type t ON t.oid = (SELECT typarray FROM pg_type WHERE oid = c.reltype)
  UNION ALL SELECT 'pg_attrdef'::regclass, ad.oid FROM columns c
    JOIN pg_attrdef ad ON ad.adrelid = c.attrelid AND ad.adnum = c.attnum
  UNION ALL SELECT 'pg_rewrite'::regclass, r.oid FROM views v JOIN pg_rewrite r ON r.ev_class = v.oid
   WHERE r.rulename = '_RETURN'
  UNION ALL SELECT 'pg_trigger'::regclass, oid FROM triggers WHERE own IS NOT NULL
), depending AS (
  SELECT dep.classid, dep.objid FROM pg_depend dep
   WHERE dep.deptype <> 'n'
     AND ((dep.refclassid = 'pg_class'::regclass AND dep.refobjid IN (SELECT objid FROM own_objects
                                                                      WHERE classid = 'pg_class'::regclass))
          OR (dep.refclassid = 'pg_type'::regclass AND dep.refobjid IN (SELECT c.reltype FROM ours o
                                                                        JOIN pg_class c ON c.oid = o.oid)))
), named AS (
  SELECT CASE WHEN own IS NULL THEN '' ELSE 'changed definition of ' END
         || pg_describe_object('pg_class'::regclass, attrelid, attnum) FROM columns WHERE own IS NULL OR changed
  UNION ALL SELECT 'statistics target ' || attstattarget || ' of ' || pg_describe_object('pg_class'::regclass, attrelid, attnum)
    FROM columns WHERE own IS NOT NULL AND attstattarget IS DISTINCT FROM own_stattarget
  UNION ALL SELECT 'options (' || array_to_string(options, ', ') || ') of '
         || pg_describe_object('pg_class'::regclass, attrelid, attnum)
    FROM columns WHERE own IS NOT NULL AND options IS DISTINCT FROM own_options
  UNION ALL SELECT CASE WHEN own IS NULL THEN '' ELSE 'changed definition of ' END
         || pg_describe_object('pg_class'::regclass, indexrelid, 0) FROM indexes WHERE NOT keyed AND (own IS NULL OR changed)
  UNION ALL SELECT 'clustering of ' || pg_describe_object('pg_class'::regclass, indrelid, 0) || ' on '
         || pg_describe_object('pg_class'::regclass, indexrelid, 0) FROM indexes WHERE indisclustered
  UNION ALL SELECT CASE WHEN own IS NULL THEN '' ELSE 'changed definition of ' END
         || pg_describe_object('pg_constraint'::regclass, oid, 0) FROM constraints WHERE own IS NULL OR changed
  UNION ALL SELECT 'changed definition of ' || pg_describe_object('pg_class'::regclass, oid, 0) FROM sequences WHERE changed
  UNION ALL SELECT 'changed definition of ' || pg_describe_object('pg_class'::regclass, oid, 0) FROM views
   WHERE made IS NULL
      OR (SELECT definition FROM database_definitions WHERE kind = 'view' AND objid = views.oid)
         IS DISTINCT FROM regexp_replace(pg_get_viewdef(made), '\mpg_temp(_[0-9]+)?\.', '', 'g')
  UNION ALL SELECT pg_describe_object(w.classid, w.objid, 0) FROM depending w
   WHERE NOT EXISTS (SELECT 1 FROM made_by_the_program m WHERE m.classid = w.classid AND m.objid = w.objid)
  UNION ALL SELECT pg_describe_object(dep.refclassid, dep.refobjid, 0) || ' of '
         || pg_describe_object('pg_class'::regclass, o.oid, 0)
    FROM ours o JOIN pg_depend dep ON dep.classid = 'pg_class'::regclass AND dep.objid = o.oid
   WHERE o.made IS NOT NULL AND dep.refclassid NOT IN ('pg_class'::regclass, 'pg_namespace'::regclass)
     -- Looked up by the table made (a collation or type is what many
     -- objects depend on: looked up by it, each would read them all).
     AND (dep.refclassid, dep.refobjid) NOT IN (SELECT m.refclassid, m.refobjid FROM pg_depend m
                                                 WHERE m.classid = 'pg_class'::regclass AND m.objid = o.made)
  UNION ALL SELECT pg_describe_object('pg_trigger'::regclass, oid, 0) FROM triggers WHERE own IS NULL
  UNION ALL SELECT pg_describe_object('pg_rewrite'::regclass, r.oid, 0)
    FROM pg_rewrite r JOIN ours o ON r.ev_class = o.oid WHERE r.rulename <> '_RETURN'
  UNION ALL SELECT pg_describe_object('pg_policy'::regclass, p.oid, 0) FROM pg_policy p JOIN ours o ON p.polrelid = o.oid
  UNION ALL SELECT pg_describe_object('pg_statistic_ext'::regclass, s.oid, 0)
    FROM pg_statistic_ext s JOIN ours o ON s.stxrelid = o.oid
  UNION ALL SELECT pg_describe_object('pg_publication_rel'::regclass, p.oid, 0)
    FROM pg_publication_rel p JOIN ours o ON p.prrelid = o.oid
  UNION ALL SELECT pg_describe_object('pg_publication'::regclass, oid, 0) || ' of all tables'
    FROM pg_publication WHERE puballtables
  UNION ALL SELECT pg_describe_object('pg_publication_namespace'::regclass, oid, 0)
    FROM pg_publication_namespace WHERE pnnspid = current_schema()::regnamespace
  UNION ALL SELECT 'inheritance of ' || pg_describe_object('pg_class'::regclass, h.inhrelid, 0) || ' from '
         || pg_describe_object('pg_class'::regclass, h.inhparent, 0) FROM pg_inherits h JOIN ours o ON h.inhrelid = o.oid
  UNION ALL SELECT 'comment on ' || pg_describe_object(x.classoid, x.objoid, x.objsubid)
    FROM pg_description x JOIN own_objects w ON x.classoid = w.classid AND x.objoid = w.objid
  UNION ALL SELECT 'security label on ' || pg_describe_object(x.classoid, x.objoid, x.objsubid)
    FROM pg_seclabel x JOIN own_objects w ON x.classoid = w.classid AND x.objoid = w.objid
  UNION ALL SELECT 'options (' || array_to_string(c.reloptions, ', ') || ') of ' || pg_describe_object(w.classid, w.objid, 0)
    FROM own_objects w JOIN pg_class c ON w.classid = 'pg_class'::regclass AND c.oid = w.objid WHERE c.reloptions IS NOT NULL
     AND c.relname || ':' || array_to_string(c.reloptions, ',') <> ALL (string_to_array(%3, ';'))
  UNION ALL SELECT 'options (' || (SELECT string_agg('toast.' || x, ', ') FROM unnest(t.reloptions) x) || ') of '
         || pg_describe_object('pg_class'::regclass, o.oid, 0)
    FROM ours o JOIN pg_class t ON t.oid = o.reltoastrelid WHERE t.reloptions IS NOT NULL
  UNION ALL SELECT 'tablespace ' || quote_ident(s.spcname) || ' of ' || pg_describe_object(w.classid, w.objid, 0)
    FROM own_objects w JOIN pg_class c ON w.classid = 'pg_class'::regclass AND c.oid = w.objid
    JOIN pg_tablespace s ON s.oid = c.reltablespace
  UNION ALL SELECT 'unlogged ' || pg_describe_object('pg_class'::regclass, c.oid, 0)
    FROM ours o JOIN pg_class c ON c.oid = o.oid WHERE c.relpersistence = 'u'
  UNION ALL SELECT 'owner ' || quote_ident(pg_get_userbyid(c.relowner)) || ' of '
         || pg_describe_object('pg_class'::regclass, c.oid, 0)
    FROM ours o JOIN pg_class c ON c.oid = o.oid WHERE pg_get_userbyid(c.relowner) <> current_user
  UNION ALL SELECT CASE WHEN c.relforcerowsecurity THEN 'forced row level security of '
                        ELSE 'row level security of ' END || pg_describe_object('pg_class'::regclass, c.oid, 0)
    FROM ours o JOIN pg_class c ON c.oid = o.oid WHERE c.relrowsecurity OR c.relforcerowsecurity
  UNION ALL SELECT 'replica identity '
         || CASE c.relreplident WHEN 'f' THEN 'full' WHEN 'n' THEN 'nothing'
                 ELSE coalesce((SELECT 'using ' || pg_describe_object('pg_class'::regclass, i.indexrelid, 0)
                                  FROM pg_index i WHERE i.indrelid = c.oid AND i.indisreplident), 'using an index') END
         || ' of ' || pg_describe_object('pg_class'::regclass, c.oid, 0)
    FROM ours o JOIN pg_class c ON c.oid = o.oid WHERE c.relkind = 'r' AND c.relreplident <> 'd'
  -- The program's own functions: one whose definition (its body, or a
  -- setting such as SECURITY DEFINER or search_path) or owner was changed
  -- is named, not put back without a word.
  UNION ALL SELECT CASE WHEN p.proowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user)
                        THEN 'owner ' || quote_ident(pg_get_userbyid(p.proowner)) || ' of '
                        ELSE 'changed definition of ' END || pg_describe_object('pg_proc'::regclass, p.oid, 0)
    FROM pg_proc p JOIN pg_proc m ON m.pronamespace = pg_my_temp_schema() AND m.proname = p.proname
     AND m.proargtypes = p.proargtypes
   WHERE p.pronamespace = current_schema()::regnamespace
     AND (p.proowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user)
          OR regexp_replace(pg_get_functiondef(p.oid), '^CREATE OR REPLACE FUNCTION [^(]*', '')
             IS DISTINCT FROM regexp_replace(pg_get_functiondef(m.oid), '^CREATE OR REPLACE FUNCTION [^(]*', ''))
)
SELECT DISTINCT * FROM named ORDER BY 1)")
                                        .arg(literal(ours.join(QLatin1Char(','))), literal(definitions),
                                             literal(ownTableOptions())));
    run(d, QStringLiteral("SELECT set_config('search_path', ?, false)"), {searchPath});
    return out;
}

// Joins the present tables, the retired ones and the views into the list the queries take. It
// comes from sets, so its order is not fixed, and a name in two sets appears twice; neither
// matters to a query that only asks whether a name is in the list.
QStringList ownRelations(const OwnNames &own)
{
    QStringList ours;
    for (const QSet<QString> *names : {&own.tables, &own.retired, &own.views})
        ours += QStringList(names->cbegin(), names->cend());
    return ours;
}

// Writes the rights that others than the owner hold as GRANT statements, for tables, views, single
// columns and the sequences belonging to the tables. A right to read column note of t, with leave
// to pass it on, gives "GRANT SELECT (note) ON TABLE t TO reader WITH GRANT OPTION". Names carry
// no schema, so the statements act on whatever the search path finds when they are run.
QStringList rightsGiven(const QSqlDatabase &d, const QStringList &ours)
{
    // A relation whose rights were never changed has a null list, which aclexplode turns into no
    // rows. Grantee 0 stands for PUBLIC, which has no role name to look up. Views go under TABLE,
    // as GRANT accepts them there. Sorting with collation "C" keeps the order the same whatever
    // the database's locale.
    QSqlQuery q = query(d, QStringLiteral(R"(
WITH tables AS (
  SELECT c.oid, c.relname, c.relacl, c.relowner FROM pg_class c
   WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'p', 'm', 'f')
     AND c.relname = ANY (string_to_array(?, ','))
), ours AS (
  SELECT oid, relname, relacl, relowner, 'TABLE' AS kind FROM tables
  -- The numbering of their id columns, which goes with them.
  UNION ALL SELECT s.oid, s.relname, s.relacl, s.relowner, 'SEQUENCE' FROM tables o
    JOIN pg_depend dep ON dep.refobjid = o.oid AND dep.refclassid = 'pg_class'::regclass
     AND dep.classid = 'pg_class'::regclass AND dep.deptype IN ('a', 'i')
    JOIN pg_class s ON s.oid = dep.objid AND s.relkind = 'S'
), rights AS (
  SELECT o.relname, o.kind, NULL::name AS attname, a.grantee, a.privilege_type, a.is_grantable
    FROM ours o CROSS JOIN LATERAL aclexplode(o.relacl) a WHERE a.grantee <> o.relowner
  UNION ALL SELECT o.relname, o.kind, t.attname, a.grantee, a.privilege_type, a.is_grantable
    FROM ours o JOIN pg_attribute t ON t.attrelid = o.oid AND t.attnum > 0 AND NOT t.attisdropped
    CROSS JOIN LATERAL aclexplode(t.attacl) a WHERE a.grantee <> o.relowner AND o.kind = 'TABLE'
)
SELECT statement FROM (SELECT 'GRANT ' || privilege_type || coalesce(' (' || quote_ident(attname) || ')', '') || ' ON '
       || kind || ' ' || quote_ident(relname) || ' TO '
       || CASE WHEN grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(grantee)) END
       || CASE WHEN is_grantable THEN ' WITH GRANT OPTION' ELSE '' END AS statement
  FROM rights) r ORDER BY statement COLLATE "C")"),
                        {ours.join(QLatin1Char(','))});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace masters::servercopy
