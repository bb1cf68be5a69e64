/*
 * Asks whether a connection may get the logins of a site. Each of the three buttons passes its
 * decision to decide(), which stores it and closes the dialog; ask() then reads the stored
 * decision back.
 */
#include "forms/browser/tfrmbrowsersite.h"

#include "ui_tfrmbrowsersite.h"

using browser::SiteDecision;

TFrmBrowserSite::TFrmBrowserSite(const QString& connectionName, const QString& site, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFrmBrowserSite)
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    // Plain text: neither the name nor the site can make the question say something else.
    ui->LQuestion->setText(QStringLiteral("%1 asks for the logins of %2").arg(connectionName, site));
    connect(ui->BtnAllowOnce, &QPushButton::clicked, this, [this] { decide(SiteDecision::Once); });
    connect(ui->BtnAlwaysAllow, &QPushButton::clicked, this, [this] { decide(SiteDecision::Always); });
    connect(ui->BtnDeny, &QPushButton::clicked, this, [this] { decide(SiteDecision::Deny); });
}

TFrmBrowserSite::~TFrmBrowserSite() = default;

void TFrmBrowserSite::decide(SiteDecision decision)
{
    m_decision = decision;
    if (decision == SiteDecision::Deny)
        reject();
    else
        accept();
}

SiteDecision TFrmBrowserSite::ask(QWidget* parent, const QString& connectionName, const QString& site)
{
    TFrmBrowserSite dialog(connectionName, site, parent);
    dialog.exec();
    // Closing the window rejects the dialog without passing through decide(). The test on the
    // result and the initial value of m_decision both make that a Deny.
    return dialog.result() == QDialog::Accepted ? dialog.decision() : SiteDecision::Deny;
}
