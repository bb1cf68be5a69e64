// The breach file: a binary search on a Pwned Passwords file that finds the first and last lines, Unix and
// Windows line ends alike, and refuses a file it cannot answer from rightly (missing, a folder, a pipe, cut off,
// out of order, not in the format) rather than answer wrongly.
#include "common/coretestsupport.h"

#include "health/breachfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>

using health::BreachFile;
using health::BreachFileError;

namespace {

// Enough lines that a look-up probes before it reads the last few lines whole.
constexpr int FillerLines = 3000;

QByteArray sha1Of(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().toUpper();
}

struct Line
{
    QByteArray hash;
    qint64 count;
};

// Filler lines of made-up hashes, sorted, with the given lines among them.
std::vector<Line> sortedLines(std::vector<Line> extra = {})
{
    std::vector<Line> lines = std::move(extra);
    for (int i = 0; i < FillerLines; ++i)
        lines.push_back({sha1Of("filler " + QByteArray::number(i)), i + 1});
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.hash < b.hash; });
    return lines;
}

QByteArray fileText(const std::vector<Line>& lines, const QByteArray& lineEnd = "\n")
{
    QByteArray text;
    for (const Line& line : lines)
        text += line.hash + ':' + QByteArray::number(line.count) + lineEnd;
    return text;
}

} // namespace

class TstBreachFile : public QObject
{
    Q_OBJECT

private slots:
    void findsEveryPlaceInTheFile_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<QString>("where");
        for (const char* lineEnd : {"\n", "\r\n"}) {
            const QByteArray name = QByteArray(lineEnd) == "\n" ? "Unix" : "Windows";
            for (const char* where : {"first", "last", "middle", "before the first", "after the last", "between"})
                QTest::newRow(name + ", " + where) << QByteArray(lineEnd) << QString::fromLatin1(where);
        }
    }

    void findsEveryPlaceInTheFile()
    {
        QFETCH(QByteArray, lineEnd);
        QFETCH(QString, where);
        const std::vector<Line> lines = sortedLines();
        QByteArray hash;
        std::optional<qint64> expected;
        if (where == QLatin1String("first") || where == QLatin1String("last") || where == QLatin1String("middle")) {
            const Line& line = where == QLatin1String("first")  ? lines.front()
                               : where == QLatin1String("last") ? lines.back()
                                                                : lines[lines.size() / 2];
            hash = line.hash;
            expected = line.count;
        } else if (where == QLatin1String("before the first")) {
            hash = QByteArray(40, '0');
        } else if (where == QLatin1String("after the last")) {
            hash = QByteArray(40, 'F');
        } else {
            // One more than a line's hash: between it and the next.
            hash = lines[lines.size() / 3].hash;
            hash[39] = hash[39] == 'F' ? 'E' : char(hash[39] == '9' ? 'A' : hash[39] + 1);
            QVERIFY(std::none_of(lines.begin(), lines.end(), [&](const Line& l) { return l.hash == hash; }));
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pwned.txt"));
        writeFileBytes(path, fileText(lines, lineEnd));
        BreachFile file(path);
        QCOMPARE(file.count(hash), expected);
    }

    void findsEveryLineOfASmallFile()
    {
        // Small enough that the look-up reads it whole; a last line without its line end still counts.
        const std::vector<Line> lines{{sha1Of("a"), 5}, {sha1Of("b"), 7}, {sha1Of("c"), 1234567}};
        std::vector<Line> sorted = lines;
        std::sort(sorted.begin(), sorted.end(), [](const Line& a, const Line& b) { return a.hash < b.hash; });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pwned.txt"));
        writeFileBytes(path, fileText(sorted).chopped(1));
        BreachFile file(path);
        for (const Line& line : lines)
            QCOMPARE(file.count(line.hash), std::optional<qint64>(line.count));
        QCOMPARE(file.count(sha1Of("d")), std::nullopt);
    }

    void answersEveryHashRightlyWhateverTheFilesLength()
    {
        // Files of many lengths and both line ends: every line is found with its count, and hashes between and
        // around them are not. Where the probes fall depends on the length, so each length takes other paths.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pwned.txt"));
        for (int count : {1, 2, 3, 90, 91, 95, 170, 171, 340, 341, 683, 1000, 1367}) {
            for (const QByteArray& lineEnd : {QByteArray("\n"), QByteArray("\r\n")}) {
                std::vector<Line> lines;
                for (int i = 0; i < count; ++i)
                    lines.push_back({sha1Of("line " + QByteArray::number(i)), qint64(i) * 1000 + 1});
                std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.hash < b.hash; });
                writeFileBytes(path, fileText(lines, lineEnd));
                BreachFile file(path);
                for (const Line& line : lines) {
                    QCOMPARE(file.count(line.hash), std::optional<qint64>(line.count));
                    QByteArray next = line.hash;
                    next[39] = next[39] == '9' ? 'A' : char(next[39] + 1);
                    if (next[39] != 'G' &&
                        std::none_of(lines.begin(), lines.end(), [&](const Line& l) { return l.hash == next; }))
                        QCOMPARE(file.count(next), std::nullopt);
                }
                QCOMPARE(file.count(QByteArray(40, '0')), std::nullopt);
                QCOMPARE(file.count(QByteArray(40, 'F')), std::nullopt);
            }
        }
    }

    void hashesAPasswordAsTheFileWritesIt()
    {
        // The SHA-1 of "password", as the Pwned Passwords file spells it.
        QCOMPARE(BreachFile::sha1Hex(QStringLiteral("password")),
                 QByteArray("5BAA61E4C9B93F3F0682250B6CF8331B7EE68FD8"));
    }

    void refusesAFileItCannotAnswerFrom_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing"
                                 << "it is not there.";
        QTest::newRow("folder") << "folder"
                                << "it is a folder.";
        QTest::newRow("named pipe") << "fifo"
                                    << "it is not a regular file.";
        QTest::newRow("empty") << "empty"
                               << "it is empty.";
        QTest::newRow("cut-off last line") << "truncated"
                                           << "its last line is cut off.";
        QTest::newRow("out of order") << "reversed"
                                      << "it is not ordered by hash";
        QTest::newRow("lowercase hashes") << "lowercase"
                                          << "is not a Pwned Passwords line";
        QTest::newRow("another format") << "text"
                                        << "is not a Pwned Passwords line";
    }

    void refusesAFileItCannotAnswerFrom()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("pwned.txt"));
        std::vector<Line> lines = sortedLines();
        if (kind == QLatin1String("folder")) {
            path = dir.path();
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("empty")) {
            writeFileBytes(path, QByteArray());
        } else if (kind == QLatin1String("truncated")) {
            writeFileBytes(path, fileText(lines) + lines.back().hash.left(17));
        } else if (kind == QLatin1String("reversed")) {
            std::reverse(lines.begin(), lines.end());
            writeFileBytes(path, fileText(lines));
        } else if (kind == QLatin1String("lowercase")) {
            writeFileBytes(path, fileText(lines).toLower());
        } else if (kind == QLatin1String("text")) {
            writeFileBytes(path, "password\n123456\nqwerty\n");
        }
        QElapsedTimer timer;
        timer.start();
        try {
            BreachFile file(path);
            QFAIL("the file was taken");
        } catch (const BreachFileError& e) {
            QVERIFY2(e.message().startsWith(
                         QStringLiteral("The breach file %1 cannot be used: ").arg(QDir::toNativeSeparators(path))),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
        // A pipe without a writer is refused, not waited on.
        QVERIFY(timer.elapsed() < 10000);
    }

    void aLookUpThroughLinesOutOfOrderIsRefused()
    {
        // Two neighbouring lines swapped: the checks at open pass them by, the look-up that reads them does not.
        std::vector<Line> lines = sortedLines();
        const std::size_t at = lines.size() / 2 + 7;
        std::swap(lines[at], lines[at + 1]);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pwned.txt"));
        writeFileBytes(path, fileText(lines));
        BreachFile file(path);
        QVERIFY_THROWS_EXCEPTION(BreachFileError, file.count(lines[at + 1].hash));
        // Far from the disorder the file still answers.
        QCOMPARE(file.count(lines.front().hash), std::optional<qint64>(lines.front().count));
    }
};

QTEST_GUILESS_MAIN(TstBreachFile)
#include "tst_breachfile.moc"
