// The rows of the SQL assistant's statement, for its preview: one SELECT
// run read-only on the data connection, its parameters bound empty, read a
// block at a time as someone wants them.
//
// Promises:
// - Only one statement runs, and only a SELECT (or a WITH that ends in
//   one): a text of several statements, or one that is not a query, is
//   refused with a message before anything reaches the server.
// - The connection refuses writes from before the statement runs until the
//   preview is closed (PostgreSQL: a read-only transaction of its own,
//   rolled back; SQLite: the connection's query-only mark, always cleared),
//   so a preview never changes data, whatever the statement calls.
// - Every ":NAME" is bound NULL; the session variables get the session's
//   values. Nothing is pasted into the text.
// - A statement the server refuses throws its DatabaseError and leaves
//   nothing open.
#pragma once

#include "common/db/Connection.h"
#include "common/db/StatementRunner.h"

#include <memory>

class SelectPreview
{
public:
    SelectPreview(Connection &data, const SessionVariables &variables);
    ~SelectPreview();
    SelectPreview(const SelectPreview &) = delete;
    SelectPreview &operator=(const SelectPreview &) = delete;

    // Runs `text`; throws UserError (refused) or DatabaseError.
    void open(const QString &text);
    bool isOpen() const { return mCursor != nullptr; }
    // The column names of the open statement.
    QStringList columns() const { return mColumns; }
    // Up to `count` more rows; fewer at the end.
    QList<QVariantList> fetch(int count);
    bool atEnd() const { return mAtEnd; }
    // Ends the statement and the read-only mark; quiet.
    void close();

    static QString emptyMessage();
    static QString severalStatementsMessage();
    static QString notQueryMessage();
    static QString inTransactionMessage();

private:
    Connection &mData;
    StatementRunner mRunner;
    std::unique_ptr<Cursor> mCursor;
    QStringList mColumns;
    bool mReadOnly = false;
    bool mAtEnd = true;
};
