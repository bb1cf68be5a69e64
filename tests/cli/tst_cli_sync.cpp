// lockette-cli and the vault in a synced folder: the vault named by [Vault] Path, and the conflict copies a sync tool
// left beside it merged after the login.
#include "cli/cli.h"
#include "clirunner.h"
#include "common/apppaths.h"
#include "common/coretestsupport.h"
#include "records/editrules.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const QString MasterPassword = QStringLiteral("synced folder");

using Outcome = CliOutcome;

// Every question is answered with the master password.
Outcome run(const QStringList& arguments)
{
    return runCli(arguments, {}, false, MasterPassword);
}

Record web(const QString& name)
{
    return recordFromRows(RecordKind::Web, {name, "https://example.org", "", "me", "pw", "pw", ""});
}

// Opens (and makes, when missing) the vault at `path` as start-up does and runs `work` on it.
void withVault(const QString& path, const std::function<void(RecordStore&, VaultQuery&)>& work)
{
    VaultConnection db;
    VaultQuery query(db);
    RecordStore store(db, query);
    QCOMPARE(openVault(db, query, path, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
    work(store, query);
    query.close();
    db.close();
}

void makeVault(const QString& path)
{
    withVault(path, [](RecordStore& store, VaultQuery& query) {
        query.close();
        query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
        query.setText(QStringLiteral("pass"), cheapHashOfExactText(MasterPassword));
        query.execute();
        query.close();
        store.store(ActionAdd, -1, web(QStringLiteral("Alpha")));
    });
}

} // namespace

class TstCliSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_program = m_dir->filePath(QStringLiteral("program/"));
        m_synced = m_dir->filePath(QStringLiteral("synced/"));
        QVERIFY(QDir().mkpath(m_program));
        QVERIFY(QDir().mkpath(m_synced));
        setExecutableFolder(m_program);
    }

    void cleanup()
    {
        setExecutableFolder(QString());
        m_dir.reset();
    }

    // The command line opens the vault Path names, as given, relative to the program's folder or through a link;
    // one that is there but unusable stops it with the reason.
    void followsThePathSetting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("absolute") << "%Svault.db3"
                                  << "";
        QTest::newRow("relative") << "../synced/vault.db3"
                                  << "";
        QTest::newRow("a link") << "link.db3"
                                << "";
        QTest::newRow("empty") << ""
                               << "it is empty.";
        QTest::newRow("in a missing folder") << "%Smissing/vault.db3"
                                             << "the folder %Smissing does not exist.";
    }

    void followsThePathSetting()
    {
        QFETCH(QString, path);
        QFETCH(QString, refusal);
        const QString vault = m_synced + QStringLiteral("vault.db3");
        makeVault(vault);
        QVERIFY(QFile::link(vault, m_program + QStringLiteral("link.db3")));
        writeIni(QStringLiteral("[Vault]\nPath=%1\n").arg(QString(path).replace(QStringLiteral("%S"), m_synced)));

        const Outcome added = run({"add", "web", "--name", "Bravo"});
        if (!refusal.isEmpty()) {
            QCOMPARE(added.status, 1);
            QCOMPARE(added.err,
                     QStringLiteral("The entry Path under [Vault] in lockette.ini must name the vault file: ") +
                         QString(refusal).replace(QStringLiteral("%S"), m_synced) + QLatin1Char('\n'));
            return;
        }
        QCOMPARE(added.status, 0);
        const QString listing = run({"ls", "web"}).out;
        QVERIFY2(listing.contains(QLatin1String("Alpha")) && listing.contains(QLatin1String("Bravo")),
                 qPrintable(listing));
        QVERIFY(!QFileInfo::exists(m_program + QStringLiteral("LOCKETTE.DB3")));
        QVERIFY(QFileInfo(m_program + QStringLiteral("link.db3")).isSymLink());
        withVault(vault, [](RecordStore& store, VaultQuery&) {
            QStringList stored;
            store.visitList(RecordKind::Web, [&stored](qint64, std::span<const QByteArrayView> lines) {
                stored << QString::fromUtf8(lines[0]);
            });
            stored.sort();
            QCOMPARE(stored, QStringList({"Alpha", "Bravo"}));
        });
    }

    // A command that logs in merges the conflict copies beside the vault first and moves them into the backup
    // folder, the report on the error output; a copy it cannot merge stays and is named; a copy the command is
    // given itself is left to the command.
    void loginMergesConflictCopies()
    {
        const QString vault = m_synced + QStringLiteral("vault.db3");
        makeVault(vault);
        writeIni(QStringLiteral("[Vault]\nPath=%1\n").arg(vault));
        const QString copy = m_synced + QStringLiteral("vault.sync-conflict-20261218-013115-EDG3RNY.db3");
        QVERIFY(QFile::copy(vault, copy));
        withVault(copy,
                  [](RecordStore& store, VaultQuery&) { store.store(ActionAdd, -1, web(QStringLiteral("Delta"))); });
        const QString damaged = m_synced + QStringLiteral("vault (conflicted copy 2026-12-18 013115).db3");
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();

        const Outcome listed = run({"ls", "web"});
        QCOMPARE(listed.status, 0);
        QVERIFY2(listed.out.contains(QLatin1String("Delta")), qPrintable(listed.out));
        const QString moved = m_synced + QStringLiteral("Lockette/vault.sync-conflict-20261218-013115-EDG3RNY.db3");
        QVERIFY2(listed.err.startsWith(QStringLiteral("Merged vault.sync-conflict-20261218-013115-EDG3RNY.db3: 1 "
                                                      "added. Moved to %1.\n\nThese conflict copies of the vault "
                                                      "could not be merged and were left in %2:\nCannot merge vault "
                                                      "(conflicted copy 2026-12-18 013115).db3: ")
                                           .arg(moved, QDir::cleanPath(m_synced))),
                 qPrintable(listed.err));
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(QFileInfo(moved).isFile());
        QVERIFY(QFileInfo(damaged).isFile());

        // Named to the command: the pass leaves it alone.
        const Outcome again = run({"import", damaged});
        QVERIFY(!again.err.contains(QLatin1String("These conflict copies")));
        QVERIFY(QFileInfo(damaged).isFile());
    }

private:
    void writeIni(const QString& text)
    {
        QFile ini(m_program + QStringLiteral("lockette.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QString m_synced;
};

QTEST_GUILESS_MAIN(TstCliSync)
#include "tst_cli_sync.moc"
