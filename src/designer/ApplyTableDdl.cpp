/*
 * Turns one dictionary table into DDL and applies it on the data connection. planFor gathers what
 * the data database already holds (the table, each lookup target, each detail table and its
 * foreign key) into a DdlContext and passes it to planTableDdl. run executes the resulting batches
 * inside one transaction, joins the statements that ran into a script with a GO line after each
 * batch, and reports through whichever sink callbacks are set. runTables chains run over several
 * tables.
 */
#include "designer/ApplyTableDdl.h"

#include "common/Errors.h"
#include "common/db/StatementRunner.h"
#include "common/dictionary/TableDictionary.h"
#include "designer/TableCatalogue.h"

namespace {

// True when any batch rebuilds its table; run uses it to turn foreign keys off only when a rebuild
// is planned.
bool needsRebuild(const DdlPlan &plan)
{
    for (const DdlBatch &b : plan.batches) {
        if (b.rebuilds())
            return true;
    }
    return false;
}

} // namespace

ApplyTableDdl::ApplyTableDdl(Connection &dictionary, Connection &data) : mDictionary(dictionary), mData(data) {}

DdlPlan ApplyTableDdl::planFor(const TableDef &table)
{
    TableDictionary dictionary(mDictionary);
    TableCatalogue catalogue(mData);
    DdlContext context;
    context.table = catalogue.read(table.tabela);
    // Lookups are keyed by their upper-case name, so a target named in different cases is read
    // once; blank lookups are skipped.
    for (const FieldDef &f : table.fields) {
        const QString target = f.lookup.trimmed();
        if (target.isEmpty() || context.lookups.contains(target.toUpper()))
            continue;
        LookupTarget t;
        t.inDictionary = dictionary.hasTable(target);
        t.keyField = dictionary.keyField(target);
        t.exists = catalogue.read(target).exists;
        context.lookups.insert(target.toUpper(), t);
    }
    const DdlDialect &dialect = DdlDialect::forBackend(mData.backend());
    // Details are examined only when the table has a key field, because each detail constraint is
    // checked against that key.
    if (const FieldDef *key = table.keyField()) {
        for (const DetailDef &d : table.details) {
            context.details.insert(d.detail.toUpper(), catalogue.read(d.detail));
            // The name FK_<detail>_<table> passes through the dialect's objectName, so the check
            // looks for the backend's form of the name.
            const QString name = dialect.objectName(QStringLiteral("FK_%1_%2").arg(d.detail, table.tabela));
            context.detailConstraints.insert(d.detail.toUpper(),
                                             catalogue.hasForeignKey(d.detail, table.tabela, key->campo, name));
        }
    }
    return planTableDdl(table, context, dialect);
}

DdlPlan ApplyTableDdl::plan(const QString &table)
{
    const std::optional<TableDef> def = TableDictionary(mDictionary).table(table);
    if (!def)
        throw UserError(QStringLiteral("A Tabela %1 Não Existe no Dicionário").arg(table));
    return planFor(*def);
}

QStringList ApplyTableDdl::execute(const DdlBatch &batch)
{
    // A rebuild reports the statements that TableCatalogue::rebuild returns, not batch.statements.
    if (batch.rebuilds())
        return TableCatalogue(mData).rebuild(batch.table, batch.newColumns, batch.newConstraints, batch.nullableColumns);
    // A trigger batch is joined and handed to StatementRunner as one text; any other batch runs
    // statement by statement.
    if (batch.kind == DdlBatch::Kind::Trigger) {
        StatementRunner(mData).run(batch.statements.join(QLatin1Char('\n')));
    } else {
        for (const QString &statement : batch.statements)
            mData.execute(statement);
    }
    return batch.statements;
}

QString ApplyTableDdl::run(const QString &table)
{
    // Planning throws before any scope or transaction exists, so a refused table runs no
    // statement.
    const DdlPlan plan = this->plan(table);
    if (mSink.debug)
        mSink.debug(plan.debugText);
    QString script;
    // With nothing to do, the summary is still reported and an empty script is returned without
    // opening a transaction.
    if (plan.batches.isEmpty()) {
        if (mSink.done)
            mSink.done(plan.summary(table));
        return script;
    }
    {
        // The pragma does nothing inside a transaction, and a rebuild's DROP
        // TABLE would otherwise delete the rows that cascade from the table.
        // Only SQLite's dialect plans rebuilds.
        SqlitePragmaScope foreignKeys(mData, QStringLiteral("foreign_keys"), QStringLiteral("OFF"), QStringLiteral("ON"),
                                      needsRebuild(plan));
        Transaction transaction(mData);
        for (const DdlBatch &batch : plan.batches) {
            QStringList ran;
            try {
                ran = execute(batch);
            } catch (const DatabaseError &e) {
                // Only a failed detail foreign key becomes a UserError, with its statements sent
                // to the error sink; any other database error propagates unchanged, and either way
                // commit() is never reached.
                if (batch.kind != DdlBatch::Kind::DetailForeignKey)
                    throw;
                const QString message = QStringLiteral("Não Foi Possível Criar a Constraint %1 Provavelmente as "
                                                       "Informações Existes na Tabela Estão Inconsistentes")
                                            .arg(batch.constraint);
                if (mSink.error)
                    mSink.error(message + QLatin1Char('\n') + (batch.statements + batch.newConstraints).join(QLatin1Char('\n'))
                                + QStringLiteral("\nGO\n"));
                throw UserError(message);
            }
            // The script grows only with batches that returned, and it reaches the script sink
            // only after commit.
            script += ran.join(QLatin1Char('\n')) + QStringLiteral("\nGO\n");
        }
        transaction.commit();
    }
    if (mSink.script)
        mSink.script(script);
    if (mSink.done)
        mSink.done(plan.summary(table));
    return script;
}

QString ApplyTableDdl::runTables(const QStringList &tables, const std::function<void(int)> &starting)
{
    QString script;
    for (int i = 0; i < tables.size(); ++i) {
        if (starting)
            starting(i);
        // An exception from run propagates at once, and the scripts gathered so far are not
        // returned.
        script += run(tables[i]);
    }
    return script;
}

void ApplyTableDdl::dropTable(const QString &table)
{
    // The name passes isValidSqlName before it is concatenated into the statement.
    if (!isValidSqlName(table))
        throw UserError(QStringLiteral("Nome Inválido para a Tabela: %1").arg(table));
    mData.execute(QStringLiteral("DROP TABLE ") + table);
}

QStringList ApplyTableDdl::dropQuestions()
{
    return {QStringLiteral("Confirme a Exclusão\r\nda Tabela no Banco de Dados"), QStringLiteral("Você Tem Certeza Absoluta ?")};
}
