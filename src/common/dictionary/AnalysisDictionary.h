// Reads the analysis objects of the dictionary connection: a handful of
// queries per object, whatever its number of columns and parameters.
#pragma once

#include "common/db/Connection.h"
#include "common/dictionary/AnalysisDef.h"

#include <optional>

class AnalysisDictionary
{
public:
    explicit AnalysisDictionary(Connection &dictionary);

    // Nothing when the object has no row.
    std::optional<QueryDef> query(const QString &consulta);
    std::optional<ReportDef> report(const QString &relatorio);
    std::optional<CubeDef> cube(const QString &cubo);
    std::optional<DashboardDef> dashboard(const QString &code);
    // The tabs of CRM_PARAMS a user with `crmAtivos` sees, in ORDEM order,
    // with their columns.
    QList<CrmTabDef> crmTabs(const QString &crmAtivos);

    // The parameter rows of `table` (CONSULTAS_PARAMS, RELATORIOS_PARAMS or
    // CUBOS_PARAMS) for `code`, in ORDEM order, the label read from
    // `labelColumn`.
    QList<AnalysisParam> params(const QString &table, const QString &keyColumn, const QString &labelColumn,
                                const QString &code);
    QList<QueryColumnDef> queryColumns(const QString &consulta);

private:
    Connection &mConnection;
};
