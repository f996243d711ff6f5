/*
 * Draws one section of a ReportLayoutEditor and turns mouse, key and drop events into calls on
 * that editor. The model keeps positions in millimetres, and the canvas converts them to pixels at
 * kPixelsPerMm, with each band's area preceded by a kCaptionHeight strip; bandTop, bandAt and
 * elementRect all derive from that stacking. The widget's own state is the section path, the
 * current band, the selected element and the drag in progress. refresh() re-validates that state
 * after the model changes. Edits made here go through edit(), which runs them guarded, refreshes
 * and emits changed and selectionChanged, while drops from other widgets are only announced
 * through dropped().
 */
#include "designer/ui/ReportLayoutCanvas.h"

#include "common/Errors.h"
#include "dialogs/ErrorReporter.h"

#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Rounds to the nearest pixel: 12.6 mm × 4 = 50.4, which gives 50.
int canvasPixels(double mm)
{
    return static_cast<int>(std::lround(mm * ReportLayoutCanvas::kPixelsPerMm));
}

// Gives the placeholder text drawn inside an element. Labels show their text, field kinds their
// field in brackets, and parameters their name after a colon. A memo with no field shows its text.
// A sub-report shows the pipeline of its first sub entry, or nothing when it has none.
QString canvasElementText(const ReportElement &e)
{
    switch (e.kind) {
    case ReportElementKind::Label: return e.text;
    case ReportElementKind::Field: return QStringLiteral("[%1]").arg(e.field);
    case ReportElementKind::Memo: return e.field.isEmpty() ? e.text : QStringLiteral("[%1]").arg(e.field);
    case ReportElementKind::Image: return QStringLiteral("Imagem");
    case ReportElementKind::System: return QStringLiteral("Variável do Sistema");
    case ReportElementKind::Parameter: return QStringLiteral(":%1").arg(e.text);
    case ReportElementKind::Sum:
        return e.aggregate == ReportAggregate::Count ? QStringLiteral("Contagem")
                                                     : QStringLiteral("Soma [%1]").arg(e.field);
    case ReportElementKind::SubReport: return e.sub.isEmpty() ? QString() : e.sub.first().pipeline;
    default: return {};
    }
}

// Side in pixels of the handle drawn at a selected element's lower-right corner, and of the corner
// area that starts a resize.
constexpr int kHandle = 6;

} // namespace

ReportLayoutCanvas::ReportLayoutCanvas(ReportLayoutEditor &editor, QWidget *parent) : QWidget(parent), mEditor(editor)
{
    setObjectName(QStringLiteral("Canvas"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    // Sizes the widget for the initial section path before the first paint.
    refresh();
}

QString ReportLayoutCanvas::bandCaption(const ReportBand &band)
{
    switch (band.kind) {
    case ReportBandKind::Title: return QStringLiteral("Título");
    case ReportBandKind::PageHeader: return QStringLiteral("Cabeçalho de Página");
    case ReportBandKind::GroupHeader: return QStringLiteral("Cabeçalho de Grupo: %1").arg(band.groupField);
    case ReportBandKind::Detail: return QStringLiteral("Detalhe");
    case ReportBandKind::GroupFooter: return QStringLiteral("Rodapé de Grupo: %1").arg(band.groupField);
    case ReportBandKind::Summary: return QStringLiteral("Sumário");
    case ReportBandKind::PageFooter: return QStringLiteral("Rodapé de Página");
    }
    return {};
}

const ReportSection *ReportLayoutCanvas::currentSection() const
{
    // The editor reports a path that does not resolve with a UserError. Turning that into null
    // lets callers test for it.
    try {
        return &mEditor.section(mSection);
    } catch (const UserError &) {
        return nullptr;
    }
}

void ReportLayoutCanvas::setSection(const ReportSectionPath &section)
{
    mSection = section;
    mSelected = {};
    const ReportSection *s = currentSection();
    // A new section starts on its first band, or on -1 when it has no bands.
    mBand = s && !s->bands.isEmpty() ? 0 : -1;
    refresh();
    Q_EMIT selectionChanged();
}

void ReportLayoutCanvas::setCurrentBand(int band)
{
    mBand = band;
    mSelected = {};
    update();
    Q_EMIT selectionChanged();
}

void ReportLayoutCanvas::select(const ReportElementRef &ref)
{
    mSelected = ref;
    // Selecting an element also makes its band current. An invalid reference only clears the
    // selection.
    if (ref.isValid())
        mBand = ref.band.band;
    update();
    Q_EMIT selectionChanged();
}

// Adds up the caption and area height of every band above, then adds this band's caption. For band
// heights of 20 and 30 mm, bandTop(1) = 16 + 80 + 16 = 112. Passing the band count gives the
// bottom of the last band, which refresh uses for the height.
int ReportLayoutCanvas::bandTop(int band) const
{
    const ReportSection *s = currentSection();
    int y = 0;
    for (int b = 0; s && b < s->bands.size() && b < band; ++b)
        y += kCaptionHeight + canvasPixels(s->bands.at(b).height);
    return y + kCaptionHeight;
}

QRect ReportLayoutCanvas::elementRect(const ReportElementRef &ref) const
{
    const ReportElement &e = mEditor.element(ref);
    // Width and height are held to at least 2 px, so zero-size elements stay visible and can be
    // hit by a click.
    return QRect(canvasPixels(e.x), bandTop(ref.band.band) + canvasPixels(e.y), std::max(canvasPixels(e.width), 2),
                 std::max(canvasPixels(e.height), 2));
}

void ReportLayoutCanvas::refresh()
{
    const ReportSection *s = currentSection();
    // When the stored path no longer resolves, the path is cleared and looked up again. The lines
    // below then use s as the section of that cleared path.
    if (!s) {
        mSection.clear();
        s = currentSection();
    }
    // A selection whose band or element index lies beyond the section's current contents is
    // dropped.
    if (mSelected.isValid()) {
        const bool gone = mSelected.band.band >= s->bands.size()
                          || mSelected.element >= s->bands.at(mSelected.band.band).elements.size();
        if (gone)
            mSelected = {};
    }
    // A current band past the end resets to the first band, or to -1 when there are no bands.
    if (mBand >= s->bands.size())
        mBand = s->bands.isEmpty() ? -1 : 0;
    // The fixed size is the printable width and the full stacked height, each plus one pixel, so
    // the scroll area can reach every band.
    setFixedSize(canvasPixels(mEditor.printableWidth()) + 1, bandTop(static_cast<int>(s->bands.size())) + 1);
    update();
}

// Returns the first band whose area bottom lies below y. A y inside a caption maps to the band
// under that caption, and a y below the last band gives -1.
int ReportLayoutCanvas::bandAt(int y) const
{
    const ReportSection *s = currentSection();
    for (int b = 0; s && b < s->bands.size(); ++b) {
        if (y < bandTop(b) + canvasPixels(s->bands.at(b).height))
            return b;
    }
    return -1;
}

void ReportLayoutCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const ReportSection *s = currentSection();
    if (!s)
        return;
    for (int b = 0; b < s->bands.size(); ++b) {
        const ReportBand &band = s->bands.at(b);
        const int top = bandTop(b);
        const QRect caption(0, top - kCaptionHeight, width(), kCaptionHeight);
        // The elements' own fonts are set below; captions keep the widget's.
        p.setFont(font());
        // The current band's caption is tinted blue and the others grey.
        p.fillRect(caption, b == mBand ? QColor(0xc8, 0xd8, 0xf0) : QColor(0xe4, 0xe4, 0xe4));
        p.setPen(Qt::black);
        p.drawText(caption.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("%1 (%2 mm)").arg(bandCaption(band)).arg(band.height));
        p.setPen(QColor(0xb0, 0xb0, 0xb0));
        // A grey rule marks where each band's area ends.
        p.drawLine(0, top + canvasPixels(band.height), width(), top + canvasPixels(band.height));
        for (int e = 0; e < band.elements.size(); ++e) {
            const ReportElementRef ref{{mSection, b}, e};
            const ReportElement &el = band.elements.at(e);
            const QRect r = elementRect(ref);
            QFont font(el.font.family);
            font.setPointSizeF(el.font.pointSize);
            font.setBold(el.font.bold);
            font.setItalic(el.font.italic);
            p.setFont(font);
            // Lines and rectangles are drawn with a solid pen. Other kinds get a dotted frame
            // marking their box.
            p.setPen(QPen(Qt::black, 1, el.kind == ReportElementKind::Line || el.kind == ReportElementKind::Rectangle
                                             ? Qt::SolidLine
                                             : Qt::DotLine));
            // A line runs from its top-left by its width and height, so the height field sets its
            // slope. For example, width 50 mm with height 0 draws a 200 px horizontal line.
            if (el.kind == ReportElementKind::Line)
                p.drawLine(r.left(), r.top(), r.left() + canvasPixels(el.width), r.top() + canvasPixels(el.height));
            else
                p.drawRect(r);
            if (el.kind == ReportElementKind::Image && !el.image.isEmpty()) {
                QImage picture;
                // Image bytes that fail to decode leave only the frame.
                if (picture.loadFromData(el.image))
                    p.drawImage(r, picture);
            }
            const Qt::Alignment align = el.align == ReportAlign::Right    ? Qt::AlignRight
                                        : el.align == ReportAlign::Center ? Qt::AlignHCenter
                                                                          : Qt::AlignLeft;
            p.drawText(r, align | Qt::AlignVCenter, canvasElementText(el));
            // The selected element gets a thicker blue frame and a filled square. That square
            // covers the same pixels as the corner test in mousePressEvent, which uses the box
            // grown by 2 px.
            if (ref == mSelected) {
                p.setPen(QPen(QColor(0x20, 0x60, 0xd0), 2));
                p.drawRect(r.adjusted(-1, -1, 1, 1));
                p.fillRect(QRect(r.right() - kHandle + 2, r.bottom() - kHandle + 2, kHandle, kHandle),
                           QColor(0x20, 0x60, 0xd0));
            }
        }
    }
    // During a drag, the element's prospective box is drawn dashed; the model stays unchanged
    // until release.
    if (!mGhost.isNull()) {
        p.setPen(QPen(QColor(0x20, 0x60, 0xd0), 1, Qt::DashLine));
        p.drawRect(mGhost);
    }
}

void ReportLayoutCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    const QPoint at = event->position().toPoint();
    const ReportSection *s = currentSection();
    const int b = bandAt(at.y());
    if (!s || b < 0)
        return;
    // Searches from the last element back, so the last-drawn element wins where several overlap.
    // Hit boxes are grown by 2 px on each side.
    for (int e = static_cast<int>(s->bands.at(b).elements.size()) - 1; e >= 0; --e) {
        const ReportElementRef ref{{mSection, b}, e};
        const QRect r = elementRect(ref).adjusted(-2, -2, 2, 2);
        if (!r.contains(at))
            continue;
        select(ref);
        if (event->button() == Qt::LeftButton) {
            // A press within kHandle pixels of the grown box's lower-right corner starts a resize.
            // A press elsewhere starts a move.
            const bool corner = at.x() >= r.right() - kHandle && at.y() >= r.bottom() - kHandle;
            mDrag = corner ? Drag::Size : Drag::Move;
            mDragStart = at;
            mGhost = elementRect(ref);
        }
        return;
    }
    // A click on empty band space makes that band current, which also clears the selection.
    setCurrentBand(b);
}

void ReportLayoutCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (mDrag == Drag::None || !mSelected.isValid())
        return;
    const QPoint delta = event->position().toPoint() - mDragStart;
    // The ghost is worked out from the element's unchanged box each time, so successive moves do
    // not add up.
    const QRect start = elementRect(mSelected);
    mGhost = mDrag == Drag::Move ? start.translated(delta) : start.adjusted(0, 0, delta.x(), delta.y());
    update();
}

void ReportLayoutCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (mDrag == Drag::None || !mSelected.isValid())
        return;
    const Drag drag = mDrag;
    mDrag = Drag::None;
    mGhost = {};
    const QPoint delta = event->position().toPoint() - mDragStart;
    // A press and release without movement only selects; no edit reaches the model.
    if (delta.isNull()) {
        update();
        return;
    }
    // Copied before the edit, so the new place or size is computed from the values at the start of
    // the drag.
    const ReportElement e = mEditor.element(mSelected);
    // Pixel deltas become millimetres: a 10 px drag is 2.5 mm.
    const double dx = delta.x() / kPixelsPerMm;
    const double dy = delta.y() / kPixelsPerMm;
    const ReportElementRef ref = mSelected;
    edit([&] {
        if (drag == Drag::Move)
            mEditor.moveElement(ref, e.x + dx, e.y + dy);
        else
            mEditor.resizeElement(ref, std::max(0.0, e.width + dx), std::max(0.0, e.height + dy));
    });
}

void ReportLayoutCanvas::keyPressEvent(QKeyEvent *event)
{
    // With nothing selected, keys get QWidget's default handling.
    if (!mSelected.isValid()) {
        QWidget::keyPressEvent(event);
        return;
    }
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    case Qt::Key_Delete: {
        // The selection is cleared after the removal rather than being left on the old index.
        const ReportElementRef ref = mSelected;
        edit([&] { mEditor.removeElement(ref); });
        select({});
        return;
    }
    default: QWidget::keyPressEvent(event); return;
    }
    const ReportElementRef ref = mSelected;
    edit([&] {
        // Shift with an arrow changes the size by one editor grid step. A plain arrow passes a
        // step of -1, 0 or 1 on each axis to nudgeElement.
        if (event->modifiers() & Qt::ShiftModifier) {
            const ReportElement &e = mEditor.element(ref);
            mEditor.resizeElement(ref, e.width + dx * mEditor.grid(), e.height + dy * mEditor.grid());
        } else {
            mEditor.nudgeElement(ref, dx, dy);
        }
    });
}

// The refresh and both signals follow whether or not guarded reported an error, so the view
// re-reads the model after any attempt.
void ReportLayoutCanvas::edit(const std::function<void()> &action)
{
    ErrorReporter::guarded(action);
    refresh();
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

void ReportLayoutCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags whose source is a widget of this application are accepted; drags from other
    // programs carry no source.
    if (qobject_cast<QWidget *>(event->source()))
        event->acceptProposedAction();
}

void ReportLayoutCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    // A drop is accepted only over a band, caption included, so the cursor shows where it would be
    // refused.
    if (bandAt(event->position().toPoint().y()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ReportLayoutCanvas::dropEvent(QDropEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int band = bandAt(at.y());
    auto *source = qobject_cast<QWidget *>(event->source());
    if (band < 0 || !source)
        return;
    event->acceptProposedAction();
    // Positions are turned into millimetres relative to the top of the band's area. A drop at (40,
    // 130) on a band whose top is 112 gives x 10 mm and y 4.5 mm, and a drop on the caption gives
    // a negative y.
    Q_EMIT dropped(source, band, at.x() / kPixelsPerMm, (at.y() - bandTop(band)) / kPixelsPerMm);
}
