#pragma once
// Rows written one by one into a scratch table of the computed reports
// ("temp", expiry_days), on either engine by its best way. A file takes
// them a batch of 64 rows per INSERT (fewer statements to step); a server
// would make each statement a round trip (a ten years' day register: 3,650
// of them) and parse its values as SQL, so there the rows go in one COPY.

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace db {

class CopyIn;

class ScratchRows {
public:
    // Rows for the columns named of table (a scratch table: isScratchTable).
    ScratchRows(const QSqlDatabase &d, const QString &table, const QStringList &columns);
    // Rows not finished are not kept (on a server the copy ends as failed;
    // on a file the last batch is not written).
    ~ScratchRows();

    // One row, each value to the column of the same place; a null value is
    // an empty one.
    void add(const QVariantList &values);
    // Ends the rows (on a server the copy, and the server's count of the
    // rows it took must be the rows sent); the rows written. Nothing else
    // may run on the connection between the first add() and finish().
    qint64 finish();

    ScratchRows(const ScratchRows &) = delete;
    ScratchRows &operator=(const ScratchRows &) = delete;

private:
    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    bool m_server;
    void flush();                      // the batch so far (a file)
    static constexpr int kBatch = 64;  // rows a statement (a file)
    QVariantList m_pending;
    QSqlQuery m_full, m_part;
    bool m_fullReady = false;
    std::unique_ptr<CopyIn> m_copy;    // on a server
    QByteArray m_line;
    qint64 m_rows = 0;
    bool m_told = false;               // the rows written told to the data layer
};

} // namespace db
