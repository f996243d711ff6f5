/*
 * Lays a report template over the rows of a ReportDataSource into a ReportDocument of pages
 * holding positioned primitives. State keeps the page cursor (y and bodyBottom), the open page, a
 * stack of the pipelines being laid with their current rows, and a stack of sum accumulators.
 * SectionRun walks one section's rows: it emits titles, group headers and footers when group keys
 * change, details and summaries, and emitBand() descends into sub-reports through laySub().
 * ReportLayouter drives the master's SectionRun in slices through layoutMore(), starting lazily.
 * Page-number texts are recorded as pending entries and rewritten once the page count is known.
 */
#include "runners/report/ReportLayouter.h"

#include "common/Decimal.h"
#include "common/DisplayFormat.h"

#include <limits>
#include <optional>

namespace {

// sum adds the non-null values that convert to Decimal; count counts the non-null values, or every
// row for the empty name.
struct Accumulator
{
    Decimal sum;
    qint64 count = 0;
};
// By column name; the empty name counts rows.
using Accumulators = QHash<QString, Accumulator>;

// The last row of a group, kept after the cursor moved on, for the group's
// footers and the summary.
class SnapshotRows : public ReportRows
{
public:
    // Keys are upper-cased here and in value(), so lookups ignore case.
    void take(const ReportRows &rows, const QStringList &columns)
    {
        for (const QString &c : columns)
            mValues.insert(c.toUpper(), rows.value(c));
    }
    // One frozen row: it never advances.
    bool next() override { return false; }
    QVariant value(const QString &column) const override { return mValues.value(column.toUpper()); }
    QStringList columns() const override { return mValues.keys(); }

private:
    QHash<QString, QVariant> mValues;
};

// page and item locate the primitive whose text is written later; put() fills them in, and pattern
// is the element's own text.
struct PendingText
{
    qsizetype page;
    qsizetype item;
    ReportSystemVariable variable;
    QString pattern;
};

// A primitive laid relative to its band's top, waiting for the band's page.
struct Placed
{
    ReportPrimitive primitive;
    std::optional<PendingText> pending;
};

// What a report shows of a value: a blob (an image's bytes) shows nothing.
QString shown(const QVariant &v, const QString &format)
{
    return v.typeId() == QMetaType::QByteArray ? QString() : DisplayFormat::value(v, format);
}

QString keyText(const QVariant &v)
{
    // A null key becomes "\x01", and any other value becomes its text plus "\x02", so a null never
    // compares equal to an empty string ("\x02") or to any other value.
    return v.isNull() ? QStringLiteral("\x01") : shown(v, {}) + QLatin1Char('\x02');
}

} // namespace

struct ReportLayouter::State
{
    struct Level
    {
        int pipeline;
        const ReportRows *rows;
    };
    struct Sums
    {
        QStringList fields;
        // With g groups there are g+1 maps: index l belongs to group level l, and the last one
        // covers the whole section.
        QList<Accumulators> levels;  // one per group, then the report's
    };

    const ReportTemplate &t;
    ReportDataSource &data;
    const ReportTextMeasure &measure;
    const ReportRunValues &values;

    ReportDocument doc;
    const ReportBand *pageHeader = nullptr;
    const ReportBand *pageFooter = nullptr;
    bool pageOpen = false;
    // Top of the next band in page coordinates.
    double y = 0;
    // Lowest y a body band may reach; it leaves room for the page footer.
    double bodyBottom = 0;
    // Counts the body bands on this page, so that a band taller than the body is still placed on
    // an empty page instead of breaking forever.
    int bandsOnBody = 0;
    // Sequence number stamped on every primitive of a band; it restarts at 0 on each page, where
    // the page header takes 0.
    int bandLine = 0;
    QList<PendingText> pending;
    QList<Level> stack;
    QList<Sums *> sums;

    // The innermost pipeline's rows. start() opens the first page before the master's run is
    // pushed, so that page's header gets no rows.
    const ReportRows *currentRows() const { return stack.isEmpty() ? nullptr : stack.last().rows; }

    double left() const { return t.page.marginLeft; }

    void openPage()
    {
        doc.pages.append(ReportPage());
        pageOpen = true;
        bandsOnBody = 0;
        bandLine = 0;
        y = t.page.marginTop;
        // Example: with a height of 297, a bottom margin of 10 and a 15-high footer, bodyBottom is
        // 272.
        bodyBottom = t.page.height - t.page.marginBottom - (pageFooter ? pageFooter->height : 0);
        if (pageHeader) {
            QList<Placed> placed = layBand(*pageHeader, currentRows(), -1);
            const double h = heightOf(*pageHeader, placed);
            put(std::move(placed));
            y += h;
        }
    }

    void closePage()
    {
        if (!pageOpen)
            return;
        if (pageFooter) {
            // The footer is pinned to the bottom margin whatever y has reached.
            y = t.page.height - t.page.marginBottom - pageFooter->height;
            put(layBand(*pageFooter, currentRows(), -1));
        }
        pageOpen = false;
    }

    const Accumulators *accumulators(ReportSumScope scope, int groupLevel) const
    {
        if (sums.isEmpty())
            return nullptr;
        const Sums &s = *sums.last();
        // Report scope, or a section without groups (one map), uses the section-wide map.
        if (scope == ReportSumScope::Report || s.levels.size() == 1)
            return &s.levels.last();
        // A group-scoped sum outside a group band (level -1) uses the innermost group. Example:
        // with two groups, levels has 3 maps, so a detail band's sum reads level 1.
        const qsizetype level = groupLevel >= 0 ? groupLevel : s.levels.size() - 2;
        return &s.levels.at(level);
    }

    QList<Placed> layBand(const ReportBand &band, const ReportRows *rows, int groupLevel)
    {
        QList<Placed> out;
        for (const ReportElement &e : band.elements) {
            Placed p;
            ReportPrimitive &prim = p.primitive;
            // Boxes are relative to the band's top; put() adds y afterwards.
            prim.box = QRectF(left() + e.x, e.y, e.width, e.height);
            prim.font = e.font;
            prim.align = e.align;
            prim.band = band.kind;
            const auto field = [&] { return rows ? rows->value(e.field) : QVariant(); };
            switch (e.kind) {
            case ReportElementKind::Label:
                prim.text = e.text;
                break;
            case ReportElementKind::Field: {
                const QVariant v = field();
                prim.text = shown(v, e.format);
                if (DisplayFormat::isNumber(v))
                    prim.number = v;
                break;
            }
            case ReportElementKind::Memo: {
                const QString text = e.field.isEmpty() ? e.text : shown(field(), e.format);
                const QStringList lines = measure.wrap(e.font, text, e.width);
                prim.text = lines.join(QLatin1Char('\n'));
                prim.wrap = true;
                // A memo grows to fit its wrapped lines. Example: 3 lines at a line height of 4.5
                // give 13.5, which replaces an element height of 10.
                prim.box.setHeight(std::max(e.height, lines.size() * measure.lineHeight(e.font)));
                break;
            }
            case ReportElementKind::Line:
            case ReportElementKind::Rectangle:
                prim.kind = e.kind == ReportElementKind::Line ? ReportPrimitive::Kind::Line
                                                              : ReportPrimitive::Kind::Rectangle;
                prim.penWidth = e.penWidth;
                prim.filled = e.filled;
                break;
            case ReportElementKind::Image:
                prim.kind = ReportPrimitive::Kind::Image;
                prim.image = e.field.isEmpty() ? e.image : field().toByteArray();
                // An image with no bytes, fixed or from the field, places nothing.
                if (prim.image.isEmpty())
                    continue;
                break;
            case ReportElementKind::System:
                switch (e.variable) {
                case ReportSystemVariable::PrintDate:
                    prim.text = values.printedAt.toString(e.format.isEmpty() ? QStringLiteral("dd/MM/yyyy") : e.format);
                    break;
                case ReportSystemVariable::PrintTime:
                    prim.text = values.printedAt.toString(e.format.isEmpty() ? QStringLiteral("HH:mm:ss") : e.format);
                    break;
                case ReportSystemVariable::PrintDateTime:
                    prim.text = values.printedAt.toString(e.format.isEmpty() ? QStringLiteral("dd/MM/yyyy HH:mm:ss")
                                                                              : e.format);
                    break;
                default:
                    // Page-number variables are left pending; their text is written by
                    // writePageTexts() once the page is known.
                    p.pending = PendingText{0, 0, e.variable, e.text};
                }
                break;
            case ReportElementKind::Parameter: {
                const QVariant v = values.parameters.value(e.text.toUpper());
                prim.text = shown(v, e.format);
                if (DisplayFormat::isNumber(v))
                    prim.number = v;
                break;
            }
            case ReportElementKind::Sum: {
                const Accumulators *acc = accumulators(e.scope, groupLevel);
                // The field is upper-cased to match the keys SectionRun collected. A missing map
                // or entry gives a sum of 0 and a count of 0.
                const Accumulator a = acc ? acc->value(e.field.toUpper())
                                          : Accumulator();
                // For the empty field name the count is the number of rows.
                const QVariant v = e.aggregate == ReportAggregate::Sum ? QVariant::fromValue(a.sum) : QVariant(a.count);
                prim.text = shown(v, e.format);
                prim.number = v;
                break;
            }
            case ReportElementKind::SubReport:
                // Sub-reports place nothing here; emitBand() lays them after their band.
                continue;
            }
            out.append(std::move(p));
        }
        return out;
    }

    void put(QList<Placed> placed)
    {
        // Entries go to the last page, so pending entries are appended in page order;
        // writePageTexts() relies on that.
        ReportPage &page = doc.pages.last();
        for (Placed &p : placed) {
            p.primitive.box.translate(0, y);
            p.primitive.bandLine = bandLine;
            // Records the page index and the item's index before appending, which is the position
            // the item takes.
            if (p.pending) {
                p.pending->page = doc.pages.size() - 1;
                p.pending->item = page.items.size();
                pending.append(*p.pending);
            }
            page.items.append(std::move(p.primitive));
        }
        ++bandLine;
    }

    double heightOf(const ReportBand &band, const QList<Placed> &placed) const
    {
        // The bottoms of wrapped memos count as heights only while the boxes are still
        // band-relative, so this runs before put() shifts them.
        double h = band.height;
        for (const Placed &p : placed)
            if (p.primitive.wrap)
                h = std::max(h, p.primitive.box.bottom());
        return h;
    }

    void emitBand(const ReportBand &band, const ReportRows *rows, double xOffset, int groupLevel)
    {
        if (!pageOpen)
            openPage();
        QList<Placed> placed = layBand(band, rows, groupLevel);
        const double h = heightOf(band, placed);
        // The band is laid first, so memo growth counts toward the fit. The 1e-6 tolerance absorbs
        // floating rounding, and a first band on the body never breaks.
        if (y + h > bodyBottom + 1e-6 && bandsOnBody > 0) {
            closePage();
            openPage();
        }
        for (Placed &p : placed)
            p.primitive.box.translate(xOffset, 0);
        put(std::move(placed));
        y += h;
        ++bandsOnBody;
        // Sub-reports are laid after their band, starting at the new y, using only their first
        // section.
        for (const ReportElement &e : band.elements)
            if (e.kind == ReportElementKind::SubReport && !e.sub.isEmpty())
                laySub(e.sub.first(), xOffset + e.x);
    }

    void laySub(const ReportSection &section, double xOffset)
    {
        // Example: "Sub10" gives 10 and "Sub03" gives 3.
        const int number = section.pipeline.mid(3).toInt();
        for (const Level &l : stack)
            if (l.pipeline == number)
                return;  // a region inside its own pipeline would never end
        const int parent = data.parentOf(number);
        const ReportRows *parentRows = nullptr;
        // Searches from the innermost level for the parent's pipeline; without it the sub-report
        // lays nothing.
        for (qsizetype i = stack.size() - 1; i >= 0 && !parentRows; --i)
            if (stack.at(i).pipeline == parent)
                parentRows = stack.at(i).rows;
        if (!parentRows)
            return;
        std::unique_ptr<ReportRows> rows = data.sub(number, *parentRows);
        if (rows)
            laySection(section, *rows, number, xOffset);
    }

    void accumulate(Sums &s, const ReportRows &rows)
    {
        for (const QString &f : s.fields) {
            QVariant v;
            std::optional<Decimal> d;
            if (!f.isEmpty()) {
                v = rows.value(f);
                // Null values are neither counted nor summed; a value that does not convert is
                // counted but not summed.
                if (v.isNull())
                    continue;
                d = Decimal::fromVariant(v);
            }
            // Each value goes into every level at once; step() clears a group's map when that
            // group starts.
            for (Accumulators &level : s.levels) {
                Accumulator &a = level[f];
                ++a.count;
                if (d)
                    a.sum += *d;
            }
        }
    }

    void laySection(const ReportSection &section, ReportRows &rows, int pipeline, double xOffset);

    // Pages no band will be added to any more.
    qsizetype pagesDone() const { return doc.pages.size() - (pageOpen ? 1 : 0); }

    // The page-number texts of the pending entries from `from` on whose page
    // is done. Until the last page is laid the count is not known: texts
    // that need it show "..." and are written again at the end.
    qsizetype writePageTexts(qsizetype from, bool final)
    {
        // The pages so far. This is the real total only in the final call.
        const int total = static_cast<int>(doc.pages.size());
        const qsizetype done = pagesDone();
        const QString unknown = QStringLiteral("...");
        // With a restart page set, the shown total is R whatever the count, so it can be written
        // early.
        const QString shownTotal = final || values.numbering.restart != 0
                                       ? QString::number(values.numbering.shownTotal(total))
                                       : unknown;
        const QString pageCount = final ? QString::number(total) : unknown;
        qsizetype i = from;
        // Stops at the first entry on an unfinished page; since entries are in page order,
        // everything before it is done. The return value is where the next call resumes.
        for (; i < pending.size() && pending.at(i).page < done; ++i) {
            const PendingText &p = pending.at(i);
            // Example: with S=10 and R=0, page index 2 (page 3) shows 12.
            const int shown = values.numbering.shownNumber(static_cast<int>(p.page) + 1);
            QString text;
            switch (p.variable) {
            case ReportSystemVariable::PageOfTotal:
                // A pattern with %2 is filled in place; otherwise the text is the fixed "Página x
                // de y".
                text = p.pattern.contains(QLatin1String("%2"))
                           ? QString(p.pattern).replace(QLatin1String("%1"), QString::number(shown))
                                 .replace(QLatin1String("%2"), shownTotal)
                           : pageOfTotalText(QString::number(shown), shownTotal);
                break;
            case ReportSystemVariable::PageCount:
                text = pageCount;
                break;
            default:
                text = QString::number(shown);
            }
            if (p.variable != ReportSystemVariable::PageOfTotal && p.pattern.contains(QLatin1String("%1")))
                text = QString(p.pattern).replace(QLatin1String("%1"), text);
            doc.pages[p.page].items[p.item].text = text;
        }
        return i;
    }
};

// One section's rows, laid a row at a time: the master's run is kept
// between slices of an incremental layout, a sub-report's runs whole
// inside its parent's row.
class ReportLayouter::SectionRun
{
public:
    SectionRun(State &state, const ReportSection &section, ReportRows &rows, int pipeline, double xOffset)
        : st(state), rows(rows), pipeline(pipeline), xOffset(xOffset)
    {
        // Group fields take the order in which their first header or footer band appears, and that
        // order is the nesting: index 0 is outermost.
        for (const ReportBand &b : section.bands) {
            switch (b.kind) {
            case ReportBandKind::Title: titles.append(&b); break;
            case ReportBandKind::Detail: details.append(&b); break;
            case ReportBandKind::Summary: summaries.append(&b); break;
            case ReportBandKind::GroupHeader:
            case ReportBandKind::GroupFooter:
                if (!groupFields.contains(b.groupField.toUpper()))
                    groupFields.append(b.groupField.toUpper());
                break;
            default: break;
            }
        }
        n = groupFields.size();
        headers.resize(n);
        footers.resize(n);
        // The empty field comes first and counts rows.
        s.fields.append(QString());
        for (const ReportBand &b : section.bands) {
            if (b.kind == ReportBandKind::GroupHeader)
                headers[groupFields.indexOf(b.groupField.toUpper())].append(&b);
            else if (b.kind == ReportBandKind::GroupFooter)
                footers[groupFields.indexOf(b.groupField.toUpper())].append(&b);
            for (const ReportElement &e : b.elements)
                if (e.kind == ReportElementKind::Sum && !s.fields.contains(e.field.toUpper()))
                    s.fields.append(e.field.toUpper());
        }
        s.levels.resize(n + 1);
        // The last row is kept only when the section has groups or summaries to show it after the
        // cursor moves on.
        keepLast = n > 0 || !summaries.isEmpty();
    }
    SectionRun(const SectionRun &) = delete;
    SectionRun &operator=(const SectionRun &) = delete;

    void begin()
    {
        // Sums and rows are pushed before the titles, so titles see this section's rows (before
        // the first row) and its sums.
        st.sums.append(&s);
        st.stack.append({pipeline, &rows});
        for (const ReportBand *b : titles)
            st.emitBand(*b, &rows, xOffset, -1);
        columns = rows.columns();
    }

    // Lays the next row; false when there was none.
    bool step()
    {
        if (!rows.next())
            return false;
        QStringList keys;
        for (const QString &f : groupFields)
            keys.append(keyText(rows.value(f)));
        qsizetype changed = 0;
        if (any) {
            // changed becomes the first level whose key differs. Example: with groups REGION and
            // CITY, going from (N, A) to (N, B) gives 1, so CITY's footers are emitted, then its
            // map is cleared and its headers emitted.
            while (changed < n && keys.at(changed) == previousKeys.at(changed))
                ++changed;
            if (changed < n)
                footersFrom(changed);
        }
        if (!any || changed < n) {
            for (qsizetype l = changed; l < n; ++l) {
                // Group maps are cleared when the group starts, so a group header's sums show
                // nothing yet. The section-wide map at index n is never cleared.
                s.levels[l].clear();
                for (const ReportBand *b : headers.at(l))
                    st.emitBand(*b, &rows, xOffset, static_cast<int>(l));
            }
        }
        // Accumulated before the details, so detail sums include the current row.
        st.accumulate(s, rows);
        for (const ReportBand *b : details)
            st.emitBand(*b, &rows, xOffset, -1);
        if (keepLast)
            last.take(rows, columns);
        previousKeys = std::move(keys);
        any = true;
        return true;
    }

    void end()
    {
        // At the end every level is closed, innermost first.
        if (any && n > 0)
            footersFrom(0);
        // Summaries and the page footer see the snapshot, or no rows when the section had none.
        st.stack.last().rows = &last;
        for (const ReportBand *b : summaries)
            st.emitBand(*b, any ? &last : nullptr, xOffset, -1);
        st.stack.removeLast();
        st.sums.removeLast();
    }

private:
    // The stack's top is switched to the snapshot, so footers, page bands laid by a break and
    // sub-reports see the finished group's row. It is restored before the new group's headers.
    void footersFrom(qsizetype level)
    {
        st.stack.last().rows = &last;
        for (qsizetype l = n - 1; l >= level; --l)
            for (const ReportBand *b : footers.at(l))
                st.emitBand(*b, &last, xOffset, static_cast<int>(l));
        st.stack.last().rows = &rows;
    }

    State &st;
    ReportRows &rows;
    const int pipeline;
    const double xOffset;
    QStringList groupFields;
    QList<const ReportBand *> titles, details, summaries;
    qsizetype n = 0;
    QList<QList<const ReportBand *>> headers, footers;
    State::Sums s;
    QStringList columns;
    bool keepLast = false;
    SnapshotRows last;
    QStringList previousKeys;
    bool any = false;
};


void ReportLayouter::State::laySection(const ReportSection &section, ReportRows &rows, int pipeline, double xOffset)
{
    // A sub-report's run is laid whole, inside the parent row that emitted it.
    SectionRun run(*this, section, rows, pipeline, xOffset);
    run.begin();
    while (run.step()) {
    }
    run.end();
}

ReportLayouter::ReportLayouter(const ReportTemplate &layout, ReportDataSource &data, const ReportTextMeasure &measure,
                               ReportRunValues values)
    : mTemplate(layout), mData(data), mMeasure(measure), mValues(std::move(values))
{
}

ReportLayouter::~ReportLayouter()
{
    // The master's run points into the state and the rows: it goes first.
    mRun.reset();
}

QString ReportLayouter::pageOfTotalText(int shown, int total)
{
    return pageOfTotalText(QString::number(shown), QString::number(total));
}

QString ReportLayouter::pageOfTotalText(const QString &shown, const QString &total)
{
    return QStringLiteral("Página %1 de %2").arg(shown, total);
}

void ReportLayouter::start()
{
    // The aggregate is built in State's member order: template, data, measure and values, then
    // empty or zero page state.
    mState.reset(new State{mTemplate, mData, mMeasure, mValues, {}, {}, {}, false, 0, 0, 0, 0, {}, {}, {}});
    State &s = *mState;
    s.doc.page = mTemplate.page;
    // Only the master's first page header and first page footer are used.
    for (const ReportBand &b : mTemplate.master.bands) {
        if (b.kind == ReportBandKind::PageHeader && !s.pageHeader)
            s.pageHeader = &b;
        else if (b.kind == ReportBandKind::PageFooter && !s.pageFooter)
            s.pageFooter = &b;
    }
    mMaster = mData.master();
    s.openPage();
    // Without master rows the report is a single page with the header and footer only.
    if (mMaster) {
        mRun = std::make_unique<SectionRun>(s, mTemplate.master, *mMaster, 0, 0);
        mRun->begin();
    }
}

bool ReportLayouter::layoutMore(int masterRows)
{
    if (mFinished)
        return false;
    if (!mState)
        start();
    State &s = *mState;
    // A masterRows of 0 lays nothing and still returns true while a run exists.
    bool more = mRun != nullptr;
    for (int i = 0; more && i < masterRows; ++i)
        more = mRun->step();
    if (more) {
        // After a slice, pages that are done get their page-number texts, with "..." where the
        // count is still unknown.
        mTextsWritten = s.writePageTexts(mTextsWritten, false);
        return true;
    }
    if (mRun) {
        mRun->end();
        mRun.reset();
    }
    s.closePage();
    // Rewrites every pending text from the start with the real total.
    s.writePageTexts(0, true);
    mFinished = true;
    return false;
}

int ReportLayouter::pagesLaidOut() const
{
    // The page still open is not counted.
    return mState ? static_cast<int>(mState->pagesDone()) : 0;
}

const ReportDocument &ReportLayouter::document() const
{
    static const ReportDocument none;
    // Before start() an empty static document is returned.
    return mState ? mState->doc : none;
}

ReportDocument ReportLayouter::takeDocument()
{
    return mState ? std::move(mState->doc) : ReportDocument();
}

ReportDocument ReportLayouter::layout()
{
    // One slice with no row limit lays the whole report.
    while (layoutMore(std::numeric_limits<int>::max())) {
    }
    return takeDocument();
}
