// Tables and datasets shared by the dataset tests: clients with an identity
// key, their items, and products with a text key.
#pragma once

#include "common/db/Connection.h"
#include "common/dataset/Dataset.h"

#include <QHash>
#include <QTest>

#include <memory>

namespace DatasetFixture {

// Takes column types and identity definitions from the connection's dialect, so the same three
// tables build on each backend. PRODUTOS.PRODUTO and ITENS.PRODUTO are both text of 20, so an
// item's product matches a product key.
inline void createTables(Connection &c)
{
    const SqlDialect &d = c.dialect();
    c.execute(QStringLiteral("CREATE TABLE CLIENTES (%1, NOME %2 NOT NULL, VALOR %3, DATA %4, OBS %5)")
                  .arg(d.identityColumn(QStringLiteral("CLIENTE")), d.columnType(ColumnType::Text, 60),
                       d.columnType(ColumnType::Numeric, 15, 2), d.columnType(ColumnType::DateTime),
                       d.columnType(ColumnType::LongText)));
    c.execute(QStringLiteral("CREATE TABLE PRODUTOS (PRODUTO %1 NOT NULL PRIMARY KEY, DESCRICAO %2)")
                  .arg(d.columnType(ColumnType::Text, 20), d.columnType(ColumnType::Text, 60)));
    c.execute(QStringLiteral("CREATE TABLE ITENS (%1, CLIENTE %2, PRODUTO %3, QUANTIDADE %4)")
                  .arg(d.identityColumn(QStringLiteral("ITEM")), d.columnType(ColumnType::Integer),
                       d.columnType(ColumnType::Text, 20), d.columnType(ColumnType::Numeric, 15, 3)));
}

// Numbers clients from 1. For example, count 3 inserts "Cliente 1", "Cliente 2" and "Cliente 3"
// with VALOR 10, 20 and 30, while the identity fills CLIENTE. A count of zero or less inserts
// nothing.
inline void addClients(Connection &c, int count)
{
    for (int i = 1; i <= count; ++i)
        c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, VALOR) VALUES (:N, :V)"),
                  {{QStringLiteral("N"), QStringLiteral("Cliente %1").arg(i)}, {QStringLiteral("V"), i * 10}});
}

// A dataset over CLIENTES with one field per column created above. The caller owns the returned
// dataset.
inline std::unique_ptr<Dataset> clients(Connection &c)
{
    auto ds = std::make_unique<Dataset>(c, QStringLiteral("CLIENTES"));
    ds->addField({QStringLiteral("CLIENTE"), FieldKind::Identity});
    FieldDefinition nome{QStringLiteral("NOME"), FieldKind::String, 60, QStringLiteral("Nome do Cliente")};
    ds->addField(nome);
    FieldDefinition valor{QStringLiteral("VALOR"), FieldKind::Number};
    // The display format and the edit mask let tests check formatted reading and masked typing.
    valor.displayFormat = QStringLiteral("#,##0.00");
    ds->addField(valor);
    FieldDefinition data{QStringLiteral("DATA"), FieldKind::DateTime};
    data.editMask = QStringLiteral("##/##/####");
    ds->addField(data);
    ds->addField({QStringLiteral("OBS"), FieldKind::Memo});
    return ds;
}

inline std::unique_ptr<Dataset> items(Connection &c)
{
    auto ds = std::make_unique<Dataset>(c, QStringLiteral("ITENS"));
    ds->addField({QStringLiteral("ITEM"), FieldKind::Identity});
    ds->addField({QStringLiteral("CLIENTE"), FieldKind::Number});
    ds->addField({QStringLiteral("PRODUTO"), FieldKind::String, 20});
    ds->addField({QStringLiteral("QUANTIDADE"), FieldKind::Number});
    return ds;
}

// The table name is joined into the SQL text as given.
inline qint64 count(Connection &c, const QString &table)
{
    return c.selectValue(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
}

// Runs a script of operations separated by ';': insert, append, edit, post,
// cancel, delete, first, next, prior, last, or FIELD=VALUE.
inline void run(Dataset &ds, const QString &script)
{
    // Empty parts are skipped, so a trailing ';' is harmless. Steps are not trimmed, so
    // "insert;NOME=Ana;post" works but " post" does not.
    for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Everything after the first '=' is the value, so "OBS=a=b" sets OBS to "a=b".
        if (step.contains(QLatin1Char('='))) {
            ds.fieldByName(step.section(QLatin1Char('='), 0, 0)).setAsString(step.section(QLatin1Char('='), 1));
            continue;
        }
        // The table is built once and shared by all calls. The step "delete" calls
        // Dataset::remove.
        static const QHash<QString, void (Dataset::*)()> ops{
            {QStringLiteral("insert"), &Dataset::insert}, {QStringLiteral("append"), &Dataset::append},
            {QStringLiteral("edit"), &Dataset::edit},     {QStringLiteral("post"), &Dataset::post},
            {QStringLiteral("cancel"), &Dataset::cancel}, {QStringLiteral("delete"), &Dataset::remove},
            {QStringLiteral("first"), &Dataset::first},   {QStringLiteral("next"), &Dataset::next},
            {QStringLiteral("prior"), &Dataset::prior},   {QStringLiteral("last"), &Dataset::last}};
        // An unknown step fails the test with its text and returns from run, so the steps after it
        // never execute.
        QVERIFY2(ops.contains(step), qPrintable(step));
        (ds.*ops.value(step))();
    }
}

} // namespace DatasetFixture
