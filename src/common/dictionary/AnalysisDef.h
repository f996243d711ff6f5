// The analysis objects of the dictionary as typed values: queries, reports,
// cubes, dashboards and the CRM tabs. Members keep the column names.
#pragma once

#include "common/dictionary/AnalysisCodes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

// A parameter row of a query, report or cube. `titulo` is the label the
// page shows: TITULO of queries and cubes, DESCRICAO of reports.
struct AnalysisParam
{
    int ordem = 0;
    QString parametro;
    QString titulo;
    int tamanho = 0;
    QString lookup;

    ParamLookup lookupKind() const { return parseParamLookup(lookup); }
};

struct QueryColumnDef
{
    int ordem = 0;
    QString campo;
    QString titulo;
    QString formatacao;
    int tamanho = 0;
    QString totalizar;

    Totalizar function() const { return parseTotalizar(totalizar); }
};

struct QueryDef
{
    QString consulta;
    QString descricao;
    QString sql;
    QString drilldown;
    int formTop = 0;
    int formLeft = 0;
    int formHeight = 0;
    int formWidth = 0;
    qint64 numid = 0;
    // In ORDEM order.
    QList<QueryColumnDef> columns;
    QList<AnalysisParam> params;

    DrillDownTarget drillDown() const { return parseDrillDown(drilldown); }
};

struct ReportDef
{
    static constexpr int kSubReports = 10;

    QString relatorio;
    QString descricao;
    QString sql;
    // SQL_SUB01 .. SQL_SUB10.
    std::array<QString, kSubReports> subSql;
    QByteArray parametros;
    QList<AnalysisParam> params;

    // The sub-report (1 to 10) that sub-report `n` is a detail of, or 0 when
    // it is a detail of the master: sub n (2 to 10) follows sub n-1 when its
    // first line is exactly "--SUB" and the two digits of n-1. Sub 1 never
    // chains.
    static int chainedTo(int n, const QString &subSqlText);
    int chainedTo(int n) const { return n >= 1 && n <= kSubReports ? chainedTo(n, subSql[n - 1]) : 0; }
};

struct DimensionDef
{
    int dimensao = 0;
    QString campo;
    QString titulo;
    int tipoDimensao = 0;
};

struct MeasureDef
{
    int medida = 0;
    QString campo;
    int tipoMedida = 0;
    QString titulo;
    QString formatacao;
    QString formula;
    bool percentual = false;
    bool percentualGrupo = false;
    bool rank = false;
    bool acumulado = false;
};

struct CubeDef
{
    QString cubo;
    QString descricao;
    QString sql;
    QByteArray params;
    qint64 numid = 0;
    QList<AnalysisParam> parameters;
    QList<DimensionDef> dimensions;
    QList<MeasureDef> measures;
};

struct DashboardPanelDef
{
    int ordem = 0;
    QString descricao;
    // SQL_01 .. SQL_06; an empty text makes no cell.
    std::array<QString, 6> sql;
};

struct DashboardDef
{
    QString dashboard;
    QString descricao;
    qint64 numid = 0;
    QList<DashboardPanelDef> panels;
};

struct CrmFieldDef
{
    int ordemCampo = 0;
    QString campo;
    QString titulo;
    QString formatacao;
    int tamanho = 0;
};

struct CrmTabDef
{
    int ordem = 0;
    QString titulo;
    QString acionamento;
    QString sql;
    QList<CrmFieldDef> fields;

    // Whether the user's CRM_ATIVOS (a comma-separated list of tab numbers)
    // lists `ordem`: items are compared whole, so "1,10" shows tabs 1 and
    // 10 and "11" does not show 1.
    static bool isActive(int ordem, const QString &crmAtivos);
};
