#include "forms/editors/tfrmmasterpassword.h"

#include "ui_tfrmmasterpassword.h"

#include "common/apperror.h"
#include "common/settings.h"
#include "common/textrules.h"
#include "forms/editors/keyboardscroller.h"
#include "forms/editors/typinghelp.h"
#include "hints/passwordstrength.h"
#include "platform/imagelist.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/windowplacement.h"
#include "records/editrules.h"
#include "records/recordstore.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include <QApplication>
#include <QScreen>
#include <QShowEvent>

const QStringList& countryNames()
{
    // One name a line would run to two hundred lines.
    // clang-format off
    static const QStringList names = {
        "Afghanistan", "Albania", "Algeria", "Andorra", "Angola", "Antigua & Deps", "Argentina", "Armenia", "Australia",
        "Austria", "Azerbaijan", "Bahamas", "Bahrain", "Bangladesh", "Barbados", "Belarus", "Belgium", "Belize",
        "Benin", "Bhutan", "Bolivia", "Bosnia Herzegovina", "Botswana", "Brazil", "Brunei", "Bulgaria", "Burkina",
        "Burundi", "Cambodia", "Cameroon", "Canada", "Cape Verde", "Central African Rep", "Chad", "Chile", "China",
        "Colombia", "Comoros", "Congo", "Congo {Democratic Rep}", "Costa Rica", "Croatia", "Cuba", "Cyprus",
        "Czech Republic", "Denmark", "Djibouti", "Dominica", "Dominican Republic", "East Timor", "Ecuador", "Egypt",
        "El Salvador", "Equatorial Guinea", "Eritrea", "Estonia", "Ethiopia", "Fiji", "Finland", "France", "Gabon",
        "Gambia", "Georgia", "Germany", "Ghana", "Greece", "Grenada", "Guatemala", "Guinea", "Guinea-Bissau", "Guyana",
        "Haiti", "Honduras", "Hungary", "Iceland", "India", "Indonesia", "Iran", "Iraq", "Ireland {Republic}", "Israel",
        "Italy", "Ivory Coast", "Jamaica", "Japan", "Jordan", "Kazakhstan", "Kenya", "Kiribati", "Korea North",
        "Korea South", "Kosovo", "Kuwait", "Kyrgyzstan", "Laos", "Latvia", "Lebanon", "Lesotho", "Liberia", "Libya",
        "Liechtenstein", "Lithuania", "Luxembourg", "Macedonia", "Madagascar", "Malawi", "Malaysia", "Maldives", "Mali",
        "Malta", "Marshall Islands", "Mauritania", "Mauritius", "Mexico", "Micronesia", "Moldova", "Monaco", "Mongolia",
        "Montenegro", "Morocco", "Mozambique", "Myanmar, {Burma}", "Namibia", "Nauru", "Nepal", "Netherlands",
        "New Zealand", "Nicaragua", "Niger", "Nigeria", "Norway", "Oman", "Pakistan", "Palau", "Panama",
        "Papua New Guinea", "Paraguay", "Peru", "Philippines", "Poland", "Portugal", "Qatar", "Romania",
        "Russian Federation", "Rwanda", "St Kitts & Nevis", "St Lucia", "Saint Vincent & the Grenadines", "Samoa",
        "San Marino", "Sao Tome & Principe", "Saudi Arabia", "Senegal", "Serbia", "Seychelles", "Sierra Leone",
        "Singapore", "Slovakia", "Slovenia", "Solomon Islands", "Somalia", "South Africa", "South Sudan", "Spain",
        "Sri Lanka", "Sudan", "Suriname", "Swaziland", "Sweden", "Switzerland", "Syria", "Taiwan", "Tajikistan",
        "Tanzania", "Thailand", "Togo", "Tonga", "Trinidad & Tobago", "Tunisia", "Turkey", "Turkmenistan", "Tuvalu",
        "Uganda", "Ukraine", "United Arab Emirates", "United Kingdom", "United States", "Uruguay", "Uzbekistan",
        "Vanuatu", "Vatican City", "Venezuela", "Vietnam", "Yemen", "Zambia", "Zimbabwe"
    };
    // clang-format on
    return names;
}

TFrmMasterPassword::TFrmMasterPassword(QWidget* parent) : QWidget(parent), ui(new Ui::TFrmMasterPassword)
{
    ui->setupUi(this);
    setWindowFlag(Qt::Window);
    // Closing it returns to the window that opened it, never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    ui->ComboCountry->addItems(countryNames());
    ui->ComboCountry->setCurrentIndex(-1);
    ui->SpeedButton1->setIcon(TImageList::instance().icon(QStringLiteral("save")));
    connectGuarded(ui->SpeedButton1, &QToolButton::clicked, this, &TFrmMasterPassword::SpeedButton1Click);
    pressOnKey(this, SaveKey, ui->SpeedButton1);
    closeOnEscape(this);
    // How strong the master password is, and a warning under a weak one; neither stops a save.
    ui->PassStrength->watch(ui->EdPass);
    ui->LWeakPassword->setField(ui->EdPass);
    connect(ui->EdPass, &QLineEdit::textChanged, this, [this](const QString& password) {
        ui->LWeakPassword->setHint(!password.isEmpty() && hints::isWeakMasterPassword(password)
                                       ? QStringLiteral("A weak master password guards all your secrets")
                                       : QString());
    });
    FormCreate();
}

TFrmMasterPassword::~TFrmMasterPassword() = default;

void TFrmMasterPassword::FormCreate()
{
    setWindowModality(Qt::ApplicationModal);
    SetupDesktopForm(ui->StatusBar, true);
    m_scroller = new KeyboardScroller(this, ui->VertScrollBox1, ui->MainLayout1);
}

void TFrmMasterPassword::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_returning)
        return;
    // Centred over the window that opened it.
    const QWidget* owner = QApplication::activeWindow();
    if (owner && owner != this && owner->isVisible())
        move(owner->frameGeometry().center() - rect().center());
    else if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
    guarded([this] { FormShow(); });
}

void TFrmMasterPassword::FormShow()
{
    // The stored password is never read back into the form; the fields are emptied first so that
    // nothing typed at an earlier opening survives a failed look-up.
    ui->EdPass->clear();
    ui->EdConfirmPass->clear();
    // Typing starts in the password field, not on the note above it.
    ui->EdPass->setFocus();

    const OwnerDetails details = storedOwnerDetails(store().query());
    ui->EdName->setText(details.name);
    ui->EdPhone->setText(details.phone);
    ui->EdEmail->setText(details.email);
    ui->EdState->setText(details.state);
    ui->EdProvince->setText(details.province);
    ui->EdCity->setText(details.city);
    ui->EdAddress->setText(details.address);
    ui->EdNotes->setText(details.notes);
    if (details.country) {
        // An unknown name keeps whatever the list already shows.
        const int index = ui->ComboCountry->findText(*details.country, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            ui->ComboCountry->setCurrentIndex(index);
    }
}

void TFrmMasterPassword::SpeedButton1Click()
{
    const QString password = ui->EdPass->text();
    const QString joined = password + ui->EdConfirmPass->text() + ui->EdName->text() + ui->EdPhone->text() +
                           ui->EdEmail->text() + ui->EdState->text() + ui->EdProvince->text() + ui->EdCity->text() +
                           ui->EdAddress->text();
    const int country = ui->ComboCountry->currentIndex();
    if (isBlank(joined) && country < 0) {
        ui->EdName->setFocus();
        showMessage(nothingEnteredMessage(), MessageKind::Error);
        return;
    }
    if (isBlank(password)) {
        ui->EdPass->setFocus();
        showMessage(QStringLiteral("Enter password!"), MessageKind::Error);
        return;
    }
    if (passwordsDiffer(password, ui->EdConfirmPass->text())) {
        ui->EdConfirmPass->setFocus();
        showMessage(passwordsDifferMessage(), MessageKind::Error);
        return;
    }
    // Text with no UTF-8 form (an unpaired surrogate) would be hashed as some other text.
    if (!isValidPasswordText(password)) {
        ui->EdPass->setFocus();
        showMessage(invalidPasswordTextMessage(), MessageKind::Error);
        return;
    }

    QString failure;
    VaultQuery& query = store().query();
    try {
        // The file of a protected vault is encrypted under its master password: a new one rekeys it, after the
        // row is stored with the hash of the password that the file is still under.
        VaultConnection& db = store().connection();
        const bool isProtected = VaultKey::isRawKeyData(db.key());
        const QString stored = isProtected ? storedMasterPassword(query) : QString();
        const bool rekey = isProtected && !VerifyMasterPassword(password, stored);
        const QString hashed = rekey ? stored : HashMasterPassword(password);
        OwnerDetails details;
        details.name = ui->EdName->text();
        details.phone = ui->EdPhone->text();
        details.email = ui->EdEmail->text();
        if (country >= 0)
            details.country = ui->ComboCountry->itemText(country);
        details.state = ui->EdState->text();
        details.province = ui->EdProvince->text();
        details.city = ui->EdCity->text();
        details.address = ui->EdAddress->text();
        details.notes = ui->EdNotes->text();
        // A failed insert must not leave the vault without a master password.
        storeMasterPassword(db, query, hashed, details);
        if (rekey)
            VaultProtection::changeProtectedMasterPassword(db, query, password, Settings::load().vaultKey());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    query.close();
    // The form closes whether or not the row was stored; the failure is told afterwards.
    close();
    if (!failure.isEmpty())
        showMessage(failure, MessageKind::Error);
}

void TFrmMasterPassword::setVault(RecordStore* store)
{
    m_store = store;
}

void TFrmMasterPassword::showAfterLock()
{
    m_returning = true;
    show();
    m_returning = false;
    raise();
    activateWindow();
}

RecordStore& TFrmMasterPassword::store() const
{
    if (!m_store)
        throw AppError(QStringLiteral("The vault is not open."));
    return *m_store;
}
