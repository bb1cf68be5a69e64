#include "browser/sitematch.h"

#include <libpsl.h>

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <memory>

namespace browser {

namespace {

int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

std::optional<SiteAddress> addressOf(const QUrl& url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    QString host = url.host(QUrl::FullyDecoded);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        return std::nullopt;
    // An IPv6 literal keeps its colons; every other host is compared in its ASCII form, so that a
    // record typed in Unicode fits a page the browser names in punycode and the other way round.
    if (!host.contains(QLatin1Char(':'))) {
        const QByteArray ace = QUrl::toAce(host);
        if (ace.isEmpty())
            return std::nullopt;
        host = QString::fromLatin1(ace);
    }
    SiteAddress address;
    address.scheme = url.scheme().toLower();
    address.host = host.toLower();
    address.port = url.port();
    return address;
}

// An IP literal fits only itself: "1.1" is no parent of "10.1.1.1".
bool isAddressLiteral(const QString& host)
{
    if (host.contains(QLatin1Char(':')))
        return true;
    const QString last = host.section(QLatin1Char('.'), -1);
    return !last.isEmpty() && std::all_of(last.begin(), last.end(), [](QChar c) { return c.isDigit(); });
}

// The public suffix list of the system (Debian's publicsuffix package, kept up to date apart from libpsl), or
// the copy built into libpsl where that is the newer or the only one.
const psl_ctx_t* suffixList()
{
    struct Free
    {
        void operator()(psl_ctx_t* list) const { psl_free(list); }
    };
    static const std::unique_ptr<psl_ctx_t, Free> latest(psl_latest(nullptr));
    return latest ? latest.get() : psl_builtin();
}

// The part of a host anyone may register under a public suffix ("example.co.uk" of "www.example.co.uk"):
// a parent domain above it belongs to many owners. Empty when the host is itself a public suffix, or
// when there is no list to tell by; then no parent fits.
QByteArray registrableDomain(const QByteArray& host)
{
    const psl_ctx_t* list = suffixList();
    if (!list)
        return {};
    const char* domain = psl_registrable_domain(list, host.constData());
    return domain ? QByteArray(domain) : QByteArray();
}

// Whether `parent` is a parent domain of `host` that one owner holds: at or below the host's registrable domain.
bool isOwnedParent(const QByteArray& parent, const QByteArray& host)
{
    if (!host.endsWith('.' + parent))
        return false;
    const QByteArray registrable = registrableDomain(host);
    return !registrable.isEmpty() && (parent == registrable || parent.endsWith('.' + registrable));
}

QString originWith(const SiteAddress& page, const QString& host)
{
    const QString shownHost = page.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    QString origin = page.scheme + QStringLiteral("://") + shownHost;
    if (page.port >= 0)
        origin += QLatin1Char(':') + QString::number(page.port);
    return origin;
}

} // namespace

std::optional<SiteAddress> pageAddress(const QString& url)
{
    return addressOf(QUrl(url.trimmed(), QUrl::StrictMode));
}

std::optional<SiteAddress> recordAddress(const QString& url)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // "example.com:8080" would otherwise read as the scheme "example.com".
    if (!text.contains(QStringLiteral("://")))
        return addressOf(QUrl(QStringLiteral("https://") + text));
    return addressOf(QUrl(text));
}

std::optional<QByteArray> plainHost(QByteArrayView url)
{
    url = url.trimmed();
    qsizetype start = 0;
    const qsizetype schemeEnd = url.indexOf("://");
    if (schemeEnd >= 0) {
        for (char c : url.first(schemeEnd)) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
                return std::nullopt;
        }
        start = schemeEnd + 3;
    }
    qsizetype end = start;
    while (end < url.size() && url[end] != '/' && url[end] != '?' && url[end] != '#')
        ++end;
    QByteArrayView authority = url.sliced(start, end - start);
    const qsizetype colon = authority.lastIndexOf(':');
    if (colon >= 0) {
        for (char c : authority.sliced(colon + 1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        authority = authority.first(colon);
    }
    while (authority.endsWith('.'))
        authority.chop(1);
    if (authority.isEmpty())
        return std::nullopt;
    bool letters = false;
    for (char c : authority) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!letter && c != '.' && (c < '0' || c > '9'))
            return std::nullopt;
        letters = letters || letter;
    }
    // Digits and dots alone are an IPv4 address, which has short forms ("127.1").
    if (!letters)
        return std::nullopt;
    return authority.toByteArray().toLower();
}

QSet<QByteArray> fittingHosts(const SiteAddress& page)
{
    QSet<QByteArray> hosts;
    const QByteArray host = page.host.toLatin1();
    hosts.insert(host);
    if (isAddressLiteral(page.host))
        return hosts;
    const QByteArray registrable = registrableDomain(host);
    if (registrable.isEmpty() || registrable == host)
        return hosts;
    for (qsizetype dot = host.indexOf('.'); dot >= 0; dot = host.indexOf('.', dot + 1)) {
        const QByteArray parent = host.mid(dot + 1);
        hosts.insert(parent);
        if (parent == registrable)
            break;
    }
    return hosts;
}

SiteFit siteFit(const SiteAddress& record, const SiteAddress& page)
{
    if (record.scheme != page.scheme &&
        !(record.scheme == QLatin1String("http") && page.scheme == QLatin1String("https")))
        return SiteFit::None;
    if (record.port >= 0) {
        const int pagePort = page.port >= 0 ? page.port : defaultPort(page.scheme);
        if (record.port != pagePort)
            return SiteFit::None;
    }
    if (record.host == page.host)
        return SiteFit::Exact;
    if (isAddressLiteral(page.host) || isAddressLiteral(record.host))
        return SiteFit::None;
    if (isOwnedParent(record.host.toLatin1(), page.host.toLatin1()))
        return SiteFit::Parent;
    return SiteFit::None;
}

QString siteOrigin(const SiteAddress& page)
{
    return originWith(page, page.host);
}

QString siteForDisplay(const SiteAddress& page)
{
    if (page.host.contains(QLatin1Char(':')))
        return originWith(page, page.host);
    return originWith(page, QUrl::fromAce(page.host.toLatin1()));
}

bool isBetterMatch(const SiteCandidate& a, const SiteCandidate& b)
{
    if (a.fit != b.fit)
        return a.fit == SiteFit::Exact;
    if (a.hostLabels != b.hostLabels)
        return a.hostLabels > b.hostLabels;
    const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
    if (byName != 0)
        return byName < 0;
    return a.id < b.id;
}

void sortCandidates(std::vector<SiteCandidate>& candidates)
{
    std::sort(candidates.begin(), candidates.end(), isBetterMatch);
}

} // namespace browser
