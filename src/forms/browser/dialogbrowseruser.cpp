/*
 * Turns each question of the browser host into a dialog or message box and hands the answer back
 * as a return value. The two permission questions go to the static ask() of their dialogs, while
 * the save question runs a local event loop until the message box calls back. Requests to show the
 * login or lock the vault go to the callbacks given at construction.
 */
#include "forms/browser/dialogbrowseruser.h"

#include "forms/browser/tfrmbrowserallow.h"
#include "forms/browser/tfrmbrowsersite.h"
#include "platform/messages.h"

#include <QEventLoop>

DialogBrowserUser::DialogBrowserUser(QWidget* parent, std::function<void()> bringLoginForward,
                                     std::function<void()> lockVault)
    : m_parent(parent), m_bringLoginForward(std::move(bringLoginForward)), m_lockVault(std::move(lockVault))
{
}

std::optional<QString> DialogBrowserUser::allowConnection(const QString& defaultName)
{
    return TFrmBrowserAllow::ask(m_parent, defaultName);
}

browser::SiteDecision DialogBrowserUser::allowLogins(const QString& connectionName, const QString& site)
{
    return TFrmBrowserSite::ask(m_parent, connectionName, site);
}

QString DialogBrowserUser::saveQuestion(const browser::BrowserSave& save)
{
    if (save.update)
        return QStringLiteral("%1 asks to change the password of \"%2\" (%3) for %4. Change it?")
            .arg(save.connectionName, save.recordName, save.login, save.site);
    return QStringLiteral("%1 asks to save the login of %2 for %3 as the new record \"%4\". Save it?")
        .arg(save.connectionName, save.login, save.site, save.recordName);
}

bool DialogBrowserUser::confirmSave(const browser::BrowserSave& save)
{
    // The box does not block; the browser's answer waits for it here.
    QEventLoop wait;
    // Stays false unless the callback reports Yes, so any other button refuses the save.
    bool confirmed = false;
    ::showMessage(saveQuestion(save), MessageKind::Confirmation, MessageButtons::YesNo,
                  [&](QMessageBox::StandardButton button) {
                      confirmed = button == QMessageBox::Yes;
                      wait.quit();
                  });
    // The callback refers to the two locals above, so this function has to stay here until the
    // callback has run and ended the loop.
    wait.exec();
    return confirmed;
}

void DialogBrowserUser::showMessage(const QString& text)
{
    // As the editor shows a save it refuses.
    ::showMessage(text, MessageKind::Error);
}

void DialogBrowserUser::bringLoginForward()
{
    // Calling an empty std::function throws, so without a callback the request does nothing.
    if (m_bringLoginForward)
        m_bringLoginForward();
}

void DialogBrowserUser::lockVault()
{
    if (m_lockVault)
        m_lockVault();
}
