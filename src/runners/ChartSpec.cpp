/*
 * Turns one dashboard result into a ChartSpec: kindOf maps TIPO to a kind, and build reads the
 * captions from the first row, then fills the gauge's limits and bands, the two series of a
 * combined chart, or one point per row, by kind. All column reads go through a Reader that holds
 * the result and the panel name, refuses a missing column with a UserError and adds each value
 * that is not a number to `problems` rather than throwing. gaugeAngle and shares are geometry for
 * the painters and do not depend on build.
 */
#include "runners/ChartSpec.h"

#include "common/Decimal.h"
#include "common/Errors.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// Invalid and NULL give nothing at once; any other value is read through Decimal::fromVariant, and
// one it cannot read also gives nothing, so callers check for NULL themselves to tell a missing
// value from a bad one.
std::optional<double> numberOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (const std::optional<Decimal> d = Decimal::fromVariant(v))
        return d->toDouble();
    return std::nullopt;
}

class Reader
{
public:
    // Holds references only, so the result and the panel name must outlive the reader; build keeps
    // it within its own scope.
    Reader(const RowSet &rows, const QString &panel) : mRows(rows), mPanel(panel) {}

    int column(const QString &name) const
    {
        // The lookup runs on every read, so a missing column is refused on the first read of it,
        // whichever row asks.
        const int c = mRows.columnIndex(name);
        if (c < 0)
            throw UserError(QStringLiteral("A Coluna %1 Não Existe no Resultado do Painel %2...").arg(name, mPanel));
        return c;
    }
    QString text(qsizetype row, const QString &name) const { return mRows.value(row, column(name)).toString(); }
    // A NULL reads as 0 with nothing noted, and text that is not a number reads as 0 with a
    // problem: "abc" in MENOR_VALOR gives a lower limit of 0 and the problem MENOR_VALOR "abc" Não
    // É Número.
    double number(qsizetype row, const QString &name, QStringList &problems) const
    {
        const QVariant v = mRows.value(row, column(name));
        if (const std::optional<double> d = numberOf(v))
            return *d;
        if (v.isValid() && !v.isNull())
            problems << QStringLiteral("%1 \"%2\" Não É Número").arg(name, v.toString());
        return 0;
    }
    // Unlike number, this keeps a NULL apart from a zero: NULL gives nothing silently, and text
    // that is not a number gives nothing and is noted.
    std::optional<double> optionalNumber(qsizetype row, const QString &name, QStringList &problems) const
    {
        const QVariant v = mRows.value(row, column(name));
        const std::optional<double> d = numberOf(v);
        if (!d && v.isValid() && !v.isNull())
            problems << QStringLiteral("%1 \"%2\" Não É Número").arg(name, v.toString());
        return d;
    }
    qsizetype rows() const { return mRows.rowCount(); }
    // Never throws, for optional columns such as COR_GRAFICO.
    bool has(const QString &name) const { return mRows.columnIndex(name) >= 0; }

private:
    const RowSet &mRows;
    const QString &mPanel;
};

} // namespace

ChartKind ChartSpec::kindOf(const QString &tipo)
{
    // Built once; the keys are upper case without accents, so "pizza " finds Pie while "PIRÂMIDE"
    // with its accent finds nothing and gives None.
    static const QHash<QString, ChartKind> kinds = {
        {QStringLiteral("BARRAS"), ChartKind::Bars},       {QStringLiteral("COLUNAS"), ChartKind::Columns},
        {QStringLiteral("AREA"), ChartKind::Area},         {QStringLiteral("ANEL"), ChartKind::Doughnut},
        {QStringLiteral("FUNIL"), ChartKind::Funnel},      {QStringLiteral("LINHA"), ChartKind::Line},
        {QStringLiteral("PIZZA"), ChartKind::Pie},         {QStringLiteral("PIRAMIDE"), ChartKind::Pyramid},
        {QStringLiteral("GRADE"), ChartKind::Grid},        {QStringLiteral("COMBINADO"), ChartKind::Combined},
        {QStringLiteral("INDICADOR"), ChartKind::Gauge},
    };
    return kinds.value(tipo.trimmed().toUpper(), ChartKind::None);
}

QString ChartSpec::colourOf(const QString &text)
{
    // " #a1b2c3" gives "#A1B2C3"; "abc" fails the length test and "12345G" the digit test, both
    // giving an empty colour.
    QString t = text.trimmed();
    if (t.startsWith(u'#'))
        t.remove(0, 1);
    if (t.size() != 6)
        return {};
    for (const QChar c : t) {
        if (!c.isDigit() && !(c.toUpper() >= u'A' && c.toUpper() <= u'F'))
            return {};
    }
    return u'#' + t.toUpper();
}

QString ChartSpec::emptyText() const
{
    return QStringLiteral("Tipo de Gráfico Desconhecido: \"%1\"").arg(tipo);
}

ChartSpec ChartSpec::build(const RowSet &rows, const QString &panel)
{
    const Reader r(rows, panel);
    ChartSpec s;
    // TIPO is read before the emptiness test, so a result without that column is refused even when
    // it has no rows; an empty or unknown kind returns with only tipo and kind set, which
    // emptyText reports.
    s.tipo = r.text(0, QStringLiteral("TIPO")).trimmed();
    s.kind = kindOf(s.tipo);
    if (rows.isEmpty() || s.kind == ChartKind::None)
        return s;
    // A size that is not a whole number gives 0 from toInt.
    s.height = r.text(0, QStringLiteral("TAMANHO")).trimmed().toInt();
    s.xName = r.text(0, QStringLiteral("TITULO_X"));
    s.yName = r.text(0, QStringLiteral("TITULO_Y"));
    s.affix = r.text(0, QStringLiteral("SUFIXO"));
    // Per-row data comes from every row, but the gauge's dial and trend label and the combined
    // chart's series names come from the last row alone.
    const qsizetype last = rows.rowCount() - 1;
    // Row 0 gives the limits and tick distance, every row one band, and the last row the dial;
    // TITULO_X and TITULO_Y caption the limits instead of axes.
    if (s.kind == ChartKind::Gauge) {
        s.lower = r.number(0, QStringLiteral("MENOR_VALOR"), s.problems);
        s.upper = r.number(0, QStringLiteral("MAIOR_VALOR"), s.problems);
        s.lowerLabel = s.xName;
        s.upperLabel = s.yName;
        s.tickDistance = r.number(0, QStringLiteral("DISTANCIA"), s.problems);
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            s.bands.append({r.number(i, QStringLiteral("INICIO"), s.problems), r.number(i, QStringLiteral("FIM"), s.problems),
                            colourOf(r.text(i, QStringLiteral("COR")))});
        }
        s.dial = r.number(last, QStringLiteral("VALOR"), s.problems);
        s.trendLabel = r.text(last, QStringLiteral("TITULO"));
        return s;
    }
    s.caption = r.text(0, QStringLiteral("TITULO"));
    s.subCaption = r.text(0, QStringLiteral("SUB_TITULO"));
    // NULLs and non-numbers stay in as empty entries, so both series keep one entry per category.
    if (s.kind == ChartKind::Combined) {
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            s.categories << r.text(i, QStringLiteral("CONTEUDO_X"));
            s.values1 << r.optionalNumber(i, QStringLiteral("CONTEUDO_Y"), s.problems);
            s.values2 << r.optionalNumber(i, QStringLiteral("CONTEUDO_Z"), s.problems);
        }
        s.series1 = r.text(last, QStringLiteral("SERIE_1"));
        s.kind1 = r.text(last, QStringLiteral("TIPO_1")).trimmed();
        s.series2 = r.text(last, QStringLiteral("SERIE_2"));
        s.kind2 = r.text(last, QStringLiteral("TIPO_2")).trimmed();
        return s;
    }
    // Rows whose CONTEUDO_Y is NULL or not a number are skipped, so there may be fewer points than
    // rows.
    const bool colours = r.has(QStringLiteral("COR_GRAFICO"));
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const std::optional<double> v = r.optionalNumber(i, QStringLiteral("CONTEUDO_Y"), s.problems);
        if (!v)
            continue;
        s.points.append({r.text(i, QStringLiteral("CONTEUDO_X")), *v,
                         colours ? colourOf(r.text(i, QStringLiteral("COR_GRAFICO"))) : QString()});
    }
    return s;
}

double ChartSpec::gaugeAngle(double value, double lower, double upper)
{
    // An empty or inverted range puts the dial at 180, the lower end; otherwise value 75 between
    // 50 and 100 gives t = 0.5 and 90 degrees, and values past either limit stop at it.
    if (upper <= lower)
        return 180;
    const double t = std::clamp((value - lower) / (upper - lower), 0.0, 1.0);
    return 180.0 * (1.0 - t);
}

QList<double> ChartSpec::shares(const QList<double> &values)
{
    // Values {3, -1} give a total of 4 and shares {0.75, 0.25}; all zero values give all zero
    // shares.
    double total = 0;
    for (double v : values)
        total += std::abs(v);
    QList<double> out;
    for (double v : values)
        out << (total > 0 ? std::abs(v) / total : 0.0);
    return out;
}
