/*
 * Writes an ExportTable three ways: as delimited text, as an XLSX workbook through libxlsxwriter,
 * or as tab-separated text for the clipboard. The text export formats each column through one
 * CellWriter built per column. It collects lines into a QString block, encodes each block to UTF-8
 * or Windows-1252, and writes it through QSaveFile, which replaces the target only on commit().
 * The XLSX export builds into a temporary file beside the target and renames it over the target
 * once the workbook has closed. ExportTable reads either its own value rows or a grid's
 * ResultStore by index.
 */
#include "common/results/QueryExport.h"

#include "common/Decimal.h"
#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/LibXlsxWriter.h"
#include "common/results/QueryGrid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <charconv>
#include <vector>


namespace {

QString cannotWrite(const QString &path)
{
    return QStringLiteral("Não Foi Possível Gravar o Arquivo %1...").arg(QDir::toNativeSeparators(path));
}

// Bytes 0x80..0x9F of Windows-1252; 0 where the code page has none.
constexpr char16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Appends the Windows-1252 bytes of `text` to `out`; the index of the
// first character the code page has no byte for (and `out` as it was), or
// -1.
qsizetype appendWindows1252(QStringView text, QByteArray &out)
{
    const qsizetype start = out.size();
    // Grows `out` by one byte per UTF-16 unit up front, because each accepted unit maps to exactly
    // one byte; the early return trims it back to `start`.
    out.resize(start + text.size());
    char *bytes = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Units 0..0x7F and 0xA0..0xFF keep their own value as the byte; only the units in between
        // and above need the table.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes[i] = char(u);
            continue;
        }
        int found = -1;
        // A linear search of the 32 entries, where the index k stands for byte 0x80 + k. A zero
        // entry never matches, since `u` is at least 0x80 here.
        for (int k = 0; k < 32 && found < 0; ++k) {
            if (kHighControls[k] == u)
                found = k;
        }
        if (found < 0) {
            out.resize(start);
            return i;
        }
        bytes[i] = char(0x80 + found);
    }
    return -1;
}

// Quotes the cell written to `out` from `start` on when it holds the
// delimiter, a quote or a line break; the rare case pays the copy.
void quoteFrom(QString &out, qsizetype start, QChar delimiter)
{
    const QStringView cell = QStringView(out).mid(start);
    // Scans only the cell just appended; most cells need no quoting and return without any copy.
    const bool needed = std::any_of(cell.begin(), cell.end(), [delimiter](QChar c) {
        return c == delimiter || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    });
    if (!needed)
        return;
    // The copy is taken before truncating, because `cell` views the very buffer that is about to
    // be rewritten.
    const QString text = cell.toString();
    out.truncate(start);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        // Each quote is doubled inside the enclosing quotes: a"b becomes "a""b".
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}

void appendDigits(QString &out, int value, int width)
{
    char digits[16];
    const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    // Pads with zeros on the left up to `width`: 7 at width 2 gives "07", 987 at width 4 gives
    // "0987", and a longer number is written whole.
    for (qsizetype pad = width - (end - digits); pad > 0; --pad)
        out += QLatin1Char('0');
    out += QLatin1StringView(digits, end - digits);
}

// How the cells of one column become text, decided once for the column:
// a text file of many rows formats each cell without asking again.
class CellWriter
{
public:
    // Only a pointer to the options is kept, so they must outlive the writer; writeText and textOf
    // both hold them for the writer's whole life.
    CellWriter(const QString &format, const TextExportOptions &options)
        : mFormat(format), mOptions(&options), mMoney(DisplayFormat::isMoney(format)),
          mPlainDate(options.dateFormat == QLatin1String("dd/MM/yyyy"))
    {
        // Money is written with the options' symbol, not the format's own.
        if (mMoney)
            mFormat.back() = QLatin1Char('n');
    }

    // Types are tested cheapest first. Strings are read in place, dates and booleans take the
    // options' texts, unformatted integers become bare digits, and everything numeric goes through
    // Decimal and the column's format.
    void append(QString &out, const QVariant &value) const
    {
        // A null or invalid value writes nothing, leaving the cell empty between its delimiters.
        if (!value.isValid() || value.isNull())
            return;
        switch (value.typeId()) {
        case QMetaType::QString:
            out += *static_cast<const QString *>(value.constData());
            return;
        case QMetaType::QDateTime:
            appendDate(out, value.toDateTime());
            return;
        case QMetaType::QDate:
            appendDate(out, QDateTime(value.toDate(), QTime(0, 0)));
            return;
        case QMetaType::Bool:
            out += value.toBool() ? mOptions->trueText : mOptions->falseText;
            return;
        case QMetaType::LongLong:
            // An integer with no column format is written as plain digits through to_chars; with a
            // format it falls through to the Decimal path below.
            if (mFormat.isEmpty()) {
                char digits[24];
                const char *end = std::to_chars(digits, digits + sizeof digits, value.toLongLong()).ptr;
                out += QLatin1StringView(digits, end - digits);
                return;
            }
            break;
        default:
            break;
        }
        // Exact numbers are most of a result's numbers: read in place.
        static const QMetaType decimal = QMetaType::fromType<Decimal>();
        const bool exact = value.metaType() == decimal;
        // Anything that is neither a Decimal nor a number is written as its toString().
        if (!exact && !DisplayFormat::isNumber(value)) {
            out += value.toString();
            return;
        }
        // A number that does not convert to Decimal falls back to a default-constructed Decimal.
        const QString text =
            DisplayFormat::number(exact ? *static_cast<const Decimal *>(value.constData())
                                        : Decimal::fromVariant(value).value_or(Decimal()),
                                  mFormat);
        out += mMoney ? DisplayFormat::moneyText(text, mOptions->currencySymbol) : text;
    }

private:
    void appendDate(QString &out, const QDateTime &when) const
    {
        // Only the exact pattern dd/MM/yyyy takes the hand-built path; any other pattern goes
        // through QDateTime::toString. Day 5, month 3, year 987 gives "05/03/0987".
        if (!mPlainDate) {
            out += when.toString(mOptions->dateFormat);
            return;
        }
        const QDate d = when.date();
        appendDigits(out, d.day(), 2);
        out += QLatin1Char('/');
        appendDigits(out, d.month(), 2);
        out += QLatin1Char('/');
        appendDigits(out, d.year(), 4);
    }

    QString mFormat;
    const TextExportOptions *mOptions;
    bool mMoney;
    bool mPlainDate;
};

} // namespace

ExportTable ExportTable::fromGrid(const QueryGrid &grid)
{
    ExportTable t;
    QList<int> sources;
    // Colour columns are skipped, so the captions, formats and sources lists stay aligned by
    // export position.
    for (const QueryGridColumn &c : grid.gridColumns()) {
        if (c.isColour())
            continue;
        t.captions << c.caption;
        t.formats << c.format;
        sources << c.resultColumn;
    }
    t.fromStore = true;
    // The rows and columns are indices into the stored result, which is read cell by cell at
    // export time.
    t.store = grid.result();
    t.storeRows = grid.visibleRows();
    t.storeColumns = sources;
    return t;
}

QVariant ExportTable::value(qsizetype row, qsizetype column) const
{
    if (!fromStore)
        return rows[row][column];
    const int source = storeColumns[column];
    // A column whose source is -1 exports an empty value.
    return source < 0 ? QVariant() : store.value(storeRows[row], source);
}

std::optional<QByteArray> QueryExport::toWindows1252(const QString &text)
{
    QByteArray out;
    // One character without a byte rejects the whole text.
    if (appendWindows1252(text, out) >= 0)
        return std::nullopt;
    return out;
}

QString QueryExport::textOf(const QVariant &value, const QString &numberFormat, const TextExportOptions &options)
{
    QString out;
    CellWriter(numberFormat, options).append(out, value);
    return out;
}

void QueryExport::writeText(const QString &path, const ExportTable &table, const TextExportOptions &options)
{
    std::vector<CellWriter> writers;
    writers.reserve(size_t(table.captions.size()));
    // One writer per caption. A row with more cells than captions writes the extra cells through
    // toString() in the row loop.
    for (qsizetype c = 0; c < table.captions.size(); ++c)
        writers.emplace_back(table.formats.value(c), options);
    // QSaveFile writes to a temporary file and replaces `path` only on commit(); throwing before
    // that leaves whatever file was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw UserError(cannotWrite(path));
    const bool utf8 = options.encoding == TextExportOptions::Encoding::Utf8;
    // The text is made in blocks of lines and encoded once per block; the
    // lines' starts name the row a character cannot be encoded in.
    constexpr qsizetype kBlock = 1 << 16;
    QString block;
    block.reserve(kBlock + 1024);
    QByteArray bytes;
    QList<qsizetype> lineStarts;
    qsizetype firstLine = options.titleRow ? 0 : 1;
    const auto flush = [&] {
        bytes.resize(0);
        if (utf8) {
            bytes = block.toUtf8();
        } else if (const qsizetype bad = appendWindows1252(block, bytes); bad >= 0) {
            // upper_bound finds the last line start at or before `bad`. With starts {0, 40, 95}
            // and `bad` 60, the index is 1, the line that starts at 40.
            const auto line = std::upper_bound(lineStarts.cbegin(), lineStarts.cend(), bad) - lineStarts.cbegin() - 1;
            throw UserError(QStringLiteral("A Linha %1 Contém Caracteres que a Codificação ANSI (Windows-1252) Não "
                                           "Representa; Exporte em UTF-8...")
                                .arg(firstLine + line));
        }
        // A short write throws; the uncommitted QSaveFile then discards its temporary.
        if (file.write(bytes) != bytes.size())
            throw UserError(cannotWrite(path));
        // Advances the base by the lines just written, so the next block's indexes continue the
        // count.
        firstLine += lineStarts.size();
        block.resize(0);
        lineStarts.resize(0);
    };
    if (options.titleRow) {
        lineStarts << 0;
        for (qsizetype c = 0; c < table.captions.size(); ++c) {
            if (c > 0)
                block += options.delimiter;
            const qsizetype start = block.size();
            block += table.captions[c];
            quoteFrom(block, start, options.delimiter);
        }
        // Every line ends in CRLF, the title line included.
        block += QLatin1String("\r\n");
    }
    const qsizetype rowCount = table.rowCount();
    for (qsizetype r = 0; r < rowCount; ++r) {
        // Recorded before the row's cells, so a bad character's offset maps back to this row.
        lineStarts << block.size();
        const qsizetype columns = table.columnCount(r);
        for (qsizetype c = 0; c < columns; ++c) {
            if (c > 0)
                block += options.delimiter;
            const qsizetype start = block.size();
            const QVariant value = table.value(r, c);
            if (size_t(c) < writers.size())
                writers[size_t(c)].append(block, value);
            else
                block += value.toString();
            // Quoting applies to the cell just written, whichever writer produced it.
            quoteFrom(block, start, options.delimiter);
        }
        block += QLatin1String("\r\n");
        // Flushes only between whole rows, so a line never spans two blocks and the offsets in
        // lineStarts stay relative to the block.
        if (block.size() >= kBlock)
            flush();
    }
    // Writes the remainder; with an empty block it writes zero bytes.
    flush();
    if (!file.commit())
        throw UserError(cannotWrite(path));
}

QString QueryExport::spreadsheetFormat(const QString &delphiFormat)
{
    if (delphiFormat.isEmpty())
        return {};
    // A money format becomes the current symbol as a quoted literal before a grouped two-decimal
    // number.
    if (DisplayFormat::isMoney(delphiFormat))
        return QStringLiteral("\"%1 \"#,##0.00").arg(DisplayFormat::currencySymbol());
    // A format that starts with % and ends in n, such as "%n", becomes a grouped two-decimal
    // number.
    if (delphiFormat.startsWith(QLatin1Char('%')) && delphiFormat.endsWith(QLatin1Char('n')))
        return QStringLiteral("#,##0.00");
    const auto literalOf = [](const QString &text) {
        return text.isEmpty() ? QString() : QLatin1Char('"') + text + QLatin1Char('"');
    };
    QStringList sections;
    for (const QString &text : DisplayFormat::sections(delphiFormat)) {
        const DisplayFormat::Section s = DisplayFormat::parseSection(text);
        // Always at least one integer zero, with "#,##" in front when grouping is on. A section
        // with grouping, one integer zero, two decimal zeros and prefix R gives "R"#,##0.00.
        const QString digits =
            (s.thousands ? QStringLiteral("#,##") : QString()) + QString(qMax(1, s.integerZeros), QLatin1Char('0'));
        const QString decimals = QString(s.decimalZeros, QLatin1Char('0')) + QString(s.decimalHashes, QLatin1Char('#'));
        sections << literalOf(s.prefix) + digits + (decimals.isEmpty() ? QString() : QLatin1Char('.') + decimals)
                + literalOf(s.suffix);
    }
    // Sections are converted one by one and rejoined with ';'.
    return sections.join(QLatin1Char(';'));
}

void QueryExport::writeXlsx(const QString &path, const ExportTable &table)
{
    const QFileInfo target(path);
    // Built aside in the same folder, then renamed over the target.
    QTemporaryFile aside(target.absolutePath() + QStringLiteral("/.exportacao-XXXXXX.xlsx"));
    if (!aside.open())
        throw UserError(cannotWrite(path));
    const QString asidePath = aside.fileName();
    aside.close();

    const LibXlsxWriter &xlsx = libXlsxWriter();
    lxw_workbook_options options{};
    // constant_memory streams the rows out as they are written, which requires writing rows top to
    // bottom, as the loops below do.
    options.constant_memory = LXW_TRUE;
    const QByteArray asideName = QFile::encodeName(asidePath);
    lxw_workbook *book = xlsx.workbook_new_opt(asideName.constData(), &options);
    if (!book)
        throw UserError(cannotWrite(path));
    lxw_worksheet *sheet = xlsx.workbook_add_worksheet(book, "Consulta");
    lxw_format *title = xlsx.workbook_add_format(book);
    xlsx.format_set_bold(title);
    lxw_format *date = xlsx.workbook_add_format(book);
    xlsx.format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *dateTime = xlsx.workbook_add_format(book);
    xlsx.format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
    QList<lxw_format *> numberFormats;
    // One format per column, nullptr where the column's format converts to nothing; the index in
    // numberFormats matches the column.
    for (const QString &f : table.formats) {
        const QString converted = spreadsheetFormat(f);
        lxw_format *format = nullptr;
        if (!converted.isEmpty()) {
            format = xlsx.workbook_add_format(book);
            xlsx.format_set_num_format(format, converted.toUtf8().constData());
        }
        numberFormats << format;
    }
    // Captions fill row 0 in bold; data rows start at row 1.
    for (qsizetype c = 0; c < table.captions.size(); ++c)
        xlsx.worksheet_write_string(sheet, 0, lxw_col_t(c), table.captions[c].toUtf8().constData(), title);
    const qsizetype rowCount = table.rowCount();
    for (qsizetype r = 0; r < rowCount; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        const qsizetype columns = table.columnCount(r);
        for (qsizetype c = 0; c < columns; ++c) {
            const QVariant v = table.value(r, c);
            const auto col = lxw_col_t(c);
            if (v.isNull() || !v.isValid())
                continue;
            if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
                // A local date-time converts itself on every date() and
                // time(): each is asked once.
                QDate d;
                // A QDate is written as midnight, which selects the date-only format.
                QTime t(0, 0);
                if (v.typeId() == QMetaType::QDate) {
                    d = v.toDate();
                } else {
                    const QDateTime dt = v.toDateTime();
                    d = dt.date();
                    t = dt.time();
                }
                // Milliseconds become a fraction of the second.
                lxw_datetime when{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
                xlsx.worksheet_write_datetime(sheet, row, col, &when, t == QTime(0, 0) ? date : dateTime);
            } else if (v.typeId() == QMetaType::Bool) {
                xlsx.worksheet_write_boolean(sheet, row, col, v.toBool(), nullptr);
            } else if (DisplayFormat::isNumber(v)) {
                // numberFormats.value(c) gives nullptr for a column beyond the formats list, which
                // leaves the cell unformatted.
                xlsx.worksheet_write_number(sheet, row, col, Decimal::fromVariant(v).value_or(Decimal()).toDouble(),
                                       numberFormats.value(c));
            } else {
                xlsx.worksheet_write_string(sheet, row, col, v.toString().toUtf8().constData(), nullptr);
            }
        }
    }
    // workbook_close writes the file. On failure the temporary is removed and the target is left
    // untouched.
    if (xlsx.workbook_close(book) != LXW_NO_ERROR) {
        QFile::remove(asidePath);
        throw UserError(cannotWrite(path));
    }
    // The existing target is removed first, because QFile::rename does not overwrite an existing
    // file.
    QFile::remove(path);
    if (!QFile::rename(asidePath, path)) {
        QFile::remove(asidePath);
        throw UserError(cannotWrite(path));
    }
}

QString QueryExport::tabSeparated(const ExportTable &table)
{
    // Captions are joined as they are; only the cells have their tabs and line feeds turned into
    // spaces.
    QString out = table.captions.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        // textOf is called with default options, so dates, booleans and money use the
        // TextExportOptions defaults.
        for (qsizetype c = 0; c < table.columnCount(r); ++c)
            cells << textOf(table.value(r, c), table.formats.value(c))
                         .replace(QLatin1Char('\t'), QLatin1Char(' '))
                         .replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}
