// Which web records a browser page is offered, and in which order: the address rules without a vault.
#include "browser/browserlogins.h"
#include "browser/sitematch.h"

#include <QTest>

using namespace browser;

Q_DECLARE_METATYPE(browser::SiteFit)

class TstSiteMatch : public QObject
{
    Q_OBJECT

private slots:
    void recordFitsPage_data();
    void recordFitsPage();
    void quickHostAgreesWithTheParser_data();
    void quickHostAgreesWithTheParser();
    void quickLookStopsAtTheRegistrableDomain_data();
    void quickLookStopsAtTheRegistrableDomain();
    void bestMatchesComeFirst();
    void siteIsShownInUnicodeAndKeptInAscii();
    void loginIdSurvivesTheRoundTrip_data();
    void loginIdSurvivesTheRoundTrip();
};

void TstSiteMatch::recordFitsPage_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("page");
    QTest::addColumn<SiteFit>("fit");

    const SiteFit exact = SiteFit::Exact;
    const SiteFit parent = SiteFit::Parent;
    const SiteFit none = SiteFit::None;
    QTest::newRow("same host") << "https://example.com"
                               << "https://example.com/login" << exact;
    QTest::newRow("parent domain") << "https://example.com"
                                   << "https://login.example.com/" << parent;
    QTest::newRow("grandparent domain") << "example.com"
                                        << "https://a.b.example.com/" << parent;
    QTest::newRow("record host followed by another domain") << "example.com"
                                                            << "https://example.com.evil.net/" << none;
    QTest::newRow("longer name ending alike") << "example.com"
                                              << "https://badexample.com/" << none;
    QTest::newRow("child record on the parent's page") << "login.example.com"
                                                       << "https://example.com/" << none;
    QTest::newRow("no scheme counts as https") << "mail.example.com"
                                               << "https://mail.example.com/" << exact;
    QTest::newRow("no scheme is not offered on http") << "mail.example.com"
                                                      << "http://mail.example.com/" << none;
    QTest::newRow("http record on an https page") << "http://example.com"
                                                  << "https://example.com/" << exact;
    QTest::newRow("https record on an http page") << "https://example.com"
                                                  << "http://example.com/" << none;
    QTest::newRow("other scheme") << "ftp://example.com"
                                  << "https://example.com/" << none;
    QTest::newRow("record's port differs") << "https://example.com:8443"
                                           << "https://example.com/" << none;
    QTest::newRow("record's port agrees") << "https://example.com:8443/x"
                                          << "https://example.com:8443/" << exact;
    QTest::newRow("record names the default port") << "https://example.com:443"
                                                   << "https://example.com/" << exact;
    QTest::newRow("http record's default port on https") << "http://example.com:80"
                                                         << "https://example.com/" << none;
    QTest::newRow("record names no port") << "example.com"
                                          << "https://example.com:8443/" << exact;
    QTest::newRow("port without a scheme") << "example.com:8080"
                                           << "https://example.com:8080/" << exact;
    QTest::newRow("letter case") << "HTTPS://Example.COM"
                                 << "https://example.com/" << exact;
    QTest::newRow("IDN record in Unicode, page in punycode")
        << QStringLiteral("https://bücher.example") << "https://xn--bcher-kva.example/" << exact;
    QTest::newRow("IDN record in punycode, page in Unicode")
        << "xn--bcher-kva.example" << QStringLiteral("https://shop.bücher.example/") << parent;
    QTest::newRow("IDN lookalike") << QStringLiteral("https://bücher.example") << "https://bucher.example/" << none;
    QTest::newRow("trailing dot on the page") << "example.com"
                                              << "https://example.com./" << exact;
    QTest::newRow("trailing dot on the record") << "example.com."
                                                << "https://www.example.com/" << parent;
    QTest::newRow("user-info hides the page's real host") << "example.com"
                                                          << "https://example.com@evil.net/" << none;
    QTest::newRow("user-info in the record") << "https://me:secret@example.com"
                                             << "https://example.com/" << exact;
    QTest::newRow("IPv4 literal") << "http://127.0.0.1:8000/"
                                  << "http://127.0.0.1:8000/login" << exact;
    QTest::newRow("IPv4 literal's other port") << "http://127.0.0.1:8000/"
                                               << "http://127.0.0.1:9000/" << none;
    QTest::newRow("IPv4 literal is no parent") << "https://1.1.1"
                                               << "https://10.1.1.1/" << none;
    QTest::newRow("IPv4 tail is no parent") << "https://0.0.1"
                                            << "https://192.0.0.1/" << none;
    QTest::newRow("IPv6 literal") << "https://[::1]:8443"
                                  << "https://[::1]:8443/" << exact;
    QTest::newRow("other IPv6 literal") << "https://[::1]"
                                        << "https://[::2]/" << none;
    QTest::newRow("empty record URL") << ""
                                      << "https://example.com/" << none;
    QTest::newRow("page without a host") << "example.com"
                                         << "about:blank" << none;
    // Above a page's registrable domain by the public suffix list, the parents belong to many owners.
    QTest::newRow("public suffix is no parent") << "https://github.io"
                                                << "https://attacker.github.io/" << none;
    QTest::newRow("country's suffix is no parent") << "co.uk"
                                                   << "https://example.co.uk/" << none;
    QTest::newRow("top-level domain is no parent") << "com"
                                                   << "https://example.com/" << none;
    QTest::newRow("sibling under a public suffix") << "alice.github.io"
                                                   << "https://bob.github.io/" << none;
    QTest::newRow("parent above a public suffix") << "amazonaws.com"
                                                  << "https://bucket.s3.amazonaws.com/" << none;
    QTest::newRow("IDN public suffix is no parent")
        << QStringLiteral("公司.cn") << "https://shop.xn--55qx5d.cn/" << none;
    QTest::newRow("registrable domain under a public suffix") << "example.co.uk"
                                                              << "https://www.example.co.uk/" << parent;
    QTest::newRow("parent within a site under a public suffix") << "alice.github.io"
                                                                << "https://blog.alice.github.io/" << parent;
    QTest::newRow("public suffix on its own page") << "https://github.io"
                                                   << "https://github.io/" << exact;
}

void TstSiteMatch::recordFitsPage()
{
    QFETCH(QString, record);
    QFETCH(QString, page);
    QFETCH(SiteFit, fit);
    const std::optional<SiteAddress> recordAt = recordAddress(record);
    const std::optional<SiteAddress> pageAt = pageAddress(page);
    const SiteFit found = recordAt && pageAt ? siteFit(*recordAt, *pageAt) : SiteFit::None;
    QCOMPARE(found, fit);
}

// The quick look skips a record whose host is not among the page's: where it answers at all, it must
// read the same host the full parser does, or a fitting record would never be offered.
void TstSiteMatch::quickHostAgreesWithTheParser_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("quick");
    QTest::newRow("plain") << "https://Login.Example.com/path?q=1#x" << true;
    QTest::newRow("no scheme") << "mail.example.com" << true;
    QTest::newRow("no scheme with a port") << "example.com:8080/x" << true;
    QTest::newRow("trailing dot") << "https://example.com./" << true;
    QTest::newRow("spaces around") << "  http://example.com  " << true;
    QTest::newRow("punycode") << "https://xn--bcher-kva.example/" << true;
    QTest::newRow("Unicode") << QStringLiteral("https://bücher.example/") << false;
    QTest::newRow("user-info") << "https://example.com@evil.net/" << false;
    QTest::newRow("percent sign") << "https://%65xample.com/" << false;
    QTest::newRow("IPv4 short form") << "http://127.1/" << false;
    QTest::newRow("IPv6") << "https://[::1]:8443/" << false;
    QTest::newRow("odd scheme") << "we b://example.com" << false;
    QTest::newRow("port that is no number") << "https://example.com:http/" << false;
    QTest::newRow("backslash") << "https://example.com\\@evil.net/" << false;
}

void TstSiteMatch::quickHostAgreesWithTheParser()
{
    QFETCH(QString, url);
    QFETCH(bool, quick);
    const QByteArray text = url.toUtf8();
    const std::optional<QByteArray> host = plainHost(text);
    QCOMPARE(bool(host), quick);
    if (host) {
        const std::optional<SiteAddress> parsed = recordAddress(url);
        QVERIFY(parsed);
        QCOMPARE(QString::fromLatin1(*host), parsed->host);
    }
}

// The hosts the quick look lets through are the page's and the parents siteFit() takes, no more.
void TstSiteMatch::quickLookStopsAtTheRegistrableDomain_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("hosts");
    QTest::newRow("ordinary") << "https://a.login.example.com/"
                              << QStringList{"a.login.example.com", "login.example.com", "example.com"};
    QTest::newRow("under a country's suffix")
        << "https://www.example.co.uk/" << QStringList{"www.example.co.uk", "example.co.uk"};
    QTest::newRow("under a private suffix") << "https://attacker.github.io/" << QStringList{"attacker.github.io"};
    QTest::newRow("a public suffix itself") << "https://github.io/" << QStringList{"github.io"};
    QTest::newRow("IP literal") << "http://10.1.1.1/" << QStringList{"10.1.1.1"};
}

void TstSiteMatch::quickLookStopsAtTheRegistrableDomain()
{
    QFETCH(QString, page);
    QFETCH(QStringList, hosts);
    const std::optional<SiteAddress> pageAt = pageAddress(page);
    QVERIFY(pageAt);
    QStringList found;
    for (const QByteArray& host : fittingHosts(*pageAt))
        found << QString::fromLatin1(host);
    found.sort();
    hosts.sort();
    QCOMPARE(found, hosts);
}

void TstSiteMatch::bestMatchesComeFirst()
{
    std::vector<SiteCandidate> candidates = {
        {1, QStringLiteral("zeta"), SiteFit::Parent, 2},  {2, QStringLiteral("Beta"), SiteFit::Exact, 3},
        {3, QStringLiteral("alpha"), SiteFit::Parent, 3}, {4, QStringLiteral("alpha"), SiteFit::Exact, 3},
        {5, QStringLiteral("alpha"), SiteFit::Exact, 3},
    };
    sortCandidates(candidates);
    QList<qint64> order;
    for (const SiteCandidate& candidate : candidates)
        order << candidate.id;
    // Exact hosts by name, then the nearer parent before the farther.
    QCOMPARE(order, (QList<qint64>{4, 5, 2, 3, 1}));
}

void TstSiteMatch::siteIsShownInUnicodeAndKeptInAscii()
{
    const std::optional<SiteAddress> page = pageAddress(QStringLiteral("https://xn--bcher-kva.de:8443/a?b"));
    QVERIFY(page);
    QCOMPARE(siteOrigin(*page), QStringLiteral("https://xn--bcher-kva.de:8443"));
    QCOMPARE(siteForDisplay(*page), QStringLiteral("https://bücher.de:8443"));
    // Where Qt does not trust a domain's Unicode letters (they may imitate another name), the user
    // reads punycode.
    const std::optional<SiteAddress> untrusted = pageAddress(QStringLiteral("https://xn--bcher-kva.example/"));
    QVERIFY(untrusted);
    QCOMPARE(siteForDisplay(*untrusted), QStringLiteral("https://xn--bcher-kva.example"));
    const std::optional<SiteAddress> literal = pageAddress(QStringLiteral("http://[::1]/"));
    QVERIFY(literal);
    QCOMPARE(siteOrigin(*literal), QStringLiteral("http://[::1]"));
}

void TstSiteMatch::loginIdSurvivesTheRoundTrip_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<qint64>("id");
    QTest::newRow("made here") << loginUuid(42) << qint64(42);
    QTest::newRow("upper-case hex") << "0000000000000000000000000000002A" << qint64(42);
    QTest::newRow("too short") << "2a" << qint64(0);
    QTest::newRow("not hex") << "00000000000000000000000000000zzz" << qint64(0);
    QTest::newRow("high half set") << "0000000000000001000000000000002a" << qint64(0);
    QTest::newRow("zero") << loginUuid(0) << qint64(0);
}

void TstSiteMatch::loginIdSurvivesTheRoundTrip()
{
    QFETCH(QString, uuid);
    QFETCH(qint64, id);
    QCOMPARE(loginUuid(42).size(), 32);
    QCOMPARE(loginIdFromUuid(uuid), id);
}

QTEST_GUILESS_MAIN(TstSiteMatch)
#include "tst_sitematch.moc"
