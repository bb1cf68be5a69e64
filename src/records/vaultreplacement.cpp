/*
 * Moves an open store onto a file that has replaced its vault at the same path, and finds the
 * followed records again there, where their row IDs may differ. Identities are read and the old
 * contents copied out while the connection still holds the old file; only then is it closed and
 * reopened. The copy is then merged in, unless the restore mark differs. If the old key does not
 * open the new file, the copy goes to the backup folder and the connection stays closed.
 */
#include "records/vaultreplacement.h"

#include "common/apperror.h"
#include "records/recordidentity.h"
#include "records/recordstore.h"
#include "vault/vaultbackup.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"
#include "vault/vaultrestore.h"
#include "vault/vaultsnapshot.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

std::optional<qint64> recordIdOfIdentity(VaultQuery& query, const QString& word, const QString& identity)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select RID from RECORDIDENTITY where KIND = :KIND and IDENTITY = :IDENTITY"));
    query.setText(QStringLiteral("KIND"), word);
    query.setText(QStringLiteral("IDENTITY"), identity);
    query.open();
    if (query.eof())
        return std::nullopt;
    return query.fieldInt(QStringLiteral("RID"));
}

VaultSwitch switchToReplacedVault(RecordStore& store, const QString& backupFolder, const MergeConflictCopy& merge,
                                  std::vector<FollowedRecord>& followed)
{
    VaultConnection& db = store.connection();
    VaultQuery& query = store.query();
    const QString path = db.databasePath();

    std::vector<std::optional<QString>> identities;
    for (const FollowedRecord& record : followed) {
        const std::optional<RecordIdentity> identity = recordIdentity(query, record.word, record.id);
        // An empty entry keeps this list in step with `followed`, which the last loop pairs by
        // index.
        identities.push_back(identity ? std::optional<QString>(identity->identity) : std::nullopt);
    }

    // The old file is gone from the folder: the open connection is the only way to it left.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/lockette-switch-XXXXXX"));
    if (!work.isValid())
        throw AppError(QStringLiteral("Cannot create a temporary folder: %1").arg(work.errorString()));
    const QString copy = work.filePath(QFileInfo(path).fileName());
    const QByteArray key = db.key();
    backupVaultUnderKey(db, copy, key);
    // Must be read before the close; afterwards the query would see the new file's mark.
    const qint32 oldMark = restoreMark(query);

    VaultSwitch result;
    if (!fileOpensUnder(path, key)) {
        result.sameKey = false;
        db.close();
        // Moved out because the temporary folder is deleted when `work` goes.
        result.keptCopy = moveIntoFolder(copy, backupFolder);
        return result;
    }
    // The settings stay: the connection opens the file now at the path, with the same key.
    db.close();
    db.open();
    completeVaultOpen(db, query);
    result.restored = restoreMark(query) != oldMark;
    if (!result.restored)
        result.merged = merge(copy);
    else
        result.merged.changed = false;

    // Runs after the merge so that records it added are found too: row 7 may now be row 12.
    for (std::size_t i = 0; i < followed.size(); ++i)
        followed[i].newId = identities[i] ? recordIdOfIdentity(query, followed[i].word, *identities[i]) : std::nullopt;
    return result;
}
