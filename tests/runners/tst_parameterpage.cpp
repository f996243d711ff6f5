// The runners' parameter page and binding as tables: the page's places, the
// fixed company, the lookup hint, and the values bound from the editors, a
// drilled-from window and the opener's slots.

#include "common/Errors.h"
#include "common/session/OpenRequest.h"
#include "runners/ParameterBinding.h"
#include "runners/ParameterPage.h"

#include <QTest>

// Lets QList<int> serve as a QTest data column type in geometry_data.
Q_DECLARE_METATYPE(QList<int>)

class TestParameterPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void geometry_data();
    void geometry();
    void fixedCompany();
    void hints_data();
    void hints();

    void editors_data();
    void editors();
    void typedDates_data();
    void typedDates();
    void badDateIsRefusedNamingIt();
    void slotBinding_data();
    void slotBinding();
    void slotNotInTheSql();
    void drillDownPrecedence_data();
    void drillDownPrecedence();
    void parametersOfTheSql();
};

namespace {

// Fields follow AnalysisParam's member order; the leading field stays 0 and the lookup defaults to
// empty.
AnalysisParam param(const QString &name, const QString &label, int tamanho, const QString &lookup = {})
{
    return {0, name, label, tamanho, lookup};
}

// One planned row flattened for comparison: label top, editor rect, button
// left (or -1), read-only, text.
QString describe(const PlannedParameter &p)
{
    // p.text gains a leading space only when it is set. The hint always comes last, so an empty
    // hint leaves the trailing space seen in the expected strings.
    return QStringLiteral("%1 label@%2,%3 edit@%4,%5 w%6 %7%8 btn%9 %10")
        .arg(p.name)
        .arg(p.label.left())
        .arg(p.label.top())
        .arg(p.editor.left())
        .arg(p.editor.top())
        .arg(p.editor.width())
        .arg(p.readOnly ? QStringLiteral("ro") : QStringLiteral("rw"))
        .arg(p.text.isEmpty() ? QString() : QLatin1Char(' ') + p.text)
        .arg(p.hasButton ? QString::number(p.button.left()) + QLatin1Char('x') + QString::number(p.button.width())
                         : QStringLiteral("-"))
        .arg(p.hint);
}

} // namespace

void TestParameterPage::geometry_data()
{
    QTest::addColumn<QList<AnalysisParam>>("rows");
    QTest::addColumn<QList<int>>("labelWidths");
    QTest::addColumn<QStringList>("expected");

    // Labels sit at x 20 and step down by 25 from top 27. Each editor sits 7 above its label and
    // starts 10 past the widest label: 20 + 90 + 10 = 120. Width is 8 per TAMANHO unit here (10
    // gives 80, 3 gives 24). A DATA lookup gets no button and no hint. Any other lookup puts a
    // 20-wide button at the editor's right edge (120 + 24 = 144), with the hint lookup.name.
    QTest::newRow("three labels, the widest 90")
        << QList<AnalysisParam>{param(QStringLiteral("A"), QStringLiteral("a"), 10),
                                param(QStringLiteral("B"), QStringLiteral("b"), 5, QStringLiteral("DATA")),
                                param(QStringLiteral("C"), QStringLiteral("c"), 3, QStringLiteral("CLIENTES"))}
        << QList<int>{40, 90, 60}
        << QStringList{QStringLiteral("A label@20,27 edit@120,20 w80 rw btn- "),
                       QStringLiteral("B label@20,52 edit@120,45 w40 rw btn- "),
                       QStringLiteral("C label@20,77 edit@120,70 w24 rw btn144x20 CLIENTES.C")};
    // TAMANHO 0 gives a width of 100 whatever the lookup. The editor column starts at 20 + 50 + 10
    // = 80, so the button sits at 180.
    QTest::newRow("TAMANHO 0: 100 wide, dates too")
        << QList<AnalysisParam>{param(QStringLiteral("CLIENTE"), QStringLiteral("x"), 0, QStringLiteral("CLIENTES")),
                                param(QStringLiteral("DATA_INI"), QStringLiteral("x"), 0, QStringLiteral("DATA"))}
        << QList<int>{50, 50}
        << QStringList{QStringLiteral("CLIENTE label@20,27 edit@80,20 w100 rw btn180x20 CLIENTES.CLIENTE"),
                       QStringLiteral("DATA_INI label@20,52 edit@80,45 w100 rw btn- ")};
    // A # lookup makes the editor read-only with the text Selecione..., and its hint keeps the #.
    // Here TAMANHO 20 gives 96, not 8 per unit.
    QTest::newRow("multiple selection")
        << QList<AnalysisParam>{param(QStringLiteral("PRODUTO"), QStringLiteral("x"), 20, QStringLiteral("#PRODUTOS"))}
        << QList<int>{30}
        << QStringList{QStringLiteral("PRODUTO label@20,27 edit@60,20 w96 ro Selecione... btn156x20 #PRODUTOS.PRODUTO")};
    // No rows give an empty plan.
    QTest::newRow("no rows") << QList<AnalysisParam>{} << QList<int>{} << QStringList{};
}

void TestParameterPage::geometry()
{
    QFETCH(QList<AnalysisParam>, rows);
    QFETCH(QList<int>, labelWidths);
    QFETCH(QStringList, expected);
    QStringList got;
    // The empty third argument means no company is fixed.
    for (const PlannedParameter &p : ParameterPage::plan(rows, labelWidths, {}))
        got << describe(p);
    QCOMPARE(got, expected);
}

void TestParameterPage::fixedCompany()
{
    const QList<AnalysisParam> rows{param(QStringLiteral("EMPRESA_DESTINO"), QStringLiteral("x"), 5, QStringLiteral("EMPRESAS")),
                                    param(QStringLiteral("PRODUTO"), QStringLiteral("x"), 10, QStringLiteral("PRODUTOS")),
                                    param(QStringLiteral("loja"), QStringLiteral("x"), 5)};
    QStringList got;
    // With the company fixed as "12", the EMPRESA_DESTINO editor shows it read-only and loses its
    // button despite its EMPRESAS lookup. The other rows keep their usual form, with editors at 20
    // + 40 + 10 = 70.
    for (const PlannedParameter &p : ParameterPage::plan(rows, {40, 40, 40}, QStringLiteral("12")))
        got << describe(p);
    QCOMPARE(got, (QStringList{QStringLiteral("EMPRESA_DESTINO label@20,27 edit@70,20 w40 ro 12 btn- "),
                               QStringLiteral("PRODUTO label@20,52 edit@70,45 w80 rw btn- "),
                               // The name test is case-sensitive, as names are written upper case.
                               QStringLiteral("loja label@20,77 edit@70,70 w40 rw btn- ")}));
}

void TestParameterPage::hints_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("editor");
    QTest::newRow("single") << QStringLiteral("CLIENTES.CLIENTE") << true << false << QStringLiteral("CLIENTES")
                            << QStringLiteral("CLIENTE");
    QTest::newRow("multiple") << QStringLiteral("#PRODUTOS.PRODUTO") << true << true << QStringLiteral("PRODUTOS")
                              << QStringLiteral("PRODUTO");
    // Only the first dot splits, so the editor name may itself contain dots.
    QTest::newRow("first dot splits") << QStringLiteral("A.B.C") << true << false << QStringLiteral("A")
                                      << QStringLiteral("B.C");
    // A hint without a dot is refused, so the remaining columns are never fetched.
    QTest::newRow("no dot") << QStringLiteral("CLIENTES") << false << false << QString() << QString();
}

void TestParameterPage::hints()
{
    QFETCH(QString, hint);
    QFETCH(bool, valid);
    const std::optional<LookupHint> h = ParameterPage::parseHint(hint);
    QCOMPARE(h.has_value(), valid);
    if (!valid)
        return;
    QFETCH(bool, multiple);
    QFETCH(QString, lookup);
    QFETCH(QString, editor);
    QCOMPARE(h->multiple, multiple);
    QCOMPARE(h->lookup, lookup);
    QCOMPARE(h->editorName, editor);
    // hint() rebuilds the original string from the lookup (with its # kept) and the editor name,
    // so parsing and building round-trip.
    QCOMPARE(ParameterPage::hint((multiple ? QStringLiteral("#") : QString()) + lookup, editor), hint);
}

void TestParameterPage::editors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("fixedCompany");
    QTest::addColumn<QVariantMap>("expected");
    // :SEM_LINHA has no parameter row, so it binds nothing. IGNORADO has a row but is not in the
    // SQL.
    const QString sql = QStringLiteral("SELECT * FROM T WHERE D >= :DATA_INI AND C = :CLIENTE AND E = :EMPRESA "
                                       "AND X = :SEM_LINHA");
    QTest::newRow("own editors") << sql << QString()
                                 << QVariantMap{{QStringLiteral("DATA_INI"), QDate(2024, 1, 5)},
                                                {QStringLiteral("CLIENTE"), QStringLiteral("7")},
                                                {QStringLiteral("EMPRESA"), QStringLiteral("3")}};
    // A fixed company replaces the EMPRESA editor's text 3 with 12.
    QTest::newRow("fixed company wins") << sql << QStringLiteral("12")
                                        << QVariantMap{{QStringLiteral("DATA_INI"), QDate(2024, 1, 5)},
                                                       {QStringLiteral("CLIENTE"), QStringLiteral("7")},
                                                       {QStringLiteral("EMPRESA"), QStringLiteral("12")}};
    // Names inside quotes, names after --, and the :: of a cast are not parameters, so only
    // DATA_INI is bound.
    QTest::newRow("rows not in the SQL are ignored")
        << QStringLiteral("SELECT 1 WHERE ':CLIENTE' = ':CLIENTE' -- :EMPRESA\n AND CAST(:DATA_INI AS DATE) IS NOT NULL "
                          "AND 1::INTEGER = 1")
        << QString() << QVariantMap{{QStringLiteral("DATA_INI"), QDate(2024, 1, 5)}};
}

void TestParameterPage::editors()
{
    QFETCH(QString, sql);
    QFETCH(QString, fixedCompany);
    QFETCH(QVariantMap, expected);
    // The DATA lookup makes DATA_INI bind as a QDate; CLIENTE and EMPRESA bind their editor text
    // as typed.
    const QList<AnalysisParam> rows{param(QStringLiteral("DATA_INI"), QStringLiteral("De"), 0, QStringLiteral("DATA")),
                                    param(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), 10, QStringLiteral("CLIENTES")),
                                    param(QStringLiteral("EMPRESA"), QStringLiteral("Empresa"), 5),
                                    param(QStringLiteral("IGNORADO"), QStringLiteral("Outro"), 5)};
    const QHash<QString, QString> texts{{QStringLiteral("DATA_INI"), QStringLiteral("05/01/2024")},
                                        {QStringLiteral("CLIENTE"), QStringLiteral("7")},
                                        {QStringLiteral("EMPRESA"), QStringLiteral("3")},
                                        {QStringLiteral("IGNORADO"), QStringLiteral("x")}};
    // sqlParameters picks the names to bind, and the lambda plays the editors. texts.value gives
    // an empty string, never nullopt, for a name it lacks.
    const SqlParams params = ParameterBinding::fromEditors(
        ParameterBinding::sqlParameters(sql), rows,
        [&](const QString &name) -> std::optional<QString> { return texts.value(name); }, fixedCompany);
    QVariantMap got;
    // Collecting the pairs into a QVariantMap makes the comparison independent of order.
    for (const auto &[name, value] : params.items())
        got.insert(name, value);
    QCOMPARE(got, expected);

    // An empty date editor binds the empty date.
    const SqlParams empty = ParameterBinding::fromEditors(
        {QStringLiteral("DATA_INI")}, rows, [](const QString &) -> std::optional<QString> { return QString(); }, {});
    // An empty date editor binds 30/12/1899, not an invalid date or a null.
    QCOMPARE(empty.value(QStringLiteral("DATA_INI")), QVariant(QDate(1899, 12, 30)));
}

void TestParameterPage::typedDates_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("expected"); // invalid: refused
    QTest::newRow("with slashes") << QStringLiteral("05/01/2024") << QDate(2024, 1, 5);
    QTest::newRow("short day and month") << QStringLiteral("5/1/2024") << QDate(2024, 1, 5);
    // Eight digits are read as ddmmyyyy, after surrounding spaces are trimmed.
    QTest::newRow("digits only") << QStringLiteral("05012024") << QDate(2024, 1, 5);
    QTest::newRow("digits, spaces around") << QStringLiteral(" 31122030 ") << QDate(2030, 12, 31);
    // Digits that name no real day, too few digits, or a letter among them all throw.
    QTest::newRow("digits, no such day") << QStringLiteral("31022024") << QDate();
    QTest::newRow("seven digits") << QStringLiteral("0501202") << QDate();
    QTest::newRow("digits with a letter") << QStringLiteral("0501202a") << QDate();
}

void TestParameterPage::typedDates()
{
    QFETCH(QString, typed);
    QFETCH(QDate, expected);
    try {
        // A refused date throws before QVERIFY runs, and the catch then checks that refusal was
        // expected. An accepted date must both match and be expected valid.
        QCOMPARE(ParameterBinding::dateValue(typed, QStringLiteral("De")), expected);
        QVERIFY(expected.isValid());
    } catch (const UserError &) {
        QVERIFY(!expected.isValid());
    }
}

void TestParameterPage::badDateIsRefusedNamingIt()
{
    const QList<AnalysisParam> rows{param(QStringLiteral("DATA_INI"), QStringLiteral("Data Inicial"), 0, QStringLiteral("DATA"))};
    try {
        ParameterBinding::fromEditors({QStringLiteral("DATA_INI")}, rows,
                                      [](const QString &) -> std::optional<QString> { return QStringLiteral("31/02/2024"); },
                                      {});
        QFAIL("a date that is not a date was bound");
    } catch (const UserError &e) {
        // The message quotes the row's label, Data Inicial, not its name DATA_INI.
        QCOMPARE(e.message(), QStringLiteral("O Parâmetro Data Inicial Não Contém uma Data Válida (dd/mm/aaaa)..."));
    }
}

void TestParameterPage::slotBinding_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QVariantMap>("expected");
    const QString sql = QStringLiteral("SELECT * FROM T WHERE D BETWEEN :DATA_INI AND :DATA_FIM");
    // Slot values that read as dd/mm/yyyy bind as QDate.
    QTest::newRow("dates as dates") << QStringList{QStringLiteral("DATA_INI"), QStringLiteral("DATA_FIM")}
                                    << QStringList{QStringLiteral("01/01/2024"), QStringLiteral("31/01/2024")}
                                    << QVariantMap{{QStringLiteral("DATA_INI"), QDate(2024, 1, 1)},
                                                   {QStringLiteral("DATA_FIM"), QDate(2024, 1, 31)}};
    // A slot name matches the SQL regardless of case, so data_ini binds DATA_INI. A slot with an
    // empty name is skipped even when it has a value. A value that is not a date stays text.
    QTest::newRow("text stays text") << QStringList{QStringLiteral("data_ini"), QString()}
                                     << QStringList{QStringLiteral("ontem"), QStringLiteral("esquecido")}
                                     << QVariantMap{{QStringLiteral("DATA_INI"), QStringLiteral("ontem")}};
}

void TestParameterPage::slotBinding()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QFETCH(QVariantMap, expected);
    OpenRequest r;
    for (int i = 0; i < names.size(); ++i) {
        // Slots are numbered from 1.
        r.setParamName(i + 1, names[i]);
        r.setParamValue(i + 1, values[i]);
    }
    // The SQL names are given directly. DATA_FIM is offered in both cases but binds only when a
    // slot names it.
    const SqlParams params = ParameterBinding::fromSlots({QStringLiteral("DATA_INI"), QStringLiteral("DATA_FIM")}, r, {});
    QVariantMap got;
    for (const auto &[name, value] : params.items())
        got.insert(name, value);
    QCOMPARE(got, expected);
}

void TestParameterPage::slotNotInTheSql()
{
    OpenRequest r;
    r.setParamName(3, QStringLiteral("CLIENTE"));
    r.setParamValue(3, QStringLiteral("1"));
    // A named slot whose name the SQL lacks is an error, not silently dropped; slot 3 shows that
    // the named slot need not be the first.
    QVERIFY_THROWS_EXCEPTION(UserError, ParameterBinding::fromSlots({QStringLiteral("DATA_INI")}, r, {}));
    try {
        // This second call exists only to read the message.
        ParameterBinding::fromSlots({QStringLiteral("DATA_INI")}, r, {});
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("O Parâmetro CLIENTE Não Existe na SQL da Consulta..."));
    }
}

namespace {

// Stands in for the drilled-from window. The first two lookups return nullopt when a name is
// absent, which fromSource tells apart from an empty value. boundValue gives an invalid QVariant
// for an unknown name.
class FakeSource : public DrillDownSource
{
public:
    QVariantMap result;
    QHash<QString, QString> editors;
    QVariantMap bound;
    std::optional<QVariant> resultValue(const QString &name) const override
    {
        if (!result.contains(name))
            return std::nullopt;
        return result.value(name);
    }
    std::optional<QString> editorText(const QString &name) const override
    {
        if (!editors.contains(name))
            return std::nullopt;
        return editors.value(name);
    }
    QVariant boundValue(const QString &name) const override { return bound.value(name); }
};

} // namespace

void TestParameterPage::drillDownPrecedence_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QVariantMap>("result");
    QTest::addColumn<QString>("editor"); // "<none>": no editor of that name
    QTest::addColumn<QVariant>("bound");
    QTest::addColumn<QVariant>("expected");
    const QVariant none;
    // A value in the result row beats both the editor and the bound value.
    QTest::newRow("result column wins") << QStringLiteral("CLIENTES") << QVariantMap{{QStringLiteral("P"), 42}}
                                        << QStringLiteral("9") << QVariant(QStringLiteral("8")) << QVariant(42);
    // With a lookup, the editor's text is taken even when it is empty, so the bound 8 is ignored.
    QTest::newRow("lookup: editor text, even empty") << QStringLiteral("CLIENTES") << QVariantMap{} << QString()
                                                     << QVariant(QStringLiteral("8")) << QVariant(QString());
    // Without a lookup, a non-empty editor wins. An empty or absent editor falls back to the bound
    // value.
    QTest::newRow("plain: non-empty editor") << QString() << QVariantMap{} << QStringLiteral("9")
                                             << QVariant(QStringLiteral("8")) << QVariant(QStringLiteral("9"));
    QTest::newRow("plain: empty editor, bound value") << QString() << QVariantMap{} << QString()
                                                      << QVariant(QStringLiteral("8")) << QVariant(QStringLiteral("8"));
    QTest::newRow("plain: no editor, bound value") << QString() << QVariantMap{} << QStringLiteral("<none>")
                                                   << QVariant(QStringLiteral("8")) << QVariant(QStringLiteral("8"));
    // A DATA lookup turns the editor's dd/mm/yyyy text into a QDate, while bound stays invalid and
    // unused.
    QTest::newRow("date editor as a date") << QStringLiteral("DATA") << QVariantMap{} << QStringLiteral("02/03/2024")
                                           << none << QVariant(QDate(2024, 3, 2));
}

void TestParameterPage::drillDownPrecedence()
{
    QFETCH(QString, lookup);
    QFETCH(QVariantMap, result);
    QFETCH(QString, editor);
    QFETCH(QVariant, bound);
    QFETCH(QVariant, expected);
    FakeSource source;
    source.result = result;
    if (editor != QLatin1String("<none>"))
        source.editors.insert(QStringLiteral("P"), editor);
    source.bound.insert(QStringLiteral("P"), bound);
    // One parameter, P, with an empty label and TAMANHO 0; only its lookup varies between rows.
    const SqlParams params = ParameterBinding::fromSource({QStringLiteral("P")}, {param(QStringLiteral("P"), {}, 0, lookup)},
                                                          source, {});
    QCOMPARE(params.value(QStringLiteral("P")), expected);
}

void TestParameterPage::parametersOfTheSql()
{
    QCOMPARE(ParameterBinding::sqlParameters(
                 QStringLiteral("SELECT ':X', @LOGIN, :A /* :B */, :a, CAST(:C AS INT), 1::TEXT -- :D\n FROM T")),
             (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
}

QTEST_GUILESS_MAIN(TestParameterPage)
#include "tst_parameterpage.moc"
