/*
 * Builds, or reuses, a copy of a SQLite file in which customer names are replaced by generated
 * ones of 50 characters. A stamp stored in the copy is compared with one worked out from the
 * source; only when they differ is the work done. The source is then copied to a partial file, its
 * rows renamed in one transaction, the stamp added, the file compacted and moved to its final
 * name. Names come from random generators seeded with the customer or invoice number. Failures on
 * the way are thrown as std::runtime_error.
 */
#include "longnames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace benchgen {

namespace {

constexpr const char *kConnection = "BenchLongNames";
// Part of the stamp in each copy. Change it whenever the generated names change, or copies made by
// the earlier code still pass as current.
constexpr const char *kVersion = "longnames-v3";
constexpr int kNamesWithoutBlanks = 465000;
constexpr int kLength = 50;

// Words of names, of wide letters mostly: a name of 50 characters of them
// takes about the width of the sales report's customer column or more.
const char *const kWords[] = {"MUHAMMED", "MOHAMMED",  "MAMMOOTTY", "WAHAB",    "MUNDAKKAYAM", "MOOPPAN",       "HAMDAN",
                              "NOWSHAD",  "MOIDHEEN",  "OOMMEN",    "MAMMEN",   "DOMINIC",     "HUMAYUN",       "ANWAR",
                              "MANOHARAN", "MOHANDAS", "KUNHAMMED", "UMMAR",    "MOOSA",       "WADAKKANCHERY"};

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw std::runtime_error(("SQL failed: " + sql + ": " + q.lastError().text()).toStdString());
}

// Words drawn by rng run together (joined by joint) into exactly length
// characters, never ending in a blank.
QString words(std::mt19937_64 &rng, int length, QLatin1Char joint)
{
    QString out;
    // The last word may overshoot and is cut below. For length 9, "MUHAMMED" is one short, so a
    // joint and another word are added and the cut leaves "MUHAMMED ", whose final blank becomes
    // an A.
    while (out.size() < length) {
        if (!out.isEmpty() && joint != QLatin1Char('\0'))
            out += joint;
        out += QLatin1String(kWords[rng() % std::size(kWords)]);
    }
    out.truncate(length);
    if (out.endsWith(QLatin1Char(' ')))
        out[length - 1] = QLatin1Char('A');
    return out;
}

// A customer's name with blanks: its words, then its tag and number.
QString nameWithBlanks(int id, const QString &type)
{
    std::mt19937_64 rng(0x5eed0000ULL + quint64(id));
    const QString tag = type == QLatin1String("In-Patient") ? QStringLiteral("(I)")
                        : type == QLatin1String("VOSK")     ? QStringLiteral("(V)")
                                                            : QStringLiteral("(O)");
    // The id at the end keeps names distinct even where the drawn words agree. For an in-patient
    // with id 20000 the suffix " (I) 20000" takes 10 characters, which leaves 40 for words.
    const QString suffix = QStringLiteral(" %1 %2").arg(tag).arg(id);
    return words(rng, kLength - int(suffix.size()), QLatin1Char(' ')) + suffix;
}

// The n-th name without blanks: words run together with a bracketed part,
// then a number and a unit after a hyphen, as "...KUNJU(AL)HAJI-000123MG".
QString nameWithoutBlanks(int n)
{
    std::mt19937_64 rng(0xb1a9c0000ULL + quint64(n));
    const QString number = QStringLiteral("-%1MG").arg(n, 6, 10, QLatin1Char('0'));
    const QString bracket = QLatin1Char('(') + words(rng, 2, QLatin1Char('\0')) + QLatin1Char(')');
    // With a six-digit number such as "-000123MG" (9 characters) and a bracket of 4, rest is 37:
    // 27 characters go before the bracket and 10 after it, 50 in all.
    const int rest = kLength - int(number.size() + bracket.size());
    const int first = rest * 3 / 4;
    return words(rng, first, QLatin1Char('\0')) + bracket + words(rng, rest - first, QLatin1Char('\0')) + number;
}

// First column of the first row, or an empty string when the query fails or finds nothing, so a
// file without the table simply counts as unstamped.
QString stamp(QSqlDatabase &d, const QString &sql)
{
    QSqlQuery q(d);
    return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
}

void rename(QSqlDatabase &d, LongNames kind)
{
    QSqlQuery q(d);
    // One transaction spares a commit for each row, and an exception before the COMMIT leaves none
    // of the renaming in the file.
    run(q, QStringLiteral("BEGIN"));
    if (kind == LongNames::WithBlanks) {
        // Maps old names to new ones, as invoices refer to customers by name. The primary key
        // makes the look-ups below quick, and two customers of the same name would make the insert
        // fail.
        run(q, QStringLiteral("CREATE TEMP TABLE renamed (old TEXT PRIMARY KEY, new TEXT)"));
        QSqlQuery read(d);
        run(read, QStringLiteral("SELECT cusid, cusname, custype FROM customer"));
        QSqlQuery put(d);
        put.prepare(QStringLiteral("INSERT INTO temp.renamed (old, new) VALUES (?, ?)"));
        while (read.next()) {
            put.addBindValue(read.value(1));
            put.addBindValue(nameWithBlanks(read.value(0).toInt(), read.value(2).toString()));
            if (!put.exec())
                throw std::runtime_error(put.lastError().text().toStdString());
        }
        read.finish();
        // The WHERE leaves invoices alone whose name is not in the customer table; without it the
        // subquery would set their names to null.
        run(q, QStringLiteral("UPDATE salemain SET cusname = (SELECT new FROM temp.renamed WHERE old = salemain.cusname)"
                              " WHERE cusname IN (SELECT old FROM temp.renamed)"));
        run(q, QStringLiteral("UPDATE customer SET cusname = (SELECT new FROM temp.renamed WHERE old = customer.cusname)"));
        run(q, QStringLiteral("DROP TABLE temp.renamed"));
    } else {
        QSqlQuery put(d);
        put.prepare(QStringLiteral("UPDATE salemain SET cusname = ? WHERE invno = ?"));
        QSqlQuery read(d);
        run(read, QStringLiteral("SELECT invno FROM salemain"));
        // The numbers are gathered first so that the SELECT is finished before the same table is
        // updated.
        QList<qint64> invoices;
        while (read.next())
            invoices << read.value(0).toLongLong();
        read.finish();
        for (const qint64 invno : std::as_const(invoices)) {
            // The remainder limits the number of distinct names: invoices 1 and 465001 both get
            // name 1. The customer table is not touched for this kind.
            put.addBindValue(nameWithoutBlanks(int(invno % kNamesWithoutBlanks)));
            put.addBindValue(invno);
            if (!put.exec())
                throw std::runtime_error(put.lastError().text().toStdString());
        }
    }
    run(q, QStringLiteral("COMMIT"));
}

} // namespace

QString ensureLongNamesCopy(const QString &source, LongNames kind)
{
    const QFileInfo info(source);
    const QString suffix = kind == LongNames::WithBlanks ? QStringLiteral("_longnames.db") : QStringLiteral("_noblanks.db");
    // completeBaseName drops just the last extension, so "ten.years.db" gives
    // "ten.years_longnames.db".
    const QString path = info.absoluteDir().filePath(info.completeBaseName() + suffix);
    const QString name = QString::fromLatin1(kConnection);
    QString made, want;
    {
        // The inner block ends the life of d before removeDatabase, since Qt wants no connection
        // object in use when its name is removed. The name is used again for the partial file.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(source);
        d.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (d.open())
            want = QLatin1String(kVersion) + QLatin1Char(' ') + stamp(d, QStringLiteral("SELECT options FROM bench_marker"));
        d.close();
        if (QFile::exists(path)) {
            d.setDatabaseName(path);
            if (d.open())
                made = stamp(d, QStringLiteral("SELECT made FROM bench_longnames"));
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // An empty stamp means the copy is missing or was not stamped, and it is made anew.
    if (!made.isEmpty() && made == want)
        return path;

    QElapsedTimer t;
    t.start();
    std::fprintf(stderr, "Making %s (the ten-year file with long customer names) ...\n", qPrintable(path));
    const QString partial = path + QStringLiteral(".part");
    // A run that failed may have left this file, and QFile::copy does not overwrite an existing
    // one.
    QFile::remove(partial);
    if (!QFile::copy(source, partial))
        throw std::runtime_error(("cannot copy " + source + " to " + partial).toStdString());
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(partial);
        if (!d.open())
            throw std::runtime_error(("cannot open " + partial).toStdString());
        try {
            rename(d, kind);
            QSqlQuery q(d);
            run(q, QStringLiteral("CREATE TABLE bench_longnames (made TEXT)"));
            // SQLite compiles the statement here, so the table must already exist.
            q.prepare(QStringLiteral("INSERT INTO bench_longnames (made) VALUES (?)"));
            q.addBindValue(want);
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
            // The rows as a generated file holds them: in the order written,
            // not spread over the pages the longer names moved them to.
            run(q, QStringLiteral("VACUUM"));
        } catch (...) {
            d.close();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    // QFile::rename does not replace an existing file, so the outdated copy goes first, and only
    // once its replacement is complete and closed.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        throw std::runtime_error(("cannot rename " + partial).toStdString());
    std::fprintf(stderr, "  [%6.1f s] made\n", t.elapsed() / 1000.0);
    return path;
}

} // namespace benchgen
