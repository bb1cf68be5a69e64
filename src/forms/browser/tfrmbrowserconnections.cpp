/*
 * Lists the allowed browser connections and lets the user remove one. reload() fills the list from
 * the store and keeps each connection's id in its row; removal reads that id back, deletes the
 * connection and reloads, so the window shows what the store holds.
 */
#include "forms/browser/tfrmbrowserconnections.h"

#include "ui_tfrmbrowserconnections.h"

#include "browser/browserconnections.h"
#include "platform/messages.h"
#include "records/recordstore.h"

namespace {

constexpr int IdRole = Qt::UserRole;

} // namespace

TFrmBrowserConnections::TFrmBrowserConnections(RecordStore& store, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFrmBrowserConnections), m_store(store)
{
    ui->setupUi(this);
    connectGuarded(ui->BtnRemove, &QPushButton::clicked, this, &TFrmBrowserConnections::removeSelected);
    connectGuarded(ui->ListConnections, &QTreeWidget::itemSelectionChanged, this,
                   &TFrmBrowserConnections::selectionChanged);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    reload();
}

TFrmBrowserConnections::~TFrmBrowserConnections() = default;

void TFrmBrowserConnections::reload()
{
    ui->ListConnections->clear();
    browser::BrowserConnections connections(m_store.connection(), m_store.query());
    for (const browser::BrowserConnection& connection : connections.list()) {
        // Passing the list as parent adds the row and gives the list ownership, so clear() deletes
        // it on the next reload.
        auto* item = new QTreeWidgetItem(ui->ListConnections,
                                         {connection.name, connection.created.left(10), connection.lastUsed});
        item->setData(0, IdRole, connection.id);
    }
    // Sets the button directly instead of relying on clear() to signal that the selection is gone.
    selectionChanged();
}

void TFrmBrowserConnections::selectionChanged()
{
    ui->BtnRemove->setEnabled(!ui->ListConnections->selectedItems().isEmpty());
}

void TFrmBrowserConnections::removeSelected()
{
    const QList<QTreeWidgetItem*> selected = ui->ListConnections->selectedItems();
    if (selected.isEmpty())
        return;
    browser::BrowserConnections connections(m_store.connection(), m_store.query());
    connections.remove(selected.first()->data(0, IdRole).toLongLong());
    reload();
}

void openBrowserConnections(RecordStore& store, QWidget* parent)
{
    auto* dialog = new TFrmBrowserConnections(store, parent);
    // open() returns at once, so the dialog lives on the heap and deletes itself on closing. It
    // keeps a reference to the store, which must outlive it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
