#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The program's settings, read from lockette.ini beside the executable. Lockette never writes
// that file. Sections and keys:
//   [Vault]  Key        the vault key, 23 printable ASCII characters
//   [Vault]  Path       the vault file; a relative path is taken from the program's folder
//   [Mail]   Recipient  the placeholder recipient of shared messages
//   [About]  Email      the contact address shown in the about box
//   [About]  Url        the web address shown in the about box
//   [Security] ClipboardSeconds  how long a copied secret stays on the clipboard (0: until replaced)
//   [Security] LockMinutes       idle minutes before the vault locks itself (0: never)
//   [Security] HistoryDepth      earlier versions kept of each record (0: none)
//   [Security] RemovedDays       days a removed record can still be brought back (0: none)
// A value may be written in double quotes to keep blanks at its ends.
class Settings
{
public:
    // Reads lockette.ini from the executable's folder. A missing file gives no values, so every
    // setting takes its default. A file that is there but cannot be read (a folder, no access,
    // text that is not UTF-8) gives no defaults either: every setting then throws AppError
    // naming the file and the reason.
    static Settings load();
    // Reads the given INI text; for tests.
    static Settings fromText(const QString& text);

    // The vault key: the file's value or the build's default. Throws AppError when the value is
    // not 23 printable ASCII characters or the file could not be read.
    QString vaultKey() const;
    // The vault file: `[Vault] Path`, taken from the program's folder when relative, or LOCKETTE.DB3 beside the
    // program. A symbolic link is followed to the file it names, so that the vault's folder is the one that
    // really holds it. Throws AppError naming the entry when a value is there but unusable: blank, a folder,
    // or in a folder that does not exist; and when the file could not be read.
    QString vaultFile() const;
    QString mailRecipient() const;
    QString aboutEmail() const;
    QString aboutUrl() const;

    // Whole numbers in range, or the default when the file does not hold the entry or its value is not a
    // whole number in range (warnings() then names it): a mistyped time never shuts the user out of the
    // vault. Throw AppError when the file could not be read.
    int clipboardSeconds() const; // 0..MaxClipboardSeconds, default 10
    int lockMinutes() const;      // 0..MaxLockMinutes, default 5
    int historyDepth() const;     // 0..MaxHistoryDepth, default 10
    int removedDays() const;      // 0..MaxRemovedDays, default 90
    static constexpr int MaxClipboardSeconds = 3600;
    static constexpr int MaxLockMinutes = 1440;
    static constexpr int MaxHistoryDepth = 100;
    static constexpr int MaxRemovedDays = 36500;

    // A raw value, or `fallback` when the file does not hold it. Throws AppError when the file
    // could not be read.
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;

    // Why the file could not be read; empty when it was read or is missing.
    QString problem() const { return m_problem; }

    // One line for each entry other than the vault key that is there but unusable, naming it and the
    // default used in its place; empty when there is none or the file could not be read.
    QStringList warnings() const;

private:
    // The entry's value, or nothing when it is not a whole number from 0 to `maximum`.
    std::optional<int> wholeNumber(const QString& section, const QString& key, int fallback, int maximum) const;

    QHash<QString, QString> m_values; // "section/key", both lower-cased -> value
    QString m_problem;
};

// True when the text is a usable vault key: 23 characters from U+0020 to U+007E.
bool isValidVaultKey(const QString& key);
