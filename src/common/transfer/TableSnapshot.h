// Saving a table's rows to a snapshot file and upserting them back, on the
// same installation or another.
//
// Promises:
// - The table name passes SqlName's check before it reaches SQL; the
//   connection is the one that owns the table (its own database).
// - A save writes every row of the table, every column the catalogue
//   lists, through TableSnapshotFile (a failed save leaves the old file).
// - A restore checks the whole file (TableSnapshotFile::load) and that it
//   holds this table and the key columns before it writes anything. It
//   then upserts each file row by the key columns, read from the file row
//   by name: a live row with those key values is updated, else a row is
//   inserted. Every column the live table lets a copy write (not identity
//   nor generated) that the file holds is written; a live column the file
//   lacks keeps its value on an update and takes its default on an insert;
//   a file column the live table lacks is not written. No live row is ever
//   deleted. The rows are neither stamped nor logged.
// - A restore is whole: inside the caller's transaction it is a savepoint,
//   outside one a transaction of its own; a row the database refuses
//   undoes every row of the restore and the error is thrown.
// - An append inserts every file row as a new row, the live columns the
//   file holds; the columns the server fills and the `numbered` ones (a
//   sequence default the catalogue does not call an identity) are left to
//   it, except the key's and the numbered ones when `withKeys` says so. It
//   is whole in the same way, its error naming the file row. After keys
//   were written on PostgreSQL, the sequence of each is moved past the
//   largest key, so the next row the server numbers does not collide
//   (SQLite moves its own).
#pragma once

#include "common/transfer/TableSnapshotFile.h"

class Connection;

class TableSnapshot
{
public:
    // Returns the number of rows written.
    static qsizetype saveTableSnapshot(Connection &connection, const QString &table, const QString &path);

    // Loads and checks a file for `table` (its own name must be that
    // table); throws UserError naming the file otherwise.
    static TableSnapshotFile loadFor(const QString &table, const QString &path);
    // Upserts the rows of a loaded file; returns the number of rows written.
    static qsizetype restoreTableSnapshot(Connection &connection, const QString &table, const QStringList &keyColumns,
                                          const TableSnapshotFile &file);
    static qsizetype restoreTableSnapshot(Connection &connection, const QString &table, const QStringList &keyColumns,
                                          const QString &path);

    // Returns the number of rows inserted.
    static qsizetype appendTableSnapshot(Connection &connection, const QString &table, const TableSnapshotFile &file,
                                         const QStringList &numbered, bool withKeys);

    TableSnapshot() = delete;
};
