#pragma once

#include <QDateTime>
#include <QString>

// The stamp in a backup's name: the local date and time packed as a FAT file date-time word
// (year-1980 in bits 31-25, month 24-21, day 20-16, hour 15-11, minute 10-5, seconds/2 4-0),
// read as a signed 32-bit number. 0 for a year outside 1980 to 2107.
qint32 backupStamp(const QDateTime& localTime);

// "LOCKETTE_" + the stamp + ".DB3".
QString backupFileName(const QDateTime& localTime);
