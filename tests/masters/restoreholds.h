#pragma once
// Whether a restore on a server holds the system's tables now (it has
// dropped them in its transaction: a workstation's reading of one waits
// for it), read on a connection of its own that reads none of them.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "data/db.h"

namespace mtest {

inline bool restoreHoldsTheTables(const QString &setting)
{
    const QString name = QStringLiteral("mtest-restore-holds");
    bool held = false;
    {
        const QSqlDatabase look = db::openServerActivityConnection(name, setting);
        QSqlQuery q(look);
        held = q.exec(QStringLiteral(
                   "SELECT 1 FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE c.relname = 'supplier' "
                   "AND l.mode = 'AccessExclusiveLock' AND l.granted AND l.pid <> pg_backend_pid() "
                   "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())"))
               && q.next();
    }
    QSqlDatabase::removeDatabase(name);
    return held;
}

} // namespace mtest
