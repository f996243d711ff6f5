// Measures the table designer on a table of 300 fields with rows in every
// satellite: opening it in the designer's window (every dataset read and the
// window painted offscreen), renumbering its fields, and posting one field
// with its audit; each beside the Qt peer and the C-API limit running the
// same statements.
//
// Usage: bench_tabledesigner [--pg pg://user@host:port/database] [--rounds N]
// The PostgreSQL database must exist; an installation is created in it.

#include "BenchSupport.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/TableDesigner.h"
#include "designer/ui/TFTabelas.h"

#include <QApplication>
#include <QSqlRecord>
#include <QTextStream>

using namespace BenchSupport;

namespace {

QTextStream out(stdout);

// Fields are numbered 1 to 300. The order written for each is ten times its number, so the orders
// run from 10 to 3000.
constexpr int kFields = 300;
const QString kTable = QStringLiteral("BENCH_CAMPOS");

// Writes the table's dictionary rows and ten rows into each of ten satellite tables, all in one
// transaction committed at the end.
void writeTable(Connection &dict)
{
    QList<FieldDef> fields;
    for (int i = 1; i <= kFields; ++i) {
        FieldDef f = DictionaryRows::field(QStringLiteral("CAMPO_%1").arg(i), QStringLiteral("Campo %1").arg(i),
                                           QStringLiteral("A"), 40);
        // Renumbering and the raw post both rely on these orders: the raw contenders update ORDEM
        // 10, and the raw passes expect 10 through 3000.
        f.ordem = i * 10;
        fields << f;
    }
    Transaction t(dict);
    DictionaryRows::writeTable(dict, DictionaryRows::table(kTable, QStringLiteral("Bench"), 123456, fields));
    // A database left by an earlier run starts again from the same rows.
    for (const char *satellite : {"TABELAS_DEPENDENTES", "TABELAS_ROTINAS", "TOTALIZACAO", "TOTALIZACAO_ORIGEM",
                                  "RATEIOS", "RATEIOS_ORIGEM", "ATUALIZACOES", "ATUALIZACOES_CAMPOS", "INTEGRACOES"})
        dict.execute(QStringLiteral("DELETE FROM %1 WHERE TABELA = :T").arg(QString::fromLatin1(satellite)),
                     {{QStringLiteral("T"), kTable}});
    // Ten rows per satellite, with ORDEM 10 to 100. The origin and field rows all hang off the
    // parent row with order 10.
    for (int i = 1; i <= 10; ++i) {
        const SqlParams r{{QStringLiteral("T"), kTable}, {QStringLiteral("O"), i * 10}};
        for (const char *sql :
             {"INSERT INTO TABELAS_DETAIL (TABELA, ORDEM, DETAIL) VALUES (:T, :O, 'D')",
              "INSERT INTO TABELAS_DEPENDENTES (TABELA, ORDEM, DEPENDENTE) VALUES (:T, :O, 'D')",
              "INSERT INTO TABELAS_ROTINAS (TABELA, ORDEM, ROTINA) VALUES (:T, :O, 'R')",
              "INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES (:T, :O, 'C')",
              "INSERT INTO TOTALIZACAO_ORIGEM (TABELA, ORDEM_TOTALIZACAO, ORDEM, TABELA_ORIGEM) VALUES (:T, 10, :O, 'X')",
              "INSERT INTO RATEIOS (TABELA, ORDEM, CAMPO) VALUES (:T, :O, 'C')",
              "INSERT INTO RATEIOS_ORIGEM (TABELA, ORDEM_RATEIO, ORDEM, TABELA_ORIGEM) VALUES (:T, 10, :O, 'X')",
              "INSERT INTO ATUALIZACOES (TABELA, ORDEM, ATUALIZACAO) VALUES (:T, :O, 'A')",
              "INSERT INTO ATUALIZACOES_CAMPOS (TABELA, ORDEM_ATUALIZACAO, ORDEM) VALUES (:T, 10, :O)",
              "INSERT INTO INTEGRACOES (TABELA, ORDEM, INTEGRACAO, SQL) VALUES (:T, :O, 1, 'SELECT 1')"})
            dict.execute(QString::fromLatin1(sql), r);
    }
    t.commit();
}

// Twelve reads, each bound to the table name by its single '?'. They are what the Qt and C API
// contenders run as the opening baseline.
const QStringList kSatelliteReads = {
    QStringLiteral("SELECT * FROM TABELAS WHERE TABELA = ?"),
    QStringLiteral("SELECT * FROM CAMPOS WHERE TABELA = ? ORDER BY TABELA, ORDEM"),
    QStringLiteral("SELECT * FROM TABELAS_DETAIL WHERE TABELA = ? ORDER BY TABELA, ORDEM"),
    QStringLiteral("SELECT * FROM TABELAS_DEPENDENTES WHERE TABELA = ? ORDER BY TABELA, ORDEM"),
    QStringLiteral("SELECT * FROM TABELAS_ROTINAS WHERE TABELA = ? ORDER BY TABELA, ORDEM"),
    QStringLiteral("SELECT * FROM TOTALIZACAO WHERE TABELA = ? ORDER BY TABELA, ORDEM"),
    QStringLiteral("SELECT * FROM TOTALIZACAO_ORIGEM WHERE TABELA = ? ORDER BY TABELA, ORDEM_TOTALIZACAO, ORDEM"),
    QStringLiteral("SELECT * FROM RATEIOS WHERE TABELA = ? ORDER BY TABELA, ORDEM"),
    QStringLiteral("SELECT * FROM RATEIOS_ORIGEM WHERE TABELA = ? ORDER BY TABELA, ORDEM_RATEIO, ORDEM"),
    QStringLiteral("SELECT * FROM ATUALIZACOES WHERE TABELA = ? ORDER BY TABELA, ORDEM"),
    QStringLiteral("SELECT * FROM ATUALIZACOES_CAMPOS WHERE TABELA = ? ORDER BY TABELA, ORDEM_ATUALIZACAO, ORDEM"),
    QStringLiteral("SELECT * FROM INTEGRACOES WHERE TABELA = ? ORDER BY TABELA, ORDEM"),
};

// Turns every '?' into $1, e.g. "WHERE TABELA = ?" into "WHERE TABELA = $1". This only fits
// statements with one placeholder; the two-placeholder title update is rewritten separately
// further down.
QString pgText(const QString &sql)
{
    QString s = sql;
    return s.replace(QLatin1Char('?'), QStringLiteral("$1"));
}

void measure(const QString &label, const QString &, const QString &server, int rounds)
{
    auto dict = openDictionary(server);
    auto data = openData(server);
    writeTable(*dict);
    // The backend of the dictionary connection decides which raw connections are made: SQLite
    // files, or PostgreSQL through a search path.
    const bool sqlite = dict->backend() == Backend::Sqlite;
    const ServerAddress address = ServerAddress::parse(server);

    // The Qt peer and the C API on the dictionary database.
    QSqlDatabase qt;
    sqlite3 *lite = nullptr;
    PGconn *pg = nullptr;
    const QByteArray table = kTable.toUtf8();
    if (sqlite) {
        // A named connection, so it stands apart from Qt's default connection.
        qt = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw-dict"));
        qt.setDatabaseName(address.databaseFile(EnvironmentSpec().dictionaryDatabase));
        qt.open();
        if (sqlite3_open_v2(address.databaseFile(EnvironmentSpec().dictionaryDatabase).toUtf8().constData(), &lite,
                            SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK)
            qFatal("sqlite3 open");
        // With the busy timeout, the C connection waits up to 5000 ms for a lock held on the same
        // file by another connection, instead of failing at once.
        sqlite3_busy_timeout(lite, 5000);
        // The log is another file, attached as the program's sessions attach it.
        const QString attach = QStringLiteral("ATTACH DATABASE '%1' AS QMZ_LOG_DICIONARIO")
                                   .arg(address.databaseFile(QStringLiteral("QMZ_LOG_DICIONARIO")));
        // The audit insert in the post names QMZ_LOG_DICIONARIO.LOG_DICIONARIO, so both raw SQLite
        // connections attach it under that name.
        sqliteExec(lite, attach.toUtf8().constData());
        QSqlQuery(qt).exec(attach);
    } else {
        qt = rawDatabase(server);
        // The dictionary tables live in a schema of their own. Putting it first on the search path
        // lets the unqualified table names in the statements resolve to it.
        const QString schema = dict->schemaOf(EnvironmentSpec().dictionaryDatabase).toLower();
        QSqlQuery(qt).exec(QStringLiteral("SET search_path = %1, public").arg(schema));
        pg = rawPg(server);
        pgExec(pg, QStringLiteral("SET search_path = %1, public").arg(schema).toUtf8().constData());
    }

    auto readAllC = [&] {
        for (const QString &sql : kSatelliteReads) {
            if (lite) {
                sqlite3_stmt *st = sqlitePrepare(lite, sql.toUtf8().constData());
                // SQLITE_STATIC makes SQLite use the bytes of table without copying them. table
                // lives until measure returns, which outlasts every statement.
                sqlite3_bind_text(st, 1, table.constData(), -1, SQLITE_STATIC);
                // Each column of each row is read as text, so the values are actually produced
                // rather than only stepped over.
                while (sqlite3_step(st) == SQLITE_ROW) {
                    for (int c = 0; c < sqlite3_column_count(st); ++c)
                        (void)sqlite3_column_text(st, c);
                }
                sqlite3_finalize(st);
            } else {
                const char *values[] = {table.constData()};
                // PQexecParams returns the whole result at once, so clearing it right away still
                // counts the transfer of every row.
                PGresult *r = PQexecParams(pg, pgText(sql).toUtf8().constData(), 1, nullptr, values, nullptr, nullptr, 0);
                PQclear(r);
            }
        }
    };
    // Reads every value of every row, to match the C API reading.
    auto readAllQt = [&] {
        for (const QString &sql : kSatelliteReads) {
            QSqlQuery q(qt);
            q.prepare(sql);
            q.addBindValue(kTable);
            q.exec();
            while (q.next()) {
                for (int c = 0; c < q.record().count(); ++c)
                    (void)q.value(c);
            }
        }
    };

    // Opening: the window exists and is shown; each round opens the table
    // from an empty list and paints.
    TFTabelas window(std::make_unique<TableDesigner>(*dict, QStringLiteral("BENCH")), *data, {});
    window.resize(1200, 800);
    window.show();
    // The designer's first callable runs before the timed one. It empties the list with a blank
    // search and paints, so each timed openTable starts from the same state.
    std::vector<Contender> open = {
        {QStringLiteral("designer"), [&] { window.designer().search(QString()); window.grab(); },
         [&] {
             window.designer().openTable(kTable);
             window.grab();
         }},
        {QStringLiteral("Qt"), {}, readAllQt},
        {QStringLiteral("C API"), {}, readAllC},
    };
    out << label << " open a table of " << kFields << " fields: " << sideBySide(open, interleaved(open, rounds), Baseline::sameStatements())
        << Qt::endl;

    // Renumbering: the designer's two passes against the same 600 UPDATEs.
    TableDesigner designer(*dict, QStringLiteral("BENCH"));
    // A second designer, opened on the table, serves both renumbering and posting. The window's
    // designer stays with the opening.
    designer.open();
    designer.openTable(kTable);
    const QString update = QStringLiteral("UPDATE CAMPOS SET ORDEM = ? WHERE TABELA = ? AND ORDEM = ?");
    // Two passes of 300 updates each. The first runs from the last field to the first, moving each
    // to a temporary order: i = 299 gives (99999, 3000) and i = 0 gives (99700, 10). The second
    // pass moves them back, (10, 99700) through (3000, 99999). The temporary orders 99700 to 99999
    // never meet the real ones, and every round ends with orders 10 to 3000 again.
    auto rawPasses = [&](const std::function<void(int, int)> &run) {
        for (int i = kFields - 1; i >= 0; --i)
            run(99999 - (kFields - 1 - i), (i + 1) * 10);
        for (int i = 0; i < kFields; ++i)
            run((i + 1) * 10, 99999 - (kFields - 1 - i));
    };
    std::vector<Contender> renumber = {
        {QStringLiteral("designer"), {}, [&] { designer.renumberFields(); }},
        {QStringLiteral("Qt"), {},
         [&] {
             qt.transaction();
             QSqlQuery q(qt);
             q.prepare(update);
             rawPasses([&](int nova, int atual) {
                 q.addBindValue(nova);
                 q.addBindValue(kTable);
                 q.addBindValue(atual);
                 // Each update must touch exactly one row. Otherwise the run aborts, since the
                 // passes would no longer be doing the same work as the designer.
                 if (!q.exec() || q.numRowsAffected() != 1)
                     qFatal("Qt update: %s", qPrintable(q.lastError().text()));
             });
             qt.commit();
         }},
        {QStringLiteral("C API"), {},
         [&] {
             if (lite) {
                 // BEGIN IMMEDIATE takes the write lock at the start, so the 600 updates run under
                 // a single lock.
                 sqliteExec(lite, "BEGIN IMMEDIATE");
                 sqlite3_stmt *st = sqlitePrepare(lite, update.toUtf8().constData());
                 rawPasses([&](int nova, int atual) {
                     sqlite3_bind_int(st, 1, nova);
                     sqlite3_bind_text(st, 2, table.constData(), -1, SQLITE_STATIC);
                     sqlite3_bind_int(st, 3, atual);
                     if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(lite) != 1)
                         qFatal("sqlite3 update: %s", sqlite3_errmsg(lite));
                     // Resetting lets the one prepared statement run again with the next bindings.
                     sqlite3_reset(st);
                 });
                 sqlite3_finalize(st);
                 sqliteExec(lite, "COMMIT");
             } else {
                 pgExec(pg, "BEGIN");
                 // The named statement is prepared on the first round only. Later rounds execute
                 // the same "renumber" statement.
                 static bool prepared = false;
                 if (!prepared) {
                     pgPrepare(pg, "renumber", "UPDATE CAMPOS SET ORDEM = $1 WHERE TABELA = $2 AND ORDEM = $3", 3);
                     prepared = true;
                 }
                 rawPasses([&](int nova, int atual) {
                     const QByteArray n = QByteArray::number(nova), a = QByteArray::number(atual);
                     const char *values[] = {n.constData(), table.constData(), a.constData()};
                     PGresult *r = PQexecPrepared(pg, "renumber", 3, values, nullptr, nullptr, 0);
                     // PQcmdTuples gives the affected row count as text, so one updated row reads
                     // "1".
                     if (QByteArray(PQcmdTuples(r)) != "1")
                         qFatal("libpq update: %s", PQerrorMessage(pg));
                     PQclear(r);
                 });
                 pgExec(pg, "COMMIT");
             }
         }},
    };
    out << label << " renumber " << kFields << " fields: " << sideBySide(renumber, interleaved(renumber, rounds), Baseline::sameStatements())
        << Qt::endl;

    // Posting one field with its audit row, against the same two writes.
    int round = 0;
    const QString log = QStringLiteral("INSERT INTO QMZ_LOG_DICIONARIO.LOG_DICIONARIO (DATA, USUARIO, BANCO_DE_DADOS, "
                                       "TABELA, OBJETO, CAMPO, ANTERIOR, ATUAL) VALUES (CURRENT_TIMESTAMP, 'BENCH', "
                                       "'X', 'CAMPOS', 'T.C', 'TITULO', 'A', ?)");
    const QString title = QStringLiteral("UPDATE CAMPOS SET TITULO = ? WHERE TABELA = ? AND ORDEM = 10");
    std::vector<Contender> post = {
        {QStringLiteral("designer"), {},
         [&] {
             // The designer edits the first row of its fields dataset. The raw contenders update
             // the row with ORDEM 10, the first field as writeTable numbered them.
             Dataset &f = designer.fields();
             f.first();
             f.edit();
             f.fieldByName(QStringLiteral("TITULO")).setValue(QStringLiteral("Titulo %1").arg(++round));
             f.post();
         }},
        {QStringLiteral("Qt"), {},
         [&] {
             const QString text = QStringLiteral("Titulo %1").arg(++round);
             qt.transaction();
             QSqlQuery l(qt);
             l.prepare(log);
             l.addBindValue(text);
             l.exec();
             QSqlQuery u(qt);
             u.prepare(title);
             u.addBindValue(text);
             u.addBindValue(kTable);
             u.exec();
             qt.commit();
         }},
        {QStringLiteral("C API"), {},
         [&] {
             // The audit insert runs before the title update inside one transaction, the same two
             // writes in the same order as the Qt contender.
             const QByteArray text = QStringLiteral("Titulo %1").arg(++round).toUtf8();
             if (lite) {
                 sqliteExec(lite, "BEGIN IMMEDIATE");
                 sqlite3_stmt *l = sqlitePrepare(lite, log.toUtf8().constData());
                 sqlite3_bind_text(l, 1, text.constData(), -1, SQLITE_STATIC);
                 sqlite3_step(l);
                 sqlite3_finalize(l);
                 sqlite3_stmt *u = sqlitePrepare(lite, title.toUtf8().constData());
                 sqlite3_bind_text(u, 1, text.constData(), -1, SQLITE_STATIC);
                 sqlite3_bind_text(u, 2, table.constData(), -1, SQLITE_STATIC);
                 sqlite3_step(u);
                 sqlite3_finalize(u);
                 sqliteExec(lite, "COMMIT");
             } else {
                 pgExec(pg, "BEGIN");
                 const char *lv[] = {text.constData()};
                 PQclear(PQexecParams(pg, pgText(log).toUtf8().constData(), 1, nullptr, lv, nullptr, nullptr, 0));
                 const char *uv[] = {text.constData(), table.constData()};
                 QString u = title;
                 // Each replace takes the first remaining '?', so the title gets $1 and the table
                 // $2. pgText would have made both $1.
                 u.replace(u.indexOf(QLatin1Char('?')), 1, QStringLiteral("$1"));
                 u.replace(u.indexOf(QLatin1Char('?')), 1, QStringLiteral("$2"));
                 PQclear(PQexecParams(pg, u.toUtf8().constData(), 2, nullptr, uv, nullptr, nullptr, 0));
                 pgExec(pg, "COMMIT");
             }
         }},
    };
    out << label << " post one field with its audit: " << sideBySide(post, interleaved(post, rounds), Baseline::sameStatements()) << Qt::endl;

    // Only the raw C connections are closed here.
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication exists, so the offscreen platform is the one it loads and the
    // windows paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The --rounds option, 15 when it is absent, reaches measure as its round count.
    return onEachBackend(app.arguments(), QStringLiteral("--rounds"), 15, measure);
}
