#pragma once
// The text of pharmacy.ini, read from the bytes the program read itself (the
// file is never opened again by its name to be parsed).
//
// It is the INI text the program has always taken: key=value lines, blanks
// around key and value dropped, keys in capitals and small letters apart;
// before any section or in [General] (in any case; the keys of other sections
// are not the program's); a line starting with ';' and whatever follows ';'
// outside quotes are comments; "..." quotes a value (a ';' or ',' in it
// included, lines too); backslash escapes (\\ \" \n \t \xHH \0oo ...) and a
// backslash at the end of a line joining the next; %XX in a key; a value that
// is a list (an unquoted comma) or another type's form (@Variant(...)) is
// empty; @@ stands for @; the last line of a key holds; a UTF-8 BOM at the
// start is passed over.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace db {

// What a settings file sets: key -> value.
using Settings = QHash<QString, QString>;

Settings parseSettings(const QByteArray &text);

} // namespace db
