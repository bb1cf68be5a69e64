// When the vault locks itself: the idle time, a lock asked for, and the round that starts with each lock.
#include "session/autolock.h"

#include <QTest>

namespace {
constexpr qint64 Minute = 60 * 1000;
}

class TstAutoLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idleTime_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<qint64>("lastInput"); // ms after the start; -1: none
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("locks");
        QTest::newRow("no input for the whole time") << 5 << qint64(-1) << 5 * Minute << true;
        QTest::newRow("a moment before") << 5 << qint64(-1) << 5 * Minute - 1 << false;
        QTest::newRow("input restarts the time") << 5 << 2 * Minute << 6 * Minute << false;
        QTest::newRow("counted from the last input") << 5 << 2 * Minute << 7 * Minute << true;
        QTest::newRow("zero: never") << 0 << qint64(-1) << 1000 * Minute << false;
        QTest::newRow("one minute") << 1 << qint64(-1) << Minute << true;
    }

    void idleTime()
    {
        QFETCH(int, minutes);
        QFETCH(qint64, lastInput);
        QFETCH(qint64, now);
        QFETCH(bool, locks);
        const qint64 start = 1000000;
        AutoLock lock(minutes, start);
        if (lastInput >= 0)
            lock.activity(start + lastInput);
        QCOMPARE(lock.idleDue(start + now), locks);
        QCOMPARE(lock.takeLock(start + now), locks);
        QCOMPARE(lock.msUntilIdle(start).has_value(), minutes > 0);
    }

    // An input event that reports an earlier time than one already seen does not move the time back.
    void earlierInputDoesNotShortenTheTime()
    {
        AutoLock lock(5, 0);
        lock.activity(4 * Minute);
        lock.activity(1 * Minute);
        QVERIFY(!lock.idleDue(8 * Minute));
        QCOMPARE(lock.msUntilIdle(8 * Minute), std::optional<qint64>(Minute));
    }

    void eachLockStartsANewRound_data()
    {
        QTest::addColumn<bool>("asked"); // asked for (a key, the desktop locking) or due by idleness
        QTest::newRow("asked for") << true;
        QTest::newRow("idle") << false;
    }

    void eachLockStartsANewRound()
    {
        QFETCH(bool, asked);
        AutoLock lock(5, 0);
        const qint64 now = asked ? Minute : 5 * Minute;
        if (asked)
            lock.request();
        QVERIFY(lock.takeLock(now));
        // Nothing pending, the idle time counted from the lock.
        QVERIFY(!lock.pending());
        QVERIFY(!lock.takeLock(now + 1000));
        QVERIFY(!lock.idleDue(now + 5 * Minute - 1));
        QVERIFY(lock.idleDue(now + 5 * Minute));
    }

    void askedForLocksEvenWithoutIdleTime()
    {
        AutoLock lock(0, 0);
        QVERIFY(!lock.takeLock(Minute));
        lock.request();
        QVERIFY(lock.takeLock(Minute));
    }
};

QTEST_GUILESS_MAIN(TstAutoLock)
#include "tst_autolock.moc"
