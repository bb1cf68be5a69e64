// Reading lockette.ini: the vault key and the other settings.
#include "common/apperror.h"
#include "common/apppaths.h"
#include "common/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// A file with nothing wrong in its content, so a refusal in the tests below comes from its
// encoding or from access to it. The key has 23 characters, the length the vault key tests accept.
const QString GoodIni = QStringLiteral("[Vault]\nKey=Another-Vault-Key-12345\n");

// Writes two bytes for each UTF-16 unit and no byte-order mark; callers put one in front when they
// want it. "K" (U+004B) becomes 4B 00, or 00 4B when big-endian.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        // The length is given because the high byte of ASCII text is zero and would otherwise end
        // the array at once.
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

// The system's text for an errno, taken at run time because its wording depends on the platform
// and locale.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Most tests parse text directly with fromText(). Those that need a file point the executable
// folder at a temporary one and reset it at the end, since that folder is shared by the whole
// process.
class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vaultKey_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("key"); // empty: refused
        // No entry at all gives the default, whereas an entry that is there but unusable is
        // refused, as the rows below show.
        QTest::newRow("no file value: the build's default") << "" << QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
        QTest::newRow("from the file") << "[Vault]\nKey=Another-Vault-Key-12345\n"
                                       << "Another-Vault-Key-12345";
        QTest::newRow("section and key in any case, blanks around") << "[vault]\n  key =  Another-Vault-Key-12345  \n"
                                                                    << "Another-Vault-Key-12345";
        // Quotes keep the blanks at both ends, and characters such as ; = and # inside them start
        // neither a comment nor a new value. With its blanks the key has exactly 23 characters.
        QTest::newRow("quoted, with blanks and punctuation") << "[Vault]\nKey=\" a;b,c=d#e'f g-hijklmn \"\n"
                                                             << " a;b,c=d#e'f g-hijklmn ";
        QTest::newRow("too short") << "[Vault]\nKey=short\n"
                                   << "";
        // One character more than the accepted 23: the key is refused, not cut.
        QTest::newRow("too long") << "[Vault]\nKey=Another-Vault-Key-123456\n"
                                  << "";
        // An empty entry is an error and does not fall back to the default.
        QTest::newRow("empty") << "[Vault]\nKey=\n"
                               << "";
        // This has 23 characters but 24 bytes in UTF-8, since the last one takes two.
        QTest::newRow("not ASCII") << "[Vault]\nKey=Another-Vault-Key-1234é\n"
                                   << "";
        // The short value would be refused under [Vault]; here it must have no effect.
        QTest::newRow("key of another section ignored") << "[Mail]\nKey=short\n"
                                                        << QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
    }

    void vaultKey()
    {
        QFETCH(QString, ini);
        QFETCH(QString, key);
        const Settings settings = Settings::fromText(ini);
        // Parsing happens outside the check on purpose: a bad key must not stop fromText(), only
        // the call that asks for the key.
        if (key.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(AppError, settings.vaultKey());
        } else {
            QCOMPARE(settings.vaultKey(), key);
        }
    }

    void securityNumbers_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("clipboardSeconds");
        QTest::addColumn<int>("lockMinutes");
        QTest::addColumn<QStringList>("warned"); // the entries that are there but unusable
        // In the order in which the warnings are expected, which the test compares one by one.
        const QStringList both{"ClipboardSeconds", "LockMinutes"};
        QTest::newRow("defaults") << "" << 10 << 5 << QStringList();
        QTest::newRow("set, any case, blanks around") << "[security]\n clipboardseconds = 2 \nLOCKMINUTES=30\n"
                                                      << 2 << 30 << QStringList();
        // Zero is a valid setting and must not be confused with a missing entry, which would give
        // 10 and 5.
        QTest::newRow("zero keeps and never locks") << "[Security]\nClipboardSeconds=0\nLockMinutes=0\n"
                                                    << 0 << 0 << QStringList();
        QTest::newRow("the largest values") << "[Security]\nClipboardSeconds=3600\nLockMinutes=1440\n"
                                            << 3600 << 1440 << QStringList();
        // One past each limit. The value is replaced by the default, not reduced to the largest
        // one allowed.
        QTest::newRow("past the largest") << "[Security]\nClipboardSeconds=3601\nLockMinutes=1441\n" << 10 << 5 << both;
        QTest::newRow("negative") << "[Security]\nClipboardSeconds=-1\nLockMinutes=-5\n" << 10 << 5 << both;
        // Only plain digits count, even where the number meant would be within range.
        QTest::newRow("a plus sign") << "[Security]\nClipboardSeconds=+3\nLockMinutes=+3\n" << 10 << 5 << both;
        QTest::newRow("a fraction") << "[Security]\nClipboardSeconds=2.5\nLockMinutes=1,5\n" << 10 << 5 << both;
        QTest::newRow("words") << "[Security]\nClipboardSeconds=ten\nLockMinutes=never\n" << 10 << 5 << both;
        QTest::newRow("empty") << "[Security]\nClipboardSeconds=\nLockMinutes=\n" << 10 << 5 << both;
        // Read as hexadecimal these would be 16 and 1, both allowed, so the notation itself must
        // be refused.
        QTest::newRow("hexadecimal") << "[Security]\nClipboardSeconds=0x10\nLockMinutes=0x1\n" << 10 << 5 << both;
        // The number does not fit an integer and must not wrap round to something usable. The
        // other entry is fine and gets no warning, although it equals its default.
        QTest::newRow("too big for a number") << "[Security]\nClipboardSeconds=99999999999999999999\nLockMinutes=5\n"
                                              << 10 << 5 << QStringList{"ClipboardSeconds"};
        // "5 minutes" is not read as 5 with the rest dropped. As the default is 5 too, only the
        // warning shows that the entry was rejected.
        QTest::newRow("one bad, one good") << "[Security]\nClipboardSeconds=7\nLockMinutes=5 minutes\n"
                                           << 7 << 5 << QStringList{"LockMinutes"};
        // No warning either: entries are judged only in their own section.
        QTest::newRow("in another section: ignored") << "[Vault]\nClipboardSeconds=x\nLockMinutes=x\n"
                                                     << 10 << 5 << QStringList();
    }

    // A bad value gives way to the default, with a warning naming the entry: it never shuts the user out.
    void securityNumbers()
    {
        QFETCH(QString, ini);
        QFETCH(int, clipboardSeconds);
        QFETCH(int, lockMinutes);
        QFETCH(QStringList, warned);
        const Settings settings = Settings::fromText(ini);
        QCOMPARE(settings.clipboardSeconds(), clipboardSeconds);
        QCOMPARE(settings.lockMinutes(), lockMinutes);
        const QStringList warnings = settings.warnings();
        // Comparing the sizes first keeps warnings.at(i) within range in the loop.
        QCOMPARE(warnings.size(), warned.size());
        for (qsizetype i = 0; i < warned.size(); ++i) {
            // Picks the limits for the message: LockMinutes, for example, gives "from 0 to 1440;
            // the default, 5, is used."
            const bool clipboard = warned.at(i) == QLatin1String("ClipboardSeconds");
            QCOMPARE(warnings.at(i),
                     QStringLiteral("The entry %1 under [Security] in lockette.ini must be a whole number from 0 to "
                                    "%2; the default, %3, is used.")
                         .arg(warned.at(i))
                         .arg(clipboard ? 3600 : 1440)
                         .arg(clipboard ? 10 : 5));
        }
    }

    void historyNumbers_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("historyDepth");
        QTest::addColumn<int>("removedDays");
        // The full text of the single warning expected, or empty for none.
        QTest::addColumn<QString>("warning");
        QTest::newRow("defaults") << "" << 10 << 90 << QString();
        // Zero is accepted for both and must not turn into the defaults.
        QTest::newRow("none kept") << "[Security]\nHistoryDepth=0\nRemovedDays=0\n" << 0 << 0 << QString();
        QTest::newRow("the largest") << "[Security]\nHistoryDepth=100\nRemovedDays=36500\n"
                                     << 100 << 36500 << QString();
        // One above the limit of 100. RemovedDays is absent here, so it takes its default of 90
        // without a warning.
        QTest::newRow("past the largest depth")
            << "[Security]\nHistoryDepth=101\n"
            << 10 << 90
            << "The entry HistoryDepth under [Security] in lockette.ini must be a whole number from 0 to 100; the "
               "default, 10, is used.";
        QTest::newRow("days in words")
            << "[Security]\nRemovedDays=a month\n"
            << 10 << 90
            << "The entry RemovedDays under [Security] in lockette.ini must be a whole number from 0 to 36500; the "
               "default, 90, is used.";
    }

    void historyNumbers()
    {
        QFETCH(QString, ini);
        QFETCH(int, historyDepth);
        QFETCH(int, removedDays);
        QFETCH(QString, warning);
        const Settings settings = Settings::fromText(ini);
        QCOMPARE(settings.historyDepth(), historyDepth);
        QCOMPARE(settings.removedDays(), removedDays);
        // Comparing whole lists also catches a surplus warning about the other entry.
        QCOMPARE(settings.warnings(), warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    void otherSettingsHaveDefaultsAndCanBeSet()
    {
        // With no text at all each of these must still have something to show. The defaults
        // themselves are not fixed here, only that they are there and that the address uses https.
        const Settings none = Settings::fromText(QString());
        QVERIFY(!none.mailRecipient().isEmpty());
        QVERIFY(!none.aboutEmail().isEmpty());
        QVERIFY(none.aboutUrl().startsWith(QStringLiteral("https://")));
        // The comment stands before the first section, so the reader must skip it without having a
        // section yet.
        const Settings set = Settings::fromText(QStringLiteral(
            "; comment\n[Mail]\nRecipient=me@example.org\n[About]\nEmail=help@example.org\nUrl=https://example.org\n"));
        QCOMPARE(set.mailRecipient(), QStringLiteral("me@example.org"));
        QCOMPARE(set.aboutEmail(), QStringLiteral("help@example.org"));
        QCOMPARE(set.aboutUrl(), QStringLiteral("https://example.org"));
    }

    void loadsTheFileBesideTheProgram()
    {
        QTemporaryDir dir;
        setExecutableFolder(dir.path());
        // A missing file is not a problem: the defaults apply. This differs from a file that is
        // there but cannot be read, tested further down.
        QCOMPARE(Settings::load().vaultKey(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
        QFile file(dir.filePath(QStringLiteral("lockette.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The carriage return must not become part of the key, which would then have 24 characters
        // and be refused.
        file.write("[Vault]\r\nKey=Another-Vault-Key-12345\r\n");
        // Closing writes the buffered text to disk, where the next load() has to find it.
        file.close();
        // load() reads the file again on each call, so the new key shows without a restart.
        QCOMPARE(Settings::load().vaultKey(), QStringLiteral("Another-Vault-Key-12345"));
        // The folder was set without a trailing slash; callers can append a file name to the
        // answer directly.
        QVERIFY(executableFolder().endsWith(QLatin1Char('/')));
        setExecutableFolder(QString());
    }

    // Layout of every case: the program's folder "program/", a synced folder "sync/" holding "vault.db3", a link
    // "link.db3" in the program's folder to that vault, and a folder "folder.db3". %P is the program's folder,
    // %S the synced one.
    void vaultFile_data()
    {
        QTest::addColumn<QString>("path");    // the line under [Vault]; empty: none
        QTest::addColumn<QString>("file");    // the vault file answered, with %P and %S
        QTest::addColumn<QString>("refusal"); // empty: accepted; else the end of the message
        // Without a Path entry the vault has its fixed name beside the program.
        QTest::newRow("none: beside the program") << ""
                                                  << "%PLOCKETTE.DB3"
                                                  << "";
        QTest::newRow("absolute") << "Path=%Svault.db3"
                                  << "%Svault.db3"
                                  << "";
        // Blanks are trimmed even inside quotes, unlike those of the vault key.
        QTest::newRow("absolute, quoted, blanks around") << "Path=\"  %Svault.db3  \""
                                                         << "%Svault.db3"
                                                         << "";
        // Relative paths start at the program's folder, not the current one, and the answer no
        // longer contains "..".
        QTest::newRow("relative to the program's folder") << "Path=../sync/vault.db3"
                                                          << "%Svault.db3"
                                                          << "";
        // The file itself may be missing, as for a vault still to be created; its folder must
        // exist, as the last row shows.
        QTest::newRow("a file not made yet") << "Path=%Snew.db3"
                                             << "%Snew.db3"
                                             << "";
        // The answer is the link's target, so the same vault has one name however it was reached.
        QTest::newRow("a link: the file it names") << "Path=link.db3"
                                                   << "%Svault.db3"
                                                   << "";
        // An empty entry is refused, while a missing one means the default place.
        QTest::newRow("empty") << "Path="
                               << ""
                               << "it is empty.";
        QTest::newRow("blank") << "Path=\"   \""
                               << ""
                               << "it is empty.";
        QTest::newRow("a folder") << "Path=folder.db3"
                                  << ""
                                  << "%Pfolder.db3 is a folder.";
        // The path ends in a slash here, so only the closing words of the message are compared.
        QTest::newRow("a folder by its link-free name") << "Path=%S"
                                                        << ""
                                                        << "is a folder.";
        // The message names the missing folder, not the vault file inside it.
        QTest::newRow("a folder that does not exist") << "Path=%Smissing/vault.db3"
                                                      << ""
                                                      << "the folder %Smissing does not exist.";
    }

    void vaultFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, file);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        // Both folder names end in a slash, so %P and %S can be followed directly by a file name.
        const QString program = dir.filePath(QStringLiteral("program/"));
        const QString synced = dir.filePath(QStringLiteral("sync/"));
        // This creates the program folder as well, as the parent. The folder has a vault's file
        // name, so the name alone cannot tell the two apart.
        QVERIFY(QDir().mkpath(program + QStringLiteral("folder.db3")));
        QVERIFY(QDir().mkpath(synced));
        // An empty file is enough, because only the path is looked at here.
        QFile vault(synced + QStringLiteral("vault.db3"));
        QVERIFY(vault.open(QIODevice::WriteOnly));
        vault.close();
        QVERIFY(QFile::link(synced + QStringLiteral("vault.db3"), program + QStringLiteral("link.db3")));
        setExecutableFolder(program);
        // Takes its text by value because replace() changes the string in place. "%Svault.db3"
        // becomes the full path of the vault in the synced folder.
        const auto fill = [&](QString text) {
            return text.replace(QStringLiteral("%P"), program).replace(QStringLiteral("%S"), synced);
        };
        const Settings settings = Settings::fromText(QStringLiteral("[Vault]\n") + fill(path) + QLatin1Char('\n'));
        QString answer;
        QString message;
        // The outcome is stored first and checked after the executable folder is reset, because a
        // failing check returns from the test at once.
        try {
            answer = settings.vaultFile();
        } catch (const AppError& e) {
            message = e.message();
        }
        setExecutableFolder(QString());
        if (refusal.isEmpty()) {
            // Checked before the answer, so that an unexpected refusal shows its reason in the
            // test output.
            QCOMPARE(message, QString());
            QCOMPARE(answer, fill(file));
        } else {
            // Every refusal starts with the same words naming the entry; only the reason at the
            // end differs from row to row.
            QVERIFY2(message.startsWith(
                         QStringLiteral("The entry Path under [Vault] in lockette.ini must name the vault file: ")),
                     qPrintable(message));
            QVERIFY2(message.endsWith(fill(refusal)), qPrintable(message));
        }
    }

    void utf8WithAByteOrderMarkIsRead()
    {
        QTemporaryDir dir;
        setExecutableFolder(dir.path());
        QFile file(dir.filePath(QStringLiteral("lockette.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The three mark bytes stand right before "[Vault]". If they were kept, the section would
        // not be recognised and the default key would be used. The line endings are mixed on
        // purpose, and C3 A9 is é in UTF-8.
        file.write("\xEF\xBB\xBF[Vault]\r\nKey=Another-Vault-Key-12345\r\n[Mail]\nRecipient=\xC3\xA9@example.org\n");
        file.close();
        const Settings settings = Settings::load();
        // An empty problem means that the file was read.
        QCOMPARE(settings.problem(), QString());
        QCOMPARE(settings.vaultKey(), QStringLiteral("Another-Vault-Key-12345"));
        QCOMPARE(settings.mailRecipient(), QStringLiteral("\u00e9@example.org"));
        setExecutableFolder(QString());
    }

    void unreadableFileGivesNoSettings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString notUtf8 = QStringLiteral("it is not UTF-8 text.");
        QTest::newRow("a folder of that name") << "folder" << QStringLiteral("it is a folder.");
        QTest::newRow("UTF-16 with a byte-order mark") << "utf16 bom" << notUtf8;
        // ASCII text in UTF-16 is also valid UTF-8, only with a zero byte in each pair, so
        // decoding alone would not reveal it; the zero bytes have to be refused.
        QTest::newRow("UTF-16 without a byte-order mark") << "utf16" << notUtf8;
        QTest::newRow("UTF-16 big-endian with a mark") << "utf16 be bom" << notUtf8;
        // A single E9 byte followed by "@" is not a valid UTF-8 sequence.
        QTest::newRow("Latin-1 text") << "latin1" << notUtf8;
        // A file that does not open is told in the system's words.
        QTest::newRow("a link that leads to itself") << "loop" << systemError(ELOOP);
        // An existence check that follows links would call this file missing and allow the
        // defaults. It must count as a file that is there but cannot be opened.
        QTest::newRow("a link that leads nowhere") << "dangling" << systemError(ENOENT);
        // With root's rights the file would open and the row would fail, so it is left out.
        if (::geteuid() != 0) // root reads any file
            QTest::newRow("no permission to read") << "no access" << systemError(EACCES);
    }

    // Nothing falls back to a default: every setting names the file and why it was not read.
    void unreadableFileGivesNoSettings()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        setExecutableFolder(dir.path());
        const QString path = dir.filePath(QStringLiteral("lockette.ini"));
        QFile file(path);
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("loop")) {
            // The link's target is its own path, so opening it goes round until the system gives
            // up with ELOOP.
            QVERIFY(QFile::link(path, path));
        } else if (kind == QLatin1String("dangling")) {
            // The target is never created, which makes opening fail with ENOENT.
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.ini")), path));
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("utf16 bom"))
                file.write("\xFF\xFE" + utf16(GoodIni, false));
            else if (kind == QLatin1String("utf16"))
                file.write(utf16(GoodIni, false));
            else if (kind == QLatin1String("utf16 be bom"))
                file.write("\xFE\xFF" + utf16(GoodIni, true));
            else if (kind == QLatin1String("latin1"))
                file.write("[Mail]\nRecipient=caf\xE9@example.org\n" + GoodIni.toUtf8());
            else
                file.write(GoodIni.toUtf8());
            file.close();
            // The permission goes only after the content is written. The owner may then still
            // write the file but no longer read it.
            if (kind == QLatin1String("no access"))
                QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }

        // load() itself does not throw. It keeps the reason, and each setting asked for below
        // throws it.
        const Settings settings = Settings::load();
        const QString problem = settings.problem();
        QCOMPARE(problem,
                 QStringLiteral("The settings file %1 cannot be read: %2").arg(QDir::toNativeSeparators(path), reason));
        // Pointers to member functions let one loop try each text setting. The numbers need a loop
        // of their own because their functions have another return type, and one list holds a
        // single type.
        for (const auto& read :
             {&Settings::vaultKey, &Settings::mailRecipient, &Settings::aboutEmail, &Settings::aboutUrl}) {
            try {
                (settings.*read)();
                QFAIL("a setting was taken from a file that could not be read");
            } catch (const AppError& e) {
                // The same text as problem(), so the user sees one explanation whichever setting
                // was asked for first.
                QCOMPARE(e.message(), problem);
            }
        }
        // The times have defaults for bad values, but an unreadable file must not lead to those
        // either.
        for (const auto& read : {&Settings::clipboardSeconds, &Settings::lockMinutes}) {
            try {
                (settings.*read)();
                QFAIL("a time was taken from a file that could not be read");
            } catch (const AppError& e) {
                QCOMPARE(e.message(), problem);
            }
        }
        // No entry was read, so there is none to warn about; the problem is reported alone.
        QCOMPARE(settings.warnings(), QStringList());
        setExecutableFolder(QString());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
