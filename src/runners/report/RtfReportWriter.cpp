#include "runners/report/RtfReportWriter.h"

#include "common/Errors.h"

#include <QSaveFile>

#include <cmath>

namespace RtfReportWriter {

namespace {

int twips(double mm)
{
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
    if (fonts.isEmpty())
        fonts.append(ReportFont().family);

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (qsizetype i = 0; i < fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + escaped(fonts.at(i)) + ";}";
    out += "}\n";
    const ReportPageSetup &setup = document.page;
    out += "\\paperw" + QByteArray::number(twips(setup.width)) + "\\paperh" + QByteArray::number(twips(setup.height))
           + "\\margl0\\margr0\\margt0\\margb0";
    if (setup.orientation == ReportOrientation::Landscape)
        out += "\\landscape";
    out += "\n";
    for (qsizetype n = 0; n < document.pages.size(); ++n) {
        if (n > 0)
            out += "\\pard\\plain\\page\n";
        for (const ReportPrimitive &p : document.pages.at(n).items) {
            const QByteArray x = QByteArray::number(twips(p.box.x()));
            const QByteArray y = QByteArray::number(twips(p.box.y()));
            const QByteArray w = QByteArray::number(std::max(1, twips(p.box.width())));
            const QByteArray h = QByteArray::number(std::max(1, twips(p.box.height())));
            const QByteArray frame = "{\\pard\\plain\\phpg\\pvpg\\posx" + x + "\\posy" + y + "\\absw" + w
                                     + "\\absh-" + h;
            switch (p.kind) {
            case ReportPrimitive::Kind::Text:
                out += frame
                       + (p.align == ReportAlign::Right    ? "\\qr"
                          : p.align == ReportAlign::Center ? "\\qc"
                                                           : "\\ql")
                       + "\\f" + QByteArray::number(fonts.indexOf(p.font.family)) + "\\fs"
                       + QByteArray::number(std::lround(p.font.pointSize * 2)) + (p.font.bold ? "\\b" : "")
                       + (p.font.italic ? "\\i" : "") + " " + escaped(p.text) + "\\par}\n";
                break;
            case ReportPrimitive::Kind::Line:
            case ReportPrimitive::Kind::Rectangle: {
                const bool line = p.kind == ReportPrimitive::Kind::Line;
                out += "{\\*\\do\\dobxpage\\dobypage" + QByteArray(line ? "\\dpline" : "\\dprect") + "\\dpx" + x
                       + "\\dpy" + y + "\\dpxsize" + w + "\\dpysize" + h;
                if (line)
                    out += "\\dpptx0\\dppty0\\dpptx" + w + "\\dppty" + QByteArray::number(twips(p.box.height()));
                out += "\\dplinew" + QByteArray::number(twips(p.penWidth)) + (p.filled ? "\\dpfillpat1" : "")
                       + "}\n";
                break;
            }
            case ReportPrimitive::Kind::Image: {
                const bool png = p.image.startsWith("\x89PNG");
                const bool jpeg = p.image.startsWith("\xFF\xD8");
                if (!png && !jpeg)
                    break;
                out += frame + "{\\pict" + (png ? "\\pngblip" : "\\jpegblip") + "\\picwgoal" + w + "\\pichgoal" + h
                       + "\n" + p.image.toHex() + "}\\par}\n";
                break;
            }
            }
        }
    }
    out += "}\n";
    return out;
}

void write(const ReportDocument &document, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf(document)) < 0 || !file.commit())
        throw UserError(QStringLiteral("Não foi possível gravar o arquivo \"%1\". %2").arg(path, file.errorString()));
}

} // namespace RtfReportWriter
