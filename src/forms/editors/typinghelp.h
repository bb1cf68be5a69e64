#pragma once

// The widgets that help while a field is typed in: a strength meter under a password, a hint under
// a card number, a validity or an IBAN, and the button that opens the password generator. They
// only ever inform; none of them blocks a save.

#include "hints/passwordstrength.h"

#include <QLabel>
#include <QWidget>

class QLineEdit;
class QProgressBar;
class QToolButton;

// A bar and a word ("very weak" ... "very strong") with the estimated guesses in bits. Shows
// nothing while the password is empty.
class StrengthMeter : public QWidget
{
    Q_OBJECT

public:
    explicit StrengthMeter(QWidget* parent = nullptr);

    // Follows what is typed in `field` from now on; the field names the meter for screen readers.
    void watch(QLineEdit* field);
    void setPassword(const QString& password);
    void clear();

    hints::StrengthLevel level() const { return m_level; }
    // "weak, 31 bits"; empty while nothing is typed.
    QString text() const;

private:
    QProgressBar* m_bar;
    QLabel* m_word;
    hints::StrengthLevel m_level = hints::StrengthLevel::None;
};

// One line of advice under a field, hidden while there is nothing to say. The field it belongs to
// carries the same words as its accessible description, so a screen reader reads them with it.
class HintLabel : public QLabel
{
    Q_OBJECT

public:
    explicit HintLabel(QWidget* parent = nullptr);

    void setField(QWidget* field);
    void setHint(const QString& hint);
    QString hint() const { return text(); }

private:
    QWidget* m_field = nullptr;
};

inline constexpr QKeyCombination GeneratePasswordShortcut = Qt::CTRL | Qt::Key_G;

// The small button beside a password field that opens the generator: our own picture, a tooltip,
// the accessible name "Generate password" and the GeneratePasswordShortcut.
void setUpGeneratorButton(QToolButton* button);
