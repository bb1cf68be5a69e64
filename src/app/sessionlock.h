#pragma once

#include "session/autolock.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <vector>

class Forms;
class QTimer;

// The vault's lock: after the idle minutes of `[Security] LockMinutes`, on Ctrl+L, or when the desktop
// session locks, everything shown is forgotten and the login window is all there is; the master
// password opens the main window again with the lists reloaded. An open editor or personal info form
// is hidden at once with what was typed in it and comes back as it was after the login, unsaved;
// message boxes and the file browser are closed as their Cancel or OK would.
//
// The same lock comes when another Lockette program protected, unprotected or changed the master password of
// the vault under this one: a statement that finds the file under another key, or the watch on the vault
// file (each second, a read when the file changed), tells it. The user is told
// (vaultKeyChangedMessage()), the forms with typed text come back after the login as after any lock, and
// the login finds out afresh whether the vault is protected.
class SessionLock : public QObject
{
    Q_OBJECT

public:
    // `lockMinutes` 0 never locks for idleness. Watches the application's input from now on, and locks
    // the windows of `forms`.
    SessionLock(int lockMinutes, const Forms& forms, QObject* parent = nullptr);
    ~SessionLock() override;

    // The monotonic clock in milliseconds; replaceable so that tests need not wait.
    std::function<qint64()> clock;

    const AutoLock& rule() const { return m_rule; }
    // True while the main window is open, that is logged in and not locked.
    bool unlocked() const;

public Q_SLOTS:
    // Asks for the lock (Ctrl+L, the desktop locking): it comes at once.
    void requestLock();
    // Locks if asked for or idle long enough; runs every second.
    void check();
    // After the login: the forms the lock hid come back over the main window as they were.
    void loggedIn();
    // The vault's key was changed by another program: locks, says so, and readies the login.
    void takeKeyChange();

Q_SIGNALS:
    // The vault was opened by a login; and locked away, for whatever reason the lock came.
    void vaultOpened();
    void vaultLocked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lockNow();
    // Reads the vault again when its file changed since the last look.
    void watchVaultFile();

    const Forms& m_forms;

    // The forms hidden by the last lock, each with the call that shows it again.
    std::vector<std::function<void()>> m_hiddenForms;
    QElapsedTimer m_elapsed;
    AutoLock m_rule;
    QTimer* m_timer = nullptr;
    bool m_keyChangeQueued = false;
    // The vault file as last seen by the watch: modification time (ms since the epoch) and size.
    qint64 m_seenModified = -1;
    qint64 m_seenSize = -1;
};
