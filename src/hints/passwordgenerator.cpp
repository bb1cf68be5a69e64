/*
 * Builds random passwords from the chosen character classes with libsodium's generator.
 * generatePassword first has the options checked and libsodium started, then draws one character
 * from each chosen class, fills up from all of them together and shuffles the result. The same
 * class list drives the option checks and the drawing, and the only state kept between calls is
 * whether libsodium could be started.
 */
#include "hints/passwordgenerator.h"

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hints {
namespace {

// Every loop over the classes uses this list: a class left out of it would neither count as chosen
// nor be drawn from.
constexpr std::array AllClasses{CharacterClass::LowerCase, CharacterClass::UpperCase, CharacterClass::Digits,
                                CharacterClass::Symbols};

// Every printable ASCII character that is neither a letter, a digit nor the space.
constexpr char SymbolCharacters[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
constexpr char LookAlikes[] = "0O1lI";

bool sodiumReady()
{
    // A function-local static is initialised once even when several threads arrive together.
    static const bool ready = sodium_init() >= 0;
    // sodium_init answers a negative number on failure and 1 when it has already run, so both 0
    // and 1 count as ready. A failure is remembered for the rest of the run.
    return ready;
}

std::string classCharacters(CharacterClass characterClass, bool excludeLookAlikes)
{
    std::string all;
    switch (characterClass) {
    case CharacterClass::LowerCase:
        for (char c = 'a'; c <= 'z'; ++c)
            all += c;
        break;
    case CharacterClass::UpperCase:
        for (char c = 'A'; c <= 'Z'; ++c)
            all += c;
        break;
    case CharacterClass::Digits:
        for (char c = '0'; c <= '9'; ++c)
            all += c;
        break;
    case CharacterClass::Symbols:
        all = SymbolCharacters;
        break;
    }
    if (!excludeLookAlikes)
        return all;
    // Lower case keeps 25 characters, upper case 24 and digits 8; the symbols lose none. No class
    // becomes empty, which the drawing relies on.
    std::string kept;
    for (const char c : all)
        if (std::string_view(LookAlikes).find(c) == std::string_view::npos)
            kept += c;
    return kept;
}

// A uniform index below bound; randombytes_uniform rejects the values that would bias a modulo.
std::size_t randomBelow(std::size_t bound)
{
    // bound must be at least 1: for 0 the answer would still be 0, which is no valid index into an
    // empty set.
    return randombytes_uniform(static_cast<uint32_t>(bound));
}

} // namespace

QString characterSet(CharacterClass characterClass, bool excludeLookAlikes)
{
    return QString::fromLatin1(classCharacters(characterClass, excludeLookAlikes));
}

bool isClassChosen(const GeneratorOptions& options, CharacterClass characterClass)
{
    switch (characterClass) {
    case CharacterClass::LowerCase:
        return options.lowerCase;
    case CharacterClass::UpperCase:
        return options.upperCase;
    case CharacterClass::Digits:
        return options.digits;
    case CharacterClass::Symbols:
        return options.symbols;
    }
    return false;
}

// Looks only at the other classes, so the answer is the same whether or not this one is chosen at
// the moment.
bool mayTurnOff(const GeneratorOptions& options, CharacterClass characterClass)
{
    for (const CharacterClass other : AllClasses)
        if (other != characterClass && isClassChosen(options, other))
            return true;
    return false;
}

GeneratorProblem checkGeneratorOptions(const GeneratorOptions& options, int maximumLength)
{
    bool anyClass = false;
    for (const CharacterClass characterClass : AllClasses)
        anyClass = anyClass || isClassChosen(options, characterClass);
    if (!anyClass)
        return GeneratorProblem::NoCharacterClass;
    // The minimum of 8 exceeds the four classes, so the one guaranteed character of each always
    // fits. A maximumLength below 8 refuses every length.
    if (options.length < MinimumPasswordLength || options.length > maximumLength)
        return GeneratorProblem::LengthOutOfRange;
    return GeneratorProblem::None;
}

QString generatePassword(const GeneratorOptions& options, int maximumLength)
{
    if (checkGeneratorOptions(options, maximumLength) != GeneratorProblem::None || !sodiumReady())
        return {};

    const std::size_t length = static_cast<std::size_t>(options.length);
    std::vector<char> password;
    // Reserving the full length keeps the characters in one buffer, the one overwritten at the
    // end. Growing step by step would leave partial copies in freed memory.
    password.reserve(length);
    std::string pool;
    // One character of each chosen class first, so none can be missing; the rest from all of them.
    for (const CharacterClass characterClass : AllClasses) {
        if (!isClassChosen(options, characterClass))
            continue;
        const std::string characters = classCharacters(characterClass, options.excludeLookAlikes);
        password.push_back(characters[randomBelow(characters.size())]);
        // Larger classes get a larger share of the remaining characters: with all four chosen and
        // look-alikes kept, the pool holds 94 characters and 10 of them are digits.
        pool += characters;
    }
    while (password.size() < length)
        password.push_back(pool[randomBelow(pool.size())]);

    // Fisher-Yates: every arrangement equally likely, so the guaranteed characters land anywhere.
    for (std::size_t i = password.size() - 1; i > 0; --i)
        std::swap(password[i], password[randomBelow(i + 1)]);

    const QString text = QString::fromLatin1(password.data(), static_cast<qsizetype>(password.size()));
    // Must follow the conversion, which copies the characters into text. sodium_memzero is used
    // because a plain memset before the vector is freed may be optimised away.
    sodium_memzero(password.data(), password.size());
    return text;
}

} // namespace hints
