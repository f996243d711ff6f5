/*
 * Turns a cube definition and its SQL text into a CubeBase, letting the database aggregate when it
 * can. fetch splits the text, runs every statement but the last, and queries the last one as
 * rewritten by wrapped(). It reads the grouped columns by position and merges each group into a
 * base cell. When the last statement is no query, its wrapping cannot be built, or the wrapped
 * query fails, the last statement's raw rows are read and added one by one. Both paths drop date
 * dimensions holding non-dates and missing columns, with a message each.
 */
#include "runners/CubeQuery.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/db/StatementRunner.h"
#include "common/session/SessionState.h"
#include "runners/RunnerSession.h"

#include <QRegularExpression>

namespace {

QString missingDimension(const QString &campo, const QString &cube)
{
    return QStringLiteral("A Dimensão %1 do Cubo %2 Não É Coluna do Resultado...").arg(campo, cube);
}

QString missingMeasure(const QString &campo, const QString &cube)
{
    return QStringLiteral("A Medida %1 do Cubo %2 Não É Coluna do Resultado...").arg(campo, cube);
}

QString notDates(const DimensionDef &d, const QString &cube)
{
    return QStringLiteral("A Dimensão %1 do Cubo %2 Agrupa Datas, Mas a Coluna Não Contém Datas...")
        .arg(d.titulo.isEmpty() ? d.campo : d.titulo, cube);
}

QString badName()
{
    return QStringLiteral("%1 não é um nome de coluna");
}

QList<CubeDimensionData> dimensionData(const QList<DimensionDef> &dims)
{
    QList<CubeDimensionData> out;
    for (const DimensionDef &d : dims)
        out.append({d.campo, d.titulo, CubeGrouping::normalized(d.tipoDimensao), {}, {}, {}});
    return out;
}

QStringList fieldsOf(const QList<MeasureDef> &measures)
{
    QStringList out;
    for (const MeasureDef &m : measures)
        out << m.campo;
    return out;
}

std::optional<Decimal> decimalOf(const QVariant &v)
{
    // Null or invalid values give nothing, so they add nothing to an accumulator. A convertible
    // value passes through canonical, and anything else also gives nothing.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (const std::optional<Decimal> d = Decimal::fromVariant(v))
        return canonical(*d);
    return std::nullopt;
}

// A dimension's member as the base keeps it: the period's first day for a
// date dimension; nothing when a date dimension's value is no date.
std::optional<QVariant> memberOf(int tipo, const QVariant &value, bool grouped)
{
    // Non-date dimensions and null values pass through unchanged.
    if (!CubeGrouping::isDate(tipo) || !value.isValid() || value.isNull())
        return value;
    const std::optional<QDate> d = CubeGrouping::dateOf(value);
    if (!d)
        return std::nullopt;
    // grouped is true when the database already reduced the value to its period's start, so only
    // the date is taken. With false, the start is computed here from the raw date.
    return QVariant(grouped ? *d : CubeGrouping::periodStart(CubeGrouping::period(tipo), *d));
}

// Leaves out the dimensions flagged, last first so that indexes hold.
CubeBase without(CubeBase base, const QList<int> &flagged)
{
    // Removing from the end keeps earlier indexes valid. With flagged [1, 3], 3 goes first and
    // then 1; removing 1 first would shift the old 3 to 2. Both callers sort flagged ascending
    // before calling.
    for (qsizetype i = flagged.size() - 1; i >= 0; --i)
        base = base.withoutDimension(flagged[i]);
    return base;
}

} // namespace

QList<MeasureDef> CubeQuery::baseMeasures(const CubeDef &cube)
{
    QList<MeasureDef> out;
    for (const MeasureDef &m : cube.measures) {
        // A measure whose formula is non-blank stays out of the base. A formula of only whitespace
        // counts as none.
        if (m.formula.trimmed().isEmpty())
            out.append(m);
    }
    return out;
}

bool CubeQuery::isQuery(const QString &statement)
{
    // Comments and blanks before the first word do not count.
    static const QRegularExpression lead(QStringLiteral("^(\\s+|--[^\\n]*(\\n|$)|/\\*.*?\\*/)*"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QString rest = statement.mid(lead.match(statement).capturedLength()).trimmed();
    static const QRegularExpression word(QStringLiteral("^(SELECT|WITH)\\b"), QRegularExpression::CaseInsensitiveOption);
    return word.match(rest).hasMatch();
}

CubeQuery::Aggregates CubeQuery::aggregatesOf(const MeasureDef &measure)
{
    // The count always: it tells an empty cell, and averages divide by it.
    switch (measure.tipoMedida) {
    // tipoMedida 2 asks only MIN and 3 only MAX. 5 asks nothing beyond the count, and any other
    // value asks an exact sum.
    case 2:
        return {false, true, false};
    case 3:
        return {false, false, true};
    case 5:
        return {false, false, false};
    default:
        return {true, false, false};
    }
}

QString CubeQuery::wrapped(const QString &last, const QList<DimensionDef> &dimensions,
                           const QList<MeasureDef> &measures, const SqlDialect &dialect)
{
    QStringList select;
    QStringList group;
    QStringList checks;
    for (qsizetype i = 0; i < dimensions.size(); ++i) {
        const DimensionDef &d = dimensions[i];
        // Names are pasted into the SQL text, so each must pass SqlName's plain form. When this
        // throws a UserError, fetch takes the raw path with its message as the reason.
        SqlName::require(d.campo, dialect, SqlName::Form::Plain, badName());
        QString expression = d.campo;
        if (CubeGrouping::isDate(d.tipoDimensao)) {
            expression = dialect.periodStart(CubeGrouping::period(d.tipoDimensao), d.campo);
            // A value that is no date has no period: it falls in the NULL
            // member, where a count of the values gives it away without a
            // second pass of the period's function over every row.
            checks << QStringLiteral("COUNT(%1) AS B%2").arg(d.campo).arg(i);
        }
        // Columns are named by position: Di for dimensions, then Cj, Sj, Nj and Xj per measure,
        // then R, then Bi for date dimensions. fetch reads them by index in exactly this order.
        select << QStringLiteral("%1 AS D%2").arg(expression).arg(i);
        group << expression;
    }
    for (qsizetype j = 0; j < measures.size(); ++j) {
        const QString &m = measures[j].campo;
        SqlName::require(m, dialect, SqlName::Form::Plain, badName());
        // Only what the measure's aggregate reads travels.
        const Aggregates a = aggregatesOf(measures[j]);
        select << QStringLiteral("COUNT(%1) AS C%2").arg(m).arg(j);
        if (a.sum)
            select << QStringLiteral("%1 AS S%2").arg(dialect.exactSum(m)).arg(j);
        if (a.min)
            select << QStringLiteral("MIN(%1) AS N%2").arg(m).arg(j);
        if (a.max)
            select << QStringLiteral("MAX(%1) AS X%2").arg(m).arg(j);
    }
    // R follows every measure column. fetch computes its index from the dimension count and each
    // measure's asked aggregates.
    select << QStringLiteral("COUNT(*) AS R");
    select << checks;
    QString text = QStringLiteral("SELECT %1 FROM (\n%2\n) CUBO_BASE").arg(select.join(QStringLiteral(", ")), last);
    // With no dimensions there is no GROUP BY, and the database returns a single row even when the
    // inner result is empty.
    if (!group.isEmpty())
        text += QStringLiteral(" GROUP BY ") + group.join(QStringLiteral(", "));
    return text;
}

CubeQuery::Result CubeQuery::fetch(RunnerSession &session, const CubeDef &cube, const QString &sql,
                                   const SqlParams &params, Mode mode)
{
    Connection &data = *session.session().dados;
    const QList<MeasureDef> measures = baseMeasures(cube);
    QStringList statements = StatementRunner(data).statementsOf(sql);
    if (statements.isEmpty())
        throw UserError(QStringLiteral("O Cubo %1 Não Tem SQL...").arg(cube.cubo));
    // Only the last statement is wrapped or read. The earlier ones run first, for their effects.
    const QString last = statements.takeLast();

    Result result;
    // prefixDone records that the earlier statements have already run, so the fallback does not
    // run them a second time.
    bool prefixDone = false;
    QString reason;
    if (mode == Mode::Raw) {
        reason = QStringLiteral("leitura das linhas pedida");
    } else if (!isQuery(last)) {
        reason = QStringLiteral("a última instrução não é uma consulta");
    } else {
        QString wrappedText;
        try {
            wrappedText = wrapped(last, cube.dimensions, measures, data.dialect());
        } catch (const UserError &e) {
            reason = e.message();
        }
        if (!wrappedText.isEmpty()) {
            bool lastFailed = false;
            try {
                // The log gets the earlier statements followed by the wrapped text, as the
                // database receives them.
                const QString logged = (statements + QStringList{wrappedText}).join(QStringLiteral(";\n"));
                session.runLogged(logged, params, [&](StatementRunner &runner) {
                    SqlParams bound = runner.sessionParams();
                    bound.merge(params);
                    runner.runStatements(statements, bound);
                    prefixDone = true;
                    // lastFailed is true only while the wrapped query is being opened. That lets
                    // the catch below tell its failure apart from an earlier statement's, which is
                    // rethrown.
                    lastFailed = true;
                    std::unique_ptr<Cursor> cursor = data.query(wrappedText, bound);
                    lastFailed = false;
                    const int dims = static_cast<int>(cube.dimensions.size());
                    const int ms = static_cast<int>(measures.size());
                    CubeBase base(dimensionData(cube.dimensions), fieldsOf(measures));
                    QList<int> ids(dims);
                    QList<int> badDates;
                    // The columns, in the wrapped form's order.
                    QList<Aggregates> asked;
                    // Worked example: two dimensions, one summed measure (C0, S0) and one
                    // count-only measure (C1) give D0 D1 C0 S0 C1, so R is at 2 + 2 + 1 = 5.
                    int rowsColumn = dims;
                    for (const MeasureDef &m : measures) {
                        asked << aggregatesOf(m);
                        rowsColumn += 1 + int(asked.last().sum) + int(asked.last().min) + int(asked.last().max);
                    }
                    while (cursor->next()) {
                        const qint64 rows = cursor->value(rowsColumn).toLongLong();
                        // R is 0 only on the single row an ungrouped query returns over no rows.
                        // Skipping that row keeps the base empty.
                        if (rows == 0)
                            continue;
                        // Date-check columns start right after R and advance only on date
                        // dimensions, in the order wrapped() appended them.
                        int check = rowsColumn + 1;
                        for (int i = 0; i < dims; ++i) {
                            const QVariant value = cursor->value(i);
                            if (CubeGrouping::isDate(cube.dimensions[i].tipoDimensao)) {
                                // Values in the NULL member: not dates.
                                if ((!value.isValid() || value.isNull()) && cursor->value(check).toLongLong() != 0
                                    && !badDates.contains(i))
                                    badDates << i;
                                ++check;
                            }
                            const std::optional<QVariant> m = memberOf(cube.dimensions[i].tipoDimensao, value, true);
                            // A dimension flagged as bad still gets its NULL member here. The
                            // whole dimension is removed from the base afterwards.
                            ids[i] = base.member(i, m.value_or(QVariant()));
                        }
                        CubeAccumulator *acc = base.cell(ids, rows);
                        int column = dims;
                        for (int j = 0; j < ms; ++j) {
                            CubeAccumulator a;
                            a.count = cursor->value(column++).toLongLong();
                            // A column is consumed only for an aggregate that was asked for,
                            // matching wrapped(). When the count is 0, the database's aggregate is
                            // NULL and is not read, so the accumulator keeps a default Decimal.
                            const auto read = [&](bool wanted, Decimal &into) {
                                if (!wanted)
                                    return;
                                if (a.count > 0)
                                    into = decimalOf(cursor->value(column)).value_or(Decimal());
                                ++column;
                            };
                            read(asked[j].sum, a.sum);
                            read(asked[j].min, a.min);
                            read(asked[j].max, a.max);
                            acc[j].merge(a);
                        }
                    }
                    // The list is sorted ascending because without() removes from the last index
                    // back.
                    std::sort(badDates.begin(), badDates.end());
                    for (int i : std::as_const(badDates))
                        result.messages << notDates(cube.dimensions[i], cube.cubo);
                    result.base = without(std::move(base), badDates);
                });
                // finish() runs once the cursor's rows are all merged, before the result is
                // returned.
                result.base.finish();
                return result;
            } catch (const UserError &e) {
                // Only the wrapped statement's own failure reads the raw
                // rows: an earlier statement's is the cube's error.
                if (!lastFailed)
                    throw;
                reason = e.message();
            }
        }
    }

    // The raw rows, aggregated here.
    result.fallback = true;
    // The reason, collapsed onto one line, prefixes the logged text so the log shows why the raw
    // path ran.
    const QString comment = QStringLiteral("-- Cubo agregado pelo programa: ") + reason.simplified() + u'\n';
    // If the earlier statements already ran during the wrapped attempt, only the last one is
    // logged and run again.
    const QString logged = comment + (prefixDone ? last : (statements + QStringList{last}).join(QStringLiteral(";\n")));
    session.runLogged(logged, params, [&](StatementRunner &runner) {
        SqlParams bound = runner.sessionParams();
        bound.merge(params);
        if (!prefixDone)
            runner.runStatements(statements, bound);
        std::unique_ptr<Cursor> cursor = data.query(last, bound);
        // Which dimensions and measures the result has.
        QList<DimensionDef> dims;
        QList<int> dimColumns;
        for (const DimensionDef &d : cube.dimensions) {
            // Columns are found by the upper-cased CAMPO. A missing column drops that dimension
            // with a message, and the others still build.
            const int column = cursor->columnIndex(d.campo.toUpper());
            if (column < 0) {
                result.messages << missingDimension(d.campo, cube.cubo);
                continue;
            }
            dims << d;
            dimColumns << column;
        }
        QList<MeasureDef> present;
        QList<int> measureColumns;
        for (const MeasureDef &m : measures) {
            const int column = cursor->columnIndex(m.campo.toUpper());
            if (column < 0) {
                result.messages << missingMeasure(m.campo, cube.cubo);
                continue;
            }
            present << m;
            measureColumns << column;
        }
        // The base is built from the present dimensions and measures only. ids, dimColumns and
        // measureColumns share their indexes.
        CubeBase base(dimensionData(dims), fieldsOf(present));
        QList<int> ids(dims.size());
        QList<int> badDates;
        while (cursor->next()) {
            for (qsizetype i = 0; i < dims.size(); ++i) {
                // Here each raw value is reduced to its period. A value of a date dimension that
                // is no date flags that dimension and goes under the NULL member until the
                // dimension is removed.
                std::optional<QVariant> m = memberOf(dims[i].tipoDimensao, cursor->value(dimColumns[i]), false);
                if (!m) {
                    if (!badDates.contains(int(i)))
                        badDates << int(i);
                    m = QVariant();
                }
                ids[i] = base.member(int(i), *m);
            }
            // Every raw row is a cell of count 1. Null or non-numeric measure values add nothing
            // to its accumulator.
            CubeAccumulator *acc = base.cell(ids, 1);
            for (qsizetype j = 0; j < present.size(); ++j) {
                if (const std::optional<Decimal> v = decimalOf(cursor->value(measureColumns[j])))
                    acc[j].add(*v);
            }
        }
        // The list is sorted for without(), which removes from the last index back. The messages
        // then also come in dimension order.
        std::sort(badDates.begin(), badDates.end());
        for (int i : std::as_const(badDates))
            result.messages << notDates(dims[i], cube.cubo);
        result.base = without(std::move(base), badDates);
    });
    result.base.finish();
    return result;
}
