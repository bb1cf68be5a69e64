#pragma once

#include "session/autolock.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

// The vault's lock: after the idle minutes of `[Security] LockMinutes`, on Ctrl+L, or when the desktop
// session locks, everything shown is forgotten and the login window is all there is; the master
// password opens the main window again with the lists reloaded. A lock waits while an editor or the
// personal info form is open, so nothing typed is lost; message boxes and the file browser are
// closed as their Cancel or OK would.
class SessionLock : public QObject
{
    Q_OBJECT

public:
    // `lockMinutes` 0 never locks for idleness. Watches the application's input from now on.
    explicit SessionLock(int lockMinutes, QObject* parent = nullptr);
    ~SessionLock() override;

    // The monotonic clock in milliseconds; replaceable so that tests need not wait.
    std::function<qint64()> clock;

    const AutoLock& rule() const { return m_rule; }
    // True while the main window is open, that is logged in and not locked.
    static bool unlocked();

public Q_SLOTS:
    // Asks for the lock (Ctrl+L, the desktop locking): at once, or once the open editor closes.
    void requestLock();
    // Locks if asked for or idle long enough and nothing holds it back; runs every second.
    void check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lockNow();

    QElapsedTimer m_elapsed;
    AutoLock m_rule;
    QTimer* m_timer = nullptr;
};

// The lock of this run, made by createForms().
extern SessionLock* AppSessionLock;
