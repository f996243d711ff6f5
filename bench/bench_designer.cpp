// The object designer (TFFormularios), offscreen:
// - opening it through the window factory on a form of 10 views x 30
//   fields with 3 functions, 2 auxiliary queries and a workflow step (its
//   creator, the forms page it opens on built with its datasets, the
//   form's lists read, the window's first paint; the other pages wait to
//   be shown), beside FormDictionary reading the same
//   definition and six plain DataGrids over the same rows (the form, its
//   views, the first view's fields, its functions, auxiliaries and
//   workflow) opened and painted in a window of the same size;
// - posting an edited column of a query (CONSULTAS_CAMPOS) with its audit
//   rows and the query's re-post, beside the same statements, caught as
//   the designer ran them, replayed through the C API (sqlite3 or libpq) in
//   one transaction.
//
//   bench_designer [--rounds N] [--pg URL] [--pg-only]

#include "BenchSupport.h"
#include "RawReplay.h"

#include "common/dataset/Dataset.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDictionary.h"
#include "designer/DesignerWrites.h"
#include "designer/QueryDefinitions.h"
#include "designer/ui/DesignerWindows.h"
#include "designer/ui/FormDefinitionsPage.h"
#include "designer/ui/TFFormularios.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/DataGrid.h"

#include <QApplication>
#include <QVBoxLayout>

using namespace BenchSupport;

namespace {

QTextStream out(stdout);

// Code of the form that writeDefinitions writes and that the designer and the plain grids open and
// check.
const QString kForm = QStringLiteral("BDESENHO");
// Query whose columns the posting half edits; its 20 columns are written anew on each run.
const QString kQuery = QStringLiteral("BCONSULTA");

// Writes ten tables BD1 to BD10 of 30 fields, a form with one view over each, three functions, two
// auxiliaries and one workflow step, and then the query kQuery with its columns.
void writeDefinitions(Connection &dictionary)
{
    FormDef form;
    form.formulario = kForm;
    form.descricao = QStringLiteral("Formulário do Desenho");
    for (int t = 1; t <= 10; ++t) {
        QList<FieldDef> fields;
        for (int n = 1; n <= 30; ++n) {
            // The first field of each table is CHAVE with kind "+", the key that the functions'
            // UPDATE and the auxiliaries' "CHAVE;" parameters name; the rest are C2 to C30 of kind
            // "A".
            FieldDef f = DictionaryRows::field(n == 1 ? QStringLiteral("CHAVE") : QStringLiteral("C%1").arg(n),
                                               QStringLiteral("Campo %1").arg(n), n == 1 ? QStringLiteral("+") : QStringLiteral("A"),
                                               20);
            f.ordem = n * 10;
            fields << f;
        }
        const TableDef table = DictionaryRows::table(QStringLiteral("BD%1").arg(t), QStringLiteral("Tabela %1").arg(t),
                                                     320000 + t, fields);
        DictionaryRows::writeTable(dictionary, table);
        // Views are ordered 10 to 100, so the first one has ordem 10, the value PlainGrids filters
        // CAMPOS_VISOES on; only that first view gets 2 as its second argument.
        ViewDef view = formView(t * 10, t == 1 ? 2 : 1, table);
        // Field order within each view is set to 10, 20, ... 300, whatever formView gave.
        for (int i = 0; i < view.fields.size(); ++i)
            view.fields[i].ordemCampo = (i + 1) * 10;
        form.views << view;
    }
    for (int i = 1; i <= 3; ++i)
        form.functions << FunctionDef{i * 10, QStringLiteral("Função %1").arg(i),
                                      QStringLiteral("UPDATE BD1 SET C2 = 'x' WHERE CHAVE = :CHAVE")};
    for (int i = 1; i <= 2; ++i)
        form.auxiliaries << AuxiliaryDef{i * 10, QStringLiteral("CONSULTA%1").arg(i), QStringLiteral("Auxiliar %1").arg(i),
                                         QStringLiteral("CHAVE;"), QStringLiteral("C")};
    WorkflowStepDef step;
    step.ordem = 10;
    step.evento = QStringLiteral("Aprovação");
    step.tipoLimite = QStringLiteral("H");
    step.tipo = QStringLiteral("A");
    form.workflow << step;
    DictionaryRows::writeForm(dictionary, form);

    // Columns are deleted before their query, and both before the inserts, so a second run on the
    // same installation still leaves exactly 20 columns, as the posting check demands.
    dictionary.execute(QStringLiteral("DELETE FROM CONSULTAS_CAMPOS WHERE CONSULTA = :C"), {{QStringLiteral("C"), kQuery}});
    dictionary.execute(QStringLiteral("DELETE FROM CONSULTAS WHERE CONSULTA = :C"), {{QStringLiteral("C"), kQuery}});
    dictionary.execute(QStringLiteral("INSERT INTO CONSULTAS (CONSULTA, DESCRICAO, SQL) VALUES (:C, 'Consulta', "
                                      "'SELECT CHAVE, C2 FROM BD1')"),
                       {{QStringLiteral("C"), kQuery}});
    // Columns C1 to C20, ordered 10 to 200 and titled "Coluna 1" to "Coluna 20".
    for (int i = 1; i <= 20; ++i)
        dictionary.execute(QStringLiteral("INSERT INTO CONSULTAS_CAMPOS (CONSULTA, ORDEM, CAMPO, TITULO) VALUES (:C, :O, :F, :T)"),
                           {{QStringLiteral("C"), kQuery},
                            {QStringLiteral("O"), i * 10},
                            {QStringLiteral("F"), QStringLiteral("C%1").arg(i)},
                            {QStringLiteral("T"), QStringLiteral("Coluna %1").arg(i)}});
}

// The peer of the opening: plain datasets of the designer's tables, each
// in a DataGrid, in one window.
struct PlainGrids
{
    // Declared before window, so the window and its grids are destroyed first, while the datasets
    // the grids point to still exist.
    std::vector<std::unique_ptr<Dataset>> datasets;
    std::unique_ptr<QWidget> window;

    PlainGrids(Connection &dictionary)
    {
        // Key shared by the four tables listed under a form and an order.
        const QStringList formAndOrder{QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM")};
        // Each table's name, its column list in the form DesignerWrites::dataset takes, and its
        // key.
        struct PageTable
        {
            const char *table;
            const char *columns;
            QStringList key;
        };
        const QList<PageTable> pageTables{
            {"FORMULARIOS", "FORMULARIO:S50 DESCRICAO:S255 NUMID:N IMPRESSAO:S50 TITULO_IMPR:S50 PASCAL:M",
             {QStringLiteral("FORMULARIO")}},
            {"VISOES",
             "FORMULARIO:S50 ORDEM:N TIPO:N TABELA:S50 DESCRICAO:S255 AUTO_PREENCHIMENTO:S60 AUTO_FORM:S50 "
             "SQL_ENTRADA:M SQL_SAIDA:M",
             formAndOrder},
            {"CAMPOS_VISOES", "FORMULARIO:S50 ORDEM_VISAO:N ORDEM_CAMPO:N CAMPO:S50 VISIVEL:S1 ATALHO:S10 AUTO_FORM:S50",
             {QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM_VISAO"), QStringLiteral("ORDEM_CAMPO")}},
            {"FUNCOES", "FORMULARIO:S60 ORDEM:N DESCRICAO:S100 ROTINA:M", formAndOrder},
            {"AUXILIARES", "FORMULARIO:S60 ORDEM:N CONSULTA:S60 TIPO:S1 DESCRICAO:S60 PARAMETROS:S255", formAndOrder},
            {"WORKFLOW",
             "FORMULARIO:S50 ORDEM:N DESTINATARIO:S50 SUPERIOR:S50 EVENTO:S255 ACAO:S255 LIMITE:S50 TIPO_LIMITE:S1 "
             "TIPO:S1 SQL:M",
             formAndOrder},
        };
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // One dataset and one grid per entry, six in all, stacked in one window.
        for (const PageTable &s : pageTables) {
            datasets.push_back(DesignerWrites::dataset(dictionary, QString::fromLatin1(s.table),
                                                       QString::fromLatin1(s.columns), s.key));
            Dataset &ds = *datasets.back();
            Filter filter = Filter::equals(QStringLiteral("FORMULARIO"), kForm);
            // Only CAMPOS_VISOES is narrowed further, to the fields of the view with ordem 10.
            if (QLatin1String(s.table) == QLatin1String("CAMPOS_VISOES"))
                filter.andAlso(Filter::equals(QStringLiteral("ORDEM_VISAO"), 10));
            ds.setFilter(filter);
            ds.open();
            auto *grid = new DataGrid(window.get());
            grid->setDataset(&ds);
            layout->addWidget(grid);
        }
        // Same 1200 x 800 size as the designer; grab paints the window at once, so the paint falls
        // inside the timed round.
        window->resize(1200, 800);
        window->show();
        window->grab();
    }
};

// Runs both comparisons on one backend: the designer's opening against a plain read and six grids,
// then one column post against its own statements replayed raw.
void measure(const QString &label, const QString &root, const QString &server, int rounds)
{
    SessionState session;
    openWindowSession(session, root, server, QStringLiteral("ADMIN"));
    session.dictionaryDatabase = EnvironmentSpec().dictionaryDatabase;
    session.dataDatabase = EnvironmentSpec().dataDatabase;
    session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    Connection &dictionary = *session.dicionario;
    writeDefinitions(dictionary);

    // --- opening on the form ---
    {
        // Scoped so the shell and its factory are gone before the posting half begins.
        BenchShell shell(session);
        registerDesignerWindows(shell.factory());
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFFormularios"), QStringLiteral("FFORMULARIOS"));
        // Makes the designer open positioned on kForm rather than on no form.
        request.currentObjectCode = kForm;
        // Overwritten by every designer round and checked only after all rounds, outside the
        // clock.
        int views = 0;
        int fields = 0;
        // The creator's share (the forms page built, the form's lists read).
        std::vector<double> creating;
        std::vector<Contender> opening = {
            {QStringLiteral("TFFormularios"), {},
             [&] {
                 // Owning the window inside the round destroys it at the round's end, so windows
                 // do not pile up across rounds.
                 std::unique_ptr<QObject> window;
                 creating.push_back(timeMs([&] { window.reset(shell.open(request)); }));
                 auto *designer = qobject_cast<TFFormularios *>(window.get());
                 // Stops the run if the factory gave something other than TFFormularios.
                 if (!designer)
                     qFatal("no designer");
                 designer->resize(1200, 800);
                 designer->show();
                 designer->grab();
                 // Relies on the Forms page being a FormDefinitionsPage; the cast is not checked.
                 auto *forms = static_cast<FormDefinitionsPage *>(designer->page(DesignerPage::Forms));
                 views = forms->store().views().rowCount();
                 fields = forms->store().viewFields().rowCount();
             }},
            {QStringLiteral("FormDictionary + DataGrids"), {},
             [&] {
                 // Stops the run if the read fails or finds other than the 10 views written.
                 const std::optional<FormDef> def = FormDictionary(dictionary).form(kForm);
                 if (!def || def->views.size() != 10)
                     qFatal("FormDictionary");
                 // The constructor opens and paints everything; the destructor at the end of the
                 // round closes it.
                 PlainGrids grids(dictionary);
             }},
        };
        // ms[0] is the designer and ms[1] the plain side, in the order of opening; the ratio below
        // divides them.
        const std::vector<double> ms = interleaved(opening, rounds);
        // Stops the run if the designer's forms page shows fewer than the 10 views, or fewer than
        // 25 fields for the view it lists.
        if (views != 10 || fields < 25)
            qFatal("the designer shows %d views and %d fields", views, fields);
        out << label << " open the designer on a form of 10 views x 30 fields: " << sideBySide(opening, ms,
                          Baseline::notTheCApi(QStringLiteral("FormDictionary and six plain DataGrids over the same rows")))
            << "\n  ratio " << QString::number(ms[0] / ms[1], 'f', 2) << "x (goal 2x; " << rounds
            << " rounds); of it the creator " << median(creating) << " ms" << Qt::endl;
    }

    // --- posting a query's column ---
    {
        DesignerWrites writes(dictionary, QStringLiteral("ADMIN"));
        QueryDefinitions queries(writes);
        queries.open();
        // Positions on kQuery, so columns holds its rows; 20 are expected.
        queries.showCode(kQuery);
        Dataset &columns = queries.columns();
        if (columns.rowCount() != 20)
            qFatal("the query shows %d columns", columns.rowCount());
        int round = 0;
        // Each call edits the first column's TITULO to a title not used before ("Título 1",
        // "Título 2", ...), so every post carries a real change.
        const auto post = [&] {
            columns.first();
            columns.edit();
            columns.fieldByName(QStringLiteral("TITULO")).setValue(QStringLiteral("Título %1").arg(++round));
            columns.post();
        };
        // The first post runs unrecorded, so the one caught is a second post, like those in the
        // timed rounds.
        post();
        RawReplay::Recorder recorder;
        recorder.watch(dictionary, 0);
        recorder.start();
        post();
        recorder.stop();
        // Control statements are dropped; the C API side wraps the replay in its own BEGIN and
        // COMMIT.
        const std::vector<RawReplay::Statement> statements =
            recorder.of(0, [](const RawReplay::Statement &s) { return !RawReplay::isControl(s); });
        out << label << " the post sends " << statements.size() << " statements:\n";
        for (const RawReplay::Statement &s : statements)
            out << "    " << s.text.simplified().left(140) << "\n";
        // Holds one raw handle for the backend in use; begin and commit pick SQLite when
        // raw.dictionary is set and libpq otherwise.
        RawReplay::RawPair raw(server, session);
        RawReplay::RawRunner runner(raw.dictionary, raw.pgDictionary);
        const auto begin = [&] {
            if (raw.dictionary)
                sqliteExec(raw.dictionary, "BEGIN");
            else
                pgExec(raw.pgDictionary, "BEGIN");
        };
        const auto commit = [&] {
            if (raw.dictionary)
                sqliteExec(raw.dictionary, "COMMIT");
            else
                pgExec(raw.pgDictionary, "COMMIT");
        };
        std::vector<Contender> posting = {
            // The replay wrote the recorded title and stamp back: the
            // designer reads them again, or it would take them for another
            // developer's.
            {QStringLiteral("designer"),
             [&] {
                 columns.first();
                 columns.refreshRecord();
                 queries.objects().refreshRecord();
             },
             post},
            {QStringLiteral("C API"), {},
             [&] {
                 begin();
                 runner.run(statements);
                 commit();
             }},
        };
        // Three times the opening's rounds, 33 with the default of 11.
        const std::vector<double> ms = interleaved(posting, rounds * 3);
        out << label << " post a query column with its audit and the query's re-post: " << sideBySide(posting, ms,
                          Baseline::sameStatements(QStringLiteral("caught as the designer ran them")))
            << "\n  ratio " << QString::number(ms[0] / ms[1], 'f', 2) << "x (goal 1.5x; " << rounds * 3
            << " rounds)" << Qt::endl;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, since the platform plugin is chosen at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Any error reported to the user aborts the benchmark instead of letting a failed round be
    // timed.
    ErrorReporter::setHandler([](const UserError &e) { qFatal("reported: %s", qPrintable(e.message())); });
    // --rounds defaults to 11.
    return onEachBackend(app.arguments(), QStringLiteral("--rounds"), 11, measure);
}
