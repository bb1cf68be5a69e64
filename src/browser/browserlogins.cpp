#include "browser/browserlogins.h"

#include "vault/vaultquery.h"

#include <QHash>

#include <algorithm>

namespace browser {

std::vector<SiteCandidate> fittingLogins(VaultQuery& query, const SiteAddress& page)
{
    const StatementCloser closer(query);
    std::vector<SiteCandidate> candidates;
    query.close();
    query.setSql(QStringLiteral("select ID, NAME, URL from WEB"));
    query.open();
    const int idColumn = query.fieldIndex(QStringLiteral("ID"));
    const int nameColumn = query.fieldIndex(QStringLiteral("NAME"));
    const int urlColumn = query.fieldIndex(QStringLiteral("URL"));
    const QSet<QByteArray> hosts = fittingHosts(page);
    for (; !query.eof(); query.next()) {
        const QByteArrayView url = query.fieldUtf8At(urlColumn);
        if (url.isEmpty())
            continue;
        // Most records name another host, which their text shows without the URL parser.
        if (const std::optional<QByteArray> host = plainHost(url); host && !hosts.contains(*host))
            continue;
        const std::optional<SiteAddress> record = recordAddress(QString::fromUtf8(url));
        if (!record)
            continue;
        const SiteFit fit = siteFit(*record, page);
        if (fit == SiteFit::None)
            continue;
        candidates.push_back(
            {query.fieldIntAt(idColumn), query.fieldTextAt(nameColumn), fit, int(record->host.count(u'.')) + 1});
    }
    query.close();
    sortCandidates(candidates);
    return candidates;
}

bool isLoginOffered(VaultQuery& query, const SiteAddress& page, qint64 id)
{
    const std::vector<SiteCandidate> candidates = fittingLogins(query, page);
    return std::any_of(candidates.begin(), candidates.end(),
                       [id](const SiteCandidate& candidate) { return candidate.id == id; });
}

std::vector<BrowserLogin> matchingLogins(VaultQuery& query, const SiteAddress& page)
{
    // The addresses first: the secrets of the few that fit are read afterwards.
    const std::vector<SiteCandidate> candidates = fittingLogins(query, page);
    const StatementCloser closer(query);
    std::vector<BrowserLogin> logins;
    logins.reserve(candidates.size());
    for (const SiteCandidate& candidate : candidates) {
        query.close();
        query.setSql(QStringLiteral("select NAME, EMAIL, USER, PASS from WEB where ID = :ID"));
        query.setInt(QStringLiteral("ID"), candidate.id);
        query.open();
        if (query.eof())
            continue;
        const QString user = query.fieldText(QStringLiteral("USER"));
        logins.push_back({candidate.id, query.fieldText(QStringLiteral("NAME")),
                          user.isEmpty() ? query.fieldText(QStringLiteral("EMAIL")) : user,
                          query.fieldText(QStringLiteral("PASS"))});
    }
    query.close();
    return logins;
}

QString loginUuid(qint64 id)
{
    return QStringLiteral("%1").arg(quint64(id), 32, 16, QLatin1Char('0'));
}

qint64 loginIdFromUuid(const QString& uuid)
{
    if (uuid.size() != 32)
        return 0;
    bool ok = false;
    const qint64 id = uuid.right(16).toLongLong(&ok, 16);
    if (!ok || id <= 0 || uuid.left(16) != QString(16, QLatin1Char('0')))
        return 0;
    return id;
}

} // namespace browser
