/*
 * Creates the windows, the lock, the vault sync and the browser host, and joins them by callbacks
 * and signals, then gives the application its look. The main window is the centre: its record
 * store is handed to the login window, the master password form, both editors and the browser
 * host. A good login runs one callback that shows the main window, then tells the lock, then the
 * sync. Browser messages go from the socket server to the host and back, and the lock's signals
 * tell the host when the vault opens and closes. The callbacks hold plain pointers to objects that
 * `Forms` owns, so creation and destruction order matters throughout.
 */
#include "app/startup.h"

#include "app/sessionlock.h"
#include "app/tfrmlogin.h"
#include "app/vaultsync.h"
#include "browser/browserhost.h"
#include "browser/browsersocketserver.h"
#include "common/apperror.h"
#include "common/settings.h"
#include "forms/browser/dialogbrowseruser.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "forms/main/tfrmpasswordmain.h"
#include "forms/main/tfrmview.h"
#include "platform/messages.h"
#include "records/recordkinds.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>

namespace {

// The idle minutes of the lock; an unreadable settings file stops start-up before there is a vault to lock.
int lockMinutes()
{
    try {
        return Settings::load().lockMinutes();
    } catch (const AppError&) {
        // 0 turns off the idle lock only; requestLock() still locks at once.
        return 0;
    }
}

} // namespace

Forms::Forms()
    : m_login(std::make_unique<TFrmLogin>()), m_main(std::make_unique<TFrmPasswordMain>()),
      m_masterPassword(std::make_unique<TFrmMasterPassword>()), m_recordEditor(std::make_unique<TFrmEdit>()),
      m_computerEditor(std::make_unique<TFrmEditComputer>()), m_view(std::make_unique<TFrmView>())
{
    TFrmPasswordMain* main = m_main.get();
    RecordStore* records = &main->records();
    // Both take `*this` while it is still being built. VaultSync's constructor already uses the
    // main window and the two editors, so it cannot move above them.
    m_lock = std::make_unique<SessionLock>(lockMinutes(), *this);
    m_sync = std::make_unique<VaultSync>(*this);

    TFrmMasterPassword* masterPassword = m_masterPassword.get();
    const auto openMasterPassword = [masterPassword] {
        // Set before show(), because Qt does not apply a new modality to a window that is already
        // visible.
        masterPassword->setWindowModality(Qt::ApplicationModal);
        masterPassword->show();
    };
    SessionLock* lock = m_lock.get();
    VaultSync* sync = m_sync.get();
    // The order counts: `unlocked()` is true only while the main window is open, and VaultSync's
    // check does nothing without it. The forms the lock hid also need the main window there to
    // come back over.
    m_login->setVault(records, [main, lock, sync] {
        main->show();
        lock->loggedIn();
        sync->loggedIn();
    });
    QObject::connect(m_login.get(), &TFrmLogin::masterPasswordRequested, masterPassword,
                     [openMasterPassword] { guarded(openMasterPassword); });
    QObject::connect(main, &TFrmPasswordMain::masterPasswordRequested, masterPassword,
                     [openMasterPassword] { guarded(openMasterPassword); });
    masterPassword->setVault(records);

    // The editor the kind's description names opens on what the main window asks for; every close shows the
    // kind's records anew.
    for (RecordEditor* editor :
         {static_cast<RecordEditor*>(m_recordEditor.get()), static_cast<RecordEditor*>(m_computerEditor.get())}) {
        editor->setVault(records, main);
        connectGuarded(editor, &RecordEditor::closed, main, &TFrmPasswordMain::reloadList);
    }
    TFrmEdit* recordEditor = m_recordEditor.get();
    TFrmEditComputer* computerEditor = m_computerEditor.get();
    QObject::connect(main, &TFrmPasswordMain::editRequested, main,
                     [recordEditor, computerEditor](RecordKind kind, int action, qint64 id) {
                         // A kind that names the computer form gets the computer editor, and any
                         // other value falls to the record editor. The casts give both branches
                         // the one pointer type the conditional needs.
                         RecordEditor* editor = recordKindInfo(kind).editorForm == EditorForm::Computer
                                                    ? static_cast<RecordEditor*>(computerEditor)
                                                    : static_cast<RecordEditor*>(recordEditor);
                         guarded([&] { editor->open(kind, action, id); });
                     });
    TFrmView* view = m_view.get();
    QObject::connect(main, &TFrmPasswordMain::viewRequested, view, [view, main](const QString& text) {
        guarded([&] { view->showText(text, main->frameGeometry()); });
    });
    // Last, because it takes the login window, the main window's records and the lock from the
    // members set above.
    startBrowserHost();
}

// Defaulted here and not in the header, where the window types are only declared: `unique_ptr`
// needs the complete types to delete them.
Forms::~Forms() = default;

void Forms::startBrowserHost()
{
    TFrmLogin* login = m_login.get();
    SessionLock* lock = m_lock.get();
    m_browserUser = std::make_unique<DialogBrowserUser>(
        m_main.get(),
        [login] {
            login->show();
            login->raise();
            login->activateWindow();
        },
        [lock] { lock->requestLock(); });
    // The server and the host need each other. The server comes first, and its handler reads
    // `m_browserHost` through `this` at each message, so listen() must wait until the host is set.
    m_browserServer = std::make_unique<browser::BrowserSocketServer>(
        [this](browser::BrowserSocketServer::ConnectionId id, const QJsonObject& message) {
            return std::optional<QJsonObject>(m_browserHost->handle(id, message));
        });
    browser::BrowserSocketServer* server = m_browserServer.get();
    m_browserHost = std::make_unique<browser::BrowserHost>(
        m_main->records(), *m_browserUser,
        [server](quint64 id, const QJsonObject& message) { server->send(id, message); });
    browser::BrowserHost* host = m_browserHost.get();
    server->setClosedHandler([host](browser::BrowserSocketServer::ConnectionId id) { host->forget(id); });
    // The server is the context object, so these connections end with it. It is destroyed before
    // the host and the lock, so a signal the lock sends while going cannot reach a deleted host.
    QObject::connect(lock, &SessionLock::vaultOpened, server, [host] { guarded([host] { host->vaultUnlocked(); }); });
    QObject::connect(lock, &SessionLock::vaultLocked, server, [host] { guarded([host] { host->vaultLocked(); }); });
    try {
        server->listen();
    } catch (const AppError& e) {
        // Another Lockette may answer the browsers already; this one works on without them.
        showMessage(e.message() + QStringLiteral(" The browsers are not connected to this Lockette."),
                    MessageKind::Warning);
    }
}

// A QApplication must exist before this call, since the constructor builds widgets.
std::unique_ptr<Forms> createForms()
{
    return std::make_unique<Forms>();
}

void applyLocketteStyle()
{
    // Fusion draws the same on every desktop; the palette and the sheet then give it our colours.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette palette = QApplication::palette();
    const QList<std::pair<QPalette::ColorRole, QColor>> colours = {
        {QPalette::Window, Qt::white},
        {QPalette::WindowText, QColor(0x1e, 0x2b, 0x3a)},
        {QPalette::Base, Qt::white},
        {QPalette::AlternateBase, QColor(0xf7, 0xf9, 0xfc)},
        {QPalette::Text, QColor(0x1e, 0x2b, 0x3a)},
        {QPalette::Button, Qt::white},
        {QPalette::ButtonText, QColor(0x1e, 0x2b, 0x3a)},
        {QPalette::Highlight, QColor(0x2f, 0x7d, 0xe1)},
        {QPalette::HighlightedText, Qt::white},
        {QPalette::Link, QColor(0x2f, 0x7d, 0xe1)},
        {QPalette::PlaceholderText, QColor(0x8a, 0x97, 0xa6)},
        {QPalette::ToolTipBase, QColor(0x1e, 0x3a, 0x5f)},
        {QPalette::ToolTipText, Qt::white},
    };
    // Without a colour group, setColor() sets the active, inactive and disabled colours alike:
    // disabled text is also 1e2b3a unless the style sheet says otherwise. Roles not listed keep
    // the value they had.
    for (const auto& [role, colour] : colours)
        palette.setColor(role, colour);
    QApplication::setPalette(palette);
    // The base size; windows that need larger text set it on their own labels.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11));

    // Registers the resources explicitly, as is needed when they are linked in from a static
    // library. It must run before the `:/lockette` path is opened; if the sheet cannot be opened,
    // the palette and font still apply, without a message.
    Q_INIT_RESOURCE(lockette);
    QFile style(QStringLiteral(":/lockette/lockette.qss"));
    if (style.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
}
