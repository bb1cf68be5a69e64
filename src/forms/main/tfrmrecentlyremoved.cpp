/*
 * Shows the recently removed records in a three-column list and lets the user return one to the
 * store or drop it for good. reload() builds the list from the store, at construction and again
 * after an action succeeds, so rows are not edited in place. A row carries its record's identity
 * as item data, and both actions start from the identity of the selected row. The buttons follow
 * the selection through selectionChanged().
 */
#include "forms/main/tfrmrecentlyremoved.h"

#include "ui_tfrmrecentlyremoved.h"

#include "platform/messages.h"
#include "records/editrules.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "records/removedrecords.h"
#include "records/versiontext.h"

#include <QPointer>

namespace {

// Role under which column 0 of a row holds the record's identity: reload() writes it and
// selectedIdentity() reads it, so both must use the same role and column.
constexpr int IdentityRole = Qt::UserRole;

} // namespace

TFrmRecentlyRemoved::TFrmRecentlyRemoved(RecordStore& store, std::function<void()> broughtBack, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFrmRecentlyRemoved), m_store(store), m_broughtBack(std::move(broughtBack))
{
    ui->setupUi(this);
    connectGuarded(ui->ListRemoved, &QTreeWidget::itemSelectionChanged, this, &TFrmRecentlyRemoved::selectionChanged);
    connectGuarded(ui->BtnBringBack, &QPushButton::clicked, this, &TFrmRecentlyRemoved::bringBack);
    connectGuarded(ui->BtnRemoveNow, &QPushButton::clicked, this, &TFrmRecentlyRemoved::removeNow);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last because it fills widgets that setupUi() creates and ends by setting the state of
    // the buttons.
    reload();
}

TFrmRecentlyRemoved::~TFrmRecentlyRemoved() = default;

void TFrmRecentlyRemoved::reload()
{
    ui->ListRemoved->clear();
    for (const RemovedRecord& removed : recentlyRemovedRecords(m_store, systemTimeMs())) {
        RecordKind kind;
        // A kind word that recordKindFromWord() does not know stays as the title, with an empty
        // name, so the record is still listed. `kind` has no value in that case and is read only
        // inside the branch.
        QString kindTitle = removed.kind;
        QString name;
        if (recordKindFromWord(removed.kind, &kind)) {
            const RecordKindInfo& info = recordKindInfo(kind);
            kindTitle = info.tab.title;
            // The first column of the kind serves as the record's name, so a kind needs at least
            // one column.
            name = removed.last.record.values.value(info.columns.front().name).toString();
        }
        auto* item = new QTreeWidgetItem(ui->ListRemoved, {kindTitle, name, versionTimeText(removed.removed)});
        item->setData(0, IdentityRole, removed.identity);
    }
    for (int column = 0; column < ui->ListRemoved->columnCount(); ++column)
        ui->ListRemoved->resizeColumnToContents(column);
    if (ui->ListRemoved->topLevelItemCount() > 0)
        ui->ListRemoved->setCurrentItem(ui->ListRemoved->topLevelItem(0));
    // Called directly as well, because an emptied list may raise no selection signal and the
    // buttons must still be disabled then.
    selectionChanged();
}

QString TFrmRecentlyRemoved::selectedIdentity() const
{
    const QList<QTreeWidgetItem*> selected = ui->ListRemoved->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(0, IdentityRole).toString();
}

void TFrmRecentlyRemoved::selectionChanged()
{
    const bool any = !selectedIdentity().isEmpty();
    ui->BtnBringBack->setEnabled(any);
    ui->BtnRemoveNow->setEnabled(any);
}

void TFrmRecentlyRemoved::bringBack()
{
    const QString identity = selectedIdentity();
    if (identity.isEmpty())
        return;
    try {
        bringBackRecord(m_store, identity, systemTimeMs());
    } catch (const std::exception& e) {
        showMessage(saveFailureMessage(QString::fromUtf8(e.what())), MessageKind::Error);
        // After a failure the list stays as it was and the callback does not run.
        return;
    }
    reload();
    // Calling an empty std::function would throw std::bad_function_call.
    if (m_broughtBack)
        m_broughtBack();
}

void TFrmRecentlyRemoved::removeNow()
{
    const QString identity = selectedIdentity();
    if (identity.isEmpty())
        return;
    const QString name = ui->ListRemoved->selectedItems().first()->text(1);
    // The answer comes in a callback, and the dialog may have been deleted by then; the QPointer
    // is null in that case. The identity is captured by value, so the answer applies to the record
    // that was asked about even if the selection has changed.
    QPointer<TFrmRecentlyRemoved> self(this);
    showMessage(QStringLiteral("Remove \"%1\" for good?\n\nIt and its earlier versions cannot be brought back "
                               "afterwards.")
                    .arg(name),
                MessageKind::Confirmation, MessageButtons::YesNo, [self, identity](QMessageBox::StandardButton answer) {
                    if (answer != QMessageBox::Yes || !self)
                        return;
                    guarded([&] {
                        forgetRemovedRecord(self->m_store, identity);
                        self->reload();
                    });
                });
}

TFrmRecentlyRemoved* openRecentlyRemoved(RecordStore& store, std::function<void()> broughtBack, QWidget* parent)
{
    auto* dialog = new TFrmRecentlyRemoved(store, std::move(broughtBack), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, while the dialog is still showing. The returned pointer is valid
    // only until the dialog closes, because of WA_DeleteOnClose.
    dialog->open();
    return dialog;
}
