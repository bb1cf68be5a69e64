#pragma once

#include <QString>

#include <optional>

class VaultConnection;
class VaultQuery;

// The master password is stored as an Argon2id string ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"),
// which carries its own parameters and salt. Older vaults may hold the password in clear; such a
// value is compared exactly and replaced by its hash after the first good login.

// A fresh salt each call. Costs at least libsodium's interactive limits. Throws AppError.
QString HashMasterPassword(const QString& password);

// True when the stored value is a complete Argon2id string.
bool IsMasterPasswordHashed(const QString& stored);

// Checks a typed password against the stored value, hashed or legacy clear text.
bool VerifyMasterPassword(const QString& password, const QString& stored);

// The stored master password, untrimmed; empty when no row exists. Throws the vault's failure.
QString storedMasterPassword(VaultQuery& query);

// Replaces a legacy clear value, `stored`, by the hash of `typed` once it has been verified; only
// that value is replaced. A failure is left alone: the clear value then stays until the next login.
void upgradeLegacyMasterPassword(VaultQuery& query, const QString& typed, const QString& stored);

// What the owner keeps beside the master password, in the one row of MASTERPASSWORD.
struct OwnerDetails
{
    QString name;
    QString phone;
    QString email;
    std::optional<QString> country; // none chosen: NULL
    QString state;
    QString province;
    QString city;
    QString address;
    QString notes;
};

// The stored owner's details; all empty when no row exists. Throws the vault's failure.
OwnerDetails storedOwnerDetails(VaultQuery& query);

// Replaces the one row of MASTERPASSWORD by `storedPassword` (a hash, as stored) and `details`, in one
// transaction: a failed insert leaves the vault with its old row. Throws the vault's failure.
void storeMasterPassword(VaultConnection& db, VaultQuery& query, const QString& storedPassword,
                         const OwnerDetails& details);
