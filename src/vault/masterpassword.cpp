/*
 * Hashes, checks, stores and reads back the master password, along with the owner's details that
 * share its row. Typed text is checked for unpaired surrogates and expanded into its Unicode
 * forms, which are then tried against the stored value, through libsodium's Argon2id check for a
 * hash or as plain bytes for clear text. The upgrade of an old value must follow a successful
 * match, because it hashes the typed text without checking it again. libsodium is started on first
 * use, and the UTF-8 copies made of a password here are wiped after use.
 */
#include "vault/masterpassword.h"

#include "common/apperror.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

#include <QStringDecoder>

#include <sodium.h>

#include <array>
#include <cstring>

namespace {

void ensureSodium()
{
    // Runs once per process and keeps the outcome: sodium_init() answers 1 when the library was
    // already started, and after a failure each later call throws as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(QStringLiteral("The password library could not be started."));
}

// The password's UTF-8 bytes, wiped from memory when it goes out of scope.
class SecretBytes
{
public:
    explicit SecretBytes(const QString& text) : m_bytes(text.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    // Copies are forbidden because QByteArray shares its buffer: the destructor's data() would
    // then detach and wipe a fresh duplicate, leaving the shared bytes in memory.
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    const char* data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

// libsodium reads a hash string from a zero-filled buffer of its full size.
using HashBuffer = std::array<char, crypto_pwhash_STRBYTES>;

bool toHashBuffer(const QString& stored, HashBuffer& buffer)
{
    buffer.fill('\0');
    const QByteArray bytes = stored.toUtf8();
    // A string that fills the whole buffer is refused too, as no room would be left for the
    // terminating zero.
    if (bytes.isEmpty() || size_t(bytes.size()) >= buffer.size())
        return false;
    std::memcpy(buffer.data(), bytes.constData(), size_t(bytes.size()));
    return true;
}

bool verifyOneForm(const QString& password, const QString& stored)
{
    if (!IsMasterPasswordHashed(stored)) {
        // In constant time, so how long a refusal takes tells nothing of how much of the password was right.
        const SecretBytes typed(password);
        const SecretBytes kept(stored);
        // sodium_memcmp() takes one length for both sides, so the sizes have to be equal before it
        // may read.
        return typed.size() == kept.size() && sodium_memcmp(typed.data(), kept.data(), size_t(kept.size())) == 0;
    }
    HashBuffer buffer;
    // The result needs no check: IsMasterPasswordHashed() has already put this same string through
    // toHashBuffer().
    toHashBuffer(stored, buffer);
    const SecretBytes secret(password);
    return crypto_pwhash_str_verify(buffer.data(), secret.data(), secret.size()) == 0;
}

// Overwrites the UTF-16 text in place, two bytes for each QChar. data() detaches a shared string
// first, so other QStrings that shared the buffer keep their text.
void wipe(QString& text)
{
    if (!text.isEmpty())
        sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
}

} // namespace

QString invalidPasswordTextMessage()
{
    return QStringLiteral("The password is not valid UTF-8 text.");
}

std::optional<QString> passwordFromUtf8(const QByteArray& bytes)
{
    // A byte order mark at the start is a character of the password like any other, not skipped.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() does its work only when its result becomes a QString, so hasError() has to be read
    // after this line.
    QString text = decoder.decode(bytes);
    // The decoder's error flag, and the way back: only bytes that are exactly the UTF-8 of the text pass.
    bool exact = !decoder.hasError();
    if (exact) {
        // A byte such as 0xFF would decode to U+FFFD, which goes back as EF BF BD and so differs.
        // A U+FFFD that was really in the input comes back unchanged and passes.
        QByteArray back = text.toUtf8();
        exact = back == bytes;
        sodium_memzero(back.data(), std::size_t(back.size()));
    }
    if (!exact) {
        wipe(text);
        return std::nullopt;
    }
    return text;
}

bool isValidPasswordText(const QString& text)
{
    // A high surrogate followed by a low one is stepped over as a pair, so D83D DE00 passes. Any
    // surrogate met otherwise is unpaired: D83D before a letter or at the end, or DE00 alone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

QString normalizedPassword(const QString& password)
{
    // Checked first because toUtf8() would put a replacement character for an unpaired surrogate,
    // and different passwords would then give the same bytes.
    if (!isValidPasswordText(password))
        throw AppError(invalidPasswordTextMessage());
    return password.normalized(QString::NormalizationForm_C);
}

QStringList passwordForms(const QString& password)
{
    // The NFC form has to stay first, as matchMasterPassword() relies on it. Plain ASCII gives one
    // form; a typed U+00E9 gives two, itself and e with U+0301; a text that mixes both spellings
    // gives three.
    QStringList forms{normalizedPassword(password)};
    if (!forms.contains(password))
        forms.append(password);
    const QString decomposed = password.normalized(QString::NormalizationForm_D);
    if (!forms.contains(decomposed))
        forms.append(decomposed);
    return forms;
}

QString HashMasterPassword(const QString& password)
{
    ensureSodium();
    // The bytes are taken from the normalised text before it is wiped. Because of the random salt,
    // hashing the same password twice gives different strings, so a stored hash can be checked
    // only by verifying, not by comparing.
    QString normal = normalizedPassword(password);
    const SecretBytes secret(normal);
    wipe(normal);
    HashBuffer out{};
    if (crypto_pwhash_str_alg(out.data(), secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(QStringLiteral("Not enough memory to protect the master password."));
    return QString::fromLatin1(out.data());
}

// The prefix alone is not enough: a clear password that happens to start with it, but does not
// parse or is too long, still counts as clear text and is compared as such.
bool IsMasterPasswordHashed(const QString& stored)
{
    ensureSodium();
    if (!stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)))
        return false;
    HashBuffer buffer;
    if (!toHashBuffer(stored, buffer))
        return false;
    // -1 means the string does not parse; 0 or 1 only say whether its costs are current.
    return crypto_pwhash_str_needs_rehash(buffer.data(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

// A clear stored value that matches also answers Normalized, so a caller that wants to know
// whether an upgrade is due must ask IsMasterPasswordHashed() as well.
PasswordMatch matchMasterPassword(const QString& password, const QString& stored)
{
    ensureSodium();
    QStringList forms = passwordForms(password);
    // A clear value is text at hand: it is compared in the NFC form too, whatever form it was kept in.
    const QString kept = !IsMasterPasswordHashed(stored) && isValidPasswordText(stored)
                             ? stored.normalized(QString::NormalizationForm_C)
                             : stored;
    PasswordMatch match = PasswordMatch::None;
    if (verifyOneForm(forms.first(), kept)) {
        match = PasswordMatch::Normalized;
    } else {
        // Against a hash, each further form costs another full Argon2id run, so a wrong password
        // takes up to three. A valid clear value equal to one of these forms has already matched
        // in its NFC form above.
        for (qsizetype i = 1; i < forms.size() && match == PasswordMatch::None; ++i) {
            if (verifyOneForm(forms.at(i), stored))
                match = PasswordMatch::OtherForm;
        }
    }
    for (QString& form : forms)
        wipe(form);
    return match;
}

bool VerifyMasterPassword(const QString& password, const QString& stored)
{
    return matchMasterPassword(password, stored) != PasswordMatch::None;
}

QString storedMasterPassword(VaultQuery& query)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select pass from MASTERPASSWORD"));
    query.open();
    // The field's text is copied into the result before the closer goes out of scope and ends the
    // statement.
    return query.eof() ? QString() : query.fieldText(QStringLiteral("PASS"));
}

void upgradeLegacyMasterPassword(VaultQuery& query, const QString& typed, const QString& stored)
{
    try {
        const QString hashed = HashMasterPassword(typed);
        const StatementCloser closer(query);
        query.close();
        // The old value in the condition guards against a password changed since `stored` was
        // read: no row matches then, and the newer value stands.
        query.setSql(QStringLiteral("update MASTERPASSWORD set pass = :pass where pass = :old"));
        query.setText(QStringLiteral("pass"), hashed);
        query.setText(QStringLiteral("old"), stored);
        query.execute();
    } catch (const std::exception&) {
    }
}

OwnerDetails storedOwnerDetails(VaultQuery& query)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select * from MASTERPASSWORD"));
    query.open();
    OwnerDetails details;
    if (query.eof())
        return details;
    details.name = query.fieldText(QStringLiteral("Name"));
    details.phone = query.fieldText(QStringLiteral("Phone"));
    details.email = query.fieldText(QStringLiteral("Email"));
    // NULL stays apart from an empty text, so details read here and passed to
    // storeMasterPassword() write NULL back.
    if (!query.fieldIsNull(QStringLiteral("Country")))
        details.country = query.fieldText(QStringLiteral("Country"));
    details.state = query.fieldText(QStringLiteral("State"));
    details.province = query.fieldText(QStringLiteral("Province"));
    details.city = query.fieldText(QStringLiteral("City"));
    details.address = query.fieldText(QStringLiteral("Address"));
    details.notes = query.fieldText(QStringLiteral("COMMENT"));
    return details;
}

// The password is written as given, not hashed here. The details are replaced as a whole, so a
// caller that changes only the password must pass on what storedOwnerDetails() read, or they are
// lost.
void storeMasterPassword(VaultConnection& db, VaultQuery& query, const QString& storedPassword,
                         const OwnerDetails& details)
{
    VaultTransaction transaction(db);
    const StatementCloser closer(query); // closed before a failure rolls the transaction back
    query.close();
    // Deleting and then inserting leaves exactly one row, whether the table held one before or
    // none.
    query.setSql(QStringLiteral("Delete from MASTERPASSWORD"));
    query.execute();
    query.close();
    query.setSql(QStringList{QStringLiteral("Insert into MASTERPASSWORD ("),
                             QStringLiteral("pass,"),
                             QStringLiteral("Name,"),
                             QStringLiteral("Phone,"),
                             QStringLiteral("EMAIL,"),
                             QStringLiteral("Country,"),
                             QStringLiteral("State,"),
                             QStringLiteral("Province,"),
                             QStringLiteral("City,"),
                             QStringLiteral("Address,"),
                             QStringLiteral("Comment)"),
                             QStringLiteral("Values ("),
                             QStringLiteral(":pass,"),
                             QStringLiteral(":Name,"),
                             QStringLiteral(":Phone,"),
                             QStringLiteral(":EMAIL,"),
                             QStringLiteral(":Country,"),
                             QStringLiteral(":State,"),
                             QStringLiteral(":Province,"),
                             QStringLiteral(":City,"),
                             QStringLiteral(":Address,"),
                             QStringLiteral(":Comment)")});
    // The names given here match the placeholders in the statement above; a new column needs its
    // name, its placeholder and its value added together.
    query.setText(QStringLiteral("pass"), storedPassword);
    query.setText(QStringLiteral("Name"), details.name);
    query.setText(QStringLiteral("Phone"), details.phone);
    query.setText(QStringLiteral("EMAIL"), details.email);
    if (details.country)
        query.setText(QStringLiteral("Country"), *details.country);
    else
        query.setNull(QStringLiteral("Country"));
    query.setText(QStringLiteral("State"), details.state);
    query.setText(QStringLiteral("Province"), details.province);
    query.setText(QStringLiteral("City"), details.city);
    query.setText(QStringLiteral("Address"), details.address);
    query.setText(QStringLiteral("Comment"), details.notes);
    query.execute();
    query.close();
    // Reached only when both statements succeeded; an exception before this leaves the deletion
    // uncommitted, so the old row survives.
    transaction.commit();
}
