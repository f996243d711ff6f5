// The dashboard runner against the C APIs, on SQLite and (with --pg URL)
// PostgreSQL, medians of interleaved rounds: a dashboard of 6 panels x 6
// charts (bars, columns, line, area, pie, doughnut), each statement
// reading 50 rows, rebuilt and painted by the window (its refresh:
// dictionary read, the 36 logged statements, the charts' specs from their
// results, the page swapped in) against running the same 36 statements
// through sqlite3 or libpq and building the same 36 chart views directly
// from the fetched values, painted the same way. Qt Charts is not part of
// this build: the window draws its charts with its own views, so the
// direct side builds those same views.
//
//   bench_dashboard [--pg URL] [--pg-only] [--rows N]
#include "BenchSupport.h"

#include "common/db/Connection.h"
#include "runners/ChartSpec.h"
#include "runners/PanelPlan.h"
#include "runners/ui/ChartView.h"
#include "runners/ui/TFExecute_Painel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace BenchSupport;

namespace {

const QString kDashboard = QStringLiteral("BENCH");
constexpr int kPanels = 6;
constexpr int kSlots = 6;
const char *const kKinds[kSlots] = {"BARRAS", "COLUNAS", "LINHA", "AREA", "PIZZA", "ANEL"};

QString statementOf(int panel, int slot)
{
    const int group = panel * kSlots + slot;
    return QStringLiteral("SELECT '%1' AS TIPO, '220' AS TAMANHO, 'Vendas %2' AS TITULO, 'Por loja' AS SUB_TITULO, "
                          "'Loja' AS TITULO_X, 'Valor' AS TITULO_Y, 'R$ ' AS SUFIXO, NOME AS CONTEUDO_X, "
                          "VALOR AS CONTEUDO_Y, COR AS COR_GRAFICO FROM PAINEL_BENCH WHERE GRUPO = %2 ORDER BY I")
        .arg(QString::fromLatin1(kKinds[slot]))
        .arg(group);
}

// 36 groups of `rows` rows: a name, an amount and a colour each.
void writeData(Connection &data, int rows)
{
    const bool pg = data.dialect().backend() == Backend::Postgres;
    data.execute(QStringLiteral("CREATE TABLE PAINEL_BENCH (I INTEGER, GRUPO INTEGER, NOME VARCHAR(40), "
                                "VALOR NUMERIC(15,2), COR VARCHAR(7))"));
    const QString source = integerSeries(pg);
    data.execute(QStringLiteral("INSERT INTO PAINEL_BENCH SELECT I, I / :R, 'Loja ' || (I % :R), (I * 37 % 10000) / 10.0, "
                                "CASE I % 3 WHEN 0 THEN '1F77B4' WHEN 1 THEN '#FF7F0E' ELSE '2CA02C' END FROM %1")
                     .arg(source),
                 {{QStringLiteral("N"), rows * kPanels * kSlots}, {QStringLiteral("R"), rows}});
    data.execute(QStringLiteral("CREATE INDEX PAINEL_BENCH_GRUPO ON PAINEL_BENCH (GRUPO, I)"));
}

void writeDashboard(Connection &dictionary)
{
    dictionary.execute(QStringLiteral("INSERT INTO DASHBOARD (DASHBOARD, DESCRICAO) VALUES (:D, 'Painel de Vendas')"),
                       {{QStringLiteral("D"), kDashboard}});
    for (int p = 0; p < kPanels; ++p) {
        SqlParams values{{QStringLiteral("D"), kDashboard}, {QStringLiteral("O"), (p + 1) * 10}};
        QStringList columns, names;
        for (int s = 0; s < kSlots; ++s) {
            const QString column = QStringLiteral("SQL_%1").arg(s + 1, 2, 10, QLatin1Char('0'));
            columns << column;
            names << QLatin1Char(':') + column;
            values.set(column, statementOf(p, s));
        }
        dictionary.execute(QStringLiteral("INSERT INTO DASHBOARD_OBJETOS (DASHBOARD, ORDEM, %1) VALUES (:D, :O, %2)")
                               .arg(columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
                           values);
    }
}

// One statement's rows as the C API hands them: text per column.
using RawRows = std::vector<std::vector<QByteArray>>;

std::function<RawRows(const QByteArray &)> rawRunner(const QString &server)
{
    if (ServerAddress::parse(server).backend() == Backend::Sqlite) {
        sqlite3 *db = rawSqlite(server);
        return [db](const QByteArray &sql) {
            sqlite3_stmt *st = sqlitePrepare(db, sql.constData());
            RawRows rows;
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::vector<QByteArray> row;
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    row.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                     sqlite3_column_bytes(st, i));
                rows.push_back(std::move(row));
            }
            sqlite3_finalize(st);
            return rows;
        };
    }
    PGconn *c = rawPg(server);
    return [c](const QByteArray &sql) {
        PGresult *r = PQexec(c, sql.constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("libpq: %s", PQerrorMessage(c));
        RawRows rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            std::vector<QByteArray> row;
            for (int j = 0; j < PQnfields(r); ++j)
                row.emplace_back(PQgetvalue(r, i, j), PQgetlength(r, i, j));
            rows.push_back(std::move(row));
        }
        PQclear(r);
        return rows;
    };
}

// The chart straight from the fetched texts, the columns known by place.
ChartSpec directSpec(const RawRows &rows)
{
    ChartSpec s;
    if (rows.empty())
        return s;
    const std::vector<QByteArray> &first = rows.front();
    s.tipo = QString::fromUtf8(first[0]);
    s.kind = ChartSpec::kindOf(s.tipo);
    s.height = first[1].toInt();
    s.caption = QString::fromUtf8(first[2]);
    s.subCaption = QString::fromUtf8(first[3]);
    s.xName = QString::fromUtf8(first[4]);
    s.yName = QString::fromUtf8(first[5]);
    s.affix = QString::fromUtf8(first[6]);
    for (const std::vector<QByteArray> &row : rows)
        s.points.append({QString::fromUtf8(row[7]), row[8].toDouble(), ChartSpec::colourOf(QString::fromUtf8(row[9]))});
    return s;
}

void measure(const QString &label, const QString &root, const QString &server, int rows)
{
    QTextStream out(stdout);
    SessionState session;
    openWindowSession(session, root, server);
    session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    writeData(*session.dados, rows);
    writeDashboard(*session.dicionario);
    BenchShell shell(session);
    const QSize size(1600, 1000);

    OpenRequest request = OpenRequest::forObject(QStringLiteral("TFExecute_Painel"), QStringLiteral("PAINEL_"), kDashboard);
    request.grantRequired = false;
    std::unique_ptr<TFExecute_Painel> window(TFExecute_Painel::create(session, request, &shell));
    window->resize(size);
    window->grab();
    const int charts = int(window->page()->findChildren<ChartView *>().size());

    // The same statements and the same page, straight from the C API.
    std::vector<QByteArray> statements;
    for (int p = 0; p < kPanels; ++p) {
        for (int s = 0; s < kSlots; ++s)
            statements.push_back(statementOf(p, s).toUtf8());
    }
    const auto run = rawRunner(server);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int cellWidth = PanelPlan::cellWidth(screen ? screen->geometry().width() : 1024, kSlots);
    auto direct = std::make_unique<QWidget>();
    auto *directLayout = new QVBoxLayout(direct.get());
    directLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(direct.get());
    directLayout->addWidget(scroll);
    direct->resize(size);

    const std::vector<Contender> rebuild = {
        {QStringLiteral("window rebuild"), {},
         [&] {
             window->BuildPanelPage();
             window->grab();
         }},
        {QStringLiteral("C API + views"), {},
         [&] {
             auto page = std::make_unique<QWidget>();
             auto *lines = new QVBoxLayout(page.get());
             size_t next = 0;
             for (int p = 0; p < kPanels; ++p) {
                 auto *cells = new QHBoxLayout;
                 lines->addLayout(cells);
                 cells->setSpacing(2);
                 for (int s = 0; s < kSlots; ++s)
                     cells->addWidget(new ChartView(directSpec(run(statements[next++])), cellWidth, page.get()));
                 cells->addStretch(1);
             }
             lines->addStretch(1);
             page->adjustSize();
             delete scroll->takeWidget();
             scroll->setWidget(page.release());
             direct->grab();
         }},
    };
    out << label << " " << charts << " charts of " << rows << " rows: "
        << sideBySide(rebuild, interleaved(rebuild, 9),
                      Baseline::sameStatements(QStringLiteral("and the same chart views built from their values")))
        << Qt::endl;
    window.reset();
    session.executionLog.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return onEachBackend(app.arguments(), QStringLiteral("--rows"), 50, measure);
}
