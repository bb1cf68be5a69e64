#pragma once

#include "records/recordkind.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

class VaultQuery;

// The password health report: which passwords of the vault to change, found on this computer alone.
//   weak      zxcvbn scores it 0 to 2, with zxcvbn's warning and suggestion
//   reused    records that share one password, grouped; compared in memory by a keyed hash whose key is drawn
//             afresh for every run, so nothing about a password outlives the run or is written anywhere
//   old       not changed for more than PasswordAgeDays days, by the record's last-changed time; a record whose
//             last change is not known (it was given its identity when an older vault was first opened by this
//             version, at time 0) is never called old but counted as "age not known"
//   breached  found in a Pwned Passwords file the user downloaded (BreachFile), with how often it was seen
//   empty     a web account or a computer's account without a password
//   cards past their expiry or near it, by the rule of the card list's mark
// Web accounts' passwords and computers' accounts' passwords are checked; a computer's accounts change with
// their computer, so a computer is old as a whole.
namespace health {

// Most severe first: the order of the report.
enum class FindingKind {
    Breached,
    Empty,
    Reused,
    Weak,
    Old,
    CardExpired,
    CardExpiresSoon,
};

struct Finding
{
    FindingKind kind = FindingKind::Weak;
    RecordKind recordKind = RecordKind::Web;
    qint64 recordId = 0;
    QString recordName;
    QString account; // a computer's account the password belongs to; empty for the record's own
    QString detail;  // what is found, in a sentence
    qint64 breachCount = 0;
    int reuseGroup = 0; // reused passwords: the group's number, from 1
    int score = 0;      // weak passwords: zxcvbn's score
    qint64 ageDays = 0; // old passwords: days since the last change
};

// What the report reads from the vault: the current records only.
struct PasswordEntry
{
    RecordKind recordKind = RecordKind::Web;
    qint64 recordId = 0;
    QString recordName;
    QString account;
    QString password;
    qint64 changed = 0; // ms since 1970, UTC; 0: not known
};

struct CardEntry
{
    qint64 recordId = 0;
    QString name;
    QString validity;
};

struct HealthInput
{
    HealthInput() = default;
    HealthInput(HealthInput&&) = default;
    HealthInput& operator=(HealthInput&&) = default;
    // The passwords are overwritten before their memory goes.
    ~HealthInput();

    std::vector<PasswordEntry> passwords;
    std::vector<CardEntry> cards;
};

struct HealthOptions
{
    int passwordAgeDays = 365; // 0: no password is called old
    qint64 now = 0;            // ms since 1970, UTC
    QDate today;               // for the cards
    QString breachesFile;      // empty: no breach check
};

struct HealthReport
{
    std::vector<Finding> findings; // most severe first
    int recordsChecked = 0;        // web accounts, computers and cards
    int passwordsChecked = 0;      // passwords that are not empty
    int ageNotKnown = 0;           // records with a password whose last change is not known
    bool breachesChecked = false;
    QString breachProblem; // why the breach file could not be used; the other findings are whole
    bool stopped = false;  // stopped before the end: the findings are not whole
};

// Reads the web accounts, computers with their accounts, cards and last-changed times. Throws VaultError.
HealthInput readHealthInput(VaultQuery& query);

// Called as the passwords are checked; answering false stops the report. May be called on any thread.
using HealthProgress = std::function<bool(int done, int total)>;

// Checks what was read; needs no vault, so it may run on a thread of its own.
HealthReport checkHealth(const HealthInput& input, const HealthOptions& options, const HealthProgress& progress = {});

// Most severe first; within a kind the worst first (most seen in breaches, lowest score, oldest, reuse group),
// then by record.
void sortBySeverity(std::vector<Finding>& findings);

// "Breached", "Empty password", "Reused", "Weak", "Old", "Card expired", "Card expires soon".
QString findingKindText(FindingKind kind);
// The same for the command line's JSON: "breached", "empty", "reused", "weak", "old", "card-expired",
// "card-expires-soon".
QString findingKindWord(FindingKind kind);
// The record as the report names it: its name, and the account's after it in parentheses.
QString findingRecordText(const Finding& finding);

} // namespace health
