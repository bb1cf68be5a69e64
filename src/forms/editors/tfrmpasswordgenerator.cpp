/*
 * Lets a person draw random passwords until one suits, then hands it to the field that asked. The
 * option widgets hold the choices and the preview field holds the password itself, so options()
 * and password() read both straight from the window. A change of length or of a check box goes
 * through optionsChanged(), which locks or frees the class boxes and then draws through
 * generate(). use() sends the preview out by passwordChosen, which open() ties to the caller's
 * callback.
 */
#include "forms/editors/tfrmpasswordgenerator.h"

#include "ui_tfrmpasswordgenerator.h"

#include "platform/messages.h"

#include <QFontDatabase>

#include <algorithm>

using hints::CharacterClass;

namespace {

// A field without a limit of its own still gets a length a person can handle.
constexpr int LongestOffered = 128;

} // namespace

TFrmPasswordGenerator::TFrmPasswordGenerator(int maximumLength, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFrmPasswordGenerator),
      m_maximumLength(maximumLength > 0 ? std::min(maximumLength, LongestOffered) : LongestOffered)
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    // A limit below MinimumPasswordLength gives a range of one value, the minimum, instead of an
    // inverted range. m_maximumLength keeps the smaller limit, and generate() passes it on
    // separately.
    ui->SpinLength->setRange(hints::MinimumPasswordLength, std::max(m_maximumLength, hints::MinimumPasswordLength));
    ui->SpinLength->setValue(std::min(hints::DefaultPasswordLength, m_maximumLength));
    ui->EdPreview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Watched before the first password is drawn, so the meter follows each preview through
    // textChanged.
    ui->PreviewStrength->watch(ui->EdPreview);

    connectGuarded(ui->SpinLength, &QSpinBox::valueChanged, this, &TFrmPasswordGenerator::optionsChanged);
    for (QCheckBox* box : {ui->CheckLower, ui->CheckUpper, ui->CheckDigits, ui->CheckSymbols, ui->CheckLookAlikes})
        connectGuarded(box, &QCheckBox::toggled, this, &TFrmPasswordGenerator::optionsChanged);
    connectGuarded(ui->BtnGenerate, &QPushButton::clicked, this, &TFrmPasswordGenerator::generate);
    connectGuarded(ui->BtnUse, &QPushButton::clicked, this, &TFrmPasswordGenerator::use);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The length was set before its signal was connected, so the first password has to be drawn by
    // this call.
    optionsChanged();
}

TFrmPasswordGenerator::~TFrmPasswordGenerator()
{
    // The widgets still exist while this body runs. Emptying the preview also clears the strength
    // meter that watches it.
    ui->EdPreview->clear();
}

// The connection has `parent` as its context, so Qt drops it when the parent is destroyed and
// `use` cannot run after that; a null parent would leave nothing to connect to. The returned
// pointer is good only until the dialog closes and deletes itself.
TFrmPasswordGenerator* TFrmPasswordGenerator::open(QWidget* parent, int maximumLength,
                                                   std::function<void(const QString&)> use)
{
    auto* generator = new TFrmPasswordGenerator(maximumLength, parent);
    generator->setAttribute(Qt::WA_DeleteOnClose);
    connect(generator, &TFrmPasswordGenerator::passwordChosen, parent,
            [use = std::move(use)](const QString& password) { guarded([&] { use(password); }); });
    generator->show();
    generator->ui->BtnUse->setFocus();
    return generator;
}

hints::GeneratorOptions TFrmPasswordGenerator::options() const
{
    hints::GeneratorOptions chosen;
    chosen.length = ui->SpinLength->value();
    chosen.lowerCase = ui->CheckLower->isChecked();
    chosen.upperCase = ui->CheckUpper->isChecked();
    chosen.digits = ui->CheckDigits->isChecked();
    chosen.symbols = ui->CheckSymbols->isChecked();
    chosen.excludeLookAlikes = ui->CheckLookAlikes->isChecked();
    return chosen;
}

QString TFrmPasswordGenerator::password() const
{
    return ui->EdPreview->text();
}

void TFrmPasswordGenerator::optionsChanged()
{
    // The last class still on cannot be cleared: its box stays checked and is disabled.
    const hints::GeneratorOptions chosen = options();
    const std::pair<QCheckBox*, CharacterClass> classes[] = {{ui->CheckLower, CharacterClass::LowerCase},
                                                             {ui->CheckUpper, CharacterClass::UpperCase},
                                                             {ui->CheckDigits, CharacterClass::Digits},
                                                             {ui->CheckSymbols, CharacterClass::Symbols}};
    // An unchecked box stays enabled, since turning a class on is always allowed; mayTurnOff() is
    // asked only about checked ones. The look-alikes box is no character class and is left out.
    for (const auto& [box, characterClass] : classes)
        box->setEnabled(!box->isChecked() || hints::mayTurnOff(chosen, characterClass));
    generate();
}

void TFrmPasswordGenerator::generate()
{
    ui->EdPreview->setText(hints::generatePassword(options(), m_maximumLength));
    // An empty result leaves nothing to hand over, so "Use" is disabled until a later draw gives
    // text.
    ui->BtnUse->setEnabled(!ui->EdPreview->text().isEmpty());
}

void TFrmPasswordGenerator::use()
{
    const QString chosen = password();
    if (chosen.isEmpty())
        return;
    // The text was copied first, and the receivers run before accept(), while the dialog is still
    // open.
    emit passwordChosen(chosen);
    accept();
}
