#pragma once
// Database files of the schemas that earlier versions of the program made,
// from the statements in tests/data/olderschemas: version n runs the files
// schema-1.sql to schema-n.sql in turn. Such files keep no version (0).

#include <QFile>
#include <QSqlDatabase>
#include <QString>
#include <stdexcept>

#include "data/db.h"

namespace olderschemas {

// Runs the statements of schema versions 1 to version on d.
inline void create(QSqlDatabase &d, int version)
{
    for (int v = 1; v <= version; ++v) {
        QFile f(QStringLiteral(PHARMA_SOURCE_DIR "/tests/data/olderschemas/schema-%1.sql").arg(v));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("no schema file " + f.fileName().toStdString());
        for (const QString &sql : QString::fromUtf8(f.readAll()).split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
            if (!sql.trimmed().isEmpty())
                db::exec(sql, {}, d);
    }
}

} // namespace olderschemas
