#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class VaultQuery;

struct Record;

// The one-time code keys of web records, one key URI per record in a table of their own (ONETIMECODE),
// kept as given. The web record's delete removes its key in the same transaction (the kind's delete
// statements). Every use closes the shared statement when it is done, on every path.
class OneTimeCodeStore
{
public:
    explicit OneTimeCodeStore(VaultQuery& query) : m_query(query) {}

    // The web record's key URI, or empty when it has none.
    QString uri(qint64 webId);
    // Gives the web record the key URI; a blank one removes its key. Runs no transaction of its own.
    void setUri(qint64 webId, const QString& uri);
    // The web records that have a key, read in one statement for a whole list.
    QSet<qint64> webIdsWithCode();
    // Every web record's key URI by its ID, for an export.
    QHash<qint64, QString> allUris();

private:
    VaultQuery& m_query;
};

// Readies an imported web record's one-time code key for the vault: written as the vault keeps it
// (oneTimeCodeUri, named after the record). A text that is no key the vault can use, a Steam code say, is
// not taken: it goes into the notes as the line "TOTP: ..." imports wrote before, and the answer is a line
// that tells the user so. Empty otherwise.
QString prepareImportedOneTimeCode(Record& record);
