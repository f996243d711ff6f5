// The save of an order of one header and 20 items through the form engine
// (insert, the items typed, the save with two table routines, the change
// log, the commit), beside the statements that save runs (reads, stamps,
// change-log rows and read-backs included) run raw through QtSql (the Qt
// peer) and through sqlite3 or libpq (the limit). Inputs are built before
// the clock; contenders take turns in each round; figures are medians.
// --statements lists what the engine ran in its first save. A second figure
// gives what posting three workflow steps adds to the same save.
//
//   bench_save [--rounds N] [--pg URL] [--pg-only] [--statements] [--engine-only]

#include "BenchSupport.h"

#include "OrderEntry.h"
#include "SampleBusinessTables.h"
#include "common/db/NamedDatabases.h"
#include "common/db/ServerAddress.h"
#include "engine/workflow/WorkflowPosting.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <memory>

namespace {

constexpr int kItems = 20;
bool gListStatements = false;
// --engine-only: the engine's save alone, for a profiler.
bool gEngineOnly = false;

// One statement of the raw side: its text with "?" placeholders and its
// values as text; kKey stands for the order's key, which the statement
// marked returnsKey gives.
const QByteArray kKey = QByteArrayLiteral("key");
struct RawStep
{
    QByteArray sql;
    std::vector<QByteArray> values;
    bool returnsKey = false;
    // BEGIN or COMMIT, run as the contender runs those.
    bool control = false;
    // A change-log row's insert: the engine sends these together to a
    // server, and the pipelined libpq contender does too.
    bool logRows = false;
};


const char *const kRoutineA = "UPDATE PEDIDOS SET TOTAL = (SELECT COALESCE(SUM(QUANTIDADE * PRECO), 0) FROM "
                              "PEDIDOS_ITENS WHERE PEDIDO = :PEDIDO) WHERE PEDIDO = :PEDIDO";
const char *const kRoutineB = "SELECT CASE WHEN COUNT(*) = 0 THEN 'Pedido sem Itens...' END FROM PEDIDOS_ITENS "
                              "WHERE PEDIDO = :PEDIDO";

void prepareInstallation(SessionState &session)
{
    Connection &dict = *session.dicionario;
    Connection &data = *session.dados;
    SampleBusinessTables::create(dict, data);
    // The items' order key is indexed, as any installation's is: without it
    // every read of an order scans the orders of all earlier rounds, and
    // the figures would grow with the number of rounds.
    data.execute(QStringLiteral("CREATE INDEX IX_PEDIDOS_ITENS_PEDIDO ON PEDIDOS_ITENS (PEDIDO)"));
    data.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    data.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
    data.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO) "
                                "VALUES (1, 'PEDIDOS', 'S', 'S')"));
    int ordem = 10;
    for (const auto &[name, text, retorno] : {std::tuple{"TOTALIZA", kRoutineA, "N"}, std::tuple{"CONFERE", kRoutineB, "S"}}) {
        dict.execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES (:N, :T)"),
                     {{QStringLiteral("N"), QString::fromLatin1(name)}, {QStringLiteral("T"), QString::fromLatin1(text)}});
        dict.execute(QStringLiteral("INSERT INTO TABELAS_ROTINAS (TABELA, ORDEM, ROTINA, RETORNO) VALUES ('PEDIDOS', :O, :N, :R)"),
                     {{QStringLiteral("O"), ordem},
                      {QStringLiteral("N"), QString::fromLatin1(name)},
                      {QStringLiteral("R"), QString::fromLatin1(retorno)}});
        ordem += 10;
    }
}

// What the workflow adds to a save: three integration steps posted, each
// with its link rows to the master and its three integrations' targets,
// against the same inserts run raw in a transaction of their own.
void workflowFigure(const QString &label, SessionState &session, OrderEntry &plain, const QVariantMap &header,
                    const std::vector<OrderEntry::Item> &lines, sqlite3 *lite, PGconn *pg, int rounds)
{
    Connection &dict = *session.dicionario;
    int ordem = 10;
    for (const int type : {1, 4, 6}) {
        dict.execute(QStringLiteral("INSERT INTO INTEGRACOES (TABELA, ORDEM, ORIGEM, INTEGRACAO, SQL) "
                                    "VALUES ('PEDIDOS', :O, 'I', :T, 'SELECT 1')"),
                     {{QStringLiteral("O"), ordem}, {QStringLiteral("T"), type}});
        dict.execute(QStringLiteral("INSERT INTO WORKFLOW (FORMULARIO, ORDEM, DESTINATARIO, SUPERIOR, EVENTO, ACAO, "
                                    "TIPO, TIPO_LIMITE) VALUES ('PEDIDOS', :O, '1', '1', 'Pedido', 'Aprovar', 'I', 'D')"),
                     {{QStringLiteral("O"), ordem}});
        ordem += 10;
    }
    OrderEntry posting(session);
    posting.save->services().postWorkflow = [&posting] { return WorkflowPosting(*posting.ops).post(); };

    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    const char *event = "INSERT INTO WORKFLOW (FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, DATA_HORA, "
                        "USUARIO_LOGADO, DESTINATARIO, SUPERIOR, EVENTO, ACAO, STATUS, LIMITE, ACIONAMENTO, ENTIDADE, "
                        "WORKFLOW_FORMULARIO, TIPO, WORKFLOW_ORDEM) VALUES (200002, 100005, 1, $1, 1, 1, 1, 'Pedido', "
                        "'Aprovar', 'P', $1, 'PEDIDOS', NULL, 'PEDIDOS', 'I', 10) RETURNING WORKFLOW";
    const char *link = "INSERT INTO WORKFLOW_TABELAS (WORKFLOW, TABELA) VALUES ($1, $2)";
    const std::vector<QByteArray> tables{"PEDIDOS", "CONTABIL_LANCAMENTOS", "TITULOS_RECEBER", "ESTOQUE_LANCAMENTOS"};
    std::function<void()> raw;
    if (lite) {
        sqlite3_stmt *e = BenchSupport::sqlitePrepare(lite, QByteArray(event).replace("$1", "?1").constData());
        sqlite3_stmt *l = BenchSupport::sqlitePrepare(lite, QByteArray(link).replace("$1", "?1").replace("$2", "?2").constData());
        raw = [lite, e, l, now, tables] {
            BenchSupport::sqliteExec(lite, "BEGIN IMMEDIATE");
            for (int step = 0; step < 3; ++step) {
                sqlite3_bind_text(e, 1, now.constData(), int(now.size()), SQLITE_STATIC);
                sqlite3_step(e);
                const qint64 key = sqlite3_column_int64(e, 0);
                sqlite3_reset(e);
                for (const QByteArray &t : tables) {
                    sqlite3_bind_int64(l, 1, key);
                    sqlite3_bind_text(l, 2, t.constData(), int(t.size()), SQLITE_STATIC);
                    sqlite3_step(l);
                    sqlite3_reset(l);
                }
            }
            BenchSupport::sqliteExec(lite, "COMMIT");
        };
    } else {
        BenchSupport::pgPrepare(pg, "evento", event, 1);
        BenchSupport::pgPrepare(pg, "vinculo", link, 2);
        raw = [pg, now, tables] {
            BenchSupport::pgExec(pg, "BEGIN");
            for (int step = 0; step < 3; ++step) {
                const char *eventValues[] = {now.constData()};
                PGresult *r = PQexecPrepared(pg, "evento", 1, eventValues, nullptr, nullptr, 0);
                const QByteArray key(PQgetvalue(r, 0, 0));
                PQclear(r);
                for (const QByteArray &t : tables) {
                    const char *linkValues[] = {key.constData(), t.constData()};
                    PQclear(PQexecPrepared(pg, "vinculo", 2, linkValues, nullptr, nullptr, 0));
                }
            }
            BenchSupport::pgExec(pg, "COMMIT");
        };
    }
    const std::vector<BenchSupport::Contender> contenders = {
        {QStringLiteral("save with workflow"), {}, [&] { posting.saveOrder(header, lines); }},
        {QStringLiteral("save"), {}, [&] { plain.saveOrder(header, lines); }},
        {QStringLiteral("C API workflow inserts"), {}, raw},
    };
    for (const auto &c : contenders)
        c.work();
    const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
    QTextStream(stdout) << label << ": three workflow steps with three integrations each\n  "
                        << BenchSupport::sideBySide(contenders, ms) << "\n  added by the workflow / C API inserts: "
                        << (ms[0] - ms[1]) / ms[2] << "x" << Qt::endl;
}

void run(const QString &label, const QString &root, const QString &server, int rounds)
{
    SessionState session;
    session.installRoot = root;
    session.settings = InstallationSettings::load(root);
    session.dados = BenchSupport::openData(server);
    session.dicionario = BenchSupport::openDictionary(server);
    prepareInstallation(session);
    OrderEntry::logInAsAdmin(session);
    // With --statements, the statements of the first save are listed: the
    // raw contenders below run the same ones.
    auto listing = std::make_shared<bool>(gListStatements);
    session.dados->setStatementObserver([listing](const QString &sql, const SqlParams &) {
        if (*listing)
            QTextStream(stdout) << "  | " << QString(sql).simplified().left(160) << Qt::endl;
    });
    OrderEntry entry(session);

    // Inputs, before any clock.
    std::vector<Decimal> prices, quantities;
    std::vector<QByteArray> priceTexts, quantityTexts;
    std::vector<OrderEntry::Item> lines;
    for (int i = 0; i < kItems; ++i) {
        prices.push_back(Decimal::fromMantissa(150 + i * 7, 2));
        quantities.push_back(Decimal::fromMantissa(i + 1, 0));
        priceTexts.push_back(prices.back().toString().toLatin1());
        quantityTexts.push_back(quantities.back().toString().toLatin1());
        lines.push_back({QStringLiteral("P1"), QVariant::fromValue(quantities.back()), QVariant::fromValue(prices.back())});
    }
    const QVariantMap header{{QStringLiteral("CLIENTE"), 1}};

    const bool postgres = label == QLatin1String("PostgreSQL");
    QSqlDatabase raw = BenchSupport::rawDatabase(server);
    sqlite3 *lite = postgres ? nullptr : BenchSupport::rawSqlite(server);
    PGconn *pg = postgres ? BenchSupport::rawPg(server) : nullptr;

    std::vector<BenchSupport::Contender> contenders;
    contenders.push_back({QStringLiteral("engine save"), {}, [&] { entry.saveOrder(header, lines); }});

    // The raw side runs the statements the engine's save runs, in its order
    // and with the same values (the lookups' descriptions, which the engine
    // keeps from the first save, aside): the server's clock, the header with
    // its stamps, the header and its items read again once the
    // header has its key, the items with their origin columns, the header's
    // own origin, the header read again, the two routines, the change log's
    // rows as the engine writes them (32, 8 and 1 rows a statement), the
    // commit, and the header and items read again. Each distinct text is
    // prepared once, before the clock, as the engine keeps its own.
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    const QString logTable = session.dados->schemaOf(NamedDatabases::kLogData) + QStringLiteral(".LOG_DADOS");
    const QByteArray headerColumns = "PEDIDO, CLIENTE, DATA, TOTAL, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM";
    const QByteArray itemColumns =
        "ITEM, PEDIDO, PRODUTO, QUANTIDADE, PRECO, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM";
    std::vector<RawStep> steps;
    const auto control = [&](const char *sql) { steps.push_back({sql, {}, false, true}); };
    control(postgres ? "BEGIN" : "BEGIN IMMEDIATE");
    const auto readBack = [&] {
        steps.push_back({"SELECT " + headerColumns + " FROM PEDIDOS WHERE PEDIDO = ?", {kKey}});
        steps.push_back({"SELECT " + itemColumns + " FROM PEDIDOS_ITENS WHERE PEDIDO = ? ORDER BY ITEM", {kKey}});
    };
    // The new header's date, from the server's clock.
    steps.push_back({"SELECT " + session.dados->dialect().currentTimestamp().toLatin1(), {}});
    steps.push_back({"INSERT INTO PEDIDOS (CLIENTE, DATA, TOTAL, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM) "
                     "VALUES (?, ?, ?, ?, ?) RETURNING PEDIDO",
                     {"1", now, "0", "200002", "100005"}, true});
    readBack();
    for (int i = 0; i < kItems; ++i)
        steps.push_back({"INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO, FORMULARIO_ORIGEM, "
                         "TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING ITEM",
                         {kKey, "P1", quantityTexts[i], priceTexts[i], "200002", "100005", kKey}});
    steps.push_back({"UPDATE PEDIDOS SET REG_MASTER_ORIGEM = ? WHERE PEDIDO = ?", {kKey, kKey}});
    steps.push_back({"SELECT " + headerColumns + " FROM PEDIDOS WHERE PEDIDO = ?", {kKey}});
    steps.push_back({QByteArray(kRoutineA).replace(":PEDIDO", "?"), {kKey, kKey}});
    steps.push_back({QByteArray(kRoutineB).replace(":PEDIDO", "?"), {kKey}});
    // On SQLite the window commits its records and then writes their change
    // log in a transaction of its own; on PostgreSQL the log commits with them.
    if (!postgres) {
        control("COMMIT");
        control("BEGIN");
    }
    {
        // The rows the engine logs: the header's five typed and stamped
        // fields and its own origin, and seven fields of each item.
        std::vector<std::vector<QByteArray>> rows;
        const auto logRow = [&](const char *table, const char *field, const QByteArray &value) {
            rows.push_back({now, "ADMIN", "TALVENOR", "PEDIDOS", table, field, kKey, "", value});
        };
        for (const char *f : {"CLIENTE", "DATA", "TOTAL", "FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM"})
            logRow("PEDIDOS", f, "1");
        for (int i = 0; i < kItems; ++i)
            for (const char *f : {"PEDIDO", "PRODUTO", "QUANTIDADE", "PRECO", "FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM",
                                  "REG_MASTER_ORIGEM"})
                logRow("PEDIDOS_ITENS", f, priceTexts[i]);
        logRow("PEDIDOS", "REG_MASTER_ORIGEM", kKey);
        std::size_t done = 0;
        for (const std::size_t size : {std::size_t(32), std::size_t(8), std::size_t(1)}) {
            for (; rows.size() - done >= size; done += size) {
                QByteArray sql = "INSERT INTO " + logTable.toLatin1() +
                                 " (DATA, USUARIO, BANCO_DE_DADOS, FORMULARIO, TABELA, CAMPO, CHAVE, ANTERIOR, ATUAL) VALUES ";
                std::vector<QByteArray> values;
                for (std::size_t r = done; r < done + size; ++r) {
                    sql += r == done ? "(?, ?, ?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?, ?, ?)";
                    values.insert(values.end(), rows[r].begin(), rows[r].end());
                }
                steps.push_back({sql, values, false, false, true});
            }
        }
    }
    control("COMMIT");
    readBack();

    // The raw SQLite sessions write the log file the engine attaches.
    const QByteArray attachLog =
        postgres ? QByteArray()
                 : QStringLiteral("ATTACH DATABASE '%1' AS %2")
                       .arg(ServerAddress::parse(server).databaseFile(NamedDatabases::kLogData), NamedDatabases::kLogData)
                       .toUtf8();
    if (!postgres)
        QSqlQuery(raw).exec(QString::fromUtf8(attachLog));
    std::map<QByteArray, QSqlQuery> qtPrepared;
    for (const RawStep &st : steps) {
        if (st.control || qtPrepared.count(st.sql))
            continue;
        QSqlQuery q(raw);
        if (!q.prepare(QString::fromLatin1(st.sql)))
            qFatal("QtSql prepare: %s", qPrintable(q.lastError().text()));
        qtPrepared.emplace(st.sql, q);
    }
    contenders.push_back({QStringLiteral("QtSql raw"), {}, [&] {
                              QByteArray key;
                              for (const RawStep &st : steps) {
                                  if (st.control) {
                                      if (!(st.sql == "COMMIT" ? raw.commit() : raw.transaction()))
                                          qFatal("QtSql %s: %s", st.sql.constData(), qPrintable(raw.lastError().text()));
                                      continue;
                                  }
                                  QSqlQuery &q = qtPrepared.at(st.sql);
                                  for (std::size_t v = 0; v < st.values.size(); ++v)
                                      q.bindValue(int(v), QString::fromLatin1(st.values[v] == kKey ? key : st.values[v]));
                                  if (!q.exec())
                                      qFatal("QtSql: %s", qPrintable(q.lastError().text()));
                                  while (q.next())
                                      if (st.returnsKey)
                                          key = q.value(0).toString().toLatin1();
                              }
                          }});
    if (lite) {
        BenchSupport::sqliteExec(lite, attachLog.constData());
        std::map<QByteArray, sqlite3_stmt *> prepared;
        for (const RawStep &st : steps)
            if (!st.control && !prepared.count(st.sql))
                prepared.emplace(st.sql, BenchSupport::sqlitePrepare(lite, st.sql.constData()));
        contenders.push_back({QStringLiteral("sqlite3"), {}, [&, prepared] {
                                  QByteArray key;
                                  for (const RawStep &st : steps) {
                                      if (st.control) {
                                          BenchSupport::sqliteExec(lite, st.sql.constData());
                                          continue;
                                      }
                                      sqlite3_stmt *s = prepared.at(st.sql);
                                      for (std::size_t v = 0; v < st.values.size(); ++v) {
                                          const QByteArray &value = st.values[v] == kKey ? key : st.values[v];
                                          sqlite3_bind_text(s, int(v) + 1, value.constData(), int(value.size()), SQLITE_STATIC);
                                      }
                                      int rc;
                                      while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                                          if (st.returnsKey)
                                              key = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
                                      if (rc != SQLITE_DONE)
                                          qFatal("sqlite3: %s", sqlite3_errmsg(lite));
                                      sqlite3_reset(s);
                                  }
                              }});
    }
    if (pg) {
        std::map<QByteArray, QByteArray> names;
        for (const RawStep &st : steps) {
            if (st.control || names.count(st.sql))
                continue;
            QByteArray numbered;
            int n = 0;
            for (const char c : st.sql)
                numbered += c == '?' ? "$" + QByteArray::number(++n) : QByteArray(1, c);
            const QByteArray name = "s" + QByteArray::number(int(names.size()));
            BenchSupport::pgPrepare(pg, name.constData(), numbered.constData(), n);
            names.emplace(st.sql, name);
        }
        contenders.push_back({QStringLiteral("libpq"), {}, [&, names] {
                                  QByteArray key;
                                  std::vector<const char *> values;
                                  for (const RawStep &st : steps) {
                                      if (st.control) {
                                          BenchSupport::pgExec(pg, st.sql.constData());
                                          continue;
                                      }
                                      values.clear();
                                      for (const QByteArray &v : st.values)
                                          values.push_back(v == kKey ? key.constData() : v.constData());
                                      PGresult *r = PQexecPrepared(pg, names.at(st.sql).constData(), int(values.size()),
                                                                   values.data(), nullptr, nullptr, 0);
                                      if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
                                          qFatal("libpq: %s", PQerrorMessage(pg));
                                      if (st.returnsKey)
                                          key = QByteArray(PQgetvalue(r, 0, 0));
                                      PQclear(r);
                                  }
                              }});
    }

    if (pg) {
        // The same, with the change-log rows' inserts sent together in
        // libpq's pipeline mode as the engine sends them: the limit for what
        // the engine does, beside the plain one above.
        std::map<QByteArray, QByteArray> names;
        for (const RawStep &st : steps) {
            if (!st.control && !names.count(st.sql))
                names.emplace(st.sql, "s" + QByteArray::number(int(names.size())));
        }
        contenders.push_back({QStringLiteral("libpq pipelined log"), {}, [&, names] {
                                  QByteArray key;
                                  std::vector<const char *> values;
                                  const auto check = [&](PGresult *r) {
                                      if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
                                          qFatal("libpq: %s", PQerrorMessage(pg));
                                  };
                                  for (std::size_t i = 0; i < steps.size(); ++i) {
                                      const RawStep &st = steps[i];
                                      if (st.control) {
                                          BenchSupport::pgExec(pg, st.sql.constData());
                                          continue;
                                      }
                                      if (!st.logRows) {
                                          values.clear();
                                          for (const QByteArray &v : st.values)
                                              values.push_back(v == kKey ? key.constData() : v.constData());
                                          PGresult *r = PQexecPrepared(pg, names.at(st.sql).constData(), int(values.size()),
                                                                       values.data(), nullptr, nullptr, 0);
                                          check(r);
                                          if (st.returnsKey)
                                              key = QByteArray(PQgetvalue(r, 0, 0));
                                          PQclear(r);
                                          continue;
                                      }
                                      PQenterPipelineMode(pg);
                                      std::size_t sent = 0;
                                      std::vector<std::vector<const char *>> batch;
                                      for (; i < steps.size() && steps[i].logRows; ++i, ++sent) {
                                          batch.emplace_back();
                                          for (const QByteArray &v : steps[i].values)
                                              batch.back().push_back(v == kKey ? key.constData() : v.constData());
                                          PQsendQueryPrepared(pg, names.at(steps[i].sql).constData(),
                                                              int(batch.back().size()), batch.back().data(), nullptr,
                                                              nullptr, 0);
                                      }
                                      --i;
                                      PQpipelineSync(pg);
                                      for (std::size_t k = 0; k < sent; ++k) {
                                          PGresult *r = PQgetResult(pg);
                                          check(r);
                                          PQclear(r);
                                          PQgetResult(pg); // the null that ends each statement's results
                                      }
                                      PGresult *sync = PQgetResult(pg);
                                      if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC)
                                          qFatal("libpq: pipeline not synced");
                                      PQclear(sync);
                                      PQexitPipelineMode(pg);
                                  }
                              }});
    }

    // The plain C API stays last: the figures are given against it.
    if (pg)
        std::swap(contenders[2], contenders[3]);
    if (gEngineOnly)
        contenders.resize(1);
    // One of each before the clock: statements prepared, caches warm.
    for (const auto &c : contenders) {
        c.work();
        *listing = false;
    }
    const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
    QTextStream out(stdout);
    out << label << ": save of 1 order + " << kItems << " items with two routines (medians of " << rounds
        << " interleaved rounds)\n  " << BenchSupport::sideBySide(contenders, ms) << Qt::endl;
    if (!gEngineOnly) {
        out << "  engine / QtSql raw: " << ms[0] / ms[1] << "x; engine / C API: " << ms[0] / ms.back() << "x";
        if (pg)
            out << "; engine / libpq with the log pipelined: " << ms[0] / ms[2] << "x";
        out << Qt::endl;
    }

    if (!gEngineOnly)
        workflowFigure(label, session, entry, header, lines, lite, pg, rounds);

    if (lite)
        sqlite3_close_v2(lite);
    if (pg)
        PQfinish(pg);
    qtPrepared.clear();
    raw.close();
    session.executionLog.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gListStatements = app.arguments().contains(QStringLiteral("--statements"));
    gEngineOnly = app.arguments().contains(QStringLiteral("--engine-only"));
    return BenchSupport::onEachBackend(app.arguments(), QStringLiteral("--rounds"), 31, run);
}
