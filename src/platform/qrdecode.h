#pragma once

#include <QString>

class QImage;

// The text of the first QR code in a picture (a photo or a screenshot of a site's set-up page), read
// with ZBar; empty when the picture holds none.
QString decodeQrCode(const QImage& image);
