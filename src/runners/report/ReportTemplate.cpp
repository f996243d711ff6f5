// The template's JSON form. The reader checks every key and value it meets
// and counts what it builds, so a hostile or damaged blob costs a bounded
// amount of memory and time and ends in a message, never in a crash.
#include "runners/report/ReportTemplate.h"

#include "common/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

// The value the "format" key must hold; write() stamps it and readTemplate() refuses any other
// value.
const QString kFormat = QStringLiteral("TALVENOR-RELATORIO");

// Far above any real report, far below what would hurt.
constexpr qsizetype kMaxBlob = 32 * 1024 * 1024;
// The element and band limits are totals for the whole template, sub-reports included, because one
// Reader counts across the whole read.
constexpr int kMaxElements = 20000;
constexpr int kMaxBands = 2000;
// Measured in QChars, per string value.
constexpr qsizetype kMaxText = 64 * 1024;
// A bound on the decoded image; the base64 text is bounded at 4/3 of this, plus padding, before
// any decoding.
constexpr qsizetype kMaxImage = 16 * 1024 * 1024;
// Bounds element positions, which may be negative down to minus this value, and sizes and band
// heights, which start at zero.
constexpr double kMaxCoordinate = 5000;  // millimetres
// Master bands are read at depth 0, and a sub-report is refused in elements whose depth has
// reached this value, so at most ten sub-report levels nest below the master.
constexpr int kMaxSubDepth = 10;

// Pairs an enum value with its JSON spelling; each table below serves both choice() when reading
// and nameOf() when writing, so both directions use the same names.
template <typename Enum>
struct EnumName
{
    Enum value;
    const char *name;
};
const EnumName<ReportBandKind> kBandNames[] = {
    {ReportBandKind::Title, "title"},       {ReportBandKind::PageHeader, "pageHeader"},
    {ReportBandKind::GroupHeader, "groupHeader"}, {ReportBandKind::Detail, "detail"},
    {ReportBandKind::GroupFooter, "groupFooter"}, {ReportBandKind::Summary, "summary"},
    {ReportBandKind::PageFooter, "pageFooter"},
};
const EnumName<ReportElementKind> kKindNames[] = {
    {ReportElementKind::Label, "label"},         {ReportElementKind::Field, "field"},
    {ReportElementKind::Memo, "memo"},           {ReportElementKind::Line, "line"},
    {ReportElementKind::Rectangle, "rectangle"}, {ReportElementKind::Image, "image"},
    {ReportElementKind::System, "system"},       {ReportElementKind::Parameter, "parameter"},
    {ReportElementKind::Sum, "sum"},             {ReportElementKind::SubReport, "subreport"},
};
const EnumName<ReportAlign> kAlignNames[] = {
    {ReportAlign::Left, "left"}, {ReportAlign::Center, "center"}, {ReportAlign::Right, "right"}};
const EnumName<ReportSystemVariable> kVariableNames[] = {
    {ReportSystemVariable::PageNumber, "pageNumber"}, {ReportSystemVariable::PageOfTotal, "pageOfTotal"},
    {ReportSystemVariable::PageCount, "pageCount"},   {ReportSystemVariable::PrintDate, "printDate"},
    {ReportSystemVariable::PrintTime, "printTime"},   {ReportSystemVariable::PrintDateTime, "printDateTime"},
};
const EnumName<ReportAggregate> kAggregateNames[] = {
    {ReportAggregate::Sum, "sum"}, {ReportAggregate::Count, "count"}};
const EnumName<ReportSumScope> kScopeNames[] = {
    {ReportSumScope::Group, "group"}, {ReportSumScope::Report, "report"}};
const EnumName<ReportOrientation> kOrientationNames[] = {
    {ReportOrientation::Portrait, "portrait"}, {ReportOrientation::Landscape, "landscape"}};

// Linear search of the table; a value missing from it yields an empty string.
template <typename Enum, size_t N>
QString nameOf(const EnumName<Enum> (&table)[N], Enum value)
{
    for (const auto &entry : table)
        if (entry.value == value)
            return QString::fromLatin1(entry.name);
    return {};
}

// Refusals carry their detail up to read(), which names the report.
struct Refusal
{
    QString detail;
};

// Holds the band and element counters for one read, so a fresh Reader is needed per blob for the
// limits to count from zero.
class Reader
{
public:
    // Checks run in a fixed order: unknown keys, then format, then version, which must be a JSON
    // number exactly equal to kVersion; a version sent as a string is reported as "ausente", just
    // like a missing one.
    ReportTemplate readTemplate(const QJsonObject &root)
    {
        allowOnly(root, {"format", "version", "page", "bands"}, QStringLiteral("o modelo"));
        if (root.value(QStringLiteral("format")).toString() != kFormat)
            throw Refusal{QStringLiteral("não é um modelo de relatório deste sistema")};
        const QJsonValue version = root.value(QStringLiteral("version"));
        if (!version.isDouble() || version.toDouble() != ReportTemplate::kVersion)
            throw Refusal{QStringLiteral("versão %1 do modelo não é conhecida")
                              .arg(version.isDouble() ? QString::number(version.toDouble())
                                                      : QStringLiteral("ausente"))};
        ReportTemplate t;
        // Without "page", the page keeps ReportPageSetup's defaults, which are still checked by
        // nothing here.
        if (root.contains(QStringLiteral("page")))
            t.page = readPage(object(root.value(QStringLiteral("page")), QStringLiteral("page")));
        // The top-level pipeline is never read from JSON; it is always "Master".
        t.master.pipeline = QStringLiteral("Master");
        // Depth 0 with topLevel set is the only place where page header and page footer bands are
        // accepted.
        t.master.bands = readBands(root.value(QStringLiteral("bands")), 0, true);
        return t;
    }

private:
    // Each key of the object must appear in `keys`; the offending key is cut to 40 characters, so
    // an enormous key cannot bloat the message.
    static void allowOnly(const QJsonObject &o, std::initializer_list<const char *> keys, const QString &where)
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool known = false;
            for (const char *k : keys)
                known = known || it.key() == QLatin1String(k);
            if (!known)
                throw Refusal{QStringLiteral("chave desconhecida \"%1\" em %2").arg(it.key().left(40), where)};
        }
    }

    static QJsonObject object(const QJsonValue &v, const QString &where)
    {
        if (!v.isObject())
            throw Refusal{QStringLiteral("\"%1\" deveria ser um objeto").arg(where)};
        return v.toObject();
    }

    // An absent key returns the fallback without a range check; a present one must be a finite
    // JSON number within [low, high], both ends included, so "5" as a string is refused rather
    // than converted.
    static double number(const QJsonObject &o, const char *key, double fallback, double low, double high)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || !std::isfinite(d) || d < low || d > high)
            throw Refusal{QStringLiteral("valor de \"%1\" fora dos limites").arg(QLatin1String(key))};
        return d;
    }

    // Absent and "" both give an empty string, so callers cannot tell them apart.
    static QString text(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isString() || v.toString().size() > kMaxText)
            throw Refusal{QStringLiteral("valor de \"%1\" inválido").arg(QLatin1String(key))};
        return v.toString();
    }

    // Absent means false; any non-boolean value, such as 0 or "true", is refused.
    static bool boolean(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return false;
        if (!v.isBool())
            throw Refusal{QStringLiteral("valor de \"%1\" inválido").arg(QLatin1String(key))};
        return v.toBool();
    }

    // A non-string value turns into an empty string, which matches none of the table's non-empty
    // names and is refused.
    template <typename Enum, size_t N>
    static Enum choice(const QJsonObject &o, const char *key, const EnumName<Enum> (&table)[N], Enum fallback)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        for (const auto &entry : table)
            if (v.toString() == QLatin1String(entry.name))
                return entry.value;
        throw Refusal{QStringLiteral("valor de \"%1\" desconhecido").arg(QLatin1String(key))};
    }

    static ReportPageSetup readPage(const QJsonObject &o)
    {
        allowOnly(o, {"paper", "width", "height", "orientation", "margins"}, QStringLiteral("page"));
        ReportPageSetup p;
        p.paper = text(o, "paper");
        // Both an absent and an empty "paper" become "A4".
        if (p.paper.isEmpty())
            p.paper = QStringLiteral("A4");
        p.width = number(o, "width", p.width, 10, 2000);
        p.height = number(o, "height", p.height, 10, 2000);
        p.orientation = choice(o, "orientation", kOrientationNames, p.orientation);
        if (o.contains(QStringLiteral("margins"))) {
            const QJsonValue m = o.value(QStringLiteral("margins"));
            // Exactly four numbers, in the order left, top, right, bottom.
            if (!m.isArray() || m.toArray().size() != 4)
                throw Refusal{QStringLiteral("\"margins\" deveria ter quatro números")};
            double values[4];
            for (int i = 0; i < 4; ++i) {
                const QJsonValue v = m.toArray().at(i);
                // The -1 fallback together with the !(x >= 0) test refuses non-numbers and NaN;
                // each margin must lie in [0, 500].
                values[i] = v.toDouble(-1);
                if (!v.isDouble() || !(values[i] >= 0) || values[i] > 500)
                    throw Refusal{QStringLiteral("margem fora dos limites")};
            }
            p.marginLeft = values[0];
            p.marginTop = values[1];
            p.marginRight = values[2];
            p.marginBottom = values[3];
        }
        // Also checked when width, height or margins kept their defaults; e.g. width 100 with left
        // and right margins of 50 gives 100 >= 100 and is refused.
        if (p.marginLeft + p.marginRight >= p.width || p.marginTop + p.marginBottom >= p.height)
            throw Refusal{QStringLiteral("as margens não deixam área para imprimir")};
        return p;
    }

    // An absent "bands" gives no bands; the counter grows before each band is built, so the 2001st
    // band of the whole template is refused.
    QList<ReportBand> readBands(const QJsonValue &value, int depth, bool topLevel)
    {
        if (value.isUndefined())
            return {};
        if (!value.isArray())
            throw Refusal{QStringLiteral("\"bands\" deveria ser uma lista")};
        QList<ReportBand> bands;
        for (const QJsonValue &v : value.toArray()) {
            if (++mBands > kMaxBands)
                throw Refusal{QStringLiteral("faixas demais")};
            const QJsonObject o = object(v, QStringLiteral("band"));
            allowOnly(o, {"kind", "height", "groupField", "elements"}, QStringLiteral("uma faixa"));
            ReportBand b;
            if (!o.contains(QStringLiteral("kind")))
                throw Refusal{QStringLiteral("faixa sem \"kind\"")};
            // Presence was just required, so the fallback is never used; only the table's names
            // are accepted.
            b.kind = choice(o, "kind", kBandNames, b.kind);
            if (!topLevel && (b.kind == ReportBandKind::PageHeader || b.kind == ReportBandKind::PageFooter))
                throw Refusal{QStringLiteral("cabeçalho ou rodapé de página dentro de um sub-relatório")};
            b.height = number(o, "height", b.height, 0, kMaxCoordinate);
            b.groupField = text(o, "groupField");
            const bool isGroup = b.kind == ReportBandKind::GroupHeader || b.kind == ReportBandKind::GroupFooter;
            // A group field is required exactly for group header and footer bands; e.g. a detail
            // band with a groupField is refused, and so is a groupHeader without one.
            if (isGroup != !b.groupField.isEmpty())
                throw Refusal{QStringLiteral("faixa de grupo sem campo, ou campo em faixa que não é de grupo")};
            b.elements = readElements(o.value(QStringLiteral("elements")), depth);
            bands.append(std::move(b));
        }
        return bands;
    }

    // An absent "elements" gives no elements; the shared counter limits elements across every band
    // and sub-report.
    QList<ReportElement> readElements(const QJsonValue &value, int depth)
    {
        if (value.isUndefined())
            return {};
        if (!value.isArray())
            throw Refusal{QStringLiteral("\"elements\" deveria ser uma lista")};
        QList<ReportElement> elements;
        for (const QJsonValue &v : value.toArray()) {
            if (++mElements > kMaxElements)
                throw Refusal{QStringLiteral("elementos demais")};
            const QJsonObject o = object(v, QStringLiteral("element"));
            allowOnly(o,
                      {"kind", "x", "y", "width", "height", "text", "field", "format", "font", "align", "penWidth",
                       "filled", "image", "variable", "aggregate", "scope", "pipeline", "bands"},
                      QStringLiteral("um elemento"));
            ReportElement e;
            if (!o.contains(QStringLiteral("kind")))
                throw Refusal{QStringLiteral("elemento sem \"kind\"")};
            e.kind = choice(o, "kind", kKindNames, e.kind);
            // Position and size default to 0 when absent.
            e.x = number(o, "x", 0, -kMaxCoordinate, kMaxCoordinate);
            e.y = number(o, "y", 0, -kMaxCoordinate, kMaxCoordinate);
            e.width = number(o, "width", 0, 0, kMaxCoordinate);
            e.height = number(o, "height", 0, 0, kMaxCoordinate);
            e.text = text(o, "text");
            e.field = text(o, "field");
            e.format = text(o, "format");
            if (o.contains(QStringLiteral("font")))
                e.font = readFont(object(o.value(QStringLiteral("font")), QStringLiteral("font")));
            e.align = choice(o, "align", kAlignNames, e.align);
            e.penWidth = number(o, "penWidth", e.penWidth, 0, 50);
            e.filled = boolean(o, "filled");
            if (o.contains(QStringLiteral("image"))) {
                const QJsonValue img = o.value(QStringLiteral("image"));
                // The length check runs before decoding, so an oversized string is never decoded;
                // AbortOnBase64DecodingErrors makes any invalid character a refusal rather than
                // being skipped.
                if (!img.isString() || img.toString().size() > kMaxImage * 4 / 3 + 4)
                    throw Refusal{QStringLiteral("imagem inválida ou grande demais")};
                const auto decoded = QByteArray::fromBase64Encoding(img.toString().toLatin1(),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    throw Refusal{QStringLiteral("imagem inválida")};
                e.image = *decoded;
            }
            // variable, aggregate and scope are read and checked for every kind of element, not
            // only for system and sum elements.
            e.variable = choice(o, "variable", kVariableNames, e.variable);
            e.aggregate = choice(o, "aggregate", kAggregateNames, e.aggregate);
            e.scope = choice(o, "scope", kScopeNames, e.scope);
            // A Field, and a Sum that adds values, need a field; a Sum that counts does not.
            const bool needsField = e.kind == ReportElementKind::Field
                                    || (e.kind == ReportElementKind::Sum && e.aggregate == ReportAggregate::Sum);
            if (needsField && e.field.isEmpty())
                throw Refusal{QStringLiteral("elemento de dado sem campo")};
            // A parameter element names its parameter in "text".
            if (e.kind == ReportElementKind::Parameter && e.text.isEmpty())
                throw Refusal{QStringLiteral("parâmetro sem nome")};
            // Only a sub-report element may carry "pipeline" and "bands"; each one gets exactly
            // one section, read one level deeper and with page bands refused.
            if (e.kind == ReportElementKind::SubReport) {
                if (depth >= kMaxSubDepth)
                    throw Refusal{QStringLiteral("sub-relatórios aninhados demais")};
                ReportSection s;
                s.pipeline = text(o, "pipeline");
                // isPipelineName() also accepts "Master", so that name is excluded separately
                // here, leaving "Sub01" to "Sub10".
                if (!ReportTemplate::isPipelineName(s.pipeline) || s.pipeline == QLatin1String("Master"))
                    throw Refusal{QStringLiteral("sub-relatório sem fonte de dados \"Sub01\" a \"Sub10\"")};
                s.bands = readBands(o.value(QStringLiteral("bands")), depth + 1, false);
                e.sub.append(std::move(s));
            } else if (o.contains(QStringLiteral("pipeline")) || o.contains(QStringLiteral("bands"))) {
                throw Refusal{QStringLiteral("fonte de dados ou faixas fora de um sub-relatório")};
            }
            elements.append(std::move(e));
        }
        return elements;
    }

    // An empty or absent family keeps the default and a longer one is cut to 200 characters; the
    // size must lie in [1, 400]; bold and italic default to false.
    static ReportFont readFont(const QJsonObject &o)
    {
        allowOnly(o, {"family", "size", "bold", "italic"}, QStringLiteral("font"));
        ReportFont f;
        const QString family = text(o, "family");
        if (!family.isEmpty())
            f.family = family.left(200);
        f.pointSize = number(o, "size", f.pointSize, 1, 400);
        f.bold = boolean(o, "bold");
        f.italic = boolean(o, "italic");
        return f;
    }

    // Running totals over the whole template, checked against kMaxBands and kMaxElements.
    int mBands = 0;
    int mElements = 0;
};

// Declared ahead of writeElement() because an element's sub-report writes its bands, and
// writeBands() in turn writes elements.
QJsonArray writeBands(const QList<ReportBand> &bands);

// Kind and geometry are always written; every other field is omitted when it equals that of a
// default ReportElement, so reading the JSON back restores it from the same defaults.
QJsonObject writeElement(const ReportElement &e)
{
    const ReportElement d;
    QJsonObject o;
    o.insert(QStringLiteral("kind"), nameOf(kKindNames, e.kind));
    o.insert(QStringLiteral("x"), e.x);
    o.insert(QStringLiteral("y"), e.y);
    o.insert(QStringLiteral("width"), e.width);
    o.insert(QStringLiteral("height"), e.height);
    if (!e.text.isEmpty())
        o.insert(QStringLiteral("text"), e.text);
    if (!e.field.isEmpty())
        o.insert(QStringLiteral("field"), e.field);
    if (!e.format.isEmpty())
        o.insert(QStringLiteral("format"), e.format);
    // The font is written whole as soon as any one of its parts differs from the default.
    if (!(e.font == d.font))
        o.insert(QStringLiteral("font"), QJsonObject{{QStringLiteral("family"), e.font.family},
                                                     {QStringLiteral("size"), e.font.pointSize},
                                                     {QStringLiteral("bold"), e.font.bold},
                                                     {QStringLiteral("italic"), e.font.italic}});
    if (e.align != d.align)
        o.insert(QStringLiteral("align"), nameOf(kAlignNames, e.align));
    if (e.penWidth != d.penWidth)
        o.insert(QStringLiteral("penWidth"), e.penWidth);
    if (e.filled)
        o.insert(QStringLiteral("filled"), true);
    if (!e.image.isEmpty())
        o.insert(QStringLiteral("image"), QString::fromLatin1(e.image.toBase64()));
    if (e.variable != d.variable)
        o.insert(QStringLiteral("variable"), nameOf(kVariableNames, e.variable));
    if (e.aggregate != d.aggregate)
        o.insert(QStringLiteral("aggregate"), nameOf(kAggregateNames, e.aggregate));
    if (e.scope != d.scope)
        o.insert(QStringLiteral("scope"), nameOf(kScopeNames, e.scope));
    // Only the first section is written; the reader builds exactly one section per sub-report
    // element.
    if (!e.sub.isEmpty()) {
        o.insert(QStringLiteral("pipeline"), e.sub.first().pipeline);
        o.insert(QStringLiteral("bands"), writeBands(e.sub.first().bands));
    }
    return o;
}

// Kind, height and elements are always written, even as an empty list; groupField only when set,
// which matches the reader's group rule.
QJsonArray writeBands(const QList<ReportBand> &bands)
{
    QJsonArray out;
    for (const ReportBand &b : bands) {
        QJsonObject o;
        o.insert(QStringLiteral("kind"), nameOf(kBandNames, b.kind));
        o.insert(QStringLiteral("height"), b.height);
        if (!b.groupField.isEmpty())
            o.insert(QStringLiteral("groupField"), b.groupField);
        QJsonArray elements;
        for (const ReportElement &e : b.elements)
            elements.append(writeElement(e));
        o.insert(QStringLiteral("elements"), elements);
        out.append(o);
    }
    return out;
}

} // namespace

// Compares every field, down to the image bytes and the sub-report sections.
bool ReportElement::operator==(const ReportElement &o) const
{
    return kind == o.kind && x == o.x && y == o.y && width == o.width && height == o.height && text == o.text
           && field == o.field && format == o.format && font == o.font && align == o.align
           && penWidth == o.penWidth && filled == o.filled && image == o.image && variable == o.variable
           && aggregate == o.aggregate && scope == o.scope && sub == o.sub;
}

// Accepts exactly "Master" and "Sub01" to "Sub10"; "Sub1", "Sub00" and "Sub11" fail. The
// expression is built once, on first use.
bool ReportTemplate::isPipelineName(const QString &name)
{
    static const QRegularExpression sub(QStringLiteral("^Sub(0[1-9]|10)$"));
    return name == QLatin1String("Master") || sub.match(name).hasMatch();
}

// The size is checked before parsing; a parse error and a root that is not an object share one
// message; every Refusal is rethrown as a UserError naming the report.
ReportTemplate ReportTemplate::read(const QByteArray &blob, const QString &reportName)
{
    const auto refuse = [&](const QString &detail) {
        return UserError(QStringLiteral("O modelo do relatório \"%1\" não pode ser usado: %2.").arg(reportName, detail));
    };
    if (blob.size() > kMaxBlob)
        throw refuse(QStringLiteral("tamanho de %1 bytes acima do limite").arg(blob.size()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(blob, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw refuse(QStringLiteral("o conteúdo está danificado ou não é um modelo deste sistema"));
    try {
        return Reader().readTemplate(doc.object());
    } catch (const Refusal &r) {
        throw refuse(r.detail);
    }
}

// The page, with all four margins, is always written, so reading the result back gives the same
// setup; the version written is kVersion, which read() accepts.
QByteArray ReportTemplate::write() const
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormat);
    root.insert(QStringLiteral("version"), kVersion);
    root.insert(QStringLiteral("page"),
                QJsonObject{{QStringLiteral("paper"), page.paper},
                            {QStringLiteral("width"), page.width},
                            {QStringLiteral("height"), page.height},
                            {QStringLiteral("orientation"), nameOf(kOrientationNames, page.orientation)},
                            {QStringLiteral("margins"), QJsonArray{page.marginLeft, page.marginTop,
                                                                   page.marginRight, page.marginBottom}}});
    root.insert(QStringLiteral("bands"), writeBands(master.bands));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Builds a plain list report: a bold title, a page header of bold column captions, a detail band
// of fields below them at the same x, and a page-of-total footer.
ReportTemplate ReportTemplate::tabular(const QString &title, const QStringList &columns)
{
    ReportTemplate t;
    const double usable = t.page.width - t.page.marginLeft - t.page.marginRight;
    // With no columns n becomes 1, which avoids a division by zero; no column elements are added
    // then.
    const int n = std::max<int>(1, static_cast<int>(columns.size()));
    // E.g. 190 mm usable split over 4 columns gives 47.5 mm each, placed at x 0, 47.5, 95 and
    // 142.5.
    const double columnWidth = usable / n;
    ReportBand titleBand{ReportBandKind::Title, 10, {}, {}};
    ReportElement heading;
    heading.kind = ReportElementKind::Label;
    heading.width = usable;
    heading.height = 8;
    heading.text = title;
    heading.font.pointSize = 14;
    heading.font.bold = true;
    titleBand.elements.append(heading);

    ReportBand header{ReportBandKind::PageHeader, 6, {}, {}};
    ReportBand detail{ReportBandKind::Detail, 5, {}, {}};
    for (int i = 0; i < columns.size(); ++i) {
        ReportElement caption;
        caption.kind = ReportElementKind::Label;
        caption.x = i * columnWidth;
        caption.width = columnWidth;
        caption.height = 5;
        caption.text = columns.at(i);
        caption.font.bold = true;
        header.elements.append(caption);
        ReportElement value;
        value.kind = ReportElementKind::Field;
        value.x = caption.x;
        value.width = columnWidth;
        value.height = 5;
        value.field = columns.at(i);
        detail.elements.append(value);
    }
    ReportBand footer{ReportBandKind::PageFooter, 6, {}, {}};
    ReportElement page;
    page.kind = ReportElementKind::System;
    page.variable = ReportSystemVariable::PageOfTotal;
    // A 50 mm right-aligned box whose right edge falls on the usable width.
    page.x = usable - 50;
    page.width = 50;
    page.height = 5;
    page.align = ReportAlign::Right;
    footer.elements.append(page);
    t.master.bands = {header, titleBand, detail, footer};
    return t;
}
