// The definition map of a form as buttons (names, captions, hints, order,
// geometry and what each opens), and the plain writes of its editors.

#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/DefinitionMap.h"
#include "designer/MapRuleStore.h"

#include <QTest>

class TestDefinitionMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void buttonsOfAForm_data();
    void buttonsOfAForm();
    void unknownForm();
    void editorWritesItsColumnAlone_data();
    void editorWritesItsColumnAlone();
    void lookupChoice();
};

namespace {

// PEDIDOS_M with final rules, two integrations, a total, a lookup and a
// field with both a validation and a calculation; ITENS_M with a routine;
// T_PLAIN with no rule. Forms: F_VAZIO (no views), F_PLAIN (T_PLAIN),
// F_PEDIDO (PEDIDOS_M, ITENS_M).
void writeMapDefinitions(Connection &d)
{
    FieldDef cliente = DictionaryRows::field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("N"), 10, 0);
    cliente.lookup = QStringLiteral("CLIENTES_M");
    cliente.tipoLookup = 2;
    FieldDef total = DictionaryRows::field(QStringLiteral("TOTAL"), QStringLiteral("Total"), QStringLiteral("N"), 15, 2);
    total.sqlValidacao = QStringLiteral("SELECT 1 WHERE :TOTAL > 0");
    total.sqlCalculo = QStringLiteral("SELECT 2");
    total.sqlRotina = QStringLiteral("  \r\n ");
    TableDef pedidos = DictionaryRows::table(QStringLiteral("PEDIDOS_M"), QStringLiteral("Pedidos"), 0,
                                             {DictionaryRows::field(QStringLiteral("PEDIDO"), QStringLiteral("Pedido"), QStringLiteral("+"), 10),
                                              cliente, total});
    pedidos.sqlGravacaoFinal = QStringLiteral("UPDATE X SET Y = 1");
    pedidos.sqlValidacaoFinal = QStringLiteral("SELECT 1");
    pedidos.sqlRestritiva = QStringLiteral("   ");
    DictionaryRows::writeTable(d, pedidos);
    FieldDef qtd = DictionaryRows::field(QStringLiteral("QTD"), QStringLiteral("Quantidade"), QStringLiteral("N"), 10, 0);
    qtd.sqlRotina = QStringLiteral("SELECT 3");
    DictionaryRows::writeTable(d, DictionaryRows::table(QStringLiteral("ITENS_M"), QStringLiteral("Itens"), 0, {qtd}));
    DictionaryRows::writeTable(d, DictionaryRows::table(QStringLiteral("T_PLAIN"), QStringLiteral("Simples"), 0,
                                                        {DictionaryRows::field(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A"), 10)}));
    DictionaryRows::writeTable(d, DictionaryRows::table(QStringLiteral("CLIENTES_M"), QStringLiteral("Clientes"), 0,
                                                        {DictionaryRows::field(QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("A"), 10)}));
    for (const char *sql : {"UPDATE TIPOS_INTEGRACOES SET TABELA = 'ESTOQUE' WHERE TIPO = 5",
                            "UPDATE TIPOS_INTEGRACOES SET TABELA = 'FINANCEIRO' WHERE TIPO = 6",
                            "INSERT INTO INTEGRACOES (TABELA, ORDEM, INTEGRACAO, SQL, COMPLEMENTO) "
                            "VALUES ('PEDIDOS_M', 20, 5, 'SELECT 5', 'C5')",
                            "INSERT INTO INTEGRACOES (TABELA, ORDEM, INTEGRACAO, SQL, COMPLEMENTO) "
                            "VALUES ('PEDIDOS_M', 10, 6, 'SELECT 6', 'C6')",
                            "INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES ('PEDIDOS_M', 10, 'TOTAL')"})
        d.execute(QString::fromLatin1(sql));

    auto form = [](const QString &code, const QString &description, QList<std::pair<QString, QString>> views) {
        FormDef f;
        f.formulario = code;
        f.descricao = description;
        int order = 0;
        for (const auto &[table, text] : views) {
            ViewDef v;
            v.ordem = order += 10;
            v.tabela = table;
            v.descricao = text;
            f.views << v;
        }
        return f;
    };
    DictionaryRows::writeForm(d, form(QStringLiteral("F_VAZIO"), QStringLiteral("Sem visões"), {}));
    DictionaryRows::writeForm(d, form(QStringLiteral("F_PLAIN"), QStringLiteral("Simples"),
                                      {{QStringLiteral("T_PLAIN"), QStringLiteral("Visão simples")}}));
    DictionaryRows::writeForm(d, form(QStringLiteral("F_PEDIDO"), QStringLiteral("Pedido"),
                                      {{QStringLiteral("PEDIDOS_M"), QStringLiteral("Pedidos")},
                                       {QStringLiteral("ITENS_M"), QStringLiteral("Itens")}}));
}

// NAME|caption|hint|left,top,width,height|mode table.field #order
QString describeMapButton(const MapButton &b)
{
    const QRect &g = b.geometry;
    return QStringLiteral("%1|%2|%3|%4,%5,%6,%7|%8 %9.%10 #%11")
        .arg(b.name, b.caption, b.hint)
        .arg(g.left())
        .arg(g.top())
        .arg(g.width())
        .arg(g.height())
        .arg(b.target.mode, b.target.table, b.target.field)
        .arg(b.target.order);
}

} // namespace

void TestDefinitionMap::buttonsOfAForm_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("a form without views: the form button alone")
        << "F_VAZIO" << QStringList{"FORMULARIO|F_VAZIO|Sem visões|10,5,120,68| . #0"};
    QTest::newRow("a table with no rules: a table button alone")
        << "F_PLAIN"
        << QStringList{"FORMULARIO|F_PLAIN|Simples|10,5,120,68| . #0",
                       "TABELA_1|T_PLAIN|Visão simples|140,78,120,62| T_PLAIN. #0"};
    QTest::newRow("finals, integrations, totals, rules in two columns")
        << "F_PEDIDO"
        << QStringList{"FORMULARIO|F_PEDIDO|Pedido|10,5,120,68| . #0",
                       "GRAVACAO_FINAL|GRAVAÇÃO FINAL|PEDIDOS_M|10,78,120,62|TG PEDIDOS_M. #0",
                       "VALIDACAO_FINAL|VALIDAÇÃO FINAL|PEDIDOS_M|10,148,120,62|TV PEDIDOS_M. #0",
                       "INTEGRACAO_3|FINANCEIRO|PEDIDOS_M.FINANCEIRO|10,218,120,62|IN PEDIDOS_M. #10",
                       "INTEGRACAO_4|ESTOQUE|PEDIDOS_M.ESTOQUE|10,288,120,62|IN PEDIDOS_M. #20",
                       "TABELA_1|PEDIDOS_M|Pedidos|140,78,120,62| PEDIDOS_M. #0",
                       "TOTALIZACAO_5|TOTAL|PEDIDOS_M.TOTAL|140,145,120,62| PEDIDOS_M.TOTAL #0",
                       "LOOKUP_6|CLIENTE|PEDIDOS_M.CLIENTE|140,215,120,62| PEDIDOS_M.CLIENTE #0",
                       "VALIDACAO_7|TOTAL|PEDIDOS_M.TOTAL|140,285,120,62|CV PEDIDOS_M.TOTAL #0",
                       "CALCULO_8|TOTAL|PEDIDOS_M.TOTAL|140,355,120,62|CC PEDIDOS_M.TOTAL #0",
                       "TABELA_2|ITENS_M|Itens|280,78,120,62| ITENS_M. #0",
                       "ROTINA_9|QTD|ITENS_M.QTD|280,145,120,62|CR ITENS_M.QTD #0"};
}

void TestDefinitionMap::buttonsOfAForm()
{
    QFETCH(QString, form);
    QFETCH(QStringList, buttons);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeMapDefinitions(*dictionary);
    QStringList got;
    for (const MapButton &b : DefinitionMap::build(*dictionary, form))
        got << describeMapButton(b);
    QCOMPARE(got, buttons);
}

void TestDefinitionMap::unknownForm()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    try {
        DefinitionMap::build(*dictionary, QStringLiteral("NAO_EXISTE"));
        QFAIL("mapped a form that does not exist");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("O formulário \"NAO_EXISTE\" não existe no dicionário."));
    }
}

void TestDefinitionMap::editorWritesItsColumnAlone_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("stored"); // what the editor opens
    QTest::addColumn<QString>("row");    // the row read back around the write
    QTest::newRow("CR") << "CR" << "ITENS_M" << "QTD" << 0 << "SELECT 3"
                        << "SELECT * FROM CAMPOS WHERE TABELA = 'ITENS_M' AND CAMPO = 'QTD'";
    QTest::newRow("CV") << "CV" << "PEDIDOS_M" << "TOTAL" << 0 << "SELECT 1 WHERE :TOTAL > 0"
                        << "SELECT * FROM CAMPOS WHERE TABELA = 'PEDIDOS_M' AND CAMPO = 'TOTAL'";
    QTest::newRow("CC") << "CC" << "PEDIDOS_M" << "TOTAL" << 0 << "SELECT 2"
                        << "SELECT * FROM CAMPOS WHERE TABELA = 'PEDIDOS_M' AND CAMPO = 'TOTAL'";
    QTest::newRow("TG") << "TG" << "PEDIDOS_M" << "" << 0 << "UPDATE X SET Y = 1"
                        << "SELECT * FROM TABELAS WHERE TABELA = 'PEDIDOS_M'";
    QTest::newRow("TV") << "TV" << "PEDIDOS_M" << "" << 0 << "SELECT 1"
                        << "SELECT * FROM TABELAS WHERE TABELA = 'PEDIDOS_M'";
    QTest::newRow("TR") << "TR" << "PEDIDOS_M" << "" << 0 << "   "
                        << "SELECT * FROM TABELAS WHERE TABELA = 'PEDIDOS_M'";
    QTest::newRow("IN") << "IN" << "PEDIDOS_M" << "" << 20 << "SELECT 5"
                        << "SELECT * FROM INTEGRACOES WHERE TABELA = 'PEDIDOS_M' AND ORDEM = 20";
}

void TestDefinitionMap::editorWritesItsColumnAlone()
{
    QFETCH(QString, mode);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(int, order);
    QFETCH(QString, stored);
    QFETCH(QString, row);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeMapDefinitions(*dictionary);
    const QString logCount = QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO");
    const qint64 logged = dictionary->selectValue(logCount).toLongLong();
    const RowSet before = dictionary->select(row);

    MapRuleStore store(*dictionary);
    const MapTarget target{mode, table, field, order};
    QCOMPARE(store.read(target), stored);
    const QString text = QStringLiteral("SELECT 'novo'\r\nFROM T");
    store.write(target, text);

    const RowSet after = dictionary->select(row);
    QCOMPARE(after.rowCount(), 1);
    const int edited = after.columnIndex(MapRuleStore::columnOf(mode));
    QVERIFY(edited >= 0);
    for (int c = 0; c < after.columns().size(); ++c) {
        if (c == edited)
            QCOMPARE(after.value(0, c).toString(), text);
        else
            QVERIFY2(after.value(0, c) == before.value(0, c), qPrintable(after.columns().at(c)));
    }
    QCOMPARE(dictionary->selectValue(logCount).toLongLong(), logged);

    // A row gone since the map was built: a message naming it, nothing written.
    dictionary->execute(QStringLiteral("DELETE FROM CAMPOS WHERE TABELA = 'PEDIDOS_M' AND CAMPO = 'TOTAL'"));
    try {
        store.write({QStringLiteral("CV"), QStringLiteral("PEDIDOS_M"), QStringLiteral("TOTAL"), 0}, text);
        QFAIL("wrote a deleted field");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("O campo \"PEDIDOS_M.TOTAL\" não existe mais no dicionário."));
    }
}

void TestDefinitionMap::lookupChoice()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeMapDefinitions(*dictionary);
    MapRuleStore store(*dictionary);
    QCOMPARE(store.lookupOf(QStringLiteral("PEDIDOS_M"), QStringLiteral("CLIENTE")), QStringLiteral("CLIENTES_M"));
    // Bound as a value, any letter case; a quote is only a letter.
    QCOMPARE(store.tablesContaining(QStringLiteral("tes_m")), (QStringList{"CLIENTES_M"}));
    QCOMPARE(store.tablesContaining(QStringLiteral("EDIDOS_m")), (QStringList{"PEDIDOS_M"}));
    QCOMPARE(store.tablesContaining(QStringLiteral("' OR '1' = '1")), QStringList());

    store.setLookup(QStringLiteral("PEDIDOS_M"), QStringLiteral("CLIENTE"), QStringLiteral("ITENS_M"));
    const RowSet row = dictionary->select(
        QStringLiteral("SELECT LOOKUP, TIPO_LOOKUP FROM CAMPOS WHERE TABELA = 'PEDIDOS_M' AND CAMPO = 'CLIENTE'"));
    QCOMPARE(row.value(0, 0).toString(), QStringLiteral("ITENS_M"));
    QCOMPARE(row.value(0, 1).toInt(), 1);
    QVERIFY_THROWS_EXCEPTION(UserError, store.setLookup(QStringLiteral("PEDIDOS_M"), QStringLiteral("CLIENTE"),
                                                        QStringLiteral("NAO_EXISTE")));
}

QTEST_MAIN(TestDefinitionMap)
#include "tst_definitionmap.moc"
