// Draws every picture of the window image bundle (src/images) and writes it as PNG, or as an animated
// GIF for the busy indicator, into the folder given on the command line. The pictures are flat line art
// on one palette with one pen weight, so a new picture should be made from the glyphs and helpers below.
//
// Usage: panorell_draw_images <folder>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSaveFile>
#include <QVector>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

namespace Colour {
const QColor navy(0x1d, 0x27, 0x33); // the tool bar
const QColor navyLight(0x2c, 0x3a, 0x4a); // a selected toggle on the tool bar
const QColor ink(0x34, 0x49, 0x5e); // line art and text on light backgrounds
const QColor mist(0x93, 0xa1, 0xb0); // inactive line art
const QColor paper(0xdd, 0xe3, 0xe8); // placeholder tiles
const QColor rim(0xc9, 0xd1, 0xd8); // tile borders
const QColor white(0xff, 0xff, 0xff);
const QColor snow(0xe8, 0xee, 0xf3); // line art on dark backgrounds
const QColor accent(0x2d, 0x9c, 0xdb);
const QColor accentPale(0xb9, 0xe0, 0xf5);
const QColor sun(0xf5, 0xb0, 0x41);
const QColor danger(0xe0, 0x5a, 0x4f);
// The busy dialog's window colour: the GIF has one-bit transparency, so its soft edges are blended
// onto this colour.
const QColor dialog(0xef, 0xef, 0xef);
} // namespace Colour

// Every outline is drawn with this pen width in pixels, whatever the size of the picture.
constexpr qreal kStroke = 2.0;
// Where this family is not installed Qt picks another one, and the words in the pictures change
// shape and width.
const char *const kFontFamily = "DejaVu Sans";

// A transparent picture of the given size, painted by paint with smooth edges.
QImage drawn(int width, int height, const std::function<void(QPainter &)> &paint)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds whatever was in memory, so it must be cleared first; what paint leaves
    // untouched then stays transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    paint(p);
    p.end();
    return image;
}

QFont font(int pixelSize, bool bold)
{
    QFont f(kFontFamily);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void text(QPainter &p, const QRectF &box, const QString &words, int pixelSize, bool bold, const QColor &colour,
    Qt::Alignment align = Qt::AlignCenter)
{
    p.save();
    p.setFont(font(pixelSize, bold));
    p.setPen(colour);
    p.drawText(box, int(align), words);
    p.restore();
}

void roundedFill(QPainter &p, const QRectF &box, qreal radius, const QColor &colour)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(box, radius, radius);
    p.restore();
}

// Glyphs are drawn on a 24-unit grid with the pen already set; filled parts take the pen's colour.
using Glyph = std::function<void(QPainter &)>;

// The brush stays set until the painter is restored, so every polygon or rectangle a glyph draws
// after this call is filled too. filled() confines the effect to its own shapes.
void solid(QPainter &p)
{
    p.setBrush(p.pen().color());
}

// Shapes filled in the pen's colour, without an outline.
void filled(QPainter &p, const std::function<void()> &paint)
{
    p.save();
    // The colour must be taken before the pen is dropped: setPen(Qt::NoPen) puts a new pen in
    // place, and the shapes would come out black.
    solid(p);
    p.setPen(Qt::NoPen);
    paint();
    p.restore();
}

void dots(QPainter &p, const QVector<QPointF> &centres, qreal radius)
{
    filled(p, [&] {
        for (const QPointF &centre : centres)
            p.drawEllipse(centre, radius, radius);
    });
}

// Maps the 24-unit grid onto box and divides the pen by the same scale, so outlines keep kStroke
// pixels. For a 22 pixel box the scale is about 0.917 and the pen about 2.18 units, which is 2
// pixels again. Only the width of box sets the scale, so box should be square. Whatever draw does
// to the painter's state is undone at the end.
void glyph(QPainter &p, const Glyph &draw, const QRectF &box, const QColor &colour)
{
    p.save();
    const qreal scale = box.width() / 24.0;
    p.translate(box.topLeft());
    p.scale(scale, scale);
    p.setPen(QPen(colour, kStroke / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    p.restore();
}

// A side of 22 in a 30 by 30 picture starts at (4, 4).
QRectF centred(const QSizeF &outer, qreal side)
{
    return QRectF((outer.width() - side) / 2, (outer.height() - side) / 2, side, side);
}

QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

namespace Glyphs {

// As in all the glyphs, y grows downwards: the ridge is at 3.5 and the ground line at 20.5. The
// door is open at the bottom because the wall line already runs there.
void home(QPainter &p)
{
    p.drawPolyline(polygon({{3, 11.5}, {12, 3.5}, {21, 11.5}}));
    p.drawPolyline(polygon({{5.5, 9.5}, {5.5, 20.5}, {18.5, 20.5}, {18.5, 9.5}}));
    p.drawPolyline(polygon({{10, 20.5}, {10, 15}, {14, 15}, {14, 20.5}}));
}

void picture(QPainter &p)
{
    p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
    p.drawPolyline(polygon({{3.5, 17}, {9, 11.5}, {13, 15.5}, {15.5, 13}, {20.5, 17.5}}));
    dots(p, {{16, 9.5}}, 1.8);
}

void playlist(QPainter &p)
{
    p.drawLine(QPointF(3, 6), QPointF(16, 6));
    p.drawLine(QPointF(3, 11), QPointF(16, 11));
    p.drawLine(QPointF(3, 16), QPointF(10, 16));
    solid(p);
    p.drawPolygon(polygon({{14, 14}, {14, 21}, {20.5, 17.5}}));
}

void map(QPainter &p)
{
    p.drawPolygon(polygon({{3, 6}, {9, 3.5}, {15, 6}, {21, 3.5}, {21, 18}, {15, 20.5}, {9, 18}, {3, 20.5}}));
    p.drawLine(QPointF(9, 3.5), QPointF(9, 18));
    p.drawLine(QPointF(15, 6), QPointF(15, 20.5));
}

void calendar(QPainter &p)
{
    p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
    p.drawLine(QPointF(3, 10), QPointF(21, 10));
    p.drawLine(QPointF(8, 3), QPointF(8, 7));
    p.drawLine(QPointF(16, 3), QPointF(16, 7));
    dots(p, {{8, 14}, {12, 14}, {16, 14}, {8, 17.5}, {12, 17.5}, {16, 17.5}}, 1.1);
}

void gear(QPainter &p)
{
    const QPointF centre(12, 12);
    p.drawEllipse(centre, 6.2, 6.2);
    p.drawEllipse(centre, 2.6, 2.6);
    filled(p, [&] {
        // The teeth are drawn around the origin, so one rectangle turned eight times by 45 degrees
        // closes the circle. Each reaches from 10.2 down to 5.8 units from the centre, inside the
        // ring of radius 6.2, so no gap shows. filled() restores the shifted and turned painter.
        p.translate(centre);
        for (int tooth = 0; tooth < 8; ++tooth) {
            p.drawRoundedRect(QRectF(-1.9, -10.2, 3.8, 4.4), 0.8, 0.8);
            p.rotate(45.0);
        }
    });
}

void help(QPainter &p)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    QPainterPath mark;
    mark.moveTo(9.3, 9.6);
    // A curve does not reach its control points: with both at 6.2 the arch tops out at 7.05.
    mark.cubicTo(9.3, 6.2, 14.7, 6.2, 14.7, 9.6);
    mark.cubicTo(14.7, 11.6, 12, 11.8, 12, 14.2);
    p.drawPath(mark);
    dots(p, {{12, 17.2}}, 1.3);
}

void feedback(QPainter &p)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
    QPainterPath tail;
    tail.addPolygon(polygon({{7, 16}, {6.5, 21}, {12.5, 16}}));
    tail.closeSubpath();
    // The tail starts at 16, one unit inside the bubble's lower edge at 17, so the two unite into
    // one outline. Drawn separately, the bubble's edge would cut across the root of the tail.
    p.drawPath(bubble.united(tail).simplified());
    dots(p, {{8, 10.5}, {12, 10.5}, {16, 10.5}}, 1.2);
}

// Ten corners at steps of 36 degrees, even ones on the outer radius and odd ones on the inner. The
// start at -90 degrees puts corner 0 straight above the centre.
QPolygonF starShape(const QPointF &centre, qreal outer, qreal inner)
{
    QPolygonF star;
    for (int corner = 0; corner < 10; ++corner) {
        const qreal radius = corner % 2 ? inner : outer;
        const qreal angle = qDegreesToRadians(-90.0 + 36.0 * corner);
        star << centre + QPointF(radius * qCos(angle), radius * qSin(angle));
    }
    return star;
}

void star(QPainter &p)
{
    solid(p);
    // The centre sits below 12 because a five-pointed star reaches less far down than up: the top
    // is at 2.8 and the two feet at about 20.9, so the shape as a whole is centred near 12.
    p.drawPolygon(starShape(QPointF(12, 12.8), 10, 4.3));
}

void monitor(QPainter &p)
{
    p.drawRoundedRect(QRectF(2.5, 4, 19, 13), 1.5, 1.5);
    p.drawLine(QPointF(12, 17), QPointF(12, 20.5));
    p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
}

void screensaver(QPainter &p)
{
    monitor(p);
    QPainterPath moon;
    moon.addEllipse(QPointF(11, 10.5), 3.6, 3.6);
    QPainterPath bite;
    bite.addEllipse(QPointF(12.9, 9.2), 3.0, 3.0);
    filled(p, [&] {
        // Taking the second, shifted circle out of the first leaves a crescent that opens towards
        // the small star.
        p.drawPath(moon.subtracted(bite));
        p.drawPolygon(starShape(QPointF(16.5, 7.6), 1.9, 0.8));
    });
}

void wallpaper(QPainter &p)
{
    monitor(p);
    p.drawPolyline(polygon({{5, 14.5}, {9, 10.5}, {12, 13.5}, {14, 11.5}, {19, 14.5}}));
}

void pencil(QPainter &p)
{
    p.drawPolygon(polygon({{15.5, 4}, {20, 8.5}, {9, 19.5}, {4, 20}, {4.5, 15}}));
    // Both ends lie on the pencil's long edges, where x + y is 19.5 on one side and 28.5 on the
    // other; if the body moves, this line must move with it.
    p.drawLine(QPointF(13, 6.5), QPointF(17.5, 11));
}

void trash(QPainter &p)
{
    p.drawLine(QPointF(4, 7), QPointF(20, 7));
    p.drawPolyline(polygon({{9, 7}, {9, 4}, {15, 4}, {15, 7}}));
    p.drawPolyline(polygon({{6, 7}, {7, 20.5}, {17, 20.5}, {18, 7}}));
    p.drawLine(QPointF(10, 10.5), QPointF(10, 17));
    p.drawLine(QPointF(14, 10.5), QPointF(14, 17));
}

void addToPlaylist(QPainter &p)
{
    p.drawLine(QPointF(3, 6), QPointF(17, 6));
    p.drawLine(QPointF(3, 11), QPointF(17, 11));
    p.drawLine(QPointF(3, 16), QPointF(10, 16));
    p.drawLine(QPointF(17, 13), QPointF(17, 21));
    p.drawLine(QPointF(13, 17), QPointF(21, 17));
}

void checklist(QPainter &p)
{
    for (int row = 0; row < 3; ++row) {
        const qreal y = 6 + 6 * row;
        p.drawPolyline(polygon({{3, y}, {4.8, y + 1.8}, {8, y - 1.6}}));
        p.drawLine(QPointF(11, y), QPointF(21, y));
    }
}

void plus(QPainter &p)
{
    p.drawLine(QPointF(12, 4), QPointF(12, 20));
    p.drawLine(QPointF(4, 12), QPointF(20, 12));
}

void play(QPainter &p)
{
    solid(p);
    p.drawPolygon(polygon({{7, 4.5}, {7, 19.5}, {19.5, 12}}));
}

void stop(QPainter &p)
{
    solid(p);
    p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
}

void cross(QPainter &p)
{
    // In the 24 pixel icon that uses this glyph the scale is 1, so the outline ends 11.5 pixels
    // from the centre, half a pixel inside the picture.
    p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
    p.drawLine(QPointF(8, 8), QPointF(16, 16));
    p.drawLine(QPointF(16, 8), QPointF(8, 16));
}

} // namespace Glyphs

// The brand mark: a panorama of two hills under the sun, on an accent square.
void mark(QPainter &p, const QRectF &box)
{
    // Measures are fractions of the box's width, so the mark keeps its proportions at any size.
    // The hills run past the square, down to 1.05 and out to -0.08 and 1.08 of the side, and the
    // clip trims them to its rounded corners. The front hill must be painted last, as it overlaps
    // the back one. Restoring drops the clip, which would otherwise cut what the caller paints
    // next.
    p.save();
    p.translate(box.topLeft());
    const qreal s = box.width();
    p.setPen(Qt::NoPen);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);
    p.setClipPath(square);
    p.fillPath(square, Colour::accent);
    p.setBrush(Colour::sun);
    p.drawEllipse(QPointF(s * 0.68, s * 0.34), s * 0.12, s * 0.12);
    p.setBrush(Colour::accentPale);
    p.drawPolygon(polygon({{s * 0.30, s * 1.05}, {s * 0.66, s * 0.50}, {s * 1.08, s * 1.05}}));
    p.setBrush(Colour::white);
    p.drawPolygon(polygon({{-s * 0.08, s * 1.05}, {s * 0.32, s * 0.42}, {s * 0.76, s * 1.05}}));
    p.restore();
}

// A tool-bar page toggle: on is a lit tile with a white glyph and an accent bar, off a grey glyph alone.
QImage toggle(const Glyph &g, const QString &caption, bool on)
{
    return drawn(65, 50, [&](QPainter &p) {
        // Glyph and caption have the same place in both states, so nothing jumps when the toggle
        // is switched. The glyph box is centred: 21.5 plus half of 22 is 32.5, half of 65.
        const QColor colour = on ? Colour::white : Colour::mist;
        if (on) {
            roundedFill(p, QRectF(2, 1, 61, 48), 6, Colour::navyLight);
            roundedFill(p, QRectF(14, 45, 37, 3), 1.5, Colour::accent);
        }
        glyph(p, g, QRectF(21.5, 5, 22, 22), colour);
        text(p, QRectF(0, 28, 65, 15), caption, 10, true, colour);
    });
}

QImage icon(const Glyph &g, int side, qreal glyphSide, const QColor &colour)
{
    return drawn(side, side, [&](QPainter &p) { glyph(p, g, centred(QSizeF(side, side), glyphSide), colour); });
}

// A filled button with an optional glyph before its words.
QImage button(int width, int height, const QRectF &face, qreal radius, const QColor &fill, const Glyph &g,
    const QString &words, int pixelSize)
{
    return drawn(width, height, [&](QPainter &p) {
        roundedFill(p, face, radius, fill);
        QRectF label = face;
        // An empty Glyph, as the sign-in dialog's button passes, tests false and leaves the words
        // centred on the whole face. With a glyph, a face 36 high that starts at 1 puts it at 13
        // with a side of 19.8, and the words are centred between 32.8 and the right edge.
        if (g) {
            const qreal side = face.height() * 0.55;
            glyph(p, g, QRectF(face.left() + 12, face.center().y() - side / 2, side, side), Colour::white);
            label.setLeft(face.left() + 12 + side);
        }
        text(p, label, words, pixelSize, true, Colour::white);
    });
}

QImage loginButton(bool signedIn)
{
    return drawn(120, 30, [&](QPainter &p) {
        const QRectF face(1, 2, 118, 26);
        if (signedIn) {
            p.setPen(QPen(Colour::snow, kStroke));
            p.setBrush(Qt::NoBrush);
            // The pen runs along the middle of the outline, so the rectangle is pulled in by half
            // its width, 1 pixel. With radius 12 the outer edge then has the same bounds and the
            // same radius of 13 as the filled button.
            p.drawRoundedRect(face.adjusted(1, 1, -1, -1), 12, 12);
        } else {
            roundedFill(p, face, 13, Colour::accent);
        }
        text(p, face, signedIn ? QStringLiteral("Logout") : QStringLiteral("Login"), 13, true, Colour::white);
    });
}

QImage logo()
{
    return drawn(170, 35, [&](QPainter &p) {
        mark(p, QRectF(2, 2.5, 30, 30));
        text(p, QRectF(40, 0, 130, 35), QStringLiteral("Panorell"), 21, true, Colour::white,
            Qt::AlignLeft | Qt::AlignVCenter);
    });
}

QImage loginLogo()
{
    return drawn(240, 118, [&](QPainter &p) {
        mark(p, QRectF(92, 4, 56, 56));
        text(p, QRectF(0, 62, 240, 32), QStringLiteral("Panorell"), 26, true, Colour::ink);
        text(p, QRectF(0, 94, 240, 20), QStringLiteral("Wallpaper & Screensaver"), 12, false, Colour::mist);
    });
}

QImage appIcon(int side)
{
    return drawn(side, side, [&](QPainter &p) {
        // At 128 the mark gets a margin of 8 and is 112 wide; at 16 it fills the picture.
        const qreal inset = side >= 64 ? side / 16.0 : 0;
        mark(p, QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    });
}

QImage toolbarBackground()
{
    return drawn(32, 80, [](QPainter &p) {
        // Colours change only from top to bottom, so the picture can be repeated sideways without
        // a seam.
        QLinearGradient shade(0, 0, 0, 80);
        shade.setColorAt(0, Colour::navyLight);
        shade.setColorAt(1, Colour::navy);
        p.fillRect(QRect(0, 0, 32, 80), shade);
        p.fillRect(QRect(0, 78, 32, 2), Colour::accent);
    });
}

QImage playlistsTitle()
{
    return drawn(353, 28, [&](QPainter &p) {
        roundedFill(p, QRectF(0, 6, 4, 16), 2, Colour::accent);
        text(p, QRectF(12, 0, 341, 28), QStringLiteral("Playlists"), 15, true, Colour::ink,
            Qt::AlignLeft | Qt::AlignVCenter);
    });
}

// The two command tiles at the head of the playlist strip.
QImage stripTile(const Glyph &g, const QString &caption)
{
    return drawn(98, 98, [&](QPainter &p) {
        p.setPen(QPen(Colour::rim, kStroke));
        p.setBrush(Colour::white);
        p.drawRoundedRect(QRectF(9, 9, 80, 80), 8, 8);
        glyph(p, g, QRectF(33, 22, 32, 32), Colour::ink);
        text(p, QRectF(9, 58, 80, 20), caption, 12, true, Colour::ink);
    });
}

// A playlist tile without a lead image. The tile shows it in a 118x118 label with a 10 pixel margin and
// masks the label with the picture, so the picture fills the label and keeps the margin transparent: the
// mask then falls exactly on the part that is drawn. The name band covers the lower third.
QImage emptyPlaylistTile()
{
    return drawn(118, 118, [&](QPainter &p) {
        roundedFill(p, QRectF(10, 10, 98, 98), 6, Colour::paper);
        // Sits above the middle of the tile: it ends at 64, and the name band begins at about 75.
        glyph(p, Glyphs::picture, QRectF(39, 24, 40, 40), Colour::mist);
    });
}

QImage emptyPlaylistPlaceholder()
{
    return drawn(256, 144, [&](QPainter &p) {
        p.setPen(QPen(Colour::mist, kStroke, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRoundedRect(QRectF(5, 5, 246, 134), 8, 8);
        glyph(p, Glyphs::picture, QRectF(108, 20, 40, 40), Colour::mist);
        text(p, QRectF(0, 68, 256, 22), QStringLiteral("This playlist is empty"), 14, true, Colour::ink);
        text(p, QRectF(0, 92, 256, 20), QStringLiteral("Drag photos here to add them"), 12, false, Colour::mist);
    });
}

QImage arrow(bool left)
{
    return drawn(20, 40, [&](QPainter &p) {
        p.setPen(QPen(Colour::snow, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPolygonF chevron = polygon({{13, 12}, {6, 20}, {13, 28}});
        // Mirrors across the 20 pixel width, x becoming 20 - x: the tip moves from 6 to 14 and the
        // ends from 13 to 7.
        if (!left)
            chevron = QTransform(-1, 0, 0, 1, 20, 0).map(chevron);
        p.drawPolyline(chevron);
    });
}

// The busy indicator: a ring of dots with a bright head that runs clockwise.
QVector<QImage> spinnerFrames()
{
    constexpr int dots = 12;
    QVector<QImage> frames;
    for (int frame = 0; frame < dots; ++frame) {
        frames << drawn(32, 32, [frame](QPainter &p) {
            p.setPen(Qt::NoPen);
            for (int dot = 0; dot < dots; ++dot) {
                // How many steps ago the head was at this dot; adding dots keeps the value from
                // going negative. In frame 0, dot 0 has 0 and full opacity, dot 11 has 1 and 0.86,
                // and dot 1 has 11 and the floor of 0.2, which holds from six behind.
                const int behind = (frame - dot + dots) % dots;
                QColor colour = Colour::accent;
                colour.setAlphaF(qMax(0.2, 1.0 - behind * 0.14));
                p.setBrush(colour);
                // Dot 0 is at the top, and larger angles run clockwise because y grows downwards.
                // The ring reaches 11.5 + 2.4 = 13.9 pixels from the centre and so fits the 16.
                const qreal angle = qDegreesToRadians(-90.0 + 360.0 * dot / dots);
                p.drawEllipse(QPointF(16 + 11.5 * qCos(angle), 16 + 11.5 * qSin(angle)), 2.4, 2.4);
            }
        });
    }
    return frames;
}

// GIF writing. Every pixel of the spinner is the accent colour at some opacity, so the palette is the
// line from the dialog colour to the accent colour in 255 steps, and index 0 is transparent.
class GifWriter
{
public:
    // There must be at least one frame, and all must have the size of the first, which is written
    // for each of them. indices() turns a frame's opacity into palette positions and compress()
    // appends them as coded data; shade() fills the palette and must stay in step with indices().
    static QByteArray write(const QVector<QImage> &frames, int delayCentiseconds)
    {
        QByteArray out("GIF89a");
        const QSize size = frames.first().size();
        word(out, size.width());
        word(out, size.height());
        out.append(char(0xF7)); // global colour table of 256 entries, 8 bits a channel
        out.append(char(0)); // background index
        out.append(char(0)); // square pixels
        for (int index = 0; index < 256; ++index) {
            const QColor c = index == 0 ? Colour::dialog : shade(index);
            out.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
        }
        // The length is given because the bytes include zeros, at which an append without it would
        // stop.
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever
        for (const QImage &frame : frames) {
            out.append("\x21\xF9\x04", 3);
            // Each frame is a whole picture, so the one before must go first; otherwise it would
            // show through wherever the new frame is transparent.
            out.append(char(0x09)); // restore to background after the frame; index 0 is transparent
            word(out, delayCentiseconds);
            out.append(char(0)).append(char(0));
            out.append(char(0x2C));
            word(out, 0);
            word(out, 0);
            word(out, size.width());
            word(out, size.height());
            out.append(char(0)); // no local colour table, not interlaced
            out.append(char(8)); // minimum code size
            compress(out, indices(frame));
        }
        out.append(char(0x3B));
        return out;
    }

private:
    // Low byte first, as GIF stores numbers: 300 becomes 0x2C, 0x01. Values above 65535 lose their
    // upper bits.
    static void word(QByteArray &out, int value) { out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF)); }

    static QColor shade(int index)
    {
        // Index 1 gives 0, the pure dialog colour, and index 255 gives 1, the pure accent. Index
        // 128 is halfway, with a red of 142 between 239 and 45.
        const qreal a = (index - 1) / 254.0;
        auto mix = [a](int from, int to) { return qRound(from + (to - from) * a); };
        return QColor(mix(Colour::dialog.red(), Colour::accent.red()),
            mix(Colour::dialog.green(), Colour::accent.green()), mix(Colour::dialog.blue(), Colour::accent.blue()));
    }

    static QVector<uchar> indices(const QImage &frame)
    {
        const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
        QVector<uchar> result;
        result.reserve(argb.width() * argb.height());
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                const int alpha = qAlpha(line[x]);
                // The counterpart of shade(): an opacity of 255 gives index 255 and one of 51
                // gives 52, while anything below 8 becomes fully transparent. The pixel's own
                // colour is ignored, so this suits only pictures painted in the accent colour.
                result << uchar(alpha < 8 ? 0 : 1 + qRound(alpha * 254 / 255.0));
            }
        }
        return result;
    }

    // Variable-width LZW as GIF wants it: codes packed from the least significant bit, in sub-blocks
    // of at most 255 bytes, the table cleared when it reaches 4096 codes.
    static void compress(QByteArray &out, const QVector<uchar> &pixels)
    {
        // There must be at least one pixel, as the first one starts the first run. Codes 0 to 255
        // stand for single pixels, 256 clears the table, 257 ends the data, and runs get codes
        // from 258 up.
        const int minimumCodeSize = 8;
        const int clearCode = 1 << minimumCodeSize;
        const int endCode = clearCode + 1;
        QByteArray packed;
        quint32 bits = 0;
        int bitCount = 0;
        int codeSize = minimumCodeSize + 1;
        auto put = [&](int code) {
            // New bits go above those still waiting. A clear code of 256 in 9 bits emits 0x00 and
            // keeps a 1; a following 5 is placed above it, giving 11, so 0x0B goes out and 2 bits
            // wait. At most 7 waiting and 12 new bits are held, well inside 32.
            bits |= quint32(code) << bitCount;
            bitCount += codeSize;
            while (bitCount >= 8) {
                packed.append(char(bits & 0xFF));
                bits >>= 8;
                bitCount -= 8;
            }
        };
        QHash<quint32, int> table;
        int nextCode = endCode + 1;
        put(clearCode);
        int prefix = pixels.first();
        for (int i = 1; i < pixels.size(); ++i) {
            // A run is named by the code of all but its last pixel, then that pixel: at most 12
            // bits and 8, so keys cannot collide. Four pixels of 5 go out as 5, 258, 5, where 258
            // was entered for the pair 5, 5 after the first code.
            const quint32 key = (quint32(prefix) << 8) | pixels[i];
            const auto found = table.constFind(key);
            if (found != table.constEnd()) {
                prefix = found.value();
                continue;
            }
            put(prefix);
            table.insert(key, nextCode);
            // 4095 is the last code that fits 12 bits. The clear code must still go out at the old
            // size, before the counters start again. A 32 by 32 spinner frame enters at most 1023
            // runs, up to code 1280, and does not get here.
            if (nextCode == 4095) {
                put(clearCode);
                table.clear();
                nextCode = endCode + 1;
                codeSize = minimumCodeSize + 1;
            } else {
                // A reader enters each run one code later than this loop does. When 512 is entered
                // here, the reader has just reached 511 and turns to 10 bits, so the next code
                // must have 10; a step earlier or later would garble the rest.
                if (nextCode >= (1 << codeSize))
                    ++codeSize;
                ++nextCode;
            }
            prefix = pixels[i];
        }
        // The run in progress when the pixels end has not been written yet.
        put(prefix);
        put(endCode);
        if (bitCount > 0)
            packed.append(char(bits & 0xFF));
        for (int at = 0; at < packed.size(); at += 255) {
            // 600 packed bytes become blocks of 255, 255 and 90; the zero length after the loop
            // marks the end.
            const int length = qMin(255, int(packed.size()) - at);
            out.append(char(length));
            out.append(packed.constData() + at, length);
        }
        out.append(char(0));
    }
};

bool store(const QDir &folder, const QString &name, const QByteArray &bytes)
{
    // The target is replaced only by commit(), so a failed write leaves an earlier picture of that
    // name untouched.
    QSaveFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

bool storePng(const QDir &folder, const QString &name, const QImage &image)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    }
    return store(folder, name, bytes);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plug-in when it is made.
    // Offscreen lets the tool run without a display; a platform the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The folder is not created here. A wrong call ends with 2, a failed write with 1.
    if (!folder.exists()) {
        std::fprintf(stderr, "no folder %s\n", argv[1]);
        return 2;
    }

    using namespace Glyphs;
    const QList<QPair<QString, QImage>> pictures = {
        // tool bar
        {"top_nav_bg.png", toolbarBackground()},
        {"panorell_logo.png", logo()},
        {"toggle-home-on.png", toggle(home, "Home", true)},
        {"toggle-home-off.png", toggle(home, "Home", false)},
        {"toggle-gallery-on.png", toggle(picture, "Gallery", true)},
        {"toggle-gallery-off.png", toggle(picture, "Gallery", false)},
        {"toggle-playlist-on.png", toggle(playlist, "Playlist", true)},
        {"toggle-playlist-off.png", toggle(playlist, "Playlist", false)},
        {"toggle-map-on.png", toggle(map, "Maps", true)},
        {"toggle-map-off.png", toggle(map, "Maps", false)},
        {"btn_star.png", icon(star, 30, 22, Colour::sun)},
        {"btn_login.png", loginButton(false)},
        {"btn_logout.png", loginButton(true)},
        {"ic_calendar.png", icon(calendar, 30, 22, Colour::snow)},
        {"ic_settings.png", icon(gear, 30, 22, Colour::snow)},
        {"ic_help.png", icon(help, 30, 22, Colour::snow)},
        {"ic_feedback.png", icon(feedback, 30, 22, Colour::snow)},
        // playlist pane
        {"btn_playlist_slideshow.png",
            button(170, 40, QRectF(1, 2, 168, 36), 8, Colour::accent, play, "Play Slideshow", 14)},
        {"ic_playlist_screensaver.png", icon(screensaver, 50, 30, Colour::ink)},
        {"ic_playlist_edit.png", icon(pencil, 50, 30, Colour::ink)},
        {"ic_playlist_trash.png", icon(trash, 50, 30, Colour::ink)},
        {"empty-playlist.png", emptyPlaylistPlaceholder()},
        {"ic_thumb_make_wallpaper.png", icon(wallpaper, 30, 22, Colour::snow)},
        {"ic_thumb_add_playlist.png", icon(addToPlaylist, 30, 22, Colour::snow)},
        {"ic_thumb_delete.png", icon(trash, 30, 22, Colour::snow)},
        // playlist strip
        {"playlists_title.png", playlistsTitle()},
        {"playlist-selector.png", stripTile(checklist, "Active")},
        {"playlist-add.png", stripTile(plus, "New")},
        {"ic_empty_playlist.png", emptyPlaylistTile()},
        // slideshow window
        {"btn_playlist_start_slideshow.png",
            button(170, 32, QRectF(1, 1, 168, 30), 8, Colour::accent, play, "Start Slideshow", 13)},
        {"btn_playlist_stop_slideshow.png",
            button(170, 32, QRectF(1, 1, 168, 30), 8, Colour::danger, stop, "Stop Slideshow", 13)},
        {"ic_playlist_close.png", icon(cross, 24, 24, Colour::snow)},
        {"ic_playlist_arrow_left.png", arrow(true)},
        {"ic_playlist_arrow_right.png", arrow(false)},
        // sign-in dialog
        {"login_logo.png", loginLogo()},
        {"btn_login_dialog.png", button(85, 32, QRectF(1, 1, 83, 30), 6, Colour::accent, nullptr, "Login", 14)},
        // application
        {"icon_16.png", appIcon(16)},
        {"icon_128.png", appIcon(128)},
    };

    bool ok = true;
    // The call stands before && ok so that it runs even after a failure; the other way round, the
    // first failed file would keep all later ones from being written.
    for (const auto &picture : pictures)
        ok = storePng(folder, picture.first, picture.second) && ok;
    // Twelve frames of 8 hundredths of a second make one turn in 0.96 seconds.
    ok = store(folder, "progress.gif", GifWriter::write(spinnerFrames(), 8)) && ok;
    return ok ? 0 : 1;
}
