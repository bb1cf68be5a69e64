#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// Which web records a browser page is offered: pure functions over the page's and the records' URLs.
namespace browser {

// A URL reduced to what matching looks at. The host is lower-case ASCII (IDN in its punycode form),
// without a trailing dot and without the brackets of an IPv6 literal. `port` is -1 when the URL
// names none.
struct SiteAddress
{
    QString scheme;
    QString host;
    int port = -1;
};

// A page's address as the browser sends it; nothing when it has no scheme or host.
std::optional<SiteAddress> pageAddress(const QString& url);

// A record's URL as the user typed it: one without a scheme ("mail.example.com") is https.
// Nothing when it names no host.
std::optional<SiteAddress> recordAddress(const QString& url);

// The host of a record's URL read straight off its text, for a quick look over many records: lower-case,
// without trailing dots, the same as recordAddress() gives. Nothing when the text is anything but plain
// ASCII letters, digits, dots and dashes in the host (IDN, percent signs, user-info, IP literals), which
// only recordAddress() can tell.
std::optional<QByteArray> plainHost(QByteArrayView url);

// The hosts a record must have to fit the page: the page's own and its parent domains down to the one
// registered under a public suffix (an IP literal's only itself).
QSet<QByteArray> fittingHosts(const SiteAddress& page);

// How well a record's address fits a page: Exact when the hosts are equal, Parent when the record's
// host is a parent domain of the page's that one owner holds: the page's registrable domain by the public
// suffix list ("example.co.uk" for "www.example.co.uk") or below it, never a public suffix ("github.io",
// "co.uk") nor above one. A scheme and a port the record names must agree with the page's, except that
// an http record is offered on an https page.
enum class SiteFit {
    None,
    Exact,
    Parent,
};
SiteFit siteFit(const SiteAddress& record, const SiteAddress& page);

// The page's origin as "<scheme>://<host>[:port]" (the port only when the URL names it), which the
// "always allowed" sites are kept by.
QString siteOrigin(const SiteAddress& page);

// The same origin with an IDN host in Unicode, for the user to read.
QString siteForDisplay(const SiteAddress& page);

// A record that fits, for sorting.
struct SiteCandidate
{
    qint64 id;
    QString name;
    SiteFit fit;
    int hostLabels; // the record host's number of labels: a nearer parent has more
};

// The best matches first: the exact host, then parents from the nearest, then by name, then by ID.
bool isBetterMatch(const SiteCandidate& a, const SiteCandidate& b);
void sortCandidates(std::vector<SiteCandidate>& candidates);

} // namespace browser
