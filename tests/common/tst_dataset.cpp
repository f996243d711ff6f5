// The dataset's state machine: the order of its events, silent aborts that
// leave every state as it was, field validation with nested assignments,
// typed fields and filters with bound values.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/Errors.h"

#include <QTest>

using namespace DatasetFixture;

namespace {

// Runs a script of operations separated by ';': insert, append, edit, post,
// cancel, delete, first, next, prior, last, or FIELD=VALUE.
void run(Dataset &ds, const QString &script)
{
    for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (step.contains(QLatin1Char('='))) {
            ds.fieldByName(step.section(QLatin1Char('='), 0, 0)).setAsString(step.section(QLatin1Char('='), 1));
            continue;
        }
        static const QHash<QString, void (Dataset::*)()> ops{
            {QStringLiteral("insert"), &Dataset::insert}, {QStringLiteral("append"), &Dataset::append},
            {QStringLiteral("edit"), &Dataset::edit},     {QStringLiteral("post"), &Dataset::post},
            {QStringLiteral("cancel"), &Dataset::cancel}, {QStringLiteral("delete"), &Dataset::remove},
            {QStringLiteral("first"), &Dataset::first},   {QStringLiteral("next"), &Dataset::next},
            {QStringLiteral("prior"), &Dataset::prior},   {QStringLiteral("last"), &Dataset::last}};
        QVERIFY2(ops.contains(step), qPrintable(step));
        (ds.*ops.value(step))();
    }
}

QString stateName(DatasetState s)
{
    switch (s) {
    case DatasetState::Inactive: return QStringLiteral("Inactive");
    case DatasetState::Browse: return QStringLiteral("Browse");
    case DatasetState::Insert: return QStringLiteral("Insert");
    case DatasetState::Edit: return QStringLiteral("Edit");
    case DatasetState::CalcFields: return QStringLiteral("CalcFields");
    }
    return {};
}

// Every event appends "Name(State)" to the log; `abortIn` throws SilentAbort.
void recordEvents(Dataset &ds, QStringList *log, const QString &abortIn = {})
{
    auto hook = [log, abortIn](const QString &name) {
        return [log, abortIn, name](Dataset &d) {
            *log << name + QLatin1Char('(') + stateName(d.state()) + QLatin1Char(')');
            if (name == abortIn)
                throw SilentAbort();
        };
    };
    DatasetEvents &e = ds.events();
    e.beforeInsert = hook(QStringLiteral("BeforeInsert"));
    e.afterInsert = hook(QStringLiteral("AfterInsert"));
    e.beforeEdit = hook(QStringLiteral("BeforeEdit"));
    e.afterEdit = hook(QStringLiteral("AfterEdit"));
    e.beforePost = hook(QStringLiteral("BeforePost"));
    e.afterPost = hook(QStringLiteral("AfterPost"));
    e.beforeCancel = hook(QStringLiteral("BeforeCancel"));
    e.afterCancel = hook(QStringLiteral("AfterCancel"));
    e.beforeDelete = hook(QStringLiteral("BeforeDelete"));
    e.afterDelete = hook(QStringLiteral("AfterDelete"));
}

} // namespace

class TestDataset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void eventOrder_data();
    void eventOrder();
    void silentAbortLeavesStateAsItWas_data();
    void silentAbortLeavesStateAsItWas();
    void refusals_data();
    void refusals();
    void validationSeesNewValueAndRestoresOld();
    void nestedValidationsAndRulesSwitch();
    void typedFields_data();
    void typedFields();
    void filtersBindTheirValues();
    void missingColumnFailsAtOpen();
};

void TestDataset::eventOrder_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("finalState");

    QTest::newRow("insert") << "insert" << "BeforeInsert(Browse) AfterInsert(Insert)" << "Insert";
    QTest::newRow("insert, post")
        << "insert;NOME=Novo;post"
        << "BeforeInsert(Browse) AfterInsert(Insert) BeforePost(Insert) AfterPost(Browse)" << "Browse";
    QTest::newRow("append, cancel")
        << "append;cancel" << "BeforeInsert(Browse) AfterInsert(Insert) BeforeCancel(Insert) AfterCancel(Browse)"
        << "Browse";
    QTest::newRow("edit, post") << "edit;NOME=Outro;post"
                                << "BeforeEdit(Browse) AfterEdit(Edit) BeforePost(Edit) AfterPost(Browse)" << "Browse";
    QTest::newRow("edit twice fires once") << "edit;edit" << "BeforeEdit(Browse) AfterEdit(Edit)" << "Edit";
    QTest::newRow("changed edit posts on move")
        << "edit;NOME=Outro;next" << "BeforeEdit(Browse) AfterEdit(Edit) BeforePost(Edit) AfterPost(Browse)"
        << "Browse";
    QTest::newRow("unchanged edit cancels on move")
        << "edit;next" << "BeforeEdit(Browse) AfterEdit(Edit) BeforeCancel(Edit) AfterCancel(Browse)" << "Browse";
    QTest::newRow("changed insert posts on append")
        << "insert;NOME=A;append"
        << "BeforeInsert(Browse) AfterInsert(Insert) BeforePost(Insert) AfterPost(Browse) BeforeInsert(Browse) "
           "AfterInsert(Insert)"
        << "Insert";
    QTest::newRow("delete") << "delete" << "BeforeDelete(Browse) AfterDelete(Browse)" << "Browse";
    QTest::newRow("delete while editing")
        << "edit;NOME=X;delete" << "BeforeEdit(Browse) AfterEdit(Edit) BeforeDelete(Edit) AfterDelete(Browse)"
        << "Browse";
    QTest::newRow("delete while inserting cancels")
        << "insert;delete" << "BeforeInsert(Browse) AfterInsert(Insert) BeforeCancel(Insert) AfterCancel(Browse)"
        << "Browse";
    QTest::newRow("post and cancel in browse do nothing") << "post;cancel" << "" << "Browse";
}

void TestDataset::eventOrder()
{
    QFETCH(QString, script);
    QFETCH(QString, events);
    QFETCH(QString, finalState);
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    addClients(inst->data(), 3);
    auto ds = clients(inst->data());
    ds->open();
    QStringList log;
    recordEvents(*ds, &log);
    run(*ds, script);
    QCOMPARE(log.join(QLatin1Char(' ')), events);
    QCOMPARE(stateName(ds->state()), finalState);
}

void TestDataset::silentAbortLeavesStateAsItWas_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("abortIn");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("nome");  // current NOME after the abort
    QTest::addColumn<int>("rowsRead");
    QTest::addColumn<QString>("stored"); // NOME of client 1 in the table

    QTest::newRow("before insert") << "" << "insert" << "BeforeInsert" << "Browse" << "Cliente 1" << 3 << "Cliente 1";
    QTest::newRow("after insert") << "" << "insert" << "AfterInsert" << "Browse" << "Cliente 1" << 3 << "Cliente 1";
    QTest::newRow("before edit") << "" << "edit" << "BeforeEdit" << "Browse" << "Cliente 1" << 3 << "Cliente 1";
    QTest::newRow("after edit") << "" << "edit" << "AfterEdit" << "Browse" << "Cliente 1" << 3 << "Cliente 1";
    QTest::newRow("before post") << "edit;NOME=Novo" << "post" << "BeforePost" << "Edit" << "Novo" << 3
                                 << "Cliente 1";
    QTest::newRow("before post on move")
        << "edit;NOME=Novo" << "next" << "BeforePost" << "Edit" << "Novo" << 3 << "Cliente 1";
    QTest::newRow("before cancel") << "edit;NOME=Novo" << "cancel" << "BeforeCancel" << "Edit" << "Novo" << 3
                                   << "Cliente 1";
    QTest::newRow("before delete") << "" << "delete" << "BeforeDelete" << "Browse" << "Cliente 1" << 3
                                   << "Cliente 1";
    QTest::newRow("insert aborted keeps the edit")
        << "edit;NOME=Novo" << "insert" << "BeforePost" << "Edit" << "Novo" << 3 << "Cliente 1";
}

void TestDataset::silentAbortLeavesStateAsItWas()
{
    QFETCH(QString, prepare);
    QFETCH(QString, script);
    QFETCH(QString, abortIn);
    QFETCH(QString, state);
    QFETCH(QString, nome);
    QFETCH(int, rowsRead);
    QFETCH(QString, stored);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    addClients(c, 3);
    auto ds = clients(c);
    ds->open();
    run(*ds, prepare);
    QStringList log;
    recordEvents(*ds, &log, abortIn);
    QVERIFY_THROWS_EXCEPTION(SilentAbort, run(*ds, script));
    QCOMPARE(stateName(ds->state()), state);
    QCOMPARE(ds->fieldByName(QStringLiteral("NOME")).asString(), nome);
    QCOMPARE(ds->rowCount(), rowsRead);
    QCOMPARE(ds->currentRow(), 0);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT NOME FROM CLIENTES WHERE CLIENTE = 1")).toString(), stored);
    QCOMPARE(count(c, QStringLiteral("CLIENTES")), 3);
}

void TestDataset::refusals_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("message");

    QTest::newRow("assignment while browsing") << "NOME=X" << false << "Modo de Edição ou Inclusão";
    QTest::newRow("identity is read-only") << "edit;CLIENTE=9" << false << "Não Pode Ser Modificado";
    QTest::newRow("read-only dataset refuses edit") << "edit" << true << "Somente Leitura";
    QTest::newRow("read-only dataset refuses insert") << "insert" << true << "Somente Leitura";
    QTest::newRow("read-only dataset refuses delete") << "delete" << true << "Somente Leitura";
    QTest::newRow("not a number") << "edit;VALOR=abc" << false << "Não é um Valor Numérico Válido";
    QTest::newRow("not a date") << "edit;DATA=31/02/2026" << false << "Não é uma Data Válida";
    QTest::newRow("required field left empty") << "insert;VALOR=5;post" << false
                                               << "Campo \"Nome do Cliente\" Preenchimento Obrigatório...";
}

void TestDataset::refusals()
{
    QFETCH(QString, script);
    QFETCH(bool, readOnly);
    QFETCH(QString, message);
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    addClients(inst->data(), 1);
    auto ds = std::make_unique<Dataset>(inst->data(), QStringLiteral("CLIENTES"));
    auto def = clients(inst->data());
    for (const auto &f : def->fields()) {
        FieldDef d = f->definition();
        d.required = d.name == QLatin1String("NOME");
        ds->addField(d);
    }
    ds->setReadOnly(readOnly);
    ds->open();
    try {
        run(*ds, script);
        QFAIL("no refusal");
    } catch (const UserError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QCOMPARE(ds->fieldByName(QStringLiteral("VALOR")).asInteger(), ds->state() == DatasetState::Insert ? 5 : 10);
    QCOMPARE(count(inst->data(), QStringLiteral("CLIENTES")), 1);
}

void TestDataset::validationSeesNewValueAndRestoresOld()
{
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    addClients(inst->data(), 1);
    auto ds = clients(inst->data());
    Field &nome = ds->fieldByName(QStringLiteral("NOME"));
    QStringList seen;
    nome.setOnValidate([&seen](Field &f) {
        seen << f.asString() + QLatin1Char('/') + f.oldValue().toString()
                    + (f.isValidating() ? QStringLiteral("/validating") : QString());
        if (f.asString() == QLatin1String("RUIM"))
            throw UserError(QStringLiteral("Nome recusado"));
    });
    ds->open();
    ds->edit();
    nome.setValue(QStringLiteral("BOM"));
    QVERIFY_THROWS_EXCEPTION(UserError, nome.setValue(QStringLiteral("RUIM")));
    QCOMPARE(nome.asString(), QStringLiteral("BOM"));
    QVERIFY(!nome.isValidating());
    QCOMPARE(seen, QStringList({QStringLiteral("BOM/Cliente 1/validating"),
                                QStringLiteral("RUIM/Cliente 1/validating")}));
    ds->post();
    QCOMPARE(inst->data().selectValue(QStringLiteral("SELECT NOME FROM CLIENTES")).toString(), QStringLiteral("BOM"));
}

void TestDataset::nestedValidationsAndRulesSwitch()
{
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    addClients(inst->data(), 1);
    auto ds = clients(inst->data());
    auto switches = std::make_shared<RuleSwitches>();
    ds->setRuleSwitches(switches);
    Field &nome = ds->fieldByName(QStringLiteral("NOME"));
    Field &valor = ds->fieldByName(QStringLiteral("VALOR"));
    Field &obs = ds->fieldByName(QStringLiteral("OBS"));
    QStringList order;
    // NOME sets VALOR, whose rule sets OBS; a VALOR above 100 is refused and
    // the refusal reaches the outer assignment too.
    nome.setOnValidate([&](Field &f) {
        order << QStringLiteral("NOME");
        valor.setValue(f.asString().size() * 10);
        order << QStringLiteral("NOME done");
    });
    valor.setOnValidate([&](Field &f) {
        order << QStringLiteral("VALOR");
        obs.setValue(QStringLiteral("valor %1").arg(f.asInteger()));
        if (f.asInteger() > 100)
            throw UserError(QStringLiteral("Valor alto"));
    });
    obs.setOnValidate([&](Field &) { order << QStringLiteral("OBS"); });
    ds->open();
    ds->edit();
    nome.setValue(QStringLiteral("ABCD"));
    QCOMPARE(order.join(QLatin1Char(',')), QStringLiteral("NOME,VALOR,OBS,NOME done"));
    QCOMPARE(valor.asInteger(), 40);
    QCOMPARE(obs.asString(), QStringLiteral("valor 40"));

    order.clear();
    QVERIFY_THROWS_EXCEPTION(UserError, nome.setValue(QStringLiteral("ABCDEFGHIJKL")));
    QCOMPARE(order.join(QLatin1Char(',')), QStringLiteral("NOME,VALOR,OBS"));
    QCOMPARE(nome.asString(), QStringLiteral("ABCD"));
    QCOMPARE(valor.asInteger(), 40);
    // The inner rule's own assignment had succeeded and stays.
    QCOMPARE(obs.asString(), QStringLiteral("valor 120"));

    order.clear();
    switches->rules = false;
    nome.setValue(QStringLiteral("ABCDEFGHIJKL"));
    QVERIFY(order.isEmpty());
    QCOMPARE(valor.asInteger(), 40);
}

void TestDataset::typedFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("stored");

    QTest::newRow("money, Brazilian") << "VALOR" << "1.234,5" << "1.234,50" << "1234.50";
    QTest::newRow("money, plain") << "VALOR" << "0.1" << "0,10" << "0.10";
    QTest::newRow("money, whole") << "VALOR" << "7" << "7,00" << "7";
    QTest::newRow("date") << "DATA" << "14/12/2026" << "14/12/2026" << "2026-12-14T00:00:00.000";
    QTest::newRow("date and time") << "DATA" << "14/12/2026 10:30:15" << "14/12/2026 10:30:15"
                                   << "2026-12-14T10:30:15.000";
    QTest::newRow("empty is null") << "VALOR" << "" << "" << "";
    QTest::newRow("memo") << "OBS" << "linha 1\nlinha 2" << "linha 1\nlinha 2" << "linha 1\nlinha 2";
}

void TestDataset::typedFields()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, display);
    QFETCH(QString, stored);
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    addClients(inst->data(), 1);
    auto ds = clients(inst->data());
    ds->open();
    ds->edit();
    Field &f = ds->fieldByName(field.toLower());
    f.setAsString(typed);
    QCOMPARE(f.displayText(), display);
    ds->post();
    ds->close();
    ds->open();
    QCOMPARE(f.displayText(), display);
    const QVariant v = f.value();
    QString text;
    if (v.typeId() == QMetaType::QDateTime)
        text = v.toDateTime().toString(Qt::ISODateWithMs);
    else if (v.metaType() == QMetaType::fromType<Decimal>())
        text = v.value<Decimal>().toString();
    else
        text = v.toString();
    QCOMPARE(text, stored);
    if (!stored.isEmpty() && f.isNumeric())
        QCOMPARE(f.asDecimal(), *Decimal::parsePlain(stored));
    QCOMPARE(f.isNull(), stored.isEmpty());
}

void TestDataset::filtersBindTheirValues()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    addClients(c, 5);
    c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('O''Brien')"));
    auto ds = clients(c);
    ds->setFilter(Filter::nothing());
    ds->open();
    QCOMPARE(ds->filterText(), QStringLiteral("1=2"));
    QVERIFY(ds->isEmpty());

    ds->setFilter(Filter::equals(QStringLiteral("NOME"), QStringLiteral("O'Brien")));
    QCOMPARE(ds->filterText(), QStringLiteral("NOME = 'O''Brien'"));
    QCOMPARE(ds->rowCount(), 1);
    QCOMPARE(ds->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 6);

    // A value that reads like SQL is only a value.
    ds->setFilter(Filter::equals(QStringLiteral("NOME"), QStringLiteral("x' OR '1'='1")));
    QVERIFY(ds->isEmpty());

    Filter range = Filter::equals(QStringLiteral("CLIENTE"), 3);
    range.where(QStringLiteral("VALOR"), Filter::Op::GreaterOrEqual, 30);
    ds->setFilter(range);
    QCOMPARE(ds->filterText(), QStringLiteral("CLIENTE = 3 AND VALOR >= 30"));
    QCOMPARE(ds->rowCount(), 1);

    // Setting the same filter again does not read; another one does.
    const qint64 before = ds->statementCount();
    Filter same = Filter::equals(QStringLiteral("CLIENTE"), 3);
    same.where(QStringLiteral("VALOR"), Filter::Op::GreaterOrEqual, 30);
    ds->setFilter(same);
    QCOMPARE(ds->statementCount(), before);
    ds->setFilter(Filter());
    QCOMPARE(ds->statementCount(), before + 1);
    QCOMPARE(ds->rowCount(), 6);

    QVERIFY_THROWS_EXCEPTION(UserError, Filter::equals(QStringLiteral("NOME; DROP TABLE CLIENTES"), 1));
    QVERIFY_THROWS_EXCEPTION(UserError, Dataset(c, QStringLiteral("CLIENTES; DROP TABLE X")));
}

void TestDataset::missingColumnFailsAtOpen()
{
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    auto ds = clients(inst->data());
    ds->addField({QStringLiteral("TELEFONE"), FieldKind::String, 20});
    try {
        ds->open();
        QFAIL("opened");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("TBCLIENTES: Campo 'TELEFONE' Não Encontrado..."));
    }
    QVERIFY(!ds->isActive());
}

QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
