// The order grid read from a model's business tables and confirmed into a
// document's lines, on both backends: sizes and colours in their order with
// the first product of a cell, a model without active rows, "Mult" in mode
// 1, mode 2 showing and updating the lines with the family equal to their
// sum (an emptied cell keeps its line), mode 3 copying the family's plain
// fields and no key, a refused cell writing nothing, a line the table
// refuses, the composition rows, and the advanced grid's column update on
// the rows a filter shows.
#include "engine/grids/ColumnUpdate.h"
#include "engine/grids/PurchaseGridWriter.h"
#include "engine/grids/SizeColorGridQuery.h"
#include "engine/grids/SizeColorGridWriter.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/dictionary/DictionaryRows.h"

#include "SampleBusinessTables.h"
#include "TestInstallation.h"

#include <QtTest>

using DictionaryRows::field;

namespace {

// Field type codes passed to DictionaryRows::field, used as they stand.
const QString N = QStringLiteral("N");
const QString A = QStringLiteral("A");

// Fixture registers nine business tables in the dictionary and creates them on the data
// connection, seeds colours, a size numbering, pre-products with their colour and size rows,
// products and one family, and opens the LINHAS and FAMILIAS datasets that the writers fill.
struct Fixture
{
    explicit Fixture(TestInstallation &inst) : dictionary(inst.openDictionary()), data(inst.openData())
    {
        // LINHAS.QUANTIDADE is 15 digits with 3 decimals, which leaves 12 integer digits;
        // refusals() relies on that limit.
        const QList<TableDef> tables{
            DictionaryRows::table("CORES_PRODUTOS", "Cores", 430001,
                                  {field("COR", "Cor", A, 10), field("DESCRICAO", "Descrição", A, 40)}),
            DictionaryRows::table("GRADES_TAMANHOS_NUMERACOES", "Numerações", 430002,
                                  {field("GRADE_TAMANHO_NUMERACAO", "Numeração", N, 10, 0),
                                   field("GRADE_TAMANHO", "Grade", N, 10, 0), field("TAMANHO", "Tamanho", A, 5)}),
            DictionaryRows::table("PRE_PRODUTOS", "Pré-Produtos", 430003,
                                  {field("PRE_PRODUTO", "Pré-Produto", N, 10, 0),
                                   field("DESCRICAO", "Descrição", A, 60), field("GRADE_TAMANHO", "Grade", N, 10, 0)}),
            DictionaryRows::table("PRE_PRODUTOS_EAN", "Cores e Tamanhos", 430004,
                                  {field("PRE_PRODUTO_EAN", "Código", N, 10, 0),
                                   field("PRE_PRODUTO", "Pré-Produto", N, 10, 0), field("COR", "Cor", A, 10),
                                   field("TAMANHO", "Tamanho", A, 5), field("SITUACAO_PRODUTO", "Situação", N, 1, 0)}),
            DictionaryRows::table("PRODUTOS", "Produtos", 430005,
                                  {field("PRODUTO", "Produto", A, 20), field("DESCRICAO", "Descrição", A, 60),
                                   field("PRE_PRODUTO_EAN", "Cor e Tamanho", N, 10, 0)}),
            DictionaryRows::table("FAMILIAS", "Famílias", 430006,
                                  {field("FAMILIA", "Família", N, 10, 0), field("QUANTIDADE", "Quantidade", N, 15, 3),
                                   field("TABELA", "Tabela", A, 10), field("PRECO", "Preço", N, 15, 2)}),
            DictionaryRows::table("LINHAS", "Linhas", 430007,
                                  {field("ITEM", "Item", QStringLiteral("+"), 10), field("PRODUTO", "Produto", A, 20),
                                   field("QUANTIDADE", "Quantidade", N, 15, 3), field("TABELA", "Tabela", A, 10),
                                   field("PRECO", "Preço", N, 4, 2), field("FAMILIA", "Família", N, 10, 0),
                                   field("COMPONENTE", "Componente", A, 20),
                                   field("ETAPA_PRODUCAO", "Etapa", N, 10, 0), field("REFERENCIA", "Referência", A, 20),
                                   field("OBJETO_CONTROLE", "Loja", N, 10, 0),
                                   field("VALOR_UNITARIO", "Valor", N, 15, 2), field("DESCONTO", "Desconto", N, 15, 4),
                                   field("IPI_ALIQUOTA", "IPI", N, 15, 2)}),
            DictionaryRows::table("PRE_PRODUTOS_VENDA", "Preços de Compra", 430008,
                                  {field("PRE_PRODUTO", "Pré-Produto", N, 10, 0),
                                   field("PRECO_FABRICA", "Preço", N, 15, 2), field("DESCONTO_COMPRA", "Desconto", N, 15, 4),
                                   field("DESCONTOS_COMPRA", "Descontos", A, 200), field("IPI_COMPRA", "IPI", N, 15, 2),
                                   field("ICMS_COMPRA", "ICMS", N, 15, 2)}),
            DictionaryRows::table("CENTROS_ESTOQUE", "Lojas", 430009,
                                  {field("OBJETO_CONTROLE", "Loja", N, 10, 0), field("ATIVO", "Ativo", A, 1)}),
        };
        SampleBusinessTables::add(*dictionary, *data, tables);
        // Colour codes order them as Verde, Azul, Rosa, but the loaded grid lists Azul before
        // Verde.
        run("INSERT INTO CORES_PRODUTOS (COR, DESCRICAO) VALUES ('01', 'Verde'), ('02', 'Azul'), ('03', 'Rosa')");
        // Size grid 5 lists G before P in its numbering: the order is the grid's.
        run("INSERT INTO GRADES_TAMANHOS_NUMERACOES (GRADE_TAMANHO_NUMERACAO, GRADE_TAMANHO, TAMANHO) VALUES "
            "(1, 5, 'P'), (2, 5, 'M'), (3, 5, 'G'), (4, 5, 'GG'), (5, 6, 'P')");
        // Pre-product 8 has only an inactive colour and size row, so its grid comes back empty.
        run("INSERT INTO PRE_PRODUTOS (PRE_PRODUTO, DESCRICAO, GRADE_TAMANHO) VALUES (7, 'Camisa', 5), "
            "(8, 'Sem cores', 5)");
        // Rosa is inactive; GG has no active colour.
        run("INSERT INTO PRE_PRODUTOS_EAN (PRE_PRODUTO_EAN, PRE_PRODUTO, COR, TAMANHO, SITUACAO_PRODUTO) VALUES "
            "(71, 7, '01', 'P', 1), (72, 7, '01', 'M', 1), (73, 7, '01', 'G', 1), (74, 7, '02', 'P', 1), "
            "(75, 7, '02', 'G', 1), (76, 7, '03', 'P', 0), (77, 7, '02', 'GG', 0), (81, 8, '01', 'P', 0)");
        // VG2 and VG1 share row 73 (Verde G); the grid keeps VG1, the one that sorts first.
        run("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRE_PRODUTO_EAN) VALUES ('VP', 'Verde P', 71), "
            "('VM', 'Verde M', 72), ('VG2', 'Verde G', 73), ('VG1', 'Verde G antigo', 73), ('AP', 'Azul P', 74), "
            "('AG', 'Azul G', 75)");
        // The family starts at quantity 0, so after a confirm its quantity is exactly what the
        // writer set.
        run("INSERT INTO FAMILIAS (FAMILIA, QUANTIDADE, TABELA, PRECO) VALUES (1, 0, 'VAREJO', 19.90)");

        // The lines dataset mirrors LINHAS column by column, with the identity ITEM as its key, so
        // the writers append rows through it.
        lines = std::make_unique<Dataset>(*data, QStringLiteral("LINHAS"));
        lines->addField({QStringLiteral("ITEM"), FieldKind::Identity});
        lines->addField({QStringLiteral("PRODUTO"), FieldKind::String, 20});
        lines->addField(number(QStringLiteral("QUANTIDADE"), 15, 3));
        lines->addField({QStringLiteral("TABELA"), FieldKind::String, 10});
        lines->addField(number(QStringLiteral("PRECO"), 4, 2));
        lines->addField({QStringLiteral("FAMILIA"), FieldKind::Number});
        lines->addField({QStringLiteral("COMPONENTE"), FieldKind::String, 20});
        lines->addField({QStringLiteral("ETAPA_PRODUCAO"), FieldKind::Number});
        lines->addField({QStringLiteral("REFERENCIA"), FieldKind::String, 20});
        lines->addField({QStringLiteral("OBJETO_CONTROLE"), FieldKind::Number});
        lines->addField(number(QStringLiteral("VALOR_UNITARIO"), 15, 2));
        lines->addField(number(QStringLiteral("DESCONTO"), 15, 4));
        lines->addField(number(QStringLiteral("IPI_ALIQUOTA"), 15, 2));
        lines->setKeyField(QStringLiteral("ITEM"));
        lines->open();

        family = std::make_unique<Dataset>(*data, QStringLiteral("FAMILIAS"));
        family->addField({QStringLiteral("FAMILIA"), FieldKind::Number});
        family->addField({QStringLiteral("QUANTIDADE"), FieldKind::Number});
        family->addField({QStringLiteral("TABELA"), FieldKind::String, 10});
        family->addField({QStringLiteral("PRECO"), FieldKind::Number});
        family->setKeyField(QStringLiteral("FAMILIA"));
        family->open();
        // QUANTIDADE is made read-only, yet mode 2 and mode 3 still update it, and mode 2 checks
        // that the flag is still set afterwards.
        family->fieldByName(QStringLiteral("QUANTIDADE")).setReadOnly(true);
    }

    static FieldDefinition number(const QString &name, int precision, int scale)
    {
        FieldDefinition def{name, FieldKind::Number};
        def.precision = precision;
        def.scale = scale;
        return def;
    }

    void run(const char *sql) { data->execute(QString::fromUtf8(sql)); }

    // Loads the grid of pre-product 7 with whole-number cells unless a test asks for decimal ones.
    SizeColorGrid grid(SizeColorGrid::Cells cells = SizeColorGrid::Cells::Whole)
    {
        return SizeColorGridQuery::load(*data, 7, cells);
    }

    // "PRODUTO=QUANTIDADE" of the stored lines, by product.
    QString stored(const QString &column = QStringLiteral("QUANTIDADE"))
    {
        QStringList out;
        const RowSet rows = data->select(
            QStringLiteral("SELECT PRODUTO, %1 FROM LINHAS ORDER BY PRODUTO").arg(column));
        for (const QVariantList &r : rows.rows())
        {
            // Written without trailing zeros: the backends keep different scales.
            QString value = Decimal::fromVariant(r.at(1)).value_or(Decimal()).toBrazilian(-1, false);
            // Trailing zeros and then the comma are stripped only when there is a comma, so
            // "19,90" becomes "19,9" and "5,000" becomes "5" while "10" keeps its zero.
            if (value.contains(QLatin1Char(',')))
                while (value.endsWith(QLatin1Char('0')) || value.endsWith(QLatin1Char(',')))
                    value.chop(1);
            out << r.at(0).toString() + QLatin1Char('=') + value;
        }
        return out.join(QLatin1Char(' '));
    }

    Decimal familyQuantity()
    {
        // Reads the single family row and dereferences it unchecked.
        return *Decimal::fromVariant(data->selectValue(QStringLiteral("SELECT QUANTIDADE FROM FAMILIAS")));
    }

    std::unique_ptr<Connection> dictionary;
    std::unique_ptr<Connection> data;
    std::unique_ptr<Dataset> lines;
    std::unique_ptr<Dataset> family;
};

}  // namespace

class TestGridConfirm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void loadsTheModel();
    void modeOneMultiplies();
    void modeTwoShowsAndUpdates();
    void modeThreeCopiesPlainFields();
    void refusals();
    void composition();
    void columnUpdate();
    void purchaseItemsAndDiscounts();
};

void TestGridConfirm::loadsTheModel()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    const SizeColorGrid grid = f.grid();
    // Size grid 5 also lists GG, but GG is left out because it has no active colour.
    QCOMPARE(grid.sizes(), QStringList({"P", "M", "G"}));
    QCOMPARE(grid.rowCount(), 2);
    // Row 0 is Azul and row 1 is Verde, the reverse of their codes; Rosa's only row is inactive,
    // so two rows remain.
    QCOMPARE(grid.colours().at(0).description, QStringLiteral("Azul"));
    QCOMPARE(grid.colours().at(1).code, QStringLiteral("01"));
    QCOMPARE(grid.product(0, 0).toString(), QStringLiteral("AP"));
    // Azul has no M row, so that cell has no product.
    QVERIFY(grid.product(0, 1).isNull());
    // Two products on one colour and size: the first in key order.
    QCOMPARE(grid.product(1, 2).toString(), QStringLiteral("VG1"));

    // An empty grid comes back both for a pre-product without active rows and for a key with no
    // pre-product at all.
    QVERIFY(SizeColorGridQuery::load(*f.data, 8, SizeColorGrid::Cells::Whole).isEmpty());
    QVERIFY(SizeColorGridQuery::load(*f.data, 99, SizeColorGrid::Cells::Whole).isEmpty());
}

void TestGridConfirm::modeOneMultiplies()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    SizeColorGrid grid = f.grid();
    // The row's text multiplies every cell in that row: Verde P's 2 becomes 6, while Azul G keeps
    // 5 because its row has no text.
    grid.setRowText(1, "3");
    grid.setText(1, 0, "2");
    grid.setText(0, 2, "5");
    QCOMPARE(SizeColorGridWriter::confirm(grid, SizeColorGridWriter::Mode::Lines, *f.lines, f.family.get()), 2);
    // Two lines are written, AG=5 and VP=6.
    QCOMPARE(f.stored(), QStringLiteral("AG=5 VP=6"));
    // Mode 1 leaves the family alone.
    QCOMPARE(f.familyQuantity(), Decimal(0));
}

void TestGridConfirm::modeTwoShowsAndUpdates()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    f.run("INSERT INTO LINHAS (PRODUTO, QUANTIDADE) VALUES ('VP', 4), ('AG', 2)");
    f.lines->refresh();
    SizeColorGrid grid = f.grid();
    // Existing lines are matched to cells by product: VP's 4 shows under Verde P and AG's 2 under
    // Azul G, and Azul P stays empty.
    SizeColorGridWriter::showTargetQuantities(grid, *f.lines);
    QCOMPARE(grid.text(1, 0), QStringLiteral("4"));
    QCOMPARE(grid.text(0, 2), QStringLiteral("2"));
    QCOMPARE(grid.text(0, 0), QString());

    grid.setText(1, 0, "7");  // updated
    grid.setText(0, 2, "");   // emptied: its line stays
    grid.setText(0, 0, "1");  // new
    // Two lines are written, the update and the new one; the emptied AG line is left as it was.
    // The family becomes the sum of all three lines, 7 + 2 + 1 = 10.
    QCOMPARE(SizeColorGridWriter::confirm(grid, SizeColorGridWriter::Mode::Family, *f.lines, f.family.get()), 2);
    QCOMPARE(f.stored(), QStringLiteral("AG=2 AP=1 VP=7"));
    QCOMPARE(f.familyQuantity(), Decimal(10));
    QVERIFY(f.family->fieldByName(QStringLiteral("QUANTIDADE")).isReadOnly());
    QCOMPARE(f.data->selectValue(QStringLiteral("SELECT COUNT(*) FROM LINHAS")).toInt(), 3);
}

void TestGridConfirm::modeThreeCopiesPlainFields()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    SizeColorGrid grid = f.grid();
    grid.setText(0, 0, "2");
    grid.setText(1, 1, "3");
    // Mode 3 copies TABELA and PRECO from the family into each line, leaves its FAMILIA key out,
    // and sets the family to the sum 2 + 3 = 5.
    QCOMPARE(SizeColorGridWriter::confirm(grid, SizeColorGridWriter::Mode::FamilyCopy, *f.lines, f.family.get()), 2);
    QCOMPARE(f.stored(), QStringLiteral("AP=2 VM=3"));
    QCOMPARE(f.stored(QStringLiteral("PRECO")), QStringLiteral("AP=19,9 VM=19,9"));
    const RowSet rows = f.data->select(QStringLiteral("SELECT TABELA, FAMILIA FROM LINHAS"));
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("VAREJO"));
    // The family's key is not copied into the line.
    QVERIFY(rows.value(0, 1).isNull());
    QCOMPARE(f.familyQuantity(), Decimal(5));
}

void TestGridConfirm::refusals()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    SizeColorGrid grid = f.grid();
    grid.setText(0, 0, "2");
    // Verde G ("dois") is not a number, so the whole confirm is refused, and even the valid Azul P
    // cell before it is not written.
    grid.setText(1, 2, "dois");
    try {
        SizeColorGridWriter::confirm(grid, SizeColorGridWriter::Mode::Lines, *f.lines, nullptr);
        QFAIL("a cell that is not a number was accepted");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), QStringLiteral("Valor Inválido na Grade: Verde / G"));
    }
    QCOMPARE(f.stored(), QString());

    // A quantity the line's column cannot hold: that line is refused and
    // cancelled, the one before it stays in the dataset's writes.
    grid.setText(1, 2, "");
    // With Brazilian thousand separators this reads as 10^12, thirteen integer digits against the
    // column's twelve; Azul P comes first in row order and is already written when Verde P fails.
    grid.setText(1, 0, "1.000.000.000.000");
    try {
        SizeColorGridWriter::confirm(grid, SizeColorGridWriter::Mode::Lines, *f.lines, nullptr);
        QFAIL("a value the field cannot take was accepted");
    } catch (const UserError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("Valor Acima do Tamanho do Campo")),
                 qPrintable(error.message()));
    }
    // The refused line is cancelled, so the dataset is not left in insert or edit.
    QVERIFY(!f.lines->isEditing());
    QCOMPARE(f.stored(), QStringLiteral("AP=2"));
}

void TestGridConfirm::composition()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    // Decimal cells accept comma fractions such as "0,5".
    SizeColorGrid grid = f.grid(SizeColorGrid::Cells::Decimal);
    grid.setRowText(1, "0,5");
    // Column -1 spreads the row's own text across its cells, so Verde P, M and G (VP, VM, VG1)
    // each get 0,5.
    grid.replicateRight(1, -1);
    grid.setText(0, 2, "1,25");
    // Four composition lines are written, each stamped with component LINHA and production stage
    // 3.
    QCOMPARE(SizeColorGridWriter::writeComposition(grid, QStringLiteral("LINHA"), 3, *f.lines), 4);
    QCOMPARE(f.stored(), QStringLiteral("AG=1,25 VG1=0,5 VM=0,5 VP=0,5"));
    QCOMPARE(f.data->selectValue(QStringLiteral("SELECT COUNT(*) FROM LINHAS WHERE COMPONENTE = 'LINHA' AND "
                                                "ETAPA_PRODUCAO = 3"))
                 .toInt(),
             4);
}

void TestGridConfirm::columnUpdate()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    f.run("INSERT INTO LINHAS (PRODUTO, QUANTIDADE, TABELA) VALUES ('A', 1, 'X'), ('B', 2, 'X'), ('C', 3, 'X'), "
          "('D', 4, 'X')");
    const auto tables = [&f] {
        QString out;
        const RowSet rows = f.data->select(QStringLiteral("SELECT PRODUTO, TABELA FROM LINHAS ORDER BY PRODUTO"));
        for (const QVariantList &r : rows.rows())
            out += r.at(0).toString() + r.at(1).toString() + QLatin1Char(' ');
        return out.trimmed();
    };
    // The filter keeps B, C and D (quantity above 1), so row indexes 0 to 2 refer to those three
    // and A stays out of reach.
    f.lines->setFilter(Filter().where(QStringLiteral("QUANTIDADE"), Filter::Op::Greater, 1));
    f.lines->refresh();
    QCOMPARE(f.lines->rowCount(), 3);
    // The grid shows QUANTIDADE and TABELA: the value goes to TABELA itself,
    // in the rows the filter shows only.
    QCOMPARE(ColumnUpdate::apply(*f.lines, {0, 1, 2}, QStringLiteral("TABELA"), QStringLiteral("Y")), 3);
    // Only the filtered rows change: A keeps X.
    QCOMPARE(tables(), QStringLiteral("AX BY CY DY"));
    // An empty value updates no row and returns 0.
    QCOMPARE(ColumnUpdate::apply(*f.lines, {0, 1, 2}, QStringLiteral("TABELA"), QString()), 0);
    QCOMPARE(tables(), QStringLiteral("AX BY CY DY"));

    // A row its rules refuse stops the update there: the rows before keep
    // the value, the rows after are not touched.
    f.lines->events().beforePost = [](Dataset &d) {
        if (d.fieldByName(QStringLiteral("PRODUTO")).asString() == QLatin1String("C"))
            throw UserError(QStringLiteral("Produto bloqueado"));
    };
    try {
        ColumnUpdate::apply(*f.lines, {0, 1, 2}, QStringLiteral("TABELA"), QStringLiteral("Z"));
        QFAIL("a refused row was passed over");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), QStringLiteral("Não Foi Possível Fazer a Alteração Desejada..."));
    }
    // The refused row is cancelled, so the dataset is not left in edit.
    QVERIFY(!f.lines->isEditing());
    QCOMPARE(tables(), QStringLiteral("AX BZ CY DY"));
}

void TestGridConfirm::purchaseItemsAndDiscounts()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    // Only stores marked 'S' are active, and they come back in key order, "1" then "3", whatever
    // the insertion order.
    f.run("INSERT INTO CENTROS_ESTOQUE (OBJETO_CONTROLE, ATIVO) VALUES (3, 'S'), (1, 'S'), (2, 'N')");
    f.run("INSERT INTO PRE_PRODUTOS_VENDA (PRE_PRODUTO, PRECO_FABRICA, DESCONTO_COMPRA, DESCONTOS_COMPRA, IPI_COMPRA) "
          "VALUES (7, 40, 10, '10;', 5)");
    const QStringList stores = PurchaseGridWriter::activeStores(*f.data);
    QCOMPARE(stores, QStringList({"1", "3"}));
    PurchaseGrid grid = PurchaseGrid::build({{"01", "Verde", "P", "7891", "VP", Decimal(36)},
                                             {"01", "Verde", "M", "7892", "VM", Decimal(36)}},
                                            stores);
    grid.setSize(0, 0, "2");
    grid.setSize(0, 1, "1");
    grid.setStore(0, 1, "3");
    // Reads pre-product 7's purchase price row; pre-product 8 has none, so that map is empty.
    const QVariantMap price = PurchaseGridWriter::priceRow(*f.data, 7);
    QCOMPARE(PurchaseGridWriter::writeItems(grid, price, *f.lines), 2);
    const RowSet rows = f.data->select(QStringLiteral(
        "SELECT REFERENCIA, PRODUTO, QUANTIDADE, OBJETO_CONTROLE, VALOR_UNITARIO, DESCONTO, IPI_ALIQUOTA "
        "FROM LINHAS ORDER BY REFERENCIA"));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("7891"));
    QCOMPARE(*Decimal::fromVariant(rows.value(0, 2)), Decimal(6));
    QCOMPARE(*Decimal::fromVariant(rows.value(1, 2)), Decimal(3));
    QCOMPARE(*Decimal::fromVariant(rows.value(1, 3)), Decimal(3));
    // The price row supplies the line's unit value, discount and IPI: PRECO_FABRICA 40,
    // DESCONTO_COMPRA 10 and IPI_COMPRA 5.
    QCOMPARE(*Decimal::fromVariant(rows.value(1, 4)), Decimal(40));
    QCOMPARE(*Decimal::fromVariant(rows.value(1, 5)), Decimal(10));
    QCOMPARE(*Decimal::fromVariant(rows.value(1, 6)), Decimal(5));
    QVERIFY(PurchaseGridWriter::priceRow(*f.data, 8).isEmpty());

    // "Desc.": the cascade and the typed editors; an empty editor keeps its
    // column, a text that is not a number writes nothing.
    try {
        // The editor in the second position is IPI, and its text "x" is refused with a message
        // naming that column.
        PurchaseGridWriter::writeDiscounts(*f.data, 7, {"10", "5"}, {QString(), QStringLiteral("x"), QString()});
        QFAIL("an editor that is not a number was accepted");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), QStringLiteral("Valor Inválido: IPI"));
    }
    // The cascade skips the empty entry and compounds the rest: 1 - 0.90 × 0.95 = 0.145, stored as
    // 14,5, with the list kept as "10;5;". The first editor sets the price to 42,50, and IPI keeps
    // 5 because its editor is empty.
    QVERIFY(PurchaseGridWriter::writeDiscounts(*f.data, 7, {"10", "", "5"}, {QStringLiteral("42,50"), QString(), QString()}));
    const QVariantMap written = PurchaseGridWriter::priceRow(*f.data, 7);
    QCOMPARE(*Decimal::fromVariant(written.value("DESCONTO_COMPRA")), Decimal::fromMantissa(145, 1));
    QCOMPARE(written.value("DESCONTOS_COMPRA").toString(), QStringLiteral("10;5;"));
    QCOMPARE(*Decimal::fromVariant(written.value("PRECO_FABRICA")), Decimal::fromMantissa(425, 1));
    QCOMPARE(*Decimal::fromVariant(written.value("IPI_COMPRA")), Decimal(5));
    // With no price row for pre-product 8, writeDiscounts returns false.
    QVERIFY(!PurchaseGridWriter::writeDiscounts(*f.data, 8, {"10"}, {}));
}

QTEST_MAIN(TestGridConfirm)
#include "tst_gridconfirm.moc"
