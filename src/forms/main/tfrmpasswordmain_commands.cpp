// Record commands of the main window: add, copy, edit, delete, view and browse.
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "common/textrules.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "records/editrules.h"
#include "records/recordkinds.h"

#include <QListView>
#include <QLocale>

namespace {

void refuse(const char* text)
{
    showMessage(QLatin1String(text), MessageKind::Warning);
}

} // namespace

QString TFrmPasswordMain::ReturnItemContent(const QWidget* Tab, qint64 Tag, bool IsToEmail)
{
    // The tabs are in the order of the kinds' lists.
    const int index = Tab ? ui->TabControl1->indexOf(const_cast<QWidget*>(Tab)) : -1;
    if (index < 0 || index >= int(m_kindLists.size()))
        return {};
    return Records.text(m_kindLists[std::size_t(index)].kind, Tag, IsToEmail, QLocale::system().decimalPoint());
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
    const RecordKind kind = activeKind();
    if (recordKindInfo(kind).browseColumn.isEmpty())
        return refuse("Browse working only on web items!");
    if (!listView(kind)->selectionModel()->hasSelection())
        return refuse("Select web item to browse!");
    // A record gone meanwhile has no address to open.
    const QString url = Records.browseAddress(kind, selectedRecordId());
    if (!isBlank(url))
        OpenAddress(url);
}
