/*
 * Extends ObjectDefinitions for RELATORIOS, whose row holds a master SQL and ten sub-report SQL
 * texts, with a parameters detail. The layout blob in PARAMETROS lies outside the dataset.
 * setLayout keeps it in mPendingLayout with the row in edit, layout() prefers the pending blob,
 * and save() writes it with the row in one transaction; objectChanged drops it whenever the
 * current report changes. preview() binds the listed parameters, runs the master through a
 * StatementRunner and lays the report out from a SqlReportSource. It then opens each pipeline's
 * first row to record the column names for the designer.
 */
#include "designer/ReportDefinitions.h"

#include "common/dataset/Dataset.h"
#include "common/Errors.h"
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
    // The three fixed columns come first, then SQL_SUB01 to SQL_SUB10; the padded arg turns i = 3
    // into SQL_SUB03.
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
    objectChanged = [this] {
        // A change of current report clears the pending layout and the last preview's columns
        // before the listener runs, so a layout never carries over to another report.
        mPendingLayout.reset();
        mPreviewColumns.clear();
        if (mReportChanged)
            mReportChanged();
    };
}

QByteArray ReportDefinitions::layout() const
{
    if (mPendingLayout)
        return *mPendingLayout;
    const QString code = currentCode();
    if (code.isEmpty())
        return {};
    // PARAMETROS is not a dataset column, so the stored layout is read straight from the
    // dictionary by the current code.
    return mWrites.dictionary()
        .selectValue(QStringLiteral("SELECT PARAMETROS FROM RELATORIOS WHERE RELATORIO = :R"), {{QStringLiteral("R"), code}})
        .toByteArray();
}

void ReportDefinitions::setLayout(const QByteArray &bytes)
{
    Dataset &report = objects();
    // There is nothing to attach a layout to when the dataset is inactive or browsing an empty
    // set; a row already in edit, even a new one, accepts it.
    if (!report.isActive() || (!report.isEditing() && report.isEmpty()))
        return;
    if (!report.isEditing())
        report.edit();
    mPendingLayout = bytes;
    // Marking the row changed makes the page count the waiting layout as unsaved work.
    mWrites.setChanged(report, true);
}

void ReportDefinitions::save()
{
    if (!mPendingLayout) {
        ObjectDefinitions::save();
        return;
    }
    const QByteArray bytes = *mPendingLayout;
    Connection &dictionary = mWrites.dictionary();
    // Joins a transaction that is already open instead of starting one; only a transaction begun
    // here is committed or rolled back here, so an outer caller keeps that decision.
    const bool owned = !dictionary.inTransaction();
    if (owned)
        dictionary.beginWhole();
    try {
        ObjectDefinitions::save();
        // The UPDATE runs after the base save has posted the row, so currentCode matches a stored
        // row, including one just inserted.
        dictionary.execute(QStringLiteral("UPDATE RELATORIOS SET PARAMETROS = :P WHERE RELATORIO = :R"),
                           {{QStringLiteral("P"), bytes}, {QStringLiteral("R"), currentCode()}});
        if (owned)
            dictionary.commit();
    } catch (...) {
        if (owned) {
            try {
                dictionary.rollback();
            } catch (const UserError &) {
                // The failure that brought us here is the one the user reads.
            }
        }
        // The row may look written while the rollback took it back: the next
        // save writes it again, the layout with it.
        mPendingLayout = bytes;
        // The row is flagged changed again so that the page still offers the save.
        mWrites.setChanged(objects(), true);
        throw;
    }
    // The pending layout is cleared only after success; any failure path keeps the bytes waiting.
    mPendingLayout.reset();
}

bool ReportDefinitions::hasUnsavedWork() const
{
    return mPendingLayout.has_value() || ObjectDefinitions::hasUnsavedWork();
}

void ReportDefinitions::discardPending()
{
    mPendingLayout.reset();
    ObjectDefinitions::discardPending();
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
    // used collects the parameter names of every master statement; repeats are harmless because it
    // is only searched.
    for (const QString &statement : runner.statementsOf(masterSql))
        used << SqlText::parameterNames(statement);
    SqlParams params;
    Dataset &listed = parameters();
    listed.checkBrowseMode();
    // Rows are read in the order the detail holds them, after the dataset is brought to browse
    // mode.
    for (int row = 0; row < listed.rowCount(); ++row) {
        const QString name = listed.valueAt(row, listed.fieldByName(QStringLiteral("PARAMETRO")).index())
                                 .toString()
                                 .trimmed()
                                 .toUpper();
        // A row is skipped when its name is blank, unused by the master, or already bound, so each
        // name is asked at most once and the first listed row wins.
        if (name.isEmpty() || !used.contains(name) || params.contains(name))
            continue;
        const QString prompt = listed.valueAt(row, listed.fieldByName(QStringLiteral("DESCRICAO")).index()).toString();
        // The value given last time is offered; with no ask function, or when ask returns nothing,
        // that earlier value (or an empty one) is bound unchanged.
        QString value = mPreviewValues.value(name);
        if (ask) {
            if (const std::optional<QString> answer = ask(prompt, value))
                value = *answer;
        }
        mPreviewValues.insert(name, value);
        params.set(name, value);
    }
    // Master parameters that no row lists, other than '@' names, are bound NULL so that the
    // statement can still run.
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
    const QByteArray stored = layout();
    // With no stored or pending layout, a plain table titled by DESCRICAO over the master's
    // columns is used.
    const ReportTemplate design = stored.isEmpty()
                                      ? ReportTemplate::tabular(report.fieldByName(QStringLiteral("DESCRICAO")).asString(),
                                                                master.columns())
                                      : ReportTemplate::read(stored, code);
    ReportRunValues values;
    values.printedAt = QDateTime::currentDateTime();
    for (const auto &[name, value] : params.items())
        values.parameters.insert(name, value);
    values.parameters.insert(QStringLiteral("PAGINA"), 0);
    ReportDocument document = ReportLayouter(design, source, measure, values).layout();
    // The designer's field lists: each pipeline's columns, a sub-report's
    // from its query run for the first row of its parent.
    mPreviewColumns.clear();
    // rows[0] is the master and rows[n] is sub n, indexed by parentOf(n). A sub whose parent gave
    // no rows object is skipped, and so are its own children in turn.
    std::unique_ptr<ReportRows> rows[SqlReportSource::kSubCount + 1];
    rows[0] = source.master();
    // Moving to the first row lets each sub's query run for its parent's first row.
    rows[0]->next();
    mPreviewColumns.insert(QStringLiteral("Master"), rows[0]->columns());
    for (int n = 1; n <= SqlReportSource::kSubCount; ++n) {
        const std::unique_ptr<ReportRows> &parent = rows[source.parentOf(n)];
        if (!parent)
            continue;
        rows[n] = source.sub(n, *parent);
        if (!rows[n])
            continue;
        rows[n]->next();
        mPreviewColumns.insert(SqlReportSource::pipelineName(n), rows[n]->columns());
    }
    source.finish();
    return document;
}
