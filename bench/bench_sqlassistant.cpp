// The SQL assistant's preview against the connection itself: the first
// page of rows of a SELECT over a large table (1,000,000 rows unless
// --rows says otherwise), shown in the preview's grid with its first
// paint, then read by the preview alone (its checks and its read-only
// mark included), beside the same rows fetched raw through a cursor of the
// data connection. Medians of 7 interleaved rounds, the ratio against the raw
// fetch.

#include "BenchSupport.h"

#include "common/db/StatementRunner.h"
#include "designer/SelectPreview.h"
#include "designer/ui/TFSQLView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>

#include <cstdio>

namespace {

constexpr int kBenchPreviewPage = 200;

void measurePreview(const QString &label, const QString &server, int rows)
{
    std::unique_ptr<Connection> data = BenchSupport::openData(server);
    data->execute(QStringLiteral("CREATE TABLE BENCH_PREVIEW (ID INTEGER NOT NULL, NOME VARCHAR(40), VALOR NUMERIC(15, 2))"));
    data->execute(QStringLiteral("INSERT INTO BENCH_PREVIEW (ID, NOME, VALOR) WITH RECURSIVE N(I) AS "
                                 "(SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                                 "SELECT I, 'Cliente ' || I, I * 1.5 FROM N")
                      .arg(rows));
    const QString sql = QStringLiteral("SELECT ID, NOME, VALOR FROM BENCH_PREVIEW");

    TFSQLView view;
    view.resize(900, 600);
    SelectPreview preview(*data, SessionVariables{});
    int shown = 0;
    int fetched = 0;
    const std::vector<BenchSupport::Contender> contenders{
        {QStringLiteral("preview"), {}, [&] {
             preview.open(sql);
             view.showRows(preview);
             view.show();
             view.DBGrid1->viewport()->repaint();
             shown = view.rowsRead();
             view.hide();
             view.clear();
             preview.close();
         }},
        {QStringLiteral("preview rows"), {}, [&] {
             preview.open(sql);
             fetched = int(preview.fetch(kBenchPreviewPage).size());
             preview.close();
         }},
        {QStringLiteral("raw cursor"), {}, [&] {
             std::unique_ptr<Cursor> cursor = data->query(sql);
             fetched = 0;
             while (fetched < kBenchPreviewPage && cursor->next()) {
                 for (int c = 0; c < cursor->columnCount(); ++c)
                     (void)cursor->value(c);
                 ++fetched;
             }
         }},
    };
    const std::vector<double> ms = BenchSupport::interleaved(contenders, 7);
    std::printf("%s, first page of %d rows (%d shown, %d fetched): %s\n", qPrintable(label), rows, shown, fetched,
                qPrintable(BenchSupport::sideBySide(
                    contenders, ms,
                    BenchSupport::Baseline::notTheCApi(QStringLiteral("the same rows fetched through a cursor of the data connection")))));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return BenchSupport::onEachBackend(app.arguments(), QStringLiteral("--rows"), 1000000,
                                       [](const QString &label, const QString &, const QString &server, int rows) {
                                           measurePreview(label, server, rows);
                                       });
}
