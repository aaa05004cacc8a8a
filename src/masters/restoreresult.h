#pragma once
// What a restore of the database reports, of a file and of a server alike:
// its result, the step it is at (for a progress dialog), and the words with
// which it refuses a backup.

#include <QString>

namespace masters {

enum class RestoreResult { Restored, NoBackup };
// What a restore is doing, in its order, for a progress dialog.
enum class RestoreStep { Copying, CheckingDefinitions, CheckingData, PuttingInPlace };

// What the restore says of a backup that is not a database of ours (reason
// says why), and of one made by a newer program.
QString notOurs(const QString &reason);
QString madeByNewerProgram();

} // namespace masters
