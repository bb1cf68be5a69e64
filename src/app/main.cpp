#include "app/locketteapplication.h"
#include "app/sessionlock.h"
#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "common/coredumps.h"
#include "platform/desktoplockwatch.h"
#include "platform/messages.h"

#include <QTimer>

int main(int argc, char** argv)
{
    // Before anything secret is read or typed.
    disableCoreDumps();
    LocketteApplication app(argc, argv);
    applyLocketteStyle();
    // The windows are created once the event loop runs, the login window first.
    QTimer::singleShot(0, [] {
        createForms();
        // The desktop locking locks the vault too (where the session has such a signal).
        auto* watch = new DesktopLockWatch(AppSessionLock);
        QObject::connect(watch, &DesktopLockWatch::desktopLocked, AppSessionLock,
                         [] { guarded([] { AppSessionLock->requestLock(); }); });
        watch->start();
        FrmLogin->show();
    });
    const int code = app.exec();
    destroyForms();
    return code;
}
