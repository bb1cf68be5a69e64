#include "app/locketteapplication.h"
#include "app/sessionlock.h"
#include "app/startup.h"
#include "app/tfrmlogin.h"

#include "common/coredumps.h"
#include "platform/desktoplockwatch.h"
#include "platform/messages.h"
#include <memory>

#include <QTimer>

int main(int argc, char** argv)
{
    // Before anything secret is read or typed.
    disableCoreDumps();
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
