#include "forms/editors/tfrmmasterpassword.h"

#include "forms/main/tfrmpasswordmain.h"

#include <QFrame>
#include <QVBoxLayout>

TFrmMasterPassword* FrmMasterPassword = nullptr;

TFrmMasterPassword::TFrmMasterPassword(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    StatusBar = new QFrame(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(StatusBar);
    SetupDesktopForm(StatusBar, true);
}
