#include "hints/passwordstrength.h"

#include <sodium.h>
#include <zxcvbn.h>

#include <QByteArray>

namespace hints {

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
    if (password.isEmpty())
        return {};
    // zxcvbn reads a NUL-terminated byte string; the copy is wiped as soon as it has been read.
    QByteArray bytes = password.toUtf8();
    const double bits = ZxcvbnMatch(bytes.constData(), nullptr, nullptr);
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return {strengthLevelForBits(bits), bits};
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
    const StrengthLevel level = estimateStrength(password).level;
    return level == StrengthLevel::None || level == StrengthLevel::VeryWeak || level == StrengthLevel::Weak;
}

} // namespace hints
