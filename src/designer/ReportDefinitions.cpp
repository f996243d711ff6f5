#include "designer/ReportDefinitions.h"

#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/SqlText.h"
#include "common/db/StatementRunner.h"
#include "designer/DesignerWrites.h"
#include "runners/report/ReportLayouter.h"
#include "runners/report/ReportTemplate.h"
#include "runners/report/SqlReportSource.h"

#include <QDateTime>

namespace {

QString reportColumns()
{
    QString columns = QStringLiteral("RELATORIO:S50 DESCRICAO:S255 SQL:M");
    for (int i = 1; i <= 10; ++i)
        columns += QStringLiteral(" SQL_SUB%1:M").arg(i, 2, 10, QLatin1Char('0'));
    return columns;
}

} // namespace

ReportDefinitions::ReportDefinitions(DesignerWrites &writes)
    : ObjectDefinitions(writes, DesignerPage::Reports, reportColumns(),
                        {QStringLiteral("do Relatório"), QStringLiteral("O Relatório"), deleteQuestionText()})
{
    mParameters = &addDetail(QStringLiteral("RELATORIOS_PARAMS"),
                             QStringLiteral("RELATORIO:S50 ORDEM:N PARAMETRO:S50 DESCRICAO:S50 LOOKUP:S50 TAMANHO:N"),
                             QStringLiteral("ORDEM"));
    setFirstDetail(*mParameters, QStringLiteral("PARAMETRO"),
                   QStringLiteral("Informe o Parâmetro (Coluna \"Parâmetro\") Antes de Gravar..."), true);
    setPackage(QStringLiteral("RELATORIO"), {QStringLiteral("RELATORIOS"), QStringLiteral("RELATORIOS_PARAMS")});
}

QString ReportDefinitions::deleteQuestionText()
{
    return QStringLiteral("Confirme a Exclusão\r\ndo Relatório");
}

ReportDocument ReportDefinitions::preview(Connection &data, const ReportTextMeasure &measure, const AskValue &ask)
{
    const QString code = currentCode();
    const Dataset &report = objects();
    const QString masterSql = report.fieldByName(QStringLiteral("SQL")).asString();
    StatementRunner runner(data);
    SessionVariables variables;
    variables.formulario = code;
    variables.login = mWrites.login();
    runner.setSessionVariables(variables);
    // Only the parameters the master uses are asked, in the list's order.
    QStringList used;
    for (const QString &statement : runner.statementsOf(masterSql))
        used << SqlText::parameterNames(statement);
    SqlParams params;
    Dataset &listed = parameters();
    listed.checkBrowseMode();
    for (int row = 0; row < listed.rowCount(); ++row) {
        const QString name = listed.valueAt(row, listed.fieldByName(QStringLiteral("PARAMETRO")).index())
                                 .toString()
                                 .trimmed()
                                 .toUpper();
        if (name.isEmpty() || !used.contains(name) || params.contains(name))
            continue;
        const QString prompt = listed.valueAt(row, listed.fieldByName(QStringLiteral("DESCRICAO")).index()).toString();
        QString value = mPreviewValues.value(name);
        if (ask) {
            if (const std::optional<QString> answer = ask(prompt, value))
                value = *answer;
        }
        mPreviewValues.insert(name, value);
        params.set(name, value);
    }
    for (const QString &name : std::as_const(used)) {
        if (!name.startsWith(QLatin1Char('@')) && !params.contains(name))
            params.set(name, QVariant());
    }

    const RowSet master = runner.run(masterSql, params);
    SqlReportSource source(runner, master);
    for (int n = 1; n <= SqlReportSource::kSubCount; ++n) {
        const QString stored = report.fieldByName(QStringLiteral("SQL_SUB%1").arg(n, 2, 10, QLatin1Char('0'))).asString();
        // Every sub-report with a text runs, one line or many, as the report
        // window runs it.
        if (!stored.trimmed().isEmpty())
            source.setSub(n, stored, stored);
    }
    const QByteArray stored =
        code.isEmpty() ? QByteArray()
                       : mWrites.dictionary()
                             .selectValue(QStringLiteral("SELECT PARAMETROS FROM RELATORIOS WHERE RELATORIO = :R"),
                                          {{QStringLiteral("R"), code}})
                             .toByteArray();
    const ReportTemplate layout = stored.isEmpty()
                                      ? ReportTemplate::tabular(report.fieldByName(QStringLiteral("DESCRICAO")).asString(),
                                                                master.columns())
                                      : ReportTemplate::read(stored, code);
    ReportRunValues values;
    values.printedAt = QDateTime::currentDateTime();
    for (const auto &[name, value] : params.items())
        values.parameters.insert(name, value);
    values.parameters.insert(QStringLiteral("PAGINA"), 0);
    ReportDocument document = ReportLayouter(layout, source, measure, values).layout();
    source.finish();
    return document;
}
