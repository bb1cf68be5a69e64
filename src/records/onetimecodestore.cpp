/*
 * Reads and writes the key URIs in the ONETIMECODE table and readies imported keys for it. The
 * store's methods share one VaultQuery, so each closes it before setting new SQL and holds a
 * StatementCloser for the way out. setUri stores its text unchecked; prepareImportedOneTimeCode is
 * the step that puts an imported key into URI form.
 */
#include "records/onetimecodestore.h"

#include "common/apperror.h"
#include "common/record.h"
#include "common/textrules.h"
#include "records/onetimecode.h"
#include "vault/vaultquery.h"

QString OneTimeCodeStore::uri(qint64 webId)
{
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(QStringLiteral("select URI from ONETIMECODE where WEBID = :WEBID"));
    m_query.setInt(QStringLiteral("WEBID"), webId);
    m_query.open();
    // The result is built before the closer's destructor runs, so the field is read while the
    // statement is still open.
    return m_query.eof() ? QString() : m_query.fieldText(QStringLiteral("URI"));
}

void OneTimeCodeStore::setUri(qint64 webId, const QString& uri)
{
    const StatementCloser closer(m_query);
    m_query.close();
    if (isBlank(uri)) {
        m_query.setSql(QStringLiteral("delete from ONETIMECODE where WEBID = :WEBID"));
    } else {
        m_query.setSql(QStringLiteral("insert or replace into ONETIMECODE (WEBID, URI) values (:WEBID, :URI)"));
        // Only the insert has a :URI parameter, so it is bound in this branch; :WEBID occurs in
        // both statements and is bound below.
        m_query.setText(QStringLiteral("URI"), uri);
    }
    m_query.setInt(QStringLiteral("WEBID"), webId);
    m_query.execute();
}

QSet<qint64> OneTimeCodeStore::webIdsWithCode()
{
    const StatementCloser closer(m_query);
    QSet<qint64> ids;
    m_query.close();
    m_query.setSql(QStringLiteral("select WEBID from ONETIMECODE"));
    m_query.open();
    for (; !m_query.eof(); m_query.next())
        ids.insert(m_query.fieldIntAt(0));
    return ids;
}

QHash<qint64, QString> OneTimeCodeStore::allUris()
{
    const StatementCloser closer(m_query);
    QHash<qint64, QString> uris;
    m_query.close();
    m_query.setSql(QStringLiteral("select WEBID, URI from ONETIMECODE"));
    m_query.open();
    for (; !m_query.eof(); m_query.next())
        uris.insert(m_query.fieldIntAt(0), m_query.fieldTextAt(1));
    return uris;
}

QString prepareImportedOneTimeCode(Record& record)
{
    // Without this return, an empty text would fail as a key and leave a bare "TOTP: " line in the
    // notes.
    if (record.oneTimeCode.isEmpty())
        return {};
    const QString name = record.values.value(QStringLiteral("NAME")).toString();
    try {
        record.oneTimeCode = oneTimeCodeUri(record.oneTimeCode, name);
        return {};
    } catch (const AppError& e) {
        // The assignment above did not take place if oneTimeCodeUri threw, so record.oneTimeCode
        // still holds the imported text. It is appended on a line of its own after existing notes,
        // then cleared so that the unusable key is not stored as well.
        const QString key = QStringLiteral("COMMENT");
        const QString notes = record.values.value(key).toString();
        const QString line = QStringLiteral("TOTP: ") + record.oneTimeCode;
        record.values[key] = notes.isEmpty() ? line : notes + QLatin1Char('\n') + line;
        record.oneTimeCode.clear();
        return QStringLiteral("The one-time code of \"%1\" was kept in its notes: %2").arg(name, e.message());
    }
}
