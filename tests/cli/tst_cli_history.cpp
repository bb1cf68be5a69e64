// The command line changing records and reading their earlier versions, on a vault written as the windows
// write it; results read back through a connection of the test's own.
#include "browser/browserlogins.h"
#include "browser/sitematch.h"
#include "cli/cli.h"
#include "clirunner.h"
#include "common/apppaths.h"
#include "common/coretestsupport.h"
#include "records/editrules.h"
#include "records/onetimecodestore.h"
#include "records/recordhistory.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QBuffer>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// init() stores only a hash of this; run() types the text itself as its first answer unless told
// otherwise.
const QString MasterPassword = QStringLiteral("correct horse");
const QString MailKey = QStringLiteral("otpauth://totp/Mail?secret=JBFHX9CSUMMI2IFV");

using Outcome = CliOutcome;

} // namespace

// Each test gets a fresh vault from init(), with two web records, two cards, a bank account and a
// computer. Commands go through run(), and their effect is read back through m_store, m_query or
// value(), so a command that only reports success is not enough to pass.
class TstCliHistory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editChangesOnlyWhatIsGiven_data();
    void editChangesOnlyWhatIsGiven();
    void editAsksForASecretOnlyWhenTold_data();
    void editAsksForASecretOnlyWhenTold();
    void editGeneratesANewPassword();
    void editRefusesAndChangesNothing_data();
    void editRefusesAndChangesNothing();
    void historyListsAndShowsTheVersionAnEditReplaced();
    void historyRefuses_data();
    void historyRefuses();
    void removedRecordComesBackWithItsIdentityAndHistory();
    void valuesOnlyInTheHistoryAreNeverFound();

private:
    QString vaultFile() const { return m_dir->filePath(QStringLiteral("LOCKETTE.DB3")); }
    // Whoever passes an input of their own must put the master password first, since it is asked
    // for before any other secret.
    Outcome run(const QStringList& arguments, QStringList input = {MasterPassword}, bool interactive = false);
    QString value(const QString& sql);

    // The order of these members matters: the query is built on the connection and the store on
    // both, and members are destroyed from last to first, so the folder goes after the connection
    // to the file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
    std::unique_ptr<RecordStore> m_store;
    qint64 m_web = -1;
    qint64 m_otherWeb = -1;
    qint64 m_card = -1;
    qint64 m_bank = -1;
    qint64 m_computer = -1;
};

void TstCliHistory::init()
{
    // Fixes the decimal point, so that an amount such as "99.25" reads the same on every machine.
    QLocale::setDefault(QLocale::c());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The commands in these tests never name a vault with --vault. The folder of the executable is
    // set to the temporary one, where vaultFile() lies, and cleanup() clears it again.
    setExecutableFolder(m_dir->path() + QLatin1Char('/'));
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
    // The folder is new, so this call also has to create the vault. The table used next exists
    // only once it has succeeded.
    QCOMPARE(openVault(*m_db, *m_query, vaultFile(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
    m_query->close();
    m_query->setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
    m_query->setText(QStringLiteral("pass"), cheapHashOfExactText(MasterPassword));
    m_query->execute();
    m_query->close();

    // The values follow the order of the editor's rows, which is why the password stands twice:
    // the second is its confirmation. The notes hold a line break to show that such text survives
    // an edit.
    Record web = recordFromRows(
        RecordKind::Web, {"Mail", "https://mail.example", "me@example.org", "me", "m41l-pw", "m41l-pw", "two\nlines"});
    // The one-time code is a member of the record and not one of its rows, so it has to be set
    // separately.
    web.oneTimeCode = MailKey;
    m_web = m_store->store(ActionAdd, -1, web);
    // Serves as the other record: one that does not own a version asked for, and one whose values
    // must no longer be found once it is removed.
    m_otherWeb = m_store->store(
        ActionAdd, -1,
        recordFromRows(RecordKind::Web, {"Bank", "https://bank.example", "", "anna", "b4nk-pw", "b4nk-pw", ""}));
    m_card = m_store->store(
        ActionAdd, -1,
        recordFromRows(RecordKind::Card, {"Visa", "VISA", "4111111111111111", "12/29", "123", "", "card notes"}));
    // Its ID is not kept, because only its type and number matter: they are what an edit of the
    // first card collides with.
    m_store->store(ActionAdd, -1,
                   recordFromRows(RecordKind::Card, {"Master", "MC", "5500000000000004", "", "", "", ""}));
    m_bank = m_store->store(ActionAdd, -1,
                            recordFromRows(RecordKind::Bank, {"Savings", "DE89370400440532013000", "COBADEFF", "EUR",
                                                              "1234.5", "Depot", ""}));
    m_computer =
        m_store->store(ActionAdd, -1, computerRecord({"Desk", "desk.lan"}, {}, {{"root", "", "root", "pw", ""}}));
}

void TstCliHistory::cleanup()
{
    // Taken down in the reverse order of init(): the store and the query refer to the connection,
    // and the connection has the vault file open in the folder that is deleted last.
    m_store.reset();
    m_query.reset();
    m_db.reset();
    setExecutableFolder(QString());
    m_dir.reset();
}

Outcome TstCliHistory::run(const QStringList& arguments, QStringList input, bool interactive)
{
    return runCli(arguments, std::move(input), interactive);
}

// Answers the first field of the first row as text. No row and an empty field both give an empty
// string, so a test that must tell them apart should select a count. The query is closed before
// and after, leaving no statement open on the vault while a command runs.
QString TstCliHistory::value(const QString& sql)
{
    m_query->close();
    m_query->setSql(sql);
    m_query->open();
    const QString text = m_query->eof() ? QString() : m_query->firstFieldText();
    m_query->close();
    return text;
}

void TstCliHistory::editChangesOnlyWhatIsGiven_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("rows"); // the editor's rows afterwards
    // The sixth row of a web record is the password's confirmation. It is left empty here and not
    // compared.
    QTest::newRow("web address") << "web" << QStringList{"--url", "https://mail.example/new"}
                                 << QStringList{
                                        "Mail",      "https://mail.example/new", "me@example.org", "me", "m41l-pw", "",
                                        "two\nlines"};
    // "--notes=" gives an empty value, which clears the field; leaving the option out keeps it.
    QTest::newRow("web name and notes emptied")
        << "web" << QStringList{"--name", "Post", "--notes="}
        << QStringList{"Post", "https://mail.example", "me@example.org", "me", "m41l-pw", "", ""};
    // The second card already has this number, yet the edit is accepted, since this card stays a
    // VISA and that one is an MC.
    QTest::newRow("card number") << "card" << QStringList{"--number", "5500000000000004"}
                                 << QStringList{"Visa", "VISA", "5500000000000004", "12/29", "123", "", "card notes"};
    QTest::newRow("bank amount in the user's format")
        << "bank" << QStringList{"--amount", "99.25"}
        << QStringList{"Savings", "DE89370400440532013000", "COBADEFF", "EUR", "99.25", "Depot", ""};
}

void TstCliHistory::editChangesOnlyWhatIsGiven()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, options);
    QFETCH(QStringList, rows);
    RecordKind recordKind;
    QVERIFY(recordKindFromWord(kind, &recordKind));
    // Anything that is neither web nor card falls to the bank account, so a row of another kind
    // needs a branch here first.
    const qint64 id = kind == "web" ? m_web : kind == "card" ? m_card : m_bank;
    const Outcome outcome = run(QStringList{"edit", kind, QString::number(id)} + options);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.out, QStringLiteral("Changed %1 record %2.\n").arg(kind).arg(id));
    QCOMPARE(outcome.secretsAsked, 1); // the master password alone
    const Record stored = m_store->load(recordKind, id);
    QStringList expected = rows;
    QStringList actual = rowsOfRecord(recordKind, stored);
    if (recordKind == RecordKind::Web) {
        // Removed from both lists at the same index, so that the remaining rows still line up.
        expected.removeAt(int(EditField::ConfirmPass));
        actual.removeAt(int(EditField::ConfirmPass));
        // None of the options mentions the one-time code, so an edit must carry it over untouched.
        QCOMPARE(stored.oneTimeCode, MailKey);
    }
    QCOMPARE(actual, expected);
}

void TstCliHistory::editAsksForASecretOnlyWhenTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("options");
    // What is typed after the master password, in the order asked. On a terminal a new password is
    // asked for twice, from a pipe once.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    QTest::newRow("web password from a pipe")
        << "web" << QStringList{"--ask-password"} << QStringList{"n3w-pw"} << false << "PASS"
        << "n3w-pw";
    QTest::newRow("web password twice on a terminal")
        << "web" << QStringList{"--ask-password"} << QStringList{"n3w-pw", "n3w-pw"} << true << "PASS"
        << "n3w-pw";
    QTest::newRow("card PIN") << "card" << QStringList{"--ask-pin"} << QStringList{"4321"} << false << "PIN"
                              << "4321";
    // An empty line is an answer and clears the stored "123". No line at all is an error, as the
    // refusals below show.
    QTest::newRow("card CVC left blank for none")
        << "card" << QStringList{"--ask-cvc"} << QStringList{""} << false << "CVC"
        << "";
}

void TstCliHistory::editAsksForASecretOnlyWhenTold()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, options);
    QFETCH(QStringList, typed);
    QFETCH(bool, interactive);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    RecordKind recordKind;
    QVERIFY(recordKindFromWord(kind, &recordKind));
    const qint64 id = kind == "web" ? m_web : m_card;
    const Outcome outcome =
        run(QStringList{"edit", kind, QString::number(id)} + options, QStringList{MasterPassword} + typed, interactive);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.status, cli::ExitOk);
    // Counts the master password and each typed answer, so that an extra question fails the test:
    // the password typed twice on a terminal makes 1 + 2 = 3.
    QCOMPARE(outcome.secretsAsked, 1 + int(typed.size()));
    QCOMPARE(m_store->load(recordKind, id).values.value(column).toString(), stored);
    // Every text contains the empty string, so the blank CVC has to be let through separately.
    QVERIFY(!outcome.out.contains(stored) || stored.isEmpty());
}

void TstCliHistory::editGeneratesANewPassword()
{
    const Outcome outcome = run({"edit", "web", QString::number(m_web), "--generate", "30"});
    QCOMPARE(outcome.status, cli::ExitOk);
    // Only the master password is asked for: a generated password needs neither typing nor
    // confirming.
    QCOMPARE(outcome.secretsAsked, 1);
    const QString password = m_store->load(RecordKind::Web, m_web).values.value("PASS").toString();
    // The length is the number given after --generate. The password must reach the vault without
    // appearing in the output.
    QCOMPARE(password.size(), 30);
    QVERIFY(!outcome.out.contains(password));
    QCOMPARE(m_store->load(RecordKind::Web, m_web).values.value("NAME").toString(), QStringLiteral("Mail"));
}

void TstCliHistory::editRefusesAndChangesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Words such as %web stand for IDs that exist only after init() has run, later than this table
    // is built; the test fills them in.
    QTest::newRow("no such record") << QStringList{"edit", "web", "999", "--name", "X"} << QStringList{}
                                    << cli::ExitError << "There is no web record with the ID 999.\n";
    QTest::newRow("nothing to change") << QStringList{"edit", "web", "%web"} << QStringList{} << cli::ExitUsage
                                       << "Nothing to change was given.";
    QTest::newRow("a computer") << QStringList{"edit", "computer", "%computer", "--name", "X"} << QStringList{}
                                << cli::ExitUsage << "Unknown kind \"computer\".";
    QTest::newRow("another kind's secret") << QStringList{"edit", "web", "%web", "--ask-pin"} << QStringList{}
                                           << cli::ExitUsage << "The option --ask-pin does not belong to a web record.";
    QTest::newRow("a password asked for and generated")
        << QStringList{"edit", "web", "%web", "--ask-password", "--generate"} << QStringList{} << cli::ExitUsage
        << "Give --generate or --ask-password, not both.";
    QTest::newRow("a password on the command line") << QStringList{"edit", "web", "%web", "--pass", "x"}
                                                    << QStringList{} << cli::ExitUsage << "Unknown option --pass.";
    QTest::newRow("letters in a card number")
        << QStringList{"edit", "card", "%card", "--number", "41x1"} << QStringList{} << cli::ExitError
        << "--number may hold only these characters: 0123456789\n";
    QTest::newRow("a card type emptied") << QStringList{"edit", "card", "%card", "--type="} << QStringList{}
                                         << cli::ExitError << "Enter card type!\n";
    // Type and number must both match the second card to be refused. The same number with the type
    // left at VISA is accepted in editChangesOnlyWhatIsGiven().
    QTest::newRow("the number of another card")
        << QStringList{"edit", "card", "%card", "--type", "MC", "--number", "5500000000000004"} << QStringList{}
        << cli::ExitError << "Record already exists!\n";
    // The input ends after the master password. This must be an error and must not be taken for an
    // empty password.
    QTest::newRow("a password not given") << QStringList{"edit", "web", "%web", "--ask-password"} << QStringList{}
                                          << cli::ExitError << "No value was given for \"Password:\".\n";
    // "--interactive-test" is a mark for the test and never reaches the program. The empty message
    // means that some error must be shown, whatever its wording.
    QTest::newRow("a password confirmed wrong")
        << QStringList{"edit", "web", "%web", "--ask-password", "--interactive-test"} << QStringList{"a", "b"}
        << cli::ExitError << "";
}

void TstCliHistory::editRefusesAndChangesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, typed);
    QFETCH(int, status);
    QFETCH(QString, message);
    // removeAll() answers how many it removed, so the mark is taken out and noted in one step.
    const bool interactive = arguments.removeAll("--interactive-test") > 0;
    for (QString& argument : arguments)
        argument.replace("%web", QString::number(m_web))
            .replace("%card", QString::number(m_card))
            .replace("%computer", QString::number(m_computer));
    // Read before the command runs, as the state to compare with. Only the web record and the
    // first card are compared afterwards.
    const Record web = m_store->load(RecordKind::Web, m_web);
    const Record card = m_store->load(RecordKind::Card, m_card);
    const Outcome outcome = run(arguments, QStringList{MasterPassword} + typed, interactive);
    QCOMPARE(outcome.status, status);
    // The beginning of the message is enough, so a usage error may be followed by more text.
    // Messages in the table that end in a line break also fix where their line ends.
    if (message.isEmpty())
        QVERIFY(!outcome.err.isEmpty());
    else
        QVERIFY2(outcome.err.startsWith(message), qPrintable(outcome.err));
    QCOMPARE(outcome.out, QString());
    QCOMPARE(m_store->load(RecordKind::Web, m_web).values, web.values);
    QCOMPARE(m_store->load(RecordKind::Card, m_card).values, card.values);
}

void TstCliHistory::historyListsAndShowsTheVersionAnEditReplaced()
{
    const QString id = QString::number(m_web);
    // A record that was never edited has no versions, which is an empty list and not an error.
    Outcome outcome = run({"history", "web", id});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.out, QString());

    // Two separate edits, so two versions: the first keeps the old address and password, the
    // second the new address with the old password.
    QCOMPARE(run({"edit", "web", id, "--url", "https://mail.example/new"}).status, cli::ExitOk);
    QCOMPARE(run({"edit", "web", id, "--ask-password"}, {MasterPassword, "n3w-pw"}).status, cli::ExitOk);
    outcome = run({"history", "web", id});
    QCOMPARE(outcome.status, cli::ExitOk);
    const QStringList lines = outcome.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Newest first; each compared with the record as it is now.
    const QStringList newest = lines.at(0).split('\t');
    const QStringList oldest = lines.at(1).split('\t');
    QCOMPARE(newest.size(), 4);
    QCOMPARE(newest.at(3), QStringLiteral("Password"));
    QCOMPARE(oldest.at(3), QStringLiteral("Url, Password"));
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    // The two middle fields are both times; the first field is the version's number, which --show
    // takes below.
    QVERIFY2(time.match(oldest.at(1)).hasMatch(), qPrintable(oldest.at(1)));
    QVERIFY2(time.match(oldest.at(2)).hasMatch(), qPrintable(oldest.at(2)));

    // Without -s the secrets of an old version are hidden just as a current one's would be, while
    // its address is shown in full.
    outcome = run({"history", "web", id, "--show", oldest.at(0)});
    QCOMPARE(outcome.status, cli::ExitOk);
    // The line breaks on both sides make this match a whole line, so the new address, which begins
    // with the same text, cannot pass for it.
    QVERIFY(outcome.out.contains("\nUrl: https://mail.example\n"));
    QVERIFY(outcome.out.contains("\nPassword: PROTECTED\n"));
    QVERIFY(outcome.out.contains("\nOne-time code: PROTECTED"));
    // Looks for the secrets themselves anywhere in the output, not only on the lines that should
    // hide them.
    QVERIFY(!outcome.out.contains("m41l-pw"));
    QVERIFY(!outcome.out.contains("JBFHX9CSUMMI2IFV"));
    outcome = run({"history", "web", id, "--show", oldest.at(0), "-s"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QVERIFY(outcome.out.contains("\nPassword: m41l-pw\n"));
    QVERIFY(outcome.out.contains("\nOne-time code: " + MailKey));
}

void TstCliHistory::historyRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such record") << QStringList{"history", "card", "999"} << cli::ExitError
                                    << "There is no card record with the ID 999.\n";
    // The version does exist, but it belongs to the first web record. A number that is valid
    // somewhere in the vault must not open under another record's ID.
    QTest::newRow("a version of another record")
        << QStringList{"history", "web", "%other", "--show", "%version"} << cli::ExitError
        << "The web record %other has no version %version.\n";
    QTest::newRow("a version that is no number") << QStringList{"history", "web", "%web", "--show", "x"}
                                                 << cli::ExitUsage << "The version \"x\" is not a number.";
    QTest::newRow("removed with a record")
        << QStringList{"history", "web", "%web", "--removed"} << cli::ExitUsage << "--removed lists the removed";
    QTest::newRow("no record") << QStringList{"history"} << cli::ExitUsage << "Wrong number of arguments.";
    QTest::newRow("bring back what is no identity")
        << QStringList{"bring-back", "12"} << cli::ExitUsage << "\"12\" is not a record's identity.";
    // The identity is real and well formed, but its record was never removed, so this is an error
    // of state and not of usage.
    QTest::newRow("bring back a record that is there") << QStringList{"bring-back", "%identity"} << cli::ExitError
                                                       << "This record is no longer kept among the removed ones.\n";
}

void TstCliHistory::historyRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Makes the one version that %version stands for; it has to come before the versions are read.
    QCOMPARE(run({"edit", "web", QString::number(m_web), "--user", "you"}).status, cli::ExitOk);
    const std::optional<RecordIdentity> identity = recordIdentity(*m_query, "web", m_web);
    QVERIFY(identity);
    const std::vector<RecordVersion> versions = recordVersions(*m_query, identity->identity);
    QCOMPARE(versions.size(), std::size_t(1));
    // Used on the arguments and on the expected message, since the messages repeat the IDs. The
    // text is taken by value, so the caller's own string stays as it was.
    const auto fill = [&](QString text) {
        return text.replace("%other", QString::number(m_otherWeb))
            .replace("%web", QString::number(m_web))
            .replace("%version", QString::number(versions.front().number))
            .replace("%identity", identity->identity);
    };
    for (QString& argument : arguments)
        argument = fill(argument);
    const Outcome outcome = run(arguments);
    QCOMPARE(outcome.status, status);
    QVERIFY2(outcome.err.startsWith(fill(message)), qPrintable(outcome.err));
    QCOMPARE(outcome.out, QString());
}

// The record comes back as it was last, with the identity a merge knows it by and the versions it had.
void TstCliHistory::removedRecordComesBackWithItsIdentityAndHistory()
{
    const QString id = QString::number(m_web);
    // Renamed before it is removed, so that there is a version to come back and a last name,
    // "Post", to tell it from.
    QCOMPARE(run({"edit", "web", id, "--name", "Post"}).status, cli::ExitOk);
    const QString identity = recordIdentity(*m_query, "web", m_web)->identity;
    QCOMPARE(run({"rm", "web", id, "--yes"}).status, cli::ExitOk);
    // The removal leaves a row under the record's identity. Bringing the record back must delete
    // it, which the count of 0 further down checks.
    QCOMPARE(value("select count(*) from RECORDREMOVAL where IDENTITY = '" + identity + "'"), QStringLiteral("1"));

    Outcome outcome = run({"history", "--removed"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.out.count('\n'), 1);
    // The line starts with the identity, which is what bring-back takes: the record's old ID no
    // longer leads to it.
    QVERIFY2(outcome.out.startsWith(identity + "\tweb\tPost\t"), qPrintable(outcome.out));

    outcome = run({"bring-back", identity});
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.status, cli::ExitOk);
    // The ID is read from the answer because the record may come back under another one; from here
    // on the test uses only this ID.
    const QRegularExpressionMatch back =
        QRegularExpression(QStringLiteral("^Brought back web record (\\d+)\\.\\n$")).match(outcome.out);
    QVERIFY2(back.hasMatch(), qPrintable(outcome.out));
    const qint64 newId = back.captured(1).toLongLong();
    const Record record = m_store->load(RecordKind::Web, newId);
    QCOMPARE(record.values.value("NAME").toString(), QStringLiteral("Post"));
    QCOMPARE(record.values.value("PASS").toString(), QStringLiteral("m41l-pw"));
    QCOMPARE(record.oneTimeCode, MailKey);
    QCOMPARE(recordIdentity(*m_query, "web", newId)->identity, identity);
    QCOMPARE(value("select count(*) from RECORDREMOVAL where IDENTITY = '" + identity + "'"), QStringLiteral("0"));
    // The version from before the rename is history again.
    outcome = run({"history", "web", QString::number(newId)});
    // The version holds "Mail" and the record "Post", so the name is the one field listed as
    // different.
    QVERIFY(outcome.out.contains("\tName\n"));
    QCOMPARE(run({"history", "--removed"}).out, QString());
    // Bringing back works once: after it the identity is no longer among the removed records.
    QCOMPARE(run({"bring-back", identity}).status, cli::ExitError);
}

// Versions are kept whole, secrets and addresses included, but nothing that finds records reads them: not the
// lists the search goes through, not the browser's look-up.
void TstCliHistory::valuesOnlyInTheHistoryAreNeverFound()
{
    // After these two commands "mail.example" is only in a version of the first record, and "Bank"
    // and "bank.example" only in the removed one.
    QCOMPARE(run({"edit", "web", QString::number(m_web), "--name", "Post", "--url", "https://post.example"}).status,
             cli::ExitOk);
    QCOMPARE(run({"rm", "web", QString::number(m_otherWeb), "--yes"}).status, cli::ExitOk);
    // These two checks show that the old values really are in the history. Without them the empty
    // searches below would prove nothing.
    QVERIFY(run({"history", "web", QString::number(m_web)}).out.contains("Name, Url"));
    QVERIFY(run({"history", "--removed"}).out.contains("\tBank\t"));

    // No current record may contain these texts, so a record added to init() with one of them
    // would break this test.
    for (const QString text : {"mail.example", "Bank", "bank.example"}) {
        const Outcome outcome = run({"search", text});
        QCOMPARE(outcome.status, cli::ExitOk);
        QVERIFY2(outcome.out.isEmpty(), qPrintable(text + ": " + outcome.out));
    }
    QVERIFY(!run({"ls"}).out.contains("Mail"));
    for (const QString page : {"https://mail.example/login", "https://bank.example/"}) {
        const std::optional<browser::SiteAddress> address = browser::pageAddress(page);
        QVERIFY(address);
        // The quick yes-or-no check and the full list are separate calls, so each is tested
        // against the old addresses.
        QVERIFY2(!browser::hasMatchingLogin(*m_query, *address), qPrintable(page));
        QVERIFY(browser::matchingLogins(*m_query, *address).empty());
    }
    const std::optional<browser::SiteAddress> current = browser::pageAddress("https://post.example/");
    // The counterpart: the current address is found exactly once, so the empty results above do
    // not come from a look-up that finds nothing at all.
    QCOMPARE(browser::matchingLogins(*m_query, *current).size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TstCliHistory)
#include "tst_cli_history.moc"
