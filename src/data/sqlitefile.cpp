#include "data/sqlitefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/db.h"
#include "data/schema.h"
#include "data/textutil.h"

namespace db {

namespace {
// The magic number that begins a journal's header and ends its super-journal record.
const QByteArray kJournalMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);

// A file's name in a message: the control characters as "?", and no
// longer than a few lines.
QString shownFileName(const QByteArray &bytes)
{
    QString name = QString::fromUtf8(bytes.left(300));
    for (QChar &c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    return bytes.size() > 300 ? name + QStringLiteral("...") : name;
}

} // namespace

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool openPlainFile(QFile &file, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

FileHeader readFileHeader(const QString &path)
{
    FileHeader h;
    QFile f;
    if (!openPlainFile(f, path))
        return h;
    const QByteArray bytes = f.read(100);
    if (bytes.size() < 100 || !bytes.startsWith(QByteArray("SQLite format 3\0", 16)))
        return h;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    h.valid = true;
    const quint16 pageSize = qFromBigEndian<quint16>(b + 16);
    h.pageSize = pageSize == 1 ? 65536 : pageSize;
    // Bytes 18 and 19 (the write and read versions) are 2 in write-ahead-log mode.
    h.writeAheadLog = b[18] == 2 && b[19] == 2;
    // The size at 28 holds only while the change counter at 24 is the
    // number at 92 (older programs changed the file without it).
    const quint32 pages = qFromBigEndian<quint32>(b + 28);
    if (pages > 0 && std::memcmp(b + 24, b + 92, 4) == 0)
        h.declaredPages = pages;
    h.encoding = int(qFromBigEndian<quint32>(b + 56));
    h.userVersion = qFromBigEndian<qint32>(b + 60);
    return h;
}

QString encodingName(int encoding)
{
    switch (encoding) {
    case 1:
        return QStringLiteral("UTF-8");
    case 2:
        return QStringLiteral("UTF-16le");
    case 3:
        return QStringLiteral("UTF-16be");
    default:
        return QStringLiteral("number %1").arg(encoding);
    }
}

std::optional<QByteArray> superJournalNamed(const QString &journal)
{
    QFile f;
    if (!openPlainFile(f, journal))
        return std::nullopt;
    // At the end: the name, its length (4 bytes), its checksum (4) and the magic number (8).
    const qint64 size = f.size();
    if (size < 16 || !f.seek(size - 16))
        return std::nullopt;
    const QByteArray tail = f.read(16);
    if (tail.size() != 16 || tail.mid(8) != kJournalMagic)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(tail.constData());
    if (length == 0 || length > quint64(size - 16) || !f.seek(size - 16 - length))
        return std::nullopt;
    return f.read(qMin<qint64>(length, 4096));
}

QString foreignJournalRefusal(const QString &databaseFile)
{
    const QString journal = databaseFile + QStringLiteral("-journal");
    {
        // SQLite rolls back only a journal whose first byte is not zero.
        // (A journal that is not a plain file is SQLite's file layer's to
        // refuse: a named pipe would hold this reading for good.)
        QFile f;
        if (!openPlainFile(f, journal))
            return {};
        const QByteArray first = f.read(1);
        if (first.isEmpty() || first[0] == 0)
            return {};
    }
    const std::optional<QByteArray> named = superJournalNamed(journal);
    if (!named)
        return {};
    return superJournalRefusal(journal, databaseFile, *named,
                               QStringLiteral("the database has not been opened, and nothing has been changed"));
}

QString superJournalRefusal(const QString &journal, const QString &database, const QByteArray &named,
                            const QString &outcome)
{
    const QString journalName = QDir::toNativeSeparators(QFileInfo(journal).absoluteFilePath());
    return QStringLiteral("The file %1 beside the database %2 is the journal of a write over several database files "
                          "(it names %3). This program never makes such a write, so another program wrote it, and "
                          "SQLite would delete the file it names: %4. Please make sure that no other program uses the "
                          "database, then move %1 out of the folder and try again.")
        .arg(journalName, QDir::toNativeSeparators(QFileInfo(database).absoluteFilePath()), shownFileName(named), outcome);
}

ValueRules::ValueRules(const QSqlDatabase &d, const QString &table) : m_table(table)
{
    struct Declared {
        QString name, type;
        bool nullable;
        int pk;
    };
    QList<Declared> declared;
    int keyColumns = 0;
    {
        QSqlQuery q = exec(QStringLiteral("select name, upper(type), \"notnull\", pk from pragma_table_info(?, 'main') "
                                          "order by cid"),
                           {table}, d);
        while (q.next()) {
            declared.append({q.value(0).toString(), q.value(1).toString(), !q.value(2).toBool(), q.value(3).toInt()});
            keyColumns += declared.last().pk > 0;
        }
    }
    for (const Declared &c : declared) {
        // The row id itself is always a whole number.
        if (c.type == QLatin1String("INTEGER") && c.pk == 1 && keyColumns == 1)
            continue;
        if (c.type == QLatin1String("INTEGER"))
            m_columns.append({c.name, QStringLiteral("a whole number"), Whole, c.nullable, 0});
        else if (c.type == QLatin1String("REAL"))
            m_columns.append({c.name, QStringLiteral("a number"), Number, c.nullable, 0});
        else if (c.type == QLatin1String("TEXT"))
            m_columns.append({c.name, QStringLiteral("a text"), Text, c.nullable, longestText(table, c.name)});
    }
}

QStringList ValueRules::columns() const
{
    QStringList names;
    for (const Column &c : m_columns)
        names << quotedName(c.name);
    return names;
}

namespace {

// The characters of a text as SQLite's length() counts them: up to its
// first NUL, each lead byte with the continuation bytes after it as one.
qint64 characters(const unsigned char *z)
{
    qint64 n = 0;
    while (unsigned char c = *z++) {
        ++n;
        if (c >= 0xc0)
            while ((*z & 0xc0) == 0x80)
                ++z;
    }
    return n;
}

} // namespace

int ValueRules::broken(sqlite3_value *const *values) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        const Column &c = m_columns.at(i);
        sqlite3_value *v = values[i];
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL) {
            if (!c.nullable)
                return i * Kinds + OtherClass;
            continue;
        }
        const bool ofClass = c.kind == Whole    ? type == SQLITE_INTEGER
                             : c.kind == Number ? type == SQLITE_INTEGER || type == SQLITE_FLOAT
                                                : type == SQLITE_TEXT;
        if (!ofClass)
            return i * Kinds + OtherClass;
        // SQLite's infinity; a NaN is stored as no value.
        if (c.kind == Number && type == SQLITE_FLOAT && std::isinf(sqlite3_value_double(v)))
            return i * Kinds + NotFinite;
        // A text's characters are counted only where its bytes are more
        // than the column takes (a character takes one to four bytes).
        // SQLite's count ends at a NUL: a text whose bytes are more than
        // three for each character the column takes is refused all the
        // same (what the program writes takes at most three a character:
        // a box's character, or four for the two of a pair).
        if (c.kind == Text && c.longest > 0) {
            const unsigned char *text = sqlite3_value_text(v);
            const qint64 bytes = sqlite3_value_bytes(v);
            if (bytes > c.longest && (bytes > 3 * qint64(c.longest) || characters(text) > c.longest))
                return i * Kinds + TooLong;
        }
    }
    return -1;
}

ForeignValue ValueRules::foreign(const QSqlDatabase &d, qint64 row, int test) const
{
    const Column &c = m_columns.at(test / Kinds);
    QSqlQuery v = exec(QStringLiteral("select typeof(%1), case when typeof(%1) = 'real' then %1 end, "
                                      "length(%1), length(cast(%1 as blob)) from main.%2 where rowid = ?")
                           .arg(quotedName(c.name), quotedName(m_table)),
                       {row}, d);
    if (!v.next())
        throw DbError(QStringLiteral("the row %1 of the table %2 cannot be read").arg(row).arg(m_table));
    ForeignValue f{m_table, c.name, row, v.value(0).toString(), {}, c.expected};
    const QString &type = f.storedType;
    if (test % Kinds == TooLong) {
        const qint64 characters = v.value(2).toLongLong();
        f.found = characters > c.longest ? QStringLiteral("a text of %1 characters").arg(characters)
                                         : QStringLiteral("a text of %1 bytes").arg(v.value(3).toLongLong());
        f.expected = QStringLiteral("a text of at most %1 characters").arg(c.longest);
    } else if (type == QLatin1String("real")) {
        const double number = v.value(1).toDouble();
        f.found = QStringLiteral("the number %1")
                      .arg(std::isinf(number) ? QLatin1String(number < 0 ? "-Infinity" : "Infinity")
                                              : util::plainNumber(number));
        if (test % Kinds == NotFinite)
            f.expected = QStringLiteral("a finite number");
    } else if (type == QLatin1String("text")) {
        f.found = QStringLiteral("a text");
    } else if (type == QLatin1String("null")) {
        f.found = QStringLiteral("no value");
    } else if (type == QLatin1String("blob")) {
        f.found = QStringLiteral("bytes");
    } else {
        f.found = QStringLiteral("a number");
    }
    return f;
}

} // namespace db
