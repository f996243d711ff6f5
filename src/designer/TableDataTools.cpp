/*
 * Empties a table or builds a dataset over its rows for the table designer, both on the data
 * connection. emptyTable checks the name first, then runs a plain DELETE or the dialect's truncate
 * statement. Before a truncate it asks the catalogue whether any table references this one.
 * dataset maps each catalogue column to a field kind and picks the key fields, or opens read-only
 * when it cannot.
 */
#include "designer/TableDataTools.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/dataset/Dataset.h"
#include "common/transfer/TableColumns.h"
#include "designer/DdlDialect.h"

QString TableDataTools::confirmQuestion()
{
    return QStringLiteral("Todos os Dados da Tabela Serão Apagados\r\nDeseja Continuar ?");
}

void TableDataTools::emptyTable(Connection &data, const QString &table, bool truncate)
{
    try {
        SqlName::require(table, data.dialect(), SqlName::Form::Plain, QStringLiteral("O Nome de Tabela \"%1\" Não É Válido"));
        if (!truncate) {
            data.execute(QStringLiteral("DELETE FROM ") + table);
            return;
        }
        const DdlDialect &ddl = DdlDialect::forBackend(data.backend());
        // An empty query means the dialect cannot list referencing tables, so the truncate runs
        // unchecked; otherwise the first referencing table returned is named in the error.
        if (const QString query = ddl.referencingTablesQuery(); !query.isEmpty()) {
            const RowSet referencing = data.select(query, {{QStringLiteral("T"), table}});
            if (!referencing.isEmpty())
                throw DatabaseError(DbErrorKind::DeleteReferenced,
                                    QStringLiteral("A Tabela %1 É Referenciada pela Tabela %2")
                                        .arg(table.toUpper(), referencing.firstValue().toString().toUpper()));
        }
        data.execute(ddl.truncateStatement(table));
    } catch (const DatabaseError &e) {
        // The driver's own text is preferred for the second line, and the error's message is used
        // only when the driver gave none.
        throw UserError(QStringLiteral("Não Foi Possível Apagar os Dados da Tabela Selecionada\n")
                        + (e.driverMessage().isEmpty() ? e.message() : e.driverMessage()));
    } catch (const UserError &e) {
        throw UserError(QStringLiteral("Não Foi Possível Apagar os Dados da Tabela Selecionada\n") + e.message());
    }
}

std::unique_ptr<Dataset> TableDataTools::dataset(Connection &data, const QString &table)
{
    SqlName::require(table, data.dialect(), SqlName::Form::Plain, QStringLiteral("O Nome de Tabela \"%1\" Não É Válido"));
    const QList<TableColumn> columns = TableColumns::forConnection(data).read(data, table);
    if (columns.isEmpty())
        throw UserError(QStringLiteral("A Tabela %1 Não Existe no Banco de Dados").arg(table.toUpper()));
    auto ds = std::make_unique<Dataset>(data, table.toUpper(), table.toUpper());
    QStringList shown;
    for (const TableColumn &c : columns) {
        FieldDefinition def{c.name};
        switch (c.kind) {
        // Binary columns get no field and never enter shown, so a key column of that kind leaves
        // the key unusable below.
        case RowCodec::Kind::Bytes: continue;
        case RowCodec::Kind::Integer:
        case RowCodec::Kind::Decimal: def.kind = c.serverFilled ? FieldKind::Identity : FieldKind::Number; break;
        case RowCodec::Kind::DateTime: def.kind = FieldKind::DateTime; break;
        case RowCodec::Kind::Text: def.kind = FieldKind::Memo; break;
        }
        def.readOnly = c.serverFilled;
        ds->addField(def);
        shown << c.name;
    }
    QStringList key = TableColumns::primaryKey(columns);
    for (const QString &k : std::as_const(key)) {
        if (!shown.contains(k))
            key.clear();
    }
    // With no usable key, the first shown column stands in as the key and editing is off; if every
    // column was binary, shown is empty and value(0) gives an empty name.
    if (key.isEmpty()) {
        ds->setKeyFields({shown.value(0)});
        ds->setReadOnly(true);
    } else {
        ds->setKeyFields(key);
    }
    return ds;
}
