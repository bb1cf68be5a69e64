// The command line on a vault written as the windows write it, results read back from outside: through
// a connection of the test's own, and through the sqlcipher client.
#include "cli/cli.h"
#include "clirunner.h"
#include "common/apppaths.h"
#include "common/atomicfile.h"
#include "common/coretestsupport.h"
#include "records/editrules.h"
#include "records/onetimecode.h"
#include "records/onetimecodestore.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "records/recordtext.h"
#include "transfer/locketteexport.h"
#include "transfer/transferimport.h"
#include "vault/backupstamp.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QString MasterPassword = QStringLiteral("correct horse");

using Outcome = CliOutcome;

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(TRANSFER_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

} // namespace

class TstCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusesBeforeAnyCommand_data();
    void refusesBeforeAnyCommand();
    void refusesAFileThatIsNotAVaultLeavingItAsItWas_data();
    void refusesAFileThatIsNotAVaultLeavingItAsItWas();
    void vaultHeldByAnotherProgramIsBusyUntilItLetsGo();
    void usageMistakeGivesTheHelpWithoutAskingThePassword_data();
    void usageMistakeGivesTheHelpWithoutAskingThePassword();
    void everyCommandHasHelp();
    void listsRecordsInTheWindowsOrder();
    void listKeepsEachRecordOnOneLineHoweverLong();
    void showGivesTheViewTextWithSecretsProtected_data();
    void showGivesTheViewTextWithSecretsProtected();
    void showAsJsonProtectsSecrets();
    void searchFindsWhatTheWindowFinds_data();
    void searchFindsWhatTheWindowFinds();
    void addAppliesTheEditorsRules_data();
    void addAppliesTheEditorsRules();
    void addGeneratesAPassword();
    void removeAsksFirstAndTakesAComputersRows();
    void importReadsEachFormatOnceOnly_data();
    void importReadsEachFormatOnceOnly();
    void importDryRunStoresNothing();
    void importSkipsARecordTheVaultRefuses();
    void importOfAnExportMatchesRecordsByIdentity();
    void exportAndImportRoundTripEveryField_data();
    void exportAndImportRoundTripEveryField();
    void exportToAFileIsOwnerOnlyAndNeverReplacesOne();
    void outputThatCannotBeWrittenFails_data();
    void outputThatCannotBeWrittenFails();
    void importReadsOnlyARegularFileOfBoundedSize_data();
    void importReadsOnlyARegularFileOfBoundedSize();
    void backupCopiesUnderTheStampedNameNeverOverwriting();
    void writeFailureNamesItsCause_data();
    void writeFailureNamesItsCause();
    void checkReportsASoundVault();
    void mergeReportsEachFileAndGoesOnPastOneItCannotMerge();
    void backupDuringAnotherProgramsSaveIsRefused();
    void checkExaminesAFileWithoutChangingIt_data();
    void checkExaminesAFileWithoutChangingIt();
    void checkLeavesAnUnfinishedSaveForLockette();
    void programWorksFromAPipeAndTheClientSeesTheResult();
    void programRefusesAPasswordThatIsNotUtf8_data();
    void programRefusesAPasswordThatIsNotUtf8();
    void totpPrintsTheAccountsCurrentCode_data();
    void totpPrintsTheAccountsCurrentCode();
    void totpRefusesWhatGivesNoCode_data();
    void totpRefusesWhatGivesNoCode();
    void showGivesTheKeyUriOnlyWithSecrets();
    void vaultFromBeforeCodesOpensListsAndThenTakesCodes();
    void importFillsCodesAndSaysWhichItCouldNotTake();
    void importKeepsKeePassXcSteamCodesInTheNotes();
    void importThatCannotBeWrittenSaysWhyAndStoresNothing();

private:
    QString vaultFile() const { return m_dir->filePath(QStringLiteral("LOCKETTE.DB3")); }
    void createVault(const QString& path, bool withMasterPassword = true);
    void fillVault();
    Outcome run(const QStringList& arguments, QStringList input = {MasterPassword}, bool interactive = false);
    static bool runWithFileSizeLimit(const QStringList& arguments, const QByteArray& input, rlim_t limit,
                                     Outcome& outcome);
    qint64 count(const QString& table, const QString& where = {});
    QString value(const QString& sql);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
    std::unique_ptr<RecordStore> m_store;
    qint64 m_webMail = -1;
    qint64 m_webBank = -1;
    qint64 m_card = -1;
    qint64 m_bank = -1;
    qint64 m_computer = -1;
};

void TstCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    setExecutableFolder(m_dir->path() + QLatin1Char('/'));
    createVault(vaultFile());
}

void TstCli::cleanup()
{
    m_store.reset();
    m_query.reset();
    m_db.reset();
    setExecutableFolder(QString());
    m_dir.reset();
}

// A vault as the program makes it: opened by start-up, the master password set, records saved by the store.
void TstCli::createVault(const QString& path, bool withMasterPassword)
{
    m_store.reset();
    m_query.reset();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
    QCOMPARE(openVault(*m_db, *m_query, path, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
    if (withMasterPassword) {
        m_query->close();
        m_query->setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
        m_query->setText(QStringLiteral("pass"), cheapHashOfExactText(MasterPassword));
        m_query->execute();
        m_query->close();
    }
}

void TstCli::fillVault()
{
    const QString dp = QStringLiteral(".");
    m_webMail = m_store->store(ActionAdd, -1,
                               recordFromRows(RecordKind::Web, {"Mail", "https://mail.example", "me@example.org", "me",
                                                                "m41l-pw", "m41l-pw", "two\nlines"}));
    m_webBank = m_store->store(
        ActionAdd, -1,
        recordFromRows(RecordKind::Web, {"Bank", "https://bank.example", "", "anna", "b4nk-pw", "b4nk-pw", ""}));
    m_card = m_store->store(
        ActionAdd, -1,
        recordFromRows(RecordKind::Card, {"Visa", "VISA", "4111111111111111", "12/29", "123", "", "card notes"}));
    m_bank = m_store->store(ActionAdd, -1,
                            recordFromRows(RecordKind::Bank, {"Savings", "DE89370400440532013000", "COBADEFF", "EUR",
                                                              "1234.5", "Depot", ""}));
    const Record computer =
        computerRecord({"Desk", "desk.lan", "B650", "Ryzen", "32 GB", "RX", "", "2 TB", "", "Debian", "under the desk"},
                       {{"LAN", "192.168.1.20", "AA:BB:CC:DD:EE:FF", ""}},
                       {{"root", "ssh://desk.lan", "root", "r00t-pw", ""}, {"backup", "", "bk", "", "none"}});
    m_computer = m_store->store(ActionAdd, -1, computer);
}

Outcome TstCli::run(const QStringList& arguments, QStringList input, bool interactive)
{
    return runCli(arguments, std::move(input), interactive);
}

// The real program with no file allowed to grow past `limit` bytes, as a full disk or a quota stops it: a write
// past the bound fails with EFBIG ("File too large") instead of ending the program.
bool TstCli::runWithFileSizeLimit(const QStringList& arguments, const QByteArray& input, rlim_t limit, Outcome& outcome)
{
    QProcess process;
    process.setChildProcessModifier([limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &bound);
    });
    process.start(QStringLiteral(LOCKETTE_CLI_PROGRAM), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    outcome.status = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return true;
}

qint64 TstCli::count(const QString& table, const QString& where)
{
    return value(QStringLiteral("select count(*) from ") + table + (where.isEmpty() ? QString() : " where " + where))
        .toLongLong();
}

// Read through a connection of the test's own, not the command's.
QString TstCli::value(const QString& sql)
{
    m_query->close();
    m_query->setSql(sql);
    m_query->open();
    const QString text = m_query->eof() ? QString() : m_query->firstFieldText();
    m_query->close();
    return text;
}

void TstCli::refusesBeforeAnyCommand_data()
{
    QTest::addColumn<QString>("vault");
    QTest::addColumn<bool>("masterPassword");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QString>("message");
    QTest::newRow("no vault at the path")
        << "missing.db3" << true << QStringList{MasterPassword} << "There is no vault at %1/missing.db3.";
    QTest::newRow("no master password set") << "unset.db3" << false << QStringList{MasterPassword}
                                            << "The vault %1/unset.db3 has no master password. Set one in Lockette "
                                               "first.";
    QTest::newRow("wrong password") << "" << true << QStringList{"wrong"} << "Invalid password!";
    QTest::newRow("no password given") << "" << true << QStringList{} << "No master password was given.";
}

void TstCli::refusesBeforeAnyCommand()
{
    QFETCH(QString, vault);
    QFETCH(bool, masterPassword);
    QFETCH(QStringList, input);
    QFETCH(QString, message);
    QStringList arguments{"ls"};
    if (!vault.isEmpty()) {
        arguments << "--vault" << m_dir->filePath(vault);
        if (vault != QLatin1String("missing.db3"))
            createVault(m_dir->filePath(vault), masterPassword);
    }
    const Outcome outcome = run(arguments, input);
    QCOMPARE(outcome.status, cli::ExitError);
    QCOMPARE(outcome.err, (message.contains("%1") ? message.arg(m_dir->path()) : message) + "\n");
    QCOMPARE(outcome.out, QString());
    // A missing vault is never created.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("missing.db3"))));
}

void TstCli::refusesAFileThatIsNotAVaultLeavingItAsItWas_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("besideTheProgram");
    QTest::addColumn<QString>("message");
    QTest::newRow("another program's database")
        << "other.sqlite" << false << "%1 is a plain SQLite database, not a Lockette vault.";
    QTest::newRow("a plain vault beside the program")
        << "LOCKETTE.DB3" << true
        << "%1 is a plain SQLite database, not a Lockette vault. Start Lockette once to encrypt it.";
    QTest::newRow("an empty file") << "empty.db3" << false << "%1 is an empty file, not a Lockette vault.";
    QTest::newRow("a database under the vault key without the tables")
        << "keyed.db3" << false << "%1 is not a Lockette vault: it has no table MASTERPASSWORD.";
}

// The command line changes no file it was not asked to change: not encrypted, no tables added, its rights
// and its folder as they were, and the master password is not even asked for.
void TstCli::refusesAFileThatIsNotAVaultLeavingItAsItWas()
{
    QFETCH(QString, file);
    QFETCH(bool, besideTheProgram);
    QFETCH(QString, message);
    const Umask usual(022);
    m_store.reset();
    m_query.reset();
    m_db.reset();
    const QString path = m_dir->filePath(file);
    QFile::remove(path);
    if (file == QLatin1String("empty.db3")) {
        writeFileBytes(path, QByteArray());
    } else if (file == QLatin1String("keyed.db3")) {
        runSqlOnFile(path, "PRAGMA cipher_compatibility = 3; CREATE TABLE NOTES (TEXT char(10))",
                     LOCKETTE_DEFAULT_VAULT_KEY);
    } else {
        runSqlOnFile(path, "CREATE TABLE WEB (ID INTEGER PRIMARY KEY, NAME char(20));"
                           "INSERT INTO WEB (NAME) VALUES ('not ours');"
                           "CREATE TABLE MASTERPASSWORD (pass char(256)); INSERT INTO MASTERPASSWORD VALUES ('x')");
    }
    const QByteArray before = fileBytes(path);
    const int mode = fileMode(path);
    const QStringList folder = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QStringList arguments{"ls"};
    if (!besideTheProgram)
        arguments << "--vault" << path;
    const Outcome outcome = run(arguments, {QStringLiteral("x")});
    QCOMPARE(outcome.status, cli::ExitError);
    QCOMPARE(outcome.err, message.arg(path) + "\n");
    QCOMPARE(outcome.out, QString());
    QCOMPARE(outcome.secretsAsked, 0);
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(fileMode(path), mode);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folder);
}

// A second program holds the vault in the middle of a save: a command says the vault is busy, and runs as
// soon as the other program has finished.
void TstCli::vaultHeldByAnotherProgramIsBusyUntilItLetsGo()
{
    fillVault();
    m_db->close();
    const QByteArray before = fileBytes(vaultFile());
    setVaultBusyTimeoutForTests(50);
    const auto restore = qScopeGuard([] { setVaultBusyTimeoutForTests(0); });
    QProcess holder;
    holder.start(QStringLiteral(LOCK_HOLDER_PROGRAM), {vaultFile()});
    QVERIFY2(holder.waitForStarted(), qPrintable(holder.errorString()));
    QVERIFY2(holder.waitForReadyRead(60000), "the helper never took the lock");
    QCOMPARE(holder.readLine(), QByteArray("locked\n"));

    for (const QStringList& arguments : {QStringList{"ls"}, QStringList{"add", "web", "--name", "Busy"}}) {
        const Outcome busy = run(arguments, {MasterPassword, QStringLiteral("pw")});
        QCOMPARE(busy.status, cli::ExitError);
        QCOMPARE(busy.err, QStringLiteral("The vault is in use by another Lockette program; try again.\n"));
        QCOMPARE(busy.secretsAsked, 0);
    }

    holder.write("\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(60000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("released\n"));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY(fileBytes(vaultFile()) != before);

    const Outcome added = run({"add", "web", "--name", "After"}, {MasterPassword, QStringLiteral("pw")});
    QCOMPARE(added.status, cli::ExitOk);
    const Outcome listed = run({"ls", "web"});
    QCOMPARE(listed.status, cli::ExitOk);
    QVERIFY(listed.out.contains("\tAfter\t"));
    QVERIFY(listed.out.contains("\theld 199\t"));
}

void TstCli::usageMistakeGivesTheHelpWithoutAskingThePassword_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("help");
    QTest::newRow("no command") << QStringList{} << "Usage: lockette-cli [--vault FILE]";
    QTest::newRow("unknown command") << QStringList{"list"} << "Usage: lockette-cli [--vault FILE]";
    QTest::newRow("unknown kind") << QStringList{"ls", "note"} << "Usage: lockette-cli ls";
    QTest::newRow("ID not a number") << QStringList{"show", "web", "1x"} << "Usage: lockette-cli show";
    QTest::newRow("missing ID") << QStringList{"rm", "web"} << "Usage: lockette-cli rm";
    QTest::newRow("unknown option") << QStringList{"search", "x", "--all"} << "Usage: lockette-cli search";
    QTest::newRow("computer cannot be added") << QStringList{"add", "computer"} << "Usage: lockette-cli add";
    QTest::newRow("export without format") << QStringList{"export"} << "Usage: lockette-cli export";
    QTest::newRow("export to an empty name")
        << QStringList{"export", "--format", "csv", "--output="} << "Usage: lockette-cli export";
    QTest::newRow("import of unknown format")
        << QStringList{"import", "f.csv", "--format", "lastpass"} << "Usage: lockette-cli import";
    QTest::newRow("option value missing") << QStringList{"add", "web", "--name"} << "Usage: lockette-cli add";
}

void TstCli::usageMistakeGivesTheHelpWithoutAskingThePassword()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, help);
    const Outcome outcome = run(arguments);
    QCOMPARE(outcome.status, cli::ExitUsage);
    QVERIFY2(outcome.err.contains(help), qPrintable(outcome.err));
    QCOMPARE(outcome.secretsAsked, 0);
    QCOMPARE(outcome.out, QString());
}

void TstCli::everyCommandHasHelp()
{
    for (const QString command : {"ls", "show", "search", "add", "rm", "export", "import", "backup", "check"}) {
        const Outcome outcome = run({command, "--help"}, {});
        QCOMPARE(outcome.status, cli::ExitOk);
        QVERIFY2(outcome.out.startsWith("Usage: lockette-cli " + command), qPrintable(command));
        QCOMPARE(outcome.secretsAsked, 0);
    }
}

void TstCli::listsRecordsInTheWindowsOrder()
{
    fillVault();
    const QString id = QString::number(m_webBank);
    Outcome outcome = run({"ls"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.out, QStringLiteral("web\t%1\tBank\thttps://bank.example\n"
                                         "web\t%2\tMail\thttps://mail.example\n"
                                         "card\t%3\tVisa\tVISA\n"
                                         "bank\t%4\tSavings\tDE89370400440532013000\n"
                                         "computer\t%5\tDesk\tdesk.lan\n")
                              .arg(m_webBank)
                              .arg(m_webMail)
                              .arg(m_card)
                              .arg(m_bank)
                              .arg(m_computer));

    outcome = run({"ls", "card", "--json"});
    QCOMPARE(outcome.status, cli::ExitOk);
    const QJsonArray array = QJsonDocument::fromJson(outcome.out.toUtf8()).array();
    QCOMPARE(array.size(), 1);
    QCOMPARE(array.at(0).toObject(),
             (QJsonObject{{"kind", "card"}, {"id", m_card}, {"name", "Visa"}, {"detail", "VISA"}}));
}

// A list goes out in pieces: every record once, in order, across the pieces; a field's tabs and line
// breaks would split a record, and letters outside ASCII pass as they are.
void TstCli::listKeepsEachRecordOnOneLineHoweverLong()
{
    const QString dp = QStringLiteral(".");
    const qint64 odd = m_store->store(
        ActionAdd, -1, recordFromRows(RecordKind::Web, {"A\ttab and\r\na break", "ünï\ncödé 鍵", "", "", "", "", ""}));
    const int many = 1500;
    const QString padding(60, QLatin1Char('x'));
    {
        VaultTransaction transaction(*m_db);
        for (int i = 0; i < many; ++i)
            m_store->store(
                ActionAdd, -1,
                recordFromRows(RecordKind::Web, {QStringLiteral("Site %1 ").arg(i, 4, 10, QLatin1Char('0')) + padding,
                                                 QStringLiteral("https://site%1.example").arg(i), "", "", "", "", ""}));
        transaction.commit();
    }
    const Outcome outcome = run({"ls", "web"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QVERIFY(outcome.out.toUtf8().size() > 2 * 64 * 1024);
    const QStringList lines = outcome.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), many + 2); // and the empty text after the last line break
    QCOMPARE(lines.first(), QStringLiteral("web\t%1\tA tab and  a break\tünï cödé 鍵").arg(odd));
    for (int i = 0; i < many; ++i) {
        const QStringList fields = lines.at(i + 1).split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.at(2), QStringLiteral("Site %1 ").arg(i, 4, 10, QLatin1Char('0')) + padding);
    }
    QCOMPARE(lines.last(), QString());
}

void TstCli::showGivesTheViewTextWithSecretsProtected_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QStringList>("protectedLines");
    QTest::newRow("web") << RecordKind::Web << QStringList{"m41l-pw"} << QStringList{"Password: PROTECTED"};
    // A blank PIN stays blank: there is nothing to protect.
    QTest::newRow("card") << RecordKind::Card << QStringList{"123"} << QStringList{"Cvc: PROTECTED", "Pin: "};
    QTest::newRow("computer") << RecordKind::Computer << QStringList{"r00t-pw"}
                              << QStringList{"Password: PROTECTED", "Password: "};
}

void TstCli::showGivesTheViewTextWithSecretsProtected()
{
    QFETCH(RecordKind, kind);
    QFETCH(QStringList, secrets);
    QFETCH(QStringList, protectedLines);
    fillVault();
    const qint64 id = kind == RecordKind::Web ? m_webMail : kind == RecordKind::Card ? m_card : m_computer;
    const QString viewText = recordText(*m_query, kind, id, false, QLocale::system().decimalPoint());

    Outcome outcome = run({"show", recordKindWord(kind), QString::number(id), "--show-protected"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.out, viewText + "\n");

    outcome = run({"show", recordKindWord(kind), QString::number(id)});
    QCOMPARE(outcome.status, cli::ExitOk);
    for (const QString& secret : secrets)
        QVERIFY2(!outcome.out.contains(secret), qPrintable(outcome.out));
    const QStringList lines = outcome.out.split('\n');
    for (const QString& line : protectedLines)
        QVERIFY2(lines.contains(line), qPrintable(line));
    // Only the secrets' lines differ.
    const QStringList viewLines = (viewText + "\n").split('\n');
    QCOMPARE(lines.size(), viewLines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i) != viewLines.at(i))
            QVERIFY2(lines.at(i).endsWith(": PROTECTED"), qPrintable(lines.at(i)));
    }

    outcome = run({"show", recordKindWord(kind), "99999"});
    QCOMPARE(outcome.status, cli::ExitError);
    QCOMPARE(outcome.err, QStringLiteral("There is no %1 record with the ID 99999.\n").arg(recordKindWord(kind)));
}

void TstCli::showAsJsonProtectsSecrets()
{
    fillVault();
    Outcome outcome = run({"show", "computer", QString::number(m_computer), "--json"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QJsonObject object = QJsonDocument::fromJson(outcome.out.toUtf8()).object();
    QCOMPARE(object.value("HOST").toString(), QStringLiteral("desk.lan"));
    QCOMPARE(object.value("accounts").toArray().at(0).toObject().value("pass").toString(), QStringLiteral("PROTECTED"));
    QVERIFY(!outcome.out.contains("r00t-pw"));

    outcome = run({"show", "bank", QString::number(m_bank), "--json", "-s"});
    object = QJsonDocument::fromJson(outcome.out.toUtf8()).object();
    QCOMPARE(object.value("AMOUNT").toDouble(), 1234.5);
    QCOMPARE(object.value("IBAN").toString(), QStringLiteral("DE89370400440532013000"));
}

void TstCli::searchFindsWhatTheWindowFinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found"); // kind and name
    QTest::newRow("letter case ignored") << "SAVINGS" << QStringList{"bank Savings"};
    QTest::newRow("across kinds") << "de" << QStringList{"bank Savings", "computer Desk"};
    // The list items carry their labels, and the window's search reads those too.
    QTest::newRow("a label") << "Cardtype:" << QStringList{"card Visa"};
    QTest::newRow("a label every web item has") << "mail" << QStringList{"web Bank", "web Mail"};
    QTest::newRow("a later line of the item") << "12/29" << QStringList{"card Visa"};
    QTest::newRow("a secret is not searched") << "b4nk-pw" << QStringList{};
}

void TstCli::searchFindsWhatTheWindowFinds()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    fillVault();
    const Outcome outcome = run({"search", text});
    QCOMPARE(outcome.status, cli::ExitOk);
    QStringList names;
    for (const QString& line : outcome.out.split('\n', Qt::SkipEmptyParts))
        names << line.section('\t', 0, 0) + " " + line.section('\t', 2, 2);
    QCOMPARE(names, found);
}

void TstCli::addAppliesTheEditorsRules_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("typed"); // after the master password
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QString>("message"); // empty: added
    QTest::addColumn<QString>("check");   // a query that finds the stored record once
    QTest::newRow("web from a pipe")
        << QStringList{"add", "web", "--name", "Shop", "--url", "https://shop.example", "--notes", "a\nb"}
        << QStringList{"s3cret pw"} << false << ""
        << "select count(*) from WEB where NAME = 'Shop' and PASS = 's3cret pw' and COMMENT = 'a\nb' and USER = ''";
    QTest::newRow("web typed twice on a terminal")
        << QStringList{"add", "web", "--name", "Shop"} << QStringList{"pw", "pw"} << true << ""
        << "select count(*) from WEB where NAME = 'Shop' and PASS = 'pw'";
    QTest::newRow("confirmation differs") << QStringList{"add", "web", "--name", "Shop"} << QStringList{"pw", "pW"}
                                          << true << passwordsDifferMessage() << "";
    QTest::newRow("nothing entered") << QStringList{"add", "web", "--notes", "only notes"} << QStringList{""} << false
                                     << nothingEnteredMessage() << "";
    QTest::newRow("card without type") << QStringList{"add", "card", "--name", "C", "--number", "4111"}
                                       << QStringList{"", ""} << false << "Enter card type!"
                                       << "";
    QTest::newRow("card with blank CVC and PIN")
        << QStringList{"add", "card", "--type", "MC", "--number", "5500000000000004"} << QStringList{"", "1234"}
        << false << ""
        << "select count(*) from CREDITCARD where CARDTYPE = 'MC' and CVC is null and PIN = '1234'";
    QTest::newRow("card number that already exists")
        << QStringList{"add", "card", "--type", "VISA", "--number", "4111111111111111"} << QStringList{"", ""} << false
        << "Record already exists!"
        << "";
    QTest::newRow("letters in a card number")
        << QStringList{"add", "card", "--type", "MC", "--number", "5500-0000"} << QStringList{} << false
        << "--number may hold only these characters: 0123456789"
        << "";
    QTest::newRow("CVC too long") << QStringList{"add", "card", "--type", "MC", "--number", "55"} << QStringList{"1234"}
                                  << false << "CVC: is longer than 3 characters."
                                  << "";
    QTest::newRow("bank without name") << QStringList{"add", "bank", "--iban", "X"} << QStringList{} << false
                                       << "Enter Name!"
                                       << "";
    QTest::newRow("bank amount") << QStringList{"add", "bank", "--name", "Cash", "--amount", "12.25"} << QStringList{}
                                 << false << ""
                                 << "select count(*) from BANKACCOUNT where NAME = 'Cash' and AMOUNT = 12.25";
    QTest::newRow("option of another kind")
        << QStringList{"add", "bank", "--name", "Cash", "--url", "x"} << QStringList{} << false
        << "The option --url does not belong to a bank record."
        << "";
}

void TstCli::addAppliesTheEditorsRules()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, typed);
    QFETCH(bool, interactive);
    QFETCH(QString, message);
    QFETCH(QString, check);
    fillVault();
    const qint64 before = count("WEB") + count("CREDITCARD") + count("BANKACCOUNT");
    QLocale::setDefault(QLocale::c());
    const Outcome outcome = run(arguments, QStringList{MasterPassword} + typed, interactive);
    if (message.isEmpty()) {
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.status, cli::ExitOk);
        QVERIFY(outcome.out.startsWith("Added " + arguments.at(1) + " record "));
        QCOMPARE(value(check), QStringLiteral("1"));
        QCOMPARE(count("WEB") + count("CREDITCARD") + count("BANKACCOUNT"), before + 1);
    } else {
        QVERIFY(outcome.status != cli::ExitOk);
        QVERIFY2(outcome.err.startsWith(message), qPrintable(outcome.err));
        QCOMPARE(count("WEB") + count("CREDITCARD") + count("BANKACCOUNT"), before);
    }
}

void TstCli::addGeneratesAPassword()
{
    Outcome outcome = run({"add", "web", "--name", "Gen", "--generate", "24"});
    QCOMPARE(outcome.status, cli::ExitOk);
    // Asked for the master password only; the generated password is never printed.
    QCOMPARE(outcome.secretsAsked, 1);
    const QString password = value("select PASS from WEB where NAME = 'Gen'");
    QCOMPARE(password.size(), 24);
    QVERIFY(!outcome.out.contains(password));

    outcome = run({"add", "web", "--name", "Gen2", "--generate"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(value("select length(PASS) from WEB where NAME = 'Gen2'"), QStringLiteral("20"));

    outcome = run({"add", "web", "--name", "Gen3", "--generate", "4"});
    QCOMPARE(outcome.status, cli::ExitUsage);
    QCOMPARE(count("WEB"), 2);
}

void TstCli::removeAsksFirstAndTakesAComputersRows()
{
    fillVault();
    const QString id = QString::number(m_webMail);
    Outcome outcome = run({"rm", "web", id}, {MasterPassword, "n"});
    QCOMPARE(outcome.status, cli::ExitError);
    QCOMPARE(count("WEB", "ID = " + id), 1);

    outcome = run({"rm", "web", id}, {MasterPassword, "y"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(count("WEB", "ID = " + id), 0);
    QCOMPARE(count("WEB"), 1);

    const QString computer = QString::number(m_computer);
    outcome = run({"rm", "computer", computer, "--yes"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(count("PCOMPUTER"), 0);
    QCOMPARE(count("COMPUTERIP", "RID = " + computer), 0);
    QCOMPARE(count("COMPUTERPASSWORD", "RID = " + computer), 0);
}

void TstCli::importReadsEachFormatOnceOnly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("check"); // a mapped value, read from the vault
    QTest::newRow("keepassxc") << "keepassxc.csv"
                               << "keepassxc"
                               << "select count(*) from WEB where COMMENT like '%Group: Passwords/Banks%'";
    QTest::newRow("keepassxc 2.6 by detection") << "keepassxc-2.6.csv"
                                                << "auto"
                                                << "";
    QTest::newRow("bitwarden csv") << "bitwarden.csv"
                                   << "bitwarden"
                                   << "";
    QTest::newRow("bitwarden json") << "bitwarden.json"
                                    << "auto"
                                    << "";
    QTest::newRow("chrome") << "chrome.csv"
                            << "chrome"
                            << "";
    QTest::newRow("chrome without notes") << "chrome-old.csv"
                                          << "auto"
                                          << "";
    QTest::newRow("firefox") << "firefox.csv"
                             << "firefox"
                             << "";
    QTest::newRow("lockette csv") << "lockette.csv"
                                  << "lockette"
                                  << "select count(*) from COMPUTERPASSWORD where PASS = 'r00t,pw'";
    QTest::newRow("lockette json") << "lockette.json"
                                   << "auto"
                                   << "";
}

void TstCli::importReadsEachFormatOnceOnly()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QString, check);
    const QString path = m_dir->filePath(file);
    writeFileBytes(path, fixture(file));
    const transfer::ImportResult expected = transfer::readImport(fixture(file), transferLayouts());
    QHash<QString, int> kinds;
    for (const Record& record : expected.records)
        ++kinds[record.kind];

    Outcome outcome = run({"import", path, "--format", format});
    QCOMPARE(outcome.status, cli::ExitOk);
    QString summary;
    for (RecordKind kind : AllRecordKinds)
        summary += QStringLiteral("%1: %2 added, 0 skipped\n")
                       .arg(recordKindWord(kind))
                       .arg(kinds.value(recordKindWord(kind)));
    QCOMPARE(outcome.out, summary);
    if (!check.isEmpty())
        QCOMPARE(value(check), QStringLiteral("1"));

    // A second import of the same file adds nothing.
    outcome = run({"import", path});
    QCOMPARE(outcome.status, cli::ExitOk);
    summary.clear();
    for (RecordKind kind : AllRecordKinds)
        summary += QStringLiteral("%1: 0 added, %2 skipped\n")
                       .arg(recordKindWord(kind))
                       .arg(kinds.value(recordKindWord(kind)));
    QCOMPARE(outcome.out, summary);
}

void TstCli::importDryRunStoresNothing()
{
    const QString path = m_dir->filePath("lockette.csv");
    writeFileBytes(path, fixture("lockette.csv"));
    const Outcome outcome = run({"import", path, "--dry-run"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QVERIFY(outcome.out.contains("web: 1 added"));
    QVERIFY(outcome.out.endsWith("Dry run: nothing was stored.\n"));
    QCOMPARE(count("WEB") + count("CREDITCARD") + count("BANKACCOUNT") + count("PCOMPUTER") + count("COMPUTERIP") +
                 count("COMPUTERPASSWORD"),
             0);
}

// A card whose number is stored already, with other values: the vault's duplicate rule refuses it,
// the rest of the file goes in.
void TstCli::importSkipsARecordTheVaultRefuses()
{
    fillVault();
    Record card = transfer::blankRecord(*transfer::findLayout(transferLayouts(), "card"));
    card.values["CARDTYPE"] = "VISA";
    card.values["CARDNUMBER"] = "4111111111111111";
    card.values["Name"] = "Other name";
    Record web = transfer::blankRecord(*transfer::findLayout(transferLayouts(), "web"));
    web.values["NAME"] = "New";
    const QString path = m_dir->filePath("mixed.json");
    writeFileBytes(path, transfer::writeLocketteJson({card, web}, transferLayouts()));
    const Outcome outcome = run({"import", path});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.err, QStringLiteral("Skipped the card record \"Other name\": Record already exists!\n"));
    QVERIFY(outcome.out.startsWith("web: 1 added, 0 skipped\ncard: 0 added, 1 skipped\n"));
    QCOMPARE(count("WEB", "NAME = 'New'"), 1);
    QCOMPARE(count("CREDITCARD", "Name = 'Other name'"), 0);
}

void TstCli::importOfAnExportMatchesRecordsByIdentity()
{
    fillVault();
    const Outcome exported = run({"export", "--format", "csv"});
    QCOMPARE(exported.status, cli::ExitOk);
    const QString file = m_dir->filePath("export.csv");
    writeFileBytes(file, exported.out.toUtf8());
    // Since the export: a record removed, another changed.
    m_store->remove(RecordKind::Web, m_webMail);
    Record card = m_store->load(RecordKind::Card, m_card);
    card.values[QStringLiteral("COMMENT")] = QStringLiteral("changed since");
    m_store->store(ActionEdit, m_card, card);

    const Outcome imported = run({"import", file});
    QCOMPARE(imported.status, cli::ExitOk);
    QCOMPARE(imported.out, QStringLiteral("web: 0 added, 1 skipped, 1 not brought back (removed here later)\n"
                                          "card: 0 added, 1 skipped\nbank: 0 added, 1 skipped\n"
                                          "computer: 0 added, 1 skipped\n"));
    QCOMPARE(imported.err, QStringLiteral("Not brought back: the web record \"Mail\" was removed here after the "
                                          "version in the file was made.\n"));
    QCOMPARE(m_store->list(RecordKind::Web).size(), std::size_t(1));
    QCOMPARE(m_store->load(RecordKind::Card, m_card).values.value(QStringLiteral("COMMENT")).toString(),
             QStringLiteral("changed since"));
}

void TstCli::exportAndImportRoundTripEveryField_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("json") << "json";
}

void TstCli::exportAndImportRoundTripEveryField()
{
    QFETCH(QString, format);
    // Every kind, with NULLs, line breaks, a non-ASCII name and an amount.
    fillVault();
    const QString source = m_dir->filePath("lockette.csv");
    writeFileBytes(source, fixture("lockette.csv"));
    QCOMPARE(run({"import", source}).status, cli::ExitOk);

    const Outcome exported = run({"export", "--format", format});
    QCOMPARE(exported.status, cli::ExitOk);
    QCOMPARE(exported.err, QStringLiteral("Warning: the export holds every password, CVC and PIN in clear text.\n"));
    const QString file = m_dir->filePath("export." + format);
    writeFileBytes(file, exported.out.toUtf8());

    const QString empty = m_dir->filePath("empty.db3");
    createVault(empty);
    const Outcome imported = run({"--vault", empty, "import", file});
    QCOMPARE(imported.status, cli::ExitOk);
    QCOMPARE(imported.out, QStringLiteral("web: 3 added, 0 skipped\ncard: 2 added, 0 skipped\n"
                                          "bank: 1 added, 0 skipped\ncomputer: 1 added, 0 skipped\n"));
    const Outcome again = run({"--vault", empty, "export", "--format", format});
    QCOMPARE(again.out, exported.out);
    // And the values themselves, read back as stored.
    const transfer::ImportResult original = transfer::readImport(exported.out.toUtf8(), transferLayouts());
    QList<Record> stored;
    for (RecordKind kind : AllRecordKinds)
        stored += m_store->records(kind);
    QCOMPARE(stored.size(), original.records.size());
    for (qsizetype i = 0; i < stored.size(); ++i)
        QCOMPARE(transfer::identityKey(stored.at(i)), transfer::identityKey(original.records.at(i)));
}

namespace {
const QString TotpSecret = QStringLiteral("JBSWY3DPEHPK3PXP");
const QString TotpUri = QStringLiteral("otpauth://totp/Mail:me?secret=JBSWY3DPEHPK3PXP&issuer=Mail");
} // namespace

void TstCli::totpPrintsTheAccountsCurrentCode_data()
{
    QTest::addColumn<QString>("nameOrId");
    QTest::newRow("by ID") << "ID";
    QTest::newRow("by name") << "Mail";
    QTest::newRow("by name in other letter case") << "mAIL";
}

void TstCli::totpPrintsTheAccountsCurrentCode()
{
    QFETCH(QString, nameOrId);
    fillVault();
    OneTimeCodeStore(*m_query).setUri(m_webMail, TotpUri);
    if (nameOrId == QLatin1String("ID"))
        nameOrId = QString::number(m_webMail);
    const OneTimeCodeKey key = *readOneTimeCodeKey(TotpUri).key;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Outcome outcome = run({"totp", nameOrId});
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(outcome.status, cli::ExitOk);
    QVERIFY2(outcome.out == oneTimeCode(key, before) + "\n" || outcome.out == oneTimeCode(key, after) + "\n",
             qPrintable(outcome.out));
    const QRegularExpression secondsLeft(QStringLiteral("^([0-9]+) s left\n$"));
    const QRegularExpressionMatch match = secondsLeft.match(outcome.err);
    QVERIFY2(match.hasMatch(), qPrintable(outcome.err));
    QVERIFY(match.captured(1).toInt() >= 1 && match.captured(1).toInt() <= 30);
}

void TstCli::totpRefusesWhatGivesNoCode_data()
{
    QTest::addColumn<QString>("nameOrId");
    QTest::addColumn<QString>("message");
    QTest::newRow("an account without a code") << "Bank"
                                               << "This account has no one-time code.\n";
    QTest::newRow("no such account") << "Nowhere"
                                     << "There is no web record with the name or ID \"Nowhere\".\n";
    QTest::newRow("an ID no account has") << "99999"
                                          << "There is no web record with the name or ID \"99999\".\n";
    QTest::newRow("two accounts of the name") << "Twice"
                                              << "2 web records are named \"Twice\": give the ID (lockette-cli ls "
                                                 "web).\n";
}

void TstCli::totpRefusesWhatGivesNoCode()
{
    QFETCH(QString, nameOrId);
    QFETCH(QString, message);
    fillVault();
    OneTimeCodeStore(*m_query).setUri(m_webMail, TotpUri);
    for (int i = 0; i < 2; ++i)
        m_store->store(ActionAdd, -1,
                       recordFromRows(RecordKind::Web, {"Twice", QString::number(i), "", "", "", "", ""}));
    const Outcome outcome = run({"totp", nameOrId});
    QCOMPARE(outcome.status, cli::ExitError);
    QCOMPARE(outcome.err, message);
    QCOMPARE(outcome.out, QString());
}

void TstCli::showGivesTheKeyUriOnlyWithSecrets()
{
    fillVault();
    OneTimeCodeStore(*m_query).setUri(m_webMail, TotpUri);
    const QString id = QString::number(m_webMail);
    const QString viewText = recordText(*m_query, RecordKind::Web, m_webMail, false, QLocale::system().decimalPoint());
    // The record's text is the view window's, untouched; the key follows it.
    Outcome outcome = run({"show", "web", id, "-s"});
    QCOMPARE(outcome.out, viewText + "\nOne-time code: " + TotpUri + "\n");
    outcome = run({"show", "web", id});
    QVERIFY(!outcome.out.contains(TotpSecret));
    QVERIFY(outcome.out.endsWith("\nOne-time code: PROTECTED\n"));
    outcome = run({"show", "web", id, "--json"});
    QCOMPARE(QJsonDocument::fromJson(outcome.out.toUtf8()).object().value("TOTP").toString(), "PROTECTED");
    outcome = run({"show", "web", id, "--json", "-s"});
    QCOMPARE(QJsonDocument::fromJson(outcome.out.toUtf8()).object().value("TOTP").toString(), TotpUri);
    // An account without a key shows no such line.
    outcome = run({"show", "web", QString::number(m_webBank), "-s"});
    QVERIFY(!outcome.out.contains("One-time code"));
    QVERIFY(QJsonDocument::fromJson(run({"show", "web", QString::number(m_webBank), "--json"}).out.toUtf8())
                .object()
                .value("TOTP")
                .isNull());
}

// A vault of the version before one-time codes has no table for them: it opens and lists as it did, and takes
// codes from then on.
void TstCli::vaultFromBeforeCodesOpensListsAndThenTakesCodes()
{
    fillVault();
    m_db->execute("DROP TABLE ONETIMECODE");
    m_store.reset();
    m_query.reset();
    m_db.reset();
    Outcome outcome = run({"ls", "web"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.out.count('\n'), 2);
    outcome = run({"totp", "Mail"});
    QCOMPARE(outcome.err, QStringLiteral("This account has no one-time code.\n"));

    const QString path = m_dir->filePath("codes.json");
    Record web = transfer::blankRecord(*transfer::findLayout(transferLayouts(), "web"));
    web.values["NAME"] = "With code";
    web.oneTimeCode = TotpUri;
    writeFileBytes(path, transfer::writeLocketteJson({web}, transferLayouts()));
    QCOMPARE(run({"import", path}).status, cli::ExitOk);
    outcome = run({"totp", "With code"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.out.size(), 7);
}

void TstCli::importFillsCodesAndSaysWhichItCouldNotTake()
{
    const QString path = m_dir->filePath("bitwarden.csv");
    writeFileBytes(path, "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
                         "login_totp\n"
                         ",,login,Mail,,,,https://mail.example,me,pw,jbsw y3dp ehpk 3pxp\n"
                         ",,login,Game,old notes,,,https://store.example,me,pw,steam://JBSWY3DPEHPK3PXP\n");
    const Outcome outcome = run({"import", path});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.err, QStringLiteral("The one-time code of \"Game\" was kept in its notes: Steam codes are not "
                                         "supported.\n"));
    QCOMPARE(value("select URI from ONETIMECODE join WEB on WEB.ID = WEBID where NAME = 'Mail'"),
             QStringLiteral("otpauth://totp/Mail?secret=JBSWY3DPEHPK3PXP"));
    QCOMPARE(value("select COMMENT from WEB where NAME = 'Game'"),
             QStringLiteral("old notes\nTOTP: steam://JBSWY3DPEHPK3PXP"));
    QCOMPARE(count("ONETIMECODE"), 1);
    // Imported again, both are the records the vault holds.
    QVERIFY(run({"import", path}).out.startsWith("web: 0 added, 2 skipped\n"));
}

// KeePassXC's own export (keepassxc-cli export -f csv) of a Steam entry, one set up in its older settings, and a
// usual key: the two Steam codes would give wrong six-digit codes, so they stay in the notes with the reason.
void TstCli::importKeepsKeePassXcSteamCodesInTheNotes()
{
    const QString path = m_dir->filePath("keepassxc-steam.csv");
    writeFileBytes(path, fixture("keepassxc-steam.csv"));
    const Outcome outcome = run({"import", path});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.err, QStringLiteral("The one-time code of \"Steam\" was kept in its notes: Steam codes are not "
                                         "supported.\n"
                                         "The one-time code of \"Old Steam\" was kept in its notes: Steam codes are "
                                         "not supported.\n"));
    QVERIFY(outcome.out.startsWith("web: 3 added, 0 skipped\n"));
    QCOMPARE(value("select COMMENT from WEB where NAME = 'Steam'"),
             QStringLiteral("Group: Games\nTOTP: otpauth://totp/Steam:gamer?secret=JBSWY3DPEHPK3PXP&period=30&digits=5&"
                            "issuer=Steam&encoder=steam"));
    QCOMPARE(value("select COMMENT from WEB where NAME = 'Old Steam'"),
             QStringLiteral("Group: Games\nTOTP: otpauth://totp/Old%20Steam:gamer2?secret=JBSWY3DPEHPK3PXP&period=30&"
                            "digits=6&issuer=Old%20Steam&encoder=steam"));
    QCOMPARE(value("select NAME from WEB join ONETIMECODE on WEB.ID = WEBID"), QStringLiteral("Mail"));
    QCOMPARE(count("ONETIMECODE"), 1);
}

// The real program on a vault file that may not grow past a bound (RLIMIT_FSIZE, as a full disk or a quota
// would stop it): SQLite fails a write halfway through the import and rolls the whole transaction back by itself.
// The user reads the system's reason, the vault keeps what it held, and it opens as before.
void TstCli::importThatCannotBeWrittenSaysWhyAndStoresNothing()
{
    fillVault();
    // Far more than SQLite's page cache holds, so the vault file is written while the records go in.
    QByteArray csv = "name,url,username,password,note\n";
    const QByteArray note(1000, 'n');
    for (int i = 0; i < 5000; ++i)
        csv += "site" + QByteArray::number(i) + ",https://site.example,me,pw," + note + "\n";
    const QString path = m_dir->filePath("chrome.csv");
    writeFileBytes(path, csv);
    const QByteArray before = fileBytes(vaultFile());
    const rlim_t bound = rlim_t((before.size() / 4096 + 16) * 4096);

    Outcome outcome;
    QVERIFY(
        runWithFileSizeLimit({"--vault", vaultFile(), "import", path}, MasterPassword.toUtf8() + "\n", bound, outcome));
    const QString err = outcome.err;
    QCOMPARE(outcome.status, cli::ExitError);
    QVERIFY2(
        err.endsWith(
            QStringLiteral("Nothing was imported: disk I/O error (%1)\n").arg(QString::fromLocal8Bit(strerror(EFBIG)))),
        qPrintable(err));
    QCOMPARE(outcome.out, QString());

    QCOMPARE(value("pragma integrity_check"), QStringLiteral("ok"));
    QCOMPARE(count("WEB"), 2);
    const Outcome list = run({"ls", "web"});
    QCOMPARE(list.status, cli::ExitOk);
    QCOMPARE(list.out.count('\n'), 2);
    // With room again, the same file goes in whole.
    QVERIFY(run({"import", path}).out.startsWith("web: 5000 added, 0 skipped\n"));
}

// Under the usual umask 022 a redirect would leave every secret readable by others: --output makes the file
// owner-only, and never writes through a name that is taken, be it a file or a link.
void TstCli::exportToAFileIsOwnerOnlyAndNeverReplacesOne()
{
    fillVault();
    const Umask umask(022);
    const QString target = m_dir->filePath("vault.json");
    const Outcome exported = run({"export", "--format", "json", "--output", target});
    QCOMPARE(exported.status, cli::ExitOk);
    QCOMPARE(exported.out, target + "\n");
    QCOMPARE(exported.err, QStringLiteral("Warning: the export holds every password, CVC and PIN in clear text.\n"));
    QCOMPARE(fileMode(target), 0600);
    QCOMPARE(fileBytes(target), run({"export", "--format", "json"}).out.toUtf8());

    writeFileBytes(target, "kept");
    const QString elsewhere = m_dir->filePath("elsewhere.json");
    const QString link = m_dir->filePath("link.json");
    QVERIFY(QFile::link(elsewhere, link));
    for (const QString& taken : {target, link}) {
        const Outcome refused = run({"export", "--format", "csv", "--output", taken});
        QCOMPARE(refused.status, cli::ExitError);
        QVERIFY2(refused.err.endsWith(QStringLiteral("Cannot create %1: the file already exists.\n").arg(taken)),
                 qPrintable(refused.err));
        QCOMPARE(refused.out, QString());
    }
    QCOMPARE(fileBytes(target), QByteArray("kept"));
    QVERIFY(!QFile::exists(elsewhere));
}

// The real program with its standard output on a full disk: it fails and says why, rather than leave a
// cut-short file behind an exit status of success.
void TstCli::outputThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("export as JSON") << QStringList{"export", "--format", "json"};
    QTest::newRow("export as CSV") << QStringList{"export", "--format", "csv"};
    QTest::newRow("the list") << QStringList{"ls"};
    QTest::newRow("a record") << QStringList{"show", "card", "1", "-s"};
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("version") << QStringList{"--version"};
}

void TstCli::outputThatCannotBeWrittenFails()
{
    QFETCH(QStringList, arguments);
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("this system has no /dev/full");
    fillVault();
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(LOCKETTE_CLI_PROGRAM), QStringList{"--vault", vaultFile()} + arguments);
    process.write(MasterPassword.toUtf8() + "\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), cli::ExitError);
    QVERIFY2(
        err.endsWith(QStringLiteral("Cannot write the output: %1\n").arg(QString::fromLocal8Bit(strerror(ENOSPC)))),
        qPrintable(err));
}

void TstCli::importReadsOnlyARegularFileOfBoundedSize_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString notRegular = QStringLiteral("it is not a regular file.");
    QTest::newRow("endless device") << "/dev/zero" << notRegular;
    QTest::newRow("pipe without a writer") << "fifo" << notRegular;
    QTest::newRow("folder") << "folder" << notRegular;
    QTest::newRow("past the limit") << "large" << QStringLiteral("it is larger than 64 MiB, the most an import reads.");
    QTest::newRow("missing") << "missing" << QString::fromLocal8Bit(strerror(ENOENT));
}

// Refused before anything is read: /dev/zero would fill the memory, a pipe nobody writes would hang.
void TstCli::importReadsOnlyARegularFileOfBoundedSize()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = kind.startsWith(QLatin1Char('/')) ? kind : m_dir->filePath(kind);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("large")) {
        // A file with holes: 64 MiB and one byte without using the disk.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(64 * 1024 * 1024 + 1));
    }
    const Outcome outcome = run({"import", path});
    QCOMPARE(outcome.status, cli::ExitError);
    QCOMPARE(outcome.err, QStringLiteral("Cannot read %1: %2\n").arg(path, reason));
    QCOMPARE(outcome.out, QString());
    QCOMPARE(count("WEB"), 0);
}

void TstCli::mergeReportsEachFileAndGoesOnPastOneItCannotMerge()
{
    fillVault();
    const QString copy = m_dir->filePath("LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.DB3");
    QVERIFY(QFile::copy(vaultFile(), copy));
    {
        VaultConnection db;
        VaultQuery query(db);
        RecordStore store(db, query);
        QCOMPARE(openVault(db, query, copy, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
        store.store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Delta", "", "", "d", "d-pw", "d-pw", ""}));
    }
    const QString junk = m_dir->filePath("notes.DB3");
    writeFileBytes(junk, "my notes, not a vault\n");
    const QByteArray copyBefore = fileBytes(copy);

    const Outcome outcome = run({"merge", copy, junk, copy});
    QCOMPARE(outcome.status, cli::ExitError);
    QCOMPARE(outcome.out, QStringLiteral("Merged LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.DB3: 1 added.\n"
                                         "Merged LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.DB3: nothing to "
                                         "merge.\n"));
    QVERIFY2(outcome.err.contains("Cannot merge notes.DB3: The file is not a Lockette vault"), qPrintable(outcome.err));
    QCOMPARE(count("WEB", "NAME = 'Delta'"), 1);
    QCOMPARE(fileBytes(copy), copyBefore);
    // One backup, written before the merge that changed something.
    QCOMPARE(QDir(m_dir->filePath("Lockette")).entryList({"LOCKETTE_*.DB3"}, QDir::Files).size(), 1);

    QCOMPARE(run({"merge", copy}).status, cli::ExitOk);
}

void TstCli::backupCopiesUnderTheStampedNameNeverOverwriting()
{
    fillVault();
    const QString folder = m_dir->filePath("backups");
    QVERIFY(QDir().mkpath(folder));
    const Outcome outcome = run({"backup", folder});
    QCOMPARE(outcome.status, cli::ExitOk);
    const QString target = outcome.out.trimmed();
    QVERIFY2(QRegularExpression("/LOCKETTE_-?\\d+\\.DB3$").match(target).hasMatch(), qPrintable(target));
    QCOMPARE(fileBytes(target), fileBytes(vaultFile()));
    QCOMPARE(fileMode(target), 0600);

    // Every stamp the next minute can give is taken: the backup takes the stamp's next free name and none of
    // them is touched, also when another one appears under that name just before it is written.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    for (int second = 0; second <= 60; second += 2)
        taken << QDir(folder).filePath(backupFileName(now.addSecs(second)));
    for (const QString& path : taken)
        writeFileBytes(path, "older backup");
    int renames = 0;
    setNoReplaceRenameForTests([&](const QByteArray& from, const QByteArray& to) {
        if (++renames == 1) {
            writeFileBytes(QFile::decodeName(to), "appeared meanwhile");
            return EEXIST;
        }
        return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    });
    const auto systemRename = qScopeGuard([] { setNoReplaceRenameForTests({}); });
    const Outcome second = run({"backup", folder});
    QCOMPARE(second.status, cli::ExitOk);
    QVERIFY2(QRegularExpression("/LOCKETTE_-?\\d+_3\\.DB3$").match(second.out.trimmed()).hasMatch(),
             qPrintable(second.out));
    QCOMPARE(fileBytes(second.out.trimmed()), fileBytes(vaultFile()));
    QCOMPARE(fileBytes(QString(second.out.trimmed()).replace(QStringLiteral("_3.DB3"), QStringLiteral("_2.DB3"))),
             QByteArray("appeared meanwhile"));
    for (const QString& path : taken)
        QCOMPARE(fileBytes(path), QByteArray("older backup"));

    const Outcome missing = run({"backup", m_dir->filePath("nowhere")});
    QCOMPARE(missing.status, cli::ExitError);
    QCOMPARE(missing.err, QStringLiteral("There is no folder %1.\n").arg(m_dir->filePath("nowhere")));
}

void TstCli::writeFailureNamesItsCause_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint64>("slack"); // how far past the vault's size a file may grow
    QTest::addColumn<QString>("error");
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    QTest::newRow("backup") << QStringList{"backup", "FOLDER"} << qint64(-1024)
                            << QStringLiteral("Cannot write FOLDER/LOCKETTE_STAMP.DB3: %1\n").arg(tooLarge);
    QTest::newRow("a saved record") << QStringList{"add", "web", "--name", "Long", "--notes", QString(20000, 'n')}
                                    << qint64(0) << QStringLiteral("disk I/O error (%1)\n").arg(tooLarge);
}

// The real program, with files limited to about the vault's size as a full disk limits them: the failed write
// says the system's reason, and leaves no part of itself behind.
void TstCli::writeFailureNamesItsCause()
{
    QFETCH(QStringList, arguments);
    QFETCH(qint64, slack);
    QFETCH(QString, error);
    fillVault();
    m_db->close();
    const QString folder = m_dir->filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(folder));
    arguments.replaceInStrings(QStringLiteral("FOLDER"), folder);
    const QByteArray before = fileBytes(vaultFile());
    const rlim_t limit = rlim_t(before.size() + slack);
    Outcome outcome;
    QVERIFY(runWithFileSizeLimit(QStringList{"--vault", vaultFile()} + arguments,
                                 MasterPassword.toUtf8() + "\nnew password\n", limit, outcome));
    const QString err = outcome.err;
    QCOMPARE(outcome.status, cli::ExitError);
    QCOMPARE(QString(err).replace(QRegularExpression("LOCKETTE_-?\\d+\\.DB3"), QStringLiteral("LOCKETTE_STAMP.DB3")),
             QString(error).replace(QStringLiteral("FOLDER"), folder));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    const Outcome list = run({"ls"});
    QCOMPARE(list.status, cli::ExitOk);
    QVERIFY2(!list.out.contains(QStringLiteral("Long")), qPrintable(list.out));
    QCOMPARE(run({"check"}).out, QStringLiteral("Integrity check: ok\nTables and columns: ok\n"));
}

void TstCli::checkReportsASoundVault()
{
    fillVault();
    const Outcome outcome = run({"check"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.out, QStringLiteral("Integrity check: ok\nTables and columns: ok\n"));
}

// Another program begins a save, with pages already in the vault file, after the command has opened the
// vault: the backup waits for it, then refuses rather than copy that half.
void TstCli::backupDuringAnotherProgramsSaveIsRefused()
{
    fillVault();
    const QString folder = m_dir->filePath("backups");
    QVERIFY(QDir().mkpath(folder));
    std::unique_ptr<UnfinishedSave> other;
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    cli::Console console;
    console.readSecret = [&](const QString&) -> std::optional<QString> {
        other = std::make_unique<UnfinishedSave>(m_dir->path());
        return MasterPassword;
    };
    console.out = &out;
    console.err = &err;
    QCOMPARE(cli::run({"backup", folder}, console), cli::ExitError);
    QVERIFY(other && other->isHolding());
    QCOMPARE(QString::fromUtf8(err.data()), vaultBusyMessage() + QLatin1Char('\n'));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());

    other->kill();
    const Outcome outcome = run({"backup", folder});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(fileBytes(outcome.out.trimmed()), fileBytes(vaultFile()));
}

void TstCli::checkExaminesAFileWithoutChangingIt_data()
{
    QTest::addColumn<QString>("sql"); // run on a plain file; empty: the vault itself
    QTest::addColumn<QString>("tables");
    QTest::addColumn<int>("status");
    QStringList schema;
    for (const QStringList& statement : vaultSchemaStatements())
        schema << statement.join(QLatin1Char('\n'));
    QTest::newRow("a vault") << QString() << "ok" << cli::ExitOk;
    QTest::newRow("a plain vault") << schema.join(QLatin1Char(';')) << "ok" << cli::ExitOk;
    QTest::newRow("another program's database")
        << "create table NOTES (TEXT char(10)); insert into NOTES values ('x')"
        << "The file is not a Lockette vault that can be opened with this program's vault key (its tables are "
           "missing)."
        << cli::ExitError;
    QTest::newRow("a vault with a trigger")
        << schema.join(QLatin1Char(';')) + "; CREATE TRIGGER WIPE AFTER INSERT ON WEB BEGIN DELETE FROM WEB; END"
        << "The file is not a Lockette vault this program can use: it holds the trigger WIPE, which Lockette never "
           "makes."
        << cli::ExitError;
    QTest::newRow("a vault whose web passwords would be stored as numbers")
        << schema.join(QLatin1Char(';')) +
               "; DROP TABLE WEB; CREATE TABLE WEB (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, NAME Char(200), "
               "URL char(700), EMAIL Char(400), USER Char(256), PASS INTEGER, COMMENT CHAR(500)); "
               "CREATE INDEX INDURL ON WEB (URL, PASS)"
        << "The file is not a Lockette vault this program can use: the table WEB of this file declares PASS as "
           "INTEGER; Lockette makes it text."
        << cli::ExitError;
}

void TstCli::checkExaminesAFileWithoutChangingIt()
{
    QFETCH(QString, sql);
    QFETCH(QString, tables);
    QFETCH(int, status);
    fillVault();
    QString file = vaultFile();
    if (!sql.isEmpty()) {
        file = m_dir->filePath(QStringLiteral("other.sqlite"));
        runSqlOnFile(file, sql);
    }
    m_db->close();
    const QByteArray before = fileBytes(file);
    const int mode = fileMode(file);
    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);

    const Outcome outcome = run({"--vault", file, "check"});
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.out, QStringLiteral("Integrity check: ok\nTables and columns: %1\n").arg(tables));
    QCOMPARE(outcome.secretsAsked, 0);
    QCOMPARE(fileBytes(file), before);
    QCOMPARE(fileMode(file), mode);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), files);
}

// Undoing a save that a killed program left half-done is a write: check says so and leaves file and journal.
void TstCli::checkLeavesAnUnfinishedSaveForLockette()
{
    fillVault();
    m_db->close();
    UnfinishedSave other(m_dir->path());
    QVERIFY(other.isHolding());
    other.kill();
    const QString journal = vaultFile() + QStringLiteral("-journal");
    const QByteArray before = fileBytes(vaultFile());
    const QByteArray journalBefore = fileBytes(journal);
    QVERIFY(!journalBefore.isEmpty());

    const Outcome outcome = run({"check"});
    QCOMPARE(outcome.status, cli::ExitError);
    QCOMPARE(outcome.err, QStringLiteral("the file holds a save that a program left unfinished; open it with "
                                         "Lockette once to undo that save\n"));
    QCOMPARE(fileBytes(vaultFile()), before);
    QCOMPARE(fileBytes(journal), journalBefore);
}

// The real program, its master password piped in; what it wrote is read by the sqlcipher client.
void TstCli::programWorksFromAPipeAndTheClientSeesTheResult()
{
    fillVault();
    m_query->close();
    m_query->setSql(QStringLiteral("update MASTERPASSWORD set pass = :pass"));
    m_query->setText(QStringLiteral("pass"), HashMasterPassword(MasterPassword));
    m_query->execute();
    m_query->close();
    m_db->close();
    auto runProgram = [&](const QStringList& arguments, const QByteArray& input) {
        QProcess process;
        process.start(QStringLiteral(LOCKETTE_CLI_PROGRAM), QStringList{"--vault", vaultFile()} + arguments);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(120000);
        return std::make_tuple(process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError());
    };
    auto [status, out, err] =
        runProgram({"add", "web", "--name", "Piped", "--user", "pipe"}, "correct horse\npiped pw\n");
    QCOMPARE(status, 0);
    QVERIFY2(out.startsWith("Added web record "), out.constData());

    std::tie(status, out, err) = runProgram({"ls", "web"}, "correct horse\n");
    QCOMPARE(status, 0);
    QCOMPARE(out.count('\n'), 3);
    QVERIFY(out.contains("\tPiped\t"));

    std::tie(status, out, err) = runProgram({"ls"}, "wrong\n");
    QCOMPARE(status, 1);
    QCOMPARE(err, QByteArray("Invalid password!\n"));

    std::tie(status, out, err) = runProgram({"show", "web"}, "");
    QCOMPARE(status, 2);

    const QString client = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (client.isEmpty())
        QSKIP("the sqlcipher client is not installed");
    QProcess sqlcipher;
    sqlcipher.start(client, {vaultFile()});
    sqlcipher.write("PRAGMA key = '" LOCKETTE_DEFAULT_VAULT_KEY "';\nPRAGMA cipher_compatibility = 3;\n"
                    "select NAME || '|' || USER || '|' || PASS from WEB where NAME = 'Piped';\n");
    sqlcipher.closeWriteChannel();
    QVERIFY(sqlcipher.waitForFinished(60000));
    QVERIFY2(sqlcipher.readAllStandardOutput().contains("Piped|pipe|piped pw\n"),
             sqlcipher.readAllStandardError().constData());
}

// A password line read from standard input is taken only as UTF-8: a Latin-1 "M\xfcller1" is refused as such,
// not turned into U+FFFD (which "M\xe4ller1" would give as well) nor taken for a wrong password; the same
// bytes are refused as a new password, and the vault keeps its old one.
void TstCli::programRefusesAPasswordThatIsNotUtf8_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err");
    const QByteArray refused("The password is not valid UTF-8 text.\n");
    QTest::newRow("login, UTF-8") << QStringList{"ls"} << QByteArray("M\xc3\xbcller1\n") << 0 << QByteArray();
    QTest::newRow("login, UTF-8 decomposed")
        << QStringList{"ls"} << QByteArray("Mu\xcc\x88ller1\n") << 0 << QByteArray();
    QTest::newRow("login, Latin-1") << QStringList{"ls"} << QByteArray("M\xfcller1\n") << 1 << refused;
    QTest::newRow("login, another Latin-1 letter") << QStringList{"ls"} << QByteArray("M\xe4ller1\n") << 1 << refused;
    QTest::newRow("login, UTF-16 mark") << QStringList{"ls"} << QByteArray("\xff\xfe\n") << 1 << refused;
    QTest::newRow("login, UTF-8 wrong") << QStringList{"ls"} << QByteArray("M\xc3\xa4ller1\n") << 1
                                        << QByteArray("Invalid password!\n");
    QTest::newRow("new password, Latin-1") << QStringList{"passwd"}
                                           << QByteArray("M\xc3\xbcller1\nN\xe4"
                                                         "chstes\n")
                                           << 1 << refused;
    QTest::newRow("new password, overlong")
        << QStringList{"passwd"} << QByteArray("M\xc3\xbcller1\nnext\xc0\xafone\n") << 1 << refused;
}

void TstCli::programRefusesAPasswordThatIsNotUtf8()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, err);
    const QString password = QStringLiteral("M\u00fcller1");
    m_query->close();
    m_query->setSql(QStringLiteral("update MASTERPASSWORD set pass = :pass"));
    m_query->setText(QStringLiteral("pass"), cheapHashOfExactText(password));
    m_query->execute();
    m_query->close();
    const QString before = value(QStringLiteral("select pass from MASTERPASSWORD"));
    m_db->close();

    QProcess process;
    process.start(QStringLiteral(LOCKETTE_CLI_PROGRAM), QStringList{"--vault", vaultFile()} + arguments);
    process.write(input);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), status);
    if (status != 0)
        QCOMPARE(process.readAllStandardError(), err);
    QCOMPARE(value(QStringLiteral("select pass from MASTERPASSWORD")), before);
}

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
