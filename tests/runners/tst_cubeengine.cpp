// The cube's pivot without widgets: the date periods and the aggregates on
// both backends, pushed down and read raw, against literal members and a
// plain GROUP BY; formulas, the views and the layout's tables.

#include "PerBackend.h"
#include "SampleCubes.h"
#include "SampleSession.h"

#include "common/Errors.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "runners/CubeEngine.h"
#include "runners/CubeLayout.h"
#include "runners/CubeModel.h"
#include "runners/CubeQuery.h"
#include "runners/RunnerSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Tests the cube's pivot engine, its queries and its saved layout, without widgets.
class TestCubeEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs every test once per backend; tests that don't touch the database skip every row but
    // sqlite.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // The environments are a member cleared only here, so a backend's Env and its dictionary rows
    // outlive a single test. datePeriods deletes the cube rows it reuses before writing them
    // again.
    void cleanupTestCase() { environments.clear(); }
    void datePeriods_data();
    void datePeriods();
    void aggregates();
    void missingColumnsAndFallbackAreNamed();
    void datesThatAreNotDates();
    void formulas_data();
    void formulas();
    void views();
    void movesKeepTheBaseCells();
    void layoutTables();

private:
    // The sales sample plus CUBO_DATAS, a table with one date-time column and one integer column
    // for the period tests.
    struct Env : SampleSession
    {
        explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
        {
            SampleCubes::createSales(*session.dados);
            // Column types come from the connection's dialect, so the same CREATE TABLE works on
            // both backends.
            const SqlDialect &x = session.dados->dialect();
            session.dados->execute(QStringLiteral("CREATE TABLE CUBO_DATAS (DATA %1, VALOR %2)")
                                       .arg(x.columnType(ColumnType::DateTime), x.columnType(ColumnType::Integer)));
        }
        // Flushes the execution log so its rows are written before the Env goes.
        ~Env() { session.executionLog.flush(); }

        // Fetches a cube's rows from the dictionary definition. Wrapped asks the server to group,
        // and Raw reads the rows for the program to group. Result.fallback is true when the rows
        // were read raw, and messages lists what was left out. `out` receives the definition so a
        // test can build a CubeEngine from the same definition.
        CubeQuery::Result fetch(const QString &code, CubeQuery::Mode mode, CubeDef *out = nullptr)
        {
            // Opens the runner session under the Cube policy for `code`; assembleSql is then
            // called on this session.
            auto s = RunnerSession::open(session, RunnerPolicy::of(RunnerKind::Cube), code);
            // value() assumes the cube exists; each caller writes it beforehand.
            const CubeDef def = AnalysisDictionary(*session.dicionario).cube(code).value();
            if (out)
                *out = def;
            // The SQL is assembled from the definition's text first; the empty braces pass no
            // parameter values.
            return CubeQuery::fetch(*s, def, s->assembleSql(def.sql), {}, mode);
        }
    };
    // One Env per backend row.
    PerBackend<Env> environments;
};

namespace {

// Most checks below run under both modes so the pushed-down and the raw readings are compared.
const QList<CubeQuery::Mode> kModes = {CubeQuery::Mode::Wrapped, CubeQuery::Mode::Raw};

// The line of `axis` whose captions are `captions`.
int lineOf(const CubeEngine &e, CubeEngine::Axis axis, const QStringList &captions)
{
    // Linear search over the axis's lines comparing every caption; the first match wins, and -1
    // means no line has them.
    const QList<CubeEngine::Line> &lines = e.lines(axis);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (e.captions(axis, lines[i]) == captions)
            return int(i);
    }
    return -1;
}

// The value of `measure` on the row line captioned `row`, in the column
// line captioned `column` (the grand total when empty); "" when empty.
QString at(const CubeEngine &e, const QStringList &row, int measure, CubeEngine::View view = CubeEngine::Value,
           const QStringList &column = {QStringLiteral("Total Geral")})
{
    // The column defaults to the grand-total line, so most calls name only the row.
    const int r = lineOf(e, CubeEngine::Axis::Rows, row);
    const int c = lineOf(e, CubeEngine::Axis::Columns, column);
    // "?" for a missing line differs from the empty string of an empty cell, so a misnamed row
    // cannot pass as an empty one.
    if (r < 0 || c < 0)
        return QStringLiteral("?");
    const std::optional<Decimal> v =
        e.view(e.lines(CubeEngine::Axis::Rows)[r], e.lines(CubeEngine::Axis::Columns)[c], measure, view);
    // No value, as for a cell whose values were all NULL, gives an empty string.
    if (!v)
        return {};
    // Compared by value: 8.25 and 8.250000 are one.
    QString text = v->toString();
    // Trailing zeros are trimmed only after a decimal point. "8.250000" becomes "8.25" and "10.0"
    // becomes "10", while "120" keeps its zero.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

// Every cell of a model, for comparing two runs.
QString dump(const CubeModel &m)
{
    // One line per model row, cells joined by '|'. Two engines are equal when their dumps are.
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m.columnCount(); ++c)
            row << m.data(m.index(r, c)).toString();
        out << row.join(u'|');
    }
    return out.join(u'\n');
}

// A base built by hand: dimensions (CAMPO), one sum measure per field, and
// rows of members then values (NULL for none).
CubeBase handBase(const QStringList &dims, const QStringList &measures, const QList<QVariantList> &rows)
{
    // Each field gets a CubeDimensionData built from the field twice, 1 and empty values; only the
    // field is varied here.
    QList<CubeDimensionData> d;
    for (const QString &f : dims)
        d.append({f, f, 1, {}, {}, {}});
    // The base is given the dimensions and one measure per name in `measures`.
    CubeBase base(d, measures);
    for (const QVariantList &row : rows) {
        QList<int> ids;
        // base.member turns each dimension's value into its member id. The id list is the cell's
        // key.
        for (int i = 0; i < dims.size(); ++i)
            ids << base.member(i, row[i]);
        // The accumulators of a cell sit side by side, one per measure, indexed by j. The 1 passed
        // to cell() is the same for every row here.
        CubeAccumulator *acc = base.cell(ids, 1);
        for (int j = 0; j < measures.size(); ++j) {
            const QVariant v = row[dims.size() + j];
            // A NULL value adds nothing, so a cell fed only NULLs keeps no value, unlike a zero.
            // Each row needs dims.size() + measures.size() entries.
            if (!v.isNull())
                acc[j].add(Decimal::fromVariant(v).value());
        }
    }
    // Called after the last row and before the base is handed to an engine.
    base.finish();
    return base;
}

// The title repeats the field, so captions and formulas use the same name.
MeasureDef measureDef(const QString &campo, int tipo, const QString &formula = {}, bool flags = false)
{
    MeasureDef m;
    m.campo = campo;
    m.titulo = campo;
    m.tipoMedida = tipo;
    m.formula = formula;
    // One flag sets percentage, rank and running total together, as views() needs all three.
    m.percentual = flags;
    m.rank = flags;
    m.acumulado = flags;
    return m;
}

} // namespace

void TestCubeEngine::datePeriods_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("member");
    // A plain function pointer isn't needed: the lambda only adds a named row with its expected
    // member as UTF-8.
    const auto row = [](const char *name, int tipo, QDateTime when, const char *member) {
        QTest::newRow(name) << tipo << when << QString::fromUtf8(member);
    };
    row("dia antes da meia-noite", 2, QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59, 999)), "01/01/2024");
    row("dia à meia-noite", 2, QDateTime(QDate(2024, 1, 2), QTime(0, 0)), "02/01/2024");
    row("dia bissexto", 2, QDateTime(QDate(2024, 2, 29), QTime(12, 0)), "29/02/2024");
    // Weeks start on Monday: 1 January 2025 is a Wednesday, so its week opens on Monday
    // 30/12/2024, in the previous year.
    row("semana que atravessa o ano", 3, QDateTime(QDate(2025, 1, 1), QTime(10, 0)), "30/12/2024");
    // Sunday the 29th at 23:00 is still in the week that opened on Monday the 23rd.
    row("domingo fecha a semana", 3, QDateTime(QDate(2024, 12, 29), QTime(23, 0)), "23/12/2024");
    row("segunda abre a semana", 3, QDateTime(QDate(2024, 12, 30), QTime(0, 0)), "30/12/2024");
    // A minute before midnight on the month's last day stays in January; the next row checks the
    // first instant of February.
    row("31 de janeiro", 4, QDateTime(QDate(2024, 1, 31), QTime(23, 59)), "01/2024");
    row("1 de fevereiro", 4, QDateTime(QDate(2024, 2, 1), QTime(0, 0)), "02/2024");
    // Quarters close on 31 March, so 1 April at midnight opens the 2nd quarter.
    row("fim do trimestre", 5, QDateTime(QDate(2024, 3, 31), QTime(23, 59)), "1º Trimestre/2024");
    row("início do trimestre", 5, QDateTime(QDate(2024, 4, 1), QTime(0, 0)), "2º Trimestre/2024");
    row("último trimestre", 5, QDateTime(QDate(2024, 12, 31), QTime(12, 0)), "4º Trimestre/2024");
    row("ano do dia bissexto", 6, QDateTime(QDate(2024, 2, 29), QTime(12, 0)), "2024");
    // Types outside 2 to 6 keep the value itself as the member; with a time of day, it is shown.
    row("tipo 0 é o valor", 0, QDateTime(QDate(2024, 2, 29), QTime(12, 30)), "29/02/2024 12:30:00");
    // At midnight the same kind of member is shown as the date alone.
    row("tipo 9 é o valor", 9, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), "01/03/2024");
}

void TestCubeEngine::datePeriods()
{
    QFETCH(int, tipo);
    QFETCH(QDateTime, when);
    QFETCH(QString, member);
    // Binds `env` to this backend's Env, shared by every row of the data table.
    PER_BACKEND(env, environments);
    Connection &d = *env->session.dicionario;
    // The environment outlives each row, so the dictionary rows of the previous row are removed
    // before the cube is written again.
    d.execute(QStringLiteral("DELETE FROM DIMENSOES"));
    d.execute(QStringLiteral("DELETE FROM CUBOS"));
    // One row per run, so the single member is the expected period.
    env->session.dados->execute(QStringLiteral("DELETE FROM CUBO_DATAS"));
    env->session.dados->execute(QStringLiteral("INSERT INTO CUBO_DATAS (DATA, VALOR) VALUES (:D, 1)"),
                                {{QStringLiteral("D"), when}});
    SampleCubes::cube(d, QStringLiteral("DATAS"), QStringLiteral("Datas"), QStringLiteral("SELECT DATA, VALOR FROM CUBO_DATAS"));
    SampleCubes::dimension(d, QStringLiteral("DATAS"), 1, QStringLiteral("DATA"), QStringLiteral("Data"), tipo);
    for (CubeQuery::Mode mode : kModes) {
        // Both readings must give the same member for the same stored instant.
        const CubeQuery::Result r = env->fetch(QStringLiteral("DATAS"), mode);
        // Wrapped is grouped by the server without falling back; Raw always counts as a fallback.
        QCOMPARE(r.fallback, mode == CubeQuery::Mode::Raw);
        QCOMPARE(r.messages, QStringList());
        QCOMPARE(r.base.dimensionCount(), 1);
        // One member, with the label shown for the period.
        QCOMPARE(r.base.dimensions()[0].labels, QStringList{member});
        // For the period types, the member itself is a QDate (the period's date), whatever the
        // label shows.
        if (tipo >= 2 && tipo <= 6)
            QCOMPARE(r.base.dimensions()[0].members[0].typeId(), QMetaType::QDate);
    }
}

void TestCubeEngine::aggregates()
{
    PER_BACKEND(env, environments);
    Connection &d = *env->session.dicionario;
    const QString c = QStringLiteral("AGREGADOS");
    // The same VALOR column under seven names, so each measure type aggregates identical data.
    SampleCubes::cube(d, c, QStringLiteral("Agregados"),
                      QStringLiteral("SELECT REGIAO, LOJA, VALOR AS SOMA, VALOR AS MINIMO, VALOR AS MAXIMO, VALOR AS MEDIA, "
                                     "VALOR AS CONTA, VALOR AS PONDERADA, VALOR AS OUTRO FROM CUBO_VENDAS"));
    SampleCubes::dimension(d, c, 1, QStringLiteral("REGIAO"), QStringLiteral("Região"));
    SampleCubes::dimension(d, c, 2, QStringLiteral("LOJA"), QStringLiteral("Loja"));
    const QStringList names = {QStringLiteral("SOMA"),  QStringLiteral("MINIMO"),    QStringLiteral("MAXIMO"),
                               QStringLiteral("MEDIA"), QStringLiteral("CONTA"),     QStringLiteral("PONDERADA"),
                               QStringLiteral("OUTRO")};
    // Types 1 to 6 are sum, minimum, maximum, average, count and weighted average; 0 is an unknown
    // code. The comment below and the expected values spell this out.
    const QList<int> tipos = {1, 2, 3, 4, 5, 6, 0};
    for (int i = 0; i < names.size(); ++i)
        SampleCubes::measure(d, c, i + 1, names[i], names[i], tipos[i]);

    QStringList dumps;
    // Each mode builds its own engine; the dumps are compared after the loop.
    for (CubeQuery::Mode mode : kModes) {
        CubeDef def;
        // `def` receives the definition so the engine is built from the same cube that was
        // fetched.
        CubeQuery::Result r = env->fetch(c, mode, &def);
        QCOMPARE(r.messages, QStringList());
        CubeEngine e(def, std::move(r.base));
        // The region dimension goes to the rows, given here in lower case.
        e.moveDimension(QStringLiteral("regiao"), CubeEngine::Area::Rows);
        // Sum, minimum, maximum, average, count, weighted average (as the
        // average), an unknown code (a sum).
        const QList<std::pair<QStringList, QStringList>> expected = {
            {{QStringLiteral("N")}, {"8.25", "-2.25", "10.5", "4.125", "2", "4.125", "8.25"}},
            {{QStringLiteral("S")}, {"7", "7", "7", "7", "1", "7", "7"}},
            {{QStringLiteral("Total Geral")}, {"15.25", "-2.25", "10.5", "5.083333", "3", "5.083333", "15.25"}},
        };
        // Region N holds 10.5 and -2.25: sum 8.25, average 4.125. The grand total adds S's 7,
        // giving 15.25 over 3 values, an average of 5.083333.
        for (const auto &[row, values] : expected) {
            for (int m = 0; m < values.size(); ++m)
                QCOMPARE(at(e, row, m), values[m]);
        }
        // A store whose values are all NULL is empty, not zero, in every
        // aggregate.
        e.setFields({QStringLiteral("LOJA")}, {});
        // Store D appears among the stores, but it has no value in any measure.
        for (int m = 0; m < names.size(); ++m)
            QCOMPARE(at(e, {QStringLiteral("D")}, m), QString());
        // Store B's sum is also empty.
        QCOMPARE(at(e, {QStringLiteral("B")}, 0), QString());

        // The subtotals are those of a plain GROUP BY.
        const RowSet plain = env->session.dados->select(
            QStringLiteral("SELECT REGIAO, SUM(VALOR), COUNT(VALOR) FROM CUBO_VENDAS GROUP BY REGIAO ORDER BY REGIAO"));
        // Region alone on the rows, so each row line is one GROUP BY group.
        e.setFields({QStringLiteral("REGIAO")}, {});
        for (const QVariantList &row : plain.rows()) {
            const QStringList caption{row[0].toString()};
            // Compared as Decimals, since the server's SUM may format its digits differently from
            // the engine's text.
            QCOMPARE(Decimal::parsePlain(at(e, caption, 0)).value(), Decimal::fromVariant(row[1]).value());
            // Measure 4 is the count, compared with COUNT(VALOR), which also skips NULLs.
            QCOMPARE(at(e, caption, 4), QString::number(row[2].toLongLong()));
        }

        // Regions with their stores, all expanded, so the dump covers subtotals and leaves alike.
        e.setFields({QStringLiteral("REGIAO"), QStringLiteral("LOJA")}, {});
        e.expandAll();
        // The model reads the engine directly; dump then walks every cell it exposes.
        CubeModel model;
        model.setEngine(&e);
        // One dump per mode, collected in kModes order: Wrapped first, Raw second.
        dumps << dump(model);
    }
    // Pushed down and read raw: the same cells.
    QCOMPARE(dumps[0], dumps[1]);
}

void TestCubeEngine::missingColumnsAndFallbackAreNamed()
{
    PER_BACKEND(env, environments);
    Connection &d = *env->session.dicionario;
    const QString c = QStringLiteral("FALTAS");
    // The SQL returns only REGIAO, LOJA and VALOR.
    SampleCubes::cube(d, c, QStringLiteral("Faltas"), QStringLiteral("SELECT REGIAO, LOJA, VALOR FROM CUBO_VENDAS"));
    SampleCubes::dimension(d, c, 1, QStringLiteral("REGIAO"), QStringLiteral("Região"));
    // CIDADE is not a column of the result.
    SampleCubes::dimension(d, c, 2, QStringLiteral("CIDADE"), QStringLiteral("Cidade"));
    // LOJA grouped by month (type 4), though the column holds text.
    SampleCubes::dimension(d, c, 3, QStringLiteral("LOJA"), QStringLiteral("Loja"), 4);
    SampleCubes::measure(d, c, 1, QStringLiteral("VALOR"), QStringLiteral("Valor"), 1);
    // PESO is not a column of the result either.
    SampleCubes::measure(d, c, 2, QStringLiteral("PESO"), QStringLiteral("Peso"), 1);
    CubeDef def;
    // The wrapped statement names the missing columns and fails, so the rows are read raw.
    CubeQuery::Result r = env->fetch(c, CubeQuery::Mode::Wrapped, &def);
    // The wrapped form names a column the result lacks: the rows are read
    // raw, and the statement log says why.
    QVERIFY(r.fallback);
    QCOMPARE(r.messages, (QStringList{QStringLiteral("A Dimensão CIDADE do Cubo FALTAS Não É Coluna do Resultado..."),
                                      QStringLiteral("A Medida PESO do Cubo FALTAS Não É Coluna do Resultado..."),
                                      QStringLiteral("A Dimensão Loja do Cubo FALTAS Agrupa Datas, Mas a Coluna Não "
                                                     "Contém Datas...")}));
    CubeEngine e(def, std::move(r.base));
    // Only REGIAO is left as a usable field; CIDADE and LOJA are left out.
    QCOMPARE(e.idleFields(), QStringList{QStringLiteral("REGIAO")});
    // Only VALOR is shown; PESO is dropped.
    QCOMPARE(e.shownMeasures(), QList<int>{0});
    // The remaining measure still totals every row: 15.25, as in aggregates.
    QCOMPARE(at(e, {QStringLiteral("Total Geral")}, 0), QStringLiteral("15.25"));
    env->session.executionLog.flush();
    const RowSet log = env->session.dados->select(
        QStringLiteral("SELECT SQL, MENSAGEM FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE TIPO = 'B' AND FUNCAO = 'FALTAS' "
                       "ORDER BY REGISTRO"));
    // Two log rows for this cube: the failed wrapped attempt, then the raw one.
    QCOMPARE(log.rowCount(), 2);
    // The first is the grouped statement, logged with its error instead of the success message.
    QVERIFY(log.value(0, 0).toString().contains(QStringLiteral("GROUP BY")));
    QVERIFY(log.value(0, 1).toString() != QStringLiteral("SQL Executada com Sucesso"));
    // The raw statement is logged with a leading comment marking that the program aggregates it.
    QVERIFY(log.value(1, 0).toString().startsWith(QStringLiteral("-- Cubo agregado pelo programa: ")));
    QCOMPARE(log.value(1, 1).toString(), QStringLiteral("SQL Executada com Sucesso"));

    // A text that fails raw too is the cube's error, quoting its log row.
    d.execute(QStringLiteral("UPDATE CUBOS SET SQL = 'SELECT NADA FROM TABELA_QUE_NAO_EXISTE' WHERE CUBO = :C"),
              {{QStringLiteral("C"), c}});
    // The SQL now fails raw too, so fetch throws instead of returning a fallback.
    try {
        env->fetch(c, CubeQuery::Mode::Wrapped);
        // Reached only if fetch returned.
        QFAIL("a failing text built a cube");
    } catch (const UserError &failure) {
        // The error's text refers to the failing statement's log row.
        QVERIFY2(failure.message().contains(QStringLiteral(" Log SQL:")), qPrintable(failure.message()));
    }
}

void TestCubeEngine::datesThatAreNotDates()
{
    PER_BACKEND(env, environments);
    Connection &d = *env->session.dicionario;
    // Texts grouped by month: the dimension is left out and named, the rest
    // builds, whether the server grouped (SQLite) or the program did
    // (PostgreSQL refuses the period of a text).
    const QString c = QStringLiteral("TEXTO");
    // LOJA is text, so grouping it by month cannot work on either backend.
    SampleCubes::cube(d, c, QStringLiteral("Texto"), QStringLiteral("SELECT REGIAO, LOJA, VALOR FROM CUBO_VENDAS"));
    SampleCubes::dimension(d, c, 1, QStringLiteral("REGIAO"), QStringLiteral("Região"));
    // Type 4 on a text column gives the "not dates" message.
    SampleCubes::dimension(d, c, 2, QStringLiteral("LOJA"), QStringLiteral("Loja"), 4);
    SampleCubes::measure(d, c, 1, QStringLiteral("VALOR"), QStringLiteral("Valor"), 1);
    CubeDef def;
    // The message is the same whether the server grouped the rows or the program did.
    CubeQuery::Result r = env->fetch(c, CubeQuery::Mode::Wrapped, &def);
    QCOMPARE(r.messages, QStringList{QStringLiteral("A Dimensão Loja do Cubo TEXTO Agrupa Datas, Mas a Coluna Não "
                                                    "Contém Datas...")});
    // Only the region dimension remains.
    QCOMPARE(r.base.dimensionCount(), 1);
    CubeEngine e(def, std::move(r.base));
    e.setFields({QStringLiteral("REGIAO")}, {});
    // The rest of the cube still adds up: region N is 8.25.
    QCOMPARE(at(e, {QStringLiteral("N")}, 0), QStringLiteral("8.25"));

    // A NULL date is a member of its own, no fault; a sum asks the server
    // for no minimum or maximum.
    env->session.dados->execute(QStringLiteral("DELETE FROM CUBO_DATAS"));
    // A NULL date and one dated row, both with VALOR 2.
    for (const QVariant &when : {QVariant(),
                                 QVariant(QDateTime(QDate(2024, 3, 5), QTime(10, 0)))})
        env->session.dados->execute(QStringLiteral("INSERT INTO CUBO_DATAS (DATA, VALOR) VALUES (:D, 2)"),
                                    {{QStringLiteral("D"), when}});
    const QString n = QStringLiteral("NULAS");
    SampleCubes::cube(d, n, QStringLiteral("Nulas"), QStringLiteral("SELECT DATA, VALOR FROM CUBO_DATAS"));
    // Grouped by month, so the dated row becomes "03/2024".
    SampleCubes::dimension(d, n, 1, QStringLiteral("DATA"), QStringLiteral("Mês"), 4);
    SampleCubes::measure(d, n, 1, QStringLiteral("VALOR"), QStringLiteral("Valor"), 1);
    for (CubeQuery::Mode mode : kModes) {
        const CubeQuery::Result nulls = env->fetch(n, mode);
        // Wrapped succeeds even with a NULL in the column; only Raw counts as a fallback.
        QCOMPARE(nulls.fallback, mode == CubeQuery::Mode::Raw);
        QCOMPARE(nulls.messages, QStringList());
        // The NULL becomes a member of its own with an empty label, listed before the month.
        QCOMPARE(nulls.base.dimensions()[0].labels, (QStringList{QString(), QStringLiteral("03/2024")}));
    }
    env->session.executionLog.flush();
    // selectValue takes the first row by REGISTRO: the wrapped statement logged for NULAS.
    const QString sent = env->session.dados
                             ->selectValue(QStringLiteral("SELECT SQL FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE TIPO = 'B' "
                                                          "AND FUNCAO = 'NULAS' ORDER BY REGISTRO"))
                             .toString();
    QVERIFY2(sent.contains(QStringLiteral("GROUP BY")), qPrintable(sent));
    // A sum-only cube asks the server for no minimum or maximum.
    QVERIFY2(!sent.contains(QStringLiteral("MIN(")) && !sent.contains(QStringLiteral("MAX(")), qPrintable(sent));
}

void TestCubeEngine::formulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("north");
    QTest::addColumn<QString>("error");
    // Region N has VALOR 3 + 7 = 10 and QTD 2 + 2 = 4, so 10 / 4 = 2.5.
    QTest::newRow("razão") << "VALOR / QTD" << "2.5" << "";
    // Brackets may hold spaces, and names match whatever their case.
    QTest::newRow("nome entre colchetes") << "[valor] / [ Qtd ]" << "2.5" << "";
    // Unary minus binds tightest and * before +: -10 + 2 * (4 - 1.5) = -10 + 5 = -5.
    QTest::newRow("menos unário e precedência") << "-VALOR + 2 * (QTD - 1.5)" << "-5" << "";
    // Dividing by zero gives an empty cell, not an error.
    QTest::newRow("divisão por zero") << "VALOR / (QTD - QTD)" << "" << "";
    // Positions count from 1: XPTO starts at the 9th character of "VALOR / XPTO".
    QTest::newRow("nome desconhecido") << "VALOR / XPTO"
                                       << ""
                                       << "A Fórmula da Medida RAZAO Cita XPTO, Que Não É Medida do Cubo (Posição 9)...";
    // An expression ending after an operator is rejected, with the position in the message.
    QTest::newRow("incompleta") << "VALOR / " << ""
                                << "A Fórmula da Medida RAZAO Está Incorreta na Posição 8...";
    // A call such as ABS( is not a function: ABS is read as a name, and no measure has that name.
    QTest::newRow("função") << "ABS(VALOR)" << ""
                            << "A Fórmula da Medida RAZAO Cita ABS, Que Não É Medida do Cubo (Posição 1)...";
    // A formula that cites its own measure is a cycle.
    QTest::newRow("ciclo") << "RAZAO + 1" << "" << "A Fórmula da Medida RAZAO Depende de Si Mesma...";
}

void TestCubeEngine::formulas()
{
    QFETCH_GLOBAL(QString, backend);
    // Built from a hand-made base, so one backend row is enough.
    if (backend != QLatin1String("sqlite"))
        QSKIP("sem banco de dados");
    QFETCH(QString, formula);
    QFETCH(QString, north);
    QFETCH(QString, error);
    CubeDef def;
    def.cubo = QStringLiteral("F");
    // The formula's TIPO_MEDIDA (a minimum) is ignored; it sits between
    // the two measures, as its row does.
    def.measures = {measureDef(QStringLiteral("VALOR"), 1), measureDef(QStringLiteral("RAZAO"), 2, formula),
                    measureDef(QStringLiteral("QTD"), 1)};
    // The base has two real measures, VALOR and QTD. RAZAO exists only in the definition and is
    // computed from the other two.
    const CubeBase base = handBase({QStringLiteral("REGIAO")}, {QStringLiteral("VALOR"), QStringLiteral("QTD")},
                                   {{QStringLiteral("N"), 3, 2}, {QStringLiteral("N"), 7, 2}, {QStringLiteral("S"), 5, 0}});
    // The constructor checks the formula. It throws for the rows with an error and succeeds for
    // the rest.
    try {
        CubeEngine e(def, base);
        // Fails the row if an error was expected but the engine was built.
        QVERIFY2(error.isEmpty(), "the formula was accepted");
        e.moveDimension(QStringLiteral("REGIAO"), CubeEngine::Area::Rows);
        // Measure 1 is RAZAO, in its definition position between VALOR and QTD.
        QCOMPARE(at(e, {QStringLiteral("N")}, 1), north);
        // All three measures are shown, in definition order.
        QCOMPARE(e.shownMeasures(), (QList<int>{0, 1, 2}));
    } catch (const UserError &e) {
        // A throw in a row expecting no error fails here, because the message differs from the
        // empty expected text.
        QCOMPARE(e.message(), error);
    }
}

void TestCubeEngine::views()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("sqlite"))
        QSKIP("sem banco de dados");
    CubeDef def;
    // One measure with percentage, rank and running total turned on.
    def.measures = {measureDef(QStringLiteral("V"), 1, {}, true)};
    const QString n = QStringLiteral("N");
    const QString s = QStringLiteral("S");
    // Region N totals 40, 40 and 30 for A1, A2 and A3. S totals 5 and 5. The grand total is 120.
    const CubeBase base = handBase({QStringLiteral("R"), QStringLiteral("L"), QStringLiteral("A")}, {QStringLiteral("V")},
                                   {{n, QStringLiteral("A1"), 2023, 10},
                                    {n, QStringLiteral("A1"), 2024, 30},
                                    {n, QStringLiteral("A2"), 2023, 30},
                                    {n, QStringLiteral("A2"), 2024, 10},
                                    {n, QStringLiteral("A3"), 2024, 30},
                                    {s, QStringLiteral("B1"), 2023, 5},
                                    {s, QStringLiteral("B2"), 2024, 5}});
    // The base is passed whole; the engine groups it as fields move.
    CubeEngine e(def, base);
    // Region and store on the rows, year on the columns.
    e.setFields({QStringLiteral("R"), QStringLiteral("L")}, {QStringLiteral("A")});
    e.expandAll();
    using V = CubeEngine::View;
    const QStringList y2023{QStringLiteral("2023")};
    const QStringList y2024{QStringLiteral("2024")};
    const auto row = [](const QString &a, const QString &b) { return QStringList{a, b}; };
    // The axis in order: children, then their parent's total.
    QStringList order;
    for (const CubeEngine::Line &l : e.lines(CubeEngine::Axis::Rows))
        order << e.captions(CubeEngine::Axis::Rows, l).join(u'/');
    QCOMPARE(order, (QStringList{"N/A1", "N/A2", "N/A3", "Total N/", "S/B1", "S/B2", "Total S/", "Total Geral/"}));
    // Three column lines (2023, 2024, total) times five figures each, matching the five views the
    // test reads.
    QCOMPARE(e.dataColumns().size(), 3 * 5);

    // Share of the row: A1 has 10 of its 40 in 2023, which is 25%.
    QCOMPARE(at(e, row(n, "A1"), 0, V::RowPercent, y2023), QStringLiteral("25"));
    QCOMPARE(at(e, row(n, "A1"), 0, V::RowPercent, y2024), QStringLiteral("75"));
    // Share of the column: 2023 holds 10 + 30 + 5 = 45, and A1's 10 is 22.22%. In 2024, 30 of 75
    // is 40%.
    QCOMPARE(at(e, row(n, "A1"), 0, V::ColumnPercent, y2023), QStringLiteral("22.22"));
    QCOMPARE(at(e, row(n, "A1"), 0, V::ColumnPercent, y2024), QStringLiteral("40"));
    // Ties share a rank; the next one counts them.
    QCOMPARE(at(e, row(n, "A1"), 0, V::Rank), QStringLiteral("1"));
    // A1 and A2 both total 40 and share rank 1.
    QCOMPARE(at(e, row(n, "A2"), 0, V::Rank), QStringLiteral("1"));
    // A3 comes after two tied stores, so its rank is 3, not 2.
    QCOMPARE(at(e, row(n, "A3"), 0, V::Rank), QStringLiteral("3"));
    // In 2024 A1 and A3 have 30 and tie at 1; A2's 10 is therefore third.
    QCOMPARE(at(e, row(n, "A2"), 0, V::Rank, y2024), QStringLiteral("3"));
    // Ranks restart per parent: B1 and B2 tie at 1 under S.
    QCOMPARE(at(e, row(s, "B2"), 0, V::Rank), QStringLiteral("1"));
    // Total lines have no rank.
    QCOMPARE(at(e, row(QStringLiteral("Total N"), {}), 0, V::Rank), QString());
    // Running totals restart under each parent.
    QCOMPARE(at(e, row(n, "A1"), 0, V::Running), QStringLiteral("40"));
    // Running totals: 40, then 40 + 40 = 80, then 80 + 30 = 110.
    QCOMPARE(at(e, row(n, "A2"), 0, V::Running), QStringLiteral("80"));
    QCOMPARE(at(e, row(n, "A3"), 0, V::Running), QStringLiteral("110"));
    // Under S the sum starts again: 5, then 10.
    QCOMPARE(at(e, row(s, "B1"), 0, V::Running), QStringLiteral("5"));
    QCOMPARE(at(e, row(s, "B2"), 0, V::Running), QStringLiteral("10"));
    // The grand total is N's 110 plus S's 10.
    QCOMPARE(at(e, {QStringLiteral("Total Geral"), QString()}, 0), QStringLiteral("120"));

    // Collapsing shows the regions' subtotals alone; moving the year to the
    // rows rolls up again from the same cells.
    e.collapseAll();
    // Collapsed, the rows are Total N, Total S and the grand total.
    QCOMPARE(e.lines(CubeEngine::Axis::Rows).size(), 3);
    // N in 2024: 30 + 10 + 30 = 70.
    QCOMPARE(at(e, row(n, {}), 0, V::Value, y2024), QStringLiteral("70"));
    // Index 0 puts the year first on the rows, ahead of region and store.
    e.moveDimension(QStringLiteral("A"), CubeEngine::Area::Rows, 0);
    QCOMPARE(e.fields(CubeEngine::Axis::Rows), (QStringList{"A", "R", "L"}));
    QCOMPARE(e.fields(CubeEngine::Axis::Columns), QStringList());
    // 2023 over every region: 10 + 30 + 5 = 45, read from the same cells as before.
    QCOMPARE(at(e, {QStringLiteral("2023"), QString(), QString()}, 0), QStringLiteral("45"));
}

void TestCubeEngine::movesKeepTheBaseCells()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("sqlite"))
        QSKIP("sem banco de dados");
    // A sum and a minimum; S has one store and 2024 one of N's sales, so
    // some totals have one cell under them and others several.
    CubeDef def;
    // A sum and a minimum, so merging cells must both add and take the lowest value.
    def.measures = {measureDef(QStringLiteral("V"), 1), measureDef(QStringLiteral("M"), 2)};
    const QString n = QStringLiteral("N");
    const QString s = QStringLiteral("S");
    // N has A1 in both years and A2 in 2023; S has B1 in 2024 alone.
    const CubeBase base = handBase({QStringLiteral("R"), QStringLiteral("L"), QStringLiteral("A")},
                                   {QStringLiteral("V"), QStringLiteral("M")},
                                   {{n, QStringLiteral("A1"), 2023, 10, 10},
                                    {n, QStringLiteral("A1"), 2024, 30, 30},
                                    {n, QStringLiteral("A2"), 2023, 5, 5},
                                    {s, QStringLiteral("B1"), 2024, 7, 7}});
    // One engine is reused across every move below; the cases check that no move changes its
    // cells.
    CubeEngine e(def, base);
    const QStringList y2023{QStringLiteral("2023")};
    const QStringList y2024{QStringLiteral("2024")};
    const QStringList total{QStringLiteral("Total Geral")};
    // A cell's row and column captions with the expected sum and minimum.
    struct Case
    {
        QStringList row;
        QStringList column;
        QString sum;
        QString min;
    };
    // Every dimension on an axis: each cell is a line and a column of its own.
    const QList<Case> spread = {
        {{n, QStringLiteral("A1")}, y2023, "10", "10"},
        {{n, QStringLiteral("A2")}, y2023, "5", "5"},
        {{n, QStringLiteral("A2")}, y2024, "", ""},
        {{QStringLiteral("Total N"), {}}, y2023, "15", "5"},
        {{QStringLiteral("Total N"), {}}, total, "45", "5"},
        {{s, QStringLiteral("B1")}, y2024, "7", "7"},
        {{QStringLiteral("Total S"), {}}, y2024, "7", "7"},
        {{QStringLiteral("Total S"), {}}, total, "7", "7"},
        {{QStringLiteral("Total Geral"), {}}, y2024, "37", "7"},
        {{QStringLiteral("Total Geral"), {}}, total, "52", "5"},
    };
    // The year alone: the cells of a year merged, the others idle.
    const QList<Case> years = {
        {y2023, total, "15", "5"},
        {y2024, total, "37", "7"},
        {total, total, "52", "5"},
    };
    // Checks both measures of each case. An empty expectation means the cell has no value.
    const auto check = [&](const QList<Case> &cases) {
        for (const Case &c : cases) {
            QCOMPARE(at(e, c.row, 0, CubeEngine::Value, c.column), c.sum);
            QCOMPARE(at(e, c.row, 1, CubeEngine::Value, c.column), c.min);
        }
    };
    // The spread layout: region and store on the rows, year on the columns.
    e.setFields({QStringLiteral("R"), QStringLiteral("L")}, {QStringLiteral("A")});
    e.expandAll();
    check(spread);
    // Year alone on the rows: 2023 is 10 + 5 = 15 with minimum 5; 2024 is 30 + 7 = 37 with minimum
    // 7.
    e.setFields({QStringLiteral("A")}, {});
    check(years);
    // Back where it started: the merges above left the cells as they were.
    e.setFields({QStringLiteral("R"), QStringLiteral("L")}, {});
    // Reaching the same spread through a move instead of setFields must give the same cells.
    e.moveDimension(QStringLiteral("A"), CubeEngine::Area::Columns);
    e.expandAll();
    check(spread);
    // The year goes back to the rows before setFields reduces them to the year alone.
    e.moveDimension(QStringLiteral("A"), CubeEngine::Area::Rows, 0);
    // The year totals again match those of the first merge.
    e.setFields({QStringLiteral("A")}, {});
    check(years);
}

void TestCubeEngine::layoutTables()
{
    PER_BACKEND(env, environments);
    Connection &d = *env->session.dicionario;
    SampleCubes::writeSalesCube(d);
    const QString c = QStringLiteral("VENDAS");
    // Value-initialized, so every width is zero until set.
    CubeEngine::Widths w{};
    w[0] = 120;
    // Two widths are set on VALOR, at index 0 and index 13.
    w[13] = 7;
    // Layout 5: rows LOJA then REGIAO, explicit widths for VALOR, and VALOR and QTD as the
    // measures.
    CubeLayout::save(d, c, 5, {QStringLiteral("LOJA"), QStringLiteral("REGIAO")}, {{QStringLiteral("VALOR"), w}},
                     {QStringLiteral("VALOR"), QStringLiteral("QTD")});
    // Layout 6 of the same cube is stored separately from layout 5.
    CubeLayout::save(d, c, 6, {QStringLiteral("REGIAO")}, {}, {});
    QCOMPARE(CubeLayout::readRows(d, c, 5), (QStringList{QStringLiteral("LOJA"), QStringLiteral("REGIAO")}));
    QCOMPARE(CubeLayout::readRows(d, c, 6), QStringList{QStringLiteral("REGIAO")});
    const QHash<QString, CubeEngine::Widths> widths = CubeLayout::readWidths(d, c, 5);
    // QTD has no widths given but is among the measures, so it is read back too.
    QCOMPARE(widths.size(), 2);
    QCOMPARE(widths[QStringLiteral("VALOR")][0], 120);
    QCOMPARE(widths[QStringLiteral("VALOR")][13], 7);
    // Widths not given read back as kDefaultWidth.
    QCOMPARE(widths[QStringLiteral("QTD")][4], CubeEngine::kDefaultWidth);
    // Saved again: replaced, not added to.
    CubeLayout::save(d, c, 5, {QStringLiteral("REGIAO")}, {}, {});
    // Saving layout 5 again replaces its rows.
    QCOMPARE(CubeLayout::readRows(d, c, 5), QStringList{QStringLiteral("REGIAO")});
    // It also removes the widths of the previous save, since none were given this time.
    QCOMPARE(CubeLayout::readWidths(d, c, 5).size(), 0);

    // PARAMS alone: a developer's change to the SQL made meanwhile stays.
    d.execute(QStringLiteral("UPDATE CUBOS SET SQL = 'SELECT 2' WHERE CUBO = :C"), {{QStringLiteral("C"), c}});
    // Writes only the PARAMS column from the blob built with no engine.
    CubeLayout::writeParams(d, c, CubeLayout::blob(nullptr));
    const RowSet row = d.select(QStringLiteral("SELECT SQL, PARAMS FROM CUBOS WHERE CUBO = :C"), {{QStringLiteral("C"), c}});
    // The SQL written after the layout was saved is still there.
    QCOMPARE(row.value(0, 0).toString(), QStringLiteral("SELECT 2"));
    const QJsonObject blob = QJsonDocument::fromJson(row.value(0, 1).toByteArray()).object();
    // The blob is JSON carrying its format version under "versao".
    QCOMPARE(blob.value(QStringLiteral("versao")).toInt(), CubeLayout::kBlobVersion);
}

// The cube tests need no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestCubeEngine)
#include "tst_cubeengine.moc"
