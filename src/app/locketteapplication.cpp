#include "app/locketteapplication.h"

#include "platform/messages.h"

#include <QIcon>

LocketteApplication::LocketteApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Lockette"));
    setApplicationVersion(QStringLiteral("1.0"));
    // Ties the windows to the installed menu entry, whose icon a Wayland desktop then shows for them.
    setDesktopFileName(QStringLiteral(LOCKETTE_APP_ID));
    // Every window without an icon of its own shows the program's.
    Q_INIT_RESOURCE(lockette);
    setWindowIcon(QIcon(QStringLiteral(":/lockette/lockette.svg")));
}

bool LocketteApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
