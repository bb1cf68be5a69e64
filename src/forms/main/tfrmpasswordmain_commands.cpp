// Record commands of the main window: add, copy, edit, delete, view and browse.
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "app/textrules.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/main/recordtext.h"
#include "forms/main/tfrmview.h"
#include "platform/messages.h"
#include "platform/shell.h"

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
    RecordKind kind;
    if (Tab == ui->TabWeb)
        kind = RecordKind::Web;
    else if (Tab == ui->TabCreditCard)
        kind = RecordKind::Card;
    else if (Tab == ui->TabBankAccount)
        kind = RecordKind::Bank;
    else if (Tab == ui->TabComputer)
        kind = RecordKind::Computer;
    else
        return {};
    return recordText(Query, kind, Tag, IsToEmail, QLocale::system().decimalPoint());
}

void TFrmPasswordMain::showEditor()
{
    QWidget* editor =
        activeKind() == RecordKind::Computer ? static_cast<QWidget*>(FrmEditComputer) : static_cast<QWidget*>(FrmEdit);
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
    editor->activateWindow();
}

void TFrmPasswordMain::SBAddClick()
{
    WhatAction = 1;
    showEditor();
}

void TFrmPasswordMain::SBCopyClick()
{
    if (!hasSelection())
        return refuse("Select item to copy!");
    WhatAction = 4;
    showEditor();
}

void TFrmPasswordMain::SBEditClick()
{
    if (!hasSelection())
        return refuse("Select item to edit!");
    WhatAction = 2;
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
                    auto run = [this, id](const char* statement) {
                        Query.close();
                        Query.setSql(QLatin1String(statement));
                        Query.setInt(QStringLiteral("ID"), id);
                        Query.execute();
                    };
                    switch (kind) {
                    case RecordKind::Web:
                        run("delete from WEB where ID = :ID");
                        break;
                    case RecordKind::Card:
                        run("delete from CREDITCARD where ID = :ID");
                        break;
                    case RecordKind::Bank:
                        run("delete from BANKACCOUNT where ID = :ID");
                        break;
                    case RecordKind::Computer: {
                        // All or nothing: a failure part-way must not leave a computer half deleted.
                        VaultTransaction transaction(DB);
                        run("delete from PCOMPUTER where ID = :ID");
                        run("delete from COMPUTERIP where RID = :ID");
                        run("delete from COMPUTERPASSWORD where RID = :ID");
                        transaction.commit();
                        break;
                    }
                    }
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
    Query.close();
    Query.setSql(QStringLiteral("Select * from WEB where ID = :ID"));
    Query.setInt(QStringLiteral("ID"), selectedRecordId());
    Query.open();
    const QString url = Query.fieldText(QStringLiteral("URL"));
    Query.close();
    if (!isBlank(url))
        OpenAddress(url);
}
