#include "vault/vaultopen.h"

#include "common/apperror.h"
#include "common/apppaths.h"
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

// Runs the schema's statements, each of which makes a table or index only when it is missing.
void makeMissingTablesAndIndexes(VaultConnection& db, VaultQuery& query)
{
    for (const QStringList& statement : vaultSchemaStatements()) {
        query.setSql(statement);
        query.execute();
        query.close();
    }
    if (db.inTransaction())
        db.commit();
}

} // namespace

QString vaultPath()
{
    return executableFolder() + QLatin1String(VaultFileName);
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
    // A file under the key is a vault only with all of its tables; the missing ones are never added
    // here. A vault made by an older version may lack an index: that is made, as start-up makes it,
    // since the checks for duplicates rely on the unique ones.
    const StatementCloser closer(query);
    for (const VaultTable& table : vaultTables()) {
        if (!table.required)
            continue;
        query.close();
        // SQLite matches table names without letter case, and so does this.
        query.setSql(QStringLiteral(
            "select count(*) as N from sqlite_master where type = 'table' and name = :Name collate nocase"));
        query.setText(QStringLiteral("Name"), table.name);
        query.open();
        const bool present = query.fieldInt(QStringLiteral("N")) > 0;
        query.close();
        if (!present) {
            db.clearSettings();
            throw AppError(QStringLiteral("%1 is not a Lockette vault: it has no table %2.").arg(shown, table.name));
        }
    }
    makeMissingTablesAndIndexes(db, query);
}
