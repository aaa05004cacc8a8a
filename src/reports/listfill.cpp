#include "reports/listfill.h"

#include "data/db.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSqlQuery>

namespace reports {

QStringList columnValues(const QString &sql)
{
    QStringList out;
    QSqlQuery q = db::exec(sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void fillWithSelect(QComboBox *list, const QStringList &items)
{
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(items);
    list->insertItem(0, QStringLiteral("Select"));
    list->setCurrentIndex(0);
}

} // namespace reports
