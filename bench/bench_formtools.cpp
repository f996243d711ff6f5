// The form window's tools, each beside what it stands for, on a form of a
// master (BFM) and its items (BFD), offscreen:
// - a function (FuncaoClick) on the record being edited: its one UPDATE
//   beside the same statement run through the window's connection with the
//   two statement-log writes around it (BeginSqlLog, EndSqlLog);
// - the record copy (SpeedButton28Click) of a record with 1,000 items into
//   a new record, beside the same master values set and the same 1,000
//   rows appended and posted through the window's datasets with the items
//   grid paused, their values read before the clock;
// - the transport file of a record with 10,000 items: the export beside
//   the same rows read through the C API (sqlite3 or libpq) and written into
//   a new SQLite file with sqlite3 in one transaction, and the import (into
//   a new record) beside the same file read with sqlite3 and its rows
//   inserted through the C API in one transaction;
// - opening a form window with a central server configured whose
//   synchronisation list has no stored text (a form without lookups: only
//   "SYNC_" + its table, no INSTRUCOES_SQL row), beside opening it without
//   a central server.
// Imports and copies run inside the window's insert, cancelled after the
// clock; the C-API import is rolled back after the clock likewise.
//
//   bench_formtools [--rounds N] [--pg URL] [--pg-only]
// With --pg the central server of the last figure is a database of its own
// on the same server (bench_formtools_central).

#include "BenchSupport.h"
#include "RawReplay.h"

#include "common/dataset/Dataset.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/ApplyTableDdl.h"
#include "dialogs/ErrorReporter.h"
#include "engine/records/DataTransport.h"
#include "engine/records/RecordOperations.h"
#include "engine/ui/TFExecute.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace BenchSupport;

namespace {

// Shared by report() and measure() for every printed line.
QTextStream out(stdout);
// Set in main from --pg; the central-server database is created on this server.
QString gPgServer;

constexpr int kCopyItems = 1000;
constexpr int kTransportItems = 10000;
const QString kForm = QStringLiteral("BFERRAMENTAS");
const QString kSyncForm = QStringLiteral("BSINC");
// The form's one function, run on the record being edited; :CHAVE is given the record's key.
const QString kFunction = QStringLiteral("UPDATE BFM SET VALOR = VALOR + 1 WHERE CHAVE = :CHAVE");

// formView, but the fields' ordemCampo values are renumbered in steps of ten: the first field gets
// 10, the third gets 30.
ViewDef viewOf(int ordem, int tipo, const TableDef &table)
{
    ViewDef view = formView(ordem, tipo, table);
    for (int i = 0; i < view.fields.size(); ++i)
        view.fields[i].ordemCampo = (i + 1) * 10;
    return view;
}

// Records 1 (1,000 items: the copy's source), 2 (10,000 items: the
// transport) and 3 (10 items: the function's record).
void makeForms(Connection &dictionary, Connection &data)
{
    // The master BFM and its items BFD make up the tools form; BFS is the single-table form that
    // is opened with a central server.
    const TableDef master = DictionaryRows::table(
        QStringLiteral("BFM"), QStringLiteral("Bench Mestre"), 310001,
        {DictionaryRows::field(QStringLiteral("CHAVE"), QStringLiteral("Chave"), QStringLiteral("+"), 10),
         DictionaryRows::field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 40),
         DictionaryRows::field(QStringLiteral("VALOR"), QStringLiteral("Valor"), QStringLiteral("N"), 15, 2),
         DictionaryRows::field(QStringLiteral("DATA"), QStringLiteral("Data"), QStringLiteral("H"), 1),
         DictionaryRows::field(QStringLiteral("OBS"), QStringLiteral("Observação"), QStringLiteral("A"), 60)});
    const TableDef items = DictionaryRows::table(
        QStringLiteral("BFD"), QStringLiteral("Bench Itens"), 310002,
        {DictionaryRows::field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10),
         DictionaryRows::field(QStringLiteral("CHAVE"), QStringLiteral("Chave"), QStringLiteral("N"), 10, 0),
         DictionaryRows::field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), QStringLiteral("A"), 20),
         DictionaryRows::field(QStringLiteral("QUANTIDADE"), QStringLiteral("Quantidade"), QStringLiteral("N"), 15, 3),
         DictionaryRows::field(QStringLiteral("PRECO"), QStringLiteral("Preço"), QStringLiteral("N"), 15, 2),
         DictionaryRows::field(QStringLiteral("DATA"), QStringLiteral("Data"), QStringLiteral("H"), 1),
         DictionaryRows::field(QStringLiteral("OBS"), QStringLiteral("Observação"), QStringLiteral("A"), 40)});
    const TableDef single = DictionaryRows::table(
        QStringLiteral("BFS"), QStringLiteral("Bench Sincronismo"), 310003,
        {DictionaryRows::field(QStringLiteral("CHAVE"), QStringLiteral("Chave"), QStringLiteral("+"), 10),
         DictionaryRows::field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 40),
         DictionaryRows::field(QStringLiteral("VALOR"), QStringLiteral("Valor"), QStringLiteral("N"), 15, 2)});
    for (const TableDef &t : {master, items, single}) {
        DictionaryRows::writeTable(dictionary, t);
        ApplyTableDdl(dictionary, data).run(t.tabela);
    }

    FormDef form;
    form.formulario = kForm;
    form.descricao = QStringLiteral("Ferramentas");
    // The master view has order 10 and the items view has order 20, so the items are dataSet(1).
    form.views << viewOf(10, 2, master) << viewOf(20, 1, items);
    form.functions << FunctionDef{10, QStringLiteral("Soma um"), kFunction};
    DictionaryRows::writeForm(dictionary, form);

    FormDef sync;
    sync.formulario = kSyncForm;
    sync.descricao = QStringLiteral("Sincronismo");
    sync.views << viewOf(10, 2, single);
    DictionaryRows::writeForm(dictionary, sync);

    // Three masters with generated keys, expected to be 1, 2 and 3 and later used as the copy
    // source, the transport record and the function's record.
    for (int key = 1; key <= 3; ++key)
        data.execute(QStringLiteral("INSERT INTO BFM (NOME, VALOR, DATA, OBS) VALUES (:N, 10, GETDATE(), 'Origem')"),
                     {{QStringLiteral("N"), QStringLiteral("Registro %1").arg(key)}});
    const QList<std::pair<int, int>> counts{{1, kCopyItems}, {2, kTransportItems}, {3, 10}};
    // A recursive CTE makes n items numbered X = 1…n; for example X = 3 gives product 'P3',
    // quantity 1.5 and price 0.03.
    for (const auto &[key, n] : counts)
        data.execute(QStringLiteral("INSERT INTO BFD (CHAVE, PRODUTO, QUANTIDADE, PRECO, DATA, OBS) "
                                    "WITH RECURSIVE G(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM G WHERE X < %1) "
                                    "SELECT %2, 'P' || X, X * 0.5, X * 0.01, GETDATE(), 'Item ' || X FROM G")
                         .arg(n)
                         .arg(key));
    // Five BFS rows, the "5 rows" that the opening figure names.
    for (int key = 1; key <= 5; ++key)
        data.execute(QStringLiteral("INSERT INTO BFS (NOME, VALOR) VALUES ('Sinc', 1)"));
    // User 1 is granted every right ('S') on both forms, so no window action is refused.
    for (const QString &f : {kForm, kSyncForm})
        data.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, "
                                    "EXCLUSAO, NAVEGACAO, CONSULTA) VALUES (1, :F, 'S', 'S', 'S', 'S', 'S')"),
                     {{QStringLiteral("F"), f}});
}

// The window is sized, shown and repainted at once, so an opening includes its first paint.
std::unique_ptr<TFExecute> openForm(SessionState &session, const QString &code)
{
    OpenRequest o;
    o.currentObjectCode = code;
    std::unique_ptr<TFExecute> w(TFExecute::create(session, o));
    w->resize(1200, 800);
    w->show();
    w->repaint();
    return w;
}

// The C-API side of the transport: the data database through sqlite3 or
// libpq, the file through sqlite3.
struct CTransport
{
    sqlite3 *lite = nullptr;
    PGconn *pg = nullptr;
    // Names the seven BFD columns in the file's column order, so values bind by position.
    static constexpr const char *kItemColumns = "ITEM, CHAVE, PRODUTO, QUANTIDADE, PRECO, DATA, OBS";

    // Rows of BFM (the record) and BFD (its items) into a new file.
    void exportTo(const QString &path, int key) const
    {
        // The old file is removed so every export starts a new file rather than adding to the last
        // round's.
        QFile::remove(path);
        sqlite3 *file = nullptr;
        // Open and prepare results are not checked here; any later step that fails stops the run
        // through sqliteExec or the qFatal calls.
        sqlite3_open_v2(QFile::encodeName(path).constData(), &file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqliteExec(file, "BEGIN");
        // One header row in its own table, written ahead of the record and its items.
        sqliteExec(file, "CREATE TABLE TALVENOR_TRANSPORTE (FORMATO TEXT, VERSAO INTEGER)");
        sqliteExec(file, "INSERT INTO TALVENOR_TRANSPORTE VALUES ('TRANSPORTE DE DADOS', 1)");
        sqliteExec(file, "CREATE TABLE BFM (CHAVE INTEGER, NOME TEXT, VALOR NUMERIC, DATA DATETIME, OBS TEXT)");
        sqliteExec(file, "CREATE TABLE BFD (ITEM INTEGER, CHAVE NUMERIC, PRODUTO TEXT, QUANTIDADE NUMERIC, "
                         "PRECO NUMERIC, DATA DATETIME, OBS TEXT)");
        copyRows(file, QByteArray("SELECT CHAVE, NOME, VALOR, DATA, OBS FROM BFM WHERE CHAVE = ") + QByteArray::number(key),
                 "INSERT INTO BFM VALUES (?, ?, ?, ?, ?)", 5);
        copyRows(file,
                 QByteArray("SELECT ") + kItemColumns + " FROM BFD WHERE CHAVE = " + QByteArray::number(key) +
                     " ORDER BY ITEM",
                 "INSERT INTO BFD VALUES (?, ?, ?, ?, ?, ?, ?)", 7);
        sqliteExec(file, "COMMIT");
        sqlite3_close(file);
    }

    // Copies every row of a select on the data database into the file through one prepared insert;
    // every column is bound as text or NULL, so the file's column affinities decide how values are
    // stored.
    void copyRows(sqlite3 *file, const QByteArray &select, const char *insert, int columns) const
    {
        sqlite3_stmt *in = sqlitePrepare(file, insert);
        const auto bind = [&](int c, const char *text, int size) {
            if (text)
                sqlite3_bind_text(in, c + 1, text, size, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(in, c + 1);
        };
        // libpq fetches the whole result at once; sqlite3 steps through it row by row.
        if (pg) {
            PGresult *r = PQexec(pg, select.constData());
            for (int row = 0; row < PQntuples(r); ++row) {
                for (int c = 0; c < columns; ++c)
                    bind(c, PQgetisnull(r, row, c) ? nullptr : PQgetvalue(r, row, c), PQgetlength(r, row, c));
                if (sqlite3_step(in) != SQLITE_DONE)
                    qFatal("sqlite3 file: %s", sqlite3_errmsg(file));
                sqlite3_reset(in);
            }
            PQclear(r);
        } else {
            sqlite3_stmt *st = sqlitePrepare(lite, select.constData());
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c)
                    bind(c, reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
                if (sqlite3_step(in) != SQLITE_DONE)
                    qFatal("sqlite3 file: %s", sqlite3_errmsg(file));
                sqlite3_reset(in);
            }
            sqlite3_finalize(st);
        }
        sqlite3_finalize(in);
    }

    // Opens the transaction in which importFrom inserts and which rollback() undoes after the
    // clock.
    void begin() const
    {
        if (pg)
            pgExec(pg, "BEGIN");
        else
            sqliteExec(lite, "BEGIN");
    }
    void rollback() const
    {
        if (pg)
            pgExec(pg, "ROLLBACK");
        else
            sqliteExec(lite, "ROLLBACK");
    }

    // The file's record as a new BFM row and its items under the new key,
    // inside the transaction begin() opened.
    void importFrom(const QString &path) const
    {
        sqlite3 *file = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &file, SQLITE_OPEN_READONLY, nullptr);
        // Every file BFM row is inserted, and its returned key is kept; when several exist, the
        // items all go under the last one.
        sqlite3_stmt *m = sqlitePrepare(file, "SELECT NOME, VALOR, DATA, OBS FROM BFM ORDER BY rowid");
        QByteArray key;
        while (sqlite3_step(m) == SQLITE_ROW) {
            std::vector<QByteArray> v;
            for (int c = 0; c < 4; ++c)
                v.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(m, c)), sqlite3_column_bytes(m, c));
            key = insertRow("INSERT INTO BFM (NOME, VALOR, DATA, OBS) VALUES ($1, $2, $3, $4) RETURNING CHAVE", v);
        }
        sqlite3_finalize(m);
        sqlite3_stmt *d = sqlitePrepare(file, "SELECT PRODUTO, QUANTIDADE, PRECO, DATA, OBS FROM BFD ORDER BY rowid");
        // Slot 0 holds the new key and is set once; slots 1–5 are overwritten for each item row.
        std::vector<QByteArray> v(6);
        v[0] = key;
        while (sqlite3_step(d) == SQLITE_ROW) {
            for (int c = 0; c < 5; ++c)
                v[c + 1] = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(d, c)), sqlite3_column_bytes(d, c));
            insertRow("INSERT INTO BFD (CHAVE, PRODUTO, QUANTIDADE, PRECO, DATA, OBS) VALUES ($1, $2, $3, $4, $5, $6)", v);
        }
        sqlite3_finalize(d);
        sqlite3_close(file);
    }

    // Runs one insert on the data database with all values as text and returns column 0 of its
    // last returned row, or an empty array when nothing is returned.
    QByteArray insertRow(const char *sql, const std::vector<QByteArray> &values) const
    {
        if (pg) {
            auto it = mPgNames.find(sql);
            if (it == mPgNames.end()) {
                // Statement names count up from "transport0" in first-use order; the name is kept
                // for the life of this object.
                const QByteArray name = "transport" + QByteArray::number(int(mPgNames.size()));
                pgPrepare(pg, name.constData(), sql, int(values.size()));
                it = mPgNames.emplace(sql, name).first;
            }
            std::vector<const char *> p;
            for (const QByteArray &v : values)
                p.push_back(v.constData());
            PGresult *r = PQexecPrepared(pg, it->second.constData(), int(p.size()), p.data(), nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
                qFatal("libpq: %s", PQerrorMessage(pg));
            const QByteArray key = PQntuples(r) > 0 ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
            PQclear(r);
            return key;
        }
        auto it = mLite.find(sql);
        if (it == mLite.end()) {
            QByteArray text(sql);
            // "$1" becomes "?1", a numbered placeholder that sqlite3 takes as it stands, so the
            // same text works on both backends.
            text.replace('$', '?');
            it = mLite.emplace(sql, sqlitePrepare(lite, text.constData())).first;
        }
        sqlite3_stmt *st = it->second;
        for (int i = 0; i < int(values.size()); ++i)
            sqlite3_bind_text(st, i + 1, values[i].constData(), int(values[i].size()), SQLITE_STATIC);
        QByteArray key;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            key = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        if (rc != SQLITE_DONE)
            qFatal("sqlite3: %s", sqlite3_errmsg(lite));
        sqlite3_reset(st);
        return key;
    }

    // Prepared-statement caches keyed by the insert text; they are mutable so the const methods
    // can fill them, and the caller finalizes mLite.
    mutable std::map<QByteArray, QByteArray> mPgNames;
    mutable std::map<QByteArray, sqlite3_stmt *> mLite;
};

// Prints the side-by-side figures and the ratio of contender 0 to contender peer, for example 13
// ms over 10 ms gives 1.30x; the goal is only printed beside it, never checked.
void report(const QString &label, const QString &what, const std::vector<Contender> &contenders,
            const std::vector<double> &ms, int peer, double goal, int rounds, const Baseline &baseline)
{
    out << label << " " << what << ": " << sideBySide(contenders, ms, baseline) << "\n  ratio to "
        << contenders[peer].name << ": " << QString::number(ms[0] / ms[peer], 'f', 2) << "x (goal " << goal << "x; "
        << rounds << " rounds)" << Qt::endl;
}

void measure(const QString &label, const QString &root, const QString &server, int rounds)
{
    SessionState session;
    openWindowSession(session, root, server, QStringLiteral("ADMIN"));
    session.configureExecutionLog();
    makeForms(*session.dicionario, *session.dados);
    session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    // The backend is told by the label that onEachBackend passes in.
    const bool postgres = label == QLatin1String("PostgreSQL");

    // --- a function ---
    {
        std::unique_ptr<TFExecute> w = openForm(session, kForm);
        // Record 3 is the record with 10 items, put into editing so the function runs on the
        // record being edited.
        w->filterToRecord(3);
        w->records().edit();
        Connection &connection = w->session().connection();
        // The log entry mirrors the one FuncaoClick writes, so the second contender sends the same
        // UPDATE between the same two log writes.
        SqlLogEntry entry;
        entry.key = w->session().executionKey();
        entry.kind = QStringLiteral("F");
        entry.sql = kFunction;
        entry.place = QStringLiteral("Rotina Auxiliar");
        entry.functionName = kForm;
        entry.params = {{QStringLiteral("CHAVE"), 3}};
        std::vector<Contender> function = {
            {QStringLiteral("FuncaoClick"), {}, [&] { w->FuncaoClick(1); }},
            {QStringLiteral("connection + log"), {},
             [&] {
                 const qint64 row = session.executionLog.BeginSqlLog(entry);
                 connection.execute(kFunction, entry.params);
                 session.executionLog.EndSqlLog(row, ExecutionLog::successMessage());
             }},
        };
        // Four times the rounds, since a single UPDATE is short next to the other figures.
        report(label, QStringLiteral("function (one UPDATE) on the record being edited"), function,
               interleaved(function, rounds * 4), 1, 1.3, rounds * 4,
               Baseline::notTheCApi(QStringLiteral("the same UPDATE through the window's connection with its two "
                                                   "log writes")));
        // What one run sends, beside the UPDATE itself.
        RawReplay::Recorder recorder;
        // Recording runs after the clock, so listing what one run sends costs none of the timed
        // rounds.
        recorder.watch(connection, 0);
        recorder.start();
        w->FuncaoClick(1);
        recorder.stop();
        out << "  FuncaoClick sends " << recorder.statements().size() << " statements:\n";
        for (const RawReplay::Statement &st : recorder.statements())
            out << "    " << st.text.simplified().left(120) << "\n";
        // The log is flushed and the edit cancelled, so neither carries over to the next part.
        session.executionLog.flush();
        w->records().cancelConfirmed();
        w->close();
    }

    // --- the record copy ---
    {
        std::unique_ptr<TFExecute> w = openForm(session, kForm);
        w->filterToRecord(1);
        // Record 1, with 1,000 items, is the copy's source.
        w->CopySourceKey = QStringLiteral("1");
        Dataset &master = w->session().model().masterDataSet();
        Dataset &items = w->session().model().dataSet(1);
        // The source values are read once before the clock; the datasets contender sets them from
        // these rows.
        const RowSet source = session.dados->select(QStringLiteral("SELECT NOME, VALOR, DATA, OBS FROM BFM WHERE CHAVE = 1"));
        const RowSet sourceItems = session.dados->select(
            QStringLiteral("SELECT PRODUTO, QUANTIDADE, PRECO, DATA, OBS FROM BFD WHERE CHAVE = 1 ORDER BY ITEM"));
        // Typed values, as the dataset's fields take them from a read.
        const QStringList masterColumns{QStringLiteral("NOME"), QStringLiteral("VALOR"), QStringLiteral("DATA"),
                                        QStringLiteral("OBS")};
        const QStringList itemColumns{QStringLiteral("PRODUTO"), QStringLiteral("QUANTIDADE"), QStringLiteral("PRECO"),
                                      QStringLiteral("DATA"), QStringLiteral("OBS")};
        // Runs before each contender's turn: the previous turn's insert is cancelled and a new one
        // begun, so each copy fills an empty new record.
        const auto startInsert = [&] {
            w->records().cancelConfirmed();
            w->records().insert();
        };
        std::vector<Contender> copy = {
            {QStringLiteral("copy"), startInsert, [&] { w->SpeedButton28Click(); }},
            {QStringLiteral("datasets"), startInsert,
             [&] {
                 // As the copy does: the grid is told once, at the end.
                 const Dataset::ViewPause paused(items);
                 for (int c = 0; c < masterColumns.size(); ++c)
                     master.fieldByName(masterColumns[c]).setValue(source.value(0, c));
                 // The header is committed before the items are appended, the same order in which
                 // the copy works.
                 w->records().commitMasterHeader(&master);
                 for (int r = 0; r < sourceItems.rowCount(); ++r) {
                     items.append();
                     for (int c = 0; c < itemColumns.size(); ++c)
                         items.fieldByName(itemColumns[c]).setValue(sourceItems.value(r, c));
                     items.post();
                 }
             }},
        };
        const std::vector<double> ms = interleaved(copy, rounds);
        // After the rounds the items dataset holds the rows of whichever contender ran last; that
        // run must have appended exactly kCopyItems.
        if (items.rowCount() != kCopyItems)
            qFatal("the copy left %d items", items.rowCount());
        report(label, QStringLiteral("copy of a record with %1 items").arg(kCopyItems), copy, ms, 1, 1.5, rounds,
               Baseline::notTheCApi(QStringLiteral("the same rows appended and posted through the datasets")));
        w->records().cancelConfirmed();
        w->close();
    }

    // --- the transport file ---
    {
        QTemporaryDir files;
        // The window exports to one file and the C API to another; each import then reads back its
        // own contender's file.
        const QString product = files.filePath(QStringLiteral("BFM.TDB"));
        const QString direct = files.filePath(QStringLiteral("DIRETO.TDB"));
        std::unique_ptr<TFExecute> w = openForm(session, kForm);
        // Record 2 is the record with 10,000 items, both for the export and for the record the
        // window returns to after each import.
        w->filterToRecord(2);
        CTransport c;
        if (postgres)
            c.pg = RawReplay::quietPg(server);
        else
            c.lite = rawSqlite(server);
        std::vector<Contender> exporting = {
            {QStringLiteral("DataTransport"), {}, [&] { DataTransport(w->records()).exportTo(product); }},
            {QStringLiteral("C API"), {}, [&] { c.exportTo(direct, 2); }},
        };
        report(label, QStringLiteral("transport export of a record with %1 items").arg(kTransportItems), exporting,
               interleaved(exporting, rounds), 1, 1.5, rounds,
               Baseline::otherStatements(QStringLiteral("the same rows read and written into a new file with sqlite3")));

        // Cancels the window's insert and refilters it to record 2, so each import starts from the
        // same window state.
        const auto clean = [&] {
            w->records().cancelConfirmed();
            w->filterToRecord(2);
        };
        // Run by hand: the window's insert is cancelled and the C API's
        // transaction rolled back after each clock.
        const std::vector<Contender> importing = {
            {QStringLiteral("DataTransport"), {},
             [&] {
                 if (DataTransport(w->records()).importFrom(product) != 1)
                     qFatal("import");
             }},
            {QStringLiteral("C API"), {}, [&] { c.importFrom(direct); }},
        };
        std::vector<std::vector<double>> times(2);
        // The clocks are run by hand rather than through interleaved(), so that the cleanup, begin
        // and rollback stay outside the timed work.
        for (int r = 0; r < rounds; ++r) {
            clean();
            times[0].push_back(timeMs(importing[0].work));
            // A successful import must show at least 25 items in the window's items dataset.
            if (w->session().model().dataSet(1).rowCount() < 25)
                qFatal("the import shows %d items", w->session().model().dataSet(1).rowCount());
            clean();
            c.begin();
            times[1].push_back(timeMs(importing[1].work));
            // Rolling back undoes the C import, so the data database does not grow from round to
            // round.
            c.rollback();
        }
        const std::vector<double> ms{median(times[0]), median(times[1])};
        report(label, QStringLiteral("transport import of a record with %1 items").arg(kTransportItems), importing, ms,
               1, 1.5, rounds,
               Baseline::otherStatements(QStringLiteral("the same file read with sqlite3, its rows inserted in one "
                                                        "transaction")));
        clean();
        w->close();
        // The cached inserts are finalized before their connection is closed.
        for (auto &[sql, st] : c.mLite)
            sqlite3_finalize(st);
        if (c.lite)
            sqlite3_close(c.lite);
        if (c.pg)
            PQfinish(c.pg);
    }

    // --- opening with a central server ---
    {
        QTemporaryDir centralRoot;
        // The central server is a fresh database on the PostgreSQL server, or with SQLite a new
        // installation under "home".
        const QString centralServer =
            postgres ? Installation::install(centralRoot.path(),
                                             RawReplay::freshPgDatabase(gPgServer, QStringLiteral("bench_formtools_central")))
                           .server
                     : Installation::install(centralRoot.filePath(QStringLiteral("home"))).server;
        std::unique_ptr<Connection> central = openData(centralServer);
        // Each opening also closes its window, so windows do not pile up across rounds.
        const auto open = [&] { openForm(session, kSyncForm)->close(); };
        std::vector<Contender> opening = {
            {QStringLiteral("central"),
             [&] {
                 // The setup before each turn sets or clears the central server, so the two
                 // contenders differ only in it.
                 session.remoteServer = QStringLiteral("central");
                 session.dadosRemoto = openData(centralServer);
             },
             open},
            {QStringLiteral("none"),
             [&] {
                 session.remoteServer.clear();
                 session.dadosRemoto.reset();
             },
             open},
        };
        const std::vector<double> ms = interleaved(opening, rounds * 2);
        const qint64 steps = central->selectValue(QStringLiteral("SELECT COUNT(*) FROM SYNC_QMZ")).toLongLong();
        // Only the central contender touches SYNC_QMZ, and it runs rounds·2 times, so the count
        // must be one row per central opening.
        if (steps != rounds * 2)
            qFatal("the central server holds %lld steps", steps);
        report(label, QStringLiteral("open a form window (1 view, 5 rows), central server with no stored text"),
               opening, ms, 1, 1.05, rounds * 2,
               Baseline::notTheCApi(QStringLiteral("the same window opened without a central server")));
        // The central server is cleared so nothing after this part uses it.
        session.remoteServer.clear();
        session.dadosRemoto.reset();
    }
    session.executionLog.flush();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Any error that would be shown to the user stops the benchmark instead of being ignored.
    ErrorReporter::setHandler([](const UserError &e) { qFatal("reported: %s", qPrintable(e.message())); });
    gPgServer = textOption(app.arguments(), QStringLiteral("--pg"));
    // Default rounds are 11, and measure runs once on each backend selected by the arguments.
    return onEachBackend(app.arguments(), QStringLiteral("--rounds"), 11, measure);
}
