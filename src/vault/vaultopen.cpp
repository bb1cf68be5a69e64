#include "vault/vaultopen.h"

#include "common/apperror.h"
#include "common/apppaths.h"
#include "common/settings.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultfiles.h"
#include "vault/vaultkey.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QDir>
#include <QFileInfo>

namespace {

VaultOpenStep& openStep()
{
    static VaultOpenStep step = nullptr;
    return step;
}

// Makes the tables, indexes and columns the vault lacks, and ends the transaction a statement may have begun;
// then runs the open step. What the step could not do (a page it read is damaged, another program held the
// vault) is not the open's failure: it undid its own writes, the next open tries again, and a damaged page is
// reported when the records are read.
void makeMissingTablesAndIndexes(VaultConnection& db, VaultQuery& query)
{
    makeMissingSchema(query);
    if (db.inTransaction())
        db.commit();
    if (VaultOpenStep step = openStep()) {
        try {
            step(db, query);
        } catch (const AppError&) {
            query.close();
        }
    }
}

} // namespace

void setVaultOpenStep(VaultOpenStep step)
{
    openStep() = step;
}

void completeVaultOpen(VaultConnection& db, VaultQuery& query)
{
    makeMissingTablesAndIndexes(db, query);
}

QString vaultPath()
{
    return Settings::load().vaultFile();
}

QString vaultBackupFolder(const QString& vaultFile)
{
    return QFileInfo(vaultFile).absolutePath() + QDir::separator() + QStringLiteral("Lockette") + QDir::separator();
}

QString openVault(VaultConnection& db, VaultQuery& query, const QString& path, const QString& vaultKey)
{
    const QString qualifiedKey = VaultCipher::qualifiedKey(vaultKey);
    bool keyedOpen = false;
    try {
        VaultCipher::removeEncryptingLeftovers(path);
        // An encrypted vault the key opens is opened once: the keyed open reads a page, which checks the key
        // and rolls back a journal left by a crash just as the check below would, and spares a second key
        // derivation. Anything else takes the whole way below.
        if (QFileInfo(path).isFile() && !VaultCipher::hasPlainHeader(path)) {
            restrictToOwner(path);
            db.close();
            db.setDatabase(path, VaultCipher::bareKey(qualifiedKey));
            try {
                db.open();
                keyedOpen = true;
            } catch (const VaultError& e) {
                // Held by another process: whether the key fits is not known yet. The settings stay, so the
                // next statement opens the vault again with the key once the other program lets go.
                if (e.isBusy())
                    return e.message();
                db.close();
                // An encrypted file the vault key does not open is taken for a protected vault: its key needs
                // the master password too, and the login opens it. Nothing here writes to it.
                if (!VaultKey::salt(path).isEmpty()) {
                    db.awaitPassword(path);
                    return QStringLiteral("OK");
                }
            }
        }
        if (!keyedOpen) {
            if (!QFileInfo::exists(path)) {
                // A new, empty, plain database; encrypted in the next step. Created owner-only first,
                // since SQLite would follow the umask.
                createOwnerOnlyFile(path);
                db.close();
                db.setDatabase(path);
                db.open();
            }
            db.close();

            if (VaultCipher::checkEncryption(path, qualifiedKey) != QLatin1String(VaultCipher::CipherName))
                VaultCipher::encryptInPlace(path, qualifiedKey);
            restrictToOwner(path);

            db.close();
            db.setDatabase(path, VaultCipher::bareKey(qualifiedKey));
            db.open();
            keyedOpen = true;
        }

        makeMissingTablesAndIndexes(db, query);
        return QStringLiteral("OK");
    } catch (const AppError& e) {
        query.close();
        // Only a failed keyed open leaves the connection unconfigured: a later statement could
        // otherwise reopen the file plain. Once the key has opened it, a failing schema statement
        // must not lock the user out of records that are there and readable.
        if (!keyedOpen)
            db.clearSettings(e.message());
        return e.message();
    }
}

void openExistingVault(VaultConnection& db, VaultQuery& query, const QString& path, const QString& vaultKey)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo(path).size() == 0)
        throw AppError(QStringLiteral("%1 is an empty file, not a Lockette vault.").arg(shown));
    if (VaultCipher::hasPlainHeader(path))
        throw AppError(QStringLiteral("%1 is a plain SQLite database, not a Lockette vault.").arg(shown));

    const QString qualifiedKey = VaultCipher::qualifiedKey(vaultKey);
    db.close();
    db.setDatabase(path, VaultCipher::bareKey(qualifiedKey));
    try {
        db.open();
    } catch (const AppError&) {
        // A file the key does not open is not touched again.
        db.clearSettings();
        throw;
    }
    // A file under the key is a vault only with the tables every version has made; those are never added
    // here. What a later version added (an index, a table, a column) is made, as start-up makes it: the
    // checks for duplicates rely on the unique indexes, and the commands on the later tables.
    const QString missing = missingRequiredTable(query);
    if (!missing.isEmpty()) {
        db.clearSettings();
        throw AppError(QStringLiteral("%1 is not a Lockette vault: it has no table %2.").arg(shown, missing));
    }
    makeMissingTablesAndIndexes(db, query);
}
