// "Browser integration…": the check boxes write and remove the host manifests in a temporary home folder; another
// program's manifest is replaced only after the user says yes.
#include "browser/browsermanifests.h"
#include "common/coretestsupport.h"
#include "common/testsupport.h"
#include "forms/main/tfrmbrowserintegration.h"
#include "forms/main/tfrmpasswordmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace browser;

namespace {

const QByteArray KeePassXcManifest =
    R"({"name": "org.keepassxc.keepassxc_browser", "path": "/usr/bin/keepassxc-proxy", "type": "stdio"})";

} // namespace

// Each test works on its own temporary folder. The browser home and the proxy path both come from
// that folder, so what a dialog writes can be read back with manifestStatus() and fileBytes().
class TestBrowserIntegration : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Assigning a new folder deletes the one from the test before, so no manifest carries
        // over.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_where = BrowserHome::inFolder(m_dir->path());
        m_proxy = m_dir->filePath(QStringLiteral("lockette-proxy"));
        // The firefox box is disabled when this file is missing, so the tests that click a box
        // need it on disk.
        writeFileBytes(m_proxy, "#!/bin/sh\n");
        QVERIFY(QFile::setPermissions(m_proxy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void cleanup() { closeAllMessageBoxes(); }

    void ticksAndClearsABrowser()
    {
        // Vivaldi's settings folder exists and Brave's does not, which is why the dialog is
        // expected to have a box for the first and none for the second.
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral(".config/vivaldi"))));
        TFrmBrowserIntegration dialog(m_where, m_proxy);
        QVERIFY(dialog.checkBox(QStringLiteral("firefox")));
        QVERIFY(dialog.checkBox(QStringLiteral("vivaldi")));
        QVERIFY(!dialog.checkBox(QStringLiteral("brave")));
        QCheckBox* firefox = dialog.checkBox(QStringLiteral("firefox"));
        QVERIFY(!firefox->isChecked());
        firefox->click();
        QVERIFY(firefox->isChecked());
        // Reading the program path back shows that the manifest names this proxy, not merely that
        // some file was written.
        QCOMPARE(manifestStatus(m_where, *findBrowser("firefox")).program, m_proxy);

        // A dialog opened later shows what is set up.
        TFrmBrowserIntegration again(m_where, m_proxy);
        QVERIFY(again.checkBox(QStringLiteral("firefox"))->isChecked());
        QVERIFY(!again.checkBox(QStringLiteral("chromium"))->isChecked());
        // The dialog that clears the box is not the one that set it, so it has to work from what
        // is on disk.
        again.checkBox(QStringLiteral("firefox"))->click();
        QCOMPARE(manifestStatus(m_where, *findBrowser("firefox")).state, ManifestStatus::State::Off);
    }

    void replacesAnotherProgramsManifestOnlyAfterYes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }
    void replacesAnotherProgramsManifestOnlyAfterYes()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        const Browser& chromium = *findBrowser("chromium");
        QVERIFY(QDir().mkpath(manifestFolder(m_where, chromium)));
        // The other program's manifest must be in place before the dialog is built, because the
        // box and its tool tip are checked straight after that.
        writeFileBytes(manifestPath(m_where, chromium), KeePassXcManifest);
        TFrmBrowserIntegration dialog(m_where, m_proxy);
        QCheckBox* box = dialog.checkBox(QStringLiteral("chromium"));
        QVERIFY(!box->isChecked());
        QVERIFY(box->toolTip().contains(QLatin1String("/usr/bin/keepassxc-proxy")));
        box->click();
        // click() has already returned here, so the question does not block; answerMessageBox()
        // presses the button and returns the text that was shown.
        const QString asked = answerMessageBox(QMessageBox::StandardButton(answer));
        QVERIFY2(asked.startsWith(QLatin1String("Chromium already starts another program")), qPrintable(asked));
        QVERIFY(asked.contains(QLatin1String("/usr/bin/keepassxc-proxy")));
        // The box may settle only after the answer has been handled, so its state is polled.
        QTRY_COMPARE(box->isChecked(), replaced);
        if (!replaced) {
            QCOMPARE(fileBytes(manifestPath(m_where, chromium)), KeePassXcManifest);
            return;
        }
        QCOMPARE(manifestStatus(m_where, chromium).program, m_proxy);
        // Clearing the box after a replacement puts the other program's manifest back byte for
        // byte; the box then reads unchecked although a manifest file exists.
        box->click();
        QCOMPARE(fileBytes(manifestPath(m_where, chromium)), KeePassXcManifest);
        QVERIFY(!box->isChecked());
    }

    void offersNothingToTurnOnWithoutTheProxy()
    {
        QVERIFY(QFile::remove(m_proxy));
        TFrmBrowserIntegration dialog(m_where, m_proxy);
        QVERIFY(!dialog.checkBox(QStringLiteral("firefox"))->isEnabled());
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("LabelProxy"))->text().contains(QLatin1String("missing")));
    }

    void menuEntryOpensTheDialog()
    {
        // The dialog behind the menu entry is not given m_where, so HOME points at the temporary
        // folder while the windows are up.
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_dir->path()));
        {
            // The inner block ends the forms before HOME gets its old value back.
            FormsFixture forms;
            mainWindow()->show();
            mainWindow()->menuEntryClick(mainWindow()->menuEntry(QStringLiteral("LBrowserIntegration")));
            TFrmBrowserIntegration* dialog = nullptr;
            QTRY_VERIFY((dialog = mainWindow()->findChild<TFrmBrowserIntegration*>()) && dialog->isVisible());
            QVERIFY(dialog->checkBox(QStringLiteral("firefox")));
            dialog->close();
        }
        qputenv("HOME", savedHome);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    BrowserHome m_where;
    QString m_proxy;
};

QTEST_MAIN(TestBrowserIntegration)
#include "tst_browserintegration.moc"
