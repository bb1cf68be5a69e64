/*
 * Settles which web record a name or ID means and turns its stored key URI into the current
 * one-time code.
 */
#include "cli/totpcommand.h"

#include "common/apperror.h"
#include "records/onetimecode.h"
#include "records/onetimecodestore.h"
#include "records/recordstore.h"

namespace cli {

namespace {

// An ID wins over a name: "12" finds a record named 12 only while no web record has the ID 12.
qint64 webRecordId(RecordStore& store, const QString& nameOrId)
{
    bool isId = false;
    const qint64 id = nameOrId.toLongLong(&isId);
    if (isId && store.contains(RecordKind::Web, id))
        return id;
    // The list's first line is the name.
    QList<qint64> named;
    for (const RecordListEntry& entry : store.list(RecordKind::Web)) {
        if (entry.lines.value(0).compare(nameOrId, Qt::CaseInsensitive) == 0)
            named << entry.id;
    }
    if (named.isEmpty())
        throw AppError(QStringLiteral("There is no web record with the name or ID \"%1\".").arg(nameOrId));
    if (named.size() > 1)
        throw AppError(QStringLiteral("%1 web records are named \"%2\": give the ID (lockette-cli ls web).")
                           .arg(named.size())
                           .arg(nameOrId));
    return named.first();
}

} // namespace

CurrentCode currentOneTimeCode(RecordStore& store, const QString& nameOrId, qint64 unixSeconds)
{
    const qint64 id = webRecordId(store, nameOrId);
    const QString uri = OneTimeCodeStore(store.query()).uri(id);
    if (uri.isEmpty())
        throw AppError(QStringLiteral("This account has no one-time code."));
    const OneTimeCodeReading reading = readOneTimeCodeKey(uri);
    if (!reading.key)
        throw AppError(reading.problem);
    // Both values come from the same unixSeconds, so the seconds left belong to the code shown.
    return {oneTimeCode(*reading.key, unixSeconds), oneTimeCodeSecondsLeft(*reading.key, unixSeconds)};
}

QString shownOneTimeCodeUri(RecordStore& store, qint64 webId, bool showProtected, const QString& hidden)
{
    const QString uri = OneTimeCodeStore(store.query()).uri(webId);
    // || binds tighter than ?:, so an empty URI is returned as it is and hidden never suggests a
    // key that does not exist.
    return uri.isEmpty() || showProtected ? uri : hidden;
}

} // namespace cli
