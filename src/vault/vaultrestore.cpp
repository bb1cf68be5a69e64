#include "vault/vaultrestore.h"

#include "common/apperror.h"
#include "common/atomicfile.h"
#include "vault/masterpassword.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"
#include "vault/vaultschemacheck.h"
#include "vault/vaultsnapshot.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <limits>
#include <memory>

namespace {

const QString NotAVault = QStringLiteral("The file is not a Lockette vault that can be opened with this program's "
                                         "vault key (%1).");
const QString NotUsable = QStringLiteral("The file is not a Lockette vault this program can use: %1.");

// A file that opens but that the program could not work with; its text is the reason.
class UnusableVault : public AppError
{
public:
    using AppError::AppError;
};

// An encrypted vault is a whole number of SQLCipher 3's pages: anything else is no vault under any key.
constexpr qint64 CipherPageBytes = 1024;

bool mayBeEncryptedVault(const QString& path)
{
    const qint64 size = QFileInfo(path).size();
    return size > 0 && size % CipherPageBytes == 0;
}

// Key material, overwritten when it goes.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

// Columns the table really has, upper-cased (SQLite matches names without case). The table's name
// is one of the program's own, never the file's.
QSet<QString> columnsOf(VaultQuery& query, const QString& table)
{
    QSet<QString> columns;
    query.close();
    query.setSql(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    query.open();
    for (; !query.eof(); query.next())
        columns.insert(query.fieldText(QStringLiteral("name")).toUpper());
    query.close();
    return columns;
}

// What this version's schema makes, upper-cased; SQLite's own tables and the indexes it makes for a
// UNIQUE constraint belong to any vault.
QSet<QString> knownTables()
{
    QSet<QString> names = {QStringLiteral("SQLITE_SEQUENCE")};
    for (const VaultTable& table : vaultTables())
        names.insert(table.name.toUpper());
    return names;
}

QSet<QString> knownIndexes()
{
    std::vector<QStringList> statements = vaultSchemaStatements();
    for (const VaultAddition& addition : vaultAdditions())
        statements.insert(statements.end(), addition.statements.begin(), addition.statements.end());
    QSet<QString> names;
    for (const QStringList& statement : statements) {
        const QStringList words = statement.first().split(QLatin1Char(' '));
        if (words.value(1) == QLatin1String("INDEX") || words.value(2) == QLatin1String("INDEX"))
            names.insert(words.at(words.indexOf(QStringLiteral("EXISTS")) + 1).toUpper());
    }
    return names;
}

// A trigger or view runs the file's own SQL inside every save the program makes: it could delete
// records or copy each new password elsewhere. A virtual table runs a module's code. A table or index
// the program does not make came from someone else, or from a newer version this one cannot keep up.
void checkObjects(VaultQuery& query)
{
    const QSet<QString> tables = knownTables();
    const QSet<QString> indexes = knownIndexes();
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select type as T, name as N, sql as S from sqlite_master order by rowid"));
    query.open();
    for (; !query.eof(); query.next()) {
        const QString type = query.fieldText(QStringLiteral("T"));
        const QString name = query.fieldText(QStringLiteral("N"));
        const QString sql = query.fieldText(QStringLiteral("S")).simplified();
        if (type == QLatin1String("trigger") || type == QLatin1String("view"))
            throw UnusableVault(QStringLiteral("it holds the %1 %2, which Lockette never makes").arg(type, name));
        if (type == QLatin1String("table") && sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            throw UnusableVault(QStringLiteral("it holds the virtual table %1, which Lockette never makes").arg(name));
        const bool known = type == QLatin1String("table") ? tables.contains(name.toUpper())
                           : type == QLatin1String("index")
                               ? indexes.contains(name.toUpper()) || name.startsWith(QLatin1String("sqlite_autoindex_"))
                               : false;
        if (!known)
            throw UnusableVault(QStringLiteral("it holds the %1 %2, which this version of Lockette does not make "
                                               "(it may have been made by a newer version of Lockette)")
                                    .arg(type, name));
    }
}

// An AUTOINCREMENT table whose numbers are (nearly) used up refuses every new record.
constexpr qint64 IdHeadroom = 1'000'000'000;

void checkNumbering(VaultQuery& query)
{
    const qint64 limit = std::numeric_limits<qint64>::max() - IdHeadroom;
    const StatementCloser closer(query);
    for (const VaultTable& table : vaultTables()) {
        if (!table.columns.contains(QStringLiteral("ID")))
            continue;
        query.close();
        // The table's name is one of the program's own, never the file's.
        query.setSql(QStringLiteral("select max(ifnull((select max(seq) from sqlite_sequence where upper(name) = "
                                    ":Table), 0), ifnull((select max(ID) from \"%1\"), 0)) as N")
                         .arg(table.name));
        query.setText(QStringLiteral("Table"), table.name.toUpper());
        query.open();
        const qint64 highest = query.fieldInt(QStringLiteral("N"));
        query.close();
        if (highest > limit)
            throw UnusableVault(
                QStringLiteral("the table %1 has used up its record numbers, so no record could be added")
                    .arg(table.name));
    }
}

void checkColumns(VaultQuery& query, const std::vector<VaultTable>& tables)
{
    for (const VaultTable& table : tables) {
        const QSet<QString> present = columnsOf(query, table.name);
        for (const QString& column : table.columns) {
            if (!present.contains(column.toUpper()))
                throw UnusableVault(QStringLiteral("the table %1 has no column %2").arg(table.name, column));
        }
    }
}

// Opens the copy as start-up will, shapes it as start-up will, and checks that every column the
// program reads or writes is there. The copy is changed (what a later version added made, journal mode
// set); the chosen file never is.
void checkVault(const QString& path, const QByteArray& key)
{
    VaultConnection db;
    VaultQuery query(db);
    db.setDatabase(path, key);
    db.open();
    const StatementCloser closer(query);
    if (!missingRequiredTable(query).isEmpty())
        throw AppError(QStringLiteral("its tables are missing"));
    checkObjects(query);
    query.setSql(QStringLiteral("PRAGMA quick_check"));
    query.open();
    const QString check = query.firstFieldText();
    query.close();
    if (check != QLatin1String("ok"))
        throw AppError(QStringLiteral("it is damaged"));

    // The columns every version has are checked before anything is made: an index on a missing one would
    // only fail with SQLite's words.
    checkColumns(query, requiredVaultTables());
    try {
        makeMissingSchema(query);
    } catch (const AppError& e) {
        throw UnusableVault(e.message());
    }
    checkColumns(query, vaultTables());
    // A table or index of ours that the file defines otherwise would change what a save stores or allows.
    const QString difference = schemaDifference(db.handle());
    if (!difference.isEmpty())
        throw UnusableVault(difference);
    checkNumbering(query);
}

// The prepared copy at `path`, which `key` opens (empty: a plain file, encrypted here under the vault key).
// Gives the copy at `path` a new restore mark (restoreMark()).
void markRestored(const QString& path, const QByteArray& key)
{
    VaultConnection db;
    db.setDatabase(path, key);
    db.open();
    qint32 mark = 0;
    while (mark == 0)
        mark = qint32(randombytes_random() & 0x7fffffff);
    db.execute(QStringLiteral("PRAGMA user_version = %1").arg(mark).toLatin1().constData());
    db.close();
}

PreparedVault prepareCopy(const QString& path, const QByteArray& key, const QString& vaultKey, bool markRestore = false)
{
    const QString qualifiedKey = VaultCipher::qualifiedKey(vaultKey);
    PreparedVault prepared;
    try {
        if (key.isEmpty()) {
            checkVault(path, QByteArray());
            VaultCipher::encryptInPlace(path, qualifiedKey);
            prepared.key = VaultCipher::bareKey(qualifiedKey);
        } else {
            prepared.key = key;
        }
        checkVault(path, prepared.key);
        if (markRestore)
            markRestored(path, prepared.key);
    } catch (const UnusableVault& e) {
        throw AppError(NotUsable.arg(e.message()));
    } catch (const AppError& e) {
        throw AppError(NotAVault.arg(e.message()));
    }
    QFile result(path);
    if (!result.open(QIODevice::ReadOnly))
        throw AppError(result.errorString());
    prepared.content = result.readAll();
    return prepared;
}

// A copy of `content` in `workFolder`, owner-only, removed when it goes.
std::unique_ptr<QTemporaryFile> workCopy(const QByteArray& content, const QString& workFolder)
{
    auto copy = std::make_unique<QTemporaryFile>(QDir(workFolder).filePath(QStringLiteral("LOCKETTE.restore-XXXXXX")));
    if (!copy->open())
        throw AppError(QStringLiteral("Cannot prepare the restore in %1: %2")
                           .arg(QDir::toNativeSeparators(workFolder), copy->errorString()));
    if (const QString reason = writeToDisk(*copy, content); !reason.isEmpty())
        throw AppError(
            QStringLiteral("Cannot prepare the restore in %1: %2").arg(QDir::toNativeSeparators(workFolder), reason));
    copy->close();
    return copy;
}

} // namespace

FilePasswordNeeded::FilePasswordNeeded()
    : AppError(QStringLiteral("This backup is protected by the master password it was made with."))
{
}

FilePasswordNeeded::FilePasswordNeeded(const QString& question) : AppError(question) {}

QByteArray keyOpeningFile(const QString& path, const ChosenFileKeys& keys)
{
    if (VaultCipher::hasPlainHeader(path))
        return {};
    QByteArray bare = VaultCipher::bareVaultKey(keys.vaultKey);
    const QByteArray salt = VaultKey::salt(path);
    if (salt.isEmpty() || !mayBeEncryptedVault(path) || fileOpensUnder(path, bare))
        return bare;
    if (VaultKey::isRawKeyData(keys.currentKey) && fileOpensUnder(path, keys.currentKey))
        return keys.currentKey;
    if (!keys.filePassword)
        throw FilePasswordNeeded();
    // The password's NFC form, then the text as typed: a backup made before passwords were normalised.
    for (const QString& form : passwordForms(*keys.filePassword)) {
        QByteArray pageKey = VaultProtection::pageKey(form, bare, salt);
        QByteArray raw = VaultKey::rawKeyData(pageKey);
        wipe(pageKey);
        if (fileOpensUnder(path, raw)) {
            wipe(bare);
            return raw;
        }
        wipe(raw);
    }
    wipe(bare);
    throw AppError(QStringLiteral("Invalid password!"));
}

PreparedVault prepareRestoredVault(const QString& chosenPath, const QByteArray& content, const QString& workFolder,
                                   const ChosenFileKeys& keys)
{
    Q_UNUSED(chosenPath);
    const std::unique_ptr<QTemporaryFile> copy = workCopy(content, workFolder);
    return prepareCopy(copy->fileName(), keyOpeningFile(copy->fileName(), keys), keys.vaultKey, true);
}

namespace {

// Writes `content` beside `path`, owner-only and on disk, and moves it over `path` in one step.
void putInPlace(const QString& path, const QByteArray& content)
{
    QTemporaryFile next(path + QStringLiteral(".restoring-XXXXXX"));
    if (!next.open())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), next.errorString()));
    if (const QString reason = writeToDisk(next, content); !reason.isEmpty())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason));
    next.close();
    replaceFileAtomically(next.fileName(), path);
    next.setAutoRemove(false);
}

} // namespace

qint32 restoreMark(VaultQuery& query)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("PRAGMA user_version"));
    query.open();
    return qint32(query.fieldIntAt(0));
}

void replaceVault(const QString& path, const QByteArray& content, const QByteArray& heldKey, const QByteArray& newKey)
{
    std::unique_ptr<ExclusiveVaultHold> hold;
    QByteArray previous;
    if (QFileInfo::exists(path)) {
        hold = std::make_unique<ExclusiveVaultHold>(path, VaultCipher::hasPlainHeader(path) ? QByteArray() : heldKey);
        previous = hold->content();
    }
    putInPlace(path, content);
    try {
        checkVaultFile(path, newKey);
    } catch (const AppError& e) {
        if (hold)
            putInPlace(path, previous);
        throw AppError(QStringLiteral("The restored vault failed its check, so the vault was left as it was: %1")
                           .arg(e.message()));
    }
}

void replaceVault(const QString& path, const QByteArray& content, const QString& vaultKey)
{
    const QByteArray key = VaultCipher::bareVaultKey(vaultKey);
    replaceVault(path, content, key, key);
}

VaultRestore::VaultRestore(VaultConnection& db, QString workFolder, QString vaultKey)
    : m_db(db), m_workFolder(std::move(workFolder)), m_vaultKey(std::move(vaultKey))
{
}

VaultRestore::~VaultRestore()
{
    wipe(m_preparedKey);
}

QByteArray VaultRestore::prepare(const QString& chosenPath, const QByteArray& content,
                                 const std::optional<QString>& filePassword)
{
    wipe(m_preparedKey);
    PreparedVault prepared =
        prepareRestoredVault(chosenPath, content, m_workFolder, {m_vaultKey, m_db.key(), filePassword});
    m_preparedKey = prepared.key;
    wipe(prepared.key);
    return prepared.content;
}

void VaultRestore::store(const QString& target, const QByteArray& content)
{
    // The vault in place opens under the connection's key: a protected one under its master password's.
    const QByteArray held = m_db.key().isEmpty() ? VaultCipher::bareVaultKey(m_vaultKey) : m_db.key();
    replaceVault(target, content, held, m_preparedKey);
    m_db.close();
    m_db.setDatabase(target, m_preparedKey);
}

bool VaultFileCheck::isSound() const
{
    return integrity == QStringList{QStringLiteral("ok")} && tables == QLatin1String("ok");
}

VaultFileCheck checkChosenFile(const QString& path, const QString& vaultKey, const AskPassword& askPassword)
{
    ChosenFileKeys keys{vaultKey, {}, std::nullopt};
    QByteArray key;
    try {
        key = keyOpeningFile(path, keys);
    } catch (const FilePasswordNeeded&) {
        keys.filePassword = askPassword();
        if (!keys.filePassword)
            throw AppError(QStringLiteral("No master password was given."));
        key = keyOpeningFile(path, keys);
    }
    const QByteArray content = readVaultFile(path, key);
    const QTemporaryDir work;
    if (!work.isValid())
        throw AppError(QStringLiteral("Cannot create a temporary folder: %1").arg(work.errorString()));

    VaultFileCheck check;
    {
        const std::unique_ptr<QTemporaryFile> copy = workCopy(content, work.path());
        VaultConnection db;
        VaultQuery query(db);
        db.setDatabase(copy->fileName(), key);
        const StatementCloser closer(query);
        query.setSql(QStringLiteral("PRAGMA integrity_check"));
        query.open();
        for (; !query.eof(); query.next())
            check.integrity << query.firstFieldText();
    }
    try {
        const std::unique_ptr<QTemporaryFile> copy = workCopy(content, work.path());
        prepareCopy(copy->fileName(), key, vaultKey);
        check.tables = QStringLiteral("ok");
    } catch (const AppError& e) {
        check.tables = e.message();
    }
    wipe(key);
    return check;
}
