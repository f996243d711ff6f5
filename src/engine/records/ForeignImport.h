// Rows of another program's file appended to one dataset of a form window
// ("Importação de Dados de Outras Fontes"): delimited text (the first line
// names the columns; ';', tab or ',' as the first line shows; Windows-1252
// unless UTF-8 is chosen), an Excel workbook (.xlsx: its first sheet, the
// first row naming the columns; XlsxSheet) or XML whose records are RECORD
// or ROW elements (under RECORDS or any root), each child element a column.
//
// Promises:
// - Columns are matched to the dataset's fields by name, ignoring case;
//   the caller may change the match before the run.
// - Values are read the Brazilian way: numbers with a decimal comma and an
//   optional "R$", dates as dd/MM/yyyy (with an optional time), "Sim" and
//   "Não" as S and N in a one-letter text field; an empty cell leaves the
//   field as the new row has it.
// - Rows go through the dataset, so its events and rules run on each, in
//   the window's open operation.
// - Every cell is read before the first row is written: a value that does
//   not fit its field stops the import with nothing written, naming the
//   row and the field. A row the dataset's rules refuse stops the import
//   there, that row dropped and named; the rows before it stay in the
//   operation, which the user's cancel undoes whole.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Dataset;
class Field;

class ForeignImport
{
public:
    enum class Encoding { Windows1252, Utf8 };

    struct Table
    {
        QStringList columns;
        QList<QStringList> rows;
    };

    static const QString kUnreadable;

    // By the file's extension: ".XML" is XML, ".XLSX" a workbook, anything
    // else text. Throws kUnreadable when the file cannot be read or holds
    // no columns.
    static Table read(const QString &path, Encoding encoding);
    static Table readText(const QByteArray &bytes, Encoding encoding);
    // Rows of cells, the first naming the columns.
    static Table readSheet(const QList<QStringList> &cells);
    static Table readXml(const QByteArray &bytes);

    // The field each column fills, by name; empty where none.
    static QStringList matchColumns(const Table &table, const Dataset &target);
    // A cell as `field` takes it; throws UserError when it does not fit.
    static QVariant valueFor(const Field &field, const QString &cell);
    // Appends every row into `target`; returns how many. `fieldOfColumn`
    // gives the field name of each column (empty: not imported).
    static int run(Dataset &target, const Table &table, const QStringList &fieldOfColumn);
};
