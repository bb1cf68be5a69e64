#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>

#include <functional>

class RecordStore;

namespace Ui {
class TFrmLogin;
}

// A phone platform's answer for one requested permission.
enum class PermissionState {
    Granted,
    Denied,
    PermanentlyDenied,
};

// The way in: checks the typed password against the stored master password and opens the main
// window, or sends a first-time user to the master password form. It is the application's main
// form until a good login hides it for the rest of the run.
class TFrmLogin : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmLogin(QWidget* parent = nullptr);
    ~TFrmLogin() override;

    void FormCreate();
    void FormShow();
    void SBLoginClick();
    void SBMasterPassClick();
    void SetAppPermision();
    // Unless exactly two permissions were granted, says so and ends the program once the box closes.
    void RequestPermissionsResult(QObject* Sender, const QStringList& APermissions,
                                  const QList<PermissionState>& AGrantResults);

    // The vault the master password is kept in, and what a good login opens; set once at start-up.
    void setVault(RecordStore* store, std::function<void()> onLoggedIn);

    // After the vault's lock: the window as on the first start, an empty password field with the focus.
    void showAfterLock();

    // What ends the program after a refused permission (by default the application's exit); replaceable so that
    // tests keep running.
    void setProgramEnd(std::function<void()> end) { TerminateProgram = std::move(end); }

Q_SIGNALS:
    // The user asked for the master password form: a first-time user, or told to set one.
    void masterPasswordRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    RecordStore& store() const;

    std::unique_ptr<Ui::TFrmLogin> ui;
    RecordStore* m_store = nullptr;
    std::function<void()> m_onLoggedIn;
    std::function<void()> TerminateProgram;
};
