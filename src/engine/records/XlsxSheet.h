// The first worksheet of an Excel workbook (.xlsx) read as rows of cell
// texts, for the import from other sources.
//
// Promises:
// - Each cell comes as the text the import reads the Brazilian way: a
//   shared or inline string as written; a number with a decimal comma and
//   no exponent ("1234,5"); a cell whose number format is a date or a time
//   as "dd/MM/yyyy", "dd/MM/yyyy HH:mm:ss" or "HH:mm:ss" (the workbook's
//   1900 or 1904 day count); a boolean as "Sim" or "Não"; an error value
//   as Excel shows it ("#DIV/0!").
// - A row keeps its cells at their columns: an empty or missing cell is
//   an empty text, so a later cell never moves left. Rows wholly empty
//   are left out; a row shorter than the widest is not padded.
// - A file that is not a readable workbook (not a zip, no worksheet,
//   damaged XML, an entry larger than kMaxEntryBytes) throws UserError
//   with `unreadable`, and nothing is returned.
// - libzip is opened on first use.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class XlsxSheet
{
public:
    static constexpr qint64 kMaxEntryBytes = 256LL * 1024 * 1024;

    static QList<QStringList> read(const QString &path, const QString &unreadable);

    XlsxSheet() = delete;
};
