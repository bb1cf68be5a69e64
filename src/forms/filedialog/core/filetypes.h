#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// File types as the browser shows them: the extension rules, the picture name of a file and the
// 65 names of the type pictures.

// The text from the name's last "." on, as written; empty when the name has no ".".
QString fileExtension(const QString& name);

// True when `fileExt` is "*" or equals the name's extension without its dot, in lower case.
bool matchesFileExt(const QString& name, const QString& fileExt);

// The picture name of a file: its extension in lower case, mapped ("jpeg" to "jpg" ...), with
// "file" appended; a name without extension gives "file".
QString GetFileIconName(const QString& FileName);

// The 65 names of the type pictures, "folder" and "file" among them.
const QStringList& fileTypePictureNames();

// The picture to show for `name`: the name itself when `has` knows it, else "file" for a name
// holding "file", else "folder" for a name holding "folder"; empty when none is known.
QString resolvePictureName(const QString& name, const std::function<bool(const QString&)>& has);

// The tag string of a list item: "file" for a picture name holding "file", "folder" for one
// holding "folder", else the name itself.
QString itemTagString(const QString& pictureName);
