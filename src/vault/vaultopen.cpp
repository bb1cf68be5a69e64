#include "vault/vaultopen.h"

#include "common/apperror.h"
#include "common/apppaths.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaultfiles.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QFileInfo>

QString vaultPath()
{
    return executableFolder() + QLatin1String(VaultFileName);
}

QString openVault(VaultConnection& db, VaultQuery& query, const QString& path, const QString& vaultKey)
{
    const QString qualifiedKey = QLatin1String(VaultCipher::CipherName) + QLatin1Char(':') + vaultKey;
    bool keyedOpen = false;
    try {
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
            } catch (const AppError&) {
                db.close();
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

        for (const QStringList& statement : vaultSchemaStatements()) {
            query.setSql(statement);
            query.execute();
            query.close();
        }
        if (db.inTransaction())
            db.commit();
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
