#include "platform/desktoplockwatch.h"

#ifdef LOCKETTE_HAVE_DBUS
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

DesktopLockWatch::DesktopLockWatch(QObject* parent) : QObject(parent) {}

int DesktopLockWatch::start()
{
    int watched = 0;
#ifdef LOCKETTE_HAVE_DBUS
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // Desktops publish the screen saver under either path, and not always under that service name: the
        // signal is taken from any sender on the session bus (at worst a stranger locks the vault early).
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
            if (session.connect(QString(), QLatin1String(path), QStringLiteral("org.freedesktop.ScreenSaver"),
                                QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool))))
                ++watched;
        }
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        // This process's logind session; asked without waiting, so a slow bus never holds up start-up.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
        call << quint32(QCoreApplication::applicationPid());
        auto* pending = new QDBusPendingCallWatcher(system.asyncCall(call), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
            const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            watcher->deleteLater();
            if (reply.isError())
                return;
            QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"), reply.value().path(),
                                                 QStringLiteral("org.freedesktop.login1.Session"),
                                                 QStringLiteral("Lock"), this, SLOT(sessionLock()));
        });
        ++watched;
    }
#endif
    return watched;
}

void DesktopLockWatch::screenSaverActiveChanged(bool active)
{
    if (active)
        Q_EMIT desktopLocked();
}

void DesktopLockWatch::sessionLock()
{
    Q_EMIT desktopLocked();
}
