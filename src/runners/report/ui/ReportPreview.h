// Shows one page of a laid-out report at a zoom, with the navigation the
// report window's buttons drive. Sizes itself to the page, so a window puts
// it in a scroll area. Pages may come in while the reader reads: the page
// shown stays where it is, and the count is known once the document is
// complete.
#pragma once

#include "runners/report/ReportPage.h"

#include <QWidget>

class ReportPreview : public QWidget
{
    Q_OBJECT

public:
    explicit ReportPreview(QWidget *parent = nullptr);

    // Shows page 1 of `document`; more pages may follow through addPages()
    // until it is complete.
    void setDocument(ReportDocument document, bool complete = true);
    void addPages(const QList<ReportPage> &pages);
    // The finished document (the same pages, their page-count texts
    // written), keeping the page shown.
    void completeDocument(ReportDocument document);
    const ReportDocument &document() const { return mDocument; }
    bool isComplete() const { return mComplete; }

    int pageCount() const { return static_cast<int>(mDocument.pages.size()); }
    // 1-based; 0 when there is no page.
    int currentPage() const { return mPage; }
    // Percent of the paper's real size.
    int zoom() const { return mZoom; }

    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    // Ten percentage points each, between 10 and 400.
    void zoomIn();
    void zoomOut();

Q_SIGNALS:
    void pageChanged(int page);
    // Pages came in, or the document became complete.
    void pagesChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showPage(int page);
    void setZoom(int zoom);
    double pixelsPerMm() const;

    ReportDocument mDocument;
    int mPage = 0;
    int mZoom = 100;
    bool mComplete = true;
};
