#include "vault/vaultopen.h"

#include "app/apperror.h"
#include "app/apppaths.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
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
    try {
        if (!QFileInfo::exists(path)) {
            // A new, empty, plain database; encrypted in the next step.
            db.close();
            db.setDatabase(path);
            db.open();
        }
        db.close();

        if (VaultCipher::checkEncryption(path, qualifiedKey) != QLatin1String(VaultCipher::CipherName))
            VaultCipher::encryptInPlace(path, qualifiedKey);

        db.close();
        db.setDatabase(path, VaultCipher::bareKey(qualifiedKey));
        db.open();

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
        db.clearSettings(e.message());
        return e.message();
    }
}
