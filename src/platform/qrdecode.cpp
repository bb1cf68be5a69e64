#include "platform/qrdecode.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <zbar.h>

#include <memory>
#include <vector>

namespace {

struct ScannerDeleter
{
    void operator()(zbar::zbar_image_scanner_t* scanner) const { zbar::zbar_image_scanner_destroy(scanner); }
};
struct ImageDeleter
{
    void operator()(zbar::zbar_image_t* image) const { zbar::zbar_image_destroy(image); }
};

// The bytes a picture of `size` takes in memory once loaded in `format`, lines padded to four bytes as a
// QImage keeps them, against the most a picture may take: Qt's loaders refuse a larger one.
bool exceedsAllocationLimit(QSize size, QImage::Format format, int limitMb)
{
    if (limitMb <= 0 || size.isEmpty())
        return false;
    const quint64 bitsPerPixel =
        format == QImage::Format_Invalid ? 32 : quint64(QImage::toPixelFormat(format).bitsPerPixel());
    const quint64 bytesPerLine = (quint64(size.width()) * bitsPerPixel + 31) / 32 * 4;
    const quint64 limit = quint64(limitMb) << 20;
    // bytesPerLine * height > limit, without the product overflowing.
    return bytesPerLine > limit / quint64(size.height());
}

} // namespace

QString decodeQrCode(const QImage& image)
{
    if (image.isNull())
        return {};
    // A screenshot may be transparent around the code: on white, as the page showed it. ZBar reads grey
    // levels, a byte per pixel without line padding.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(grey.constScanLine(y), width, pixels.begin() + std::ptrdiff_t(y) * width);

    const std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(zbar::zbar_image_scanner_create());
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    const std::unique_ptr<zbar::zbar_image_t, ImageDeleter> zimage(zbar::zbar_image_create());
    zbar::zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(zimage.get(), unsigned(width), unsigned(height));
    zbar::zbar_image_set_data(zimage.get(), pixels.data(), pixels.size(), nullptr);
    if (zbar::zbar_scan_image(scanner.get(), zimage.get()) <= 0)
        return {};
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(zimage.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        if (zbar::zbar_symbol_get_type(symbol) == zbar::ZBAR_QRCODE)
            return QString::fromUtf8(zbar::zbar_symbol_get_data(symbol),
                                     qsizetype(zbar::zbar_symbol_get_data_length(symbol)));
    }
    return {};
}

QrReading readQrCode(const QImage& image)
{
    QrReading reading;
    reading.text = decodeQrCode(image);
    if (reading.text.isEmpty())
        reading.problem = QStringLiteral("The picture holds no QR code.");
    return reading;
}

QrReading readQrCodeFile(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The header's size and pixel format, read before the picture itself: a loader that refuses a picture too
    // large says no more than one that meets damaged data.
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    const QImage image = reader.read();
    if (!image.isNull())
        return readQrCode(image);

    QrReading reading;
    switch (reader.error()) {
    case QImageReader::FileNotFoundError:
    case QImageReader::DeviceError:
        reading.problem = QStringLiteral("The file cannot be opened.");
        break;
    case QImageReader::UnsupportedFormatError:
        reading.problem = QStringLiteral("The file is not a picture.");
        break;
    case QImageReader::InvalidDataError:
    case QImageReader::UnknownError:
        if (const int limitMb = QImageReader::allocationLimit(); exceedsAllocationLimit(size, format, limitMb))
            reading.problem = QStringLiteral("The picture is too large: %1 × %2 pixels, more than the %3 MB a "
                                             "picture may take.")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(limitMb);
        else
            reading.problem = QStringLiteral("The picture is damaged and cannot be read.");
        break;
    }
    return reading;
}
