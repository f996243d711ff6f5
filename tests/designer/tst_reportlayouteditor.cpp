// The report designer's editing model without widgets: every element kind
// added with its own size, moves and sizes snapped to the millimetre grid
// and kept in the printable area, the undo of the last changes, a layout
// written and read back equal, and the refusals with their messages.

#include "common/Errors.h"
#include "designer/ReportLayoutEditor.h"

#include <QTemporaryDir>
#include <QTest>

class TestReportLayoutEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addEachKind_data();
    void addEachKind();
    void snapsAndStaysInside();
    void bandsInPrintOrder();
    void undoTakesBackTheLastChanges();
    void writtenAndReadBackEqual();
    void refusals_data();
    void refusals();
};

namespace {

// An editor on a layout with one detail band 20 mm high.
ReportLayoutEditor detailOnly()
{
    // Starts from a default template, so page size, margins and the 1 mm grid that the tests rely
    // on come from the editor's and template's defaults.
    ReportTemplate t;
    t.master.bands.append(ReportBand{ReportBandKind::Detail, 20, {}, {}});
    return ReportLayoutEditor(t);
}

// An empty section path names the master section, and band 0 is its only band in detailOnly(), the
// 20 mm detail band.
const ReportBandRef kDetail{{}, 0};

// The tests treat these bytes as an acceptable picture: setImageFile must take them and store them
// unchanged in the element.
QByteArray pngBytes()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
}

} // namespace

// Each row gives a kind name and value, then the kind, default size, field and text that the new
// element must get.
void TestReportLayoutEditor::addEachKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expectedKind");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("label") << "label" << "Cliente" << int(ReportElementKind::Label) << 30.0 << 5.0 << "" << "Cliente";
    QTest::newRow("field") << "field" << "NOME" << int(ReportElementKind::Field) << 30.0 << 5.0 << "NOME" << "";
    QTest::newRow("memo") << "memo" << "OBS" << int(ReportElementKind::Memo) << 60.0 << 10.0 << "OBS" << "";
    QTest::newRow("line") << "line" << "" << int(ReportElementKind::Line) << 50.0 << 0.0 << "" << "";
    QTest::newRow("rectangle") << "rectangle" << "" << int(ReportElementKind::Rectangle) << 30.0 << 10.0 << "" << "";
    QTest::newRow("image") << "image" << "" << int(ReportElementKind::Image) << 20.0 << 20.0 << "" << "";
    QTest::newRow("system") << "system" << "" << int(ReportElementKind::System) << 40.0 << 5.0 << "" << "";
    // The value "de" comes back as the text "DE", so a parameter's value is upper-cased.
    QTest::newRow("parameter") << "parameter" << "de" << int(ReportElementKind::Parameter) << 30.0 << 5.0 << "" << "DE";
    QTest::newRow("sum") << "sum" << "VALOR" << int(ReportElementKind::Sum) << 30.0 << 5.0 << "VALOR" << "";
    // The same "sum" kind with no value gives a count, and addEachKind checks its aggregate.
    QTest::newRow("count") << "sum" << "" << int(ReportElementKind::Sum) << 30.0 << 5.0 << "" << "";
    // The region reaches the right margin of an A4 with 6.35 mm margins.
    QTest::newRow("subreport") << "subreport" << "" << int(ReportElementKind::SubReport) << 192.0 << 10.0 << "" << "";
}

// Adds one element of each kind at (5.2, 2.4) and checks its defaults, its snapping and its round
// trip through write and read.
void TestReportLayoutEditor::addEachKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(int, expectedKind);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QString, field);
    QFETCH(QString, text);
    ReportLayoutEditor editor = detailOnly();
    // The label added first makes the element under test index 1, so the returned ref counts
    // existing elements.
    editor.addElement(kDetail, QStringLiteral("label"), 0, 0);
    const ReportElementRef ref = editor.addElement(kDetail, kind, 5.2, 2.4, value);
    QCOMPARE(ref.element, 1);
    const ReportElement &e = editor.element(ref);
    QCOMPARE(int(e.kind), expectedKind);
    // On the 1 mm grid, 5.2 rounds to 5 and 2.4 rounds to 2.
    QCOMPARE(e.x, 5.0);
    QCOMPARE(e.y, 2.0);
    QCOMPARE(e.width, width);
    QCOMPARE(e.height, height);
    QCOMPARE(e.field, field);
    QCOMPARE(e.text, text);
    if (kind == QLatin1String("sum"))
        QCOMPARE(e.aggregate, value.isEmpty() ? ReportAggregate::Count : ReportAggregate::Sum);
    // A sub-report takes the first free pipeline (Sub01) and opens a second section holding a
    // detail band, which leaves Sub02 as the next free pipeline.
    if (kind == QLatin1String("subreport")) {
        QCOMPARE(e.sub.first().pipeline, QStringLiteral("Sub01"));
        QCOMPARE(editor.sections().size(), 2);
        QCOMPARE(editor.section(editor.sections().last()).bands.first().kind, ReportBandKind::Detail);
        QCOMPARE(editor.freePipelines().first(), QStringLiteral("Sub02"));
    }
    // Whatever was added, the stored form takes it back.
    QCOMPARE(ReportTemplate::read(editor.write(), QStringLiteral("R")), editor.layout());
}

// Uses a 1 mm grid first, then 0.5 mm, on a field in the 20 mm detail band, and checks clamping
// and band growth.
void TestReportLayoutEditor::snapsAndStaysInside()
{
    ReportLayoutEditor editor = detailOnly();
    // 10.4 rounds down to 10 and 2.6 rounds up to 3, so snapping goes to the nearest grid line,
    // not toward zero.
    const ReportElementRef ref = editor.addElement(kDetail, QStringLiteral("field"), 10.4, 2.6, QStringLiteral("NOME"));
    QCOMPARE(editor.element(ref).x, 10.0);
    QCOMPARE(editor.element(ref).y, 3.0);
    editor.moveElement(ref, 20.3, 1.2);
    QCOMPARE(editor.element(ref).x, 20.0);
    QCOMPARE(editor.element(ref).y, 1.0);
    // Nudges count in grid steps: 2 and 1 steps of 1 mm move (20, 1) to (22, 2).
    editor.nudgeElement(ref, 2, 1);
    QCOMPARE(editor.element(ref).x, 22.0);
    QCOMPARE(editor.element(ref).y, 2.0);
    editor.setGrid(0.5);
    // One step left on the 0.5 mm grid moves 22 to 21.5.
    editor.nudgeElement(ref, -1, 0);
    QCOMPARE(editor.element(ref).x, 21.5);
    // 40.2 snaps to 40 and 7.7 snaps to 7.5 on the 0.5 mm grid.
    editor.resizeElement(ref, 40.2, 7.7);
    QCOMPARE(editor.element(ref).width, 40.0);
    QCOMPARE(editor.element(ref).height, 7.5);
    // A move stays in the printable width (197.3 mm) and in the band.
    editor.moveElement(ref, 500, 500);
    // x is capped at 197.3 minus the width 40, giving 157.3, which is not on the 0.5 mm grid; y is
    // capped at the band height 20 minus 7.5, giving 12.5.
    QCOMPARE(editor.element(ref).x, 157.3);
    QCOMPARE(editor.element(ref).y, 12.5);
    editor.moveElement(ref, -3, -3);
    QCOMPARE(editor.element(ref).x, 0.0);
    QCOMPARE(editor.element(ref).y, 0.0);
    // A size past the band's bottom grows the band.
    editor.resizeElement(ref, 40, 25);
    // The 25 mm height passes the 20 mm band, so the band grows to 25 mm and does not clip the
    // element.
    QCOMPARE(editor.band(kDetail).height, 25.0);
    editor.setBandHeight(kDetail, 30.2);
    // Band heights snap to the current 0.5 mm grid too, so 30.2 becomes 30.
    QCOMPARE(editor.band(kDetail).height, 30.0);
}

// Bands added out of order must end up sorted by print position, with the detail band already
// there placed in the middle.
void TestReportLayoutEditor::bandsInPrintOrder()
{
    ReportLayoutEditor editor = detailOnly();
    editor.addBand({}, ReportBandKind::PageFooter);
    editor.addBand({}, ReportBandKind::Summary);
    editor.addBand({}, ReportBandKind::GroupHeader, QStringLiteral("CIDADE"));
    editor.addBand({}, ReportBandKind::Title);
    editor.addBand({}, ReportBandKind::GroupFooter, QStringLiteral("CIDADE"));
    editor.addBand({}, ReportBandKind::PageHeader);
    QList<ReportBandKind> kinds;
    for (const ReportBand &b : editor.layout().master.bands)
        kinds << b.kind;
    const QList<ReportBandKind> expected{ReportBandKind::PageHeader,  ReportBandKind::Title,
                                         ReportBandKind::GroupHeader, ReportBandKind::Detail,
                                         ReportBandKind::GroupFooter, ReportBandKind::Summary,
                                         ReportBandKind::PageFooter};
    QCOMPARE(kinds, expected);
    // Index 2 is the group header, and it keeps the group field it was added with.
    QCOMPARE(editor.layout().master.bands.at(2).groupField, QStringLiteral("CIDADE"));
}

// Runs four successful changes, then undoes them one at a time, newest first, comparing the layout
// after each step.
void TestReportLayoutEditor::undoTakesBackTheLastChanges()
{
    ReportLayoutEditor editor = detailOnly();
    const ReportTemplate start = editor.layout();
    QVERIFY(!editor.canUndo());
    // An element refused for having no field leaves no undo entry and does not mark the editor
    // modified.
    QVERIFY_THROWS_EXCEPTION(UserError, editor.addElement(kDetail, QStringLiteral("field"), 0, 0));
    QVERIFY(!editor.canUndo());
    QVERIFY(!editor.isModified());

    const ReportElementRef ref = editor.addElement(kDetail, QStringLiteral("field"), 0, 0, QStringLiteral("NOME"));
    const ReportTemplate added = editor.layout();
    editor.nudgeElement(ref, 3, 0);
    ReportPageSetup page = editor.layout().page;
    page.orientation = ReportOrientation::Landscape;
    editor.setPage(page);
    // Switching to landscape swaps the A4 sides from 210 x 297 to 297 x 210.
    QCOMPARE(editor.layout().page.width, 297.0);
    QCOMPARE(editor.layout().page.height, 210.0);
    editor.removeElement(ref);
    QVERIFY(editor.isModified());

    editor.undo();
    // The first undo brings back the removed element where the nudge had left it, at x = 3.
    QCOMPARE(editor.element(ref).x, 3.0);
    editor.undo();
    QCOMPARE(editor.layout().page.width, 210.0);
    editor.undo();
    QCOMPARE(editor.layout(), added);
    editor.undo();
    QCOMPARE(editor.layout(), start);
    // After four undos the undo history is empty.
    QVERIFY(!editor.canUndo());
}

// Builds a layout with every band and element kind and a nested sub-report, then checks that a
// fresh editor reads it back equal and unchanged.
void TestReportLayoutEditor::writtenAndReadBackEqual()
{
    ReportLayoutEditor editor = detailOnly();
    editor.addBand({}, ReportBandKind::Title);
    editor.addBand({}, ReportBandKind::PageFooter);
    const ReportBandRef group = editor.addBand({}, ReportBandKind::GroupHeader, QStringLiteral("CIDADE"));
    // With Title, GroupHeader and Detail sorted in that order, the detail band moves from index 0
    // to index 2.
    const ReportBandRef detail{{}, 2};
    QCOMPARE(editor.band(detail).kind, ReportBandKind::Detail);
    // Band 0 of the master section is now the title band.
    editor.addElement({{}, 0}, QStringLiteral("label"), 0, 0, QStringLiteral("Clientes por Cidade"));
    editor.addElement(group, QStringLiteral("field"), 0, 0, QStringLiteral("CIDADE"));
    const ReportElementRef total = editor.addElement(group, QStringLiteral("sum"), 100, 0, QStringLiteral("VALOR"));
    ReportElement sum = editor.element(total);
    sum.scope = ReportSumScope::Group;
    sum.format = QStringLiteral("#,##0.00");
    sum.font.bold = true;
    // setElement replaces the stored element with this edited copy, so scope, format and bold font
    // are saved and must survive the round trip.
    editor.setElement(total, sum);
    editor.addElement(detail, QStringLiteral("memo"), 0, 0, QStringLiteral("OBS"));
    const ReportElementRef image = editor.addElement(detail, QStringLiteral("image"), 70, 0);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    {
        QFile f(png);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngBytes());
    }
    editor.setImageFile(image, png);
    QCOMPARE(editor.element(image).image, pngBytes());
    // Naming Sub03 binds the region to that pipeline instead of the first free one.
    const ReportElementRef region = editor.addElement(detail, QStringLiteral("subreport"), 0, 20, QStringLiteral("Sub03"));
    // A sub-report's section is addressed by its band index in the parent and the region's element
    // index.
    const ReportSectionPath sub{detail.band, region.element};
    QCOMPARE(editor.section(sub).pipeline, QStringLiteral("Sub03"));
    // Band 0 of the new sub-report section is the detail band it was created with.
    editor.addElement({sub, 0}, QStringLiteral("field"), 10, 0, QStringLiteral("ITEM"));
    editor.addBand(sub, ReportBandKind::Summary);
    // Index 3 of the master section is the page footer, the last band in print order.
    editor.addElement({{}, 3}, QStringLiteral("system"), 150, 0);
    editor.addElement({{}, 3}, QStringLiteral("parameter"), 0, 0, QStringLiteral("DE"));
    editor.addElement({{}, 3}, QStringLiteral("line"), 0, 0);
    editor.addElement({{}, 3}, QStringLiteral("rectangle"), 60, 0);

    ReportLayoutEditor back;
    back.read(editor.write(), QStringLiteral("CLIENTES"));
    QCOMPARE(back.layout(), editor.layout());
    // Reading a layout starts a clean state: not modified and nothing to undo.
    QVERIFY(!back.isModified());
    QVERIFY(!back.canUndo());
    QCOMPARE(back.section(sub).bands.size(), 2);
    // The sub-report's added summary band sorts after its detail band, so the first band is still
    // the detail band holding the ITEM field.
    QCOMPARE(back.section(sub).bands.first().elements.first().field, QStringLiteral("ITEM"));
}

void TestReportLayoutEditor::refusals_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown kind") << 0 << "Tipo de elemento desconhecido: \"barcode\".";
    QTest::newRow("field without its column") << 1 << "Escolha o campo do elemento.";
    QTest::newRow("group band without its field") << 2 << "Informe o campo do grupo.";
    QTest::newRow("page header in a sub-report") << 3 << "Cabeçalho e rodapé de página ficam só no relatório principal.";
    QTest::newRow("picture not PNG nor JPEG") << 4 << "A imagem deve ser PNG ou JPEG.";
    QTest::newRow("sub-report bound twice") << 5 << "O sub-relatório \"Sub01\" já está no modelo.";
    QTest::newRow("margins leave no area") << 6 << "As margens não deixam área para imprimir.";
    QTest::newRow("a kind changed in place") << 7 << "O tipo de um elemento não muda; inclua um novo.";
}

// Runs one refused step per row; each must throw UserError with the expected message and leave the
// layout exactly as it was.
void TestReportLayoutEditor::refusals()
{
    QFETCH(int, step);
    QFETCH(QString, message);
    ReportLayoutEditor editor = detailOnly();
    // This region takes Sub01, which step 5 then tries to bind a second time.
    const ReportElementRef region = editor.addElement(kDetail, QStringLiteral("subreport"), 0, 0);
    const ReportElementRef image = editor.addElement(kDetail, QStringLiteral("image"), 0, 0);
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("logo.png"));
    {
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const ReportTemplate before = editor.layout();
    // Indexed by the row's step column, so the order here must match the rows in refusals_data.
    const std::function<void()> steps[] = {
        [&] { editor.addElement(kDetail, QStringLiteral("barcode"), 0, 0); },
        [&] { editor.addElement(kDetail, QStringLiteral("field"), 0, 0, QStringLiteral("  ")); },
        [&] { editor.addBand({}, ReportBandKind::GroupFooter); },
        [&] { editor.addBand({0, region.element}, ReportBandKind::PageHeader); },
        [&] { editor.setImageFile(image, text); },
        [&] { editor.addElement(kDetail, QStringLiteral("subreport"), 0, 0, QStringLiteral("Sub01")); },
        [&] {
            ReportPageSetup p = editor.layout().page;
            // 110 + 100 mm of margins uses the whole 210 mm A4 width and leaves no printable area.
            p.marginLeft = 110;
            p.marginRight = 100;
            editor.setPage(p);
        },
        [&] {
            ReportElement e = editor.element(image);
            e.kind = ReportElementKind::Label;
            editor.setElement(image, e);
        },
    };
    try {
        steps[step]();
        // Reached only if the step did not throw.
        QFAIL("accepted");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), message);
    }
    // A refused change must not touch the layout, even partly.
    QCOMPARE(editor.layout(), before);
}

QTEST_GUILESS_MAIN(TestReportLayoutEditor)
#include "tst_reportlayouteditor.moc"
