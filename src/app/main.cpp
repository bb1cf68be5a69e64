#include "app/locketteapplication.h"
#include "app/sessionlock.h"
#include "app/startup.h"
#include "app/tfrmlogin.h"

#include "common/coredumps.h"
#include "common/programinfo.h"
#include "platform/desktoplockwatch.h"
#include "platform/messages.h"
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // Before anything secret is read or typed.
    disableCoreDumps();
    // --help and --version are answered before the application object, which needs a display, exists.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> answer = windowProgramAnswer(arguments)) {
        const QByteArray bytes = answer->toUtf8();
        const bool written =
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size());
        if (written && std::fflush(stdout) == 0)
            return 0;
        std::fprintf(stderr, "Cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    LocketteApplication app(argc, argv);
    applyLocketteStyle();
    // The windows are created once the event loop runs, the login window first.
    std::unique_ptr<Forms> forms;
    QTimer::singleShot(0, [&forms] {
        forms = createForms();
        // The desktop locking locks the vault too (where the session has such a signal).
        SessionLock* lock = &forms->lock();
        auto* watch = new DesktopLockWatch(lock);
        QObject::connect(watch, &DesktopLockWatch::desktopLocked, lock,
                         [lock] { guarded([lock] { lock->requestLock(); }); });
        watch->start();
        forms->login().show();
    });
    const int code = app.exec();
    forms.reset();
    return code;
}
