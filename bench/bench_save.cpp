// The save of an order of one header and 20 items through the form engine
// (insert, the items typed, the save with two table routines, the commit),
// beside the same writes run raw in one transaction through QtSql (the Qt
// peer) and through sqlite3 or libpq (the limit). Inputs are built before
// the clock; contenders take turns in each round; figures are medians.
//
//   bench_save [--rounds N] [--pg URL] [--pg-only]

#include "BenchSupport.h"

#include "OrderEntry.h"
#include "SampleBusinessTables.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace {

constexpr int kItems = 20;


const char *const kRoutineA = "UPDATE PEDIDOS SET TOTAL = (SELECT COALESCE(SUM(QUANTIDADE * PRECO), 0) FROM "
                              "PEDIDOS_ITENS WHERE PEDIDO = :PEDIDO) WHERE PEDIDO = :PEDIDO";
const char *const kRoutineB = "SELECT CASE WHEN COUNT(*) = 0 THEN 'Pedido sem Itens...' END FROM PEDIDOS_ITENS "
                              "WHERE PEDIDO = :PEDIDO";

void prepareInstallation(SessionState &session)
{
    Connection &dict = *session.dicionario;
    Connection &data = *session.dados;
    SampleBusinessTables::create(dict, data);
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

void run(const QString &label, const QString &root, const QString &server, int rounds)
{
    SessionState session;
    session.installRoot = root;
    session.settings = InstallationSettings::load(root);
    session.dados = BenchSupport::openData(server);
    session.dicionario = BenchSupport::openDictionary(server);
    prepareInstallation(session);
    OrderEntry::logInAsAdmin(session);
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

    const QString insertOrder = QStringLiteral(
        "INSERT INTO PEDIDOS (CLIENTE, DATA, TOTAL, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM) VALUES (1, %1, 0, 200002, "
        "100005) RETURNING PEDIDO").arg(postgres ? QStringLiteral("now()") : QStringLiteral("datetime('now')"));
    const QString insertItem = QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) VALUES (?, 'P1', ?, ?)");
    QString routineA = QString::fromLatin1(kRoutineA), routineB = QString::fromLatin1(kRoutineB);
    routineA.replace(QStringLiteral(":PEDIDO"), QStringLiteral("?"));
    routineB.replace(QStringLiteral(":PEDIDO"), QStringLiteral("?"));
    contenders.push_back({QStringLiteral("QtSql raw"), {}, [&] {
                              raw.transaction();
                              {
                              QSqlQuery q(raw);
                              q.exec(insertOrder);
                              q.next();
                              const QVariant key = q.value(0);
                              QSqlQuery item(raw);
                              item.prepare(insertItem);
                              for (int i = 0; i < kItems; ++i) {
                                  item.addBindValue(key);
                                  item.addBindValue(quantities[i].toDouble());
                                  item.addBindValue(prices[i].toDouble());
                                  item.exec();
                              }
                              QSqlQuery a(raw);
                              a.prepare(routineA);
                              a.addBindValue(key);
                              a.addBindValue(key);
                              a.exec();
                              QSqlQuery b(raw);
                              b.prepare(routineB);
                              b.addBindValue(key);
                              b.exec();
                              b.next();
                              }
                              if (!raw.commit())
                                  qFatal("QtSql commit: %s", qPrintable(raw.lastError().text()));
                          }});
    if (lite) {
        const QByteArray order = insertOrder.toLatin1(), itemSql = insertItem.toLatin1(), a = routineA.toLatin1(),
                         b = routineB.toLatin1();
        // Prepared once, before the clock, as the engine keeps its own.
        sqlite3_stmt *o = BenchSupport::sqlitePrepare(lite, order.constData());
        sqlite3_stmt *it = BenchSupport::sqlitePrepare(lite, itemSql.constData());
        sqlite3_stmt *sa = BenchSupport::sqlitePrepare(lite, a.constData());
        sqlite3_stmt *sb = BenchSupport::sqlitePrepare(lite, b.constData());
        contenders.push_back({QStringLiteral("sqlite3"), {}, [&, o, it, sa, sb] {
                                  BenchSupport::sqliteExec(lite, "BEGIN IMMEDIATE");
                                  sqlite3_step(o);
                                  const sqlite3_int64 key = sqlite3_column_int64(o, 0);
                                  sqlite3_reset(o);
                                  for (int i = 0; i < kItems; ++i) {
                                      sqlite3_bind_int64(it, 1, key);
                                      sqlite3_bind_text(it, 2, quantityTexts[i].constData(), -1, SQLITE_STATIC);
                                      sqlite3_bind_text(it, 3, priceTexts[i].constData(), -1, SQLITE_STATIC);
                                      sqlite3_step(it);
                                      sqlite3_reset(it);
                                  }
                                  sqlite3_bind_int64(sa, 1, key);
                                  sqlite3_bind_int64(sa, 2, key);
                                  sqlite3_step(sa);
                                  sqlite3_reset(sa);
                                  sqlite3_bind_int64(sb, 1, key);
                                  sqlite3_step(sb);
                                  sqlite3_reset(sb);
                                  BenchSupport::sqliteExec(lite, "COMMIT");
                              }});
    }
    if (pg) {
        QString pgItem = insertItem, pgA = routineA, pgB = routineB;
        int n = 0;
        const auto numbered = [&n](QString text) {
            n = 0;
            QString out;
            for (const QChar c : text)
                out += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++n) : QString(c);
            return out.toLatin1();
        };
        const QByteArray order = insertOrder.toLatin1(), itemSql = numbered(pgItem), a = numbered(pgA).replace("$2", "$1"),
                         b = numbered(pgB);
        BenchSupport::pgPrepare(pg, "item", itemSql.constData(), 3);
        BenchSupport::pgPrepare(pg, "ra", a.constData(), 1);
        BenchSupport::pgPrepare(pg, "rb", b.constData(), 1);
        contenders.push_back({QStringLiteral("libpq"), {}, [&, order] {
                                  BenchSupport::pgExec(pg, "BEGIN");
                                  PGresult *r = PQexec(pg, order.constData());
                                  const QByteArray key(PQgetvalue(r, 0, 0));
                                  PQclear(r);
                                  for (int i = 0; i < kItems; ++i) {
                                      const char *values[] = {key.constData(), quantityTexts[i].constData(),
                                                              priceTexts[i].constData()};
                                      PQclear(PQexecPrepared(pg, "item", 3, values, nullptr, nullptr, 0));
                                  }
                                  const char *k[] = {key.constData()};
                                  PQclear(PQexecPrepared(pg, "ra", 1, k, nullptr, nullptr, 0));
                                  PQclear(PQexecPrepared(pg, "rb", 1, k, nullptr, nullptr, 0));
                                  BenchSupport::pgExec(pg, "COMMIT");
                              }});
    }

    // One of each before the clock: statements prepared, caches warm.
    for (const auto &c : contenders)
        c.work();
    const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
    QTextStream out(stdout);
    out << label << ": save of 1 order + " << kItems << " items with two routines (medians of " << rounds
        << " interleaved rounds)\n  " << BenchSupport::sideBySide(contenders, ms) << Qt::endl;
    out << "  engine / QtSql raw: " << ms[0] / ms[1] << "x; engine / C API: " << ms[0] / ms[2] << "x" << Qt::endl;

    if (lite)
        sqlite3_close_v2(lite);
    if (pg)
        PQfinish(pg);
    raw.close();
    session.executionLog.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::onEachBackend(app.arguments(), QStringLiteral("--rounds"), 31, run);
}
