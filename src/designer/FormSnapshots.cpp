/*
 * Saves the form tables FORMULARIOS, VISOES and CAMPOS_VISOES from the dictionary connection into
 * the XML folder under the install root, one file per table, and restores them from there.
 * restore() loads all three files before it opens a Savepoint. It then restores them in tables()
 * order and commits once at the end.
 */
#include "designer/FormSnapshots.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/transfer/TableSnapshot.h"

#include <QDir>

const QList<FormSnapshots::Table> &FormSnapshots::tables()
{
    static const QList<Table> kTables{
        {QStringLiteral("FORMULARIOS"), {QStringLiteral("FORMULARIO")}},
        {QStringLiteral("VISOES"), {QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM")}},
        {QStringLiteral("CAMPOS_VISOES"),
         {QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM_VISAO"), QStringLiteral("ORDEM_CAMPO")}},
    };
    return kTables;
}

QString FormSnapshots::pathOf(const QString &installRoot, const QString &table, bool makeFolder)
{
    const QDir root(installRoot);
    // Only save() asks for the folder to be made, and mkpath also succeeds when the folder already
    // exists.
    if (makeFolder && !root.mkpath(QStringLiteral("XML")))
        throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1...")
                            .arg(QDir::toNativeSeparators(root.filePath(QStringLiteral("XML")))));
    return root.filePath(QStringLiteral("XML/") + table + QStringLiteral(".XML"));
}

void FormSnapshots::save(Connection &dictionary, const QString &installRoot)
{
    for (const Table &t : tables())
        TableSnapshot::saveTableSnapshot(dictionary, t.name, pathOf(installRoot, t.name, true));
}

void FormSnapshots::restore(Connection &dictionary, const QString &installRoot)
{
    QList<TableSnapshotFile> files;
    for (const Table &t : tables())
        files.append(TableSnapshot::loadFor(t.name, pathOf(installRoot, t.name)));
    // An exception from any of the three restores skips commit().
    Savepoint whole(dictionary);
    for (qsizetype i = 0; i < files.size(); ++i)
        TableSnapshot::restoreTableSnapshot(dictionary, tables()[i].name, tables()[i].key, files[i]);
    whole.commit();
}
