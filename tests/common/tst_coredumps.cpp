// A crash leaves no dump of the program's memory, and nothing can turn dumps back on.
#include "common/coredumps.h"

#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

class TestCoreDumps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crashWritesNoCoreDump()
    {
        QVERIFY(disableCoreDumps());
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &limit), 0);
        QCOMPARE(limit.rlim_cur, rlim_t(0));
        QCOMPARE(limit.rlim_max, rlim_t(0));
        // A dump handler piped through core_pattern ignores the limit; this flag it does not.
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);

        // Nor can a library loaded later raise it again (only root may, which the tests often are).
        if (::geteuid() != 0) {
            const rlimit some{4096, 4096};
            QVERIFY(::setrlimit(RLIMIT_CORE, &some) != 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestCoreDumps)
#include "tst_coredumps.moc"
