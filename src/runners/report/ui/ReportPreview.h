// Shows one page of a laid-out report at a zoom, with the navigation the
// report window's buttons drive. Sizes itself to the page, so a window puts
// it in a scroll area.
#pragma once

#include "runners/report/ReportPage.h"

#include <QWidget>

class ReportPreview : public QWidget
{
    Q_OBJECT

public:
    explicit ReportPreview(QWidget *parent = nullptr);

    void setDocument(ReportDocument document);
    const ReportDocument &document() const { return mDocument; }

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showPage(int page);
    void setZoom(int zoom);
    double pixelsPerMm() const;

    ReportDocument mDocument;
    int mPage = 0;
    int mZoom = 100;
};
