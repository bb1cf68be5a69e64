#pragma once

#include "browser/browseruser.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// The browser host's questions answered by the user in Lockette's windows: the allow and site questions,
// a Yes/No box before a save, and the program's own message box. Each question waits for its answer
// (the host answers the browser only then); the rest of the program keeps running meanwhile.
class DialogBrowserUser : public browser::BrowserUser
{
public:
    // `parent` centres the questions; `bringLoginForward` and `lockVault` are the program's own.
    DialogBrowserUser(QWidget* parent, std::function<void()> bringLoginForward, std::function<void()> lockVault);

    std::optional<QString> allowConnection(const QString& defaultName) override;
    browser::SiteDecision allowLogins(const QString& connectionName, const QString& site) override;
    bool confirmSave(const browser::BrowserSave& save) override;
    void showMessage(const QString& text) override;
    void bringLoginForward() override;
    void lockVault() override;

    // The question before a save, as the box shows it.
    static QString saveQuestion(const browser::BrowserSave& save);

private:
    QPointer<QWidget> m_parent;
    std::function<void()> m_bringLoginForward;
    std::function<void()> m_lockVault;
};
