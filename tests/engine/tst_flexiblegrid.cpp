// The flexible grid on both backends, with the installation's two
// procedures as a PL/pgSQL function on PostgreSQL and as INSTRUCOES_SQL
// texts on SQLite: "Salvar" posts and hands line 6 back to the document,
// "Cancelar" keeps what was posted and calls nothing, a new row is refused,
// only the colour and line 6's first fourteen columns can be typed, and a
// missing procedure is named.
#include "engine/grids/FlexibleGrid.h"

#include "common/Errors.h"
#include "common/dictionary/DictionaryRows.h"

#include "FlexibleGridProcedures.h"
#include "SampleBusinessTables.h"
#include "TestInstallation.h"

#include <QtTest>

namespace {

// Opens the installation's dictionary and data connections and adds the DOCUMENTO_GRADE table,
// which receives what a save hands back. By default it also installs the grid's procedures.
// Passing false leaves them out, so opening a grid must fail.
struct Fixture
{
    explicit Fixture(TestInstallation &inst, bool withProcedures = true)
        : dictionary(inst.openDictionary()), data(inst.openData())
    {
        using DictionaryRows::field;
        SampleBusinessTables::add(*dictionary, *data,
                                  {DictionaryRows::table("DOCUMENTO_GRADE", "Documento", 432001,
                                                         {field("COR", "Cor", "A", 20),
                                                          field("QUANTIDADE", "Quantidade", "N", 15, 3)})});
        if (!withProcedures)
            return;
        FlexibleGridProcedures::install(*data, *dictionary);
    }

    // Reads DOCUMENTO_GRADE back as "COLOUR=quantity" pairs, ordered by colour, joined by spaces
    // and written with no decimals, e.g. "AZUL=3 VERDE=4". An empty table gives the empty string.
    QString document()
    {
        QStringList out;
        const RowSet rows = data->select(QStringLiteral("SELECT COR, QUANTIDADE FROM DOCUMENTO_GRADE ORDER BY COR"));
        for (const QVariantList &r : rows.rows())
            out << r.at(0).toString() + QLatin1Char('=') + Decimal::fromVariant(r.at(1))->toBrazilian(0, false);
        return out.join(QLatin1Char(' '));
    }

    // Line 6, column 1 of each stored row.
    QString typed()
    {
        QStringList out;
        const RowSet rows = data->select(QStringLiteral("SELECT COR, LINHA_06_01 FROM GRADE_FLEXIVEL ORDER BY COR"));
        // A NULL cell prints as "-", so freshly laid-out rows read "AZUL=- VERDE=-".
        for (const QVariantList &r : rows.rows())
            out << r.at(0).toString() + QLatin1Char('=') + (r.at(1).isNull() ? QStringLiteral("-") : Decimal::fromVariant(r.at(1))->toBrazilian(0, false));
        return out.join(QLatin1Char(' '));
    }

    std::unique_ptr<Connection> dictionary;
    std::unique_ptr<Connection> data;
};

const QVariantList kOrigin{200010, 100005, 42, 7};

// Moves to the row, puts it into edit and types the value into the line-6 cell of that column. The
// row is left unposted, so each caller either posts it or leaves it pending to see what save or
// cancel does with it.
void typeLine6(Dataset &rows, int row, int column, int value)
{
    rows.moveTo(row);
    rows.edit();
    rows.fieldByName(FlexibleGrid::lineField(6, column)).setValue(value);
}

}  // namespace

// Each slot runs once for every backend row that initTestCase_data adds.
class TestFlexibleGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void saveHandsLineSixBack();
    void cancelCallsNothing();
    void missingProcedure();
    void failingProcedureLeavesTheRows();
};

void TestFlexibleGrid::saveHandsLineSixBack()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    FlexibleGrid grid(*f.data, *f.dictionary, kOrigin);
    grid.open();
    Dataset &rows = grid.rows();
    // Laid out by the installed procedure: row 0 turns out as AZUL and row 1 as VERDE, as the
    // expected strings below show.
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("Camisa Polo"));
    QCOMPARE(rows.fieldByName(QStringLiteral("LINHA_01_02")).asString(), QStringLiteral("M"));

    // typed means the field is not read-only. The pair LINHA_06_14 and LINHA_06_15 checks both
    // sides of the last column that takes input.
    const struct { const char *field; bool typed; } cells[] = {
        {"COR", true}, {"LINHA_06_01", true}, {"LINHA_06_14", true}, {"LINHA_06_15", false},
        {"LINHA_02_01", false}, {"LINHA_01_01", false}, {"TITULO_06", false}, {"DESCRICAO", false}};
    for (const auto &c : cells)
        QCOMPARE(!rows.fieldByName(QString::fromLatin1(c.field)).isReadOnly(), c.typed);

    // The refused append must also leave no half-open insert behind, so the dataset is out of edit
    // and still has two rows.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, rows.append());
    QVERIFY(!rows.isEditing());
    QCOMPARE(rows.rowCount(), 2);

    typeLine6(rows, 0, 1, 3);
    rows.post();
    typeLine6(rows, 1, 2, 4);  // still being typed
    // Save also posts the row still in edit, which is why VERDE's 4 reaches the document beside
    // AZUL's posted 3. Afterwards the grid's rows are closed.
    grid.save();
    QVERIFY(!rows.isActive());
    QCOMPARE(f.document(), QStringLiteral("AZUL=3 VERDE=4"));

    // Opening again lays the rows out anew.
    grid.open();
    QCOMPARE(grid.rows().rowCount(), 2);
    QCOMPARE(f.typed(), QStringLiteral("AZUL=- VERDE=-"));
}

void TestFlexibleGrid::cancelCallsNothing()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    FlexibleGrid grid(*f.data, *f.dictionary, kOrigin);
    grid.open();
    typeLine6(grid.rows(), 0, 1, 3);
    grid.rows().post();
    typeLine6(grid.rows(), 1, 1, 4);
    // The expected strings show the split. The posted 3 stays in GRADE_FLEXIVEL, the 4 still in
    // edit is lost, and document() returns an empty table's empty string.
    grid.cancel();
    QCOMPARE(f.typed(), QStringLiteral("AZUL=3 VERDE=-"));
    QCOMPARE(f.document(), QString());
}

void TestFlexibleGrid::missingProcedure()
{
    TEST_INSTALLATION(inst);
    // Built without procedures, so open must throw a UserError that names GERAR_GRADE_FLEXIVEL and
    // leave the rows inactive.
    Fixture f(*inst, false);
    FlexibleGrid grid(*f.data, *f.dictionary, kOrigin);
    try {
        grid.open();
        QFAIL("a missing procedure was not reported");
    } catch (const UserError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("GERAR_GRADE_FLEXIVEL")), qPrintable(error.message()));
    }
    QVERIFY(!grid.rows().isActive());
}

// A procedure that deletes the line's rows and then fails undoes its delete,
// and a transaction it ran in goes on.
void TestFlexibleGrid::failingProcedureLeavesTheRows()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    FlexibleGrid grid(*f.data, *f.dictionary, kOrigin);
    grid.open();
    typeLine6(grid.rows(), 0, 1, 3);
    grid.rows().post();
    // The same colour twice: the key refuses the second row.
    FlexibleGridProcedures::installProcedure(
        *f.data, *f.dictionary, QStringLiteral("GERAR_GRADE_FLEXIVEL"),
        {QStringLiteral("DELETE FROM GRADE_FLEXIVEL WHERE FORMULARIO_ORIGEM = :P1 AND TAB_MASTER_ORIGEM = :P2 "
                        "AND REG_MASTER_ORIGEM = :P3 AND PRE_PRODUTO = :P4"),
         QStringLiteral("INSERT INTO GRADE_FLEXIVEL (FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, "
                        "PRE_PRODUTO, COR) VALUES (:P1, :P2, :P3, :P4, 'AZUL'), (:P1, :P2, :P3, :P4, 'AZUL')")});

    enum class Around { Nothing, Transaction, TransactionAwaitingItsFirstWrite };
    // Runs the failing open three times: outside any transaction, inside one begun now, and inside
    // one that begins only at its first write. Every pass must find AZUL=3 VERDE=- afterwards.
    for (const Around around : {Around::Nothing, Around::Transaction, Around::TransactionAwaitingItsFirstWrite}) {
        if (around == Around::Transaction)
            f.data->begin();
        else if (around == Around::TransactionAwaitingItsFirstWrite)
            f.data->beginAtFirstWrite();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, grid.open());
        QCOMPARE(f.typed(), QStringLiteral("AZUL=3 VERDE=-"));
        // Inside a transaction the failure must not end it: a later update still commits. The
        // reset to NULL then lets the next pass expect the same starting rows.
        if (around != Around::Nothing) {
            f.data->execute(QStringLiteral("UPDATE GRADE_FLEXIVEL SET LINHA_06_01 = 4 WHERE COR = 'VERDE'"));
            f.data->commit();
            QCOMPARE(f.typed(), QStringLiteral("AZUL=3 VERDE=4"));
            f.data->execute(QStringLiteral("UPDATE GRADE_FLEXIVEL SET LINHA_06_01 = NULL WHERE COR = 'VERDE'"));
        }
    }
}

QTEST_MAIN(TestFlexibleGrid)
#include "tst_flexiblegrid.moc"
