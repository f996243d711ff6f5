/*
 * Builds and runs the queries of a record lookup over one table. start reads the table's fields
 * from the dictionary, along with the fields of each table a field looks up into, joining each
 * looked-up table once, and marks which of them the list shows. Pages are then read by keyset:
 * forward with rowsAfter, backward with rowsBefore. Each page is narrowed by the caller's
 * condition, the filter bar and, for a restricted user, that user's own USUARIOS row. With
 * multiple selection, picked rows are copied into a temporary table that selection pages through,
 * and saveChoice stores the shown columns for later lookups.
 */
#include "engine/finder/RecordFinder.h"

#include "common/Decimal.h"
#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/TypedText.h"
#include "common/dataset/TypedFilter.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/transfer/TableColumns.h"

#include <QDate>
#include <QSet>

#include <algorithm>

namespace {

// Bound to the user's id only when addRestriction applies, i.e. the user is restricted and the
// query reaches USUARIOS.
const QString kUserParameter = QStringLiteral("LOCALIZADOR_USUARIO");
// The order's own columns trailing a list row, named apart from the list's.
const QString kFinderOrderColumn = QStringLiteral("LOCALIZADOR_ORDEM_%1");

// A field whose name holds SENHA in any case never becomes a candidate, so it can never be listed,
// filtered or copied into a selection.
bool isSecret(const QString &field)
{
    return field.contains(QLatin1String("SENHA"), Qt::CaseInsensitive);
}

// One filter-row term over `column`, by the column's type.
Filter filterTerm(const FinderColumn &column, const QString &typed)
{
    TypedFilter::Kind kind = TypedFilter::Kind::Text;
    // Types N and + filter as numbers, D and H as dates. Any other type, or an empty one, filters
    // as text.
    switch (column.type.unicode()) {
    case 'N':
    case '+': kind = TypedFilter::Kind::Number; break;
    case 'D':
    case 'H': kind = TypedFilter::Kind::Date; break;
    default: break;
    }
    return TypedFilter::term(column.name(), kind, typed);
}

} // namespace

QString FinderColumn::cellText(const QVariant &value) const
{
    // A null cell shows empty. A value that does not convert as its type expects falls through to
    // its plain text.
    if (value.isNull())
        return {};
    if (type == QLatin1Char('N') || type == QLatin1Char('+')) {
        // Without a format a number shows its own decimals, as the list's
        // floating fields always did.
        if (const std::optional<Decimal> number = Decimal::fromVariant(value))
            return DisplayFormat::number(*number, format.trimmed());
    } else if (type == QLatin1Char('D') || type == QLatin1Char('H')) {
        const QDateTime when = value.toDateTime();
        if (when.isValid())
            return when.toString(type == QLatin1Char('H') ? QStringLiteral("dd/MM/yyyy HH:mm:ss")
                                                          : QStringLiteral("dd/MM/yyyy"));
    }
    return value.toString();
}

RecordFinder::RecordFinder(Options options) : mOptions(options)
{
    // Both connections are used from start on, so a finder lacking either is refused when it is
    // built.
    if (!mOptions.data || !mOptions.dictionary)
        throw UserError(QStringLiteral("Conexão de dados não informada para a consulta..."));
}

void RecordFinder::readFields(const QString &table, QList<FinderColumn> &out, QString *description,
                              QStringList *lookups) const
{
    // One row per field, in the dictionary's ORDEM order. The table's DESCRICAO repeats on every
    // row, so description ends holding it.
    const RowSet rows = mOptions.dictionary->select(
        QStringLiteral("SELECT T.DESCRICAO, C.TABELA, C.TITULO, C.CAMPO, C.LOOKUP, C.FORMATACAO, C.TIPO, C.LARGURA, "
                       "C.TAMANHO FROM CAMPOS C JOIN TABELAS T ON T.TABELA = C.TABELA "
                       "WHERE UPPER(C.TABELA) = :TABELA ORDER BY C.ORDEM"),
        {{QStringLiteral("TABELA"), table.toUpper()}});
    const SqlDialect &dialect = mOptions.data->dialect();
    for (const QVariantList &row : rows.rows()) {
        FinderColumn c;
        c.table = table.toUpper();
        c.field = row.at(3).toString().trimmed().toUpper();
        // The field name is later written into SQL text unquoted, so a name that is not a plain
        // identifier stops the read.
        SqlName::require(c.field, dialect, SqlName::Form::Plain,
                         QStringLiteral("Nome de Campo Inválido na Consulta: %1..."));
        c.title = row.at(2).toString();
        c.format = row.at(5).toString();
        const QString type = row.at(6).toString().trimmed().toUpper();
        // An empty TIPO leaves a null type, which cellText shows as plain text and filterTerm
        // filters as text.
        c.type = type.isEmpty() ? QChar() : type.at(0);
        c.width = row.at(7).toInt();
        c.size = row.at(8).toInt();
        *description = row.at(0).toString();
        out << c;
        // One entry per field, empty when the field looks up nothing, so each entry's index
        // matches its field's index in out.
        if (lookups)
            lookups->append(row.at(4).toString().trimmed().toUpper());
    }
}

void RecordFinder::start(const QString &table, const LookupCondition &condition, bool multiSelect)
{
    mTable = table.trimmed().toUpper();
    SqlName::require(mTable, mOptions.data->dialect(), SqlName::Form::Plain,
                     QStringLiteral("Nome de Tabela Inválido na Consulta: %1..."));
    mCondition = condition;
    mMulti = multiSelect;
    // Every piece of state tied to the previous table is dropped, including the cached size check
    // and order, which are computed once per table.
    mCandidates.clear();
    mDescriptions.clear();
    mJoins.clear();
    mJoinedTables.clear();
    mFilter.clear();
    mLarge.reset();
    mOrder.reset();
    selectedKey.clear();

    QList<FinderColumn> own;
    QString ownDescription;
    QStringList lookups;
    readFields(mTable, own, &ownDescription, &lookups);
    // Candidates come in this order: each own field, then right after it the fields of the table
    // it looks up into, with secret fields left out of both. A secret own field is still used for
    // its lookup.
    for (int i = 0; i < own.size(); ++i) {
        if (!isSecret(own[i].field)) {
            mCandidates << own[i];
            mDescriptions << ownDescription;
        }
        const QString &lookup = lookups.at(i);
        if (lookup.isEmpty())
            continue;
        SqlName::require(lookup, mOptions.data->dialect(), SqlName::Form::Plain,
                         QStringLiteral("Nome de Tabela Inválido na Consulta: %1..."));
        QList<FinderColumn> theirs;
        QString theirDescription;
        readFields(lookup, theirs, &theirDescription, nullptr);
        if (theirs.isEmpty())
            continue;
        // A table is joined once, on its first field equal to the own field that names it. A
        // second field looking into the same table adds that table's columns again but no join. A
        // field looking into the table itself joins nothing.
        if (lookup != mTable && !mJoinedTables.contains(lookup)) {
            mJoinedTables << lookup;
            mJoins += QStringLiteral("LEFT JOIN %1 ON %2.%3 = %1.%4\r\n").arg(lookup, mTable, own[i].field, theirs[0].field);
        }
        for (const FinderColumn &c : std::as_const(theirs)) {
            if (!isSecret(c.field)) {
                mCandidates << c;
                mDescriptions << theirDescription;
            }
        }
    }

    // The first candidate, the table's first field, is always ticked. It is the list's first
    // column, the order's leading column and the selection's key. Ticks stored for user 0 are
    // added to it.
    mTicked = QList<bool>(mCandidates.size(), false);
    if (!mTicked.isEmpty())
        mTicked[0] = true;
    const RowSet stored = mOptions.dictionary->select(
        QStringLiteral("SELECT TABELA, CAMPO FROM CONSULTA_CAMPOS WHERE USUARIO = 0 AND CONSULTA = :CONSULTA"),
        {{QStringLiteral("CONSULTA"), mTable}});
    for (const QVariantList &row : stored.rows()) {
        for (int i = 0; i < mCandidates.size(); ++i) {
            if (mCandidates[i].table == row.at(0).toString().toUpper() &&
                mCandidates[i].field == row.at(1).toString().toUpper())
                mTicked[i] = true;
        }
    }
    // A CONSULTA_PARAMS row for user 0 means a choice was saved. Only then does a multiple
    // selection get its temporary table here.
    mHasChoice = !mOptions.dictionary
                      ->selectValue(QStringLiteral("SELECT CONSULTA FROM CONSULTA_PARAMS WHERE USUARIO = 0 AND "
                                                   "CONSULTA = :CONSULTA"),
                                    {{QStringLiteral("CONSULTA"), mTable}})
                      .isNull();
    if (mMulti && mHasChoice)
        createSelection();
}

QStringList RecordFinder::checkListLines() const
{
    QStringList lines;
    for (int i = 0; i < mCandidates.size(); ++i)
        lines << QLatin1Char('[') + mDescriptions.at(i) + QStringLiteral("] ") + mCandidates[i].title;
    return lines;
}

void RecordFinder::setTicked(int candidate, bool ticked)
{
    // The key stays: the list is read by it.
    if (candidate > 0 && candidate < mTicked.size())
        mTicked[candidate] = ticked;
}

void RecordFinder::setFilter(const QMap<int, QString> &terms)
{
    // Keys are indexes into listColumns(). Each typed value goes through TypedText::require,
    // labelled with that column's title or a generic label, before the whole map replaces mFilter.
    const QList<FinderColumn> columns = listColumns();
    for (auto it = terms.cbegin(); it != terms.cend(); ++it) {
        const QString column = it.key() >= 0 && it.key() < columns.size() ? columns.at(it.key()).title : QString();
        TypedText::require(it.value(), column.isEmpty() ? QStringLiteral("O Filtro") : QStringLiteral("O Filtro de ") + column);
    }
    mFilter = terms;
}

QList<FinderColumn> RecordFinder::listColumns() const
{
    QList<FinderColumn> columns;
    QSet<QString> taken;
    // Ticked candidates in candidate order. A candidate whose name() is already listed is skipped,
    // so the same field reached twice is shown once.
    for (int i = 0; i < mCandidates.size(); ++i) {
        if (!mTicked.at(i) || taken.contains(mCandidates[i].name()))
            continue;
        taken.insert(mCandidates[i].name());
        columns << mCandidates[i];
    }
    return columns;
}

QString RecordFinder::fromClause() const
{
    // mJoins is empty or ends each join with a line break, so the text appended after this needs
    // no leading space, hence "WHERE " without one.
    return QStringLiteral(" FROM ") + mTable + QLatin1Char(' ') + mJoins;
}

QString RecordFinder::columnList(bool forSelection) const
{
    QStringList parts;
    for (const FinderColumn &c : listColumns()) {
        // A numbered key copied by CREATE ... AS must not become a counter
        // of the selection: it is a plain number there.
        const QString value =
            forSelection && c.type == QLatin1Char('+') ? QStringLiteral("CAST(%1 AS NUMERIC(15))").arg(c.name()) : c.name();
        // Each column is aliased to its own quoted name(), so list rows and the selection table's
        // columns carry the same names.
        parts << value + QStringLiteral(" AS \"") + c.name() + QLatin1Char('"');
    }
    return parts.join(QStringLiteral(", "));
}

bool RecordFinder::reachesUsers() const
{
    // The restriction names USUARIOS.USUARIO, which exists in the query only when USUARIOS is the
    // table itself or one of the joined tables.
    return mTable == QLatin1String("USUARIOS") || mJoinedTables.contains(QStringLiteral("USUARIOS"));
}

RecordFinder::Query RecordFinder::condition(bool withFilter) const
{
    Query q;
    QStringList parts;
    // The caller's condition is kept as written, in parentheses, with its own parameters. The
    // filter's parameters are then added to the same set.
    if (!mCondition.text.trimmed().isEmpty()) {
        parts << QStringLiteral("( ") + mCondition.text + QStringLiteral(" )");
        q.params = mCondition.params;
    }
    if (withFilter) {
        const QList<FinderColumn> columns = listColumns();
        // n is passed to every term, so the numbering of LOCALIZADOR_F parameters runs on across
        // terms rather than restarting.
        int n = 1;
        for (auto it = mFilter.cbegin(); it != mFilter.cend(); ++it) {
            // Blank terms, and terms whose index no longer matches a listed column after ticks
            // changed, add nothing.
            if (it.value().trimmed().isEmpty() || it.key() < 0 || it.key() >= columns.size())
                continue;
            parts << QStringLiteral("( ") +
                         filterTerm(columns.at(it.key()), it.value()).sql(q.params, &n, QStringLiteral("LOCALIZADOR_F")) +
                         QStringLiteral(" )");
        }
    }
    q.sql = parts.join(QStringLiteral(" AND "));
    return q;
}

void RecordFinder::addRestriction(Query &where) const
{
    // Only a restricted user whose query reaches USUARIOS is narrowed to the row with their own
    // id.
    if (!mOptions.restrictedUser || !reachesUsers())
        return;
    where.sql += (where.sql.isEmpty() ? QString() : QStringLiteral(" AND ")) + QStringLiteral("( USUARIOS.USUARIO = :") +
                 kUserParameter + QStringLiteral(" )");
    where.params.set(kUserParameter, mOptions.userId);
}

bool RecordFinder::isLargeTable()
{
    // Only whether there are more than kSmallTable rows matters: the count
    // stops there, whatever the table's size.
    if (!mLarge) {
        // Counts at most kSmallTable + 1 rows of a limited subquery. With kSmallTable at 500, a
        // table of any size reads at most 501 rows and is large once it reaches 501. The answer is
        // cached until the next start.
        mLarge = mOptions.data
                     ->selectValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 AS X FROM ") + mTable
                                   + mOptions.data->dialect().limit(kSmallTable + 1) + QStringLiteral(") N"))
                     .toLongLong()
                 > kSmallTable;
    }
    return *mLarge;
}

const KeysetCondition::Order &RecordFinder::listOrder()
{
    if (mOrder)
        return *mOrder;
    // The newest key first; a key that repeats is ordered by the table's
    // primary key, or by the row's identity in a table without one.
    KeysetCondition::Order order;
    order.descending = true;
    // The leading order column is the table's first field, the same column the list shows first.
    const QString first = mCandidates.isEmpty() ? QString() : mCandidates.first().field;
    order.columns << mTable + QLatin1Char('.') + first;
    const QList<TableColumn> catalogue = TableColumns::forConnection(*mOptions.data).read(*mOptions.data, mTable);
    const QStringList key = TableColumns::primaryKey(catalogue);
    if (key.isEmpty()) {
        // Not a table of the catalogue (a view): its rows have no identity
        // to break ties with.
        if (!catalogue.isEmpty())
            order.columns << mTable + QLatin1Char('.') + KeysetCondition::rowIdentity(mOptions.data->dialect());
        order.nulls = KeysetCondition::Nulls::Last;
    } else {
        for (const QString &column : key) {
            SqlName::require(column, mOptions.data->dialect(), SqlName::Form::Plain,
                             QStringLiteral("Nome de Campo Inválido na Consulta: %1..."));
            // The first field already leads the order, so a key column equal to it is not
            // repeated; e.g. key (EMPRESA, CODIGO) with first field CODIGO orders by CODIGO,
            // EMPRESA.
            if (column.compare(first, Qt::CaseInsensitive) != 0)
                order.columns << mTable + QLatin1Char('.') + column;
        }
        // A key column is never NULL; any other may be.
        if (!key.contains(first.toUpper()))
            order.nulls = KeysetCondition::Nulls::Last;
    }
    // Cached until the next start, since the catalogue read behind it costs a round trip per page
    // otherwise.
    mOrder = order;
    return *mOrder;
}

RecordFinder::Query RecordFinder::listQuery(const QVariantList *bound, bool backward, int count)
{
    Query where = condition(true);
    // With neither a condition nor a filter, a large table lists nothing until the user narrows
    // it, while a small one lists every row. The restriction is added after this check, so it
    // never counts as narrowing.
    if (where.sql.isEmpty() && isLargeTable())
        where.sql = QStringLiteral("1=2");
    addRestriction(where);
    const KeysetCondition::Order forward = listOrder();
    const KeysetCondition::Order order = backward ? forward.reversed() : forward;
    // The bound is a row read earlier. With three list columns and order columns (key, PK1, PK2),
    // that row is [key, c2, c3, PK1, PK2], so the values are bound[0], bound[3] and bound[4].
    if (bound) {
        // The list's first column, then the order's own trailing columns.
        const int listed = static_cast<int>(listColumns().size());
        QVariantList values{bound->value(0)};
        for (int i = 1; i < order.columns.size(); ++i)
            values << bound->value(listed + i - 1);
        where.sql = (where.sql.isEmpty() ? QString() : QStringLiteral("( ") + where.sql + QStringLiteral(" ) AND "))
                    + order.after(values, QStringLiteral("LOCALIZADOR_CHAVE"), where.params);
    }
    // The tie-breaking order columns follow the list's columns as LOCALIZADOR_ORDEM_1, _2 and so
    // on, so the next page can bound on them without clashing with listed names.
    QString trailing;
    for (int i = 1; i < order.columns.size(); ++i)
        trailing += QStringLiteral(", ") + order.columns.at(i) + QStringLiteral(" AS ") + kFinderOrderColumn.arg(i);
    Query q;
    q.params = where.params;
    // The count is the program's own number: written in, so that a server
    // plans the page for it rather than for any count.
    q.sql = QStringLiteral("SELECT ") + columnList(false) + trailing + fromClause()
            + (where.sql.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.sql) + order.orderBy()
            + mOptions.data->dialect().limit(count);
    return q;
}

RowSet RecordFinder::rowsAfter(const QVariantList *after, int count)
{
    // Nothing is listed without a ticked column or with a non-positive count.
    if (listColumns().isEmpty() || count <= 0)
        return {};
    const Query q = listQuery(after, false, count);
    return mOptions.data->select(q.sql, q.params);
}

RowSet RecordFinder::rowsBefore(const QVariantList *before, int count)
{
    if (listColumns().isEmpty() || count <= 0)
        return {};
    const Query q = listQuery(before, true, count);
    // The query runs in reversed order so that the limit keeps the rows nearest the bound. They
    // are then turned back, so the page reads in the list's own order.
    const RowSet read = mOptions.data->select(q.sql, q.params);
    QList<QVariantList> rows = read.rows();
    std::reverse(rows.begin(), rows.end());
    return RowSet::ofRows(read.columns(), std::move(rows));
}

// --- several rows picked ----------------------------------------------------

QString RecordFinder::selectionTable() const
{
    return mOptions.data->dialect().temporarySchema() + QStringLiteral(".SELECAO_") + mTable;
}

void RecordFinder::createSelection()
{
    // Any selection left by an earlier start of this table is dropped first. WHERE 1=2 copies only
    // the list's columns and types, no rows.
    mOptions.data->execute(QStringLiteral("DROP TABLE IF EXISTS ") + selectionTable());
    mOptions.data->execute(QStringLiteral("CREATE TEMP TABLE SELECAO_") + mTable + QStringLiteral(" AS SELECT ") +
                           columnList(true) + fromClause() + QStringLiteral("WHERE 1=2"));
}

void RecordFinder::addToSelection(const QVariantList &row)
{
    const QList<FinderColumn> columns = listColumns();
    // A list row may carry its order's columns after the list's.
    if (row.isEmpty() || row.size() < columns.size())
        return;
    // The first list column is the selection's key: a row whose key is already present is not
    // added again.
    const QString key = QLatin1Char('"') + columns.first().name() + QLatin1Char('"');
    const QVariant found = mOptions.data->selectValue(
        QStringLiteral("SELECT 1 FROM ") + selectionTable() + QStringLiteral(" WHERE ") + key + QStringLiteral(" = :CHAVE"),
        {{QStringLiteral("CHAVE"), row.first()}});
    if (!found.isNull())
        return;
    QStringList names;
    QStringList values;
    SqlParams params;
    for (int i = 0; i < columns.size(); ++i) {
        names << QLatin1Char('"') + columns[i].name() + QLatin1Char('"');
        values << QStringLiteral(":V%1").arg(i);
        params.set(QStringLiteral("V%1").arg(i), row.at(i));
    }
    mOptions.data->execute(QStringLiteral("INSERT INTO ") + selectionTable() + QStringLiteral(" (") +
                               names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                               values.join(QStringLiteral(", ")) + QLatin1Char(')'),
                           params);
}

void RecordFinder::selectAll()
{
    // Every row the caller and the restriction allow, whatever is typed in
    // the filter bar.
    Query where = condition(false);
    addRestriction(where);
    clearSelection();
    // Copies every matching row in one statement. It skips the filter bar and the large-table
    // check that listQuery applies, and it replaces what was picked before.
    mOptions.data->execute(QStringLiteral("INSERT INTO ") + selectionTable() + QStringLiteral(" SELECT ") +
                               columnList(true) + fromClause() +
                               (where.sql.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.sql),
                           where.params);
}

void RecordFinder::clearSelection()
{
    mOptions.data->execute(QStringLiteral("DELETE FROM ") + selectionTable());
}

RowSet RecordFinder::selection(const QVariantList *after, int count)
{
    // By the row's identity, in the order rows came in; the last column of
    // a selection row is its place, which the next page continues from.
    const QString place = KeysetCondition::rowIdentity(mOptions.data->dialect());
    // Ascending by row identity with no null handling, so pages follow insertion order.
    const KeysetCondition::Order order{{place}, false, KeysetCondition::Nulls::None};
    SqlParams params;
    // after is the last row of the previous page. Its last column is the place aliased
    // LOCALIZADOR_ORDEM_0 below.
    const QString where = after && !after->isEmpty()
                              ? QStringLiteral(" WHERE ") + order.after({after->last()}, QStringLiteral("LUGAR"), params)
                              : QString();
    return mOptions.data->select(QStringLiteral("SELECT S.*, S.") + place + QStringLiteral(" AS ")
                                     + kFinderOrderColumn.arg(0) + QStringLiteral(" FROM ") + selectionTable()
                                     + QStringLiteral(" S") + where + order.orderBy()
                                     + (count > 0 ? mOptions.data->dialect().limit(count) : QString()),
                                 params);
}

void RecordFinder::saveChoice()
{
    // The key is ticked again before saving, so the stored choice always holds the first
    // candidate.
    if (!mTicked.isEmpty())
        mTicked[0] = true;
    Connection &d = *mOptions.dictionary;
    // Both tables are rewritten under one transaction, committed only after the last insert.
    Transaction transaction(d);
    const SqlParams consulta{{QStringLiteral("CONSULTA"), mTable}};
    d.execute(QStringLiteral("DELETE FROM CONSULTA_CAMPOS WHERE USUARIO = 0 AND CONSULTA = :CONSULTA"), consulta);
    for (const FinderColumn &c : listColumns()) {
        d.execute(QStringLiteral("INSERT INTO CONSULTA_CAMPOS (USUARIO, CONSULTA, TABELA, CAMPO) "
                                 "VALUES (0, :CONSULTA, :TABELA, :CAMPO)"),
                  {{QStringLiteral("CONSULTA"), mTable}, {QStringLiteral("TABELA"), c.table}, {QStringLiteral("CAMPO"), c.field}});
    }
    d.execute(QStringLiteral("DELETE FROM CONSULTA_PARAMS WHERE USUARIO = 0 AND CONSULTA = :CONSULTA"), consulta);
    // The default table stored is the finder's own table, and the default field is the first
    // candidate's field, or empty when there is none.
    d.execute(QStringLiteral("INSERT INTO CONSULTA_PARAMS (USUARIO, CONSULTA, TABELA_PADRAO, CAMPO_PADRAO) "
                             "VALUES (0, :CONSULTA, :CONSULTA, :CAMPO)"),
              {{QStringLiteral("CONSULTA"), mTable},
               {QStringLiteral("CAMPO"), mCandidates.isEmpty() ? QString() : mCandidates.first().field}});
    transaction.commit();
    selectedKey.clear();
}
