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
    if (target.backend() == Backend::Postgres) {
        const QVariant kind = target.selectValue(
            QStringLiteral("SELECT p.prokind FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                           "WHERE p.proname = :NAME AND p.pronargs = :ARGS "
                           "AND n.nspname = ANY (current_schemas(false)) LIMIT 1"),
            {{QStringLiteral("NAME"), name.toLower()}, {QStringLiteral("ARGS"), arguments.size()}});
        if (kind.isValid()) {
            const QString verb = kind.toString() == QLatin1String("p") ? QStringLiteral("CALL %1(%2)")
                                                                      : QStringLiteral("SELECT * FROM %1(%2)");
            return RowSet::readAll(*target.query(verb.arg(name, placeholders(int(arguments.size()))), params));
        }
    }

    const std::optional<QString> text = StoredSql::text(dictionary, name);
    if (text && !text->trimmed().isEmpty())
        return runner.run(*text, params);

    throw UserError(QStringLiteral("O Procedimento %1 Não Existe no Servidor Nem Está Cadastrado em INSTRUCOES_SQL...")
                        .arg(name.toUpper()));
}
