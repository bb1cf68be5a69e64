/*
 * Turns a local date and time into the single number that dates a backup, and builds the backup's
 * file name around that number.
 */
#include "vault/backupstamp.h"

qint32 backupStamp(const QDateTime& localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    if (!date.isValid() || date.year() < 1980 || date.year() > 2107)
        return 0;
    // 2024-05-06 07:08:10 gives 1487288581, and so does 07:08:11. From 2044 on the year sets bit
    // 31, so the number is negative.
    const quint32 word = quint32(date.year() - 1980) << 25 | quint32(date.month()) << 21 | quint32(date.day()) << 16 |
                         quint32(time.hour()) << 11 | quint32(time.minute()) << 5 | quint32(time.second() / 2);
    return static_cast<qint32>(word);
}

QString backupFileName(const QDateTime& localTime)
{
    return QStringLiteral("LOCKETTE_") + QString::number(backupStamp(localTime)) + QStringLiteral(".DB3");
}

QString backupFileName(const QDateTime& localTime, int attempt)
{
    if (attempt <= 1)
        return backupFileName(localTime);
    return QStringLiteral("LOCKETTE_%1_%2.DB3").arg(backupStamp(localTime)).arg(attempt);
}
