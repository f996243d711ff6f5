/*
 * Reads a foreign table (an .XLSX sheet, an .XML file of RECORD/ROW elements, or delimited text)
 * into column names and string rows, then appends one record per row to a dataset. read picks the
 * reader by extension and refuses a result without columns. matchColumns gives each column a
 * writable field name or an empty string. run converts every cell with valueFor before appending
 * anything, then appends and posts row by row; a failure names the line and field and cancels the
 * row being appended.
 */
#include "engine/records/ForeignImport.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "engine/records/XlsxSheet.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

const QString ForeignImport::kUnreadable = QStringLiteral("Não Foi Possível Ler os Dados do Arquivo Informado...");

namespace {

// One line of delimited text split at `separator`, with "..." quoting.
QStringList splitForeignLine(const QString &line, QChar separator)
{
    QStringList cells;
    QString cell;
    bool quoted = false;
    // A quote opens quoting only at the start of a cell; inside quotes "" is a literal quote and
    // the separator is kept. For example, `"a;b";"x""y";c` with ';' gives [a;b, x"y, c], while
    // `ab"c` stays as it is.
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"') && cell.isEmpty()) {
            quoted = true;
        } else if (c == separator) {
            cells << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last cell is always added: "a;" gives [a, ""], and an empty line gives one empty cell.
    cells << cell;
    return cells;
}

} // namespace

ForeignImport::Table ForeignImport::read(const QString &path, Encoding encoding)
{
    // The extension test ignores case. The sheet reader is given kUnreadable as its message.
    if (path.endsWith(QLatin1String(".XLSX"), Qt::CaseInsensitive)) {
        Table table = readSheet(XlsxSheet::read(path, kUnreadable));
        if (table.columns.isEmpty())
            throw UserError(kUnreadable);
        return table;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(kUnreadable);
    const QByteArray bytes = file.readAll();
    // Anything not ending in .XML is read as delimited text, whatever its extension.
    const Table table = path.endsWith(QLatin1String(".XML"), Qt::CaseInsensitive) ? readXml(bytes)
                                                                                    : readText(bytes, encoding);
    // For example, an empty file or one holding only blank lines ends here.
    if (table.columns.isEmpty())
        throw UserError(kUnreadable);
    return table;
}

ForeignImport::Table ForeignImport::readText(const QByteArray &bytes, Encoding encoding)
{
    QString text;
    if (encoding == Encoding::Utf8) {
        text = QString::fromUtf8(bytes);
    } else {
        // Without a Windows-1252 codec the bytes are read as Latin-1.
        QStringDecoder decoder("windows-1252");
        text = decoder.isValid() ? QString(decoder(bytes)) : QString::fromLatin1(bytes);
    }
    // Dropping the byte-order mark keeps it out of the first column's name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Every line-end style splits, so a quoted cell cannot span lines.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    Table table;
    if (lines.isEmpty())
        return table;
    const QString &head = lines.first();
    // The separator comes from the header alone: ';' beats tab, and tab beats ','. For example,
    // "A;B\tC" splits at ';'.
    QChar separator = QLatin1Char(',');
    if (head.contains(QLatin1Char(';')))
        separator = QLatin1Char(';');
    else if (head.contains(QLatin1Char('\t')))
        separator = QLatin1Char('\t');
    for (const QString &name : splitForeignLine(head, separator))
        table.columns << name.trimmed();
    // Blank data lines are skipped. Rows are not padded or cut to the column count; run ignores
    // missing and extra cells.
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        table.rows << splitForeignLine(lines[i], separator);
    }
    return table;
}

ForeignImport::Table ForeignImport::readSheet(const QList<QStringList> &cells)
{
    Table table;
    if (cells.isEmpty())
        return table;
    for (const QString &name : cells.first())
        table.columns << name.trimmed();
    // The first row is the header and the rest are kept as read.
    table.rows = cells.mid(1);
    return table;
}

ForeignImport::Table ForeignImport::readXml(const QByteArray &bytes)
{
    Table table;
    QXmlStreamReader xml(bytes);
    // Each record's cells by column, the columns in the order first met.
    QHash<QString, QString> record;
    QList<QHash<QString, QString>> records;
    QStringList order;
    // depth counts open elements; recordDepth is -1 outside a record.
    int depth = 0;
    int recordDepth = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QString name = xml.name().toString().toUpper();
            // Only a RECORD or ROW element (any case) outside a record starts one, and its
            // attributes become cells. A nested one is read as a cell instead.
            if (recordDepth < 0 && (name == QLatin1String("RECORD") || name == QLatin1String("ROW"))) {
                recordDepth = depth;
                record.clear();
                order.clear();
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    record.insert(a.name().toString().toUpper(), a.value().toString());
                    order << a.name().toString().toUpper();
                }
            } else if (recordDepth > 0 && depth == recordDepth + 1) {
                record.insert(name, xml.readElementText(QXmlStreamReader::IncludeChildElements));
                order << name;
                --depth;
            }
        } else if (xml.isEndElement()) {
            // Columns join in first-seen order, and a repeated child name is listed once (its
            // later value wins). For example, `<r><row
            // id="1"><NOME>A</NOME></row><row><CIDADE>B</CIDADE></row></r>` gives columns ID,
            // NOME, CIDADE and rows [1, A, ""] and ["", "", B].
            if (depth == recordDepth) {
                for (const QString &column : std::as_const(order)) {
                    if (!table.columns.contains(column))
                        table.columns << column;
                }
                records << record;
                recordDepth = -1;
            }
            --depth;
        }
    }
    // Malformed XML is refused even when some records were read.
    if (xml.hasError())
        throw UserError(kUnreadable);
    for (const QHash<QString, QString> &r : records) {
        QStringList row;
        for (const QString &column : table.columns)
            row << r.value(column);
        table.rows << row;
    }
    return table;
}

QStringList ForeignImport::matchColumns(const Table &table, const Dataset &target)
{
    QStringList fields;
    for (const QString &column : table.columns) {
        const Field *field = target.findField(column.trimmed());
        // Unknown, calculated and read-only fields map to an empty string, which run skips.
        fields << (field && !field->isCalculated() && !field->isReadOnly() ? field->name() : QString());
    }
    return fields;
}

QVariant ForeignImport::valueFor(const Field &field, const QString &cell)
{
    const QString text = cell.trimmed();
    // An "R$" prefix (exact case) is dropped. Decimal::parseBrazilian is tried before
    // Decimal::parse, and the error quotes the untrimmed cell.
    if (field.isNumeric()) {
        QString number = text;
        if (number.startsWith(QLatin1String("R$")))
            number = number.mid(2).trimmed();
        std::optional<Decimal> value = Decimal::parseBrazilian(number);
        if (!value)
            value = Decimal::parse(number);
        if (!value)
            throw UserError(QStringLiteral("Valor Numérico Inválido: \"%1\"").arg(cell));
        return QVariant::fromValue(*value);
    }
    // Date-time formats are tried in order, then date-only ones at midnight. For example, a
    // "dd/MM/yyyy" cell fails all four date-time formats and returns that day at 00:00.
    if (field.kind() == FieldKind::DateTime) {
        for (const char *format : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss"}) {
            const QDateTime when = QDateTime::fromString(text, QString::fromLatin1(format));
            if (when.isValid())
                return when;
        }
        for (const char *format : {"dd/MM/yyyy", "yyyy-MM-dd"}) {
            const QDate day = QDate::fromString(text, QString::fromLatin1(format));
            if (day.isValid())
                return QDateTime(day, QTime(0, 0));
        }
        throw UserError(QStringLiteral("Data Inválida: \"%1\"").arg(cell));
    }
    // For one-character fields "Sim" and "Não" become S and N in any case; other text passes
    // unchanged.
    if (field.definition().size == 1) {
        if (text.compare(QLatin1String("Sim"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("S");
        if (text.compare(QStringLiteral("Não"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("N");
    }
    // Text fields get the cell untrimmed.
    return cell;
}

int ForeignImport::run(Dataset &target, const Table &table, const QStringList &fieldOfColumn)
{
    // Every value is read before the first row is written: a cell that
    // does not fit stops the import with nothing of it written.
    QList<QList<std::pair<Field *, QVariant>>> values;
    for (int r = 0; r < table.rows.size(); ++r) {
        const QStringList &row = table.rows[r];
        QList<std::pair<Field *, QVariant>> rowValues;
        // Columns beyond the mapping or the row are ignored. Empty or blank cells are skipped, so
        // the field keeps whatever append gives it.
        for (int c = 0; c < table.columns.size() && c < fieldOfColumn.size(); ++c) {
            if (fieldOfColumn[c].isEmpty() || c >= row.size() || row[c].trimmed().isEmpty())
                continue;
            Field &field = target.fieldByName(fieldOfColumn[c]);
            try {
                rowValues.append({&field, valueFor(field, row[c])});
            } catch (const UserError &e) {
                // Lines count from 1 over the data rows; the header is not counted.
                throw UserError(QStringLiteral("Linha %1, Campo %2: %3").arg(r + 1).arg(field.name(), e.message()));
            }
        }
        values << rowValues;
    }
    // The grids show the rows once, at the end or the failure.
    const Dataset::ViewPause paused(target);
    // Any edit in progress is finished before the first append.
    target.checkBrowseMode();
    int done = 0;
    for (int r = 0; r < values.size(); ++r) {
        target.append();
        try {
            for (const auto &[field, value] : values[r]) {
                try {
                    field->setValue(value);
                } catch (const UserError &e) {
                    throw UserError(QStringLiteral("Linha %1, Campo %2: %3").arg(r + 1).arg(field->name(), e.message()));
                }
            }
            try {
                target.post();
            } catch (const UserError &e) {
                throw UserError(QStringLiteral("Linha %1: %2").arg(r + 1).arg(e.message()));
            }
        } catch (...) {
            if (target.isEditing())
                target.cancel();
            throw;
        }
        // Counts posted rows; on success it equals the number of table rows.
        ++done;
    }
    return done;
}
