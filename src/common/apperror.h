#pragma once

#include <QString>
#include <stdexcept>

// A failure the user is told about: its text is exactly what the error display shows.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};
