// The save of an order of one header and 20 items through the form engine
// (insert, the items typed, the save with two table routines, the change
// log, the commit), beside the statements that save runs (reads, stamps,
// change-log rows and read-backs included) run raw through QtSql (the Qt
// peer) and through sqlite3 or libpq (the limit). Inputs are built before
// the clock; contenders take turns in each round; figures are medians.
// --statements lists what the engine ran in its first save. A second figure
// gives what posting three workflow steps adds to the same save; on SQLite
// another sets it beside the same save with the change log's file
// committed without waiting for the disk.
//
// Then the steps a save hands outside the record, each beside the same
// statements run raw (caught from the program's own run by the statement
// observer, see RawReplay.h) through sqlite3 or libpq, in one transaction:
// - the integration step of an order of 20 items with accounting,
//   receivables and store stock for two stores (types 1, 4 and 33; types 6
//   and 33 share a temporary table and are refused together), the default
//   INTEGRACAO's deletes and inserts and the outbox rows included;
// - a final save whose text returns 10 XML files of 200 KB: the batch and
//   the files written under temporary names, flushed to disk, the outbox
//   rows, the commit and the renames, beside the batch raw and the same
//   bytes written with QFile and flushed to disk the same way (the batch
//   through QtSql, the Qt peer, and through the C API);
// - with --pg, the copy of that order to a central PostgreSQL database:
//   the program's central step and its after-commit, beside the same
//   statements raw with and without the receipt and the outbox row (and
//   without them through QtSql, the Qt peer).
//
//   bench_save [--rounds N] [--pg URL] [--pg-only] [--statements] [--engine-only]
//              [--steps-only]

#include "BenchSupport.h"
#include "RawReplay.h"

#include "OrderEntry.h"
#include "SampleBusinessTables.h"
#include "SampleIntegrations.h"
#include "common/db/NamedDatabases.h"
#include "common/db/ServerAddress.h"
#include "common/outbox/OutboxDelivery.h"
#include "common/outbox/OutboxDrainer.h"
#include "engine/integration/DefaultProcedures.h"
#include "engine/records/CentralReplicator.h"
#include "engine/records/FinalSave.h"
#include "engine/records/XmlFileSender.h"
#include "engine/workflow/WorkflowPosting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

#include <map>
#include <memory>

namespace {

constexpr int kItems = 20;
bool gListStatements = false;
// --engine-only: the engine's save alone, for a profiler.
bool gEngineOnly = false;
// --steps-only: the integration, final-save and central figures alone.
bool gStepsOnly = false;
// The --pg server, where the central figure makes its central database.
QString gPgServer;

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

// The change log's durability on SQLite: the window's session writes it
// with the data file's (FULL), so the save waits for the disk at the log's
// commit too; beside the same save whose log file commits without waiting
// (NORMAL), as the execution log's writer does.
void durabilityFigure(const QString &label, SessionState &session, OrderEntry &durable, const QVariantMap &header,
                      const std::vector<OrderEntry::Item> &lines, int rounds)
{
    OrderEntry fast(session);
    Connection &c = fast.form->connection();
    if (&c == &durable.form->connection())
        return;
    c.execute(QStringLiteral("PRAGMA %1.synchronous = NORMAL").arg(c.schemaOf(NamedDatabases::kLogData)));
    std::vector<BenchSupport::Contender> saves{
        {QStringLiteral("change log FULL (as shipped)"), {}, [&] { durable.saveOrder(header, lines); }},
        {QStringLiteral("change log NORMAL"), {}, [&] { fast.saveOrder(header, lines); }}};
    for (const auto &one : saves)
        one.work();
    const std::vector<double> ms = BenchSupport::interleaved(saves, rounds);
    QTextStream(stdout) << label << ": the same save by the change log's durability (medians of " << rounds
                        << " interleaved rounds)\n  " << BenchSupport::sideBySide(saves, ms, BenchSupport::Baseline::notTheCApi(QStringLiteral("the same save whose change log commits without waiting for the disk"))) << Qt::endl;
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
                        << BenchSupport::sideBySide(contenders, ms,
                                                   BenchSupport::Baseline::otherStatements(QStringLiteral(
                                                       "the workflow's inserts alone, in a transaction of their own")))
                        << "\n  added by the workflow / C API inserts: "
                        << (ms[0] - ms[1]) / ms[2] << "x" << Qt::endl;
}

void listStatements(const char *title, const std::vector<RawReplay::Statement> &statements)
{
    if (!gListStatements)
        return;
    QTextStream out(stdout);
    out << "  " << title << ":\n";
    for (const RawReplay::Statement &s : statements)
        out << "  | " << QString::fromUtf8(s.sql).simplified().left(160) << Qt::endl;
}

std::vector<OrderEntry::Item> storeLines()
{
    // Products 101 and 102 in turn: stores 5 and 7 (SampleIntegrations).
    std::vector<OrderEntry::Item> lines;
    for (int i = 0; i < kItems; ++i)
        lines.push_back({QString::fromLatin1(i % 2 ? "102" : "101"), i + 1, 10});
    return lines;
}

// The integration step of one order of 20 items (accounting, receivables,
// stock for two stores) in a transaction of the window's connection, as
// the save runs it, beside the statements it ran, raw.
void integrationFigure(const QString &label, SessionState &session, const QString &server, int rounds)
{
    session.dicionario->execute(QStringLiteral("DELETE FROM INTEGRACOES WHERE TABELA = 'PEDIDOS'"));
    SampleIntegrations sample(session, session.dados->backend());
    OrderEntry entry(session);
    const QString key = entry.saveOrder({{QStringLiteral("CLIENTE"), 1}}, storeLines());
    sample.integrate({1, 4, 33});
    Connection &c = entry.form->connection();
    const auto step = [&] {
        entry.ops->outboxRows().clear();
        Transaction t(c);
        entry.ops->runIntegrations(nullptr, nullptr);
        t.commit();
    };
    // The first step makes the postings; the next ones replace them, as
    // every later save of the order does. The recorded one is such a step.
    step();
    RawReplay::Recorder recorder({QStringLiteral("IDENTIFICADOR")});
    recorder.watch(c, 0);
    recorder.watch(*session.dicionario, 1);
    recorder.start();
    step();
    recorder.stop();
    if (entry.ops->outboxRows().size() != 2)
        qFatal("integration step: %d outbox rows, two stores expected", int(entry.ops->outboxRows().size()));

    RawReplay::RawPair raw(server, session);
    std::vector<RawReplay::Statement> data = recorder.of(0, [](const auto &s) { return !RawReplay::isControl(s); });
    const std::vector<RawReplay::Statement> dictionary = recorder.of(1);
    if (raw.postgres()) {
        // The procedure's statements, run raw rather than called.
        std::vector<RawReplay::Statement> inlined;
        static const QRegularExpression call(QStringLiteral("^\\s*SELECT\\s+(\\*\\s+FROM\\s+)?INTEGRACAO\\s*\\("),
                                             QRegularExpression::CaseInsensitiveOption);
        for (const RawReplay::Statement &s : data) {
            if (!call.match(s.text).hasMatch()) {
                inlined.push_back(s);
                continue;
            }
            for (const QString &body : DefaultProcedures::integrationStatements(session.dados->dialect(), {1, 4, 6})) {
                RawReplay::Statement st = RawReplay::positional(body, {{QStringLiteral("P1"), QVariant()}}, true);
                st.values.assign(st.values.size(), s.values.at(0));
                inlined.push_back(st);
            }
        }
        data = inlined;
    }
    listStatements("integration step, data", data);
    listStatements("integration step, dictionary", dictionary);
    RawReplay::RawRunner onData(raw.data, raw.pgData);
    RawReplay::RawRunner onDictionary(raw.dictionary, raw.pgDictionary);

    const std::vector<BenchSupport::Contender> contenders = {
        {QStringLiteral("integration step"), {}, step},
        {raw.postgres() ? QStringLiteral("libpq") : QStringLiteral("sqlite3"), {}, [&] {
             onDictionary.run(dictionary);
             raw.begin();
             onData.run(data);
             raw.commit();
         }},
    };
    for (const auto &ct : contenders)
        ct.work();
    const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
    QTextStream(stdout) << label << ": integration step of order " << key << " (1 + " << kItems
                        << " items, types 1, 4 and 33, two stores; " << data.size() << " data and "
                        << dictionary.size() << " dictionary statements; medians of " << rounds
                        << " interleaved rounds)\n  "
                        << BenchSupport::sideBySide(contenders, ms,
                                                    BenchSupport::Baseline::sameStatements(
                                                        raw.postgres() ? QStringLiteral("INTEGRACAO's statements run one "
                                                                                        "by one instead of the call")
                                                                       : QString()))
                        << "\n  step / C API: " << ms[0] / ms[1] << "x (goal 1.5x)" << Qt::endl;
    session.dicionario->execute(QStringLiteral("DELETE FROM INTEGRACOES WHERE TABELA = 'PEDIDOS'"));
}

constexpr int kXmlFiles = 10;
constexpr int kXmlBytes = 200 * 1024;

// A final save whose text returns 10 XML files of 200 KB (read from a table
// filled before the clock): the step and its commit, then the drainer's
// renames, beside the batch raw and the same bytes written with QFile, each
// file flushed to disk as the program flushes its own.
void finalSaveFigure(const QString &label, SessionState &session, const QString &root, const QString &server,
                     int rounds)
{
    Connection &data = *session.dados;
    data.execute(QStringLiteral("CREATE TABLE XML_FONTE (ARQUIVO VARCHAR(200), XML TEXT)"));
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe>");
    const QString tail = QStringLiteral("</NFe>");
    for (int i = 0; i < kXmlFiles; ++i) {
        QString body;
        while (body.size() < kXmlBytes - head.size() - tail.size())
            body += QStringLiteral("<det nItem=\"%1\"><prod>Produto %1</prod></det>").arg(body.size());
        body.truncate(kXmlBytes - head.size() - tail.size());
        data.execute(QStringLiteral("INSERT INTO XML_FONTE (ARQUIVO, XML) VALUES (:A, :X)"),
                     {{QStringLiteral("A"), QStringLiteral("NF%1.xml").arg(i + 1)}, {QStringLiteral("X"), head + body + tail}});
    }
    const QString text = QStringLiteral("CREATE TEMP TABLE NFE_XML (ARQUIVO VARCHAR(200), XML TEXT);\r\n"
                                        "INSERT INTO NFE_XML (ARQUIVO, XML) SELECT ARQUIVO, XML FROM XML_FONTE");

    OrderEntry entry(session);
    entry.saveOrder({{QStringLiteral("CLIENTE"), 1}}, storeLines());
    Connection &c = entry.form->connection();
    const QString fiscal = QDir(root).filePath(QStringLiteral("NFE"));
    FinalSave finalSave(*entry.ops);
    finalSave.setFiscalFolder(fiscal);
    // The renames run on a session opened as the drainer opens its own.
    const std::unique_ptr<Connection> drainer = OutboxDrainer::openConnection(data);
    OutboxDelivery delivery(QStringLiteral("bench"));
    delivery.registerSender(FinalSave::kXmlFileKind, std::make_shared<XmlFileSender>(fiscal, root));
    const auto step = [&] {
        entry.ops->outboxRows().clear();
        {
            Transaction t(c);
            finalSave.run(text);
            t.commit();
        }
        const auto attempts = delivery.pass(*drainer, entry.ops->outboxRows());
        if (attempts.size() != kXmlFiles)
            qFatal("final save: %d files finished", int(attempts.size()));
    };
    step();
    RawReplay::Recorder recorder;
    recorder.watch(c, 0);
    recorder.watch(*session.dicionario, 1);
    recorder.start();
    {
        entry.ops->outboxRows().clear();
        Transaction t(c);
        finalSave.run(text);
        t.commit();
        delivery.pass(*drainer, entry.ops->outboxRows());
    }
    recorder.stop();
    // The batch: everything but the outbox's rows.
    const auto batchOnly = [](const RawReplay::Statement &st) {
        return !RawReplay::isControl(st) && !st.text.contains(QLatin1String("FILA_ENVIOS"));
    };
    std::vector<RawReplay::Statement> batch = recorder.of(0, batchOnly);
    const std::vector<RawReplay::Statement> dictionary = recorder.of(1);
    listStatements("final save, data", batch);
    listStatements("final save, dictionary", dictionary);
    if (batch.empty() || !batch.back().text.contains(QLatin1String("NFE_XML")))
        qFatal("final save: the batch's last statement is not its result");
    const RawReplay::Statement result = batch.back();
    batch.pop_back();

    RawReplay::RawPair raw(server, session);
    RawReplay::RawRunner onData(raw.data, raw.pgData);
    RawReplay::RawRunner onDictionary(raw.dictionary, raw.pgDictionary);
    // The rows' files, each written whole and flushed to disk.
    const auto writeFiles = [](const QString &folder, const RawReplay::Rows &rows) {
        if (rows.size() != kXmlFiles)
            qFatal("raw final save: %d rows", int(rows.size()));
        for (const auto &row : rows) {
            QFile f(folder + QLatin1Char('/') + QString::fromUtf8(row.at(0)));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(row.at(1)) != row.at(1).size() ||
                !f.flush() || ::fsync(f.handle()) != 0)
                qFatal("raw final save: %s", qPrintable(f.errorString()));
        }
    };
    const QString rawFolder = QDir(root).filePath(QStringLiteral("NFE_RAW"));
    QDir().mkpath(rawFolder);
    const auto rawSave = [&] {
        onDictionary.run(dictionary);
        raw.begin();
        onData.run(batch);
        RawReplay::Rows rows;
        onData.run(result, &rows);
        raw.commit();
        writeFiles(rawFolder, rows);
    };

    // The Qt peer: the same through QtSql, the files as the raw side's.
    RawReplay::QtPair qtPair(server, session);
    RawReplay::QtRunner qtData(qtPair.data);
    RawReplay::QtRunner qtDictionary(qtPair.dictionary);
    const QString qtFolder = QDir(root).filePath(QStringLiteral("NFE_QT"));
    QDir().mkpath(qtFolder);
    const auto qtSave = [&] {
        qtDictionary.run(dictionary);
        if (!qtPair.data.transaction())
            qFatal("QtSql: BEGIN");
        qtData.run(batch);
        RawReplay::Rows rows;
        qtData.run(result, &rows);
        if (!qtPair.data.commit())
            qFatal("QtSql: COMMIT");
        writeFiles(qtFolder, rows);
    };

    // Where the time goes: the step and its commit without the renames
    // (its files stay behind under their temporary names, its rows pending).
    const auto beforeRenames = [&] {
        entry.ops->outboxRows().clear();
        Transaction t(c);
        finalSave.run(text);
        t.commit();
    };
    const std::vector<BenchSupport::Contender> contenders = {
        {QStringLiteral("final save"), {}, step},
        {QStringLiteral("(its step and commit alone)"), {}, beforeRenames},
        {QStringLiteral("QtSql + QFile"), {}, qtSave},
        {(raw.postgres() ? QStringLiteral("libpq") : QStringLiteral("sqlite3")) + QStringLiteral(" + QFile"), {}, rawSave},
    };
    for (const auto &ct : contenders)
        ct.work();
    const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
    QFile written(QDir(fiscal).filePath(QStringLiteral("NF1.xml")));
    QTextStream(stdout) << label << ": final save returning " << kXmlFiles << " XML files of "
                        << written.size() / 1024 << " KB (medians of " << rounds << " interleaved rounds)\n  "
                        << BenchSupport::sideBySide(contenders, ms,
                                                    BenchSupport::Baseline::sameStatements(QStringLiteral(
                                                        "but the outbox's rows; the files written with QFile")))
                        << "\n  final save / raw: " << ms[0] / ms.back()
                        << "x (goal 1.3x); final save / QtSql: " << ms[0] / ms[2] << "x" << Qt::endl;
}

// The copy of an order of 20 items to a central PostgreSQL database: the
// program's central step inside the local transaction, the local commit
// and its after-commit (the central commit, the outbox row closed, the
// receipt removed), beside the same statements raw through libpq in one
// central transaction, without and with the receipt and the outbox row.
void centralFigure(const QString &label, SessionState &session, const QString &server, int rounds)
{
    if (gPgServer.isEmpty())
        return;
    QTemporaryDir centralRoot;
    const QString centralServer =
        Installation::install(centralRoot.path(), RawReplay::freshPgDatabase(gPgServer, QStringLiteral("bench_save_central")))
            .server;
    {
        auto centralData = BenchSupport::openData(centralServer);
        auto centralDictionary = BenchSupport::openDictionary(centralServer);
        SampleBusinessTables::create(*centralDictionary, *centralData);
        centralData->execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
        for (const char *p : {"P1", "101", "102", "103"})
            centralData->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES (:P, 'Item')"),
                                 {{QStringLiteral("P"), QString::fromLatin1(p)}});
    }
    const std::unique_ptr<Connection> central = BenchSupport::openData(centralServer);

    OrderEntry entry(session);
    const QString key = entry.saveOrder({{QStringLiteral("CLIENTE"), 1}}, storeLines());
    Connection &c = entry.form->connection();
    entry.ops->centralConnection = [&central]() -> Connection * { return central.get(); };
    CentralReplicator replicator(*entry.ops);
    const auto step = [&] {
        entry.ops->outboxRows().clear();
        {
            Transaction t(c);
            replicator.replicate();
            t.commit();
        }
        replicator.committed();
    };
    step();
    RawReplay::Recorder recorder({QStringLiteral("IDENTIFICADOR"), QStringLiteral("I")});
    recorder.watch(c, 0);
    recorder.watch(*central, 1);
    recorder.watch(*session.dados, 2);
    recorder.watch(*session.dicionario, 3);
    recorder.start();
    step();
    recorder.stop();
    const auto noControl = [](const RawReplay::Statement &st) { return !RawReplay::isControl(st); };
    const auto receipt = [](const RawReplay::Statement &st) {
        return st.text.contains(QLatin1String("REPLICACOES_RECEBIDAS"));
    };
    const auto outbox = [](const RawReplay::Statement &st) {
        return st.text.contains(QLatin1String("FILA_ENVIOS"));
    };
    // In the recorded order: the local statements and the central ones of
    // the central transaction; then what follows both commits.
    std::vector<RawReplay::Statement> during, after;
    for (const RawReplay::Statement &st : recorder.statements()) {
        if (!noControl(st))
            continue;
        const bool late = st.tag == 2 || (st.tag == 1 && st.text.trimmed().startsWith(QLatin1String("DELETE FROM REPLICACOES")));
        (late ? after : during).push_back(st);
    }
    std::vector<RawReplay::Statement> plain;
    for (const RawReplay::Statement &st : during)
        if (!receipt(st) && !outbox(st) && !(st.tag == 0 && !st.text.contains(QLatin1String("SELECT * FROM"))))
            plain.push_back(st);
    listStatements("central copy, during (0 local, 1 central, 3 dictionary)", during);
    listStatements("central copy, after the commits", after);
    listStatements("central copy, plain", plain);

    RawReplay::RawPair raw(server, session);
    PGconn *centralRaw = RawReplay::quietPg(centralServer);
    RawReplay::RawRunner onLocal(raw.data, raw.pgData);
    RawReplay::RawRunner onDictionary(raw.dictionary, raw.pgDictionary);
    RawReplay::PgRunner onCentral(centralRaw);
    const auto runOne = [&](const RawReplay::Statement &st) {
        if (st.tag == 1)
            onCentral.run(st);
        else if (st.tag == 3)
            onDictionary.run(st);
        else
            onLocal.run(st);
    };
    const auto rawPlain = [&] {
        BenchSupport::pgExec(centralRaw, "BEGIN");
        for (const RawReplay::Statement &st : plain)
            runOne(st);
        BenchSupport::pgExec(centralRaw, "COMMIT");
    };
    const auto rawFull = [&] {
        raw.begin();
        BenchSupport::pgExec(centralRaw, "BEGIN");
        for (const RawReplay::Statement &st : during)
            runOne(st);
        raw.commit();
        BenchSupport::pgExec(centralRaw, "COMMIT");
        for (const RawReplay::Statement &st : after)
            runOne(st);
    };
    // The Qt peer of the plain copy: the same through QtSql.
    RawReplay::QtPair qtPair(server, session);
    QSqlDatabase qtCentralDb = RawReplay::QtPair::open(centralServer, QStringLiteral("talvenor, public"));
    RawReplay::QtRunner qtLocal(qtPair.data);
    RawReplay::QtRunner qtDictionary(qtPair.dictionary);
    RawReplay::QtRunner qtCentral(qtCentralDb);
    const auto qtPlain = [&] {
        if (!qtCentralDb.transaction())
            qFatal("QtSql: BEGIN");
        for (const RawReplay::Statement &st : plain) {
            if (st.tag == 1)
                qtCentral.run(st);
            else if (st.tag == 3)
                qtDictionary.run(st);
            else
                qtLocal.run(st);
        }
        if (!qtCentralDb.commit())
            qFatal("QtSql: COMMIT");
    };
    const std::vector<BenchSupport::Contender> contenders = {
        {QStringLiteral("central copy"), {}, step},
        {QStringLiteral("QtSql"), {}, qtPlain},
        {QStringLiteral("libpq with receipt and outbox"), {}, rawFull},
        {QStringLiteral("libpq"), {}, rawPlain},
    };
    for (const auto &ct : contenders)
        ct.work();
    const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
    QTextStream(stdout) << label << " to a central PostgreSQL: copy of order " << key << " (1 + " << kItems
                        << " items; " << plain.size() << " statements, " << during.size() + after.size()
                        << " with receipt and outbox; medians of " << rounds << " interleaved rounds)\n  "
                        << BenchSupport::sideBySide(contenders, ms,
                                                    BenchSupport::Baseline::sameStatements(
                                                        QStringLiteral("but the receipt and the outbox row")))
                        << "\n  central copy / libpq: " << ms[0] / ms[3]
                        << "x (goal 1.5x); receipt and outbox add " << (ms[2] - ms[3]) / ms[3] * 100
                        << "% raw (goal 10%); central copy / libpq with both: " << ms[0] / ms[2]
                        << "x; central copy / QtSql: " << ms[0] / ms[1] << "x" << Qt::endl;
    PQfinish(centralRaw);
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
    const auto outsideSteps = [&] {
        // The orders below are saved without workflow or integrations.
        session.dicionario->execute(QStringLiteral("DELETE FROM WORKFLOW WHERE FORMULARIO = 'PEDIDOS'"));
        integrationFigure(label, session, server, rounds);
        finalSaveFigure(label, session, root, server, rounds);
        centralFigure(label, session, server, rounds);
        session.executionLog.flush();
    };
    if (gStepsOnly) {
        outsideSteps();
        return;
    }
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
    // Both raw sides wait for the disk at each commit as the window's
    // session does, on the data file and on the change log's.
    const QStringList durability =
        postgres ? QStringList()
                 : BenchSupport::durabilityOf(entry.form->connection(),
                                              {EnvironmentSpec().dataDatabase, NamedDatabases::kLogData});
    if (!postgres) {
        QSqlQuery(raw).exec(QString::fromUtf8(attachLog));
        for (const QString &pragma : durability)
            if (!QSqlQuery(raw).exec(pragma))
                qFatal("QtSql: %s", qPrintable(pragma));
    }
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
        BenchSupport::runPragmas(lite, durability);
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
        << " interleaved rounds" << (durability.isEmpty() ? QString() : QStringLiteral("; every side ") + durability.join(QStringLiteral(", ")))
        << ")\n  "
        << BenchSupport::sideBySide(contenders, ms,
                                    BenchSupport::Baseline::sameStatements(QStringLiteral(
                                        "written out as the engine runs them, less the lookups it keeps")))
        << Qt::endl;
    if (!gEngineOnly) {
        out << "  engine / QtSql raw: " << ms[0] / ms[1] << "x; engine / C API: " << ms[0] / ms.back() << "x";
        if (pg)
            out << "; engine / libpq with the log pipelined: " << ms[0] / ms[2] << "x";
        out << Qt::endl;
    }

    if (!gEngineOnly && lite)
        durabilityFigure(label, session, entry, header, lines, rounds);
    if (!gEngineOnly)
        workflowFigure(label, session, entry, header, lines, lite, pg, rounds);

    if (lite)
        sqlite3_close_v2(lite);
    if (pg)
        PQfinish(pg);
    qtPrepared.clear();
    raw.close();
    session.executionLog.flush();
    if (!gEngineOnly)
        outsideSteps();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gListStatements = app.arguments().contains(QStringLiteral("--statements"));
    gEngineOnly = app.arguments().contains(QStringLiteral("--engine-only"));
    gStepsOnly = app.arguments().contains(QStringLiteral("--steps-only"));
    const qsizetype pgAt = app.arguments().indexOf(QStringLiteral("--pg"));
    if (pgAt > 0 && pgAt + 1 < app.arguments().size())
        gPgServer = app.arguments().at(pgAt + 1);
    return BenchSupport::onEachBackend(app.arguments(), QStringLiteral("--rounds"), 31, run);
}
