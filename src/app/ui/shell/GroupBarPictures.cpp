/*
 * Draws the menu pictures in code. Each key picks a tile colour and a glyph function from a static
 * table. picture paints a rounded gradient tile and strokes the glyph in white over it.
 * PictureEngine wraps this in a QIcon that draws its pixmap only when first asked. Glyphs are laid
 * out in fractions of the tile rectangle, so one function serves any size, and an unknown key
 * gives a grey tile with no glyph.
 */
#include "app/ui/shell/GroupBarPictures.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// One table entry: the tile's base colour and the function that strokes its glyph; a null glyph
// leaves the tile plain.
struct Style
{
    QColor tile;
    void (*glyph)(QPainter &, const QRectF &);
};

QPen glyphPen(const QRectF &r)
{
    // Stroke width grows with the tile: a 44-pixel icon has a 42-wide tile and a pen of about 2.9
    // pixels.
    return QPen(Qt::white, r.width() * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Draws `count` horizontal lines from `left` to `right`, both width fractions, starting at 30% of
// the height and spaced 15% apart. With four lines they fall at 0.3, 0.45, 0.6 and 0.75.
void lines(QPainter &p, const QRectF &r, int count, qreal left, qreal right)
{
    for (int i = 0; i < count; ++i) {
        const qreal y = r.top() + r.height() * (0.3 + 0.15 * i);
        p.drawLine(QPointF(r.left() + r.width() * left, y), QPointF(r.left() + r.width() * right, y));
    }
}

void forms(QPainter &p, const QRectF &r)
{
    // A page covering the middle half of the width and 70% of the height, with four lines inside
    // its margins.
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.15, r.width() * 0.5,
                             r.height() * 0.7), 3, 3);
    lines(p, r, 4, 0.34, 0.66);
}

void queries(QPainter &p, const QRectF &r)
{
    // A ring centred at 43% of each side, with a handle leaving its lower right toward 78%.
    const QPointF c(r.left() + r.width() * 0.43, r.top() + r.height() * 0.43);
    p.drawEllipse(c, r.width() * 0.2, r.width() * 0.2);
    p.drawLine(QPointF(c.x() + r.width() * 0.15, c.y() + r.height() * 0.15),
               QPointF(r.left() + r.width() * 0.78, r.top() + r.height() * 0.78));
}

void reports(QPainter &p, const QRectF &r)
{
    // A frame holding three bars that rise from 70% of the height, each 13% further right and 10%
    // taller than the one before.
    p.drawRect(QRectF(r.left() + r.width() * 0.22, r.top() + r.height() * 0.18, r.width() * 0.56, r.height() * 0.64));
    for (int i = 0; i < 3; ++i) {
        const qreal x = r.left() + r.width() * (0.34 + 0.13 * i);
        const qreal h = r.height() * (0.14 + 0.1 * i);
        p.drawLine(QPointF(x, r.top() + r.height() * 0.7), QPointF(x, r.top() + r.height() * 0.7 - h));
    }
}

// A head at 36% of the height and `cx` of the width, over a curve whose ends sit at 76%. `scale`
// sizes both, so 0.9 gives a head radius of 9% of the width.
void person(QPainter &p, const QRectF &r, qreal cx, qreal scale)
{
    const QPointF head(r.left() + r.width() * cx, r.top() + r.height() * 0.36);
    p.drawEllipse(head, r.width() * 0.1 * scale, r.width() * 0.1 * scale);
    QPainterPath body;
    const qreal w = r.width() * 0.2 * scale;
    body.moveTo(head.x() - w, r.top() + r.height() * 0.76);
    body.quadTo(head.x(), r.top() + r.height() * 0.38, head.x() + w, r.top() + r.height() * 0.76);
    p.drawPath(body);
}

void crm(QPainter &p, const QRectF &r)
{
    // Two figures side by side, mirrored about the middle.
    person(p, r, 0.36, 0.9);
    person(p, r, 0.64, 0.9);
}

void projects(QPainter &p, const QRectF &r)
{
    // Three bars 20% of the height apart, each starting and ending further right than the one
    // above.
    const qreal starts[] = {0.2, 0.35, 0.5};
    const qreal ends[] = {0.55, 0.7, 0.8};
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + r.height() * (0.3 + 0.2 * i);
        p.drawLine(QPointF(r.left() + r.width() * starts[i], y), QPointF(r.left() + r.width() * ends[i], y));
    }
}

void workflow(QPainter &p, const QRectF &r)
{
    // Three nodes in a triangle. The joining lines are offset by the node radius `d` so they start
    // at the circles, not at their centres.
    const QPointF a(r.left() + r.width() * 0.25, r.top() + r.height() * 0.3);
    const QPointF b(r.left() + r.width() * 0.75, r.top() + r.height() * 0.3);
    const QPointF c(r.left() + r.width() * 0.5, r.top() + r.height() * 0.72);
    const qreal d = r.width() * 0.08;
    for (const QPointF &pt : {a, b, c})
        p.drawEllipse(pt, d, d);
    p.drawLine(a + QPointF(d, 0), b - QPointF(d, 0));
    p.drawLine(b + QPointF(-d * 0.6, d), c + QPointF(d * 0.6, -d));
    p.drawLine(c + QPointF(-d * 0.6, -d), a + QPointF(d * 0.6, d));
}

void cubes(QPainter &p, const QRectF &r)
{
    // An outlined hexagon with three inner edges meeting at the centre, all derived from one
    // half-size `s` of 28% of the width.
    const qreal cx = r.center().x(), cy = r.center().y(), s = r.width() * 0.28;
    const QPointF top(cx, cy - s), left(cx - s * 0.9, cy - s * 0.45), right(cx + s * 0.9, cy - s * 0.45);
    const QPointF mid(cx, cy), bl(cx - s * 0.9, cy + s * 0.55), br(cx + s * 0.9, cy + s * 0.55), bottom(cx, cy + s);
    p.drawPolygon(QPolygonF({top, right, br, bottom, bl, left}));
    p.drawLine(left, mid);
    p.drawLine(right, mid);
    p.drawLine(mid, bottom);
}

void dashboards(QPainter &p, const QRectF &r)
{
    const QRectF arc(r.left() + r.width() * 0.2, r.top() + r.height() * 0.28, r.width() * 0.6, r.height() * 0.6);
    // Qt arc angles are in sixteenths of a degree, so 0 to 180*16 is the upper half circle. A
    // short needle leaves its centre and a base line runs across it.
    p.drawArc(arc, 0, 180 * 16);
    p.drawLine(arc.center(), QPointF(arc.center().x() + r.width() * 0.18, arc.center().y() - r.height() * 0.16));
    p.drawLine(QPointF(arc.left(), arc.center().y()), QPointF(arc.right(), arc.center().y()));
}

void tables(QPainter &p, const QRectF &r)
{
    // A frame split into three rows by two lines and into two columns at 40% of its width.
    const QRectF g(r.left() + r.width() * 0.2, r.top() + r.height() * 0.22, r.width() * 0.6, r.height() * 0.56);
    p.drawRect(g);
    for (int i = 1; i < 3; ++i)
        p.drawLine(QPointF(g.left(), g.top() + g.height() * i / 3), QPointF(g.right(), g.top() + g.height() * i / 3));
    p.drawLine(QPointF(g.left() + g.width() * 0.4, g.top()), QPointF(g.left() + g.width() * 0.4, g.bottom()));
}

void designer(QPainter &p, const QRectF &r)
{
    QPainterPath pencil;
    // A closed, slanted five-point outline running from the lower left to the upper right.
    pencil.moveTo(r.left() + r.width() * 0.25, r.top() + r.height() * 0.75);
    pencil.lineTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.58);
    pencil.lineTo(r.left() + r.width() * 0.66, r.top() + r.height() * 0.22);
    pencil.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.34);
    pencil.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.7);
    pencil.closeSubpath();
    p.drawPath(pencil);
}

void users(QPainter &p, const QRectF &r)
{
    // One larger figure shifted left, with a small ring and a short stem below it at the lower
    // right.
    person(p, r, 0.42, 1.1);
    const QPointF k(r.left() + r.width() * 0.72, r.top() + r.height() * 0.62);
    p.drawEllipse(k, r.width() * 0.06, r.width() * 0.06);
    p.drawLine(k + QPointF(0, r.height() * 0.06), k + QPointF(0, r.height() * 0.18));
}

void log(QPainter &p, const QRectF &r)
{
    // Four lines shifted right, each with a point before it at the same heights that `lines` uses.
    lines(p, r, 4, 0.38, 0.78);
    for (int i = 0; i < 4; ++i)
        p.drawPoint(QPointF(r.left() + r.width() * 0.26, r.top() + r.height() * (0.3 + 0.15 * i)));
}

void locks(QPainter &p, const QRectF &r)
{
    // A body in the lower half and an arc above it, whose sides are joined to the body by short
    // vertical lines at 35% and 65%.
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.27, r.top() + r.height() * 0.45, r.width() * 0.46,
                             r.height() * 0.34), 3, 3);
    p.drawArc(QRectF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.2, r.width() * 0.3, r.height() * 0.5),
              0, 180 * 16);
    p.drawLine(QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.45),
               QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.36));
    p.drawLine(QPointF(r.left() + r.width() * 0.65, r.top() + r.height() * 0.45),
               QPointF(r.left() + r.width() * 0.65, r.top() + r.height() * 0.36));
}

void window(QPainter &p, const QRectF &r)
{
    // A frame with a strip across its top quarter.
    const QRectF w(r.left() + r.width() * 0.2, r.top() + r.height() * 0.25, r.width() * 0.6, r.height() * 0.5);
    p.drawRect(w);
    p.drawLine(QPointF(w.left(), w.top() + w.height() * 0.25), QPointF(w.right(), w.top() + w.height() * 0.25));
}

void favourite(QPainter &p, const QRectF &r)
{
    QPolygonF star;
    // Ten points alternate between an outer radius of 0.32 and an inner one of 0.14 of the width.
    // They start straight up at -90 degrees and step 36 degrees, which gives five tips.
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 ? 0.14 : 0.32) * r.width();
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(r.center().x() + radius * std::cos(angle), r.center().y() + radius * std::sin(angle));
    }
    p.drawPolygon(star);
}

void exitGlyph(QPainter &p, const QRectF &r)
{
    const QRectF c(r.left() + r.width() * 0.25, r.top() + r.height() * 0.27, r.width() * 0.5, r.height() * 0.5);
    // The arc starts at 120 degrees and spans 300, leaving a 60-degree gap centred on the top
    // where the vertical stroke goes.
    p.drawArc(c, 120 * 16, 300 * 16);
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.2), QPointF(r.center().x(), r.center().y()));
}

void minimize(QPainter &p, const QRectF &r)
{
    // A single line at 70% of the height.
    p.drawLine(QPointF(r.left() + r.width() * 0.28, r.top() + r.height() * 0.7),
               QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.7));
}

void reminders(QPainter &p, const QRectF &r)
{
    QPainterPath bell;
    // A closed outline of three quadratic curves, with a point below it at 78% of the height.
    bell.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.68);
    bell.quadTo(r.left() + r.width() * 0.34, r.top() + r.height() * 0.6, r.left() + r.width() * 0.34,
                r.top() + r.height() * 0.45);
    bell.quadTo(r.center().x(), r.top() + r.height() * 0.1, r.left() + r.width() * 0.66, r.top() + r.height() * 0.45);
    bell.quadTo(r.left() + r.width() * 0.66, r.top() + r.height() * 0.6, r.left() + r.width() * 0.72,
                r.top() + r.height() * 0.68);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.78));
}

void support(QPainter &p, const QRectF &r)
{
    // An upper half arc with a rounded pad at each end and a line from the right side down toward
    // the centre.
    const QRectF arc(r.left() + r.width() * 0.26, r.top() + r.height() * 0.22, r.width() * 0.48, r.height() * 0.48);
    p.drawArc(arc, 0, 180 * 16);
    p.drawRoundedRect(QRectF(arc.left() - r.width() * 0.04, arc.center().y(), r.width() * 0.1, r.height() * 0.18), 2, 2);
    p.drawRoundedRect(QRectF(arc.right() - r.width() * 0.06, arc.center().y(), r.width() * 0.1, r.height() * 0.18), 2, 2);
    p.drawLine(QPointF(arc.right(), arc.center().y() + r.height() * 0.18),
               QPointF(r.center().x(), r.top() + r.height() * 0.78));
}

const QHash<QString, Style> &styles()
{
    // Built once, on the first call. The keys are the names callers pass to
    // GroupBarPictures::icon.
    static const QHash<QString, Style> table = {
        {QStringLiteral("forms"), {QColor(0x2e, 0x6d, 0xb4), forms}},
        {QStringLiteral("queries"), {QColor(0x1f, 0x8a, 0x70), queries}},
        {QStringLiteral("reports"), {QColor(0x6c, 0x4f, 0xa3), reports}},
        {QStringLiteral("crm"), {QColor(0xd0, 0x6b, 0x1f), crm}},
        {QStringLiteral("projects"), {QColor(0x3a, 0x8d, 0x3a), projects}},
        {QStringLiteral("workflow"), {QColor(0xb8, 0x3b, 0x5e), workflow}},
        {QStringLiteral("cubes"), {QColor(0x1b, 0x7f, 0xa8), cubes}},
        {QStringLiteral("dashboards"), {QColor(0xc0, 0x8a, 0x10), dashboards}},
        {QStringLiteral("tables"), {QColor(0x55, 0x65, 0x7a), tables}},
        {QStringLiteral("designer"), {QColor(0x7a, 0x55, 0x3a), designer}},
        {QStringLiteral("users"), {QColor(0x2f, 0x4f, 0x8f), users}},
        {QStringLiteral("log"), {QColor(0x4a, 0x70, 0x60), log}},
        {QStringLiteral("locks"), {QColor(0x9a, 0x2f, 0x2f), locks}},
        {QStringLiteral("window"), {QColor(0x5a, 0x6f, 0x8c), window}},
        {QStringLiteral("favourite"), {QColor(0xd4, 0xa0, 0x17), favourite}},
        {QStringLiteral("exit"), {QColor(0xb0, 0x30, 0x30), exitGlyph}},
        {QStringLiteral("minimize"), {QColor(0x50, 0x60, 0x70), minimize}},
        {QStringLiteral("reminders"), {QColor(0xc0, 0x8a, 0x10), reminders}},
        {QStringLiteral("support"), {QColor(0x1f, 0x8a, 0x70), support}},
    };
    return table;
}

QPixmap picture(const QString &key, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A missing key falls back to a grey tile with a null glyph, so nothing is stroked over it.
    const Style style = styles().value(key, Style{QColor(0x70, 0x70, 0x70), nullptr});
    // The tile is inset one pixel per side so its antialiased edge stays inside the pixmap. A size
    // of 44 gives a 42 by 42 tile with corners of about 7.9.
    const QRectF r(1, 1, size - 2, size - 2);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // The gradient runs top to bottom, from lighter than the base colour to slightly darker.
    g.setColorAt(0, style.tile.lighter(125));
    g.setColorAt(1, style.tile.darker(110));
    // The tile is filled without an outline. The white pen is set only for the glyph, and the
    // brush is cleared so glyph shapes stay hollow.
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, size * 0.18, size * 0.18);
    if (style.glyph) {
        p.setPen(glyphPen(r));
        p.setBrush(Qt::NoBrush);
        style.glyph(p, r);
    }
    return pixmap;
}

// Draws the picture the first time it is shown, not when the menu is built:
// the main window is built before the login and shown only after it.
class PictureEngine final : public QIconEngine
{
public:
    // Only the key and size are kept; the picture itself is made later by icon().
    PictureEngine(QString key, int size) : mKey(std::move(key)), mSize(size) {}

    // Every request is answered by the cached QIcon built from the single drawn pixmap.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    // Only the one size the picture is drawn at is advertised, whatever the mode or state.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(mSize, mSize)}; }
    // A copy carries the key, the size and any picture already drawn.
    QIconEngine *clone() const override { return new PictureEngine(*this); }
    QString key() const override { return QStringLiteral("talvenor-picture"); }

private:
    const QIcon &icon()
    {
        // The pixmap is drawn on first use; later calls reuse it.
        if (mIcon.isNull())
            mIcon = QIcon(picture(mKey, mSize));
        return mIcon;
    }

    QString mKey;
    int mSize;
    QIcon mIcon;
};

} // namespace

QIcon GroupBarPictures::icon(const QString &key, int size)
{
    // QIcon takes ownership of the engine, and nothing is drawn until the icon is first painted or
    // asked for a pixmap.
    return QIcon(new PictureEngine(key, size));
}
