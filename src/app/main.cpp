#include "app/locketteapplication.h"
#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "common/coredumps.h"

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
        FrmLogin->show();
    });
    const int code = app.exec();
    destroyForms();
    return code;
}
