/*
 * Keeps the open vault in step with what other programs do in its folder: a vault file replaced by
 * another copy, and conflict copies laid beside it. A pass is started by a settled folder change,
 * by a login, or by the connection finding its file replaced; it switches to the new file first
 * and then merges the copies. An editor about to save runs the switch alone. Both steps merge
 * through `m_merge`, and nothing starts while the vault is locked or `m_busy` marks a running
 * pass.
 */
#include "app/vaultsync.h"

#include "app/sessionlock.h"
#include "app/startup.h"
#include "common/apperror.h"
#include "common/settings.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/messages.h"
#include "platform/passwordprompt.h"
#include "records/recordkinds.h"
#include "records/vaultmerge.h"
#include "records/vaultreplacement.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScopeGuard>
#include <QTimer>

namespace {

// The master password of a copy under another one, asked over the main window; nothing when the user cancels.
std::optional<QString> askCopyPassword(QWidget* parent, const QString& path)
{
    std::optional<QString> typed;
    QEventLoop loop;
    QDialog* dialog = askForPassword(parent,
                                     {QStringLiteral("DCopyPassword"), QStringLiteral("Merge a copy of the vault"),
                                      QStringLiteral("EdCopyPassword"),
                                      QStringLiteral("%1 is protected by another master password. Its master password:")
                                          .arg(QFileInfo(path).fileName()),
                                      QStringLiteral("LCopyQuestion")},
                                     [&typed](const QString& password) { typed = password; });
    // Waiting for the dialog's destruction covers both accepting and cancelling, but relies on the
    // dialog being deleted when it closes. Other events, timers included, go on being handled
    // while this loop runs.
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return typed;
}

} // namespace

VaultSync::VaultSync(const Forms& forms, QObject* parent) : QObject(parent), m_forms(forms)
{
    m_watcher = new QFileSystemWatcher(this);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(SettleMs);
    // start() on a running timer begins the interval again, so three quick changes give one check,
    // `SettleMs` after the third.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, [this] { m_settle->start(); });
    connect(m_settle, &QTimer::timeout, this, [this] { guarded([this] { check(); }); });
    // The settings are read at each merge, so the key is the current one. The password callback
    // holds `path` by reference and is good only during this call.
    m_merge = [this](const QString& path) {
        TFrmPasswordMain& main = m_forms.main();
        const VaultMergeSetup setup{Settings::load().vaultKey(), vaultBackupFolder(main.vaultFile()),
                                    [&main, &path] { return askCopyPassword(&main, path); }};
        const VaultMergeResult result = mergeVaultFile(main.records(), path, setup);
        return MergedFile{result.report(), !result.counts.isEmpty()};
    };
    // A save that found the file replaced failed with its message; the switch follows once that is shown.
    m_forms.main().records().connection().setReplacedHandler([this] {
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { check(); }); }, Qt::QueuedConnection);
    });
    for (RecordEditor* editor :
         {static_cast<RecordEditor*>(&m_forms.recordEditor()), static_cast<RecordEditor*>(&m_forms.computerEditor())})
        editor->setBeforeSave([this] {
            if (!m_busy && m_forms.lock().unlocked())
                takeReplacement();
        });
}

VaultSync::~VaultSync()
{
    // The connection belongs to the main window and outlives this object, so the handler holding
    // `this` has to be taken out.
    m_forms.main().records().connection().setReplacedHandler({});
}

void VaultSync::watchFolder(const QString& vaultFile)
{
    // The folder is watched and not the file, because QFileSystemWatcher drops a file that is
    // removed or renamed, and conflict copies are new files. One folder is watched at a time.
    const QString folder = QFileInfo(vaultFile).absolutePath();
    const QStringList watched = m_watcher->directories();
    if (watched.contains(folder))
        return;
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    // A folder that cannot be watched (too many watches on the system) is still looked at at every login.
    m_watcher->addPath(folder);
}

void VaultSync::loggedIn()
{
    watchFolder(m_forms.main().vaultFile());
    // Makes up for folder changes that came while the vault was locked, which check() drops
    // without noting them.
    check();
}

void VaultSync::check()
{
    if (m_busy || !m_forms.lock().unlocked())
        return;
    // The password prompt inside a merge runs its own event loop, where the settle timer can fire
    // and call check() again. The guard clears the flag even when a step throws.
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    takeReplacement();
    mergeConflictCopiesNow();
}

bool VaultSync::takeReplacement()
{
    TFrmPasswordMain& main = m_forms.main();
    VaultConnection& db = main.records().connection();
    // False means that nothing was switched. An open transaction leaves the replacement to a later
    // call.
    if (!db.fileReplaced() || db.inTransaction())
        return false;

    std::vector<RecordEditor*> editors;
    std::vector<FollowedRecord> followed;
    for (RecordEditor* editor :
         {static_cast<RecordEditor*>(&m_forms.recordEditor()), static_cast<RecordEditor*>(&m_forms.computerEditor())}) {
        // `editors` and `followed` run in parallel. With only the computer editor open on record
        // 7, index 0 holds that editor and id 7; if the switch finds the record as 12,
        // followRecord() below gets 12. A hidden editor or a negative id is left out.
        if (editor->isVisible() && editor->recordId() >= 0) {
            editors.push_back(editor);
            followed.push_back({recordKindInfo(editor->kind()).word, editor->recordId(), std::nullopt});
        }
    }
    const VaultSwitch result =
        switchToReplacedVault(main.records(), vaultBackupFolder(db.databasePath()), m_merge, followed);
    // Under another key the lists are not reloaded and the editors are not moved to new ids here:
    // the vault locks, and the message names the kept copy.
    if (!result.sameKey) {
        m_forms.lock().takeKeyChange();
        showMessage(QStringLiteral("The vault file was replaced by a copy under another master password. The vault "
                                   "as this window had it open is kept as %1: after the login, merge it into the "
                                   "vault if it holds changes made here.")
                        .arg(QDir::toNativeSeparators(result.keptCopy)),
                    MessageKind::Warning);
        return true;
    }
    for (std::size_t i = 0; i < editors.size(); ++i)
        editors[i]->followRecord(followed[i].newId);
    reloadAfterChange();
    if (result.restored) {
        showMessage(QStringLiteral("The vault was replaced by a restore in another Lockette program. The lists now "
                                   "show the restored vault."),
                    MessageKind::Information);
        return true;
    }
    // A merge that brought nothing over is not reported, though the switch has still taken place.
    if (result.merged.changed)
        showMessage(QStringLiteral("The vault file was replaced by another copy of it (a file sync tool) while "
                                   "Lockette had it open. What was saved here and was missing from the new file "
                                   "has been merged into it:\n") +
                        result.merged.report,
                    MessageKind::Information);
    return true;
}

bool VaultSync::mergeConflictCopiesNow()
{
    TFrmPasswordMain& main = m_forms.main();
    if (!main.records().connection().isConfigured())
        return false;
    const QString vaultFile = main.vaultFile();
    const ConflictCopyPass pass = mergeConflictCopies(vaultFile, vaultBackupFolder(vaultFile), m_merge, m_failed);
    // The paths are kept for the life of this object and handed to each later pass.
    for (const ConflictCopyFailure& failure : pass.failed)
        m_failed.insert(failure.path);
    if (pass.isEmpty())
        return false;
    if (pass.changed)
        reloadAfterChange();
    // One failed copy is enough for a warning, even when others were merged. The result tells only
    // whether the vault changed.
    showMessage(conflictPassMessage(pass), pass.failed.empty() ? MessageKind::Information : MessageKind::Warning);
    return pass.changed;
}

void VaultSync::reloadAfterChange()
{
    TFrmPasswordMain& main = m_forms.main();
    // A hidden main window is skipped, as its lists are reloaded when the login opens it again.
    if (main.isVisible())
        main.reloadAllLists();
}
