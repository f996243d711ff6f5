// The stored layout of a report: page settings, bands and their elements,
// and the sub-report regions bound to the data pipelines by name.
//
// Promises:
// - read() accepts only this program's own format at a version it knows,
//   and refuses a malformed blob, an unknown element or band kind, a value
//   of the wrong type and sizes beyond fixed limits with a UserError that
//   names the report; it never crashes on any input.
// - A template holds data only: texts, field names, formats, geometry and
//   embedded pictures. Nothing in it names a file, a process or SQL, and
//   nothing in it is evaluated: templates arrive from packages too.
// - write() followed by read() gives back an equal template.
//
// Geometry is in millimetres; a band's elements are placed relative to the
// band's top-left corner inside the page margins.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct ReportFont
{
    QString family = QStringLiteral("Sans Serif");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;

    friend bool operator==(const ReportFont &, const ReportFont &) = default;
};

enum class ReportAlign { Left, Center, Right };

enum class ReportElementKind {
    Label,      // fixed text
    Field,      // a column of the band's pipeline, through a display format
    Memo,       // text (fixed or from a column) wrapped to its width; the band grows
    Line,
    Rectangle,
    Image,      // embedded picture bytes, or a blob column
    System,     // page number, page-of-total, page count, print date and time
    Parameter,  // a report parameter ("PAGINA" and the run's own)
    Sum,        // sum or count of a column per group or per report
    SubReport,  // a region whose rows come from a "SubNN" pipeline
};

enum class ReportSystemVariable { PageNumber, PageOfTotal, PageCount, PrintDate, PrintTime, PrintDateTime };

enum class ReportAggregate { Sum, Count };

// Which rows a sum covers: those of the innermost group around the band, or
// every row of the section.
enum class ReportSumScope { Group, Report };

struct ReportSection;

struct ReportElement
{
    ReportElementKind kind = ReportElementKind::Label;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString text;    // Label, Memo without a field; Parameter: its name
    QString field;   // Field, Memo, Image, Sum
    QString format;  // display format of Field, Sum, System dates
    ReportFont font;
    ReportAlign align = ReportAlign::Left;
    double penWidth = 0.2;  // Line, Rectangle
    bool filled = false;    // Rectangle
    QByteArray image;       // Image: PNG or JPEG bytes
    ReportSystemVariable variable = ReportSystemVariable::PageNumber;
    ReportAggregate aggregate = ReportAggregate::Sum;
    ReportSumScope scope = ReportSumScope::Report;
    // SubReport: the pipeline's bands (shared so the element stays a cheap value).
    QList<ReportSection> sub;

    bool operator==(const ReportElement &) const;
};

enum class ReportBandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

struct ReportBand
{
    ReportBandKind kind = ReportBandKind::Detail;
    double height = 5;
    QString groupField;  // GroupHeader, GroupFooter
    QList<ReportElement> elements;

    friend bool operator==(const ReportBand &, const ReportBand &) = default;
};

// The bands that print the rows of one pipeline.
struct ReportSection
{
    QString pipeline = QStringLiteral("Master");
    QList<ReportBand> bands;

    friend bool operator==(const ReportSection &, const ReportSection &) = default;
};

enum class ReportOrientation { Portrait, Landscape };

struct ReportPageSetup
{
    QString paper = QStringLiteral("A4");
    double width = 210;   // of the paper as printed, orientation applied
    double height = 297;
    ReportOrientation orientation = ReportOrientation::Portrait;
    double marginLeft = 6.35;
    double marginTop = 6.35;
    double marginRight = 6.35;
    double marginBottom = 6.35;

    friend bool operator==(const ReportPageSetup &, const ReportPageSetup &) = default;
};

struct ReportTemplate
{
    static constexpr int kVersion = 1;

    ReportPageSetup page;
    ReportSection master;

    friend bool operator==(const ReportTemplate &, const ReportTemplate &) = default;

    // The layout a report has before anyone designed one: a title, a header
    // row with the column names and one detail line per row.
    static ReportTemplate tabular(const QString &title, const QStringList &columns);

    // Throws UserError naming `reportName` for anything but a valid template.
    static ReportTemplate read(const QByteArray &blob, const QString &reportName);
    QByteArray write() const;

    // The pipeline names a template may bind: "Master", "Sub01" .. "Sub10".
    static bool isPipelineName(const QString &name);
};
