#include "app/vaultsync.h"

#include "app/sessionlock.h"
#include "app/startup.h"
#include "common/apperror.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/messages.h"
#include "records/recordkinds.h"
#include "records/vaultreplacement.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScopeGuard>
#include <QTimer>

VaultSync::VaultSync(const Forms& forms, QObject* parent) : QObject(parent), m_forms(forms)
{
    m_watcher = new QFileSystemWatcher(this);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(SettleMs);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, [this] { m_settle->start(); });
    connect(m_settle, &QTimer::timeout, this, [this] { guarded([this] { check(); }); });
    m_merge = [](const QString& path) -> MergedFile {
        throw AppError(QStringLiteral("Cannot merge %1: merging is not available.").arg(QFileInfo(path).fileName()));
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
    m_forms.main().records().connection().setReplacedHandler({});
}

void VaultSync::watchFolder(const QString& vaultFile)
{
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
    check();
}

void VaultSync::check()
{
    if (m_busy || !m_forms.lock().unlocked())
        return;
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    takeReplacement();
    mergeConflictCopiesNow();
}

bool VaultSync::takeReplacement()
{
    TFrmPasswordMain& main = m_forms.main();
    VaultConnection& db = main.records().connection();
    if (!db.fileReplaced() || db.inTransaction())
        return false;

    std::vector<RecordEditor*> editors;
    std::vector<FollowedRecord> followed;
    for (RecordEditor* editor :
         {static_cast<RecordEditor*>(&m_forms.recordEditor()), static_cast<RecordEditor*>(&m_forms.computerEditor())}) {
        if (editor->isVisible() && editor->recordId() >= 0) {
            editors.push_back(editor);
            followed.push_back({recordKindInfo(editor->kind()).word, editor->recordId(), std::nullopt});
        }
    }
    const VaultSwitch result =
        switchToReplacedVault(main.records(), vaultBackupFolder(db.databasePath()), m_merge, followed);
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
    for (const ConflictCopyFailure& failure : pass.failed)
        m_failed.insert(failure.path);
    if (pass.isEmpty())
        return false;
    if (pass.changed)
        reloadAfterChange();
    showMessage(conflictPassMessage(pass), pass.failed.empty() ? MessageKind::Information : MessageKind::Warning);
    return pass.changed;
}

void VaultSync::reloadAfterChange()
{
    TFrmPasswordMain& main = m_forms.main();
    if (main.isVisible())
        main.reloadAllLists();
}
