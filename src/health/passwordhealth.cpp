/*
 * Builds a report on stored passwords and cards: breached, empty, reused, weak or old passwords,
 * and cards that have expired or soon will. readHealthInput() copies what is needed out of the
 * vault, and checkHealth() works on that copy and an optional breach file. Passwords are grouped
 * by a keyed hash, so strength and breaches are checked once per distinct password and the result
 * is written for each entry that shares it. The findings are sorted at the end, unless the
 * progress callback stopped the check, which leaves none. The passwords are wiped when the
 * HealthInput is destroyed.
 */
#include "health/passwordhealth.h"

#include "common/apperror.h"
#include "common/textrules.h"
#include "health/breachfile.h"
#include "hints/cardhints.h"
#include "hints/passwordstrength.h"
#include "records/recordkinds.h"
#include "vault/vaultquery.h"

#include <sodium.h>

#include <QHash>

#include <algorithm>
#include <set>
#include <utility>

namespace health {

namespace {

// Change times and options.now are in milliseconds too. The product, 86,400,000, still fits an int
// before it is widened.
constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
// zxcvbn's scores that count as weak: 0, 1 and 2.
constexpr int WeakBelowScore = 3;

// Overwrites the characters before letting go of them, since clear() alone would leave them in
// freed memory. A QString can share its buffer with copies; detach() makes sure the zeros go into
// this string's own. The size counts UTF-16 units, so 10 units are 20 bytes.
void wipe(QString& text)
{
    if (!text.isEmpty()) {
        text.detach();
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    }
    text.clear();
}

// The last-changed times of one kind's records, by ID.
QHash<qint64, qint64> changedTimes(VaultQuery& query, RecordKind kind)
{
    QHash<qint64, qint64> times;
    // One query object serves the reads in turn, so it is closed before it gets new SQL and again
    // after the last row.
    query.close();
    query.setSql(QStringLiteral("select RID, CHANGED from RECORDIDENTITY where KIND = :KIND"));
    query.setText(QStringLiteral("KIND"), recordKindWord(kind));
    query.open();
    for (; !query.eof(); query.next())
        times.insert(query.fieldIntAt(0), query.fieldIntAt(1));
    query.close();
    return times;
}

// A password as the report keeps it: its keyed hash stands for it in every comparison.
struct DistinctPassword
{
    std::vector<std::size_t> entries; // indexes into the input's passwords
};

// Turns a password into a digest under a random key that lives as long as the object. Equal
// passwords give equal digests within one run of checkHealth(), while digests from different runs
// cannot be compared. Copying is deleted so that there is one key to wipe.
class KeyedHash
{
public:
    KeyedHash()
    {
        // sodium_init() returns 1 when the library is already running, so only a negative result
        // is a failure. It has to come before the key is generated.
        if (sodium_init() < 0)
            throw AppError(QStringLiteral("The cryptography library could not be started."));
        crypto_generichash_keygen(m_key);
    }
    ~KeyedHash() { sodium_memzero(m_key, sizeof m_key); }
    KeyedHash(const KeyedHash&) = delete;
    KeyedHash& operator=(const KeyedHash&) = delete;

    QByteArray of(const QString& password) const
    {
        // The hash works on bytes, so the password exists a second time as UTF-8 until it is wiped
        // below.
        QByteArray bytes = password.toUtf8();
        QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
        crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), size_t(digest.size()),
                           reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), m_key,
                           sizeof m_key);
        sodium_memzero(bytes.data(), size_t(bytes.size()));
        return digest;
    }

private:
    unsigned char m_key[crypto_generichash_KEYBYTES];
};

// Fills in the fields that say which record is meant. The caller adds the detail and whatever
// belongs to the kind, such as the score or the breach count.
Finding findingFor(FindingKind kind, const PasswordEntry& entry)
{
    Finding finding;
    finding.kind = kind;
    finding.recordKind = entry.recordKind;
    finding.recordId = entry.recordId;
    finding.recordName = entry.recordName;
    finding.account = entry.account;
    return finding;
}

// Lists the other entries of a group. `self` is skipped by index and not by record, so two
// accounts of one computer with the same password name each other. For group {0, 2} and self 0,
// only entry 2 is named.
QString reuseDetail(const std::vector<std::size_t>& group, std::size_t self, const HealthInput& input)
{
    QStringList others;
    for (std::size_t index : group) {
        if (index == self)
            continue;
        const PasswordEntry& other = input.passwords[index];
        // findingRecordText() takes a Finding, so one is made just for its text; the kind given
        // here has no effect on it.
        Finding named = findingFor(FindingKind::Reused, other);
        others << QStringLiteral("%1 \"%2\"").arg(recordKindInfo(other.recordKind).noun, findingRecordText(named));
    }
    return QStringLiteral("The same password as %1.").arg(others.join(QStringLiteral(", ")));
}

// Orders findings within one kind, smaller first: a weak password with score 0 comes before one
// with score 2, and reused ones sort by group number, which keeps entries with the same password
// together. Kinds that return 0 are told apart by the other comparisons in sortBySeverity().
int severityWeight(const Finding& finding)
{
    switch (finding.kind) {
    case FindingKind::Breached:
        return 0;
    case FindingKind::Weak:
        return finding.score;
    case FindingKind::Reused:
        return finding.reuseGroup;
    default:
        return 0;
    }
}

} // namespace

HealthInput::~HealthInput()
{
    for (PasswordEntry& entry : passwords)
        wipe(entry.password);
}

HealthInput readHealthInput(VaultQuery& query)
{
    const StatementCloser closer(query);
    HealthInput input;
    // Change times, and the computer names further down, are loaded into hashes first, so they can
    // be looked up while the one query steps through the password rows.
    const QHash<qint64, qint64> webChanged = changedTimes(query, RecordKind::Web);
    const QHash<qint64, qint64> computerChanged = changedTimes(query, RecordKind::Computer);

    query.setSql(QStringLiteral("select ID, NAME, PASS from WEB order by ID"));
    query.open();
    for (; !query.eof(); query.next()) {
        const qint64 id = query.fieldIntAt(0);
        // A web record has no account, so that field stays empty. value() gives 0 when no change
        // time is stored, which checkHealth() counts as an age not known.
        input.passwords.push_back(
            {RecordKind::Web, id, query.fieldTextAt(1), QString(), query.fieldTextAt(2), webChanged.value(id)});
    }
    query.close();

    QHash<qint64, QString> computerNames;
    query.setSql(QStringLiteral("select ID, NAME from PCOMPUTER"));
    query.open();
    for (; !query.eof(); query.next())
        computerNames.insert(query.fieldIntAt(0), query.fieldTextAt(1));
    query.close();
    // RID is the ID of the computer, not of the password row: a computer with three accounts gives
    // three entries with the same record ID.
    query.setSql(QStringLiteral("select RID, NAME, USER, PASS from COMPUTERPASSWORD order by RID, ID"));
    query.open();
    for (; !query.eof(); query.next()) {
        const qint64 id = query.fieldIntAt(0);
        const auto name = computerNames.constFind(id);
        if (name == computerNames.constEnd())
            continue; // a row left behind by a computer another program deleted
        // The account is labelled with the row's NAME, or with its USER when the name is blank.
        QString account = query.fieldTextAt(1);
        if (isBlank(account))
            account = query.fieldTextAt(2);
        input.passwords.push_back(
            {RecordKind::Computer, id, *name, account, query.fieldTextAt(3), computerChanged.value(id)});
    }
    query.close();

    query.setSql(QStringLiteral("select ID, NAME, CARDVALID from CREDITCARD order by ID"));
    query.open();
    for (; !query.eof(); query.next())
        input.cards.push_back({query.fieldIntAt(0), query.fieldTextAt(1), query.fieldTextAt(2)});
    query.close();
    return input;
}

HealthReport checkHealth(const HealthInput& input, const HealthOptions& options, const HealthProgress& progress)
{
    HealthReport report;
    std::vector<Finding>& findings = report.findings;

    // Records with a password, and whether any of their passwords is set.
    std::set<std::pair<int, qint64>> records;
    // The age check uses this set, so a record whose passwords are all blank gets no finding about
    // its age.
    std::set<std::pair<int, qint64>> withPassword;
    const KeyedHash keyedHash;
    QHash<QByteArray, DistinctPassword> distinct;
    std::vector<QByteArray> order; // the distinct passwords in the order first met
    for (std::size_t i = 0; i < input.passwords.size(); ++i) {
        const PasswordEntry& entry = input.passwords[i];
        // IDs come from a separate table for each kind, so web record 5 and computer 5 are
        // different records; the kind in the pair keeps them apart.
        const std::pair<int, qint64> record{int(entry.recordKind), entry.recordId};
        records.insert(record);
        // A blank password goes no further: it is not counted as checked and never joins a group,
        // so two blank ones are not reported as reused.
        if (isBlank(entry.password)) {
            Finding finding = findingFor(FindingKind::Empty, entry);
            finding.detail = QStringLiteral("There is no password.");
            findings.push_back(std::move(finding));
            continue;
        }
        withPassword.insert(record);
        ++report.passwordsChecked;
        const QByteArray hash = keyedHash.of(entry.password);
        auto it = distinct.find(hash);
        if (it == distinct.end()) {
            it = distinct.insert(hash, {});
            // The hash table has no dependable order, and its keys change with each run. Group
            // numbers follow `order` instead, so the same input numbers its groups the same way.
            order.push_back(hash);
        }
        it->entries.push_back(i);
    }
    // A computer with several accounts counts once here, whereas passwordsChecked counts its
    // non-blank accounts one by one.
    report.recordsChecked = int(records.size() + input.cards.size());

    // Old: one finding per record, a computer's accounts changing with it.
    std::set<std::pair<int, qint64>> agesSeen;
    for (const PasswordEntry& entry : input.passwords) {
        const std::pair<int, qint64> record{int(entry.recordKind), entry.recordId};
        // insert() reports false for a record already seen, so a computer with three accounts is
        // judged once, at its first entry.
        if (!withPassword.contains(record) || !agesSeen.insert(record).second)
            continue;
        if (entry.changed <= 0) {
            ++report.ageNotKnown;
            continue;
        }
        const qint64 age = options.now - entry.changed;
        // A limit of 0 or less turns these findings off, though unknown ages are still counted
        // above. The comparison is strict and in milliseconds: with a limit of 365, an age of
        // exactly 365 days passes, and one millisecond more is old, shown as 365 days because the
        // division drops the rest.
        if (options.passwordAgeDays > 0 && age > qint64(options.passwordAgeDays) * DayMs) {
            Finding finding = findingFor(FindingKind::Old, entry);
            // The finding stands for the whole record, so it must not name the account that
            // happened to come first.
            finding.account.clear();
            finding.ageDays = age / DayMs;
            finding.detail = QStringLiteral("The password was last changed %1 days ago.").arg(finding.ageDays);
            findings.push_back(std::move(finding));
        }
    }

    for (const CardEntry& card : input.cards) {
        const hints::CardExpiry expiry = hints::cardExpiry(card.validity, options.today);
        if (expiry != hints::CardExpiry::Expired && expiry != hints::CardExpiry::ExpiresSoon)
            continue;
        Finding finding;
        finding.kind = expiry == hints::CardExpiry::Expired ? FindingKind::CardExpired : FindingKind::CardExpiresSoon;
        finding.recordKind = RecordKind::Card;
        finding.recordId = card.recordId;
        finding.recordName = card.name;
        finding.detail = hints::cardValidityHint(card.validity, options.today) + QLatin1Char('.');
        findings.push_back(std::move(finding));
    }

    // Holds the file only while it can be used: it is empty without a path, after a failed open
    // and after a failed look-up. The other checks go on without it.
    std::optional<BreachFile> breaches;
    if (!options.breachesFile.isEmpty()) {
        try {
            breaches.emplace(options.breachesFile);
        } catch (const BreachFileError& e) {
            report.breachProblem = e.message();
        }
    }
    // Kept apart from `findings` until the loop is over, so that all of them can be dropped if the
    // file fails partway.
    std::vector<Finding> breached;
    int group = 0;
    const int total = int(order.size());
    for (int done = 0; done < total; ++done) {
        // Called before each distinct password and once after the last; false stops the check.
        // With 3 distinct passwords the calls are (0, 3), (1, 3), (2, 3) and (3, 3).
        if (progress && !progress(done, total)) {
            report.stopped = true;
            // A stop also drops the empty, old and card findings gathered before the loop. The
            // counters keep their values, so `stopped` has to be looked at first.
            report.findings.clear();
            return report;
        }
        const std::vector<std::size_t>& entries = distinct.constFind(order[std::size_t(done)])->entries;
        // The entries of a group share one password, so the first can stand for all in the
        // strength and breach checks.
        const PasswordEntry& first = input.passwords[entries.front()];
        if (entries.size() > 1) {
            // Numbers start at 1, and only a password with more than one entry uses one up.
            ++group;
            for (std::size_t index : entries) {
                Finding finding = findingFor(FindingKind::Reused, input.passwords[index]);
                finding.reuseGroup = group;
                finding.detail = reuseDetail(entries, index, input);
                findings.push_back(std::move(finding));
            }
        }
        const hints::PasswordFeedback feedback = hints::passwordFeedback(first.password);
        if (feedback.score < WeakBelowScore) {
            for (std::size_t index : entries) {
                Finding finding = findingFor(FindingKind::Weak, input.passwords[index]);
                finding.score = feedback.score;
                finding.detail = QStringLiteral("zxcvbn scores it %1 of 4.").arg(feedback.score);
                if (!feedback.warning.isEmpty())
                    finding.detail += QLatin1Char(' ') + feedback.warning;
                finding.detail += QLatin1Char(' ') + feedback.suggestion;
                findings.push_back(std::move(finding));
            }
        }
        if (breaches) {
            try {
                if (const std::optional<qint64> count = breaches->count(BreachFile::sha1Hex(first.password))) {
                    for (std::size_t index : entries) {
                        Finding finding = findingFor(FindingKind::Breached, input.passwords[index]);
                        finding.breachCount = *count;
                        finding.detail = QStringLiteral("Seen %1 times in data breaches.").arg(*count);
                        breached.push_back(std::move(finding));
                    }
                }
            } catch (const BreachFileError& e) {
                // What the file answered so far may be wrong as well: none of it is reported.
                report.breachProblem = e.message();
                // The remaining passwords now skip the look-up, and breachesChecked comes out
                // false below.
                breaches.reset();
                breached.clear();
            }
        }
    }
    if (progress && !progress(total, total)) {
        report.stopped = true;
        report.findings.clear();
        return report;
    }
    report.breachesChecked = breaches.has_value();
    findings.insert(findings.end(), std::make_move_iterator(breached.begin()), std::make_move_iterator(breached.end()));
    sortBySeverity(findings);
    return report;
}

// The first field that differs decides. Kinds sort in the order of the FindingKind enumerators, so
// rearranging the enum rearranges the report. Higher breach counts and greater ages come first:
// 500 sightings go before 20. A stable sort leaves findings that tie on every field in the order
// they were added.
void sortBySeverity(std::vector<Finding>& findings)
{
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.breachCount != b.breachCount)
            return a.breachCount > b.breachCount;
        if (a.ageDays != b.ageDays)
            return a.ageDays > b.ageDays;
        if (severityWeight(a) != severityWeight(b))
            return severityWeight(a) < severityWeight(b);
        if (a.recordKind != b.recordKind)
            return a.recordKind < b.recordKind;
        // Names that differ only in case compare as 0, and the record ID decides next.
        if (const int byName = a.recordName.compare(b.recordName, Qt::CaseInsensitive))
            return byName < 0;
        if (a.recordId != b.recordId)
            return a.recordId < b.recordId;
        return a.account.compare(b.account, Qt::CaseInsensitive) < 0;
    });
}

QString findingKindText(FindingKind kind)
{
    switch (kind) {
    case FindingKind::Breached:
        return QStringLiteral("Breached");
    case FindingKind::Empty:
        return QStringLiteral("Empty password");
    case FindingKind::Reused:
        return QStringLiteral("Reused");
    case FindingKind::Weak:
        return QStringLiteral("Weak");
    case FindingKind::Old:
        return QStringLiteral("Old");
    case FindingKind::CardExpired:
        return QStringLiteral("Card expired");
    case FindingKind::CardExpiresSoon:
        return QStringLiteral("Card expires soon");
    }
    // Reached only by a value outside the enumerators above; the result is then an empty string.
    return {};
}

// Gives a lower-case word without spaces, where findingKindText() gives a text for reading:
// CardExpired is "card-expired" here and "Card expired" there.
QString findingKindWord(FindingKind kind)
{
    switch (kind) {
    case FindingKind::Breached:
        return QStringLiteral("breached");
    case FindingKind::Empty:
        return QStringLiteral("empty");
    case FindingKind::Reused:
        return QStringLiteral("reused");
    case FindingKind::Weak:
        return QStringLiteral("weak");
    case FindingKind::Old:
        return QStringLiteral("old");
    case FindingKind::CardExpired:
        return QStringLiteral("card-expired");
    case FindingKind::CardExpiresSoon:
        return QStringLiteral("card-expires-soon");
    }
    return {};
}

QString findingRecordText(const Finding& finding)
{
    if (finding.account.isEmpty())
        return finding.recordName;
    // Both values go into one arg() call, which replaces in a single pass: a record name that
    // contains "%2" keeps it, where two chained calls would put the account there.
    return QStringLiteral("%1 (%2)").arg(finding.recordName, finding.account);
}

} // namespace health
