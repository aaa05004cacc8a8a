// Linked into every test suite: the suite runs on the program's file layer
// (db::filelayer) from its start, as each program does from the start of its
// main(), so that a connection a test opens itself, before or beside the
// data layer's, is bound as the program's are. (A source of the program
// itself, not of a library, so the linker keeps it.)

#include "data/filelayer.h"

namespace {
[[maybe_unused]] const bool laid = db::filelayer::install();
} // namespace
