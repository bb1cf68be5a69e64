#pragma once

#include <memory>

namespace browser {
class BrowserHost;
class BrowserSocketServer;
} // namespace browser

class DialogBrowserUser;
class SessionLock;
class TFrmEdit;
class TFrmEditComputer;
class TFrmLogin;
class TFrmMasterPassword;
class TFrmPasswordMain;
class TFrmView;
class VaultSync;

// The program's six windows and the lock of the run. They are created once, in this order: the login
// window, the main window (which opens the vault), the master password form, the record editor, the
// computer editor and the view window; then the lock, with the idle minutes from lockette.ini, and the watch on the
// vault's folder (conflict copies, a replaced file); then the browsers'
// host on the vault, listening on the socket in the user's runtime folder. The
// windows meet through the seams wired here, never through each other's headers. Going, it ends the lock,
// then destroys the windows in reverse order; the vault connection closes with the main window.
class Forms
{
public:
    Forms();
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    TFrmLogin& login() const { return *m_login; } // the one shown first
    TFrmPasswordMain& main() const { return *m_main; }
    TFrmMasterPassword& masterPassword() const { return *m_masterPassword; }
    TFrmEdit& recordEditor() const { return *m_recordEditor; }
    TFrmEditComputer& computerEditor() const { return *m_computerEditor; }
    TFrmView& view() const { return *m_view; }
    SessionLock& lock() const { return *m_lock; }
    VaultSync& sync() const { return *m_sync; }
    browser::BrowserHost& browserHost() const { return *m_browserHost; }
    browser::BrowserSocketServer& browserServer() const { return *m_browserServer; }

private:
    // Declared in the order of creation: they go in reverse.
    std::unique_ptr<TFrmLogin> m_login;
    std::unique_ptr<TFrmPasswordMain> m_main;
    std::unique_ptr<TFrmMasterPassword> m_masterPassword;
    std::unique_ptr<TFrmEdit> m_recordEditor;
    std::unique_ptr<TFrmEditComputer> m_computerEditor;
    std::unique_ptr<TFrmView> m_view;
    std::unique_ptr<SessionLock> m_lock;
    std::unique_ptr<VaultSync> m_sync;
    std::unique_ptr<DialogBrowserUser> m_browserUser;
    std::unique_ptr<browser::BrowserHost> m_browserHost;
    std::unique_ptr<browser::BrowserSocketServer> m_browserServer;

    void startBrowserHost();
};

std::unique_ptr<Forms> createForms();

// Applies the program's one style sheet to the whole application.
void applyLocketteStyle();
