#include "records/recordimport.h"

#include "common/apperror.h"
#include "records/editrules.h"
#include "records/onetimecodestore.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"

#include <QSet>

RecordImportOutcome importRecords(RecordStore& store, const QList<Record>& records, bool dryRun)
{
    RecordImportOutcome outcome;
    VaultConnection& db = store.connection();
    VaultTransaction transaction(db);
    QSet<QByteArray> stored;
    for (RecordKind kind : recordKinds()) {
        outcome.added.insert(kind, 0);
        outcome.skipped.insert(kind, 0);
        for (const Record& record : store.records(kind))
            stored.insert(transfer::identityKey(record));
    }
    for (Record record : records) {
        if (const QString refused = prepareImportedOneTimeCode(record); !refused.isEmpty())
            outcome.refusals << refused;
        RecordKind kind;
        if (!recordKindFromWord(record.kind, &kind))
            throw AppError(QStringLiteral("There is no kind of record called \"%1\".").arg(record.kind));
        const QByteArray key = transfer::identityKey(record);
        if (stored.contains(key)) {
            ++outcome.skipped[kind];
            continue;
        }
        // One record at a time inside the import's transaction: a record the vault refuses is skipped whole.
        db.execute("SAVEPOINT ImportRecord");
        try {
            store.insert(record);
            db.execute("RELEASE ImportRecord");
        } catch (const VaultError& e) {
            db.execute("ROLLBACK TO ImportRecord");
            db.execute("RELEASE ImportRecord");
            if (!e.message().contains(QLatin1String("constraint failed"), Qt::CaseInsensitive))
                throw;
            ++outcome.skipped[kind];
            const QString name = record.values.value(recordKindInfo(kind).columns.front().name).toString();
            outcome.refusals << QStringLiteral("Skipped the %1 record \"%2\": %3")
                                    .arg(record.kind, name, saveFailureMessage(e.message()));
            continue;
        }
        stored.insert(key);
        ++outcome.added[kind];
    }
    if (!dryRun)
        transaction.commit();
    return outcome;
}
