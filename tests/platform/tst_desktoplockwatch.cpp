// The desktop's lock signal reaches the program. Needs a session bus of its own (dbus-run-session);
// without one the test is skipped: the program itself treats a missing bus as no error.
#include "platform/desktoplockwatch.h"

#include <QSignalSpy>
#include <QTest>

#ifdef LOCKETTE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

// Plays the screen saver's part: the test sends the signal over the real session bus and counts
// how often the watch reports a lock.
class TstDesktopLockWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screenSaverSignalMeansLocked_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("active");
        QTest::newRow("turned on") << "/org/freedesktop/ScreenSaver" << true;
        QTest::newRow("turned on, the other path") << "/ScreenSaver" << true;
        QTest::newRow("turned off: nothing") << "/org/freedesktop/ScreenSaver" << false;
    }

    void screenSaverSignalMeansLocked()
    {
#ifndef LOCKETTE_HAVE_DBUS
        QSKIP("built without QtDBus");
#else
        QFETCH(QString, path);
        QFETCH(bool, active);
        // The address is looked at first, so without one the bus is not even asked for.
        if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") || !QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (run under dbus-run-session)");
        DesktopLockWatch watch;
        // Listening has to begin before the signal is sent, since the bus does not keep signals
        // for late subscribers.
        QVERIFY(watch.start() >= 2);
        QSignalSpy locked(&watch, &DesktopLockWatch::desktopLocked);
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.ScreenSaver"),
                                                         QStringLiteral("ActiveChanged"));
        signal << active;
        QVERIFY(QDBusConnection::sessionBus().send(signal));
        if (active) {
            // The signal comes back through the bus and the event loop, so the count is polled
            // until it arrives.
            QTRY_COMPARE(locked.count(), 1);
        } else {
            // An absence cannot be polled for. The wait keeps events running for 300 ms, giving a
            // wrong report time to show up before the count is read.
            QTest::qWait(300);
            QCOMPARE(locked.count(), 0);
        }
#endif
    }
};

QTEST_GUILESS_MAIN(TstDesktopLockWatch)
#include "tst_desktoplockwatch.moc"
