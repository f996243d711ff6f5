// Auto-fill and the lookups beside it, offscreen, each through the program's
// own classes beside its peer in the same run:
// - the retail product search (TFConsPro, a key typed into its editor, the
//   100 rows of 200,000 products shown) beside the same prepared statement
//   run through the program's connection, through QtSql (the Qt peer) and
//   through sqlite3 or libpq (the limit);
// - the postal-code search (TFCEP's "Consultar" on 500,000 rows, its list
//   shown) beside the same four;
// - TFAutoPre opening on a 20,000-row result of a dictionary query (read,
//   run, its grouped grid shown and painted) beside fetching the same rows
//   through the connection, QtSql and the C API;
// - TFAutoPre filling 2,000 selected rows into the order form's items
//   beside appending the same rows through the items dataset directly, and
//   beside the same inserts through QtSql and the C API;
// - the revenue lookup's three requests (request page, anti-robot image,
//   the query posted) through HttpSession and CnpjRevenueLookup, and the
//   real dialog's showing load plus "Consultar" (five requests, as it loads
//   a new page after each query), against the tests' local stand-in of the
//   revenue pages, beside Debian's curl making the same requests.
// Every input is built before the clock; contenders take turns in each
// round; figures are medians.
//
//   bench_autofill [--rounds N] [--pg URL] [--pg-only] [--only NAME]
//                  [--products N] [--postal N] [--autopre N] [--fill N]
//   (NAME: products, postal, autopre, fill, revenue)

#include "BenchSupport.h"

#include "OrderEntry.h"
#include "PostalCodeTable.h"
#include "SampleBusinessTables.h"
#include "common/dataset/Dataset.h"
#include "common/db/ServerAddress.h"
#include "common/results/QueryGrid.h"
#include "dialogs/SharedDialogs.h"
#include "engine/autofill/AutoFillRegistry.h"
#include "engine/products/ProductSearchQueries.h"
#include "engine/revenue/CnpjRevenueLookup.h"
#include "engine/revenue/HttpSession.h"
#include "engine/ui/GroupedGrid.h"
#include "engine/ui/TFAutoPre.h"
#include "engine/ui/TFCEP.h"
#include "engine/ui/TFConsPro.h"
#include "engine/ui/TFLer_Receita.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTreeView>

namespace {

// Each contender's work runs this many times per figure, so every median below is taken over this
// many samples; "--rounds" replaces it.
int gRounds = 15;
// Empty means every figure runs; "--only" sets one name, compared exactly by wanted().
QString gOnly;
// Row counts for the postal, TFAutoPre-opening and fill figures, replaced by "--postal",
// "--autopre" and "--fill"; the product count arrives separately as onBackend's `products`.
int gPostalRows = 500000, gAutoPreRows = 20000, gFillRows = 2000;

// True when no "--only" was given or its name equals `name` exactly, so "--only fill" skips the
// products, postal and autopre timings but not the table loading that productsFigure does before
// its own check.
bool wanted(const char *name)
{
    return gOnly.isEmpty() || gOnly == QLatin1String(name);
}

// One contender: `prepare` and `finish` run outside the clock (a rollback
// that must not hold a lock while the next contender runs), `work` is timed.
struct Step
{
    QString name;
    std::function<void()> prepare;
    std::function<void()> work;
    std::function<void()> finish;
};

// Interleaves contenders: in each round every step runs once, in vector order, with prepare and
// finish outside the measured call, so any drift over the run lands on all contenders alike. With
// 4 steps and 15 rounds that is 60 timed calls, 15 per contender; the returned medians are indexed
// like `steps`.
std::vector<double> rounds(const std::vector<Step> &steps, int count)
{
    // One sample vector per contender, filled round by round.
    std::vector<std::vector<double>> times(steps.size());
    for (int r = 0; r < count; ++r) {
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].prepare)
                steps[i].prepare();
            // Only `work` is measured; a step without prepare or finish simply skips them.
            times[i].push_back(BenchSupport::timeMs(steps[i].work));
            if (steps[i].finish)
                steps[i].finish();
        }
    }
    // Medians keep the order of `steps`, which report() relies on when it reads ms[0] and
    // ms[peer].
    std::vector<double> medians;
    for (const auto &t : times)
        medians.push_back(BenchSupport::median(t));
    return medians;
}

// "name 12.3 ms (1.05x)" each, the ratio against the contender at `peer`.
void report(const QString &label, const QString &what, const std::vector<Step> &steps, const std::vector<double> &ms,
            size_t peer, double goal, const BenchSupport::Baseline &baseline)
{
    // Prints the figure's heading, then one line per contender and a verdict line comparing the
    // first contender with the one at `peer`.
    QTextStream out(stdout);
    out << label << ": " << what << BenchSupport::conditions(baseline) << Qt::endl;
    // The ratio is each median over the peer's, so the peer's own line reads 1.00x; the negative
    // field width left-aligns names padded to 34 characters. Example: 12.30 ms against a peer of
    // 10.25 ms prints 1.20x.
    for (size_t i = 0; i < steps.size(); ++i)
        out << QStringLiteral("  %1 %2 ms (%3x)").arg(steps[i].name, -34).arg(ms[i], 9, 'f', 2).arg(ms[i] / ms[peer], 0, 'f', 2)
            << Qt::endl;
    // Met when ms[0] / ms[peer] <= goal: with goal 1.2 and a 10.0 ms peer, 12.0 ms is met and 12.1
    // ms is missed. A zero peer median gives an infinite or NaN ratio, and either compares false,
    // so the line reads MISSED.
    out << QStringLiteral("  goal: %1 within %2x of %3: %4")
               .arg(steps[0].name)
               .arg(goal, 0, 'f', 1)
               .arg(steps[peer].name)
               .arg(ms[0] / ms[peer] <= goal ? QStringLiteral("met") : QStringLiteral("MISSED"))
        << Qt::endl;
}

// Rows written before any clock: COPY on a server, one prepared insert in
// a transaction on SQLite. Values are text; an empty one is NULL.
void bulkLoad(const QString &server, const char *table, const QList<const char *> &columns,
              const std::vector<std::vector<QByteArray>> &rows)
{
    // The same column list serves both the SQLite INSERT and the COPY column list.
    QByteArrayList names;
    for (const char *c : columns)
        names << c;
    // SQLite takes a prepared insert on a fresh raw handle; any other backend goes through COPY on
    // a fresh libpq connection. Either handle is closed before returning.
    if (ServerAddress::parse(server).backend() == Backend::Sqlite) {
        sqlite3 *db = BenchSupport::rawSqlite(server);
        // One "?" per column, so a table MARCAS with MARCA, DESCRICAO yields "INSERT INTO MARCAS
        // (MARCA, DESCRICAO) VALUES (?, ?)".
        QByteArrayList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << "?";
        const QByteArray sql = "INSERT INTO " + QByteArray(table) + " (" + names.join(", ") + ") VALUES ("
                               + marks.join(", ") + ")";
        sqlite3_stmt *st = BenchSupport::sqlitePrepare(db, sql.constData());
        // One explicit transaction around all rows, so 200,000 inserts commit once instead of once
        // per statement.
        BenchSupport::sqliteExec(db, "BEGIN");
        for (const auto &row : rows) {
            for (int i = 0; i < int(row.size()); ++i) {
                // An empty value becomes NULL, which is how PRODUTOS_SINALIZACOES gets a NULL
                // MENSAGEM on rows with no message; no empty text can be stored this way.
                if (row[i].isEmpty())
                    sqlite3_bind_null(st, i + 1);
                else
                    sqlite3_bind_text(st, i + 1, row[i].constData(), int(row[i].size()), SQLITE_STATIC);
            }
            // Any failed row aborts the whole program, so a figure never runs on a half-loaded
            // table.
            if (sqlite3_step(st) != SQLITE_DONE)
                qFatal("load %s: %s", table, sqlite3_errmsg(db));
            // Reset lets the same statement run for the next row; every column is bound again on
            // each row by the loop above.
            sqlite3_reset(st);
        }
        BenchSupport::sqliteExec(db, "COMMIT");
        sqlite3_finalize(st);
        sqlite3_close(db);
        return;
    }
    // COPY text format: tab between columns, newline after each row.
    PGconn *pg = BenchSupport::rawPg(server);
    const QByteArray copy = "COPY " + QByteArray(table) + " (" + names.join(", ") + ") FROM STDIN";
    PGresult *r = PQexec(pg, copy.constData());
    // The server must answer the COPY with a copy-in state before any data is sent; otherwise the
    // run stops.
    if (PQresultStatus(r) != PGRES_COPY_IN)
        qFatal("copy %s: %s", table, PQerrorMessage(pg));
    PQclear(r);
    QByteArray chunk;
    for (const auto &row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i)
                chunk += '\t';
            // "\N" is COPY's text-format marker for NULL, mirroring the NULL binding on the SQLite
            // side.
            chunk += row[i].isEmpty() ? QByteArray("\\N") : row[i];
        }
        chunk += '\n';
        // Data is sent once the buffer passes 1 MiB (1 << 20 = 1,048,576 bytes), so a buffer may
        // exceed that by one row before it goes out.
        if (chunk.size() > (1 << 20)) {
            PQputCopyData(pg, chunk.constData(), int(chunk.size()));
            chunk.clear();
        }
    }
    // Sends the remainder after the loop, which may be empty.
    PQputCopyData(pg, chunk.constData(), int(chunk.size()));
    // A null error message ends the COPY as successful; the final result below then reports
    // whether the server accepted the rows.
    PQputCopyEnd(pg, nullptr);
    r = PQgetResult(pg);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        qFatal("copy %s: %s", table, PQerrorMessage(pg));
    PQclear(r);
    // Refreshes planner statistics so the timed statements are planned against the loaded sizes;
    // its result is discarded.
    PQclear(PQexec(pg, "ANALYZE"));
    PQfinish(pg);
}

// A named-parameter statement for the three raw sides: as the program
// writes it for QtSql and sqlite3 (":NAME"), with $n for libpq.
struct RawQuery
{
    // Statement text with ":NAME" parameters; `names` and `values` are parallel, and their order
    // gives each name's $n in pgText() and each bind index on the sqlite3 side.
    QString text;
    QStringList names;
    std::vector<QByteArray> values;
};

// Rewrites each ":NAME" into "$n" by its position in `names`, every occurrence of it: with names
// PRODUTO, DESCRICAO, MARCA, ":PRODUTO" becomes "$1" and ":MARCA" becomes "$3". The trailing \b
// keeps a name from matching the front of a longer one.
QByteArray pgText(const RawQuery &q)
{
    QString text = q.text;
    for (int i = 0; i < q.names.size(); ++i)
        text.replace(QRegularExpression(QLatin1Char(':') + q.names[i] + QStringLiteral("\\b")),
                     QStringLiteral("$%1").arg(i + 1));
    return text.toUtf8();
}

// Three contenders that run `q` and read every value of every row: through
// the program's connection, QtSql and the C API.
std::vector<Step> rawSides(Connection &data, QSqlDatabase &qt, sqlite3 *lite, PGconn *pg, const RawQuery &q,
                           const char *statement, qint64 expectedRows)
{
    std::vector<Step> steps;
    // Parameters for the program's connection are built once here, outside any clock, and copied
    // into the step's lambda.
    SqlParams params;
    for (int i = 0; i < q.names.size(); ++i)
        params.set(q.names[i], QString::fromUtf8(q.values[i]));
    // Each raw contender has no prepare or finish: its statement is prepared once below, and each
    // round only binds, runs and reads.
    steps.push_back({QStringLiteral("statement, program's connection"), {}, [&data, q, params, expectedRows] {
                         const RowSet rows = data.select(q.text, params);
                         // Counting non-null cells makes every value of every row be fetched; the
                         // count itself is not checked.
                         qint64 cells = 0;
                         for (int r = 0; r < rows.rowCount(); ++r)
                             for (int c = 0; c < rows.columns().size(); ++c)
                                 cells += rows.value(r, c).isNull() ? 0 : 1;
                         // Every contender must return the same number of rows, or the run stops;
                         // this is what makes the timings comparable.
                         if (rows.rowCount() != expectedRows)
                             qFatal("connection read %lld rows", qint64(rows.rowCount()));
                     }});
    // Shared because the std::function wrapping the lambda must be copyable; the statement is
    // prepared once, outside the clock.
    auto query = std::make_shared<QSqlQuery>(qt);
    // Forward-only lets QtSql drop rows as next() moves on instead of keeping them for backward
    // scrolling.
    query->setForwardOnly(true);
    if (!query->prepare(q.text))
        qFatal("Qt prepare: %s", qPrintable(query->lastError().text()));
    // Values are bound again on every round, inside the clock, just as the program's connection
    // receives them each call.
    steps.push_back({QStringLiteral("statement, QtSql"), {}, [query, q, expectedRows] {
                         for (int i = 0; i < q.names.size(); ++i)
                             query->bindValue(QLatin1Char(':') + q.names[i], QString::fromUtf8(q.values[i]));
                         if (!query->exec())
                             qFatal("Qt exec: %s", qPrintable(query->lastError().text()));
                         qint64 rows = 0;
                         const int columns = query->record().count();
                         while (query->next()) {
                             for (int c = 0; c < columns; ++c)
                                 query->value(c);
                             ++rows;
                         }
                         if (rows != expectedRows)
                             qFatal("QtSql read %lld rows", rows);
                     }});
    // Exactly one of `lite` and `pg` is set by onBackend, choosing the SQLite or the PostgreSQL C
    // API.
    if (lite) {
        // sqlite3 numbers ":NAME" parameters by first appearance in the text, while the binding
        // below uses positions in `names`; the two must agree unless all values are equal, as in
        // the products figure.
        sqlite3_stmt *st = BenchSupport::sqlitePrepare(lite, q.text.toUtf8().constData());
        steps.push_back({QStringLiteral("statement, sqlite3"), {}, [st, q, expectedRows] {
                             for (int i = 0; i < q.names.size(); ++i)
                                 sqlite3_bind_text(st, i + 1, q.values[i].constData(), int(q.values[i].size()),
                                                   SQLITE_STATIC);
                             qint64 rows = 0;
                             const int columns = sqlite3_column_count(st);
                             while (sqlite3_step(st) == SQLITE_ROW) {
                                 for (int c = 0; c < columns; ++c)
                                     sqlite3_column_text(st, c);
                                 ++rows;
                             }
                             // Reset after the last row so the next round's step starts the
                             // statement over.
                             sqlite3_reset(st);
                             if (rows != expectedRows)
                                 qFatal("sqlite3 read %lld rows", rows);
                         }});
    } else {
        // The statement name must differ per figure on the same libpq connection, hence
        // "produtos", "cep" and "abertura".
        BenchSupport::pgPrepare(pg, statement, pgText(q).constData(), int(q.names.size()));
        steps.push_back({QStringLiteral("statement, libpq"), {}, [pg, statement, q, expectedRows] {
                             // Text-format parameters, each a null-terminated QByteArray, so no
                             // lengths or formats are passed.
                             std::vector<const char *> values;
                             for (const QByteArray &v : q.values)
                                 values.push_back(v.constData());
                             PGresult *r = PQexecPrepared(pg, statement, int(values.size()), values.data(), nullptr,
                                                          nullptr, 0);
                             if (PQresultStatus(r) != PGRES_TUPLES_OK)
                                 qFatal("libpq: %s", PQerrorMessage(pg));
                             // libpq has the whole result in memory once PQexecPrepared returns;
                             // the loop only touches every cell.
                             const int rows = PQntuples(r), columns = PQnfields(r);
                             for (int i = 0; i < rows; ++i)
                                 for (int c = 0; c < columns; ++c)
                                     PQgetvalue(r, i, c);
                             PQclear(r);
                             if (rows != expectedRows)
                                 qFatal("libpq read %d rows", rows);
                         }});
    }
    return steps;
}

// --- products -------------------------------------------------------------

const char *const kNouns[] = {"Caneta", "Lápis", "Borracha", "Caderno", "Régua", "Óculos", "Papel", "Pasta",
                              "Grampeador", "Clipe", "Envelope", "Agenda", "Cola", "Tesoura", "Estojo", "Marcador",
                              "Apontador", "Calculadora", "Mochila", "Etiqueta"};
// Twenty nouns by twenty adjectives give 400 distinct descriptions before the numeric suffix
// changes.
const char *const kAdjectives[] = {"Azul", "Preta", "Vermelha", "Verde", "Amarela", "Branca", "Fina", "Grossa",
                                   "Escolar", "Executiva", "Média", "Grande", "Pequena", "Dupla", "Simples",
                                   "Colorida", "Neon", "Metálica", "Clássica", "Econômica"};

// Extends the sample schema, bulk-loads `count` products with brands, sale prices and flags,
// indexes descriptions, then times one typed key in TFConsPro against the search's statement run
// raw.
void productsFigure(const QString &label, SessionState &session, const QString &server, QSqlDatabase &qt,
                    sqlite3 *lite, PGconn *pg, int count)
{
    // The program's connection also runs the DDL, so the tables are created on whichever backend
    // this session uses.
    Connection &data = *session.dados;
    // PRODUTOS already exists from SampleBusinessTables::create in onBackend; the correlates,
    // substitutes, packaging and stock tables are created here but left empty.
    for (const char *sql :
         {"ALTER TABLE PRODUTOS ADD UNIDADE_MEDIDA VARCHAR(6)", "ALTER TABLE PRODUTOS ADD MARCA NUMERIC(10)",
          "CREATE TABLE PRODUTOS_VENDA (PRODUTO VARCHAR(20) PRIMARY KEY, PRECO_VENDA NUMERIC(15,2), "
          "PRECO_MAXIMO NUMERIC(15,2), DESCONTO_PADRAO NUMERIC(15,2), DESCONTO_MAXIMO NUMERIC(15,2))",
          "CREATE TABLE PRODUTOS_SINALIZACOES (PRODUTO VARCHAR(20) PRIMARY KEY, COR NUMERIC(2), MENSAGEM VARCHAR(200))",
          "CREATE TABLE MARCAS (MARCA NUMERIC(10) PRIMARY KEY, DESCRICAO VARCHAR(40))",
          "CREATE TABLE PRODUTOS_CORRELATOS (PRODUTO VARCHAR(20), CORRELATO VARCHAR(20))",
          "CREATE TABLE PRODUTOS_SUBSTITUTOS (PRODUTO VARCHAR(20), SUBSTITUTO VARCHAR(20))",
          "CREATE TABLE PRODUTOS_EMBALAGENS (PRODUTO VARCHAR(20), QUANTIDADE_EMBALAGEM NUMERIC(15,3), "
          "UNIDADE_MEDIDA VARCHAR(6), PRECO_VENDA NUMERIC(15,2), DESCONTO_PADRAO NUMERIC(15,2), "
          "DESCONTO_MAXIMO NUMERIC(15,2))",
          "CREATE TABLE ESTOQUE_ATUAL (PRODUTO VARCHAR(20), CENTRO_ESTOQUE VARCHAR(20), ESTOQUE_SALDO NUMERIC(15,3))"})
        data.execute(QString::fromUtf8(sql));
    std::vector<std::vector<QByteArray>> brands, products, sales, signals;
    // 100 brands, matching the MARCA values 1 to 100 given to products below.
    for (int b = 1; b <= 100; ++b)
        brands.push_back({QByteArray::number(b), "Marca " + QByteArray::number(b)});
    for (int i = 0; i < count; ++i) {
        // Codes run from 100000 upwards, six digits for any count up to 900,000.
        const QByteArray code = QByteArray::number(100000 + i);
        // Example: i=0 gives "Caneta Azul 0", i=21 gives "Lápis Preta 0", i=400 gives "Caneta Azul
        // 1"; "Caneta Azul" therefore recurs every 400th product, 500 times in 200,000.
        const QByteArray description = QByteArray(kNouns[i % 20]) + ' ' + kAdjectives[(i / 20) % 20] + ' '
                                       + QByteArray::number(i / 400);
        // PRECO "0", unit "UN" and brand 1 + i % 100 for every product.
        products.push_back({code, description, "0", "UN", QByteArray::number(1 + i % 100)});
        // Sale price and maximum cycle over 97 values: i=0 gives "1.90" and "2.50"; standard and
        // maximum discounts are fixed at 5 and 10.
        sales.push_back({code, QByteArray::number(1 + i % 97) + ".90", QByteArray::number(2 + i % 97) + ".50", "5", "10"});
        // One product in ten gets a flag row; since such i are even, COR is 1 or 3. Only every
        // 20th product carries "Promoção"; the rest get an empty message, loaded as NULL.
        if (i % 10 == 0)
            signals.push_back({code, QByteArray::number(1 + i % 4), i % 20 == 0 ? QByteArray("Promoção") : QByteArray()});
    }
    // Brands load before the products that refer to them.
    bulkLoad(server, "MARCAS", {"MARCA", "DESCRICAO"}, brands);
    bulkLoad(server, "PRODUTOS", {"PRODUTO", "DESCRICAO", "PRECO", "UNIDADE_MEDIDA", "MARCA"}, products);
    bulkLoad(server, "PRODUTOS_VENDA", {"PRODUTO", "PRECO_VENDA", "PRECO_MAXIMO", "DESCONTO_PADRAO", "DESCONTO_MAXIMO"},
             sales);
    bulkLoad(server, "PRODUTOS_SINALIZACOES", {"PRODUTO", "COR", "MENSAGEM"}, signals);
    // A product list is read in description order.
    data.execute(QStringLiteral("CREATE INDEX IX_PRODUTOS_DESCRICAO ON PRODUTOS (DESCRICAO)"));
    // Statistics are refreshed after the index exists, so the timed search is planned with both.
    data.execute(QStringLiteral("ANALYZE"));
    // Returns only after loading, because the TFAutoPre and fill figures read the same PRODUTOS
    // rows.
    if (!wanted("products"))
        return;

    // What the user types; its last key is the one timed.
    const QString typed = QStringLiteral("CANETA AZ");
    // A kept dialog instance; onBackend deletes it before the next backend.
    TFConsPro &dialog = SharedDialogs::get<TFConsPro>();
    dialog.attach(session);
    dialog.ProductSearchText.clear();
    dialog.show();
    // Lets the show and layout events finish before anything is timed.
    QApplication::processEvents();
    // The Retail variant's Products list, in the connection's SQL dialect, supplies the statement
    // text the three raw contenders run.
    const ProductSearchQueries queries(ProductSearchQueries::Variant::Retail, data.dialect());
    // The one pattern built from the typed text is bound to all three parameters.
    const QByteArray like = ProductSearchQueries::pattern(typed).toUtf8();
    const RawQuery raw{queries.text(ProductSearchQueries::List::Products),
                       {QStringLiteral("PRODUTO"), QStringLiteral("DESCRICAO"), QStringLiteral("MARCA")},
                       {like, like, like}};

    std::vector<Step> steps;
    // Prepare leaves "CANETA A" in the editor with the cursor at 8, so only the final "Z" falls
    // inside the clock.
    steps.push_back({QStringLiteral("TFConsPro, key typed"),
                     [&dialog, typed] {
                         // Focus is set first so the key below reaches the editor as a user's key
                         // would.
                         dialog.EdtBusca->setFocus();
                         dialog.EdtBusca->setText(typed.chopped(1));
                         dialog.EdtBusca->setCursorPosition(int(typed.size()) - 1);
                     },
                     [&dialog, typed] {
                         // Shift+Z carrying the text "Z" from typed.right(1); sendEvent delivers
                         // it synchronously, so the clock covers the editor's handling and
                         // whatever search it starts. The row check assumes the grid is filled by
                         // the time sendEvent returns.
                         QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier, typed.right(1));
                         QApplication::sendEvent(dialog.EdtBusca, &key);
                         if (dialog.GridProdutos->rowCount() != 100)
                             qFatal("TFConsPro shows %d rows", dialog.GridProdutos->rowCount());
                     }});
    // The raw contenders are checked against 100 rows too, so the statement must yield exactly the
    // rows the dialog shows.
    for (Step &s : rawSides(data, qt, lite, pg, raw, "produtos", 100))
        steps.push_back(std::move(s));
    const std::vector<double> ms = rounds(steps, gRounds);
    // Peer index 1 is "statement, program's connection": the goal is the dialog within 1.2x of the
    // program's connection running the same statement.
    report(label, QStringLiteral("product search \"%1\" on %2 products, 100 rows shown").arg(typed).arg(count), steps,
           ms, 1, 1.2, BenchSupport::Baseline::sameStatements(QStringLiteral("the search's prepared statement")));
    dialog.hide();
}

// --- postal codes ---------------------------------------------------------

const char *const kCities[] = {"São Paulo", "Rio de Janeiro", "Belo Horizonte", "Porto Alegre", "Curitiba",
                               "Salvador", "Recife", "Fortaleza", "Belém", "Goiânia", "Manaus", "São Luís",
                               "Maceió", "Natal", "Teresina", "João Pessoa", "Aracaju", "Cuiabá", "Florianópolis",
                               "Vitória", "Campinas", "Santos", "Niterói", "Londrina", "Joinville"};
const char *const kStreets[] = {"das Flores", "Sete de Setembro", "XV de Novembro", "Brasil", "Paulista",
                                "Tiradentes", "Dom Pedro II", "Getúlio Vargas", "da Paz", "São João",
                                "Independência", "Castro Alves", "Marechal Deodoro", "Rui Barbosa", "Santos Dumont",
                                "Duque de Caxias", "Floriano Peixoto", "José Bonifácio", "Amazonas", "Bahia"};
const char *const kKinds[] = {"Rua", "Avenida", "Travessa", "Praça"};

// Adds the CEP table, loads `count` synthetic addresses, then times TFCEP's "Consultar" against
// the same case-folded search run raw.
void postalFigure(const QString &label, SessionState &session, const QString &server, QSqlDatabase &qt, sqlite3 *lite,
                  PGconn *pg, int count)
{
    // The table's definition goes into the dictionary as well as the data connection.
    SampleBusinessTables::add(*session.dicionario, *session.dados, {postalCodeTable()});
    std::vector<std::vector<QByteArray>> rows;
    for (int i = 0; i < count; ++i) {
        // Adds (i * 7) % 89999999 to 10000000; i=3 gives 10000021, written "10000-021". For any i
        // below about 12.8 million the product stays under the modulus, so every code differs and
        // keeps eight digits.
        const QByteArray code = QByteArray::number(10000000 + i * 7 % 89999999).rightJustified(8, '0');
        // Street follows (i / 4) % 20 and city (i / 80) % 25, so "das Flores" in "São Paulo"
        // occurs exactly where i % 2000 < 4: 1,000 rows out of 500,000.
        rows.push_back({code.left(5) + '-' + code.mid(5, 3), "Bairro " + QByteArray::number(i % 300), "SP",
                        QByteArray(kKinds[i % 4]) + ' ' + kStreets[(i / 4) % 20] + ", " + QByteArray::number(i / 80),
                        kCities[(i / 80) % 25]});
    }
    bulkLoad(server, "CEP", {"CEP", "BAIRRO", "ESTADO", "ENDERECO", "CIDADE"}, rows);
    // Statistics refreshed after the load, as in bulkLoad on a server.
    session.dados->execute(QStringLiteral("ANALYZE"));

    // Lower-case inputs, so the search has to fold case to find "São Paulo" and "das Flores".
    const QString city = QStringLiteral("são paulo"), street = QStringLiteral("flores");
    TFCEP &dialog = SharedDialogs::get<TFCEP>();
    // The dialog keeps this raw pointer; onBackend deletes the dialog before the session goes
    // away.
    dialog.setConnection(session.dados.get());
    dialog.show();
    QApplication::processEvents();
    // The search texts are set once, outside the clock; every round only clicks.
    dialog.EdtCidade->setText(city);
    dialog.EdtEndereco->setText(street);
    const SqlDialect &d = session.dados->dialect();
    // Both sides of each LIKE are case-folded by the dialect, with backslash as the escape;
    // ENDERECO appears before CIDADE, matching the order of `names` for the sqlite3 binding.
    const RawQuery raw{QStringLiteral("SELECT CEP, BAIRRO, ESTADO FROM CEP WHERE ") + d.caseFolded(QStringLiteral("ENDERECO"))
                           + QStringLiteral(" LIKE ") + d.caseFolded(QStringLiteral(":ENDERECO"))
                           + QStringLiteral(" ESCAPE '\\' AND ") + d.caseFolded(QStringLiteral("CIDADE"))
                           + QStringLiteral(" LIKE ") + d.caseFolded(QStringLiteral(":CIDADE"))
                           + QStringLiteral(" ESCAPE '\\' ORDER BY CEP"),
                       {QStringLiteral("ENDERECO"), QStringLiteral("CIDADE")},
                       {("%" + street + "%").toUtf8(), ("%" + city + "%").toUtf8()}};
    // The expected count comes from an exact-case query, independent of case folding, and the
    // dialog and all three raw contenders must match it.
    const qint64 expected = session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM CEP WHERE CIDADE = 'São Paulo' "
                                                                      "AND ENDERECO LIKE '%Flores%'"))
                                .toLongLong();
    std::vector<Step> steps;
    // No prepare: each round clicks again with the same texts, and the click runs synchronously
    // inside the clock.
    steps.push_back({QStringLiteral("TFCEP, \"Consultar\""), {}, [&dialog, expected] {
                         dialog.BtnConsultar->click();
                         if (dialog.Grid->rowCount() != expected)
                             qFatal("TFCEP shows %d rows", dialog.Grid->rowCount());
                     }});
    for (Step &s : rawSides(*session.dados, qt, lite, pg, raw, "cep", expected))
        steps.push_back(std::move(s));
    const std::vector<double> ms = rounds(steps, gRounds);
    // Peer 1 is again the program's connection running the raw statement, with a 1.2x goal.
    report(label, QStringLiteral("postal-code search \"%1\" / \"%2\" on %3 rows, %4 rows shown").arg(city, street).arg(count).arg(expected),
           steps, ms, 1, 1.2, BenchSupport::Baseline::sameStatements(QStringLiteral("the search's prepared statement")));
    dialog.hide();
}

// --- TFAutoPre ------------------------------------------------------------

void addQuery(Connection &dic, const QString &code, const QString &sql)
{
    // Registers a dictionary query under `code`, described as 'Itens', carrying the SQL text
    // TFAutoPre will run.
    dic.execute(QStringLiteral("INSERT INTO CONSULTAS (CONSULTA, DESCRICAO, SQL) VALUES (:C, 'Itens', :S)"),
                {{QStringLiteral("C"), code}, {QStringLiteral("S"), sql}});
    // Three displayed columns with order, field, title and format; only the price has a format
    // (",0.00"), and each is given width 80.
    const char *columns[][4] = {{"1", "PRODUTO", "Produto", ""},
                                {"2", "DESCRICAO", "Descrição", ""},
                                {"3", "PRECO", "Preço", ",0.00"}};
    for (const auto &c : columns)
        dic.execute(QStringLiteral("INSERT INTO CONSULTAS_CAMPOS (CONSULTA, ORDEM, CAMPO, TITULO, FORMATACAO, TAMANHO) "
                                   "VALUES (:Q, :O, :C, :T, :F, 80)"),
                    {{QStringLiteral("Q"), code},
                     {QStringLiteral("O"), QString::fromLatin1(c[0]).toInt()},
                     {QStringLiteral("C"), QString::fromLatin1(c[1])},
                     {QStringLiteral("T"), QString::fromUtf8(c[2])},
                     {QStringLiteral("F"), QString::fromLatin1(c[3])}});
}

// The context holds raw pointers into `session` and `order`, so it must not outlive either.
AutoFillContext contextOf(SessionState &session, OrderEntry &order)
{
    AutoFillContext context;
    context.session = &session;
    context.form = order.form.get();
    context.master = &order.master();
    context.grid = &order.items();
    context.prompts = &order.prompts;
    return context;
}

// Registers a query of `rows` products, then times TFAutoPre's opening on it against fetching the
// same rows through the program's connection, QtSql and the C API.
void autoPreFigure(const QString &label, SessionState &session, OrderEntry &order, QSqlDatabase &qt, sqlite3 *lite,
                   PGconn *pg, int rows)
{
    // LIMIT takes `rows`, so "--autopre" must not exceed the product count or every contender's
    // row check fails.
    const QString sql = QStringLiteral("SELECT PRODUTO, DESCRICAO, PRECO\nFROM PRODUTOS\nORDER BY PRODUTO LIMIT %1").arg(rows);
    addQuery(*session.dicionario, QStringLiteral("BENCH_ABERTURA"), sql);
    TFAutoPre &dialog = SharedDialogs::get<TFAutoPre>();
    // Built once, since no order is started here and the context is reused by every round.
    AutoFillContext context = contextOf(session, order);
    std::vector<Step> steps;
    // prepare() reads the dictionary query, runs it and shows the grid; processEvents inside the
    // clock adds the showing and painting to the measured time.
    steps.push_back({QStringLiteral("TFAutoPre opening"), {}, [&] {
                         if (!dialog.prepare(context, QStringLiteral("BENCH_ABERTURA"), QStringLiteral("Auto-Preenchimento")))
                             qFatal("TFAutoPre did not open");
                         QApplication::processEvents();
                         // The dialog's grid model must hold every row of the result.
                         if (dialog.Grid->model().result().rowCount() != rows)
                             qFatal("TFAutoPre shows %lld rows", qint64(dialog.Grid->model().result().rowCount()));
                     },
                     [&dialog] { dialog.hide(); }});
    // No parameters: the three raw contenders run the query text exactly as registered.
    for (Step &s : rawSides(*session.dados, qt, lite, pg, RawQuery{sql, {}, {}}, "abertura", rows))
        steps.push_back(std::move(s));
    const std::vector<double> ms = rounds(steps, gRounds);
    // Peer 1 is the program's connection fetching the rows; the dialog's goal is 1.5x.
    report(label, QStringLiteral("TFAutoPre opening on a %1-row result").arg(rows), steps, ms, 1, 1.5,
           BenchSupport::Baseline::sameStatements(QStringLiteral("the query's statement, its rows fetched")));
}

// --- filling selected rows ------------------------------------------------

void fillFigure(const QString &label, SessionState &session, OrderEntry &order, QSqlDatabase &qt, sqlite3 *lite,
                PGconn *pg, int rows)
{
    // Same product query as the opening figure, capped at "--fill" rows and registered under its
    // own code.
    const QString sql = QStringLiteral("SELECT PRODUTO, DESCRICAO, PRECO\nFROM PRODUTOS\nORDER BY PRODUTO LIMIT %1").arg(rows);
    addQuery(*session.dicionario, QStringLiteral("BENCH_PREENCHIMENTO"), sql);
    // Read once, before any clock, as input for the direct append and the raw inserts.
    const RowSet source = session.dados->select(sql);
    TFAutoPre &dialog = SharedDialogs::get<TFAutoPre>();
    Dataset &items = order.items();
    FormSession &form = *order.form;
    // An order being typed, its items empty, lookups paused as the
    // dispatcher pauses them around the dialog.
    const auto startOrder = [&] {
        // Starts a new order with client 1 and turns lookups off; both the dialog and the direct
        // append begin from this state.
        order.ops->insert();
        order.master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
        form.switches().lookups = false;
    };
    const auto dropOrder = [&] {
        // Every fill contender must leave exactly `rows` items before the order is discarded and
        // lookups are turned back on.
        if (items.rowCount() != rows)
            qFatal("the order holds %lld items", qint64(items.rowCount()));
        order.ops->cancelConfirmed();
        form.switches().lookups = true;
    };
    // Captured by reference and rebuilt after startOrder in each round, so prepare and
    // fillSelected see the order as it stands then.
    AutoFillContext context;
    std::vector<Step> steps;
    // Opening, running the query and selecting every row all happen in prepare, outside the clock;
    // only fillSelected is timed, and finish hides the dialog and discards the order.
    steps.push_back({QStringLiteral("TFAutoPre fill selected"),
                     [&] {
                         startOrder();
                         context = contextOf(session, order);
                         if (!dialog.prepare(context, QStringLiteral("BENCH_PREENCHIMENTO"),
                                             QStringLiteral("Auto-Preenchimento")))
                             qFatal("TFAutoPre did not open");
                         QApplication::processEvents();
                         // Selects all rows, and checks the selection covers exactly `rows` rows
                         // before fillSelected is timed.
                         dialog.Grid->Grid->selectAll();
                         if (dialog.Grid->Grid->selectionModel()->selectedRows().size() != rows)
                             qFatal("TFAutoPre selected %lld rows",
                                    qint64(dialog.Grid->Grid->selectionModel()->selectedRows().size()));
                     },
                     [&dialog] { dialog.fillSelected(); },
                     [&] {
                         dialog.hide();
                         dropOrder();
                     }});
    // The same rows appended straight into the items dataset: for each source row, append, copy
    // values by column name, post.
    steps.push_back({QStringLiteral("items dataset, append and post"), startOrder,
                     [&] {
                         const QStringList &names = source.columns();
                         for (int r = 0; r < source.rowCount(); ++r) {
                             items.append();
                             for (int c = 0; c < names.size(); ++c) {
                                 // A source column with no field of the same name in the items is
                                 // skipped.
                                 if (Field *f = items.findField(names[c]))
                                     f->setValue(source.value(r, c));
                             }
                             // Posted once per row, as a user would enter each item.
                             items.post();
                         }
                     },
                     dropOrder});
    // The same rows written raw, in a transaction rolled back after the
    // clock, against an order of their own.
    const qint64 orderKey = session.dados->selectValue(QStringLiteral("SELECT CAST(MIN(PEDIDO) AS INTEGER) FROM PEDIDOS")).toLongLong();
    std::vector<QByteArray> codes, prices;
    for (int r = 0; r < source.rowCount(); ++r) {
        codes.push_back(source.value(r, 0).toString().toUtf8());
        const QVariant price = source.value(r, 2);
        // A Decimal price is written with Decimal's own toString; any other type uses QVariant's
        // conversion.
        prices.push_back(price.metaType() == QMetaType::fromType<Decimal>() ? price.value<Decimal>().toString().toUtf8()
                                                                            : price.toString().toUtf8());
    }
    const QByteArray key = QByteArray::number(orderKey);
    // The parameters appear in the order PEDIDO, PRODUTO, PRECO, matching bind indexes 1, 2 and 3
    // on the sqlite3 side.
    const QString insert = QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, PRECO) VALUES (:PEDIDO, :PRODUTO, :PRECO)");
    // Prepared once, outside the clock; each round only binds and executes.
    auto query = std::make_shared<QSqlQuery>(qt);
    if (!query->prepare(insert))
        qFatal("Qt prepare: %s", qPrintable(query->lastError().text()));
    // A transaction opened before the clock and rolled back after it, so none of these rows remain
    // between rounds.
    steps.push_back({QStringLiteral("inserts, QtSql"), [&qt] { qt.transaction(); },
                     [query, key, codes, prices] {
                         for (size_t r = 0; r < codes.size(); ++r) {
                             // Every value is bound as text on every row.
                             query->bindValue(QStringLiteral(":PEDIDO"), QString::fromLatin1(key));
                             query->bindValue(QStringLiteral(":PRODUTO"), QString::fromUtf8(codes[r]));
                             query->bindValue(QStringLiteral(":PRECO"), QString::fromUtf8(prices[r]));
                             if (!query->exec())
                                 qFatal("Qt insert: %s", qPrintable(query->lastError().text()));
                         }
                     },
                     [&qt] { qt.rollback(); }});
    // BEGIN IMMEDIATE takes SQLite's write lock before the clock, so lock acquisition is not
    // timed; the ROLLBACK in finish frees it before the next contender writes.
    if (lite) {
        sqlite3_stmt *st = BenchSupport::sqlitePrepare(lite, insert.toUtf8().constData());
        steps.push_back({QStringLiteral("inserts, sqlite3"), [lite] { BenchSupport::sqliteExec(lite, "BEGIN IMMEDIATE"); },
                         [st, key, codes, prices] {
                             for (size_t r = 0; r < codes.size(); ++r) {
                                 sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_STATIC);
                                 sqlite3_bind_text(st, 2, codes[r].constData(), int(codes[r].size()), SQLITE_STATIC);
                                 sqlite3_bind_text(st, 3, prices[r].constData(), int(prices[r].size()), SQLITE_STATIC);
                                 // Any failed insert stops the run.
                                 if (sqlite3_step(st) != SQLITE_DONE)
                                     qFatal("sqlite3 insert failed");
                                 sqlite3_reset(st);
                             }
                         },
                         [lite] { BenchSupport::sqliteExec(lite, "ROLLBACK"); }});
    } else {
        // Prepared under its own name "itens" with $1 to $3 in the same order as the bindings
        // below.
        BenchSupport::pgPrepare(pg, "itens", "INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, PRECO) VALUES ($1, $2, $3)", 3);
        steps.push_back({QStringLiteral("inserts, libpq"), [pg] { BenchSupport::pgExec(pg, "BEGIN"); },
                         [pg, key, codes, prices] {
                             for (size_t r = 0; r < codes.size(); ++r) {
                                 // Text-format values, each null-terminated, so no lengths are
                                 // passed.
                                 const char *values[] = {key.constData(), codes[r].constData(), prices[r].constData()};
                                 PGresult *res = PQexecPrepared(pg, "itens", 3, values, nullptr, nullptr, 0);
                                 if (PQresultStatus(res) != PGRES_COMMAND_OK)
                                     qFatal("libpq insert: %s", PQerrorMessage(pg));
                                 PQclear(res);
                             }
                         },
                         [pg] { BenchSupport::pgExec(pg, "ROLLBACK"); }});
    }
    const std::vector<double> ms = rounds(steps, gRounds);
    // Peer 1 is the direct dataset append; the raw inserts are reported as other statements, the
    // inserts alone.
    report(label, QStringLiteral("filling %1 selected rows into the order's items").arg(rows), steps, ms, 1, 1.5,
           BenchSupport::Baseline::otherStatements(QStringLiteral("the same rows' inserts alone")));
}

// --- the revenue lookup ---------------------------------------------------

struct StandIn
{
    QTemporaryDir state;
    QProcess process;
    int port = 0;

    // Stops the run unless the whole content is written under `name` in the state directory.
    void write(const QString &name, const QByteArray &content)
    {
        QFile f(state.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(name));
    }
};

void revenueFigure()
{
    // The page directory comes from a compile-time path into the source tree.
    const QString pages = QStringLiteral(TALVENOR_BENCH_SOURCE_DIR "/tests/engine/revenue");
    StandIn server;
    server.process.start(QStringLiteral("/usr/bin/python3"),
                         {pages + QStringLiteral("/revenue_stand_in.py"), QStringLiteral("--pages"), pages,
                          QStringLiteral("--state"), server.state.path()});
    // Reads one line per wake-up, waiting up to 20 s each time; if output stops or the process
    // exits before "READY ", the port stays 0 and the run stops below.
    while (server.process.waitForReadyRead(20000)) {
        const QByteArray line = server.process.readLine().trimmed();
        if (line.startsWith("READY ")) {
            // Everything after the six characters of "READY " is the port number.
            server.port = line.mid(6).toInt();
            break;
        }
    }
    if (server.port <= 0)
        qFatal("the revenue stand-in did not start");
    // A 180 by 50 solid dark green JPEG stored as captcha.jpg in the state directory; the timed
    // contender checks that the image it fetches decodes as a JPEG.
    QImage captcha(180, 50, QImage::Format_RGB32);
    captcha.fill(Qt::darkGreen);
    captcha.save(server.state.filePath(QStringLiteral("captcha.jpg")), "JPEG");
    // The local copy of the request page supplies the viewstate and image address computed before
    // any clock.
    QFile requestPage(pages + QStringLiteral("/request_page.html"));
    if (!requestPage.open(QIODevice::ReadOnly))
        qFatal("no request page");
    const QString cnpj = QStringLiteral("12.345.678/0001-95"), typedCaptcha = QStringLiteral("AB cd");
    // The form body built from the local page's viewstate, CNPJ and typed captcha is written both
    // as "expected" and as "body", the file curl posts with --data-binary.
    const QByteArray body = CnpjRevenueLookup::formBody(CnpjRevenueLookup::viewstate(QString::fromLatin1(requestPage.readAll())),
                                                        cnpj, typedCaptcha);
    server.write(QStringLiteral("expected"), body);
    server.write(QStringLiteral("scenario"), "valid");
    server.write(QStringLiteral("body"), body);
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(server.port);
    const QString requestUrl = host + CnpjRevenueLookup::requestPath();
    // The file was read to its end for the body above, so it is rewound before the image address
    // is taken from it.
    const QString imageUrl = CnpjRevenueLookup::imageAddress(QString::fromLatin1(
                                                                 [&] {
                                                                     requestPage.seek(0);
                                                                     return requestPage.readAll();
                                                                 }()),
                                                             host);
    const QString postUrl = host + CnpjRevenueLookup::postPath();

    // curl's one run: the page and its image in one cookie session, the
    // query posted with that session's cookie; `again` adds the dialog's
    // next page and image.
    const auto curlArguments = [&](bool again) {
        const QString sink = QStringLiteral("/dev/null");
        // "-s" silences progress, "-b" with an empty name turns on curl's cookie engine without
        // reading a file, and "-w" prints each transfer's status followed by a space, so three
        // transfers print "200 200 200 ".
        const QStringList session{QStringLiteral("-s"), QStringLiteral("-b"), QString(), QStringLiteral("-w"),
                                  QStringLiteral("%{http_code} ")};
        QStringList a = session;
        // Both URLs in the first group share one cookie jar, and curl keeps that jar across --next
        // within one run.
        a << QStringLiteral("-o") << sink << requestUrl << QStringLiteral("-o") << sink << imageUrl;
        a << QStringLiteral("--next") << session << QStringLiteral("-o") << sink << QStringLiteral("--data-binary")
          << QLatin1Char('@') + server.state.filePath(QStringLiteral("body")) << postUrl;
        // The extra group reloads the page and its image after the post, matching what the dialog
        // requests after a query.
        if (again)
            a << QStringLiteral("--next") << session << QStringLiteral("-o") << sink << requestUrl << QStringLiteral("-o")
              << sink << imageUrl;
        return a;
    };
    // Allows 30 s and stops the run on a timeout or a non-zero exit; the trimmed output is the
    // list of status codes.
    const auto runCurl = [](const QStringList &arguments) {
        QProcess curl;
        curl.start(QStringLiteral("/usr/bin/curl"), arguments);
        if (!curl.waitForFinished(30000) || curl.exitCode() != 0)
            qFatal("curl failed");
        return QString::fromLatin1(curl.readAllStandardOutput()).trimmed();
    };
    // Every request answered as the dialog's are: the post only with the
    // cookie the page set in that run.
    const QString curlThree = runCurl(curlArguments(false));
    if (curlThree != QLatin1String("200 200 200"))
        qFatal("curl's three requests answered %s", qPrintable(curlThree));

    HttpSession::Options options;
    std::vector<Step> three;
    three.push_back({QStringLiteral("HttpSession + CnpjRevenueLookup"), {}, [&] {
                         // A new session each round, so no cookie carries over from one round to
                         // the next.
                         HttpSession http(options);
                         const QString page = http.get(requestUrl).text();
                         // The image address is taken from the page served in this round, not from
                         // the local copy.
                         const QString image = CnpjRevenueLookup::imageAddress(page, host);
                         QByteArray picture = http.get(image).body;
                         // Decoding the picture is inside the clock, as the dialog must decode the
                         // image it shows.
                         QBuffer buffer(&picture);
                         QImageReader reader(&buffer, "JPEG");
                         if (reader.read().isNull())
                             qFatal("no picture");
                         // The form is rebuilt from the served page's viewstate each round.
                         const QByteArray form =
                             CnpjRevenueLookup::formBody(CnpjRevenueLookup::viewstate(page), cnpj, typedCaptcha);
                         QString answer = http.postForm(postUrl, form).text();
                         // Line breaks are removed from the answer before its messages and
                         // registration fields are parsed.
                         answer.remove(QStringLiteral("\r\n"));
                         const QStringList messages = CnpjRevenueLookup::answerMessages(answer);
                         const QStringList items = CnpjRevenueLookup::registration(answer);
                         // Success means no message text at all and a non-empty first registration
                         // item.
                         if (!messages.join(QString()).isEmpty() || items.value(0).isEmpty())
                             qFatal("the answer was not read");
                     }});
    // Each round's curl time includes starting the curl process.
    three.push_back({QStringLiteral("curl, three requests"), {}, [&] { runCurl(curlArguments(false)); }});
    const std::vector<double> ms3 = rounds(three, gRounds);
    // Peer 1 is curl, with a 1.5x goal.
    report(QStringLiteral("HTTP"), QStringLiteral("the revenue lookup's three requests against the local stand-in"), three,
           ms3, 1, 1.5, BenchSupport::Baseline::notTheCApi(QStringLiteral("curl making the same requests")));

    InstallationSettings settings;
    settings.revenueHost = host;
    TFLer_Receita &dialog = SharedDialogs::get<TFLer_Receita>();
    dialog.setSettings(settings);
    dialog.EdtCNPJ->setText(cnpj);
    // Checked once before timing: all five of curl's requests must get 200.
    if (runCurl(curlArguments(true)) != QLatin1String("200 200 200 200 200"))
        qFatal("curl's five requests failed");
    std::vector<Step> five;
    five.push_back({QStringLiteral("TFLer_Receita load + \"Consultar\""),
                    [&dialog] {
                        for (QLineEdit *e : dialog.Answers)
                            e->clear();
                    },
                    [&] {
                        // Loads the request page and its image, types the captcha, then queries;
                        // all of it is timed.
                        dialog.loadRequestPage();
                        dialog.EdtCaptcha->setText(typedCaptcha);
                        dialog.consult();
                        // On failure, prints the dialog's memo text with the error.
                        if (dialog.Answers[0]->text().isEmpty() || dialog.captchaImage().isNull())
                            qFatal("the dialog read no answer: %s", qPrintable(dialog.Memo1->toPlainText()));
                    }});
    five.push_back({QStringLiteral("curl, five requests"), {}, [&] { runCurl(curlArguments(true)); }});
    const std::vector<double> ms5 = rounds(five, gRounds);
    report(QStringLiteral("HTTP"), QStringLiteral("the revenue dialog's showing and query (five requests)"), five, ms5, 1, 1.5,
           BenchSupport::Baseline::notTheCApi(QStringLiteral("curl making the same requests")));
    server.process.kill();
    server.process.waitForFinished(5000);
}

// Runs the four database figures on one backend with its own session and raw connections, then
// releases both before the next backend.
void onBackend(const QString &label, const QString &root, const QString &server, int products)
{
    SessionState session;
    // A window session as ADMIN; OrderEntry's admin log-in and the sample tables follow on it.
    BenchSupport::openWindowSession(session, root, server, QStringLiteral("ADMIN"));
    OrderEntry::logInAsAdmin(session);
    SampleBusinessTables::create(*session.dicionario, *session.dados);
    Connection &data = *session.dados;
    // A client, an order whose MIN(PEDIDO) keys the raw inserts in fillFigure, and user 1's rights
    // on the PEDIDOS form.
    data.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    data.execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE, TOTAL) VALUES (1, 0)"));
    data.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, "
                                "NAVEGACAO) VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
    // Raw connections for the QtSql and C API contenders, separate from the program's own
    // connection.
    QSqlDatabase qt = BenchSupport::rawDatabase(server);
    const bool sqlite = ServerAddress::parse(server).backend() == Backend::Sqlite;
    // Exactly one of the two C API handles is opened, chosen by the server address's backend.
    sqlite3 *lite = sqlite ? BenchSupport::rawSqlite(server) : nullptr;
    PGconn *pg = sqlite ? nullptr : BenchSupport::rawPg(server);
    QTextStream(stdout) << label << ": " << gRounds << " rounds, medians" << Qt::endl;
    // The products are the other figures' rows too.
    productsFigure(label, session, server, qt, lite, pg, products);
    if (wanted("postal"))
        postalFigure(label, session, server, qt, lite, pg, gPostalRows);
    {
        // The order form lives only while the TFAutoPre and fill figures run, and is destroyed
        // before the log is flushed and the dialogs deleted.
        OrderEntry order(session);
        if (wanted("autopre"))
            autoPreFigure(label, session, order, qt, lite, pg, gAutoPreRows);
        if (wanted("fill"))
            fillFigure(label, session, order, qt, lite, pg, gFillRows);
    }
    session.executionLog.flush();
    // The kept dialogs hold this session's connection and texts: the next
    // backend makes its own.
    delete &SharedDialogs::get<TFConsPro>();
    delete &SharedDialogs::get<TFCEP>();
    delete &SharedDialogs::get<TFAutoPre>();
    // Only the handle opened above is closed.
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
    qt.close();
}

} // namespace

// Runs the revenue figure first, then, unless only that was asked for, the database figures on
// each backend that onEachBackend selects from the arguments.
int main(int argc, char **argv)
{
    // Set before QApplication is built, so the offscreen platform is chosen and no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A flag must be followed by a value; one given last is ignored. Flags such as "--pg",
    // "--pg-only" and "--products" are left for onEachBackend.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            gRounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--only"))
            gOnly = args[i + 1];
        else if (args[i] == QLatin1String("--postal"))
            gPostalRows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--autopre"))
            gAutoPreRows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--fill"))
            gFillRows = args[i + 1].toInt();
    }
    // The revenue figure needs no database, so it runs before any backend is opened.
    if (wanted("revenue"))
        revenueFigure();
    if (gOnly == QLatin1String("revenue"))
        return 0;
    // A database of its own on the server named, dropped after the run: the
    // figures' tables never meet another program's.
    QStringList backendArgs = args;
    // Only a "--pg" followed by a URL switches the run to a database of its own.
    const qsizetype pgAt = backendArgs.indexOf(QStringLiteral("--pg"));
    PGconn *admin = nullptr;
    QByteArray ownDatabase;
    if (pgAt >= 0 && pgAt + 1 < backendArgs.size()) {
        QString &url = backendArgs[pgAt + 1];
        admin = BenchSupport::rawPg(url);
        // One name, so that a run stopped half-way leaves nothing behind the
        // next one.
        ownDatabase = "talvenor_bench_autofill";
        // FORCE ends any sessions still connected to a leftover copy so the drop can proceed.
        BenchSupport::pgExec(admin, ("DROP DATABASE IF EXISTS " + ownDatabase + " WITH (FORCE)").constData());
        BenchSupport::pgExec(admin, ("CREATE DATABASE " + ownDatabase).constData());
        // Keeps the URL up to its last "/" and replaces the database name: ".../postgres" becomes
        // ".../talvenor_bench_autofill".
        url = url.left(url.lastIndexOf(QLatin1Char('/')) + 1) + QString::fromLatin1(ownDatabase);
    }
    // Products default to 200,000 unless "--products" is given; the returned code becomes the
    // program's exit code.
    const int code = BenchSupport::onEachBackend(backendArgs, QStringLiteral("--products"), 200000, onBackend);
    if (admin) {
        // The same database is dropped again after every backend has run.
        BenchSupport::pgExec(admin, ("DROP DATABASE IF EXISTS " + ownDatabase + " WITH (FORCE)").constData());
        PQfinish(admin);
    }
    return code;
}
