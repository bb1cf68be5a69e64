#pragma once

#include <QString>

#include <optional>

// Hints for an IBAN while it is typed: the mod-97 check digits and the length the account's country
// uses. They never block a save; an empty hint means there is nothing to say.
namespace hints {

struct IbanCountry
{
    QString code; // ISO 3166 alpha-2, upper case
    QString name;
    int length = 0; // characters of a complete IBAN, without spaces
};

// The country an IBAN begins with, looked up without regard to letter case.
std::optional<IbanCountry> findIbanCountry(const QString& code);

struct IbanCheck
{
    QString compact; // upper case, without blanks
    std::optional<IbanCountry> country;
    bool lengthMatches = false;    // the country's registered length (false for an unknown country)
    bool checkDigitsMatch = false; // two letters, two digits, letters and digits after, mod 97 gives 1
};

IbanCheck checkIban(const QString& iban);

// "A <country> IBAN has N characters" when the country is known and the length differs; otherwise
// "IBAN check digits do not match" when the check fails at a length some country uses (15 to 34);
// otherwise empty.
QString ibanHint(const QString& iban);

} // namespace hints
