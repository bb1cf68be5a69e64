#include "vault/masterpassword.h"

#include "common/apperror.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

#include <sodium.h>

#include <array>
#include <cstring>

namespace {

void ensureSodium()
{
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
    if (bytes.isEmpty() || size_t(bytes.size()) >= buffer.size())
        return false;
    std::memcpy(buffer.data(), bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace

QString HashMasterPassword(const QString& password)
{
    ensureSodium();
    const SecretBytes secret(password);
    HashBuffer out{};
    if (crypto_pwhash_str_alg(out.data(), secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(QStringLiteral("Not enough memory to protect the master password."));
    return QString::fromLatin1(out.data());
}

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

bool VerifyMasterPassword(const QString& password, const QString& stored)
{
    if (!IsMasterPasswordHashed(stored)) {
        // In constant time, so how long a refusal takes tells nothing of how much of the password was right.
        const SecretBytes typed(password);
        const SecretBytes kept(stored);
        return typed.size() == kept.size() && sodium_memcmp(typed.data(), kept.data(), size_t(kept.size())) == 0;
    }
    HashBuffer buffer;
    toHashBuffer(stored, buffer);
    const SecretBytes secret(password);
    return crypto_pwhash_str_verify(buffer.data(), secret.data(), secret.size()) == 0;
}

QString storedMasterPassword(VaultQuery& query)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select pass from MASTERPASSWORD"));
    query.open();
    return query.eof() ? QString() : query.fieldText(QStringLiteral("PASS"));
}

void upgradeLegacyMasterPassword(VaultQuery& query, const QString& typed, const QString& stored)
{
    try {
        const QString hashed = HashMasterPassword(typed);
        const StatementCloser closer(query);
        query.close();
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
    if (!query.fieldIsNull(QStringLiteral("Country")))
        details.country = query.fieldText(QStringLiteral("Country"));
    details.state = query.fieldText(QStringLiteral("State"));
    details.province = query.fieldText(QStringLiteral("Province"));
    details.city = query.fieldText(QStringLiteral("City"));
    details.address = query.fieldText(QStringLiteral("Address"));
    details.notes = query.fieldText(QStringLiteral("COMMENT"));
    return details;
}

void storeMasterPassword(VaultConnection& db, VaultQuery& query, const QString& storedPassword,
                         const OwnerDetails& details)
{
    VaultTransaction transaction(db);
    const StatementCloser closer(query); // closed before a failure rolls the transaction back
    query.close();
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
    transaction.commit();
}
