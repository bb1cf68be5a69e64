/*
 * Finds the web records whose address fits a page, and turns record ids into the text form the
 * browser holds and back. The listing works in two passes over one shared query: the first reads
 * only ID, NAME and URL and picks candidates, by the host text alone where that is enough; the
 * second reads the secrets record by record, best match first. A fit found by host alone stays
 * provisional until fitsPage has parsed the whole URL. Since the statement is shared, each search
 * closes it before setting its own SQL.
 */
#include "browser/browserlogins.h"

#include "vault/vaultquery.h"

#include <QHash>

#include <algorithm>

namespace browser {

namespace {

// How a record's address fits the page, as far as its URL has been read.
struct AddressFit
{
    SiteFit fit;
    int hostLabels;
    // The host alone was looked at, which is all the order needs; the scheme and port are checked when the
    // record is taken, so that a page that thousands of records fit parses only the URLs it sends.
    bool schemeUnchecked;
};

// Nothing means the record cannot fit. `hosts` must be fittingHosts(page) and `pageHost` the
// page's host in Latin-1; callers compute both once, before their loop, rather than for each
// record.
std::optional<AddressFit> addressFit(QByteArrayView url, const SiteAddress& page, const QSet<QByteArray>& hosts,
                                     const QByteArray& pageHost)
{
    if (url.isEmpty())
        return std::nullopt;
    // Most records name another host, which their text shows without the URL parser.
    if (const std::optional<QByteArray> host = plainHost(url)) {
        if (!hosts.contains(*host))
            return std::nullopt;
        // Any host in the set other than the page's own is there as a parent of it.
        const SiteFit fit = *host == pageHost ? SiteFit::Exact : SiteFit::Parent;
        return AddressFit{fit, int(host->count('.')) + 1, true};
    }
    // The text did not show a plain host, so the URL is parsed in full; siteFit then settles the
    // fit here and nothing is left unchecked.
    const std::optional<SiteAddress> record = recordAddress(QString::fromUtf8(url));
    if (!record)
        return std::nullopt;
    const SiteFit fit = siteFit(*record, page);
    if (fit == SiteFit::None)
        return std::nullopt;
    return AddressFit{fit, int(record->host.count(u'.')) + 1, false};
}

// The full check that a provisional fit still owes. An address that cannot be parsed fits no page.
bool fitsPage(QByteArrayView url, const SiteAddress& page)
{
    const std::optional<SiteAddress> record = recordAddress(QString::fromUtf8(url));
    return record && siteFit(*record, page) != SiteFit::None;
}

struct Candidate
{
    SiteCandidate rank;
    bool schemeUnchecked;
};

void openAddresses(VaultQuery& query)
{
    query.close();
    query.setSql(QStringLiteral("select ID, NAME, URL from WEB"));
    query.open();
}

} // namespace

// The order of the tests matters for speed: the URL parser runs only for a record whose host
// already fits. The return from inside the loop leaves the statement to `closer`.
bool hasMatchingLogin(VaultQuery& query, const SiteAddress& page)
{
    const StatementCloser closer(query);
    openAddresses(query);
    const int urlColumn = query.fieldIndex(QStringLiteral("URL"));
    const QSet<QByteArray> hosts = fittingHosts(page);
    const QByteArray pageHost = page.host.toLatin1();
    for (; !query.eof(); query.next()) {
        const QByteArrayView url = query.fieldUtf8At(urlColumn);
        const std::optional<AddressFit> fit = addressFit(url, page, hosts, pageHost);
        if (fit && (!fit->schemeUnchecked || fitsPage(url, page)))
            return true;
    }
    return false;
}

std::vector<BrowserLogin> matchingLogins(VaultQuery& query, const SiteAddress& page,
                                         const std::function<bool(const BrowserLogin&)>& take)
{
    const StatementCloser closer(query);
    // The addresses first: the secrets of those sent are read afterwards.
    std::vector<Candidate> candidates;
    openAddresses(query);
    const int idColumn = query.fieldIndex(QStringLiteral("ID"));
    const int nameColumn = query.fieldIndex(QStringLiteral("NAME"));
    const int urlColumn = query.fieldIndex(QStringLiteral("URL"));
    const QSet<QByteArray> hosts = fittingHosts(page);
    const QByteArray pageHost = page.host.toLatin1();
    for (; !query.eof(); query.next()) {
        const std::optional<AddressFit> fit = addressFit(query.fieldUtf8At(urlColumn), page, hosts, pageHost);
        if (!fit)
            continue;
        candidates.push_back({{query.fieldIntAt(idColumn), query.fieldTextAt(nameColumn), fit->fit, fit->hostLabels},
                              fit->schemeUnchecked});
    }
    query.close();

    // Best first off a heap: a page that very many records fit orders only as many as are sent.
    const auto worse = [](const Candidate& a, const Candidate& b) { return isBetterMatch(b.rank, a.rank); };
    // The comparison is turned round, "a is worse than b", because the standard heap keeps its
    // largest element in front; that puts the best match there. Building the heap takes linear
    // time, and each pop only logarithmic time.
    std::make_heap(candidates.begin(), candidates.end(), worse);
    std::vector<BrowserLogin> logins;
    while (!candidates.empty()) {
        std::pop_heap(candidates.begin(), candidates.end(), worse);
        const Candidate candidate = std::move(candidates.back());
        candidates.pop_back();
        query.close();
        query.setSql(QStringLiteral("select NAME, URL, EMAIL, USER, PASS from WEB where ID = :ID"));
        query.setInt(QStringLiteral("ID"), candidate.rank.id);
        query.open();
        // The record may be gone since the first pass; it is skipped, not treated as the end.
        if (query.eof())
            continue;
        // The address is checked as it reads now, not as the first pass saw it. A failed check
        // drops this candidate and goes on to the next best.
        if (candidate.schemeUnchecked && !fitsPage(query.fieldUtf8At(query.fieldIndex(QStringLiteral("URL"))), page))
            continue;
        const QString user = query.fieldText(QStringLiteral("USER"));
        BrowserLogin login{candidate.rank.id, query.fieldText(QStringLiteral("NAME")),
                           user.isEmpty() ? query.fieldText(QStringLiteral("EMAIL")) : user,
                           query.fieldText(QStringLiteral("PASS"))};
        // Asked before the login is added, so a refused login is not in the result. The read stops
        // there even if a later, smaller one would have had room.
        if (take && !take(login))
            break;
        logins.push_back(std::move(login));
    }
    query.close();
    return logins;
}

// Looks at the one record by its id and applies the full URL check, so a wrong scheme or port is
// refused too. An id that no record has gives false.
bool isLoginOffered(VaultQuery& query, const SiteAddress& page, qint64 id)
{
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select URL from WEB where ID = :ID"));
    query.setInt(QStringLiteral("ID"), id);
    query.open();
    return !query.eof() && fitsPage(query.fieldUtf8At(0), page);
}

// Pads with zeros on the left: id 255 becomes thirty zeros followed by "ff".
QString loginUuid(qint64 id)
{
    return QStringLiteral("%1").arg(quint64(id), 32, 16, QLatin1Char('0'));
}

// Only the right half can hold a 64-bit id, so the left 16 digits must be zeros. A right half
// above the signed 64-bit maximum fails to convert, and an id of zero is refused, which keeps 0
// free to mean "no such id".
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
