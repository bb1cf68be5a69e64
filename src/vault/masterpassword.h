#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class VaultConnection;
class VaultQuery;

// The master password is stored as an Argon2id string ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"),
// which carries its own parameters and salt. Older vaults may hold the password in clear; such a
// value is compared exactly and replaced by its hash after the first good login.
//
// A password is text: its UTF-8 in Unicode normalisation form C (NFC) is what is hashed and what keys a
// protected vault, so that "café" opens the vault whether the keyboard gave the é as one character or as
// e and a combining accent. A vault whose hash or key was made from another form still opens with that
// form as typed (or in the decomposed form, NFD, of what is typed), and is then moved to the NFC form. Bytes that are
// not UTF-8 are refused where they are read, never repaired: a repair would let different passwords share one hash.

// What a password that is not valid UTF-8 text is refused with.
QString invalidPasswordTextMessage();

// A password read as bytes (standard input): its text, or nothing when the bytes are not valid UTF-8
// (a byte of another encoding, an overlong form, an encoded surrogate, a sequence cut short).
std::optional<QString> passwordFromUtf8(const QByteArray& bytes);

// True when the text has a UTF-8 form, that is holds no unpaired surrogate.
bool isValidPasswordText(const QString& text);

// The form a password is hashed and keyed in: NFC. Throws AppError(invalidPasswordTextMessage()) for a
// text with no UTF-8 form.
QString normalizedPassword(const QString& password);

// The forms of a typed password to try against what was stored, in order: the NFC form, then the text as
// typed and its NFD form, each when it differs from those before. Throws as normalizedPassword() does.
QStringList passwordForms(const QString& password);

// Hashes the NFC form of `password`. A fresh salt each call. Costs at least libsodium's interactive limits.
// Throws AppError, also for a text with no UTF-8 form.
QString HashMasterPassword(const QString& password);

// True when the stored value is a complete Argon2id string.
bool IsMasterPasswordHashed(const QString& stored);

enum class PasswordMatch {
    None,
    Normalized, // the NFC form matches: the stored value is current
    OtherForm,  // only the text as typed, or its NFD form, matches: the stored value was made from another form
};

// Checks a typed password against the stored value, hashed or legacy clear text, in the forms of
// passwordForms(); a clear value is compared in its NFC form. Throws AppError for a text with no UTF-8 form.
PasswordMatch matchMasterPassword(const QString& password, const QString& stored);

// True when matchMasterPassword() finds any match.
bool VerifyMasterPassword(const QString& password, const QString& stored);

// The stored master password, untrimmed; empty when no row exists. Throws the vault's failure.
QString storedMasterPassword(VaultQuery& query);

// Replaces a stored value that is not current (legacy clear text, or a hash of a form other than NFC),
// `stored`, by the hash of `typed` once it has been verified; only that value is replaced. A failure is left
// alone: the old value then stays, and still opens, until the next login.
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
