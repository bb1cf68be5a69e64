#pragma once

// The vault a command works on: found beside the program or named by --vault, opened with the vault key,
// and logged in to with the master password the console gives.

#include "cli/cli.h"
#include "cli/clioutput.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

#include <QString>

namespace cli {

struct Session
{
    VaultConnection db;
    VaultQuery query{db};
    RecordStore store{db, query};
    QString path;
    QString vaultKey;
    // The master password the login took; kept for the commands that rekey the vault with it.
    SecretText password;
    Console* console = nullptr;

    QIODevice* out() const { return console->out; }
    QIODevice* err() const { return console->err; }
};

// Settles the vault's path and the vault key; a path with no file is refused.
void findVault(Session& session, const QString& vaultOption);
// Opens the vault; one the vault key does not open is taken for a protected vault, left for its password.
void openSessionVault(Session& session);
void logIn(Session& session);
void openAndLogIn(Session& session);
// After the login: merges the conflict copies a file-sync tool left beside the vault, other than those in `named`
// (the files the command itself is given), and moves them into the backup folder, as the window does at its
// login. What happened goes to the error output, one line per copy; a copy that cannot be merged stays.
void mergeConflictCopiesAtLogin(Session& session, const QStringList& named);

// One secret from the console; none at all is refused, naming the prompt.
QString askSecret(Session& session, const QString& prompt);

} // namespace cli
