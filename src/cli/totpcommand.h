#pragma once

#include <QString>

class RecordStore;

namespace cli {

// A web account's one-time code as `lockette-cli totp NAME|ID` prints it.
struct CurrentCode
{
    QString code;
    int secondsLeft;
};

// The code at `unixSeconds` of the web record with the ID, or else with the name (letter case ignored).
// Throws AppError when no web record, or more than one, answers to it, or the record has no code.
CurrentCode currentOneTimeCode(RecordStore& store, const QString& nameOrId, qint64 unixSeconds);

// The key URI `show` adds for a web record: as stored when secrets are shown, else `hidden`; empty when
// the record has no key.
QString shownOneTimeCodeUri(RecordStore& store, qint64 webId, bool showProtected, const QString& hidden);

} // namespace cli
