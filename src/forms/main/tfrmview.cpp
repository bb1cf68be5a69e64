#include "forms/main/tfrmview.h"

#include "forms/main/tfrmpasswordmain.h"

#include <QFrame>
#include <QVBoxLayout>

TFrmView* FrmView = nullptr;

TFrmView::TFrmView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    StatusBar = new QFrame(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(StatusBar);
    SetupDesktopForm(StatusBar, true);
}
