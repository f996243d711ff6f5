// One table of dictionary cases, each taken the whole way a user takes it:
// the table is described in the dictionary, created by the DDL, shown by a
// form read back from the dictionary, and a new record is posted through
// that form. Defaults, keys, the letter case of names, field types and the
// lookup's description column, on both backends.

#include "TestInstallation.h"

#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDictionary.h"
#include "designer/ApplyTableDdl.h"
#include "engine/FormModel.h"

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

    FormDef written;
    written.formulario = QStringLiteral("CORES");
    written.descricao = QStringLiteral("Cores");
    ViewDef view;
    view.ordem = 10;
    view.tipo = static_cast<int>(ViewKind::RecordView);
    view.tabela = viewTable;
    for (const QString &name : viewFields) {
        ViewFieldDef vf;
        vf.field.campo = name;
        view.fields << vf;
    }
    written.views << view;
    DictionaryRows::writeForm(*dictionary, written);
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

QTEST_MAIN(TestDictionaryForms)
#include "tst_dictionaryforms.moc"
