#include "app/tfrmlogin.h"

#include "ui_tfrmlogin.h"

#include "common/apperror.h"
#include "common/settings.h"
#include "common/textrules.h"
#include "platform/imagelist.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/windowplacement.h"
#include "records/recordstore.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultlogin.h"
#include "vault/vaultquery.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace {

constexpr int ClientWidth = 340;
constexpr int ClientHeight = 152;

} // namespace

TFrmLogin::TFrmLogin(QWidget* parent) : QWidget(parent), ui(new Ui::TFrmLogin)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientWidth, ClientHeight);
    const TImageList& images = TImageList::instance();
    ui->SBLogin->setIcon(images.icon(QStringLiteral("Login")));
    ui->SBMasterPass->setIcon(images.icon(QStringLiteral("masterpassword")));
    TerminateProgram = [] { QApplication::exit(0); };

    connectGuarded(ui->SBLogin, &QToolButton::clicked, this, &TFrmLogin::SBLoginClick);
    // Enter in the password field (the keypad's too) logs in as the button does.
    connectGuarded(ui->EdPass, &QLineEdit::returnPressed, this, &TFrmLogin::SBLoginClick);
    addKeysToToolTip(ui->SBLogin, {QKeySequence(Qt::Key_Enter)});
    connectGuarded(ui->SBMasterPass, &QToolButton::clicked, this, &TFrmLogin::SBMasterPassClick);

    FormCreate();
}

TFrmLogin::~TFrmLogin() = default;

void TFrmLogin::FormCreate()
{
    SetupDesktopForm(ui->StatusBar, false);
    SetAppPermision();
}

void TFrmLogin::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TFrmLogin::FormShow()
{
    // Taken from the design height, so a second showing does not shrink the window again.
    setFixedSize(ClientWidth, qRound(ClientHeight - ui->StatusBar->height() + 10.0));
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
    ui->EdPass->setFocus();

    QString stored;
    try {
        stored = storedMasterPassword(store().query());
    } catch (const std::exception& e) {
        // Without a vault nothing can be set; an unopened vault was already reported at start-up. One that
        // another program holds is tried again by the login, which says so if it still is.
        ui->SBMasterPass->setEnabled(false);
        const auto* vaultError = dynamic_cast<const VaultError*>(&e);
        if (store().connection().isConfigured() && !(vaultError && vaultError->isBusy()))
            showDefaultError(QString::fromUtf8(e.what()));
        return;
    }
    ui->SBMasterPass->setEnabled(isBlank(stored));
}

void TFrmLogin::SBLoginClick()
{
    RecordStore& vault = store();
    const VaultLogin outcome = logInToVault(vault.connection(), vault.query(), Settings::load().vaultKey(),
                                            [this]() -> std::optional<QString> { return ui->EdPass->text(); });
    if (outcome == VaultLogin::NoMasterPassword) {
        showMessage(QStringLiteral("Please set master password!"), MessageKind::Error, MessageButtons::Ok,
                    [self = QPointer<TFrmLogin>(this)](QMessageBox::StandardButton) {
                        if (self)
                            emit self->masterPasswordRequested();
                    });
        return;
    }
    if (outcome != VaultLogin::LoggedIn) {
        ui->EdPass->setFocus();
        showMessage(outcome == VaultLogin::PreviousPasswordNeeded
                        ? QStringLiteral("The last change of the master password did not finish: your previous "
                                         "master password opens the vault.")
                        : QStringLiteral("Invalid password!"),
                    MessageKind::Error);
        return;
    }

    // The field is not needed again this run and should not keep the password. setText() also drops
    // the undo history, which clear() would leave holding it.
    ui->EdPass->setText(QString());
    hide();
    if (m_onLoggedIn)
        m_onLoggedIn();
}

void TFrmLogin::setVault(RecordStore* store, std::function<void()> onLoggedIn)
{
    m_store = store;
    m_onLoggedIn = std::move(onLoggedIn);
}

RecordStore& TFrmLogin::store() const
{
    if (!m_store)
        throw AppError(QStringLiteral("The vault is not open."));
    return *m_store;
}

void TFrmLogin::SBMasterPassClick()
{
    emit masterPasswordRequested();
}

void TFrmLogin::showAfterLock()
{
    ui->EdPass->setText(QString());
    show();
    raise();
    activateWindow();
    ui->EdPass->setFocus();
}

void TFrmLogin::SetAppPermision()
{
    // Only a phone platform asks for access to photos, media and files; the desktop needs nothing.
}

void TFrmLogin::RequestPermissionsResult(QObject* Sender, const QStringList& APermissions,
                                         const QList<PermissionState>& AGrantResults)
{
    Q_UNUSED(Sender)
    Q_UNUSED(APermissions)
    const bool granted = AGrantResults.size() == 2 &&
                         std::all_of(AGrantResults.cbegin(), AGrantResults.cend(),
                                     [](PermissionState state) { return state == PermissionState::Granted; });
    if (granted)
        return;
    QPointer<TFrmLogin> self(this);
    showMessage(QStringLiteral("No permission to access\n\rphotos, media and files\n\ron your device."),
                MessageKind::None, MessageButtons::Ok, [self](QMessageBox::StandardButton) {
                    if (self && self->TerminateProgram)
                        self->TerminateProgram();
                });
}

void TFrmLogin::closeEvent(QCloseEvent* event)
{
    // The login window is the main form: closing it before a good login ends the program.
    event->accept();
    QApplication::quit();
}
