// Typing into a form field with the dictionary's rules, and opening the
// record finder over a large table.
//
// 1. One keystroke-commit: a value assigned to a field that has one
//    validation, one read-data copy and a chain of three calculations
//    (B from V, C from B, D from C), through FieldValidate; beside it the
//    same five statements through QtSql (the Qt peer) and sqlite3/libpq
//    prepared statements (the limit).
// 2. The record finder over N rows (1,000,000 by default): its logic and its
//    window from the call to the first rows on screen (a table this large
//    lists nothing until a filter is typed, after counting its rows once,
//    up to 501); beside it the same count and the newest 200 rows through
//    QtSql and the C API.
// 3. The record finder's pages with a filter typed, at 10,000, 100,000 and
//    N rows (the table grown between sizes, after the other figures have
//    warmed the process): the first page and the page near the end (the
//    200 rows after the row 301 from the end), each beside the very same
//    statement with the same values sent once through QtSql and through
//    sqlite3 / libpq (one-shot: prepared, bound, read and freed within the
//    clock), and beside the statement the finder sent before it read by key
//    (bound LIMIT and OFFSET, through the same connection).
//
//   bench_fieldrules [--rows N] [--pg URL] [--pg-only]

#include "BenchSupport.h"

#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "designer/ApplyTableDdl.h"
#include "engine/form/FormModel.h"
#include "engine/finder/RecordFinder.h"
#include "engine/rules/FieldRules.h"
#include "engine/ui/TFConsulta.h"

#include <QApplication>
#include <QFile>
#include <QTableView>

namespace {

// Rounds given to BenchSupport::interleaved for the keystroke-commit and record-finder figures.
// The page figures in measurePages use their own count of 15, as the printed heading says.
constexpr int kRounds = 7;
// Values typed in each round. The commit figure is divided by this count to print milliseconds per
// commit.
constexpr int kCommits = 200;

// A numeric field of type "N" with sizes 15 and 2, whose name is also its caption. Only B, C and D
// pass a calculation, which is kept in sqlCalculo.
FieldDef number(const QString &name, const QString &calculation = {})
{
    FieldDef f = DictionaryRows::field(name, name, QStringLiteral("N"), 15, 2);
    f.sqlCalculo = calculation;
    return f;
}

// The five statements the raw peers run per commit, in this order. The inputs arrays in run follow
// the same order, so the position of each text here decides which value it is given.
const char *const kValidation = "SELECT CASE WHEN :V < 0 THEN 'Valor Negativo...' END";
const char *const kCopy = "SELECT DESCRICAO AS DESCRICAO FROM BENCH_ORIGEM WHERE V = :V";
const char *const kCalcB = "SELECT :V * 2";
const char *const kCalcC = "SELECT :B + 1";
const char *const kCalcD = "SELECT :C * 3";

// Builds a source table of 1000 rows and a table whose fields carry the rules, then a one-view
// form over it. validate becomes the model's onValidate, which is how the caller reaches a
// FieldRules that is created only after the model.
std::unique_ptr<FormModel> makeRulesForm(Connection &dictionary, Connection &data, Field::Validator validate)
{
    // The table is written to the dictionary first, because ApplyTableDdl creates it in the data
    // connection from that dictionary entry.
    DictionaryRows::writeTable(dictionary, DictionaryRows::table(QStringLiteral("BENCH_ORIGEM"), QStringLiteral("Origem"),
                                                                 350001,
                                                                 {number(QStringLiteral("V")),
                                                                  DictionaryRows::field(QStringLiteral("DESCRICAO"),
                                                                                        QStringLiteral("Descrição"),
                                                                                        QStringLiteral("A"), 40)}));
    ApplyTableDdl(dictionary, data).run(QStringLiteral("BENCH_ORIGEM"));
    // V runs 1 to 1000 with DESCRICAO 'Origem ' || V. Every value run types (1..1000) therefore
    // finds its copy row.
    data.execute(QStringLiteral("INSERT INTO BENCH_ORIGEM (V, DESCRICAO) WITH RECURSIVE G(X) AS (SELECT 1 UNION ALL "
                                "SELECT X + 1 FROM G WHERE X < 1000) SELECT X, 'Origem ' || X FROM G"));
    FieldDef v = number(QStringLiteral("V"));
    // The same text as kValidation, so the finder's rules and the raw peers run an identical
    // validation.
    v.sqlValidacao = QString::fromLatin1(kValidation);
    FieldDef description = DictionaryRows::field(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"),
                                                 QStringLiteral("A"), 40);
    // The read-data copy: DESCRICAO is read from BENCH_ORIGEM.DESCRICAO by the key V, which is the
    // statement kCopy spells out.
    description.dadosTabela = QStringLiteral("BENCH_ORIGEM");
    description.dadosCampo = QStringLiteral("DESCRICAO");
    description.dadosChave = QStringLiteral("V");
    // B, C and D refer to :V, :B and :C, forming a chain. For V = 5 this gives B = 10, C = 11 and
    // D = 33.
    const TableDef table = DictionaryRows::table(
        QStringLiteral("BENCH_REGRAS"), QStringLiteral("Regras"), 350002,
        {DictionaryRows::field(QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("+"), 10), v, description,
         number(QStringLiteral("B"), QStringLiteral(":V * 2")), number(QStringLiteral("C"), QStringLiteral(":B + 1")),
         number(QStringLiteral("D"), QStringLiteral(":C * 3"))});
    DictionaryRows::writeTable(dictionary, table);
    ApplyTableDdl(dictionary, data).run(table.tabela);
    ViewDef view;
    view.ordem = 10;
    view.tipo = 2;
    view.tabela = table.tabela;
    // Every field of the table goes into the one view, each tagged with the table and marked
    // visible.
    for (const FieldDef &f : table.fields) {
        ViewFieldDef vf;
        vf.field = f;
        vf.field.tabela = table.tabela;
        vf.visivel = QStringLiteral("S");
        view.fields << vf;
    }
    FormDef form;
    form.formulario = QStringLiteral("BENCH_REGRAS");
    form.views << view;
    FormModelOptions options;
    options.data = &data;
    options.dictionary = &dictionary;
    options.onValidate = std::move(validate);
    return std::make_unique<FormModel>(form, options);
}

// Declared ahead because makeFinderTable fills the table through it, before its definition below.
void growFinderTable(Connection &data, int from, int to);

// Creates BENCH_LISTA and fills its first `rows` rows. It then ticks columns 1 and 2 on a finder
// and saves that choice, all once and outside any clock.
void makeFinderTable(Connection &dictionary, Connection &data, int rows)
{
    const TableDef table = DictionaryRows::table(
        QStringLiteral("BENCH_LISTA"), QStringLiteral("Lista"), 350003,
        {DictionaryRows::field(QStringLiteral("CHAVE"), QStringLiteral("Chave"), QStringLiteral("+"), 10),
         DictionaryRows::field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 40),
         number(QStringLiteral("VALOR"))});
    DictionaryRows::writeTable(dictionary, table);
    ApplyTableDdl(dictionary, data).run(table.tabela);
    growFinderTable(data, 0, rows);
    RecordFinder finder({&data, &dictionary, 0, false});
    finder.start(table.tabela);
    finder.setTicked(1, true);
    finder.setTicked(2, true);
    finder.saveChoice();
}

// A bound value as the peers bind it: a decimal as its text.
QVariant plainValue(const QVariant &value)
{
    // Decimals become their text and every other value passes unchanged. In cOnce a decimal is
    // therefore bound as text on both backends.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    return value;
}

// The finder's statement with its values, sent once through QtSql.
void qtOnce(QSqlDatabase &db, const RecordFinder::Query &q)
{
    // Forward-only, since each row is read once, in order, for its first value.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(q.sql);
    for (const auto &[name, value] : q.params.items())
        query.bindValue(QLatin1Char(':') + name, plainValue(value));
    // A failed statement aborts the run, so no figure times an error.
    if (!query.exec())
        qFatal("QtSql: %s", qPrintable(query.lastError().text()));
    while (query.next())
        (void)query.value(0);
}

// The same through sqlite3 (named parameters as they are) or libpq (each
// name turned into its $n, longest names first).
void cOnce(sqlite3 *lite, PGconn *pg, const RecordFinder::Query &q)
{
    // A copy, because the libpq path reorders it.
    QList<std::pair<QString, QVariant>> items = q.params.items();
    if (lite) {
        sqlite3_stmt *st = BenchSupport::sqlitePrepare(lite, q.sql.toUtf8().constData());
        for (const auto &[name, value] : items) {
            // The statement keeps the finder's named parameters, so each value is found by its
            // name with the ':' put back.
            const int index = sqlite3_bind_parameter_index(st, (QLatin1Char(':') + name).toUtf8().constData());
            const QVariant v = plainValue(value);
            // Integers are bound as int64 and doubles as double. Everything else, decimals
            // included once turned into text, is bound as text. SQLITE_TRANSIENT makes sqlite copy
            // the buffer, which is a temporary that dies at the end of the statement.
            if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(st, index, v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, index, v.toDouble());
            else
                sqlite3_bind_text(st, index, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        }
        // Every column of every row is read, so fetching is inside the clock.
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                (void)sqlite3_column_text(st, i);
        }
        sqlite3_finalize(st);
        return;
    }
    // Longest names first, so a name that begins another is not replaced inside it. With :AB and
    // :A, replacing :A first would leave "$1B".
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    QString sql = q.sql;
    std::vector<QByteArray> texts;
    for (int i = 0; i < items.size(); ++i) {
        // Each name becomes $n by its sorted position. Its text is pushed at the same index, so
        // values[n-1] holds the value for $n.
        sql.replace(QLatin1Char(':') + items[i].first, QStringLiteral("$%1").arg(i + 1), Qt::CaseInsensitive);
        texts.push_back(plainValue(items[i].second).toString().toUtf8());
    }
    std::vector<const char *> values;
    for (const QByteArray &t : texts)
        values.push_back(t.constData());
    // All values go as text with no types given, and results come back in text format (the last
    // 0).
    PGresult *r = PQexecParams(pg, sql.toUtf8().constData(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        qFatal("libpq: %s", PQerrorMessage(pg));
    for (int i = 0; i < PQntuples(r); ++i) {
        for (int j = 0; j < PQnfields(r); ++j)
            (void)PQgetvalue(r, i, j);
    }
    PQclear(r);
}

// The finder's pages at `rows` rows, a filter typed over NOME.
void measurePages(QTextStream &out, SessionState &session, QSqlDatabase &raw, sqlite3 *lite, PGconn *pg, int rows)
{
    // Builds a finder with a filter over NOME and the two statements it sends: the first page and
    // the page after a bound row. It then rebuilds the OFFSET form, checks that both ways return
    // the same page, and prints two four-way figures.
    Connection &data = *session.dados;
    constexpr int kPage = 200;
    constexpr int kPageRounds = 15;
    RecordFinder finder({&data, session.dicionario.get(), 0, false});
    finder.start(QStringLiteral("BENCH_LISTA"));
    // Every NOME is 'Nome ' followed by its number.
    finder.setFilter({{1, QStringLiteral("Nome")}});
    // The row with key 301 is the bound the finder reads after. The page after it, in descending
    // key order, is rows 300 down to 101, and the check below expects exactly that.
    const RowSet boundRow = data.select(QStringLiteral("SELECT CHAVE, NOME, VALOR FROM BENCH_LISTA WHERE CHAVE = 301"));
    const QVariantList bound = boundRow.rows().first();
    const RecordFinder::Query first = finder.listQuery(nullptr, false, kPage);
    const RecordFinder::Query deep = finder.listQuery(&bound, false, kPage);
    // The statement the finder sent before it read by key.
    const auto byOffset = [&](int offset) {
        RecordFinder::Query q = first;
        q.sql = q.sql.left(q.sql.lastIndexOf(QStringLiteral(" ORDER BY")))
                + QStringLiteral(" ORDER BY 1 DESC LIMIT :LOCALIZADOR_LIMITE OFFSET :LOCALIZADOR_INICIO");
        q.params.set(QStringLiteral("LOCALIZADOR_LIMITE"), kPage);
        q.params.set(QStringLiteral("LOCALIZADOR_INICIO"), offset);
        return q;
    };
    const RecordFinder::Query oldFirst = byOffset(0);
    const RecordFinder::Query oldDeep = byOffset(rows - 300);
    // Both ways give the same rows.
    const RowSet deepRows = finder.rowsAfter(&bound, kPage);
    const RowSet oldRows = data.select(oldDeep.sql, oldDeep.params);
    // Both ways must return 200 rows starting at key 300, otherwise the run stops before timing
    // anything.
    if (deepRows.rowCount() != kPage || oldRows.rowCount() != kPage
        || deepRows.value(0, 0).toString() != QStringLiteral("300") || oldRows.value(0, 0).toString() != QStringLiteral("300"))
        qFatal("the page near the end is not rows 300 to 101");

    // Runs 15 interleaved rounds and prints the figures side by side. The ratio divides contender
    // 0 (RecordFinder) by contender 2 (QtSql once), so the order of the lists below matters.
    const auto figure = [&](const QString &what, const std::vector<BenchSupport::Contender> &contenders) {
        const std::vector<double> ms = BenchSupport::interleaved(contenders, kPageRounds);
        out << "  " << rows << " rows, " << what << ": " << BenchSupport::sideBySide(contenders, ms, BenchSupport::Baseline::sameStatements(QStringLiteral("and values")))
            << "; finder/QtSql " << QString::number(ms[0] / ms[2], 'f', 2) << "x\n";
    };
    // The finder is timed through its own methods. The peers send the statement listQuery built
    // for the same page.
    figure(QStringLiteral("first page"),
           {{QStringLiteral("RecordFinder"), {}, [&] { (void)finder.firstRows(kPage); }},
            {QStringLiteral("before (OFFSET)"), {}, [&] { (void)data.select(oldFirst.sql, oldFirst.params); }},
            {QStringLiteral("QtSql once"), {}, [&] { qtOnce(raw, first); }},
            {QStringLiteral("C API once"), {}, [&] { cOnce(lite, pg, first); }}});
    figure(QStringLiteral("page near the end"),
           {{QStringLiteral("RecordFinder"), {}, [&] { (void)finder.rowsAfter(&bound, kPage); }},
            {QStringLiteral("before (OFFSET)"), {}, [&] { (void)data.select(oldDeep.sql, oldDeep.params); }},
            {QStringLiteral("QtSql once"), {}, [&] { qtOnce(raw, deep); }},
            {QStringLiteral("C API once"), {}, [&] { cOnce(lite, pg, deep); }}});
    out.flush();
}

// Inserts rows from+1 to to, so growing from 10,000 to 100,000 inserts X = 10001..100000. CHAVE is
// not given, so its value comes from the table as ApplyTableDdl created it. ANALYZE refreshes
// statistics after every growth.
void growFinderTable(Connection &data, int from, int to)
{
    data.execute(QStringLiteral("INSERT INTO BENCH_LISTA (NOME, VALOR) WITH RECURSIVE G(X) AS (SELECT %1 UNION ALL "
                                "SELECT X + 1 FROM G WHERE X < %2) SELECT 'Nome ' || X, X * 0.01 FROM G")
                     .arg(from + 1)
                     .arg(to));
    data.execute(QStringLiteral("ANALYZE BENCH_LISTA"));
}

// Opens a session on one backend and times commits through the form against the five raw
// statements. It then grows the finder table through the three sizes, timing pages at each. Last
// it times opening the finder and its window against the count and the newest 200 rows.
void run(const QString &label, const QString &root, const QString &server, int rows)
{
    SessionState session;
    BenchSupport::openWindowSession(session, root, server);
    Connection &data = *session.dados;
    // Declared before the model so the validate lambda can capture it. Until rules is set,
    // validation does nothing.
    std::unique_ptr<FieldRules> rules;
    std::unique_ptr<FormModel> model = makeRulesForm(*session.dicionario, data, [&rules](Field &field) {
        if (rules)
            rules->validate(field);
    });
    // With 1,000,000 rows this gives 10,000, 100,000 and 1,000,000. With 5000 rows all three are
    // 5000, so the table never grows and the pages are measured three times at one size.
    const std::vector<int> sizes = {qMin(rows, 10000), qMin(rows, 100000), rows};
    makeFinderTable(*session.dicionario, data, sizes.front());
    DictionarySql::Context context;
    context.connection = &data;
    // Created only after the model and the finder table exist.
    rules = std::make_unique<FieldRules>(*model, context, FieldRules::Options{});
    Dataset &ds = model->masterDataSet();
    model->open();
    // A new record is appended, so each setValue on V below goes through the rules on that record.
    ds.append();
    Field &v = ds.fieldByName(QStringLiteral("V"));
    // The values typed, made before any clock: 1..1000, a copy for each.
    std::vector<QVariant> typed;
    std::vector<QByteArray> typedText;
    std::vector<QVariant> doubled, plusOne;
    // Typed values are 1 + (i * 37) % 1000: 1, 38, 75 and so on. Since 37 and 1000 share no
    // factor, the 200 values are distinct. doubled holds B (2V) and plusOne holds C (2V + 1), the
    // inputs of the last two calculations.
    for (int i = 0; i < kCommits; ++i) {
        typed.push_back(qlonglong(1 + (i * 37) % 1000));
        typedText.push_back(QByteArray::number(1 + (i * 37) % 1000));
        doubled.push_back(typed.back().toLongLong() * 2);
        plusOne.push_back(typed.back().toLongLong() * 2 + 1);
    }

    // PostgreSQL uses libpq; any other backend uses sqlite3.
    const bool postgres = label == QLatin1String("PostgreSQL");
    QSqlDatabase raw = BenchSupport::rawDatabase(server);
    sqlite3 *lite = postgres ? nullptr : BenchSupport::rawSqlite(server);
    PGconn *pg = postgres ? BenchSupport::rawPg(server) : nullptr;
    const QStringList texts = {QString::fromLatin1(kValidation), QString::fromLatin1(kCopy), QString::fromLatin1(kCalcB),
                               QString::fromLatin1(kCalcC), QString::fromLatin1(kCalcD)};
    std::vector<std::unique_ptr<QSqlQuery>> qt;
    // QtSql takes the statements with each name turned into '?', leaving one positional parameter
    // per statement.
    for (QString text : texts) {
        auto q = std::make_unique<QSqlQuery>(raw);
        for (const char *name : {":V", ":B", ":C"})
            text.replace(QLatin1String(name), QStringLiteral("?"));
        q->prepare(text);
        qt.push_back(std::move(q));
    }
    std::vector<sqlite3_stmt *> liteStatements;
    if (lite) {
        for (QString text : texts) {
            for (const char *name : {":V", ":B", ":C"})
                text.replace(QLatin1String(name), QStringLiteral("?"));
            liteStatements.push_back(BenchSupport::sqlitePrepare(lite, text.toUtf8().constData()));
        }
    }
    if (pg) {
        for (int i = 0; i < texts.size(); ++i) {
            QString text = texts[i];
            for (const char *name : {":V", ":B", ":C"})
                text.replace(QLatin1String(name), QStringLiteral("$1::numeric"));
            BenchSupport::pgPrepare(pg, QStringLiteral("s%1").arg(i).toLatin1().constData(), text.toUtf8().constData(), 1);
        }
    }
    const auto rawCommit = [&](int i) {
        // V goes to validation, copy and B, doubled goes to C, and plusOne goes to D, matching the
        // order of texts.
        const QVariant inputs[] = {typed[i], typed[i], typed[i], doubled[i], plusOne[i]};
        if (lite) {
            for (size_t s = 0; s < liteStatements.size(); ++s) {
                sqlite3_stmt *st = liteStatements[s];
                // Binding stays in place until it is rebound. The reset lets the next commit step
                // the same statement again.
                sqlite3_bind_int64(st, 1, inputs[s].toLongLong());
                while (sqlite3_step(st) == SQLITE_ROW)
                    (void)sqlite3_column_text(st, 0);
                sqlite3_reset(st);
            }
            return;
        }
        for (int s = 0; s < 5; ++s) {
            // QVariant turns the number into its decimal text for libpq.
            const QByteArray value = inputs[s].toByteArray();
            const char *values[] = {value.constData()};
            const QByteArray name = QStringLiteral("s%1").arg(s).toLatin1();
            // Results are freed unread.
            PQclear(PQexecPrepared(pg, name.constData(), 1, values, nullptr, nullptr, 0));
        }
    };

    const std::vector<BenchSupport::Contender> typing = {
        {QStringLiteral("FieldValidate"), {}, [&] {
             // Each assignment fires the form's rules. The check after the rounds proves the chain
             // ran.
             for (int i = 0; i < kCommits; ++i)
                 v.setValue(typed[i]);
         }},
        {QStringLiteral("QtSql"), {}, [&] {
             for (int i = 0; i < kCommits; ++i) {
                 const QVariant inputs[] = {typed[i], typed[i], typed[i], doubled[i], plusOne[i]};
                 for (int s = 0; s < 5; ++s) {
                     qt[s]->bindValue(0, inputs[s]);
                     qt[s]->exec();
                     while (qt[s]->next())
                         (void)qt[s]->value(0);
                 }
             }
         }},
        {QStringLiteral("C API"), {}, [&] {
             for (int i = 0; i < kCommits; ++i)
                 rawCommit(i);
         }},
    };
    const std::vector<double> typingMs = BenchSupport::interleaved(typing, kRounds);
    // The last value typed is 364 (i = 199), so D must be (728 + 1) * 3 = 2187.
    if (ds.fieldByName(QStringLiteral("D")).asDecimal() != Decimal((typed.back().toLongLong() * 2 + 1) * 3))
        qFatal("the chain did not run");

    QTextStream out(stdout);
    out << label << " (medians of interleaved rounds: 15 for the pages, " << kRounds << " for the rest)\n";
    // made tracks the rows present, so each growth inserts only the missing range.
    int made = sizes.front();
    for (const int size : sizes) {
        if (size > made)
            growFinderTable(data, made, size);
        made = size;
        measurePages(out, session, raw, lite, pg, size);
    }

    // Held outside the contender, so its second member can reset it and the window timed in one
    // round is destroyed before the next.
    std::unique_ptr<TFConsulta> window;
    const std::vector<BenchSupport::Contender> finding = {
        {QStringLiteral("RecordFinder"), {}, [&] {
             // A new finder is made each round, so starting it is inside the clock.
             RecordFinder finder({&data, session.dicionario.get(), 0, false});
             finder.start(QStringLiteral("BENCH_LISTA"));
             (void)finder.firstRows(200);
         }},
        {QStringLiteral("TFConsulta"), [&] { window.reset(); }, [&] {
             window = std::make_unique<TFConsulta>(session);
             window->start(QStringLiteral("BENCH_LISTA"), {}, false);
             window->resize(900, 600);
             window->show();
             window->repaint();
         }},
        {QStringLiteral("QtSql"), {}, [&] {
             QSqlQuery q(raw);
             // The count stops at 501, as the finder counts a large table, and then the newest 200
             // rows by descending key are read.
             q.exec(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 AS X FROM BENCH_LISTA LIMIT 501) N"));
             q.next();
             q.exec(QStringLiteral("SELECT CHAVE, NOME, VALOR FROM BENCH_LISTA ORDER BY 1 DESC LIMIT 200"));
             while (q.next())
                 (void)q.value(0);
         }},
        {QStringLiteral("C API"), {}, [&] {
             const char *count = "SELECT COUNT(*) FROM (SELECT 1 AS X FROM BENCH_LISTA LIMIT 501) N";
             const char *first = "SELECT CHAVE, NOME, VALOR FROM BENCH_LISTA ORDER BY 1 DESC LIMIT 200";
             // On PostgreSQL the two statements are sent unprepared. On sqlite each is prepared,
             // stepped and finalized inside the clock.
             if (pg) {
                 PQclear(PQexec(pg, count));
                 PQclear(PQexec(pg, first));
                 return;
             }
             for (const char *sql : {count, first}) {
                 sqlite3_stmt *st = BenchSupport::sqlitePrepare(lite, sql);
                 while (sqlite3_step(st) == SQLITE_ROW)
                     (void)sqlite3_column_text(st, 0);
                 sqlite3_finalize(st);
             }
         }},
    };
    const std::vector<double> findingMs = BenchSupport::interleaved(finding, kRounds);
    // The window is closed and the appended record cancelled. The prepared statements are
    // finalized before their sqlite connection is closed.
    window.reset();
    ds.cancel();
    for (sqlite3_stmt *st : liteStatements)
        sqlite3_finalize(st);
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);

    out << "  one keystroke-commit (validation, read-data copy, 3 calculations), ms per commit:";
    for (size_t i = 0; i < typing.size(); ++i)
        out << "  " << typing[i].name << " " << typingMs[i] / kCommits;
    out << "\n  record finder over " << rows << " rows, opening, ms:";
    for (size_t i = 0; i < finding.size(); ++i)
        out << "  " << finding[i].name << " " << findingMs[i];
    out << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so windows can be shown and repainted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Calls run once per backend, with --rows defaulting to 1,000,000.
    return BenchSupport::onEachBackend(app.arguments(), QStringLiteral("--rows"), 1000000, run);
}
