// The layout of a form window as a plan: generated names, containers, grid
// columns and record-view geometry, without widgets.

#include "engine/form/FormLayoutPlan.h"

#include <QTest>

// Qt Test fixture: QTest runs each private slot as one test, and a slot ending in _data fills the
// row table that the slot of the same name reads with QFETCH.
class TestFormLayoutPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void masterHeight_data();
    void masterHeight();
    void columnWidth_data();
    void columnWidth();
    void namesAndContainers();
    void oneViewHasNoPages();
    void fichasBeyondTwelveAndTwenty();
    void gridColumns();
    void linkModeHidesTheLinkColumns();
    void barcodeGridAndAutoFill();
    void recordViewGeometry();
    void recordViewOfADetailStartsLower();
    void helpLines();
};

namespace {

// Every character 7 pixels wide: a font the test controls.
FormLayoutInput input(bool linkMode = false)
{
    // A fresh input for each plan, so one test's changes to it (upperCaseInput, linkMode) never
    // reach another.
    FormLayoutInput in;
    // With 800, any stored splitter above 400 is cut to 400 in the masterHeight rows, and the
    // other tests build plans against this height.
    in.screenHeight = 800;
    in.linkMode = linkMode;
    // The measured width is linear in length, so every expected x and width below can be worked by
    // hand: "Cliente" measures 7 * 7 = 49, "Código" 6 * 7 = 42.
    in.textWidth = [](const QString &text) { return int(text.size()) * 7; };
    return in;
}

// Builds a field that is visible, editable, not required and one line high; tests change only the
// flags they mean to check.
ViewFieldDef field(int ordem, const QString &campo, const QString &tipo, int largura, const QString &titulo = {})
{
    ViewFieldDef vf;
    vf.ordemCampo = ordem;
    vf.visivel = QStringLiteral("S");
    vf.field.campo = campo;
    vf.field.tipo = tipo;
    vf.field.largura = largura;
    // With no title given the column name is the title, so label and column captions equal the
    // field name unless a test passes one.
    vf.field.titulo = titulo.isEmpty() ? campo : titulo;
    vf.field.editavel = QStringLiteral("S");
    vf.field.requerido = QStringLiteral("N");
    vf.field.linhas = 1;
    return vf;
}

// The default description "Itens" is what appears as the sheet caption "F1-Itens" and the first
// ficha menu entry in namesAndContainers.
ViewDef view(int ordem, int tipo, const QString &table, const QString &descricao = QStringLiteral("Itens"))
{
    ViewDef v;
    v.ordem = ordem;
    v.tipo = tipo;
    v.tabela = table;
    v.descricao = descricao;
    return v;
}

// Linear search by generated name; the pointer points into v.controls, so it lives only as long as
// the plan, and nullptr lets a test assert that a control was not planned.
const PlannedControl *control(const PlannedView &v, const QString &name)
{
    for (const PlannedControl &c : v.controls) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

} // namespace

// Rows expect a non-positive splitter to give 100, a stored value up to half the screen to pass
// through, and a larger value to be cut to half: 769 / 2 = 384.5 is expected as 385.
void TestFormLayoutPlan::masterHeight_data()
{
    QTest::addColumn<int>("formSplitter");
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<int>("height");
    QTest::newRow("zero gives 100") << 0 << 800 << 100;
    QTest::newRow("negative gives 100") << -20 << 800 << 100;
    QTest::newRow("stored value") << 180 << 800 << 180;
    QTest::newRow("cut to half the screen") << 700 << 800 << 400;
    QTest::newRow("half rounded") << 700 << 769 << 385;
}

void TestFormLayoutPlan::masterHeight()
{
    QFETCH(int, formSplitter);
    QFETCH(int, screenHeight);
    QFETCH(int, height);
    QCOMPARE(FormLayoutPlan::masterHeightFor(formSplitter, screenHeight), height);
}

// Every row fits the larger of LARGURA, title width + 5 and 20: (10, 40) -> max(10, 45, 20) = 45;
// (5, 10) -> max(5, 15, 20) = 20.
void TestFormLayoutPlan::columnWidth_data()
{
    QTest::addColumn<int>("largura");
    QTest::addColumn<int>("titleWidth");
    QTest::addColumn<int>("width");
    QTest::newRow("title wider than LARGURA") << 10 << 40 << 45;
    QTest::newRow("LARGURA wider than the title") << 100 << 40 << 100;
    QTest::newRow("LARGURA equal to title + 5") << 45 << 40 << 45;
    QTest::newRow("never below 20") << 0 << 0 << 20;
    QTest::newRow("title just under 20") << 5 << 10 << 20;
}

void TestFormLayoutPlan::columnWidth()
{
    QFETCH(int, largura);
    QFETCH(int, titleWidth);
    QFETCH(int, width);
    QCOMPARE(FormLayoutPlan::columnWidth(largura, titleWidth), width);
}

// A record master, a grid detail, a sub-detail and a second record detail; the expectations show
// which views get a sheet, their captions, containers and generated names.
void TestFormLayoutPlan::namesAndContainers()
{
    FormDef form;
    form.formSplitter = 0;
    ViewDef master = view(10, 2, QStringLiteral("PEDIDOS"), QStringLiteral("Pedido"));
    // The type letter picks the control prefix checked below: "+" gives EDT, "M" gives MEM, "L"
    // gives CHK, each followed by the view's ORDEM and the field name.
    master.fields << field(10, QStringLiteral("PEDIDO"), QStringLiteral("+"), 60)
                  << field(20, QStringLiteral("OBS"), QStringLiteral("M"), 200)
                  << field(30, QStringLiteral("ATIVO"), QStringLiteral("L"), 10);
    master.fields[2].field.help = QString();
    ViewDef items = view(20, 1, QStringLiteral("PEDIDOS_ITENS"));
    items.fields << field(10, QStringLiteral("ITEM"), QStringLiteral("N"), 40);
    ViewDef sub = view(30, 3, QStringLiteral("PEDIDOS_GRADE"), QStringLiteral("Grade"));
    sub.sqlEntrada = QStringLiteral("SELECT 1");
    ViewDef notes = view(40, 2, QStringLiteral("PEDIDOS_NOTAS"), QStringLiteral("Notas"));
    form.views << master << items << sub << notes;

    // formSplitter is 0, so masterHeight is expected to be 100, the floor from the masterHeight
    // rows.
    const FormLayoutPlan plan = FormLayoutPlan::build(form, input());
    QCOMPARE(plan.masterHeight, 100);
    // Only the views of ORDEM 20 and 40 get sheets; the sub-detail (type 3) gets none, and the
    // sheets are numbered F1 and F2 in view order.
    QCOMPARE(plan.sheets.size(), 2);
    QCOMPARE(plan.sheets[0].name, QStringLiteral("Sheet20"));
    QCOMPARE(plan.sheets[0].scrollName, QStringLiteral("Scroll20"));
    QCOMPARE(plan.sheets[0].caption, QStringLiteral("F1-Itens"));
    QCOMPARE(plan.sheets[1].caption, QStringLiteral("F2-Notas"));
    QCOMPARE(plan.fichaMenuCaptions, (QStringList{QStringLiteral("Itens"), QStringLiteral("Notas")}));

    // The master sits in its own container and has no navigator, while each detail gets one.
    QCOMPARE(plan.views[0].container, QStringLiteral("ScrollMaster"));
    QVERIFY(!plan.views[0].navigator);
    QVERIFY(control(plan.views[0], QStringLiteral("LBL10_PEDIDO")));
    QVERIFY(control(plan.views[0], QStringLiteral("EDT10_PEDIDO")));
    QVERIFY(control(plan.views[0], QStringLiteral("MEM10_OBS")));
    QVERIFY(control(plan.views[0], QStringLiteral("CHK10_ATIVO")));

    QCOMPARE(plan.views[1].container, QStringLiteral("Scroll20"));
    QCOMPARE(plan.views[1].gridName, QStringLiteral("DBGrid20"));
    QVERIFY(plan.views[1].navigator);

    // The sub-detail has tab -1, its grid is named DBGrid1 rather than after its ORDEM, and it
    // points back to the grid of the view before it (DBGrid20).
    QCOMPARE(plan.views[2].tab, -1);
    QCOMPARE(plan.views[2].gridName, QStringLiteral("DBGrid1"));
    QCOMPARE(plan.views[2].subDetailCaption, QStringLiteral("Grade"));
    QCOMPARE(plan.views[2].parentGridName, QStringLiteral("DBGrid20"));
    QCOMPARE(plan.views[2].entrySql, QStringLiteral("SELECT 1"));

    // The notes view is the second sheet, so its tab is 2, matching the caption "F2-Notas".
    QCOMPARE(plan.views[3].tab, 2);
    QVERIFY(plan.views[3].navigator);
}

// With only one view besides a sub-detail there are no pages, and masterHeight is 0 even though
// formSplitter is 250.
void TestFormLayoutPlan::oneViewHasNoPages()
{
    FormDef form;
    form.formSplitter = 250;
    form.views << view(10, 1, QStringLiteral("CORES")) << view(20, 3, QStringLiteral("CORES_SUB"));
    const FormLayoutPlan plan = FormLayoutPlan::build(form, input());
    QVERIFY(!plan.hasPages());
    QCOMPARE(plan.masterHeight, 0);
    // The sub-detail window is opened from the master's grid.
    QCOMPARE(plan.views[1].parentGridName, QStringLiteral("DBGrid10"));
}

// Twenty-one detail views: every one gets a sheet and an Fn caption, but the ficha menu holds only
// the first 12 descriptions.
void TestFormLayoutPlan::fichasBeyondTwelveAndTwenty()
{
    FormDef form;
    form.views << view(10, 1, QStringLiteral("M"));
    // ORDEM runs 20, 30, ..., 220, and the descriptions run "Aba 1" to "Aba 21".
    for (int i = 1; i <= 21; ++i)
        form.views << view(10 + 10 * i, 1, QStringLiteral("D%1").arg(i), QStringLiteral("Aba %1").arg(i));
    const FormLayoutPlan plan = FormLayoutPlan::build(form, input());
    QCOMPARE(plan.sheets.size(), 21);
    QCOMPARE(plan.fichaMenuCaptions.size(), 12);
    QCOMPARE(plan.fichaMenuCaptions.last(), QStringLiteral("Aba 12"));
    QCOMPARE(plan.sheets[12].caption, QStringLiteral("F13-Aba 13"));
    // fichaTab returns the key number for 12, 13 and 20, and 0 for 21 and for 0.
    QCOMPARE(plan.fichaTab(12), 12);
    QCOMPARE(plan.fichaTab(13), 13);
    QCOMPARE(plan.fichaTab(20), 20);
    QCOMPARE(plan.fichaTab(21), 0);
    QCOMPARE(plan.fichaTab(0), 0);

    FormDef small;
    small.views << view(10, 1, QStringLiteral("M")) << view(20, 1, QStringLiteral("D"));
    // A form with a single sheet gives 0 for key 2, which is past its sheet count.
    QCOMPARE(FormLayoutPlan::build(small, input()).fichaTab(2), 0);
}

// Checks column order, the extra description column for lookups, widths, ellipsis and read-only
// flags in a grid view.
void TestFormLayoutPlan::gridColumns()
{
    FormDef form;
    ViewDef v = view(10, 1, QStringLiteral("PRODUTOS"));
    ViewFieldDef code = field(10, QStringLiteral("PRODUTO"), QStringLiteral("+"), 10, QStringLiteral("Código"));
    ViewFieldDef color = field(20, QStringLiteral("COR"), QStringLiteral("N"), 60, QStringLiteral("Cor"));
    color.field.lookup = QStringLiteral("CORES");
    color.field.tipoLookup = 1; // shown as 2
    color.larguraLookup = 500;
    ViewFieldDef size = field(30, QStringLiteral("TAMANHO"), QStringLiteral("N"), 30, QStringLiteral("Tam"));
    size.field.lookup = QStringLiteral("TAMANHOS");
    size.field.tipoLookup = 0;
    size.larguraLookup = 100;
    ViewFieldDef unit = field(40, QStringLiteral("UNIDADE"), QStringLiteral("A"), 30, QStringLiteral("Un"));
    unit.field.lookup = QStringLiteral("UNIDADES");
    unit.field.tipoLookup = 3;
    // ORDEM 5 would put this field first, but VISIVEL N keeps it out of the columns entirely.
    ViewFieldDef hidden = field(5, QStringLiteral("OCULTO"), QStringLiteral("A"), 30);
    hidden.visivel = QStringLiteral("N");
    ViewFieldDef locked = field(50, QStringLiteral("CUSTO"), QStringLiteral("N"), 80, QStringLiteral("Custo"));
    locked.field.editavel = QStringLiteral("N");
    // Out of ORDEM_CAMPO order in the list: the plan orders them.
    v.fields << locked << color << code << hidden << size << unit;
    form.views << v;

    const FormLayoutPlan plan = FormLayoutPlan::build(form, input());
    const QList<GridColumn> &cols = plan.views[0].columns;
    QStringList fields;
    for (const GridColumn &c : cols)
        fields << c.field;
    // Sorted by ORDEM_CAMPO; COR and TAMANHO are each followed by an LK<table>_<field> description
    // column, while UNIDADE (lookup type 3) gets none.
    QCOMPARE(fields, (QStringList{QStringLiteral("PRODUTO"), QStringLiteral("COR"), QStringLiteral("LKPRODUTOS_COR"),
                                  QStringLiteral("TAMANHO"), QStringLiteral("LKPRODUTOS_TAMANHO"),
                                  QStringLiteral("UNIDADE"), QStringLiteral("CUSTO")}));
    QCOMPARE(cols[0].width, 6 * 7 + 5); // "Código" wider than LARGURA 10
    QVERIFY(cols[0].readOnly);          // "+"
    QVERIFY(!cols[1].readOnly);
    QCOMPARE(cols[2].width, 500);
    QVERIFY(cols[2].ellipsis);
    QCOMPARE(cols[2].title, QStringLiteral("Cor"));
    // Lookup type 0 with larguraLookup 100 still gives a 420-wide column, while COR's 500 is kept.
    QCOMPARE(cols[4].width, 420); // lookup columns are at least 420 wide
    QVERIFY(!cols[4].ellipsis);   // type 0: a description without a finder
    QVERIFY(cols[6].readOnly);    // EDITAVEL N
    // The default hint of a grid view lists the INSERT and CTRL-DELETE keys.
    QCOMPARE(plan.views[0].gridHint,
             QStringLiteral("Pressione INSERT para inserir um novo item\r\nCTRL-DELETE para excluir o item selecionado"));
}

// With three columns, link mode hides the first two and moves the selected column to the first
// visible one, index 2; without it column 0 is visible and selected.
void TestFormLayoutPlan::linkModeHidesTheLinkColumns()
{
    FormDef form;
    ViewDef v = view(10, 1, QStringLiteral("ITENS"));
    v.fields << field(10, QStringLiteral("A"), QStringLiteral("N"), 30) << field(20, QStringLiteral("B"), QStringLiteral("N"), 30)
             << field(30, QStringLiteral("C"), QStringLiteral("N"), 30);
    form.views << v;
    const FormLayoutPlan normal = FormLayoutPlan::build(form, input(false));
    QVERIFY(normal.views[0].columns[0].visible);
    QCOMPARE(normal.views[0].selectedColumn, 0);
    const FormLayoutPlan linked = FormLayoutPlan::build(form, input(true));
    QVERIFY(!linked.views[0].columns[0].visible);
    QVERIFY(!linked.views[0].columns[1].visible);
    QVERIFY(linked.views[0].columns[2].visible);
    QCOMPARE(linked.views[0].selectedColumn, 2);
}

// The view on COLETAS is planned as a barcode grid: its column is read-only and its hint names the
// scanner keys instead of INSERT and CTRL-DELETE.
void TestFormLayoutPlan::barcodeGridAndAutoFill()
{
    FormDef form;
    ViewDef master = view(10, 1, QStringLiteral("M"));
    ViewDef coleta = view(20, 1, QStringLiteral("COLETAS"), QStringLiteral("Coleta"));
    coleta.fields << field(10, QStringLiteral("CODIGO"), QStringLiteral("A"), 80);
    ViewDef items = view(30, 1, QStringLiteral("ITENS"));
    items.autoPreenchimento = QStringLiteral("CONSULTA_PRECOS");
    form.views << master << coleta << items;
    const FormLayoutPlan plan = FormLayoutPlan::build(form, input());
    QVERIFY(plan.views[1].barcodeGrid);
    QVERIFY(plan.views[1].columns[0].readOnly);
    QCOMPARE(plan.views[1].gridHint,
             QStringLiteral("Faça a Leitura do Código de Barras ou Pressione\r\n<ESC> para Limpar Buffer ou "
                            "<Control-Enter> para Editar a Contagem"));
    QVERIFY(!plan.views[2].barcodeGrid);
    // An autoPreenchimento value becomes the grid's help keyword and adds a CTRL-X line at the end
    // of the hint.
    QCOMPARE(plan.views[2].gridHelpKeyword, QStringLiteral("CONSULTA_PRECOS"));
    QVERIFY(plan.views[2].gridHint.endsWith(QStringLiteral("\r\nCTRL-X para acionar consulta de auto-preenchimento")));
}

// Worked geometry of a record view: labels at x 10, edits at x0, rows 23 apart from y 10, edits 19
// high, with memo, lookup, file and check box controls.
void TestFormLayoutPlan::recordViewGeometry()
{
    FormDef form;
    ViewDef v = view(10, 2, QStringLiteral("CLIENTES"));
    ViewFieldDef key = field(10, QStringLiteral("CLIENTE"), QStringLiteral("+"), 60, QStringLiteral("Cliente"));
    ViewFieldDef name = field(20, QStringLiteral("NOME"), QStringLiteral("A"), 200, QStringLiteral("Nome"));
    name.field.requerido = QStringLiteral("S");
    ViewFieldDef notes = field(30, QStringLiteral("OBS"), QStringLiteral("M"), 300, QStringLiteral("Obs"));
    notes.field.linhas = 3;
    ViewFieldDef city = field(40, QStringLiteral("CIDADE"), QStringLiteral("N"), 50, QStringLiteral("Cidade"));
    city.field.lookup = QStringLiteral("CIDADES");
    city.field.tipoLookup = 2;
    ViewFieldDef seller = field(50, QStringLiteral("VENDEDOR"), QStringLiteral("N"), 40, QStringLiteral("Vend"));
    seller.field.lookup = QStringLiteral("VENDEDORES");
    seller.field.tipoLookup = 4;
    seller.field.editavel = QStringLiteral("N");
    ViewFieldDef photo = field(60, QStringLiteral("FOTO"), QStringLiteral("A"), 100, QStringLiteral("Foto"));
    photo.field.tipoLookup = 5;
    ViewFieldDef password = field(70, QStringLiteral("SENHA"), QStringLiteral("A"), 80, QStringLiteral("Senha"));
    password.field.formatacao = QStringLiteral("SENHA");
    ViewFieldDef active = field(80, QStringLiteral("ATIVO"), QStringLiteral("L"), 10, QStringLiteral("Ativo"));
    v.fields << key << name << notes << city << seller << photo << password << active;
    form.views << v;

    FormLayoutInput in = input();
    // upperCaseInput is expected to reach the edits as their upperCase flag.
    in.upperCaseInput = true;
    const FormLayoutPlan plan = FormLayoutPlan::build(form, in);
    const PlannedView &pv = plan.views[0];

    // Widest label: "Cliente" (7 characters) -> x0 = 49 + 20.
    const int x0 = 69;
    // A required field's label gets " *"; at 6 characters it is still narrower than "Cliente".
    QCOMPARE(control(pv, QStringLiteral("LBL10_NOME"))->caption, QStringLiteral("Nome *"));
    // The label sits 7 below its edit's top of 10.
    QCOMPARE(control(pv, QStringLiteral("LBL10_CLIENTE"))->rect.topLeft(), QPoint(10, 17));

    const PlannedControl *keyEdit = control(pv, QStringLiteral("EDT10_CLIENTE"));
    QCOMPARE(keyEdit->rect, QRect(x0, 10, 60, 19));
    // The "+" key edit is read-only and skipped by tab, so the first editable edit is NOME's.
    QVERIFY(keyEdit->readOnly);
    QVERIFY(!keyEdit->tabStop);
    QVERIFY(keyEdit->upperCase);
    QCOMPARE(plan.firstEditableEdit, QStringLiteral("EDT10_NOME"));

    const PlannedControl *memo = control(pv, QStringLiteral("MEM10_OBS"));
    // NOME is at 33, so the memo row is 56; its height 63 is 19 + 2 * 22 for the two extra lines.
    QCOMPARE(memo->rect, QRect(x0, 56, 300, 63));
    // The memo's two extra lines push the next row: 56 + 23 + 44.
    QCOMPARE(control(pv, QStringLiteral("LBL10_CIDADE"))->rect.top(), 123 + 7);
    const PlannedControl *cityEdit = control(pv, QStringLiteral("EDT10_CIDADE"));
    QCOMPARE(cityEdit->rect.top(), 123);
    const PlannedControl *description = control(pv, QStringLiteral("LKP10_CIDADE"));
    // The description follows the 50-wide edit and is 350 wide; its field is named LK<view
    // table>_<field>, not after the lookup table.
    QCOMPARE(description->rect, QRect(x0 + 50, 123, 350, 19));
    QCOMPARE(description->field, QStringLiteral("LKCLIENTES_CIDADE"));
    QVERIFY(description->readOnly && !description->tabStop);
    const PlannedControl *cityButton = control(pv, QStringLiteral("BTN10_CIDADE"));
    // The button starts 1 past the description, at x0 + 401, and one pixel below the row top: 18 x
    // 20.
    QCOMPARE(cityButton->rect, QRect(x0 + 50 + 350 + 1, 124, 18, 20));
    QVERIFY(!cityButton->rect.intersects(description->rect));
    QCOMPARE(cityButton->hint, QStringLiteral("CIDADES"));
    // The hint carries the lookup table, and the help keyword is <view table>.<field>.
    QCOMPARE(cityButton->helpKeyword, QStringLiteral("CLIENTES.CIDADE"));
    QVERIFY(cityButton->clickable);

    const PlannedControl *sellerButton = control(pv, QStringLiteral("BTN10_VENDEDOR"));
    // Row 123 + 23 = 146; lookup type 4 on a field with EDITAVEL N puts an inert button right
    // after the 40-wide edit and plans no description control.
    QCOMPARE(sellerButton->rect, QRect(x0 + 40, 146, 18, 20));
    QVERIFY(!sellerButton->clickable);
    QVERIFY(!sellerButton->tabStop);
    QVERIFY(!control(pv, QStringLiteral("LKP10_VENDEDOR")));

    const PlannedControl *fileButton = control(pv, QStringLiteral("BTN10_FOTO"));
    QCOMPARE(fileButton->hint, QStringLiteral("SYSTEM-FILE"));
    // Lookup type 5 gives a file button with hint SYSTEM-FILE after the 100-wide edit, on row 146
    // + 23 = 169.
    QCOMPARE(fileButton->rect.topLeft(), QPoint(x0 + 100, 169));

    QVERIFY(control(pv, QStringLiteral("EDT10_SENHA"))->password);
    // SENHA takes row 192, so ATIVO's row is 215, and its 18 x 17 check box sits 3 lower.
    QCOMPARE(control(pv, QStringLiteral("CHK10_ATIVO"))->rect, QRect(x0, 215 + 3, 18, 17));
}

// A record master of ORDEM 5 and a record detail of ORDEM 20 both put their first edit at y 30,
// not the 10 of the ORDEM 10 view above.
void TestFormLayoutPlan::recordViewOfADetailStartsLower()
{
    FormDef form;
    ViewDef master = view(5, 2, QStringLiteral("M"));
    master.fields << field(10, QStringLiteral("A"), QStringLiteral("A"), 30);
    ViewDef detail = view(20, 2, QStringLiteral("D"));
    detail.fields << field(10, QStringLiteral("B"), QStringLiteral("A"), 30);
    form.views << master << detail;
    const FormLayoutPlan plan = FormLayoutPlan::build(form, input());
    // Only the view of ORDEM 10 starts at row 10.
    QCOMPARE(control(plan.views[0], QStringLiteral("EDT5_A"))->rect.top(), 30);
    QCOMPARE(control(plan.views[1], QStringLiteral("EDT20_B"))->rect.top(), 30);
    // A record view on a detail sheet still gets a navigator.
    QVERIFY(plan.views[1].navigator);
}

// Each field with help text adds a bold title line and a help line, the first title starting with
// an extra <BR>; field C has no help and adds nothing, and a check box field is included like any
// other.
void TestFormLayoutPlan::helpLines()
{
    FormDef form;
    ViewDef v = view(10, 2, QStringLiteral("T"));
    ViewFieldDef a = field(10, QStringLiteral("A"), QStringLiteral("A"), 30, QStringLiteral("Alfa"));
    a.field.help = QStringLiteral("Ajuda A");
    ViewFieldDef b = field(20, QStringLiteral("B"), QStringLiteral("L"), 10, QStringLiteral("Beta"));
    b.field.help = QStringLiteral("Ajuda B");
    ViewFieldDef c = field(30, QStringLiteral("C"), QStringLiteral("A"), 30, QStringLiteral("Gama"));
    v.fields << a << b << c;
    form.views << v;
    QCOMPARE(FormLayoutPlan::build(form, input()).helpLines,
             (QStringList{QStringLiteral("<BR><B>Alfa</B><BR>"), QStringLiteral("Ajuda A<BR>"),
                          QStringLiteral("<B>Beta</B><BR>"), QStringLiteral("Ajuda B<BR>")}));
}

// A plan needs no widgets, so the tests run under a core application only; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestFormLayoutPlan)
#include "tst_formlayoutplan.moc"
