// The cube runner against the C APIs, on SQLite and (with --pg URL)
// PostgreSQL, medians of interleaved rounds, over 1,000,000 source rows
// (10 regions x 500 stores x 20 months: 100,000 base cells) with three
// dimensions (region, store, the date by month) and four measures (sum,
// average, count and a formula):
// - from the run button to the first painted pivot (the user's rows:
//   region then store, collapsed) against the same aggregation written in
//   SQL and fully fetched through libpq (GROUPING SETS of the shown
//   subtotals) or sqlite3 (the shown grain's GROUP BY and a UNION ALL of
//   its roll-up); the cube's own finest-grain statement fetched raw is
//   given beside them, with the base cells read alone, and on SQLite the
//   same statement with the month cut from the text instead of date();
// - the raw-row fallback (no aggregating wrapper) against fetching the raw
//   rows through the C API;
// - moving the month to the columns, then expanding everything, each with
//   its repaint, with the statements sent meanwhile counted.
//
//   bench_cube [--pg URL] [--pg-only] [--rows N] [--only grain|run|raw|move]
//
// --only keeps one figure (the pivot the others start from is still run).
#include "BenchSupport.h"

#include "common/db/Connection.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "runners/CubeModel.h"
#include "runners/CubeQuery.h"
#include "runners/ui/TFExecute_Cube.h"

#include <QApplication>
#include <QTableView>

using namespace BenchSupport;

namespace {

const QString kCube = QStringLiteral("BENCH");
QString gOnly;

bool wanted(const char *figure)
{
    return gOnly.isEmpty() || gOnly == QLatin1String(figure);
}

void writeCube(Connection &dictionary)
{
    const auto insert = [&](const QString &table, const SqlParams &values) {
        QStringList columns, names;
        for (const auto &item : values.items()) {
            columns << item.first;
            names << QLatin1Char(':') + item.first;
        }
        dictionary.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
                           values);
    };
    insert(QStringLiteral("CUBOS"), {{QStringLiteral("CUBO"), kCube},
                                     {QStringLiteral("DESCRICAO"), QStringLiteral("Vendas")},
                                     {QStringLiteral("SQL"), QStringLiteral("SELECT REGIAO, LOJA, DATA, VALOR, VALOR AS MEDIA, VALOR AS VENDAS, QTD FROM CUBO_BENCH")}});
    const struct
    {
        const char *campo;
        const char *titulo;
        int tipo;
    } dimensions[] = {{"REGIAO", "Região", 1}, {"LOJA", "Loja", 1}, {"DATA", "Mês", 4}};
    for (int i = 0; i < 3; ++i)
        insert(QStringLiteral("DIMENSOES"),
               {{QStringLiteral("CUBO"), kCube}, {QStringLiteral("DIMENSAO"), i + 1},
                {QStringLiteral("CAMPO"), QString::fromLatin1(dimensions[i].campo)},
                {QStringLiteral("TITULO"), QString::fromUtf8(dimensions[i].titulo)},
                {QStringLiteral("TIPO_DIMENSAO"), dimensions[i].tipo}});
    const struct
    {
        const char *campo;
        const char *titulo;
        int tipo;
        const char *formula;
    } measures[] = {// The average and the count read VALOR under names of their own.
                    {"VALOR", "Valor", 1, ""},
                    {"MEDIA", "Média", 4, ""},
                    {"VENDAS", "Vendas", 5, ""},
                    {"UNITARIO", "Unitário", 1, "VALOR / [QTD]"}};
    for (int i = 0; i < 4; ++i)
        insert(QStringLiteral("MEDIDAS"),
               {{QStringLiteral("CUBO"), kCube}, {QStringLiteral("MEDIDA"), i + 1},
                {QStringLiteral("CAMPO"), QString::fromLatin1(measures[i].campo)},
                {QStringLiteral("TIPO_MEDIDA"), measures[i].tipo},
                {QStringLiteral("TITULO"), QString::fromUtf8(measures[i].titulo)},
                {QStringLiteral("FORMATACAO"), QStringLiteral("#,##0.00")},
                {QStringLiteral("FORMULA"), QString::fromLatin1(measures[i].formula)},
                {QStringLiteral("PERCENTUAL"), QStringLiteral("N")},
                {QStringLiteral("PERCENTUAL_GRUPO"), QStringLiteral("N")},
                {QStringLiteral("RANK"), QStringLiteral("N")},
                {QStringLiteral("ACUMULADO"), QStringLiteral("N")}});
    insert(QStringLiteral("MEDIDAS"),
           {{QStringLiteral("CUBO"), kCube}, {QStringLiteral("MEDIDA"), 5}, {QStringLiteral("CAMPO"), QStringLiteral("QTD")},
            {QStringLiteral("TIPO_MEDIDA"), 1}, {QStringLiteral("TITULO"), QStringLiteral("Quantidade")},
            {QStringLiteral("FORMATACAO"), QStringLiteral("0")}, {QStringLiteral("FORMULA"), QString()},
            {QStringLiteral("PERCENTUAL"), QStringLiteral("N")}, {QStringLiteral("PERCENTUAL_GRUPO"), QStringLiteral("N")},
            {QStringLiteral("RANK"), QStringLiteral("N")}, {QStringLiteral("ACUMULADO"), QStringLiteral("N")}});
}

// The source: row I in region I % 10, store (I / 10) % 500, month
// (I / 5000) % 20 of 2024-2025, so every base cell holds ten rows.
void writeSales(Connection &data, int rows)
{
    const bool pg = data.dialect().backend() == Backend::Postgres;
    data.execute(QStringLiteral("CREATE TABLE CUBO_BENCH (REGIAO VARCHAR(10), LOJA VARCHAR(10), DATA %1, "
                                "VALOR NUMERIC(15,2), QTD INTEGER)")
                     .arg(pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME")));
    const QString date = pg ? QStringLiteral("TIMESTAMP '2024-01-01 10:00' + ((I / 5000) % 20) * INTERVAL '1 month' "
                                             "+ (I % 28) * INTERVAL '1 day'")
                            : QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', '2024-01-01 10:00', '+' || ((I / 5000) % 20) "
                                             "|| ' months', '+' || (I % 28) || ' days')");
    const QString source = integerSeries(pg);
    data.execute(QStringLiteral("INSERT INTO CUBO_BENCH SELECT 'R' || (I % 10), 'L' || ((I / 10) % 500), %1, "
                                "(I % 1000) / 10.0, 1 + I % 7 FROM %2")
                     .arg(date, source),
                 {{QStringLiteral("N"), rows}});
}

const char *const kShownPg =
    "SELECT REGIAO, SUM(VALOR), AVG(VALOR), COUNT(VALOR), SUM(VALOR) / SUM(QTD), SUM(QTD) FROM CUBO_BENCH "
    "GROUP BY GROUPING SETS ((REGIAO), ()) ORDER BY REGIAO";
const char *const kShownSqlite =
    "SELECT REGIAO, SUM(VALOR), AVG(VALOR), COUNT(VALOR), SUM(VALOR) / SUM(QTD), SUM(QTD) FROM CUBO_BENCH "
    "GROUP BY REGIAO UNION ALL SELECT NULL, SUM(VALOR), AVG(VALOR), COUNT(VALOR), SUM(VALOR) / SUM(QTD), SUM(QTD) "
    "FROM CUBO_BENCH";
const char *const kRaw = "SELECT REGIAO, LOJA, DATA, VALOR, VALOR AS MEDIA, VALOR AS VENDAS, QTD FROM CUBO_BENCH";

void measure(const QString &label, const QString &root, const QString &server, int rows)
{
    QTextStream out(stdout);
    SessionState session;
    openWindowSession(session, root, server);
    session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    writeSales(*session.dados, rows);
    writeCube(*session.dicionario);
    // The user's rows: region, then store.
    for (const auto &[seq, campo] : {std::pair{1, "REGIAO"}, std::pair{2, "LOJA"}})
        session.dicionario->execute(QStringLiteral("INSERT INTO FORMATACOES_CUBOS_LINHAS (CUBO, USUARIO, SEQUENCIA, CAMPO) "
                                                   "VALUES (:C, 1, :S, :F)"),
                                    {{QStringLiteral("C"), kCube}, {QStringLiteral("S"), seq},
                                     {QStringLiteral("F"), QString::fromLatin1(campo)}});
    qint64 sent = 0;
    session.dados->setStatementObserver([&sent](const QString &, const SqlParams &) { ++sent; });
    BenchShell shell(session);
    const auto openCube = [&] {
        OpenRequest request = OpenRequest::forObject(QStringLiteral("TFExecute_Cube"), QStringLiteral("CUBO_"), kCube);
        request.grantRequired = false;
        std::unique_ptr<TFExecute_Cube> w(TFExecute_Cube::create(session, request, &shell));
        w->showMessage = [](const QString &m) { qWarning("cube: %s", qPrintable(m)); };
        w->resize(1100, 760);
        return w;
    };
    const bool pg = ServerAddress::parse(server).backend() == Backend::Postgres;
    const int rounds = 5;

    // The finest grain the cube asks of the database, as it sends it.
    if (wanted("grain")) {
        auto probe = openCube();
        QString last;
        session.dados->setStatementObserver([&](const QString &sql, const SqlParams &) { last = sql; });
        probe->SpeedButton7Click();
        session.dados->setStatementObserver([&sent](const QString &, const SqlParams &) { ++sent; });
        out << label << " cube: " << probe->model().rowCount() << " lines shown" << Qt::endl;
        // sqlite3 alone has no exact sum: its own SUM stands in.
        last.replace(QStringLiteral("DECIMAL_SUM("), QStringLiteral("SUM("));
        // Where the run's time goes: the base cells read (statement and
        // accumulators) beside the statement alone through the C API.
        const CubeDef def = *AnalysisDictionary(*session.dicionario).cube(kCube);
        RunnerSession &probeSession = probe->session();
        std::vector<Contender> grain = {
            {QStringLiteral("base cells read"), {},
             [&] {
                 CubeQuery::Result r = CubeQuery::fetch(probeSession, def, def.sql, SqlParams());
                 Q_UNUSED(r);
             }},
            {QStringLiteral("C API finest grain"), {}, fetchAllRaw(server, last.toUtf8())}};
        if (!pg) {
            // The month's grouping on SQLite: date() parses every row's
            // text; a cut of the ISO text gives the same grain unparsed.
            QString cut = last;
            cut.replace(QStringLiteral("date(DATA, 'start of month')"), QStringLiteral("substr(DATA, 1, 7)"));
            grain.insert(grain.begin() + 1, {QStringLiteral("C API grain, month by substr"), {}, fetchAllRaw(server, cut.toUtf8())});
        }
        out << label << " the cube's own statement: " << sideBySide(grain, interleaved(grain, rounds),
                                                                        Baseline::sameStatements(QStringLiteral("the cube's finest-grain statement"))) << Qt::endl;
        out << label << " statement sent: " << last.left(400) << Qt::endl;
    }

    std::unique_ptr<TFExecute_Cube> window;
    if (wanted("run")) {
        const std::vector<Contender> run = {
            {QStringLiteral("run to painted pivot"), [&] { window = openCube(); window->grab(); },
             [&] {
                 window->SpeedButton7Click();
                 window->grab();
             }},
            {QStringLiteral("C API shown aggregation"), {}, fetchAllRaw(server, pg ? kShownPg : kShownSqlite)},
        };
        out << label << " " << rows << " rows: " << sideBySide(run, interleaved(run, rounds),
                                                              Baseline::otherStatements(QStringLiteral("the shown aggregation written in SQL, where the cube reads its finest grain"))) << Qt::endl;
    }

    // The raw-row fallback: what the window reads when it cannot wrap the SQL.
    if (wanted("raw")) {
        if (!window) {
            window = openCube();
            window->SpeedButton7Click();
        }
        RunnerSession &runner = window->session();
        const CubeDef cube = *AnalysisDictionary(*session.dicionario).cube(kCube);
        const std::vector<Contender> raw = {
            {QStringLiteral("raw rows"), {},
             [&] {
                 CubeQuery::Result r = CubeQuery::fetch(runner, cube, QString::fromLatin1(kRaw), SqlParams(),
                                                        CubeQuery::Mode::Raw);
                 Q_UNUSED(r);
             }},
            {QStringLiteral("C API raw rows"), {}, fetchAllRaw(server, kRaw)},
        };
        out << label << " raw-row fallback: " << sideBySide(raw, interleaved(raw, 3), Baseline::sameStatements()) << Qt::endl;
    }

    // Moving and expanding on the pivot already built: no statement.
    if (wanted("move")) {
        std::vector<double> moveMs, expandMs;
        qint64 sentMeanwhile = 0;
        for (int r = 0; r < rounds; ++r) {
            window = openCube();
            window->SpeedButton7Click();
            window->grab();
            const qint64 before = sent;
            moveMs.push_back(timeMs([&] {
                window->moveDimension(QStringLiteral("DATA"), CubeEngine::Area::Columns);
                window->grab();
            }));
            expandMs.push_back(timeMs([&] {
                window->expandAll();
                window->grab();
            }));
            sentMeanwhile += sent - before;
        }
        out << label << " month to the columns " << QString::number(median(moveMs), 'f', 1) << " ms, expand all "
            << QString::number(median(expandMs), 'f', 1) << " ms (" << window->model().rowCount() << " lines x "
            << window->model().columnCount() << " columns), statements sent meanwhile: " << sentMeanwhile << Qt::endl;
    }
    window.reset();
    session.dados->setStatementObserver({});
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    gOnly = textOption(app.arguments(), QStringLiteral("--only"));
    return onEachBackend(app.arguments(), QStringLiteral("--rows"), 1000000, measure);
}
