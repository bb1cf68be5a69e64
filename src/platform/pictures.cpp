#include "platform/pictures.h"

#include <QPainter>

const std::vector<std::pair<QString, int>>& programPictureNames()
{
    static const std::vector<std::pair<QString, int>> names = {
        {QStringLiteral("Web256"), 256},        {QStringLiteral("creditcard256"), 256},
        {QStringLiteral("bankaccount256"), 256}, {QStringLiteral("computer256"), 256},
        {QStringLiteral("Login"), 32},          {QStringLiteral("settings"), 32},
        {QStringLiteral("edit"), 32},           {QStringLiteral("masterpassword"), 32},
        {QStringLiteral("add"), 32},            {QStringLiteral("Delete"), 32},
        {QStringLiteral("help"), 32},           {QStringLiteral("about"), 32},
        {QStringLiteral("save"), 32},           {QStringLiteral("Exit"), 32},
        {QStringLiteral("export"), 32},         {QStringLiteral("Import"), 32},
        {QStringLiteral("share"), 32},          {QStringLiteral("menu"), 32},
        {QStringLiteral("copy"), 32},
    };
    return names;
}

QPixmap paintProgramPicture(const QString& name, int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2b, 0x6c, 0xb0));
    painter.drawRoundedRect(QRectF(0, 0, size, size).adjusted(1, 1, -1, -1), size / 6.0, size / 6.0);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(size / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, name.left(1).toUpper());
    return picture;
}
