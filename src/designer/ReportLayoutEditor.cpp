/*
 * Edits a ReportTemplate for the layout designer. Each mutation is validated first and then runs
 * inside change(). change() copies the template, restores the copy if the edit throws, and pushes
 * it onto a bounded undo list only when the template really changed. Sections nest inside
 * sub-report elements and are addressed by a path of (band, element) index pairs. bandAt and
 * elementAt resolve through sectionAt and throw a UserError for any index out of range. Sizes are
 * in millimetres and pass through place(), which snaps them to the grid, keeps the element inside
 * the printable width and grows its band.
 */
#include "designer/ReportLayoutEditor.h"

#include "common/Errors.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

struct LayoutPaper
{
    const char *name;
    double width;
    double height;
};
// Portrait sizes in millimetres.
const LayoutPaper kLayoutPapers[] = {{"A4", 210, 297}, {"Carta", 215.9, 279.4}, {"Ofício", 215.9, 355.6}};

// kLayoutKindNames and kLayoutKinds are parallel, ten entries each: kindNamed maps a name's index
// in the first to the kind at the same index, so their orders must match.
const char *const kLayoutKindNames[] = {"label", "field",     "memo",   "line",      "rectangle",
                                        "image", "system",    "parameter", "sum",    "subreport"};
const ReportElementKind kLayoutKinds[] = {
    ReportElementKind::Label,  ReportElementKind::Field,     ReportElementKind::Memo,
    ReportElementKind::Line,   ReportElementKind::Rectangle, ReportElementKind::Image,
    ReportElementKind::System, ReportElementKind::Parameter, ReportElementKind::Sum,
    ReportElementKind::SubReport};

// Where a band kind prints, which is where the designer lists it.
int printRank(ReportBandKind kind)
{
    // The ranks order the bands within a section: addBand inserts a new band after every band of
    // equal or lower rank.
    switch (kind) {
    case ReportBandKind::PageHeader: return 0;
    case ReportBandKind::Title: return 1;
    case ReportBandKind::GroupHeader: return 2;
    case ReportBandKind::Detail: return 3;
    case ReportBandKind::GroupFooter: return 4;
    case ReportBandKind::Summary: return 5;
    case ReportBandKind::PageFooter: return 6;
    }
    // Any value outside the listed kinds ranks like Detail.
    return 3;
}

// This caps band heights and an element's height and its bottom edge.
constexpr double kLayoutMaxMm = 5000;
constexpr qsizetype kLayoutMaxImage = 16 * 1024 * 1024;

bool isGroupBand(ReportBandKind kind)
{
    return kind == ReportBandKind::GroupHeader || kind == ReportBandKind::GroupFooter;
}

void collectSections(const ReportSection &s, const ReportSectionPath &path, QList<ReportSectionPath> &out)
{
    // Depth-first walk: the section's own path is added first, then each sub-section's path is
    // extended by band and element index. A sub at master band 2, element 1 gets (2, 1), and a sub
    // nested in it at band 0, element 3 gets (2, 1, 0, 3).
    out.append(path);
    for (int b = 0; b < s.bands.size(); ++b) {
        const ReportBand &band = s.bands.at(b);
        for (int e = 0; e < band.elements.size(); ++e) {
            if (!band.elements.at(e).sub.isEmpty())
                collectSections(band.elements.at(e).sub.first(), ReportSectionPath(path) << b << e, out);
        }
    }
}

} // namespace

ReportLayoutEditor::ReportLayoutEditor(ReportTemplate layout) : mLayout(std::move(layout)) {}

void ReportLayoutEditor::read(const QByteArray &blob, const QString &reportName)
{
    mLayout = ReportTemplate::read(blob, reportName);
    // Loading another layout clears the undo history and the modified flag.
    mUndo.clear();
    mModified = false;
}

void ReportLayoutEditor::setGrid(double mm)
{
    // The negated test refuses NaN as well; the allowed range is above 0 up to and including 50.
    if (!(mm > 0) || mm > 50)
        throw UserError(QStringLiteral("A grade deve ter entre 0 e 50 mm."));
    mGrid = mm;
}

double ReportLayoutEditor::snapped(double mm) const
{
    // Rounds to the nearest grid multiple: with a 2.5 mm grid, 7 mm gives round(2.8) * 2.5 = 7.5.
    return std::round(mm / mGrid) * mGrid;
}

double ReportLayoutEditor::printableWidth() const
{
    return mLayout.page.width - mLayout.page.marginLeft - mLayout.page.marginRight;
}

QStringList ReportLayoutEditor::paperNames()
{
    QStringList names;
    for (const LayoutPaper &p : kLayoutPapers)
        names << QString::fromUtf8(p.name);
    return names;
}

void ReportLayoutEditor::setPage(ReportPageSetup page)
{
    // A listed paper name replaces the given size with its own, swapped for landscape, so A4
    // landscape is 297 by 210. An unknown name keeps the width and height given.
    for (const LayoutPaper &p : kLayoutPapers) {
        if (page.paper == QString::fromUtf8(p.name)) {
            const bool landscape = page.orientation == ReportOrientation::Landscape;
            page.width = landscape ? p.height : p.width;
            page.height = landscape ? p.width : p.height;
        }
    }
    if (page.width < 10 || page.width > 2000 || page.height < 10 || page.height > 2000)
        throw UserError(QStringLiteral("O tamanho do papel deve ficar entre 10 e 2000 mm."));
    for (double m : {page.marginLeft, page.marginTop, page.marginRight, page.marginBottom}) {
        // The negated test refuses NaN as well as negative margins.
        if (!(m >= 0) || m > 500)
            throw UserError(QStringLiteral("As margens devem ficar entre 0 e 500 mm."));
    }
    // The margins must leave a positive area: on a 210 mm width, 105 mm left plus 105 mm right is
    // refused.
    if (page.marginLeft + page.marginRight >= page.width || page.marginTop + page.marginBottom >= page.height)
        throw UserError(QStringLiteral("As margens não deixam área para imprimir."));
    change([&] { mLayout.page = page; });
}

QList<ReportSectionPath> ReportLayoutEditor::sections() const
{
    QList<ReportSectionPath> out;
    collectSections(mLayout.master, {}, out);
    return out;
}

const ReportSection &ReportLayoutEditor::section(const ReportSectionPath &path) const
{
    // Reuses the throwing non-const lookup, which only finds the section and changes nothing.
    return const_cast<ReportLayoutEditor *>(this)->sectionAt(path);
}

const ReportBand &ReportLayoutEditor::band(const ReportBandRef &ref) const
{
    return const_cast<ReportLayoutEditor *>(this)->bandAt(ref);
}

const ReportElement &ReportLayoutEditor::element(const ReportElementRef &ref) const
{
    return const_cast<ReportLayoutEditor *>(this)->elementAt(ref);
}

ReportSection &ReportLayoutEditor::sectionAt(const ReportSectionPath &path)
{
    ReportSection *s = &mLayout.master;
    // The path is read in (band, element) pairs; a trailing odd index is never read by the loop
    // condition.
    for (int i = 0; i + 1 < path.size(); i += 2) {
        const int b = path.at(i);
        const int e = path.at(i + 1);
        if (b < 0 || b >= s->bands.size() || e < 0 || e >= s->bands.at(b).elements.size()
            || s->bands.at(b).elements.at(e).sub.isEmpty())
            throw UserError(QStringLiteral("Sub-relatório inexistente no modelo."));
        // Only the first section of a sub-report element is followed.
        s = &s->bands[b].elements[e].sub.first();
    }
    return *s;
}

ReportBand &ReportLayoutEditor::bandAt(const ReportBandRef &ref)
{
    ReportSection &s = sectionAt(ref.section);
    if (ref.band < 0 || ref.band >= s.bands.size())
        throw UserError(QStringLiteral("Faixa inexistente no modelo."));
    return s.bands[ref.band];
}

ReportElement &ReportLayoutEditor::elementAt(const ReportElementRef &ref)
{
    ReportBand &b = bandAt(ref.band);
    if (ref.element < 0 || ref.element >= b.elements.size())
        throw UserError(QStringLiteral("Elemento inexistente no modelo."));
    return b.elements[ref.element];
}

QStringList ReportLayoutEditor::freePipelines() const
{
    QStringList used;
    const QList<ReportSectionPath> all = sections();
    for (const ReportSectionPath &p : all)
        used << section(p).pipeline;
    QStringList free;
    // Free names are those of Sub01 to Sub10 that no section, the master included, uses as its
    // pipeline.
    for (int n = 1; n <= 10; ++n) {
        const QString name = QStringLiteral("Sub%1").arg(n, 2, 10, QLatin1Char('0'));
        if (!used.contains(name))
            free << name;
    }
    return free;
}

ReportBandRef ReportLayoutEditor::addBand(const ReportSectionPath &path, ReportBandKind kind, const QString &groupField)
{
    const ReportSection &s = section(path);
    // A non-empty path is a sub-section, which may not hold a page header or footer.
    if (!path.isEmpty() && (kind == ReportBandKind::PageHeader || kind == ReportBandKind::PageFooter))
        throw UserError(QStringLiteral("Cabeçalho e rodapé de página ficam só no relatório principal."));
    const QString field = groupField.trimmed();
    if (isGroupBand(kind) && field.isEmpty())
        throw UserError(QStringLiteral("Informe o campo do grupo."));
    int at = 0;
    for (int i = 0; i < s.bands.size(); ++i) {
        // With bands [PageHeader, Detail, PageFooter], a new GroupHeader (rank 2) gets at = 1 and
        // lands before Detail; a second Detail (rank 3) gets at = 2.
        if (printRank(s.bands.at(i).kind) <= printRank(kind))
            at = i + 1;
    }
    change([&] {
        ReportBand b;
        b.kind = kind;
        // The default height is 10 mm for a title and 6 mm otherwise, then snapped: with a 4 mm
        // grid, 6 becomes 8.
        b.height = snapped(kind == ReportBandKind::Title ? 10 : 6);
        if (isGroupBand(kind))
            b.groupField = field;
        sectionAt(path).bands.insert(at, b);
    });
    return {path, at};
}

void ReportLayoutEditor::removeBand(const ReportBandRef &ref)
{
    // Called only to validate the reference, so a bad one throws before change copies the
    // template.
    bandAt(ref);
    change([&] { sectionAt(ref.section).bands.removeAt(ref.band); });
}

void ReportLayoutEditor::setBandHeight(const ReportBandRef &ref, double mm)
{
    // The height is snapped before the range check; NaN fails the negated test.
    const double h = snapped(mm);
    if (!(h >= 0) || h > kLayoutMaxMm)
        throw UserError(QStringLiteral("Altura de faixa fora dos limites."));
    bandAt(ref);
    change([&] { bandAt(ref).height = h; });
}

void ReportLayoutEditor::setGroupField(const ReportBandRef &ref, const QString &field)
{
    if (!isGroupBand(band(ref).kind))
        throw UserError(QStringLiteral("Só as faixas de grupo têm campo."));
    if (field.trimmed().isEmpty())
        throw UserError(QStringLiteral("Informe o campo do grupo."));
    change([&] { bandAt(ref).groupField = field.trimmed(); });
}

QStringList ReportLayoutEditor::kindNames()
{
    QStringList names;
    for (const char *n : kLayoutKindNames)
        names << QString::fromLatin1(n);
    return names;
}

ReportElementKind ReportLayoutEditor::kindNamed(const QString &name)
{
    // The name must match one of kindNames() exactly, case included.
    const int i = static_cast<int>(kindNames().indexOf(name));
    if (i < 0)
        throw UserError(QStringLiteral("Tipo de elemento desconhecido: \"%1\".").arg(name.left(40)));
    return kLayoutKinds[i];
}

void ReportLayoutEditor::check(const ReportElement &e)
{
    // The per-kind requirements come first, then rules for every kind: only a sub-report has
    // sections, an image is empty or starts with one of the two accepted signatures and is at most
    // 16 MB, fonts are 1 to 400 points and pen widths 0 to 50.
    switch (e.kind) {
    case ReportElementKind::Field:
        if (e.field.trimmed().isEmpty())
            throw UserError(QStringLiteral("Escolha o campo do elemento."));
        break;
    case ReportElementKind::Sum:
        // A Sum element whose aggregate is not Sum, such as Count, needs no field.
        if (e.aggregate == ReportAggregate::Sum && e.field.trimmed().isEmpty())
            throw UserError(QStringLiteral("Escolha o campo a somar."));
        break;
    case ReportElementKind::Parameter:
        if (e.text.trimmed().isEmpty())
            throw UserError(QStringLiteral("Informe o nome do parâmetro."));
        break;
    case ReportElementKind::SubReport:
        // A sub-report holds exactly one section, whose pipeline is a valid pipeline name other
        // than Master.
        if (e.sub.size() != 1 || e.sub.first().pipeline == QLatin1String("Master")
            || !ReportTemplate::isPipelineName(e.sub.first().pipeline))
            throw UserError(QStringLiteral("O sub-relatório deve usar uma fonte de \"Sub01\" a \"Sub10\"."));
        break;
    default:
        break;
    }
    if (e.kind != ReportElementKind::SubReport && !e.sub.isEmpty())
        throw UserError(QStringLiteral("Só o sub-relatório tem faixas próprias."));
    if (e.kind == ReportElementKind::Image && !e.image.isEmpty() && !e.image.startsWith("\x89PNG\r\n\x1a\n")
        && !e.image.startsWith("\xff\xd8\xff"))
        throw UserError(QStringLiteral("A imagem deve ser PNG ou JPEG."));
    if (e.image.size() > kLayoutMaxImage)
        throw UserError(QStringLiteral("A imagem passa de 16 MB."));
    if (e.font.pointSize < 1 || e.font.pointSize > 400)
        throw UserError(QStringLiteral("Tamanho de fonte fora dos limites."));
    if (e.penWidth < 0 || e.penWidth > 50)
        throw UserError(QStringLiteral("Espessura de linha fora dos limites."));
}

ReportElementRef ReportLayoutEditor::addElement(const ReportBandRef &bandRef, const QString &kindName, double x,
                                                double y, const QString &value)
{
    ReportElement e;
    e.kind = kindNamed(kindName);
    const QString v = value.trimmed();
    // The default is 30 by 5 mm, changed per kind below; a Line keeps height 0, because place
    // gives only non-lines a one-step minimum.
    double w = 30, h = 5;
    switch (e.kind) {
    // A blank value gives the label "Texto"; otherwise the value is kept untrimmed.
    case ReportElementKind::Label: e.text = v.isEmpty() ? QStringLiteral("Texto") : value; break;
    case ReportElementKind::Field: e.field = v; break;
    case ReportElementKind::Memo:
        w = 60;
        h = 10;
        e.field = v;
        if (v.isEmpty())
            e.text = QStringLiteral("Texto");
        break;
    case ReportElementKind::Line: w = 50; h = 0; break;
    case ReportElementKind::Rectangle: h = 10; break;
    case ReportElementKind::Image: w = 20; h = 20; break;
    case ReportElementKind::System: w = 40; break;
    // Parameter names are stored trimmed and uppercased.
    case ReportElementKind::Parameter: e.text = v.toUpper(); break;
    case ReportElementKind::Sum:
        e.field = v;
        // A blank value makes a Count without a field, otherwise a Sum over that field; the
        // element is right-aligned either way.
        e.aggregate = v.isEmpty() ? ReportAggregate::Count : ReportAggregate::Sum;
        e.align = ReportAlign::Right;
        break;
    case ReportElementKind::SubReport: {
        const QStringList free = freePipelines();
        ReportSection s;
        // A blank value takes the first free pipeline; value(0) is empty when none is free, which
        // the next check refuses.
        s.pipeline = v.isEmpty() ? free.value(0) : v;
        if (s.pipeline.isEmpty())
            throw UserError(QStringLiteral("Os dez sub-relatórios já estão no modelo."));
        // A pipeline name already in use is refused here; a value that is not a pipeline name, or
        // is Master, passes here and is refused by check.
        if (!v.isEmpty() && ReportTemplate::isPipelineName(v) && v != QLatin1String("Master") && !free.contains(v))
            throw UserError(QStringLiteral("O sub-relatório \"%1\" já está no modelo.").arg(v));
        s.bands.append(ReportBand{ReportBandKind::Detail, 5, {}, {}});
        e.sub.append(s);
        // The sub-report runs from x's snapped position to the right edge: with 190 mm usable and
        // x = 20, the width is 170.
        w = printableWidth() - snapped(x);
        h = 10;
        break;
    }
    }
    e.x = x;
    e.y = y;
    e.width = w;
    e.height = h;
    check(e);
    // The new element's index is the band's element count, taken before the append.
    const int at = static_cast<int>(band(bandRef).elements.size());
    const ReportElementRef ref{bandRef, at};
    change([&] {
        bandAt(bandRef).elements.append(e);
        // place overwrites the appended copy with the snapped, clamped one and grows the band.
        place(ref, e);
    });
    return ref;
}

// Snaps, keeps the element inside the printable width and its band, and
// grows the band to hold it.
void ReportLayoutEditor::place(const ReportElementRef &ref, ReportElement e)
{
    const double usable = printableWidth();
    // The width is clamped to the usable width and, except for lines, kept at least one grid step.
    // x is then clamped so the element fits: with 190 usable and width 50, x = 170 becomes 140.
    e.width = std::clamp(snapped(e.width), 0.0, std::max(usable, 0.0));
    e.height = std::clamp(snapped(e.height), 0.0, kLayoutMaxMm);
    if (e.kind != ReportElementKind::Line) {
        e.width = std::max(e.width, mGrid);
        e.height = std::max(e.height, mGrid);
    }
    e.x = std::clamp(snapped(e.x), 0.0, std::max(0.0, usable - e.width));
    e.y = std::clamp(snapped(e.y), 0.0, kLayoutMaxMm - e.height);
    ReportBand &b = bandAt(ref.band);
    // A band only ever grows here, to the element's bottom edge.
    b.height = std::max(b.height, e.y + e.height);
    b.elements[ref.element] = std::move(e);
}

void ReportLayoutEditor::removeElement(const ReportElementRef &ref)
{
    element(ref);
    change([&] { bandAt(ref.band).elements.removeAt(ref.element); });
}

void ReportLayoutEditor::moveElement(const ReportElementRef &ref, double x, double y)
{
    ReportElement e = element(ref);
    const double bandHeight = band(ref.band).height;
    e.x = x;
    // A move stays in its band; only a size may push the band's bottom.
    e.y = std::min(y, std::max(0.0, bandHeight - e.height));
    change([&] { place(ref, e); });
}

void ReportLayoutEditor::nudgeElement(const ReportElementRef &ref, int stepsRight, int stepsDown)
{
    const ReportElement &e = element(ref);
    // Moves by whole grid steps: with a 2.5 mm grid, stepsRight = -2 moves 5 mm to the left.
    moveElement(ref, e.x + stepsRight * mGrid, e.y + stepsDown * mGrid);
}

void ReportLayoutEditor::resizeElement(const ReportElementRef &ref, double width, double height)
{
    ReportElement e = element(ref);
    // Negative or NaN sizes are refused; place then snaps and clamps the rest.
    if (!(width >= 0) || !(height >= 0))
        throw UserError(QStringLiteral("Tamanho de elemento fora dos limites."));
    e.width = width;
    e.height = height;
    change([&] { place(ref, e); });
}

void ReportLayoutEditor::setElement(const ReportElementRef &ref, ReportElement e)
{
    const ReportElement &old = element(ref);
    if (e.kind != old.kind)
        throw UserError(QStringLiteral("O tipo de um elemento não muda; inclua um novo."));
    // A sub-report may switch pipeline only to a free one; keeping its current pipeline needs no
    // check.
    if (e.kind == ReportElementKind::SubReport && !e.sub.isEmpty() && !old.sub.isEmpty()
        && e.sub.first().pipeline != old.sub.first().pipeline && !freePipelines().contains(e.sub.first().pipeline))
        throw UserError(QStringLiteral("O sub-relatório \"%1\" já está no modelo.").arg(e.sub.first().pipeline));
    check(e);
    change([&] { place(ref, e); });
}

void ReportLayoutEditor::setImageFile(const ReportElementRef &ref, const QString &path)
{
    ReportElement e = element(ref);
    if (e.kind != ReportElementKind::Image)
        throw UserError(QStringLiteral("Só um elemento de imagem recebe uma figura."));
    QFile file(path);
    // The file size is checked before the file is opened; setElement then runs check, which
    // refuses content that is not an accepted image.
    if (file.size() > kLayoutMaxImage)
        throw UserError(QStringLiteral("A imagem passa de 16 MB."));
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Não foi possível ler o arquivo \"%1\".").arg(path));
    e.image = file.readAll();
    setElement(ref, e);
}

void ReportLayoutEditor::undo()
{
    if (mUndo.isEmpty())
        return;
    // The last snapshot is restored without being recorded, so there is no redo; the layout counts
    // as modified even when it returns to its loaded state.
    mLayout = mUndo.takeLast();
    mModified = true;
}

void ReportLayoutEditor::change(const std::function<void()> &edit)
{
    ReportTemplate before = mLayout;
    try {
        edit();
    } catch (...) {
        mLayout = std::move(before);
        throw;
    }
    // An edit that leaves the template equal pushes nothing and leaves mModified as it was.
    if (before == mLayout)
        return;
    mUndo.append(std::move(before));
    // Once more than kUndoDepth snapshots are held, the oldest is dropped.
    if (mUndo.size() > kUndoDepth)
        mUndo.removeFirst();
    mModified = true;
}
