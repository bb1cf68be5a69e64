#pragma once

#include "records/editrules.h"
#include "records/recordkind.h"

#include <QWidget>

#include <functional>
#include <optional>

class RecordStore;

// What the two record editors share: each is opened on a kind, a mode and a record, loads and saves through
// the record store, and says what it saved and when it closed. Created once, hidden on close.
class RecordEditor : public QWidget
{
    Q_OBJECT

public:
    // The vault's records, and the window the editor is centred over when it opens; set once at start-up.
    void setVault(RecordStore* store, const QWidget* owner);

    // Opens the editor application-modal on a record of `kind`: `action` is ActionAdd, ActionEdit or
    // ActionCopy, `id` the record edited or copied (-1: none).
    void open(RecordKind kind, int action, qint64 id);

    // After the vault's lock hid it: shows the editor again as it was, unsaved, in the same mode on the
    // same record, without loading or clearing anything.
    void showAfterLock();

    // The vault file was replaced under the window: the record edited or copied here has the ID `id` in the new
    // one (found by its identity), and a save from now on lands on it there. Nothing when the new file does not
    // hold it (removed on another computer): an edit is then saved as a new record, so nothing typed is lost
    // and no other record is overwritten.
    void followRecord(std::optional<qint64> id);
    // Called at the start of every save, before the record's ID is read: the window's check that the vault file
    // is still the one it opened, which switches to a new one (and calls followRecord) when it is not.
    void setBeforeSave(std::function<void()> check) { m_beforeSave = std::move(check); }

    // What the editor was last opened on.
    RecordKind kind() const { return m_kind; }
    int action() const { return m_action; }
    qint64 recordId() const { return m_recordId; }

    // Fills the form for what it was opened on; runs on every opening.
    virtual void FormShow() = 0;

Q_SIGNALS:
    // A record was stored: `id` is the new record's ID after an add or a copy, the edited one's after an edit.
    void recordSaved(RecordKind kind, qint64 id);
    // The editor closed, saved or not: the kind's records may have changed.
    void closed(RecordKind kind);

protected:
    explicit RecordEditor(QWidget* parent = nullptr);

    void showEvent(QShowEvent* event) override;
    RecordStore& store() const;
    void reportClosed() { emit closed(m_kind); }
    void beforeSave()
    {
        if (m_beforeSave)
            m_beforeSave();
    }

    RecordKind m_kind = RecordKind::Web;
    int m_action = ActionAdd;
    qint64 m_recordId = -1;

private:
    RecordStore* m_store = nullptr;
    const QWidget* m_owner = nullptr;
    std::function<void()> m_beforeSave;
    bool m_returning = false; // shown again after a lock: nothing is set up anew
};
