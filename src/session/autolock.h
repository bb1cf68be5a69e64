#pragma once

#include <QtGlobal>

#include <optional>

// When the vault locks itself: after a number of minutes without input, or when asked (the desktop
// session locked, a key). Nothing holds a lock back: an open editor is hidden with what was typed and
// comes back after the login. Times are milliseconds of a monotonic clock the caller reads, so tests
// need no waiting.
class AutoLock
{
public:
    // `lockMinutes` 0 never locks for idleness.
    AutoLock(int lockMinutes, qint64 nowMs);

    int lockMinutes() const { return m_lockMinutes; }

    // Keyboard or mouse input at `nowMs`.
    void activity(qint64 nowMs);
    // Asks for a lock now.
    void request() { m_pending = true; }
    bool pending() const { return m_pending; }
    // True once the idle time has run out at `nowMs`.
    bool idleDue(qint64 nowMs) const;
    // At `nowMs`: true when the lock is to happen now, that is it is asked for or due. Answering true
    // starts a new round: nothing pending, the idle time counted from `nowMs`.
    bool takeLock(qint64 nowMs);
    // How long after `nowMs` the idle time runs out; none when it never does.
    std::optional<qint64> msUntilIdle(qint64 nowMs) const;

private:
    int m_lockMinutes;
    qint64 m_lastActivity;
    bool m_pending = false;
};
