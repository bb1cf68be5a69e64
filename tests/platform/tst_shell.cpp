/*
 * Tests that mail links and web addresses reach the system's opener in the right form, without
 * starting a real program. Before each test, init() installs a lambda through setShellOpener()
 * that records the text it gets in m_opened and answers with m_accept. The tests then call
 * SendEMail() or OpenAddress() and look at both the recorded texts and any message box. cleanup()
 * takes the lambda out again and closes leftover boxes, so no test sees the state of the one
 * before it. composeMailTo() is compared directly, without the opener.
 */
#include "platform/shell.h"

#include "common/testsupport.h"

#include <QTest>
#include <QTimer>

class TstShell : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void composesMailToUnchanged_data();
    void composesMailToUnchanged();
    void sendEMailHandsOverTheMailTo();
    void sendEMailSaysWhenNoProgramTakesIt();
    void openAddressHandsOverWebAddresses_data();
    void openAddressHandsOverWebAddresses();
    void openAddressRefusesAnythingElse_data();
    void openAddressRefusesAnythingElse();
    void openAddressOfNothingDoesNothing();
    void openAddressIsSilentWhenTheSystemFails();

private:
    QStringList m_opened;
    // Read at the moment of the call, not when init() installs the opener, so a test can set it to
    // false at its start and still have the opener refuse.
    bool m_accept = true;
};

void TstShell::init()
{
    m_opened.clear();
    m_accept = true;
    setShellOpener([this](const QString& text) {
        m_opened << text;
        return m_accept;
    });
}

void TstShell::cleanup()
{
    // The installed lambda points to this object, so it must not stay behind as the opener.
    setShellOpener({});
    // A box left open here would be found by the next test that checks for one.
    closeAllMessageBoxes();
}

void TstShell::composesMailToUnchanged_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("attach");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no attachments still ends with the key")
        << "owner@example.com"
        << "Lockette"
        << "Hello"
        << ""
        << "mailto:owner@example.com?subject=Lockette&body=Hello&Attach=";
    // Encoding the body again would turn %25 into %2525 and %0D into %250D, so percent signs, &
    // and # must come through untouched.
    QTest::newRow("body inserted as given, never encoded again")
        << "a@b.c"
        << "S"
        << "x&y?z#1%25%0D%0Anext"
        << ""
        << "mailto:a@b.c?subject=S&body=x&y?z#1%25%0D%0Anext&Attach=";
    QTest::newRow("attachment list") << "a@b.c"
                                     << "Files"
                                     << ""
                                     << "/tmp/a.txt;/tmp/b c.pdf;"
                                     << "mailto:a@b.c?subject=Files&body=&Attach=/tmp/a.txt;/tmp/b c.pdf;";
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << ""
                               << "mailto:?subject=&body=&Attach=";
}

void TstShell::composesMailToUnchanged()
{
    QFETCH(QString, address);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, attach);
    QFETCH(QString, expected);
    QCOMPARE(composeMailTo(address, subject, body, attach), expected);
}

void TstShell::sendEMailHandsOverTheMailTo()
{
    SendEMail(QStringLiteral("a@b.c"), QStringLiteral("S"), QStringLiteral("Name%3A%20x"), QString());
    QCOMPARE(m_opened, QStringList{QStringLiteral("mailto:a@b.c?subject=S&body=Name%3A%20x&Attach=")});
    QVERIFY(!findMessageBox(100));
}

void TstShell::sendEMailSaysWhenNoProgramTakesIt()
{
    m_accept = false;
    QString text;
    // Starts as an icon the test does not expect: if no box is found, the comparison with NoIcon
    // below fails.
    QMessageBox::Icon icon = QMessageBox::Warning;
    bool answered = false;
    // SendEMail() blocks while its box is open, so the answer has to be queued before the call;
    // the timer then fires in the event loop that the box runs.
    QTimer::singleShot(0, this, [&] {
        if (QMessageBox* box = findMessageBox())
            icon = box->icon();
        text = answerMessageBox();
        answered = true;
    });
    SendEMail(QStringLiteral("a@b.c"), QStringLiteral("S"), QString(), QString());
    // The routine returns only once the box is closed.
    QVERIFY(answered);
    QCOMPARE(text, QStringLiteral("Няма програма за изпращане на e-mail."));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(m_opened.size(), 1);
}

void TstShell::openAddressHandsOverWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("handedOver");

    QTest::newRow("https") << "https://example.com/login?x=1"
                           << "https://example.com/login?x=1";
    QTest::newRow("http, scheme in capitals") << "HTTP://example.com"
                                              << "HTTP://example.com";
    QTest::newRow("no scheme opens as https") << "www.example.com"
                                              << "https://www.example.com";
    QTest::newRow("no scheme, with port and path") << "example.com:8080/a"
                                                   << "https://example.com:8080/a";
    QTest::newRow("surrounding blanks dropped") << "  https://example.com \t"
                                                << "https://example.com";
}

void TstShell::openAddressHandsOverWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, handedOver);
    OpenAddress(address);
    QCOMPARE(m_opened, QStringList{handedOver});
    QVERIFY(!findMessageBox(50));
}

void TstShell::openAddressRefusesAnythingElse_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("program path") << "/usr/bin/xterm";
    QTest::newRow("windows program path") << "C:\\Windows\\System32\\calc.exe";
    QTest::newRow("network share") << "\\\\server\\share\\run.exe";
    QTest::newRow("relative path") << "../run.sh";
    QTest::newRow("scheme-relative") << "//example.com/x";
    QTest::newRow("other scheme") << "ftp://example.com";
    QTest::newRow("script") << "javascript:alert(1)";
    QTest::newRow("mail") << "mailto:a@b.c";
    // The third slash ends an empty host, so an accepted scheme alone is not enough.
    QTest::newRow("web scheme without host") << "https:///etc/passwd";
}

// Nothing is handed over, and the user is told why rather than left with a click that does nothing.
void TstShell::openAddressRefusesAnythingElse()
{
    QFETCH(QString, address);
    OpenAddress(address);
    QVERIFY(m_opened.isEmpty());
    QVERIFY(expectMessage(QMessageBox::Information, QStringLiteral("Only web addresses (http, https) are opened.")));
}

void TstShell::openAddressOfNothingDoesNothing()
{
    // A null string and one of blanks are both treated as nothing entered: unlike a refused
    // address, they bring up no message.
    for (const QString& blank : {QString(), QStringLiteral(" \t ")}) {
        OpenAddress(blank);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!findMessageBox(50));
    }
}

void TstShell::openAddressIsSilentWhenTheSystemFails()
{
    // Unlike SendEMail(), OpenAddress() shows no box when the opener returns false; it is still
    // called exactly once.
    m_accept = false;
    OpenAddress(QStringLiteral("https://example.com"));
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(!findMessageBox(100));
}

QTEST_MAIN(TstShell)
#include "tst_shell.moc"
