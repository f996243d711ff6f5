// What a cube window keeps of the user's arrangement: the dimensions on
// his rows and the widths of his measures' columns (per cube and user, in
// the dictionary), and the arrangement blob in CUBOS.PARAMS.
//
// Promises:
// - Rows are read in SEQUENCIA order, the order they were placed in.
// - save() replaces the user's rows and widths of the cube in one
//   transaction of the dictionary: a failure half-way leaves the layout
//   as it was.
// - writeParams() writes PARAMS alone, so a developer's change to the
//   cube's SQL or description made while the window was open stands.
// - The blob is our own versioned JSON (rows, columns, expanded members,
//   widths); nothing reads it back.
#pragma once

#include "runners/CubeEngine.h"

class Connection;

class CubeLayout
{
public:
    static constexpr int kBlobVersion = 1;

    static QStringList readRows(Connection &dictionary, const QString &cube, qint64 user);
    static QHash<QString, CubeEngine::Widths> readWidths(Connection &dictionary, const QString &cube, qint64 user);
    // Rows and widths of `engine` (none when it is null) for `user`.
    static void save(Connection &dictionary, const QString &cube, qint64 user, const QStringList &rows,
                     const QHash<QString, CubeEngine::Widths> &widths, const QStringList &measures);

    static QByteArray blob(const CubeEngine *engine);
    static void writeParams(Connection &dictionary, const QString &cube, const QByteArray &blob);
};
