#include "forms/editors/tfrmedit.h"

#include "forms/main/tfrmpasswordmain.h"

#include <QFrame>
#include <QVBoxLayout>

TFrmEdit* FrmEdit = nullptr;

TFrmEdit::TFrmEdit(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    StatusBar = new QFrame(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(StatusBar);
    SetupDesktopForm(StatusBar, true);
}
