// The password health report: weak, reused, old, breached and empty passwords and cards near their expiry, each
// naming its record; read from a vault's current records, with the records of an upgraded vault of unknown age.
#include "common/coretestsupport.h"

#include "health/breachfile.h"
#include "health/passwordhealth.h"
#include "records/editrules.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace health;

namespace {

// The product fits an int (86,400,000), and being stored as qint64 it makes later products such as
// 9000 * DayMs, about 777.6 billion, 64-bit as well.
constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
// A fixed noon in UTC keeps ages and expiries independent of the machine's clock and time zone.
// options() passes the same day as a QDate, so the two must be changed together.
const qint64 Now = QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
// Stands in wherever a test needs a password without a weak finding; the row "several uncommon
// words" proves that it has none. If it were scored weak, exact lists such as the one in
// findingsAreSortedBySeverity would gain entries.
const QString Strong = QStringLiteral("Velvet-Harbour-Quietly-73-Juggles");

// The default change time is one day ago, so an entry becomes old only when a test passes an
// earlier time. The account stays empty, which named() relies on to print just kind and ID.
PasswordEntry web(qint64 id, const QString& name, const QString& password, qint64 changed = Now - DayMs)
{
    return {RecordKind::Web, id, name, QString(), password, changed};
}

// Entries given the same ID stand for several accounts of one computer, as
// aComputerIsOldOnceAndARecordWithoutPasswordNever needs.
PasswordEntry account(qint64 id, const QString& computer, const QString& user, const QString& password,
                      qint64 changed = Now - DayMs)
{
    return {RecordKind::Computer, id, computer, user, password, changed};
}

// The braces fill the fields by position, so their order must follow HealthOptions. An age of 0
// turns the age check off.
HealthOptions options(int ageDays = 365, const QString& breaches = {})
{
    return {ageDays, Now, QDate(2026, 12, 18), breaches};
}

// Takes the lists by value and moves them on, so tests can pass braced lists directly. No progress
// callback is given; stopsWhenAsked calls checkHealth itself for that.
HealthReport check(std::vector<PasswordEntry> passwords, const HealthOptions& with = options(),
                   std::vector<CardEntry> cards = {})
{
    HealthInput input;
    input.passwords = std::move(passwords);
    input.cards = std::move(cards);
    return checkHealth(input, with);
}

// Copies the matching findings in the report's own order, so a test can check the order within one
// kind while ignoring other kinds.
std::vector<Finding> ofKind(const HealthReport& report, FindingKind kind)
{
    std::vector<Finding> found;
    std::copy_if(report.findings.begin(), report.findings.end(), std::back_inserter(found),
                 [kind](const Finding& f) { return f.kind == kind; });
    return found;
}

// "kind word ID account" of each finding, in the report's order.
QStringList named(const std::vector<Finding>& findings)
{
    QStringList lines;
    // A finding without an account would end in a blank, "weak 1 ", so the line is trimmed to
    // "weak 1".
    for (const Finding& f : findings)
        lines << QStringLiteral("%1 %2 %3").arg(findingKindWord(f.kind)).arg(f.recordId).arg(f.account).trimmed();
    return lines;
}

// Writes a breach list of "hash:count" lines in which the counts follow the position in the
// argument: the first password gets 100, the second 200. Tests that compare counts or their order
// depend on this.
void writeBreaches(const QString& path, const QStringList& passwords)
{
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < passwords.size(); ++i)
        lines << BreachFile::sha1Hex(passwords.at(i)) + ':' + QByteArray::number(100 * (i + 1));
    // Filler lines, each seen once, so that a lookup has to pick the right line among many.
    for (int i = 0; i < 500; ++i)
        lines << BreachFile::sha1Hex(QStringLiteral("other %1").arg(i)) + ":1";
    // Sorting whole lines sorts by hash, because SHA-1 hex has one fixed length and the count
    // matters only between equal hashes. It must come after both loops, or the given passwords
    // would stay in front.
    std::sort(lines.begin(), lines.end());
    writeFileBytes(path, lines.join('\n') + '\n');
}

} // namespace

// Slots feed small inputs to the check at the fixed Now and compare the findings as short strings
// from named(), so kind, record and order are tested together. Where a slot has a twin ending in
// _data, Qt Test runs the twin first and then the slot once for each row. The last test takes its
// input from a real vault in a temporary folder instead of from web() and account().
class TstPasswordHealth : public QObject
{
    Q_OBJECT

private slots:
    // The advice column holds a fragment that the finding's text must contain, not necessarily the
    // whole text. For rows that are not weak it is never compared.
    void weakPasswordsComeWithZxcvbnsAdvice_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("weak");
        QTest::addColumn<QString>("advice");
        QTest::newRow("a common password") << "iloveyou" << true << "This is similar to a commonly used password.";
        QTest::newRow("a keyboard walk") << "xdr5tgbhu8" << true << "keyboard";
        QTest::newRow("a sequence") << "lmnopqrstu" << true << "Sequences";
        QTest::newRow("a repeat") << "zzzzzzzzzzzz" << true << "Repeats";
        QTest::newRow("a date") << "14.07.1989" << true << "Dates";
        QTest::newRow("several uncommon words") << Strong << false << "";
        QTest::newRow("random characters") << "t8#Qm2!vZr@9Lw" << false << "";
    }

    void weakPasswordsComeWithZxcvbnsAdvice()
    {
        QFETCH(QString, password);
        QFETCH(bool, weak);
        QFETCH(QString, advice);
        const HealthReport report = check({web(1, "Mail", password), account(2, "Server", "root", password)});
        // Both entries share one password, so a report can hold reuse findings too; only the weak
        // ones are of interest here.
        const std::vector<Finding> found = ofKind(report, FindingKind::Weak);
        if (!weak) {
            // Leaves before front() is used below, which would be undefined on an empty vector.
            QCOMPARE(found.size(), 0u);
            return;
        }
        // Across kinds: the web account and the computer's account.
        QCOMPARE(named(found), (QStringList{"weak 1", "weak 2 root"}));
        // zxcvbn scores run from 0 to 4, and a password reported as weak must have 2 or less.
        // front() can be used here because the QCOMPARE above returns from the test unless two
        // findings exist.
        QVERIFY(found.front().score <= 2);
        QVERIFY2(found.front().detail.contains(advice), qPrintable(found.front().detail));
        // The text is meant to be shown, so it must not repeat the password itself.
        QVERIFY(!found.front().detail.contains(password));
    }

    void reusedPasswordsAreGroupedAcrossKinds()
    {
        const QString shared = QStringLiteral("Lantern-Ostrich-Velcro-918");
        // Records 1, 4 and 6 share one password and records 2 and 5 another; record 3 has the
        // first one in capitals and must stay out. The expected order puts Chat (6) before Mail
        // (1) although Chat was added last, so findings do not follow the input order.
        const HealthReport report =
            check({web(1, "Mail", shared), web(2, "Bank", Strong), web(3, "Shop", shared.toUpper()),
                   account(4, "Server", "root", shared), web(5, "Forum", Strong), web(6, "Chat", shared)});
        const std::vector<Finding> reused = ofKind(report, FindingKind::Reused);
        // Two groups; a password that differs in letter case is another password.
        QCOMPARE(named(reused), (QStringList{"reused 6", "reused 1", "reused 4 root", "reused 2", "reused 5"}));
        // The first group has three members, so index 0 opens group 1 and index 3 opens group 2.
        QCOMPARE(reused[0].reuseGroup, 1);
        QCOMPARE(reused[3].reuseGroup, 2);
        // Index 1 is Mail. Its text names the two other members but not Mail itself, and a
        // computer's account is shown with its user in brackets.
        QCOMPARE(reused[1].detail, QStringLiteral("The same password as Computer \"Server (root)\", Web \"Chat\"."));
        // Goes through findings of all kinds, not just the reused ones, since no text may reveal a
        // password.
        for (const Finding& f : report.findings)
            QVERIFY(!f.detail.contains(shared) && !f.detail.contains(Strong));
    }

    void oldPasswordsByTheirLastChange_data()
    {
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<qint64>("changed");
        QTest::addColumn<bool>("old");
        QTest::addColumn<int>("ageNotKnown");
        QTest::newRow("changed yesterday") << 365 << Now - DayMs << false << 0;
        // The limit is strict: exactly 365 days is still fine, and one millisecond more, in the
        // next row, is old.
        QTest::newRow("exactly the age") << 365 << Now - 365 * DayMs << false << 0;
        QTest::newRow("a moment past the age") << 365 << Now - 365 * DayMs - 1 << true << 0;
        QTest::newRow("another age set") << 30 << Now - 31 * DayMs << true << 0;
        // An age of 0 means no limit, not that everything is older than 0 days.
        QTest::newRow("zero: nothing is old") << 0 << Now - 9000 * DayMs << false << 0;
        // A change time of 0 means unknown. Taken as a date it would be 1970 and very old; instead
        // it is counted in ageNotKnown. The cast is needed because Qt Test checks a value's type
        // against its column.
        QTest::newRow("not known: not old") << 365 << qint64(0) << false << 1;
    }

    void oldPasswordsByTheirLastChange()
    {
        QFETCH(int, ageDays);
        QFETCH(qint64, changed);
        QFETCH(bool, old);
        QFETCH(int, ageNotKnown);
        const HealthReport report = check({web(1, "Mail", Strong, changed)}, options(ageDays));
        const std::vector<Finding> found = ofKind(report, FindingKind::Old);
        QCOMPARE(named(found), old ? QStringList{"old 1"} : QStringList());
        QCOMPARE(report.ageNotKnown, ageNotKnown);
    }

    void aComputerIsOldOnceAndARecordWithoutPasswordNever()
    {
        const qint64 longAgo = Now - 400 * DayMs;
        // Both accounts of computer 1 are 400 days old, yet one finding is expected, and it
        // carries no account because it concerns the computer as a whole. Record 2 is just as old
        // but has no password that could age.
        const HealthReport report = check({account(1, "Server", "root", Strong, longAgo),
                                           account(1, "Server", "backup", "Quill-Mosaic-Tundra-5", longAgo),
                                           web(2, "Bookmark", QString(), longAgo)});
        QCOMPARE(named(ofKind(report, FindingKind::Old)), QStringList{"old 1"});
        QCOMPARE(ofKind(report, FindingKind::Old).front().ageDays, 400);
    }

    void emptyPasswordsAreNeitherWeakNorReused()
    {
        // Two blanks count as empty. Records 1 and 2 have equal passwords but are not called
        // reused, and comparing the whole report shows that nothing is called weak either.
        const HealthReport report =
            check({web(1, "Mail", QString()), web(2, "Shop", QString()), account(3, "Server", "root", "  ")});
        QCOMPARE(named(report.findings), (QStringList{"empty 1", "empty 2", "empty 3 root"}));
        // Empty passwords are left out of the number of passwords checked.
        QCOMPARE(report.passwordsChecked, 0);
    }

    // Today is 18 December 2026, as set in options().
    void cardsPastOrNearTheirExpiry_data()
    {
        QTest::addColumn<QString>("validity");
        QTest::addColumn<QString>("finding");
        QTest::newRow("last month") << "11/26"
                                    << "card-expired";
        // Valid through 31 January 2027, 44 days ahead.
        QTest::newRow("next month") << "01/27"
                                    << "card-expires-soon";
        // A card lasts to the end of its month, so this one has 13 days left and has not expired.
        QTest::newRow("this month") << "12/26"
                                    << "card-expires-soon";
        QTest::newRow("in two years") << "12/28"
                                      << "";
        QTest::newRow("blank") << ""
                               << "";
    }

    void cardsPastOrNearTheirExpiry()
    {
        QFETCH(QString, validity);
        QFETCH(QString, finding);
        // Without passwords the report can hold nothing but card findings, so it is compared
        // whole.
        const HealthReport report = check({}, options(), {{7, "Visa", validity}});
        QCOMPARE(named(report.findings), finding.isEmpty() ? QStringList() : QStringList{finding + " 7"});
    }

    void breachedPasswordsWithTheirCount()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pwned.txt"));
        // By position, Strong is listed as seen 100 times and the other password 200 times. Record
        // 3's password is not listed and must not be found.
        writeBreaches(path, {Strong, QStringLiteral("Lantern-Ostrich-Velcro-918")});
        const HealthReport report = check({web(1, "Mail", Strong), web(2, "Shop", "Lantern-Ostrich-Velcro-918"),
                                           web(3, "Bank", "Quill-Mosaic-Tundra-5")},
                                          options(365, path));
        QVERIFY(report.breachesChecked);
        QCOMPARE(report.breachProblem, QString());
        const std::vector<Finding> breached = ofKind(report, FindingKind::Breached);
        // Most seen first.
        QCOMPARE(named(breached), (QStringList{"breached 2", "breached 1"}));
        // The count of 200 puts record 2 ahead of record 1, although record 1 came first.
        QCOMPARE(breached[0].breachCount, 200);
        QCOMPARE(breached[0].detail, QStringLiteral("Seen 200 times in data breaches."));
    }

    void anUnusableBreachFileIsReportedBesideTheOtherFindings_data()
    {
        QTest::addColumn<QString>("kind");
        // For this row nothing is written, so the path leads to no file.
        QTest::newRow("missing") << "missing";
        QTest::newRow("not sorted") << "unsorted";
    }

    void anUnusableBreachFileIsReportedBesideTheOtherFindings()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pwned.txt"));
        if (kind == QLatin1String("unsorted")) {
            QList<QByteArray> lines;
            for (int i = 0; i < 500; ++i)
                lines << BreachFile::sha1Hex(QStringLiteral("other %1").arg(i)) + ":1";
            // Each line is well formed, but the hashes run from high to low, so the order is the
            // one thing wrong with the file.
            std::sort(lines.begin(), lines.end(), std::greater<>());
            writeFileBytes(path, lines.join('\n') + '\n');
        }
        const HealthReport report = check({web(1, "Mail", "password"), web(2, "Shop", QString())}, options(365, path));
        // This flag tells "not looked up" from "looked up and not found"; both leave the report
        // without breached findings.
        QVERIFY(!report.breachesChecked);
        QVERIFY2(report.breachProblem.startsWith(QStringLiteral("The breach file")), qPrintable(report.breachProblem));
        QCOMPARE(named(report.findings), (QStringList{"empty 2", "weak 1"}));
    }

    void findingsAreSortedBySeverity()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pwned.txt"));
        writeBreaches(path, {QStringLiteral("password")});
        // Each record brings out one kind, except record 2, whose password is both breached and
        // weak, and the twins, which share a kind. The input order differs from the expected one,
        // so the result must come from sorting.
        const HealthReport report =
            check({web(1, "Old", Strong, Now - 800 * DayMs), web(2, "Weak", "password"), web(3, "Empty", QString()),
                   web(4, "Twin", "Quill-Mosaic-Tundra-5"), web(5, "Twin too", "Quill-Mosaic-Tundra-5")},
                  options(365, path), {{9, "Visa", "11/26"}, {8, "Amex", "01/27"}});
        QCOMPARE(named(report.findings), (QStringList{"breached 2", "empty 3", "reused 4", "reused 5", "weak 2",
                                                      "old 1", "card-expired 9", "card-expires-soon 8"}));
    }

    void stopsWhenAsked()
    {
        HealthInput input;
        for (int i = 0; i < 50; ++i)
            input.passwords.push_back(web(i, "Mail", QStringLiteral("password%1").arg(i)));
        int calls = 0;
        // Returning false asks the check to stop. Calls with another total are let through
        // uncounted, so only progress over the 50 passwords decides.
        const HealthReport report = checkHealth(input, options(), [&calls](int done, int total) {
            if (total != 50)
                return true;
            ++calls;
            return done < 3;
        });
        QVERIFY(report.stopped);
        // A stopped check hands out no partial findings.
        QVERIFY(report.findings.empty());
        // Done values 0, 1 and 2 let it go on and 3 stops it, which makes four calls; a fifth
        // would mean that the answer was ignored.
        QCOMPARE(calls, 4);
    }

    void readsTheCurrentRecordsAndTheirLastChange()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const qint64 saved = Now - 500 * DayMs;
        {
            // The inner scope destroys the store, the query and the connection before the same
            // file is opened again below.
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, path, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
            RecordStore store(db, query);
            // The store stamps records with this clock. With 500 days ago as the time, they are
            // past the 365-day limit when checked against Now.
            store.setClock([saved] { return saved; });
            store.store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Mail", "", "", "me", "pw1", "pw1", ""}));
            // Stored and then removed, so this record must not turn up among the current ones.
            const qint64 gone =
                store.store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Gone", "", "", "me", "pw2", "pw2", ""}));
            store.remove(RecordKind::Web, gone);
            store.store(
                ActionAdd, -1,
                computerRecord({"Server", "host"}, {}, {{"admin", "", "root", "pw3", ""}, {"", "", "backup", "", ""}}));
            store.store(ActionAdd, -1, recordFromRows(RecordKind::Card, {"Visa", "VISA", "4111111111111111", "11/26"}));
            const HealthInput input = readHealthInput(query);
            // Mail gives one entry and the computer's two accounts give two; the account without a
            // password is read as well.
            QCOMPARE(input.passwords.size(), 3u);
            QCOMPARE(input.passwords[0].password, QStringLiteral("pw1"));
            QCOMPARE(input.passwords[0].changed, saved);
            QCOMPARE(input.passwords[1].account, QStringLiteral("admin"));
            QCOMPARE(input.passwords[2].account, QStringLiteral("backup")); // no name: its user
            QCOMPARE(input.passwords[2].changed, saved);
            QCOMPARE(input.cards.size(), 1u);
            QCOMPARE(input.cards[0].validity, QStringLiteral("11/26"));
            const HealthReport report = checkHealth(input, options());
            // The two lines are Mail and the computer: each is record 1 of its own kind, and the
            // computer appears once despite its two accounts.
            QCOMPARE(named(ofKind(report, FindingKind::Old)), (QStringList{"old 1", "old 1"}));
            // Records from before the times were kept: an older version wrote them.
            query.close();
            query.setSql(QStringLiteral("delete from RECORDIDENTITY"));
            query.execute();
            query.close();
        }
        // Opened again, they are given their identities with no known time: none is called old.
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, path, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
        RecordStore store(db, query);
        const HealthReport report = checkHealth(readHealthInput(query), options());
        QVERIFY(ofKind(report, FindingKind::Old).empty());
        // Mail is one and the computer the other, though three password entries are read.
        QCOMPARE(report.ageNotKnown, 2);
    }
};

// Starts without a GUI. The moc file is included after it because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TstPasswordHealth)
#include "tst_passwordhealth.moc"
