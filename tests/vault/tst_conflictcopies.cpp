// Finding what a file-sync tool leaves beside the vault, merging it and moving it into the backup folder.
#include "common/apperror.h"
#include "vault/conflictcopies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Lets QTest keep the enum in a data column and QFETCH read it back.
Q_DECLARE_METATYPE(ConflictCopyKind)

namespace {

// Replaces what the file held; the destructor closes it. A failed QVERIFY in here leaves only this
// helper: the test is marked as failed, but its caller runs on.
void writeFile(const QString& path, const QByteArray& content = "copy")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestConflictCopies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the vault's file name, a neighbour's name and the expected kind. The rows up
    // to the extensionless vault are accepted forms; those after it are mostly near misses that
    // must give None, because a wrong match would merge and move a file that is no copy of this
    // vault.
    void nameMatcher_data()
    {
        QTest::addColumn<QString>("vault");
        QTest::addColumn<QString>("name");
        QTest::addColumn<ConflictCopyKind>("kind");
        const QString v = QStringLiteral("LOCKETTE.DB3");
        // The marker stands between the vault's base name and its extension, so both must match
        // around it.
        QTest::newRow("Syncthing") << v << "LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.DB3"
                                   << ConflictCopyKind::Syncthing;
        QTest::newRow("Nextcloud") << v << "LOCKETTE (conflicted copy 2026-12-18 013115).DB3"
                                   << ConflictCopyKind::Nextcloud;
        QTest::newRow("Nextcloud with the user")
            << v << "LOCKETTE (conflicted copy ana 2026-12-18 013115).DB3" << ConflictCopyKind::Nextcloud;
        QTest::newRow("Dropbox") << v << "LOCKETTE (laptop's conflicted copy 2026-12-18).DB3"
                                 << ConflictCopyKind::Dropbox;
        // The device part may itself hold an apostrophe and a space, and the one before the final
        // s may be the curly character.
        QTest::newRow("Dropbox, typographic apostrophe")
            << v << "LOCKETTE (Ana’s Laptop’s conflicted copy 2026-12-18).DB3" << ConflictCopyKind::Dropbox;
        QTest::newRow("Dropbox, a second one")
            << v << "LOCKETTE (laptop's conflicted copy 2026-12-18 (1)).DB3" << ConflictCopyKind::Dropbox;
        // Only the last dot starts the extension: the base name here is "work.vault", and the
        // marker follows it.
        QTest::newRow("a vault named by Path=")
            << "work.vault.db"
            << "work.vault.sync-conflict-20261218-013115-ABCDEF2.db" << ConflictCopyKind::Syncthing;
        QTest::newRow("a vault without extension")
            << "vault"
            << "vault.sync-conflict-20261218-013115-ABCDEF2" << ConflictCopyKind::Syncthing;
        QTest::newRow("the vault itself") << v << "LOCKETTE.DB3" << ConflictCopyKind::None;
        QTest::newRow("its journal") << v << "LOCKETTE.DB3-journal" << ConflictCopyKind::None;
        QTest::newRow("a backup") << v << "LOCKETTE_1234567.DB3" << ConflictCopyKind::None;
        QTest::newRow("another vault's copy")
            << v << "OTHER.sync-conflict-20261218-013115-EDG3RNY.DB3" << ConflictCopyKind::None;
        QTest::newRow("a name that only starts with ours")
            << v << "LOCKETTE2.sync-conflict-20261218-013115-EDG3RNY.DB3" << ConflictCopyKind::None;
        QTest::newRow("a copy's own copy")
            << v << "LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.DB3.bak" << ConflictCopyKind::None;
        // The device part has seven characters in the accepted rows; the eighth here must not be
        // ignored.
        QTest::newRow("more after the device")
            << v << "LOCKETTE.sync-conflict-20261218-013115-EDG3RNYX.DB3" << ConflictCopyKind::None;
        QTest::newRow("the extension in another case")
            << v << "LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.db3" << ConflictCopyKind::None;
        QTest::newRow("Syncthing's temporary file") << v << ".syncthing.LOCKETTE.DB3.tmp" << ConflictCopyKind::None;
        // The day has one digit, so the date does not have its full ten characters.
        QTest::newRow("a date cut short")
            << v << "LOCKETTE (conflicted copy 2026-12-1 013115).DB3" << ConflictCopyKind::None;
        QTest::newRow("Dropbox without a date")
            << v << "LOCKETTE (laptop's conflicted copy).DB3" << ConflictCopyKind::None;
        // Plus and brackets in the vault's name must be taken literally, even where its own
        // brackets stand right before those of the marker.
        QTest::newRow("a name with pattern characters")
            << "a+b (1).db3"
            << "a+b (1) (conflicted copy 2026-12-18 013115).db3" << ConflictCopyKind::Nextcloud;
        // Read as a regular expression, "a+b" would match "aab" and claim another vault's copy.
        QTest::newRow("pattern characters are not patterns")
            << "a+b.db3"
            << "aab.sync-conflict-20261218-013115-EDG3RNY.db3" << ConflictCopyKind::None;
    }

    void nameMatcher()
    {
        QFETCH(QString, vault);
        QFETCH(QString, name);
        QFETCH(ConflictCopyKind, kind);
        QCOMPARE(conflictCopyKind(vault, name), kind);
    }

    // Every copy is merged and moved, a taken name in the backup folder gets a free one; a copy that cannot be
    // merged, a link and a folder stay where they are, named with their reasons; a copy named in `skip` is not
    // tried again.
    void passMergesMovesAndLeavesTheRest()
    {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        const QString vault = folder.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString backups = folder.filePath(QStringLiteral("Lockette"));
        writeFile(vault, "vault");
        const QString good = folder.filePath(QStringLiteral("LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.DB3"));
        const QString bad = folder.filePath(QStringLiteral("LOCKETTE (conflicted copy 2026-12-18 013115).DB3"));
        const QString skipped = folder.filePath(QStringLiteral("LOCKETTE (pc's conflicted copy 2026-12-18).DB3"));
        // The link and the folder carry valid copy names, differing from the good one only in the
        // time, so the name alone cannot rule them out; the pass has to look at what the entry is.
        const QString link = folder.filePath(QStringLiteral("LOCKETTE.sync-conflict-20261218-013116-EDG3RNY.DB3"));
        const QString subfolder = folder.filePath(QStringLiteral("LOCKETTE.sync-conflict-20261218-013117-EDG3RNY.DB3"));
        writeFile(good, "good");
        writeFile(bad, "bad");
        writeFile(skipped, "skipped");
        // The link points at the vault itself, so following it would merge the vault into itself.
        QVERIFY(QFile::link(vault, link));
        QVERIFY(folder.mkdir(QFileInfo(subfolder).fileName()));
        QVERIFY(QDir().mkpath(backups));
        // Takes the good copy's name in the backup folder beforehand, which forces the move to
        // pick another one.
        writeFile(QDir(backups).filePath(QFileInfo(good).fileName()), "older");

        QStringList merged;
        const ConflictCopyPass pass = mergeConflictCopies(
            vault, backups,
            [&merged](const QString& path) {
                // Recorded before the throw, so the list shows each path that was tried, including
                // the one that fails.
                merged << path;
                // Matches the bad copy, and would match the skipped one too if the pass handed it
                // over.
                if (path.contains(QLatin1String("conflicted copy 2026")))
                    throw AppError(QStringLiteral("Cannot merge it: it is damaged."));
                return MergedFile{QStringLiteral("Merged %1: 1 added.").arg(QFileInfo(path).fileName())};
            },
            {skipped});

        // The bad copy comes first, in name order, as a space sorts before a full stop. Its
        // exception must not keep the good one from being merged. The link, the folder and the
        // skipped copy never reach the callback.
        QCOMPARE(merged, QStringList({bad, good}));
        // One merged copy is enough, although others failed in the same pass.
        QVERIFY(pass.changed);
        // The number goes before the extension, so the file still ends in .DB3.
        const QString moved =
            QDir(backups).filePath(QStringLiteral("LOCKETTE.sync-conflict-20261218-013115-EDG3RNY_2.DB3"));
        // The callback supplies the first sentence; the pass adds where the file went.
        QCOMPARE(pass.reports, QStringList({QStringLiteral("Merged %1: 1 added. Moved to %2.")
                                                .arg(QFileInfo(good).fileName(), QDir::toNativeSeparators(moved))}));
        QVERIFY(!QFileInfo::exists(good));
        QFile movedFile(moved);
        QVERIFY(movedFile.open(QIODevice::ReadOnly));
        // The content tells the two files apart: "good" arrived under the new name, and below
        // "older" is still under the old one, not overwritten.
        QCOMPARE(movedFile.readAll(), QByteArray("good"));
        QFile older(QDir(backups).filePath(QFileInfo(good).fileName()));
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("older"));

        // Failures follow the same name order: the bad copy, then the link at 013116 and the
        // folder at 013117. The skipped copy is not among them, so it is not reported again.
        QCOMPARE(int(pass.failed.size()), 3);
        QCOMPARE(pass.failed[0].path, bad);
        // The text of the AppError is passed on unchanged as the reason.
        QCOMPARE(pass.failed[0].reason, QStringLiteral("Cannot merge it: it is damaged."));
        QCOMPARE(pass.failed[1].path, link);
        QCOMPARE(pass.failed[1].reason, QStringLiteral("Cannot merge %1: it is a symbolic link, not a vault file.")
                                            .arg(QFileInfo(link).fileName()));
        QCOMPARE(pass.failed[2].path, subfolder);
        QCOMPARE(
            pass.failed[2].reason,
            QStringLiteral("Cannot merge %1: it is a folder, not a vault file.").arg(QFileInfo(subfolder).fileName()));
        // QFileInfo::exists follows a link to its target, so the isSymLink test keeps the check
        // about the link itself. The vault is in the list because the pass must not move it
        // either.
        for (const QString& left : {bad, skipped, link, subfolder, vault})
            QVERIFY2(QFileInfo::exists(left) || QFileInfo(left).isSymLink(), qPrintable(left));

        // Reports of merged copies come first, then a blank line and the failures.
        const QString message = conflictPassMessage(pass);
        QVERIFY(message.startsWith(pass.reports.first() + QStringLiteral("\n\nThese conflict copies")));
        // The folder is named once and the reasons follow one to a line; the line break after the
        // first shows that more come behind it.
        QVERIFY(message.contains(
            QStringLiteral("could not be merged and were left in %1:\nCannot merge it: it is damaged.\n")
                .arg(QDir::toNativeSeparators(dir.path()))));
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestConflictCopies)
#include "tst_conflictcopies.moc"
