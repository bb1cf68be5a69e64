// Record commands of the main window: add, copy, edit, delete, view and browse.
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "common/textrules.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/main/tfrmview.h"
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

void TFrmPasswordMain::showEditor()
{
    QWidget* editor = recordKindInfo(activeKind()).editorForm == EditorForm::Computer
                          ? static_cast<QWidget*>(FrmEditComputer)
                          : static_cast<QWidget*>(FrmEdit);
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
    editor->activateWindow();
}

void TFrmPasswordMain::SBAddClick()
{
    WhatAction = ActionAdd;
    showEditor();
}

void TFrmPasswordMain::SBCopyClick()
{
    if (!hasSelection())
        return refuse("Select item to copy!");
    WhatAction = ActionCopy;
    showEditor();
}

void TFrmPasswordMain::SBEditClick()
{
    if (!hasSelection())
        return refuse("Select item to edit!");
    WhatAction = ActionEdit;
    showEditor();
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
    FrmView->showText(ReturnItemContent(ui->TabControl1->currentWidget(), selectedRecordId(), false));
}

void TFrmPasswordMain::LBrowseClick()
{
    if (activeKind() != RecordKind::Web)
        return refuse("Browse working only on web items!");
    if (ui->ListBoxWEB->selectedItems().isEmpty())
        return refuse("Select web item to browse!");
    QString url;
    {
        const StatementCloser closer(Query);
        Query.close();
        Query.setSql(QStringLiteral("Select * from WEB where ID = :ID"));
        Query.setInt(QStringLiteral("ID"), selectedRecordId());
        Query.open();
        url = Query.fieldText(QStringLiteral("URL"));
    }
    if (!isBlank(url))
        OpenAddress(url);
}
