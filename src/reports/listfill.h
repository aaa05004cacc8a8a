#pragma once
// Filling the report windows' lists: "Select" first, then the fixed items or
// the values of one column read from the database.

#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QObject;

namespace reports {

// The values of the first column of a fixed query, as texts. Throws db::DbError.
QStringList columnValues(const QString &sql);

// Empties the list, adds the items, puts "Select" first and chooses it,
// without raising the list's own choice handler.
void fillWithSelect(QComboBox *list, const QStringList &items);

// Runs the list's choice handler once for every choice: an item chosen in
// code, or by the user, also when the user chooses the item already chosen.
void onListChoice(QComboBox *list, QObject *context, const std::function<void()> &handler);

} // namespace reports
