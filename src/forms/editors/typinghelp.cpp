/*
 * Shows password strength and field hints while someone types, and dresses the button that opens
 * the generator. A StrengthMeter follows a line edit through textChanged and turns each estimate
 * into a bar length, a colour and a word, hiding itself for an empty estimate. A HintLabel is
 * given its field first and its text afterwards, and copies that text to the field's accessible
 * description. Both stay hidden while they have nothing to say.
 */
#include "forms/editors/typinghelp.h"

#include "forms/editors/editorwidgets.h"
#include "platform/imagelist.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The bar is full at the very-strong mark; beyond it there is nothing more to show.
constexpr int BarSteps = 100;

// There is no default label, so a compiler that checks enum switches can point out a level added
// later. Gray is only a fallback: setPassword() leaves before asking for the colour of None.
QColor levelColour(hints::StrengthLevel level)
{
    switch (level) {
    case hints::StrengthLevel::VeryWeak:
        return QColor(0xe0, 0x52, 0x4f);
    case hints::StrengthLevel::Weak:
        return QColor(0xf0, 0x8a, 0x24);
    case hints::StrengthLevel::Fair:
        return QColor(0xd4, 0xb1, 0x06);
    case hints::StrengthLevel::Strong:
        return QColor(0x5d, 0xb0, 0x4f);
    case hints::StrengthLevel::VeryStrong:
        return QColor(0x2e, 0xa6, 0x6b);
    case hints::StrengthLevel::None:
        break;
    }
    return QColor(Qt::gray);
}

} // namespace

StrengthMeter::StrengthMeter(QWidget* parent) : QWidget(parent), m_bar(new QProgressBar(this)), m_word(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_bar->setRange(0, BarSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_bar->setAccessibleName(QStringLiteral("Password strength"));
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_word);
    setFontPixelSize(m_word, 12);
    setAccessibleName(QStringLiteral("Password strength"));
    setVisible(false);
}

// textChanged reports later edits only, so text already in the field is measured by the direct
// call. The field is not stored, and watching a second one adds to the first instead of replacing
// it.
void StrengthMeter::watch(QLineEdit* field)
{
    connect(field, &QLineEdit::textChanged, this, &StrengthMeter::setPassword);
    setPassword(field->text());
}

void StrengthMeter::setPassword(const QString& password)
{
    const hints::StrengthEstimate estimate = hints::estimateStrength(password);
    m_level = estimate.level;
    if (m_level == hints::StrengthLevel::None) {
        clear();
        return;
    }
    // The floor of 0.05 keeps 5 of the 100 steps filled for the weakest password, so the bar never
    // looks empty. Half of VeryStrongFromBits gives 50, and anything past the mark stays at 100.
    const double share = std::clamp(estimate.bits / hints::VeryStrongFromBits, 0.05, 1.0);
    m_bar->setValue(int(std::lround(share * BarSteps)));
    QPalette palette = m_bar->palette();
    palette.setColor(QPalette::Highlight, levelColour(m_level));
    m_bar->setPalette(palette);
    // The cast cuts the fraction off, so 31.9 bits reads "(31 bits)" after the level's word.
    m_word->setText(QStringLiteral("%1 (%2 bits)").arg(hints::strengthLevelText(m_level)).arg(int(estimate.bits)));
    // text() reads m_level and m_word, so both must be set before this.
    m_bar->setAccessibleDescription(text());
    setAccessibleDescription(text());
    setVisible(true);
}

void StrengthMeter::clear()
{
    m_level = hints::StrengthLevel::None;
    m_bar->setValue(0);
    m_word->clear();
    m_bar->setAccessibleDescription(QString());
    setAccessibleDescription(QString());
    setVisible(false);
}

// The level decides, not the label, so nothing is reported while no password is measured.
QString StrengthMeter::text() const
{
    if (m_level == hints::StrengthLevel::None)
        return {};
    return m_word->text();
}

HintLabel::HintLabel(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setFontPixelSize(this, 12);
    QPalette shade = palette();
    shade.setColor(QPalette::WindowText, QColor(0xb0, 0x3a, 0x2e));
    setPalette(shade);
    setVisible(false);
}

// The field's accessible name is read once, here, so it should be set beforehand: "Card number"
// gives "Card number hint". The field is kept as a plain pointer and must stay alive as long as
// hints are set.
void HintLabel::setField(QWidget* field)
{
    m_field = field;
    setBuddy(field);
    if (field)
        setAccessibleName(field->accessibleName().isEmpty() ? QStringLiteral("Hint")
                                                            : field->accessibleName() + QStringLiteral(" hint"));
}

void HintLabel::setHint(const QString& hint)
{
    // Skips the work when both text and visibility already fit. isVisibleTo() is used because
    // isVisible() is false for each label in a window not yet shown, which would make a hint set
    // early look hidden.
    if (hint == text() && isVisibleTo(parentWidget()) == !hint.isEmpty())
        return;
    setText(hint);
    setAccessibleDescription(hint);
    if (m_field)
        m_field->setAccessibleDescription(hint);
    setVisible(!hint.isEmpty());
}

void setUpGeneratorButton(QToolButton* button)
{
    button->setIcon(TImageList::instance().icon(QStringLiteral("generate")));
    button->setIconSize(QSize(24, 24));
    // Out of the Tab order, so that Tab still goes from the password to its confirmation as it
    // always has; from the keyboard the button answers Ctrl+G while it is shown.
    button->setShortcut(GeneratePasswordShortcut);
    // The key is spelled the way the platform writes it and comes from the same constant as the
    // shortcut, so the two cannot drift apart.
    button->setToolTip(QStringLiteral("Generate a password (%1)")
                           .arg(QKeySequence(GeneratePasswordShortcut).toString(QKeySequence::NativeText)));
    button->setAccessibleName(QStringLiteral("Generate password"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
}
