// A dashboard's page without widgets: the cells of its panels and their
// width, and what each statement's result draws, by kind.

#include "ListCursor.h"

#include "common/Errors.h"
#include "runners/ChartSpec.h"
#include "runners/PanelPlan.h"

#include <QTest>

class TestPanelPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellWidth_data();
    void cellWidth();
    void slotsWithGaps();
    void kinds_data();
    void kinds();
    void singleSeries();
    void combinedTakesTheLastRow();
    void gauge();
    void missingColumnNamesThePanel();
    void geometry();
};

namespace {

// Column order the helper below fills: the seven heading fields come first, then CONTEUDO_X and
// CONTEUDO_Y from each point, and any extra names passed to chart() follow these nine.
const QStringList kChartColumns = {"TIPO",     "TAMANHO",    "TITULO",     "SUB_TITULO", "TITULO_X",
                                   "TITULO_Y", "SUFIXO",     "CONTEUDO_X", "CONTEUDO_Y"};

// Builds one result row per point. Each row repeats the same type, a TAMANHO of "300", and fixed
// titles and affix, then adds the point's values and that row's entry of extraValues when there is
// one. A point with three values therefore also fills the first extra column, as singleSeries
// does.
RowSet chart(const QString &tipo, const QList<QVariantList> &points, const QStringList &extra = {},
             const QList<QVariantList> &extraValues = {})
{
    QList<QVariantList> rows;
    for (qsizetype i = 0; i < points.size(); ++i) {
        QVariantList row{tipo, QStringLiteral("300"), QStringLiteral("Vendas"), QStringLiteral("Mensal"),
                         QStringLiteral("Mês"), QStringLiteral("Valor"), QStringLiteral("R$")};
        row << points[i];
        if (i < extraValues.size())
            row << extraValues[i];
        rows << row;
    }
    // Cells line up with columns by position, so each row must be as long as kChartColumns plus
    // extra.
    return ListCursor::rows(kChartColumns + extra, rows);
}

} // namespace

void TestPanelPlan::cellWidth_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("width");
    // Each expected width equals (screen − 190 − 2 per extra cell) / cells, with a half going to
    // the even neighbour: 1280 and 3 give (1280 − 190 − 4) / 3 = 362, 1921 and 2 give 1729 / 2 =
    // 864.5 → 864, and 1923 and 2 give 1731 / 2 = 865.5 → 866.
    QTest::newRow("1920, 2") << 1920 << 2 << 864;
    QTest::newRow("1921, 2: a half goes to the even") << 1921 << 2 << 864;
    QTest::newRow("1923, 2: a half goes to the even") << 1923 << 2 << 866;
    QTest::newRow("1920, 1") << 1920 << 1 << 1730;
    QTest::newRow("1280, 3") << 1280 << 3 << 362;
    // Zero cells give zero width, not a division by zero.
    QTest::newRow("no cells") << 1920 << 0 << 0;
}

void TestPanelPlan::cellWidth()
{
    QFETCH(int, screen);
    QFETCH(int, cells);
    QFETCH(int, width);
    QCOMPARE(PanelPlan::cellWidth(screen, cells), width);
}

void TestPanelPlan::slotsWithGaps()
{
    DashboardDef d;
    DashboardPanelDef first;
    first.ordem = 10;
    first.sql[0] = QStringLiteral("SELECT 1");
    first.sql[1] = QStringLiteral("SELECT 2");
    DashboardPanelDef gaps;
    gaps.ordem = 20;
    // A slot holding only spaces counts as blank.
    gaps.sql[0] = QStringLiteral("  ");
    gaps.sql[1] = QStringLiteral("SELECT 3");
    gaps.sql[4] = QStringLiteral("SELECT 4");
    DashboardPanelDef empty;
    empty.ordem = 30;
    d.panels = {first, gaps, empty};
    // Panels come out one per definition, in the given order, even the one with no SQL at all.
    const QList<PanelRow> plan = PanelPlan::plan(d, 1920);
    QCOMPARE(plan.size(), 3);
    QCOMPARE(plan[0].cellWidth, 864);
    QCOMPARE(plan[0].cells.size(), 2);
    // A blank slot before a filled one does not hide it.
    QCOMPARE(plan[1].cells.size(), 2);
    // slot is one-based: sql[1] shows as slot 2 and sql[4] as slot 5, while the unset sql[2] and
    // sql[3] are skipped.
    QCOMPARE(plan[1].cells[0].slot, 2);
    QCOMPARE(plan[1].cells[0].sql, QStringLiteral("SELECT 3"));
    QCOMPARE(plan[1].cells[1].slot, 5);
    QCOMPARE(plan[2].cells.size(), 0);
    // A panel with no cells gets width 0, which matches cellWidth with zero cells.
    QCOMPARE(plan[2].cellWidth, 0);
}

void TestPanelPlan::kinds_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<int>("kind");
    QTest::newRow("PIZZA") << "PIZZA" << int(ChartKind::Pie);
    // Matching ignores case and surrounding spaces, so " pizza " and "anel" still map to a kind.
    QTest::newRow(" pizza ") << " pizza " << int(ChartKind::Pie);
    QTest::newRow("A is no kind") << "A" << int(ChartKind::None);
    QTest::newRow("DICA is no kind") << "DICA" << int(ChartKind::None);
    QTest::newRow("empty") << "" << int(ChartKind::None);
    QTest::newRow("INDICADOR") << "INDICADOR" << int(ChartKind::Gauge);
    QTest::newRow("ANEL") << "anel" << int(ChartKind::Doughnut);
    QTest::newRow("COMBINADO") << "COMBINADO" << int(ChartKind::Combined);
}

void TestPanelPlan::kinds()
{
    QFETCH(QString, tipo);
    QFETCH(int, kind);
    QCOMPARE(int(ChartSpec::kindOf(tipo)), kind);
    // An unknown type still builds a spec instead of throwing. Its empty text quotes the type
    // after trimming.
    if (kind == int(ChartKind::None)) {
        // The second argument is the panel's identifier, which error messages name, as
        // missingColumnNamesThePanel shows.
        const ChartSpec s = ChartSpec::build(chart(tipo, {{QStringLiteral("a"), 1}}), QStringLiteral("10"));
        QCOMPARE(s.kind, ChartKind::None);
        QCOMPARE(s.emptyText(), QStringLiteral("Tipo de Gráfico Desconhecido: \"%1\"").arg(tipo.trimmed()));
    }
}

void TestPanelPlan::singleSeries()
{
    // Each point's third value lands in COR_GRAFICO. A bare hex code gains a leading #, and a name
    // such as azul gives no colour.
    const ChartSpec s = ChartSpec::build(chart(QStringLiteral("COLUNAS"),
                                               {{QStringLiteral("Jan"), 10, QStringLiteral("FF0000")},
                                                {QStringLiteral("Fev"), QStringLiteral("x"), QStringLiteral("#00ff00")},
                                                {QStringLiteral("Mar"), 2.5, QStringLiteral("azul")}},
                                               {QStringLiteral("COR_GRAFICO")}),
                                         QStringLiteral("10"));
    QCOMPARE(s.kind, ChartKind::Columns);
    // TAMANHO arrives as the text "300" and becomes the integer height.
    QCOMPARE(s.height, 300);
    QCOMPARE(s.caption, QStringLiteral("Vendas"));
    QCOMPARE(s.subCaption, QStringLiteral("Mensal"));
    QCOMPARE(s.xName, QStringLiteral("Mês"));
    QCOMPARE(s.yName, QStringLiteral("Valor"));
    QCOMPARE(s.affix, QStringLiteral("R$"));
    // A value that is no number is left out, and said.
    QCOMPARE(s.points.size(), 2);
    QCOMPARE(s.points[0].label, QStringLiteral("Jan"));
    QCOMPARE(s.points[0].value, 10.0);
    QCOMPARE(s.points[0].colour, QStringLiteral("#FF0000"));
    QCOMPARE(s.points[1].label, QStringLiteral("Mar"));
    QCOMPARE(s.points[1].colour, QString());
    QCOMPARE(s.problems, QStringList{QStringLiteral("CONTEUDO_Y \"x\" Não É Número")});
}

void TestPanelPlan::combinedTakesTheLastRow()
{
    const QStringList extra = {"CONTEUDO_Z", "SERIE_1", "TIPO_1", "SERIE_2", "TIPO_2"};
    // Both rows carry series names and kinds, but only the last row's are kept, so Velho and Velha
    // with AREA are dropped. CONTEUDO_Z is read from every row, and a null becomes nullopt.
    const ChartSpec s = ChartSpec::build(
        chart(QStringLiteral("COMBINADO"), {{QStringLiteral("Jan"), 10}, {QStringLiteral("Fev"), 20}}, extra,
              {{5, QStringLiteral("Velho"), QStringLiteral("AREA"), QStringLiteral("Velha"), QStringLiteral("AREA")},
               {QVariant(), QStringLiteral("Vendas"), QStringLiteral("COLUMN"), QStringLiteral("Meta"),
                QStringLiteral("LINE")}}),
        QStringLiteral("10"));
    QCOMPARE(s.kind, ChartKind::Combined);
    QCOMPARE(s.categories, (QStringList{"Jan", "Fev"}));
    QCOMPARE(s.values1, (QList<std::optional<double>>{10.0, 20.0}));
    QCOMPARE(s.values2, (QList<std::optional<double>>{5.0, std::nullopt}));
    QCOMPARE(s.series1, QStringLiteral("Vendas"));
    QCOMPARE(s.kind1, QStringLiteral("COLUMN"));
    QCOMPARE(s.series2, QStringLiteral("Meta"));
    QCOMPARE(s.kind2, QStringLiteral("LINE"));
}

void TestPanelPlan::gauge()
{
    const QStringList columns = {"TIPO",  "TAMANHO",   "TITULO", "TITULO_X", "TITULO_Y", "SUFIXO", "MENOR_VALOR",
                                 "MAIOR_VALOR", "DISTANCIA", "INICIO", "FIM", "COR", "VALOR"};
    // Each gauge row adds one colour band from INICIO to FIM; the scale columns are the same in
    // every row.
    const auto row = [](int start, int end, const char *colour, int value, const char *title) {
        return QVariantList{QStringLiteral("INDICADOR"), QStringLiteral("200"), QString::fromLatin1(title),
                            QStringLiteral("Mín"), QStringLiteral("Máx"), QStringLiteral("%"), 0, 100, 10, start, end,
                            QString::fromLatin1(colour), value};
    };
    const ChartSpec s = ChartSpec::build(
        ListCursor::rows(columns, {row(0, 50, "FF0000", 10, "Primeira"), row(50, 80, "FFFF00", 20, "Segunda"),
                                   row(80, 100, "00FF00", 72, "Meta")}),
        QStringLiteral("10"));
    QCOMPARE(s.kind, ChartKind::Gauge);
    QCOMPARE(s.lower, 0.0);
    QCOMPARE(s.upper, 100.0);
    QCOMPARE(s.lowerLabel, QStringLiteral("Mín"));
    QCOMPARE(s.upperLabel, QStringLiteral("Máx"));
    QCOMPARE(s.affix, QStringLiteral("%"));
    QCOMPARE(s.tickDistance, 10.0);
    QCOMPARE(s.bands.size(), 3);
    QCOMPARE(s.bands[1].start, 50.0);
    QCOMPARE(s.bands[1].end, 80.0);
    QCOMPARE(s.bands[1].colour, QStringLiteral("#FFFF00"));
    // The dial value and trend label come from the last row (72, Meta), not the first.
    QCOMPARE(s.dial, 72.0);
    QCOMPARE(s.trendLabel, QStringLiteral("Meta"));
    QCOMPARE(s.trendValue, 51.0);
    // No row supplies #666666, so the trend colour does not come from COR.
    QCOMPARE(s.trendColour, QStringLiteral("#666666"));
}

void TestPanelPlan::missingColumnNamesThePanel()
{
    // CONTEUDO_Y is absent from these columns, so build must refuse them.
    const RowSet rows = ListCursor::rows({"TIPO", "TAMANHO", "TITULO", "SUB_TITULO", "TITULO_X", "TITULO_Y", "SUFIXO",
                                          "CONTEUDO_X"},
                                         {{QStringLiteral("LINHA"), 100, "", "", "", "", "", QStringLiteral("Jan")}});
    try {
        ChartSpec::build(rows, QStringLiteral("20"));
        QFAIL("a chart without its values was built");
    } catch (const UserError &e) {
        // The message names both the missing column and the panel identifier passed to build.
        QCOMPARE(e.message(), QStringLiteral("A Coluna CONTEUDO_Y Não Existe no Resultado do Painel 20..."));
    }
}

void TestPanelPlan::geometry()
{
    // The lower end maps to 180 degrees and the upper end to 0. For example, 75 lies a quarter of
    // the way from 50 to 150, giving 180 − 45 = 135.
    QCOMPARE(ChartSpec::gaugeAngle(0, 0, 100), 180.0);
    QCOMPARE(ChartSpec::gaugeAngle(100, 0, 100), 0.0);
    QCOMPARE(ChartSpec::gaugeAngle(75, 50, 150), 135.0);
    // Values outside the range are clamped to the nearest end.
    QCOMPARE(ChartSpec::gaugeAngle(500, 0, 100), 0.0);
    QCOMPARE(ChartSpec::gaugeAngle(-5, 0, 100), 180.0);
    // Each value is divided by the total: 30 of 100 gives 0.3.
    QCOMPARE(ChartSpec::shares({30, 10, 60}), (QList<double>{0.3, 0.1, 0.6}));
    // An all-zero total yields zero shares rather than dividing by zero.
    QCOMPARE(ChartSpec::shares({0, 0}), (QList<double>{0, 0}));
}

QTEST_GUILESS_MAIN(TestPanelPlan)
#include "tst_panelplan.moc"
