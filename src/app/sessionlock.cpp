#include "app/sessionlock.h"

#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "common/settings.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "forms/main/tfrmpasswordmain.h"
#include "forms/main/tfrmview.h"
#include "platform/messages.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultkey.h"
#include "vault/vaultlogin.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int CheckIntervalMs = 1000;

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        return true;
    default:
        return false;
    }
}

bool isLockKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_L && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// Message boxes go as their Cancel or OK would (a question answers No); then the file browser, as its
// Cancel would. A box's answer may open another, so this goes round until none is left.
void closeBoxesAndDialogs()
{
    for (int round = 0; round < 8; ++round) {
        QList<QDialog*> open;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                open.append(dialog);
        }
        if (open.isEmpty())
            return;
        // Boxes first: they sit on top of the dialog that asked.
        std::stable_partition(open.begin(), open.end(),
                              [](QDialog* dialog) { return qobject_cast<QMessageBox*>(dialog) != nullptr; });
        open.first()->reject();
    }
}

// A form the user may have typed in: if open, the call that brings it back after the login.
template <class Form> void rememberOpenForm(Form* form, std::vector<std::function<void()>>& hidden)
{
    if (!form->isVisible())
        return;
    hidden.push_back([kept = QPointer<Form>(form)] {
        if (kept)
            kept->showAfterLock();
    });
}

} // namespace

SessionLock::SessionLock(int lockMinutes, const Forms& forms, QObject* parent)
    : QObject(parent), m_forms(forms), m_rule(lockMinutes, 0)
{
    m_elapsed.start(); // the rule counts from 0, now
    clock = [this] { return m_elapsed.elapsed(); };
    qApp->installEventFilter(this);
    m_timer = new QTimer(this);
    m_timer->setInterval(CheckIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { guarded([this] { check(); }); });
    m_timer->start();
    m_forms.main().records().connection().setKeyChangedHandler([this] {
        if (m_keyChangeQueued)
            return;
        m_keyChangeQueued = true;
        // Queued: the failing statement's own caller finishes first, its message box included.
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { takeKeyChange(); }); }, Qt::QueuedConnection);
    });
}

SessionLock::~SessionLock()
{
    m_forms.main().records().connection().setKeyChangedHandler({});
    qApp->removeEventFilter(this);
}

bool SessionLock::unlocked() const
{
    return m_forms.main().isVisible();
}

bool SessionLock::eventFilter(QObject* watched, QEvent* event)
{
    if (isInput(event->type())) {
        m_rule.activity(clock());
        if (event->type() == QEvent::KeyPress && isLockKey(static_cast<QKeyEvent*>(event))) {
            guarded([this] { requestLock(); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SessionLock::requestLock()
{
    m_rule.request();
    check();
}

void SessionLock::check()
{
    const qint64 now = clock();
    if (!unlocked()) {
        // Nothing to lock before the login or while locked: a lock asked for then does not carry over.
        m_rule.takeLock(now);
        return;
    }
    if (m_rule.takeLock(now)) {
        lockNow();
        return;
    }
    watchVaultFile();
}

void SessionLock::watchVaultFile()
{
    VaultConnection& db = m_forms.main().records().connection();
    if (!db.isOpen())
        return;
    const QFileInfo file(db.databasePath());
    const qint64 modified = file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    const qint64 size = file.size();
    if (modified == m_seenModified && size == m_seenSize)
        return;
    // A save of this program's own changes the file as well; the read is cheap, from the page cache when the
    // file is as this connection left it.
    if (db.keyStillOpens()) {
        m_seenModified = modified;
        m_seenSize = size;
    }
}

void SessionLock::takeKeyChange()
{
    // Calls of the handler meanwhile (the read below among them) are the same change.
    const auto done = qScopeGuard([this] { m_keyChangeQueued = false; });
    m_seenModified = -1;
    m_seenSize = -1;
    VaultConnection& db = m_forms.main().records().connection();
    // Already taken: the login opened the vault afresh with the password it was given.
    if (db.isOpen() && db.keyStillOpens())
        return;
    const bool wasUnlocked = unlocked();
    // First the connection finds out afresh whether the vault is protected, and opens it as it now is: the
    // login that the lock shows then reads the vault as it is, and opens it with the typed password if needed.
    QString failure;
    try {
        reopenAfterKeyChange(db, Settings::load().vaultKey());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (wasUnlocked)
        lockNow();
    if (wasUnlocked || !failure.isEmpty())
        showMessage(failure.isEmpty() ? vaultKeyChangedMessage()
                                      : vaultKeyChangedMessage() + QLatin1Char('\n') + failure,
                    MessageKind::Error);
}

void SessionLock::lockNow()
{
    // The boxes first: one over an editor is answered before the editor steps aside.
    closeBoxesAndDialogs();
    // The editors and the personal info form are hidden below with the rest, their fields as they are.
    m_hiddenForms.clear();
    rememberOpenForm(&m_forms.recordEditor(), m_hiddenForms);
    rememberOpenForm(&m_forms.computerEditor(), m_hiddenForms);
    rememberOpenForm(&m_forms.masterPassword(), m_hiddenForms);
    m_forms.main().lockAway();
    m_forms.view().forget();
    // A protected vault's key comes from the master password: it goes with the connection, wiped, and the
    // login derives it again.
    VaultConnection& db = m_forms.main().records().connection();
    if (VaultKey::isRawKeyData(db.key()))
        db.awaitPassword(db.databasePath());
    TFrmLogin* login = &m_forms.login();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != login && widget->isVisible() && widget->isWindow())
            widget->hide();
    }
    login->showAfterLock();
    Q_EMIT vaultLocked();
}

void SessionLock::loggedIn()
{
    std::vector<std::function<void()>> hidden;
    hidden.swap(m_hiddenForms);
    for (const std::function<void()>& showAgain : hidden)
        showAgain();
    Q_EMIT vaultOpened();
}
