#pragma once
// The server restore's own statements, run as they stand, and the
// restore's window told while the server works on one.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace masters::servercopy {

// A statement of the restore's own, run on d as it stands (never turned
// into the server's form of the program's SQL, as db::exec turns it: the
// statements here are PostgreSQL's already), its rows read whole.
QSqlQuery query(const QSqlDatabase &d, const QString &sql, const QVariantList &binds = {});

QVariant value(const QSqlDatabase &d, const QString &sql, const QVariantList &binds = {});

// While one is in scope, the restore's statements run by run() call
// waiting as the server works on them: the window stays painted and the
// progress told (the one before is back when it goes).
class Telling {
public:
    explicit Telling(std::function<void()> waiting);
    ~Telling();
    Telling(const Telling &) = delete;
    Telling &operator=(const Telling &) = delete;

private:
    std::function<void()> m_before;
};

// Tells the Telling in scope, if any (while the restore waits for
// something other than its own statement).
void tellWaiting();

// Runs a statement of the restore's own on d; one without values to bind
// tells the Telling in scope while the server works on it. What its first
// row's first column holds (a null QString for none).
QString run(const QSqlDatabase &d, const QString &sql, const QVariantList &binds = {});

// The rows of a reading of the restore's own whose rows are one text each,
// in their order (sql ends in its ORDER BY), read while the Telling in
// scope is told. sql holds no values to bind.
QStringList runList(const QSqlDatabase &d, const QString &sql);

// A text as an SQL literal, for a statement run with run() or runList()
// (which take no values to bind): its quotes doubled, standard strings.
QString literal(const QString &text);

} // namespace masters::servercopy
