/*
 * Paints the pictures for file types in code and hands them out by name, so no image files are
 * loaded. The constructor walks the list of known names once, paints each and stores it both as a
 * pixmap and as an icon. Painting picks the folder drawing for "folder"; other names are looked up
 * in a table that gives a colour group and a short label, and both go to the page drawing. Lookups
 * afterwards only read the two hashes, with the name in lower case.
 */
#include "forms/filedialog/filetypeimagelist.h"

#include "forms/filedialog/core/filetypes.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The colour groups of the pages. A new group needs a case in colourOf(), or its band is painted
// in the fallback gray.
enum class Family {
    Plain,
    Image,
    Sound,
    Video,
    Archive,
    Document,
    Sheet,
    Slides,
    Web,
    Code,
    Font,
    System,
    Design,
};

// How one page is drawn: the group decides the band's colour, the label the text on it.
struct TypeLook
{
    Family family;
    // Read as Latin-1. An empty label means no band at all: paintPage() then draws text lines, and
    // the family's colour is not used.
    const char* label;
};

// Finds the look by exact match, so the name must already be in lower case; paintFileTypePicture()
// sees to that. A name that is not in the table is no error and gets the look of "file".
TypeLook lookOf(const QString& name)
{
    // Built on the first call and kept for the program's life. "folder" has no entry because it is
    // drawn before this table is asked.
    static const QHash<QString, TypeLook> looks = {
        {QStringLiteral("aepfile"), {Family::Design, "AEP"}},
        {QStringLiteral("aifile"), {Family::Design, "AI"}},
        {QStringLiteral("apkfile"), {Family::Archive, "APK"}},
        {QStringLiteral("archivefile"), {Family::Archive, "ARC"}},
        {QStringLiteral("asfile"), {Family::Code, "AS"}},
        {QStringLiteral("avifile"), {Family::Video, "AVI"}},
        {QStringLiteral("batfile"), {Family::System, "BAT"}},
        {QStringLiteral("binfile"), {Family::System, "BIN"}},
        {QStringLiteral("bmpfile"), {Family::Image, "BMP"}},
        {QStringLiteral("cabfile"), {Family::Archive, "CAB"}},
        {QStringLiteral("chmfile"), {Family::Document, "CHM"}},
        {QStringLiteral("cssfile"), {Family::Web, "CSS"}},
        {QStringLiteral("docfile"), {Family::Document, "DOC"}},
        {QStringLiteral("emlfile"), {Family::Document, "EML"}},
        {QStringLiteral("epsfile"), {Family::Design, "EPS"}},
        {QStringLiteral("epubfile"), {Family::Document, "EPUB"}},
        {QStringLiteral("file"), {Family::Plain, ""}},
        {QStringLiteral("flacfile"), {Family::Sound, "FLAC"}},
        {QStringLiteral("flafile"), {Family::Design, "FLA"}},
        {QStringLiteral("flvfile"), {Family::Video, "FLV"}},
        {QStringLiteral("giffile"), {Family::Image, "GIF"}},
        {QStringLiteral("hlpfile"), {Family::Document, "HLP"}},
        {QStringLiteral("htmlfile"), {Family::Web, "HTML"}},
        {QStringLiteral("imagefile"), {Family::Image, "IMG"}},
        {QStringLiteral("inddfile"), {Family::Design, "INDD"}},
        {QStringLiteral("inifile"), {Family::System, "INI"}},
        {QStringLiteral("jpgfile"), {Family::Image, "JPG"}},
        {QStringLiteral("jsfile"), {Family::Code, "JS"}},
        {QStringLiteral("midifile"), {Family::Sound, "MIDI"}},
        {QStringLiteral("mkvfile"), {Family::Video, "MKV"}},
        {QStringLiteral("movfile"), {Family::Video, "MOV"}},
        {QStringLiteral("mp3file"), {Family::Sound, "MP3"}},
        {QStringLiteral("mp4file"), {Family::Video, "MP4"}},
        {QStringLiteral("mpgfile"), {Family::Video, "MPG"}},
        {QStringLiteral("oggfile"), {Family::Sound, "OGG"}},
        {QStringLiteral("otffile"), {Family::Font, "OTF"}},
        {QStringLiteral("pdffile"), {Family::Document, "PDF"}},
        {QStringLiteral("phpfile"), {Family::Code, "PHP"}},
        {QStringLiteral("pngfile"), {Family::Image, "PNG"}},
        {QStringLiteral("pptfile"), {Family::Slides, "PPT"}},
        {QStringLiteral("psdfile"), {Family::Design, "PSD"}},
        {QStringLiteral("pstfile"), {Family::Document, "PST"}},
        {QStringLiteral("pubfile"), {Family::Document, "PUB"}},
        {QStringLiteral("rarfile"), {Family::Archive, "RAR"}},
        {QStringLiteral("rtffile"), {Family::Document, "RTF"}},
        {QStringLiteral("settingsfile"), {Family::System, "SET"}},
        {QStringLiteral("soundfile"), {Family::Sound, "SND"}},
        {QStringLiteral("sqlfile"), {Family::Code, "SQL"}},
        {QStringLiteral("svgfile"), {Family::Image, "SVG"}},
        {QStringLiteral("swcfile"), {Family::Design, "SWC"}},
        {QStringLiteral("swffile"), {Family::Design, "SWF"}},
        {QStringLiteral("themefile"), {Family::System, "THM"}},
        {QStringLiteral("tiffile"), {Family::Image, "TIF"}},
        {QStringLiteral("ttffile"), {Family::Font, "TTF"}},
        {QStringLiteral("txtfile"), {Family::Document, "TXT"}},
        {QStringLiteral("urlfile"), {Family::Web, "URL"}},
        {QStringLiteral("videofile"), {Family::Video, "VID"}},
        {QStringLiteral("vsdfile"), {Family::Design, "VSD"}},
        {QStringLiteral("wavfile"), {Family::Sound, "WAV"}},
        {QStringLiteral("wmafile"), {Family::Sound, "WMA"}},
        {QStringLiteral("wmvfile"), {Family::Video, "WMV"}},
        {QStringLiteral("xlsfile"), {Family::Sheet, "XLS"}},
        {QStringLiteral("xmlfile"), {Family::Web, "XML"}},
        {QStringLiteral("zipfile"), {Family::Archive, "ZIP"}},
    };
    return looks.value(name, TypeLook{Family::Plain, ""});
}

// The switch has no default, so a compiler can warn when a new family is left out.
QColor colourOf(Family family)
{
    switch (family) {
    case Family::Plain:
        return QColor(0x90, 0x99, 0xa6);
    case Family::Image:
        return QColor(0x2e, 0x9e, 0x6b);
    case Family::Sound:
        return QColor(0x8e, 0x44, 0xad);
    case Family::Video:
        return QColor(0xc0, 0x39, 0x2b);
    case Family::Archive:
        return QColor(0xa0, 0x6a, 0x1c);
    case Family::Document:
        return QColor(0x2b, 0x6c, 0xb0);
    case Family::Sheet:
        return QColor(0x1e, 0x7d, 0x3a);
    case Family::Slides:
        return QColor(0xd3, 0x5f, 0x1f);
    case Family::Web:
        return QColor(0x16, 0x8a, 0x9c);
    case Family::Code:
        return QColor(0x4a, 0x4f, 0x8c);
    case Family::Font:
        return QColor(0x5d, 0x5d, 0x5d);
    case Family::System:
        return QColor(0x55, 0x6b, 0x2f);
    case Family::Design:
        return QColor(0xb0, 0x2e, 0x76);
    }
    // Reached only with a value that is none of the enumerators.
    return Qt::gray;
}

// Draws on the 64 by 64 canvas in fixed coordinates, from back to front. The order matters, as
// each shape covers part of the one before it.
void paintFolder(QPainter& painter)
{
    const QColor back(0xd9, 0xa4, 0x2b);
    const QColor front(0xf2, 0xc1, 0x4e);
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    QPainterPath tab;
    // The tab reaches from y 12 to 22 and the body starts at 16, so the body hides the tab's lower
    // rounded corners.
    tab.addRoundedRect(QRectF(6, 12, 22, 10), 3, 3);
    painter.drawPath(tab);
    painter.drawRoundedRect(QRectF(6, 16, 52, 38), 4, 4);
    painter.setBrush(front);
    // The front starts at y 23 and ends at 54 like the back, which leaves a strip of 7 units of
    // the darker colour showing above it.
    painter.drawRoundedRect(QRectF(6, 23, 52, 31), 4, 4);
}

// Draws the sheet first, then the folded corner, then either text lines or the labelled band. The
// page spans x 12 to 52 and y 4 to 60 of the 64 by 64 canvas.
void paintPage(QPainter& painter, const TypeLook& look)
{
    const qreal fold = 14;
    const QRectF page(12, 4, 40, 56);
    QPainterPath outline;
    // The outline leaves out the top right corner: it runs from (38, 4) straight to (52, 18),
    // where the fold goes.
    outline.moveTo(page.topLeft());
    outline.lineTo(page.right() - fold, page.top());
    outline.lineTo(page.right(), page.top() + fold);
    outline.lineTo(page.bottomRight());
    outline.lineTo(page.bottomLeft());
    outline.closeSubpath();
    painter.setPen(QPen(QColor(0x6b, 0x72, 0x7d), 1.5));
    painter.setBrush(Qt::white);
    painter.drawPath(outline);

    // The triangle (38, 4), (38, 18), (52, 18) fills the inner side of that cut. The outline's pen
    // is still set, so its edges match the page's.
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    painter.setBrush(QColor(0xdd, 0xe1, 0xe6));
    painter.drawPath(corner);

    const QString label = QString::fromLatin1(look.label);
    if (label.isEmpty()) {
        painter.setPen(QPen(QColor(0xb4, 0xba, 0xc2), 2));
        // Four lines at y 28, 35, 42 and 49, in place of a label.
        for (int line = 0; line < 4; ++line)
            painter.drawLine(QPointF(18, 28 + line * 7), QPointF(46, 28 + line * 7));
        return;
    }
    // A band across the page in the family's colour, holding the short name.
    const QRectF band(4, 32, 48, 18);
    // The band spans x 4 to 52: it sticks out 8 units on the left of the page and ends flush with
    // its right edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourOf(look.family));
    painter.drawRoundedRect(band, 3, 3);
    QFont font = painter.font();
    font.setBold(true);
    // Longer labels get smaller letters to fit the band: "PDF" is set at 13 pixels, "HTML" at 11.
    // A size in pixels keeps the text in proportion to the picture whatever the screen's dots per
    // inch.
    font.setPixelSize(label.size() > 3 ? 11 : 13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter, label);
}

} // namespace

QPixmap paintFileTypePicture(const QString& name)
{
    QPixmap picture(TFileTypeImageList::PictureSize, TFileTypeImageList::PictureSize);
    // A new pixmap has undefined content, so it is cleared before painting; what lies outside the
    // shapes stays transparent.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (name.compare(QLatin1String("folder"), Qt::CaseInsensitive) == 0)
        paintFolder(painter);
    else
        paintPage(painter, lookOf(name.toLower()));
    return picture;
}

// Paints all pictures up front, so each instance bears that cost once. Pixmaps need a running GUI
// application, so no instance may be created before it.
TFileTypeImageList::TFileTypeImageList()
{
    for (const QString& name : fileTypePictureNames()) {
        const QPixmap picture = paintFileTypePicture(name);
        // Both hashes get the same keys, which is why contains() and count() can ask this one
        // alone. The keys are stored as given and must be in lower case to be found.
        m_pixmaps.insert(name, picture);
        m_icons.insert(name, QIcon(picture));
    }
}

bool TFileTypeImageList::contains(const QString& name) const
{
    return m_pixmaps.contains(name.toLower());
}

QPixmap TFileTypeImageList::pixmap(const QString& name) const
{
    return m_pixmaps.value(name.toLower());
}

QIcon TFileTypeImageList::icon(const QString& name) const
{
    return m_icons.value(name.toLower());
}
