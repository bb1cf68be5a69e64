// `lockette-cli health`: the report one finding a line or as JSON, never a password, the breach file from the
// option or the settings, and a breach file that cannot be used failing the command after the other findings.
#include "cli/cli.h"
#include "clirunner.h"
#include "common/apppaths.h"
#include "common/coretestsupport.h"
#include "health/breachfile.h"
#include "records/editrules.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace {

// init() stores a hash of this text in the vault, and run() gives the text itself as the answer,
// so the two must stay the same.
const QString MasterPassword = QStringLiteral("correct horse");
// Used by two records, so it is reported as reused. It must stay strong enough not to be reported
// as weak too, or the counts of findings below change.
const QString Shared = QStringLiteral("Lantern-Ostrich-Velcro-918");

using Outcome = CliOutcome;

} // namespace

// Each test starts from the same vault: Mail has a weak password, while Shop Two and the admin
// account of Server share a strong one. Without a breach file that makes three findings, two
// reused and one weak, and the tests build on that number.
class TstCliHealth : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The vault and, in one test, lockette.ini are put in this folder, where the command finds
        // them without being given a path.
        setExecutableFolder(m_dir->path() + QLatin1Char('/'));
        // Declared before the query and the store that are built on it, so it is destroyed after
        // them.
        VaultConnection db;
        VaultQuery query(db);
        // The folder is new, so this call has to create the vault and its tables before the insert
        // below can work.
        QCOMPARE(openVault(db, query, m_dir->filePath(QStringLiteral("LOCKETTE.DB3")),
                           QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)),
                 QStringLiteral("OK"));
        query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
        query.setText(QStringLiteral("pass"), cheapHashOfExactText(MasterPassword));
        query.execute();
        query.close();
        RecordStore store(db, query);
        // Records are numbered within their kind in the order they are stored, so Mail becomes web
        // 1, Shop Two web 2 and Server computer 1. The expected reports use these numbers.
        store.store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Mail", "", "", "me", "iloveyou", "iloveyou", ""}));
        store.store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Shop\tTwo", "", "", "me", Shared, Shared, ""}));
        // The password belongs to the account and not to the computer, which is why findings call
        // it "Server (admin)".
        store.store(ActionAdd, -1, computerRecord({"Server", "host"}, {}, {{"admin", "", "root", Shared, ""}}));
    }

    void cleanup()
    {
        setExecutableFolder(QString());
        m_dir.reset();
    }

    void reportsOneFindingALineWithoutPasswords()
    {
        const Outcome outcome = run({"health"});
        QCOMPARE(outcome.status, cli::ExitOk);
        // The output ends with a line break, and skipping empty parts drops the empty piece after
        // it.
        const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0),
                 QStringLiteral("reused\tweb\t2\tShop Two\tThe same password as Computer \"Server (admin)\"."));
        // A tab in a name is no column of its own.
        QCOMPARE(lines.at(1),
                 QStringLiteral("reused\tcomputer\t1\tServer (admin)\tThe same password as Web \"Shop Two\"."));
        // Only the start is compared, so the test does not depend on the exact score or the words
        // after it.
        QVERIFY(lines.at(2).startsWith(QStringLiteral("weak\tweb\t1\tMail\tzxcvbn scores it ")));
        // The summary goes to the error output, which leaves nothing but findings on the standard
        // output for a script to read.
        QCOMPARE(outcome.err, QStringLiteral("3 findings; 3 passwords in 3 records checked; no breach file.\n"));
        QVERIFY(!outcome.out.contains(Shared) && !outcome.out.contains(QStringLiteral("iloveyou")));
    }

    void jsonGivesEachFindingsDetails()
    {
        const QString breaches = m_dir->filePath(QStringLiteral("pwned.txt"));
        // The line ends with a carriage return as well as a line feed, and the count must still be
        // read as 1234.
        writeFileBytes(breaches, health::BreachFile::sha1Hex(Shared) + ":1234\r\n");
        const Outcome outcome = run({"health", "--json", "--breaches", breaches});
        QCOMPARE(outcome.status, cli::ExitOk);
        const QJsonObject report = QJsonDocument::fromJson(outcome.out.toUtf8()).object();
        QCOMPARE(report.value(QStringLiteral("breachesChecked")).toBool(), true);
        // A key that is absent would be undefined rather than null, so this also checks that the
        // key is written.
        QVERIFY(report.value(QStringLiteral("breachProblem")).isNull());
        // No settings file exists in this test, so this is the default age.
        QCOMPARE(report.value(QStringLiteral("passwordAgeDays")).toInt(), 365);
        const QJsonArray findings = report.value(QStringLiteral("findings")).toArray();
        // The shared password is now in the breach file, which adds one finding for each of its
        // two users: two breached, two reused and one weak. They come in that order, so index 1 is
        // the second breached one, index 2 the first reused one and index 4 the weak one.
        QCOMPARE(findings.size(), 5);
        const QJsonObject breached = findings.at(1).toObject();
        QCOMPARE(breached.value(QStringLiteral("finding")).toString(), QStringLiteral("breached"));
        QCOMPARE(breached.value(QStringLiteral("kind")).toString(), QStringLiteral("computer"));
        QCOMPARE(breached.value(QStringLiteral("account")).toString(), QStringLiteral("admin"));
        QCOMPARE(breached.value(QStringLiteral("count")).toInteger(), 1234);
        QCOMPARE(findings.at(2).toObject().value(QStringLiteral("group")).toInt(), 1);
        QVERIFY(findings.at(4).toObject().value(QStringLiteral("score")).toInt() <= 2);
        QVERIFY(!outcome.out.contains(Shared));
    }

    void theSettingsNameTheBreachFileUnlessTheOptionDoes()
    {
        const QString breaches = m_dir->filePath(QStringLiteral("pwned.txt"));
        // Only Mail uses this password, so one breached finding is added, and it comes before the
        // reused and weak ones.
        writeFileBytes(breaches, health::BreachFile::sha1Hex(QStringLiteral("iloveyou")) + ":7\n");
        writeFileBytes(m_dir->filePath(QStringLiteral("lockette.ini")),
                       QStringLiteral("[Security]\nBreachesFile=%1\n").arg(breaches).toUtf8());
        Outcome outcome = run({"health"});
        QCOMPARE(outcome.status, cli::ExitOk);
        QVERIFY2(outcome.out.startsWith(QStringLiteral("breached\tweb\t1\tMail\tSeen 7 times in data breaches.\n")),
                 qPrintable(outcome.out));
        // This file was never written. The option must win over the settings even so: the command
        // fails and does not fall back to the file that would have reported Mail.
        outcome = run({"health", "--breaches", m_dir->filePath(QStringLiteral("other.txt"))});
        QCOMPARE(outcome.status, cli::ExitError);
        QVERIFY(!outcome.out.contains(QStringLiteral("breached")));
    }

    void aBreachFileThatCannotBeUsedFailsAfterTheOtherFindings_data()
    {
        QTest::addColumn<QString>("kind");
        // The text expected after the path in the message. It is searched for as a part, so the
        // message may go on after it.
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing"
                                 << "it is not there.";
        QTest::newRow("folder") << "folder"
                                << "it is a folder.";
        QTest::newRow("named pipe") << "fifo"
                                    << "it is not a regular file.";
        QTest::newRow("not sorted") << "unsorted"
                                    << "it is not ordered by hash";
    }

    void aBreachFileThatCannotBeUsedFailsAfterTheOtherFindings()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // The "missing" row uses this path as it is, without creating a file.
        QString path = m_dir->filePath(QStringLiteral("pwned.txt"));
        // Opening a named pipe to read normally waits for a writer, and none exists here, so a
        // command that did not check the file type first could hang. In the unsorted file both
        // hashes have 40 digits, and the one starting with F stands before the one of zeros, which
        // breaks the ascending order.
        if (kind == QLatin1String("folder"))
            path = m_dir->path();
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("unsorted"))
            writeFileBytes(path, QByteArray("F") + QByteArray(39, '0') + ":1\n" + QByteArray(40, '0') + ":2\n");
        const Outcome outcome = run({"health", "--breaches", path});
        QCOMPARE(outcome.status, cli::ExitError);
        // The three findings that need no breach file must still be printed, one line each,
        // although the command ends with an error.
        QCOMPARE(outcome.out.count(QLatin1Char('\n')), 3);
        QVERIFY2(
            outcome.err.contains(
                QStringLiteral("The breach file %1 cannot be used: %2").arg(QDir::toNativeSeparators(path), reason)),
            qPrintable(outcome.err));
    }

    void helpSaysWhatIsChecked()
    {
        const Outcome outcome = run({"health", "--help"});
        QCOMPARE(outcome.status, cli::ExitOk);
        QVERIFY(outcome.out.startsWith(QStringLiteral("Usage: lockette-cli health [--json] [--breaches FILE]\n")));
        // The command takes options only, so a loose word is a usage error.
        QCOMPARE(run({"health", "extra"}).status, cli::ExitUsage);
    }

private:
    // Every question is answered with the master password.
    Outcome run(const QStringList& arguments) { return runCli(arguments, {}, false, MasterPassword); }

    // Holds the vault, the settings and the breach files of one test, and cleanup() deletes them
    // all by resetting it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TstCliHealth)
#include "tst_cli_health.moc"
