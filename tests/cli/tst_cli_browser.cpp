// lockette-cli browser: the host manifests set up from the command line, in a temporary home folder, with a
// lockette-proxy beside the program.
#include "browser/browsermanifests.h"
#include "cli/cli.h"
#include "clirunner.h"
#include "common/apppaths.h"
#include "common/coretestsupport.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace browser;

namespace {

using Outcome = CliOutcome;

// A Firefox manifest that names another program than the proxy in the test folder, so enabling has
// something to ask about. The tests compare the file with these exact bytes after a refusal and
// again after disabling.
const QByteArray KeePassXcManifest =
    R"({"name": "org.keepassxc.keepassxc_browser", "path": "/usr/bin/keepassxc-proxy", "type": "stdio"})";

} // namespace

// Each test runs the command through run() and then reads the manifests itself through m_where, so
// the printed text and the files on disk are checked separately.
class TestCliBrowser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so no row sees
    // manifests that an earlier one wrote.
    void init()
    {
        // Assigning the new folder deletes the one from the previous test, because cleanup()
        // leaves it in place.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_program = m_dir->filePath(QStringLiteral("program"));
        m_home = m_dir->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_program));
        QVERIFY(QDir().mkpath(m_home));
        setExecutableFolder(m_program + QLatin1Char('/'));
        // The expected output holds this string exactly, so it is joined from the same m_program
        // that was passed to setExecutableFolder().
        m_proxy = m_program + QStringLiteral("/lockette-proxy");
        writeFileBytes(m_proxy, "#!/bin/sh\n");
        // Writing a file does not make it executable, so the owner's right to run it is added
        // separately.
        QVERIFY(QFile::setPermissions(m_proxy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Both variables are saved before they are changed. qgetenv() gives a null array for a
        // variable that is not set, and cleanup() relies on that.
        m_savedHome = qgetenv("HOME");
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(m_home));
        // By the XDG rules this variable takes the place of ~/.config, so a value from the
        // tester's session could lead the command out of the temporary home.
        qunsetenv("XDG_CONFIG_HOME");
        m_where = BrowserHome::inFolder(m_home);
    }
    // Runs after a failed test too, so the changed environment does not reach the next one.
    void cleanup()
    {
        setExecutableFolder({});
        qputenv("HOME", m_savedHome);
        // Null means the variable was not set, which is not the same as set but empty, so it is
        // removed again instead of being given an empty value.
        if (m_savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_savedConfig);
    }

    void enablesTheBrowsersThatRanAndDisablesThem()
    {
        // Without --browser, enabling goes by the folders a browser leaves in the home. These two
        // stand for Firefox and Chromium, and Chrome gets none.
        QVERIFY(QDir().mkpath(m_home + QStringLiteral("/.mozilla")));
        QVERIFY(QDir().mkpath(m_home + QStringLiteral("/.config/chromium")));
        Outcome outcome = run({"browser", "enable"});
        QCOMPARE(outcome.status, cli::ExitOk);
        // A single arg() call fills both %1 places with the proxy's path.
        QCOMPARE(outcome.out, QStringLiteral("Firefox: on, starts %1\nChromium: on, starts %1\n").arg(m_proxy));
        QCOMPARE(manifestStatus(m_where, *findBrowser("firefox")).program, m_proxy);
        QCOMPARE(manifestStatus(m_where, *findBrowser("chromium")).state, ManifestStatus::State::On);
        QCOMPARE(manifestStatus(m_where, *findBrowser("chrome")).state, ManifestStatus::State::Off);

        outcome = run({"browser", "status"});
        // Status also lists Chrome, which the enable output left out because it had no folder.
        QCOMPARE(outcome.out,
                 QStringLiteral("Firefox: on, starts %1\nChromium: on, starts %1\nChrome: off\n").arg(m_proxy));

        outcome = run({"browser", "disable", "--browser", "chromium"});
        QCOMPARE(outcome.status, cli::ExitOk);
        QCOMPARE(outcome.out, QStringLiteral("Chromium: off\n"));
        QCOMPARE(manifestStatus(m_where, *findBrowser("firefox")).state, ManifestStatus::State::On);
        outcome = run({"browser", "disable"});
        // Chromium was turned off one step earlier, so disabling without a name reports Firefox
        // alone.
        QCOMPARE(outcome.out, QStringLiteral("Firefox: off\n"));
        QCOMPARE(manifestStatus(m_where, *findBrowser("firefox")).state, ManifestStatus::State::Off);
    }

    void enablesANamedBrowserThatNeverRan()
    {
        // The home is still empty, so there is no browser to pick and the command fails. Naming
        // one, as in the next call, lifts that condition.
        QCOMPARE(run({"browser", "enable"}).status, cli::ExitError);
        // Covers the form with an equals sign and a capital letter, which must still find the
        // browser known as "chrome".
        const Outcome outcome = run({"browser", "enable", "--browser=Chrome"});
        QCOMPARE(outcome.status, cli::ExitOk);
        QCOMPARE(manifestStatus(m_where, *findBrowser("chrome")).program, m_proxy);
    }

    void replacesKeePassXcsManifestOnlyWhenTheUserAgrees_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The lines typed in reply to questions, in order. An empty list means that input ends at
        // the first question.
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<int>("questions");
        const QStringList enable{"browser", "enable", "--browser", "firefox"};
        QTest::newRow("yes") << enable << QStringList{"y"} << true << 1;
        // Spaces around the answer and its case must not matter, and the whole word counts like
        // "y".
        QTest::newRow("Yes in words") << enable << QStringList{" YES "} << true << 1;
        QTest::newRow("no") << enable << QStringList{"n"} << false << 1;
        // One empty line is an answer, while the next row has no line at all. Both must count as a
        // refusal after one question.
        QTest::newRow("just Enter") << enable << QStringList{""} << false << 1;
        QTest::newRow("end of input") << enable << QStringList{} << false << 1;
        // With no input prepared, a question asked by mistake would meet the end of input and show
        // up in the count as well.
        QTest::newRow("--yes asks nothing") << enable + QStringList{"--yes"} << QStringList{} << true << 0;
    }
    void replacesKeePassXcsManifestOnlyWhenTheUserAgrees()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, input);
        QFETCH(bool, replaced);
        QFETCH(int, questions);
        const Browser& firefox = *findBrowser("firefox");
        QVERIFY(QDir().mkpath(manifestFolder(m_where, firefox)));
        writeFileBytes(manifestPath(m_where, firefox), KeePassXcManifest);

        const Outcome outcome = run(arguments, input);
        QCOMPARE(outcome.asked.size(), questions);
        // The --yes row asks nothing, so first() would have no element to return. Where a question
        // is asked, it must name the program that would lose its place.
        if (questions > 0)
            QVERIFY2(outcome.asked.first().contains(QLatin1String("/usr/bin/keepassxc-proxy")),
                     qPrintable(outcome.asked.first()));
        if (!replaced) {
            QCOMPARE(outcome.status, cli::ExitError);
            QCOMPARE(outcome.err, QStringLiteral("Firefox: left as it was.\n"));
            // Refusing must leave the file the same to the byte, not merely equal in meaning.
            QCOMPARE(fileBytes(manifestPath(m_where, firefox)), KeePassXcManifest);
            return;
        }
        QCOMPARE(outcome.status, cli::ExitOk);
        QCOMPARE(manifestStatus(m_where, firefox).program, m_proxy);
        // The replaced manifest is set aside, and status must say so. Disabling then brings back
        // the original bytes, which completes the round trip.
        QVERIFY(run({"browser", "status"}).out.contains(QLatin1String("kept to be put back")));
        QCOMPARE(run({"browser", "disable"}).status, cli::ExitOk);
        QCOMPARE(fileBytes(manifestPath(m_where, firefox)), KeePassXcManifest);
    }

    void refusesWithoutAProxyBesideIt()
    {
        // init() has put the proxy there, so it is taken away before the command runs. The error
        // must name the absent program, and no manifest may be left behind.
        QVERIFY(QFile::remove(m_proxy));
        const Outcome outcome = run({"browser", "enable", "--browser", "firefox"});
        QCOMPARE(outcome.status, cli::ExitError);
        QVERIFY2(outcome.err.contains(QLatin1String("lockette-proxy")), qPrintable(outcome.err));
        QCOMPARE(manifestStatus(m_where, *findBrowser("firefox")).state, ManifestStatus::State::Off);
    }

    void mistakesGiveTheHelp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no action") << QStringList{"browser"} << "Say enable, disable or status.";
        QTest::newRow("unknown action") << QStringList{"browser", "on"} << "Unknown browser action \"on\".";
        QTest::newRow("unknown browser") << QStringList{"browser", "enable", "--browser", "opera"}
                                         << "Unknown browser \"opera\".";
        // The option is the last argument, so no value follows it.
        QTest::newRow("browser left out")
            << QStringList{"browser", "status", "--browser"} << "The option --browser needs a name.";
        QTest::newRow("two actions") << QStringList{"browser", "enable", "disable"} << "Wrong number of arguments.";
        QTest::newRow("unknown option") << QStringList{"browser", "status", "--all"} << "Unknown option \"--all\".";
    }
    void mistakesGiveTheHelp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.status, cli::ExitUsage);
        // The reason comes first, then an empty line, then the usage of this command, all on the
        // error output.
        QVERIFY2(outcome.err.startsWith(reason + QStringLiteral("\n\nUsage: lockette-cli browser")),
                 qPrintable(outcome.err));
        // Some rows begin with a valid "enable", so this shows that the arguments are rejected
        // before anything is written for Firefox.
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/.mozilla")));
    }

    void generalHelpListsTheCommand()
    {
        // The pattern wants a line of its own: two spaces, the command, at least one space and
        // then a description that is not blank.
        QVERIFY(run({"--help"}).out.contains(QRegularExpression(QStringLiteral("\n  browser +\\S[^\n]*\n"))));
        QVERIFY(run({"browser", "--help"}).out.startsWith(QLatin1String("Usage: lockette-cli browser")));
    }

private:
    // Without input, a question meets the end of input at once.
    Outcome run(const QStringList& arguments, QStringList input = {}) { return runCli(arguments, std::move(input)); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QString m_home;
    QString m_proxy;
    QByteArray m_savedHome;
    QByteArray m_savedConfig;
    BrowserHome m_where;
};

QTEST_GUILESS_MAIN(TestCliBrowser)
#include "tst_cli_browser.moc"
