// Copies that never replace a file: whole, owner-only and on disk, with or without a file system
// that can rename without replacing, and nothing left behind when they fail.
#include "common/apperror.h"
#include "common/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Errno values are positive and 0 means success, so -1 cannot be mistaken for an answer the rename
// step might give.
constexpr int SystemRename = -1;

// Answers 0 when the file cannot be examined, so a missing file fails a comparison with 0600. The
// mask strips the file type: a regular file's 0100600 becomes 0600, while setuid, setgid and
// sticky bits would still show.
mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Hidden entries are listed too, so a temporary file left under a dotted name makes the comparison
// fail. Sorting by name lets the tests compare with a fixed list.
QStringList entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// 64 KiB of random bytes, so a cut or mixed-up copy cannot compare equal by chance. The size also
// has to stay above the 4096 bytes that FileSizeLimit allows, or the failing-write tests would not
// fail.
QByteArray someVault()
{
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    // fillRange counts elements, not bytes: 65536 bytes are 16384 quint32 values.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// The checks return from this helper only. The test is marked as failed, but its caller carries
// on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so compare the result only with content that is not
// empty.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The real rename in the form the test hook expects: 0 for success, otherwise the errno.
// RENAME_NOREPLACE makes the kernel refuse with EEXIST when the target exists, with no gap between
// check and rename.
int systemRename(const QByteArray& from, const QByteArray& to)
{
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

class UmaskScope
{
public:
    // umask() sets the new mask and returns the previous one, which the destructor puts back. The
    // mask belongs to the whole process, so it would otherwise leak into later tests.
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_old;
};

// The rename step answers as the given function does until the scope ends.
class RenameScope
{
public:
    explicit RenameScope(NoReplaceRename rename) { setNoReplaceRenameForTests(std::move(rename)); }
    // With SystemRename nothing is installed and the real call stays in use. Any other number is
    // returned for every rename, without touching the files.
    explicit RenameScope(int answer)
    {
        if (answer != SystemRename)
            setNoReplaceRenameForTests([answer](const QByteArray&, const QByteArray&) { return answer; });
    }
    ~RenameScope() { setNoReplaceRenameForTests({}); }
    RenameScope(const RenameScope&) = delete;
    RenameScope& operator=(const RenameScope&) = delete;
};

// Files grow no larger than a few kilobytes until the scope ends: a full disk, as far as a writer can tell.
class FileSizeLimit
{
public:
    // Only remembers the current limit; apply() lowers it later, so a test can choose the moment
    // at which writing starts to fail.
    FileSizeLimit() { ::getrlimit(RLIMIT_FSIZE, &m_old); }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    void apply() const
    {
        // Only the soft limit drops. The hard limit stays as it was, because an unprivileged
        // process could not raise it again and the destructor could not restore the old state.
        const rlimit small{4096, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
};

} // namespace

// Each slot ending in _data fills the table for the test of the same name, which runs once per
// row. The scopes above change state of the whole process, so the tests keep them in inner blocks.
class TestAtomicFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A write past the size limit then fails with EFBIG instead of ending the test.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    void copyIsWholeAndOwnerOnly_data()
    {
        // SystemRename, or the errno with which the rename step pretends to fail.
        QTest::addColumn<int>("renameAnswer");
        // Octal. With 022 a file created with the usual 0666 would end as 0644, and with 0 as
        // 0666, so 0600 has to come from the copy itself.
        QTest::addColumn<int>("mask");
        QTest::newRow("renamed into place, umask 022") << SystemRename << 022;
        QTest::newRow("renamed into place, umask 000") << SystemRename << 0;
        // From here on the rename answers that it is not supported, and the copy must still
        // succeed by another way.
        QTest::newRow("file system that cannot rename so, umask 022") << EINVAL << 022;
        QTest::newRow("kernel without the call, umask 000") << ENOSYS << 0;
        QTest::newRow("no hard links nor such renames (FAT), umask 022") << EPERM << 022;
        QTest::newRow("operation not supported, umask 002") << EOPNOTSUPP << 002;
    }

    void copyIsWholeAndOwnerOnly()
    {
        QFETCH(int, renameAnswer);
        QFETCH(int, mask);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString target = dir.filePath(QStringLiteral("LOCKETTE_1.DB3"));
        const QByteArray vault = someVault();
        write(source, vault);
        {
            // The block ends before the checks, so the mask and the rename step are back to normal
            // by then.
            const UmaskScope scopedMask(static_cast<mode_t>(mask));
            const RenameScope rename(renameAnswer);
            copyFileSafely(source, target, false);
        }
        QCOMPARE(read(target), vault);
        QCOMPARE(modeOf(target), mode_t(0600));
        // Nothing but source and copy may remain, whichever way the copy took.
        QCOMPARE(entries(dir), QStringList({"LOCKETTE.DB3", "LOCKETTE_1.DB3"}));
    }

    void existingFileIsNeverReplaced_data()
    {
        QTest::addColumn<int>("renameAnswer");
        // False: the target exists before the copy starts. True: it is created from within the
        // rename step, after any check made earlier.
        QTest::addColumn<bool>("appearsMeanwhile");
        QTest::newRow("there before") << SystemRename << false;
        QTest::newRow("appears during the copy, renamed into place") << SystemRename << true;
        // The rename reports itself unsupported once the file has appeared, so creating the target
        // in place must notice it as well.
        QTest::newRow("appears during the copy, created in place") << EINVAL << true;
    }

    void existingFileIsNeverReplaced()
    {
        QFETCH(int, renameAnswer);
        QFETCH(bool, appearsMeanwhile);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString target = dir.filePath(QStringLiteral("LOCKETTE_1.DB3"));
        write(source, someVault());
        if (!appearsMeanwhile)
            write(target, "an earlier backup");
        {
            // Captures by reference, which is fine because the scope ends before the captured
            // variables do.
            const RenameScope rename([&](const QByteArray& from, const QByteArray& to) {
                // Another program takes the name just before the copy is put in place.
                if (appearsMeanwhile)
                    writeFileAtomically(target, "an earlier backup");
                return renameAnswer == SystemRename ? systemRename(from, to) : renameAnswer;
            });
            try {
                copyFileSafely(source, target, false);
                QFAIL("an existing file was replaced");
            } catch (const AppError& e) {
                // The message is the same in all three cases, whether the file was found early or
                // late.
                QCOMPARE(
                    e.message(),
                    QStringLiteral("Cannot create %1: the file already exists.").arg(QDir::toNativeSeparators(target)));
            }
        }
        QCOMPARE(read(target), QByteArray("an earlier backup"));
        QCOMPARE(entries(dir), QStringList({"LOCKETTE.DB3", "LOCKETTE_1.DB3"}));
    }

    void failedWriteLeavesNothingAndSaysWhy_data()
    {
        // Decides when the limit starts: before the copy, or only once the rename step is reached.
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("while written beside the target") << false << false;
        QTest::newRow("while written in place") << true << false;
        QTest::newRow("while replacing a file") << false << true;
    }

    // The system's reason reaches the message, also when the write stops part-way as on a full disk.
    void failedWriteLeavesNothingAndSaysWhy()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, overwrite);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString target = dir.filePath(QStringLiteral("LOCKETTE_1.DB3"));
        write(source, someVault());
        {
            // Declared before the rename scope, whose function refers to it, and therefore
            // destroyed after it.
            const FileSizeLimit limit;
            const RenameScope rename([&](const QByteArray&, const QByteArray&) {
                limit.apply();
                return EINVAL;
            });
            // Limited from the start, the first write already stops, as 65536 bytes do not fit in
            // 4096. For the in-place case that write must succeed; the rename then lowers the
            // limit and answers EINVAL, so the second write, straight to the target, is the one
            // that fails.
            if (!inPlace)
                limit.apply();
            try {
                copyFileSafely(source, target, overwrite);
                QFAIL("a copy that could not be written was reported as made");
            } catch (const AppError& e) {
                QCOMPARE(e.message(),
                         QStringLiteral("Cannot write %1: %2")
                             .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(EFBIG))));
            }
        }
        // The target must be gone too, not left behind with its first few kilobytes.
        QCOMPARE(entries(dir), QStringList({"LOCKETTE.DB3"}));
    }

    // ENOSPC does not mean that such renames are unsupported, so it must reach the user as the
    // reason instead of starting another attempt.
    void otherRenameFailureIsReportedAndLeavesNothing()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString target = dir.filePath(QStringLiteral("LOCKETTE_1.DB3"));
        write(source, someVault());
        {
            const RenameScope rename(ENOSPC);
            try {
                copyFileSafely(source, target, false);
                QFAIL("a failed rename was reported as a copy");
            } catch (const AppError& e) {
                QCOMPARE(e.message(),
                         QStringLiteral("Cannot create %1: %2")
                             .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(ENOSPC))));
            }
        }
        QCOMPARE(entries(dir), QStringList({"LOCKETTE.DB3"}));
    }

    void newFileIsOwnerOnlyAndNeverReplacesOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret"));
        {
            const UmaskScope scopedMask(022);
            writeNewFile(path, "first");
        }
        QCOMPARE(modeOf(path), mode_t(0600));
        // The second call must throw and leave the first content untouched, which the next check
        // confirms.
        QVERIFY_THROWS_EXCEPTION(AppError, writeNewFile(path, "second"));
        QCOMPARE(read(path), QByteArray("first"));
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
