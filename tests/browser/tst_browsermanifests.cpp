// The browsers' host manifests in a temporary home folder: what each browser gets, and another program's manifest
// replaced only with consent and put back.
#include "browser/browsermanifests.h"
#include "common/apperror.h"
#include "common/coretestsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace browser;

namespace {

// Drives the manifest functions end to end: a test picks a browser with findBrowser, calls
// enableManifest or disableManifest, then checks both the file on disk and what manifestStatus
// reports. The tests share m_where, which points into a temporary folder renewed before each test
// and data row, so no state carries over and the user's real browser folders stay untouched. The
// last test instead changes environment variables to check how that location is derived, and
// restores them itself. The fixed proxy path here is written into manifests and compared as text.
const QString Proxy = QStringLiteral("/opt/lockette/lib/lockette/lockette-proxy");

// What KeePassXC writes for itself.
const QByteArray KeePassXcManifest = R"({
    "allowed_extensions": ["keepassxc-browser@keepassxc.org"],
    "description": "KeePassXC integration with native messaging support",
    "name": "org.keepassxc.keepassxc_browser",
    "path": "/usr/bin/keepassxc-proxy",
    "type": "stdio"
}
)";

// Bytes that do not parse give an empty object, so a damaged manifest shows up as failed value
// comparisons in the caller rather than as a parse error here.
QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(fileBytes(path)).object();
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, so renaming one means renaming both.
class TestBrowserManifests : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Assigning the new folder destroys the previous one and deletes its contents. m_where
        // must therefore be rebuilt right after, or it would still name the deleted folder.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_where = BrowserHome::inFolder(m_dir->path());
    }

    void writesEachBrowsersManifestWhereItLooks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("allowedKey");
        QTest::addColumn<QString>("allowed");
        const QString json = QStringLiteral("/org.keepassxc.keepassxc_browser.json");
        const QString origin = QStringLiteral("chrome-extension://oboonakemofpalcgghocfoadofidjkkk/");
        // Firefox lists the extension's ID under allowed_extensions, while the Chromium family
        // lists an origin URL under allowed_origins. The plus sign binds tighter than the stream
        // operator, so folder and file name are joined before they enter the row.
        QTest::newRow("Firefox") << "firefox"
                                 << ".mozilla/native-messaging-hosts" + json << "allowed_extensions"
                                 << "keepassxc-browser@keepassxc.org";
        QTest::newRow("Chromium") << "chromium"
                                  << ".config/chromium/NativeMessagingHosts" + json << "allowed_origins" << origin;
        QTest::newRow("Chrome") << "chrome"
                                << ".config/google-chrome/NativeMessagingHosts" + json << "allowed_origins" << origin;
        QTest::newRow("Brave") << "brave"
                               << ".config/BraveSoftware/Brave-Browser/NativeMessagingHosts" + json << "allowed_origins"
                               << origin;
        QTest::newRow("Vivaldi") << "vivaldi"
                                 << ".config/vivaldi/NativeMessagingHosts" + json << "allowed_origins" << origin;
    }
    void writesEachBrowsersManifestWhereItLooks()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QString, allowedKey);
        QFETCH(QString, allowed);
        const Browser* browser = findBrowser(name);
        QVERIFY(browser);
        QCOMPARE(manifestStatus(m_where, *browser).state, ManifestStatus::State::Off);
        // The last argument is the consent to replace a foreign manifest. With none there, false
        // is enough, and the missing folders have to be created along the way.
        QCOMPARE(enableManifest(m_where, *browser, Proxy, false), EnableOutcome::Written);
        const QString path = m_dir->filePath(file);
        QCOMPARE(manifestPath(m_where, *browser), path);
        const QJsonObject manifest = readJson(path);
        QCOMPARE(manifest.value(QLatin1String("name")).toString(), QStringLiteral("org.keepassxc.keepassxc_browser"));
        QCOMPARE(manifest.value(QLatin1String("path")).toString(), Proxy);
        QCOMPARE(manifest.value(QLatin1String("type")).toString(), QStringLiteral("stdio"));
        QVERIFY(!manifest.value(QLatin1String("description")).toString().isEmpty());
        QCOMPARE(manifest.value(allowedKey).toArray(), QJsonArray{allowed});
        // A browser rejects a manifest with the other family's key.
        QCOMPARE(manifest.size(), 5);
        const ManifestStatus status = manifestStatus(m_where, *browser);
        QCOMPARE(status.state, ManifestStatus::State::On);
        QCOMPARE(status.program, Proxy);

        QVERIFY(disableManifest(m_where, *browser));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(manifestStatus(m_where, *browser).state, ManifestStatus::State::Off);
        // A second call has nothing left to remove and reports that by returning false.
        QVERIFY(!disableManifest(m_where, *browser));
    }

    void replacesAnotherProgramsManifestOnlyWithConsentAndPutsItBack()
    {
        const Browser& firefox = *findBrowser(QStringLiteral("firefox"));
        const QString path = manifestPath(m_where, firefox);
        QVERIFY(QDir().mkpath(manifestFolder(m_where, firefox)));
        writeFileBytes(path, KeePassXcManifest);

        QCOMPARE(enableManifest(m_where, firefox, Proxy, false), EnableOutcome::NeedsConsent);
        // Comparing raw bytes instead of parsed JSON also catches a rewrite that merely changes
        // the formatting.
        QCOMPARE(fileBytes(path), KeePassXcManifest);
        ManifestStatus status = manifestStatus(m_where, firefox);
        QCOMPARE(status.state, ManifestStatus::State::Foreign);
        QCOMPARE(status.program, QStringLiteral("/usr/bin/keepassxc-proxy"));
        // Turning Lockette off does not take KeePassXC's away.
        QVERIFY(!disableManifest(m_where, firefox));
        QCOMPARE(fileBytes(path), KeePassXcManifest);

        QCOMPARE(enableManifest(m_where, firefox, Proxy, true), EnableOutcome::Written);
        QCOMPARE(fileBytes(keptManifestPath(m_where, firefox)), KeePassXcManifest);
        status = manifestStatus(m_where, firefox);
        QCOMPARE(status.state, ManifestStatus::State::On);
        QVERIFY(status.keptForeign);
        // Enabling again keeps the kept one: it is not ours to overwrite with ours.
        QCOMPARE(enableManifest(m_where, firefox, Proxy, false), EnableOutcome::Written);
        QCOMPARE(fileBytes(keptManifestPath(m_where, firefox)), KeePassXcManifest);

        // One call removes Lockette's manifest and moves the kept one back, so the state
        // afterwards is Foreign, not Off.
        QVERIFY(disableManifest(m_where, firefox));
        QCOMPARE(fileBytes(path), KeePassXcManifest);
        QVERIFY(!QFileInfo::exists(keptManifestPath(m_where, firefox)));
        QCOMPARE(manifestStatus(m_where, firefox).state, ManifestStatus::State::Foreign);
    }

    // Only a missing file counts as Off. An existing one that names no program is treated as
    // foreign, even with zero bytes or with the right name but no path, so it is never overwritten
    // silently.
    void takesAManifestItCannotReadForAnotherProgramsManifest_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("my own notes");
        QTest::newRow("no path") << QByteArray(R"({"name": "org.keepassxc.keepassxc_browser"})");
        QTest::newRow("empty") << QByteArray();
    }
    void takesAManifestItCannotReadForAnotherProgramsManifest()
    {
        QFETCH(QByteArray, content);
        const Browser& chromium = *findBrowser(QStringLiteral("chromium"));
        QVERIFY(QDir().mkpath(manifestFolder(m_where, chromium)));
        writeFileBytes(manifestPath(m_where, chromium), content);
        QCOMPARE(manifestStatus(m_where, chromium).state, ManifestStatus::State::Foreign);
        QCOMPARE(enableManifest(m_where, chromium, Proxy, false), EnableOutcome::NeedsConsent);
        QCOMPARE(fileBytes(manifestPath(m_where, chromium)), content);
    }

    void rewritesItsOwnManifestWithoutAsking()
    {
        // Lockette installed elsewhere before: still ours.
        const Browser& chrome = *findBrowser(QStringLiteral("chrome"));
        // The two paths share just the file name lockette-proxy, so ownership cannot depend on the
        // whole path matching.
        QCOMPARE(enableManifest(m_where, chrome, QStringLiteral("/old/place/lockette-proxy"), false),
                 EnableOutcome::Written);
        QCOMPARE(enableManifest(m_where, chrome, Proxy, false), EnableOutcome::Written);
        QCOMPARE(manifestStatus(m_where, chrome).program, Proxy);
        // A replaced manifest of our own must not be kept, or disabling later would bring back the
        // stale path.
        QVERIFY(!QFileInfo::exists(keptManifestPath(m_where, chrome)));
    }

    void refusesAProxyPathThatIsNotAbsolute()
    {
        const Browser& firefox = *findBrowser(QStringLiteral("firefox"));
        // The refusal has to come before anything is written, which the check for a missing file
        // below confirms.
        QVERIFY_THROWS_EXCEPTION(AppError, enableManifest(m_where, firefox, QStringLiteral("lockette-proxy"), false));
        QVERIFY(!QFileInfo::exists(manifestPath(m_where, firefox)));
    }

    void offersBraveAndVivaldiOnlyWhereTheyRan()
    {
        // Each call asks offeredBrowsers afresh, so the same lambda sees folders created between
        // the comparisons. The order of the list is checked too.
        const auto names = [this]() {
            QStringList list;
            for (const Browser& browser : offeredBrowsers(m_where))
                list.append(browser.name);
            return list;
        };
        QCOMPARE(names(), (QStringList{"firefox", "chromium", "chrome"}));
        // The browser's own configuration folder is the sign that it ran; no manifest folder is
        // needed inside it.
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral(".config/BraveSoftware/Brave-Browser"))));
        QCOMPARE(names(), (QStringList{"firefox", "chromium", "chrome", "brave"}));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral(".config/vivaldi"))));
        QCOMPARE(names(), (QStringList{"firefox", "chromium", "chrome", "brave", "vivaldi"}));
    }

    void findsTheConfigurationFolderAsTheBrowsersDo_data()
    {
        QTest::addColumn<QByteArray>("xdgConfigHome");
        QTest::addColumn<QString>("expected");
        // HOME is a placeholder, since Qt Test builds the rows before init creates the folder that
        // a row will use.
        QTest::newRow("unset") << QByteArray() << "HOME/.config";
        QTest::newRow("absolute") << QByteArray("/elsewhere/config") << "/elsewhere/config";
        QTest::newRow("relative, ignored") << QByteArray("config") << "HOME/.config";
    }
    void findsTheConfigurationFolderAsTheBrowsersDo()
    {
        QFETCH(QByteArray, xdgConfigHome);
        QFETCH(QString, expected);
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(m_dir->path()));
        if (xdgConfigHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdgConfigHome);
        const BrowserHome where = BrowserHome::fromEnvironment();
        // The environment is restored before the comparisons, because a failing QCOMPARE returns
        // at once and would leave later tests with the altered values. For XDG_CONFIG_HOME, a null
        // value means it was unset, which differs from being set to nothing.
        qputenv("HOME", savedHome);
        if (savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
        QCOMPARE(where.home, m_dir->path());
        // With a temporary folder /tmp/x, HOME/.config becomes /tmp/x/.config, while
        // /elsewhere/config holds no placeholder and stays as it is.
        QCOMPARE(where.config, expected.replace(QLatin1String("HOME"), m_dir->path()));
    }

private:
    // Owns the folder on disk, which is deleted when this pointer is reset or the test object goes
    // away.
    std::unique_ptr<QTemporaryDir> m_dir;
    BrowserHome m_where;
};

QTEST_GUILESS_MAIN(TestBrowserManifests)
#include "tst_browsermanifests.moc"
