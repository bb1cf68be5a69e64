#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

class KeyboardScroller;
class RecordStore;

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

    // The vault the master password and the owner's details are kept in; set once at start-up.
    void setVault(RecordStore* store);

    // After the vault's lock hid it: shows the form again as it was, unsaved and where it was, without
    // reading the stored details anew.
    void showAfterLock();

protected:
    void showEvent(QShowEvent* event) override;

private:
    RecordStore& store() const;

    std::unique_ptr<Ui::TFrmMasterPassword> ui;
    KeyboardScroller* m_scroller = nullptr;
    RecordStore* m_store = nullptr;
    bool m_returning = false; // shown again after a lock: nothing is set up anew
};

// The country names the form offers, in the order shown.
const QStringList& countryNames();
