#include "reports/listfill.h"

#include "data/db.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTimer>

#include <memory>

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

void onListChoice(QComboBox *list, QObject *context, const std::function<void()> &handler)
{
    // A user's choice of another item is told twice, as a change and then,
    // as soon as the change has been handled, as a choice made: the change
    // runs the handler and the choice that follows is the same one. A change
    // made in code is followed by no such choice; the mark is dropped once
    // the events waiting are handled (after the handler, whatever boxes it
    // showed meanwhile).
    auto changed = std::make_shared<bool>(false);
    QObject::connect(list, &QComboBox::currentIndexChanged, context, [list, changed, handler] {
        *changed = true;
        handler();
        QTimer::singleShot(0, list, [changed] { *changed = false; });
    });
    QObject::connect(list, &QComboBox::activated, context, [changed, handler] {
        if (*changed) {
            *changed = false;
            return;
        }
        handler();
    });
}

} // namespace reports
