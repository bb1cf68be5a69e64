#pragma once

#include <QString>

// Random passwords for the editors' password fields. Pure functions: no window, no vault.
namespace hints {

enum class CharacterClass {
    LowerCase,
    UpperCase,
    Digits,
    Symbols,
};

inline constexpr int MinimumPasswordLength = 8;
inline constexpr int DefaultPasswordLength = 20;

struct GeneratorOptions
{
    int length = DefaultPasswordLength;
    bool lowerCase = true;
    bool upperCase = true;
    bool digits = true;
    bool symbols = true;
    // Leaves out 0, O, 1, l and I, which are easy to misread when a password is copied by hand.
    bool excludeLookAlikes = false;
};

enum class GeneratorProblem {
    None,
    NoCharacterClass,
    LengthOutOfRange,
};

// The characters a class draws from, in a fixed order (ASCII only).
QString characterSet(CharacterClass characterClass, bool excludeLookAlikes);

bool isClassChosen(const GeneratorOptions& options, CharacterClass characterClass);

// At least one class stays chosen: false when the class is the only one left, so the window can
// refuse to clear that box.
bool mayTurnOff(const GeneratorOptions& options, CharacterClass characterClass);

// maximumLength is the field's own limit; the length must lie in MinimumPasswordLength..maximumLength.
GeneratorProblem checkGeneratorOptions(const GeneratorOptions& options, int maximumLength);

// A password of options.length characters with at least one character of every chosen class, each
// character and position drawn from libsodium's generator without modulo bias. Empty when
// checkGeneratorOptions reports a problem or the random generator cannot be started.
QString generatePassword(const GeneratorOptions& options, int maximumLength);

} // namespace hints
