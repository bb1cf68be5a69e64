/*
 * Shows a text in an application-modal window that can be used again for the next text. showText()
 * fills the view and brings the window up, closeClick() closes it without touching the text, and
 * forget() empties the view and hides the window.
 */
#include "forms/main/tfrmview.h"

#include "ui_tfrmview.h"

#include "platform/imagelist.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/windowplacement.h"

TFrmView::TFrmView(QWidget* parent) : QWidget(parent), ui(new Ui::TFrmView)
{
    ui->setupUi(this);
    ui->SBDelete->setIcon(TImageList::instance().icon(QStringLiteral("Exit")));
    ui->Panel1->layout()->setAlignment(ui->SBDelete, Qt::AlignHCenter);
    setWindowModality(Qt::ApplicationModal);
    connectGuarded(ui->SBDelete, &QToolButton::clicked, this, &TFrmView::closeClick);
    closeOnEscape(this);
    addKeysToToolTip(ui->SBDelete, {QKeySequence(Qt::Key_Escape)});
    FormCreate();
}

TFrmView::~TFrmView() = default;

void TFrmView::FormCreate()
{
    SetupDesktopForm(ui->StatusBar, true);
}

void TFrmView::showText(const QString& text, const QRect& over)
{
    ui->MemoView->setPlainText(text);
    ui->MemoView->moveCursor(QTextCursor::Start);
    // The default rectangle is empty and leaves the window where it is.
    if (!over.isEmpty())
        CentreWindow(this, over);
    show();
    // Keyboard input reaches MemoView only while its window is the active one.
    activateWindow();
    ui->MemoView->setFocus();
}

void TFrmView::forget()
{
    ui->MemoView->setPlainText(QString());
    hide();
}

void TFrmView::closeClick()
{
    close();
}
