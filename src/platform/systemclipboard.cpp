/*
 * Puts secrets on the desktop clipboard as one data object holding both the text and the hint, so
 * the text never appears there without its mark. Reading, checking and clearing use the same
 * clipboard mode.
 */
#include "platform/systemclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void SystemClipboard::putSecret(const QString& text)
{
    // Not deleted here: setMimeData takes ownership.
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QLatin1String(SecretHintType), QByteArray(SecretHintValue));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

QString SystemClipboard::currentText() const
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

bool SystemClipboard::markedSecret() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->data(QLatin1String(SecretHintType)) == SecretHintValue;
}

void SystemClipboard::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}
