// FieldValidate over a form built from the dictionary, on both backends:
// the order of the rules, the calculation chain and its guard, validation
// and warning answers, routines (no row, a row, a form to open, a failure),
// the federal tax id question, the product search with read-data copies,
// the package chooser asked only for a bar code sold in several packages,
// the bank-slip line, the workflow lock and the window's RulesActive.

#include "TestInstallation.h"

#include "ScriptedPrompts.h"
#include "SampleBusinessTables.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/ApplyTableDdl.h"
#include "engine/form/FormModel.h"
#include "engine/rules/FieldRuleHost.h"
#include "engine/rules/FieldRules.h"

#include <QTest>

using DictionaryRows::field;

namespace {

// Stands in for the window: records each prompt, form opening, product search and package question
// the rules make, and answers with the canned searchAnswer and package.
class TestHost : public FieldRuleHost
{
public:
    // asked.asked collects the prompt texts shown; asked.answers holds the answers the tests queue
    // for confirm and ask prompts.
    ScriptedPrompts asked;
    QStringList openedForms;
    QStringList searches;
    QVariant searchAnswer;
    std::optional<PackagingChoice> package;
    QStringList packagesAsked;

    UserPrompts &prompts() override { return asked; }
    void openFormForInsert(const QString &formCode) override { openedForms << formCode; }
    QVariant searchProduct(const QString &text) override
    {
        searches << text;
        return searchAnswer;
    }
    std::optional<PackagingChoice> choosePackaging(const QVariant &barcode) override
    {
        packagesAsked << barcode.toString();
        return package;
    }
};

// Numeric field of width 15, two decimals unless given; the caption repeats the name.
FieldDef number(const QString &name, int decimals = 2)
{
    return field(name, name, QStringLiteral("N"), 15, decimals);
}

// Type "A" text field, 60 characters unless given.
FieldDef text(const QString &name, int size = 60)
{
    return field(name, name, QStringLiteral("A"), size);
}

// These helpers take the FieldDef by value and return the changed copy, so rules can be stacked
// inline in a field list.
FieldDef withCalc(FieldDef f, const QString &sql)
{
    f.sqlCalculo = sql;
    return f;
}

FieldDef withValidation(FieldDef f, const QString &sql)
{
    f.sqlValidacao = sql;
    return f;
}

FieldDef withRoutine(FieldDef f, const QString &sql, const QString &message = {})
{
    f.sqlRotina = sql;
    f.msgRotina = message;
    return f;
}

// Read-data copy: the value of `column` in `table`, found through the `key` column, is copied into
// this field.
FieldDef copiedFrom(FieldDef f, const QString &table, const QString &column, const QString &key)
{
    f.dadosTabela = table;
    f.dadosCampo = column;
    f.dadosChave = key;
    return f;
}

// One table in both databases, a form with a record view of it, and the
// field rules of that form.
struct Fixture
{
    // The later tests insert into PRODUTOS, CLIENTES, USUARIOS_FORMULARIOS, WORKFLOW and
    // WORKFLOW_TABELAS without creating them, so they come from the sample tables made here.
    explicit Fixture(TestInstallation &inst) : dictionary(inst.openDictionary()), data(inst.openData())
    {
        SampleBusinessTables::create(*dictionary, *data);
        // One RuleSwitches object is shared by the form model and the rules, so flipping `rules`
        // in rulesSwitchedOff reaches both.
        switches = std::make_shared<RuleSwitches>();
    }

    void addTable(const QString &name, qint64 numid, const QList<FieldDef> &fields)
    {
        // Writes the definition into the dictionary, then creates the table in the data database
        // from it.
        DictionaryRows::writeTable(*dictionary, DictionaryRows::table(name, name, numid, fields));
        ApplyTableDdl(*dictionary, *data).run(name);
    }

    // The form over `table` (every field), its rules and an appended row.
    Dataset &open(const QString &table, const QList<FieldDef> &fields)
    {
        // Each open() takes the next id from 310000 up; tables added by hand pass their own 32000x
        // ids so they do not clash.
        addTable(table, 310000 + numid++, fields);
        ViewDef view;
        view.ordem = 10;
        view.tipo = static_cast<int>(ViewKind::RecordView);
        view.tabela = table;
        for (const FieldDef &f : fields) {
            ViewFieldDef vf;
            vf.field = f;
            vf.field.tabela = table;
            vf.visivel = QStringLiteral("S");
            view.fields << vf;
        }
        FormDef form;
        form.formulario = QStringLiteral("TESTE");
        form.views << view;
        FormModelOptions options;
        options.data = data.get();
        options.dictionary = dictionary.get();
        options.switches = switches;
        options.onValidate = [this](Field &f) { rules->validate(f); };
        model = std::make_unique<FormModel>(form, options);
        FieldRules::Options ruleOptions;
        ruleOptions.grants = data.get();
        ruleOptions.userId = 1;
        ruleOptions.switches = switches;
        // A fixed day keeps date-dependent rules, such as the bank-slip due-date factor, giving
        // the same answer on each run.
        ruleOptions.today = [] { return QDate(2025, 3, 1); };
        DictionarySql::Context context;
        context.connection = data.get();
        // The host is passed by pointer; it is declared before `model` and `rules`, so it is
        // destroyed after both.
        rules = std::make_unique<FieldRules>(*model, context, ruleOptions, &host);
        model->open();
        Dataset &ds = model->masterDataSet();
        // A new appended row gives each test a blank record to edit.
        ds.append();
        return ds;
    }

    // Sets `name` to `value`; the refusal's message, or empty.
    QString set(Dataset &ds, const QString &name, const QVariant &value)
    {
        try {
            // A refused value raises UserError from setValue; the refusal is returned as text so
            // tests can compare it with QCOMPARE.
            ds.fieldByName(name).setValue(value);
        } catch (const UserError &e) {
            return e.message();
        }
        return {};
    }

    // Declaration order sets destruction order: `rules` goes before `model`, which goes before the
    // connections both use.
    std::unique_ptr<Connection> dictionary;
    std::unique_ptr<Connection> data;
    std::shared_ptr<RuleSwitches> switches;
    TestHost host;
    std::unique_ptr<FormModel> model;
    std::unique_ptr<FieldRules> rules;
    int numid = 0;
};

QString valueText(const Dataset &ds, const QString &name)
{
    const Field &f = ds.fieldByName(name);
    // "NULL" lets tests tell an unset field from zero.
    if (f.isNull())
        return QStringLiteral("NULL");
    // Written without the trailing zeros of the column's scale.
    QString text = f.asDecimal().toString();
    // Only text with a decimal point is trimmed, so "10.00" becomes "10." and then "10", and
    // "20.0040" becomes "20.004", while "100" stays whole.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

class TestFieldRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test below runs once for every backend row added here.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void calculationChainAndGuard();
    void validationAnswers();
    void routines();
    void federalTaxId();
    void productSearchAndCopies();
    void packagesOfABarcode();
    void bankSlip();
    void workflowLock();
    void rulesSwitchedOff();
};

// X is computed from Y and Y from X; setting X=10 gives Y=20 and Z=20+1=21, and the guard stops
// Y's change from recomputing X as 20/2+1=11.
void TestFieldRules::calculationChainAndGuard()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    // Y follows X, Z follows Y, and X would follow Y back.
    Dataset &ds = f.open(QStringLiteral("CALCULOS"),
                         {field(QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("+"), 10),
                          withCalc(number(QStringLiteral("X")), QStringLiteral(":Y / 2 + 1")),
                          withCalc(number(QStringLiteral("Y")), QStringLiteral(":X * 2")),
                          withCalc(number(QStringLiteral("Z")), QStringLiteral("SELECT :Y + 1")),
                          withCalc(number(QStringLiteral("ZERO")), QStringLiteral(":X * 0")),
                          withCalc(number(QStringLiteral("QUASE"), 4), QStringLiteral(":X * 0 + 20.001")),
                          withCalc(number(QStringLiteral("FALHA")), QStringLiteral("SELECT :X FROM TABELA_QUE_NAO_EXISTE"))});
    // QUASE starts at 20.004 so its calculation (20.001) can be seen being skipped, the two
    // agreeing to two decimals.
    ds.fieldByName(QStringLiteral("QUASE")).setValue(QVariant::fromValue(*Decimal::parsePlain(QStringLiteral("20.004"))));

    QCOMPARE(f.set(ds, QStringLiteral("X"), 10), QString());
    QCOMPARE(valueText(ds, QStringLiteral("X")), QStringLiteral("10"));   // never comes back to X
    QCOMPARE(valueText(ds, QStringLiteral("Y")), QStringLiteral("20"));
    QCOMPARE(valueText(ds, QStringLiteral("Z")), QStringLiteral("21"));
    QCOMPARE(valueText(ds, QStringLiteral("ZERO")), QStringLiteral("0")); // 0 into NULL is assigned
    QCOMPARE(valueText(ds, QStringLiteral("QUASE")), QStringLiteral("20.004")); // equal to two decimals
    QCOMPARE(valueText(ds, QStringLiteral("FALHA")), QStringLiteral("NULL"));   // silent
    QVERIFY(f.host.asked.asked.isEmpty());

    // The guard lives for one change: the next change chains again.
    QCOMPARE(f.set(ds, QStringLiteral("X"), 3), QString());
    // X=3 gives Y=3*2=6 and Z=6+1=7, so the chain ran again.
    QCOMPARE(valueText(ds, QStringLiteral("Y")), QStringLiteral("6"));
    QCOMPARE(valueText(ds, QStringLiteral("Z")), QStringLiteral("7"));
    // Changing Y by hand runs Y's dependants: X and Z, once each.
    QCOMPARE(f.set(ds, QStringLiteral("Y"), 40), QString());
    // X is recomputed from Y as 40/2+1=21; that change to X does not feed back into Y, which stays
    // 40.
    QCOMPARE(valueText(ds, QStringLiteral("X")), QStringLiteral("21"));
    QCOMPARE(valueText(ds, QStringLiteral("Y")), QStringLiteral("40"));
    QCOMPARE(valueText(ds, QStringLiteral("Z")), QStringLiteral("41"));
}

// The validation SQL answers NULL to accept, a message to refuse, or a message prefixed "alerta:"
// to warn and keep the value.
void TestFieldRules::validationAnswers()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    Dataset &ds = f.open(
        QStringLiteral("VALIDACOES"),
        {field(QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("+"), 10),
         withValidation(number(QStringLiteral("VALOR")),
                        QStringLiteral("SELECT CASE WHEN :VALOR > 100 THEN 'Valor Acima do Limite...' "
                                       "WHEN :VALOR > 50 THEN 'alerta:Confira o Valor' END")),
         withCalc(number(QStringLiteral("DOBRO")), QStringLiteral(":VALOR * 2")),
         withValidation(number(QStringLiteral("REMOTO")), QStringLiteral("--SERVIDOR_REMOTO\nSELECT NULL"))});
    struct Case
    {
        int value;
        QString refusal;
        QStringList asked;
        QString kept;
        QString doubled;
    };
    // 10 passes quietly with DOBRO 20; 60 shows the warning as an inform prompt and keeps DOBRO
    // 120; 150 is refused, leaving VALOR 60 and DOBRO 120 from before.
    const QList<Case> cases = {
        {10, {}, {}, QStringLiteral("10"), QStringLiteral("20")},
        {60, {}, {QStringLiteral("inform: Confira o Valor")}, QStringLiteral("60"), QStringLiteral("120")},
        // A refused value is not kept, and the rules after the validation do not run.
        {150, QStringLiteral("Valor Acima do Limite..."), {}, QStringLiteral("60"), QStringLiteral("120")},
    };
    for (const Case &c : cases) {
        f.host.asked.asked.clear();
        QCOMPARE(f.set(ds, QStringLiteral("VALOR"), c.value), c.refusal);
        QCOMPARE(f.host.asked.asked, c.asked);
        QCOMPARE(valueText(ds, QStringLiteral("VALOR")), c.kept);
        QCOMPARE(valueText(ds, QStringLiteral("DOBRO")), c.doubled);
    }
    // The central server cannot be reached and the user gives up.
    f.host.asked.asked.clear();
    // The retry question is answered No, so the value is refused with the try-later message and
    // REMOTO stays NULL.
    f.host.asked.answers = {UserPrompts::Answer::No};
    QCOMPARE(f.set(ds, QStringLiteral("REMOTO"), 1),
             QStringLiteral("Tente Mais Tarde quando a Internet Estiver Funcionando..."));
    QCOMPARE(f.host.asked.asked,
             QStringList{QStringLiteral("confirm: Não Foi Possível Acessar o Servidor Central, Tentar Novamente ?")});
    QVERIFY(ds.fieldByName(QStringLiteral("REMOTO")).isNull());
}

// A routine's SQL runs after the change: no row refuses if there is a message, a returned row's
// columns are copied into fields, and an EXEC_FORM column names a form to open for insert.
void TestFieldRules::routines()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    Dataset &ds = f.open(
        QStringLiteral("ROTINAS"),
        {field(QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("+"), 10),
         withRoutine(text(QStringLiteral("SEM_LINHA")), QStringLiteral("SELECT 1 AS X WHERE 1 = 2"),
                     QStringLiteral("Nenhum Cadastro Encontrado...")),
         withRoutine(text(QStringLiteral("SEM_MENSAGEM")), QStringLiteral("SELECT 1 AS X WHERE 1 = 2")),
         withRoutine(text(QStringLiteral("COPIA")),
                     QStringLiteral("SELECT :COPIA || '!' AS NOME, 99 AS ID, 5 AS NAO_EXISTE, "
                                    "'abc' AS QUANTIA")),
         withRoutine(text(QStringLiteral("ABRE")), QStringLiteral("SELECT 'CLIENTES' AS EXEC_FORM")),
         withRoutine(text(QStringLiteral("FALHA")), QStringLiteral("SELECT X FROM TABELA_QUE_NAO_EXISTE")),
         withRoutine(text(QStringLiteral("FALHA_MENSAGEM")), QStringLiteral("SELECT X FROM TABELA_QUE_NAO_EXISTE"),
                     QStringLiteral("Sem Rotina...")),
         text(QStringLiteral("NOME")), number(QStringLiteral("QUANTIA"))});
    struct Case
    {
        QString field;
        QString refusal;
        QStringList asked;
    };
    const QString failed = QStringLiteral("inform: Erro Durante a Execução da SQL - Rotinas Definida no Campo ");
    // SEM_LINHA refuses with its message and SEM_MENSAGEM accepts; a failing SQL shows an inform
    // prompt naming the field, and refuses too only when a message is set.
    const QList<Case> cases = {
        {QStringLiteral("SEM_LINHA"), QStringLiteral("Nenhum Cadastro Encontrado..."), {}},
        {QStringLiteral("SEM_MENSAGEM"), {}, {}},
        {QStringLiteral("COPIA"), {}, {}},
        {QStringLiteral("FALHA"), {}, {failed + QStringLiteral("FALHA")}},
        {QStringLiteral("FALHA_MENSAGEM"), QStringLiteral("Sem Rotina..."), {failed + QStringLiteral("FALHA_MENSAGEM")}},
        // The user has no grant on CLIENTES yet.
        {QStringLiteral("ABRE"), QStringLiteral("Acesso Negado..."), {}},
    };
    for (const Case &c : cases) {
        f.host.asked.asked.clear();
        QCOMPARE(f.set(ds, c.field, QStringLiteral("ana")), c.refusal);
        QCOMPARE(f.host.asked.asked, c.asked);
        // A refused value is cleared, so the field reads empty; an accepted one keeps "ana".
        QCOMPARE(ds.fieldByName(c.field).asString(), c.refusal.isEmpty() ? QStringLiteral("ana") : QString());
    }
    // The row's columns named like writable fields were copied; the rest skipped.
    QCOMPARE(ds.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("ana!"));
    QVERIFY(ds.fieldByName(QStringLiteral("ID")).isNull());
    QVERIFY(ds.fieldByName(QStringLiteral("QUANTIA")).isNull());
    QVERIFY(f.host.openedForms.isEmpty());

    // The grant for user 1, the userId given to the rules, with insert allowed on CLIENTES, lets
    // ABRE's form open.
    f.data->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO) "
                                   "VALUES (1, 'CLIENTES', 'S')"));
    QCOMPARE(f.set(ds, QStringLiteral("ABRE"), QStringLiteral("ana")), QString());
    QCOMPARE(f.host.openedForms, QStringList{QStringLiteral("CLIENTES")});
}

void TestFieldRules::federalTaxId()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    Dataset &ds = f.open(QStringLiteral("PESSOAS"), {field(QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("+"), 10),
                                                      text(QStringLiteral("CGC_CPF"), 18)});
    struct Case
    {
        QString typed;
        QList<UserPrompts::Answer> answers;
        QString refusal;
        QString kept;
    };
    const QString refused = QStringLiteral("Informe a Inscrição Federal Correta");
    // Valid ids pass with no prompt; an invalid one asks, Yes keeps it, and No or Cancel refuse
    // it, leaving the value kept by the Yes row.
    const QList<Case> cases = {
        {QStringLiteral("529.982.247-25"), {}, {}, QStringLiteral("529.982.247-25")},
        {QStringLiteral("52998224724"), {UserPrompts::Answer::Yes}, {}, QStringLiteral("52998224724")},
        {QStringLiteral("52998224723"), {UserPrompts::Answer::No}, refused, QStringLiteral("52998224724")},
        {QStringLiteral("52998224723"), {UserPrompts::Answer::Cancel}, refused, QStringLiteral("52998224724")},
        {QStringLiteral("11.222.333/0001-81"), {}, {}, QStringLiteral("11.222.333/0001-81")},
    };
    for (const Case &c : cases) {
        f.host.asked.asked.clear();
        f.host.asked.answers = c.answers;
        QCOMPARE(f.set(ds, QStringLiteral("CGC_CPF"), c.typed), c.refusal);
        // One prompt per scripted answer: none for a valid id, one for an invalid one.
        QCOMPARE(f.host.asked.asked.size(), c.answers.size());
        if (!c.answers.isEmpty())
            QCOMPARE(f.host.asked.asked.first(), QStringLiteral("ask: Inscrição Federal Inválida..."));
        QCOMPARE(ds.fieldByName(QStringLiteral("CGC_CPF")).asString(), c.kept);
    }
}

// Typed text "NxCODE" splits into a quantity and a code or bar code; with no "x" prefix the text
// is the code or description and the quantity is 1.
void TestFieldRules::productSearchAndCopies()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    f.addTable(QStringLiteral("PRODUTOS_EAN"), 320001, {text(QStringLiteral("EAN"), 20), text(QStringLiteral("PRODUTO"), 20)});
    f.addTable(QStringLiteral("PRODUTOS_VENDA"), 320002,
               {text(QStringLiteral("PRODUTO"), 20), number(QStringLiteral("PRECO_MAXIMO")),
                number(QStringLiteral("PRECO_VENDA")), number(QStringLiteral("DESCONTO_PADRAO")),
                number(QStringLiteral("DESCONTO_MAXIMO"))});
    // A1 and A2 get sale rows; A3 and A4 have none, and A2 is also reachable through bar code
    // 7891000100103.
    for (const char *sql : {"INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES ('A1', 'Leite Integral', 4)",
                            "INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES ('A2', 'Sal Grosso', 3)",
                            "INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES ('A3', 'Xarope de Groselha', 9)",
                            "INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES ('A4', 'Xarope de Guaraná', 9)",
                            "INSERT INTO PRODUTOS_EAN (EAN, PRODUTO) VALUES ('7891000100103', 'A2')",
                            "INSERT INTO PRODUTOS_VENDA (PRODUTO, PRECO_MAXIMO, PRECO_VENDA, DESCONTO_PADRAO) "
                            "VALUES ('A1', 10, 8.5, 0)",
                            "INSERT INTO PRODUTOS_VENDA (PRODUTO, PRECO_MAXIMO, PRECO_VENDA, DESCONTO_PADRAO) "
                            "VALUES ('A2', 0, 9.99, 5)"})
        f.data->execute(QString::fromUtf8(sql));
    Dataset &ds = f.open(
        QStringLiteral("VENDAS_ITENS"),
        {field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10),
         text(QStringLiteral("BUSCA_PRODUTO"), 40), text(QStringLiteral("PRODUTO"), 20),
         copiedFrom(text(QStringLiteral("DESCRICAO_PRODUTO")), QStringLiteral("PRODUTOS"), QStringLiteral("DESCRICAO"),
                    QStringLiteral("PRODUTO")),
         number(QStringLiteral("QUANTIDADE"), 3), number(QStringLiteral("VALOR_UNITARIO")),
         number(QStringLiteral("TOTAL_DESCONTO"))});
    struct Case
    {
        QString typed;
        QString search;      // what stays in BUSCA_PRODUTO
        QString product;
        QString description; // copied by the read-data rule of PRODUTO
        QString quantity;
        QString unitPrice;
        QString discount;
        QStringList dialog;  // texts the product search dialog was opened on
    };
    // Only a search with several hits opens the dialog, and this canned answer picks A4 there.
    f.host.searchAnswer = QStringLiteral("A4");
    // A1 takes PRECO_MAXIMO 10 as the unit price, with discount (10-8.5)*3=4.5; A2 has maximum 0,
    // so it takes PRECO_VENDA 9.99 with 5% of 2*9.99=0.999, shown as 1 at two decimals; A4 has no
    // sale row and gets 0 and 0.
    const QList<Case> cases = {
        {QStringLiteral("3xA1"), QStringLiteral("A1"), QStringLiteral("A1"), QStringLiteral("Leite Integral"),
         QStringLiteral("3"), QStringLiteral("10"), QStringLiteral("4.5"), {}},
        {QStringLiteral("2X7891000100103"), QStringLiteral("7891000100103"), QStringLiteral("A2"),
         QStringLiteral("Sal Grosso"), QStringLiteral("2"), QStringLiteral("9.99"), QStringLiteral("1"), {}},
        {QStringLiteral("leite"), QStringLiteral("leite"), QStringLiteral("A1"), QStringLiteral("Leite Integral"),
         QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("1.5"), {}},
        // "XAROPE" is a description, not a quantity: two hits open the dialog.
        {QStringLiteral("XAROPE"), QStringLiteral("XAROPE"), QStringLiteral("A4"), QStringLiteral("Xarope de Guaraná"),
         QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), {QStringLiteral("XAROPE")}},
    };
    for (const Case &c : cases) {
        f.host.searches.clear();
        QCOMPARE(f.set(ds, QStringLiteral("BUSCA_PRODUTO"), c.typed), QString());
        QCOMPARE(ds.fieldByName(QStringLiteral("BUSCA_PRODUTO")).asString(), c.search);
        QCOMPARE(ds.fieldByName(QStringLiteral("PRODUTO")).asString(), c.product);
        QCOMPARE(ds.fieldByName(QStringLiteral("DESCRICAO_PRODUTO")).asString(), c.description);
        QCOMPARE(valueText(ds, QStringLiteral("QUANTIDADE")), c.quantity);
        QCOMPARE(valueText(ds, QStringLiteral("VALOR_UNITARIO")), c.unitPrice);
        QCOMPARE(valueText(ds, QStringLiteral("TOTAL_DESCONTO")), c.discount);
        QCOMPARE(f.host.searches, c.dialog);
    }
}

void TestFieldRules::packagesOfABarcode()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    // 111 leads to A1 with no package row, so the chooser is not asked; 222 leads to A2, which has
    // a package row.
    f.addTable(QStringLiteral("PRODUTOS_EAN"), 320005, {text(QStringLiteral("EAN"), 20), text(QStringLiteral("PRODUTO"), 20)});
    // The packages table is created straight in the data database, outside the dictionary.
    f.data->execute(QStringLiteral("CREATE TABLE PRODUTOS_EMBALAGENS (PRODUTO VARCHAR(20), "
                                   "QUANTIDADE_EMBALAGEM NUMERIC(15,3), UNIDADE_MEDIDA VARCHAR(6))"));
    for (const char *sql : {"INSERT INTO PRODUTOS_EAN (EAN, PRODUTO) VALUES ('111', 'A1')",
                            "INSERT INTO PRODUTOS_EAN (EAN, PRODUTO) VALUES ('222', 'A2')",
                            "INSERT INTO PRODUTOS_EMBALAGENS VALUES ('A2', 12, 'CX')"})
        f.data->execute(QString::fromUtf8(sql));
    Dataset &ds = f.open(QStringLiteral("ITENS_EAN"),
                         {field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10),
                          text(QStringLiteral("EAN"), 20), text(QStringLiteral("PRODUTO"), 20),
                          number(QStringLiteral("QUANTIDADE_EMBALAGEM"), 3), text(QStringLiteral("UNIDADE_MEDIDA"), 6),
                          number(QStringLiteral("VALOR_UNITARIO"))});
    // The chooser's answer: 12 per package, unit CX, price 30.5, which land in UNIDADE_MEDIDA and
    // VALOR_UNITARIO.
    f.host.package = PackagingChoice{12, QStringLiteral("CX"), QVariant::fromValue(*Decimal::parsePlain(QStringLiteral("30.5")))};
    struct Case
    {
        QString typed;
        QString product;
        QString unit;
        QString price;
        QStringList asked; // bar codes the chooser was opened for
    };
    // 333 is in no bar-code table: nothing is changed and nothing is asked, so A2, CX and 30.5
    // stay from the row before.
    const QList<Case> cases = {
        {QStringLiteral("111"), QStringLiteral("A1"), QString(), QStringLiteral("NULL"), {}},
        {QStringLiteral("222"), QStringLiteral("A2"), QStringLiteral("CX"), QStringLiteral("30.5"), {QStringLiteral("222")}},
        {QStringLiteral("333"), QStringLiteral("A2"), QStringLiteral("CX"), QStringLiteral("30.5"), {}},
    };
    for (const Case &c : cases) {
        f.host.packagesAsked.clear();
        QCOMPARE(f.set(ds, QStringLiteral("EAN"), c.typed), QString());
        QCOMPARE(ds.fieldByName(QStringLiteral("PRODUTO")).asString(), c.product);
        QCOMPARE(ds.fieldByName(QStringLiteral("UNIDADE_MEDIDA")).asString(), c.unit);
        QCOMPARE(valueText(ds, QStringLiteral("VALOR_UNITARIO")), c.price);
        QCOMPARE(f.host.packagesAsked, c.asked);
    }
}

void TestFieldRules::bankSlip()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    f.addTable(QStringLiteral("ENTIDADES"), 320003, {number(QStringLiteral("ENTIDADE"), 0), text(QStringLiteral("NOME"))});
    f.addTable(QStringLiteral("TITULOS_PAGAR"), 320004,
               {number(QStringLiteral("TITULO_PAGAR"), 0), number(QStringLiteral("ENTIDADE"), 0),
                field(QStringLiteral("VENCIMENTO"), QStringLiteral("Vencimento"), QStringLiteral("D"), 1),
                number(QStringLiteral("VALOR"))});
    // The due date is bound as a midnight QDateTime and the value as a Decimal, both matching how
    // the rule looks payables up.
    const auto payable = [&](int number, const QDate &due, const QString &value) {
        f.data->execute(QStringLiteral("INSERT INTO TITULOS_PAGAR (TITULO_PAGAR, ENTIDADE, VENCIMENTO, VALOR) "
                                       "VALUES (:T, 1, :V, :VALOR)"),
                        {{QStringLiteral("T"), number},
                         {QStringLiteral("V"), QDateTime(due, QTime(0, 0))},
                         {QStringLiteral("VALOR"), QVariant::fromValue(*Decimal::parsePlain(value))}});
    };
    f.data->execute(QStringLiteral("INSERT INTO ENTIDADES (ENTIDADE, NOME) VALUES (1, 'Fornecedor')"));
    payable(10, QDate(2025, 2, 21), QStringLiteral("1234.56"));  // factor 9999
    payable(11, QDate(2025, 2, 22), QStringLiteral("100.00"));   // factor 1000, after the restart
    payable(12, QDate(2025, 3, 10), QStringLiteral("50.00"));    // factor 1016
    payable(13, QDate(2025, 3, 10), QStringLiteral("50.00"));
    Dataset &ds = f.open(QStringLiteral("PAGAMENTOS"),
                         {field(QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("+"), 10),
                          text(QStringLiteral("CODIGO_BARRAS_BOLETO"), 60), number(QStringLiteral("TITULO_PAGAR"), 0),
                          number(QStringLiteral("LOCAL_COBRANCA"), 0), number(QStringLiteral("NOSSO_NUMERO"), 0)});
    struct Case
    {
        QString line;
        QString refusal;
        QString payable;
    };
    // The first three digits feed LOCAL_COBRANCA and the rest of the head gives NOSSO_NUMERO; each
    // tail is a four-digit due-date factor followed by a ten-digit value in cents.
    const QString head = QStringLiteral("23790.12345 67123.456789 01234.567890 1 ");
    const QString notFound = QStringLiteral("Título Não Encontrado...");
    // 9999 with 1234.56 finds payable 10 and 1000 with 100.00 finds 11; 100.01 and a short line
    // are refused and leave 11; 1016 with 50.00 matches both 12 and 13, so it is accepted but
    // fills nothing.
    const QList<Case> cases = {
        {head + QStringLiteral("99990000123456"), {}, QStringLiteral("10")},
        {head + QStringLiteral("10000000010000"), {}, QStringLiteral("11")},
        {head + QStringLiteral("10000000010001"), notFound, QStringLiteral("11")},
        {QStringLiteral("2379012345"), notFound, QStringLiteral("11")},
        // Two payables match: nothing is filled.
        {head + QStringLiteral("10160000005000"), {}, QStringLiteral("11")},
    };
    for (const Case &c : cases) {
        QCOMPARE(f.set(ds, QStringLiteral("CODIGO_BARRAS_BOLETO"), c.line), c.refusal);
        QCOMPARE(valueText(ds, QStringLiteral("TITULO_PAGAR")), c.payable);
    }
    // These were filled from the head of the accepted lines, so they hold after the whole loop.
    QCOMPARE(valueText(ds, QStringLiteral("LOCAL_COBRANCA")), QStringLiteral("237"));
    QCOMPARE(valueText(ds, QStringLiteral("NOSSO_NUMERO")), QStringLiteral("2345678901234"));
}

void TestFieldRules::workflowLock()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    // The installation's own event tables, as the save posts into them.
    // Clients 1 to 5, made by the clients' form.
    for (int client = 1; client <= 5; ++client) {
        f.data->execute(QStringLiteral("INSERT INTO CLIENTES (NOME, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM) "
                                       "VALUES ('Cliente', 200001, 100002)"));
    }
    // Client 1 waits, 2 was rejected, 3 waited and then was rejected, 4
    // has no event, 5 waits on an event that posts another table.
    const auto event = [&](int number, const char *status, int client, const char *table) {
        f.data->execute(QStringLiteral("INSERT INTO WORKFLOW (WORKFLOW, STATUS, TIPO, FORMULARIO_ORIGEM, "
                                       "TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM) VALUES (:W, :S, 'A', 200001, 100002, :C)"),
                        {{QStringLiteral("W"), number}, {QStringLiteral("S"), QString::fromLatin1(status)},
                         {QStringLiteral("C"), client}});
        f.data->execute(QStringLiteral("INSERT INTO WORKFLOW_TABELAS (WORKFLOW, TABELA) VALUES (:W, :T)"),
                        {{QStringLiteral("W"), number}, {QStringLiteral("T"), QString::fromLatin1(table)}});
    };
    event(1, "P", 1, "CLIENTES");
    event(2, "R", 2, "clientes");
    event(3, "P", 3, "CLIENTES");
    event(4, "R", 3, "CLIENTES");
    event(5, "P", 5, "PRODUTOS");
    // A lookup into CLIENTES makes the chosen client's workflow events decide whether the value is
    // taken.
    FieldDef client = number(QStringLiteral("CLIENTE"), 0);
    client.lookup = QStringLiteral("CLIENTES");
    client.tipoLookup = 1;
    Dataset &ds = f.open(QStringLiteral("VISITAS"),
                         {field(QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("+"), 10), client});
    const QString waiting = QStringLiteral("Registro Aguardando Aprovação no Workflow");
    const QString rejected = QStringLiteral("Registro Reprovado no Workflow");
    // Lower-case "clientes" still counts for client 2; client 3's rejection outweighs its waiting
    // event; client 5's event posts PRODUTOS, so it does not block.
    const QList<std::pair<int, QString>> cases = {{1, waiting}, {2, rejected}, {3, rejected}, {4, {}}, {5, {}}};
    for (const auto &[value, refusal] : cases)
        QCOMPARE(f.set(ds, QStringLiteral("CLIENTE"), value), refusal);
}

void TestFieldRules::rulesSwitchedOff()
{
    TEST_INSTALLATION(inst);
    Fixture f(*inst);
    // The field is CPF rather than CGC_CPF, so "123" is accepted with no tax id check even once
    // rules are on.
    Dataset &ds = f.open(QStringLiteral("PESSOAS"),
                         {field(QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("+"), 10),
                          text(QStringLiteral("CPF"), 18),
                          withValidation(number(QStringLiteral("VALOR")), QStringLiteral("SELECT 'Recusado'")),
                          withCalc(number(QStringLiteral("DOBRO")), QStringLiteral(":VALOR * 2"))});
    // With rules off, neither the validation nor the calculation runs and no prompt appears;
    // switching back on refuses the next VALOR straight away.
    f.switches->rules = false;
    QCOMPARE(f.set(ds, QStringLiteral("CPF"), QStringLiteral("123")), QString());
    QCOMPARE(f.set(ds, QStringLiteral("VALOR"), 5), QString());
    QVERIFY(ds.fieldByName(QStringLiteral("DOBRO")).isNull());
    QVERIFY(f.host.asked.asked.isEmpty());
    f.switches->rules = true;
    QCOMPARE(f.set(ds, QStringLiteral("VALOR"), 6), QStringLiteral("Recusado"));
}

QTEST_GUILESS_MAIN(TestFieldRules)
#include "tst_fieldrules.moc"
