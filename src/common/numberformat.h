#pragma once

#include <QString>

// Numbers as the user's regional settings write them. Only the decimal separator is taken from
// the settings (the caller passes QLocale::system().decimalPoint()); the format itself is ours, as
// neither printf's %g nor QLocale's 'g' switch between fixed and scientific notation where we do.

// The general number format: at most 15 significant digits, no digit grouping, no trailing zeros
// and no separator without a fraction. Fixed notation while the value has at most 15 digits before
// the separator and a magnitude of at least 0.00001; otherwise scientific, as "1.5E-6" or "1E20".
QString formatGeneral(double value, const QString& decimalPoint);

// Parses a typed amount: optional blanks and sign, digits with at most one decimal separator, and
// an optional exponent ("1E20", as formatGeneral writes large values). Returns 0 for anything else,
// including empty text, a lone separator and a number beyond the range of a double.
double parseAmount(const QString& text, const QString& decimalPoint);
