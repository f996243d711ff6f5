/*
 * Breaks a text into lines using only the virtual width() measure, so every measuring
 * implementation drives the same wrapping. Each paragraph between line breaks is filled greedily
 * with words joined by single spaces, and a word wider than the whole line is cut into pieces by
 * character.
 */
#include "runners/report/ReportTextMeasure.h"

#include <QStringList>

QStringList ReportTextMeasure::wrap(const ReportFont &font, const QString &text, double maxWidth) const
{
    QStringList lines;
    // A Windows "\r\n" is turned into "\n" first, so no stray '\r' is left inside a measured line.
    const QString normalized = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &paragraph : normalized.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // An empty candidate, from leading or doubled spaces on an empty line, is taken
            // whatever its measured width, so it never pushes out an empty line of its own.
            if (width(font, candidate) <= maxWidth || candidate.isEmpty()) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                lines.append(line);
            line = word;
            // A word wider than the line is cut where it stops fitting,
            // keeping at least one character per line so the loop ends.
            while (line.size() > 1 && width(font, line) > maxWidth) {
                qsizetype fit = 1;
                // Grows the prefix one character at a time while it still fits, starting from one
                // character even when that alone is too wide; e.g. "ABCDEF" where four fit is cut
                // into "ABCD" and then "EF" is checked again.
                while (fit < line.size() && width(font, line.left(fit + 1)) <= maxWidth)
                    ++fit;
                lines.append(line.left(fit));
                line = line.mid(fit);
            }
        }
        // The paragraph's last line is always appended, even when empty, so an empty text gives
        // one empty line and a blank line in the text stays blank.
        lines.append(line);
    }
    return lines;
}
