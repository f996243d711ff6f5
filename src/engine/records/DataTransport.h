// The transport file of a form window's data ("Transporte de Dados",
// *.TDB): a single SQLite file with one table per dataset of the window,
// named like the dataset's table, and a format row that marks it as ours.
// A window exports what its datasets show (the master's rows and the
// details of the record shown) and another window of the same form imports
// them as new records.
//
// Promises:
// - Export writes every row of every dataset, read to its end, in one
//   transaction of the new file; empty fields are stored as NULL. An
//   existing file of that name is replaced only once the new one is whole.
// - Import opens the file read-only and refuses, before anything is
//   written, a file that is not ours (not SQLite, no format row) or that
//   lacks the master's table.
// - Import runs inside the window's insert operation (Mode 'I', pending),
//   which the user ends with the save or the cancel: each master row of
//   the file becomes a new record under a new key, with the writable
//   fields the file has, and each detail row goes with the master row
//   whose key it holds in the file, never with "the last master". Keys,
//   identities and engine-stamped fields are never copied. The rows are
//   written as they are imported, so on SQLite the window takes its write
//   lock at the start of the import and holds it until that save or cancel.
// - All or nothing: the first row that cannot be stored cancels the whole
//   operation and raises a message naming the table, the row and, when a
//   value was refused, the field.
#pragma once

#include <QString>

class RecordOperations;

class DataTransport
{
public:
    static const QString kFileFilter;
    static const QString kNotOurs;
    static const QString kMasterMissing;

    explicit DataTransport(RecordOperations &records) : mRecords(records) {}

    void exportTo(const QString &path);
    // Returns the number of master records imported.
    int importFrom(const QString &path);

private:
    RecordOperations &mRecords;
};
