#pragma once

#include "vault/conflictcopies.h"

#include <QObject>
#include <QSet>
#include <QString>

class Forms;
class QFileSystemWatcher;
class QTimer;

// What a file-sync tool does to the vault's folder, taken care of while the program runs:
// - conflict copies of the vault (conflictcopies.h) are merged into it and moved into the backup folder at every
//   login and whenever the folder changes while the window is open; the user is told in one message. A copy that
//   cannot be merged stays where it is and is named once in the run;
// - a new file put in the vault's place (a rename over it) is opened with the same key, what the old one held
//   that the new one lacks is merged into it, the lists are reloaded and open editors follow their records
//   (vaultreplacement.h). The program's own restore closes the connection first, so it is never taken for one:
//   what the restored backup does not hold stays away.
// The folder watch is debounced: a burst of changes (a save's journal, a sync tool's temporary file) is one look.
class VaultSync : public QObject
{
    Q_OBJECT

public:
    VaultSync(const Forms& forms, QObject* parent = nullptr);
    ~VaultSync() override;

    // How a vault file is merged into the open vault; the merge routine with the window's password question,
    // replaceable in tests.
    void setMerge(MergeConflictCopy merge) { m_merge = std::move(merge); }

    // After every login: a replaced file first, then the conflict copies; the folder is watched from now on.
    void loggedIn();
    // The look the watch takes: both, while the window is open. Also called by the editors before a save.
    void check();
    // Switches to a file put in place of the open vault, if there is one; answers whether it did.
    bool takeReplacement();
    // Merges the conflict copies now and tells the user; answers whether the vault changed.
    bool mergeConflictCopiesNow();

    // How long the watch waits after the last change in the folder before it looks.
    static constexpr int SettleMs = 400;

private:
    void watchFolder(const QString& vaultFile);
    void reloadAfterChange();

    const Forms& m_forms;
    MergeConflictCopy m_merge;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_settle = nullptr;
    // The copies named in a warning this run: not tried again until the program starts anew.
    QSet<QString> m_failed;
    bool m_busy = false;
};
