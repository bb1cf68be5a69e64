// Record commands of the main window: add, copy, edit, delete, view and browse.
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "common/textrules.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "records/editrules.h"
#include "records/recordkinds.h"

#include <QListWidget>
#include <QLocale>

namespace {

void refuse(const char* text)
{
    showMessage(QLatin1String(text), MessageKind::Warning);
}

} // namespace

QString TFrmPasswordMain::ReturnItemContent(const QWidget* Tab, qint64 Tag, bool IsToEmail)
{
    // The tabs are in the order of the kinds.
    const int index = ui->TabControl1->indexOf(const_cast<QWidget*>(Tab));
    if (!Tab || index < 0 || index >= int(AllRecordKinds.size()))
        return {};
    return Records.text(AllRecordKinds[std::size_t(index)], Tag, IsToEmail, QLocale::system().decimalPoint());
}

void TFrmPasswordMain::requestEditor(int action)
{
    emit editRequested(activeKind(), action, selectedRecordId());
}

void TFrmPasswordMain::SBAddClick()
{
    requestEditor(ActionAdd);
}

void TFrmPasswordMain::SBCopyClick()
{
    if (!hasSelection())
        return refuse("Select item to copy!");
    requestEditor(ActionCopy);
}

void TFrmPasswordMain::SBEditClick()
{
    if (!hasSelection())
        return refuse("Select item to edit!");
    requestEditor(ActionEdit);
}

void TFrmPasswordMain::SBDeleteClick()
{
    if (!hasSelection())
        return refuse("Select item to delete!");
    // The record is fixed now; the box is modal, so nothing changes it before the answer.
    const RecordKind kind = activeKind();
    const qint64 id = selectedRecordId();
    showMessage(QStringLiteral("Are you sure?"), MessageKind::Information, MessageButtons::YesNo,
                [this, kind, id](QMessageBox::StandardButton answer) {
                    if (answer != QMessageBox::Yes)
                        return;
                    Records.remove(kind, id);
                    reloadList(kind);
                });
}

void TFrmPasswordMain::LViewItemClick()
{
    if (!hasSelection())
        return refuse("Select item to view!");
    emit viewRequested(ReturnItemContent(ui->TabControl1->currentWidget(), selectedRecordId(), false));
}

void TFrmPasswordMain::LBrowseClick()
{
    if (activeKind() != RecordKind::Web)
        return refuse("Browse working only on web items!");
    if (listWidget(RecordKind::Web)->selectedItems().isEmpty())
        return refuse("Select web item to browse!");
    // A record gone meanwhile has no address to open.
    const QString url = Records.columnTextIfAny(RecordKind::Web, selectedRecordId(), QStringLiteral("URL"));
    if (!isBlank(url))
        OpenAddress(url);
}
