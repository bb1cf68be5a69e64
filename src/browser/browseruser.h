#pragma once

#include <QString>

#include <optional>

namespace browser {

// What the browser wants saved, for the user to confirm.
struct BrowserSave
{
    QString connectionName;
    QString site;       // the page, for the user to read
    QString recordName; // the record's name
    QString login;
    bool update = false; // true: a new password for the record; false: a new record
};

enum class SiteDecision {
    Deny,
    Once,
    Always,
};

// The user's side of the browser host: it decides nothing itself, it asks here. Lockette answers
// with its dialogs, the tests with their own answers.
class BrowserUser
{
public:
    virtual ~BrowserUser() = default;

    // "A browser extension asks to connect to your vault": the name the user gives it, or nothing
    // when denied.
    virtual std::optional<QString> allowConnection(const QString& defaultName) = 0;
    // "<name> asks for the logins of <site>".
    virtual SiteDecision allowLogins(const QString& connectionName, const QString& site) = 0;
    virtual bool confirmSave(const BrowserSave& save) = 0;
    virtual void showMessage(const QString& text) = 0;
    // A request needed the vault while it was locked: bring the login window forward.
    virtual void bringLoginForward() = 0;
    // The browser asked to lock the vault; the app calls BrowserHost::vaultLocked() once it has.
    virtual void lockVault() = 0;
};

} // namespace browser
