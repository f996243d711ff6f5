// The query window on results of 200,000 and 1,000,000 rows x 8 columns
// (one G, two S, one X column): from its run to its first painted screen
// and to the whole grid painted (every row in, grouped and summed, the
// rest read in the event loop's slices as the user would wait for it),
// beside the same rows fetched into memory through QSqlQuery (the Qt peer)
// and through the C API (the limit: sqlite3's cells copied into a packed
// buffer, libpq's result kept as it came), with the memory the window holds
// per row beside the bytes of the values themselves; regrouping by another
// column; the summed columns' cells read as decimals beside the same cells
// read through a QVariant each; the XLSX export beside the same cells
// written straight through libxlsxwriter; the CSV export beside the same
// text written with QFile.
// A small run warms the process up before the first size; the load
// average is printed beside each size.
//
//   bench_querywindow [--rows N] [--pg URL] [--pg-only]
//   (without --rows: 200,000 then 1,000,000)

#include "BenchSupport.h"

#include "common/DisplayFormat.h"
#include "common/db/SqlInsert.h"
#include "common/schema/TableSpec.h"
#include "common/session/SessionState.h"
#include "common/results/QueryGrid.h"
#include "runners/ui/TFExecute_Cons.h"

#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTreeView>

#include <malloc.h>

#include <xlsxwriter.h>

#include <cstring>
#include <optional>

namespace {

QString tableOf(int rows)
{
    return QStringLiteral("BENCH_VENDAS_%1").arg(rows);
}

QString sqlOf(int rows)
{
    return QStringLiteral("SELECT ID, CLIENTE, UF, SETOR, DATA, VALOR, CUSTO, MARGEM FROM ") + tableOf(rows);
}

QString codeOf(int rows)
{
    return QStringLiteral("BENCH%1").arg(rows);
}

// The process's resident memory, after the allocator gave back what it can.
double residentMb()
{
    malloc_trim(0);
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 1, 1).toDouble() * 4096.0 / 1e6;
}

void makeData(Connection &dictionary, Connection &data, int rows)
{
    TableSpec t(tableOf(rows));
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
        data.queryPositional(SqlInsert::positional(data.dialect(), tableOf(rows), columns, n), values);
    }
    tx.commit();
    const auto insert = [&](const QString &table, const SqlParams &p) { dictionary.execute(SqlInsert::named(table, p), p); };
    insert(QStringLiteral("CONSULTAS"), {{QStringLiteral("CONSULTA"), codeOf(rows)},
                                         {QStringLiteral("DESCRICAO"), QStringLiteral("Bench")},
                                         {QStringLiteral("SQL"), sqlOf(rows)}});
    const QList<std::pair<QString, QString>> cols{{QStringLiteral("ID"), {}},      {QStringLiteral("CLIENTE"), {}},
                                                  {QStringLiteral("UF"), QStringLiteral("G")}, {QStringLiteral("SETOR"), {}},
                                                  {QStringLiteral("DATA"), {}},    {QStringLiteral("VALOR"), QStringLiteral("S")},
                                                  {QStringLiteral("CUSTO"), QStringLiteral("S")},
                                                  {QStringLiteral("MARGEM"), QStringLiteral("X")}};
    int ordem = 0;
    for (const auto &[campo, totalizar] : cols)
        insert(QStringLiteral("CONSULTAS_CAMPOS"),
               {{QStringLiteral("CONSULTA"), codeOf(rows)}, {QStringLiteral("ORDEM"), ordem += 10},
                {QStringLiteral("CAMPO"), campo}, {QStringLiteral("TITULO"), campo},
                {QStringLiteral("FORMATACAO"), totalizar == QLatin1String("S") ? QStringLiteral(",0.00") : QString()},
                {QStringLiteral("TOTALIZAR"), totalizar}});
}

// What the C API holds of one SQLite cell fetched into memory: its type
// and number, or its text's place in one buffer.
struct PackedCell
{
    int type = SQLITE_NULL;
    qint64 number = 0;
};

void measure(const QString &label, SessionState &session, const QString &server, int rows, int rounds, bool quiet)
{
    const bool postgres = label == QLatin1String("PostgreSQL");
    sqlite3 *lite = postgres ? nullptr : BenchSupport::rawSqlite(server);
    PGconn *pg = postgres ? BenchSupport::rawPg(server) : nullptr;
    const QString qtName = postgres ? QStringLiteral("raw-pg") : QStringLiteral("raw-sqlite");
    QSqlDatabase qt = QSqlDatabase::contains(qtName) ? QSqlDatabase::database(qtName) : BenchSupport::rawDatabase(server);
    const QString sqlText = sqlOf(rows);
    const QByteArray sql = sqlText.toUtf8();
    QTextStream out(stdout);

    // The bytes of the values themselves: numbers as 8 bytes, texts as
    // their bytes, as the C API hands them over.
    std::vector<PackedCell> cells;
    PGresult *kept = nullptr;
    std::string texts;
    double valueBytes = 0;
    const auto fetchRaw = [&] {
        if (pg) {
            if (kept)
                PQclear(kept);
            kept = PQexec(pg, sql.constData());
            if (PQresultStatus(kept) != PGRES_TUPLES_OK)
                qFatal("libpq: %s", PQerrorMessage(pg));
            double bytes = 0;
            for (int row = 0; row < PQntuples(kept); ++row)
                for (int col = 0; col < PQnfields(kept); ++col)
                    bytes += PQgetlength(kept, row, col);
            valueBytes = bytes;
            return;
        }
        cells.clear();
        texts.clear();
        sqlite3_stmt *st = BenchSupport::sqlitePrepare(lite, sql.constData());
        double bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int col = 0; col < 8; ++col) {
                PackedCell c;
                c.type = sqlite3_column_type(st, col);
                if (c.type == SQLITE_INTEGER) {
                    c.number = sqlite3_column_int64(st, col);
                    bytes += 8;
                } else if (c.type == SQLITE_FLOAT) {
                    const double d = sqlite3_column_double(st, col);
                    std::memcpy(&c.number, &d, sizeof d);
                    bytes += 8;
                } else if (c.type != SQLITE_NULL) {
                    const int n = sqlite3_column_bytes(st, col);
                    c.number = qint64(texts.size());
                    texts.append(reinterpret_cast<const char *>(sqlite3_column_text(st, col)), size_t(n));
                    texts.push_back('\0');
                    bytes += n;
                }
                cells.push_back(c);
            }
        }
        sqlite3_finalize(st);
        valueBytes = bytes;
    };

    std::unique_ptr<TFExecute_Cons> window;
    const auto openWindow = [&] {
        window.reset();
        OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"), codeOf(rows));
        window.reset(TFExecute_Cons::create(session, r, nullptr));
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
    };
    const std::vector<BenchSupport::Contender> open{
        {QStringLiteral("query window run to first painted screen"), openWindow,
         [&] {
             window->SpeedButton7Click();
             window->Grid->repaint();
         }},
        {QStringLiteral("query window run to whole painted grid"), openWindow,
         [&] {
             window->SpeedButton7Click();
             window->Grid->repaint();
             while (window->isLoading())
                 QCoreApplication::processEvents();
             window->Grid->repaint();
         }},
        {QStringLiteral("QSqlQuery into memory"), {}, [&] {
             QSqlQuery q(qt);
             q.setForwardOnly(true);
             q.exec(sqlText);
             std::vector<QVariantList> kept;
             while (q.next()) {
                 QVariantList row;
                 row.reserve(8);
                 for (int col = 0; col < 8; ++col)
                     row << q.value(col);
                 kept.push_back(std::move(row));
             }
         }},
        {QStringLiteral("C API into memory"), {}, fetchRaw}};
    const auto finish = [&] {
        window.reset();
        if (kept)
            PQclear(kept);
        if (lite)
            sqlite3_close(lite);
        if (pg)
            PQfinish(pg);
    };
    const std::vector<double> ms = BenchSupport::interleaved(open, rounds);
    if (quiet) {
        finish();
        return;
    }
    out << label << " " << rows << " rows, " << rounds << " rounds, run: " << BenchSupport::sideBySide(open, ms, BenchSupport::Baseline::sameStatements(QStringLiteral("the query's SELECT, its rows fetched into memory")))
        << Qt::endl;

    // Memory: what the window holds once its run is over, beside what the
    // C API holds of the same rows and the values' own bytes.
    window.reset();
    cells = {};
    texts = {};
    if (kept)
        PQclear(kept);
    kept = nullptr;
    const double beforeRaw = residentMb();
    fetchRaw();
    // libpq's result as the process holds it; the packed SQLite cells as
    // their buffers' sizes.
    const double heldRaw = pg ? residentMb() - beforeRaw
                              : double(cells.capacity() * sizeof(PackedCell) + texts.capacity()) / 1e6;
    cells = {};
    texts = {};
    if (kept)
        PQclear(kept);
    kept = nullptr;
    const double before = residentMb();
    openWindow();
    window->SpeedButton7Click();
    window->finishLoad();
    window->Grid->repaint();
    const double held = residentMb() - before;
    out << label << " " << rows << " rows, memory: the window holds " << held * 1e6 / rows
        << " bytes a row, the C API in memory " << heldRaw * 1e6 / rows << " (" << held / heldRaw << "x), the values "
        << valueBytes / rows << " (" << held * 1e6 / valueBytes << "x)" << Qt::endl;

    // The window of the memory run holds the result from here on.
    QueryGrid &grid = window->grid();
    std::vector<double> regroup;
    for (int r = 0; r < rounds; ++r) {
        regroup.push_back(BenchSupport::timeMs([&] { grid.setGroupFields({QStringLiteral("SETOR")}); }));
        grid.setGroupFields({QStringLiteral("UF")});
    }
    out << label << " " << rows << " rows, regroup by another column: " << BenchSupport::median(regroup) << " ms"
        << Qt::endl;

    // The sums' cells (VALOR, CUSTO, MARGEM) read as the grid reads them,
    // beside the way it read them before: the cell's QVariant, then its
    // decimal.
    const ResultStore &store = grid.result();
    const QList<int> summed{store.columnIndex(QStringLiteral("VALOR")), store.columnIndex(QStringLiteral("CUSTO")),
                            store.columnIndex(QStringLiteral("MARGEM"))};
    Decimal total;
    const std::vector<BenchSupport::Contender> summedReads{
        {QStringLiteral("summed cells as decimals"), {}, [&] {
             Decimal d;
             for (const int c : summed)
                 for (int r = 0; r < store.rowCount(); ++r)
                     if (store.decimal(r, c, &d))
                         total += d;
         }},
        {QStringLiteral("through a QVariant each"), {}, [&] {
             for (const int c : summed)
                 for (int r = 0; r < store.rowCount(); ++r)
                     if (const std::optional<Decimal> d = Decimal::fromVariant(store.value(r, c)))
                         total += *d;
         }}};
    out << label << " " << rows << " rows, "
        << BenchSupport::sideBySide(summedReads, BenchSupport::interleaved(summedReads, rounds),
                                    BenchSupport::Baseline::notTheCApi(QStringLiteral("the same cells read through a QVariant each"))) << Qt::endl;

    // The same cells, prepared before the clock for the direct writers.
    const ExportTable table = ExportTable::fromGrid(grid);
    QList<int> sources;
    QStringList formats;
    for (const QueryGridColumn &c : grid.gridColumns()) {
        if (!c.isColour()) {
            sources << c.resultColumn;
            formats << c.format;
        }
    }
    // Each cell as the export writes it: a number, a date-time or a text.
    std::vector<std::vector<std::pair<bool, double>>> numbers;
    std::vector<std::vector<std::optional<lxw_datetime>>> dates;
    std::vector<std::vector<QByteArray>> texts8;
    QByteArray csv;
    std::vector<QStringList> lines;
    for (const int row : grid.visibleRows()) {
        std::vector<std::pair<bool, double>> n;
        std::vector<std::optional<lxw_datetime>> d;
        std::vector<QByteArray> t;
        QStringList line;
        for (qsizetype c = 0; c < sources.size(); ++c) {
            const QVariant v = sources[c] < 0 ? QVariant() : grid.result().value(row, sources[c]);
            const bool number = DisplayFormat::isNumber(v);
            n.emplace_back(number, number ? Decimal::fromVariant(v)->toDouble() : 0.0);
            const int type = v.typeId();
            if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
                const QDateTime dt = v.toDateTime();
                d.push_back(lxw_datetime{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                                         dt.time().minute(), double(dt.time().second())});
            } else {
                d.push_back(std::nullopt);
            }
            t.push_back(v.toString().toUtf8());
            line << QueryExport::textOf(v, formats.value(c));
        }
        numbers.push_back(std::move(n));
        dates.push_back(std::move(d));
        texts8.push_back(std::move(t));
        csv += line.join(QLatin1Char(';')).toLatin1() + "\r\n";
        lines.push_back(line);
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
                         worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), texts8[r][c].constData(), nullptr);
                 }
             workbook_close(book);
         }}};
    out << label << " " << rows << " rows, " << BenchSupport::sideBySide(xlsx, BenchSupport::interleaved(xlsx, 3),
                                    BenchSupport::Baseline::notTheCApi(QStringLiteral("the same cells written through libxlsxwriter")))
        << Qt::endl;
    const QString oursCsv = dir.filePath(QStringLiteral("ours.txt"));
    const QString directCsv = dir.filePath(QStringLiteral("direct.txt"));
    const std::vector<BenchSupport::Contender> text{
        {QStringLiteral("CSV export"), {}, [&] { QueryExport::writeText(oursCsv, table, {}); }},
        {QStringLiteral("cells already formatted, joined and written with QFile"), {}, [&] {
             QByteArray bytes;
             for (const QStringList &line : lines)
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
    out << label << " " << rows << " rows, " << BenchSupport::sideBySide(text, BenchSupport::interleaved(text, rounds),
                                    BenchSupport::Baseline::notTheCApi(QStringLiteral("the whole text written with QFile")))
        << Qt::endl;
    finish();
}

void run(const QString &label, const QString &root, const QString &server, int count)
{
    SessionState session;
    BenchSupport::openWindowSession(session, root, server);
    const std::vector<int> sizes = count > 0 ? std::vector<int>{count} : std::vector<int>{200000, 1000000};
    constexpr int kWarmUp = 10000;
    makeData(*session.dicionario, *session.dados, kWarmUp);
    for (const int rows : sizes)
        makeData(*session.dicionario, *session.dados, rows);
    // The first size must not pay for the process's first run.
    measure(label, session, server, kWarmUp, 2, true);
    for (const int rows : sizes)
        measure(label, session, server, rows, rows >= 1000000 ? 3 : 5, false);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchSupport::onEachBackend(app.arguments(), QStringLiteral("--rows"), 0, run);
}
