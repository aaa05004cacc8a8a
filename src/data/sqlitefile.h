#pragma once
// What a SQLite database file and the files SQLite keeps beside it hold,
// read as bytes before SQLite is let near them: the file's header, and the
// record by which a rollback journal names a super-journal. And what a
// file holds that the program never writes: rows of another storage class
// than its columns are given.

#include <QByteArray>
#include <QFile>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct sqlite3_value;

namespace db {

// The first 100 bytes of a database file as SQLite reads them.
struct FileHeader {
    bool valid = false;         // 100 bytes beginning "SQLite format 3\0"
    qint64 pageSize = 0;        // bytes of a page
    qint64 declaredPages = 0;   // the pages the header says the file holds; 0 when it does not say
    int encoding = 0;           // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    bool writeAheadLog = false; // the file is in write-ahead-log mode
    qint32 userVersion = 0;     // the schema version
    qint64 declaredBytes() const { return pageSize * declaredPages; }
};
FileHeader readFileHeader(const QString &path);

// A table's or column's name as SQL takes it, whatever it holds: in
// double quotes, a double quote in it doubled.
QString quotedName(const QString &name);

// The name of a text encoding as the header keeps it ("UTF-16le").
QString encodingName(int encoding);

// The super-journal that a rollback journal names, as SQLite reads it
// (the record at the journal's end: the name, its length, a checksum and
// the journal's magic number), whatever its checksum; nullopt when the
// journal names none or is not there. SQLite deletes the file a hot
// journal names once it has rolled the journal back: a write over several
// database files ends so. This program never writes over several files.
std::optional<QByteArray> superJournalNamed(const QString &journal);

// The refusal of the journal beside the database (both by their paths)
// that names the super-journal named (as the journal's bytes give it):
// SQLite would delete that file once it had rolled the journal back.
// outcome says what has been done instead ("the database has not been
// opened, and nothing has been changed").
QString superJournalRefusal(const QString &journal, const QString &database, const QByteArray &named,
                            const QString &outcome);

// Opens the plain file at path for reading into file, without waiting: a
// named pipe, a device or anything else but a plain file (a link is
// followed) is not opened. False when it is not opened.
bool openPlainFile(QFile &file, const QString &path);

// Empty when SQLite may open the database file: no journal beside it, or
// a journal that names no super-journal (one of the program's own, which
// SQLite rolls back as it opens the file). Otherwise the refusal, naming
// the journal and what to do: no journal of the program's names one, so
// another program wrote it, and SQLite would delete the file it names.
// Nothing is opened or changed.
QString foreignJournalRefusal(const QString &databaseFile);

// A row that holds a value the program never writes into its column: one
// of another storage class (a column declared INTEGER takes whole numbers
// alone, REAL whole numbers and reals, TEXT texts; null only where the
// column allows it), a number that is not finite (+/-Infinity), or a text
// longer than the longest the program writes there (db::longestText). A
// column declared otherwise is not looked at.
struct ForeignValue {
    QString table;
    QString column;
    qint64 row = 0;     // its row id
    QString storedType; // "text", "blob", "real", "null", ...
    QString found;      // what it holds, in words: "a text", "the number 1.5", "a text of 300 characters"
    QString expected;   // what the program keeps there: "a whole number", "a finite number", ...
};

// What the program writes into each column of a table of the file: the
// values of a row are held to these rules, column by column, as the row is
// read.
class ValueRules {
public:
    // The rules of the table of the file d is open on. Throws DbError.
    ValueRules(const QSqlDatabase &d, const QString &table);

    QString table() const { return m_table; }
    // The columns looked at, as a statement names them.
    QStringList columns() const;
    // Which test a row breaks first (column by column: its storage class,
    // a number that is not finite, a text too long), its values those of
    // columns(), in their order, as its statement gives them; -1 when none.
    int broken(sqlite3_value *const *values) const;
    // The row of the table whose value broke the test, as a ForeignValue
    // (its value read again). Throws DbError.
    ForeignValue foreign(const QSqlDatabase &d, qint64 row, int test) const;

private:
    enum Kind { OtherClass, NotFinite, TooLong, Kinds };
    enum Class { Whole, Number, Text };
    struct Column {
        QString name, expected;
        Class kind;
        bool nullable;
        int longest;
    };
    QString m_table;
    QList<Column> m_columns;
};

} // namespace db
