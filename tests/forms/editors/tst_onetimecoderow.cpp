// The web editor's "One-time code" row: the code it shows, its hint, the key from a QR code, and what a save
// keeps, driven on the real windows in a temporary vault.
#include "forms/editors/onetimecoderow.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/typinghelp.h"
#include "forms/main/tfrmpasswordmain.h"
#include "records/onetimecode.h"
#include "records/onetimecodestore.h"

#include "ui_tfrmedit.h"
#include "ui_tfrmpasswordmain.h"

#include "common/testsupport.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Sixteen letters and digits from the base32 alphabet. Some tests type them in lower case and in
// groups of four, and expect this plain form in the stored URI.
const QString Secret = QStringLiteral("JBFHX9CSUMMI2IFV");
const QString NotBase32 = QStringLiteral("The secret is not base32: only the letters A to Z and the digits 2 to 7.");

} // namespace

// The tests open the record editor through the main window's list, type or read a key into its
// row, and save with a real click. The result is then checked twice over: on the row's labels, and
// in the store through storedUri(), which doesn't depend on what the editor shows.
class TstOneTimeCodeRow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test finds a test's rows by name, so a function and its _data partner have to be renamed
    // together.
    void showsTheCurrentCodeAndItsSecondsOrWhyNot_data();
    void showsTheCurrentCodeAndItsSecondsOrWhyNot();
    void onlyWebAccountsHaveTheRow();
    void savesTheKeyWithTheAccountAndRemovingTheTextRemovesIt();
    void textThatIsNoKeyNeverStopsTheRestFromSaving();
    void readsTheKeyFromAQrCode_data();
    void readsTheKeyFromAQrCode();
    void pictureWithoutAQrCodeLeavesTheKeyAndSaysSo();

private:
    // The default selectId is for adding, where no stored record is needed; editing and copying
    // pass the id of the record to start from.
    void open(RecordKind kind, int whatAction, qint64 selectId = -1);
    void save() { QTest::mouseClick(control<QToolButton>(recordEditor(), "SpeedButton1"), Qt::LeftButton); }
    OneTimeCodeRow* row() const { return recordEditor()->oneTimeCodeRow(); }
    // Reads the database anew at each call. An empty result means that the account has no key.
    QString storedUri(qint64 id) { return OneTimeCodeStore(vaultQuery()).uri(id); }
    // A QR code picture of `text` made by qrencode, or empty when it is not installed.
    QString qrPicture(const QString& text, const QString& name);

    std::unique_ptr<FormsFixture> m_forms;
    std::unique_ptr<QTemporaryDir> m_pictures;
};

void TstOneTimeCodeRow::init()
{
    m_forms = std::make_unique<FormsFixture>();
    m_pictures = std::make_unique<QTemporaryDir>();
    // The main window has to be up because open() picks the record through its tabs and list.
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TstOneTimeCodeRow::cleanup()
{
    // Boxes and editor are put away while the fixture still exists. This also covers a test that
    // failed halfway and left them open.
    closeAllMessageBoxes();
    recordEditor()->hide();
    m_forms.reset();
    m_pictures.reset();
}

// The kind doubles as the tab index, so the order of RecordKind has to match the order of the
// tabs.
void TstOneTimeCodeRow::open(RecordKind kind, int whatAction, qint64 selectId)
{
    control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(kind));
    // Rows written straight to the database, as insertRow() does, are not in the list until it is
    // reloaded, so this has to come before the selection.
    mainWindow()->reloadList(kind);
    ShownList(kind).select(selectId);
    recordEditor()->open(kind, whatAction, mainWindow()->selectedRecordId());
    QVERIFY(QTest::qWaitForWindowExposed(recordEditor()));
}

// The tool writes code.png, which is returned as it is or converted to the format of the requested
// name. An empty result also covers a tool that fails or runs out of time, and the calling test is
// then skipped.
QString TstOneTimeCodeRow::qrPicture(const QString& text, const QString& name)
{
    const QString qrencode = QStandardPaths::findExecutable(QStringLiteral("qrencode"));
    if (qrencode.isEmpty())
        return {};
    const QString png = m_pictures->filePath(QStringLiteral("code.png"));
    QProcess tool;
    // The option -s sets the size of one module, here 6 pixels, and -o names the output file.
    tool.start(qrencode, {QStringLiteral("-s"), QStringLiteral("6"), QStringLiteral("-o"), png, text});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    if (name.endsWith(QLatin1String(".png")))
        return png;
    // The same picture as a photo or a screenshot would come: JPEG.
    const QString other = m_pictures->filePath(name);
    // QImage::save() picks the format from the suffix, so "code.jpg" becomes a JPEG file.
    return QImage(png).save(other) ? other : QString();
}

// A period of 0 marks text that yields no code. The hint then says why, except for blank text,
// which is simply no key and gets no hint.
void TstOneTimeCodeRow::showsTheCurrentCodeAndItsSecondsOrWhyNot_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("period");
    // A bare secret carries no period of its own, so the usual 30 seconds apply.
    QTest::newRow("bare secret, lower case with spaces") << "jbsw y3dp ehpk 3pxp"
                                                         << "" << 30;
    QTest::newRow("key URI") << QStringLiteral("otpauth://totp/A?secret=%1&digits=8&period=60").arg(Secret) << "" << 60;
    // The digits 0 and 1 are outside the base32 alphabet.
    QTest::newRow("not base32") << "JBSWY3DP01" << NotBase32 << 0;
    QTest::newRow("counter codes") << QStringLiteral("otpauth://hotp/A?secret=%1").arg(Secret)
                                   << "The key URI is not an otpauth://totp key." << 0;
    QTest::newRow("Steam") << QStringLiteral("steam://%1").arg(Secret) << "Steam codes are not supported." << 0;
    QTest::newRow("blank") << "  "
                           << "" << 0;
}

void TstOneTimeCodeRow::showsTheCurrentCodeAndItsSecondsOrWhyNot()
{
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(int, period);
    open(RecordKind::Web, ActionAdd);
    // Taken before the text is set, so the moment for which the label's code was made lies between
    // this and the time read in the check below.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    row()->keyEdit()->setText(text);
    QCOMPARE(row()->hintLabel()->hint(), hint);
    if (period == 0) {
        QVERIFY(row()->codeLabel()->text().isEmpty());
        QVERIFY(row()->secondsLabel()->text().isEmpty());
        return;
    }
    // Dereferencing needs a key to be there, which holds for the rows that reach this line: those
    // with a period above 0.
    const OneTimeCodeKey key = *readOneTimeCodeKey(text).key;
    const QString shown = row()->codeLabel()->text();
    // The code may change between the two readings. With a period of 30, a start at second 29 and
    // a label filled at second 30 give different codes, so either one is accepted.
    QVERIFY2(shown == oneTimeCode(key, before) || shown == oneTimeCode(key, QDateTime::currentSecsSinceEpoch()),
             qPrintable(shown));
    const QString seconds = row()->secondsLabel()->text();
    QVERIFY2(seconds.endsWith(QLatin1String(" s left")), qPrintable(seconds));
    // From "17 s left" this takes 17. A first word that is not a number gives 0, which the range
    // check below rejects.
    const int left = seconds.section(QLatin1Char(' '), 0, 0).toInt();
    QVERIFY(left >= 1 && left <= period);
    // The seconds count down while the editor is open.
    QTRY_VERIFY_WITH_TIMEOUT(row()->secondsLabel()->text() != seconds, 3000);
}

void TstOneTimeCodeRow::onlyWebAccountsHaveTheRow()
{
    open(RecordKind::Card, ActionAdd);
    QVERIFY(!row()->isVisible());
    recordEditor()->close();
    open(RecordKind::Web, ActionAdd);
    QVERIFY(row()->isVisible());
    QVERIFY(row()->keyEdit()->text().isEmpty());
    const QLabel* label = recordEditor()->findChild<QLabel*>(QStringLiteral("LOneTimeCode"));
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("One-time code:"));
    QCOMPARE(label->buddy(), row()->keyEdit());
}

// Follows one key through adding, editing, copying and clearing, each step building on the record
// the one before it left.
void TstOneTimeCodeRow::savesTheKeyWithTheAccountAndRemovingTheTextRemovesIt()
{
    open(RecordKind::Web, ActionAdd);
    control<QLineEdit>(recordEditor(), "EdName")->setText(QStringLiteral("Mail & more"));
    row()->keyEdit()->setText(QStringLiteral("jbsw y3dp ehpk 3pxp"));
    save();
    QVERIFY(!findMessageBox(100));
    mainWindow()->reloadList(RecordKind::Web);
    const qint64 mail = ShownList(RecordKind::Web).id(0);
    // The account name becomes the URI's label, with blanks and the ampersand percent-encoded.
    // arg() fills the lowest-numbered marker, %1, and leaves %20 and %26 alone; a second arg()
    // would replace them.
    QCOMPARE(storedUri(mail), QStringLiteral("otpauth://totp/Mail%20%26%20more?secret=%1").arg(Secret));

    // Edited, the row holds the key as kept; a key URI given is kept as given.
    open(RecordKind::Web, ActionEdit, mail);
    QCOMPARE(row()->keyEdit()->text(), storedUri(mail));
    // The extra image parameter shows that the text is stored unchanged, not rebuilt from the
    // parts that were understood.
    const QString given = QStringLiteral("otpauth://totp/Mail?secret=%1&issuer=Mail&image=x").arg(Secret);
    row()->keyEdit()->setText(given);
    save();
    QCOMPARE(storedUri(mail), given);

    // A copy takes the key along, for a record of its own.
    open(RecordKind::Web, ActionCopy, mail);
    save();
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(ShownList(RecordKind::Web).count(), 2);
    // Both records have the key, so the copy got one of its own and the original did not lose it.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(storedUri(ShownList(RecordKind::Web).id(i)), given);

    open(RecordKind::Web, ActionEdit, mail);
    row()->keyEdit()->clear();
    save();
    QCOMPARE(storedUri(mail), QString());
}

// Text that can't be read as a key leaves the stored key as it was, whereas emptying the field
// removes it. The user name changed in the same save proves that the rest was written.
void TstOneTimeCodeRow::textThatIsNoKeyNeverStopsTheRestFromSaving()
{
    const qint64 mail = insertRow(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                                                 "('Mail', '', '', 'ada', 'pw', '')"));
    const QString kept = QStringLiteral("otpauth://totp/Mail?secret=%1").arg(Secret);
    OneTimeCodeStore(vaultQuery()).setUri(mail, kept);
    open(RecordKind::Web, ActionEdit, mail);
    control<QLineEdit>(recordEditor(), "EdUser")->setText(QStringLiteral("bob"));
    row()->keyEdit()->setText(QStringLiteral("not a key!"));
    QCOMPARE(row()->hintLabel()->hint(), NotBase32);
    save();
    QVERIFY(!findMessageBox(100));
    QVERIFY(!recordEditor()->isVisible());
    QCOMPARE(recordStore().columnText(RecordKind::Web, mail, QStringLiteral("USER")), QStringLiteral("bob"));
    QCOMPARE(storedUri(mail), kept);
}

void TstOneTimeCodeRow::readsTheKeyFromAQrCode_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("fromClipboard");
    QTest::newRow("PNG file") << "code.png" << false;
    QTest::newRow("JPEG file") << "code.jpg" << false;
    QTest::newRow("clipboard's image") << "code.png" << true;
}

void TstOneTimeCodeRow::readsTheKeyFromAQrCode()
{
    QFETCH(QString, picture);
    QFETCH(bool, fromClipboard);
    const QString uri = QStringLiteral("otpauth://totp/Example:ada@example.com?secret=%1&issuer=Example").arg(Secret);
    const QString path = qrPicture(uri, picture);
    if (path.isEmpty())
        QSKIP("qrencode is not installed (scripts/setup.sh installs it)");
    open(RecordKind::Web, ActionAdd);
    if (fromClipboard) {
        // A screenshot with a transparent margin around the code.
        QImage image(QImage(path).size() + QSize(40, 40), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is filled before drawing. It is 40 pixels
        // larger each way than the code, which leaves a margin of 20 on every side.
        image.fill(Qt::transparent);
        // The temporary painter is destroyed at the end of this statement, so the drawing is
        // finished before the image goes to the clipboard.
        QPainter(&image).drawImage(20, 20, QImage(path));
        QGuiApplication::clipboard()->setImage(image);
        row()->readQrFromClipboard();
    } else {
        row()->readQrFromFile(path);
    }
    QCOMPARE(row()->keyEdit()->text(), uri);
    QCOMPARE(row()->hintLabel()->hint(), QString());
    QVERIFY(!row()->codeLabel()->text().isEmpty());
}

void TstOneTimeCodeRow::pictureWithoutAQrCodeLeavesTheKeyAndSaysSo()
{
    open(RecordKind::Web, ActionAdd);
    row()->keyEdit()->setText(Secret);
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QString path = m_pictures->filePath(QStringLiteral("blank.png"));
    QVERIFY(blank.save(path));
    row()->readQrFromFile(path);
    QCOMPARE(row()->keyEdit()->text(), Secret);
    QCOMPARE(row()->hintLabel()->hint(), QStringLiteral("The picture holds no QR code."));
    // It stays while the code ticks on.
    QTest::qWait(1100);
    QCOMPARE(row()->hintLabel()->hint(), QStringLiteral("The picture holds no QR code."));

    // A file that is no picture at all is told apart.
    const QString text = m_pictures->filePath(QStringLiteral("notes.png"));
    // The name ends in .png but the content is text, so the hint has to come from reading the file
    // and not from its suffix.
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a picture\n") > 0);
    // Closing writes out the buffered text, so the row reads a complete file and not an empty one.
    file.close();
    row()->readQrFromFile(text);
    QCOMPARE(row()->keyEdit()->text(), Secret);
    QCOMPARE(row()->hintLabel()->hint(), QStringLiteral("The file is not a picture."));

    QGuiApplication::clipboard()->setText(QStringLiteral("text, no picture"));
    row()->readQrFromClipboard();
    QCOMPARE(row()->hintLabel()->hint(), QStringLiteral("The clipboard holds no picture."));
    QCOMPARE(row()->keyEdit()->text(), Secret);
}

QTEST_MAIN(TstOneTimeCodeRow)
#include "tst_onetimecoderow.moc"
