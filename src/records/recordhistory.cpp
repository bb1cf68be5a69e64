/*
 * Keeps earlier versions of records in RECORDHISTORY as JSON text and lists, trims and deletes
 * them. keepRecordVersion writes a record through recordVersionText together with a digest of that
 * text; the reading functions go through readVersion, which parses it back with
 * recordFromVersionText. RECORDREMOVAL and RECORDIDENTITY tell which histories belong to removed
 * records. The functions share the caller's VaultQuery, closing it before use and on return, and
 * start no transaction themselves.
 */
#include "records/recordhistory.h"

#include "common/apperror.h"
#include "vault/vaultquery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <sodium.h>

#include <array>

namespace {

// readVersion reads these columns by position, so a change of order here must be made there and in
// the select of removedRecords too.
const QString Columns = QStringLiteral("NUMBER, IDENTITY, KIND, CHANGED, REPLACED, VERSION");

QJsonValue jsonValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue(QJsonValue::Null);
    // Only doubles become JSON numbers. Other values, integers included, are stored as text, so an
    // integer 5 comes back from variantValue as the string "5".
    if (value.typeId() == QMetaType::Double)
        return value.toDouble();
    return value.toString();
}

QVariant variantValue(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString())
        return value.toString();
    // JSON null, and types that jsonValue does not write, become an invalid QVariant.
    return QVariant();
}

QJsonObject jsonObject(const QVariantMap& values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), jsonValue(it.value()));
    return object;
}

QVariantMap variantMap(const QJsonObject& object)
{
    QVariantMap values;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        values.insert(it.key(), variantValue(it.value()));
    return values;
}

QJsonArray jsonRows(const QList<QVariantMap>& rows)
{
    QJsonArray array;
    for (const QVariantMap& row : rows)
        array.append(jsonObject(row));
    return array;
}

QList<QVariantMap> variantRows(const QJsonValue& value)
{
    QList<QVariantMap> rows;
    // toArray() gives an empty array for a missing or non-array value, so a version stored without
    // this list reads as having no rows.
    for (const QJsonValue& row : value.toArray())
        rows.append(variantMap(row.toObject()));
    return rows;
}

QString digest(const QByteArray& text)
{
    std::array<unsigned char, 16> hash{};
    // An unkeyed 16-byte BLAKE2b hash, returned as 32 hexadecimal characters.
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(text.constData()),
                       std::size_t(text.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash.data()), qsizetype(hash.size())).toHex());
}

// The version whose columns, in the order of `Columns`, start at position `first` of the current row.
RecordVersion readVersion(const VaultQuery& query, int first = 0)
{
    RecordVersion version;
    version.number = query.fieldIntAt(first);
    version.identity = query.fieldTextAt(first + 1);
    version.kind = query.fieldTextAt(first + 2);
    version.changed = query.fieldIntAt(first + 3);
    version.replaced = query.fieldIntAt(first + 4);
    // Throws AppError when the stored text cannot be parsed, so one damaged version ends the
    // reading of a whole list.
    version.record = recordFromVersionText(query.fieldTextAt(first + 5).toUtf8());
    return version;
}

std::vector<RecordVersion> readVersions(VaultQuery& query)
{
    std::vector<RecordVersion> versions;
    // The caller has already set the SQL, bound its parameters and created the closer that ends
    // the statement, also when readVersion throws.
    query.open();
    for (; !query.eof(); query.next())
        versions.push_back(readVersion(query));
    return versions;
}

void runWithIdentity(VaultQuery& query, const QString& sql, const QString& identity)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(sql);
    query.setText(QStringLiteral("IDENTITY"), identity);
    query.execute();
}

} // namespace

QByteArray recordVersionText(const Record& record)
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"), record.kind);
    object.insert(QStringLiteral("values"), jsonObject(record.values));
    // Empty parts are left out, and recordFromVersionText reads them back as empty. The digest is
    // taken from this text, so renaming a key or writing empty parts would give an unchanged
    // record a different digest.
    if (!record.addresses.isEmpty())
        object.insert(QStringLiteral("addresses"), jsonRows(record.addresses));
    if (!record.accounts.isEmpty())
        object.insert(QStringLiteral("accounts"), jsonRows(record.accounts));
    if (!record.oneTimeCode.isEmpty())
        object.insert(QStringLiteral("oneTimeCode"), record.oneTimeCode);
    // QJsonObject keeps its keys sorted: the same record always reads the same.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Record recordFromVersionText(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Valid JSON that is not an object, an array for instance, is refused as well. Missing keys
    // inside the object are not an error and read as empty.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw AppError(QStringLiteral("An earlier version of a record is damaged: %1.").arg(error.errorString()));
    const QJsonObject object = document.object();
    Record record;
    record.kind = object.value(QStringLiteral("kind")).toString();
    record.values = variantMap(object.value(QStringLiteral("values")).toObject());
    record.addresses = variantRows(object.value(QStringLiteral("addresses")));
    record.accounts = variantRows(object.value(QStringLiteral("accounts")));
    record.oneTimeCode = object.value(QStringLiteral("oneTimeCode")).toString();
    return record;
}

bool keepRecordVersion(VaultQuery& query, const QString& identity, const QString& word, qint64 changed, qint64 replaced,
                       const Record& record)
{
    const QByteArray text = recordVersionText(record);
    const StatementCloser closer(query);
    query.close();
    query.setSql(
        QStringLiteral("insert or ignore into RECORDHISTORY (IDENTITY, KIND, CHANGED, REPLACED, DIGEST, VERSION) "
                       "values (:IDENTITY, :KIND, :CHANGED, :REPLACED, :DIGEST, :VERSION)"));
    query.setText(QStringLiteral("IDENTITY"), identity);
    // The KIND column takes the caller's word, while record.kind is kept inside the version text;
    // readVersion returns both, the first as version.kind and the second in version.record.
    query.setText(QStringLiteral("KIND"), word);
    query.setInt(QStringLiteral("CHANGED"), changed);
    query.setInt(QStringLiteral("REPLACED"), replaced);
    query.setText(QStringLiteral("DIGEST"), digest(text));
    query.setText(QStringLiteral("VERSION"), QString::fromUtf8(text));
    query.execute();
    // "insert or ignore" skips a row that would break a uniqueness rule of the table without
    // raising an error. No row is then affected, and false tells the caller that nothing was
    // added.
    return query.rowsAffected() > 0;
}

std::vector<RecordVersion> recordVersions(VaultQuery& query, const QString& identity)
{
    // Versions come newest first, and NUMBER settles the order of those with equal CHANGED times.
    // trimRecordHistory sorts the same way, so what it keeps is the top of this list.
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select %1 from RECORDHISTORY where IDENTITY = :IDENTITY "
                                "order by CHANGED desc, NUMBER desc")
                     .arg(Columns));
    query.setText(QStringLiteral("IDENTITY"), identity);
    return readVersions(query);
}

std::vector<RecordVersion> allRecordVersions(VaultQuery& query)
{
    const StatementCloser closer(query);
    query.close();
    // Unlike recordVersions, this goes by ascending NUMBER across all identities.
    query.setSql(QStringLiteral("select %1 from RECORDHISTORY order by NUMBER").arg(Columns));
    return readVersions(query);
}

std::optional<RecordVersion> recordVersion(VaultQuery& query, qint64 number)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select %1 from RECORDHISTORY where NUMBER = :NUMBER").arg(Columns));
    query.setInt(QStringLiteral("NUMBER"), number);
    query.open();
    if (query.eof())
        return std::nullopt;
    return readVersion(query);
}

void removeRecordVersion(VaultQuery& query, qint64 number)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("delete from RECORDHISTORY where NUMBER = :NUMBER"));
    query.setInt(QStringLiteral("NUMBER"), number);
    query.execute();
}

void removeRecordVersions(VaultQuery& query, const QString& identity)
{
    runWithIdentity(query, QStringLiteral("delete from RECORDHISTORY where IDENTITY = :IDENTITY"), identity);
}

void trimRecordHistory(VaultQuery& query, const QString& identity, int depth)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("delete from RECORDHISTORY where IDENTITY = :IDENTITY and NUMBER not in "
                                "(select NUMBER from RECORDHISTORY where IDENTITY = :IDENTITY "
                                "order by CHANGED desc, NUMBER desc limit :DEPTH)"));
    query.setText(QStringLiteral("IDENTITY"), identity);
    // SQLite treats a negative limit as no limit, which would keep everything; qMax makes it 0,
    // which deletes the identity's whole history. With depth 2 and versions 1, 2 and 3 changed at
    // 100, 200 and 200, versions 3 and 2 stay and 1 goes.
    query.setInt(QStringLiteral("DEPTH"), qMax(depth, 0));
    query.execute();
}

// Joins each removal mark to the newest version of its identity, picked by the inner select. A
// mark with no version left matches nothing and is not listed. The latest removals come first.
std::vector<RemovedRecord> removedRecords(VaultQuery& query)
{
    const StatementCloser closer(query);
    query.close();
    // A mark whose identity is a record again (brought back by a merge) is no removed record.
    query.setSql(QStringLiteral("select R.REMOVED as REMOVED, H.NUMBER as NUMBER, H.IDENTITY as IDENTITY, "
                                "H.KIND as KIND, H.CHANGED as CHANGED, H.REPLACED as REPLACED, H.VERSION as VERSION "
                                "from RECORDREMOVAL R join RECORDHISTORY H on H.NUMBER = "
                                "(select NUMBER from RECORDHISTORY where IDENTITY = R.IDENTITY "
                                "order by CHANGED desc, NUMBER desc limit 1) "
                                "where not exists (select 1 from RECORDIDENTITY I where I.IDENTITY = R.IDENTITY) "
                                "order by R.REMOVED desc, H.NUMBER desc"));
    query.open();
    std::vector<RemovedRecord> removed;
    for (; !query.eof(); query.next()) {
        // Column 0 holds REMOVED, so the six version columns start at 1.
        RecordVersion last = readVersion(query, 1);
        // Braced initialisers are evaluated left to right, so identity and kind are copied out of
        // `last` before it is moved. Putting the move first could leave them empty.
        removed.push_back({last.identity, last.kind, query.fieldIntAt(0), std::move(last)});
    }
    return removed;
}

// Deletes the versions of records removed strictly before `time`; one removed exactly then is
// kept. An identity that is a record again keeps its history despite an old mark. The marks
// themselves stay in RECORDREMOVAL, but removedRecords no longer lists them once their versions
// are gone.
void forgetRemovedBefore(VaultQuery& query, qint64 time)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("delete from RECORDHISTORY where IDENTITY in "
                                "(select IDENTITY from RECORDREMOVAL where REMOVED < :TIME) "
                                "and IDENTITY not in (select IDENTITY from RECORDIDENTITY)"));
    query.setInt(QStringLiteral("TIME"), time);
    query.execute();
}
