// The object designer's snapshots of the form definitions: the tables
// FORMULARIOS, VISOES and CAMPOS_VISOES saved to and restored from
// XML/<table>.XML under the install root (the name the files have always
// had; their content is a TableSnapshotFile).
//
// Promises:
// - Saves and restores run on the dictionary connection, which owns the
//   three tables, in the order above.
// - A restore reads and checks the three files before it writes anything,
//   then restores them in one transaction: all three or none.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

class FormSnapshots
{
public:
    struct Table
    {
        QString name;
        QStringList key;
    };
    static const QList<Table> &tables();

    // The file of `table`; the folder is made when `makeFolder` and missing.
    static QString pathOf(const QString &installRoot, const QString &table, bool makeFolder = false);

    static void save(Connection &dictionary, const QString &installRoot);
    static void restore(Connection &dictionary, const QString &installRoot);

    FormSnapshots() = delete;
};
