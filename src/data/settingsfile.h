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
// backslash at the end of a line joining the next; in a key (and a
// section's name) %XX and %UXXXX stand for a character and a backslash for
// "/"; a value that is a list (an unquoted comma) or another type's form
// (@Variant(...)) is empty; @@ stands for @; the last line of a key holds; a UTF-8 BOM at the
// start is passed over.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace db {

// What a settings file sets: key -> value.
using Settings = QHash<QString, QString>;

Settings parseSettings(const QByteArray &text);

// One key=value line of a settings file, in any section, its key as read.
struct SettingsEntry {
    int line = 0;         // where the key stands, counting from 1
    bool general = true;  // before any section, or in [General]
    QString section;      // the section's name as read, when not general
    QString key;
    QString value;
};
// Every key=value line of the text, in order.
QList<SettingsEntry> settingsEntries(const QByteArray &text);

} // namespace db
