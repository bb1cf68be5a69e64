#pragma once

#include "common/record.h"
#include "records/recordkind.h"

#include <QString>
#include <QStringList>

// What the history's windows and the command line show of a version of a record, read from the `Record` itself
// rather than from the vault: a version may be one the vault holds no longer as a record.

// The fields in which two versions of a record differ, named as the record's text labels them ("Url",
// "Password"), in its order; then "One-time code" and the titles of its rows' sections (a computer's
// addresses and accounts). A number compares as a number; a blank value and none are the same.
QStringList differingFields(RecordKind kind, const Record& a, const Record& b);

// The version as the view window shows a record: a heading, an empty line, one labelled line per field, then
// a web record's one-time code key and a computer's sections. Every secret that is not empty (a password,
// a card's CVC and PIN, an account's password, the one-time code key) reads `mask`; a null `mask` shows
// them.
QString versionText(RecordKind kind, const Record& record, const QString& decimalPoint, const QString& mask);

// A version's time (milliseconds since 1970, UTC) in the user's local time, "2026-12-18 07:05:09"; 0, a time from
// before times were kept, reads "unknown".
QString versionTimeText(qint64 time);
