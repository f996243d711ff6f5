/*
 * Reads and writes single SQL texts of the dictionary, chosen by a target's mode. columnOf() maps
 * the two-letter mode to a column, and mapRuleRowOf() maps its first letter to a table and WHERE
 * clause, both from fixed tables, while the target's TABELA, CAMPO and ORDEM are bound as
 * parameters. A missing row, seen as an empty select or zero updated rows, becomes a UserError
 * whose text rowMissing() builds. The remaining methods read or set CAMPOS.LOOKUP and list tables,
 * fields and integration types for the editors.
 */
#include "designer/MapRuleStore.h"

#include "common/Errors.h"
#include "common/db/Connection.h"

namespace {

// The row a mode's first letter addresses, and how.
struct MapRuleRow
{
    const char *table;
    const char *where;
};

// Example: "CV" and "CR" address CAMPOS by TABELA and CAMPO, "TG" addresses TABELAS by TABELA, and
// "IN" addresses INTEGRACOES by TABELA and ORDEM. An empty mode or any other first letter is
// refused with a UserError.
MapRuleRow mapRuleRowOf(const QString &mode)
{
    switch (mode.isEmpty() ? char16_t(0) : mode.at(0).unicode()) {
    case 'C':
        return {"CAMPOS", "TABELA = :TABELA AND CAMPO = :CAMPO"};
    case 'T':
        return {"TABELAS", "TABELA = :TABELA"};
    case 'I':
        return {"INTEGRACOES", "TABELA = :TABELA AND ORDEM = :ORDEM"};
    default:
        break;
    }
    throw UserError(QStringLiteral("Modo de edição desconhecido: \"%1\"").arg(mode));
}

// All three key values are bound on every call, and each WHERE clause above names only the ones
// its table needs.
SqlParams mapRuleKey(const MapTarget &target)
{
    return {{QStringLiteral("TABELA"), target.table},
            {QStringLiteral("CAMPO"), target.field},
            {QStringLiteral("ORDEM"), target.order}};
}

} // namespace

QString MapRuleStore::columnOf(const QString &mode)
{
    static const QHash<QString, QString> columns{
        {QStringLiteral("CR"), QStringLiteral("SQL_ROTINA")},
        {QStringLiteral("CV"), QStringLiteral("SQL_VALIDACAO")},
        {QStringLiteral("CC"), QStringLiteral("SQL_CALCULO")},
        {QStringLiteral("TG"), QStringLiteral("SQL_GRAVACAO_FINAL")},
        {QStringLiteral("TV"), QStringLiteral("SQL_VALIDACAO_FINAL")},
        {QStringLiteral("TR"), QStringLiteral("SQL_RESTRITIVA")},
        {QStringLiteral("IN"), QStringLiteral("SQL")}};
    // A mode that is not in the table yields an empty string.
    return columns.value(mode);
}

// Only the message depends on the mode. Any mode starting with C names table and field, "IN" names
// the integration's ORDEM and table, and every other mode names the table, which is why lookupOf()
// passes "CV" and tableHeader() passes "TG".
QString MapRuleStore::rowMissing(const MapTarget &target) const
{
    if (target.mode.startsWith(QLatin1Char('C')))
        return QStringLiteral("O campo \"%1.%2\" não existe mais no dicionário.").arg(target.table, target.field);
    if (target.mode == QLatin1String("IN"))
        return QStringLiteral("A integração %1 da tabela \"%2\" não existe mais no dicionário.")
            .arg(target.order)
            .arg(target.table);
    return QStringLiteral("A tabela \"%1\" não existe mais no dicionário.").arg(target.table);
}

QString MapRuleStore::read(const MapTarget &target) const
{
    const QString column = columnOf(target.mode);
    const MapRuleRow row = mapRuleRowOf(target.mode);
    // The column comes from the fixed table above, never from the caller.
    const RowSet rows = mDictionary.select(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                               .arg(column, QLatin1String(row.table), QLatin1String(row.where)),
                                           mapRuleKey(target));
    // No matching row means the row was deleted since the map was built; a NULL column reads as an
    // empty string.
    if (rows.isEmpty())
        throw UserError(rowMissing(target));
    return rows.value(0, 0).toString();
}

void MapRuleStore::write(const MapTarget &target, const QString &text)
{
    const QString column = columnOf(target.mode);
    const MapRuleRow row = mapRuleRowOf(target.mode);
    SqlParams params = mapRuleKey(target);
    params.set(QStringLiteral("TEXTO"), text);
    const qint64 changed = mDictionary.execute(
        QStringLiteral("UPDATE %1 SET %2 = :TEXTO WHERE %3").arg(QLatin1String(row.table), column, QLatin1String(row.where)),
        params);
    // Zero affected rows is taken to mean the row is gone.
    if (changed == 0)
        throw UserError(rowMissing(target));
}

MapRuleStore::Integration MapRuleStore::integration(const MapTarget &target) const
{
    const RowSet rows = mDictionary.select(
        QStringLiteral("SELECT INTEGRACAO, COMPLEMENTO FROM INTEGRACOES WHERE TABELA = :TABELA AND ORDEM = :ORDEM"),
        mapRuleKey(target));
    if (rows.isEmpty())
        throw UserError(rowMissing(target));
    return {rows.value(0, 0).toInt(), rows.value(0, 1).toString()};
}

QList<std::pair<int, QString>> MapRuleStore::integrationTypes() const
{
    QList<std::pair<int, QString>> types;
    const RowSet rows = mDictionary.select(QStringLiteral("SELECT TIPO, DESCRICAO FROM TIPOS_INTEGRACOES ORDER BY DESCRICAO"));
    for (const QVariantList &r : rows.rows())
        types.append({r.value(0).toInt(), r.value(1).toString()});
    return types;
}

QString MapRuleStore::lookupOf(const QString &table, const QString &field) const
{
    const RowSet rows = mDictionary.select(QStringLiteral("SELECT LOOKUP FROM CAMPOS WHERE TABELA = :TABELA AND CAMPO = :CAMPO"),
                                           {{QStringLiteral("TABELA"), table}, {QStringLiteral("CAMPO"), field}});
    if (rows.isEmpty())
        throw UserError(rowMissing({QStringLiteral("CV"), table, field, 0}));
    // Trimmed, so a NULL LOOKUP or one made only of spaces reads as empty.
    return rows.value(0, 0).toString().trimmed();
}

void MapRuleStore::setLookup(const QString &table, const QString &field, const QString &lookupTable)
{
    // The lookup table is checked first, so a table the dictionary lacks is refused before CAMPOS
    // is touched.
    if (mDictionary.select(QStringLiteral("SELECT TABELA FROM TABELAS WHERE TABELA = :T"), {{QStringLiteral("T"), lookupTable}})
            .isEmpty())
        throw UserError(QStringLiteral("A tabela \"%1\" não existe no dicionário.").arg(lookupTable));
    const qint64 changed = mDictionary.execute(
        QStringLiteral("UPDATE CAMPOS SET LOOKUP = :LOOKUP, TIPO_LOOKUP = 1 WHERE TABELA = :TABELA AND CAMPO = :CAMPO"),
        {{QStringLiteral("LOOKUP"), lookupTable}, {QStringLiteral("TABELA"), table}, {QStringLiteral("CAMPO"), field}});
    if (changed == 0)
        throw UserError(rowMissing({QStringLiteral("CV"), table, field, 0}));
}

QStringList MapRuleStore::tablesContaining(const QString &text) const
{
    QStringList names;
    const RowSet rows =
        mDictionary.select(QStringLiteral("SELECT TABELA FROM TABELAS WHERE UPPER(TABELA) LIKE :T ORDER BY TABELA"),
                           {{QStringLiteral("T"), QLatin1Char('%') + text.toUpper() + QLatin1Char('%')}});
    for (const QVariantList &r : rows.rows())
        names << r.value(0).toString().trimmed();
    return names;
}

QList<std::pair<QString, QString>> MapRuleStore::fieldsOf(const QString &table) const
{
    QList<std::pair<QString, QString>> fields;
    const RowSet rows = mDictionary.select(
        QStringLiteral("SELECT CAMPO, TITULO FROM CAMPOS WHERE TABELA = :T ORDER BY CAMPO"), {{QStringLiteral("T"), table}});
    for (const QVariantList &r : rows.rows())
        fields.append({r.value(0).toString().trimmed(), r.value(1).toString()});
    return fields;
}

std::pair<QString, QString> MapRuleStore::tableHeader(const QString &table) const
{
    const RowSet rows = mDictionary.select(QStringLiteral("SELECT DESCRICAO, TABELA_GUIA FROM TABELAS WHERE TABELA = :T"),
                                           {{QStringLiteral("T"), table}});
    if (rows.isEmpty())
        throw UserError(rowMissing({QStringLiteral("TG"), table, {}, 0}));
    return {rows.value(0, 0).toString(), rows.value(0, 1).toString()};
}

RowSet MapRuleStore::fieldRows(const QString &table) const
{
    // SELECT * returns every column of CAMPOS, so the RowSet's columns follow the table's own
    // definition.
    return mDictionary.select(QStringLiteral("SELECT * FROM CAMPOS WHERE TABELA = :T ORDER BY ORDEM"),
                              {{QStringLiteral("T"), table}});
}
