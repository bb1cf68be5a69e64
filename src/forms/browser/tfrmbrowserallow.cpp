/*
 * Asks whether a browser may connect and under which name; ask() runs the dialog and reads the
 * name field only after Allow.
 */
#include "forms/browser/tfrmbrowserallow.h"

#include "ui_tfrmbrowserallow.h"

TFrmBrowserAllow::TFrmBrowserAllow(const QString& defaultName, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFrmBrowserAllow), m_defaultName(defaultName)
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    ui->EdName->setText(defaultName);
    // Selected so that typing replaces the suggested name at once.
    ui->EdName->selectAll();
    connect(ui->BtnAllow, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtnDeny, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmBrowserAllow::~TFrmBrowserAllow() = default;

QString TFrmBrowserAllow::chosenName() const
{
    // Only outer whitespace goes: "  Home PC " gives "Home PC", and three spaces give the default
    // name.
    const QString typed = ui->EdName->text().trimmed();
    return typed.isEmpty() ? m_defaultName : typed;
}

std::optional<QString> TFrmBrowserAllow::ask(QWidget* parent, const QString& defaultName)
{
    TFrmBrowserAllow dialog(defaultName, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenName();
}
