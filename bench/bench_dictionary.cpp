// Measures reading one form definition of 10 views x 30 fields from the
// dictionary, and a DDL run in add mode over a table of 200 columns that
// needs nothing.
//
// Usage: bench_dictionary [--pg pg://user@host:port/database] [--runs N]
// The PostgreSQL database must exist; an installation is created in it.

#include "BenchSupport.h"
#include "common/db/NamedDatabases.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDictionary.h"
#include "designer/ApplyTableDdl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

void measure(const QString &label, const QString &server, int runs)
{
    auto dict = open(server, true);
    auto data = open(server, false);
    FormDef form;
    form.formulario = QStringLiteral("BENCH");
    form.descricao = QStringLiteral("Bench");
    {
        Transaction t(*dict);
        for (int v = 1; v <= 10; ++v) {
            TableDef table;
            table.tabela = QStringLiteral("BENCH_%1").arg(v);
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
            DictionaryRows::writeTable(*dict, table);
            form.views << view;
        }
        DictionaryRows::writeForm(*dict, form);

        TableDef wide;
        wide.tabela = QStringLiteral("LARGA");
        wide.fields << DictionaryRows::field(QStringLiteral("CODIGO"), QStringLiteral("Código"), QStringLiteral("+"), 10);
        for (int f = 2; f <= 200; ++f)
            wide.fields << DictionaryRows::field(QStringLiteral("C%1").arg(f), QStringLiteral("C %1").arg(f),
                                                 f % 2 ? QStringLiteral("A") : QStringLiteral("N"), 20, 2);
        DictionaryRows::writeTable(*dict, wide);
        t.commit();
    }
    FormDictionary forms(*dict);
    int fields = 0;
    const double load = medianMs(runs, [&] {
        const std::optional<FormDef> f = forms.form(QStringLiteral("BENCH"));
        fields = 0;
        for (const ViewDef &v : f->views)
            fields += v.fields.size();
    });
    ApplyTableDdl ddl(*dict, *data);
    ddl.run(QStringLiteral("LARGA"));
    const double add = medianMs(runs, [&] {
        if (!ddl.run(QStringLiteral("LARGA")).isEmpty())
            qFatal("the second run changed the table");
    });
    out << label << ": form of 10 views x 30 fields (" << fields << " read): median " << QString::number(load, 'f', 2)
        << " ms; ApplyTableDdl add mode, 200 columns, nothing to do: median " << QString::number(add, 'f', 2) << " ms\n";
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
