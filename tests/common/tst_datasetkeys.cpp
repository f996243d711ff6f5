// The dataset's keys: a composite key (the dictionary's own CAMPOS_VISOES,
// keyed on form, view and field order) read in key order by blocks and
// written keyed on every key column, and opening or moving to a row by its
// key without a filter.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/Errors.h"

#include <QTest>

using namespace DatasetFixture;

namespace {

// Key order: the form's text, then the numbers as numbers (2 before 10).
void addViewFields(Connection &dictionary)
{
    // Emptying the table first means only these six rows exist.
    dictionary.execute(QStringLiteral("DELETE FROM CAMPOS_VISOES"));
    // The rows go in out of key order, so reading in key order cannot come from insertion order.
    const QList<std::tuple<const char *, int, int, const char *>> rows{
        {"PEDIDOS", 1, 10, "CLIENTE"}, {"CLIENTES", 2, 1, "DATA"}, {"CLIENTES", 1, 2, "VALOR"},
        {"PEDIDOS", 1, 1, "PEDIDO"},   {"CLIENTES", 1, 1, "NOME"}, {"PEDIDOS", 1, 2, "TOTAL"}};
    for (const auto &[form, view, order, field] : rows)
        dictionary.execute(QStringLiteral("INSERT INTO CAMPOS_VISOES (FORMULARIO, ORDEM_VISAO, ORDEM_CAMPO, CAMPO) "
                                          "VALUES (:F, :V, :O, :C)"),
                           {{QStringLiteral("F"), QString::fromLatin1(form)},
                            {QStringLiteral("V"), view},
                            {QStringLiteral("O"), order},
                            {QStringLiteral("C"), QString::fromLatin1(field)}});
}

// blockSize is the number of rows the dataset reads at a time, as the test rows name it.
std::unique_ptr<Dataset> viewFields(Connection &dictionary, int blockSize)
{
    auto ds = std::make_unique<Dataset>(dictionary, QStringLiteral("CAMPOS_VISOES"));
    ds->addField({QStringLiteral("FORMULARIO"), FieldKind::String, 50});
    ds->addField({QStringLiteral("ORDEM_VISAO"), FieldKind::Number});
    ds->addField({QStringLiteral("ORDEM_CAMPO"), FieldKind::Number});
    ds->addField({QStringLiteral("CAMPO"), FieldKind::String, 50});
    // The key sets both the reading order and which row an update or delete targets.
    ds->setKeyFields({QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM_VISAO"), QStringLiteral("ORDEM_CAMPO")});
    ds->setBlockSize(blockSize);
    return ds;
}

QString campo(const Dataset &ds)
{
    return ds.fieldByName(QStringLiteral("CAMPO")).asString();
}

// The table as "FORM/VIEW/ORDER=FIELD" in key order.
QString storedViewFields(Connection &dictionary)
{
    QStringList out;
    // The table is read through the connection in key order, so the check does not depend on the
    // dataset.
    const RowSet rows = dictionary.select(QStringLiteral(
        "SELECT FORMULARIO, ORDEM_VISAO, ORDEM_CAMPO, CAMPO FROM CAMPOS_VISOES ORDER BY FORMULARIO, ORDEM_VISAO, "
        "ORDEM_CAMPO"));
    for (const QVariantList &r : rows.rows())
        out << QStringLiteral("%1/%2/%3=%4").arg(r.at(0).toString(), r.at(1).toString(), r.at(2).toString(),
                                                 r.at(3).toString());
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestDatasetKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void compositeKeyReadsInKeyOrder_data();
    void compositeKeyReadsInKeyOrder();
    void compositeKeyWritesTouchOneRow_data();
    void compositeKeyWritesTouchOneRow();
    void rowsByKey_data();
    void rowsByKey();
};

void TestDatasetKeys::compositeKeyReadsInKeyOrder_data()
{
    QTest::addColumn<int>("blockSize");
    // Sizes 1, 2, 4 and 25 put block edges in different places among the six rows, and 25 fits all
    // of them in one block.
    QTest::newRow("one row a block") << 1;
    QTest::newRow("blocks split inside a form") << 2;
    QTest::newRow("blocks split inside a view") << 4;
    QTest::newRow("everything in one block") << 25;
}

void TestDatasetKeys::compositeKeyReadsInKeyOrder()
{
    QFETCH(int, blockSize);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    addViewFields(*dictionary);
    auto ds = viewFields(*dictionary, blockSize);
    ds->open();
    QStringList forward;
    for (ds->first(); !ds->atEof(); ds->next())
        forward << campo(*ds);
    // ORDEM_CAMPO sorts as a number, so PEDIDOS/1/10 (CLIENTE) comes after PEDIDOS/1/2 (TOTAL).
    QCOMPARE(forward.join(QLatin1Char(' ')), QStringLiteral("NOME VALOR DATA PEDIDO TOTAL CLIENTE"));

    ds->close();
    ds->open();
    QStringList backward;
    // Reading back from the last row must cross the same block edges in reverse.
    for (ds->last(); !ds->atBof(); ds->prior())
        backward << campo(*ds);
    QCOMPARE(backward.join(QLatin1Char(' ')), QStringLiteral("CLIENTE TOTAL PEDIDO DATA VALOR NOME"));

    // Opened on a key in the middle, the rows on both sides follow in order.
    ds->close();
    // openAt returns true for a found key. Rows before it are reachable by prior, and the next
    // form's first row by next.
    QVERIFY(ds->openAt({QStringLiteral("CLIENTES"), 2, 1}));
    QCOMPARE(campo(*ds), QStringLiteral("DATA"));
    ds->prior();
    QCOMPARE(campo(*ds), QStringLiteral("VALOR"));
    ds->next();
    ds->next();
    QCOMPARE(campo(*ds), QStringLiteral("PEDIDO"));
}

void TestDatasetKeys::compositeKeyWritesTouchOneRow_data()
{
    QTest::addColumn<QVariantList>("key");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("stored");

    // Two other rows share CLIENTES/1 with the edited one, and only CLIENTES/1/2 may change.
    QTest::newRow("a field of a row sharing two key columns")
        << QVariantList{QStringLiteral("CLIENTES"), 1, 2} << "edit;CAMPO=SALDO;post"
        << "CLIENTES/1/1=NOME CLIENTES/1/2=SALDO CLIENTES/2/1=DATA PEDIDOS/1/1=PEDIDO PEDIDOS/1/2=TOTAL "
           "PEDIDOS/1/10=CLIENTE";
    // Changing ORDEM_CAMPO moves the row from 1/2 to 1/3, so the write must find the row by its
    // old key.
    QTest::newRow("one key column changed")
        << QVariantList{QStringLiteral("CLIENTES"), 1, 2} << "edit;ORDEM_CAMPO=3;post"
        << "CLIENTES/1/1=NOME CLIENTES/1/3=VALOR CLIENTES/2/1=DATA PEDIDOS/1/1=PEDIDO PEDIDOS/1/2=TOTAL "
           "PEDIDOS/1/10=CLIENTE";
    // The new key CLIENTES/2/2 sorts before every PEDIDOS row, and PEDIDOS/1/10 is gone.
    QTest::newRow("every key column changed")
        << QVariantList{QStringLiteral("PEDIDOS"), 1, 10}
        << "edit;FORMULARIO=CLIENTES;ORDEM_VISAO=2;ORDEM_CAMPO=2;post"
        << "CLIENTES/1/1=NOME CLIENTES/1/2=VALOR CLIENTES/2/1=DATA CLIENTES/2/2=CLIENTE PEDIDOS/1/1=PEDIDO "
           "PEDIDOS/1/2=TOTAL";
    // Only PEDIDOS/1/2 goes; PEDIDOS/1/1 and 1/10 share two key columns with it and stay.
    QTest::newRow("delete") << QVariantList{QStringLiteral("PEDIDOS"), 1, 2} << "delete"
                            << "CLIENTES/1/1=NOME CLIENTES/1/2=VALOR CLIENTES/2/1=DATA PEDIDOS/1/1=PEDIDO "
                               "PEDIDOS/1/10=CLIENTE";
    QTest::newRow("insert") << QVariantList{QStringLiteral("CLIENTES"), 1, 1}
                            << "insert;FORMULARIO=CLIENTES;ORDEM_VISAO=1;ORDEM_CAMPO=5;CAMPO=OBS;post"
                            << "CLIENTES/1/1=NOME CLIENTES/1/2=VALOR CLIENTES/1/5=OBS CLIENTES/2/1=DATA "
                               "PEDIDOS/1/1=PEDIDO PEDIDOS/1/2=TOTAL PEDIDOS/1/10=CLIENTE";
}

void TestDatasetKeys::compositeKeyWritesTouchOneRow()
{
    QFETCH(QVariantList, key);
    QFETCH(QString, script);
    QFETCH(QString, stored);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    addViewFields(*dictionary);
    // With two rows to a block, locating a key may have to read past the first block.
    auto ds = viewFields(*dictionary, 2);
    ds->open();
    QVERIFY(ds->locateKey(key));
    run(*ds, script);
    QCOMPARE(storedViewFields(*dictionary), stored);

    // A row re-keyed by someone else is reported, not written elsewhere.
    QVERIFY(ds->locateKey({QStringLiteral("CLIENTES"), 1, 1}));
    // The dataset still holds the old key CLIENTES/1/1, so the keyed write below finds no row.
    dictionary->execute(QStringLiteral("UPDATE CAMPOS_VISOES SET ORDEM_VISAO = 9 WHERE FORMULARIO = 'CLIENTES' "
                                       "AND ORDEM_VISAO = 1 AND ORDEM_CAMPO = 1"));
    const QString before = storedViewFields(*dictionary);
    ds->edit();
    ds->fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("OUTRO"));
    try {
        ds->post();
        QFAIL("a vanished row reported as written");
    } catch (const UserError &e) {
        // A write that finds no row is refused with this message, and the table is left as it was.
        QCOMPARE(e.message(), QStringLiteral("Registro Não Encontrado ou Alterado por Outro Usuário..."));
    }
    QCOMPARE(storedViewFields(*dictionary), before);
}

void TestDatasetKeys::rowsByKey_data()
{
    // statements counts what openAt sends, or what locateKey adds after the open.
    QTest::addColumn<bool>("opening"); // openAt() on a closed dataset, else locateKey() on an open one
    QTest::addColumn<QVariantList>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("statements");
    QTest::addColumn<QString>("afterPrior");

    // CLIENTE n is named "Cliente n". With blocks of 10, opening at 57 takes 2 statements, and
    // prior still reaches 56.
    QTest::newRow("open at a key") << true << QVariantList{57} << true << "Cliente 57" << 2 << "Cliente 56";
    // A key given as text finds the same row as the number.
    QTest::newRow("open at a key typed as text")
        << true << QVariantList{QStringLiteral("57")} << true << "Cliente 57" << 2 << "Cliente 56";
    QTest::newRow("open at the last key") << true << QVariantList{100} << true << "Cliente 100" << 2 << "Cliente 99";
    // A missing key returns false but still opens at the first row, and prior there stays on
    // Cliente 1.
    QTest::newRow("open at a missing key opens at the start")
        << true << QVariantList{500} << false << "Cliente 1" << 3 << "Cliente 1";
    // Key 7 lies in the first block already read, so no statement is sent.
    QTest::newRow("locate a key already read") << false << QVariantList{7} << true << "Cliente 7" << 0 << "Cliente 6";
    QTest::newRow("locate a key not read yet") << false << QVariantList{57} << true << "Cliente 57" << 1
                                               << "Cliente 56";
    // A failed locate leaves the current row where it was.
    QTest::newRow("locate a missing key stays") << false << QVariantList{500} << false << "Cliente 3" << 1
                                                << "Cliente 2";
    // Client 40 is deleted before the open, so its key is not found.
    QTest::newRow("locate a deleted key stays") << false << QVariantList{40} << false << "Cliente 3" << 1
                                                << "Cliente 2";
}

void TestDatasetKeys::rowsByKey()
{
    QFETCH(bool, opening);
    QFETCH(QVariantList, key);
    QFETCH(bool, found);
    QFETCH(QString, current);
    QFETCH(int, statements);
    QFETCH(QString, afterPrior);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    addClients(c, 100);
    c.execute(QStringLiteral("DELETE FROM CLIENTES WHERE CLIENTE = 40"));
    auto ds = clients(c);
    ds->setBlockSize(10);
    Field &nome = ds->fieldByName(QStringLiteral("NOME"));
    qint64 sent = 0;
    if (opening) {
        QCOMPARE(ds->openAt(key), found);
        sent = ds->statementCount();
    } else {
        ds->open();
        // Rows count from zero, so row 2 is Cliente 3, the row a failed locate must keep.
        ds->moveTo(2);
        const qint64 before = ds->statementCount();
        QCOMPARE(ds->locateKey(key), found);
        sent = ds->statementCount() - before;
    }
    QCOMPARE(nome.asString(), current);
    QCOMPARE(sent, statements);
    ds->prior();
    QCOMPARE(nome.asString(), afterPrior);

    // A key must give one value per key field.
    QVERIFY_THROWS_EXCEPTION(UserError, ds->locateKey({1, 2}));
}

QTEST_GUILESS_MAIN(TestDatasetKeys)
#include "tst_datasetkeys.moc"
