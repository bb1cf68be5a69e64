// What the command line tells before any vault is opened: the general help with a line on each command, the
// versions, and the shell's completion (the program's answers, and the bash script that asks for them).
#include "cli/cli.h"
#include "clirunner.h"
#include "common/programinfo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

namespace {

using Outcome = CliOutcome;

Outcome run(const QStringList& arguments)
{
    return runCli(arguments);
}

// Blank lines are dropped, so an empty answer gives an empty list. That is what lets a completion
// with nothing to offer compare equal to QStringList{}.
QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs bash with the completion script loaded and `script` after it; answers its standard output.
QString bash(const QString& script, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // With `bash -c`, the first word after the script becomes $0 and the next ones $1 and $2. So
    // "bash" only fills $0, the completion script is $1 and the program is $2, and `script` may
    // use "$2" itself.
    process.start(QStringLiteral("bash"),
                  {QStringLiteral("-c"), QStringLiteral("source \"$1\" && ") + script, QStringLiteral("bash"),
                   QStringLiteral(COMPLETION_SCRIPT), QStringLiteral(LOCKETTE_CLI_PROGRAM)});
    // A failure, including bash not starting or running past 60 seconds, is only a warning here.
    // The test fails later, when the caller compares the output with what it expected.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qWarning("bash: %s", process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The first tests call the program's code in process through runCli() and windowProgramAnswer().
// Completion is tested twice: the raw offers of --complete, then the same offers after the bash
// script has narrowed them to the typed prefix.
class TstCliHelp : public QObject
{
    Q_OBJECT

private slots:
    void helpDescribesEveryCommandInALine();
    void versionNamesTheLibrariesAsTheyRun();
    void windowProgramAnswersOnlyHelpAndVersion();
    void completesWhereTheCursorIs_data();
    void completesWhereTheCursorIs();
    void bashCompletesAPartialWord_data();
    void bashCompletesAPartialWord();
};

// Every command the program runs is in the help, each with its line: a command added without one fails here.
void TstCliHelp::helpDescribesEveryCommandInALine()
{
    const Outcome names = run({"--commands"});
    QCOMPARE(names.status, cli::ExitOk);
    const QStringList commands = lines(names.out);
    // These names are checked on their own because the comparison further down only shows that
    // --commands and --help agree. It would still hold if a command were missing from both.
    for (const QString known : {"ls", "show", "add", "rm", "export", "import", "backup", "check", "browser"})
        QVERIFY2(commands.contains(known), qPrintable(names.out));

    const Outcome help = run({"--help"});
    QCOMPARE(help.status, cli::ExitOk);
    // Without the heading this section is empty, so nothing is described and the comparison with
    // the commands fails.
    const QString listed = help.out.section(QStringLiteral("Commands:\n"), 1);
    QStringList described;
    QSet<qsizetype> columns; // the descriptions begin in one column
    for (const QString& line : lines(listed)) {
        // The description is optional in the pattern so that a name followed by nothing but spaces
        // still matches and is reported below, instead of quietly ending the list.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^  (\\S+)( +)(\\S.*)?$")).match(line);
        if (!match.hasMatch())
            break;
        QVERIFY2(!match.captured(3).isEmpty(), qPrintable("no description of " + match.captured(1)));
        described << match.captured(1);
        // For "  ls    Text" this is 2 + 2 + 4 = 8. The set keeps one entry per distinct column,
        // so aligned descriptions leave exactly one.
        columns << match.capturedStart(3);
    }
    // The order counts too: the help must list the commands as --commands does.
    QCOMPARE(described, commands);
    QCOMPARE(columns.size(), qsizetype(1));
}

void TstCliHelp::versionNamesTheLibrariesAsTheyRun()
{
    const Outcome outcome = run({"--version"});
    QCOMPARE(outcome.status, cli::ExitOk);
    QCOMPARE(outcome.err, QString());
    const QStringList said = lines(outcome.out);
    QCOMPARE(said.size(), 4);
    QVERIFY2(QRegularExpression(QStringLiteral("^lockette-cli \\d+\\.\\d+")).match(said.at(0)).hasMatch(),
             qPrintable(outcome.out));
    // Only the shape of this line is checked, while the Qt and libsodium lines must equal what the
    // loaded libraries report about themselves.
    QVERIFY2(QRegularExpression(QStringLiteral("^SQLCipher \\d+\\.\\d+\\.\\d+.* \\(SQLite 3\\.\\d+"))
                 .match(said.at(1))
                 .hasMatch(),
             qPrintable(outcome.out));
    QCOMPARE(said.at(2), QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
    QCOMPARE(said.at(3), QStringLiteral("libsodium ") + QString::fromLatin1(sodium_version_string()));
}

void TstCliHelp::windowProgramAnswersOnlyHelpAndVersion()
{
    const std::optional<QString> version = windowProgramAnswer({"--version"});
    QVERIFY(version);
    // The first line names the program and so differs between the two; everything after it must be
    // the same.
    QCOMPARE(version->section('\n', 1), versionText("lockette-cli").section('\n', 1));
    QVERIFY(version->startsWith("lockette "));
    // An option of Qt's own in front must not hide the request for help.
    const std::optional<QString> help = windowProgramAnswer({"-platform", "offscreen", "--help"});
    QVERIFY(help && help->startsWith("Usage: lockette ") && help->contains("--version"));
    // No value means that the arguments ask for neither help nor version, with or without Qt's
    // options.
    QCOMPARE(windowProgramAnswer({}), std::nullopt);
    QCOMPARE(windowProgramAnswer({"-platform", "offscreen"}), std::nullopt);
}

// The words offered where the last argument is typed, read from the commands' usage lines.
void TstCliHelp::completesWhereTheCursorIs_data()
{
    // The last word in `typed` is the one under the cursor. An empty last word means that a new
    // one is about to begin.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("offered");
    const QStringList kinds{"web", "card", "bank", "computer"};
    QTest::newRow("options before a command") << QStringList{"--"} << QStringList{"--vault", "--help", "--version"};
    QTest::newRow("the vault's file") << QStringList{"--vault", ""} << QStringList{"<file>"};
    QTest::newRow("a command after the vault") << QStringList{"--vault", "v.db3", "pass"} << QStringList{"ls", "show"};
    QTest::newRow("an optional kind") << QStringList{"ls", ""} << kinds;
    QTest::newRow("a kind after an option") << QStringList{"rm", "--yes", ""} << kinds;
    QTest::newRow("nothing after the kind and ID") << QStringList{"show", "web", "1", ""} << QStringList{};
    QTest::newRow("only the kinds add takes") << QStringList{"add", ""} << QStringList{"web", "card", "bank"};
    QTest::newRow("a command's options") << QStringList{"show", "web", "-"}
                                         << QStringList{"--show-protected", "--json", "--help", "--vault"};
    QTest::newRow("the values an option lists") << QStringList{"export", "--format", ""} << QStringList{"csv", "json"};
    // Bash splits words at "=", so it arrives as a word of its own. The "j" does not narrow the
    // answer: both values are offered, and the script does the filtering.
    QTest::newRow("values after =") << QStringList{"export", "--format", "=", "j"} << QStringList{"csv", "json"};
    QTest::newRow("a file option") << QStringList{"export", "--format", "csv", "--output", "x"}
                                   << QStringList{"<file>"};
    QTest::newRow("a file argument") << QStringList{"import", ""} << QStringList{"<file>"};
    // "lockette" is used up as the value of --format, so the file is still the next argument.
    QTest::newRow("an option's value is no argument")
        << QStringList{"import", "--format", "lockette", ""} << QStringList{"<file>"};
    QTest::newRow("a folder") << QStringList{"backup", ""} << QStringList{"<dir>"};
    QTest::newRow("the browser's actions") << QStringList{"browser", ""} << QStringList{"enable", "disable", "status"};
    QTest::newRow("the browser takes no --vault")
        << QStringList{"browser", "status", "--"} << QStringList{"--browser", "--yes", "--help"};
    QTest::newRow("an unknown command") << QStringList{"frobnicate", ""} << QStringList{};
}

void TstCliHelp::completesWhereTheCursorIs()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, offered);
    const Outcome outcome = run(QStringList{"--complete"} + typed);
    QCOMPARE(outcome.status, cli::ExitOk);
    const QStringList said = lines(outcome.out);
    // The answer here is the list of commands, of which only two are checked, so that a new
    // command does not break this row. The other rows compare the whole answer, order included.
    if (QTest::currentDataTag() == QLatin1String("a command after the vault")) {
        for (const QString& word : offered)
            QVERIFY2(said.contains(word), qPrintable(outcome.out));
    } else {
        QCOMPARE(said, offered);
    }
}

// The installed script through bash itself, with the built program answering it.
void TstCliHelp::bashCompletesAPartialWord_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("completed");
    QTest::newRow("a command") << QStringList{"ex"} << QStringList{"export"};
    QTest::newRow("an option") << QStringList{"ls", "--j"} << QStringList{"--json"};
    QTest::newRow("a listed value") << QStringList{"import", "f", "--format", "k"} << QStringList{"keepassxc"};
    QTest::newRow("a value after =") << QStringList{"export", "--format", "=", "c"} << QStringList{"csv"};
    // The file and the folder made by the test both begin with "ex". Importing offers both, while
    // backup in the next row offers the folder alone.
    QTest::newRow("a file") << QStringList{"import", "ex"} << QStringList{"export.json", "extra"};
    QTest::newRow("a folder only") << QStringList{"backup", "ex"} << QStringList{"extra"};
}

void TstCliHelp::bashCompletesAPartialWord()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, completed);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir("extra"));
    QFile file(folder.filePath("export.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // Shows that sourcing the script registered its function for the command; the call below runs
    // that function directly.
    QCOMPARE(bash(QStringLiteral("complete -p lockette-cli"), folder.path()),
             QStringLiteral("complete -F _lockette_cli lockette-cli\n"));
    // Word 0 is the program, so the last typed word has the index words.size(): for "import", "ex"
    // that is 2. Each word is put in single quotes and so must not contain one.
    QString assigned = QStringLiteral("COMP_WORDS=(\"$2\"");
    for (const QString& word : words)
        assigned += QStringLiteral(" '") + word + QLatin1Char('\'');
    // With no completions printf still writes one empty line, which lines() drops.
    assigned += QStringLiteral("); COMP_CWORD=%1; _lockette_cli; printf '%s\\n' \"${COMPREPLY[@]}\"").arg(words.size());
    QStringList said = lines(bash(assigned, folder.path()));
    // Sorted because the order of files is not part of the test; the expected lists must therefore
    // be written in sorted order.
    said.sort();
    QCOMPARE(said, completed);
}

QTEST_GUILESS_MAIN(TstCliHelp)
#include "tst_cli_help.moc"
