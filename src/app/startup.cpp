#include "app/startup.h"

#include "app/tfrmlogin.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "forms/main/tfrmpasswordmain.h"
#include "forms/main/tfrmview.h"

#include <QApplication>
#include <QFile>

void createForms()
{
    FrmLogin = new TFrmLogin;
    FrmPasswordMain = new TFrmPasswordMain;
    FrmMasterPassword = new TFrmMasterPassword;
    FrmEdit = new TFrmEdit;
    FrmEditComputer = new TFrmEditComputer;
    FrmView = new TFrmView;
}

void destroyForms()
{
    delete FrmView;
    FrmView = nullptr;
    delete FrmEditComputer;
    FrmEditComputer = nullptr;
    delete FrmEdit;
    FrmEdit = nullptr;
    delete FrmMasterPassword;
    FrmMasterPassword = nullptr;
    delete FrmPasswordMain;
    FrmPasswordMain = nullptr;
    delete FrmLogin;
    FrmLogin = nullptr;
}

void applyLocketteStyle()
{
    Q_INIT_RESOURCE(lockette);
    QFile style(QStringLiteral(":/lockette/lockette.qss"));
    if (style.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
}
