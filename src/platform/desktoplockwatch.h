#pragma once

#include <QObject>

// Tells when the desktop session locks: the freedesktop screen saver turning on (session bus) or
// logind's Lock signal for this session (system bus). Where a bus or a service is missing, it stays
// silent; that is no error.
class DesktopLockWatch : public QObject
{
    Q_OBJECT

public:
    explicit DesktopLockWatch(QObject* parent = nullptr);

    // Connects to the buses that are there. Answers how many signals are watched.
    int start();

Q_SIGNALS:
    void desktopLocked();

private Q_SLOTS:
    void screenSaverActiveChanged(bool active);
    void sessionLock();
};
