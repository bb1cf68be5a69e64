#pragma once

#include <QString>

// How hard a password is to guess, estimated by zxcvbn (dictionary words, keyboard walks, dates,
// repeats and sequences count for little; only the rest counts as brute force).
namespace hints {

enum class StrengthLevel {
    None, // nothing typed
    VeryWeak,
    Weak,
    Fair,
    Strong,
    VeryStrong,
};

struct StrengthEstimate
{
    StrengthLevel level = StrengthLevel::None;
    // log2 of the number of guesses an informed attacker needs; 0 for an empty password.
    double bits = 0.0;
};

// Where each level starts, in bits. An attacker who tries 10^10 guesses a second offline gets
// through 2^45 guesses in about an hour and 2^65 in about a century.
inline constexpr double WeakFromBits = 25.0;
inline constexpr double FairFromBits = 45.0;
inline constexpr double StrongFromBits = 65.0;
inline constexpr double VeryStrongFromBits = 90.0;

StrengthEstimate estimateStrength(const QString& password);

StrengthLevel strengthLevelForBits(double bits);

// "no estimate", "very weak", "weak", "fair", "strong", "very strong".
QString strengthLevelText(StrengthLevel level);

// zxcvbn's score of a password, from 0 (too guessable) to 4 (very hard to guess), by the number of guesses its
// estimate comes to (under 10^3, 10^6, 10^8, 10^10 and more), with the warning and suggestion zxcvbn gives for
// the pattern that makes up most of it. An empty password scores 0.
struct PasswordFeedback
{
    int score = 0;
    double bits = 0.0;
    QString warning;    // empty when no pattern stands out
    QString suggestion; // never empty
};
PasswordFeedback passwordFeedback(const QString& password);
int zxcvbnScoreForBits(double bits);

// A master password too weak to protect the vault: very weak or weak, and an empty one too.
bool isWeakMasterPassword(const QString& password);

} // namespace hints
