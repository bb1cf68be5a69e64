#include "records/vaultmerge.h"

#include "browser/browserconnections.h"
#include "common/apperror.h"
#include "common/atomicfile.h"
#include "records/editrules.h"
#include "records/onetimecodestore.h"
#include "records/recordhistory.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "records/rowvalues.h"
#include "vault/vaultbackup.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"
#include "vault/vaultrestore.h"

#include <sodium.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace {

constexpr int PasswordTries = 3;

// Key material, overwritten when it goes.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

// One record as a side of the merge holds it.
struct Entry
{
    RecordKind kind;
    qint64 id = 0;
    qint64 created = 0;
    qint64 changed = 0;
    Record record;
};

struct Side
{
    QHash<QString, Entry> records; // by identity
    QHash<QString, RemovalMark> marks;
    std::vector<RecordVersion> history;
};

// The file's bytes, read once. A sync tool may still be writing a conflict copy: a file whose size or time
// moves while it is read is refused rather than merged half.
QByteArray readOtherFile(const QString& path)
{
    const QFileInfo before(path);
    if (before.isSymLink())
        throw AppError(QStringLiteral("it is a symbolic link; choose the file it points to"));
    if (!before.exists())
        throw AppError(QStringLiteral("there is no such file"));
    if (before.isDir())
        throw AppError(QStringLiteral("it is a folder, not a vault file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(file.errorString());
    // No more than the size seen first, and one byte to tell a file that grew: a file that never stops growing
    // must not keep the merge reading.
    const QByteArray content = file.read(before.size() + 1);
    if (file.error() != QFileDevice::NoError)
        throw AppError(file.errorString());
    const QFileInfo after(path);
    if (content.size() != before.size() || after.size() != before.size() ||
        after.lastModified() != before.lastModified())
        throw AppError(QStringLiteral("it changed while it was read (a sync tool may still be writing it); try again "
                                      "when it is complete"));
    return content;
}

// Every record of every kind with its rows, one-time code and identity, and every removal mark, read with a
// few statements per kind. The kinds' tables are the program's own, never the file's.
Side readSide(VaultConnection& db, VaultQuery& query)
{
    Side side;
    const StatementCloser closer(query);
    const QByteArray salt = vaultSalt(db);
    for (const RecordKind kind : recordKinds()) {
        const RecordKindInfo& info = recordKindInfo(kind);
        const QStringList columns = info.columnNames();
        const QStringList numbers = info.numberColumns();
        QHash<qint64, Record> byId;
        query.close();
        query.setSql(QStringLiteral("select * from ") + info.table);
        query.open();
        const int idColumn = query.fieldIndex(QStringLiteral("ID"));
        RowValues values(columns, numbers);
        for (; !query.eof(); query.next()) {
            Record& record = byId[query.fieldIntAt(idColumn)];
            record.kind = info.word;
            record.values = values.read(query);
        }
        query.close();
        for (std::size_t i = 0; i < info.children.size() && i < 2; ++i) {
            const ChildTable& child = info.children[i];
            query.setSql(QStringLiteral("select * from ") + child.table + QStringLiteral(" order by RID, ID"));
            query.open();
            const int ridColumn = query.fieldIndex(QStringLiteral("RID"));
            RowValues rowValues(child.columns);
            for (; !query.eof(); query.next()) {
                const auto found = byId.find(query.fieldIntAt(ridColumn));
                if (found != byId.end())
                    (i == 0 ? found->addresses : found->accounts).append(rowValues.read(query));
            }
            query.close();
        }
        if (info.oneTimeCodes) {
            const QHash<qint64, QString> codes = OneTimeCodeStore(query).allUris();
            for (auto code = codes.begin(); code != codes.end(); ++code) {
                const auto found = byId.find(code.key());
                if (found != byId.end())
                    found->oneTimeCode = code.value();
            }
        }
        query.close();
        query.setSql(QStringLiteral("select RID, IDENTITY, CREATED, CHANGED from RECORDIDENTITY where KIND = :KIND"));
        query.setText(QStringLiteral("KIND"), info.word);
        query.open();
        for (; !query.eof(); query.next()) {
            const qint64 id = query.fieldIntAt(0);
            const auto found = byId.find(id);
            if (found == byId.end())
                continue;
            side.records.insert(query.fieldTextAt(1),
                                Entry{kind, id, query.fieldIntAt(2), query.fieldIntAt(3), std::move(*found)});
            byId.erase(found);
        }
        query.close();
        // Written behind the program's back since the open step ran: the identity that step would give.
        for (auto rest = byId.begin(); rest != byId.end(); ++rest)
            side.records.insert(derivedRecordIdentity(salt, info.word, rest.key()),
                                Entry{kind, rest.key(), 0, 0, std::move(rest.value())});
    }
    for (RemovalMark& mark : removalMarks(query))
        side.marks.insert(mark.identity, std::move(mark));
    return side;
}

// The other side's versions, read apart: this vault's own are never needed whole.
std::vector<RecordVersion> readHistory(VaultQuery& query)
{
    return allRecordVersions(query);
}

bool sameContent(const Record& a, const Record& b)
{
    return a.values == b.values && a.addresses == b.addresses && a.accounts == b.accounts &&
           a.oneTimeCode == b.oneTimeCode;
}

QJsonArray rowsJson(const QList<QVariantMap>& rows)
{
    QJsonArray array;
    for (const QVariantMap& row : rows)
        array.append(QJsonObject::fromVariantMap(row));
    return array;
}

// The record's contents as one text, the same on every computer: it settles two changes made at the same moment.
QByteArray contentKey(const Record& record)
{
    QJsonObject object;
    object.insert(QStringLiteral("values"), QJsonObject::fromVariantMap(record.values));
    object.insert(QStringLiteral("addresses"), rowsJson(record.addresses));
    object.insert(QStringLiteral("accounts"), rowsJson(record.accounts));
    object.insert(QStringLiteral("code"), record.oneTimeCode);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Whether `other` is the version to keep current over `here`: the later change, or at the same moment the
// greater content.
bool otherWins(const Entry& other, const Entry& here)
{
    if (other.changed != here.changed)
        return other.changed > here.changed;
    return contentKey(other.record) > contentKey(here.record);
}

// The store's clock, set to the moment a change being merged was made, so that what the store writes beside
// the change (its changed time, a removal mark, the replaced version's time) carries that moment.
class ClockAt
{
public:
    explicit ClockAt(RecordStore& store) : m_store(store), m_saved(store.clock())
    {
        m_store.setClock([this] { return m_at; });
    }
    ~ClockAt() { m_store.setClock(m_saved); }
    qint64 realNow() const { return m_saved(); }
    ClockAt(const ClockAt&) = delete;
    ClockAt& operator=(const ClockAt&) = delete;
    void set(qint64 at) { m_at = at; }

private:
    RecordStore& m_store;
    RecordClock m_saved;
    qint64 m_at = 0;
};

class Merger
{
public:
    Merger(RecordStore& store, Side here, Side other)
        : m_store(store), m_query(store.query()), m_here(std::move(here)), m_other(std::move(other)), m_clock(store)
    {
    }

    void run()
    {
        for (const RecordVersion& version : allRecordVersions(m_query))
            m_kept[version.identity].push_back(version.changed);
        QStringList identities = m_other.records.keys();
        std::sort(identities.begin(), identities.end());
        for (const QString& identity : identities)
            mergeOtherRecord(identity, m_other.records.value(identity));
        QStringList ours = m_here.records.keys();
        std::sort(ours.begin(), ours.end());
        for (const QString& identity : ours) {
            if (!m_other.records.contains(identity))
                removeIfRemovedThere(identity);
        }
        for (const RemovalMark& mark : std::as_const(m_other.marks)) {
            if (!m_current.contains(mark.identity) && !m_here.records.contains(mark.identity))
                writeMark(mark.identity, mark.kind, mark.removed);
        }
        // Last, so that a version the merge itself kept above is not counted twice.
        for (const RecordVersion& version : m_other.history)
            keep(version.identity, version.kind, version.changed, version.replaced, version.record);
        for (const QString& identity : std::as_const(m_trim))
            trimRecordHistory(m_query, identity, depth());
        if (m_wrote)
            forgetRemovedBefore(m_query, m_clock.realNow() - daysInMs(m_store.removedDays()));
    }

    const VaultMergeCounts& counts() const { return m_counts; }
    bool wrote() const { return m_wrote; }
    void noteWrite(bool wrote) { m_wrote = m_wrote || wrote; }

private:
    void mergeOtherRecord(const QString& identity, const Entry& theirs)
    {
        const auto ours = m_here.records.constFind(identity);
        if (ours != m_here.records.constEnd()) {
            if (sameContent(ours->record, theirs.record)) {
                if (theirs.changed > ours->changed)
                    setTimes(ours->kind, ours->id, identity, ours->created, theirs.changed);
            } else if (otherWins(theirs, *ours)) {
                m_clock.set(theirs.changed);
                m_store.store(ActionEdit, ours->id, theirs.record);
                m_kept[identity].push_back(ours->changed);
                ++m_counts.changed;
                m_wrote = true;
            } else {
                keepVersion(identity, theirs, ours->changed);
            }
            return;
        }
        const auto mark = m_here.marks.constFind(identity);
        if (mark != m_here.marks.constEnd() && mark->removed >= theirs.changed) {
            // A duplicate merged before under the other identity is here as it is there: nothing to keep.
            if (!heldUnderAnotherIdentity(theirs))
                keepVersion(identity, theirs, mark->removed);
            return;
        }
        add(identity, theirs);
    }

    void add(const QString& identity, const Entry& theirs)
    {
        const RecordKindInfo& info = recordKindInfo(theirs.kind);
        if (const qint64 duplicate = duplicateHere(info, theirs.record); duplicate >= 0) {
            mergeDuplicate(identity, theirs, duplicate);
            return;
        }
        m_clock.set(theirs.changed);
        const qint64 id = m_store.insert(theirs.record);
        setTimes(theirs.kind, id, identity, theirs.created, theirs.changed);
        deleteMark(identity);
        m_current.insert(identity);
        ++m_counts.added;
        m_wrote = true;
    }

    // The same card, bank account or computer added on both computers under two identities: one record, the
    // later change current, under the lesser identity, the other identity marked removed, on either side.
    void mergeDuplicate(const QString& identity, const Entry& theirs, qint64 id)
    {
        QString ourIdentity;
        const Entry* ours = nullptr;
        for (auto entry = m_here.records.constBegin(); entry != m_here.records.constEnd(); ++entry) {
            if (entry->kind == theirs.kind && entry->id == id) {
                ourIdentity = entry.key();
                ours = &entry.value();
            }
        }
        if (!ours || m_other.records.contains(ourIdentity)) {
            // Another record of this vault holds its unique values: it stays, the other file's in the history.
            keepVersion(identity, theirs, theirs.changed);
            return;
        }
        const qint64 latest = std::max(theirs.changed, ours->changed);
        if (!sameContent(ours->record, theirs.record) && otherWins(theirs, *ours)) {
            m_clock.set(theirs.changed);
            m_store.store(ActionEdit, id, theirs.record);
            ++m_counts.changed;
        } else if (!sameContent(ours->record, theirs.record)) {
            keepVersion(ourIdentity, theirs, ours->changed);
        }
        const QString kept = std::min(identity, ourIdentity);
        const QString gone = std::max(identity, ourIdentity);
        setTimes(theirs.kind, id, kept, std::min(theirs.created, ours->created), latest);
        writeMark(gone, recordKindInfo(theirs.kind).word, latest);
        m_current.insert(kept);
        m_wrote = true;
    }

    // Whether a record here holds the same unique values and the same content as the other file's record.
    bool heldUnderAnotherIdentity(const Entry& theirs)
    {
        const qint64 id = duplicateHere(recordKindInfo(theirs.kind), theirs.record);
        if (id < 0)
            return false;
        for (const Entry& ours : std::as_const(m_here.records)) {
            if (ours.kind == theirs.kind && ours.id == id)
                return sameContent(ours.record, theirs.record);
        }
        return false;
    }

    void removeIfRemovedThere(const QString& identity)
    {
        const Entry& ours = m_here.records[identity];
        const auto mark = m_other.marks.constFind(identity);
        if (mark == m_other.marks.constEnd() || mark->removed < ours.changed || m_current.contains(identity))
            return;
        m_clock.set(mark->removed);
        m_store.remove(ours.kind, ours.id);
        m_kept[identity].push_back(ours.changed);
        ++m_counts.removed;
        m_wrote = true;
    }

    // The other file's version of a record goes into the history, unless it is there already.
    void keepVersion(const QString& identity, const Entry& theirs, qint64 replaced)
    {
        keep(identity, recordKindInfo(theirs.kind).word, theirs.changed, replaced, theirs.record);
    }

    // The merge keeps at least one earlier version even where the history is off: what it replaces is what
    // file sync would otherwise lose.
    int depth() const { return std::max(m_store.historyDepth(), 1); }

    // Keeps a version unless it is kept already, or the record has as many newer ones as the history holds: the
    // trim would drop it at once, and the next merge of the same file would keep it again.
    void keep(const QString& identity, const QString& word, qint64 changed, qint64 replaced, const Record& record)
    {
        std::vector<qint64>& times = m_kept[identity];
        if (std::count_if(times.begin(), times.end(), [changed](qint64 t) { return t > changed; }) >= depth())
            return;
        if (!keepRecordVersion(m_query, identity, word, changed, replaced, record))
            return;
        times.push_back(changed);
        m_trim.insert(identity);
        ++m_counts.keptInHistory;
        m_wrote = true;
    }

    qint64 duplicateHere(const RecordKindInfo& info, const Record& record)
    {
        if (info.duplicateColumns.isEmpty())
            return -1;
        QStringList conditions;
        for (const QString& column : info.duplicateColumns) {
            if (record.values.value(column).isNull())
                return -1; // NULLs never collide in a unique index
            conditions << QStringLiteral("%1 = :%1").arg(column);
        }
        const StatementCloser closer(m_query);
        m_query.close();
        // The table and columns are the kind's own, never the file's.
        m_query.setSql(
            QStringLiteral("select ID from %1 where %2").arg(info.table, conditions.join(QStringLiteral(" and "))));
        for (const QString& column : info.duplicateColumns)
            m_query.setText(column, record.values.value(column).toString());
        m_query.open();
        return m_query.eof() ? -1 : m_query.fieldInt(QStringLiteral("ID"));
    }

    void setTimes(RecordKind kind, qint64 id, const QString& identity, qint64 created, qint64 changed)
    {
        const StatementCloser closer(m_query);
        m_query.close();
        m_query.setSql(QStringLiteral("update RECORDIDENTITY set IDENTITY = :IDENTITY, CREATED = :CREATED, "
                                      "CHANGED = :CHANGED where KIND = :KIND and RID = :RID"));
        m_query.setText(QStringLiteral("IDENTITY"), identity);
        m_query.setInt(QStringLiteral("CREATED"), created);
        m_query.setInt(QStringLiteral("CHANGED"), changed);
        m_query.setText(QStringLiteral("KIND"), recordKindInfo(kind).word);
        m_query.setInt(QStringLiteral("RID"), id);
        m_query.execute();
        m_wrote = true;
    }

    void deleteMark(const QString& identity)
    {
        const StatementCloser closer(m_query);
        m_query.close();
        m_query.setSql(QStringLiteral("delete from RECORDREMOVAL where IDENTITY = :IDENTITY"));
        m_query.setText(QStringLiteral("IDENTITY"), identity);
        m_query.execute();
    }

    // A removal known on both sides keeps the later time.
    void writeMark(const QString& identity, const QString& word, qint64 removed)
    {
        const StatementCloser closer(m_query);
        m_query.close();
        m_query.setSql(
            QStringLiteral("insert or ignore into RECORDREMOVAL (IDENTITY, KIND, REMOVED) values (:IDENTITY, "
                           ":KIND, :REMOVED)"));
        m_query.setText(QStringLiteral("IDENTITY"), identity);
        m_query.setText(QStringLiteral("KIND"), word);
        m_query.setInt(QStringLiteral("REMOVED"), removed);
        m_query.execute();
        noteWrite(m_query.rowsAffected() > 0);
        m_query.close();
        m_query.setSql(QStringLiteral(
            "update RECORDREMOVAL set REMOVED = :REMOVED where IDENTITY = :IDENTITY and REMOVED < :REMOVED"));
        m_query.setText(QStringLiteral("IDENTITY"), identity);
        m_query.setInt(QStringLiteral("REMOVED"), removed);
        m_query.execute();
        noteWrite(m_query.rowsAffected() > 0);
    }

    RecordStore& m_store;
    VaultQuery& m_query;
    Side m_here;
    Side m_other;
    ClockAt m_clock;
    QSet<QString> m_current;                    // identities added or renamed by this merge
    QSet<QString> m_trim;                       // identities whose history grew
    QHash<QString, std::vector<qint64>> m_kept; // the changed times of the versions kept, by identity
    VaultMergeCounts m_counts;
    bool m_wrote = false;
};

// The other file, checked as a restore checks it, in a private copy under the key that opens it.
struct OtherCopy
{
    QTemporaryDir folder;
    QString path;
    QByteArray key;
    ~OtherCopy() { wipe(key); }
};

void openOther(OtherCopy& copy, const QString& path, const QByteArray& content, const VaultMergeSetup& setup,
               const QByteArray& currentKey)
{
    if (!copy.folder.isValid())
        throw AppError(QStringLiteral("cannot create a temporary folder: %1").arg(copy.folder.errorString()));
    ChosenFileKeys keys{setup.vaultKey, currentKey, std::nullopt};
    PreparedVault prepared;
    for (int tries = 0;; ++tries) {
        try {
            prepared = prepareRestoredVault(path, content, copy.folder.path(), keys);
            break;
        } catch (const FilePasswordNeeded&) {
            if (!setup.askPassword)
                throw AppError(QStringLiteral("it is protected by a master password of its own, or it was made "
                                              "under another vault key"));
        } catch (const AppError& e) {
            if (!keys.filePassword || e.message() != QLatin1String("Invalid password!"))
                throw;
            if (tries >= PasswordTries)
                throw AppError(QStringLiteral("the password given does not open it (or it was made under another "
                                              "vault key)"));
        }
        keys.filePassword = setup.askPassword();
        if (!keys.filePassword)
            throw AppError(QStringLiteral("it is protected by a master password of its own, or it was made under "
                                          "another vault key, and no password was given"));
    }
    copy.key = prepared.key;
    wipe(prepared.key);
    copy.path = QDir(copy.folder.path()).filePath(QStringLiteral("other.DB3"));
    writeNewFile(copy.path, prepared.content);
}

Side readOther(const OtherCopy& copy)
{
    VaultConnection db;
    VaultQuery query(db);
    db.setDatabase(copy.path, copy.key);
    giveRecordsIdentities(db, query);
    const StatementReuse reuse(query);
    Side side = readSide(db, query);
    side.history = readHistory(query);
    query.close();
    db.close();
    return side;
}

} // namespace

QString VaultMergeResult::report() const
{
    QStringList parts;
    if (counts.added > 0)
        parts << QStringLiteral("%1 added").arg(counts.added);
    if (counts.changed > 0)
        parts << QStringLiteral("%1 changed").arg(counts.changed);
    if (counts.removed > 0)
        parts << QStringLiteral("%1 removed").arg(counts.removed);
    if (counts.keptInHistory > 0)
        parts << (counts.keptInHistory == 1 ? QStringLiteral("1 change kept in history")
                                            : QStringLiteral("%1 changes kept in history").arg(counts.keptInHistory));
    return QStringLiteral("Merged %1: %2.")
        .arg(fileName, parts.isEmpty() ? QStringLiteral("nothing to merge") : parts.join(QStringLiteral(", ")));
}

VaultMergeResult mergeVaultFile(RecordStore& store, const QString& path, const VaultMergeSetup& setup)
{
    VaultMergeResult result;
    result.fileName = QFileInfo(path).fileName();
    VaultConnection& db = store.connection();
    VaultQuery& query = store.query();
    OtherCopy copy;
    Side other;
    try {
        const QByteArray content = readOtherFile(path);
        openOther(copy, path, content, setup, db.key());
        other = readOther(copy);
    } catch (const FilePasswordNeeded&) {
        throw; // the caller's own question, asked again with the password
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("Cannot merge %1: %2").arg(result.fileName, e.message()));
    }

    // Records another program wrote since the vault was opened get their identities before anything is compared.
    giveRecordsIdentities(db, query);
    if (!QDir().mkpath(setup.backupFolder))
        throw AppError(QStringLiteral("Cannot merge %1: the backup folder %2 cannot be made")
                           .arg(result.fileName, QDir::toNativeSeparators(setup.backupFolder)));
    result.backupPath = backupVaultUnderFreeName(db, setup.backupFolder, QDateTime::currentDateTime(),
                                                 backupCheckKey(db, setup.vaultKey));
    bool wrote = false;
    {
        VaultTransaction transaction(db);
        // The saves below run the same few statements for every record.
        const StatementReuse reuse(query);
        Merger merger(store, readSide(db, query), std::move(other));
        merger.run();
        {
            VaultConnection otherDb;
            VaultQuery otherQuery(otherDb);
            otherDb.setDatabase(copy.path, copy.key);
            merger.noteWrite(browser::BrowserConnections(db, query).mergeFrom(otherQuery));
        }
        result.counts = merger.counts();
        wrote = merger.wrote();
        if (wrote)
            transaction.commit();
    }
    if (!wrote) {
        // Nothing changed: the backup of a vault just as it was is no use.
        QFile::remove(result.backupPath);
        result.backupPath.clear();
    }
    return result;
}
