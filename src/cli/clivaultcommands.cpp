/*
 * Runs the commands that treat the vault as a whole: copying it, turning its master password
 * protection on and off, changing that password, examining the file and merging other vaults into
 * it. vaultCommands() lists them for the command table. Most functions here count on a session
 * whose vault is open and logged in to, and use its db, store or password directly. The exceptions
 * are passwd, which opens the vault and logs in by itself, and check, which works from the path
 * and the vault key alone. Protect, unprotect and merge share one backup folder, derived from the
 * vault's path.
 */
#include "cli/clicommand.h"

#include "common/apperror.h"
#include "common/atomicfile.h"
#include "common/textrules.h"
#include "records/editrules.h"
#include "records/vaultmerge.h"
#include "vault/masterpassword.h"
#include "vault/vaultbackup.h"
#include "vault/vaultcipher.h"
#include "vault/vaultkey.h"
#include "vault/vaultprotection.h"
#include "vault/vaultrestore.h"
#include "vault/vaultsnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace cli {

namespace {

// Makes the copy in a folder that must exist already; it is not created here.
int backupCommand(Session& session, const Parsed& parsed)
{
    const QString folder = parsed.positional.at(0);
    // False for a missing path and for a plain file alike; a symbolic link to a folder is
    // accepted.
    if (!QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("There is no folder %1.").arg(QDir::toNativeSeparators(folder)));
    // The name is settled during the call, as a taken one gets a number added, so the path that
    // comes back is the one to print, not one put together here.
    const QString target = backupVaultUnderFreeName(session.db, folder, QDateTime::currentDateTime(),
                                                    backupCheckKey(session.db, session.vaultKey));
    write(session.out(), QDir::toNativeSeparators(target) + QLatin1Char('\n'));
    return ExitOk;
}

// The stamped backup that protect and unprotect write first goes into the backup folder beside the vault:
// for the vault beside the program, the program's own.
QString protectionBackupFolder(const Session& session)
{
    // Taken from the vault's own folder, not the program's: a vault at /data/my.db3 gives
    // /data/Lockette.
    return QFileInfo(session.path).absolutePath() + QStringLiteral("/Lockette");
}

// Needs the login to have filled session.password, since the new protection is built from that
// text together with the vault key.
int protectCommand(Session& session, const Parsed&)
{
    // The kind of key the connection was opened with tells the state: raw key data means that the
    // vault is protected. Without this test a protected vault would be put through protection a
    // second time.
    if (VaultKey::isRawKeyData(session.db.key()))
        throw AppError(QStringLiteral("The vault is protected by its master password already."));
    const QString backup = VaultProtection::protectVault(session.db, session.query, session.password.text(),
                                                         session.vaultKey, protectionBackupFolder(session));
    write(session.out(), QStringLiteral("Backup: %1\nThe vault is now protected by its master password.\n")
                             .arg(QDir::toNativeSeparators(backup)));
    return ExitOk;
}

// The reverse of protectCommand, with the opposite guard: a vault opened with anything but raw key
// data has no protection to remove. The password and the vault key are both handed over again.
int unprotectCommand(Session& session, const Parsed&)
{
    if (!VaultKey::isRawKeyData(session.db.key()))
        throw AppError(QStringLiteral("The vault is not protected by its master password."));
    const QString backup = VaultProtection::unprotectVault(session.db, session.query, session.password.text(),
                                                           session.vaultKey, protectionBackupFolder(session));
    write(session.out(), QStringLiteral("Backup: %1\nThe vault is no longer protected by its master password.\n")
                             .arg(QDir::toNativeSeparators(backup)));
    return ExitOk;
}

// Changes the master password, or sets it on a vault without one; a protected vault is rekeyed to it.
int passwdCommand(Session& session, const Parsed&)
{
    // Opened here because the login depends on what the vault holds: one without a master password
    // is given its first without any login.
    openSessionVault(session);
    // Not open, yet with a path awaited, means that the vault key did not open the file and its
    // password is still needed. The next line must test this first: the stored password can be
    // queried only in an open vault, and || skips that query when awaiting is true.
    const bool awaiting = !session.db.isConfigured() && !session.db.awaitedPath().isEmpty();
    const bool hasPassword = awaiting || !isBlank(storedMasterPassword(session.query));
    // Has to come before the key test further down, because a protected vault has no open
    // connection, and so no key to look at, until its password is given.
    if (hasPassword)
        logIn(session);
    SecretText next(askSecret(session, QStringLiteral("New master password: ")));
    // Only a person at a terminal is asked twice. A script gives the new password as one line, and
    // a second prompt would wait for a line that is not coming.
    if (session.console->interactive) {
        SecretText again(askSecret(session, QStringLiteral("New master password again: ")));
        if (passwordsDiffer(next.text(), again.text()))
            throw AppError(passwordsDifferMessage());
    }
    // Stands before both branches, so a blank password reaches neither the rekeying nor the table.
    if (isBlank(next.text()))
        throw AppError(QStringLiteral("Enter password!"));
    // In a protected vault the master password is part of what opens the file, so the file must be
    // rekeyed; otherwise only the stored hash changes.
    if (VaultKey::isRawKeyData(session.db.key())) {
        VaultProtection::changeProtectedMasterPassword(session.db, session.query, next.text(), session.vaultKey);
    } else {
        // Computed before the transaction starts, so a failure here leaves nothing to undo.
        const QString hash = HashMasterPassword(next.text());
        VaultTransaction transaction(session.db);
        // Locals are destroyed in reverse order, so this one, declared after the transaction, goes
        // first: when a statement throws, the query is dealt with before the transaction ends.
        const StatementCloser closer(session.query);
        session.query.close();
        // An update that matches no row is no error in SQL, so the count that follows decides
        // whether an insert is needed. With an empty table the update changes 0 rows, the count is
        // 0 and the hash is inserted; with one row the count is 1 and the update was enough.
        session.query.setSql(QStringLiteral("update MASTERPASSWORD set pass = :pass"));
        session.query.setText(QStringLiteral("pass"), hash);
        session.query.execute();
        session.query.close();
        session.query.setSql(QStringLiteral("select count(*) from MASTERPASSWORD"));
        session.query.open();
        const bool hasRow = session.query.firstFieldText().toInt() > 0;
        session.query.close();
        if (!hasRow) {
            session.query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
            session.query.setText(QStringLiteral("pass"), hash);
            session.query.execute();
            session.query.close();
        }
        // The update and the insert take effect together here; an exception before this point
        // skips the commit.
        transaction.commit();
    }
    // hasPassword was settled before the change, so it still tells a replaced password from a
    // first one.
    write(session.out(), hasPassword ? QStringLiteral("The master password was changed.\n")
                                     : QStringLiteral("The master password was set.\n"));
    return ExitOk;
}

// Examines the file without writing to it: it shows no record, only whether the file is a sound vault. A
// protected file asks for the master password it was made with. The checks run on a copy taken between two
// saves of any other program; a plain SQLite file is examined as a restore would take it.
int checkCommand(Session& session, const Parsed&)
{
    // The callback runs only if checkChosenFile finds that it needs a password. It explains the
    // need on the error output, then passes on whatever the console gives, leaving an absent
    // answer to the caller.
    const VaultFileCheck check = checkChosenFile(session.path, session.vaultKey, [&session] {
        write(session.err(), FilePasswordNeeded().message() + QLatin1Char('\n'));
        return session.console->readSecret(QStringLiteral("Master password: "));
    });
    // The first finding stays on the heading's line and each further one starts a new line,
    // indented by two spaces.
    write(session.out(), QStringLiteral("Integrity check: %1\n").arg(check.integrity.join(QStringLiteral("\n  "))));
    write(session.out(), QStringLiteral("Tables and columns: %1\n").arg(check.tables));
    // An unsound file raises no exception, so scripts learn of it from this exit code.
    return check.isSound() ? ExitOk : ExitError;
}

// Merges each file in turn, one report line each; a file that cannot be merged is named with its reason on
// standard error and the others still merge.
int mergeCommand(Session& session, const Parsed& parsed)
{
    // Remembered instead of returned at once, so the remaining files get their turn. When the
    // second of three files fails, the first and third are still reported on out, the second on
    // err, and the command ends with ExitError.
    bool failed = false;
    for (const QString& file : parsed.positional) {
        const QString name = QFileInfo(file).fileName();
        // Built anew for each file because the prompt names it. The callback holds name by
        // reference, which is sound only while both live in the same turn of the loop.
        VaultMergeSetup setup{
            session.vaultKey, protectionBackupFolder(session), [&session, &name] {
                write(session.err(), QStringLiteral("%1 is protected by a master password of its own.\n").arg(name));
                return session.console->readSecret(QStringLiteral("Master password of %1: ").arg(name));
            }};
        try {
            write(session.out(), mergeVaultFile(session.store, file, setup).report() + QLatin1Char('\n'));
        } catch (const AppError& e) {
            // Only AppError is held back here; an exception of another type ends the loop, and the
            // files after it are not tried.
            report(session.err(), e.message() + QLatin1Char('\n'));
            failed = true;
        }
    }
    return failed ? ExitError : ExitOk;
}

} // namespace

// The two numbers in a row bound its positional arguments: 1 and 1 are what let backupCommand take
// at(0) without a test. Only passwd and check spell out the closing false; a command that relies
// on an opened and logged-in session must not copy it.
std::vector<Command> vaultCommands()
{
    return {
        {"backup",
         "Usage: lockette-cli backup DIR\n"
         "Copies the vault into DIR as LOCKETTE_<stamp>.DB3, never over an existing file: when that name is taken\n"
         "(a backup of the same two seconds), as LOCKETTE_<stamp>_2.DB3, _3 and so on.\n",
         {},
         1,
         1,
         backupCommand},
        {"protect",
         "Usage: lockette-cli protect\n"
         "Encrypts the vault under its master password as well as the vault key: from then on the file opens\n"
         "only with both, and a lost master password loses every record. A stamped backup is written first\n"
         "into the folder Lockette beside the vault; its path is printed. Backups made from then on need the\n"
         "master password of their day.\n",
         {},
         0,
         0,
         protectCommand},
        {"unprotect",
         "Usage: lockette-cli unprotect\n"
         "Removes the master password protection: the vault key alone opens the file again. A stamped backup\n"
         "(protected, as the vault was) is written first into the folder Lockette beside the vault; its path\n"
         "is printed.\n",
         {},
         0,
         0,
         unprotectCommand},
        {"passwd",
         "Usage: lockette-cli passwd\n"
         "Changes the master password: on a terminal the current one is asked for once and the new one twice,\n"
         "without echo; otherwise one line each (the current one, then the new one; only the new one when the\n"
         "vault has none yet). A protected vault is rekeyed to the new password.\n",
         {},
         0,
         0,
         passwdCommand,
         {},
         false},
        {"check",
         "Usage: lockette-cli check\n"
         "Runs SQLite's integrity check and checks the vault's tables, columns and other objects on a copy:\n"
         "each of Lockette's tables and indexes must be defined as this version makes it. The file is never\n"
         "changed. The master password is asked for only when the vault key does not open the file: a protected\n"
         "file needs the one it was made with.\n",
         {},
         0,
         0,
         checkCommand,
         {},
         false},
        {"merge",
         "Usage: lockette-cli merge FILE...\n"
         "Merges each vault FILE (another computer's copy, a conflict copy a sync tool left, an old backup) into\n"
         "the vault, matching records by their identity: the later change is kept current and the other version\n"
         "goes into the history; a record only in FILE is added unless it was removed here after its last change;\n"
         "a removal wins over an older change and loses to a newer one. Browser connections and their sites are\n"
         "merged too; the master password, the personal info and the vault key never change. FILE itself is never\n"
         "changed. A stamped backup of the vault is written first into the folder Lockette beside the vault, and\n"
         "each merge is one transaction. One line per file: \"Merged FILE: 1 added, 2 changed, 1 removed, 1 change\n"
         "kept in history.\" (\"nothing to merge\" when nothing changed). A file that cannot be merged is named with\n"
         "its reason and the others still merge; the exit code is then 1. A protected FILE asks for its own master\n"
         "password.\n",
         {},
         1,
         1000000,
         mergeCommand},
    };
}

} // namespace cli
