/*
 * Builds an RTF document from laid-out report pages. It writes a font table of every family used
 * by text, the paper size and margins in twips, then for each page one paragraph per band line
 * with tab stops at each item's position. Only text and image primitives are written. write()
 * saves the result of rtf() through a QSaveFile.
 */
#include "runners/report/RtfReportWriter.h"

#include "common/Errors.h"

#include <QMap>
#include <QSaveFile>

#include <cmath>

namespace RtfReportWriter {

namespace {

int twips(double mm)
{
    // 1440 twips to the inch and 25.4 mm to the inch, rounded: 10 mm gives 566.93, so 567 twips.
    return static_cast<int>(std::lround(mm * 1440.0 / 25.4));
}

// Plain ASCII passes; RTF's own characters are escaped; everything else is
// written as its UTF-16 unit with '?' for readers without Unicode.
QByteArray escaped(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u >= 0x20 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u >= 0x20) {
            out += "\\u" + QByteArray::number(static_cast<short>(u)) + "?";
        }
    }
    return out;
}

} // namespace

QByteArray rtf(const ReportDocument &document)
{
    QStringList fonts;
    for (const ReportPage &page : document.pages)
        for (const ReportPrimitive &p : page.items)
            if (p.kind == ReportPrimitive::Kind::Text && !fonts.contains(p.font.family))
                fonts.append(p.font.family);
    // With no text at all, the default family still fills font 0, which \deff0 names.
    if (fonts.isEmpty())
        fonts.append(ReportFont().family);

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (qsizetype i = 0; i < fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + escaped(fonts.at(i)) + ";}";
    out += "}\n";
    const ReportPageSetup &setup = document.page;
    out += "\\paperw" + QByteArray::number(twips(setup.width)) + "\\paperh" + QByteArray::number(twips(setup.height))
           + "\\margl" + QByteArray::number(twips(setup.marginLeft)) + "\\margr"
           + QByteArray::number(twips(setup.marginRight)) + "\\margt" + QByteArray::number(twips(setup.marginTop))
           + "\\margb" + QByteArray::number(twips(setup.marginBottom));
    if (setup.orientation == ReportOrientation::Landscape)
        out += "\\landscape";
    out += "\n";
    const double left = setup.marginLeft;
    for (qsizetype n = 0; n < document.pages.size(); ++n) {
        // Each band line is one paragraph at its height on the page, its
        // texts and pictures at tab stops where they stand: word processors
        // reflow it, but every value stays in its column.
        QMap<int, QList<const ReportPrimitive *>> lines;
        for (const ReportPrimitive &p : document.pages.at(n).items)
            if (p.kind == ReportPrimitive::Kind::Text || p.kind == ReportPrimitive::Kind::Image)
                lines[p.bandLine].append(&p);
        double y = setup.marginTop;
        bool first = true;
        // QMap walks its keys in ascending order, so band lines come out sorted by their bandLine
        // number. Each list holds at least one item, because it was created by appending.
        for (QList<const ReportPrimitive *> &items : lines) {
            std::stable_sort(items.begin(), items.end(),
                             [](const auto *a, const auto *b) { return a->box.left() < b->box.left(); });
            double top = items.first()->box.top();
            double bottom = top;
            for (const ReportPrimitive *p : items) {
                top = std::min(top, p->box.top());
                bottom = std::max(bottom, p->box.bottom());
            }
            out += "\\pard\\plain";
            // The first paragraph of every page after the first starts a new page.
            if (first && n > 0)
                out += "\\pagebb";
            first = false;
            // Space before is the gap from the previous line's bottom, or from the top margin, to
            // this line's top, clamped at 0 for overlapping lines. e.g. previous bottom 20 mm and
            // top 25 mm give 283 twips. A negative \sl sets an exact line height: the span from
            // the highest top to the lowest bottom, at least 1 twip.
            out += "\\sb" + QByteArray::number(std::max(0, twips(top - y))) + "\\sa0\\sl-"
                   + QByteArray::number(std::max(1, twips(bottom - top))) + "\\slmult0";
            QByteArray runs;
            int lastStop = 0;
            for (const ReportPrimitive *p : items) {
                // Tab stops are measured from the left margin, so the position is taken relative
                // to it.
                const double x = p->box.left() - left;
                const bool right = p->kind == ReportPrimitive::Kind::Text && p->align == ReportAlign::Right;
                const bool center = p->kind == ReportPrimitive::Kind::Text && p->align == ReportAlign::Center;
                // Right-aligned text gets a stop at its right edge, centred text one at its
                // middle, and everything else one at its left edge.
                const int stop = twips(right ? x + p->box.width() : center ? x + p->box.width() / 2 : x);
                // Tab stops must increase along the line. An item whose stop is not past the last
                // one gets no stop of its own and follows the previous run after a space.
                if (stop > lastStop) {
                    out += QByteArray(right ? "\\tqr" : center ? "\\tqc" : "") + "\\tx" + QByteArray::number(stop);
                    runs += "\\tab";
                    lastStop = stop;
                } else if (!runs.isEmpty()) {
                    runs += " ";
                }
                if (p->kind == ReportPrimitive::Kind::Text) {
                    runs += "{\\f" + QByteArray::number(fonts.indexOf(p->font.family)) + "\\fs"
                            + QByteArray::number(std::lround(p->font.pointSize * 2)) + (p->font.bold ? "\\b" : "")
                            + (p->font.italic ? "\\i" : "") + " " + escaped(p->text) + "}";
                } else {
                    // Only PNG and JPEG bytes are recognised, by their leading signature, and
                    // embedded as hex at the box's size in twips. Other image bytes write no
                    // picture.
                    const bool png = p->image.startsWith("\x89PNG");
                    if (png || p->image.startsWith("\xFF\xD8"))
                        runs += "{\\pict" + QByteArray(png ? "\\pngblip" : "\\jpegblip") + "\\picwgoal"
                                + QByteArray::number(twips(p->box.width())) + "\\pichgoal"
                                + QByteArray::number(twips(p->box.height())) + "\n" + p->image.toHex() + "}";
                }
            }
            out += runs + "\\par\n";
            // The next line's space before is measured from this line's bottom.
            y = bottom;
        }
    }
    out += "}\n";
    return out;
}

void write(const ReportDocument &document, const QString &path)
{
    QSaveFile file(path);
    // The checks short-circuit, so the first failure throws with the file's error text, and the
    // file is committed only after a complete write.
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf(document)) < 0 || !file.commit())
        throw UserError(QStringLiteral("Não foi possível gravar o arquivo \"%1\". %2").arg(path, file.errorString()));
}

} // namespace RtfReportWriter
