#pragma once

#include "records/recordhistory.h"
#include "records/recordkind.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TFrmRecordHistory;
}
class RecordStore;

// "History": the earlier versions of one stored record, newest first, each with the times it was current and the
// fields in which it differs from the record as it is now. The selected version is shown with its secrets as
// dots until "Show secrets" is ticked. "Make current" saves it as the record (the record as it was goes into
// the history in its turn); "Remove version…" forgets one for good, after a question.
class TFrmRecordHistory : public QDialog
{
    Q_OBJECT

public:
    // `madeCurrent` runs after a version was saved as the record.
    TFrmRecordHistory(RecordStore& store, RecordKind kind, qint64 id, std::function<void()> madeCurrent,
                      QWidget* parent = nullptr);
    ~TFrmRecordHistory() override;

    // Reads the record and its versions again from the vault.
    void reload();

private:
    const RecordVersion* selectedVersion() const;
    void showSelected();
    void makeCurrent();
    void removeSelected();

    std::unique_ptr<Ui::TFrmRecordHistory> ui;
    RecordStore& m_store;
    RecordKind m_kind;
    qint64 m_id;
    std::function<void()> m_madeCurrent;
    std::vector<RecordVersion> m_versions;
};

// Opens the window on the record's history, over `parent`; it goes when closed.
TFrmRecordHistory* openRecordHistory(RecordStore& store, RecordKind kind, qint64 id, std::function<void()> madeCurrent,
                                     QWidget* parent);
