// The definition map of a form of 20 views x 50 fields, each field with a
// routine (about 1,000 buttons), built from the dictionary (its reads
// included) and painted, beside as many plain QToolButtons with the same
// captions and places created in a scroll area and painted. On SQLite and
// (with --pg URL) PostgreSQL, medians of interleaved rounds.
//
//   bench_definitionmap [--pg URL] [--pg-only] [--fields N]
#include "BenchSupport.h"

#include "common/db/Connection.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/DefinitionMap.h"
#include "designer/ui/TFFMExpress.h"

#include <QApplication>
#include <QScrollArea>
#include <QToolButton>

using namespace BenchSupport;

namespace {

constexpr int kViews = 20;

void writeMappedForm(Connection &dictionary, int fieldsPerView)
{
    FormDef form;
    form.formulario = QStringLiteral("MAPA");
    form.descricao = QStringLiteral("Mapa de definições");
    for (int v = 1; v <= kViews; ++v) {
        const QString table = QStringLiteral("TMAPA%1").arg(v, 2, 10, QLatin1Char('0'));
        QList<FieldDef> fields;
        for (int f = 1; f <= fieldsPerView; ++f) {
            FieldDef field = DictionaryRows::field(QStringLiteral("CAMPO%1").arg(f, 2, 10, QLatin1Char('0')),
                                                   QStringLiteral("Campo %1").arg(f), QStringLiteral("A"), 20);
            field.sqlRotina = QStringLiteral("SELECT %1").arg(f);
            fields << field;
        }
        DictionaryRows::writeTable(dictionary, DictionaryRows::table(table, QStringLiteral("Visão %1").arg(v), 0, fields));
        ViewDef view;
        view.ordem = v * 10;
        view.tabela = table;
        view.descricao = QStringLiteral("Visão %1").arg(v);
        form.views << view;
    }
    DictionaryRows::writeForm(dictionary, form);
}

void measure(const QString &label, const QString &root, const QString &server, int fieldsPerView)
{
    QTextStream out(stdout);
    SessionState session;
    openWindowSession(session, root, server);
    Connection &dictionary = *session.dicionario;
    writeMappedForm(dictionary, fieldsPerView);
    // What the plain side places: the map's own buttons, read once here.
    const QList<MapButton> buttons = DefinitionMap::build(dictionary, QStringLiteral("MAPA"));
    QRect extent;
    for (const MapButton &b : buttons)
        extent |= b.geometry;

    std::unique_ptr<QWidget> shown;
    const std::vector<Contender> contenders = {
        {QStringLiteral("map"), {},
         [&] {
             auto *map = new TFFMExpress(dictionary, TFFMExpress::Hooks{});
             shown.reset(map);
             map->resize(900, 700);
             map->mapForm(QStringLiteral("MAPA"));
             map->grab();
         }},
        {QStringLiteral("QToolButtons"), {},
         [&] {
             auto *area = new QScrollArea;
             shown.reset(area);
             area->resize(900, 700);
             auto *canvas = new QWidget;
             for (const MapButton &b : buttons) {
                 auto *button = new QToolButton(canvas);
                 button->setText(b.caption);
                 button->setGeometry(b.geometry);
             }
             canvas->resize(extent.right() + 1, extent.bottom() + 1);
             area->setWidget(canvas);
             area->grab();
         }},
    };
    out << label << " map of " << kViews << " views x " << fieldsPerView << " fields (" << buttons.size()
        << " buttons): " << sideBySide(contenders, interleaved(contenders, 7),
                                    Baseline::notTheCApi(QStringLiteral("as many plain QToolButtons, placed and painted"))) << Qt::endl;
    shown.reset();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return onEachBackend(app.arguments(), QStringLiteral("--fields"), 50, measure);
}
