// The SQL assistant's preview: the first page of rows of a SELECT over a
// large table (1,000,000 rows unless --rows says otherwise), shown in the
// preview's grid with its first paint beside Qt's own preview of a query
// (QSqlQueryModel in a QTableView, painted); then read by the preview alone
// (its checks and its read-only mark included) beside the same rows fetched
// through a cursor of the data connection and through the C API (sqlite3 or
// libpq), each kept as a grid's model would keep them. Medians of 7
// interleaved rounds, the ratio against the raw fetch.

#include "BenchSupport.h"

#include "common/db/StatementRunner.h"
#include "designer/SelectPreview.h"
#include "designer/ui/TFSQLView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QSqlQueryModel>
#include <QTableView>

#include <cstdio>

namespace {

constexpr int kBenchPreviewPage = 200;

void measurePreview(const QString &label, const QString &server, int rows)
{
    std::unique_ptr<Connection> data = BenchSupport::openData(server);
    data->execute(QStringLiteral("CREATE TABLE BENCH_PREVIEW (ID INTEGER NOT NULL, NOME VARCHAR(40), VALOR NUMERIC(15, 2))"));
    // Fills the table with a recursive CTE counting from 1 up to rows, so rows = 3 gives IDs 1, 2,
    // 3 with NOME 'Cliente 1' to 'Cliente 3' and VALOR 1.5, 3.0, 4.5.
    data->execute(QStringLiteral("INSERT INTO BENCH_PREVIEW (ID, NOME, VALOR) WITH RECURSIVE N(I) AS "
                                 "(SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                                 "SELECT I, 'Cliente ' || I, I * 1.5 FROM N")
                      .arg(rows));
    const QString sql = QStringLiteral("SELECT ID, NOME, VALOR FROM BENCH_PREVIEW");

    QSqlDatabase qt = BenchSupport::rawDatabase(server);
    // Exactly one of lite and libpq is non-null, and the last contender picks its branch by
    // testing lite.
    const bool pg = ServerAddress::parse(server).backend() == Backend::Postgres;
    sqlite3 *lite = pg ? nullptr : BenchSupport::rawSqlite(server);
    PGconn *libpq = pg ? BenchSupport::rawPg(server) : nullptr;
    const QByteArray sqlBytes = sql.toUtf8();
    // Built once, outside the timed lambdas, as "FETCH 200 FROM BENCH_PAGE", so string assembly is
    // not part of the libpq time.
    const QByteArray pgPage = "FETCH " + QByteArray::number(kBenchPreviewPage) + " FROM BENCH_PAGE";

    TFSQLView view;
    view.resize(900, 600);
    QSqlQueryModel qtModel;
    QTableView qtView;
    qtView.setModel(&qtModel);
    qtView.resize(900, 600);
    SelectPreview preview(*data, SessionVariables{});
    // shown and fetched are written inside the lambdas and only read by the printf. fetched is
    // overwritten by each of the last three contenders, so it holds the count from whichever of
    // them ran last.
    int shown = 0;
    int fetched = 0;
    const std::vector<BenchSupport::Contender> contenders{
        {QStringLiteral("preview"), {}, [&] {
             preview.open(sql);
             view.showRows(preview);
             view.show();
             // repaint() paints synchronously, so the first paint of the grid falls inside the
             // timed span rather than waiting for the event loop.
             view.DBGrid1->viewport()->repaint();
             shown = view.rowsRead();
             // Hiding, clearing and closing put the view and the preview back to empty, so each
             // round starts from the same state.
             view.hide();
             view.clear();
             preview.close();
         }},
        {QStringLiteral("QSqlQueryModel + QTableView"), {}, [&] {
             // The Qt contender runs the same SQL on its own QSqlDatabase handle, not through
             // data.
             qtModel.setQuery(sql, qt);
             qtView.show();
             qtView.viewport()->repaint();
             qtView.hide();
             qtModel.clear();
         }},
        {QStringLiteral("preview rows"), {}, [&] {
             preview.open(sql);
             // Times only the open, the read of one page and the close, with no grid involved.
             fetched = int(preview.fetch(kBenchPreviewPage).size());
             preview.close();
         }},
        {QStringLiteral("raw cursor"), {}, [&] {
             // Copies at most kBenchPreviewPage rows into a QList of QVariantList, the shape a
             // grid's model would keep. The cursor is released when it leaves scope.
             std::unique_ptr<Cursor> cursor = data->query(sql);
             fetched = 0;
             QList<QVariantList> page;
             while (fetched < kBenchPreviewPage && cursor->next()) {
                 QVariantList row;
                 for (int c = 0; c < cursor->columnCount(); ++c)
                     row << cursor->value(c);
                 page << row;
                 ++fetched;
             }
         }},
        {pg ? QStringLiteral("libpq") : QStringLiteral("sqlite3"), {}, [&] {
             QList<QVariantList> page;
             if (lite) {
                 sqlite3_stmt *st = BenchSupport::sqlitePrepare(lite, sqlBytes.constData());
                 // Stops at a full page or at the first step that does not return SQLITE_ROW.
                 // Every non-NULL column is read as UTF-8 text, whatever its declared type.
                 while (page.size() < kBenchPreviewPage && sqlite3_step(st) == SQLITE_ROW) {
                     QVariantList row;
                     for (int c = 0; c < sqlite3_column_count(st); ++c)
                         row << (sqlite3_column_type(st, c) == SQLITE_NULL
                                     ? QVariant()
                                     : QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)))));
                     page << row;
                 }
                 // Finalizing after a partial read releases the statement, so the next round
                 // prepares a fresh one.
                 sqlite3_finalize(st);
             } else {
                 // A cursor, as the connection reads a large result.
                 BenchSupport::pgExec(libpq, "BEGIN");
                 // The DECLARE needs the BEGIN above, since a cursor without HOLD exists only
                 // inside a transaction.
                 BenchSupport::pgExec(libpq, ("DECLARE BENCH_PAGE NO SCROLL CURSOR FOR " + sqlBytes).constData());
                 PGresult *r = PQexec(libpq, pgPage.constData());
                 for (int i = 0; i < PQntuples(r); ++i) {
                     QVariantList row;
                     for (int c = 0; c < PQnfields(r); ++c)
                         row << (PQgetisnull(r, i, c) ? QVariant() : QVariant(QString::fromUtf8(PQgetvalue(r, i, c))));
                     page << row;
                 }
                 PQclear(r);
                 // ROLLBACK ends the transaction and with it BENCH_PAGE, so the next round can
                 // declare the same name again.
                 BenchSupport::pgExec(libpq, "ROLLBACK");
             }
             fetched = int(page.size());
         }},
    };
    // Returns one time per contender, in the same order as contenders.
    const std::vector<double> ms = BenchSupport::interleaved(contenders, 15);
    // Three decimals: the rows alone take a tenth of a millisecond.
    QStringList parts;
    // Each ratio divides by the raw cursor entry (next-to-last) and the C API entry (last). For
    // example, 0.300 ms against a 0.100 ms cursor prints 3.00x.
    for (size_t i = 0; i < contenders.size(); ++i)
        parts << QStringLiteral("%1 %2 ms (%3x the cursor, %4x the C API)")
                     .arg(contenders[i].name)
                     .arg(ms[i], 0, 'f', 3)
                     .arg(ms[i] / ms[ms.size() - 2], 0, 'f', 2)
                     .arg(ms[i] / ms.back(), 0, 'f', 2);
    std::printf("%s, first page of %d rows (%d shown, %d fetched): %s%s\n", qPrintable(label), rows, shown, fetched,
                qPrintable(parts.join(QStringLiteral(", "))),
                qPrintable(BenchSupport::conditions(
                    pg ? BenchSupport::Baseline::otherStatements(QStringLiteral("the SELECT through a declared cursor, its first page"))
                       : BenchSupport::Baseline::sameStatements(QStringLiteral("its first page")))));
    // Only the raw handles opened in this function are closed here.
    if (lite)
        sqlite3_close(lite);
    if (libpq)
        PQfinish(libpq);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Runs measurePreview once per backend, with rows taken from --rows or defaulting to
    // 1,000,000. The callback ignores its second argument.
    return BenchSupport::onEachBackend(app.arguments(), QStringLiteral("--rows"), 1000000,
                                       [](const QString &label, const QString &, const QString &server, int rows) {
                                           measurePreview(label, server, rows);
                                       });
}
