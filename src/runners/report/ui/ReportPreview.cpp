/*
 * Holds a report document, the 1-based page shown and a zoom percentage, and paints the shown page
 * through ReportPainter at that zoom. Every page change goes through showPage, which clamps the
 * page and emits pageChanged only when it actually moves. Every zoom change resizes the widget to
 * the page's size in pixels.
 */
#include "runners/report/ui/ReportPreview.h"

#include "runners/report/ui/ReportPainter.h"

#include <QPainter>

ReportPreview::ReportPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ReportPreview"));
    // Starts with an empty document, so mPage stays 0 and the widget is sized from the default
    // page setup.
    setDocument({});
}

void ReportPreview::setDocument(ReportDocument document, bool complete)
{
    mDocument = std::move(document);
    mComplete = complete;
    // mPage is reset to 0 first so that showPage(1) counts as a change and emits pageChanged, even
    // when page 1 was already shown.
    mPage = 0;
    showPage(1);
    setZoom(mZoom);
    Q_EMIT pagesChanged();
}

void ReportPreview::addPages(const QList<ReportPage> &pages)
{
    if (pages.isEmpty())
        return;
    mDocument.pages.append(pages);
    // Only the first pages to arrive move the view to page 1; later arrivals leave the shown page
    // alone.
    if (mPage == 0)
        showPage(1);
    Q_EMIT pagesChanged();
}

void ReportPreview::completeDocument(ReportDocument document)
{
    mDocument = std::move(document);
    mComplete = true;
    // Uses the same reset as setDocument but keeps the page shown. For example, page 3 of a
    // growing document stays page 3, or is clamped if the finished document is shorter.
    const int page = std::max(mPage, 1);
    mPage = 0;
    showPage(page);
    update();
    Q_EMIT pagesChanged();
}

double ReportPreview::pixelsPerMm() const
{
    return logicalDpiX() / 25.4 * mZoom / 100.0;
}

void ReportPreview::showPage(int page)
{
    // With 5 pages, 0 becomes 1 and 9 becomes 5, so "previous" on page 1 and "next" on the last
    // page do nothing.
    const int target = pageCount() == 0 ? 0 : std::clamp(page, 1, pageCount());
    if (target == mPage)
        return;
    mPage = target;
    update();
    Q_EMIT pageChanged(mPage);
}

void ReportPreview::setZoom(int zoom)
{
    // At 96 dpi and 100% zoom, an A4 width of 210 mm gives 793 pixels; at 150% it gives 1190.
    mZoom = std::clamp(zoom, 10, 400);
    setFixedSize(static_cast<int>(mDocument.page.width * pixelsPerMm()),
                 static_cast<int>(mDocument.page.height * pixelsPerMm()));
    update();
}

void ReportPreview::firstPage() { showPage(1); }
void ReportPreview::previousPage() { showPage(mPage - 1); }
void ReportPreview::nextPage() { showPage(mPage + 1); }
void ReportPreview::lastPage() { showPage(pageCount()); }
void ReportPreview::zoomIn() { setZoom(mZoom + 10); }
void ReportPreview::zoomOut() { setZoom(mZoom - 10); }

void ReportPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (mPage > 0)
        ReportPainter::paintPage(painter, mDocument.pages.at(mPage - 1), pixelsPerMm());
}
