// The date-time stamp in a backup's file name.
#include "vault/backupstamp.h"

#include <QTest>

class TestBackupStamp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stamp_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<qint32>("stamp");
        // The date fills the high 16 bits, (2024 - 1980) << 9 | 3 << 5 | 5 = 22629, and the time
        // the low 16, 14 << 11 | 30 << 5 | 20 / 2 = 29642. Together 22629 * 65536 + 29642 =
        // 1483043786.
        QTest::newRow("5 March 2024 14:30:20") << QDateTime(QDate(2024, 3, 5), QTime(14, 30, 20)) << 1483043786;
        // Seconds are stored halved to fit five bits, so 21 / 2 gives the same 10 as second 20.
        QTest::newRow("an odd second rounds down") << QDateTime(QDate(2024, 3, 5), QTime(14, 30, 21)) << 1483043786;
        QTest::newRow("first moment of 1980") << QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)) << (1 << 21 | 1 << 16);
        QTest::newRow("last second of 2043 stays positive")
            << QDateTime(QDate(2043, 12, 31), QTime(23, 59, 59)) << 2141175677;
        // The year offset reaches 64, the top bit of its seven, which is bit 31 of the stamp.
        QTest::newRow("2044 sets the sign bit") << QDateTime(QDate(2044, 1, 1), QTime(0, 0, 0)) << -2145320960;
        QTest::newRow("last second of 2107") << QDateTime(QDate(2107, 12, 31), QTime(23, 59, 59)) << qint32(0xFF9FBF7D);
        // Offsets run from 0 to 127, so 1980 to 2107. A real date cannot give 0, since month and
        // day start at 1.
        QTest::newRow("1979 is outside") << QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59)) << 0;
        QTest::newRow("2108 is outside") << QDateTime(QDate(2108, 1, 1), QTime(0, 0, 0)) << 0;
    }

    void stamp()
    {
        QFETCH(QDateTime, time);
        QFETCH(qint32, stamp);
        QCOMPARE(backupStamp(time), stamp);
    }

    void fileNameCarriesTheSignedStamp()
    {
        QCOMPARE(backupFileName(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 20))),
                 QStringLiteral("LOCKETTE_1483043786.DB3"));
        // The minus sign stays in the name, after the underscore.
        QCOMPARE(backupFileName(QDateTime(QDate(2044, 1, 1), QTime(0, 0, 0))),
                 QStringLiteral("LOCKETTE_-2145320960.DB3"));
    }

    void laterBackupsOfOneStampAreNumbered_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<QString>("name");
        QTest::newRow("the first") << 1 << "LOCKETTE_1483043786.DB3";
        QTest::newRow("the second") << 2 << "LOCKETTE_1483043786_2.DB3";
        QTest::newRow("the twelfth") << 12 << "LOCKETTE_1483043786_12.DB3";
    }

    void laterBackupsOfOneStampAreNumbered()
    {
        // Second 21 shares its stamp with second 20, the case in which two backups need different
        // names.
        QFETCH(int, attempt);
        QFETCH(QString, name);
        QCOMPARE(backupFileName(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 21)), attempt), name);
    }
};

QTEST_GUILESS_MAIN(TestBackupStamp)
#include "tst_backupstamp.moc"
