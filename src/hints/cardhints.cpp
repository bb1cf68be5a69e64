/*
 * Turns the text of a card's number and validity fields into check results and short hints. A
 * number loses its spaces and dashes, gets a brand from the first prefix range it falls in, and is
 * then tested for length and Luhn check digit; cardNumberHint chooses one message from those
 * results. A validity is parsed to the last day of its month and classed by the days left from the
 * caller's date, and both the list mark and the hint read that one result. Nothing is kept between
 * calls, so they may come in any order.
 */
#include "hints/cardhints.h"

#include <array>

namespace hints {
namespace {

// A run of issuer prefixes: numbers starting with any value from..to over digitCount digits.
struct PrefixRange
{
    CardBrand brand;
    // How many leading digits are compared as one number. Both from and to must have exactly this
    // many digits: the row for 2221 to 2720 needs 4, so that 2345 at the start of a number falls
    // inside it.
    int digitCount;
    int from;
    int to;
};

// From the card networks' published issuer ranges. No two ranges overlap.
constexpr std::array PrefixRanges{
    PrefixRange{CardBrand::Visa, 1, 4, 4},
    PrefixRange{CardBrand::Mastercard, 2, 51, 55},
    PrefixRange{CardBrand::Mastercard, 4, 2221, 2720},
    PrefixRange{CardBrand::AmericanExpress, 2, 34, 34},
    PrefixRange{CardBrand::AmericanExpress, 2, 37, 37},
    PrefixRange{CardBrand::Discover, 4, 6011, 6011},
    PrefixRange{CardBrand::Discover, 3, 644, 649},
    PrefixRange{CardBrand::Discover, 2, 65, 65},
    PrefixRange{CardBrand::Jcb, 4, 3528, 3589},
    PrefixRange{CardBrand::DinersClub, 2, 36, 36},
    PrefixRange{CardBrand::DinersClub, 3, 300, 305},
    PrefixRange{CardBrand::DinersClub, 4, 3095, 3095},
    PrefixRange{CardBrand::DinersClub, 2, 38, 39},
    PrefixRange{CardBrand::Maestro, 4, 5018, 5018},
    PrefixRange{CardBrand::Maestro, 4, 5020, 5020},
    PrefixRange{CardBrand::Maestro, 4, 5038, 5038},
    PrefixRange{CardBrand::Maestro, 4, 5893, 5893},
    PrefixRange{CardBrand::Maestro, 4, 6304, 6304},
    PrefixRange{CardBrand::Maestro, 4, 6759, 6759},
    PrefixRange{CardBrand::Maestro, 4, 6761, 6763},
    PrefixRange{CardBrand::UnionPay, 2, 62, 62},
};

// The lengths each brand issues.
bool lengthFits(CardBrand brand, int length)
{
    const auto between = [length](int shortest, int longest) { return length >= shortest && length <= longest; };
    switch (brand) {
    case CardBrand::Visa:
        return length == 13 || length == 16 || length == 19;
    case CardBrand::Mastercard:
        return length == 16;
    case CardBrand::AmericanExpress:
        return length == 15;
    case CardBrand::DinersClub:
        return between(14, 19);
    case CardBrand::Discover:
    case CardBrand::Jcb:
    case CardBrand::UnionPay:
        return between(16, 19);
    case CardBrand::Maestro:
    case CardBrand::Unknown:
        break;
    }
    // Maestro and unknown brands share this wide range, so a number without a known prefix can
    // still have its check digit judged.
    return between(12, 19);
}

CardBrand brandOf(const QString& digits)
{
    for (const PrefixRange& range : PrefixRanges) {
        // left() would return the whole text when it is shorter than the prefix, so a range waits
        // until enough digits are there: "5" has no brand yet, "51" is Mastercard. As ranges do
        // not overlap, the first hit is the only one and the order of the rows does not matter.
        if (digits.size() < range.digitCount)
            continue;
        const int prefix = digits.left(range.digitCount).toInt();
        if (prefix >= range.from && prefix <= range.to)
            return range.brand;
    }
    return CardBrand::Unknown;
}

// Walks from the right, doubling every second digit and starting with the one beside the check
// digit. A doubled value above 9 counts as the sum of its own digits, which equals subtracting 9:
// 7 becomes 14, then 5. For "18" the 8 stays, the 1 becomes 2, and the sum 10 passes. Expects
// ASCII digits only, and would accept an empty text, so checkCardNumber rules out both first.
bool luhnMatches(const QString& digits)
{
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int digit = digits.at(i).digitValue();
        if (doubled) {
            digit *= 2;
            if (digit > 9)
                digit -= 9;
        }
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

// Lower-case letters and digits only, so "Master Card" and "MasterCard" compare alike.
QString lettersOnly(const QString& text)
{
    QString kept;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            kept += c.toCaseFolded();
    return kept;
}

} // namespace

CardNumberCheck checkCardNumber(const QString& number)
{
    CardNumberCheck check;
    for (const QChar c : number) {
        if (c == u' ' || c == u'-')
            continue;
        // Any other character ends the check with onlyDigits false and the later fields at their
        // defaults. The digits read so far remain: "12a4" leaves "12", so callers look at
        // onlyDigits first.
        if (c < u'0' || c > u'9')
            return check;
        check.digits += c;
    }
    if (check.digits.isEmpty())
        return check;
    check.onlyDigits = true;
    check.brand = brandOf(check.digits);
    check.lengthFitsBrand = lengthFits(check.brand, int(check.digits.size()));
    check.checkDigitMatches = luhnMatches(check.digits);
    return check;
}

// These names are also what cardTypeNamesBrand searches for, so a changed spelling changes which
// card-type texts match.
QString cardBrandName(CardBrand brand)
{
    switch (brand) {
    case CardBrand::Visa:
        return QStringLiteral("Visa");
    case CardBrand::Mastercard:
        return QStringLiteral("Mastercard");
    case CardBrand::AmericanExpress:
        return QStringLiteral("American Express");
    case CardBrand::Discover:
        return QStringLiteral("Discover");
    case CardBrand::Jcb:
        return QStringLiteral("JCB");
    case CardBrand::DinersClub:
        return QStringLiteral("Diners Club");
    case CardBrand::Maestro:
        return QStringLiteral("Maestro");
    case CardBrand::UnionPay:
        return QStringLiteral("UnionPay");
    case CardBrand::Unknown:
        break;
    }
    return {};
}

bool cardTypeNamesBrand(const QString& cardType, CardBrand brand)
{
    // The unknown brand has an empty name, which every text contains, so without this return any
    // card type would seem to name it.
    if (brand == CardBrand::Unknown)
        return false;
    const QString type = lettersOnly(cardType);
    if (type.contains(lettersOnly(cardBrandName(brand))))
        return true;
    // The short names people write on their own.
    if (brand == CardBrand::AmericanExpress)
        return type.contains(QLatin1String("amex"));
    if (brand == CardBrand::DinersClub)
        return type.contains(QLatin1String("diners"));
    return false;
}

QString cardNumberHint(const QString& number, const QString& cardType)
{
    const CardNumberCheck check = checkCardNumber(number);
    if (!check.onlyDigits)
        return {};
    // Judged only at a length the brand issues, so the hint does not flicker while digits are typed.
    if (check.lengthFitsBrand && !check.checkDigitMatches)
        return QStringLiteral("Check digit does not match");
    // Reached when the check digit matches or the length does not fit yet, so the brand can appear
    // after the first digits. A number starting with 4 gives "Visa" while the card type says
    // "Mastercard", and nothing once it says "Visa Gold".
    if (check.brand != CardBrand::Unknown && !cardTypeNamesBrand(cardType, check.brand))
        return cardBrandName(check.brand);
    return {};
}

std::optional<QDate> cardValidThrough(const QString& validity)
{
    // Read by hand rather than with a pattern: the card list reads every card's validity at each
    // load, and thousands of pattern matches cost more than the rest of the line.
    const auto isBlank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype size = validity.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < size && isBlank(validity[i]))
            ++i;
    };
    // Reads at most five digits, which keeps value far from overflowing and still shows the caller
    // that there were too many: "12/20275" yields five year digits and is refused. Like skipBlanks
    // it moves the shared position i, so the order of the calls below is the order of the accepted
    // text.
    const auto readNumber = [&](int* digits) {
        int value = 0;
        *digits = 0;
        while (i < size && isDigit(validity[i]) && *digits < 5) {
            value = value * 10 + (validity[i].unicode() - u'0');
            ++*digits;
            ++i;
        }
        return value;
    };
    int monthDigits = 0;
    int yearDigits = 0;
    skipBlanks();
    const int month = readNumber(&monthDigits);
    skipBlanks();
    if (monthDigits < 1 || monthDigits > 2 || i >= size || validity[i] != u'/')
        return std::nullopt;
    ++i;
    skipBlanks();
    int year = readNumber(&yearDigits);
    skipBlanks();
    if (i != size || (yearDigits != 2 && yearDigits != 4))
        return std::nullopt;
    if (yearDigits == 2)
        year += 2000;
    // Year 0 can only come from "0000", as two-digit years have already become 2000 to 2099. QDate
    // has no year 0, and a bad month would make the dates below invalid.
    if (month < 1 || month > 12 || year < 1)
        return std::nullopt;
    // The first day exists in every month, so it can be asked for the month's length, leap years
    // included: "02/28" ends on 29 February 2028.
    const QDate first(year, month, 1);
    return QDate(year, month, first.daysInMonth());
}

CardValidityCheck checkCardValidity(const QString& validity, const QDate& today)
{
    CardValidityCheck check;
    const std::optional<QDate> through = cardValidThrough(validity);
    // The result then keeps expiry Unknown and daysLeft 0, so daysLeft alone does not tell an
    // expired card from an unreadable one.
    if (!through || !today.isValid())
        return check;
    check.validThrough = *through;
    // The last day itself still counts, hence the 1 added. On that day daysTo gives 0 and daysLeft
    // is 1; a day later daysTo gives -1, daysLeft is 0 and the card is expired.
    check.daysLeft = int(today.daysTo(*through)) + 1;
    if (check.daysLeft <= 0)
        check.expiry = CardExpiry::Expired;
    else if (check.daysLeft <= ExpiresSoonDays)
        check.expiry = CardExpiry::ExpiresSoon;
    else
        check.expiry = CardExpiry::Valid;
    return check;
}

CardExpiry cardExpiry(const QString& validity, const QDate& today)
{
    return checkCardValidity(validity, today).expiry;
}

QString cardValidityHint(const QString& validity, const QDate& today)
{
    const CardValidityCheck check = checkCardValidity(validity, today);
    switch (check.expiry) {
    case CardExpiry::Expired:
        return QStringLiteral("Expired");
    case CardExpiry::ExpiresSoon:
        if (check.daysLeft == 1)
            return QStringLiteral("Expires in 1 day");
        return QStringLiteral("Expires in %1 days").arg(check.daysLeft);
    case CardExpiry::Unknown:
    case CardExpiry::Valid:
        break;
    }
    return {};
}

} // namespace hints
