/*
 * Rates a typed password with zxcvbn and puts the result into the program's own terms. The bits
 * zxcvbn returns feed two separate scales: the five levels, bounded in bits by the header's
 * constants, and the score from 0 to 4, bounded in guesses. Both functions that call zxcvbn work
 * alike: an empty password is answered first, then a UTF-8 copy is made, measured and wiped. The
 * master password check rests on the level, not on the score. Nothing is kept between calls.
 */
#include "hints/passwordstrength.h"

#include <sodium.h>
#include <zxcvbn.h>

#include <QByteArray>

#include <cmath>

namespace hints {

// Each bound belongs to the level it opens: 45.0 bits is Fair, 44.9 still Weak. None is not among
// the answers, since only an empty password has that level and estimateStrength settles it
// beforehand.
StrengthLevel strengthLevelForBits(double bits)
{
    if (bits < WeakFromBits)
        return StrengthLevel::VeryWeak;
    if (bits < FairFromBits)
        return StrengthLevel::Weak;
    if (bits < StrongFromBits)
        return StrengthLevel::Fair;
    if (bits < VeryStrongFromBits)
        return StrengthLevel::Strong;
    return StrengthLevel::VeryStrong;
}

StrengthEstimate estimateStrength(const QString& password)
{
    // The default estimate is None with 0 bits, which keeps "nothing typed" apart from a typed
    // password that rates VeryWeak.
    if (password.isEmpty())
        return {};
    // zxcvbn reads a NUL-terminated byte string; the copy is wiped as soon as it has been read.
    QByteArray bytes = password.toUtf8();
    // The two null arguments mean no extra user words and no list of matches, so there is nothing
    // to free here, unlike in passwordFeedback.
    const double bits = ZxcvbnMatch(bytes.constData(), nullptr, nullptr);
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return {strengthLevelForBits(bits), bits};
}

int zxcvbnScoreForBits(double bits)
{
    // zxcvbn's own bounds, in guesses.
    const double guesses = std::exp2(bits);
    // 10 bits are 1024 guesses, just past 1005, and score 1; 20 bits are 1048576 guesses, past
    // 1000005, and score 2.
    if (guesses < 1e3 + 5)
        return 0;
    if (guesses < 1e6 + 5)
        return 1;
    if (guesses < 1e8 + 5)
        return 2;
    if (guesses < 1e10 + 5)
        return 3;
    return 4;
}

PasswordFeedback passwordFeedback(const QString& password)
{
    PasswordFeedback feedback;
    if (password.isEmpty()) {
        feedback.suggestion = QStringLiteral("Use a few words, avoid common phrases.");
        return feedback;
    }
    QByteArray bytes = password.toUtf8();
    // zxcvbn allocates this list of matches and hands it over; it must go back through
    // ZxcvbnFreeInfo.
    ZxcMatch_t* info = nullptr;
    feedback.bits = ZxcvbnMatch(bytes.constData(), nullptr, &info);
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    feedback.score = zxcvbnScoreForBits(feedback.bits);
    // The longest pattern found says what to change.
    const ZxcMatch_t* longest = nullptr;
    for (const ZxcMatch_t* match = info; match; match = match->Next) {
        // The strict comparison keeps the earlier of two equally long matches.
        if (!longest || match->Length > longest->Length)
            longest = match;
    }
    // `longest` points into the list, so its type is copied out before the list is freed.
    // MULTIPLE_MATCH is a flag bit set on top of the type; left in, it would keep the value from
    // meeting its case below.
    const int type = longest ? (longest->Type & ~MULTIPLE_MATCH) : BRUTE_MATCH;
    ZxcvbnFreeInfo(info);
    switch (type) {
    case DICTIONARY_MATCH:
    case USER_MATCH:
        feedback.warning = QStringLiteral("This is similar to a commonly used password.");
        feedback.suggestion = QStringLiteral("Add another word or two. Uncommon words are better.");
        break;
    case DICT_LEET_MATCH:
    case USER_LEET_MATCH:
        feedback.warning = QStringLiteral("This is similar to a commonly used password.");
        feedback.suggestion = QStringLiteral("Predictable substitutions like '@' instead of 'a' don't help very much.");
        break;
    case REPEATS_MATCH:
        feedback.warning = QStringLiteral("Repeats like \"aaa\" are easy to guess.");
        feedback.suggestion = QStringLiteral("Avoid repeated words and characters.");
        break;
    case SEQUENCE_MATCH:
        feedback.warning = QStringLiteral("Sequences like abc or 6543 are easy to guess.");
        feedback.suggestion = QStringLiteral("Avoid sequences.");
        break;
    case SPATIAL_MATCH:
        feedback.warning = QStringLiteral("Short keyboard patterns are easy to guess.");
        feedback.suggestion = QStringLiteral("Use a longer keyboard pattern with more turns.");
        break;
    case DATE_MATCH:
        feedback.warning = QStringLiteral("Dates are often easy to guess.");
        feedback.suggestion = QStringLiteral("Avoid dates and years that are associated with you.");
        break;
    case YEAR_MATCH:
        feedback.warning = QStringLiteral("Recent years are easy to guess.");
        feedback.suggestion = QStringLiteral("Avoid recent years.");
        break;
    // Brute force and any type without a case land here: no warning, but still a suggestion, so
    // that the latter is never empty.
    default:
        feedback.suggestion = QStringLiteral("Add another word or two. Uncommon words are better.");
        break;
    }
    return feedback;
}

QString strengthLevelText(StrengthLevel level)
{
    switch (level) {
    case StrengthLevel::None:
        return QStringLiteral("no estimate");
    case StrengthLevel::VeryWeak:
        return QStringLiteral("very weak");
    case StrengthLevel::Weak:
        return QStringLiteral("weak");
    case StrengthLevel::Fair:
        return QStringLiteral("fair");
    case StrengthLevel::Strong:
        return QStringLiteral("strong");
    case StrengthLevel::VeryStrong:
        return QStringLiteral("very strong");
    }
    return {};
}

bool isWeakMasterPassword(const QString& password)
{
    // Refuses everything under FairFromBits, that is under 45 bits. None has to be named as well,
    // because an empty password never reaches the bit bounds.
    const StrengthLevel level = estimateStrength(password).level;
    return level == StrengthLevel::None || level == StrengthLevel::VeryWeak || level == StrengthLevel::Weak;
}

} // namespace hints
