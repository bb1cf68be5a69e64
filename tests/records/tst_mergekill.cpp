// A merge killed at any moment leaves a vault that opens with every record it had, or with every record of the
// merge: never half. The real lockette-cli merges 10,000 records and is killed at moments spread over its run.
#include "common/coretestsupport.h"

#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString Key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
const QString Password = QStringLiteral("kill master");
constexpr int Kept = 100;
// Far more than Kept, so the two allowed outcomes, 100 and 10,100 records, cannot be confused and
// the merge runs long enough to be hit by a kill.
constexpr int Merged = 10000;
constexpr int Rounds = 24;

// The prefix goes into NAME, which keeps "merged 0" apart from "kept 0" although both have the
// same URL, user and password. The 200 characters of COMMENT give each record some bulk.
void addWebRecords(RecordStore& store, VaultConnection& db, const QString& prefix, int count)
{
    VaultTransaction transaction(db);
    for (int i = 0; i < count; ++i) {
        Record record;
        record.kind = QStringLiteral("web");
        record.values = {{"NAME", QStringLiteral("%1 %2").arg(prefix).arg(i)},
                         {"URL", QStringLiteral("https://%1.example").arg(i)},
                         {"USER", QStringLiteral("me")},
                         {"PASS", QStringLiteral("secret %1").arg(i)},
                         {"COMMENT", QString(200, QLatin1Char('x'))}};
        store.insert(record);
    }
    transaction.commit();
}

// The records the vault opens with, as start-up opens it; -1 when it does not open or fails its check.
qint64 webRecordsOnOpen(const QString& path)
{
    VaultConnection db;
    VaultQuery query(db);
    RecordStore store(db, query);
    if (openVault(db, query, path, Key) != QLatin1String("OK"))
        return -1;
    // SQLite answers with the single text "ok" when the file is sound. The count is read either
    // way but replaced by -1 on damage, a value the caller never accepts.
    query.setSql(QStringLiteral("PRAGMA integrity_check"));
    query.open();
    const bool sound = query.firstFieldText() == QLatin1String("ok");
    query.close();
    query.setSql(QStringLiteral("select count(*) as N from WEB"));
    query.open();
    const qint64 count = query.fieldInt(QStringLiteral("N"));
    query.close();
    return sound ? count : -1;
}

} // namespace

class TstMergeKill : public QObject
{
    Q_OBJECT

private slots:
    void killedMergeLeavesEveryRecordOrNone();
};

void TstMergeKill::killedMergeLeavesEveryRecordOrNone()
{
    QTemporaryDir dir;
    const QString vault = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
    const QString other = dir.filePath(QStringLiteral("LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.DB3"));
    {
        // The block ends this connection before the file is copied, so the copy is taken from a
        // vault nobody is writing to.
        VaultConnection db;
        VaultQuery query(db);
        RecordStore store(db, query);
        QCOMPARE(openVault(db, query, vault, Key), QStringLiteral("OK"));
        query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
        query.setText(QStringLiteral("pass"), cheapHashOfExactText(Password));
        query.execute();
        query.close();
        addWebRecords(store, db, QStringLiteral("kept"), Kept);
    }
    // The copy brings along the master password and the 100 kept records. The other vault thus
    // ends with 10,100 records, of which a merge has to add 10,000.
    QVERIFY(QFile::copy(vault, other));
    {
        VaultConnection db;
        VaultQuery query(db);
        RecordStore store(db, query);
        QCOMPARE(openVault(db, query, other, Key), QStringLiteral("OK"));
        addWebRecords(store, db, QStringLiteral("merged"), Merged);
    }
    const QByteArray start = fileBytes(vault);
    // SQLite's rollback journal has the name of the database file with this ending.
    const QString journal = vault + QStringLiteral("-journal");

    auto startMerge = [&](QProcess& child) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Temporary files of a killed child land in the test's own directory and go away with it.
        environment.insert(QStringLiteral("TMPDIR"), dir.path());
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(LOCKETTE_CLI_PROGRAM), {"--vault", vault, "merge", other});
        // Handed over now: the waits below run no event loop that would write it later.
        QVERIFY(child.waitForStarted());
        child.write((Password + QLatin1Char('\n')).toUtf8());
        QVERIFY(child.waitForBytesWritten());
        child.closeWriteChannel();
    };

    // One whole merge, to know how long one takes.
    QElapsedTimer timer;
    qint64 wholeMs = 0;
    {
        QProcess child;
        timer.start();
        startMerge(child);
        QVERIFY(child.waitForFinished(300000));
        wholeMs = timer.elapsed();
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 QStringLiteral("Merged %1: %2 added.\n").arg(QFileInfo(other).fileName()).arg(Merged));
        QCOMPARE(webRecordsOnOpen(vault), Kept + Merged);
    }

    int cutMidTransaction = 0;
    int whole = 0;
    for (int round = 0; round < Rounds; ++round) {
        // The journal goes first: SQLite would take one left beside the restored file for an
        // unfinished transaction and roll its pages back into it.
        QFile::remove(journal);
        writeFileBytes(vault, start);
        QProcess child;
        startMerge(child);
        // Sleeps to the middle of one of 24 equal slices of the measured time. With wholeMs at
        // 2400, round 0 kills after 50 ms and round 23 after 2350 ms.
        QTest::qSleep(int(wholeMs * (round + 0.5) / Rounds));
        ::kill(pid_t(child.processId()), SIGKILL);
        // The child must be gone, and its file locks with it, before its files are looked at.
        child.waitForFinished();
        // Has to be read before the vault is opened again, since opening rolls the journal back
        // and removes it. A missing file has size 0 and counts as not cut.
        cutMidTransaction += QFileInfo(journal).size() > 0 ? 1 : 0;

        const qint64 found = webRecordsOnOpen(vault);
        // A vault that does not open or is damaged gives -1 and fails here as well.
        QVERIFY2(found == Kept || found == Kept + Merged,
                 qPrintable(QStringLiteral("round %1: %2 web records").arg(round).arg(found)));
        whole += found == Kept + Merged ? 1 : 0;
    }
    qInfo("%d of %d merges were cut in their transaction, %d had finished", cutMidTransaction, Rounds, whole);
    // If each kill came before or after the transaction, the checks above would pass without
    // having tried anything.
    QVERIFY2(cutMidTransaction > 0, "no kill came during the merge's transaction: the test shows nothing");
}

QTEST_GUILESS_MAIN(TstMergeKill)
#include "tst_mergekill.moc"
