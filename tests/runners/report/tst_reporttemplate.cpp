// The stored report layout: what survives a write and a read, and what the
// reader refuses (with the report's name) instead of crashing.
#include "common/Errors.h"
#include "runners/report/ReportTemplate.h"

#include <QtTest>

class TestReportTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsEveryElement();
    void defaultsArePortraitA4WithQuarterInchMargins();
    void refusesWhatIsNotAValidTemplate_data();
    void refusesWhatIsNotAValidTemplate();
    void tabularLayoutListsTheColumns();
};

// Sets a non-default page and at least one element of each kind used here, including a sub-report
// nested in a sub-report, so the round trip has to carry every field the writer emits.
static ReportTemplate fullTemplate()
{
    ReportTemplate t;
    t.page.orientation = ReportOrientation::Landscape;
    t.page.width = 297;
    t.page.height = 210;
    t.page.marginLeft = 10;
    ReportElement label;
    label.kind = ReportElementKind::Label;
    // Accented letters and embedded double quotes test that the text is escaped and read back
    // unchanged.
    label.text = QStringLiteral("Relação de Clientes \"ação\"");
    label.font = ReportFont{QStringLiteral("DejaVu Serif"), 14, true, true};
    label.align = ReportAlign::Center;
    ReportElement field;
    field.kind = ReportElementKind::Field;
    field.field = QStringLiteral("VALOR");
    field.format = QStringLiteral("#,##0.00");
    field.x = 12.5;
    field.width = 30;
    field.height = 5;
    ReportElement memo;
    memo.kind = ReportElementKind::Memo;
    memo.field = QStringLiteral("OBS");
    ReportElement line;
    line.kind = ReportElementKind::Line;
    line.penWidth = 0.5;
    ReportElement box;
    box.kind = ReportElementKind::Rectangle;
    box.filled = true;
    ReportElement image;
    image.kind = ReportElementKind::Image;
    // The explicit length keeps the bytes after the embedded zero byte, so binary image data with
    // a zero in it must survive the write.
    image.image = QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10);
    ReportElement page;
    page.kind = ReportElementKind::System;
    page.variable = ReportSystemVariable::PageOfTotal;
    ReportElement parameter;
    parameter.kind = ReportElementKind::Parameter;
    parameter.text = QStringLiteral("PAGINA");
    ReportElement sum;
    sum.kind = ReportElementKind::Sum;
    sum.field = QStringLiteral("VALOR");
    sum.scope = ReportSumScope::Group;
    // A Sum element whose aggregate is Count and which names no field.
    ReportElement count;
    count.kind = ReportElementKind::Sum;
    count.aggregate = ReportAggregate::Count;
    ReportElement itemField;
    itemField.kind = ReportElementKind::Field;
    itemField.field = QStringLiteral("ITEM");
    // A sub-report on Sub02 placed inside Sub01's detail band; the chained pipeline name is
    // checked after the round trip.
    ReportElement chained;
    chained.kind = ReportElementKind::SubReport;
    chained.sub.append(ReportSection{QStringLiteral("Sub02"), {ReportBand{ReportBandKind::Detail, 4, {}, {itemField}}}});
    ReportElement sub;
    sub.kind = ReportElementKind::SubReport;
    sub.x = 5;
    sub.sub.append(ReportSection{QStringLiteral("Sub01"), {ReportBand{ReportBandKind::Detail, 4, {}, {chained}}}});
    // The bands are listed in order, and index 3 is the Detail band that holds sub.
    t.master.bands = {
        ReportBand{ReportBandKind::PageHeader, 10, {}, {label, line}},
        ReportBand{ReportBandKind::Title, 8, {}, {image, box}},
        ReportBand{ReportBandKind::GroupHeader, 6, QStringLiteral("CLIENTE"), {}},
        ReportBand{ReportBandKind::Detail, 5, {}, {field, memo, sub}},
        ReportBand{ReportBandKind::GroupFooter, 6, QStringLiteral("CLIENTE"), {sum}},
        ReportBand{ReportBandKind::Summary, 6, {}, {count, parameter}},
        ReportBand{ReportBandKind::PageFooter, 6, {}, {page}},
    };
    return t;
}

void TestReportTemplate::roundTripKeepsEveryElement()
{
    const ReportTemplate t = fullTemplate();
    // The second argument is the report's name, used only in refusal messages.
    const ReportTemplate back = ReportTemplate::read(t.write(), QStringLiteral("R1"));
    QVERIFY(back == t);
    // Band 3 (Detail), element 2 (sub), its section's first band and first element (chained), then
    // that element's section: the nested pipeline name must come back as Sub02.
    QCOMPARE(back.master.bands.at(3).elements.at(2).sub.first().bands.first().elements.first().sub.first().pipeline,
             QStringLiteral("Sub02"));
}

void TestReportTemplate::defaultsArePortraitA4WithQuarterInchMargins()
{
    // A blob with only format and version: every other value comes from the defaults.
    const ReportTemplate t = ReportTemplate::read(R"({"format":"TALVENOR-RELATORIO","version":1})",
                                                  QStringLiteral("R1"));
    QCOMPARE(t.page.paper, QStringLiteral("A4"));
    QCOMPARE(t.page.width, 210.0);
    QCOMPARE(t.page.height, 297.0);
    // 6.35 mm is a quarter of 25.4 mm, so each margin is a quarter inch.
    QCOMPARE(t.page.marginLeft, 6.35);
    QCOMPARE(t.page.marginTop, 6.35);
    QCOMPARE(t.page.marginRight, 6.35);
    QCOMPARE(t.page.marginBottom, 6.35);
    QVERIFY(t.master.bands.isEmpty());
}

void TestReportTemplate::refusesWhatIsNotAValidTemplate_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QString>("detail");
    // An object opened with a valid format and version; each row appends its own keys and the
    // closing brace.
    const QByteArray head = R"({"format":"TALVENOR-RELATORIO","version":1,)";
    // The explicit length is needed because the data begins with a zero byte.
    QTest::newRow("not json") << QByteArray("\x00\x01PK garbage", 13)
                              << QStringLiteral("o conteúdo está danificado ou não é um modelo deste sistema");
    // Input that is not JSON at all gets the same message as damaged content.
    QTest::newRow("another program's stream") << QByteArray("TPF0\x0bTppReport") 
                                              << QStringLiteral("o conteúdo está danificado ou não é um modelo deste sistema");
    // Well-formed JSON with another format string gets a message of its own.
    QTest::newRow("foreign json") << QByteArray(R"({"format":"OUTRO","version":1})")
                                  << QStringLiteral("não é um modelo de relatório deste sistema");
    QTest::newRow("future version") << QByteArray(R"({"format":"TALVENOR-RELATORIO","version":2})")
                                    << QStringLiteral("versão 2 do modelo não é conhecida");
    // A missing version uses the same message as an unknown one, with "ausente" in place of the
    // number.
    QTest::newRow("no version") << QByteArray(R"({"format":"TALVENOR-RELATORIO"})")
                                << QStringLiteral("versão ausente do modelo não é conhecida");
    // Unknown keys are refused rather than ignored, and the message names both the key and whether
    // it was in the model or in an element.
    QTest::newRow("unknown key") << head + R"("script":"x"})"
                                 << QStringLiteral("chave desconhecida \"script\" em o modelo");
    QTest::newRow("unknown element key")
        << head + R"("bands":[{"kind":"detail","elements":[{"kind":"label","onPrint":"x"}]}]})"
        << QStringLiteral("chave desconhecida \"onPrint\" em um elemento");
    QTest::newRow("unknown element kind")
        << head + R"("bands":[{"kind":"detail","elements":[{"kind":"script"}]}]})"
        << QStringLiteral("valor de \"kind\" desconhecido");
    // A number far beyond any page size is caught by the bounds check rather than carried into
    // layout.
    QTest::newRow("huge page") << head + R"("page":{"width":1e300}})"
                               << QStringLiteral("valor de \"width\" fora dos limites");
    // Margins are given as a four-value array. These two non-zero values leave no printable area.
    QTest::newRow("margins eat the page") << head + R"("page":{"margins":[150,0,100,0]}})"
                                          << QStringLiteral("as margens não deixam área para imprimir");
    QTest::newRow("negative height") << head + R"("bands":[{"kind":"detail","height":-1}]})"
                                     << QStringLiteral("valor de \"height\" fora dos limites");
    // A string where a number belongs is not converted: "5" is refused with the same message as
    // -1.
    QTest::newRow("text as number") << head + R"("bands":[{"kind":"detail","height":"5"}]})"
                                    << QStringLiteral("valor de \"height\" fora dos limites");
    // A group band must name its field, and a field on any other band kind is refused by the same
    // rule.
    QTest::newRow("group without field") << head + R"("bands":[{"kind":"groupHeader"}]})"
                                         << QStringLiteral("faixa de grupo sem campo, ou campo em faixa que não é de grupo");
    QTest::newRow("field without column")
        << head + R"("bands":[{"kind":"detail","elements":[{"kind":"field"}]}]})"
        << QStringLiteral("elemento de dado sem campo");
    // Only Sub01 through Sub10 are valid sub-report pipelines, so Master and Sub11 are both
    // refused.
    QTest::newRow("sub-report on master")
        << head + R"("bands":[{"kind":"detail","elements":[{"kind":"subreport","pipeline":"Master"}]}]})"
        << QStringLiteral("sub-relatório sem fonte de dados \"Sub01\" a \"Sub10\"");
    QTest::newRow("sub-report 11")
        << head + R"("bands":[{"kind":"detail","elements":[{"kind":"subreport","pipeline":"Sub11"}]}]})"
        << QStringLiteral("sub-relatório sem fonte de dados \"Sub01\" a \"Sub10\"");
    // Page header and footer bands are refused anywhere inside a sub-report.
    QTest::newRow("page footer in a sub-report")
        << head + R"("bands":[{"kind":"detail","elements":[{"kind":"subreport","pipeline":"Sub01","bands":[{"kind":"pageFooter"}]}]}]})"
        << QStringLiteral("cabeçalho ou rodapé de página dentro de um sub-relatório");
    // Image text that cannot be read as an image is refused.
    QTest::newRow("bad picture")
        << head + R"("bands":[{"kind":"detail","elements":[{"kind":"image","image":"@@@"}]}]})"
        << QStringLiteral("imagem inválida");
    // 2001 detail bands, more than the reader allows. A comma goes before every entry but the
    // first.
    QByteArray many = head + R"("bands":[)";
    for (int i = 0; i < 2001; ++i)
        many += QByteArray(i ? "," : "") + R"({"kind":"detail"})";
    QTest::newRow("too many bands") << many + "]}" << QStringLiteral("faixas demais");
    // Opens eleven sub-reports each nested in the last, closes each with "]}]}", then "]}" closes
    // the master's bands and the object.
    QByteArray deep = head + R"("bands":[)";
    for (int i = 0; i < 11; ++i)
        deep += R"({"kind":"detail","elements":[{"kind":"subreport","pipeline":"Sub01","bands":[)";
    for (int i = 0; i < 11; ++i)
        deep += "]}]}";
    QTest::newRow("nested too deep") << deep + "]}" << QStringLiteral("sub-relatórios aninhados demais");
}

void TestReportTemplate::refusesWhatIsNotAValidTemplate()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, detail);
    // Only a UserError is caught. Acceptance reaches QFAIL, and any other exception escapes and
    // fails the row.
    try {
        ReportTemplate::read(blob, QStringLiteral("VENDAS_01"));
        QFAIL("the blob was accepted");
    } catch (const UserError &e) {
        // Every refusal wraps its detail in one sentence that names the report passed to read.
        QCOMPARE(e.message(), QStringLiteral("O modelo do relatório \"VENDAS_01\" não pode ser usado: %1.").arg(detail));
    }
}

void TestReportTemplate::tabularLayoutListsTheColumns()
{
    // A title and two column names give four bands, with the Detail band at index 2 holding one
    // field per column.
    const ReportTemplate t = ReportTemplate::tabular(QStringLiteral("Clientes"), {QStringLiteral("CODIGO"), QStringLiteral("NOME")});
    QCOMPARE(t.master.bands.size(), 4);
    const ReportBand &detail = t.master.bands.at(2);
    QCOMPARE(detail.kind, ReportBandKind::Detail);
    QCOMPARE(detail.elements.size(), 2);
    QCOMPARE(detail.elements.at(1).field, QStringLiteral("NOME"));
    // The printable width 210 − 2 × 6.35 = 197.3 is shared evenly, so column 1 starts one column
    // width in, at 98.65, without the left margin added.
    QCOMPARE(detail.elements.at(1).x, (210 - 2 * 6.35) / 2);
    // The generated layout also passes every check read makes.
    QVERIFY(ReportTemplate::read(t.write(), QStringLiteral("R")) == t);
}

QTEST_GUILESS_MAIN(TestReportTemplate)
#include "tst_reporttemplate.moc"
