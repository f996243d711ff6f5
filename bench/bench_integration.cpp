// What reaches outside peers after a save, and the window that shows what a
// record posted, each beside the same work done raw, in one run:
// - draining 1,000 pending store-stock rows of 20 movements to two stores
//   (installations of the same backend) through the outbox's delivery and
//   the store sender (its statements logged in the statement log, as a
//   session logs them), beside the same per-row store transactions (the
//   origin's movements deleted, 20 inserted, committed) through sqlite3 or
//   libpq on sessions opened before the clock, statement by statement;
// - the integration viewer: a record with 200 posted receivables in a
//   target of 1,000,000 rows, from the list's row change to both grids
//   painted, beside the two keyed reads it makes (the target's titles, the
//   record's rows) run raw;
// - draining 1,000 pending fiscal-robot commands to the robot's stand-in
//   (tests/engine/robot/robot_stand_in.py, run from the source tree named by
//   TALVENOR_SOURCE_DIR or the current folder), beside the same POSTs made
//   through Qt's QNetworkAccessManager (the Qt peer) and with libcurl's
//   easy interface on one handle.
// Inputs are built before the clock; contenders take turns in each round;
// figures are medians.
//
//   bench_integration [--rounds N] [--pg URL] [--pg-only] [--statements]
//                     [--only stores|viewer|robot]

#include "BenchSupport.h"
#include "RawReplay.h"

#include "common/dictionary/IntegrationTables.h"
#include "common/mail/LibCurl.h"
#include "common/outbox/Outbox.h"
#include "common/outbox/OutboxDelivery.h"
#include "common/outbox/OutboxDrainer.h"
#include "engine/integration/DefaultProcedures.h"
#include "engine/integration/IntegrationEngine.h"
#include "engine/integration/StoreStockSender.h"
#include "engine/records/FinalSave.h"
#include "engine/records/NfeRobotCall.h"
#include "engine/ui/IntegrationRowsModel.h"
#include "engine/ui/TFIntegracoes.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTransposeProxyModel>

namespace {

// kRows is the count of outbox rows each drain must deliver and of records in the store figure;
// kMovements is the movements per record, so the store figure writes 1,000 × 20 = 20,000 movement
// rows per round.
constexpr int kRows = 1000;
constexpr int kMovements = 20;
// The origin form and table ids are stamped on every movement, on every outbox row's key and on
// every viewer target row, and are also set on the viewer, so its keyed read matches the
// receivables written below.
const qint64 kForm = 200002;
const qint64 kTable = 100005;
// Set once in main from the command line and read by the figures; gPgServer is also the server
// that fresh store databases are created on.
bool gListStatements = false;
QString gOnly;
QString gPgServer;

// Marks every row of `kind` pending again, as it was written.
void resetPending(Connection &data, const QString &kind)
{
    // Clearing the attempt count, next-attempt time, last error and reservation makes every row of
    // the kind due at once, so the next drain finds all 1,000 again. Rows of other kinds are left
    // as they are.
    data.execute(QStringLiteral("UPDATE FILA_ENVIOS SET SITUACAO = :P, TENTATIVAS = 0, PROXIMA_TENTATIVA = NULL, "
                                "ULTIMO_ERRO = NULL, RESERVADO_POR = NULL, RESERVADO_ATE = NULL WHERE TIPO = :T"),
                 {{QStringLiteral("P"), Outbox::kPending}, {QStringLiteral("T"), kind}});
}

// Passes until nothing is due; returns the rows delivered.
int drain(OutboxDelivery &delivery, Connection &data)
{
    // Each pass returns the attempts it made; a pass with no attempts means nothing is due, which
    // ends the loop.
    int delivered = 0;
    for (;;) {
        const QList<OutboxDelivery::Attempt> attempts = delivery.pass(data);
        if (attempts.isEmpty())
            return delivered;
        for (const OutboxDelivery::Attempt &a : attempts) {
            // Any outcome other than Delivered aborts the process, so a figure is never printed
            // from a partial drain.
            if (a.result.outcome != OutboxResult::Outcome::Delivered)
                qFatal("drain: %s", qPrintable(a.result.reason));
            ++delivered;
        }
    }
}

void storesFigure(const QString &label, const QString &server, int rounds)
{
    // The backend is chosen by the label that onEachBackend passes in, and it decides both how
    // stores are installed and which raw C API is used.
    const bool postgres = label == QLatin1String("PostgreSQL");
    std::unique_ptr<Connection> data = BenchSupport::openData(server);
    // Two stores, installations of the same backend.
    QTemporaryDir storeRoots;
    QStringList storeServers;
    // Each store gets its own installation folder, or a fresh PostgreSQL database named
    // bench_loja_5 or bench_loja_7 on gPgServer. Its server is then written into LOJAS, so a store
    // number can be looked up to reach that server.
    for (const int store : {5, 7}) {
        const QString root = storeRoots.filePath(QString::number(store));
        storeServers << (postgres ? Installation::install(root, RawReplay::freshPgDatabase(
                                                                 gPgServer, QStringLiteral("bench_loja_%1").arg(store)))
                                        .server
                                  : Installation::install(root).server);
        data->execute(QStringLiteral("INSERT INTO LOJAS (LOJA, IP_SERVIDOR_LOJA, BANCO_LOJA) VALUES (:L, :A, 'TALVENOR')"),
                      {{QStringLiteral("L"), store}, {QStringLiteral("A"), storeServers.back()}});
    }

    // 1,000 records of 20 movements each, every other one at each store.
    const QDateTime date(QDate(2026, 1, 1), QTime(8, 0));
    // Each record's movements are kept as text fields, holding the same values that go into the
    // outbox payload. They are built before the clock, so the raw contender only binds and steps.
    struct Pending
    {
        int store;
        qint64 record;
        std::vector<std::vector<QByteArray>> movements;
    };
    std::vector<Pending> pending;
    {
        Transaction t(*data);
        for (int r = 1; r <= kRows; ++r) {
            QList<IntegrationEngine::Movement> movements;
            // Odd records go to store 5 and even ones to store 7. For example, r = 1 goes to 5 and
            // r = 2 goes to 7, so each store receives 500 records.
            Pending p{r % 2 ? 5 : 7, r, {}};
            for (int m = 0; m < kMovements; ++m) {
                // Movement m has product 101 + m, entry 0 and exit m + 1, timed m seconds after
                // the base time. So m = 0 gives product 101 with exit 1, and m = 19 gives product
                // 120 with exit 20.
                const Decimal out = Decimal::fromMantissa(m + 1, 0);
                movements << IntegrationEngine::Movement{QVariant::fromValue(Decimal::fromMantissa(101 + m, 0)),
                                                         QVariant::fromValue(Decimal()), QVariant::fromValue(out),
                                                         kForm, kTable, r, date.addSecs(m)};
                // The field order follows the insert's column list; fields 3 to 5 (form, table,
                // record) are the origin key that the raw delete binds.
                p.movements.push_back({QByteArray::number(101 + m), "0", out.toString().toLatin1(),
                                       QByteArray::number(kForm), QByteArray::number(kTable), QByteArray::number(r),
                                       date.addSecs(m).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1()});
            }
            // Each outbox row carries the store-stock kind, the store number as text, the origin
            // key and the serialized movements. All 1,000 writes share one transaction.
            Outbox::write(*data, {IntegrationEngine::kStoreStockKind, QString::number(p.store),
                                  {kForm, kTable, QString::number(r)}, IntegrationEngine::payloadOf(movements)});
            pending.push_back(std::move(p));
        }
        t.commit();
    }

    // The delivery runs on a session opened as the drainer opens its own,
    // its sends logged in the statement log as a session's are.
    const std::unique_ptr<Connection> drainer = OutboxDrainer::openConnection(*data);
    // The log is pointed at the data session's parameters, server process id and a fixed login, so
    // the sender's statements land in the statement log as a session's would.
    ExecutionLog log;
    ExecutionLogSettings logSettings;
    logSettings.data = data->params();
    logSettings.dataSpid = data->serverProcessId();
    logSettings.login = QStringLiteral("BENCH");
    log.setSettings(logSettings);
    OutboxDelivery delivery(QStringLiteral("bench"));
    // Registering under the store-stock kind makes the delivery's passes hand those rows to this
    // sender; no other kind is registered here.
    delivery.registerSender(IntegrationEngine::kStoreStockKind, std::make_shared<StoreStockSender>(10, &log));
    // Exactly kRows must be delivered per run. That holds because this contender's prepare marks
    // all rows pending before each run.
    const auto product = [&] {
        if (drain(delivery, *drainer) != kRows)
            qFatal("store drain: not every row went");
    };

    // These are the same delete and insert that a send performs, with $n placeholders for libpq.
    // The SQLite branch rewrites them, so "$1" becomes "?1", a numbered parameter SQLite accepts.
    const char *remove = "DELETE FROM ESTOQUE_MOVIMENTOS WHERE FORMULARIO_ORIGEM = $1 AND TAB_MASTER_ORIGEM = $2 "
                         "AND REG_MASTER_ORIGEM = $3";
    const char *insert = "INSERT INTO ESTOQUE_MOVIMENTOS (PRODUTO, ENTRADA, SAIDA, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, "
                         "REG_MASTER_ORIGEM, DATA) VALUES ($1, $2, $3, $4, $5, $6, $7)";
    std::function<void()> raw;
    std::vector<sqlite3 *> lites;
    std::vector<PGconn *> pgs;
    if (postgres) {
        for (const QString &s : storeServers) {
            // One quiet connection per store, in storeServers order, with both statements prepared
            // once on it before the clock.
            pgs.push_back(RawReplay::quietPg(s));
            BenchSupport::pgPrepare(pgs.back(), "apaga", remove, 3);
            BenchSupport::pgPrepare(pgs.back(), "insere", insert, 7);
        }
        raw = [&] {
            for (const Pending &p : pending) {
                // Index 0 is store 5 and index 1 is store 7, matching the order in which the
                // stores were installed.
                PGconn *c = pgs[p.store == 5 ? 0 : 1];
                BenchSupport::pgExec(c, "BEGIN");
                const std::vector<QByteArray> &first = p.movements.front();
                const char *origin[] = {first[3].constData(), first[4].constData(), first[5].constData()};
                // The delete removes the origin's earlier 20 rows, so every round leaves the same
                // rows in place instead of accumulating them.
                PQclear(PQexecPrepared(c, "apaga", 3, origin, nullptr, nullptr, 0));
                for (const auto &m : p.movements) {
                    const char *values[7];
                    for (int i = 0; i < 7; ++i)
                        values[i] = m[i].constData();
                    PGresult *r = PQexecPrepared(c, "insere", 7, values, nullptr, nullptr, 0);
                    if (PQresultStatus(r) != PGRES_COMMAND_OK)
                        qFatal("libpq: %s", PQerrorMessage(c));
                    PQclear(r);
                }
                BenchSupport::pgExec(c, "COMMIT");
            }
        };
    } else {
        std::vector<std::pair<sqlite3_stmt *, sqlite3_stmt *>> statements;
        for (const QString &s : storeServers) {
            lites.push_back(BenchSupport::rawSqlite(s));
            // Write-ahead logging is set on each raw SQLite handle before the statements are
            // prepared.
            BenchSupport::sqliteExec(lites.back(), "PRAGMA journal_mode = WAL");
            statements.push_back({BenchSupport::sqlitePrepare(lites.back(), QByteArray(remove).replace('$', '?').constData()),
                                  BenchSupport::sqlitePrepare(lites.back(), QByteArray(insert).replace('$', '?').constData())});
        }
        // The statement pairs live in this else block, so the lambda copies them; lites and
        // pending outlive the lambda and are captured by reference.
        raw = [&, statements] {
            for (const Pending &p : pending) {
                const int at = p.store == 5 ? 0 : 1;
                sqlite3 *db = lites[at];
                auto [del, ins] = statements[at];
                // BEGIN IMMEDIATE takes the write lock at the start of each record's transaction
                // rather than at its first write.
                BenchSupport::sqliteExec(db, "BEGIN IMMEDIATE");
                const std::vector<QByteArray> &first = p.movements.front();
                for (int i = 0; i < 3; ++i)
                    sqlite3_bind_text(del, i + 1, first[3 + i].constData(), int(first[3 + i].size()), SQLITE_STATIC);
                sqlite3_step(del);
                // Resetting lets the same prepared statement run again for the next record; its
                // bindings are overwritten on the next bind.
                sqlite3_reset(del);
                for (const auto &m : p.movements) {
                    for (int i = 0; i < 7; ++i)
                        sqlite3_bind_text(ins, i + 1, m[i].constData(), int(m[i].size()), SQLITE_STATIC);
                    if (sqlite3_step(ins) != SQLITE_DONE)
                        qFatal("sqlite3: %s", sqlite3_errmsg(db));
                    sqlite3_reset(ins);
                }
                BenchSupport::sqliteExec(db, "COMMIT");
            }
        };
    }

    // The drain's prepare runs untimed and restores the pending rows; the raw contender needs no
    // prepare, because its delete already clears the previous round.
    const std::vector<BenchSupport::Contender> contenders = {
        {QStringLiteral("outbox drain"), [&] { resetPending(*data, IntegrationEngine::kStoreStockKind); }, product},
        {postgres ? QStringLiteral("libpq") : QStringLiteral("sqlite3"), {}, raw},
    };
    // A warm-up run of each contender, prepare first, fills caches and connections so that the
    // first timed round is not an outlier.
    for (const auto &c : contenders) {
        if (c.prepare)
            c.prepare();
        c.work();
    }
    // Returns one median per contender, in the same order as contenders, so ms[0] is the drain and
    // ms[1] the raw API.
    const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
    // Store 5 receives 500 records and the raw replace leaves 20 rows per record, so 500 × 20 =
    // 10,000 movements are expected.
    const qint64 held = Decimal::fromVariant(BenchSupport::openData(storeServers.at(0))
                                                 ->selectValue(QStringLiteral("SELECT COUNT(*) FROM ESTOQUE_MOVIMENTOS")))
                            .value_or(Decimal())
                            .toInt64();
    QTextStream(stdout) << label << ": drain of " << kRows << " pending store rows of " << kMovements
                        << " movements to two stores (store 5 holds " << held << " movements; medians of " << rounds
                        << " interleaved rounds)\n  "
                        << BenchSupport::sideBySide(contenders, ms,
                                                    BenchSupport::Baseline::sameStatements(QStringLiteral(
                                                        "written out: a send's delete and inserts, committed")))
                        << "\n  drain / C API: " << ms[0] / ms[1] << "x (goal 1.5x)" << Qt::endl;
    // The raw handles are closed only after the timing and the count are done.
    for (sqlite3 *db : lites)
        sqlite3_close_v2(db);
    for (PGconn *c : pgs)
        PQfinish(c);
}

void viewerFigure(const QString &label, const QString &server, int rounds)
{
    // The session carries a data connection and a dictionary connection for the viewer, with user
    // 1 loaded from USUARIOS.
    SessionState session;
    session.dados = BenchSupport::openData(server);
    session.dicionario = BenchSupport::openDictionary(server);
    Connection &data = *session.dados;
    Connection &dictionary = *session.dicionario;
    session.user.load(data.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));

    // The receivables as the dictionary describes them, every column titled.
    const TableSpec target = DefaultProcedures::targetTable(4);
    // The receivables target is created in the TALVENOR schema from its specification, then given
    // that specification's indexes.
    data.execute(target.createStatement(data.dialect(), data.schemaOf(QStringLiteral("TALVENOR"))));
    // Indexed on the origin columns, as an installation's targets are.
    for (const IndexSpec &index : target.indexes())
        data.execute(QStringLiteral("CREATE INDEX %1 ON TITULOS_RECEBER (%2)")
                         .arg(index.name, index.columns.join(QStringLiteral(", "))));
    // The table and its columns are registered in the dictionary, so the viewer's title read
    // returns a title for every column.
    dictionary.execute(QStringLiteral("INSERT INTO TABELAS (TABELA, DESCRICAO, NUMID) VALUES ('TITULOS_RECEBER', "
                                      "'Títulos a Receber', 900)"));
    QStringList columns{QStringLiteral("LANCAMENTO")};
    for (const IntegrationTables::Column &c : IntegrationTables::columns(4))
        columns << c.name;
    // Column order starts at 1 and follows the columns list, LANCAMENTO first; each title is the
    // column name in lower case.
    int ordem = 1;
    for (const QString &c : columns)
        dictionary.execute(QStringLiteral("INSERT INTO CAMPOS (TABELA, CAMPO, ORDEM, TITULO, TIPO, TAMANHO) "
                                          "VALUES ('TITULOS_RECEBER', :C, :O, :T, 'N', 15)"),
                           {{QStringLiteral("C"), c}, {QStringLiteral("O"), ordem++}, {QStringLiteral("T"), c.toLower()}});
    // Two receivable integrations of the orders: the list's two rows.
    for (const int o : {10, 20})
        dictionary.execute(QStringLiteral("INSERT INTO INTEGRACOES (TABELA, ORDEM, ORIGEM, INTEGRACAO, SQL) "
                                          "VALUES ('PEDIDOS', :O, 'I', 4, 'SELECT 1')"),
                           {{QStringLiteral("O"), o}});
    // 1,000,000 rows: 5,000 records of 200 receivables each.
    data.execute(QStringLiteral("INSERT INTO TITULOS_RECEBER (TITULO, ENTIDADE, VALOR, EMISSAO, VENCIMENTO, "
                                "FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM) "
                                "WITH RECURSIVE N(G) AS (SELECT 0 UNION ALL SELECT G + 1 FROM N WHERE G < 999999) "
                                "SELECT 'T-' || CAST(G AS VARCHAR(10)), G % 97, G % 1000, :D, :D, :F, :T, G % 5000 + 1 FROM N"),
                 {{QStringLiteral("D"), QDateTime(QDate(2026, 1, 1), QTime(0, 0))},
                  {QStringLiteral("F"), kForm},
                  {QStringLiteral("T"), kTable}});
    // ANALYZE refreshes planner statistics after the bulk insert, so the keyed read is planned
    // against the new rows. PostgreSQL analyzes only the target table, while SQLite analyzes the
    // whole database.
    if (data.backend() == Backend::Postgres)
        data.execute(QStringLiteral("ANALYZE TITULOS_RECEBER"));
    else
        data.execute(QStringLiteral("ANALYZE"));

    // The viewer's table, origin ids and record key are set before show, so the list it loads on
    // show is that of the orders.
    TFIntegracoes &viewer = TFIntegracoes::instance(session);
    viewer.IntegrationTable = QStringLiteral("PEDIDOS");
    viewer.IntegrationFormNumId = kForm;
    viewer.IntegrationTableNumId = kTable;
    // Record key 1 matches REG_MASTER_ORIGEM = G % 5000 + 1 for G = 0, 5000, …, 995000: that is
    // 1,000,000 / 5,000 = 200 receivables.
    viewer.IntegrationRecordKey = QStringLiteral("1");
    viewer.resize(1200, 800);
    viewer.show();
    // Processing events lets show lay out the widgets and load the integration list before it is
    // checked.
    QApplication::processEvents();
    QAbstractItemModel *list = viewer.DBGrid1->model();
    if (list->rowCount() != 2)
        qFatal("viewer: %d integrations listed", list->rowCount());
    // The offscreen images are sized once to each grid, and render paints the grids into them,
    // standing in for painting on screen.
    QImage vertical(viewer.VerticalGrid->size(), QImage::Format_ARGB32_Premultiplied);
    QImage horizontal(viewer.HorizontalGrid->size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        viewer.VerticalGrid->render(&vertical);
        viewer.HorizontalGrid->render(&horizontal);
    };
    int row = 0;
    // Each change flips between the list's two rows and paints both grids, so the timed span runs
    // from the row change to both grids painted.
    const auto change = [&] {
        row = 1 - row;
        viewer.DBGrid1->setCurrentIndex(list->index(row, 0));
        paint();
    };

    // The two keyed reads the row change made.
    RawReplay::Recorder recorder;
    // Tag 0 marks statements on the data connection and tag 1 those on the dictionary. Only the
    // one change between start and stop is recorded.
    recorder.watch(data, 0);
    recorder.watch(dictionary, 1);
    recorder.start();
    change();
    recorder.stop();
    // A count other than 200 means the keyed read did not match the record, so the timing would be
    // of the wrong work.
    if (viewer.postedModel()->rowCount() != 200)
        qFatal("viewer: %d rows posted", viewer.postedModel()->rowCount());
    if (gListStatements) {
        for (const RawReplay::Statement &s : recorder.statements())
            QTextStream(stdout) << "  | " << s.tag << " " << QString::fromUtf8(s.sql).simplified().left(160) << Qt::endl;
    }
    // The two reads are picked out by their statement text, and exactly one of each must be found
    // to replay.
    const std::vector<RawReplay::Statement> titles =
        recorder.of(1, [](const auto &s) { return s.text.contains(QLatin1String("CAMPO , TITULO")); });
    const std::vector<RawReplay::Statement> rows =
        recorder.of(0, [](const auto &s) { return s.text.contains(QLatin1String("FROM TITULOS_RECEBER WHERE")); });
    if (titles.size() != 1 || rows.size() != 1)
        qFatal("viewer: %d title reads, %d row reads", int(titles.size()), int(rows.size()));
    // Raw handles are opened to the same server as the session, and each runner replays a recorded
    // statement on the data or the dictionary handle.
    RawReplay::RawPair raw(server, session);
    RawReplay::RawRunner onData(raw.data, raw.pgData);
    RawReplay::RawRunner onDictionary(raw.dictionary, raw.pgDictionary);
    std::size_t read = 0;
    // Both caught reads are replayed; the posted-row count is kept for the printout.
    const auto rawReads = [&] {
        RawReplay::Rows t, r;
        onDictionary.run(titles.front(), &t);
        onData.run(rows.front(), &r);
        read = r.size();
    };

    const std::vector<BenchSupport::Contender> contenders = {
        {QStringLiteral("row change to both grids painted"),
         [&] {
             // From the other row, untimed.
             row = 1 - row;
             // Tracing from row = 1: prepare flips to 0 and selects it untimed, then change flips
             // back to 1. So every timed change lands on row 1, starting from row 0.
             viewer.DBGrid1->setCurrentIndex(list->index(row, 0));
         },
         change},
        {raw.postgres() ? QStringLiteral("libpq") : QStringLiteral("sqlite3"), {}, rawReads},
    };
    for (const auto &c : contenders) {
        if (c.prepare)
            c.prepare();
        c.work();
    }
    const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
    // The column count is LANCAMENTO plus the integration's columns, as registered in the
    // dictionary.
    QTextStream(stdout) << label << ": integration viewer, a record with " << read << " posted rows of "
                        << columns.size() << " columns in a target of 1,000,000 rows (medians of " << rounds
                        << " interleaved rounds)\n  "
                        << BenchSupport::sideBySide(contenders, ms,
                                                    BenchSupport::Baseline::sameStatements(QStringLiteral("the two keyed reads, caught")))
                        << "\n  viewer / C API: " << ms[0] / ms[1] << "x (goal 2x)" << Qt::endl;
    viewer.hide();
}

// Returning the full byte count tells libcurl the body was consumed; a smaller value would abort
// the transfer.
size_t discardBody(char *, size_t size, size_t count, void *)
{
    return size * count;
}

void robotFigure(const QString &label, const QString &server, int rounds)
{
    std::unique_ptr<Connection> data = BenchSupport::openData(server);
    QTemporaryDir dir;
    // Without the variable, the script is looked up under the current folder.
    const QString source = qEnvironmentVariable("TALVENOR_SOURCE_DIR", QDir::currentPath());
    QProcess standIn;
    standIn.start(QStringLiteral("/usr/bin/python3"),
                  {source + QStringLiteral("/tests/engine/robot/robot_stand_in.py"), QStringLiteral("--folder"),
                   dir.filePath(QStringLiteral("robot")), QStringLiteral("--port"), QStringLiteral("0")});
    QDir().mkpath(dir.filePath(QStringLiteral("robot")));
    int port = 0;
    // Each wait allows up to 20 s for output. A line such as "READY 41234" gives port 41234
    // through mid(6); other lines are skipped.
    while (port == 0 && standIn.waitForReadyRead(20000)) {
        const QByteArray line = standIn.readLine().trimmed();
        if (line.startsWith("READY "))
            port = line.mid(6).toInt();
    }
    if (port == 0)
        qFatal("robot stand-in did not start (TALVENOR_SOURCE_DIR: %s)", qPrintable(source));
    data->execute(QStringLiteral("DELETE FROM PARAMETROS"));
    data->execute(QStringLiteral("INSERT INTO PARAMETROS (NFE_IP, NFE_PORTA) VALUES ('127.0.0.1', :P)"),
                  {{QStringLiteral("P"), port}});

    std::vector<QByteArray> commands;
    {
        Transaction t(*data);
        for (int i = 1; i <= kRows; ++i) {
            // The number is zero-padded to nine digits, so i = 1 gives NFE|EMITIR|000000001|55|1.
            const QString command = QStringLiteral("NFE|EMITIR|%1|55|1").arg(i, 9, 10, QLatin1Char('0'));
            commands.push_back(command.toUtf8());
            Outbox::write(*data, {FinalSave::kRobotKind, QString(), {kForm, kTable, QString::number(i)},
                                  NfeRobotCall::content(command)});
        }
        t.commit();
    }
    // The sender takes the same key that the raw contenders send in their header, and an answer
    // folder inside the temporary directory.
    NfeRobotCall::Settings settings;
    settings.secureKey = QStringLiteral("K7x9Q2z");
    settings.answerFolder = dir.filePath(QStringLiteral("sessao"));
    auto robot = std::make_shared<NfeRobotCall>(QStringLiteral("127.0.0.1"), port, settings);
    const std::unique_ptr<Connection> drainer = OutboxDrainer::openConnection(*data);
    OutboxDelivery delivery(QStringLiteral("bench"));
    // Robot rows are written with an empty store and are routed to this one sender by their kind.
    delivery.registerSender(FinalSave::kRobotKind, robot);
    const auto product = [&] {
        if (drain(delivery, *drainer) != kRows)
            qFatal("robot drain: not every command went");
    };

    const LibCurl &api = libCurl();
    CURL *curl = api.curl_easy_init();
    const QByteArray url = QStringLiteral("http://127.0.0.1:%1/TEST").arg(port).toLatin1();
    // The empty Expect header stops libcurl from sending Expect: 100-continue, which would add a
    // round trip before each body.
    curl_slist *headers = api.curl_slist_append(nullptr, "RobotSecureKey: K7x9Q2z");
    headers = api.curl_slist_append(headers, "Expect:");
    std::vector<QByteArray> fields;
    // Escaping is done before the clock; each '|' becomes %7C inside the REGISTRO field.
    for (const QByteArray &c : commands) {
        char *escaped = api.curl_easy_escape(curl, c.constData(), int(c.size()));
        fields.push_back(QByteArray("FUNCAO=NFE&REGISTRO=") + escaped);
        api.curl_free(escaped);
    }
    const auto raw = [&] {
        for (const QByteArray &f : fields) {
            api.curl_easy_setopt(curl, CURLOPT_URL, url.constData());
            api.curl_easy_setopt(curl, CURLOPT_POST, 1L);
            api.curl_easy_setopt(curl, CURLOPT_POSTFIELDS, f.constData());
            api.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(f.size()));
            api.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            api.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            // An empty proxy string makes libcurl ignore any proxy environment variables, matching
            // NoProxy on the Qt side.
            api.curl_easy_setopt(curl, CURLOPT_PROXY, "");
            api.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
            const CURLcode result = api.curl_easy_perform(curl);
            long status = 0;
            api.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            // Both transport errors and non-2xx replies abort; a 404 reply, for example, gives 404
            // / 100 = 4.
            if (result != CURLE_OK || status / 100 != 2)
                qFatal("libcurl: %s, status %ld", api.curl_easy_strerror(result), status);
        }
    };

    // The Qt peer: each POST awaited before the next, as the robot takes
    // them, on the manager's kept connection.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QString::fromLatin1(url)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("RobotSecureKey", "K7x9Q2z");
    const auto qt = [&] {
        for (const QByteArray &f : fields) {
            // The unique_ptr deletes each reply after it is read, so replies do not pile up across
            // the 1,000 posts.
            std::unique_ptr<QNetworkReply> reply(manager.post(request, f));
            // The local loop runs only until this reply's finished signal; if the reply has
            // already finished, no wait is needed.
            if (!reply->isFinished()) {
                QEventLoop loop;
                QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
                loop.exec();
            }
            if (reply->error() != QNetworkReply::NoError)
                qFatal("QNetworkAccessManager: %s", qPrintable(reply->errorString()));
            // Reading the body consumes the reply's data before it is deleted.
            reply->readAll();
        }
    };

    // The libcurl contender is last, so ms.back() is its median and ms[1] is Qt's.
    const std::vector<BenchSupport::Contender> contenders = {
        {QStringLiteral("outbox drain"), [&] { resetPending(*data, FinalSave::kRobotKind); }, product},
        {QStringLiteral("QNetworkAccessManager"), {}, qt},
        {QStringLiteral("libcurl easy"), {}, raw},
    };
    for (const auto &c : contenders) {
        if (c.prepare)
            c.prepare();
        c.work();
    }
    const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
    QTextStream(stdout) << label << ": drain of " << kRows << " pending robot commands to the stand-in (medians of "
                        << rounds << " interleaved rounds)\n  "
                        << BenchSupport::sideBySide(contenders, ms,
                                                    BenchSupport::Baseline::notTheCApi(QStringLiteral("the same POSTs through libcurl")))
                        << "\n  drain / libcurl: " << ms[0] / ms.back() << "x (goal 1.3x); drain / Qt: " << ms[0] / ms[1]
                        << "x" << Qt::endl;
    api.curl_slist_free_all(headers);
    api.curl_easy_cleanup(curl);
    standIn.kill();
    standIn.waitForFinished(5000);
}

void run(const QString &label, const QString &, const QString &server, int rounds)
{
    // An empty --only runs every figure; otherwise only the named one runs.
    if (gOnly.isEmpty() || gOnly == QLatin1String("stores"))
        storesFigure(label, server, rounds);
    // The viewer's million rows last: their write-ahead log would slow the
    // drains' commits that follow on SQLite.
    if (gOnly.isEmpty() || gOnly == QLatin1String("robot"))
        robotFigure(label, server, rounds);
    if (gOnly.isEmpty() || gOnly == QLatin1String("viewer"))
        viewerFigure(label, server, rounds);
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is set before QApplication is built, so the viewer's widgets can be
    // shown and rendered without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    gListStatements = args.contains(QStringLiteral("--statements"));
    gOnly = BenchSupport::textOption(args, QStringLiteral("--only"), gOnly);
    gPgServer = BenchSupport::textOption(args, QStringLiteral("--pg"), gPgServer);
    // Runs the figures once per backend the arguments select, with five rounds when --rounds is
    // not given.
    return BenchSupport::onEachBackend(args, QStringLiteral("--rounds"), 5, run);
}
