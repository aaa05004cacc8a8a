#pragma once
// The ten-year database with many distinct long customer names, for the
// reports that print them: a copy of the generated file whose invoices carry
// names of the masters' full 50 characters.

#include <QString>

namespace benchgen {

enum class LongNames {
    // Every customer renamed to a distinct name of 50 characters with
    // blanks (its words, its tag and its number): 20,000 names.
    WithBlanks,
    // Each invoice's customer a name of 50 characters without a blank, of
    // the kind a medicine's name and strength run together make
    // ("...KUNJU(AL)HAJI-000123MG"): 465,000 distinct names.
    WithoutBlanks,
};

// The copy of the generated SQLite file at source with the names of the
// kind (beside it, "<name>_longnames.db" or "<name>_noblanks.db"), made
// when it is missing or was made from another version of the source. The
// source must be complete (ensureDatabase). Progress goes to standard error.
QString ensureLongNamesCopy(const QString &source, LongNames kind);

} // namespace benchgen
