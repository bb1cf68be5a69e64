/*
 * Compares the caller's clock readings with the last activity; a request or a spent idle time
 * makes takeLock() answer true and start afresh.
 */
#include "session/autolock.h"

#include <algorithm>

AutoLock::AutoLock(int lockMinutes, qint64 nowMs) : m_lockMinutes(lockMinutes), m_lastActivity(nowMs) {}

void AutoLock::activity(qint64 nowMs)
{
    // An older reading that arrives late must not move the activity back.
    m_lastActivity = std::max(m_lastActivity, nowMs);
}

bool AutoLock::idleDue(qint64 nowMs) const
{
    return m_lockMinutes > 0 && nowMs - m_lastActivity >= qint64(m_lockMinutes) * 60 * 1000;
}

std::optional<qint64> AutoLock::msUntilIdle(qint64 nowMs) const
{
    if (m_lockMinutes <= 0)
        return std::nullopt;
    return std::max<qint64>(0, m_lastActivity + qint64(m_lockMinutes) * 60 * 1000 - nowMs);
}

bool AutoLock::takeLock(qint64 nowMs)
{
    if (!m_pending && !idleDue(nowMs))
        return false;
    m_pending = false;
    m_lastActivity = nowMs;
    return true;
}
