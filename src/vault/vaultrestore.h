#pragma once

#include "common/apperror.h"
#include "vault/vaultlogin.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class VaultConnection;
class VaultQuery;

// What may open a file chosen for a restore or a check, tried in this order: the vault key; the key of the
// open vault when it is protected (the page key of the master password the user logged in with: it opens a
// backup of this vault made under that password); the password the user typed for the file.
struct ChosenFileKeys
{
    QString vaultKey;
    QByteArray currentKey;
    std::optional<QString> filePassword;
};

// Thrown when no key at hand opens an encrypted file that may be a protected vault and no password was
// given for it; the text asks for the file's master password.
class FilePasswordNeeded : public AppError
{
public:
    FilePasswordNeeded();
    // The same with another question: for a file that is no backup.
    explicit FilePasswordNeeded(const QString& question);
};

// The key that opens the file at `path`, found without writing to it: empty for a plain file, else the bare
// vault key or raw key data of a protected file. A file that cannot be a vault at all answers the bare vault
// key, for its open to fail with SQLite's reason. Throws FilePasswordNeeded, AppError "Invalid password!"
// when the typed password does not open the file, and a busy VaultError.
QByteArray keyOpeningFile(const QString& path, const ChosenFileKeys& keys);

// The bytes to write in the vault's place and the key that opens them.
struct PreparedVault
{
    QByteArray content;
    QByteArray key;
};

// Examines a file chosen to replace the vault and answers what to write in its place. The file must be a
// vault this program can open (with the keys of `keys`, or a plain SQLite file, which is answered encrypted
// under the vault key as start-up would encrypt it), holding the tables every version of the program has
// made and passing SQLite's quick check. What later versions added and the file lacks is made, and then
// every column is checked; the content answered carries a new restore mark (restoreMark()). The chosen file itself is
// never changed: the work is done on a copy in `workFolder`, which is removed afterwards. Throws FilePasswordNeeded, or
// AppError with the reason.
PreparedVault prepareRestoredVault(const QString& chosenPath, const QByteArray& content, const QString& workFolder,
                                   const ChosenFileKeys& keys);

// Every restore gives the vault it puts in place a new random mark (SQLite's user_version, which nothing else
// sets): a file that another program put in the vault's place is a restore when its mark differs from the old
// file's, and another copy of the same vault (a file-sync tool's) when it is the same. 0: never restored.
qint32 restoreMark(VaultQuery& query);

// Puts `content`, answered by prepareRestoredVault, in the place of the vault at `path`, which `heldKey`
// opens. The vault is held for this alone while it is replaced: a journal another program left behind is
// rolled back onto the old file first, never onto the new one, and a vault another Lockette program holds is
// not replaced (the reason is vaultBusyMessage()). The new vault is opened under `newKey` and checked before
// this returns; when that fails the old one is put back byte for byte. Throws AppError with the reason.
void replaceVault(const QString& path, const QByteArray& content, const QByteArray& heldKey, const QByteArray& newKey);
// The same for a vault and a content that the vault key opens.
void replaceVault(const QString& path, const QByteArray& content, const QString& vaultKey);

// A restore into the vault of the connection `db`, from choosing the file to putting it in place. After the
// restore `db` opens the restored vault with its key: its master password is the one the user logs in with.
class VaultRestore
{
public:
    VaultRestore(VaultConnection& db, QString workFolder, QString vaultKey);
    ~VaultRestore();
    VaultRestore(const VaultRestore&) = delete;
    VaultRestore& operator=(const VaultRestore&) = delete;

    // prepareRestoredVault with the keys at hand and `filePassword`, the one the user typed for the file.
    QByteArray prepare(const QString& chosenPath, const QByteArray& content,
                       const std::optional<QString>& filePassword);
    // replaceVault of the prepared content, and the connection set to its key.
    void store(const QString& target, const QByteArray& content);

private:
    VaultConnection& m_db;
    QString m_workFolder;
    QString m_vaultKey;
    QByteArray m_preparedKey;
};

// The findings of a check of a vault file: SQLite's integrity check ("ok" alone when sound) and, for the
// tables, columns and other objects, "ok" or the reason a restore of the file would be refused.
struct VaultFileCheck
{
    QStringList integrity;
    QString tables;
    bool isSound() const;
};

// Checks the file at `path` as a restore would take it, on a copy taken between two saves of any other
// program: the file is never changed. A file that no key at hand opens and that may be a protected vault is
// opened with the password `askPassword` answers. Throws AppError when the file cannot be read (a wrong or
// missing password among the reasons).
VaultFileCheck checkChosenFile(const QString& path, const QString& vaultKey, const AskPassword& askPassword);
