// The password library's hashing, failing on demand with an exception that
// no part of the program throws itself: PHARMA_TEST_HASH_FAILS names it
// ("bad_alloc", or "other" for a std::runtime_error whose text is C++'s).
// Unset, the library's own function does the work.
//
// Built into the suite of the program's own errors, where this definition
// is found before the library's, and as a library of its own that a program
// the suite runs (pharmadb-create) is started with (LD_PRELOAD).

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <stdexcept>

extern "C" int crypto_pwhash_str(char *out, const char *passwd, unsigned long long passwdlen,
                                 unsigned long long opslimit, std::size_t memlimit)
{
    if (const char *kind = std::getenv("PHARMA_TEST_HASH_FAILS"); kind && *kind) {
        if (std::strcmp(kind, "bad_alloc") == 0)
            throw std::bad_alloc();
        throw std::runtime_error("std::runtime_error: basic_string::_M_create (terminate called after throwing)");
    }
    using Hash = int (*)(char *, const char *, unsigned long long, unsigned long long, std::size_t);
    static const auto library = reinterpret_cast<Hash>(::dlsym(RTLD_NEXT, "crypto_pwhash_str"));
    return library ? library(out, passwd, passwdlen, opslimit, memlimit) : -1;
}
