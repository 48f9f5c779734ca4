#include "bench/ecoute_pulse.h"

#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace {

constexpr int repos_ms = 500;
// A sound never written ends the run rather than holding it.
constexpr unsigned limite_s = 10;

double depart = 0;

double secondes()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

void demande_son_au_repos(std::function<void()> demande_son)
{
    QTimer::singleShot(repos_ms, [demande_son = std::move(demande_son)] {
        ::alarm(limite_s);
        depart = secondes();
        demande_son();
    });
}

// Qt Multimedia hands the samples to libpulse here. Defined in the program and
// exported (bench/CMakeLists.txt), it stands before libpulse's for every
// library, those a module brings in later included, since the loader searches
// the program first: no LD_PRELOAD, and the start mark is in the same process.
// libpulse's types are opaque pointers and an enum, so none of its headers.
extern "C" int pa_stream_write(void* flux, const void* echantillons, size_t octets, void (*liberation)(void*),
                               int64_t decalage, int deplacement)
{
    using Ecriture = int (*)(void*, const void*, size_t, void (*)(void*), int64_t, int);
    // Through libpulse's own handle: a module loads it without RTLD_GLOBAL,
    // out of RTLD_NEXT's reach.
    void* libpulse = ::dlopen("libpulse.so.0", RTLD_LAZY | RTLD_NOLOAD);
    const auto ecrit = reinterpret_cast<Ecriture>(::dlsym(libpulse, "pa_stream_write"));
    const int resultat = ecrit(flux, echantillons, octets, liberation, decalage, deplacement);
    std::printf("%.2f\n", (secondes() - depart) * 1000);
    std::fflush(stdout);
    ::_exit(resultat == 0 ? 0 : 1);
}
