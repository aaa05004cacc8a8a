/*
 * Words a restore's refusals; the reason given to notOurs lands in brackets mid-sentence, so it
 * needs no full stop.
 */
#include "masters/restoreresult.h"

namespace masters {

QString notOurs(const QString &reason)
{
    return QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (%1). Please verify").arg(reason);
}

QString madeByNewerProgram()
{
    return QStringLiteral("The Backup in the Folder was made by a newer version of the program. Please verify");
}

} // namespace masters
