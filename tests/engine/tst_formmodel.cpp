// A form window's records built from the dictionary, on the sample business:
// fields by type, lookups and their descriptions, the rule lists, the texts
// for the developer tools, how the master opens and how details follow it,
// and the refusal of a master keyed on the wrong field.

#include "TestInstallation.h"

#include "common/dataset/Lookup.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDictionary.h"
#include "SampleBusiness.h"
#include "designer/ApplyTableDdl.h"
#include "SampleBusinessTables.h"
#include "engine/form/FormModel.h"
#include "engine/form/ViewFieldFactory.h"

#include <QTest>

using DictionaryRows::field;

namespace {

// The sample business in both databases, the window's own connection, and
// tables or forms a test adds.
struct Business
{
    // The members are declared dictionary first, then data, so they are built in that order,
    // matching this list.
    explicit Business(TestInstallation &inst) : dictionary(inst.openDictionary()), data(inst.openData())
    {
        // Every test starts from the sample business, written through the dictionary connection
        // and created through the data connection.
        SampleBusinessTables::create(*dictionary, *data);
    }

    // ApplyTableDdl gets the dictionary connection and only the table name, so the dictionary rows
    // are written before it runs.
    void addTable(const TableDef &table)
    {
        DictionaryRows::writeTable(*dictionary, table);
        ApplyTableDdl(*dictionary, *data).run(table.tabela);
    }

    // The options keep raw pointers to the connections this struct owns, so a Business must
    // outlive every model it returns; no switches means a null pointer, and no accounts means
    // default AccountSettings.
    std::unique_ptr<FormModel> model(const FormDef &form, std::shared_ptr<RuleSwitches> switches = {},
                                     AccountSettings accounts = {})
    {
        FormModelOptions options;
        options.data = data.get();
        options.dictionary = dictionary.get();
        options.switches = std::move(switches);
        options.accounts = std::move(accounts);
        return std::make_unique<FormModel>(form, options);
    }

    // qFatal ends the whole test run when the dictionary lacks the code, rather than failing a
    // single test.
    std::unique_ptr<FormModel> sampleForm(const QString &code)
    {
        const std::optional<FormDef> form = FormDictionary(*dictionary).form(code);
        if (!form)
            qFatal("sample form missing");
        return model(*form);
    }

    // Statements go to the data connection; dictionary rows are written through `dictionary`
    // directly, as ruleListsAndReadData does.
    void run(const QString &sql) { data->execute(sql); }

    std::unique_ptr<Connection> dictionary;
    std::unique_ptr<Connection> data;
};

// The table name is passed for both of the first two arguments of DictionaryRows::table.
TableDef tableOf(const QString &name, qint64 numid, QList<FieldDef> fields)
{
    return DictionaryRows::table(name, name, numid, std::move(fields));
}

// Searches the sample definitions linearly; qFatal does not return, so no value is needed after
// the loop.
TableDef sampleTable(const QString &name)
{
    for (const TableDef &t : SampleBusiness::tables()) {
        if (t.tabela == name)
            return t;
    }
    qFatal("sample table missing");
}

// Numeric lookups get a precision of 0 and other types none; tipoLookup 2 is the lookup type every
// lookup field in these tests uses, and the size defaults to 10.
FieldDef lookupField(const QString &campo, const QString &tipo, const QString &table, int tamanho = 10)
{
    FieldDef f = field(campo, campo, tipo, tamanho, tipo == QLatin1String("N") ? std::optional<int>(0) : std::nullopt);
    f.lookup = table;
    f.tipoLookup = 2;
    return f;
}

// A view of `table` listing `names` in order; every field when empty.
ViewDef viewOf(int ordem, ViewKind kind, const TableDef &table, const QStringList &names = {})
{
    // The view takes its table and guide table from the definition, so a guided table such as
    // PEDIDOS_ENTREGA brings its guide along.
    ViewDef v;
    v.ordem = ordem;
    v.tipo = static_cast<int>(kind);
    v.tabela = table.tabela;
    v.tabelaGuia = table.tabelaGuia;
    // An empty list is replaced by every field of the table, which is why masterKeyedOnTheTableKey
    // clears the fields itself to get a view with none.
    const QStringList wanted = names.isEmpty() ? [&] {
        QStringList all;
        for (const FieldDef &f : table.fields)
            all << f.campo;
        return all;
    }() : names;
    for (const QString &name : wanted) {
        ViewFieldDef vf;
        // Each name must exist in the table, since the result of field() is dereferenced
        // unchecked.
        vf.field = *table.field(name);
        // Each copied field is marked with the view's table.
        vf.field.tabela = table.tabela;
        v.fields << vf;
    }
    return v;
}

// The form code TESTE is the one the refusal message in masterKeyedOnTheTableKey names.
FormDef formOf(QList<ViewDef> views)
{
    FormDef f;
    f.formulario = QStringLiteral("TESTE");
    f.descricao = QStringLiteral("Teste");
    f.views = std::move(views);
    return f;
}

// Names come in dataset order, so lookup description fields and the three origin fields show up
// where the model put them.
QStringList fieldNames(const Dataset &ds)
{
    QStringList names;
    for (const auto &f : ds.fields())
        names << f->name();
    return names;
}

// Groups and products with a text key that holds a quote.
void addProducts(Business &b)
{
    // Group 1 is the one most products point to, so two products share a description in
    // descriptionCache.
    b.run(QStringLiteral("INSERT INTO GRUPOS_PRODUTOS (GRUPO, DESCRICAO) VALUES (1, 'Bebidas')"));
    b.run(QStringLiteral("INSERT INTO GRUPOS_PRODUTOS (GRUPO, DESCRICAO) VALUES (2, 'Frios')"));
    // The key O'BRIEN needs a doubled quote in SQL and sorts after A1, A2 and A3, making it the
    // greatest product key.
    b.run(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, GRUPO, PRECO) VALUES ('O''BRIEN', 'Queijo', 1, 12.5)"));
    b.run(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, GRUPO, PRECO) VALUES ('A1', 'Leite', 1, 4)"));
    b.run(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, GRUPO, PRECO) VALUES ('A2', 'Sal', 2, 3)"));
    // A3 has no group, so its group description comes out empty and no description query is spent
    // on it.
    b.run(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES ('A3', 'Pão', 1)"));
}

// Labels of products: two lookups into the same table.
TableDef labels()
{
    // Both lookups read PRODUTOS, so the model must keep two lookups for one table apart.
    return tableOf(QStringLiteral("ETIQUETAS"), 300001,
                   {field(QStringLiteral("ETIQUETA"), QStringLiteral("Etiqueta"), QStringLiteral("+"), 10),
                    lookupField(QStringLiteral("PRODUTO"), QStringLiteral("A"), QStringLiteral("PRODUTOS"), 20),
                    lookupField(QStringLiteral("SUBSTITUTO"), QStringLiteral("A"), QStringLiteral("PRODUTOS"), 20)});
}

} // namespace

class TestFormModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data rows from initTestCase_data make Qt run every test slot once per backend row
    // that TestInstallation adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void fieldsByType_data();
    void fieldsByType();
    void lookupDescriptionColumn_data();
    void lookupDescriptionColumn();
    void descriptionCache_data();
    void descriptionCache();
    void twoLookupsOnOneTable();
    void ordersFormAndItsTexts();
    void ruleListsAndReadData();
    void guidedMasterAndItsGuide();
    void recordViewMasterOpens_data();
    void recordViewMasterOpens();
    void detailsTakeTheirLinkOnInsert();
    void readOnlyWindowAndFieldValidation();
    void masterKeyedOnTheTableKey_data();
    void masterKeyedOnTheTableKey();
    void viewTablesByName_data();
    void viewTablesByName();
};

// Each row builds one field of type `tipo` and checks the kind, format, password flag, required
// flag, default expression and default text that the factory produces, or that it refuses.
void TestFormModel::fieldsByType_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("formatacao");
    QTest::addColumn<QString>("padrao");
    // "none": no field; "refused": the form cannot be built; else the kind.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("format");   // display format, or edit mask for the others
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("defaultText");

    const QString none = QStringLiteral("none");
    const QString refused = QStringLiteral("refused");
    // A number keeps its format as the display format, and its default 10.5 is shown with a
    // decimal comma.
    QTest::newRow("N") << "N" << "VALOR" << "#,##0.00" << "10.5" << "number" << "#,##0.00" << false << true << "10.5" << "10,5";
    QTest::newRow("N senha") << "N" << "PIN" << "SENHA" << "" << "number" << "" << true << true << "" << "";
    // Every field is marked required, yet an identity key still comes out not required.
    QTest::newRow("+ never required") << "+" << "CODIGO" << "0" << "" << "identity" << "0" << false << false << "" << "";
    // GETDATE() does not become a fixed value; it sets defaultNow, which the last check reports as
    // "now".
    QTest::newRow("D now") << "D" << "DATA" << "" << "GETDATE()" << "date" << "##/##/####" << false << true << "GETDATE()" << "now";
    QTest::newRow("H literal") << "H" << "HORA" << "" << "'31/12/2024 10:20:30'" << "date" << "##/##/#### ##:##:##"
                               << false << true << "'31/12/2024 10:20:30'" << "31/12/2024 10:20:30";
    QTest::newRow("M no default") << "M" << "OBS" << "" << "texto" << "memo" << "" << false << true << "" << "";
    // An unquoted text default is quoted in the expression, ABC becoming 'ABC', while the shown
    // text stays ABC.
    QTest::newRow("A quoted") << "A" << "NOME" << ">LLL" << "ABC" << "string" << ">LLL" << false << true << "'ABC'" << "ABC";
    QTest::newRow("A stays") << "A" << "NOME" << "" << "'X'" << "string" << "" << false << true << "'X'" << "X";
    // The inner doubled quote of 'D''AVILA' becomes a single quote in the shown text.
    QTest::newRow("A inner quote") << "A" << "NOME" << "" << "'D''AVILA'" << "string" << "" << false << true << "'D''AVILA'" << "D'AVILA";
    QTest::newRow("A senha") << "A" << "SENHA" << "senha" << "" << "string" << "" << true << true << "" << "";
    // This field's edit mask is the account mask the test passes in, 9.99.999, not its own
    // formatacao 9.9.
    QTest::newRow("A account") << "A" << "CONTA_CONTABIL" << "9.9" << "" << "string" << "9.99.999" << false << true << "" << "";
    QTest::newRow("L") << "L" << "ATIVO" << "" << "S" << "string" << "" << false << true << "'S'" << "S";
    QTest::newRow("S") << "S" << "SITUACAO" << "" << "" << "string" << "" << false << true << "" << "";
    // Types T and R, and a lowercase n, give no field at all.
    QTest::newRow("T") << "T" << "TEXTO" << "" << "" << none << "" << false << false << "" << "";
    QTest::newRow("R") << "R" << "VERSAO" << "" << "" << none << "" << false << false << "" << "";
    QTest::newRow("lower n") << "n" << "VALOR" << "" << "" << none << "" << false << false << "" << "";
    // A default that does not fit the type, a date that cannot be read, or an unclosed quote makes
    // the factory throw UserError.
    QTest::newRow("N text default") << "N" << "VALOR" << "" << "ABC" << refused << "" << false << false << "" << "";
    QTest::newRow("N now") << "N" << "VALOR" << "" << "GETDATE()" << refused << "" << false << false << "" << "";
    QTest::newRow("D bad date") << "D" << "DATA" << "" << "'ontem'" << refused << "" << false << false << "" << "";
    QTest::newRow("A open quote") << "A" << "NOME" << "" << "'X" << refused << "" << false << false << "" << "";
}

void TestFormModel::fieldsByType()
{
    QFETCH(QString, tipo);
    QFETCH(QString, campo);
    QFETCH(QString, formatacao);
    QFETCH(QString, padrao);
    QFETCH(QString, outcome);
    QFETCH(QString, format);
    QFETCH(bool, password);
    QFETCH(bool, required);
    QFETCH(QString, expression);
    QFETCH(QString, defaultText);

    FieldDef def = field(campo, QStringLiteral("Título"), tipo, 30);
    def.formatacao = formatacao;
    def.padrao = padrao;
    // Setting requerido on every row lets the required column show which kinds drop it.
    def.requerido = QStringLiteral("S");
    const QString mask = QStringLiteral("9.99.999");
    if (outcome == QLatin1String("refused")) {
        // Refusal is a UserError thrown by definitionFor itself.
        QVERIFY_THROWS_EXCEPTION(UserError, ViewFieldFactory::definitionFor(def, QStringLiteral("T"), mask));
        return;
    }
    const std::optional<FieldDefinition> definition = ViewFieldFactory::definitionFor(def, QStringLiteral("T"), mask);
    QCOMPARE(definition.has_value(), outcome != QLatin1String("none"));
    if (!definition)
        return;
    static const QHash<QString, FieldKind> kinds{{QStringLiteral("number"), FieldKind::Number},
                                                 {QStringLiteral("identity"), FieldKind::Identity},
                                                 {QStringLiteral("date"), FieldKind::DateTime},
                                                 {QStringLiteral("memo"), FieldKind::Memo},
                                                 {QStringLiteral("string"), FieldKind::String}};
    QCOMPARE(definition->kind, kinds.value(outcome));
    QCOMPARE(definition->componentName, QStringLiteral("FDT_") + campo);
    QCOMPARE(definition->label, QStringLiteral("Título"));
    // Only strings are checked for the size of 30; other kinds compare 30 with 30 and always pass.
    QCOMPARE(definition->kind == FieldKind::String ? definition->size : 30, 30);
    const bool isNumber = definition->kind == FieldKind::Number || definition->kind == FieldKind::Identity;
    // Numbers and identities carry a display format and no edit mask; every other kind is the
    // reverse.
    QCOMPARE(isNumber ? definition->displayFormat : definition->editMask, format);
    QVERIFY(isNumber ? definition->editMask.isEmpty() : definition->displayFormat.isEmpty());
    QCOMPARE(definition->password, password);
    // A Field with no dataset at index 0 is built only to ask the definition's required flag and
    // to turn the default into text.
    const Field probe(nullptr, *definition, 0);
    QCOMPARE(probe.isRequired(), required);
    QCOMPARE(ViewFieldFactory::defaultExpression(def), expression);
    // With defaultNow set, the default value is not read and the row's text must be "now".
    QCOMPARE(definition->defaultNow ? QStringLiteral("now") : probe.textOf(definition->defaultValue, false), defaultText);
}

// Each row builds a lookup table keyed on CODIGO with the given fields and a MOVIMENTOS table
// whose ALVO looks it up, then checks which column the model shows as the description.
void TestFormModel::lookupDescriptionColumn_data()
{
    QTest::addColumn<QString>("table");
    // The lookup table's fields after its key, as NAME:TIPO.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("display"); // empty: the form is refused
    QTest::addColumn<QString>("restriction");

    // The trace of the rows: TITULO before NOME gives TITULO; DESCRICAO or DESCRICAO_COMPLETA wins
    // over an earlier NOME; NOME wins over PESO; with PESO and CIDADE, PESO is taken.
    QTest::newRow("sixth is text") << "ALVOS" << QStringList{"TITULO:A", "NOME:A"} << "TITULO" << "";
    QTest::newRow("sixth is a number") << "ALVOS" << QStringList{"PESO:N", "NOME:A", "DESCRICAO:A"} << "DESCRICAO" << "";
    QTest::newRow("complete description before name")
        << "ALVOS" << QStringList{"PESO:N", "NOME:A", "DESCRICAO_COMPLETA:A"} << "DESCRICAO_COMPLETA" << "";
    QTest::newRow("name") << "ALVOS" << QStringList{"PESO:N", "NOME:A"} << "NOME" << "";
    QTest::newRow("sixth whatever it holds") << "ALVOS" << QStringList{"PESO:N", "CIDADE:A"} << "PESO" << "";
    // With only the key, no description column exists and building the form must fail.
    QTest::newRow("fewer than six, no name") << "ALVOS" << QStringList{} << "" << "";
    // With accounts at level 3, the lookup into PLANO_CONTAS is restricted to NIVEL = 3.
    QTest::newRow("accounts of the valid level")
        << "PLANO_CONTAS" << QStringList{"DESCRICAO:A", "NIVEL:N"} << "DESCRICAO" << "NIVEL = 3";
}

void TestFormModel::lookupDescriptionColumn()
{
    QFETCH(QString, table);
    QFETCH(QStringList, fields);
    QFETCH(QString, display);
    QFETCH(QString, restriction);
    TEST_INSTALLATION(inst);
    Business b(*inst);

    // The key is numeric with precision 0, to match the numeric ALVO lookup field.
    QList<FieldDef> defs{field(QStringLiteral("CODIGO"), QStringLiteral("Código"), QStringLiteral("N"), 10, 0)};
    for (const QString &f : fields) {
        // The part after the colon is the type; section(':', 0, 0) before it is the name.
        const QString tipo = f.section(QLatin1Char(':'), 1);
        defs << field(f.section(QLatin1Char(':'), 0, 0), QStringLiteral("Campo"), tipo, 40,
                      tipo == QLatin1String("N") ? std::optional<int>(0) : std::nullopt);
    }
    b.addTable(tableOf(table, 300002, defs));
    const TableDef moves = tableOf(QStringLiteral("MOVIMENTOS"), 300003,
                                   {field(QStringLiteral("MOVIMENTO"), QStringLiteral("Movimento"), QStringLiteral("+"), 10),
                                    lookupField(QStringLiteral("ALVO"), QStringLiteral("N"), table)});
    b.addTable(moves);
    const FormDef form = formOf({viewOf(10, ViewKind::Grid, moves)});
    // An empty display marks the refused row; the message must name the missing description
    // column.
    if (display.isEmpty()) {
        try {
            b.model(form);
            QFAIL("built a lookup without a description column");
        } catch (const UserError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("Não Possui Coluna de Descrição")), qPrintable(e.message()));
        }
        return;
    }
    // The level 3 here is what the PLANO_CONTAS row expects to read back as NIVEL = 3; for ALVOS
    // it has no effect.
    const auto model = b.model(form, {}, AccountSettings{3, {}});
    QCOMPARE(model->lookupCount(), 1);
    const TLookup &lookup = model->lookups().first();
    QCOMPARE(lookup.keyField, QStringLiteral("CODIGO"));
    QCOMPARE(lookup.displayField, display);
    QCOMPARE(lookup.query->restriction().text(), restriction);
    // For the first row, with TITULO, this is SELECT CODIGO, TITULO FROM ALVOS ORDER BY TITULO.
    QCOMPARE(lookup.listSql, QStringLiteral("SELECT CODIGO, %1 FROM %2 ORDER BY %1").arg(display, table));
    // The description field is named LK, the table, an underscore and the field:
    // LKMOVIMENTOS_ALVO.
    QVERIFY(model->masterDataSet().findField(QStringLiteral("LKMOVIMENTOS_ALVO")));
    QCOMPARE(model->lookupOfField(model->masterDataSet().fieldByName(QStringLiteral("ALVO"))), &lookup);
    // Running the list SQL proves it is valid on the current backend.
    b.data->select(lookup.listSql);
}

// Each row lists the description each master row shows, in key order, and how many description
// queries opening the form cost.
void TestFormModel::descriptionCache_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("rules");
    QTest::addColumn<bool>("lookups");
    QTest::addColumn<QStringList>("descriptions"); // in key order
    QTest::addColumn<int>("queries");

    // Same key in a row: one query; no key: none.
    QTest::newRow("number key") << "PRODUTOS" << true << true << QStringList{"Bebidas", "Frios", "", "Bebidas", ""} << 3;
    // Labels point to O'BRIEN, O'BRIEN, A1 and Z9; the repeated O'BRIEN is answered without a
    // query, leaving 3.
    QTest::newRow("text key bound") << "ETIQUETAS" << true << true << QStringList{"Queijo", "Queijo", "Leite", "Novo"} << 3;
    // Turning off either switch leaves every description empty and makes no query.
    QTest::newRow("rules off") << "PRODUTOS" << false << true << QStringList{"", "", "", "", ""} << 0;
    QTest::newRow("lookups off") << "PRODUTOS" << true << false << QStringList{"", "", "", "", ""} << 0;
}

void TestFormModel::descriptionCache()
{
    QFETCH(QString, table);
    QFETCH(bool, rules);
    QFETCH(bool, lookups);
    QFETCH(QStringList, descriptions);
    QFETCH(int, queries);
    TEST_INSTALLATION(inst);
    Business b(*inst);
    b.addTable(labels());

    // Uncommitted rows of the window's own transaction are described too.
    b.data->begin();
    addProducts(b);
    b.run(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES ('Z9', 'Novo', 1)"));
    for (const QString &product : QStringList{"O''BRIEN", "O''BRIEN", "A1", "Z9"})
        b.run(QStringLiteral("INSERT INTO ETIQUETAS (PRODUTO) VALUES ('%1')").arg(product));

    // RuleSwitches takes the rules switch first and the lookups switch second, matching the
    // columns.
    auto switches = std::make_shared<RuleSwitches>(RuleSwitches{rules, lookups});
    const TableDef def = table == QLatin1String("PRODUTOS") ? sampleTable(table) : labels();
    const auto model = b.model(formOf({viewOf(10, ViewKind::Grid, def)}), switches);
    // The lookup exists even with the switches off; only its queries are skipped.
    const QString lookupTable = model->lookups().first().lookupTable;
    int seen = 0;
    // The observer is set after the model is built, so only statements from open() are counted;
    // the space after the name keeps longer table names that begin with it from counting.
    b.data->setStatementObserver([&](const QString &sql, const SqlParams &) {
        if (sql.contains(QStringLiteral("FROM ") + lookupTable + QLatin1Char(' '))) {
            ++seen;
            // The key O'BRIEN must be bound as a parameter; its text never appears in the SQL.
            QVERIFY(!sql.contains(QStringLiteral("BRIEN")));
        }
    });
    model->open();
    Dataset &ds = model->masterDataSet();
    // PRODUTOS describes its GRUPO and ETIQUETAS its PRODUTO, giving LKPRODUTOS_GRUPO or
    // LKETIQUETAS_PRODUTO.
    const int lk = ds.fieldByName(QStringLiteral("LK") + table + (table == QLatin1String("PRODUTOS") ? "_GRUPO" : "_PRODUTO")).index();
    QStringList got;
    for (int row = 0; row < ds.rowCount(); ++row)
        got << ds.valueAt(row, lk).toString();
    QCOMPARE(got, descriptions);
    QCOMPARE(seen, queries);
    b.data->rollback();
}

void TestFormModel::twoLookupsOnOneTable()
{
    TEST_INSTALLATION(inst);
    Business b(*inst);
    b.addTable(labels());
    const auto model = b.model(formOf({viewOf(10, ViewKind::Grid, labels())}));
    QCOMPARE(model->lookupCount(), 2);
    // Lookup names are one per looked-up table, so two fields into PRODUTOS give a single
    // LOOKUP_PRODUTOS, next to SYNC_ETIQUETAS for the master.
    QCOMPARE(model->lookupNames(), (QStringList{"LOOKUP_PRODUTOS", "SYNC_ETIQUETAS"}));
    const Dataset &ds = model->masterDataSet();
    // Each description field follows its key field, and the three origin fields close the list.
    QCOMPARE(fieldNames(ds), (QStringList{"ETIQUETA", "PRODUTO", "LKETIQUETAS_PRODUTO", "SUBSTITUTO",
                                          "LKETIQUETAS_SUBSTITUTO", "FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM",
                                          "REG_MASTER_ORIGEM"}));
    // The lowercase name still finds PRODUTO.
    const TLookup *first = model->lookupOfField(ds.fieldByName(QStringLiteral("produto")));
    const TLookup *second = model->lookupOfField(ds.fieldByName(QStringLiteral("SUBSTITUTO")));
    // Two lookups on one table must keep separate queries, or one field's description would
    // overwrite the other's.
    QVERIFY(first && second && first != second && first->query != second->query);
    QCOMPARE(second->field, QStringLiteral("SUBSTITUTO"));
    // A description field is not itself a lookup field.
    QVERIFY(!model->lookupOfField(ds.fieldByName(QStringLiteral("LKETIQUETAS_PRODUTO"))));
    // Each lookup joins its own alias, T1 and T2, with a LEFT JOIN; the double spaces are part of
    // the exact text.
    QCOMPARE(model->joinSelect(), QStringLiteral("SELECT * FROM ETIQUETAS T0 LEFT JOIN PRODUTOS T1 ON  T1.PRODUTO =  T0.PRODUTO"
                                                 " LEFT JOIN PRODUTOS T2 ON  T2.PRODUTO =  T0.SUBSTITUTO"));
}

void TestFormModel::ordersFormAndItsTexts()
{
    TEST_INSTALLATION(inst);
    Business b(*inst);
    const auto model = b.sampleForm(QStringLiteral("PEDIDOS"));
    // PEDIDOS holds a record view on PEDIDOS and a grid on PEDIDOS_ITENS, so there are two
    // datasets.
    QCOMPARE(model->dataSetCount(), 2);
    const Dataset &orders = model->masterDataSet();
    const Dataset &items = model->dataSet(1);
    // Datasets are named TB and the table, sources DS and the table.
    QCOMPARE(orders.name(), QStringLiteral("TBPEDIDOS"));
    QCOMPARE(model->masterSource().name, QStringLiteral("DSPEDIDOS"));
    QVERIFY(model->masterSource().autoEdit);
    QCOMPARE(model->views().at(1)->source.name, QStringLiteral("DSPEDIDOS_ITENS"));
    QVERIFY(!model->masterIsGrid());
    QCOMPARE(model->masterKey(), QStringLiteral("PEDIDO"));
    QCOMPARE(fieldNames(orders), (QStringList{"PEDIDO", "CLIENTE", "LKPEDIDOS_CLIENTE", "DATA", "TOTAL",
                                              "FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM", "REG_MASTER_ORIGEM"}));
    QCOMPARE(fieldNames(items), (QStringList{"ITEM", "PEDIDO", "PRODUTO", "LKPEDIDOS_ITENS_PRODUTO", "QUANTIDADE",
                                             "PRECO", "FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM", "REG_MASTER_ORIGEM"}));
    // The detail's key keeps its own name and the view's type.
    QCOMPARE(items.field(0).definition().componentName, QStringLiteral("FDITEM_PEDIDOS_ITENS"));
    QCOMPARE(items.field(0).kind(), FieldKind::Identity);
    QCOMPARE(items.master(), &orders);
    QCOMPARE(model->lastGridDataSet(), &items);
    QVERIFY(!model->guideQuery());
    // 100005 is the dictionary number of PEDIDOS in the sample business.
    QCOMPARE(model->masterTableNumId(), 100005);

    // The detail is an INNER JOIN on its master key, and each lookup a LEFT JOIN, aliases numbered
    // in view and field order.
    const QString join = QStringLiteral("SELECT * FROM PEDIDOS T0 LEFT JOIN CLIENTES T1 ON  T1.CLIENTE =  T0.CLIENTE"
                                        " INNER JOIN PEDIDOS_ITENS T2 ON  T2.PEDIDO = T0.PEDIDO"
                                        " LEFT JOIN PRODUTOS T3 ON  T3.PRODUTO =  T2.PRODUTO");
    QCOMPARE(model->joinSelect(), join);
    // Running the join checks that it is valid on the backend.
    b.data->select(join);
    // The filter lists every table of the form, master first.
    QCOMPARE(model->tableFilterList(), QStringLiteral("TABELA = 'PEDIDOS' OR TABELA = 'PEDIDOS_ITENS'"));
    QCOMPARE(model->lookupNames(), (QStringList{"LOOKUP_CLIENTES", "LOOKUP_PRODUTOS", "SYNC_PEDIDOS"}));

    model->open();
    model->masterDataSet().setFilter(Filter::equals(QStringLiteral("PEDIDO"), 7));
    // syncDetailFilters passes the master's filter on to the details: a master filtered to order 7
    // gives the items PEDIDO = 7.
    model->syncDetailFilters();
    QCOMPARE(items.filterText(), QStringLiteral("PEDIDO = 7"));
}

void TestFormModel::guidedMasterAndItsGuide()
{
    TEST_INSTALLATION(inst);
    Business b(*inst);
    // PEDIDOS_ENTREGA has a guide table, which viewOf copies from its definition.
    const auto model = b.model(formOf({viewOf(10, ViewKind::Grid, sampleTable(QStringLiteral("PEDIDOS_ENTREGA")))}));
    // The delivery's numbered key comes from its guide, the order.
    QCOMPARE(model->masterDataSet().field(0).kind(), FieldKind::Number);
    Dataset *guide = model->guideQuery();
    QVERIFY(guide);
    QCOMPARE(guide->name(), QStringLiteral("TBPEDIDOS"));
    QCOMPARE(fieldNames(*guide), (QStringList{"PEDIDO", "CLIENTE", "DATA", "TOTAL", "FORMULARIO_ORIGEM",
                                              "TAB_MASTER_ORIGEM", "REG_MASTER_ORIGEM"}));
    // The guide's own key stays an identity while the guided key is a plain number.
    QCOMPARE(guide->field(0).kind(), FieldKind::Identity);
    model->open();
    QVERIFY(guide->isActive() && guide->isEmpty());
    // The guide opens with a filter that no row matches, so it is active but empty.
    QCOMPARE(guide->filterText(), QStringLiteral("1=2"));
    Dataset &delivery = model->masterDataSet();
    // Setting the guided key on an insert and cancelling must run without throwing.
    delivery.insert();
    delivery.field(0).setValue(5);
    delivery.cancel();
}

void TestFormModel::ruleListsAndReadData()
{
    TEST_INSTALLATION(inst);
    Business b(*inst);
    addProducts(b);
    // Builds a field filled from `column` of table `from`, found by `key`; numbers get precision
    // 2.
    const auto copied = [](const QString &campo, const QString &tipo, const QString &from, const QString &column,
                           const QString &key) {
        FieldDef f = field(campo, campo, tipo, 60, tipo == QLatin1String("N") ? std::optional<int>(2) : std::nullopt);
        f.dadosTabela = from;
        f.dadosCampo = column;
        f.dadosChave = key;
        return f;
    };
    FieldDef product = lookupField(QStringLiteral("PRODUTO"), QStringLiteral("A"), QStringLiteral("PRODUTOS"), 20);
    // The validation, routine and calculation set here each give one entry in the rule lists
    // checked below.
    product.sqlValidacao = QStringLiteral("SELECT NULL");
    product.sqlRotina = QStringLiteral("SELECT 1 AS X");
    product.msgRotina = QStringLiteral("Produto sem Rotina");
    FieldDef price = copied(QStringLiteral("PRECO_VENDA"), QStringLiteral("N"), QStringLiteral("PRODUTOS"),
                            QStringLiteral("PRECO"), QStringLiteral("PRODUTO"));
    price.sqlCalculo = QStringLiteral(":PRODUTO");
    TableDef sales = tableOf(QStringLiteral("VENDAS"), 300004,
                             {field(QStringLiteral("VENDA"), QStringLiteral("Venda"), QStringLiteral("+"), 10), product,
                              copied(QStringLiteral("DESCRICAO_PRODUTO"), QStringLiteral("A"), QStringLiteral("PRODUTOS"),
                                     QStringLiteral("DESCRICAO"), QStringLiteral("PRODUTO")),
                              price, lookupField(QStringLiteral("CLIENTE"), QStringLiteral("N"), QStringLiteral("CLIENTES")),
                              copied(QStringLiteral("NOME_CLIENTE"), QStringLiteral("A"), QStringLiteral("clientes"),
                                     QStringLiteral("NOME"), QStringLiteral("CLIENTE")),
                              copied(QStringLiteral("GRUPO_PRODUTO"), QStringLiteral("N"), QStringLiteral("PRODUTOS"),
                                     QStringLiteral("GRUPO"), QStringLiteral("PRODUTO"))});
    // The table's three SQL texts come back unchanged as the view hooks and the master
    // restriction.
    sales.sqlGravacao = QStringLiteral("SELECT 'gravação'");
    sales.sqlExclusao = QStringLiteral("SELECT 'exclusão'");
    sales.sqlRestritiva = QStringLiteral("SELECT 'restrita'");
    b.addTable(sales);
    // Routines are read by ORDEM: 10 names ROTINA_B returning S, 20 names SEM_TEXTO with no
    // instructions, 30 names ROTINA_A.
    const QString insertRoutine = QStringLiteral("INSERT INTO TABELAS_ROTINAS (TABELA, ORDEM, ROTINA, RETORNO) "
                                                 "VALUES ('VENDAS', :ORDEM, :ROTINA, :RETORNO)");
    b.dictionary->execute(insertRoutine, {{"ORDEM", 10}, {"ROTINA", "ROTINA_B"}, {"RETORNO", "S"}});
    b.dictionary->execute(insertRoutine, {{"ORDEM", 20}, {"ROTINA", "SEM_TEXTO"}, {"RETORNO", "N"}});
    b.dictionary->execute(insertRoutine, {{"ORDEM", 30}, {"ROTINA", "ROTINA_A"}, {"RETORNO", "N"}});
    b.dictionary->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('ROTINA_A', 'SELECT 1')"));
    b.dictionary->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('ROTINA_B', 'SELECT 2')"));

    // The view leaves GRUPO_PRODUTO out; the copy from PRODUTOS still fills it.
    ViewDef view = viewOf(10, ViewKind::RecordView, sales,
                          {"VENDA", "PRODUTO", "DESCRICAO_PRODUTO", "PRECO_VENDA", "CLIENTE", "NOME_CLIENTE"});
    view.fields[1].autoForm = QStringLiteral("PRODUTOS");
    const auto model = b.model(formOf({view}));

    // Copies are grouped by source table and key, PRODUTOS then CLIENTES, so three copied fields
    // give two entries.
    QCOMPARE(model->readData().size(), 2);
    const TLer_Dados &products = model->readData().at(0);
    QCOMPARE(products.tabela, QStringLiteral("VENDAS"));
    QCOMPARE(products.chave, QStringLiteral("PRODUTO"));
    QCOMPARE(products.tabelaOrigem, QStringLiteral("PRODUTOS"));
    // GRUPO_PRODUTO is in the select though not in the view, each column aliased to the field it
    // fills.
    QCOMPARE(products.select, QStringLiteral("SELECT DESCRICAO AS DESCRICAO_PRODUTO, PRECO AS PRECO_VENDA, "
                                             "GRUPO AS GRUPO_PRODUTO FROM PRODUTOS WHERE PRODUTO = :PRODUTO"));
    QCOMPARE(model->readData().at(1).select,
             QStringLiteral("SELECT NOME AS NOME_CLIENTE FROM CLIENTES WHERE CLIENTE = :CLIENTE"));
    // The bound key carries a single quote, which the parameter keeps as it is.
    const RowSet copy = b.data->select(products.select, {{QStringLiteral("PRODUTO"), QStringLiteral("O'BRIEN")}});
    QCOMPARE(copy.value(0, QStringLiteral("DESCRICAO_PRODUTO")).toString(), QStringLiteral("Queijo"));

    QCOMPARE(model->validations().size(), 1);
    QCOMPARE(model->validations().first().campo, QStringLiteral("PRODUTO"));
    QCOMPARE(model->routines().size(), 1);
    QCOMPARE(model->routines().first().mensagem, QStringLiteral("Produto sem Rotina"));
    QCOMPARE(model->calculations().size(), 1);
    QCOMPARE(model->calculations().first().campo, QStringLiteral("PRECO_VENDA"));
    QCOMPARE(model->autoFormFields().size(), 1);
    QCOMPARE(model->autoFormFields().first().formulario, QStringLiteral("PRODUTOS"));

    QCOMPARE(model->views().front()->hooks.postSql, sales.sqlGravacao);
    QCOMPARE(model->views().front()->hooks.deleteSql, sales.sqlExclusao);
    QCOMPARE(model->masterRestrictSql(), sales.sqlRestritiva);
    QCOMPARE(model->masterTableNumId(), 300004);
    // In ORDEM order; a name with no text is skipped.
    QCOMPARE(model->tableRoutines().size(), 2);
    QCOMPARE(model->tableRoutines().at(0).sql, QStringLiteral("SELECT 2"));
    QVERIFY(model->tableRoutines().at(0).retorno);
    QCOMPARE(model->tableRoutines().at(1).sql, QStringLiteral("SELECT 1"));
    QVERIFY(!model->tableRoutines().at(1).retorno);
}

// Each row gives the filter a record-view master opens with, and the key of the row shown, if any.
void TestFormModel::recordViewMasterOpens_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("withRows");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("key"); // of the record shown; empty: none

    // A numeric key opens on key 0 and shows no row, though a client exists.
    QTest::newRow("number key opens empty") << "CLIENTES" << true << "CLIENTE = 0" << "";
    // A text key opens on the greatest key, O'BRIEN, doubling its quote inside the filter.
    QTest::newRow("text key on the greatest") << "PRODUTOS" << true << "PRODUTO = 'O''BRIEN'" << "O'BRIEN";
    // With no products the text filter compares with an empty string and shows nothing.
    QTest::newRow("text key, no rows") << "PRODUTOS" << false << "PRODUTO = ''" << "";
}

void TestFormModel::recordViewMasterOpens()
{
    QFETCH(QString, table);
    QFETCH(bool, withRows);
    QFETCH(QString, filter);
    QFETCH(QString, key);
    TEST_INSTALLATION(inst);
    Business b(*inst);
    if (withRows) {
        addProducts(b);
        b.run(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    }
    const auto model = b.model(formOf({viewOf(10, ViewKind::RecordView, sampleTable(table))}));
    model->open();
    Dataset &master = model->masterDataSet();
    QCOMPARE(master.filterText(), filter);
    // The master shows one row only when a key is expected.
    QCOMPARE(master.rowCount(), key.isEmpty() ? 0 : 1);
    if (!key.isEmpty())
        QCOMPARE(model->masterKeyValue().toString(), key);
}

void TestFormModel::detailsTakeTheirLinkOnInsert()
{
    TEST_INSTALLATION(inst);
    Business b(*inst);
    addProducts(b);
    b.run(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    // ITEM is a numeric field that links each note to an item of PEDIDOS_ITENS.
    const TableDef notes = tableOf(QStringLiteral("PEDIDOS_ITENS_NOTAS"), 300005,
                                   {field(QStringLiteral("NOTA"), QStringLiteral("Nota"), QStringLiteral("+"), 10),
                                    field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("N"), 10, 0),
                                    field(QStringLiteral("TEXTO"), QStringLiteral("Texto"), QStringLiteral("A"), 60)});
    b.addTable(notes);
    FormDef form = *FormDictionary(*b.dictionary).form(QStringLiteral("PEDIDOS"));
    // A sub-detail grid follows the items, not the order; its view leaves
    // the link out and gets it all the same.
    form.views << viewOf(30, ViewKind::SubDetailGrid, notes, {"NOTA", "TEXTO"});
    const auto model = b.model(form);
    Dataset &orders = model->masterDataSet();
    Dataset &items = model->dataSet(1);
    Dataset &itemNotes = model->dataSet(2);
    // The notes follow the items as their master, not the order.
    QCOMPARE(itemNotes.master(), &items);
    // The link field ITEM exists in the notes dataset though the view does not list it.
    QCOMPARE(itemNotes.fieldByName(QStringLiteral("ITEM")).definition().componentName,
             QStringLiteral("FDPEDIDOS_ITENS_NOTAS_ITEM"));
    model->open();
    QVERIFY(items.isEmpty() && itemNotes.isEmpty());

    orders.insert();
    // Inserting an order fills DATA and sets TOTAL to 0 from the defaults.
    QVERIFY(!orders.fieldByName(QStringLiteral("DATA")).isNull());
    QCOMPARE(orders.fieldByName(QStringLiteral("TOTAL")).asInteger(), 0);
    // Client 1 is the single client inserted above, Ana.
    orders.fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    orders.post();
    // The order key is known only after post.
    const QVariant order = model->masterKeyValue();
    QVERIFY(!order.isNull());
    QCOMPARE(orders.fieldByName(QStringLiteral("LKPEDIDOS_CLIENTE")).asString(), QStringLiteral("Ana"));

    items.insert();
    // A new item takes the order key from its master when inserted, and QUANTIDADE starts at 1.
    QCOMPARE(items.fieldByName(QStringLiteral("PEDIDO")).value(), order);
    QCOMPARE(items.fieldByName(QStringLiteral("QUANTIDADE")).asInteger(), 1);
    items.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("O'BRIEN"));
    // Setting the product fills its description at once from the lookup.
    QCOMPARE(items.fieldByName(QStringLiteral("LKPEDIDOS_ITENS_PRODUTO")).asString(), QStringLiteral("Queijo"));
    items.post();
    const QVariant item = items.field(0).value();
    QVERIFY(!item.isNull());

    itemNotes.insert();
    // A new note takes its ITEM from the current item, just as items take PEDIDO from the order.
    QCOMPARE(itemNotes.fieldByName(QStringLiteral("ITEM")).value(), item);
    itemNotes.fieldByName(QStringLiteral("TEXTO")).setValue(QStringLiteral("Sem lactose"));
    itemNotes.post();
    // Reading back from the database shows both links were written, not only held in the datasets.
    QCOMPARE(b.data->selectValue(QStringLiteral("SELECT ITEM FROM PEDIDOS_ITENS_NOTAS")), item);
    QCOMPARE(b.data->selectValue(QStringLiteral("SELECT PEDIDO FROM PEDIDOS_ITENS")), order);
}

void TestFormModel::readOnlyWindowAndFieldValidation()
{
    TEST_INSTALLATION(inst);
    Business b(*inst);
    b.run(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    const FormDef form = *FormDictionary(*b.dictionary).form(QStringLiteral("PEDIDOS"));
    // The model is built directly, not through Business::model, because readOnly and onValidate
    // are set on the options.
    FormModelOptions options;
    options.data = b.data.get();
    options.dictionary = b.dictionary.get();

    // A record opened for reading refuses changes in every view.
    options.readOnly = true;
    {
        FormModel model(form, options);
        model.open();
        // Both the master and the detail refuse insert in a read-only window.
        QVERIFY_THROWS_EXCEPTION(UserError, model.masterDataSet().insert());
        QVERIFY_THROWS_EXCEPTION(UserError, model.dataSet(1).insert());
    }

    // The window's validation runs when a field its views list is set, with
    // the new value visible, and a refusal keeps the old one.
    options.readOnly = false;
    QStringList validated;
    // The callback sees the field with the new value already set; throwing refuses the change.
    options.onValidate = [&](Field &f) {
        validated << f.name();
        if (f.name() == QLatin1String("CLIENTE") && f.asInteger() == 99)
            throw UserError(QStringLiteral("Cliente Inexistente..."));
    };
    FormModel model(form, options);
    model.open();
    Dataset &orders = model.masterDataSet();
    orders.insert();
    orders.fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    // Only CLIENTE was validated, so the defaults filled in by insert do not run the validation.
    QCOMPARE(validated, QStringList{QStringLiteral("CLIENTE")});
    QVERIFY_THROWS_EXCEPTION(UserError, orders.fieldByName(QStringLiteral("CLIENTE")).setValue(99));
    // After the refusal of 99 the field still holds 1, and post succeeds with it.
    QCOMPARE(orders.fieldByName(QStringLiteral("CLIENTE")).asInteger(), 1);
    orders.post();
}

// Each row lists the fields of a grid master on CLIENTES and the dataset fields expected, or none
// when the form is refused.
void TestFormModel::masterKeyedOnTheTableKey_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("fields"); // empty: refused

    QTest::newRow("key listed first") << QStringList{"CLIENTE", "NOME"}
                                      << QStringList{"CLIENTE", "NOME", "FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM",
                                                     "REG_MASTER_ORIGEM"};
    // With NOME first the master would be keyed on NOME, which is refused.
    QTest::newRow("another field first") << QStringList{"NOME", "CLIENTE"} << QStringList{};
    // A view with no fields still gets the key CLIENTE and the three origin fields.
    QTest::newRow("no field listed") << QStringList{}
                                     << QStringList{"CLIENTE", "FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM",
                                                    "REG_MASTER_ORIGEM"};
}

void TestFormModel::masterKeyedOnTheTableKey()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, fields);
    TEST_INSTALLATION(inst);
    Business b(*inst);
    ViewDef view = viewOf(10, ViewKind::Grid, sampleTable(QStringLiteral("CLIENTES")), listed);
    // viewOf fills an empty list with every field, so the fields are cleared here to get a view
    // with none.
    if (listed.isEmpty())
        view.fields.clear();
    if (fields.isEmpty()) {
        try {
            b.model(formOf({view}));
            QFAIL("a master keyed on NOME was built");
        } catch (const UserError &e) {
            // The message names the form TESTE, the table, its key CLIENTE and the wrong field
            // NOME, word for word.
            QCOMPARE(e.message(), QStringLiteral("O Primeiro Campo da Visão Principal do Formulário TESTE Deve Ser o "
                                                 "Campo Chave da Tabela CLIENTES (CLIENTE), e Não NOME..."));
        }
        return;
    }
    const auto model = b.model(formOf({view}));
    QCOMPARE(fieldNames(model->masterDataSet()), fields);
    // The key field is CLIENTE in both rows that build a model.
    QCOMPARE(model->masterDataSet().keyField()->name(), QStringLiteral("CLIENTE"));
    model->open();
}

// Each row writes the detail view's table name in some form and says whether the form is refused,
// with the exact message.
void TestFormModel::viewTablesByName_data()
{
    QTest::addColumn<QString>("detailTable"); // the second view's table as written
    QTest::addColumn<QString>("refused");     // empty: built

    QTest::newRow("as stored") << QStringLiteral("PEDIDOS_ITENS") << QString();
    // Case and surrounding blanks are ignored when a view's table is looked up in the dictionary.
    QTest::newRow("another case, blanks") << QStringLiteral(" pedidos_itens ") << QString();
    QTest::newRow("not in the dictionary")
        << QStringLiteral("PEDIDOS_X") << QStringLiteral("Tabela PEDIDOS_X Não Encontrada no Dicionário...");
}

void TestFormModel::viewTablesByName()
{
    QFETCH(QString, detailTable);
    QFETCH(QString, refused);
    TEST_INSTALLATION(inst);
    Business b(*inst);
    ViewDef items = viewOf(20, ViewKind::Grid, sampleTable(QStringLiteral("PEDIDOS_ITENS")), {"ITEM", "PEDIDO"});
    // Only the table name changes; the fields stay those of PEDIDOS_ITENS.
    items.tabela = detailTable;
    const FormDef form = formOf({viewOf(10, ViewKind::RecordView, sampleTable(QStringLiteral("PEDIDOS")), {"PEDIDO"}), items});
    if (!refused.isEmpty()) {
        try {
            b.model(form);
            QFAIL("a view on a table the dictionary lacks was built");
        } catch (const UserError &e) {
            QCOMPARE(e.message(), refused);
        }
        return;
    }
    const auto model = b.model(form);
    // A built form gives the detail its two listed fields and the three origin fields, whichever
    // way the name was written.
    QCOMPARE(fieldNames(model->dataSet(1)),
             (QStringList{"ITEM", "PEDIDO", "FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM", "REG_MASTER_ORIGEM"}));
}

// The tests run without a GUI application.
QTEST_GUILESS_MAIN(TestFormModel)
#include "tst_formmodel.moc"
