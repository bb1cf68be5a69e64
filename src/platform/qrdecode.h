#pragma once

#include <QString>

class QImage;

// The text of the first QR code in a picture (a photo or a screenshot of a site's set-up page), read
// with ZBar; empty when the picture holds none.
QString decodeQrCode(const QImage& image);

// What reading a QR code found: the code's text, or in the user's words why there is none.
struct QrReading
{
    QString text;    // empty when there is no code
    QString problem; // empty when there is a code
};

// The QR code in a picture: "The picture holds no QR code." when it holds none.
QrReading readQrCode(const QImage& image);

// The QR code in a picture file, telling apart a file that is not a picture, a damaged picture, one too
// large to load (with the limit it exceeds) and a picture without a code.
QrReading readQrCodeFile(const QString& path);
