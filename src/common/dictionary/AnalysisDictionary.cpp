/*
 * Loads each analysis object from its dictionary tables into the value types of AnalysisDef: one
 * select for the head row, then one per child list, each binding the object's code as :CODIGO.
 * Child lists are selected with the code read back from the head row and trimmed, not with the
 * caller's argument. A head with no row yields nothing, while an object without children gets
 * empty lists. The rules behind ReportDef::chainedTo and CrmTabDef::isActive are defined here as
 * well.
 */
#include "common/dictionary/AnalysisDictionary.h"

#include "common/dictionary/RowValues.h"

namespace {

using RowValues::number;
using RowValues::flag;
using RowValues::text;

// For PARAMETROS and PARAMS, which are kept as bytes rather than read as text.
QByteArray bytes(const RowSet &rows, qsizetype row, int column)
{
    return rows.value(row, column).toByteArray();
}

// Every select here binds the object's code under the single name CODIGO.
SqlParams codeParam(const QString &code)
{
    return {{QStringLiteral("CODIGO"), code}};
}

// Two-digit zero-padded suffix: numbered("SQL_SUB", 3) gives "SQL_SUB03" and 10 gives "SQL_SUB10";
// from 100 up, all the digits print.
QString numbered(const QString &prefix, int n)
{
    return prefix + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

int ReportDef::chainedTo(int n, const QString &subSqlText)
{
    if (n < 2 || n > kSubReports)
        return 0;
    // Only the first line counts; a text with no newline is all one line.
    const qsizetype end = subSqlText.indexOf(QLatin1Char('\n'));
    QString first = end < 0 ? subSqlText : subSqlText.left(end);
    // A CRLF line keeps its carriage return after the split, and "--SUB03\r" would never equal
    // "--SUB03".
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    // Example: n = 4 with a first line "--SUB03" returns 3; "--SUB02", "--sub03" or "--SUB03 "
    // return 0, since the comparison is exact.
    return first == numbered(QStringLiteral("--SUB"), n - 1) ? n - 1 : 0;
}

bool CrmTabDef::isActive(int ordem, const QString &crmAtivos)
{
    // An empty list splits into one empty item whose toInt fails, so no tab is active.
    const QStringList items = crmAtivos.split(QLatin1Char(','));
    for (const QString &item : items) {
        bool ok = false;
        // Blanks around an item are ignored and the item is parsed as a number, so " 10" and "010"
        // both match ordem 10; items that are not numbers are skipped.
        const int value = item.trimmed().toInt(&ok);
        if (ok && value == ordem)
            return true;
    }
    return false;
}

AnalysisDictionary::AnalysisDictionary(Connection &dictionary) : mConnection(dictionary) {}

QList<AnalysisParam> AnalysisDictionary::params(const QString &table, const QString &keyColumn,
                                                const QString &labelColumn, const QString &code)
{
    // The names are the program's own: one of three tables and their columns.
    const RowSet rows = mConnection.select(QStringLiteral("SELECT ORDEM, PARAMETRO, %1, TAMANHO, LOOKUP FROM %2 "
                                                          "WHERE %3 = :CODIGO ORDER BY ORDEM")
                                               .arg(labelColumn, table, keyColumn),
                                           codeParam(code));
    // Columns follow the select: ORDEM, PARAMETRO, the label, TAMANHO, LOOKUP; PARAMETRO and
    // LOOKUP are trimmed, the label is kept as stored.
    QList<AnalysisParam> out;
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        out.append({number(rows, i, 0), text(rows, i, 1).trimmed(), text(rows, i, 2), number(rows, i, 3),
                    text(rows, i, 4).trimmed()});
    return out;
}

QList<QueryColumnDef> AnalysisDictionary::queryColumns(const QString &consulta)
{
    const RowSet rows = mConnection.select(QStringLiteral("SELECT ORDEM, CAMPO, TITULO, FORMATACAO, TAMANHO, TOTALIZAR "
                                                          "FROM CONSULTAS_CAMPOS WHERE CONSULTA = :CODIGO ORDER BY ORDEM"),
                                           codeParam(consulta));
    QList<QueryColumnDef> out;
    // CAMPO and TOTALIZAR are trimmed, so parseTotalizar sees "S" rather than a padded "S ";
    // TITULO and FORMATACAO keep their blanks.
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        out.append({number(rows, i, 0), text(rows, i, 1).trimmed(), text(rows, i, 2), text(rows, i, 3),
                    number(rows, i, 4), text(rows, i, 5).trimmed()});
    return out;
}

std::optional<QueryDef> AnalysisDictionary::query(const QString &consulta)
{
    const RowSet rows = mConnection.select(QStringLiteral("SELECT CONSULTA, DESCRICAO, SQL, DRILLDOWN, FORM_TOP, FORM_LEFT, "
                                                          "FORM_HEIGHT, FORM_WIDTH, NUMID FROM CONSULTAS "
                                                          "WHERE CONSULTA = :CODIGO"),
                                           codeParam(consulta));
    if (rows.isEmpty())
        return std::nullopt;
    QueryDef q;
    q.consulta = text(rows, 0, 0).trimmed();
    q.descricao = text(rows, 0, 1);
    q.sql = text(rows, 0, 2);
    q.drilldown = text(rows, 0, 3).trimmed();
    q.formTop = number(rows, 0, 4);
    q.formLeft = number(rows, 0, 5);
    q.formHeight = number(rows, 0, 6);
    q.formWidth = number(rows, 0, 7);
    // NUMID is read as 64-bit, unlike the form geometry above, which goes through number().
    q.numid = rows.value(0, 8).toLongLong();
    // The children are selected with the trimmed code from the row, not with the caller's
    // argument.
    q.columns = queryColumns(q.consulta);
    q.params = params(QStringLiteral("CONSULTAS_PARAMS"), QStringLiteral("CONSULTA"), QStringLiteral("TITULO"), q.consulta);
    return q;
}

std::optional<ReportDef> AnalysisDictionary::report(const QString &relatorio)
{
    QStringList subs;
    // Builds "SQL_SUB01, SQL_SUB02, …, SQL_SUB10" for the select, so the sub texts land in columns
    // 3 to 12.
    for (int n = 1; n <= ReportDef::kSubReports; ++n)
        subs << numbered(QStringLiteral("SQL_SUB"), n);
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT RELATORIO, DESCRICAO, SQL, %1, PARAMETROS FROM RELATORIOS WHERE RELATORIO = :CODIGO")
            .arg(subs.join(QStringLiteral(", "))),
        codeParam(relatorio));
    if (rows.isEmpty())
        return std::nullopt;
    ReportDef r;
    r.relatorio = text(rows, 0, 0).trimmed();
    r.descricao = text(rows, 0, 1);
    r.sql = text(rows, 0, 2);
    for (int n = 0; n < ReportDef::kSubReports; ++n)
        r.subSql[n] = text(rows, 0, 3 + n);
    // PARAMETROS comes right after the sub texts, at column 13; a change to kSubReports moves it
    // along with them.
    r.parametros = bytes(rows, 0, 3 + ReportDef::kSubReports);
    r.params = params(QStringLiteral("RELATORIOS_PARAMS"), QStringLiteral("RELATORIO"), QStringLiteral("DESCRICAO"),
                      r.relatorio);
    return r;
}

std::optional<CubeDef> AnalysisDictionary::cube(const QString &cubo)
{
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT CUBO, DESCRICAO, SQL, PARAMS, NUMID FROM CUBOS WHERE CUBO = :CODIGO"), codeParam(cubo));
    if (rows.isEmpty())
        return std::nullopt;
    CubeDef c;
    c.cubo = text(rows, 0, 0).trimmed();
    c.descricao = text(rows, 0, 1);
    c.sql = text(rows, 0, 2);
    c.params = bytes(rows, 0, 3);
    c.numid = rows.value(0, 4).toLongLong();
    c.parameters = params(QStringLiteral("CUBOS_PARAMS"), QStringLiteral("CUBO"), QStringLiteral("TITULO"), c.cubo);
    // Dimensions and measures come in DIMENSAO and MEDIDA order; TIPO_DIMENSAO and TIPO_MEDIDA
    // stay raw ints for parseDimensionType and parseMeasureType to check.
    const RowSet dims = mConnection.select(QStringLiteral("SELECT DIMENSAO, CAMPO, TITULO, TIPO_DIMENSAO FROM DIMENSOES "
                                                          "WHERE CUBO = :CODIGO ORDER BY DIMENSAO"),
                                           codeParam(c.cubo));
    for (qsizetype i = 0; i < dims.rowCount(); ++i)
        c.dimensions.append({number(dims, i, 0), text(dims, i, 1).trimmed(), text(dims, i, 2), number(dims, i, 3)});
    const RowSet measures = mConnection.select(
        QStringLiteral("SELECT MEDIDA, CAMPO, TIPO_MEDIDA, TITULO, FORMATACAO, FORMULA, PERCENTUAL, PERCENTUAL_GRUPO, "
                       "RANK, ACUMULADO FROM MEDIDAS WHERE CUBO = :CODIGO ORDER BY MEDIDA"),
        codeParam(c.cubo));
    for (qsizetype i = 0; i < measures.rowCount(); ++i) {
        // The last four columns become bools through flag(), in the order PERCENTUAL,
        // PERCENTUAL_GRUPO, RANK, ACUMULADO that MeasureDef declares.
        c.measures.append({number(measures, i, 0), text(measures, i, 1).trimmed(), number(measures, i, 2),
                           text(measures, i, 3), text(measures, i, 4), text(measures, i, 5), flag(measures, i, 6),
                           flag(measures, i, 7), flag(measures, i, 8), flag(measures, i, 9)});
    }
    return c;
}

std::optional<DashboardDef> AnalysisDictionary::dashboard(const QString &code)
{
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT DASHBOARD, DESCRICAO, NUMID FROM DASHBOARD WHERE DASHBOARD = :CODIGO"), codeParam(code));
    if (rows.isEmpty())
        return std::nullopt;
    DashboardDef d;
    d.dashboard = text(rows, 0, 0).trimmed();
    d.descricao = text(rows, 0, 1);
    d.numid = rows.value(0, 2).toLongLong();
    const RowSet panels = mConnection.select(QStringLiteral("SELECT ORDEM, DESCRICAO, SQL_01, SQL_02, SQL_03, SQL_04, "
                                                            "SQL_05, SQL_06 FROM DASHBOARD_OBJETOS "
                                                            "WHERE DASHBOARD = :CODIGO ORDER BY ORDEM"),
                                             codeParam(d.dashboard));
    for (qsizetype i = 0; i < panels.rowCount(); ++i) {
        DashboardPanelDef p;
        p.ordem = number(panels, i, 0);
        p.descricao = text(panels, i, 1);
        // SQL_01 to SQL_06 sit at columns 2 to 7; empty ones are kept as empty texts.
        for (int k = 0; k < 6; ++k)
            p.sql[k] = text(panels, i, 2 + k);
        d.panels.append(p);
    }
    return d;
}

QList<CrmTabDef> AnalysisDictionary::crmTabs(const QString &crmAtivos)
{
    // Both lists are read whole, once, whatever the user may see; tabs are filtered and fields
    // matched to them in memory.
    const RowSet tabs =
        mConnection.select(QStringLiteral("SELECT ORDEM, TITULO, ACIONAMENTO, SQL FROM CRM_PARAMS ORDER BY ORDEM"));
    const RowSet fields = mConnection.select(QStringLiteral("SELECT ORDEM, ORDEM_CAMPO, CAMPO, TITULO, FORMATACAO, TAMANHO "
                                                            "FROM CRM_CAMPOS ORDER BY ORDEM, ORDEM_CAMPO"));
    QList<CrmTabDef> out;
    for (qsizetype i = 0; i < tabs.rowCount(); ++i) {
        const int ordem = number(tabs, i, 0);
        // A tab that the user's list does not name is skipped along with its fields.
        if (!CrmTabDef::isActive(ordem, crmAtivos))
            continue;
        CrmTabDef t{ordem, text(tabs, i, 1), text(tabs, i, 2).trimmed(), text(tabs, i, 3), {}};
        // Each tab scans every field row; that select is ordered by ORDEM then ORDEM_CAMPO, so a
        // tab's fields arrive in ORDEM_CAMPO order.
        for (qsizetype k = 0; k < fields.rowCount(); ++k) {
            if (number(fields, k, 0) == ordem)
                t.fields.append({number(fields, k, 1), text(fields, k, 2).trimmed(), text(fields, k, 3),
                                 text(fields, k, 4), number(fields, k, 5)});
        }
        out.append(t);
    }
    return out;
}
