// One table of dictionary cases, each taken the whole way a user takes it:
// the table is described in the dictionary, created by the DDL, shown by a
// form read back from the dictionary, and a new record is posted through
// that form. Defaults, keys, the letter case of names, field types and the
// lookup's description column, on both backends.

#include "TestInstallation.h"

#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDictionary.h"
#include "designer/ApplyTableDdl.h"
#include "designer/TableDesigner.h"
#include "engine/form/FormModel.h"

#include <QTest>

namespace {

// "CAMPO|TIPO|TAMANHO|REQUERIDO|PADRAO|LOOKUP"
FieldDef fieldOf(const QString &row)
{
    const QStringList p = row.split(QLatin1Char('|'));
    const QString tipo = p.at(1);
    FieldDef f = DictionaryRows::field(p.at(0), p.at(0), tipo, p.at(2).toInt(),
                                       tipo == QLatin1String("N") ? std::optional<int>(0) : std::nullopt);
    f.requerido = p.at(3);
    f.padrao = p.at(4);
    f.lookup = p.value(5);
    if (f.hasLookup())
        f.tipoLookup = 2;
    return f;
}

// The form `code`: one record view of `table` showing `fields`.
void writeRecordForm(Connection &dictionary, const QString &code, const QString &table, const QStringList &fields)
{
    FormDef written;
    written.formulario = code;
    written.descricao = code;
    ViewDef view;
    view.ordem = 10;
    view.tipo = static_cast<int>(ViewKind::RecordView);
    view.tabela = table;
    for (const QString &name : fields) {
        ViewFieldDef vf;
        vf.field.campo = name;
        view.fields << vf;
    }
    written.views << view;
    DictionaryRows::writeForm(dictionary, written);
}

// "CAMPO=value"
std::pair<QString, QString> pairOf(const QString &text)
{
    return {text.section(QLatin1Char('='), 0, 0), text.section(QLatin1Char('='), 1)};
}

} // namespace

class TestDictionaryForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void dictionaryToPostedRow_data();
    void dictionaryToPostedRow();
    void designedTableNumbersBesideItsKey();
};

void TestDictionaryForms::dictionaryToPostedRow_data()
{
    QTest::addColumn<QString>("table");          // as TABELAS holds it
    QTest::addColumn<QStringList>("fields");     // CAMPOS rows, see fieldOf
    QTest::addColumn<QString>("viewTable");      // as VISOES holds it
    QTest::addColumn<QStringList>("viewFields"); // as CAMPOS_VISOES holds them
    QTest::addColumn<QString>("formError");      // empty: the form is built
    QTest::addColumn<QStringList>("typed");      // into a new record
    QTest::addColumn<QStringList>("stored");     // the posted row; empty: the post is refused
    QTest::addColumn<QString>("byDefault");      // a row inserted with its key alone holds this
    QTest::addColumn<QString>("lookup");         // display column and its size

    const QStringList colour = {QStringLiteral("COR|N|10|S||")};
    QTest::newRow("text default with a quote")
        << "CORES" << colour + QStringList{"NOME|A|40|N|D'Avila|"} << "CORES" << QStringList{"COR", "NOME"} << ""
        << QStringList{"COR=1"} << QStringList{"COR=1", "NOME=D'Avila"} << "NOME=D'Avila" << "";
    QTest::newRow("text default already quoted")
        << "CORES" << colour + QStringList{"NOME|A|40|N|'AZUL'|"} << "CORES" << QStringList{"COR", "NOME"} << ""
        << QStringList{"COR=1"} << QStringList{"COR=1", "NOME=AZUL"} << "NOME=AZUL" << "";
    QTest::newRow("quoted default with a doubled quote")
        << "CORES" << colour + QStringList{"NOME|A|40|N|'D''Avila'|"} << "CORES" << QStringList{"COR", "NOME"} << ""
        << QStringList{"COR=1"} << QStringList{"COR=1", "NOME=D'Avila"} << "NOME=D'Avila" << "";
    QTest::newRow("key neither numbered nor required")
        << "CORES" << QStringList{"COR|A|10|N||", "NOME|A|40|N||"} << "CORES" << QStringList{"COR", "NOME"} << ""
        << QStringList{"NOME=Verde"} << QStringList{} << "" << "";
    QTest::newRow("names in another case")
        << "Cores" << QStringList{"Cor|N|10|S||", "Nome|A|40|N|Azul|"} << "CORES" << QStringList{"COR", "NOME"} << ""
        << QStringList{"COR=1", "NOME=Verde"} << QStringList{"COR=1", "NOME=Verde"} << "NOME=Azul" << "";
    QTest::newRow("long text in a view")
        << "CORES" << colour + QStringList{"OBS|T|1|N||"} << "CORES" << QStringList{"COR", "OBS"}
        << "O Campo OBS da Tabela CORES é do Tipo \"T\", que Não Pode Ser Exibido em um Formulário..."
        << QStringList{} << QStringList{} << "" << "";
    QTest::newRow("float in a view")
        << "CORES" << colour + QStringList{"PESO|F|10|N||"} << "CORES" << QStringList{"COR", "PESO"}
        << "O Campo PESO da Tabela CORES é do Tipo \"F\", que Não Pode Ser Exibido em um Formulário..."
        << QStringList{} << QStringList{} << "" << "";
    // A number the server gives beside the key the user types, required
    // as the designer makes every new field.
    const QStringList numbered = {QStringLiteral("NUMERO|+|10|S||")};
    QTest::newRow("numbered field beside the key")
        << "CORES" << colour + numbered + QStringList{"NOME|A|40|N||"} << "CORES" << QStringList{"COR", "NUMERO", "NOME"}
        << "" << QStringList{"COR=1", "NOME=Azul"} << QStringList{"COR=1", "NUMERO=1", "NOME=Azul"} << "NUMERO=2" << "";
    QTest::newRow("numbered field beside a text key")
        << "CORES" << QStringList{"COR|A|10|S||"} + numbered << "CORES" << QStringList{"COR", "NUMERO"} << ""
        << QStringList{"COR=AZ"} << QStringList{"COR=AZ", "NUMERO=1"} << "" << "";
    QTest::newRow("numbered field not required")
        << "CORES" << colour + QStringList{"NUMERO|+|10|N||"} << "CORES" << QStringList{"COR", "NUMERO"} << ""
        << QStringList{"COR=1"} << QStringList{"COR=1", "NUMERO=1"} << "NUMERO=2" << "";
    // MARCAS is described by its key alone; its sixth column is text.
    QTest::newRow("lookup table described in part")
        << "CORES" << colour + QStringList{"MARCA|N|10|N||MARCAS"} << "CORES" << QStringList{"COR", "MARCA"} << ""
        << QStringList{"COR=1", "MARCA=7"} << QStringList{"COR=1", "MARCA=7"} << "" << "TITULO:30";
}

void TestDictionaryForms::dictionaryToPostedRow()
{
    QFETCH(QString, table);
    QFETCH(QStringList, fields);
    QFETCH(QString, viewTable);
    QFETCH(QStringList, viewFields);
    QFETCH(QString, formError);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, stored);
    QFETCH(QString, byDefault);
    QFETCH(QString, lookup);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    auto data = inst->openData();

    // A lookup table made outside the designer.
    DictionaryRows::writeTable(*dictionary, DictionaryRows::table(QStringLiteral("MARCAS"), QStringLiteral("Marcas"), 400001,
                                                                  {fieldOf(QStringLiteral("MARCA|N|10|S||"))}));
    data->execute(QStringLiteral("CREATE TABLE MARCAS (MARCA NUMERIC(10) NOT NULL PRIMARY KEY, "
                                 "FORMULARIO_ORIGEM NUMERIC(6), TAB_MASTER_ORIGEM NUMERIC(6), REG_MASTER_ORIGEM NUMERIC(15), "
                                 "REG_LOG_INCLUSAO NUMERIC(15), TITULO VARCHAR(30), NOME VARCHAR(20))"));
    data->execute(QStringLiteral("INSERT INTO MARCAS (MARCA, TITULO, NOME) VALUES (7, 'Acme', 'ACME')"));

    QList<FieldDef> defs;
    for (const QString &row : fields)
        defs << fieldOf(row);
    const TableDef def = DictionaryRows::table(table, QStringLiteral("Cores"), 400002, defs);
    DictionaryRows::writeTable(*dictionary, def);
    ApplyTableDdl(*dictionary, *data).run(table);

    writeRecordForm(*dictionary, QStringLiteral("CORES"), viewTable, viewFields);
    const std::optional<FormDef> form = FormDictionary(*dictionary).form(QStringLiteral("CORES"));
    QVERIFY(form);

    FormModelOptions options;
    options.data = data.get();
    options.dictionary = dictionary.get();
    std::unique_ptr<FormModel> model;
    QString refusal;
    try {
        model = std::make_unique<FormModel>(*form, options);
    } catch (const UserError &e) {
        refusal = e.message();
    }
    QCOMPARE(refusal, formError);
    if (!model)
        return;

    Dataset &ds = model->masterDataSet();
    QCOMPARE(ds.fieldCount() >= viewFields.size(), true);
    if (!lookup.isEmpty()) {
        QCOMPARE(model->lookupCount(), 1);
        QCOMPARE(model->lookups().first().displayField, lookup.section(QLatin1Char(':'), 0, 0));
        QCOMPARE(ds.fieldByName(QStringLiteral("LKCORES_MARCA")).definition().size,
                 lookup.section(QLatin1Char(':'), 1).toInt());
    }

    model->open();
    ds.insert();
    for (const QString &value : typed) {
        const auto [name, text] = pairOf(value);
        ds.fieldByName(name).setAsString(text);
    }
    bool posted = true;
    try {
        ds.post();
    } catch (const UserError &) {
        posted = false;
    }
    QCOMPARE(posted, !stored.isEmpty());
    QStringList columns;
    for (const QString &value : stored)
        columns << pairOf(value).first;
    const RowSet rows = data->select(QStringLiteral("SELECT %1 FROM CORES")
                                         .arg(columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", "))));
    QCOMPARE(rows.rowCount(), stored.isEmpty() ? 0 : 1);
    for (int i = 0; i < stored.size(); ++i)
        QCOMPARE(rows.value(0, i).toString(), pairOf(stored.at(i)).second);
    if (stored.isEmpty()) {
        // Nor can a statement of its own store a row without a key.
        QVERIFY_THROWS_EXCEPTION(UserError, data->execute(QStringLiteral("INSERT INTO CORES (NOME) VALUES ('Roxo')")));
    }

    if (!byDefault.isEmpty()) {
        const auto [name, value] = pairOf(byDefault);
        data->execute(QStringLiteral("INSERT INTO CORES (COR) VALUES (99)"));
        QCOMPARE(data->selectValue(QStringLiteral("SELECT %1 FROM CORES WHERE COR = 99").arg(name)).toString(), value);
    }
}

// A table made field by field in the table designer, with a field of every
// other type and a number the server gives beside the key the user types,
// created by the designer's DDL run, takes rows typed into its form.
void TestDictionaryForms::designedTableNumbersBesideItsKey()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    auto data = inst->openData();

    TableDesigner designer(*dictionary, QStringLiteral("ANA"));
    designer.open();
    QVERIFY(!designer.openTable(QStringLiteral("FICHAS")));
    // "CAMPO|TIPO|TAMANHO|REQUERIDO", each typed as in the field grid; the
    // designer makes every new field required.
    const QStringList typedFields = {"CODIGO|N|10|S", "NUMERO|+|10|S", "PACIENTE|A|40|S", "NASCIMENTO|D|1|N",
                                     "VIGENTE|L|1|N",   "OBS|T|1|N",     "PESO|F|1|N",  "NOTAS|M|1|N",
                                     "VISITA|H|1|N",  "VERSAO|R|1|N"};
    Dataset &fields = designer.fields();
    for (const QString &row : typedFields) {
        const QStringList p = row.split(QLatin1Char('|'));
        fields.append();
        fields.fieldByName(QStringLiteral("CAMPO")).setAsString(p.at(0));
        fields.fieldByName(QStringLiteral("TITULO")).setAsString(p.at(0));
        fields.fieldByName(QStringLiteral("TIPO")).setAsString(p.at(1));
        fields.fieldByName(QStringLiteral("TAMANHO")).setAsString(p.at(2));
        QCOMPARE(fields.fieldByName(QStringLiteral("REQUERIDO")).asString(), QStringLiteral("S"));
        fields.fieldByName(QStringLiteral("REQUERIDO")).setAsString(p.at(3));
    }
    designer.save();
    ApplyTableDdl(*dictionary, *data).run(QStringLiteral("FICHAS"));

    // Long texts, floats and row versions have no control in a form.
    writeRecordForm(*dictionary, QStringLiteral("FICHAS"), QStringLiteral("FICHAS"),
                    {"CODIGO", "NUMERO", "PACIENTE", "NASCIMENTO", "VIGENTE", "NOTAS", "VISITA"});
    const std::optional<FormDef> form = FormDictionary(*dictionary).form(QStringLiteral("FICHAS"));
    QVERIFY(form);
    FormModelOptions options;
    options.data = data.get();
    options.dictionary = dictionary.get();
    FormModel model(*form, options);
    model.open();
    Dataset &ds = model.masterDataSet();
    QVERIFY(ds.fieldByName(QStringLiteral("NUMERO")).isReadOnly());
    for (const auto &[key, name] : {std::pair{"7", "Ana"}, std::pair{"3", "Bia"}}) {
        ds.insert();
        ds.fieldByName(QStringLiteral("CODIGO")).setAsString(QString::fromLatin1(key));
        ds.fieldByName(QStringLiteral("PACIENTE")).setAsString(QString::fromLatin1(name));
        ds.post();
    }
    // The form shows the number the row got.
    QCOMPARE(ds.fieldByName(QStringLiteral("NUMERO")).asString(), QStringLiteral("2"));
    const RowSet rows = data->select(QStringLiteral("SELECT CODIGO, NUMERO, PACIENTE FROM FICHAS ORDER BY NUMERO"));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toString() + QLatin1Char(' ') + rows.value(0, 1).toString() + QLatin1Char(' ')
                 + rows.value(0, 2).toString(),
             QStringLiteral("7 1 Ana"));
    QCOMPARE(rows.value(1, 0).toString() + QLatin1Char(' ') + rows.value(1, 1).toString() + QLatin1Char(' ')
                 + rows.value(1, 2).toString(),
             QStringLiteral("3 2 Bia"));
}

QTEST_MAIN(TestDictionaryForms)
#include "tst_dictionaryforms.moc"
