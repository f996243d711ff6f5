/*
 * Checks a dictionary table definition, then plans the DDL that creates the table or brings an
 * existing one up to the definition, as ordered batches. planTableDdl runs validate first, and the
 * later steps rely on what it proved: each field has a type, the key field exists and lookup
 * targets resolve. columnOf turns each field into a column clause, plus the dialect's statements
 * to run before and after it. Every table also gets the four origin columns after its key, with
 * their two indexes, the user's GO-separated trigger script, and a cascading foreign key from each
 * detail table.
 */
#include "designer/TableDdlPlan.h"

#include "common/Errors.h"
#include "common/db/SqlName.h"
#include "common/dictionary/FieldDefault.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The dictionary keeps table and field names in columns of 50 characters.
constexpr int kDictionaryNameWidth = 50;

// Words that one of the backends refuses as a bare column or table name, and
// the row identifiers the generated triggers and the server keep.
const QSet<QString> &reservedWords()
{
    // Built once on first use and split on single blanks, so words must be separated by exactly
    // one space; isValidSqlName compares against it in upper case.
    static const QSet<QString> words = [] {
        const QString list = QStringLiteral(
            "ADD ALL ALTER ANALYSE ANALYZE AND ANY ARRAY AS ASC ASYMMETRIC AUTHORIZATION AUTOINCREMENT BETWEEN BINARY "
            "BOTH CASE CAST CHECK COLLATE COLLATION COLUMN COMMIT CONCURRENTLY CONSTRAINT CREATE CROSS CURRENT_CATALOG "
            "CURRENT_DATE CURRENT_ROLE CURRENT_SCHEMA CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER DEFAULT DEFERRABLE "
            "DELETE DESC DISTINCT DO DROP ELSE END ESCAPE EXCEPT EXISTS FALSE FETCH FOR FOREIGN FREEZE FROM FULL GRANT "
            "GROUP HAVING ILIKE IN INDEX INITIALLY INNER INSERT INTERSECT INTO IS ISNULL JOIN LATERAL LEADING LEFT LIKE "
            "LIMIT LOCALTIME LOCALTIMESTAMP NATURAL NOT NOTHING NOTNULL NULL OFFSET ON ONLY OR ORDER OUTER OVERLAPS "
            "PLACING PRIMARY RAISE REFERENCES RETURNING RIGHT SELECT SESSION_USER SET SIMILAR SOME SYMMETRIC TABLE "
            "TABLESAMPLE THEN TO TRAILING TRANSACTION TRUE UNION UNIQUE UPDATE USER USING VALUES VARIADIC VERBOSE WHEN "
            "WHERE WINDOW WITH ROWID OID _ROWID_ TABLEOID XMIN XMAX CMIN CMAX CTID");
        const QStringList split = list.split(QLatin1Char(' '));
        return QSet<QString>(split.begin(), split.end());
    }();
    return words;
}

// Indexed in step with kOriginTypes: the column at position i takes the type at position i.
const QStringList kOriginColumns = {QStringLiteral("FORMULARIO_ORIGEM"), QStringLiteral("TAB_MASTER_ORIGEM"),
                                    QStringLiteral("REG_MASTER_ORIGEM"), QStringLiteral("REG_LOG_INCLUSAO")};
const QStringList kOriginTypes = {QStringLiteral("NUMERIC(06)"), QStringLiteral("NUMERIC(06)"),
                                  QStringLiteral("NUMERIC(15)"), QStringLiteral("NUMERIC(15)")};

QString originLine(int i)
{
    // Two blanks after REG_LOG_INCLUSAO line the types up, as they always were.
    return kOriginColumns[i] + (i == 3 ? QStringLiteral("  ") : QStringLiteral(" ")) + kOriginTypes[i];
}

// An empty clause means no DEFAULT at all; expression marks a server function such as the current
// time rather than a literal.
struct Default
{
    QString clause;
    bool expression = false;
};

// The default as FieldDefault reads it, the form's reading too, so the
// column and a new record of the form start from the same value.
Default defaultOf(const FieldDef &f, FieldType type, const DdlDialect &dialect)
{
    const std::optional<FieldDefault> value = FieldDefault::read(f);
    // The order of checks matters: an explicit "no default" is accepted even on server-filled
    // types, any other default on those types is refused before parsing is judged, and only then
    // is an unreadable default refused.
    if (value && value->kind == FieldDefault::Kind::None)
        return {};
    if (type == FieldType::AutoNumber || type == FieldType::RowVersion)
        throw UserError(QStringLiteral("O Campo %1 é Preenchido pelo Servidor e Não Aceita Valor Padrão").arg(f.campo));
    if (!value)
        throw UserError(QStringLiteral("Valor Padrão Inválido para o Campo %1: %2\r\n"
                                       "Use um Número, um Texto entre Aspas Simples ou GETDATE()")
                            .arg(f.campo, f.padrao.trimmed()));
    if (value->kind == FieldDefault::Kind::Now)
        return {dialect.nowDefault(), true};
    return {value->sqlLiteral(), false};
}

void refuseName(const QString &name, const QString &what)
{
    if (!isValidSqlName(name))
        throw UserError(QStringLiteral("Nome Inválido para %1: %2\r\nUse Letras, Números e _, "
                                       "Começando por Letra, sem Palavras Reservadas do SQL")
                            .arg(what, name));
}

// The table designer's own checks, in their order, then the ones the server would
// otherwise refuse half-way.
void validateField(const FieldDef &f, const TableDef &table)
{
    if (f.campo.trimmed().isEmpty())
        throw UserError(QStringLiteral("Nome do Campos é Obrigatório"));
    if (f.titulo.trimmed().isEmpty())
        throw UserError(QStringLiteral("Título para o Campo é Obrigatório"));
    if (f.requerido != QLatin1String("S") && f.requerido != QLatin1String("N"))
        throw UserError(QStringLiteral("Informe S para Sim e N para não"));
    if (f.tamanho < 1)
        throw UserError(QStringLiteral("Tamanho Deve ser Maior que 0"));
    refuseName(f.campo, QStringLiteral("o Campo"));
    if (kOriginColumns.contains(f.campo, Qt::CaseInsensitive))
        throw UserError(QStringLiteral("O Campo %1 é Reservado para a Origem dos Registros").arg(f.campo));
    const std::optional<FieldType> type = f.type();
    if (!type)
        throw UserError(QStringLiteral("Tipo Inválido para o Campo %1: %2").arg(f.campo, f.tipo));
    // A decimal of 0 counts as given, because only an absent value is refused; AutoNumber needs
    // decimals only when a guide table numbers it rather than the server.
    const bool scaled = *type == FieldType::Number || (*type == FieldType::AutoNumber && table.hasGuideTable());
    if (scaled && !f.decimal)
        throw UserError(QStringLiteral("Informe as Casas Decimais do Campo %1").arg(f.campo));
}

void validateLookup(const FieldDef &f, const TableDef &table, const DdlContext &context)
{
    const QString target = f.lookup.trimmed();
    refuseName(target, QStringLiteral("a Tabela do Lookup"));
    const bool self = target.compare(table.tabela, Qt::CaseInsensitive) == 0;
    const FieldDef *key = nullptr;
    std::optional<FieldDef> foreign;
    if (self) {
        // A lookup to the table itself uses its own key field, so it needs no entry in
        // context.lookups.
        key = table.keyField();
    } else {
        // Lookups are keyed by upper-case name; the checks go from the dictionary entry, to its
        // key field, to the physical table, and the first failing one is reported.
        const LookupTarget found = context.lookups.value(target.toUpper());
        if (!found.inDictionary)
            throw UserError(QStringLiteral("A Tabela %1 do Lookup do Campo %2 Não Existe no Dicionário").arg(target, f.campo));
        if (!found.keyField)
            throw UserError(QStringLiteral("A Tabela %1 do Lookup do Campo %2 Não Possui Campos").arg(target, f.campo));
        if (!found.exists)
            throw UserError(QStringLiteral("A Tabela %1 do Lookup do Campo %2 Não Existe no Banco de Dados\r\n"
                                           "Atualize Primeiro a Tabela %1")
                                .arg(target, f.campo));
        // The key field is copied into foreign so that key points at storage that lives until the
        // end of the function.
        foreign = found.keyField;
        key = &*foreign;
    }
    const std::optional<FieldType> mine = f.type();
    const std::optional<FieldType> theirs = key->type();
    // Only a numeric field against a non-numeric key is refused: two different numeric types pass,
    // and an unknown type on either side skips the check.
    if (mine && theirs && FieldTypes::isNumeric(*mine) != FieldTypes::isNumeric(*theirs))
        throw UserError(QStringLiteral("O Campo %1 Não é do Mesmo Tipo do Campo Chave %2 da Tabela %3")
                            .arg(f.campo, key->campo, target));
}

// A numbered field that is not the key, on a backend that gives its number
// only after the row is written.
bool isNumberedLater(const FieldDef &f, const TableDef &table, const DdlDialect &dialect)
{
    return f.type() == FieldType::AutoNumber && !table.hasGuideTable() && dialect.numbersAfterInsert();
}

struct Column
{
    QString clause;
    ColumnNeeds needs;
    QStringList before;
    QStringList after;
    // Numbered by the server, so rows that exist get their values too.
    bool numbered = false;
};

Column columnOf(const FieldDef &f, const TableDef &table, bool primaryKey, const DdlDialect &dialect,
                const DdlContext &context)
{
    // Dereferencing without a check relies on validate having refused every field without a valid
    // type.
    const FieldType type = *f.type();
    const bool identity = type == FieldType::AutoNumber && !table.hasGuideTable();
    const bool identityKey = identity && primaryKey;
    Column c;
    c.clause = f.campo + QLatin1Char(' ')
               + dialect.typeClause(type, f.tamanho, f.decimal.value_or(0), identity, identityKey);
    if (primaryKey)
        c.clause += dialect.primaryKeySuffix(identityKey);
    // SQLite, unlike the SQL standard, lets a primary key other than an
    // INTEGER one hold NULL. A number given after the insert cannot be
    // required by the column: the server checks before it is given.
    const bool notNull = (f.isRequired() && !isNumberedLater(f, table, dialect)) || primaryKey;
    if (notNull)
        c.clause += QStringLiteral(" NOT NULL");
    const Default def = defaultOf(f, type, dialect);
    QString defaultClause = def.clause;
    // A server-numbered column that has no user default takes whatever default the dialect uses to
    // number it; an empty result adds no DEFAULT.
    if (identity && defaultClause.isEmpty())
        defaultClause = dialect.identityDefault(table.tabela, f.campo);
    if (!defaultClause.isEmpty())
        c.clause += QStringLiteral(" DEFAULT ") + defaultClause;
    if (f.hasLookup()) {
        const QString target = f.lookup.trimmed();
        const bool self = target.compare(table.tabela, Qt::CaseInsensitive) == 0;
        // Safe only after validateLookup, which proved that the target's key field is present.
        const QString key = self ? table.keyField()->campo : context.lookups.value(target.toUpper()).keyField->campo;
        c.clause += QStringLiteral(" REFERENCES %1 (%2 ) ").arg(target, key);
    }
    c.needs.primaryKey = primaryKey;
    c.needs.notNull = notNull;
    c.numbered = identity;
    // RowVersion counts as defaulted without any clause because the server fills it; planTableDdl
    // relies on this to let such a column be added to a table that has rows.
    c.needs.hasDefault = !defaultClause.isEmpty() || type == FieldType::RowVersion;
    c.needs.expressionDefault = def.expression;
    c.needs.references = f.hasLookup();
    c.before = dialect.beforeColumn(table.tabela, f.campo, type, identity, identityKey);
    c.after = dialect.afterColumn(table.tabela, f.campo, type, identity, identityKey);
    return c;
}

QString indexName(const QString &table, const QString &suffix, const DdlDialect &dialect)
{
    // The name goes through the dialect's objectName, so the name compared with the existing
    // indexes is the same one that is created.
    return dialect.objectName(QStringLiteral("IX_") + table + suffix);
}

// For table PEDIDO this plans IX_PEDIDO_ORIGEM and IX_PEDIDO_ORIGEM_FORM, each passed through
// objectName, skipping any that physical already has; a default PhysicalTable, as create mode
// passes, yields both.
QStringList originIndexes(const TableDef &table, const PhysicalTable &physical, const DdlDialect &dialect)
{
    QStringList statements;
    const QList<std::pair<QString, QString>> indexes = {
        {QStringLiteral("_ORIGEM"), QStringLiteral("TAB_MASTER_ORIGEM , REG_MASTER_ORIGEM")},
        {QStringLiteral("_ORIGEM_FORM"), QStringLiteral("FORMULARIO_ORIGEM , REG_MASTER_ORIGEM")}};
    for (const auto &[suffix, columns] : indexes) {
        const QString name = indexName(table.tabela, suffix, dialect);
        if (!physical.hasIndex(name))
            statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 ( %3 )").arg(name, table.tabela, columns);
    }
    return statements;
}

DdlBatch batch(DdlBatch::Kind kind, QStringList statements)
{
    DdlBatch b;
    b.kind = kind;
    b.statements = std::move(statements);
    return b;
}

void validate(const TableDef &table, const DdlContext &context, const DdlDialect &dialect)
{
    // Every field is checked, and duplicates are found, before any lookup or default is looked at,
    // so the first error reported follows that order.
    refuseName(table.tabela, QStringLiteral("a Tabela"));
    if (table.fields.isEmpty())
        throw UserError(QStringLiteral("A Tabela %1 Não Possui Campos").arg(table.tabela));
    QSet<QString> seen;
    for (const FieldDef &f : table.fields) {
        validateField(f, table);
        // Names are compared in upper case, so Codigo and CODIGO count as the same field.
        if (seen.contains(f.campo.toUpper()))
            throw UserError(QStringLiteral("O Campo %1 Está Repetido na Tabela %2").arg(f.campo, table.tabela));
        seen.insert(f.campo.toUpper());
    }
    for (const FieldDef &f : table.fields) {
        if (f.hasLookup())
            validateLookup(f, table, context);
        (void)defaultOf(f, *f.type(), dialect);
    }
    // The fields are known to be non-empty here; each detail table must already exist and hold a
    // column named like this key.
    const QString key = table.keyField()->campo;
    for (const DetailDef &d : table.details) {
        refuseName(d.detail, QStringLiteral("a Tabela Detalhe"));
        const PhysicalTable detail = context.details.value(d.detail.toUpper());
        if (!detail.exists)
            throw UserError(QStringLiteral("A Tabela Detalhe %1 Não Existe no Banco de Dados").arg(d.detail));
        if (!detail.hasColumn(key))
            throw UserError(QStringLiteral("A Tabela Detalhe %1 Não Possui o Campo %2 da Tabela %3")
                                .arg(d.detail, key, table.tabela));
    }
}

} // namespace

bool isValidSqlName(const QString &name)
{
    // Three conditions: portable characters, at most 50 characters, and no reserved word in any
    // case.
    return SqlName::isPortable(name) && name.size() <= kDictionaryNameWidth
           && !reservedWords().contains(name.toUpper());
}

QString DdlPlan::summary(const QString &table) const
{
    if (createMode)
        return QStringLiteral("Tabela %1 Criada").arg(table);
    // Plans whose only batches are triggers, indexes or foreign keys fall through to a plain
    // Atualizada with no list.
    if (batches.isEmpty())
        return QStringLiteral("Tabela %1 Sem Alterações").arg(table);
    QStringList parts;
    if (!addedFields.isEmpty())
        parts << QStringLiteral("Campos Incluídos: %1").arg(addedFields.join(QStringLiteral(", ")));
    if (!mendedFields.isEmpty())
        parts << QStringLiteral("Campos Corrigidos: %1").arg(mendedFields.join(QStringLiteral(", ")));
    if (parts.isEmpty())
        return QStringLiteral("Tabela %1 Atualizada").arg(table);
    return QStringLiteral("Tabela %1 Atualizada (%2)").arg(table, parts.join(QStringLiteral("; ")));
}

QString DdlBatch::text() const
{
    return statements.join(QLatin1Char('\n'));
}

QStringList splitGoBatches(const QString &text)
{
    // A script of 20 characters or fewer yields no batches at all, so it is dropped without any
    // error.
    if (text.size() <= 20)
        return {};
    // Only a line holding GO alone, in any case and with surrounding blanks, separates batches; GO
    // inside a longer line stays in the text.
    static const QRegularExpression go(QStringLiteral("^\\s*GO\\s*$"), QRegularExpression::CaseInsensitiveOption);
    QStringList batches;
    QStringList gathered;
    const auto flush = [&] {
        const QString batch = gathered.join(QLatin1Char('\n'));
        if (!batch.trimmed().isEmpty())
            batches << batch;
        gathered.clear();
    };
    // All three line-break styles are split on, and the kept lines are joined back with \n;
    // batches that are blank after trimming are dropped.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        if (go.match(line).hasMatch())
            flush();
        else
            gathered << line;
    }
    flush();
    return batches;
}

DdlPlan planTableDdl(const TableDef &table, const DdlContext &context, const DdlDialect &dialect)
{
    validate(table, context, dialect);
    DdlPlan plan;
    const PhysicalTable &physical = context.table;
    plan.createMode = !physical.exists;
    QStringList before;
    QStringList after;

    if (plan.createMode) {
        QStringList lines;
        // The first field is always the primary key, and the origin columns are placed right after
        // it.
        for (qsizetype i = 0; i < table.fields.size(); ++i) {
            const Column c = columnOf(table.fields[i], table, i == 0, dialect, context);
            lines << c.clause;
            before << c.before;
            after << c.after;
            if (i == 0) {
                for (int o = 0; o < kOriginColumns.size(); ++o)
                    lines << originLine(o);
            }
        }
        // Gives, for example, CREATE TABLE PEDIDO ( \n    ID ..., \n    FORMULARIO_ORIGEM
        // NUMERIC(06), ... ), with one column per line.
        const QString create = QStringLiteral("CREATE TABLE %1 ( \n    ").arg(table.tabela)
                               + lines.join(QStringLiteral(", \n    ")) + QLatin1Char(')');
        if (!before.isEmpty())
            plan.batches << batch(DdlBatch::Kind::CreateTable, before);
        plan.batches << batch(DdlBatch::Kind::CreateTable, {create});
        // A default PhysicalTable has no indexes, so both origin indexes are planned for a new
        // table.
        const QStringList indexes = originIndexes(table, {}, dialect);
        plan.batches << batch(DdlBatch::Kind::Indexes, indexes);
        plan.debugText = QStringLiteral("-----------------------\n-- Criação da Tabela --\n-----------------------\n\n")
                         + create
                         + QStringLiteral("\n--------------------------------\n-- Criação do Indice Primário --\n"
                                          "--------------------------------\n\n")
                         + indexes.join(QLatin1Char('\n'));
    } else {
        DdlBatch rebuild;
        rebuild.kind = DdlBatch::Kind::Rebuild;
        rebuild.table = table.tabela;
        // The dialect decides from the column's needs whether ALTER TABLE ADD can take it; columns
        // it refuses are collected for one table rebuild instead.
        const auto addColumn = [&](const QString &clause, const ColumnNeeds &needs) {
            if (dialect.canAddColumn(needs))
                plan.batches << batch(DdlBatch::Kind::AddColumn,
                                      {QStringLiteral("ALTER TABLE %1 ADD %2").arg(table.tabela, clause)});
            else
                rebuild.newColumns << clause;
        };
        for (qsizetype i = 0; i < table.fields.size(); ++i) {
            const FieldDef &f = table.fields[i];
            // An existing column is never altered to match the definition, except for the one
            // repair below.
            if (physical.hasColumn(f.campo)) {
                // Made NOT NULL before the number came after the insert:
                // every insert was refused. The trigger is made again in
                // case the column was made without it.
                if (i > 0 && isNumberedLater(f, table, dialect) && physical.refusesNull(f.campo)) {
                    rebuild.nullableColumns << f.campo;
                    plan.mendedFields << f.campo;
                    after << columnOf(f, table, false, dialect, context).after;
                }
                continue;
            }
            // A table made outside the dictionary may lack its key column
            // and any primary key; the key field becomes one when added.
            const Column c = columnOf(f, table, i == 0 && !physical.hasPrimaryKey, dialect, context);
            // Existing rows would need a value for the new column; a server-numbered column or a
            // default supplies one, and otherwise the whole plan is refused before any batch runs.
            if (physical.hasRows && c.needs.notNull && !c.needs.hasDefault && !c.numbered)
                throw UserError(QStringLiteral("O Campo %1 é Obrigatório e Não Tem Valor Padrão, mas a Tabela %2 "
                                               "Já Possui Registros\r\nInforme um Valor Padrão para o Campo")
                                    .arg(f.campo, table.tabela));
            plan.addedFields << f.campo;
            if (!c.before.isEmpty())
                plan.batches << batch(DdlBatch::Kind::AddColumn, c.before);
            addColumn(c.clause, c.needs);
            after << c.after;
            // A numbered column that is not the key gets numbers for the rows that are already
            // there.
            if (c.numbered && physical.hasRows && !c.needs.primaryKey)
                after << dialect.numberExistingRows(table.tabela, f.campo);
        }
        for (int o = 0; o < kOriginColumns.size(); ++o) {
            if (!physical.hasColumn(kOriginColumns[o]))
                addColumn(originLine(o), {});
        }
        // The rebuild batch comes after every plain ADD and before the indexes, and is planned
        // only when rebuilds() reports that it has work.
        if (rebuild.rebuilds())
            plan.batches << rebuild;
        const QStringList indexes = originIndexes(table, physical, dialect);
        if (!indexes.isEmpty())
            plan.batches << batch(DdlBatch::Kind::Indexes, indexes);
    }
    // The after statements run once the table, its new columns and its indexes are in place.
    if (!after.isEmpty())
        plan.batches << batch(DdlBatch::Kind::AddColumn, after);

    // Each GO-separated piece of the trigger script becomes its own batch, in the order it
    // appears.
    for (const QString &text : splitGoBatches(table.sqlTrigger))
        plan.batches << batch(DdlBatch::Kind::Trigger, {text});

    const QString key = table.keyField()->campo;
    for (const DetailDef &d : table.details) {
        // Detail ITEM of master PEDIDO gives FK_ITEM_PEDIDO, passed through objectName.
        const QString name = dialect.objectName(QStringLiteral("FK_%1_%2").arg(d.detail, table.tabela));
        // Keyed by the upper-case detail name; a true entry means the constraint is already there,
        // so nothing is planned.
        if (context.detailConstraints.value(d.detail.toUpper()))
            continue;
        // The detail column has the same name as the master key, and deleting a master row deletes
        // its detail rows.
        const QString constraint = QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%2) ON DELETE CASCADE")
                                       .arg(name, key, table.tabela);
        DdlBatch b;
        b.kind = DdlBatch::Kind::DetailForeignKey;
        b.constraint = name;
        b.table = d.detail;
        // Where the constraint cannot be added by ALTER TABLE, it is carried in newConstraints, so
        // that the detail table named in b.table is rebuilt with it.
        if (dialect.canAddConstraint())
            b.statements << QStringLiteral("ALTER TABLE %1 ADD %2").arg(d.detail, constraint);
        else
            b.newConstraints << constraint;
        plan.batches << b;
    }
    return plan;
}
