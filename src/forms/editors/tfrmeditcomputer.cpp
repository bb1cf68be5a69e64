#include "forms/editors/tfrmeditcomputer.h"

#include "forms/main/tfrmpasswordmain.h"

#include <QFrame>
#include <QVBoxLayout>

TFrmEditComputer* FrmEditComputer = nullptr;

TFrmEditComputer::TFrmEditComputer(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    StatusBar = new QFrame(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(StatusBar);
    SetupDesktopForm(StatusBar, true);
}
