#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TFrmRecentlyRemoved;
}
class RecordStore;

// "Recently removed": the records removed within the last RemovedDays days, with their kind, name and when
// they were removed. "Bring back" returns the selected one as it was last, with its own identity and history;
// "Remove now…" forgets it for good, after a question.
class TFrmRecentlyRemoved : public QDialog
{
    Q_OBJECT

public:
    // `broughtBack` runs after a record came back, so the lists can show it.
    TFrmRecentlyRemoved(RecordStore& store, std::function<void()> broughtBack, QWidget* parent = nullptr);
    ~TFrmRecentlyRemoved() override;

    // Reads the list again from the vault.
    void reload();

private:
    QString selectedIdentity() const;
    void selectionChanged();
    void bringBack();
    void removeNow();

    std::unique_ptr<Ui::TFrmRecentlyRemoved> ui;
    RecordStore& m_store;
    std::function<void()> m_broughtBack;
};

// Opens the window over `parent`; it goes when closed.
TFrmRecentlyRemoved* openRecentlyRemoved(RecordStore& store, std::function<void()> broughtBack, QWidget* parent);
