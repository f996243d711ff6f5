/*
 * Turns laid-out report pages into QPainter calls, converting each primitive's millimetre box to
 * device pixels. paintDocument sets the device's paper from the document's page setup with zero
 * margins, begins one painter, and calls paintPage once per page, asking the device for a new page
 * before each page after the first. paintPage keeps the last font and pen only to skip repeated
 * state changes, and restores the painter at the end so callers get their painter back unchanged.
 */
#include "runners/report/ui/ReportPainter.h"

#include "common/Errors.h"
#include "runners/report/ui/FontTextMeasure.h"

#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace ReportPainter {

void paintPage(QPainter &painter, const ReportPage &page, double pixelsPerMm)
{
    // Every coordinate is scaled, not just the origin. At 300 dpi (11.811 px/mm), a 10×5 mm box at
    // (20, 30) becomes 118.1×59.06 px at (236.2, 354.3).
    const auto px = [&](const QRectF &mm) {
        return QRectF(mm.x() * pixelsPerMm, mm.y() * pixelsPerMm, mm.width() * pixelsPerMm,
                      mm.height() * pixelsPerMm);
    };
    painter.save();
    // Most boxes of a page share a font and the black pen: set again for
    // each box, they cost a font lookup and a state change in the PDF.
    const ReportFont *font = nullptr;
    // Turned false after any line or rectangle, because those set a pen with a scaled width that
    // text must not inherit.
    bool textPen = false;
    for (const ReportPrimitive &p : page.items) {
        const QRectF box = px(p.box);
        switch (p.kind) {
        case ReportPrimitive::Kind::Text: {
            // Fonts are compared by value with the last one set. The pointer stays valid because
            // page.items is not changed during the loop.
            if (!font || !(*font == p.font)) {
                painter.setFont(FontTextMeasure::qfont(p.font));
                font = &p.font;
            }
            if (!textPen) {
                painter.setPen(Qt::black);
                textPen = true;
            }
            // Text is always top-aligned in its box. Only the horizontal alignment varies, and
            // anything other than Right or Center falls back to left.
            int flags = Qt::AlignTop;
            flags |= p.align == ReportAlign::Right ? Qt::AlignRight
                     : p.align == ReportAlign::Center ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
            // Unwrapped text is drawn as one line, with line breaks treated as spaces, even when
            // it is wider than its box.
            if (!p.wrap)
                flags |= Qt::TextSingleLine;
            painter.drawText(box, flags, p.text);
            break;
        }
        case ReportPrimitive::Kind::Line:
            textPen = false;
            // The pen width is stored in millimetres, so it is scaled the same way as the boxes.
            painter.setPen(QPen(Qt::black, p.penWidth * pixelsPerMm));
            // A line runs along its box's diagonal from top-left to bottom-right, so a horizontal
            // rule is a box of zero height.
            painter.drawLine(box.topLeft(), box.bottomRight());
            break;
        case ReportPrimitive::Kind::Rectangle:
            textPen = false;
            painter.setPen(QPen(Qt::black, p.penWidth * pixelsPerMm));
            painter.setBrush(p.filled ? QBrush(Qt::lightGray) : QBrush(Qt::NoBrush));
            painter.drawRect(box);
            break;
        case ReportPrimitive::Kind::Image: {
            // The image bytes are decoded again on every paint. Bytes that do not decode are
            // skipped without failing the page.
            const QImage image = QImage::fromData(p.image);
            if (!image.isNull())
                painter.drawImage(box, image);
            break;
        }
        }
    }
    painter.restore();
}

void paintDocument(QPagedPaintDevice &device, const ReportDocument &document)
{
    const ReportPageSetup &setup = document.page;
    device.setPageLayout(QPageLayout(QPageSize(QSizeF(setup.width, setup.height), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        throw UserError(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    // Logical dpi divided by 25.4 mm per inch; for example, a 1200 dpi printer gives about 47.24
    // pixels per millimetre.
    const double pixelsPerMm = device.logicalDpiX() / 25.4;
    for (qsizetype i = 0; i < document.pages.size(); ++i) {
        // The device starts on its first page, so newPage is called only between pages.
        if (i > 0 && !device.newPage())
            throw UserError(QStringLiteral("Não foi possível iniciar uma nova página do relatório."));
        paintPage(painter, document.pages.at(i), pixelsPerMm);
    }
    painter.end();
}

} // namespace ReportPainter
