// Lays a report out: the template's bands filled from the pipelines, cut
// into pages of primitives.
//
// Promises:
// - Two passes: every page is laid first, then the page-number texts are
//   written, so page-of-total and the page count are known everywhere.
// - Laid whole (layout()) or a few master rows at a time (layoutMore()), so
//   a preview shows the first page while the rest is laid. A page is done
//   when the band after it opened the next one; on a done page the texts
//   that need the page count show "..." until the last page is laid, and
//   everything else is final. Both ways give the same pages.
// - Bands print in this order: the page header at the top of every page,
//   the title once, then per row the headers of the groups that start
//   there, the detail with its sub-report regions below it (each region
//   re-queried for the row), and the footers of the groups that end there,
//   innermost first; the summary after the last row; the page footer at the
//   bottom of every page. A band that does not fit in what is left of the
//   page starts a new page; a band taller than a whole page is cut at its
//   bottom rather than looping.
// - Sums and counts use the project's Decimal: per group (reset where the
//   group starts) or per report.
// - A sub-report region whose parent pipeline does not enclose it, or whose
//   query is empty, prints nothing.
// - Nothing in the template is evaluated; report parameters are read, never
//   written.
#pragma once

#include "runners/report/PageNumbering.h"
#include "runners/report/ReportData.h"
#include "runners/report/ReportPage.h"
#include "runners/report/ReportTextMeasure.h"

#include <QDateTime>
#include <QHash>

struct ReportRunValues
{
    PageNumbering numbering;
    QDateTime printedAt;
    // "PAGINA" and the run's own parameters, by upper-case name.
    QHash<QString, QVariant> parameters;
};

class ReportLayouter
{
public:
    ReportLayouter(const ReportTemplate &layout, ReportDataSource &data, const ReportTextMeasure &measure,
                   ReportRunValues values);
    ~ReportLayouter();
    ReportLayouter(const ReportLayouter &) = delete;
    ReportLayouter &operator=(const ReportLayouter &) = delete;

    // The whole report.
    ReportDocument layout();

    // Lays up to `masterRows` more rows of the master (with their
    // sub-reports and group bands); false once the report is complete.
    bool layoutMore(int masterRows);
    bool isFinished() const { return mFinished; }
    // The pages done so far (all of them once finished).
    int pagesLaidOut() const;
    // The pages so far; the last one may still grow until it is done.
    const ReportDocument &document() const;
    ReportDocument takeDocument();

    // "Página 1 de 4": the default text of page-of-total elements.
    static QString pageOfTotalText(int shown, int total);
    static QString pageOfTotalText(const QString &shown, const QString &total);

private:
    struct State;
    class SectionRun;
    void start();
    const ReportTemplate &mTemplate;
    ReportDataSource &mData;
    const ReportTextMeasure &mMeasure;
    ReportRunValues mValues;
    std::unique_ptr<State> mState;
    std::unique_ptr<ReportRows> mMaster;
    std::unique_ptr<SectionRun> mRun;
    qsizetype mTextsWritten = 0;
    bool mFinished = false;
};
