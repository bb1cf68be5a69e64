// Reading a one-time code's QR code from a picture file: the code's text, or why there is none.
#include "platform/qrdecode.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// The expected text for pictures that load properly but hold no code, as opposed to files that
// cannot be loaded.
const QString NoQrCode = QStringLiteral("The picture holds no QR code.");

// Encodes in memory, so the tables can cut or reuse the bytes before anything is written to disk.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The checksum that PNG puts behind each chunk. The hand-built files need correct ones, or a
// reader could reject them for the checksum before it looks at the declared size.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        // Without the cast a byte from 0x80 up could be sign-extended where char is signed: 0x89
        // would become 0xffffff89 and spoil the upper bits.
        crc ^= uchar(byte);
        // 0 minus the lowest bit is all ones if that bit is set and 0 otherwise, so the polynomial
        // is mixed in only when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG stores its numbers with the highest byte first: 6000, or 0x1770, becomes 00 00 17 70.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The length counts the data alone, while the checksum covers type and data. A chunk without data,
// like IEND, therefore has length 0 but still a checksum over its type.
QByteArray chunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type) + data;
    return bigEndian(quint32(data.size())) + typed + bigEndian(crc32(typed));
}

// A PNG whose header declares a picture of `width` by `height` RGBA pixels, and that holds a few bytes of them.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // The explicit 5 is needed because the bytes include zeros, at which the constructor would
    // otherwise stop.
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", "\x78\x9c\x63\x60") +
           chunk("IEND", {});
}

// A picture of noise, whose compressed data fills most of its file.
QImage noise()
{
    QImage image(64, 64, QImage::Format_RGB32);
    // The fixed seed makes the same picture on each run. Noise hardly compresses, so cutting the
    // file in half falls within the pixel data and leaves the header whole.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000);
    return image;
}

QImage white()
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

// Each case becomes a file in a temporary folder, and readQrCodeFile is given its path. A reading
// carries either a text or a problem, and the tests check both sides.
class TstQrDecode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void saysWhyAFileGivesNoCode_data();
    void saysWhyAFileGivesNoCode();
    void readsTheCodeOfAQrPicture();

private:
    QTemporaryDir m_folder;
    // The limit found at the start, kept because the setting applies to the whole process and has
    // to be put back at the end.
    int m_allocationLimit = 0;
};

void TstQrDecode::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // The limit Qt's loaders apply, as this Qt sets it by default; other versions set another.
    m_allocationLimit = QImageReader::allocationLimit();
    // The expected messages name 128 MB, so the limit must be set before the first row runs.
    QImageReader::setAllocationLimit(128);
}

void TstQrDecode::cleanupTestCase()
{
    QImageReader::setAllocationLimit(m_allocationLimit);
}

void TstQrDecode::saysWhyAFileGivesNoCode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    const QByteArray noisePng = png(noise());
    // The name ends in .png, but the contents decide.
    QTest::newRow("text named .png") << "notes.png" << QByteArray("otpauth://totp/Mail?secret=JBFHX9CSUMMI2IFV\n")
                                     << "The file is not a picture.";
    QTest::newRow("empty file") << "empty.png" << QByteArray() << "The file is not a picture.";
    QTest::newRow("PNG cut in half") << "half.png" << noisePng.left(noisePng.size() / 2)
                                     << "The picture is damaged and cannot be read.";
    // The file is 61 bytes long and declares 40,000,000,000 bytes of pixels at 4 each. The refusal
    // has to come from the declared size, before memory is taken for it.
    QTest::newRow("PNG declaring 100000 x 100000 pixels")
        << "huge.png" << pngHeaderOnly(100000, 100000)
        << "The picture is too large: 100000 × 100000 pixels, more than the 128 MB a picture may take.";
    // 6000 by 6000 RGBA pixels take 137 MB.
    QTest::newRow("PNG declaring just too many pixels")
        << "large.png" << pngHeaderOnly(6000, 6000)
        << "The picture is too large: 6000 × 6000 pixels, more than the 128 MB a picture may take.";
    // 2000 * 2000 * 4 bytes are about 15 MB, well within the limit. The size is accepted and
    // reading fails only when the pixel data runs out.
    QTest::newRow("PNG declaring a size it can take, without its pixels")
        << "empty-pixels.png" << pngHeaderOnly(2000, 2000) << "The picture is damaged and cannot be read.";
    QTest::newRow("plain picture") << "white.png" << png(white()) << NoQrCode;
    QTest::newRow("picture of noise") << "noise.png" << noisePng << NoQrCode;
}

void TstQrDecode::saysWhyAFileGivesNoCode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    QFile file(m_folder.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    // Closing flushes the bytes to disk, so the reader sees the whole file.
    file.close();
    const QrReading reading = readQrCodeFile(file.fileName());
    QCOMPARE(reading.problem, problem);
    // With a problem given, the text stays empty.
    QCOMPARE(reading.text, QString());
}

void TstQrDecode::readsTheCodeOfAQrPicture()
{
    const QString qrencode = QStandardPaths::findExecutable(QStringLiteral("qrencode"));
    if (qrencode.isEmpty())
        QSKIP("qrencode is not installed (scripts/setup.sh installs it)");
    const QString uri = QStringLiteral("otpauth://totp/Example:ada@example.com?secret=JBFHX9CSUMMI2IFV");
    const QString path = m_folder.filePath(QStringLiteral("code.png"));
    QProcess tool;
    // The arguments go to the program as a list without a shell, so the question mark in the
    // address needs no quoting. qrencode's -s sets the size of one module in pixels, here 6.
    tool.start(qrencode, {QStringLiteral("-s"), QStringLiteral("6"), QStringLiteral("-o"), path, uri});
    // Also false if the program could not be started, not only after 30 seconds.
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    const QrReading reading = readQrCodeFile(path);
    // The text must come back unchanged, character for character, and without a problem beside it.
    QCOMPARE(reading.text, uri);
    QCOMPARE(reading.problem, QString());
}

QTEST_MAIN(TstQrDecode)
#include "tst_qrdecode.moc"
