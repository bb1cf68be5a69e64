/*
 * Brings a Session from the settings to a logged-in vault. The order matters: findVault() sets the
 * key and the path, openSessionVault() opens that file or leaves it waiting for a password, and
 * logIn() asks for the password. mergeConflictCopiesAtLogin() works on the store and so comes
 * after them. Failures leave as exceptions, and an empty optional from readSecret() means that no
 * value was given.
 */
#include "cli/clisession.h"

#include "common/apperror.h"
#include "common/settings.h"
#include "records/vaultmerge.h"
#include "vault/conflictcopies.h"
#include "vault/vaultcipher.h"
#include "vault/vaulterror.h"
#include "vault/vaultkey.h"
#include "vault/vaultlogin.h"
#include "vault/vaultopen.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace cli {

void findVault(Session& session, const QString& vaultOption)
{
    const Settings settings = Settings::load();
    session.vaultKey = settings.vaultKey();
    session.store.setHistoryDepth(settings.historyDepth());
    session.store.setRemovedDays(settings.removedDays());
    // A relative file is taken from the working directory and made absolute. openSessionVault()
    // later compares this path with vaultPath() as plain text.
    session.path = vaultOption.isEmpty() ? vaultPath() : QFileInfo(vaultOption).absoluteFilePath();
    if (!QFileInfo(session.path).isFile())
        throw AppError(QStringLiteral("There is no vault at %1.").arg(QDir::toNativeSeparators(session.path)));
}

void openSessionVault(Session& session)
{
    // The command line changes no file that is not a vault: a plain or foreign file is refused as it is.
    try {
        openExistingVault(session.db, session.query, session.path, session.vaultKey);
    } catch (const VaultError& e) {
        // An encrypted file the vault key does not open is taken for a protected vault: the password opens it.
        if (e.isBusy() || VaultKey::salt(session.path).isEmpty())
            throw;
        session.db.awaitPassword(session.path);
    } catch (const AppError& e) {
        // A plain vault beside the program is the window's to encrypt, as it does when it starts.
        if (session.path == vaultPath() && VaultCipher::hasPlainHeader(session.path))
            throw AppError(e.message() + QStringLiteral(" Start Lockette once to encrypt it."));
        throw;
    }
}

void logIn(Session& session)
{
    // A typed password replaces the one in session.password, so the session keeps the last one
    // typed. With no input it stays as it was, and the empty optional is passed back.
    const VaultLogin outcome = logInToVault(session.db, session.query, session.vaultKey, [&session]() {
        std::optional<QString> typed = session.console->readSecret(QStringLiteral("Master password: "));
        if (typed)
            session.password.text() = *typed;
        return typed;
    });
    if (outcome == VaultLogin::NoMasterPassword)
        throw AppError(QStringLiteral("The vault %1 has no master password. Set one in Lockette first.")
                           .arg(QDir::toNativeSeparators(session.path)));
    if (outcome == VaultLogin::NoPassword)
        throw AppError(QStringLiteral("No master password was given."));
    if (outcome == VaultLogin::PreviousPasswordNeeded)
        throw AppError(QStringLiteral(
            "The last change of the master password did not finish: your previous master password opens the vault."));
    // Catches the outcomes not named above, so it has to stay last.
    if (outcome != VaultLogin::LoggedIn)
        throw AppError(QStringLiteral("Invalid password!"));
}

void openAndLogIn(Session& session)
{
    openSessionVault(session);
    logIn(session);
}

void mergeConflictCopiesAtLogin(Session& session, const QStringList& named)
{
    QSet<QString> skip;
    for (const QString& file : named)
        skip.insert(QFileInfo(file).absoluteFilePath());
    const QString backupFolder = vaultBackupFolder(session.path);
    const ConflictCopyPass pass = mergeConflictCopies(
        session.path, backupFolder,
        [&session, &backupFolder](const QString& path) {
            // Made anew for each copy, because the prompt names that copy's file. The lambda holds
            // path by reference, so it is valid only during this call.
            const VaultMergeSetup setup{
                session.vaultKey, backupFolder, [&session, &path]() {
                    return session.console->readSecret(
                        QStringLiteral("Master password of %1: ").arg(QFileInfo(path).fileName()));
                }};
            const VaultMergeResult result = mergeVaultFile(session.store, path, setup);
            return MergedFile{result.report(), !result.counts.isEmpty()};
        },
        skip);
    // Goes to standard error so that the command's own output, JSON for instance, stays free of
    // it.
    if (!pass.isEmpty())
        write(session.err(), conflictPassMessage(pass) + QLatin1Char('\n'));
}

QString askSecret(Session& session, const QString& prompt)
{
    std::optional<QString> typed = session.console->readSecret(prompt);
    // Only missing input is an error; an empty string that was typed is returned as the value.
    if (!typed)
        throw AppError(QStringLiteral("No value was given for \"%1\".").arg(prompt.trimmed()));
    return std::move(*typed);
}

} // namespace cli
