#include "systeme/fin_du_processus.h"

#include <cstdio>
#include <cstdlib>

// GCC says so by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define TAVELORN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVELORN_ASAN 1
#endif
#endif

#if defined(TAVELORN_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

// Qt Multimedia takes its sound server connection down at exit while that
// connection's thread still runs: a quit within a second of a sound ended in
// a crash about one time in seven. Nothing of the desk's is left to write by
// now, so that teardown is skipped.
void termine_le_processus(int code)
{
    std::fflush(nullptr); // std::cout too: it writes through stdout
#if defined(TAVELORN_ASAN)
    // The exit this skips is where the leak check would run.
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}
