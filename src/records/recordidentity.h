#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class VaultConnection;
class VaultQuery;

// Every record has an identity that stays with it on every copy of the vault, whatever its ID there, and the
// times it was created and last changed; a deleted record leaves a removal mark. The record store writes them
// beside its own statements, in the same transaction. A computer's addresses and accounts have none of their
// own: they are replaced whole with every save of their computer, so they travel with it, and a change of
// them is a change of the computer.
//
// An identity is 128 bits, written as 32 lowercase hexadecimal digits. A record saved by this program gets
// a random one. A record that has none (written by an older version or by another SQLite program) gets one
// when the vault is next opened, derived from the vault file's salt, its kind's word and its ID (keyed
// BLAKE2b), so that every copy of the same file gives it the same identity; its times are then 0, "changed
// at the beginning of time", so that any timed change wins over it.

// Milliseconds since 1970 (UTC): the record store's clock, which a test can replace.
using RecordClock = std::function<qint64()>;
qint64 systemTimeMs();

struct RecordIdentity
{
    QString identity;
    qint64 created = 0;
    qint64 changed = 0;
};

struct RemovalMark
{
    QString identity;
    QString kind; // the kind's word
    qint64 removed = 0;
};

// A new random identity.
QString newRecordIdentity();

// Whether `text` is an identity: exactly 32 lowercase hexadecimal digits. Text from a file is taken as an identity
// only when it is one.
bool isRecordIdentity(const QString& text);

// The identity the record of kind `word` and `id` gets when it has none: the first 16 bytes of BLAKE2b-256
// keyed with `salt` over the word in UTF-8, a zero byte and the ID in decimal digits. A file without a salt
// (a plain SQLite file, which the program encrypts before it keeps anything in it) hashes without a key.
QString derivedRecordIdentity(const QByteArray& salt, const QString& word, qint64 id);

// The record's identity and times, if it has them.
std::optional<RecordIdentity> recordIdentity(VaultQuery& query, const QString& word, qint64 id);

// Every removal mark, oldest first.
std::vector<RemovalMark> removalMarks(VaultQuery& query);

// The identities and times of the records of kind `word`, by ID.
QHash<qint64, RecordIdentity> recordIdentities(VaultQuery& query, const QString& word);

// The record that has the identity, if any: its kind's word and its ID, with its times.
struct IdentifiedRecord
{
    QString word;
    qint64 id = 0;
    RecordIdentity identity;
};
std::optional<IdentifiedRecord> recordWithIdentity(VaultQuery& query, const QString& identity);

// When the record with the identity was removed here, if it was.
std::optional<qint64> removalTime(VaultQuery& query, const QString& identity);

// The writes the record store makes beside its own, in its transaction, at the time `now`:
// A new record (added, copied or imported): a new identity, created and changed now.
void writeNewRecordIdentity(VaultQuery& query, const QString& word, qint64 id, qint64 now);
// A record inserted with the identity and times it has elsewhere (an import of a file that carries them): a
// removal mark of the identity goes, since the record is back.
void writeGivenRecordIdentity(VaultQuery& query, const QString& word, qint64 id, const RecordIdentity& identity);
// The changed time of a record that was just saved, set to that of the version it was saved from.
void writeRecordChangedTime(VaultQuery& query, const QString& word, qint64 id, qint64 changed);
// An edited record: its changed time moves to now; one that had no identity yet gets the one derived from
// `salt`, created at the beginning of time.
void writeRecordChanged(VaultQuery& query, const QByteArray& salt, const QString& word, qint64 id, qint64 now);
// A deleted record (`existed`: it was in the vault): its identity gives way to a removal mark timed now (at the
// beginning of time when another program had deleted it already).
void writeRecordRemoved(VaultQuery& query, const QByteArray& salt, const QString& word, qint64 id, qint64 now,
                        bool existed);

// The step every open of a vault runs: gives each record without an identity the derived one, and turns
// every identity whose record is gone (deleted by another program) into a removal mark at the beginning of
// time, in one transaction. A vault where nothing is to do costs one query.
void giveRecordsIdentities(VaultConnection& db, VaultQuery& query);

// The salt of the vault file `db` is open on (empty for a plain file or none).
QByteArray vaultSalt(const VaultConnection& db);

// Makes the step above part of every vault open (setVaultOpenStep); done by the record store.
void installRecordIdentities();
