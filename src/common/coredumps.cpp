#include "common/coredumps.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

bool disableCoreDumps()
{
    bool done = true;
#ifdef Q_OS_UNIX
    // Soft and hard limit both: a library loaded later cannot raise it again.
    const rlimit none{0, 0};
    done = ::setrlimit(RLIMIT_CORE, &none) == 0 && done;
#endif
#ifdef Q_OS_LINUX
    // Also covers a core_pattern that pipes dumps to a handler, which ignores the limit, and
    // stops other processes of the user from reading this one's memory through ptrace or /proc.
    done = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && done;
#endif
    return done;
}
