#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class TFrmBrowserAllow;
}

// "A browser extension asks to connect to your vault": the name the connection is kept under, Allow or
// Deny. Deny is the default button, and closing the window denies.
class TFrmBrowserAllow : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmBrowserAllow(const QString& defaultName, QWidget* parent = nullptr);
    ~TFrmBrowserAllow() override;

    // Shows the question modal and answers the name given, or nothing when denied. A blank name gives
    // the default one.
    static std::optional<QString> ask(QWidget* parent, const QString& defaultName);

    // After Allow: the name typed, or the default one when it was left blank.
    QString chosenName() const;

private:
    std::unique_ptr<Ui::TFrmBrowserAllow> ui;
    QString m_defaultName;
};
