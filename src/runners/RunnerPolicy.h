// What sets the query window, the report runner, the cube runner and the
// dashboard apart in the start-up and parameter page they share: names,
// kinds, tables and the few choices each makes. The dashboard has no
// parameter rows and no page.
#pragma once

#include <QString>

enum class RunnerKind { Query, Report, Cube, Dashboard };

struct RunnerPolicy
{
    RunnerKind kind = RunnerKind::Query;
    // The window's class and name prefix ("CONS_" + code).
    QString className;
    QString windowPrefix;
    // EXECUCOES_FUNCOES.TIPO and the statement log's kind.
    QString logKind;
    // The definition row and the parameter rows (none when empty); the
    // names are the program's own and are joined into SQL as they stand.
    QString definitionTable;
    QString keyColumn;
    QString parameterTable;
    QString labelColumn;
    // A non-empty first parameter slot runs the window at once, without
    // its page.
    bool unattendedStart = false;
    // "--SERVIDOR_REMOTO" moves the run to the central data connection.
    bool centralServer = false;

    static const RunnerPolicy &of(RunnerKind kind);
    QString windowName(const QString &code) const { return (windowPrefix + code).toUpper(); }
};
