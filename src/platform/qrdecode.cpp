#include "platform/qrdecode.h"

#include <QImage>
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
