#include "app/tfrmlogin.h"

#include "forms/main/tfrmpasswordmain.h"

#include <QFrame>
#include <QVBoxLayout>

TFrmLogin* FrmLogin = nullptr;

TFrmLogin::TFrmLogin(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    StatusBar = new QFrame(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(StatusBar);
    SetupDesktopForm(StatusBar, true);
}
