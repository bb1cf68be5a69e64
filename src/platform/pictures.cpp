/*
 * Paints the program's pictures in code, from vector shapes, so no image files are loaded here.
 * paintProgramPicture looks a name up in a table of drawing functions, scales a painter so that
 * the grid fills the pixmap, and runs the function found. The drawing functions set pen and brush
 * through two helpers, one for filled shapes and one for bare lines, and later parts cover earlier
 * ones. A second table lists the names with the pixel sizes they are wanted in; a picture needs an
 * entry in both.
 */
#include "platform/pictures.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

// Every picture is drawn on a 32 by 32 grid with one palette: navy outlines, a blue body, a pale
// blue fill, and amber, red and green for the few accents. The record pictures sit on a soft tile
// so that they read as a family in the lists; the button pictures stand free on their bars.

namespace {

const QColor Ink(0x1e, 0x3a, 0x5f);
const QColor Primary(0x2f, 0x7d, 0xe1);
const QColor Light(0xdc, 0xeb, 0xfc);
const QColor Tile(0xea, 0xf2, 0xfd);
const QColor Accent(0xf4, 0xa6, 0x2a);
const QColor Danger(0xe0, 0x52, 0x4f);
const QColor Success(0x2e, 0xa6, 0x6b);
const QColor White(Qt::white);

QPen line(const QColor& color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Sets pen and brush for the draw calls that follow, until the next shape() or stroke().
void shape(QPainter& p, const QColor& fill, qreal outline = 1.6)
{
    p.setBrush(fill);
    // An outline of 0 must switch the pen off altogether: in Qt a pen of width 0 still draws, as a
    // line one pixel wide at any scale.
    p.setPen(outline > 0 ? line(Ink, outline) : QPen(Qt::NoPen));
}

// Clears the brush as well, since an ellipse or a path drawn next would otherwise be filled with
// the colour of the last shape().
void stroke(QPainter& p, const QColor& color, qreal width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(line(color, width));
}

void tile(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Tile);
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 7, 7);
}

void globe(QPainter& p)
{
    tile(p);
    const QRectF ball(5, 5, 22, 22);
    shape(p, Primary, 0);
    p.drawEllipse(ball);
    QPainterPath clip;
    clip.addEllipse(ball);
    p.save();
    // The grid lines run to the edge of the ball's bounding square, and the upper and lower ones
    // would stick out over the tile without the clip.
    p.setClipPath(clip);
    stroke(p, White, 1.1);
    p.drawEllipse(QRectF(11.2, 5, 9.6, 22));
    p.drawLine(QPointF(16, 5), QPointF(16, 27));
    p.drawLine(QPointF(5, 16), QPointF(27, 16));
    p.drawLine(QPointF(5, 10.8), QPointF(27, 10.8));
    p.drawLine(QPointF(5, 21.2), QPointF(27, 21.2));
    // Drops the clip before the outline is drawn; half of that line's width lies outside the ball
    // and would be cut off.
    p.restore();
    stroke(p, Ink, 1.4);
    p.drawEllipse(ball);
}

void card(QPainter& p)
{
    tile(p);
    shape(p, Primary, 1.4);
    p.drawRoundedRect(QRectF(4, 8, 24, 16.5), 2.5, 2.5);
    shape(p, Ink, 0);
    // The stripe runs from 4.7 to 27.3, which is 0.7 inside the card on either side: half the 1.4
    // outline, so it meets the line's inner edge.
    p.drawRect(QRectF(4.7, 11.2, 22.6, 3));
    shape(p, Accent, 0.8);
    p.drawRoundedRect(QRectF(7, 16.5, 5, 4), 1, 1);
    stroke(p, White, 1.3);
    p.drawLine(QPointF(15, 21.3), QPointF(19, 21.3));
    p.drawLine(QPointF(21, 21.3), QPointF(25, 21.3));
}

void bank(QPainter& p)
{
    tile(p);
    shape(p, Primary, 1.4);
    p.drawPolygon(QPolygonF({QPointF(16, 4), QPointF(27.5, 10.5), QPointF(4.5, 10.5)}));
    shape(p, Accent, 0);
    p.drawEllipse(QPointF(16, 8), 1.4, 1.4);
    shape(p, Light, 1.1);
    // The columns are 2.4 wide and mirror each other about x = 16: the outer two span 7 to 9.4 and
    // 22.6 to 25.
    for (qreal x : {7.0, 12.1, 17.5, 22.6})
        p.drawRect(QRectF(x, 12.5, 2.4, 10));
    shape(p, Primary, 1.2);
    p.drawRect(QRectF(5, 22.5, 22, 2.5));
    shape(p, Ink, 0);
    p.drawRoundedRect(QRectF(3.5, 25.5, 25, 2.6), 0.8, 0.8);
}

void monitor(QPainter& p)
{
    tile(p);
    shape(p, Primary, 0);
    // The stand comes first, so that the screen, which reaches down to 22, hides its top edge at
    // 21 and the foot hides its lower end.
    p.drawPolygon(QPolygonF({QPointF(13.5, 21), QPointF(18.5, 21), QPointF(19.5, 25.5), QPointF(12.5, 25.5)}));
    shape(p, Ink, 0);
    p.drawRoundedRect(QRectF(3.5, 5.5, 25, 16.5), 2, 2);
    p.drawRoundedRect(QRectF(9, 25, 14, 2.4), 1, 1);
    shape(p, Light, 0);
    // Lies 2 units inside the dark case on all four sides, which leaves the frame of the screen.
    p.drawRoundedRect(QRectF(5.5, 7.5, 21, 12.5), 1, 1);
    stroke(p, Primary, 1.4);
    p.drawPolyline(QPolygonF({QPointF(8.5, 10.5), QPointF(10.8, 12.8), QPointF(8.5, 15.1)}));
    p.drawLine(QPointF(12.5, 15.5), QPointF(16, 15.5));
}

void key(QPainter& p)
{
    stroke(p, Ink, 3);
    p.drawLine(QPointF(16, 16), QPointF(28, 16));
    stroke(p, Ink, 2.4);
    p.drawLine(QPointF(24, 16), QPointF(24, 20.5));
    p.drawLine(QPointF(27.6, 16), QPointF(27.6, 19.5));
    // Drawn after the shaft to cover its start: the ring reaches x = 17, the shaft begins at 16.
    shape(p, Accent, 2);
    p.drawEllipse(QPointF(10.5, 16), 6.5, 6.5);
    shape(p, White, 1.4);
    p.drawEllipse(QPointF(8.8, 16), 1.9, 1.9);
}

void gear(QPainter& p)
{
    QPainterPath body;
    body.addEllipse(QPointF(16, 16), 9.5, 9.5);
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        // The tooth is laid out above the origin, from 7 to 13.5 units away. Its lower part lies
        // inside the body's radius of 9.5, so the union has no gap, and 4 units stand out.
        tooth.addRoundedRect(QRectF(-2.6, -13.5, 5.2, 6.5), 1.2, 1.2);
        QTransform turn;
        // The calls apply to the tooth in reverse order: it is first turned about the origin by a
        // multiple of 45 degrees, then moved to the centre of the grid.
        turn.translate(16, 16);
        turn.rotate(i * 45.0);
        // Joined into one path, so that the outline follows the whole rim and does not cross the
        // body at each tooth.
        body = body.united(turn.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(16, 16), 4, 4);
    shape(p, Primary, 1.5);
    // The hole is cut from the path, not painted over, so whatever lies behind the picture shows
    // through.
    p.drawPath(body.subtracted(hole));
}

void pencil(QPainter& p)
{
    p.save();
    p.translate(16, 16);
    // The pencil is laid out upright about the origin, its point down. The turn is clockwise and
    // brings the point from (0, 12.5) to about (7.2, 24.8), the lower left.
    p.rotate(45);
    shape(p, Accent, 1.5);
    p.drawRect(QRectF(-3.2, -10, 6.4, 15));
    shape(p, Danger, 1.5);
    p.drawRoundedRect(QRectF(-3.2, -14, 6.4, 4), 1.2, 1.2);
    shape(p, Light, 1.5);
    p.drawPolygon(QPolygonF({QPointF(-3.2, 5), QPointF(3.2, 5), QPointF(0, 12.5)}));
    shape(p, Ink, 0);
    p.drawPolygon(QPolygonF({QPointF(-1.1, 10), QPointF(1.1, 10), QPointF(0, 12.7)}));
    p.restore();
}

void shieldWithKey(QPainter& p)
{
    QPainterPath shield;
    shield.moveTo(16, 3);
    shield.lineTo(27, 7);
    shield.lineTo(27, 15);
    // The two curves meet in the point at the bottom and mirror each other about x = 16, as 22.5
    // and 9.5 do. A change to one side needs its match on the other.
    shield.cubicTo(27, 22, 22.5, 26.8, 16, 29.5);
    shield.cubicTo(9.5, 26.8, 5, 22, 5, 15);
    shield.lineTo(5, 7);
    shield.closeSubpath();
    shape(p, Primary, 1.8);
    p.drawPath(shield);
    stroke(p, White, 2);
    p.drawEllipse(QPointF(12.3, 15), 3, 3);
    p.drawLine(QPointF(15.3, 15), QPointF(22, 15));
    p.drawLine(QPointF(19.5, 15), QPointF(19.5, 18.2));
    p.drawLine(QPointF(22, 15), QPointF(22, 17.5));
}

void plus(QPainter& p)
{
    shape(p, Success, 0);
    p.drawEllipse(QPointF(16, 16), 12.5, 12.5);
    stroke(p, White, 3);
    p.drawLine(QPointF(16, 10), QPointF(16, 22));
    p.drawLine(QPointF(10, 16), QPointF(22, 16));
}

void bin(QPainter& p)
{
    stroke(p, Ink, 1.8);
    p.drawRoundedRect(QRectF(12.5, 4.5, 7, 3.5), 1, 1);
    stroke(p, Ink, 2.4);
    // The lid's line is 2.4 wide and covers y from 7.3 to 9.7, and with it the handle's lower edge
    // at 8.
    p.drawLine(QPointF(6.5, 8.5), QPointF(25.5, 8.5));
    shape(p, Danger, 1.8);
    // Narrows from 15 units at the top to 11.6 at the bottom.
    p.drawPolygon(QPolygonF({QPointF(8.5, 11), QPointF(23.5, 11), QPointF(21.8, 27.5), QPointF(10.2, 27.5)}));
    stroke(p, White, 1.5);
    for (qreal x : {13.2, 16.0, 18.8})
        p.drawLine(QPointF(x, 14.5), QPointF(x, 24));
}

// The common ground of the help and about pictures. It leaves its blue brush set, so the caller
// must choose its own colours next.
void disc(QPainter& p)
{
    shape(p, Primary, 0);
    p.drawEllipse(QPointF(16, 16), 12.5, 12.5);
}

void question(QPainter& p)
{
    disc(p);
    QPainterPath hook;
    hook.moveTo(12, 12.6);
    hook.cubicTo(12, 8.2, 20, 8.2, 20, 12.6);
    hook.cubicTo(20, 15.6, 16, 15.4, 16, 18.6);
    // Set through stroke() because drawPath() would fill the open hook with the brush in use.
    stroke(p, White, 2.7);
    p.drawPath(hook);
    shape(p, White, 0);
    // The dot starts at y = 21.1, while the hook's round end reaches 19.95, which leaves a gap of
    // a little over one unit.
    p.drawEllipse(QPointF(16, 22.8), 1.7, 1.7);
}

void info(QPainter& p)
{
    disc(p);
    shape(p, White, 0);
    p.drawEllipse(QPointF(16, 9.8), 1.8, 1.8);
    stroke(p, White, 3.2);
    p.drawLine(QPointF(16, 14.5), QPointF(16, 23));
}

void floppy(QPainter& p)
{
    QPainterPath body;
    body.moveTo(7, 5);
    body.lineTo(22.5, 5);
    // This corner is cut at a slant; the other three are rounded by the quadTo() calls, each with
    // the square's corner as its control point.
    body.lineTo(27, 9.5);
    body.lineTo(27, 25);
    body.quadTo(27, 27, 25, 27);
    body.lineTo(7, 27);
    body.quadTo(5, 27, 5, 25);
    body.lineTo(5, 7);
    body.quadTo(5, 5, 7, 5);
    shape(p, Primary, 1.8);
    p.drawPath(body);
    shape(p, Light, 1.2);
    p.drawRect(QRectF(10, 5, 11, 7));
    shape(p, Ink, 0);
    p.drawRect(QRectF(16.8, 6.5, 2.2, 4));
    shape(p, White, 1.2);
    // Ends at y = 27 on the body's lower edge, as the shutter above starts on its upper edge at 5.
    p.drawRoundedRect(QRectF(9, 16.5, 14, 10.5), 1, 1);
    stroke(p, Primary, 1.2);
    p.drawLine(QPointF(11.5, 20), QPointF(20.5, 20));
    p.drawLine(QPointF(11.5, 23.2), QPointF(20.5, 23.2));
}

void door(QPainter& p)
{
    shape(p, Light, 2);
    p.drawRoundedRect(QRectF(5, 4, 13, 24), 1.2, 1.2);
    shape(p, Ink, 0);
    p.drawEllipse(QPointF(14.6, 21.5), 1.3, 1.3);
    stroke(p, Danger, 2.8);
    // Starts inside the door, whose right edge is at 18, and ends outside it, so the arrow has to
    // be drawn after the panel.
    p.drawLine(QPointF(12, 16), QPointF(27.5, 16));
    p.drawPolyline(QPolygonF({QPointF(23, 11.5), QPointF(27.5, 16), QPointF(23, 20.5)}));
}

// Shared by the export and import pictures, which differ only in the arrow drawn over it. The top
// is left open for the arrow's shaft.
void tray(QPainter& p)
{
    stroke(p, Ink, 2.4);
    p.drawPolyline(QPolygonF({QPointF(6, 18), QPointF(6, 26.5), QPointF(26, 26.5), QPointF(26, 18)}));
}

void arrowOut(QPainter& p)
{
    tray(p);
    stroke(p, Primary, 2.8);
    p.drawLine(QPointF(16, 21.5), QPointF(16, 4.5));
    // The head's middle point is the end of the shaft; both must move together, here and in
    // arrowIn.
    p.drawPolyline(QPolygonF({QPointF(10.5, 10), QPointF(16, 4.5), QPointF(21.5, 10)}));
}

void arrowIn(QPainter& p)
{
    tray(p);
    stroke(p, Primary, 2.8);
    p.drawLine(QPointF(16, 4.5), QPointF(16, 21));
    p.drawPolyline(QPolygonF({QPointF(10.5, 15.5), QPointF(16, 21), QPointF(21.5, 15.5)}));
}

void shareGlyph(QPainter& p)
{
    stroke(p, Ink, 2);
    p.drawLine(QPointF(9, 16), QPointF(23, 8));
    p.drawLine(QPointF(9, 16), QPointF(23, 24));
    // The circles come after the lines and cover their ends.
    shape(p, Primary, 1.5);
    for (const QPointF& centre : {QPointF(23, 8), QPointF(9, 16), QPointF(23, 24)})
        p.drawEllipse(centre, 3.8, 3.8);
}

void bars(QPainter& p)
{
    stroke(p, Ink, 2.8);
    for (qreal y : {9.5, 16.0, 22.5})
        p.drawLine(QPointF(7, y), QPointF(25, y));
}

void sheets(QPainter& p)
{
    shape(p, Light, 1.6);
    p.drawRoundedRect(QRectF(5, 4, 15, 19), 2, 2);
    // The front sheet is opaque and hides the corner of the one behind it, so the order of the two
    // matters.
    shape(p, White, 1.6);
    p.drawRoundedRect(QRectF(12, 9.5, 15, 19), 2, 2);
    stroke(p, Primary, 1.4);
    p.drawLine(QPointF(15.5, 15), QPointF(23.5, 15));
    p.drawLine(QPointF(15.5, 19), QPointF(23.5, 19));
    p.drawLine(QPointF(15.5, 23), QPointF(21, 23));
}

// A die showing five: the generator's button, for a password drawn at random.
void die(QPainter& p)
{
    p.save();
    p.translate(16, 16);
    p.rotate(-12);
    shape(p, Primary, 1.6);
    p.drawRoundedRect(QRectF(-11, -11, 22, 22), 4.5, 4.5);
    shape(p, White, 0);
    for (const QPointF& pip :
         {QPointF(-5.5, -5.5), QPointF(5.5, -5.5), QPointF(0, 0), QPointF(-5.5, 5.5), QPointF(5.5, 5.5)})
        p.drawEllipse(pip, 2.1, 2.1);
    // Ends the turn of 12 degrees anticlockwise and the shift of the origin; the star below is
    // given in plain grid units again.
    p.restore();
    shape(p, Accent, 0);
    // A star with four points about (27, 6): the tips are 4.5 units away, the inner corners 1.3 to
    // each side.
    p.drawPolygon(QPolygonF({QPointF(27, 1.5), QPointF(28.3, 4.7), QPointF(31.5, 6), QPointF(28.3, 7.3),
                             QPointF(27, 10.5), QPointF(25.7, 7.3), QPointF(22.5, 6), QPointF(25.7, 4.7)}));
}

// The marks of a card list item: a red disc with an exclamation mark for an expired card, an amber
// clock for one that ends soon.
void expiredMark(QPainter& p)
{
    shape(p, Danger, 1.4);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    stroke(p, White, 3.6);
    // With its round cap the bar ends at y = 19.8 and the dot begins at 21.1, so the two stay
    // apart.
    p.drawLine(QPointF(16, 8.5), QPointF(16, 18));
    shape(p, White, 0);
    p.drawEllipse(QPointF(16, 23.2), 2.1, 2.1);
}

void expiresSoonMark(QPainter& p)
{
    shape(p, Accent, 1.4);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    stroke(p, White, 3);
    // Both hands are one line that bends at the centre of the disc, so they join without a seam.
    p.drawPolyline(QPolygonF({QPointF(16, 8), QPointF(16, 16), QPointF(21.5, 19.5)}));
}

// The mark of a web account with a one-time code: a blue disc holding three digits' dots under a bar.
void oneTimeCodeMark(QPainter& p)
{
    shape(p, Primary, 1.4);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    shape(p, White, 0);
    // The centres are 6.5 apart and the dots 4.8 across, which leaves 1.7 units between them.
    for (const qreal x : {9.5, 16.0, 22.5})
        p.drawEllipse(QPointF(x, 18.5), 2.4, 2.4);
    stroke(p, White, 2.4);
    p.drawLine(QPointF(9, 11.5), QPointF(23, 11.5));
}

using Painter = std::function<void(QPainter&)>;

const QHash<QString, Painter>& painters()
{
    // The keys must be in lower case, because paintProgramPicture lowers the name it looks up; a
    // key such as "Web256" would never be found. The table is built once, on the first call.
    static const QHash<QString, Painter> byName = {
        {QStringLiteral("web256"), globe},
        {QStringLiteral("creditcard256"), card},
        {QStringLiteral("bankaccount256"), bank},
        {QStringLiteral("computer256"), monitor},
        {QStringLiteral("login"), key},
        {QStringLiteral("settings"), gear},
        {QStringLiteral("edit"), pencil},
        {QStringLiteral("masterpassword"), shieldWithKey},
        {QStringLiteral("add"), plus},
        {QStringLiteral("delete"), bin},
        {QStringLiteral("help"), question},
        {QStringLiteral("about"), info},
        {QStringLiteral("save"), floppy},
        {QStringLiteral("exit"), door},
        {QStringLiteral("export"), arrowOut},
        {QStringLiteral("import"), arrowIn},
        {QStringLiteral("share"), shareGlyph},
        {QStringLiteral("menu"), bars},
        {QStringLiteral("copy"), sheets},
        {QStringLiteral("generate"), die},
        {QStringLiteral("expired"), expiredMark},
        {QStringLiteral("expiressoon"), expiresSoonMark},
        {QStringLiteral("onetimecode"), oneTimeCodeMark},
    };
    return byName;
}

} // namespace

// The names as TImageList registers them, each with the side of its square pixmap in pixels.
// Letter case may differ from the painters' table, but a name with no painter there gives an empty
// picture.
const std::vector<std::pair<QString, int>>& programPictureNames()
{
    static const std::vector<std::pair<QString, int>> names = {
        {QStringLiteral("Web256"), 256},
        {QStringLiteral("creditcard256"), 256},
        {QStringLiteral("bankaccount256"), 256},
        {QStringLiteral("computer256"), 256},
        {QStringLiteral("Login"), 32},
        {QStringLiteral("settings"), 32},
        {QStringLiteral("edit"), 32},
        {QStringLiteral("masterpassword"), 32},
        {QStringLiteral("add"), 32},
        {QStringLiteral("Delete"), 32},
        {QStringLiteral("help"), 32},
        {QStringLiteral("about"), 32},
        {QStringLiteral("save"), 32},
        {QStringLiteral("Exit"), 32},
        {QStringLiteral("export"), 32},
        {QStringLiteral("Import"), 32},
        {QStringLiteral("share"), 32},
        {QStringLiteral("menu"), 32},
        {QStringLiteral("copy"), 32},
        {QStringLiteral("generate"), 32},
        {QStringLiteral("expired"), 32},
        {QStringLiteral("expiresSoon"), 32},
        {QStringLiteral("oneTimeCode"), 32},
    };
    return names;
}

QPixmap paintProgramPicture(const QString& name, int size)
{
    QPixmap picture(size, size);
    // A new pixmap starts with undefined content, and most pictures leave part of the square
    // unpainted.
    picture.fill(Qt::transparent);
    const auto found = painters().constFind(name.toLower());
    // An unknown name gives a transparent pixmap of the size asked for, not a null one.
    if (found == painters().constEnd())
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 32 unit grid to the pixmap: at 256 pixels the factor is 8, so an outline of 1.6
    // becomes 12.8 pixels wide. The antialiasing hint stays set for the drawing function, which
    // does not set its own.
    painter.scale(size / 32.0, size / 32.0);
    (*found)(painter);
    // The painter has to let go of the pixmap before it is returned, since its destructor would
    // run only after the return value is made.
    painter.end();
    return picture;
}
