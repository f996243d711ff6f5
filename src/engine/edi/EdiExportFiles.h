// The files of one export run, gathered per name and written whole.
//
// Promises: every row whose file name equals another's goes into that one
// file, in source order, whether or not the rows came one after another.
// Each file is written once, under a temporary name in its own folder, and
// takes its name only when complete, so a converter or a partner's poll
// never reads half a file and a failed run leaves no half file (an older
// file of that name stays as it was). A name that does not resolve inside
// the folder it must stay in is refused with a message naming it, before
// anything of it is gathered.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class EdiExportFiles
{
public:
    // `folder`: where every file must lie; `installRoot` stands for a
    // leading "C:\QMZ\" in a name.
    EdiExportFiles(QString folder, QString installRoot);

    // The path a file name from a row resolves to; UserError naming it when
    // it leaves the folder.
    QString pathOf(const QString &name) const;
    // A first column that may become a file name on its own: no folder, no
    // "..", no control character.
    static bool isPlainFileName(const QString &name);

    // Appends to the file at `path` (as pathOf gave it); true when the path
    // comes for the first time in this run.
    bool append(const QString &path, const QByteArray &bytes);

    // The files in the order their names first came.
    const QStringList &files() const { return mOrder; }
    QByteArray contents(const QString &path) const { return mContents.value(path); }

    // Writes every file; throws UserError naming the first file that could
    // not be written (the ones before it are complete).
    void writeAll() const;

private:
    QString mFolder;
    QString mInstallRoot;
    QStringList mOrder;
    QHash<QString, QByteArray> mContents;
};
