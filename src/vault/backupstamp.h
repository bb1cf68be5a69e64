#pragma once

#include <QDateTime>
#include <QString>

// The stamp in a backup's name: the local date and time packed as a FAT file date-time word
// (year-1980 in bits 31-25, month 24-21, day 20-16, hour 15-11, minute 10-5, seconds/2 4-0),
// read as a signed 32-bit number. 0 for a year outside 1980 to 2107.
qint32 backupStamp(const QDateTime& localTime);

// "LOCKETTE_" + the stamp + ".DB3".
QString backupFileName(const QDateTime& localTime);

// The name of the `attempt`th backup written within one stamp, counted from 1: backupFileName() for the first,
// "LOCKETTE_<stamp>_2.DB3", "LOCKETTE_<stamp>_3.DB3" and so on after it. The backups a command takes by
// itself (protect, unprotect, a password change, lockette-cli backup) use the first free one.
QString backupFileName(const QDateTime& localTime, int attempt);
