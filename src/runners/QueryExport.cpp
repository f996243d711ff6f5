/*
 * Exports a query grid's visible result as delimited text, an .xlsx workbook or tab-separated
 * text. fromGrid first copies the non-colour columns' captions, formats and values into an
 * ExportTable; textOf turns each value into display text for the text outputs, toWindows1252
 * encodes ANSI output, and spreadsheetFormat converts a column's display format into a workbook
 * number format. Both file writers build their output aside and replace the target only once
 * writing has succeeded.
 */
#include "runners/QueryExport.h"

#include "common/Decimal.h"
#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "runners/QueryGrid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace {

QString cannotWrite(const QString &path)
{
    // Native separators show the path in the message as the platform writes it.
    return QStringLiteral("Não Foi Possível Gravar o Arquivo %1...").arg(QDir::toNativeSeparators(path));
}

QString quoted(const QString &text, QChar delimiter)
{
    // Only cells holding the delimiter, a quote, CR or LF are quoted, with inner quotes doubled:
    // a"b;c with ';' becomes "a""b;c".
    if (!text.contains(delimiter) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Bytes 0x80..0x9F of Windows-1252; 0 where the code page has none.
constexpr char16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

ExportTable ExportTable::fromGrid(const QueryGrid &grid)
{
    ExportTable t;
    QList<int> sources;
    for (const QueryGridColumn &c : grid.gridColumns()) {
        // Colour columns are left out of captions, formats and values alike, so the three lists
        // keep the same column order.
        if (c.isColour())
            continue;
        t.captions << c.caption;
        t.formats << c.format;
        sources << c.resultColumn;
    }
    // Only visible rows are exported, in the order visibleRows gives.
    const QList<int> rows = grid.visibleRows();
    t.rows.reserve(rows.size());
    const QList<QVariantList> &all = grid.result().rows();
    for (const int r : rows) {
        QVariantList values;
        values.reserve(sources.size());
        for (const int s : std::as_const(sources))
            values << (s < 0 ? QVariant() : all[r][s]);
        t.rows << values;
    }
    return t;
}

std::optional<QByteArray> QueryExport::toWindows1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // ASCII and U+00A0..U+00FF have the same value in Windows-1252, so they are copied byte
        // for byte.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        int found = -1;
        // Any other character is searched in the table and its index i gives byte 0x80 + i; zero
        // entries never match.
        for (int i = 0; i < 32; ++i) {
            if (kHighControls[i] == u && u != 0)
                found = i;
        }
        // A character the table lacks, including each half of a surrogate pair, makes the whole
        // text unencodable.
        if (found < 0)
            return std::nullopt;
        out.append(char(0x80 + found));
    }
    return out;
}

QString QueryExport::textOf(const QVariant &value, const QString &numberFormat, const QString &dateFormat)
{
    // Null and invalid values print empty; QDateTime is tested before QDate, and numbers before
    // the toString fallback.
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(dateFormat);
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(dateFormat);
    if (DisplayFormat::isNumber(value))
        return DisplayFormat::number(Decimal::fromVariant(value).value_or(Decimal()), numberFormat);
    return value.toString();
}

void QueryExport::writeText(const QString &path, const ExportTable &table, const TextExportOptions &options)
{
    // The whole file is built in memory first, so an encoding refusal is thrown before any file is
    // opened and the target is left as it was.
    QByteArray bytes;
    const auto addLine = [&](const QStringList &cells, qsizetype lineNumber) {
        QStringList quotedCells;
        quotedCells.reserve(cells.size());
        for (const QString &c : cells)
            quotedCells << quoted(c, options.delimiter);
        const QString line = quotedCells.join(options.delimiter) + QStringLiteral("\r\n");
        if (options.encoding == TextExportOptions::Encoding::Utf8) {
            bytes += line.toUtf8();
            return;
        }
        const std::optional<QByteArray> encoded = toWindows1252(line);
        // The line number in the message is 0 for the title row and 1-based for data rows.
        if (!encoded)
            throw UserError(QStringLiteral("A Linha %1 Contém Caracteres que a Codificação ANSI (Windows-1252) Não "
                                           "Representa; Exporte em UTF-8...")
                                .arg(lineNumber));
        bytes += *encoded;
    };
    if (options.titleRow)
        addLine(table.captions, 0);
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        QStringList cells;
        const QVariantList &values = table.rows[r];
        for (qsizetype c = 0; c < values.size(); ++c)
            cells << textOf(values[c], table.formats.value(c), options.dateFormat);
        addLine(cells, r + 1);
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError(cannotWrite(path));
}

QString QueryExport::spreadsheetFormat(const QString &delphiFormat)
{
    if (delphiFormat.isEmpty())
        return {};
    // A format starting with '%' and ending in 'n' becomes the fixed "#,##0.00".
    if (delphiFormat.startsWith(QLatin1Char('%')) && delphiFormat.endsWith(QLatin1Char('n')))
        return QStringLiteral("#,##0.00");
    const auto literalOf = [](const QString &text) {
        return text.isEmpty() ? QString() : QLatin1Char('"') + text + QLatin1Char('"');
    };
    QStringList sections;
    for (const QString &text : DisplayFormat::sections(delphiFormat)) {
        const DisplayFormat::Section s = DisplayFormat::parseSection(text);
        // Example: a section with thousands, one integer zero, two decimal zeros and prefix "R$ "
        // becomes "R$ "#,##0.00, the prefix quoted as a literal; at least one integer zero is
        // always written.
        const QString digits =
            (s.thousands ? QStringLiteral("#,##") : QString()) + QString(qMax(1, s.integerZeros), QLatin1Char('0'));
        const QString decimals = QString(s.decimalZeros, QLatin1Char('0')) + QString(s.decimalHashes, QLatin1Char('#'));
        sections << literalOf(s.prefix) + digits + (decimals.isEmpty() ? QString() : QLatin1Char('.') + decimals)
                + literalOf(s.suffix);
    }
    // Sections are joined with ';' in the order DisplayFormat::sections returns them.
    return sections.join(QLatin1Char(';'));
}

void QueryExport::writeXlsx(const QString &path, const ExportTable &table)
{
    const QFileInfo target(path);
    // Built aside in the same folder, then renamed over the target.
    QTemporaryFile aside(target.absolutePath() + QStringLiteral("/.exportacao-XXXXXX.xlsx"));
    // The temporary file only reserves a unique name in the target's folder, so the final rename
    // stays on the same volume; it is closed at once so libxlsxwriter can create the file itself.
    if (!aside.open())
        throw UserError(cannotWrite(path));
    const QString asidePath = aside.fileName();
    aside.close();

    lxw_workbook_options options{};
    // constant_memory makes libxlsxwriter flush each row as the next begins, so rows must be
    // written in ascending order, as the loops below do: title row 0, then data rows from 1.
    options.constant_memory = LXW_TRUE;
    const QByteArray asideName = QFile::encodeName(asidePath);
    lxw_workbook *book = workbook_new_opt(asideName.constData(), &options);
    if (!book)
        throw UserError(cannotWrite(path));
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Consulta");
    lxw_format *title = workbook_add_format(book);
    format_set_bold(title);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
    // One format per column, null where the display format converts to nothing, so those numbers
    // use the general format.
    QList<lxw_format *> numberFormats;
    for (const QString &f : table.formats) {
        const QString converted = spreadsheetFormat(f);
        lxw_format *format = nullptr;
        if (!converted.isEmpty()) {
            format = workbook_add_format(book);
            format_set_num_format(format, converted.toUtf8().constData());
        }
        numberFormats << format;
    }
    for (qsizetype c = 0; c < table.captions.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.captions[c].toUtf8().constData(), title);
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        const QVariantList &values = table.rows[r];
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QVariant &v = values[c];
            const auto col = lxw_col_t(c);
            // Null cells are skipped, leaving the cell blank.
            if (v.isNull() || !v.isValid())
                continue;
            if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
                // A QDate becomes midnight, and any value at exactly 00:00:00.000 gets the
                // date-only format.
                const QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
                lxw_datetime when{dt.date().year(), dt.date().month(), dt.date().day(),
                                  dt.time().hour(), dt.time().minute(), dt.time().second() + dt.time().msec() / 1000.0};
                worksheet_write_datetime(sheet, row, col, &when, dt.time() == QTime(0, 0) ? date : dateTime);
            } else if (DisplayFormat::isNumber(v)) {
                // Numbers go through Decimal to double, with the column's converted format or
                // none.
                worksheet_write_number(sheet, row, col, Decimal::fromVariant(v).value_or(Decimal()).toDouble(),
                                       numberFormats.value(c));
            } else {
                worksheet_write_string(sheet, row, col, v.toString().toUtf8().constData(), nullptr);
            }
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR) {
        QFile::remove(asidePath);
        throw UserError(cannotWrite(path));
    }
    // QFile::rename does not overwrite an existing file, so the target is removed first.
    QFile::remove(path);
    if (!QFile::rename(asidePath, path)) {
        QFile::remove(asidePath);
        throw UserError(cannotWrite(path));
    }
}

QString QueryExport::tabSeparated(const ExportTable &table)
{
    // Tabs and line feeds inside cells become spaces so each cell stays one field and each row one
    // line; dates use a fixed dd/MM/yyyy.
    QString out = table.captions.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const QVariantList &row : table.rows) {
        QStringList cells;
        for (qsizetype c = 0; c < row.size(); ++c)
            cells << textOf(row[c], table.formats.value(c), QStringLiteral("dd/MM/yyyy"))
                         .replace(QLatin1Char('\t'), QLatin1Char(' '))
                         .replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}
