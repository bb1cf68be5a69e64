#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TFrmBrowserConnections;
}
class RecordStore;

// "Browser connections": the browsers the user allowed, with when each was allowed and last used;
// Remove forgets the selected one with the sites it was always allowed, so that it must ask again.
class TFrmBrowserConnections : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmBrowserConnections(RecordStore& store, QWidget* parent = nullptr);
    ~TFrmBrowserConnections() override;

    // Reads the list again from the vault.
    void reload();

private:
    std::unique_ptr<Ui::TFrmBrowserConnections> ui;
    void removeSelected();
    void selectionChanged();

    RecordStore& m_store;
};

// Opens the window on the vault's connections; it goes when closed.
void openBrowserConnections(RecordStore& store, QWidget* parent);
