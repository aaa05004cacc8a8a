#pragma once
// Filling the report windows' lists: "Select" first, then the fixed items or
// the values of one column read from the database.

#include <QString>
#include <QStringList>

class QComboBox;

namespace reports {

// The values of the first column of a fixed query, as texts. Throws db::DbError.
QStringList columnValues(const QString &sql);

// Empties the list, adds the items, puts "Select" first and chooses it,
// without raising the list's own choice handler.
void fillWithSelect(QComboBox *list, const QStringList &items);

} // namespace reports
