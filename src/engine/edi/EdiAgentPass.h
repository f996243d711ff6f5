// One pass of the EDI agent: every AGENTE_EDI row drives its form's window
// as a user would, exporting ("E") or importing each file of its folder
// ("I"), with the progress lines of the main window's agent memo.
//
// Promises: the pass never waits on a dialog; an error of a pressed button
// or of a step ends the pass with its message as a line, and what was done
// before stays done. A folder is read only inside the EDI folders (the path
// helper's rules); only regular files are taken (no folders, no links), by
// name, each at most once per pass even when it cannot be deleted, and a
// file changed in the last minute waits for a later pass (it may still be
// being written). A window with an operation pending is left alone, with a
// line saying so.
#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class Connection;

// The form windows as the agent presses them; the implementation finds or
// opens the window and presses insert, then generate or receive, then save.
class EdiFormDriver
{
public:
    virtual ~EdiFormDriver() = default;
    virtual bool isOpen(const QString &formulario) = 0;
    virtual bool hasPendingOperation(const QString &formulario) = 0;
    // Throw UserError when a pressed button fails.
    virtual void exportOn(const QString &formulario) = 0;
    virtual void importOn(const QString &formulario, const QString &file) = 0;
};

class EdiAgentPass
{
public:
    // `line` receives each line as it comes; `now` is the moment file ages
    // are measured from.
    EdiAgentPass(Connection &data, EdiFormDriver &driver, QString ediFolder, QString installRoot,
                 std::function<void(const QString &)> line);

    // Returns false when an error ended the pass.
    bool run(const QDateTime &now = QDateTime::currentDateTime());

private:
    void exportRow(const QString &formulario);
    void importRow(const QString &formulario, const QString &caminho, const QDateTime &now);

    Connection &mData;
    EdiFormDriver &mDriver;
    QString mEdiFolder;
    QString mInstallRoot;
    std::function<void(const QString &)> mLine;
    // Files imported in this pass, by path.
    QSet<QString> mHandled;
};
