/*
 * Reads the dictionary tables through one Connection into the TableDef family of structs: TABELAS,
 * CAMPOS, TABELAS_DETAIL, TABELAS_DEPENDENTES, TABELAS_ROTINAS, TOTALIZACAO with
 * TOTALIZACAO_ORIGEM, INTEGRACOES and INSTRUCOES_SQL. Each per-table method first resolves the
 * name with storedName, so a name written in another case reaches the spelling TABELAS holds, and
 * then binds that spelling as :TABELA. readField and readTable map a row by column position, so
 * the SELECT lists built from kFieldColumns and kTableColumns must keep the order those readers
 * index. tables() is the batch form: it resolves every name in at most two queries and loads
 * fields and details for all of them with one query each.
 */
#include "common/dictionary/TableDictionary.h"

#include "common/dictionary/RowValues.h"

#include <QSet>

namespace {

// Order matters: readField reads by position.
const QStringList kFieldColumns = {
    QStringLiteral("TABELA"),       QStringLiteral("ORDEM"),         QStringLiteral("CAMPO"),
    QStringLiteral("TITULO"),       QStringLiteral("TIPO"),          QStringLiteral("TAMANHO"),
    QStringLiteral("DECIMAL"),      QStringLiteral("LOOKUP"),        QStringLiteral("TIPO_LOOKUP"),
    QStringLiteral("FORMATACAO"),   QStringLiteral("MINIMO"),        QStringLiteral("MAXIMO"),
    QStringLiteral("PADRAO"),       QStringLiteral("REQUERIDO"),     QStringLiteral("LARGURA"),
    QStringLiteral("EDITAVEL"),     QStringLiteral("LINHAS"),        QStringLiteral("DADOS_TABELA"),
    QStringLiteral("DADOS_CAMPO"),  QStringLiteral("DADOS_CHAVE"),   QStringLiteral("SQL_CALCULO"),
    QStringLiteral("SQL_VALIDACAO"), QStringLiteral("SQL_ROTINA"),   QStringLiteral("MSG_ROTINA"),
    QStringLiteral("LOOKUP_ESPECIAL"), QStringLiteral("HELP"),
};

// Order matters as well: readTable reads positions 0 to 14 as text in this order, 15 as NUMID and
// 16 as LOOKUP_VISIVEL.
const QStringList kTableColumns = {
    QStringLiteral("TABELA"),          QStringLiteral("DESCRICAO"),      QStringLiteral("TABELA_GUIA"),
    QStringLiteral("TOTALIZACAO"),     QStringLiteral("VALIDACAO_FINAL"), QStringLiteral("INTEGRACOES"),
    QStringLiteral("SQL_TRIGGER"),     QStringLiteral("SQL_INTEGRIDADE"), QStringLiteral("SQL_RESTRITIVA"),
    QStringLiteral("SQL_VALIDACAO_FINAL"), QStringLiteral("SQL_INCLUSAO"), QStringLiteral("SQL_ALTERACAO"),
    QStringLiteral("SQL_EXCLUSAO"),    QStringLiteral("SQL_GRAVACAO"),    QStringLiteral("SQL_GRAVACAO_FINAL"),
    QStringLiteral("NUMID"),           QStringLiteral("LOOKUP_VISIVEL"),
};

using RowValues::number;
using RowValues::text;

// The single :TABELA binding that every per-table query here uses.
const SqlParams tableParam(const QString &tabela)
{
    return {{QStringLiteral("TABELA"), tabela}};
}

} // namespace

TableDictionary::TableDictionary(Connection &dictionary) : mConnection(dictionary) {}

// The prefix is added in front of the join because join only inserts between items. Example: alias
// "C" gives "C.TABELA, C.ORDEM, ..., C.HELP"; an empty alias gives the bare names.
QString TableDictionary::fieldColumns(const QString &alias)
{
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return prefix + kFieldColumns.join(QStringLiteral(", ") + prefix);
}

// c is the column holding TABELA, so a query with other columns in front can pass an offset; the
// next 25 columns must follow kFieldColumns. Only CAMPO, TIPO and LOOKUP are trimmed; every other
// text is kept as stored.
FieldDef TableDictionary::readField(const RowSet &rows, qsizetype row, int c)
{
    FieldDef f;
    f.tabela = text(rows, row, c);
    f.ordem = number(rows, row, c + 1);
    f.campo = text(rows, row, c + 2).trimmed();
    f.titulo = text(rows, row, c + 3);
    f.tipo = text(rows, row, c + 4).trimmed();
    f.tamanho = number(rows, row, c + 5);
    // A NULL DECIMAL leaves the optional empty instead of becoming 0, so a missing value stays
    // distinct from a stored zero.
    const QVariant decimal = rows.value(row, c + 6);
    if (!decimal.isNull())
        f.decimal = decimal.toInt();
    f.lookup = text(rows, row, c + 7).trimmed();
    f.tipoLookup = number(rows, row, c + 8);
    f.formatacao = text(rows, row, c + 9);
    f.minimo = text(rows, row, c + 10);
    f.maximo = text(rows, row, c + 11);
    f.padrao = text(rows, row, c + 12);
    f.requerido = text(rows, row, c + 13);
    f.largura = number(rows, row, c + 14);
    f.editavel = text(rows, row, c + 15);
    f.linhas = number(rows, row, c + 16);
    f.dadosTabela = text(rows, row, c + 17);
    f.dadosCampo = text(rows, row, c + 18);
    f.dadosChave = text(rows, row, c + 19);
    f.sqlCalculo = text(rows, row, c + 20);
    f.sqlValidacao = text(rows, row, c + 21);
    f.sqlRotina = text(rows, row, c + 22);
    f.msgRotina = text(rows, row, c + 23);
    f.lookupEspecial = text(rows, row, c + 24);
    f.help = text(rows, row, c + 25);
    return f;
}

// Fills the 15 text members through a pointer array in kTableColumns order; only TABELA is
// trimmed. The fields and details lists are left empty for the caller to load.
TableDef TableDictionary::readTable(const RowSet &rows, qsizetype row)
{
    TableDef t;
    QString *texts[] = {&t.tabela,        &t.descricao,      &t.tabelaGuia,   &t.totalizacao,       &t.validacaoFinal,
                        &t.integracoes,   &t.sqlTrigger,     &t.sqlIntegridade, &t.sqlRestritiva,   &t.sqlValidacaoFinal,
                        &t.sqlInclusao,   &t.sqlAlteracao,   &t.sqlExclusao,  &t.sqlGravacao,       &t.sqlGravacaoFinal};
    // 15 must match both the size of texts and the text positions of kTableColumns; a column added
    // to one must be added to the others.
    for (int i = 0; i < 15; ++i)
        *texts[i] = text(rows, row, i);
    t.tabela = t.tabela.trimmed();
    t.numid = rows.value(row, 15).toLongLong();
    t.lookupVisivel = text(rows, row, 16);
    return t;
}

// Returns nullopt when no TABELAS row has the resolved spelling. storedName hands back the name
// unchanged when nothing matches, so an unknown table ends here.
std::optional<TableDef> TableDictionary::table(const QString &name)
{
    const QString tabela = storedName(name);
    const RowSet rows = mConnection.select(QStringLiteral("SELECT %1 FROM TABELAS WHERE TABELA = :TABELA")
                                               .arg(kTableColumns.join(QStringLiteral(", "))),
                                           tableParam(tabela));
    if (rows.isEmpty())
        return std::nullopt;
    TableDef t = readTable(rows, 0);
    t.fields = fields(tabela);
    const RowSet details = mConnection.select(
        QStringLiteral("SELECT ORDEM, DETAIL FROM TABELAS_DETAIL WHERE TABELA = :TABELA ORDER BY TABELA, ORDEM"),
        tableParam(tabela));
    for (qsizetype i = 0; i < details.rowCount(); ++i)
        t.details.append({number(details, i, 0), text(details, i, 1).trimmed()});
    return t;
}

// Result keys are the asked names trimmed and upper-cased, not the stored spelling. Example:
// asking for " clientes" where TABELAS holds "Clientes" gives the key "CLIENTES". Names that are
// found nowhere are absent from the map.
QHash<QString, TableDef> TableDictionary::tables(const QStringList &names)
{
    // ":PREFIX1, :PREFIX2, ..." with the values bound.
    const auto inList = [](const QStringList &values, const QString &prefix, SqlParams &params) {
        // Binds PREFIX1, PREFIX2, ... into the caller's params. Example: {"A","B"} with "TABELA"
        // binds TABELA1="A" and TABELA2="B" and returns ":TABELA1, :TABELA2". Each query needs its
        // own SqlParams.
        QStringList placeholders;
        for (int i = 0; i < values.size(); ++i) {
            const QString name = prefix + QString::number(i + 1);
            params.set(name, values.at(i));
            placeholders << QLatin1Char(':') + name;
        }
        return placeholders.join(QStringLiteral(", "));
    };
    // Blank names and repeats after upper-casing are dropped, so "clientes " and "CLIENTES" are
    // asked for only once.
    QStringList asked;
    for (const QString &name : names) {
        const QString upper = name.trimmed().toUpper();
        if (!upper.isEmpty() && !asked.contains(upper))
            asked << upper;
    }
    QHash<QString, TableDef> result;
    // An empty list returns before any query, which keeps an empty "IN ()" from reaching SQL.
    if (asked.isEmpty())
        return result;
    const QString columns = kTableColumns.join(QStringLiteral(", "));
    // Stored name (as TABELAS spells it) -> the names asked for it.
    QHash<QString, QStringList> askedAs;
    QHash<QString, TableDef> byStored;
    // Records the asked name under the stored spelling. readTable runs only for the first row of a
    // stored table; fields and details are added later.
    const auto take = [&](const RowSet &rows, const QString &askedName) {
        const QString stored = rows.value(0, 0).toString();
        askedAs[stored] << askedName;
        if (!byStored.contains(stored))
            byStored.insert(stored, readTable(rows, 0));
    };
    {
        // The exact spelling first, through the key.
        SqlParams params;
        const RowSet rows = mConnection.select(QStringLiteral("SELECT %1 FROM TABELAS WHERE TABELA IN (%2)")
                                                   .arg(columns, inList(asked, QStringLiteral("TABELA"), params)),
                                               params);
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            const QString stored = rows.value(i, 0).toString();
            // If the backend compares without regard to case, a spelling other than the asked
            // upper-case one can come back here. This filter leaves such rows to the second pass,
            // whose ordering picks the spelling.
            if (asked.contains(stored))
                take(RowSet::ofRow(rows.columns(), rows.rows().at(i)), stored);
        }
    }
    // The asked names with no stored row spelled exactly that way.
    QStringList missing;
    for (const QString &name : std::as_const(asked)) {
        if (!byStored.contains(name))
            missing << name;
    }
    if (!missing.isEmpty()) {
        // Names written in another case: the first spelling in TABELAS order.
        SqlParams params;
        const RowSet rows =
            mConnection.select(QStringLiteral("SELECT %1 FROM TABELAS WHERE UPPER(TABELA) IN (%2) ORDER BY TABELA")
                                   .arg(columns, inList(missing, QStringLiteral("TABELA"), params)),
                               params);
        // ORDER BY TABELA puts spellings of one upper-case name in order, and found keeps only the
        // first of each. Later spellings are skipped.
        QSet<QString> found;
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            const QString upper = rows.value(i, 0).toString().toUpper();
            if (found.contains(upper) || !missing.contains(upper))
                continue;
            found.insert(upper);
            take(RowSet::ofRow(rows.columns(), rows.rows().at(i)), upper);
        }
    }
    // None of the names resolved, so no field or detail query is run.
    if (byStored.isEmpty())
        return result;

    // One CAMPOS query covers every resolved table. ORDER BY TABELA, ORDEM makes each table's rows
    // contiguous, and the grouping loop below depends on that.
    const QStringList stored = byStored.keys();
    SqlParams params;
    const QString in = inList(stored, QStringLiteral("TABELA"), params);
    const RowSet fieldRows = mConnection.select(
        QStringLiteral("SELECT %1 FROM CAMPOS WHERE TABELA IN (%2) ORDER BY TABELA, ORDEM").arg(fieldColumns({}), in),
        params);
    // Rows come table by table: each table's list is sized before it is
    // filled (a list that grows copies every field definition it holds).
    for (qsizetype i = 0; i < fieldRows.rowCount();) {
        const QString tabela = fieldRows.value(i, 0).toString();
        qsizetype end = i;
        while (end < fieldRows.rowCount() && fieldRows.value(end, 0).toString() == tabela)
            ++end;
        // Example: rows for A, A, B give a group of 2 for A (reserved and filled), then a group of
        // 1 for B. A group whose table is not in byStored is skipped, and setting i to end still
        // moves past it.
        const auto t = byStored.find(tabela);
        if (t != byStored.end()) {
            t->fields.reserve(end - i);
            for (; i < end; ++i)
                t->fields.append(readField(fieldRows, i, 0));
        }
        i = end;
    }
    // Reuses the same placeholders and params, because they bind the same stored names.
    const RowSet details = mConnection.select(
        QStringLiteral("SELECT TABELA, ORDEM, DETAIL FROM TABELAS_DETAIL WHERE TABELA IN (%1) ORDER BY TABELA, ORDEM").arg(in),
        params);
    for (qsizetype i = 0; i < details.rowCount(); ++i) {
        const auto t = byStored.find(details.value(i, 0).toString());
        if (t != byStored.end())
            t->details.append({number(details, i, 1), text(details, i, 2).trimmed()});
    }
    // Copies each loaded TableDef into the result under the name or names recorded for it.
    for (auto it = askedAs.cbegin(); it != askedAs.cend(); ++it) {
        for (const QString &name : it.value())
            result.insert(name, byStored.value(it.key()));
    }
    return result;
}

// Trims and upper-cases the name and matches it without regard to case. Any matching row gives
// true.
bool TableDictionary::hasTable(const QString &tabela)
{
    return !mConnection.selectValue(QStringLiteral("SELECT 1 FROM TABELAS WHERE UPPER(TABELA) = :TABELA"),
                                    tableParam(tabela.trimmed().toUpper()))
                .isNull();
}

// Returns the input unchanged when an exact match exists. Otherwise it returns the first
// case-insensitive spelling in TABELA order; example: "clientes" becomes "Clientes". With no match
// it returns the input as given, untrimmed.
QString TableDictionary::storedName(const QString &tabela)
{
    // The exact spelling first: it is the one nearly every caller has, and
    // the key's index finds it.
    if (!mConnection.selectValue(QStringLiteral("SELECT 1 FROM TABELAS WHERE TABELA = :TABELA"), tableParam(tabela))
             .isNull())
        return tabela;
    const QVariant stored = mConnection.selectValue(
        QStringLiteral("SELECT TABELA FROM TABELAS WHERE UPPER(TABELA) = :TABELA ORDER BY TABELA")
            + mConnection.dialect().limit(1),
        tableParam(tabela.trimmed().toUpper()));
    return stored.isNull() ? tabela : stored.toString();
}

// Fields in ORDEM order. An unknown table gives an empty list.
QList<FieldDef> TableDictionary::fields(const QString &name)
{
    const QString tabela = storedName(name);
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT %1 FROM CAMPOS WHERE TABELA = :TABELA ORDER BY TABELA, ORDEM").arg(fieldColumns({})),
        tableParam(tabela));
    QList<FieldDef> result;
    result.reserve(rows.rowCount());
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        result.append(readField(rows, i, 0));
    return result;
}

// Picks the rows at the table's smallest ORDEM, matching TableDef::keyField. If several fields
// share that ORDEM, the first row returned is used. A table with no fields gives nullopt.
std::optional<FieldDef> TableDictionary::keyField(const QString &name)
{
    const QString tabela = storedName(name);
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT %1 FROM CAMPOS WHERE TABELA = :TABELA AND ORDEM = "
                       "(SELECT MIN(ORDEM) FROM CAMPOS WHERE TABELA = :TABELA)")
            .arg(fieldColumns({})),
        tableParam(tabela));
    if (rows.isEmpty())
        return std::nullopt;
    return readField(rows, 0, 0);
}

// Fetches at most two rows and reads the second. With fewer than two fields the result is nullopt,
// as with TableDef::descriptionField.
std::optional<FieldDef> TableDictionary::descriptionField(const QString &name)
{
    const QString tabela = storedName(name);
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT %1 FROM CAMPOS WHERE TABELA = :TABELA ORDER BY ORDEM").arg(fieldColumns({}))
            + mConnection.dialect().limit(2),
        tableParam(tabela));
    if (rows.rowCount() < 2)
        return std::nullopt;
    return readField(rows, 1, 0);
}

// Dependent table names, trimmed, in ORDEM order.
QStringList TableDictionary::dependents(const QString &name)
{
    const QString tabela = storedName(name);
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT DEPENDENTE FROM TABELAS_DEPENDENTES WHERE TABELA = :TABELA ORDER BY TABELA, ORDEM"),
        tableParam(tabela));
    QStringList result;
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        result << text(rows, i, 0).trimmed();
    return result;
}

// RETORNO is kept untrimmed, so testsResult is true only for exactly "S".
QList<RoutineDef> TableDictionary::routines(const QString &name)
{
    const QString tabela = storedName(name);
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT ORDEM, ROTINA, RETORNO FROM TABELAS_ROTINAS WHERE TABELA = :TABELA ORDER BY TABELA, ORDEM"),
        tableParam(tabela));
    QList<RoutineDef> result;
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        result.append({number(rows, i, 0), text(rows, i, 1).trimmed(), text(rows, i, 2)});
    return result;
}

// byOrder maps each total's ORDEM to its index in result. If two rows share an ORDEM, the later
// index wins and its origins attach there. Origins whose ORDEM_TOTALIZACAO has no parent row are
// dropped.
QList<TotalDef> TableDictionary::totals(const QString &name)
{
    const QString tabela = storedName(name);
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT ORDEM, CAMPO FROM TOTALIZACAO WHERE TABELA = :TABELA ORDER BY TABELA, ORDEM"),
        tableParam(tabela));
    QList<TotalDef> result;
    QHash<int, qsizetype> byOrder;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        byOrder.insert(number(rows, i, 0), result.size());
        result.append({number(rows, i, 0), text(rows, i, 1).trimmed(), {}});
    }
    // A table with no totals skips the origins query.
    if (result.isEmpty())
        return result;
    // Every origin of the table at once, grouped under its parent row.
    const RowSet origins = mConnection.select(
        QStringLiteral("SELECT ORDEM_TOTALIZACAO, ORDEM, TABELA_ORIGEM, CAMPO FROM TOTALIZACAO_ORIGEM "
                       "WHERE TABELA = :TABELA ORDER BY TABELA, ORDEM_TOTALIZACAO, ORDEM"),
        tableParam(tabela));
    for (qsizetype i = 0; i < origins.rowCount(); ++i) {
        const auto parent = byOrder.constFind(number(origins, i, 0));
        if (parent != byOrder.constEnd())
            result[*parent].origins.append({number(origins, i, 1), text(origins, i, 2).trimmed(), text(origins, i, 3).trimmed()});
    }
    return result;
}

// Every text is kept as stored, ORIGEM included; nothing is trimmed here.
QList<IntegrationDef> TableDictionary::integrations(const QString &name)
{
    const QString tabela = storedName(name);
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT ORDEM, ORIGEM, INTEGRACAO, SQL, COMPLEMENTO FROM INTEGRACOES "
                       "WHERE TABELA = :TABELA ORDER BY TABELA, ORDEM"),
        tableParam(tabela));
    QList<IntegrationDef> result;
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        result.append({number(rows, i, 0), text(rows, i, 1), number(rows, i, 2), text(rows, i, 3), text(rows, i, 4)});
    return result;
}

// Looked up by the exact name, without storedName. Only a missing row gives nullopt; an existing
// row always comes back as text.
std::optional<QString> TableDictionary::namedSql(const QString &name)
{
    const RowSet rows =
        mConnection.select(QStringLiteral("SELECT INSTRUCOES FROM INSTRUCOES_SQL WHERE SQL = :NOME"), {{QStringLiteral("NOME"), name}});
    if (rows.isEmpty())
        return std::nullopt;
    return text(rows, 0, 0);
}

// Linear scan in ORDEM order, returning the first field whose name matches without regard to case.
// Returns null when no field matches.
const FieldDef *TableDef::field(const QString &campo) const
{
    for (const FieldDef &f : fields) {
        if (f.campo.compare(campo, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}
