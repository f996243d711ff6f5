// The EDI layouts (dictionary) and what the EDI transfers read and write in
// the data database: the robot settings per supplier and per logistic
// operator, the orders already sent or answered, and the transfer log.
//
// The layout tables keep their columns in the order packages copy them and,
// like every dictionary table, declare no foreign keys: a record type may
// arrive before its layout, and deleting a layout leaves its details keyed by
// the old code on purpose.

#include "common/schema/DictionaryTables.h"
#include "common/schema/SchemaCatalogue.h"

namespace {

// The settings columns a robot row gives the EDI transfers, in one place for
// the supplier's and the operator's tables.
TableSpec &addRobotSettings(TableSpec &t)
{
    // The three layout-code columns open the block of robot settings, so the supplier table and
    // the operator table carry these settings in the same order, right after their own key
    // columns.
    for (const char *name : {"EDI_IMPORT", "EDI_IMPORT_2", "EDI_EXPORT"})
        t.text(QString::fromLatin1(name), 50);
    // Each builder call returns the table for the next call, so the whole block of connection and
    // path settings is added in this one chained statement.
    t.text(QStringLiteral("FTP"), 100)
        .text(QStringLiteral("USUARIO"), 50)
        .text(QStringLiteral("SENHA"), 50)
        .text(QStringLiteral("CAMINHO_IMPORT"), 255)
        .text(QStringLiteral("CAMINHO_IMPORT_2"), 255)
        .text(QStringLiteral("EXTENSAO_ARQUIVO_IMPORT"), 50)
        .text(QStringLiteral("EXTENSAO_ARQUIVO_IMPORT_2"), 50)
        .text(QStringLiteral("CAMINHO_RETORNO"), 255)
        .text(QStringLiteral("TAB_MASTER_RETORNO"), 50)
        .text(QStringLiteral("CAMINHO_EXPORT"), 255)
        .integer(QStringLiteral("TIPO"))
        .text(QStringLiteral("ARQUIVO_ZIP"), 255);
    // Both callers ignore the returned reference and keep adding columns to their own table
    // variable.
    return t;
}

// The form and master-table columns take 6 digits and the record columns take 15, the same widths
// ModuleSchema gives its origin columns, so values copied between these tables always fit.
TableSpec &addOriginColumns(TableSpec &t)
{
    return t.numeric(QStringLiteral("FORMULARIO_ORIGEM"), 6, 0)
        .numeric(QStringLiteral("TAB_MASTER_ORIGEM"), 6, 0)
        .numeric(QStringLiteral("REG_MASTER_ORIGEM"), 15, 0)
        .numeric(QStringLiteral("REG_LOG_INCLUSAO"), 15, 0);
}

} // namespace

// Declares seven tables: the import layout with its three detail tables, then the export layout
// with its two. createLayoutTables creates them in exactly this list order.
QList<TableSpec> DictionaryTables::ediLayouts()
{
    QList<TableSpec> declared;
    // Shared names spell each key column the same way in every detail table, so an EDI_TXT row's
    // EDI and TIPO_REGISTRO match its EDI_REGISTROS row.
    const QString edi = QStringLiteral("EDI");
    const QString recordType = QStringLiteral("TIPO_REGISTRO");
    const QString order = QStringLiteral("ORDEM");

    // The table is named EDI and so is its key column.
    TableSpec layouts(edi);
    layouts.text(edi, 50).notNull()
        .text(QStringLiteral("DESCRICAO"), 255)
        .integer(QStringLiteral("TIPO"))
        .integer(QStringLiteral("TIPO_POSICAO"))
        .integer(QStringLiteral("TIPO_TAMANHO"));
    // Each pass adds a position column and then its size column, so i = 2 gives TIPO_POSICAO_2 and
    // then TIPO_TAMANHO_2. With the unnumbered pair above, that makes four pairs.
    for (int i = 2; i <= 4; ++i)
        layouts.integer(QStringLiteral("TIPO_POSICAO_%1").arg(i)).integer(QStringLiteral("TIPO_TAMANHO_%1").arg(i));
    layouts.text(QStringLiteral("EXTENSOES"), 50)
        .text(QStringLiteral("FORMULARIO"), 50)
        .text(QStringLiteral("ARQUIVO"), 50)
        .text(QStringLiteral("IDENTIFICADOR_CAMPO"), 50)
        .text(QStringLiteral("IDENTIFICADOR_CHAVE"), 50)
        .text(QStringLiteral("TERMINADOR"), 1);
    // The audit columns follow TERMINADOR, where EDI_EXPORT also puts them.
    addAuditColumns(layouts);
    layouts.primaryKey({edi}).index(QStringLiteral("IX_EDI_FORMULARIO"), {QStringLiteral("FORMULARIO")});
    declared << layouts;

    // One row per record type of a layout; TIPO_REGISTRO is limited to 10 characters in every
    // detail table.
    declared << TableSpec(QStringLiteral("EDI_REGISTROS"))
                      .text(edi, 50).notNull()
                      .text(recordType, 10).notNull()
                      .text(QStringLiteral("DESCRICAO"), 255)
                      .text(QStringLiteral("TABELA_DESTINO"), 50)
                      .longText(QStringLiteral("AUTO_PREENCHIMENTO"))
                      .primaryKey({edi, recordType});

    // The key includes ORDEM, so the same field order can repeat under another record type or
    // layout but not inside one.
    declared << TableSpec(QStringLiteral("EDI_TXT"))
                      .text(edi, 50).notNull()
                      .text(recordType, 10).notNull()
                      .integer(order).notNull()
                      .text(QStringLiteral("CAMPO"), 50)
                      .text(QStringLiteral("TIPO"), 1)
                      .integer(QStringLiteral("POSICAO"))
                      .integer(QStringLiteral("TAMANHO"))
                      .integer(QStringLiteral("DECIMAIS"))
                      .text(QStringLiteral("PADRAO"), 50)
                      .primaryKey({edi, recordType, order});

    // Because DE is part of the key, one field can map many source values, each of them once. PARA
    // may be null.
    declared << TableSpec(QStringLiteral("EDI_DE_PARA"))
                      .text(edi, 50).notNull()
                      .text(recordType, 10).notNull()
                      .integer(order).notNull()
                      .text(QStringLiteral("DE"), 50).notNull()
                      .text(QStringLiteral("PARA"), 50)
                      .primaryKey({edi, recordType, order, QStringLiteral("DE")});

    // The export layout repeats the import layout's descriptive columns but has no position, size
    // or extension columns.
    TableSpec exports(QStringLiteral("EDI_EXPORT"));
    exports.text(edi, 50).notNull()
        .text(QStringLiteral("DESCRICAO"), 255)
        .integer(QStringLiteral("TIPO"))
        .text(QStringLiteral("FORMULARIO"), 50)
        .text(QStringLiteral("ARQUIVO"), 50)
        .text(QStringLiteral("IDENTIFICADOR_CAMPO"), 50)
        .text(QStringLiteral("IDENTIFICADOR_CHAVE"), 50)
        .text(QStringLiteral("TERMINADOR"), 1);
    addAuditColumns(exports);
    // The index takes its own name and does not reuse IX_EDI_FORMULARIO, since on PostgreSQL index
    // names share one namespace within a schema.
    exports.primaryKey({edi}).index(QStringLiteral("IX_EDI_EXPORT_FORMULARIO"), {QStringLiteral("FORMULARIO")});
    declared << exports;

    // The record type's content comes from the statement stored in SQL, not from positions.
    declared << TableSpec(QStringLiteral("EDI_EXPORT_REGISTROS"))
                      .text(edi, 50).notNull()
                      .text(recordType, 10).notNull()
                      .text(QStringLiteral("DESCRICAO"), 255)
                      .longText(QStringLiteral("SQL"))
                      .primaryKey({edi, recordType});

    // TIPO holds the start column of the field (the designer captions it
    // "Posição"); the name stays because packages copy the rows whole.
    declared << TableSpec(QStringLiteral("EDI_EXPORT_TXT"))
                      .text(edi, 50).notNull()
                      .text(recordType, 10).notNull()
                      .integer(order).notNull()
                      .text(QStringLiteral("CAMPO"), 50)
                      .integer(QStringLiteral("TIPO"))
                      .integer(QStringLiteral("TAMANHO"))
                      .text(QStringLiteral("FORMATACAO"), 50)
                      .primaryKey({edi, recordType, order});
    return declared;
}

namespace {

// Creates every layout table straight from ediLayouts(), so the database tables and the package
// copies stay one declaration.
void createLayoutTables(SchemaWriter &w)
{
    for (const TableSpec &declaredTable : DictionaryTables::ediLayouts())
        w.createTable(declaredTable);
}

void createTransferTables(SchemaWriter &w)
{
    // The column is 50 characters wide, the same as the layout code columns.
    const QString layout = QStringLiteral("EDI_EXPORT");
    // REGISTRO leads the index, so a lookup by record alone can use it.
    w.createTable(TableSpec(QStringLiteral("EDI_ENVIADOS"))
                      .text(layout, 50).notNull()
                      .numeric(QStringLiteral("REGISTRO"), 15, 0).notNull()
                      .index(QStringLiteral("IX_EDI_ENVIADOS_REGISTRO"), {QStringLiteral("REGISTRO"), layout}));

    // The three timing columns keep four decimals.
    w.createTable(TableSpec(QStringLiteral("LOG_EDI_ENVIADOS"))
                      .identity(QStringLiteral("REGISTRO"))
                      .text(layout, 50)
                      .integer(QStringLiteral("ARQUIVOS"))
                      .integer(QStringLiteral("REGISTROS"))
                      .numeric(QStringLiteral("TEMPO_GERACAO"), 15, 4)
                      .numeric(QStringLiteral("TEMPO_COMPACTACAO"), 15, 4)
                      .numeric(QStringLiteral("TEMPO_TRANSMISSAO"), 15, 4));

    TableSpec entities(QStringLiteral("ENTIDADES_EDI_ROBO"));
    entities.identity(QStringLiteral("ENTIDADE_ROBO_EDI")).numeric(QStringLiteral("ENTIDADE"), 15, 0);
    addRobotSettings(entities);
    // Adds _3 to _5 after the _2 from addRobotSettings, so a supplier robot has five import
    // extensions and an operator robot has two.
    for (int i = 3; i <= 5; ++i)
        entities.text(QStringLiteral("EXTENSAO_ARQUIVO_IMPORT_%1").arg(i), 50);
    entities.text(QStringLiteral("TIPO_RETORNO"), 50).text(QStringLiteral("CHAVE_TIPO_RETORNO"), 50);
    addOriginColumns(entities);
    entities.index(QStringLiteral("IX_ENTIDADES_EDI_ROBO_ENTIDADE"), {QStringLiteral("ENTIDADE")});
    w.createTable(entities);

    // Operators are keyed by their own number rather than by an identity column.
    TableSpec operators(QStringLiteral("OPERADORES_LOGISTICO"));
    operators.numeric(QStringLiteral("OPERADOR_LOGISTICO"), 15, 0).notNull()
        .text(QStringLiteral("DESCRICAO"), 255);
    addRobotSettings(operators);
    addOriginColumns(operators);
    operators.primaryKey({QStringLiteral("OPERADOR_LOGISTICO")});
    w.createTable(operators);

    // Keyed by the purchase order alone, so an order can be recorded only once.
    w.createTable(TableSpec(QStringLiteral("EDI_ROBO_RETORNADOS"))
                      .numeric(QStringLiteral("PEDIDO_COMPRA"), 15, 0).notNull()
                      .primaryKey({QStringLiteral("PEDIDO_COMPRA")}));
}

} // namespace

// The layouts are registered under the dictionary role and the transfer tables under the data
// role, so each database receives only its own tables.
void addEdiSchema(SchemaCatalogue &catalogue)
{
    catalogue.add({SchemaRole::Dictionary, 12, QStringLiteral("layouts de EDI"), createLayoutTables});
    catalogue.add({SchemaRole::Data, 10, QStringLiteral("robô de EDI e arquivos enviados"), createTransferTables});
}
