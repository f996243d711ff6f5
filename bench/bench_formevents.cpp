// The dataset events of a form window on an order of 1 master and N items
// (two table hooks, the order's total, the change log), saved in one
// transaction: the window's datasets with their events, the same datasets
// without events, and the very statements the window sent, replayed raw in
// one transaction through QSqlQuery and through sqlite3 or libpq.
//
//   bench_formevents [--items N] [--pg URL] [--pg-only]

#include "BenchSupport.h"

#include "common/db/SqlText.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "designer/ApplyTableDdl.h"
#include "engine/form/FormSession.h"
#include "engine/events/FormEvents.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace BenchSupport;

namespace {

constexpr int kRounds = 15;

// Writes the order form's dictionary rows and creates both tables in the data database; the items
// table is defined first, then the orders table, and each is written to the dictionary before its
// DDL is applied.
void makeOrderForm(Connection &dictionary, Connection &data)
{
    using DictionaryRows::field;
    TableDef items = DictionaryRows::table(
        QStringLiteral("BENCH_ITENS"), QStringLiteral("Itens"), 310002,
        {field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10),
         field(QStringLiteral("ORDEM_VENDA"), QStringLiteral("Ordem"), QStringLiteral("N"), 10, 0),
         field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), QStringLiteral("A"), 20),
         field(QStringLiteral("QUANTIDADE"), QStringLiteral("Quantidade"), QStringLiteral("N"), 15, 3),
         field(QStringLiteral("PRECO"), QStringLiteral("Preço"), QStringLiteral("N"), 15, 2)});
    // The items' insert hook: one statement against the item's order row each time an item is
    // included, which makes it one of the two table hooks every item save runs.
    items.sqlInclusao = QStringLiteral("UPDATE BENCH_ORDENS SET CLIENTE = CLIENTE WHERE ORDEM_VENDA = :ORDEM_VENDA");
    // The items' save hook, the second per-item statement against the order row, matched on the
    // item's ORDEM_VENDA.
    items.sqlGravacao = QStringLiteral("UPDATE BENCH_ORDENS SET OBS = 'Itens' WHERE ORDEM_VENDA = :ORDEM_VENDA");
    TableDef orders = DictionaryRows::table(
        QStringLiteral("BENCH_ORDENS"), QStringLiteral("Ordens"), 310001,
        {field(QStringLiteral("ORDEM_VENDA"), QStringLiteral("Ordem"), QStringLiteral("+"), 10),
         field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("N"), 10, 0),
         field(QStringLiteral("OBS"), QStringLiteral("Observação"), QStringLiteral("A"), 40),
         field(QStringLiteral("TOTAL"), QStringLiteral("Total"), QStringLiteral("N"), 15, 2)});
    // Each table's dictionary rows must exist before ApplyTableDdl runs, since it is given only
    // the table name and the dictionary connection.
    for (const TableDef &t : {items, orders}) {
        DictionaryRows::writeTable(dictionary, t);
        ApplyTableDdl(dictionary, data).run(t.tabela);
    }
    // Declares TOTAL of BENCH_ORDENS as a totalled field; the next row names BENCH_ITENS.PRECO as
    // its source, which is what puts the header back into editing after the items are posted.
    dictionary.execute(QStringLiteral("INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES ('BENCH_ORDENS', 10, 'TOTAL')"));
    dictionary.execute(QStringLiteral("INSERT INTO TOTALIZACAO_ORIGEM (TABELA, ORDEM_TOTALIZACAO, ORDEM, TABELA_ORIGEM, CAMPO) "
                                      "VALUES ('BENCH_ORDENS', 10, 10, 'BENCH_ITENS', 'PRECO')"));
    FormDef form;
    form.formulario = QStringLiteral("BENCH_ORDENS");
    form.descricao = QStringLiteral("Ordens");
    form.numid = 310010;
    // The orders view comes first and the items view second, matching masterDataSet() and
    // dataSet(1) as saveOrder uses them.
    form.views << formView(10, 2, orders) << formView(20, 1, items);
    DictionaryRows::writeForm(dictionary, form);
}

// Products and prices of one order, built once before any clock so every round saves the same
// values.
struct OrderInputs
{
    std::vector<QString> products;
    std::vector<Decimal> prices;
    explicit OrderInputs(int items)
    {
        for (int i = 0; i < items; ++i) {
            // Products are named P0, P1, P2, and so on.
            products.push_back(QStringLiteral("P%1").arg(i));
            // Mantissa 1000 + 37·i at scale 2: item 0 costs 10.00, item 1 costs 10.37, item 2
            // costs 10.74.
            prices.push_back(Decimal::fromMantissa(1000 + i * 37, 2));
        }
    }
};

// One order saved as a window saves it: the header, the items, the header
// again with its total, the change log, the commit.
void saveOrder(FormSession &form, const OrderInputs &in)
{
    Connection &c = form.connection();
    FormEvents &events = form.events();
    Dataset &master = form.model().masterDataSet();
    Dataset &items = form.model().dataSet(1);
    // The session is put in its insert operation for the whole save and set back to 'N' at the
    // end, so the next call starts from the same state.
    form.setOperation(QLatin1Char('I'), true);
    c.begin();
    master.append();
    master.fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    // The header's changes are logged before its post, so the change log holds the old and new
    // values before the dataset takes the edit.
    events.LogFieldChanges(master, QString(), form.formCode(), master.table());
    master.post();
    for (size_t i = 0; i < in.products.size(); ++i) {
        items.append();
        items.fieldByName(QStringLiteral("PRODUTO")).setValue(in.products[i]);
        items.fieldByName(QStringLiteral("PRECO")).setValue(QVariant::fromValue(in.prices[i]));
        items.post();
    }
    // Only when posting the items put the header back into editing (the total from the TOTALIZACAO
    // rows); without the events this branch need not run.
    if (master.isEditing()) {
        events.LogFieldChanges(master, QString(), form.formCode(), master.table());
        master.post();
    }
    // The change log is written inside the same transaction as the data, and it is cleared only
    // after the commit.
    events.changeLog().write(c);
    c.commit();
    events.changeLog().clear();
    form.setOperation(QLatin1Char('N'), false);
}

// A statement as the window sent it, made ready before any clock for each
// raw contender: positional text and values.
struct RawStatement
{
    // Built from the native text by turning every "?N" or "$N" into "?", so for example "$1, $2"
    // becomes "?, ?".
    QString qtText;          // "?" placeholders
    QByteArray nativeText;   // "?1" / "$1" placeholders
    QVariantList qtValues;   // what QSqlQuery binds
    std::vector<QByteArray> texts; // what the C APIs bind (libpq: all as text)
    // One entry per value, in placeholder order; texts holds the same number of entries, and kinds
    // tells each C API how to bind them.
    std::vector<int> kinds;  // 0 NULL, 1 integer, 2 real, 3 text
    bool returnsRows = false;
};

RawStatement rawOf(const SqlDialect &dialect, const QString &native, const QVariantList &values)
{
    // Matches numbered placeholders only: a bare "?" is left as it stands.
    static const QRegularExpression placeholders(QStringLiteral("\\?[0-9]+|\\$[0-9]+"));
    RawStatement s;
    s.nativeText = native.toUtf8();
    s.qtText = QString(native).replace(placeholders, QStringLiteral("?"));
    const QString verb = SqlText::leadingKeyword(native);
    // A statement counts as returning rows when its first keyword is SELECT or its text contains
    // RETURNING anywhere.
    s.returnsRows = verb == QLatin1String("SELECT") || native.contains(QLatin1String("RETURNING"));
    for (const QVariant &v : values) {
        // Null or invalid values become a null QVariant, an empty text, and kind 0, which both C
        // replays bind as SQL NULL.
        if (v.isNull() || !v.isValid()) {
            s.qtValues << QVariant();
            s.texts.emplace_back();
            s.kinds.push_back(0);
        } else if (v.metaType() == QMetaType::fromType<Decimal>()) {
            // Decimals are passed to Qt as their text and marked real, so sqlite3 binds a double
            // parsed from that text while libpq sends the text itself.
            s.qtValues << v.value<Decimal>().toString();
            s.texts.push_back(v.value<Decimal>().toString().toLatin1());
            s.kinds.push_back(2);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            s.qtValues << v;
            s.texts.push_back(QByteArray::number(v.toLongLong()));
            s.kinds.push_back(1);
        } else if (v.typeId() == QMetaType::QDateTime) {
            s.qtValues << v;
            // Date-times are bound through Qt as they are, but the C APIs get them as text with
            // milliseconds, for example "2024-01-31 08:05:09.250" shape.
            s.texts.push_back(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1());
            s.kinds.push_back(3);
        } else {
            s.qtValues << v.toString();
            s.texts.push_back(v.toString().toUtf8());
            s.kinds.push_back(3);
        }
    }
    (void)dialect;
    return s;
}

void replayQt(QSqlDatabase &db, const std::vector<RawStatement> &statements)
{
    db.transaction();
    // Prepared once per distinct text within a replay and reused for every later statement with
    // the same text; the cache is dropped when the call returns.
    QHash<QString, QSqlQuery> prepared;
    for (const RawStatement &s : statements) {
        auto it = prepared.find(s.qtText);
        if (it == prepared.end()) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.prepare(s.qtText))
                qFatal("prepare: %s", qPrintable(q.lastError().text()));
            it = prepared.insert(s.qtText, q);
        }
        for (int i = 0; i < s.qtValues.size(); ++i)
            it->bindValue(i, s.qtValues[i]);
        if (!it->exec())
            qFatal("exec: %s %s", qPrintable(s.qtText), qPrintable(it->lastError().text()));
        // Rows are read to the end so SELECT and RETURNING statements cost what a reader pays.
        while (it->next())
            (void)it->value(0);
    }
    db.commit();
}

void replaySqlite(sqlite3 *db, const std::vector<RawStatement> &statements)
{
    // BEGIN IMMEDIATE takes the write lock at the start, rather than at the first write.
    sqliteExec(db, "BEGIN IMMEDIATE");
    QHash<QByteArray, sqlite3_stmt *> prepared;
    for (const RawStatement &s : statements) {
        // The reference into the hash lets a null entry be filled by the prepare, so each distinct
        // text is prepared once per replay; all of them are finalized before COMMIT.
        sqlite3_stmt *&st = prepared[s.nativeText];
        if (!st)
            st = sqlitePrepare(db, s.nativeText.constData());
        for (size_t i = 0; i < s.kinds.size(); ++i) {
            const int at = int(i) + 1;
            switch (s.kinds[i]) {
            case 0: sqlite3_bind_null(st, at); break;
            case 1: sqlite3_bind_int64(st, at, s.texts[i].toLongLong()); break;
            case 2: sqlite3_bind_double(st, at, s.texts[i].toDouble()); break;
            // Kind 3 and any other kind bind as text; SQLITE_STATIC holds because the RawStatement
            // outlives the step and the reset.
            default: sqlite3_bind_text(st, at, s.texts[i].constData(), int(s.texts[i].size()), SQLITE_STATIC);
            }
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            (void)sqlite3_column_text(st, 0);
        if (rc != SQLITE_DONE)
            qFatal("sqlite3: %s", sqlite3_errmsg(db));
        // Resetting keeps the bindings but makes the statement ready for its next use from the
        // cache.
        sqlite3_reset(st);
    }
    for (sqlite3_stmt *st : std::as_const(prepared))
        sqlite3_finalize(st);
    sqliteExec(db, "COMMIT");
}

// The names map is passed in by the caller and survives between calls, so each distinct text is
// prepared on the server only once per connection rather than once per replay.
void replayPg(PGconn *c, const std::vector<RawStatement> &statements, QHash<QByteArray, QByteArray> &names)
{
    pgExec(c, "BEGIN");
    for (const RawStatement &s : statements) {
        QByteArray &name = names[s.nativeText];
        if (name.isEmpty()) {
            // The name counts the entries after this one was added: the first text becomes "s1",
            // the second "s2".
            name = "s" + QByteArray::number(names.size());
            pgPrepare(c, name.constData(), s.nativeText.constData(), int(s.kinds.size()));
        }
        std::vector<const char *> values;
        for (size_t i = 0; i < s.kinds.size(); ++i)
            values.push_back(s.kinds[i] == 0 ? nullptr : s.texts[i].constData());
        // Null lengths and formats mean all parameters are text and the result is text.
        PGresult *r = PQexecPrepared(c, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("libpq: %s", PQerrorMessage(c));
        PQclear(r);
    }
    pgExec(c, "COMMIT");
}

void run(const QString &label, const QString &root, const QString &server, int itemCount)
{
    SessionState session;
    session.installRoot = root;
    session.settings = InstallationSettings::load(root);
    session.options.setEdit(1, QStringLiteral("BENCH"));
    session.dados = openData(server);
    session.dicionario = openDictionary(server);
    makeOrderForm(*session.dicionario, *session.dados);
    OpenRequest o;
    o.currentObjectCode = QStringLiteral("BENCH_ORDENS");
    // Two windows over the same form and session: the first keeps its dataset events, and the
    // second has them removed just below.
    auto withEvents = FormSession::open(session, o);
    auto withoutEvents = FormSession::open(session, o);
    for (int i = 0; i < withoutEvents->model().dataSetCount(); ++i)
        withoutEvents->model().dataSet(i).events() = DatasetEvents();
    const OrderInputs in(itemCount);

    // The statements of one save, captured from a save before the clock.
    Connection &c = withEvents->connection();
    struct Sent
    {
        QString sql;
        SqlParams params;
    };
    std::vector<Sent> sent;
    QList<ChangeLog::Row> logRows;
    {
        // The change-log rows go positional; their values are the rows'.
        FormEvents &events = withEvents->events();
        // The first LOG_DADOS statement takes a copy of the change-log rows, since saveOrder
        // clears them after its commit.
        Connection::StatementObserver observer = [&](const QString &sql, const SqlParams &params) {
            if (logRows.isEmpty() && sql.contains(QLatin1String("LOG_DADOS")))
                logRows = events.changeLog().rows();
            sent.push_back({sql, params});
        };
        c.setStatementObserver(observer);
        saveOrder(*withEvents, in);
        // The observer is removed before any timed save, so none of the timed rounds records
        // statements.
        c.setStatementObserver({});
    }
    const SqlDialect &dialect = c.dialect();
    std::vector<RawStatement> raw;
    qsizetype nextLogRow = 0;
    for (const Sent &s : sent) {
        // Change-log inserts arrive without named parameters; their values are rebuilt from the
        // copied rows, nine per row, in the column order shown below.
        if (s.params.isEmpty() && s.sql.contains(QLatin1String("LOG_DADOS"))) {
            // One "(" belongs to the column list and one to each row: "INSERT … (cols) VALUES (…),
            // (…)" has three, so two rows.
            const int rows = int(s.sql.count(QLatin1Char('('))) - 1;
            QVariantList values;
            for (int r = 0; r < rows; ++r, ++nextLogRow) {
                const ChangeLog::Row &row = logRows.at(nextLogRow);
                values << row.data << row.usuario << row.bancoDeDados << row.formulario << row.tabela << row.campo
                       << row.chave << row.anterior << row.atual;
            }
            raw.push_back(rawOf(dialect, s.sql, values));
            continue;
        }
        // Named parameters become the dialect's numbered placeholders, and p.names gives the
        // parameter name for each position so the values can be taken in that order.
        const SqlText::Positional p = SqlText::toPositional(s.sql, [&](int i) { return dialect.placeholder(i); });
        QVariantList values;
        for (const QString &name : p.names)
            values << s.params.value(name);
        raw.push_back(rawOf(dialect, p.text, values));
    }

    QSqlDatabase qt = rawDatabase(server);
    const bool postgres = c.backend() == Backend::Postgres;
    // Exactly one of the two C connections is opened, following the window connection's backend.
    sqlite3 *lite = postgres ? nullptr : rawSqlite(server);
    PGconn *pg = postgres ? rawPg(server) : nullptr;
    QHash<QByteArray, QByteArray> pgNames;
    if (lite) {
        // The change log's file, attached as the program's sessions attach it.
        const QByteArray logFile = ServerAddress::parse(server).databaseFile(NamedDatabases::kLogData).toUtf8();
        // Both raw connections attach the log file under the same schema name that the captured
        // LOG_DADOS statements use.
        sqliteExec(lite, ("ATTACH DATABASE '" + logFile + "' AS QMZ_LOG_DADOS").constData());
        QSqlQuery attach(qt);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS QMZ_LOG_DADOS"));
        attach.addBindValue(QString::fromUtf8(logFile));
        if (!attach.exec())
            qFatal("attach: %s", qPrintable(attach.lastError().text()));
        // Each commit waits for the disk as the window's does.
        const QStringList durability = durabilityOf(c, {c.params().database, NamedDatabases::kLogData});
        runPragmas(lite, durability);
        for (const QString &pragma : durability)
            if (!QSqlQuery(qt).exec(pragma))
                qFatal("QtSql: %s", qPrintable(pragma));
    }
    // Four contenders: two full window saves and two replays of the captured statements, the
    // second replay going through libpq or sqlite3.
    std::vector<Contender> contenders{
        {QStringLiteral("datasets with events"), {}, [&] { saveOrder(*withEvents, in); }},
        {QStringLiteral("datasets without events"), {}, [&] { saveOrder(*withoutEvents, in); }},
        {QStringLiteral("same statements, QSqlQuery"), {}, [&] { replayQt(qt, raw); }},
        {postgres ? QStringLiteral("same statements, libpq") : QStringLiteral("same statements, sqlite3"), {},
         [&] {
             if (pg)
                 replayPg(pg, raw, pgNames);
             else
                 replaySqlite(lite, raw);
         }}};
    // The contenders take turns in each of kRounds rounds, and the figures returned are each
    // contender's median in milliseconds.
    const std::vector<double> ms = interleaved(contenders, kRounds);
    QTextStream out(stdout);
    out << label << ": an order of 1 + " << itemCount << " items, " << raw.size()
        << " statements, medians of " << kRounds << " interleaved rounds\n  " << sideBySide(contenders, ms, Baseline::sameStatements(QStringLiteral("caught as the window sent them")))
        << Qt::endl;
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
    withEvents->close(-1);
    withoutEvents->close(-1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return onEachBackend(app.arguments(), QStringLiteral("--items"), 20, run);
}
