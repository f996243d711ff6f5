/*
 * Holds one fixed policy record per runner kind and hands out references to them. Each record is a
 * function-local static built on the first call, so the references stay valid for the rest of the
 * program.
 */
#include "runners/RunnerPolicy.h"

const RunnerPolicy &RunnerPolicy::of(RunnerKind kind)
{
    // The query record's "TFExecute_Cons", "CONSULTAS" and "CONSULTA" are the runner class, table
    // and column QueryDrillDown uses when it checks and finds a query.
    static const RunnerPolicy query{RunnerKind::Query,
                                    QStringLiteral("TFExecute_Cons"),
                                    QStringLiteral("CONS_"),
                                    QStringLiteral("C"),
                                    QStringLiteral("CONSULTAS"),
                                    QStringLiteral("CONSULTA"),
                                    QStringLiteral("CONSULTAS_PARAMS"),
                                    QStringLiteral("TITULO"),
                                    true,
                                    true};
    // Reports use DESCRICAO where query and cube use TITULO.
    static const RunnerPolicy report{RunnerKind::Report,
                                     QStringLiteral("TFExecute_Relat"),
                                     QStringLiteral("RELAT_"),
                                     QStringLiteral("R"),
                                     QStringLiteral("RELATORIOS"),
                                     QStringLiteral("RELATORIO"),
                                     QStringLiteral("RELATORIOS_PARAMS"),
                                     QStringLiteral("DESCRICAO"),
                                     true,
                                     true};
    static const RunnerPolicy cube{RunnerKind::Cube,
                                   QStringLiteral("TFExecute_Cube"),
                                   QStringLiteral("CUBO_"),
                                   QStringLiteral("B"),
                                   QStringLiteral("CUBOS"),
                                   QStringLiteral("CUBO"),
                                   QStringLiteral("CUBOS_PARAMS"),
                                   QStringLiteral("TITULO"),
                                   false,
                                   false};
    // The dashboard leaves empty the two strings where the others name a _PARAMS table and TITULO
    // or DESCRICAO, and both its flags are false like the cube's.
    static const RunnerPolicy dashboard{RunnerKind::Dashboard,
                                        QStringLiteral("TFExecute_Painel"),
                                        QStringLiteral("PAINEL_"),
                                        QStringLiteral("D"),
                                        QStringLiteral("DASHBOARD"),
                                        QStringLiteral("DASHBOARD"),
                                        QString(),
                                        QString(),
                                        false,
                                        false};
    switch (kind) {
    case RunnerKind::Dashboard:
        return dashboard;
    case RunnerKind::Report:
        return report;
    case RunnerKind::Cube:
        return cube;
    case RunnerKind::Query:
        // Query breaks out instead of returning, so it and any value outside the listed
        // enumerators get the query policy.
        break;
    }
    return query;
}
