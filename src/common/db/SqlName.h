// The one guard deciding which names may be joined into SQL text.
//
// Values are always bound; names cannot be, so a table, column, database or
// procedure name taken from the dictionary is joined into the text only after
// passing here.
//
// Promises:
// - A valid name is a letter or '_', then letters, digits and '_' (ASCII
//   only), at most the backend's identifier limit in bytes
//   (SqlDialect::maxIdentifierBytes()). Nothing else passes: no quotes, blanks,
//   dots, comment marks or non-ASCII letters, and nothing the server would cut
//   short and so read as another name.
// - A Qualified name is one valid name or two joined by one dot
//   (DATABASE.TABLE), each part within the limit.
// - The name is checked as given: callers trim and fold case themselves.
#pragma once

#include <QString>
#include <QStringView>

class SqlDialect;

class SqlName
{
public:
    enum class Form {
        Plain,     // COLUMN
        Qualified, // COLUMN or DATABASE.TABLE
    };

    static bool isValid(QStringView name, const SqlDialect &dialect, Form form = Form::Plain);
    // Valid on every backend: for names checked before the connection they
    // will run on is known.
    static bool isPortable(QStringView name, Form form = Form::Plain);
    // Throws UserError(message with %1 replaced by the name) unless valid.
    static void require(const QString &name, const SqlDialect &dialect, Form form, const QString &message);

    SqlName() = delete;

private:
    static bool isValid(QStringView name, int maxBytes, Form form);
};
