#include "designer/TableCatalogue.h"

#include "common/Errors.h"

#include <QRegularExpression>

namespace {

QStringList firstColumn(const RowSet &rows)
{
    QStringList values;
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        values << rows.value(i, 0).toString();
    return values;
}

bool isTableConstraint(const QString &definition)
{
    // The head is the first word cut at any '(' and upper-cased: PRIMARY KEY(A) gives PRIMARY, and
    // UNIQUE(A,B) gives UNIQUE.
    const QString head = definition.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('('), 0, 0).toUpper();
    return head == QLatin1String("CONSTRAINT") || head == QLatin1String("PRIMARY") || head == QLatin1String("FOREIGN")
           || head == QLatin1String("UNIQUE") || head == QLatin1String("CHECK");
}

// The name a column definition declares, without the quotes SQLite keeps.
QString columnName(const QString &definition)
{
    QString name = definition.section(QLatin1Char(' '), 0, 0);
    // Drops the first and last characters when the first is a quote: "ID" INTEGER gives ID.
    if (name.size() > 1 && QStringLiteral("\"`[").contains(name.front()))
        name = name.mid(1, name.size() - 2);
    return name;
}

} // namespace

// The restore statement is built up front. It sets `after` rather than whatever value held before
// the scope.
SqlitePragmaScope::SqlitePragmaScope(Connection &connection, const QString &pragma, const QString &during,
                                     const QString &after, bool active)
    : mConnection(connection), mRestore(QStringLiteral("PRAGMA %1 = %2").arg(pragma, after)), mActive(active)
{
    if (mActive)
        mConnection.execute(QStringLiteral("PRAGMA %1 = %2").arg(pragma, during));
}

SqlitePragmaScope::~SqlitePragmaScope()
{
    if (!mActive)
        return;
    // Failure is only logged, because an exception leaving a destructor would end the program.
    try {
        mConnection.execute(mRestore);
    } catch (const UserError &e) {
        qWarning("could not restore a pragma (%s): %s", qPrintable(mRestore), qPrintable(e.message()));
    }
}

TableCatalogue::TableCatalogue(Connection &data) : mData(data), mDdl(DdlDialect::forBackend(data.backend())) {}

PhysicalTable TableCatalogue::read(const QString &table)
{
    PhysicalTable p;
    const SqlParams params{{QStringLiteral("T"), table}};
    // The columns' names, first of what the dialect reads of each column.
    p.columns = firstColumn(mData.select(mDdl.sql().tableColumnsQuery(), params));
    p.notNullColumns = firstColumn(mData.select(mDdl.notNullColumnsQuery(), params));
    p.hasPrimaryKey = mData.selectValue(mDdl.primaryKeyCountQuery(), params).toLongLong() > 0;
    p.indexes = firstColumn(mData.select(mDdl.indexesQuery(), params));
    p.exists = !p.columns.isEmpty();
    // The name was found in the catalogue, so it is the server's own.
    if (p.exists && isValidSqlName(table))
        p.hasRows = !mData.selectValue(QStringLiteral("SELECT 1 FROM %1").arg(table) + mData.dialect().limit(1)).isNull();
    return p;
}

QList<CatalogueObject> TableCatalogue::objects()
{
    QList<CatalogueObject> out;
    const RowSet rows = mData.select(mDdl.objectColumnsQuery());
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const QString name = rows.value(r, 0).toString();
        // Consecutive rows with the same name form one object, so a name that comes back after
        // another name starts a second entry.
        if (out.isEmpty() || out.last().name != name)
            out.append(CatalogueObject{name, {}});
        out.last().columns << rows.value(r, 1).toString();
    }
    return out;
}

bool TableCatalogue::hasForeignKey(const QString &detail, const QString &master, const QString &key, const QString &name)
{
    return mData.selectValue(mDdl.foreignKeyCountQuery(), {{QStringLiteral("D"), detail},
                                                           {QStringLiteral("M"), master},
                                                           {QStringLiteral("K"), key},
                                                           {QStringLiteral("N"), name}})
               .toLongLong()
           > 0;
}

QStringList TableCatalogue::definitionsOf(const QString &createSql)
{
    // Splits the text between the first '(' and the last ')' at top-level commas. Example: CREATE
    // TABLE T (A INT, B NUMERIC(10,2), CHECK (A > 0)) gives A INT, B NUMERIC(10,2) and CHECK (A >
    // 0).
    const qsizetype open = createSql.indexOf(QLatin1Char('('));
    const qsizetype close = createSql.lastIndexOf(QLatin1Char(')'));
    QStringList parts;
    if (open < 0 || close <= open)
        return parts;
    int depth = 0;
    QChar quote;
    QString current;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar ch = createSql.at(i);
        // Inside quotes only the closing character counts, so commas and parentheses in quoted
        // names and strings do not split. A doubled quote closes and reopens.
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('`')) {
            quote = ch;
        } else if (ch == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (ch == QLatin1Char('(')) {
            ++depth;
        } else if (ch == QLatin1Char(')')) {
            --depth;
        } else if (ch == QLatin1Char(',') && depth == 0) {
            // simplified() collapses runs of whitespace, including newlines, into single spaces.
            parts << current.simplified();
            current.clear();
            continue;
        }
        current += ch;
    }
    // The text after the last top-level comma counts only when it is not blank.
    if (!current.trimmed().isEmpty())
        parts << current.simplified();
    return parts;
}

QStringList TableCatalogue::rebuild(const QString &table, const QStringList &newColumns, const QStringList &newConstraints,
                                    const QStringList &nullableColumns)
{
    // rebuild requires foreign keys off and an open transaction, and refuses otherwise before
    // touching anything.
    if (mData.selectValue(QStringLiteral("PRAGMA foreign_keys")).toInt() != 0 || !mData.inTransaction())
        throw UserError(QStringLiteral("A Tabela %1 Só Pode Ser Reconstruída numa Transação, "
                                       "com as Chaves Estrangeiras Desligadas")
                            .arg(table));
    const SqlParams params{{QStringLiteral("T"), table}};
    const RowSet found = mData.select(
        QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'table' AND upper(name) = upper(:T)"), params);
    if (found.isEmpty())
        throw UserError(QStringLiteral("A Tabela %1 Não Existe no Banco de Dados").arg(table));
    // The stored spelling, found case-insensitively, is used in every later statement.
    const QString name = found.value(0, 0).toString();
    QStringList columns;
    QStringList constraints;
    // Removes NOT NULL from columns listed as nullable: QTY INTEGER NOT NULL DEFAULT 0 becomes QTY
    // INTEGER DEFAULT 0.
    static const QRegularExpression notNull(QStringLiteral("\\s+NOT\\s+NULL\\b"), QRegularExpression::CaseInsensitiveOption);
    for (QString definition : definitionsOf(found.value(0, 1).toString())) {
        if (isTableConstraint(definition)) {
            constraints << definition;
            continue;
        }
        if (nullableColumns.contains(columnName(definition), Qt::CaseInsensitive))
            definition.remove(notNull);
        columns << definition;
    }
    // Only the old table's columns are copied, so new columns take their defaults.
    const QString copied =
        firstColumn(mData.select(QStringLiteral("SELECT name FROM pragma_table_info(:T, 'main')"), params)).join(QStringLiteral(", "));
    // Index and trigger SQL is read before the DROP removes them, then replayed after the rename.
    // Rows with NULL sql, the automatic indexes, are excluded.
    const QStringList companions = firstColumn(mData.select(
        QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type IN ('index', 'trigger') "
                       "AND upper(tbl_name) = upper(:T) AND sql IS NOT NULL"),
        params));
    const bool hasSequence = mData.tableExists(QStringLiteral("main"), QStringLiteral("sqlite_sequence"));
    const QVariant sequence =
        hasSequence ? mData.selectValue(QStringLiteral("SELECT seq FROM main.sqlite_sequence WHERE name = :T"),
                                        {{QStringLiteral("T"), name}})
                    : QVariant();
    // The row count before the rebuild, compared with the count after it.
    const qint64 rows = mData.selectValue(QStringLiteral("SELECT count(*) FROM main.%1").arg(name)).toLongLong();

    const QString rebuilt = QStringLiteral("TLV_REFAZER_") + name;
    QStringList statements;
    // The new body lists existing columns, then new columns, then existing constraints, then new
    // constraints.
    statements << QStringLiteral("CREATE TABLE main.%1 (\n    %2\n)")
                      .arg(rebuilt, (columns + newColumns + constraints + newConstraints).join(QStringLiteral(",\n    ")))
               << QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM main.%3").arg(rebuilt, copied, name)
               << QStringLiteral("DROP TABLE main.%1").arg(name)
               << QStringLiteral("ALTER TABLE main.%1 RENAME TO %2").arg(rebuilt, name);
    statements << companions;
    {
        // Views over the table would make the rename check them while the
        // table is away; the legacy rename leaves them alone, and they read
        // the rebuilt table by its name.
        SqlitePragmaScope legacy(mData, QStringLiteral("legacy_alter_table"), QStringLiteral("ON"), QStringLiteral("OFF"));
        for (const QString &statement : std::as_const(statements))
            mData.execute(statement);
    }
    // Numbers handed out before must not be handed out again.
    if (!sequence.isNull())
        mData.execute(QStringLiteral("UPDATE main.sqlite_sequence SET seq = :SEQ WHERE name = :T AND seq < :SEQ"),
                      {{QStringLiteral("SEQ"), sequence}, {QStringLiteral("T"), name}});
    if (mData.selectValue(QStringLiteral("SELECT count(*) FROM main.%1").arg(name)).toLongLong() != rows)
        throw UserError(QStringLiteral("A Reconstrução da Tabela %1 Não Manteve Todos os Registros").arg(name));
    // Any row here lacks a match in its parent table. Column 2 names that parent, and only the
    // first row is reported.
    const RowSet broken = mData.select(QStringLiteral("SELECT * FROM pragma_foreign_key_check(:T, 'main')"),
                                       {{QStringLiteral("T"), name}});
    if (!broken.isEmpty())
        throw DatabaseError(DbErrorKind::ForeignKey,
                            QStringLiteral("Registros da Tabela %1 Sem Correspondência na Tabela %2")
                                .arg(name, broken.value(0, 2).toString()));
    return statements;
}
