/*
 * Works out from a file's name whether it passes an extension filter and which picture stands for
 * it. GetFileIconName() turns the extension into a picture name without knowing whether that
 * picture exists. resolvePictureName() then asks the caller's test and falls back to the general
 * file or folder picture. Only names are examined, never the content of a file.
 */
#include "forms/filedialog/core/filetypes.h"

#include <QHash>

// The dot is part of the result: "a.tar.gz" gives ".gz", "name." gives "." and ".profile" gives
// the whole name. A name without a dot gives an empty string.
QString fileExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// `fileExt` is expected without its dot and in lower case, since only the name is lowered: "A.TXT"
// matches "txt" but never "TXT". An empty `fileExt` matches names that have no extension or end
// with a dot.
bool matchesFileExt(const QString& name, const QString& fileExt)
{
    if (fileExt == QLatin1String("*"))
        return true;
    return fileExtension(name).mid(1).toLower() == fileExt;
}

QString GetFileIconName(const QString& FileName)
{
    // Extensions that share another type's picture. The lookup is a single step, so a value must
    // be the final name and not another key. Each value here has its picture in
    // fileTypePictureNames(), and a new one needs the same to avoid the general picture.
    static const QHash<QString, QString> sameType = {
        {QStringLiteral("jpeg"), QStringLiteral("jpg")},   {QStringLiteral("docx"), QStringLiteral("doc")},
        {QStringLiteral("pptx"), QStringLiteral("ppt")},   {QStringLiteral("mpeg"), QStringLiteral("mpg")},
        {QStringLiteral("csv"), QStringLiteral("xls")},    {QStringLiteral("xlsx"), QStringLiteral("xls")},
        {QStringLiteral("htm"), QStringLiteral("html")},   {QStringLiteral("mid"), QStringLiteral("midi")},
        {QStringLiteral("tiff"), QStringLiteral("tif")},   {QStringLiteral("mht"), QStringLiteral("url")},
        {QStringLiteral("m3u"), QStringLiteral("sound")},  {QStringLiteral("3gp"), QStringLiteral("video")},
        {QStringLiteral("7z"), QStringLiteral("archive")}, {QStringLiteral("appx"), QStringLiteral("archive")},
        {QStringLiteral("wmf"), QStringLiteral("image")},  {QStringLiteral("ico"), QStringLiteral("image")},
    };
    const QString extension = fileExtension(FileName).mid(1).toLower();
    // An extension missing from the table stands for itself: "photo.JPEG" gives "jpgfile", "a.xyz"
    // gives "xyzfile", and "README" gives just "file", the general picture.
    return sameType.value(extension, extension) + QStringLiteral("file");
}

// Besides the types this holds the two fallbacks, "file" and "folder", which resolvePictureName()
// looks for. The list is built on the first call, and the reference stays good for the rest of the
// program.
const QStringList& fileTypePictureNames()
{
    static const QStringList names = {
        QStringLiteral("aepfile"),     QStringLiteral("aifile"),       QStringLiteral("apkfile"),
        QStringLiteral("archivefile"), QStringLiteral("asfile"),       QStringLiteral("avifile"),
        QStringLiteral("batfile"),     QStringLiteral("binfile"),      QStringLiteral("bmpfile"),
        QStringLiteral("cabfile"),     QStringLiteral("chmfile"),      QStringLiteral("cssfile"),
        QStringLiteral("docfile"),     QStringLiteral("emlfile"),      QStringLiteral("epsfile"),
        QStringLiteral("epubfile"),    QStringLiteral("file"),         QStringLiteral("flacfile"),
        QStringLiteral("flafile"),     QStringLiteral("flvfile"),      QStringLiteral("folder"),
        QStringLiteral("giffile"),     QStringLiteral("hlpfile"),      QStringLiteral("htmlfile"),
        QStringLiteral("imagefile"),   QStringLiteral("inddfile"),     QStringLiteral("inifile"),
        QStringLiteral("jpgfile"),     QStringLiteral("jsfile"),       QStringLiteral("midifile"),
        QStringLiteral("mkvfile"),     QStringLiteral("movfile"),      QStringLiteral("mp3file"),
        QStringLiteral("mp4file"),     QStringLiteral("mpgfile"),      QStringLiteral("oggfile"),
        QStringLiteral("otffile"),     QStringLiteral("pdffile"),      QStringLiteral("phpfile"),
        QStringLiteral("pngfile"),     QStringLiteral("pptfile"),      QStringLiteral("psdfile"),
        QStringLiteral("pstfile"),     QStringLiteral("pubfile"),      QStringLiteral("rarfile"),
        QStringLiteral("rtffile"),     QStringLiteral("settingsfile"), QStringLiteral("soundfile"),
        QStringLiteral("sqlfile"),     QStringLiteral("svgfile"),      QStringLiteral("swcfile"),
        QStringLiteral("swffile"),     QStringLiteral("themefile"),    QStringLiteral("tiffile"),
        QStringLiteral("ttffile"),     QStringLiteral("txtfile"),      QStringLiteral("urlfile"),
        QStringLiteral("videofile"),   QStringLiteral("vsdfile"),      QStringLiteral("wavfile"),
        QStringLiteral("wmafile"),     QStringLiteral("wmvfile"),      QStringLiteral("xlsfile"),
        QStringLiteral("xmlfile"),     QStringLiteral("zipfile"),
    };
    return names;
}

// The exact name wins, so "pdffile" is kept if `has` accepts it, while "xyzfile" falls back to
// "file". The fallbacks are tested as well, so the result is either a name that `has` accepted or
// empty, and the caller must be ready for empty. `has` must hold a callable.
QString resolvePictureName(const QString& name, const std::function<bool(const QString&)>& has)
{
    if (has(name))
        return name;
    if (name.contains(QLatin1String("file")) && has(QStringLiteral("file")))
        return QStringLiteral("file");
    if (name.contains(QLatin1String("folder")) && has(QStringLiteral("folder")))
        return QStringLiteral("folder");
    return {};
}

// Reduces a picture name to its kind: "pdffile" gives "file". The file test comes first, so a name
// holding both words ends as "file", because the replaced text no longer contains "folder". A name
// with neither word is returned unchanged.
QString itemTagString(const QString& pictureName)
{
    QString tag = pictureName;
    if (tag.contains(QLatin1String("file")))
        tag = QStringLiteral("file");
    if (tag.contains(QLatin1String("folder")))
        tag = QStringLiteral("folder");
    return tag;
}
