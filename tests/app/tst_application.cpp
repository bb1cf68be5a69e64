// The application object as the program makes it: the program's icon reaches every window.
#include "common/testsupport.h"

#include "app/locketteapplication.h"
#include "app/tfrmlogin.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "forms/main/tfrmpasswordmain.h"
#include "forms/main/tfrmview.h"

#include <QIcon>
#include <QImage>
#include <QTest>

// Both tests read the icon through QApplication::windowIcon(), so they depend on main() having
// built the LocketteApplication before they run.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void iconIsDrawnAtEverySize_data();
    void iconIsDrawnAtEverySize();
    void everyWindowShowsTheProgramIcon();
};

void TestApplication::iconIsDrawnAtEverySize_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("title bar") << 16;
    QTest::newRow("task bar") << 32;
    QTest::newRow("switcher") << 64;
    QTest::newRow("large") << 256;
}

// A missing picture or a missing SVG plugin leaves a null icon and no error: draw it and look.
void TestApplication::iconIsDrawnAtEverySize()
{
    QFETCH(int, size);
    const QImage image = QApplication::windowIcon().pixmap(size, size).toImage();
    // QIcon may return a smaller picture than asked for, and a null icon gives an empty one;
    // either fails here, before any pixel is read.
    QCOMPARE(image.size(), QSize(size, size));
    int opaque = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    // Only fully opaque pixels count, so soft edges and an empty background do not: at size 16
    // more than 128 of the 256 pixels must be opaque.
    QVERIFY2(opaque > size * size / 2,
             qPrintable(QStringLiteral("%1 of %2 pixels drawn").arg(opaque).arg(size * size)));
}

void TestApplication::everyWindowShowsTheProgramIcon()
{
    FormsFixture forms;
    // Copies of one QIcon share its cache key, while an icon loaded a second time from the same
    // picture gets another.
    const qint64 programIcon = QApplication::windowIcon().cacheKey();
    const QList<QWidget*> windows = {loginWindow(),  mainWindow(),     masterPasswordForm(),
                                     recordEditor(), computerEditor(), viewWindow()};
    for (QWidget* window : windows)
        QVERIFY2(window->windowIcon().cacheKey() == programIcon, qPrintable(window->objectName()));
}

// Written out because QTEST_MAIN would build a plain QApplication, without what
// LocketteApplication sets up.
int main(int argc, char** argv)
{
    LocketteApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
