// The rows of the SQL assistant's statement, for its preview: one SELECT
// run read-only on the data connection, its parameters bound empty, read a
// block at a time as someone wants them.
//
// Promises:
// - Only one statement runs, and only a SELECT (or a WITH that ends in
//   one): a text of several statements, or one that is not a query, is
//   refused with a message before anything reaches the server.
// - The statement runs on a session of the preview's own, opened with the
//   first statement and kept until the preview is destroyed, which refuses
//   every write (SQLite: the connection's query-only mark, set once;
//   PostgreSQL: a read-only transaction per statement, rolled back), so a
//   preview never changes data, whatever the statement calls. Between
//   statements that session holds no transaction and no lock; the data
//   connection is never marked.
// - Rows come from the server a page at a time (PostgreSQL: a cursor
//   declared in that transaction), never the whole result at once.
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
    // Ends the statement (and PostgreSQL's read-only transaction); quiet.
    void close();

    static QString emptyMessage();
    static QString severalStatementsMessage();
    static QString notQueryMessage();
    static QString inTransactionMessage();

private:
    Connection &reader();

    Connection &mData;
    StatementRunner mRunner;
    std::unique_ptr<Connection> mReader;
    std::unique_ptr<Cursor> mCursor;
    QStringList mColumns;
    bool mReading = false;
    bool mPaged = false;
    bool mAtEnd = true;
};
