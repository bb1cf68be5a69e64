// Merging another copy of the vault: records matched by identity, the later change current, removals against
// changes, child rows and one-time codes with their record; the same file twice and both directions give the
// same records; files that are no vault of ours are refused with the vault untouched.
#include "common/coretestsupport.h"

#include "common/apperror.h"
#include "records/editrules.h"
#include "records/recordhistory.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "records/vaultmerge.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Used both for opening the test vaults and as the key given to the merge, so an unprotected copy
// made here opens without a password.
const QString Key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
// Given to a record by the "code" step. The comparisons look only at whether a record has a code,
// not at its text.
const QString Code = QStringLiteral("otpauth://totp/Alpha?secret=JBFHX9CSUMMI2IFV");

// One vault file opened as the program opens it, with a clock the test sets.
struct OpenVault
{
    // The query is made from the connection and the store from both, so the three members have to
    // stay declared in that order, which is the order C++ initialises them in.
    explicit OpenVault(const QString& path) : query(db), store(db, query)
    {
        // Reads the member at each call, so setting now affects the changes stored after it. The
        // lambda holds this, so an OpenVault must stay where it was built and not be copied or
        // moved.
        store.setClock([this] { return now; });
        const QString answer = openVault(db, query, path, Key);
        // openVault() reports failure as a text; throwing here keeps a test from going on with a
        // vault that did not open.
        if (answer != QLatin1String("OK"))
            throw AppError(answer);
    }

    // Returns the row id of the first web record or computer with this name, or -1. Ids belong to
    // one file, so the tests look records up by name in each file.
    qint64 find(const QString& name)
    {
        for (const RecordKind kind : {RecordKind::Web, RecordKind::Computer}) {
            for (const RecordListEntry& entry : store.list(kind)) {
                if (store.load(kind, entry.id).values.value(QStringLiteral("NAME")).toString() == name)
                    return entry.id;
            }
        }
        return -1;
    }

    // The steps name a single computer, Server; every other name is taken for a web record. A new
    // computer in the steps has to be added here.
    RecordKind kindOf(const QString& name) const
    {
        return name == QLatin1String("Server") ? RecordKind::Computer : RecordKind::Web;
    }

    VaultConnection db;
    VaultQuery query;
    RecordStore store;
    // init() stores the starting records at this time. The steps use 2000 and 3000, so each of
    // them is later than the common start.
    qint64 now = 1000;
};

// The values go in by position, so their order must match what recordFromRows() expects for a web
// record. The password fills two positions.
Record webRecord(const QString& name, const QString& password)
{
    return recordFromRows(RecordKind::Web, {name, "https://example.org", "", "me", password, password, ""});
}

// "identity kind name secret [code]" for every record: the web password, a computer's accounts' passwords.
QStringList recordsIn(const QString& path)
{
    // Local, so the file is closed again when the lines are returned and the caller can copy,
    // merge or reopen it.
    OpenVault vault(path);
    QStringList lines;
    for (const RecordKind kind : recordKinds()) {
        const QString word = recordKindInfo(kind).word;
        for (const RecordListEntry& entry : vault.store.list(kind)) {
            const Record record = vault.store.load(kind, entry.id);
            // Kinds without a PASS value give an empty string here. A computer's secret is then
            // built by appending the password of each account, so a change in a child row shows up
            // in the line.
            QString secret = record.values.value(QStringLiteral("PASS")).toString();
            for (const QVariantMap& account : record.accounts)
                secret += account.value(QStringLiteral("pass")).toString();
            const std::optional<RecordIdentity> identity = recordIdentity(vault.query, word, entry.id);
            // One arg() call fills all the places at once, so a percent sign in a name or password
            // cannot be mistaken for a placeholder. A record without an identity shows as "none"
            // and makes a comparison fail visibly.
            lines << QStringLiteral("%1 %2 %3 %4%5")
                         .arg(identity ? identity->identity : QStringLiteral("none"), word,
                              record.values.value(QStringLiteral("NAME")).toString(), secret,
                              record.oneTimeCode.isEmpty() ? QString() : QStringLiteral(" code"));
        }
    }
    // Row ids and their order can differ between two files with the same records, so the lines are
    // sorted to make them comparable.
    lines.sort();
    return lines;
}

// The same without the identities.
QStringList contentsIn(const QString& path)
{
    QStringList lines;
    // Cuts the line after its first blank: "<identity> web Alpha a" becomes "web Alpha a".
    for (const QString& line : recordsIn(path))
        lines << line.section(QLatin1Char(' '), 1);
    // The lines came sorted by identity, which says nothing about the order of what is left, so
    // they are sorted again.
    lines.sort();
    return lines;
}

// Runs "SIDE TIME what NAME [value]" on the vault: add, edit (a web password, a computer's account password),
// remove, code (gives the web record a one-time code).
void applyStep(const QString& path, const QStringList& words)
{
    OpenVault vault(path);
    // Must be set before the store is used, as the merge decides between two changes by their
    // times. In "B 2000 edit Alpha x" word 1 is the time, 2 the action, 3 the name and 4 the new
    // value; the caller has already used word 0 to choose the file.
    vault.now = words.at(1).toLongLong();
    const QString what = words.at(2);
    const QString name = words.at(3);
    const RecordKind kind = vault.kindOf(name);
    if (what == QLatin1String("add")) {
        // -1 stands for a record that has no id yet. The password is the name in lower case, so an
        // added Delta is expected as "web Delta delta".
        vault.store.store(ActionAdd, -1, webRecord(name, name.toLower()));
        return;
    }
    const qint64 id = vault.find(name);
    QVERIFY2(id >= 0, qPrintable(name));
    if (what == QLatin1String("remove")) {
        vault.store.remove(kind, id);
        return;
    }
    // The whole record is loaded and stored again with one value replaced, so an edit leaves its
    // other fields and child rows as they were.
    Record record = vault.store.load(kind, id);
    if (what == QLatin1String("code"))
        record.oneTimeCode = Code;
    else if (kind == RecordKind::Computer)
        record.accounts[0][QStringLiteral("pass")] = words.at(4);
    else
        record.values[QStringLiteral("PASS")] = words.at(4);
    vault.store.store(ActionEdit, id, record);
}

} // namespace

// A.DB3 is the vault merged into and the other files in the temporary folder are what is merged
// from it. The merge tests check the report or the error text and also what the files hold
// afterwards.
class TstVaultMerge : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mergeFollowsTheLaws_data();
    void mergeFollowsTheLaws();
    void refusesWhatItCannotMergeLeavingTheVaultUntouched_data();
    void refusesWhatItCannotMergeLeavingTheVaultUntouched();
    void refusesAFileThatGrowsWhileRead();
    void mergesAProtectedFileWithItsOwnPassword();

private:
    QString filePath(const QString& name) const { return m_dir->filePath(name); }
    // Both names are relative to the temporary folder. The default, an empty askPassword, is for
    // files that open with the key alone.
    VaultMergeResult merge(const QString& into, const QString& from, const AskPassword& askPassword = {});
    // A copy of A, protected by `password`, with Delta added.
    QString protectedCopy(const QString& password);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_alpha; // Alpha's identity
};

// The vault is a local variable and closes when this returns, so a test can copy A.DB3 as a plain
// file. Such a copy carries the same identities, and by these the merge recognises the records.
void TstVaultMerge::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Both computers start from the same vault: two web records and a computer with an account.
    OpenVault vault(filePath(QStringLiteral("A.DB3")));
    vault.store.store(ActionAdd, -1, webRecord(QStringLiteral("Alpha"), QStringLiteral("a")));
    vault.store.store(ActionAdd, -1, webRecord(QStringLiteral("Bravo"), QStringLiteral("b")));
    vault.store.store(ActionAdd, -1,
                      computerRecord({QStringLiteral("Server"), QStringLiteral("host")}, {{"eth0", "10.0.0.2", "", ""}},
                                     {{"root", "", "root", "s", ""}}));
    // Kept as the identity and not as a row id, so the history can still be asked for after Alpha
    // was removed.
    m_alpha = recordIdentity(vault.query, QStringLiteral("web"), vault.find(QStringLiteral("Alpha")))->identity;
}

// Deletes the folder with the vaults, copies and backups. The vaults are opened in local
// variables, so they are closed by the time this runs.
void TstVaultMerge::cleanup()
{
    m_dir.reset();
}

// Opens the target for this one call; it is closed again when the result is returned, before the
// caller reads the file.
VaultMergeResult TstVaultMerge::merge(const QString& into, const QString& from, const AskPassword& askPassword)
{
    OpenVault vault(filePath(into));
    // Backups go into a folder of the test's own, so the refusal test can check that none was
    // made.
    return mergeVaultFile(vault.store, filePath(from), {Key, filePath(QStringLiteral("backups")), askPassword});
}

// Returns the file name and not the path, as merge() adds the folder itself.
QString TstVaultMerge::protectedCopy(const QString& password)
{
    const QString path = filePath(QStringLiteral("protected.DB3"));
    QFile::copy(filePath("A.DB3"), path);
    OpenVault vault(path);
    vault.query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
    // The row holds a hash made from the password, not the password.
    vault.query.setText(QStringLiteral("pass"), cheapHashOfExactText(password));
    vault.query.execute();
    vault.query.close();
    // Gives the copy one record that A lacks; otherwise a successful merge would have nothing to
    // report.
    vault.store.store(ActionAdd, -1, webRecord(QStringLiteral("Delta"), QStringLiteral("d")));
    // Comes last, so the master password row and Delta are written while the vault is still the
    // one opened with the plain key.
    VaultProtection::protectVault(vault.db, vault.query, password, Key, filePath(QStringLiteral("before protection")));
    return QStringLiteral("protected.DB3");
}

// The first letter of a step names the file it is applied to. The two files are equal before the
// steps, and the report is given without its "Merged B.DB3: " opening and its final full stop.
void TstVaultMerge::mergeFollowsTheLaws_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("records"); // in A after B was merged into it
    const QStringList start = {"web Alpha a", "web Bravo b", "computer Server s"};

    QTest::newRow("added") << QStringList{"B 2000 add Delta"} << "1 added"
                           << QStringList{"web Alpha a", "web Bravo b", "web Delta delta", "computer Server s"};
    QTest::newRow("added on both") << QStringList{"A 2000 add Echo", "B 2000 add Delta"} << "1 added"
                                   << QStringList{"web Alpha a", "web Bravo b", "web Delta delta", "web Echo echo",
                                                  "computer Server s"};
    QTest::newRow("changed there") << QStringList{"B 2000 edit Alpha new"} << "1 changed"
                                   << QStringList{"web Alpha new", "web Bravo b", "computer Server s"};
    QTest::newRow("changed here") << QStringList{"A 2000 edit Alpha new"} << "nothing to merge"
                                  << QStringList{"web Alpha new", "web Bravo b", "computer Server s"};
    QTest::newRow("changed on both, there later")
        << QStringList{"A 2000 edit Alpha here", "B 3000 edit Alpha there"} << "1 changed"
        << QStringList{"web Alpha there", "web Bravo b", "computer Server s"};
    // A keeps its later value, but B's earlier one must not be dropped: it goes into the history,
    // and the report counts it.
    QTest::newRow("changed on both, here later")
        << QStringList{"A 3000 edit Alpha here", "B 2000 edit Alpha there"} << "1 change kept in history"
        << QStringList{"web Alpha here", "web Bravo b", "computer Server s"};
    // With equal times the clock cannot decide. The test also merges in the other direction and
    // expects the same records, so y has to win on both sides; a rule like "the vault merged into
    // wins" would fail.
    QTest::newRow("changed on both at once") << QStringList{"A 2000 edit Alpha x", "B 2000 edit Alpha y"} << "1 changed"
                                             << QStringList{"web Alpha y", "web Bravo b", "computer Server s"};
    QTest::newRow("removed there after a change here")
        << QStringList{"A 2000 edit Alpha here", "B 3000 remove Alpha"} << "1 removed"
        << QStringList{"web Bravo b", "computer Server s"};
    // Alpha stays removed because the removal is later, yet the password "there" has to be found
    // in its history.
    QTest::newRow("removed here after a change there")
        << QStringList{"B 2000 edit Alpha there", "A 3000 remove Alpha"} << "1 change kept in history"
        << QStringList{"web Bravo b", "computer Server s"};
    QTest::newRow("removed there before a change here")
        << QStringList{"B 2000 remove Alpha", "A 3000 edit Alpha here"} << "nothing to merge"
        << QStringList{"web Alpha here", "web Bravo b", "computer Server s"};
    // The change at 3000 is later than the removal at 2000, so Alpha comes back. It counts as
    // added, since A had no such record at the time of the merge.
    QTest::newRow("removed here before a change there")
        << QStringList{"A 2000 remove Alpha", "B 3000 edit Alpha there"} << "1 added"
        << QStringList{"web Alpha there", "web Bravo b", "computer Server s"};
    QTest::newRow("removed on both") << QStringList{"A 2000 remove Alpha", "B 3000 remove Alpha"} << "nothing to merge"
                                     << QStringList{"web Bravo b", "computer Server s"};
    // The account's password lies in a child row, and a change there alone must make the computer
    // count as changed.
    QTest::newRow("child rows") << QStringList{"B 2000 edit Server t"} << "1 changed"
                                << QStringList{"web Alpha a", "web Bravo b", "computer Server t"};
    QTest::newRow("one-time code") << QStringList{"B 2000 code Alpha"} << "1 changed"
                                   << QStringList{"web Alpha a code", "web Bravo b", "computer Server s"};
    // Delta is the one added, Alpha and Bravo are the two changed, and Server is the one removed.
    // Bravo was edited on both sides, and z from 3000 beats y from 2000.
    QTest::newRow("everything at once") << QStringList{"B 2000 add Delta", "B 2000 edit Alpha x", "A 2000 edit Bravo y",
                                                       "B 3000 edit Bravo z", "B 3000 remove Server"}
                                        << "1 added, 2 changed, 1 removed"
                                        << QStringList{"web Alpha x", "web Bravo z", "web Delta delta"};
    QTest::newRow("nothing") << QStringList{} << "nothing to merge" << start;
    // B has two versions newer than the common start: y becomes current and is the change, while x
    // goes only into the history and is counted apart.
    QTest::newRow("history union") << QStringList{"B 2000 edit Alpha x", "B 3000 edit Alpha y"}
                                   << "1 changed, 1 change kept in history"
                                   << QStringList{"web Alpha y", "web Bravo b", "computer Server s"};
}

void TstVaultMerge::mergeFollowsTheLaws()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, report);
    QFETCH(QStringList, records);
    // contentsIn() returns sorted lines, and the table lists them in a readable order instead.
    records.sort();
    QVERIFY(QFile::copy(filePath("A.DB3"), filePath("B.DB3")));
    for (const QString& step : steps)
        applyStep(filePath(step.left(1) + QStringLiteral(".DB3")), step.split(QLatin1Char(' ')));
    // Taken after the steps and before the first merge, which changes A. The merge in the other
    // direction needs both sides as they were.
    QVERIFY(QFile::copy(filePath("A.DB3"), filePath("A0.DB3")));
    QVERIFY(QFile::copy(filePath("B.DB3"), filePath("B0.DB3")));

    const VaultMergeResult result = merge("A.DB3", "B.DB3");
    QCOMPARE(result.report(), QStringLiteral("Merged B.DB3: %1.").arg(report));
    QCOMPARE(contentsIn(filePath("A.DB3")), records);
    // The backup holds the vault as it was.
    if (!result.backupPath.isEmpty())
        QCOMPARE(contentsIn(result.backupPath), contentsIn(filePath("A0.DB3")));

    // Every password Alpha had on either side is current or in the history: no change is lost.
    QSet<QString> seen;
    {
        // The block closes this vault before the merges below open the same file again.
        OpenVault vault(filePath("A.DB3"));
        // Alpha may have been removed by the merge; then its passwords can come only from the
        // history.
        if (const qint64 id = vault.find(QStringLiteral("Alpha")); id >= 0)
            seen << vault.store.load(RecordKind::Web, id).values.value(QStringLiteral("PASS")).toString();
        for (const RecordVersion& version : recordVersions(vault.query, m_alpha))
            seen << version.record.values.value(QStringLiteral("PASS")).toString();
    }
    // The password init() gave Alpha counts as well, even when no step touches the record.
    QSet<QString> had = {QStringLiteral("a")};
    for (const QString& step : steps) {
        // Only Alpha's edits count here; from "B 2000 edit Alpha x" section 4 takes the x.
        if (step.contains(QLatin1String(" edit Alpha ")))
            had << step.section(QLatin1Char(' '), 4);
    }
    // A subset test: the history may hold more than the expected passwords, but none of them may
    // be absent.
    QVERIFY2(seen.contains(had), qPrintable(QStringList(seen.values()).join(QLatin1Char(','))));

    // The same file again changes nothing.
    const QStringList merged = recordsIn(filePath("A.DB3"));
    // These lines include the identities, so a second merge that duplicated a record or gave it a
    // new identity would show up in the comparison below.
    QCOMPARE(merge("A.DB3", "B.DB3").report(), QStringLiteral("Merged B.DB3: nothing to merge."));
    QCOMPARE(recordsIn(filePath("A.DB3")), merged);

    // The other way round gives the same records, identities included.
    merge("B0.DB3", "A0.DB3");
    // Same records, whichever file was merged into the other; this is what lets two computers
    // exchange copies and end up equal.
    QCOMPARE(recordsIn(filePath("B0.DB3")), merged);
}

// The reason is only a part of the message, searched for with contains(). An empty list of answers
// stands for a user who gives no password.
void TstVaultMerge::refusesWhatItCannotMergeLeavingTheVaultUntouched_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("answers"); // the passwords typed when asked
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a vault") << "notes.DB3" << QStringList{} << "The file is not a Lockette vault";
    QTest::newRow("damaged") << "damaged.DB3" << QStringList{} << "The file is not a Lockette vault";
    QTest::newRow("another vault key") << "otherkey.DB3" << QStringList{}
                                       << "it is protected by a master password of its own, or it was made under "
                                          "another vault key, and no password was given";
    QTest::newRow("protected, no password") << "protected.DB3" << QStringList{} << "no password was given";
    // The test requires that no answer is left over, so the merge has to ask three times before it
    // gives up.
    QTest::newRow("protected, wrong password three times")
        << "protected.DB3" << QStringList{"wrong", "wrong", "wrong"} << "the password given does not open it";
    QTest::newRow("symbolic link") << "link.DB3" << QStringList{} << "it is a symbolic link";
    QTest::newRow("folder") << "folder.DB3" << QStringList{} << "it is a folder, not a vault file";
    QTest::newRow("missing") << "missing.DB3" << QStringList{} << "there is no such file";
}

void TstVaultMerge::refusesWhatItCannotMergeLeavingTheVaultUntouched()
{
    QFETCH(QString, file);
    QFETCH(QStringList, answers);
    QFETCH(QString, reason);
    writeFileBytes(filePath("notes.DB3"), "my notes, not a vault\n");
    QByteArray damaged = fileBytes(filePath("A.DB3"));
    // Overwrites 64 bytes in the middle and keeps the size and the beginning of the file, so the
    // damage cannot be noticed from those.
    damaged.replace(damaged.size() / 2, 64, QByteArray(64, '\xff'));
    writeFileBytes(filePath("damaged.DB3"), damaged);
    {
        // Opening a path that does not exist yet creates the vault, here under a different key.
        // The block closes it before the merge reads the file.
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, filePath("otherkey.DB3"), QStringLiteral("another vault key")),
                 QStringLiteral("OK"));
    }
    // Only the two protected rows need this file; the other files are made for every row.
    if (file == QLatin1String("protected.DB3"))
        protectedCopy(QStringLiteral("its own"));
    QVERIFY(QFile::link(filePath("A.DB3"), filePath("link.DB3")));
    QVERIFY(QDir().mkpath(filePath("folder.DB3")));
    // Read after all the preparations and right before the merge. Comparing bytes and not records
    // also catches a write that leaves the records alone.
    const QByteArray before = fileBytes(filePath("A.DB3"));

    int asked = 0;
    try {
        merge("A.DB3", file, [&]() -> std::optional<QString> {
            ++asked;
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        });
        // Reached only if the merge did not throw; it marks the test as failed and returns.
        QFAIL("the file was merged");
    } catch (const AppError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Cannot merge %1: ").arg(file)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    // An answer left over would mean that the merge stopped asking too early.
    QVERIFY(answers.isEmpty());
    QCOMPARE(fileBytes(filePath("A.DB3")), before);
    // A refusal has to come before the backup step, so no backup may be left behind either.
    QVERIFY(QDir(filePath("backups")).isEmpty());
}

void TstVaultMerge::refusesAFileThatGrowsWhileRead()
{
    // A sync tool still writing the copy: it grows all the time the merge reads it.
    QVERIFY(QFile::copy(filePath("A.DB3"), filePath("B.DB3")));
    const QByteArray before = fileBytes(filePath("A.DB3"));
    // Both flags are shared between the test and the writer thread, so they have to be atomic.
    std::atomic<bool> stop = false;
    std::atomic<bool> started = false;
    std::thread writer([&] {
        QFile file(filePath("B.DB3"));
        if (!file.open(QIODevice::Append))
            return;
        // Bounded, should the merge not stop by itself.
        for (int pieces = 0; !stop && pieces < 100000; ++pieces) {
            // Pieces of 1024 bytes, at most 100000 of them, so the file grows by about 100 MB at
            // the very worst.
            file.write(QByteArray(1024, 'x'));
            // Without it the data could sit in QFile's buffer, and the merge would see a file of
            // constant size.
            file.flush();
            started = true;
        }
    });
    // Waits until the first piece is written. Otherwise the merge might read the whole copy before
    // the writer thread gets going, and would find nothing changing.
    while (!started)
        std::this_thread::yield();
    // Stays empty if the merge goes through, and the comparison below then fails.
    QString message;
    try {
        merge("A.DB3", "B.DB3");
    } catch (const AppError& e) {
        message = e.message();
    }
    // The thread is stopped and joined before any check, because a failing QCOMPARE returns at
    // once, and destroying a std::thread that is still joinable ends the program.
    stop = true;
    writer.join();
    QCOMPARE(message, QStringLiteral("Cannot merge B.DB3: it changed while it was read (a sync tool may still be "
                                     "writing it); try again when it is complete"));
    QCOMPARE(fileBytes(filePath("A.DB3")), before);
}

// The counterpart to the refused protected files: a wrong password first, then the right one. The
// merge has to ask again after the first and go on with the second.
void TstVaultMerge::mergesAProtectedFileWithItsOwnPassword()
{
    const QString file = protectedCopy(QStringLiteral("its own"));
    QStringList answers = {QStringLiteral("wrong"), QStringLiteral("its own")};
    QCOMPARE(merge("A.DB3", file,
                   [&]() -> std::optional<QString> {
                       if (answers.isEmpty())
                           return std::nullopt;
                       return answers.takeFirst();
                   })
                 .report(),
             QStringLiteral("Merged protected.DB3: 1 added."));
    // Both answers were used, so the wrong one was really tried and turned down.
    QVERIFY(answers.isEmpty());
    // The password is "d" here, as protectedCopy() stores Delta itself and not through an "add"
    // step.
    QVERIFY(contentsIn(filePath("A.DB3")).contains(QStringLiteral("web Delta d")));
}

QTEST_GUILESS_MAIN(TstVaultMerge)
#include "tst_vaultmerge.moc"
