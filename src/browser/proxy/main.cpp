// lockette-proxy: the browsers start it to reach the running Lockette (see browser/proxyrelay.h).
#include "browser/browsersocket.h"
#include "browser/proxyrelay.h"
#include "common/coredumps.h"

#include <csignal>
#include <unistd.h>

int main()
{
    // Logins pass through this process.
    disableCoreDumps();
    std::signal(SIGPIPE, SIG_IGN);
    return browser::runProxy(STDIN_FILENO, STDOUT_FILENO, browser::socketPath());
}
