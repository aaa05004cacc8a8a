// Calls into the libraries the program uses that fail on demand with an
// exception that no part of the program throws itself:
// PHARMA_TEST_FAILS=FUNCTION:KIND makes FUNCTION (crypto_pwhash_str, the
// password library's hashing; PQputCopyData, a row sent to the server)
// throw KIND ("bad_alloc", or "other" for a std::runtime_error whose text is
// C++'s). Otherwise the library's own function does the work.
//
// Built into the suite of the program's own errors, where these definitions
// are found before the libraries', and as a library of its own that a
// program the suite runs (pharmadb-create, pharmadb-toserver) is started
// with (LD_PRELOAD).

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <stdexcept>

namespace {

// Throws what PHARMA_TEST_FAILS asks of function, if anything.
void failIfAsked(const char *function)
{
    const char *asked = std::getenv("PHARMA_TEST_FAILS");
    const std::size_t length = std::strlen(function);
    if (!asked || std::strncmp(asked, function, length) != 0 || asked[length] != ':')
        return;
    if (std::strcmp(asked + length + 1, "bad_alloc") == 0)
        throw std::bad_alloc();
    throw std::runtime_error("std::runtime_error: basic_string::_M_create (terminate called after throwing)");
}

// The library's own function of that name.
template <class Function> Function library(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

struct pg_conn;

extern "C" int crypto_pwhash_str(char *out, const char *passwd, unsigned long long passwdlen,
                                 unsigned long long opslimit, std::size_t memlimit)
{
    failIfAsked("crypto_pwhash_str");
    using Hash = int (*)(char *, const char *, unsigned long long, unsigned long long, std::size_t);
    static const Hash own = library<Hash>("crypto_pwhash_str");
    return own ? own(out, passwd, passwdlen, opslimit, memlimit) : -1;
}

extern "C" int PQputCopyData(pg_conn *conn, const char *buffer, int nbytes)
{
    failIfAsked("PQputCopyData");
    using Put = int (*)(pg_conn *, const char *, int);
    static const Put own = library<Put>("PQputCopyData");
    return own ? own(conn, buffer, nbytes) : -1;
}
