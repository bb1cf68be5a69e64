/*
 * Checks an IBAN as typed and words at most one hint about it. checkIban removes blanks and raises
 * the case, looks up the first two characters in a table of countries, then compares the length
 * and runs the mod-97 check as two independent results. ibanHint turns these into text, with a
 * wrong length for a known country taking precedence over wrong check digits. The table is
 * constant and no call leaves state behind.
 */
#include "hints/ibanhints.h"

#include <array>

namespace hints {
namespace {

struct CountryRow
{
    // Two letters and the closing zero, which QLatin1String needs to find the end of the code.
    char code[3];
    int length;
    const char* name;
};

// Countries and IBAN lengths from the SWIFT IBAN Registry.
constexpr std::array Countries{
    CountryRow{"AD", 24, "Andorra"},
    CountryRow{"AE", 23, "United Arab Emirates"},
    CountryRow{"AL", 28, "Albania"},
    CountryRow{"AT", 20, "Austria"},
    CountryRow{"AZ", 28, "Azerbaijan"},
    CountryRow{"BA", 20, "Bosnia and Herzegovina"},
    CountryRow{"BE", 16, "Belgium"},
    CountryRow{"BG", 22, "Bulgaria"},
    CountryRow{"BH", 22, "Bahrain"},
    CountryRow{"BI", 27, "Burundi"},
    CountryRow{"BR", 29, "Brazil"},
    CountryRow{"BY", 28, "Belarus"},
    CountryRow{"CH", 21, "Switzerland"},
    CountryRow{"CR", 22, "Costa Rica"},
    CountryRow{"CY", 28, "Cyprus"},
    CountryRow{"CZ", 24, "Czech Republic"},
    CountryRow{"DE", 22, "Germany"},
    CountryRow{"DJ", 27, "Djibouti"},
    CountryRow{"DK", 18, "Denmark"},
    CountryRow{"DO", 28, "Dominican Republic"},
    CountryRow{"EE", 20, "Estonia"},
    CountryRow{"EG", 29, "Egypt"},
    CountryRow{"ES", 24, "Spain"},
    CountryRow{"FI", 18, "Finland"},
    CountryRow{"FK", 18, "Falkland Islands"},
    CountryRow{"FO", 18, "Faroe Islands"},
    CountryRow{"FR", 27, "France"},
    CountryRow{"GB", 22, "United Kingdom"},
    CountryRow{"GE", 22, "Georgia"},
    CountryRow{"GI", 23, "Gibraltar"},
    CountryRow{"GL", 18, "Greenland"},
    CountryRow{"GR", 27, "Greece"},
    CountryRow{"GT", 28, "Guatemala"},
    CountryRow{"HR", 21, "Croatia"},
    CountryRow{"HU", 28, "Hungary"},
    CountryRow{"IE", 22, "Ireland"},
    CountryRow{"IL", 23, "Israel"},
    CountryRow{"IQ", 23, "Iraq"},
    CountryRow{"IS", 26, "Iceland"},
    CountryRow{"IT", 27, "Italy"},
    CountryRow{"JO", 30, "Jordan"},
    CountryRow{"KW", 30, "Kuwait"},
    CountryRow{"KZ", 20, "Kazakhstan"},
    CountryRow{"LB", 28, "Lebanon"},
    CountryRow{"LC", 32, "Saint Lucia"},
    CountryRow{"LI", 21, "Liechtenstein"},
    CountryRow{"LT", 20, "Lithuania"},
    CountryRow{"LU", 20, "Luxembourg"},
    CountryRow{"LV", 21, "Latvia"},
    CountryRow{"LY", 25, "Libya"},
    CountryRow{"MC", 27, "Monaco"},
    CountryRow{"MD", 24, "Moldova"},
    CountryRow{"ME", 22, "Montenegro"},
    CountryRow{"MK", 19, "North Macedonia"},
    CountryRow{"MR", 27, "Mauritania"},
    CountryRow{"MT", 31, "Malta"},
    CountryRow{"MU", 30, "Mauritius"},
    CountryRow{"NL", 18, "Netherlands"},
    CountryRow{"NO", 15, "Norway"},
    CountryRow{"PK", 24, "Pakistan"},
    CountryRow{"PL", 28, "Poland"},
    CountryRow{"PS", 29, "Palestine"},
    CountryRow{"PT", 25, "Portugal"},
    CountryRow{"QA", 29, "Qatar"},
    CountryRow{"RO", 24, "Romania"},
    CountryRow{"RS", 22, "Serbia"},
    CountryRow{"RU", 33, "Russia"},
    CountryRow{"SA", 24, "Saudi Arabia"},
    CountryRow{"SC", 31, "Seychelles"},
    CountryRow{"SD", 18, "Sudan"},
    CountryRow{"SE", 24, "Sweden"},
    CountryRow{"SI", 19, "Slovenia"},
    CountryRow{"SK", 24, "Slovakia"},
    CountryRow{"SM", 27, "San Marino"},
    CountryRow{"ST", 25, "Sao Tome and Principe"},
    CountryRow{"SV", 28, "El Salvador"},
    CountryRow{"TL", 23, "Timor-Leste"},
    CountryRow{"TN", 24, "Tunisia"},
    CountryRow{"TR", 26, "Turkey"},
    CountryRow{"UA", 29, "Ukraine"},
    CountryRow{"VA", 22, "Vatican City State"},
    CountryRow{"VG", 24, "British Virgin Islands"},
    CountryRow{"XK", 20, "Kosovo"},
};

// No country's IBAN is shorter or longer.
constexpr int ShortestIban = 15;
// One above the longest row in the table, which has 33 characters. Both limits matter only for the
// check digit hint; a known country is held to its own length.
constexpr int LongestIban = 34;

// Upper case only. checkIban has raised the case before mod97Matches asks, and a lower-case letter
// would make that check fail.
bool isAsciiLetter(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// ISO 13616: the first four characters move to the end, letters count as 10 to 35, and the number
// they spell must leave 1 when divided by 97. The remainder is carried so no big number is needed.
bool mod97Matches(const QString& compact)
{
    // The size test comes first because the four positions are read right after it. Five
    // characters are the least that leave something behind the country code and check digits.
    if (compact.size() < 5 || !isAsciiLetter(compact[0]) || !isAsciiLetter(compact[1]) || !isAsciiDigit(compact[2]) ||
        !isAsciiDigit(compact[3]))
        return false;
    const QString rearranged = compact.mid(4) + compact.left(4);
    // Appending a digit multiplies the remainder by 10, appending a letter by 100, because a
    // letter stands for two digits. G and B count as 16 and 11: the remainder is 16 after G, then
    // 1611 % 97 = 59 after B. The largest value before the division is 96 * 100 + 35 = 9635, so an
    // int is ample.
    int remainder = 0;
    for (const QChar c : rearranged) {
        if (isAsciiDigit(c))
            remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
        else if (isAsciiLetter(c))
            remainder = (remainder * 100 + (c.unicode() - u'A' + 10)) % 97;
        else
            return false;
    }
    return remainder == 1;
}

} // namespace

// Compares the whole text with each code, so anything but a listed two-letter code finds nothing.
// The search goes through every row until one matches and does not depend on their being sorted.
std::optional<IbanCountry> findIbanCountry(const QString& code)
{
    const QString upper = code.toUpper();
    for (const CountryRow& row : Countries)
        if (upper == QLatin1String(row.code))
            return IbanCountry{QLatin1String(row.code), QLatin1String(row.name), row.length};
    return std::nullopt;
}

IbanCheck checkIban(const QString& iban)
{
    IbanCheck check;
    for (const QChar c : iban)
        if (!c.isSpace())
            check.compact += c.toUpper();
    // With fewer than two characters the country stays unset, which also keeps lengthMatches
    // false.
    if (check.compact.size() >= 2)
        check.country = findIbanCountry(check.compact.left(2));
    check.lengthMatches = check.country && check.compact.size() == check.country->length;
    // Runs for an unknown country too, so a mistyped number can be noticed even when its length
    // cannot be judged.
    check.checkDigitsMatch = mod97Matches(check.compact);
    return check;
}

QString ibanHint(const QString& iban)
{
    const IbanCheck check = checkIban(iban);
    if (check.compact.isEmpty())
        return {};
    // Comes before the check digits because an incomplete number nearly always fails those. "DE89"
    // is told that a Germany IBAN has 22 characters; only at exactly 22 can the check digit hint
    // appear for it.
    if (check.country && !check.lengthMatches)
        return QStringLiteral("A %1 IBAN has %2 characters")
            .arg(check.country->name, QString::number(check.country->length));
    // Without a known country the length is the only sign that typing may be finished, so shorter
    // and longer texts get no hint.
    if (!check.checkDigitsMatch && check.compact.size() >= ShortestIban && check.compact.size() <= LongestIban)
        return QStringLiteral("IBAN check digits do not match");
    return {};
}

} // namespace hints
