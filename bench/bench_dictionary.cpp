// Measures reading one form definition of 10 and of 100 views x 30 fields
// from the dictionary, beside the very same statements with the same values
// through QtSql and the C API (sqlite3 / libpq; each text prepared once,
// before the clock, as the program's connection keeps its own), rounds
// interleaved; then the form's model built from it (FormModel, time per
// field at both sizes) beside the dictionary statements the build sends,
// replayed raw, and beside its views' tables read one by one (as the model
// read them before) and in one set (as it reads them now); and a DDL run in
// add mode over a table of 200 columns that needs nothing.
//
// Usage: bench_dictionary [--pg pg://user@host:port/database] [--runs N]
// The PostgreSQL database must exist; an installation is created in it.

#include "BenchSupport.h"
#include "RawReplay.h"
#include "common/db/NamedDatabases.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDictionary.h"
#include "common/dictionary/TableDictionary.h"
#include "designer/ApplyTableDdl.h"
#include "engine/form/FormModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

std::unique_ptr<Connection> open(const QString &server, bool dictionary)
{
    const EnvironmentSpec env;
    const ServerAddress address = ServerAddress::parse(server);
    ConnectionParams p = dictionary ? NamedDatabases::dictionaryConnection(address, env.dataDatabase, env.dictionaryDatabase)
                                    : NamedDatabases::dataConnection(address, env.dataDatabase, env.dictionaryDatabase);
    p.user = QStringLiteral("KOLMARI");
    p.applicationName = QStringLiteral("KOLMARI-DD bench");
    p.clientLogin = QStringLiteral("BENCH");
    return Connection::open(p);
}

template<typename F>
double medianMs(int runs, F &&work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A form of `views` views, each on a table of its own with 30 fields, all
// listed; written once per size.
QString writeForm(Connection &dict, int views)
{
    FormDef form;
    form.formulario = QStringLiteral("BENCH_%1").arg(views);
    form.descricao = QStringLiteral("Bench");
    Transaction t(dict);
    for (int v = 1; v <= views; ++v) {
        TableDef table;
        table.tabela = QStringLiteral("BENCH_%1_%2").arg(views).arg(v);
        ViewDef view;
        view.ordem = v * 10;
        view.tipo = v == 1 ? 2 : 1;
        view.tabela = table.tabela;
        for (int f = 1; f <= 30; ++f) {
            FieldDef field = DictionaryRows::field(QStringLiteral("CAMPO_%1").arg(f), QStringLiteral("Campo %1").arg(f),
                                                   QStringLiteral("A"), 40);
            field.sqlValidacao = QStringLiteral("SELECT NULL WHERE :CAMPO_%1 IS NULL").arg(f);
            table.fields << field;
            ViewFieldDef vf;
            vf.field = field;
            view.fields << vf;
        }
        DictionaryRows::writeTable(dict, table);
        form.views << view;
    }
    DictionaryRows::writeForm(dict, form);
    t.commit();
    return form.formulario;
}

// The recorded statements through QtSql, each text prepared once (at its
// first run, before the clock) and every row's values read.
class QtReplay
{
public:
    explicit QtReplay(QSqlDatabase db) : mDb(std::move(db)) {}
    void run(const std::vector<RawReplay::Statement> &statements)
    {
        for (const RawReplay::Statement &s : statements) {
            auto it = mQueries.find(s.sql);
            if (it == mQueries.end()) {
                auto q = std::make_unique<QSqlQuery>(mDb);
                q->setForwardOnly(true);
                QString text = QString::fromUtf8(s.sql);
                // Positional as the C API's: QtSql wants "?".
                static const QRegularExpression placeholder(QStringLiteral("(\\?[0-9]+|\\$[0-9]+)"));
                text.replace(placeholder, QStringLiteral("?"));
                if (!q->prepare(text))
                    qFatal("QtSql prepare: %s", qPrintable(q->lastError().text()));
                it = mQueries.emplace(s.sql, std::move(q)).first;
            }
            QSqlQuery &q = *it->second;
            for (size_t v = 0; v < s.values.size(); ++v) {
                const RawReplay::Value &value = s.values[v];
                q.bindValue(int(v), value.kind == RawReplay::Value::Kind::Null    ? QVariant()
                                    : value.kind == RawReplay::Value::Kind::Whole ? QVariant(value.whole)
                                                                                  : QVariant(QString::fromUtf8(value.text)));
            }
            if (!q.exec())
                qFatal("QtSql: %s", qPrintable(q.lastError().text()));
            const int columns = q.record().count();
            while (q.next()) {
                for (int c = 0; c < columns; ++c)
                    (void)q.value(c);
            }
        }
    }

private:
    QSqlDatabase mDb;
    std::map<QByteArray, std::unique_ptr<QSqlQuery>> mQueries;
};

void measure(const QString &label, const QString &server, int runs)
{
    auto dict = open(server, true);
    auto data = open(server, false);
    const bool postgres = ServerAddress::parse(server).backend() == Backend::Postgres;
    QSqlDatabase qt = BenchSupport::rawDatabase(server);
    if (!postgres) {
        // The dictionary is a file of its own beside the data's.
        qt.close();
        qt.setDatabaseName(ServerAddress::parse(server).databaseFile(EnvironmentSpec().dictionaryDatabase));
        if (!qt.open())
            qFatal("QtSql open failed");
    } else {
        QSqlQuery(qt).exec(QStringLiteral("SET search_path = %1, public")
                               .arg(dict->schemaOf(EnvironmentSpec().dictionaryDatabase)));
    }
    SessionState session;
    session.dicionario = open(server, true);
    session.dados = open(server, false);

    // Warm the process and both servers before the first size.
    writeForm(*dict, 3);
    (void)FormDictionary(*dict).form(QStringLiteral("BENCH_3"));

    QTextStream out(stdout);
    for (const int views : {10, 100}) {
        const QString code = writeForm(*dict, views);
        FormDictionary forms(*dict);
        // What the read sends, caught once and replayed raw.
        RawReplay::Recorder recorder;
        recorder.watch(*dict, 0);
        recorder.start();
        const std::optional<FormDef> def = forms.form(code);
        recorder.stop();
        const std::vector<RawReplay::Statement> statements = recorder.of(0);
        int fields = 0;
        for (const ViewDef &v : def->views)
            fields += v.fields.size();
        if (fields != views * 30)
            qFatal("the form read %d fields", fields);
        QtReplay qtReplay(qt);
        // Raw sessions of their own for each replay: a runner names its
        // prepared statements from the first.
        RawReplay::RawPair raw(server, session);
        RawReplay::SqliteRunner sqliteRunner(raw.dictionary);
        RawReplay::PgRunner pgRunner(raw.pgDictionary);
        const std::vector<BenchSupport::Contender> reading = {
            {QStringLiteral("FormDictionary"), {}, [&] { (void)forms.form(code); }},
            {QStringLiteral("QtSql"), {}, [&] { qtReplay.run(statements); }},
            {QStringLiteral("C API"), {}, [&] {
                 if (postgres)
                     pgRunner.run(statements);
                 else
                     sqliteRunner.run(statements);
             }},
        };
        const QString loadRead = BenchSupport::loadAverage();
        const std::vector<double> readMs = BenchSupport::interleaved(reading, runs);

        // The model built from the definition read, and the statements it
        // sends replayed raw.
        FormModelOptions options;
        options.data = session.dados.get();
        options.dictionary = session.dicionario.get();
        RawReplay::Recorder buildRecorder;
        buildRecorder.watch(*session.dicionario, 0);
        buildRecorder.start();
        (void)FormModel(*def, options);
        buildRecorder.stop();
        const std::vector<RawReplay::Statement> buildStatements = buildRecorder.of(0);
        RawReplay::RawPair rawBuild(server, session);
        RawReplay::SqliteRunner buildSqlite(rawBuild.dictionary);
        RawReplay::PgRunner buildPg(rawBuild.pgDictionary);
        TableDictionary oneByOne(*session.dicionario);
        const std::vector<BenchSupport::Contender> building = {
            {QStringLiteral("FormModel"), {}, [&] { (void)FormModel(*def, options); }},
            // How the model read its views' tables before: a few statements
            // per table.
            {QStringLiteral("view tables one by one (before)"), {}, [&] {
                 for (const ViewDef &v : def->views)
                     (void)oneByOne.table(v.tabela);
             }},
            {QStringLiteral("view tables in one set (now)"), {}, [&] {
                 QStringList names;
                 for (const ViewDef &v : def->views)
                     names << v.tabela;
                 (void)oneByOne.tables(names);
             }},
            {QStringLiteral("its statements, C API"), {}, [&] {
                 if (postgres)
                     buildPg.run(buildStatements);
                 else
                     buildSqlite.run(buildStatements);
             }},
        };
        const QString loadBuild = BenchSupport::loadAverage();
        const std::vector<double> buildMs = BenchSupport::interleaved(building, runs);

        out << label << ", form of " << views << " views x 30 fields (" << fields << " fields), medians of " << runs
            << " interleaved rounds\n  read (" << statements.size() << " statements): "
            << BenchSupport::sideBySide(reading, readMs,
                                        BenchSupport::Baseline::sameStatements(QStringLiteral("and values, QtSql too")))
            << "; FormDictionary/QtSql " << QString::number(readMs[0] / readMs[1], 'f', 2) << "x; load at the start "
            << loadRead << "\n  model built (" << buildStatements.size()
            << " dictionary statements): "
            << BenchSupport::sideBySide(building, buildMs,
                                        BenchSupport::Baseline::sameStatements(QStringLiteral("the build sends")))
            << "; " << QString::number(buildMs[0] * 1000 / fields, 'f', 1) << " us per field; load at the start "
            << loadBuild << "\n";
        out.flush();
    }

    TableDef wide;
    wide.tabela = QStringLiteral("LARGA");
    wide.fields << DictionaryRows::field(QStringLiteral("CODIGO"), QStringLiteral("Código"), QStringLiteral("+"), 10);
    for (int f = 2; f <= 200; ++f)
        wide.fields << DictionaryRows::field(QStringLiteral("C%1").arg(f), QStringLiteral("C %1").arg(f),
                                             f % 2 ? QStringLiteral("A") : QStringLiteral("N"), 20, 2);
    DictionaryRows::writeTable(*dict, wide);
    ApplyTableDdl ddl(*dict, *data);
    ddl.run(QStringLiteral("LARGA"));
    const double add = medianMs(runs, [&] {
        if (!ddl.run(QStringLiteral("LARGA")).isEmpty())
            qFatal("the second run changed the table");
    });
    out << label << ": ApplyTableDdl add mode, 200 columns, nothing to do: median " << QString::number(add, 'f', 2)
        << " ms\n";
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return BenchSupport::onEachBackend(app.arguments(), QStringLiteral("--runs"), 101,
                                       [](const QString &label, const QString &, const QString &server, int runs) {
                                           measure(label, server, runs);
                                       });
}
