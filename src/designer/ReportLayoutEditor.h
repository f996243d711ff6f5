// The report designer without widgets: a ReportTemplate being edited, with
// the page setup, the bands of each section (the master and every
// sub-report region), the elements placed on them and an undo of the last
// changes. The designer's window draws what this holds and calls it for
// every change.
//
// Promises:
// - Every change keeps the layout one that ReportTemplate::read accepts:
//   a group band always has its field, a page header or footer never sits
//   inside a sub-report, a data element always names its field, a
//   parameter its name, a sub-report its pipeline "Sub01" .. "Sub10", an
//   image only PNG or JPEG bytes. A change that would break that is
//   refused with a UserError and changes nothing.
// - Positions and sizes are millimetres, snapped to the grid; an element
//   moved stays inside the printable width and its band's height, and a
//   band grows to hold an element placed or sized past its bottom.
// - undo() takes back the last change (up to kUndoDepth of them), the
//   page setup included; a refused change leaves nothing to undo.
// - Section paths, band and element references are indices: they stay
//   valid until a band or element before them is added or removed.
#pragma once

#include "runners/report/ReportTemplate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

// A section: the master (empty path) or a sub-report region, reached by
// (band index, element index) pairs from the master down.
using ReportSectionPath = QList<int>;

// Element by element: Qt's own comparison of two empty lists of numbers
// hands a null pointer to memcmp.
inline bool isSameSection(const ReportSectionPath &a, const ReportSectionPath &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

struct ReportBandRef
{
    ReportSectionPath section;
    int band = -1;

    friend bool operator==(const ReportBandRef &a, const ReportBandRef &b)
    {
        return a.band == b.band && isSameSection(a.section, b.section);
    }
};

struct ReportElementRef
{
    ReportBandRef band;
    int element = -1;

    bool isValid() const { return band.band >= 0 && element >= 0; }
    friend bool operator==(const ReportElementRef &, const ReportElementRef &) = default;
};

class ReportLayoutEditor
{
public:
    static constexpr int kUndoDepth = 100;

    explicit ReportLayoutEditor(ReportTemplate layout = {});

    const ReportTemplate &layout() const { return mLayout; }
    // The stored form, and a stored form read back (the undo emptied);
    // a blob that is no template is refused with its message.
    QByteArray write() const { return mLayout.write(); }
    void read(const QByteArray &blob, const QString &reportName);
    // True after any change since the editor was made or last read.
    bool isModified() const { return mModified; }

    // The step, in millimetres, that positions and sizes snap to and the
    // arrow keys move by.
    double grid() const { return mGrid; }
    void setGrid(double mm);
    double snapped(double mm) const;
    // The page's width inside its margins.
    double printableWidth() const;

    // Page setup. A paper named here ("A4", "Carta", "Ofício") takes its
    // size; any other keeps the size given.
    static QStringList paperNames();
    void setPage(ReportPageSetup page);

    // The master's path, then every sub-report region's, depth first.
    QList<ReportSectionPath> sections() const;
    const ReportSection &section(const ReportSectionPath &path) const;
    const ReportBand &band(const ReportBandRef &ref) const;
    const ReportElement &element(const ReportElementRef &ref) const;
    // The pipelines no sub-report region of the layout is bound to yet.
    QStringList freePipelines() const;

    // Bands are kept in print order: page header, title, group headers,
    // detail, group footers, summary, page footer; a new band goes after
    // the last of its kind. Returns the new band.
    ReportBandRef addBand(const ReportSectionPath &section, ReportBandKind kind, const QString &groupField = {});
    void removeBand(const ReportBandRef &ref);
    void setBandHeight(const ReportBandRef &ref, double mm);
    void setGroupField(const ReportBandRef &ref, const QString &field);

    // The kinds by the names the stored form uses ("label", "field", ...).
    static QStringList kindNames();
    static ReportElementKind kindNamed(const QString &name);

    // A new element of the kind named at (x, y) of the band with the kind's
    // own size. `value` is what the kind needs: a label's or memo's text, a
    // field's, memo's or sum's column (a sum without a column counts rows),
    // a parameter's name, a sub-report's pipeline (the first free one when
    // empty; its region gets a detail band and reaches the right margin).
    ReportElementRef addElement(const ReportBandRef &band, const QString &kindName, double x, double y,
                                const QString &value = {});
    void removeElement(const ReportElementRef &ref);
    void moveElement(const ReportElementRef &ref, double x, double y);
    // Moves by whole grid steps (the arrow keys).
    void nudgeElement(const ReportElementRef &ref, int stepsRight, int stepsDown);
    void resizeElement(const ReportElementRef &ref, double width, double height);
    // Every property at once (the side panel); the geometry is snapped and
    // the kind-specific rules checked.
    void setElement(const ReportElementRef &ref, ReportElement element);
    // Embeds the picture of a file the developer chose.
    void setImageFile(const ReportElementRef &ref, const QString &path);

    bool canUndo() const { return !mUndo.isEmpty(); }
    void undo();

private:
    ReportSection &sectionAt(const ReportSectionPath &path);
    ReportBand &bandAt(const ReportBandRef &ref);
    ReportElement &elementAt(const ReportElementRef &ref);
    // Runs `edit` on the layout; kept with an undo step when it succeeds,
    // taken back whole when it throws.
    void change(const std::function<void()> &edit);
    static void check(const ReportElement &e);
    void place(const ReportElementRef &ref, ReportElement e);

    ReportTemplate mLayout;
    QList<ReportTemplate> mUndo;
    double mGrid = 1.0;
    bool mModified = false;
};
