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

} // namespace

RowSet ServerProcedure::call(StatementRunner &runner, Connection &dictionary, const QString &name,
                             const QVariantList &arguments)
{
    Connection &target = runner.connection();
    SqlName::require(name, target.dialect(), SqlName::Form::Plain,
                     QStringLiteral("Nome de Procedimento Inválido: \"%1\"..."));
    const SqlParams params = argumentParams(arguments);
    const SqlDialect &dialect = target.dialect();
    if (const QString kindQuery = dialect.routineKindQuery(); !kindQuery.isEmpty()) {
        const QVariant kind = target.selectValue(
            kindQuery, {{QStringLiteral("NAME"), name}, {QStringLiteral("ARGS"), arguments.size()}});
        if (kind.isValid())
            return RowSet::readAll(*target.query(
                dialect.routineCall(kind.toString(), name, placeholders(int(arguments.size()))), params));
    }

    const std::optional<QString> text = StoredSql::text(dictionary, name);
    if (text && !text->trimmed().isEmpty())
        return runner.run(*text, params);

    throw UserError(QStringLiteral("O Procedimento %1 Não Existe no Servidor Nem Está Cadastrado em INSTRUCOES_SQL...")
                        .arg(name.toUpper()));
}
