/*
 * Generates the SQL that posts rows from the integration temporary tables into their target
 * tables, and the SQL that removes them again. On PostgreSQL it installs both sets as two
 * functions; on other backends it stores them as named scripts in INSTRUCOES_SQL on the dictionary
 * connection. Types sharing a target and a temporary table form a group, and leaders keeps one
 * type per group. commonColumns limits copying to the columns every member has, and flagTest makes
 * a statement act only when one of its group's positions in the :P1 flags text is 'S'. targetTable
 * describes the target table from the same common columns.
 */
#include "engine/integration/DefaultProcedures.h"

#include "common/dictionary/IntegrationTables.h"

#include <QRegularExpression>

namespace {

// The types posted into the same target as `type`.
QList<int> groupOf(int type)
{
    // A type joins the group only when both its target and its temporary table match those of
    // `type`.
    QList<int> group;
    const QString target = IntegrationTables::target(type);
    for (const IntegrationTables::TypeTarget &t : IntegrationTables::types()) {
        if (t.target == target && t.temporaryTable == IntegrationTables::temporaryTable(type))
            group << t.type;
    }
    return group;
}

// The columns every type of the group has, in the table's order.
QList<IntegrationTables::Column> commonColumns(int type)
{
    const QList<int> group = groupOf(type);
    QList<IntegrationTables::Column> common;
    // Starting from `type`'s own columns keeps their order. A column that any group member lacks
    // is dropped.
    for (const IntegrationTables::Column &c : IntegrationTables::columns(type)) {
        bool everywhere = true;
        for (const int other : group)
            everywhere = everywhere && IntegrationTables::columnNames(other).contains(c.name);
        if (everywhere)
            common << c;
    }
    return common;
}

QString flagTest(const QList<int> &group, const QString &flags)
{
    QStringList tests;
    // E.g. group {3, 7} gives (SUBSTR(:P1, 3, 1) = 'S' OR SUBSTR(:P1, 7, 1) = 'S'), where each
    // type number is a position in the flags text.
    for (const int t : group)
        tests << QStringLiteral("SUBSTR(%1, %2, 1) = 'S'").arg(flags).arg(t);
    return QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString createIfMissing(const SqlDialect &dialect, const QString &table)
{
    QStringList definitions;
    // The temporary table is created with its full column list, not just the common columns.
    for (const IntegrationTables::Column &c : IntegrationTables::tableColumns(table))
        definitions << IntegrationTables::columnDefinition(dialect, c);
    return QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS ") + table + QStringLiteral(" (") +
           definitions.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The distinct groups of the targets, one type standing for each.
QList<int> leaders(const QList<int> &targetTypes)
{
    QList<int> list;
    QStringList seen;
    for (const int type : targetTypes) {
        // The key joins the temporary table and the target. The first handled type with a new key
        // leads its group; later types with that key, and unhandled types, are skipped.
        const QString key = IntegrationTables::temporaryTable(type) + QLatin1Char('>') + IntegrationTables::target(type);
        if (!IntegrationTables::handled(type) || seen.contains(key))
            continue;
        seen << key;
        list << type;
    }
    return list;
}

QStringList pgFunction(const QString &signature, const QStringList &statements)
{
    QStringList body;
    // s is a copy, so replace works on it. ":P1" becomes "P1", the function's parameter name, and
    // each statement gets its terminator.
    for (QString s : statements)
        body << s.replace(QRegularExpression(QStringLiteral(":(P\\d)")), QStringLiteral("\\1")) + QLatin1Char(';');
    return {QStringLiteral("CREATE OR REPLACE FUNCTION ") + signature + QStringLiteral(" RETURNS VOID LANGUAGE plpgsql AS $BODY$\nBEGIN\n") +
            body.join(QLatin1Char('\n')) + QStringLiteral("\nEND\n$BODY$")};
}

} // namespace

namespace DefaultProcedures {

TableSpec targetTable(int type)
{
    TableSpec table(IntegrationTables::target(type));
    // LANCAMENTO is declared as the identity column, ahead of the common columns.
    table.identity(QStringLiteral("LANCAMENTO"));
    for (const IntegrationTables::Column &c : commonColumns(type)) {
        switch (c.type) {
        case ColumnType::Whole:
        case ColumnType::Numeric:
            table.numeric(c.name, c.size, c.scale);
            break;
        case ColumnType::DateTime:
            table.dateTime(c.name);
            break;
        default:
            table.text(c.name, c.size);
            break;
        }
        // A zero default also forces NOT NULL.
        if (c.notNull || c.zeroDefault)
            table.notNull();
        if (c.zeroDefault)
            table.defaultValue(QStringLiteral("0"));
    }
    // The target is indexed on the origin columns, under the name IX_<target>_ORIGEM.
    table.index(QStringLiteral("IX_") + table.name() + QStringLiteral("_ORIGEM"), IntegrationTables::originColumns());
    return table;
}

QStringList integrationStatements(const SqlDialect &dialect, const QList<int> &targetTypes)
{
    QStringList statements;
    const QList<int> groups = leaders(targetTypes);
    QStringList temporary;
    // Each temporary table is created once, even when several groups read it.
    for (const int type : groups) {
        if (!temporary.contains(IntegrationTables::temporaryTable(type)))
            temporary << IntegrationTables::temporaryTable(type);
    }
    for (const QString &t : temporary)
        statements << createIfMissing(dialect, t);
    // Statements reach the temporary tables through the dialect's temporary schema prefix.
    const QString temp = dialect.temporarySchema() + QLatin1Char('.');
    for (const int type : groups) {
        const QString target = IntegrationTables::target(type);
        const QString source = temp + IntegrationTables::temporaryTable(type);
        const QString flagged = flagTest(groupOf(type), QStringLiteral(":P1"));
        // Before the insert, target rows whose origin form, master table and master row match a
        // row of the temporary table are deleted, so posting again replaces rows instead of
        // duplicating them.
        statements << QStringLiteral("DELETE FROM %1 WHERE %2 AND EXISTS (SELECT 1 FROM %3 T WHERE "
                                     "T.FORMULARIO_ORIGEM = %1.FORMULARIO_ORIGEM AND T.TAB_MASTER_ORIGEM = "
                                     "%1.TAB_MASTER_ORIGEM AND T.REG_MASTER_ORIGEM = %1.REG_MASTER_ORIGEM)")
                          .arg(target, flagged, source);
        QStringList names;
        for (const IntegrationTables::Column &c : commonColumns(type))
            names << c.name;
        const QString list = names.join(QStringLiteral(", "));
        // Only the common columns are copied, named the same way in both column lists.
        statements << QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE %4").arg(target, list, source, flagged);
    }
    // Temporary tables are dropped only after every group has been posted.
    for (const QString &t : temporary)
        statements << IntegrationTables::dropStatement(dialect, t);
    return statements;
}

QStringList removalStatements(const SqlDialect &, const QList<int> &targetTypes)
{
    QStringList statements;
    for (const int type : leaders(targetTypes)) {
        // Removal selects rows by the origin passed in :P2 to :P4, under the same flag test on
        // :P1.
        statements << QStringLiteral("DELETE FROM %1 WHERE %2 AND FORMULARIO_ORIGEM = :P2 AND TAB_MASTER_ORIGEM = :P3 "
                                     "AND REG_MASTER_ORIGEM = :P4")
                          .arg(IntegrationTables::target(type), flagTest(groupOf(type), QStringLiteral(":P1")));
    }
    return statements;
}

void install(Connection &data, Connection &dictionary, const QList<int> &targetTypes)
{
    const SqlDialect &dialect = data.dialect();
    const QStringList posting = integrationStatements(dialect, targetTypes);
    const QStringList removal = removalStatements(dialect, targetTypes);
    // On PostgreSQL the statements become function bodies with parameters P1 to P4, and installing
    // the functions ends the work. Other backends store the scripts instead.
    if (data.backend() == Backend::Postgres) {
        for (const QString &s : pgFunction(QStringLiteral("INTEGRACAO(P1 TEXT)"), posting))
            data.execute(s);
        for (const QString &s : pgFunction(
                 QStringLiteral("EXCLUSAO_INTEGRACAO(P1 TEXT, P2 NUMERIC, P3 NUMERIC, P4 NUMERIC)"), removal))
            data.execute(s);
        return;
    }
    // Deleting before inserting replaces any earlier script of the same name.
    const QString upsertDelete = QStringLiteral("DELETE FROM INSTRUCOES_SQL WHERE SQL = :N");
    const QString upsert = QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES (:N, :T)");
    for (const auto &[name, statements] :
         {std::pair{QStringLiteral("INTEGRACAO"), posting}, std::pair{QStringLiteral("EXCLUSAO_INTEGRACAO"), removal}}) {
        dictionary.execute(upsertDelete, {{QStringLiteral("N"), name}});
        // Statements are joined with ";" and a newline, and the script ends with a final ";".
        dictionary.execute(upsert, {{QStringLiteral("N"), name},
                                    {QStringLiteral("T"), statements.join(QStringLiteral(";\n")) + QLatin1Char(';')}});
    }
}

} // namespace DefaultProcedures
