/*
 * Converts doubles to display text and typed text back to doubles, with the decimal separator
 * handed in by the caller. Both directions pass through a plain ASCII form: formatGeneral takes
 * digits and exponent out of snprintf's scientific output and lays them out again, while
 * parseAmount rewrites its input until std::from_chars can read it. No state is kept between
 * calls. Bad input to parseAmount comes back as 0, so a caller cannot tell it from a typed zero.
 */
#include "common/numberformat.h"

#include "common/textrules.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int Precision = 15;

} // namespace

QString formatGeneral(double value, const QString& decimalPoint)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0.0)
        return QStringLiteral("0"); // negative zero included

    // "%.14e" rounds correctly to 15 significant digits: "d.dddddddddddddde±XX".
    char buffer[40];
    // The sign is left out here and put back below, so the first digit is at index 0. The longest
    // output, such as 1.79769313486232e+308, takes 21 characters and the terminator.
    std::snprintf(buffer, sizeof buffer, "%.*e", Precision - 1, std::fabs(value));
    const std::string scientific(buffer);
    const std::size_t ePos = scientific.find('e');
    // Index 1 is skipped unread, so it does not matter which one-byte separator the C locale put
    // there. 1234.5 gives the digits 123450000000000, cut to 12345 below, and exponent 3.
    std::string digits = scientific.substr(0, 1) + scientific.substr(2, ePos - 2);
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    QString result = value < 0 ? QStringLiteral("-") : QString();
    const QString all = QString::fromLatin1(digits.data(), qsizetype(digits.size()));
    // The bounds are judged on the rounded value: 999999999999999.9 rounds to 1E15.
    if (exponent >= -5 && exponent < Precision) {
        if (exponent < 0) {
            // 0.00012 has exponent -4 and digits 12, so three zeros go between the separator and
            // the digits.
            result += QLatin1Char('0') + decimalPoint + QString(-exponent - 1, QLatin1Char('0')) + all;
        } else {
            const qsizetype whole = exponent + 1;
            if (all.size() <= whole) {
                // Zeros trimmed above are restored before the separator: 1200 has digits 12 and
                // exponent 3, so two are added.
                result += all + QString(whole - all.size(), QLatin1Char('0'));
            } else {
                result += all.left(whole) + decimalPoint + all.mid(whole);
            }
        }
        return result;
    }
    result += all.left(1);
    if (all.size() > 1)
        result += decimalPoint + all.mid(1);
    return result + QLatin1Char('E') + QString::number(exponent);
}

double parseAmount(const QString& text, const QString& decimalPoint)
{
    const QString s = trimmedControl(text);
    // An empty separator would match at any position in the loop below.
    if (s.isEmpty() || decimalPoint.isEmpty())
        return 0.0;

    // Rewrite into the C form that std::from_chars reads, checking the shape on the way.
    std::string plain;
    // With a comma as separator, "-1,5E3" leaves 1.5e3 in `plain` and gives -1500. The sign stays
    // out because std::from_chars refuses a leading plus.
    qsizetype i = 0;
    bool negative = false;
    if (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    int mantissaDigits = 0;
    bool separatorSeen = false;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            plain += char(c.unicode());
            ++mantissaDigits;
            ++i;
        } else if (!separatorSeen && s.mid(i, decimalPoint.size()) == decimalPoint) {
            plain += '.';
            separatorSeen = true;
            i += decimalPoint.size();
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return 0.0;
    if (i < s.size() && (s.at(i) == QLatin1Char('E') || s.at(i) == QLatin1Char('e'))) {
        plain += 'e';
        ++i;
        if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            plain += char(s.at(i++).unicode());
        int exponentDigits = 0;
        while (i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9')) {
            plain += char(s.at(i++).unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return 0.0;
    }
    // Leftover text, such as a second separator or a currency name, voids the whole amount.
    if (i != s.size())
        return 0.0;

    double value = 0.0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}
