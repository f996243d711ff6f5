// The form window's opening, offscreen: a form of 10 views x 30 fields from
// construction to its first paint, and a grid master over 1,000,000 rows:
// first paint and the jump to its last row. Beside them, the same grid on
// QSqlTableModel and the C-API limit (the first and the last rows read by a
// plain statement through sqlite3 or libpq).
//
//   bench_formwindow [--rows N] [--pg URL] [--pg-only]

#include "BenchSupport.h"

#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "designer/ApplyTableDdl.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/TFExecute.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>

namespace {

// Each figure is the median of this many rounds; inside one round every contender is timed once
// before the next round starts, so slow drift in the machine spreads across all of them.
constexpr int kRounds = 7;

// Builds a view over `table` with one visible ("S") field per entry of `fields`, in the given
// order; both form builders pass the same list they wrote to the dictionary, so each view shows
// exactly its table's fields.
ViewDef viewOf(int ordem, int tipo, const QString &table, const QString &description, const QList<FieldDef> &fields)
{
    ViewDef view;
    view.ordem = ordem;
    view.tipo = tipo;
    view.tabela = table;
    view.descricao = description;
    for (const FieldDef &f : fields) {
        ViewFieldDef vf;
        vf.field.campo = f.campo;
        vf.visivel = QStringLiteral("S");
        view.fields << vf;
    }
    return view;
}

// Ten tables of thirty fields: W1 is the master (a record view), W2..W10
// its details (grids) linked by CHAVE.
void makeWideForm(Connection &dictionary, Connection &data)
{
    FormDef form;
    form.formulario = QStringLiteral("LARGO");
    form.descricao = QStringLiteral("Formulário Largo");
    // Each pass writes the table to the dictionary, then hands the dictionary and data connections
    // to ApplyTableDdl for that name, then adds the view; the table is in the dictionary before
    // run(name) is called.
    for (int t = 1; t <= 10; ++t) {
        const QString name = QStringLiteral("W%1").arg(t);
        QList<FieldDef> fields;
        // W1 opens with its CHAVE key alone; each detail opens with its own ITEM key plus a
        // numeric CHAVE with 0 decimals, so it holds two fields before the filler loop.
        if (t == 1) {
            fields << DictionaryRows::field(QStringLiteral("CHAVE"), QStringLiteral("Chave"), QStringLiteral("+"), 10);
        } else {
            fields << DictionaryRows::field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10)
                   << DictionaryRows::field(QStringLiteral("CHAVE"), QStringLiteral("Chave"), QStringLiteral("N"), 10, 0);
        }
        // Filler numbers continue from the current size: C2..C30 on W1, C3..C30 on the details.
        // Every third one (n % 3 == 0, e.g. C3, C6, C30) is "N" with 2 decimals; the rest are "A".
        // Every filler has size 20.
        while (fields.size() < 30) {
            const int n = int(fields.size()) + 1;
            fields << DictionaryRows::field(QStringLiteral("C%1").arg(n), QStringLiteral("Campo %1").arg(n),
                                            n % 3 == 0 ? QStringLiteral("N") : QStringLiteral("A"), 20,
                                            n % 3 == 0 ? std::optional<int>(2) : std::nullopt);
        }
        DictionaryRows::writeTable(dictionary, DictionaryRows::table(name, name, 300000 + t, fields));
        ApplyTableDdl(dictionary, data).run(name);
        // Ordem runs 10, 20, ... 100 in table order; tipo 2 is given to W1 only and tipo 1 to
        // W2..W10.
        form.views << viewOf(t * 10, t == 1 ? 2 : 1, name, QStringLiteral("Visão %1").arg(t), fields);
    }
    DictionaryRows::writeForm(dictionary, form);
}

void makeBigForm(Connection &dictionary, Connection &data, int rows)
{
    // CHAVE is not in the INSERT's column list below, so the statement fills only the other four
    // columns.
    const QList<FieldDef> fields = {
        DictionaryRows::field(QStringLiteral("CHAVE"), QStringLiteral("Chave"), QStringLiteral("+"), 10),
        DictionaryRows::field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 40),
        DictionaryRows::field(QStringLiteral("VALOR"), QStringLiteral("Valor"), QStringLiteral("N"), 15, 2),
        DictionaryRows::field(QStringLiteral("DATA"), QStringLiteral("Data"), QStringLiteral("H"), 1),
        DictionaryRows::field(QStringLiteral("OBS"), QStringLiteral("Observação"), QStringLiteral("A"), 40)};
    DictionaryRows::writeTable(dictionary, DictionaryRows::table(QStringLiteral("GRANDE"), QStringLiteral("Grande"), 300100, fields));
    ApplyTableDdl(dictionary, data).run(QStringLiteral("GRANDE"));
    // The recursive CTE counts X from 1 up to rows, so a single statement writes every row. With
    // rows = 1,000,000, NOME runs from 'Nome 1' to 'Nome 1000000' and VALOR from 0.01 to 10000.00.
    data.execute(QStringLiteral("INSERT INTO GRANDE (NOME, VALOR, DATA, OBS) "
                                "WITH RECURSIVE G(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM G WHERE X < %1) "
                                "SELECT 'Nome ' || X, X * 0.01, GETDATE(), 'Observação' FROM G")
                     .arg(rows));
    FormDef form;
    form.formulario = QStringLiteral("GRANDE");
    form.descricao = QStringLiteral("Grade Grande");
    form.views << viewOf(10, 1, QStringLiteral("GRANDE"), QStringLiteral("Linhas"), fields);
    DictionaryRows::writeForm(dictionary, form);
}

// onEachBackend calls this once per backend. It builds both forms, then runs kRounds rounds with
// every contender timed in each, and prints the medians.
void run(const QString &label, const QString &root, const QString &server, int rows)
{
    SessionState session;
    BenchSupport::openWindowSession(session, root, server);
    makeWideForm(*session.dicionario, *session.dados);
    makeBigForm(*session.dicionario, *session.dados, rows);
    // The QSqlTableModel peer gets its own QSqlDatabase, apart from the session's connections.
    QSqlDatabase raw = BenchSupport::rawDatabase(server);
    // The C-API limit: the same statements straight through sqlite3 or
    // libpq, every value read as the driver gives it.
    const bool postgres = label == QLatin1String("PostgreSQL");
    sqlite3 *lite = postgres ? nullptr : BenchSupport::rawSqlite(server);
    PGconn *pg = postgres ? BenchSupport::rawPg(server) : nullptr;
    // Runs one statement and touches every cell, so the C-API limit pays for reading values as the
    // other contenders do. Exactly one of pg and lite is set, chosen by the label.
    const auto readRaw = [&](const char *sql) {
        if (pg) {
            PGresult *r = PQexec(pg, sql);
            for (int row = 0; row < PQntuples(r); ++row) {
                for (int col = 0; col < PQnfields(r); ++col)
                    (void)PQgetvalue(r, row, col);
            }
            PQclear(r);
            return;
        }
        sqlite3_stmt *st = BenchSupport::sqlitePrepare(lite, sql);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int col = 0; col < sqlite3_column_count(st); ++col)
                (void)sqlite3_column_text(st, col);
        }
        sqlite3_finalize(st);
    };

    std::vector<double> wide, bigPaint, bigLast, peerPaint, peerLast, limitFirst, limitLast;
    for (int round = 0; round < kRounds; ++round) {
        // The window is built, shown, painted and then destroyed when the unique_ptr leaves the
        // lambda, so its teardown counts in this figure too.
        wide.push_back(BenchSupport::timeMs([&] {
            OpenRequest o;
            o.currentObjectCode = QStringLiteral("LARGO");
            std::unique_ptr<TFExecute> w(TFExecute::create(session, o));
            w->resize(1200, 800);
            w->show();
            w->repaint();
        }));

        {
            OpenRequest o;
            o.currentObjectCode = QStringLiteral("GRANDE");
            // Declared outside the timed lambda so the window outlives the first-paint timing and
            // can serve the jump-to-last timing below.
            std::unique_ptr<TFExecute> w;
            bigPaint.push_back(BenchSupport::timeMs([&] {
                w.reset(TFExecute::create(session, o));
                w->resize(1200, 800);
                w->show();
                w->repaint();
            }));
            // The grid is looked up before the clock starts, so the second figure measures only
            // the jump.
            DataGrid *grid = w->grid(QStringLiteral("DBGrid10"));
            bigLast.push_back(BenchSupport::timeMs([&] {
                // first() before last() gives every round the same starting position for the jump.
                grid->dataset()->first();
                grid->dataset()->last();
                grid->scrollToBottom();
                w->repaint();
            }));
            // The window is closed here; it is freed when w leaves this block, before the
            // QSqlTableModel peer runs.
            w->close();
        }

        {
            // The model and view are created inside the round's block, so every round selects into
            // a fresh model.
            QSqlTableModel model(nullptr, raw);
            // Qt quotes the name it is given, and PostgreSQL keeps it folded.
            model.setTable(label == QLatin1String("PostgreSQL") ? QStringLiteral("grande") : QStringLiteral("GRANDE"));
            // Column 0 ascending, to match the ORDER BY CHAVE of the C-API statements.
            model.setSort(0, Qt::AscendingOrder);
            QTableView view;
            peerPaint.push_back(BenchSupport::timeMs([&] {
                if (!model.select())
                    qFatal("QSqlTableModel: %s", qPrintable(model.lastError().text()));
                view.setModel(&model);
                view.resize(1200, 800);
                view.show();
                view.repaint();
            }));
            // QSqlTableModel loads rows in batches; this loop pulls every batch before the scroll,
            // which is how this peer reaches the last row.
            peerLast.push_back(BenchSupport::timeMs([&] {
                while (model.canFetchMore())
                    model.fetchMore();
                view.scrollToBottom();
                view.repaint();
            }));
        }

        // The limit reads 40 rows from each end through ORDER BY CHAVE, ascending and then
        // descending, so each end costs one statement instead of a scroll.
        limitFirst.push_back(
            BenchSupport::timeMs([&] { readRaw("SELECT CHAVE, NOME, VALOR, DATA, OBS FROM GRANDE ORDER BY CHAVE LIMIT 40"); }));
        limitLast.push_back(
            BenchSupport::timeMs([&] { readRaw("SELECT CHAVE, NOME, VALOR, DATA, OBS FROM GRANDE ORDER BY CHAVE DESC LIMIT 40"); }));
    }
    // The raw handles are closed only after all rounds, because readRaw uses them in every round.
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
    QTextStream out(stdout);
    out << label << " (medians of " << kRounds << " interleaved rounds, ms)\n";
    out << "  form 10 views x 30 fields, construction to first paint: " << BenchSupport::median(wide) << "\n";
    // Each line puts the window's median beside the QSqlTableModel median and the C-API median.
    // conditions() appends the baseline's wording.
    out << "  grid over " << rows << " rows, first paint:  TFExecute " << BenchSupport::median(bigPaint)
        << " | QSqlTableModel " << BenchSupport::median(peerPaint) << " | first 40 rows, C API "
        << BenchSupport::median(limitFirst) << "\n";
    out << "  grid over " << rows << " rows, jump to last: TFExecute " << BenchSupport::median(bigLast)
        << " | QSqlTableModel " << BenchSupport::median(peerLast) << " | last 40 rows, C API "
        << BenchSupport::median(limitLast)
        << BenchSupport::conditions(BenchSupport::Baseline::otherStatements(QStringLiteral("one SELECT of 40 rows")))
        << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, which is when Qt picks its platform plugin; the
    // offscreen plugin lets windows show and paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // onEachBackend reads --rows (1,000,000 when absent) and calls run once for each backend.
    return BenchSupport::onEachBackend(app.arguments(), QStringLiteral("--rows"), 1000000, run);
}
