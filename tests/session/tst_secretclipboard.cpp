// The clipboard that clears itself: what it removes, when, and what it never touches.
#include "session/secretclipboard.h"

#include <QTest>

namespace {

// A clipboard in memory that records what was done to it.
class FakeClipboard : public ClipboardPort
{
public:
    void putSecret(const QString& text) override
    {
        m_text = text;
        m_marked = true;
    }
    QString currentText() const override { return m_text; }
    bool markedSecret() const override { return m_marked; }
    void clear() override
    {
        m_text.clear();
        m_marked = false;
        ++clears;
    }
    // Another program, or the user, copies something.
    void copiedElsewhere(const QString& text, bool marked = false)
    {
        m_text = text;
        m_marked = marked;
    }

    int clears = 0;

private:
    QString m_text;
    bool m_marked = false;
};

} // namespace

class TstSecretClipboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clearsOnlyWhenDueAndStillOurs_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("meanwhile"); // "": nothing; else what is copied elsewhere at 1 s
        QTest::addColumn<bool>("meanwhileMarked");
        QTest::addColumn<qint64>("tickAt"); // ms after the copy
        QTest::addColumn<bool>("cleared");
        QTest::newRow("due: cleared") << 10 << "" << false << qint64(10000) << true;
        QTest::newRow("long past due: cleared") << 10 << "" << false << qint64(99000) << true;
        QTest::newRow("a moment early: kept") << 10 << "" << false << qint64(9999) << false;
        QTest::newRow("zero seconds: kept for ever") << 0 << "" << false << qint64(24 * 3600 * 1000) << false;
        QTest::newRow("user copied other text: left") << 10 << "my own text" << false << qint64(10000) << false;
        QTest::newRow("user copied the same text from elsewhere: left")
            << 10 << "hunter2" << false << qint64(10000) << false;
        QTest::newRow("another vault copied its own secret: left") << 10 << "other" << true << qint64(10000) << false;
        QTest::newRow("user emptied the clipboard: nothing to do") << 10 << "\x01" << false << qint64(10000) << false;
    }

    void clearsOnlyWhenDueAndStillOurs()
    {
        QFETCH(int, seconds);
        QFETCH(QString, meanwhile);
        QFETCH(bool, meanwhileMarked);
        QFETCH(qint64, tickAt);
        QFETCH(bool, cleared);
        FakeClipboard port;
        SecretClipboard clipboard(port, seconds);
        const qint64 start = 5000;
        clipboard.copy(QStringLiteral("hunter2"), start);
        QCOMPARE(port.currentText(), QStringLiteral("hunter2"));
        QVERIFY(port.markedSecret());
        QVERIFY(clipboard.holdsOurs());
        QCOMPARE(clipboard.clearAtMs().has_value(), seconds > 0);
        if (meanwhile == QLatin1String("\x01"))
            port.copiedElsewhere(QString());
        else if (!meanwhile.isEmpty())
            port.copiedElsewhere(meanwhile, meanwhileMarked);
        const QString before = port.currentText();
        QCOMPARE(clipboard.tick(start + tickAt), cleared);
        QCOMPARE(port.clears, cleared ? 1 : 0);
        QCOMPARE(port.currentText(), cleared ? QString() : before);
    }

    // A second copy starts the time again and is the one watched: the first is no longer ours.
    void aSecondCopyRestartsTheTime()
    {
        FakeClipboard port;
        SecretClipboard clipboard(port, 10);
        clipboard.copy(QStringLiteral("first"), 0);
        clipboard.copy(QStringLiteral("second"), 8000);
        QCOMPARE(clipboard.clearAtMs(), std::optional<qint64>(18000));
        QVERIFY(!clipboard.tick(10000));
        QCOMPARE(port.currentText(), QStringLiteral("second"));
        QVERIFY(clipboard.tick(18000));
        QCOMPARE(port.currentText(), QString());
        // Nothing pending any more: a later tick leaves whatever is there.
        port.copiedElsewhere(QStringLiteral("second"), true);
        QVERIFY(!clipboard.tick(30000));
        QVERIFY(!clipboard.clearAtMs());
    }

    // Once something else was copied the secret is forgotten, even if it came back on its own later.
    void somethingElseCopiedEndsTheWatch()
    {
        FakeClipboard port;
        SecretClipboard clipboard(port, 10);
        clipboard.copy(QStringLiteral("secret"), 0);
        port.copiedElsewhere(QStringLiteral("text"));
        QVERIFY(!clipboard.tick(1000));
        QVERIFY(!clipboard.clearAtMs());
        port.copiedElsewhere(QStringLiteral("secret"), true);
        QVERIFY(!clipboard.tick(20000));
        QCOMPARE(port.clears, 0);
    }

    void clearIfOursAtLockAndAtTheEnd_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("byDestructor");
        QTest::newRow("lock, still ours") << false << false;
        QTest::newRow("lock, replaced by the user") << true << false;
        QTest::newRow("end of program, still ours") << false << true;
        QTest::newRow("end of program, replaced by the user") << true << true;
    }

    void clearIfOursAtLockAndAtTheEnd()
    {
        QFETCH(bool, replaced);
        QFETCH(bool, byDestructor);
        FakeClipboard port;
        {
            SecretClipboard clipboard(port, 0); // kept until replaced: only the lock or the end takes it
            clipboard.copy(QStringLiteral("secret"), 0);
            if (replaced)
                port.copiedElsewhere(QStringLiteral("mine"));
            if (!byDestructor) {
                QCOMPARE(clipboard.clearIfOurs(), !replaced);
                QVERIFY(!clipboard.clearIfOurs()); // a second time finds nothing of ours
            }
        }
        QCOMPARE(port.clears, replaced ? 0 : 1);
        QCOMPARE(port.currentText(), replaced ? QStringLiteral("mine") : QString());
    }

    void nothingCopiedNothingCleared()
    {
        FakeClipboard port;
        port.copiedElsewhere(QStringLiteral("mine"), true);
        {
            SecretClipboard clipboard(port, 10);
            QVERIFY(!clipboard.holdsOurs());
            QVERIFY(!clipboard.tick(60000));
            QVERIFY(!clipboard.clearIfOurs());
        }
        QCOMPARE(port.clears, 0);
    }
};

QTEST_GUILESS_MAIN(TstSecretClipboard)
#include "tst_secretclipboard.moc"
