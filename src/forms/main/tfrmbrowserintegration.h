#pragma once

#include "browser/browsermanifests.h"

#include <QDialog>

#include <memory>

class QCheckBox;

namespace Ui {
class TFrmBrowserIntegration;
}

// "Browser integration…": a check box per browser; ticked, the browser's host manifest names lockette-proxy,
// cleared, it is removed. Another program's manifest is replaced only after the user agrees, and put back when
// the box is cleared.
class TFrmBrowserIntegration : public QDialog
{
    Q_OBJECT

public:
    TFrmBrowserIntegration(const browser::BrowserHome& where, const QString& proxyPath, QWidget* parent = nullptr);
    ~TFrmBrowserIntegration() override;

    // The check box of a browser by its command-line name ("firefox"); nullptr when it is not offered.
    QCheckBox* checkBox(const QString& name) const;

private:
    void toggle(const browser::Browser& browser, QCheckBox* box, bool on);
    void showState(const browser::Browser& browser, QCheckBox* box);

    std::unique_ptr<Ui::TFrmBrowserIntegration> ui;
    browser::BrowserHome m_where;
    QString m_proxy;
};

// Opens the dialog for this user's browsers and the lockette-proxy beside the program.
void openBrowserIntegration(QWidget* parent);
