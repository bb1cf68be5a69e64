#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Hints for a payment card while it is typed: the number's check digit and brand, and how long the
// card stays valid. They never block a save; an empty hint means there is nothing to say.
namespace hints {

enum class CardBrand {
    Unknown,
    Visa,
    Mastercard,
    AmericanExpress,
    Discover,
    Jcb,
    DinersClub,
    Maestro,
    UnionPay,
};

struct CardNumberCheck
{
    QString digits;          // the number without its spaces and dashes
    bool onlyDigits = false; // nothing but digits, spaces and dashes, and at least one digit
    CardBrand brand = CardBrand::Unknown;
    bool lengthFitsBrand = false;   // a length the brand issues (12 to 19 digits for an unknown brand)
    bool checkDigitMatches = false; // the Luhn check over all digits
};

CardNumberCheck checkCardNumber(const QString& number);

// "Visa", "Mastercard", "American Express", "Discover", "JCB", "Diners Club", "Maestro", "UnionPay".
QString cardBrandName(CardBrand brand);

// True when the card-type text names the brand, ignoring letter case, spaces and punctuation:
// "VISA", "Visa Gold" and "visa-electron" all name Visa; "Amex" names American Express.
bool cardTypeNamesBrand(const QString& cardType, CardBrand brand);

// "Check digit does not match" once the number has a length its brand issues and the Luhn check
// fails; otherwise the brand's name when the number's prefix shows a brand the card-type text does
// not name; otherwise empty.
QString cardNumberHint(const QString& number, const QString& cardType);

enum class CardExpiry {
    Unknown, // blank or not a month and year
    Expired,
    ExpiresSoon,
    Valid,
};

inline constexpr int ExpiresSoonDays = 60;

struct CardValidityCheck
{
    CardExpiry expiry = CardExpiry::Unknown;
    QDate validThrough; // the last day of the month the card shows
    // Days until the card stops being valid: 1 on its last day, 0 or less once expired.
    int daysLeft = 0;
};

// "MM/YY" or "MM/YYYY" (the month may have one digit, blanks around the parts are ignored); a
// two-digit year is taken in the 2000s. A card is valid through the end of that month.
std::optional<QDate> cardValidThrough(const QString& validity);

CardValidityCheck checkCardValidity(const QString& validity, const QDate& today);

// Expired, expires soon (within ExpiresSoonDays), fine or unknown: the mark a card's list line shows.
CardExpiry cardExpiry(const QString& validity, const QDate& today);

// "Expired", "Expires in N days" ("Expires in 1 day" on the last day) when the card ends within
// ExpiresSoonDays, otherwise empty.
QString cardValidityHint(const QString& validity, const QDate& today);

} // namespace hints
