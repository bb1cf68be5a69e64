#pragma once

#include "browser/browseruser.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TFrmBrowserSite;
}

// "<name> asks for the logins of <site>": Allow once, Always allow or Deny. Deny is the default button,
// and closing the window denies.
class TFrmBrowserSite : public QDialog
{
    Q_OBJECT

public:
    TFrmBrowserSite(const QString& connectionName, const QString& site, QWidget* parent = nullptr);
    ~TFrmBrowserSite() override;

    // Shows the question modal and answers the user's decision.
    static browser::SiteDecision ask(QWidget* parent, const QString& connectionName, const QString& site);

    browser::SiteDecision decision() const { return m_decision; }

private:
    std::unique_ptr<Ui::TFrmBrowserSite> ui;
    void decide(browser::SiteDecision decision);

    browser::SiteDecision m_decision = browser::SiteDecision::Deny;
};
