// The query window on a result of 200,000 rows x 8 columns (one G, two S,
// one X column): from its run to the first painted grid, beside the same
// rows fetched through the connection layer alone and the C-API limit;
// regrouping by another column; the XLSX export beside the same cells
// written straight through libxlsxwriter; the CSV export beside the same
// text written with QFile.
//
//   bench_querywindow [--rows N] [--pg URL] [--pg-only]

#include "BenchSupport.h"

#include "common/DisplayFormat.h"
#include "common/db/SqlInsert.h"
#include "common/schema/TableSpec.h"
#include "common/session/SessionState.h"
#include "common/results/QueryGrid.h"
#include "runners/ui/TFExecute_Cons.h"

#include <QApplication>
#include <QFile>
#include <QTreeView>

#include <xlsxwriter.h>

#include <optional>

namespace {

constexpr int kRounds = 5;
const QString kSql = QStringLiteral("SELECT ID, CLIENTE, UF, SETOR, DATA, VALOR, CUSTO, MARGEM FROM BENCH_VENDAS");

void makeData(Connection &dictionary, Connection &data, int rows)
{
    TableSpec t(QStringLiteral("BENCH_VENDAS"));
    t.integer(QStringLiteral("ID")).text(QStringLiteral("CLIENTE"), 60).text(QStringLiteral("UF"), 2)
        .text(QStringLiteral("SETOR"), 20).dateTime(QStringLiteral("DATA")).numeric(QStringLiteral("VALOR"), 15, 2)
        .numeric(QStringLiteral("CUSTO"), 15, 2).numeric(QStringLiteral("MARGEM"), 15, 2);
    data.execute(t.createStatement(data.dialect(), data.schemaOf(EnvironmentSpec().dataDatabase)));
    const QStringList columns{QStringLiteral("ID"), QStringLiteral("CLIENTE"), QStringLiteral("UF"), QStringLiteral("SETOR"),
                              QStringLiteral("DATA"), QStringLiteral("VALOR"), QStringLiteral("CUSTO"), QStringLiteral("MARGEM")};
    const QStringList states{QStringLiteral("SP"), QStringLiteral("RJ"), QStringLiteral("MG"), QStringLiteral("PR"),
                             QStringLiteral("RS"), QStringLiteral("BA"), QStringLiteral("SC"), QStringLiteral("PE")};
    constexpr int kBatch = 100;
    Transaction tx(data);
    for (int start = 0; start < rows; start += kBatch) {
        const int n = std::min(kBatch, rows - start);
        QVariantList values;
        for (int i = start; i < start + n; ++i) {
            values << i << QStringLiteral("Cliente %1").arg(i % 5000) << states[i % states.size()]
                   << QStringLiteral("Setor %1").arg(i % 10)
                   << QDateTime(QDate(2024, 1, 1).addDays(i % 365), QTime(0, 0))
                   << QVariant::fromValue(Decimal::fromMantissa(1000 + i % 9000, 2))
                   << QVariant::fromValue(Decimal::fromMantissa(700 + i % 5000, 2))
                   << QVariant::fromValue(Decimal::fromMantissa(i % 100, 2));
        }
        data.queryPositional(SqlInsert::positional(data.dialect(), QStringLiteral("BENCH_VENDAS"), columns, n), values);
    }
    tx.commit();
    const auto insert = [&](const QString &table, const SqlParams &p) { dictionary.execute(SqlInsert::named(table, p), p); };
    insert(QStringLiteral("CONSULTAS"), {{QStringLiteral("CONSULTA"), QStringLiteral("BENCH")},
                                         {QStringLiteral("DESCRICAO"), QStringLiteral("Bench")},
                                         {QStringLiteral("SQL"), kSql}});
    const QList<std::pair<QString, QString>> cols{{QStringLiteral("ID"), {}},      {QStringLiteral("CLIENTE"), {}},
                                                  {QStringLiteral("UF"), QStringLiteral("G")}, {QStringLiteral("SETOR"), {}},
                                                  {QStringLiteral("DATA"), {}},    {QStringLiteral("VALOR"), QStringLiteral("S")},
                                                  {QStringLiteral("CUSTO"), QStringLiteral("S")},
                                                  {QStringLiteral("MARGEM"), QStringLiteral("X")}};
    int ordem = 0;
    for (const auto &[campo, totalizar] : cols)
        insert(QStringLiteral("CONSULTAS_CAMPOS"),
               {{QStringLiteral("CONSULTA"), QStringLiteral("BENCH")}, {QStringLiteral("ORDEM"), ordem += 10},
                {QStringLiteral("CAMPO"), campo}, {QStringLiteral("TITULO"), campo},
                {QStringLiteral("FORMATACAO"), totalizar == QLatin1String("S") ? QStringLiteral(",0.00") : QString()},
                {QStringLiteral("TOTALIZAR"), totalizar}});
}

void run(const QString &label, const QString &root, const QString &server, int rows)
{
    SessionState session;
    BenchSupport::openWindowSession(session, root, server);
    makeData(*session.dicionario, *session.dados, rows);
    const bool postgres = label == QLatin1String("PostgreSQL");
    sqlite3 *lite = postgres ? nullptr : BenchSupport::rawSqlite(server);
    PGconn *pg = postgres ? BenchSupport::rawPg(server) : nullptr;
    const QByteArray sql = kSql.toUtf8();

    std::unique_ptr<TFExecute_Cons> window;
    const std::vector<BenchSupport::Contender> open{
        {QStringLiteral("query window run to painted grid"),
         [&] {
             window.reset();
             OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"),
                                                    QStringLiteral("BENCH"));
             window.reset(TFExecute_Cons::create(session, r, nullptr));
             window->resize(1200, 800);
             window->show();
             QApplication::processEvents();
         },
         [&] {
             window->SpeedButton7Click();
             window->Grid->repaint();
         }},
        {QStringLiteral("connection layer fetch"), {}, [&] { (void)RowSet::readAll(*session.dados->query(kSql)); }},
        {QStringLiteral("C API"), {}, [&] {
             if (pg) {
                 PGresult *r = PQexec(pg, sql.constData());
                 for (int row = 0; row < PQntuples(r); ++row)
                     for (int col = 0; col < PQnfields(r); ++col)
                         (void)PQgetvalue(r, row, col);
                 PQclear(r);
                 return;
             }
             sqlite3_stmt *st = BenchSupport::sqlitePrepare(lite, sql.constData());
             while (sqlite3_step(st) == SQLITE_ROW)
                 for (int col = 0; col < sqlite3_column_count(st); ++col)
                     (void)sqlite3_column_text(st, col);
             sqlite3_finalize(st);
         }}};
    QTextStream out(stdout);
    out << label << " " << rows << " rows, run: " << BenchSupport::sideBySide(open, BenchSupport::interleaved(open, kRounds))
        << Qt::endl;

    // The window of the last round holds the result from here on.
    QueryGrid &grid = window->grid();
    std::vector<double> regroup;
    for (int r = 0; r < kRounds; ++r) {
        regroup.push_back(BenchSupport::timeMs([&] { grid.setGroupFields({QStringLiteral("SETOR")}); }));
        grid.setGroupFields({QStringLiteral("UF")});
    }
    out << label << " regroup by another column: " << BenchSupport::median(regroup) << " ms" << Qt::endl;

    // The same cells, prepared before the clock for the direct writers.
    const ExportTable table = ExportTable::fromGrid(grid);
    // Each cell as the export writes it: a number, a date-time or a text.
    std::vector<std::vector<std::pair<bool, double>>> numbers;
    std::vector<std::vector<std::optional<lxw_datetime>>> dates;
    std::vector<std::vector<QByteArray>> texts;
    QByteArray csv;
    std::vector<QStringList> cells;
    for (const QVariantList &row : table.rows) {
        std::vector<std::pair<bool, double>> n;
        std::vector<std::optional<lxw_datetime>> d;
        std::vector<QByteArray> t;
        QStringList line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const bool number = DisplayFormat::isNumber(row[c]);
            n.emplace_back(number, number ? Decimal::fromVariant(row[c])->toDouble() : 0.0);
            const int type = row[c].typeId();
            if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
                const QDateTime dt = row[c].toDateTime();
                d.push_back(lxw_datetime{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                                         dt.time().minute(), double(dt.time().second())});
            } else {
                d.push_back(std::nullopt);
            }
            t.push_back(row[c].toString().toUtf8());
            line << QueryExport::textOf(row[c], table.formats.value(c));
        }
        numbers.push_back(std::move(n));
        dates.push_back(std::move(d));
        texts.push_back(std::move(t));
        csv += line.join(QLatin1Char(';')).toLatin1() + "\r\n";
        cells.push_back(line);
    }
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.xlsx"));
    const QByteArray direct = dir.filePath(QStringLiteral("direct.xlsx")).toUtf8();
    const std::vector<BenchSupport::Contender> xlsx{
        {QStringLiteral("XLSX export"), {}, [&] { QueryExport::writeXlsx(ours, table); }},
        {QStringLiteral("libxlsxwriter direct"), {}, [&] {
             lxw_workbook_options o{};
             o.constant_memory = LXW_TRUE;
             lxw_workbook *book = workbook_new_opt(direct.constData(), &o);
             lxw_worksheet *sheet = workbook_add_worksheet(book, "Consulta");
             lxw_format *dateFormat = workbook_add_format(book);
             format_set_num_format(dateFormat, "dd/mm/yyyy");
             for (size_t r = 0; r < numbers.size(); ++r)
                 for (size_t c = 0; c < numbers[r].size(); ++c) {
                     if (dates[r][c])
                         worksheet_write_datetime(sheet, lxw_row_t(r + 1), lxw_col_t(c), &*dates[r][c], dateFormat);
                     else if (numbers[r][c].first)
                         worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), numbers[r][c].second, nullptr);
                     else
                         worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), texts[r][c].constData(), nullptr);
                 }
             workbook_close(book);
         }}};
    out << label << " " << BenchSupport::sideBySide(xlsx, BenchSupport::interleaved(xlsx, 3)) << Qt::endl;
    const QString oursCsv = dir.filePath(QStringLiteral("ours.txt"));
    const QString directCsv = dir.filePath(QStringLiteral("direct.txt"));
    const std::vector<BenchSupport::Contender> text{
        {QStringLiteral("CSV export"), {}, [&] { QueryExport::writeText(oursCsv, table, {}); }},
        {QStringLiteral("cells already formatted, joined and written with QFile"), {}, [&] {
             QByteArray bytes;
             for (const QStringList &line : cells)
                 bytes += line.join(QLatin1Char(';')).toLatin1() + "\r\n";
             QFile f(directCsv);
             f.open(QIODevice::WriteOnly);
             f.write(bytes);
         }},
        {QStringLiteral("the whole text written with QFile"), {}, [&] {
             QFile f(directCsv);
             f.open(QIODevice::WriteOnly);
             f.write(csv);
         }}};
    out << label << " " << BenchSupport::sideBySide(text, BenchSupport::interleaved(text, kRounds)) << Qt::endl;
    window.reset();
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchSupport::onEachBackend(app.arguments(), QStringLiteral("--rows"), 200000, run);
}
