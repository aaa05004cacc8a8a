#pragma once
// Small builders of purchase bills and lines for the stock suites.

#include <QString>
#include <QVariant>

#include "data/db.h"

namespace stocktest {

// A purchase bill header (type empty: no purchase type, stored as Null).
inline void addBill(qint64 billno, const QString &supname, const QString &type = QStringLiteral("Cash"))
{
    db::exec(QStringLiteral("insert into purmain (billno, supname, PurchaseType, purdate, mtd) "
                            "values (?, ?, ?, '2024-04-05', 20240405)"),
             {billno, supname, type.isEmpty() ? QVariant() : QVariant(type)});
}

// A purchase line with its counters.
inline void addLine(qint64 billno, const QString &code, const QString &name, const QString &batch, double rate,
                    double qty, double free = 0, double issues = 0, double ret = 0,
                    const QString &expiry = QStringLiteral("03/2030"))
{
    const int etd = expiry.mid(3).toInt() * 10000 + expiry.left(2).toInt() * 100 + 1;
    db::exec(QStringLiteral("insert into purgrid (billno, medcode, medname, batch, rate, qty, \"free\", issues, \"return\", "
                            "expiry, etd, mtd) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 20240405)"),
             {billno, code, name, batch, rate, qty, free, issues, ret, expiry, etd});
}

inline double counter(const QString &column, qint64 billno, const QString &code, const QString &batch)
{
    return db::scalar(QStringLiteral("select %1 from purgrid where billno = ? and medcode = ? and batch = ?").arg(column),
                      {billno, code, batch})
        .toDouble();
}

inline double supplierReturn(const QString &supname)
{
    return db::scalar(QStringLiteral("select \"return\" from supplier where supname = ?"), {supname}).toDouble();
}

} // namespace stocktest
