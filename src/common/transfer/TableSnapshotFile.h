// A table's rows in a file, written and read only by this program: the
// object designer's, the table designer's and the form window's snapshots.
//
// Format 1, bytes in order: the magic "TVSNAP" CR LF (a transfer that
// rewrites line ends is caught at once); the format as a 2-byte big-endian
// number; a 4-byte big-endian length and a UTF-8 JSON header {"tabela",
// "colunas": [{"nome", "tipo", "declarado"}], "chave", "linhas", "gravado",
// "programa"}; the rows, each value as RowCodec writes it for its column's
// kind; last, the SHA-256 of every byte before it.
//
// Promises:
// - save() writes beside the target and renames over it: a failed save
//   leaves the old file as it was.
// - load() checks the whole file before it hands out a row: the magic, a
//   format it knows (a newer one says so), the digest, the header's shape
//   and limits (at most 1 MiB), every length inside the file, the exact
//   row count, each value's tag and form. Any failure refuses the whole
//   file with one UserError naming it.
#pragma once

#include "common/transfer/RowCodec.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class Cursor;

struct SnapshotColumn
{
    QString name;
    RowCodec::Kind kind = RowCodec::Kind::Text;
    // The type as the server declared it when the file was written.
    QString declared;
};

class TableSnapshotFile
{
public:
    static constexpr quint16 kFormat = 1;
    static constexpr qsizetype kMaxHeaderBytes = 1024 * 1024;

    // An empty snapshot of `table` to which rows are appended.
    TableSnapshotFile(QString table, QList<SnapshotColumn> columns, QStringList key);

    // Throws UserError naming the file (see the class head).
    static TableSnapshotFile load(const QString &path);

    // Appends one row, a value per column in their order; throws UserError
    // naming the column whose value its kind cannot hold.
    void appendRow(const QVariantList &values);
    // appendRow() of each row the cursor has left, whose columns are the
    // file's in their order, without a QVariant of each cell where the
    // cursor gives its cells raw.
    void appendRows(Cursor &cursor);
    // Throws UserError naming the file when it cannot be written.
    void save(const QString &path) const;

    const QString &table() const { return mTable; }
    const QList<SnapshotColumn> &columns() const { return mColumns; }
    const QStringList &key() const { return mKey; }
    // -1 when the file has no column of that name (any letter case).
    int columnIndex(const QString &name) const;
    qsizetype rowCount() const { return mRowCount; }
    // A row's values as RowCodec reads them back, a value per column; empty
    // out of range. Values are made when asked for, from the encoded (for a
    // loaded file, checked) bytes: a restore holds the file's bytes, not a
    // value object per cell.
    QVariantList row(qsizetype row) const;
    // Every row, made anew on each call: for a caller that wants a few rows
    // at hand.
    QList<QVariantList> rows() const;
    const QDateTime &written() const { return mWritten; }
    const QString &program() const { return mProgram; }

private:
    TableSnapshotFile() = default;

    QString mTable;
    QList<SnapshotColumn> mColumns;
    QStringList mKey;
    qsizetype mRowCount = 0;
    // Appended rows, already encoded; a loaded file's whole bytes.
    QByteArray mBody;
    // Where each row starts in mBody.
    std::vector<qsizetype> mRowAt;
    QDateTime mWritten;
    QString mProgram;
};
