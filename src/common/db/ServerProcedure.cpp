#include "common/db/ServerProcedure.h"

#include "common/db/SqlName.h"
#include "common/db/StoredSql.h"

namespace {

SqlParams argumentParams(const QVariantList &arguments)
{
    SqlParams params;
    for (int i = 0; i < arguments.size(); ++i)
        params.set(QStringLiteral("P%1").arg(i + 1), arguments.at(i));
    return params;
}

QString placeholders(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral(":P%1").arg(i);
    return names.join(QStringLiteral(", "));
}

// A stored text's statements as the runner splits them, kept per backend
// for the thread's life: the text is read again on every call (it may have
// changed), but a procedure's long text was split again each time too.
const QStringList &procedureStatements(StatementRunner &runner, const QString &text)
{
    thread_local SqlTextCache<QStringList> sqlite{200};
    thread_local SqlTextCache<QStringList> postgres{200};
    SqlTextCache<QStringList> &cache = runner.connection().backend() == Backend::Sqlite ? sqlite : postgres;
    return cache.get(text, [&] { return runner.statementsOf(text); });
}

} // namespace

RowSet ServerProcedure::call(StatementRunner &runner, Connection &dictionary, const QString &name,
                             const QVariantList &arguments)
{
    return run(runner, dictionary, name, arguments, false);
}

RowSet ServerProcedure::callWhole(StatementRunner &runner, Connection &dictionary, const QString &name,
                                  const QVariantList &arguments)
{
    return run(runner, dictionary, name, arguments, true);
}

RowSet ServerProcedure::run(StatementRunner &runner, Connection &dictionary, const QString &name,
                            const QVariantList &arguments, bool whole)
{
    Connection &target = runner.connection();
    SqlName::require(name, target.dialect(), SqlName::Form::Plain,
                     QStringLiteral("Nome de Procedimento Inválido: \"%1\"..."));
    const SqlParams params = argumentParams(arguments);
    const SqlDialect &dialect = target.dialect();
    if (const QString kindQuery = dialect.routineKindQuery(); !kindQuery.isEmpty()) {
        const QVariant kind = target.selectValue(
            kindQuery, {{QStringLiteral("NAME"), name}, {QStringLiteral("ARGS"), arguments.size()}});
        if (kind.isValid()) {
            const QString routine = dialect.routineCall(kind.toString(), name, placeholders(int(arguments.size())));
            // One statement is whole by itself; the guard keeps its failure
            // from costing the open transaction.
            if (whole)
                return target.selectGuarded(routine, params);
            return RowSet::readAll(*target.query(routine, params));
        }
    }

    const std::optional<QString> text = StoredSql::text(dictionary, name);
    if (text && !text->trimmed().isEmpty()) {
        // The arguments win over a session variable of the same name, as
        // in StatementRunner::run().
        SqlParams bound = runner.sessionParams();
        bound.merge(params);
        const QStringList statements = procedureStatements(runner, *text);
        if (!whole)
            return runner.runStatements(statements, bound);
        Savepoint unit(target);
        RowSet rows = runner.runStatements(statements, bound);
        unit.commit();
        return rows;
    }

    throw UserError(QStringLiteral("O Procedimento %1 Não Existe no Servidor Nem Está Cadastrado em INSTRUCOES_SQL...")
                        .arg(name.toUpper()));
}
