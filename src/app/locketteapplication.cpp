#include "app/locketteapplication.h"

#include "platform/messages.h"

LocketteApplication::LocketteApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Lockette"));
    setApplicationVersion(QStringLiteral("1.0"));
}

bool LocketteApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
