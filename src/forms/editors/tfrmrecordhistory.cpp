/*
 * Shows the earlier versions of one stored record and lets one be saved as the record or removed.
 * reload() fills m_versions and the list together, and each row carries its version's number, by
 * which selectedVersion() finds the entry again. showSelected() draws the text and sets the
 * buttons from that one lookup. Saving closes the window after telling the caller, while removing
 * asks first and then reloads. The store is held by reference and must outlive the window.
 */
#include "forms/editors/tfrmrecordhistory.h"

#include "ui_tfrmrecordhistory.h"

#include "common/apperror.h"
#include "platform/messages.h"
#include "records/editrules.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "records/versiontext.h"

#include <QLocale>
#include <QPointer>

namespace {

// Column 0 of each row keeps the version number here, so the lookup does not depend on the row's
// position.
constexpr int NumberRole = Qt::UserRole;

// What a hidden secret reads.
const QString Dots = QString(8, QChar(0x2022));

} // namespace

TFrmRecordHistory::TFrmRecordHistory(RecordStore& store, RecordKind kind, qint64 id, std::function<void()> madeCurrent,
                                     QWidget* parent)
    : QDialog(parent), ui(new Ui::TFrmRecordHistory), m_store(store), m_kind(kind), m_id(id),
      m_madeCurrent(std::move(madeCurrent))
{
    ui->setupUi(this);
    connectGuarded(ui->ListVersions, &QTreeWidget::itemSelectionChanged, this, &TFrmRecordHistory::showSelected);
    connectGuarded(ui->CheckShowSecrets, &QCheckBox::toggled, this, &TFrmRecordHistory::showSelected);
    connectGuarded(ui->BtnMakeCurrent, &QPushButton::clicked, this, &TFrmRecordHistory::makeCurrent);
    connectGuarded(ui->BtnRemoveVersion, &QPushButton::clicked, this, &TFrmRecordHistory::removeSelected);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    reload();
}

// Defined here because deleting the Ui object through unique_ptr needs its complete type, which
// only the ui_ header gives.
TFrmRecordHistory::~TFrmRecordHistory() = default;

void TFrmRecordHistory::reload()
{
    const RecordKindInfo& info = recordKindInfo(m_kind);
    ui->ListVersions->clear();
    // This ends every pointer selectedVersion() has handed out, so none may be kept across a
    // reload.
    m_versions.clear();
    // The record as it is now is read first, since the title and the list of differing fields of
    // each version are both taken from it.
    const Record current = m_store.load(m_kind, m_id);
    // The first column of the kind serves as the record's name, so a kind needs at least one
    // column.
    const QString name = current.values.value(info.columns.front().name).toString();
    setWindowTitle(name.isEmpty() ? QStringLiteral("History") : QStringLiteral("History: %1").arg(name));
    // A record without an identity leaves m_versions empty, and the window then says that there
    // are no earlier versions.
    if (const std::optional<RecordIdentity> identity = recordIdentity(m_store.query(), info.word, m_id))
        m_versions = recordVersions(m_store.query(), identity->identity);
    for (const RecordVersion& version : m_versions) {
        const QStringList fields = differingFields(m_kind, version.record, current);
        auto* item = new QTreeWidgetItem(
            ui->ListVersions, {versionTimeText(version.changed), versionTimeText(version.replaced),
                               fields.isEmpty() ? QStringLiteral("nothing") : fields.join(QStringLiteral(", "))});
        item->setData(0, NumberRole, version.number);
    }
    for (int column = 0; column < ui->ListVersions->columnCount(); ++column)
        ui->ListVersions->resizeColumnToContents(column);
    if (ui->ListVersions->topLevelItemCount() > 0)
        ui->ListVersions->setCurrentItem(ui->ListVersions->topLevelItem(0));
    // Selecting the first row already gets here through itemSelectionChanged, but an empty list
    // sends no such signal, and its message and disabled buttons depend on this call.
    showSelected();
}

// Returns a pointer into m_versions, or null when no row is selected or its number is not found.
// It stays good until the next reload().
const RecordVersion* TFrmRecordHistory::selectedVersion() const
{
    const QList<QTreeWidgetItem*> selected = ui->ListVersions->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const qint64 number = selected.first()->data(0, NumberRole).toLongLong();
    for (const RecordVersion& version : m_versions) {
        if (version.number == number)
            return &version;
    }
    return nullptr;
}

void TFrmRecordHistory::showSelected()
{
    const RecordVersion* version = selectedVersion();
    ui->BtnMakeCurrent->setEnabled(version != nullptr);
    ui->BtnRemoveVersion->setEnabled(version != nullptr);
    if (!version) {
        // Without a selection the text explains an empty history, but stays blank when there are
        // versions and none is picked.
        ui->ViewVersion->setPlainText(m_versions.empty() ? QStringLiteral("This record has no earlier versions.")
                                                         : QString());
        return;
    }
    // An empty mask goes along when secrets may be seen. Otherwise it is always eight bullets,
    // whatever the length of the secret.
    const QString mask = ui->CheckShowSecrets->isChecked() ? QString() : Dots;
    ui->ViewVersion->setPlainText(versionText(m_kind, version->record, QLocale::system().decimalPoint(), mask));
}

void TFrmRecordHistory::makeCurrent()
{
    const RecordVersion* version = selectedVersion();
    if (!version)
        return;
    // A copy, so that setting the kind does not alter the entry in m_versions.
    Record record = version->record;
    record.kind = recordKindInfo(m_kind).word;
    try {
        // A save like the editor's: the record as it is now is kept in the history in its turn.
        m_store.store(ActionEdit, m_id, record);
    } catch (const std::exception& e) {
        // A failed save leaves the window open with its selection, and the caller is not told of
        // any change.
        showMessage(saveFailureMessage(QString::fromUtf8(e.what())), MessageKind::Error);
        return;
    }
    // The callback may be empty, and calling an empty std::function would throw. It runs before
    // accept(), as closing can delete this dialog.
    if (m_madeCurrent)
        m_madeCurrent();
    accept();
}

void TFrmRecordHistory::removeSelected()
{
    const RecordVersion* version = selectedVersion();
    if (!version)
        return;
    // The answer arrives in a callback, when a reload may have replaced m_versions, so the number
    // is carried instead of the pointer.
    const qint64 number = version->number;
    // Becomes null if the dialog is deleted while the question is open; the callback tests it
    // before touching any member.
    QPointer<TFrmRecordHistory> self(this);
    showMessage(QStringLiteral("Remove the version that was current from %1 for good?\n\n"
                               "It cannot be brought back afterwards.")
                    .arg(versionTimeText(version->changed)),
                MessageKind::Confirmation, MessageButtons::YesNo, [self, number](QMessageBox::StandardButton answer) {
                    if (answer != QMessageBox::Yes || !self)
                        return;
                    guarded([&] {
                        removeRecordVersion(self->m_store.query(), number);
                        // Reading everything again drops the removed row and selects the first one
                        // left.
                        self->reload();
                    });
                });
}

// open() returns at once, so the caller learns of a saved version only through `madeCurrent`. The
// window deletes itself on closing, and the returned pointer must not be used after that.
TFrmRecordHistory* openRecordHistory(RecordStore& store, RecordKind kind, qint64 id, std::function<void()> madeCurrent,
                                     QWidget* parent)
{
    auto* dialog = new TFrmRecordHistory(store, kind, id, std::move(madeCurrent), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    return dialog;
}
