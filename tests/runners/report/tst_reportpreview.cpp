// The preview widget, offscreen: navigation stays within the pages, zoom
// moves by ten points and resizes the page, each page shows its own ink.
#include "runners/report/ui/ReportPreview.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds three pages, each holding one 40-point text 150 wide from x 10, whose top moves down 40
// per page: page n sits at 10 + 40n, so pages 1, 2 and 3 are at 50, 90 and 130. These are the
// strips that inkAt in showsTheCurrentPage scans.
ReportDocument threePages()
{
    ReportDocument doc;
    for (int n = 1; n <= 3; ++n) {
        ReportPage page;
        ReportPrimitive text;
        text.box = QRectF(10, 10 + 40 * n, 150, 20);
        text.font.pointSize = 40;
        text.text = QStringLiteral("Página %1").arg(n);
        page.items.append(text);
        doc.pages.append(page);
    }
    return doc;
}

} // namespace

class TestReportPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void navigatesWithinThePages();
    void zoomsByTenPoints();
    void showsTheCurrentPage();
};

void TestReportPreview::navigatesWithinThePages()
{
    ReportPreview preview;
    // With no document the current page is 0. Once a document is set, pages are numbered from 1.
    QCOMPARE(preview.currentPage(), 0);
    preview.setDocument(threePages());
    // The spy is attached after setDocument, so the move to page 1 that the document itself causes
    // is not counted.
    QSignalSpy changed(&preview, &ReportPreview::pageChanged);
    QCOMPARE(preview.pageCount(), 3);
    QCOMPARE(preview.currentPage(), 1);
    // previousPage on page 1 and nextPage on the last page stay where they are.
    preview.previousPage();
    QCOMPARE(preview.currentPage(), 1);
    preview.nextPage();
    QCOMPARE(preview.currentPage(), 2);
    preview.lastPage();
    QCOMPARE(preview.currentPage(), 3);
    preview.nextPage();
    QCOMPARE(preview.currentPage(), 3);
    preview.firstPage();
    QCOMPARE(preview.currentPage(), 1);
    // Only the three real moves (next, last, first) emit pageChanged; the two clamped calls emit
    // nothing.
    QCOMPARE(changed.size(), 3);
}

void TestReportPreview::zoomsByTenPoints()
{
    ReportPreview preview;
    preview.setDocument(threePages());
    // Pixels per millimetre, from the widget's logical DPI.
    const double mm = preview.logicalDpiX() / 25.4;
    QCOMPARE(preview.zoom(), 100);
    // At 100% the widget is an A4 width in pixels, truncated: at 96 dpi, 210 × 3.78 ≈ 793.7 gives
    // 793.
    QCOMPARE(preview.width(), static_cast<int>(210 * mm));
    preview.zoomIn();
    QCOMPARE(preview.zoom(), 110);
    QCOMPARE(preview.height(), static_cast<int>(297 * mm * 1.1));
    // Twenty steps of ten down from 110 would pass zero, but the zoom stops at 10.
    for (int i = 0; i < 20; ++i)
        preview.zoomOut();
    QCOMPARE(preview.zoom(), 10);
}

void TestReportPreview::showsTheCurrentPage()
{
    ReportPreview preview;
    preview.setDocument(threePages());
    const double mm = preview.logicalDpiX() / 25.4;
    // Grabs the painted widget and looks for any pixel darker than mid-grey in a strip 20 mm tall
    // from yMm, between x 10 mm and 160 mm, the width of the text box.
    const auto inkAt = [&](double yMm) {
        const QImage image = preview.grab().toImage();
        for (int y = static_cast<int>(yMm * mm); y < static_cast<int>((yMm + 20) * mm); ++y)
            for (int x = static_cast<int>(10 * mm); x < static_cast<int>(160 * mm); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    QVERIFY(inkAt(50));
    QVERIFY(!inkAt(90));
    // After one step only page 2's text shows, at 90 mm.
    preview.nextPage();
    QVERIFY(!inkAt(50));
    QVERIFY(inkAt(90));
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
