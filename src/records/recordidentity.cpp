/*
 * Ties a record's kind word and row ID to a lasting identity in RECORDIDENTITY, and keeps marks of
 * deleted records in RECORDREMOVAL. When a vault opens, giveRecordsIdentities compares both sides
 * cheaply and repairs what differs; after that, the write functions adjust one record at a time
 * and rely on their caller's transaction. The lookups answer for a save, a merge or an import. All
 * of them work through the VaultQuery they are given and close it before setting new SQL, so a
 * result the caller still has open on it is lost by the call.
 */
#include "records/recordidentity.h"

#include "records/recordkinds.h"
#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QDateTime>

#include <sodium.h>

#include <algorithm>
#include <array>

namespace {

// Sets the length for random identities, derived ones and the check in isRecordIdentity alike: 16
// bytes make 32 digits. With another value, identities already stored would no longer pass that
// check.
constexpr std::size_t IdentityBytes = 16;

const QString InsertIdentity = QStringLiteral("insert into RECORDIDENTITY (KIND, RID, IDENTITY, CREATED, CHANGED) "
                                              "values (:KIND, :RID, :IDENTITY, :CREATED, :CHANGED)");

// toHex writes two lowercase digits a byte, the one spelling isRecordIdentity accepts: the bytes
// 10 and 255 become "0aff".
QString hexText(const unsigned char* bytes, std::size_t size)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)).toHex());
}

// A plain insert, without the "or ignore" of the removal marks: a row that breaks a constraint of
// the table is an error here and is not passed over.
void insertIdentity(VaultQuery& query, const QString& word, qint64 id, const QString& identity, qint64 created,
                    qint64 changed)
{
    query.close();
    query.setSql(InsertIdentity);
    query.setText(QStringLiteral("KIND"), word);
    query.setInt(QStringLiteral("RID"), id);
    query.setText(QStringLiteral("IDENTITY"), identity);
    query.setInt(QStringLiteral("CREATED"), created);
    query.setInt(QStringLiteral("CHANGED"), changed);
    query.execute();
    query.close();
}

// A `removed` of 0 stands for an unknown time. An import brings a record back when its changed
// time is later than the mark's, so a mark at 0 gives way to a record changed at 1 or later.
void insertRemovalMark(VaultQuery& query, const QString& identity, const QString& word, qint64 removed)
{
    query.close();
    // A mark already there for the identity is the earlier removal; it stays.
    query.setSql(QStringLiteral("insert or ignore into RECORDREMOVAL (IDENTITY, KIND, REMOVED) "
                                "values (:IDENTITY, :KIND, :REMOVED)"));
    query.setText(QStringLiteral("IDENTITY"), identity);
    query.setText(QStringLiteral("KIND"), word);
    query.setInt(QStringLiteral("REMOVED"), removed);
    query.execute();
    query.close();
}

// "RID = T.ID" for the kind's table T: the record behind an identity row. The table's name is the kind's
// own, never input.
QString recordOfIdentity(const QString& table)
{
    // The condition compares IDs alone, so the statement around it must also restrict KIND:
    // without that, ID 5 of another kind would be looked for in this kind's table. The single arg
    // call fills both places of %1.
    return QStringLiteral("exists (select 1 from %1 where %1.ID = RECORDIDENTITY.RID)").arg(table);
}

// The mirror of recordOfIdentity, for a statement that reads the kind's table. `kindParameter` is
// the parameter's name without its colon, and the caller has to bind the kind's word to it.
QString identityOfRecord(const QString& table, const QString& kindParameter)
{
    return QStringLiteral("exists (select 1 from RECORDIDENTITY where KIND = :%2 and RID = %1.ID)")
        .arg(table, kindParameter);
}

// How many kinds have records and identities out of step: one query. A kind's records and its identities are
// in step when they have the same number of IDs, the same largest and the same sum. IDs are never used twice,
// so a record added behind the program's back has an ID larger than any identity's, and one deleted lowers the
// number; an ID chosen by hand would have to undo both exactly to go unnoticed. The ID indexes of the kinds'
// tables keep it to reading two small indexes.
qint64 kindsOutOfStep(VaultQuery& query)
{
    QStringList differences;
    const std::vector<RecordKind>& kinds = recordKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Each comparison gives 0 or 1. Records with the IDs 1, 2 and 4 make the text "3:4:7.0";
        // identities for 1 and 2 alone make "2:2:3.0", so the kind counts as 1. An empty table has
        // no largest ID, which ifnull turns into 0, and total, unlike sum, gives 0.0 there and
        // cannot overflow an integer.
        differences << QStringLiteral("((select count(*) || ':' || ifnull(max(ID), 0) || ':' || total(ID) from %1) <> "
                                      "(select count(*) || ':' || ifnull(max(RID), 0) || ':' || total(RID) "
                                      "from RECORDIDENTITY where KIND = :K%2))")
                           .arg(recordKindInfo(kinds[i]).table)
                           .arg(i);
    }
    const StatementCloser closer(query);
    query.close();
    // Adding the comparisons up gives the number of kinds that differ. The kinds share one
    // statement, so each word needs a parameter of its own: K0, K1 and so on, by its place in
    // recordKinds().
    query.setSql(QStringLiteral("select ") + differences.join(QStringLiteral(" + ")) + QStringLiteral(" as N"));
    for (std::size_t i = 0; i < kinds.size(); ++i)
        query.setText(QStringLiteral("K%1").arg(i), recordKindInfo(kinds[i]).word);
    query.open();
    return query.fieldInt(QStringLiteral("N"));
}

// The IDs are gathered before anything is written, because giveRecordsIdentities inserts through
// this same query while it goes over them.
std::vector<qint64> idsWithoutIdentity(VaultQuery& query, const RecordKindInfo& info)
{
    std::vector<qint64> ids;
    query.close();
    query.setSql(QStringLiteral("select ID from %1 where not %2 order by ID")
                     .arg(info.table, identityOfRecord(info.table, QStringLiteral("KIND"))));
    query.setText(QStringLiteral("KIND"), info.word);
    query.open();
    for (; !query.eof(); query.next())
        ids.push_back(query.fieldInt(QStringLiteral("ID")));
    query.close();
    return ids;
}

// Gives the identities themselves and not their IDs, since the removal marks need them and the
// rows that hold them are deleted right afterwards.
QStringList identitiesWithoutRecord(VaultQuery& query, const RecordKindInfo& info)
{
    QStringList identities;
    query.close();
    query.setSql(QStringLiteral("select IDENTITY from RECORDIDENTITY where KIND = :KIND and not %1 order by RID")
                     .arg(recordOfIdentity(info.table)));
    query.setText(QStringLiteral("KIND"), info.word);
    query.open();
    for (; !query.eof(); query.next())
        identities << query.fieldText(QStringLiteral("IDENTITY"));
    query.close();
    return identities;
}

} // namespace

qint64 systemTimeMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString newRecordIdentity()
{
    std::array<unsigned char, IdentityBytes> bytes{};
    // libsodium's generator draws from the system's secure random source. No lookup for a
    // duplicate follows: among 128-bit random values a collision is too unlikely to matter.
    randombytes_buf(bytes.data(), bytes.size());
    return hexText(bytes.data(), bytes.size());
}

QString derivedRecordIdentity(const QByteArray& salt, const QString& word, qint64 id)
{
    // The zero byte keeps the word and the number apart: without it, a word "a" with ID 12 and a
    // word "a1" with ID 2 would hash the same bytes.
    const QByteArray input = word.toUtf8() + '\0' + QByteArray::number(id);
    std::array<unsigned char, crypto_generichash_BYTES> hash{};
    // The full 32-byte hash is made and then cut to 16. Asking BLAKE2b for 16 bytes directly would
    // give other values, because the output length goes into the hash. Any change to the input,
    // key or length would give the same old record different identities on different copies.
    crypto_generichash(
        hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(input.constData()), std::size_t(input.size()),
        salt.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(salt.constData()), std::size_t(salt.size()));
    return hexText(hash.data(), IdentityBytes);
}

bool isRecordIdentity(const QString& text)
{
    if (text.size() != qsizetype(IdentityBytes * 2))
        return false;
    // Capitals are refused because the SQL lookups compare the text as it stands, so one identity
    // must have one spelling. The explicit ranges also keep out digits of other scripts, which
    // QChar::isDigit would accept.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

std::optional<RecordIdentity> recordIdentity(VaultQuery& query, const QString& word, qint64 id)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(
        QStringLiteral("select IDENTITY, CREATED, CHANGED from RECORDIDENTITY where KIND = :KIND and RID = :RID"));
    query.setText(QStringLiteral("KIND"), word);
    query.setInt(QStringLiteral("RID"), id);
    query.open();
    if (query.eof())
        return std::nullopt;
    return RecordIdentity{query.fieldText(QStringLiteral("IDENTITY")), query.fieldInt(QStringLiteral("CREATED")),
                          query.fieldInt(QStringLiteral("CHANGED"))};
}

std::vector<RemovalMark> removalMarks(VaultQuery& query)
{
    const StatementCloser closer(query);
    std::vector<RemovalMark> marks;
    query.close();
    // Marks of unknown time share the time 0, so the row ID settles their order and repeated reads
    // list them alike.
    query.setSql(QStringLiteral("select IDENTITY, KIND, REMOVED from RECORDREMOVAL order by REMOVED, rowid"));
    query.open();
    for (; !query.eof(); query.next())
        marks.push_back({query.fieldText(QStringLiteral("IDENTITY")), query.fieldText(QStringLiteral("KIND")),
                         query.fieldInt(QStringLiteral("REMOVED"))});
    return marks;
}

// Reads a whole kind with one statement, sparing a caller that goes over many records a lookup for
// each. An ID absent from the result has no identity row.
QHash<qint64, RecordIdentity> recordIdentities(VaultQuery& query, const QString& word)
{
    const StatementCloser closer(query);
    QHash<qint64, RecordIdentity> identities;
    query.close();
    query.setSql(QStringLiteral("select RID, IDENTITY, CREATED, CHANGED from RECORDIDENTITY where KIND = :KIND"));
    query.setText(QStringLiteral("KIND"), word);
    query.open();
    for (; !query.eof(); query.next()) {
        identities.insert(query.fieldInt(QStringLiteral("RID")),
                          RecordIdentity{query.fieldText(QStringLiteral("IDENTITY")),
                                         query.fieldInt(QStringLiteral("CREATED")),
                                         query.fieldInt(QStringLiteral("CHANGED"))});
    }
    return identities;
}

// The search is not limited to a kind, and the word found is part of the answer: RecordImport::add
// needs it to notice an identity that already belongs to a record of another kind.
std::optional<IdentifiedRecord> recordWithIdentity(VaultQuery& query, const QString& identity)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select KIND, RID, CREATED, CHANGED from RECORDIDENTITY where IDENTITY = :IDENTITY"));
    query.setText(QStringLiteral("IDENTITY"), identity);
    query.open();
    if (query.eof())
        return std::nullopt;
    return IdentifiedRecord{
        query.fieldText(QStringLiteral("KIND")), query.fieldInt(QStringLiteral("RID")),
        RecordIdentity{identity, query.fieldInt(QStringLiteral("CREATED")), query.fieldInt(QStringLiteral("CHANGED"))}};
}

// A time of 0 is a real answer, a removal at an unknown time. Callers must test whether there is a
// value, not whether it is zero.
std::optional<qint64> removalTime(VaultQuery& query, const QString& identity)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select REMOVED from RECORDREMOVAL where IDENTITY = :IDENTITY"));
    query.setText(QStringLiteral("IDENTITY"), identity);
    query.open();
    if (query.eof())
        return std::nullopt;
    return query.fieldInt(QStringLiteral("REMOVED"));
}

// The mark goes before the identity is written, so that within the caller's transaction an
// identity does not end up both present and removed. The times are stored as given; the clock is
// not asked.
void writeGivenRecordIdentity(VaultQuery& query, const QString& word, qint64 id, const RecordIdentity& identity)
{
    query.close();
    query.setSql(QStringLiteral("delete from RECORDREMOVAL where IDENTITY = :IDENTITY"));
    query.setText(QStringLiteral("IDENTITY"), identity.identity);
    query.execute();
    query.close();
    insertIdentity(query, word, id, identity.identity, identity.created, identity.changed);
}

// Without an identity row this changes nothing, where writeRecordChanged would insert one. An
// import calls it after the edit, so that the file's time is the one that stays.
void writeRecordChangedTime(VaultQuery& query, const QString& word, qint64 id, qint64 changed)
{
    query.close();
    query.setSql(QStringLiteral("update RECORDIDENTITY set CHANGED = :CHANGED where KIND = :KIND and RID = :RID"));
    query.setInt(QStringLiteral("CHANGED"), changed);
    query.setText(QStringLiteral("KIND"), word);
    query.setInt(QStringLiteral("RID"), id);
    query.execute();
    query.close();
}

void writeNewRecordIdentity(VaultQuery& query, const QString& word, qint64 id, qint64 now)
{
    insertIdentity(query, word, id, newRecordIdentity(), now, now);
}

void writeRecordChanged(VaultQuery& query, const QByteArray& salt, const QString& word, qint64 id, qint64 now)
{
    query.close();
    query.setSql(QStringLiteral("update RECORDIDENTITY set CHANGED = :CHANGED where KIND = :KIND and RID = :RID"));
    query.setInt(QStringLiteral("CHANGED"), now);
    query.setText(QStringLiteral("KIND"), word);
    query.setInt(QStringLiteral("RID"), id);
    query.execute();
    // Read before the query is closed, while the count still belongs to the update. SQLite counts
    // a matched row even when its value stays the same, so 0 means there was no identity row.
    const bool had = query.rowsAffected() > 0;
    query.close();
    // Written behind the program's back since the vault was opened: it gets the identity the next open
    // would have given it, on this copy as on any other.
    if (!had)
        insertIdentity(query, word, id, derivedRecordIdentity(salt, word, id), 0, now);
}

// Four cases: with an identity and a record, the mark is timed `now`; with an identity alone, it
// is timed 0; with a record alone, the mark bears the derived identity, the one other copies of
// the file work out for that record; with neither, nothing is written. The identity is read first
// because its row is deleted here.
void writeRecordRemoved(VaultQuery& query, const QByteArray& salt, const QString& word, qint64 id, qint64 now,
                        bool existed)
{
    const std::optional<RecordIdentity> identity = recordIdentity(query, word, id);
    if (identity) {
        // A record already deleted behind the program's back was deleted at a time nobody knows.
        insertRemovalMark(query, identity->identity, word, existed ? now : 0);
        query.close();
        query.setSql(QStringLiteral("delete from RECORDIDENTITY where KIND = :KIND and RID = :RID"));
        query.setText(QStringLiteral("KIND"), word);
        query.setInt(QStringLiteral("RID"), id);
        query.execute();
        query.close();
    } else if (existed) {
        insertRemovalMark(query, derivedRecordIdentity(salt, word, id), word, now);
    }
}

void giveRecordsIdentities(VaultConnection& db, VaultQuery& query)
{
    // Checked before a transaction is begun, so opening a vault that is in step writes nothing.
    if (kindsOutOfStep(query) == 0)
        return;
    const QByteArray salt = vaultSalt(db);
    const StatementCloser closer(query);
    query.close();
    VaultTransaction transaction(db);
    for (const RecordKind kind : recordKinds()) {
        // Every kind is gone over, even when one alone differs; a kind in step gives two empty
        // lists and costs two reads.
        const RecordKindInfo& info = recordKindInfo(kind);
        for (const qint64 id : idsWithoutIdentity(query, info))
            insertIdentity(query, info.word, id, derivedRecordIdentity(salt, info.word, id), 0, 0);
        // Nobody timed these deletions: a mark at the beginning of time loses to any change made elsewhere.
        const QStringList gone = identitiesWithoutRecord(query, info);
        for (const QString& identity : gone)
            insertRemovalMark(query, identity, info.word, 0);
        // The delete repeats the condition that listed `gone`. The identities inserted above have
        // their records, so it takes the very rows that were just marked.
        if (!gone.isEmpty()) {
            query.close();
            query.setSql(QStringLiteral("delete from RECORDIDENTITY where KIND = :KIND and not %1")
                             .arg(recordOfIdentity(info.table)));
            query.setText(QStringLiteral("KIND"), info.word);
            query.execute();
            query.close();
        }
    }
    // An exception before this point leaves the work uncommitted, so no identity is deleted
    // without its mark being kept.
    transaction.commit();
}

QByteArray vaultSalt(const VaultConnection& db)
{
    const QString path = db.databasePath();
    return path.isEmpty() ? QByteArray() : VaultKey::salt(path);
}

// Has to run before a vault is opened for that open to include the step.
void installRecordIdentities()
{
    setVaultOpenStep(&giveRecordsIdentities);
}
