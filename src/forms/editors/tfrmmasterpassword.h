#pragma once

#include <QStringList>
#include <QWidget>

class KeyboardScroller;

namespace Ui {
class TFrmMasterPassword;
}

// "Personal Info": sets or changes the master password and keeps the owner's details, stored as
// the one row of MASTERPASSWORD. Created once, shown application-modal, hidden when closed.
class TFrmMasterPassword : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmMasterPassword(QWidget* parent = nullptr);
    ~TFrmMasterPassword() override;

    void FormCreate();
    void FormShow();
    void SpeedButton1Click();

    Ui::TFrmMasterPassword* ui;
    KeyboardScroller* Scroller = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// The country names the form offers, in the order shown.
const QStringList& countryNames();

extern TFrmMasterPassword* FrmMasterPassword;
