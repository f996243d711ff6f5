// The query window's exports: a text file (delimited, Windows-1252 or
// UTF-8), a spreadsheet (XLSX through libxlsxwriter) and the clipboard's
// tab-separated text. The report runner exports through the same class.
//
// Promises:
// - A file is written whole or not at all: it is built aside and takes
//   its name only when complete, so a failure (a folder that cannot be
//   written, a character the encoding cannot hold) leaves no partial file
//   and whatever was there before stays.
// - A character that Windows-1252 cannot hold refuses the export, naming
//   the row; it is never written as "?".
// - The text file holds what the grid shows: each column is formatted the
//   same way in every row (decided once per column), money with the
//   chosen currency symbol, yes/no cells with the chosen texts.
// - Spreadsheet cells keep their types: numbers as numbers (with the
//   column's display format carried over), dates as dates, text as text.
#pragma once

#include "common/results/ResultStore.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class QueryGrid;

// What an export writes: captions, then rows of raw values, with each
// column's display format.
struct ExportTable
{
    QStringList captions;
    QStringList formats;
    // The rows as values (reports, cubes, other grids)...
    QList<QVariantList> rows;
    // ...or read where a grid's result is stored, nothing copied: the rows
    // in display order and each exported column's place in the result (-1
    // for none).
    bool fromStore = false;
    ResultStore store;
    QList<int> storeRows;
    QList<int> storeColumns;

    qsizetype rowCount() const { return fromStore ? storeRows.size() : rows.size(); }
    qsizetype columnCount(qsizetype row) const { return fromStore ? storeColumns.size() : rows[row].size(); }
    QVariant value(qsizetype row, qsizetype column) const;

    // The rows the grid shows, in display order, and its columns other than
    // the 1-pixel "COLOR_" ones.
    static ExportTable fromGrid(const QueryGrid &grid);
};

struct TextExportOptions
{
    enum class Encoding { Windows1252, Utf8 };
    Encoding encoding = Encoding::Windows1252;
    QChar delimiter = QLatin1Char(';');
    bool titleRow = true;
    QString dateFormat = QStringLiteral("dd/MM/yyyy");
    // Written before the numbers of the money columns (format "%m"); none
    // when empty.
    QString currencySymbol = QStringLiteral("R$");
    // What a yes/no cell (a boolean of the server) is written as.
    QString trueText = QStringLiteral("Sim");
    QString falseText = QStringLiteral("Não");
};

class QueryExport
{
public:
    // Throws UserError; see the promises above.
    static void writeText(const QString &path, const ExportTable &table, const TextExportOptions &options);
    static void writeXlsx(const QString &path, const ExportTable &table);
    // Rows as tab-separated lines with a title line, as the clipboard gets
    // them.
    static QString tabSeparated(const ExportTable &table);

    // Windows-1252 bytes of `text`; nothing when a character has no byte.
    static std::optional<QByteArray> toWindows1252(const QString &text);
    // A Delphi display format as a spreadsheet number format ("#,##0.00").
    static QString spreadsheetFormat(const QString &delphiFormat);
    // A cell as a text file writes it: numbers as the grid shows them
    // (through the column's format; with a decimal comma and no grouping
    // when it has none; money after the options' currency symbol), dates
    // through the options' date format, yes/no through its texts.
    static QString textOf(const QVariant &value, const QString &numberFormat, const TextExportOptions &options = {});
};
