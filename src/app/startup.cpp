#include "app/startup.h"

#include "app/sessionlock.h"
#include "app/tfrmlogin.h"
#include "common/apperror.h"
#include "common/settings.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "forms/main/tfrmpasswordmain.h"
#include "forms/main/tfrmview.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>

void createForms()
{
    FrmLogin = new TFrmLogin;
    FrmPasswordMain = new TFrmPasswordMain;
    FrmMasterPassword = new TFrmMasterPassword;
    FrmEdit = new TFrmEdit;
    FrmEditComputer = new TFrmEditComputer;
    FrmView = new TFrmView;

    // The windows meet through these seams, never through each other's headers.
    TFrmPasswordMain* main = FrmPasswordMain;
    FrmLogin->setVault(&main->Records, [main] {
        main->show();
        if (AppSessionLock)
            AppSessionLock->loggedIn();
    });
    FrmMasterPassword->setVault(&main->Records);
    FrmEdit->setHost(main);
    FrmEditComputer->setHost(main);
    createSessionLock();
}

void createSessionLock()
{
    int minutes = 0;
    try {
        minutes = Settings::load().lockMinutes();
    } catch (const AppError&) {
        // An unreadable settings file stops start-up: no vault is opened, there is nothing to lock.
    }
    AppSessionLock = new SessionLock(minutes);
}

void destroyForms()
{
    delete AppSessionLock;
    AppSessionLock = nullptr;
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
    // Fusion draws the same on every desktop; the palette and the sheet then give it our colours.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette palette = QApplication::palette();
    const QList<std::pair<QPalette::ColorRole, QColor>> colours = {
        {QPalette::Window, Qt::white},
        {QPalette::WindowText, QColor(0x1e, 0x2b, 0x3a)},
        {QPalette::Base, Qt::white},
        {QPalette::AlternateBase, QColor(0xf7, 0xf9, 0xfc)},
        {QPalette::Text, QColor(0x1e, 0x2b, 0x3a)},
        {QPalette::Button, Qt::white},
        {QPalette::ButtonText, QColor(0x1e, 0x2b, 0x3a)},
        {QPalette::Highlight, QColor(0x2f, 0x7d, 0xe1)},
        {QPalette::HighlightedText, Qt::white},
        {QPalette::Link, QColor(0x2f, 0x7d, 0xe1)},
        {QPalette::PlaceholderText, QColor(0x8a, 0x97, 0xa6)},
        {QPalette::ToolTipBase, QColor(0x1e, 0x3a, 0x5f)},
        {QPalette::ToolTipText, Qt::white},
    };
    for (const auto& [role, colour] : colours)
        palette.setColor(role, colour);
    QApplication::setPalette(palette);
    // The base size; windows that need larger text set it on their own labels.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11));

    Q_INIT_RESOURCE(lockette);
    QFile style(QStringLiteral(":/lockette/lockette.qss"));
    if (style.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
}
