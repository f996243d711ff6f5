// The object designer's write rules and its forms page without widgets, on
// both backends: numbering per parent, the audit key of each table, a
// refused post, a detail that re-posts its object, the unchanged save, the
// field fill, the save's settling of pending rows, a form's delete, the
// value checks, type-to-find and the menu entries the designer writes.

#include "RefusedWrites.h"
#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/DesignerWrites.h"
#include "designer/FormDefinitions.h"
#include "designer/MenuTree.h"
#include "designer/ObjectFinder.h"

#include <QTest>

// Lets QTest data columns hold a MenuKind.
Q_DECLARE_METATYPE(MenuKind)

class TestFormDefinitions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void numbering_data();
    void numbering();
    void auditKeys_data();
    void auditKeys();
    void refusedPostLeavesNoAuditNorStamp();
    void detailWriteRepostsItsObject();
    void saveStampsOnlyWhatChanged();
    void fieldFill_data();
    void fieldFill();
    void saveSettlesPendingRows();
    void deletesAFormWithEverythingOfIt();
    void valueChecks_data();
    void valueChecks();
    void typeToFind();
    void menuEntries_data();
    void menuEntries();
};

namespace {

// Login of every write in these tests, and the value expected in the LOGIN_* stamps.
const QString kLogin = QStringLiteral("ANA");

qint64 count(Connection &c, const QString &sql, const SqlParams &params = {})
{
    return c.selectValue(sql, params).toLongLong();
}

// Counts the dictionary audit rows written for one table.
qint64 logRows(Connection &c, const QString &table)
{
    return count(c, QStringLiteral("SELECT count(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO WHERE TABELA = :T"),
                 {{QStringLiteral("T"), table}});
}

QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

// Builds a dictionary field named and captioned by campo, then places it at the given order.
FieldDef field(const QString &campo, int ordem)
{
    FieldDef f = DictionaryRows::field(campo, campo, QStringLiteral("A"), 10, 0);
    f.ordem = ordem;
    return f;
}

// CLIENTES and ITENS with four fields each, VAZIA without any.
void writeTables(Connection &dictionary)
{
    // Fields get ORDEM 10, 20, 30 and 40 in the order listed.
    const QStringList clientes = {QStringLiteral("CLIENTE"), QStringLiteral("NOME"), QStringLiteral("CIDADE"),
                                  QStringLiteral("UF")};
    const QStringList itens = {QStringLiteral("PEDIDO"), QStringLiteral("ITEM"), QStringLiteral("PRODUTO"),
                               QStringLiteral("QTD")};
    for (const auto &[table, names] : {std::pair{QStringLiteral("CLIENTES"), clientes}, std::pair{QStringLiteral("ITENS"), itens}}) {
        QList<FieldDef> fields;
        for (int i = 0; i < names.size(); ++i)
            fields << field(names.at(i), (i + 1) * 10);
        DictionaryRows::writeTable(dictionary, DictionaryRows::table(table, table, 0, fields));
    }
    // VAZIA is written with an empty field list, for the fill of a view on a table without fields.
    DictionaryRows::writeTable(dictionary, DictionaryRows::table(QStringLiteral("VAZIA"), QStringLiteral("Vazia"), 0, {}));
}

// The fields of every view of `form`: "ORDEM_VISAO:ORDEM_CAMPO=CAMPO ...".
QString viewFields(Connection &c, const QString &form)
{
    QStringList out;
    // For example, a view numbered 10 on CLIENTES reads "10:10=CLIENTE 10:20=NOME 10:30=CIDADE
    // 10:40=UF". No rows give an empty string.
    const RowSet rows = c.select(QStringLiteral("SELECT ORDEM_VISAO, ORDEM_CAMPO, CAMPO FROM CAMPOS_VISOES WHERE "
                                                "FORMULARIO = :F ORDER BY ORDEM_VISAO, ORDEM_CAMPO"),
                                 {{QStringLiteral("F"), form}});
    for (const QVariantList &r : rows.rows())
        out << QStringLiteral("%1:%2=%3").arg(r.at(0).toString(), r.at(1).toString(), r.at(2).toString());
    return out.join(QLatin1Char(' '));
}

// A forms page on its own writes, opened on `code` when one is given.
struct FormsPage
{
    // Members are built in declaration order, so writes exists before forms takes it. The list is
    // opened before showCode moves it.
    FormsPage(Connection &dictionary, const QString &code = {}) : writes(dictionary, kLogin), forms(writes)
    {
        forms.open();
        if (!code.isEmpty())
            forms.showCode(code);
    }
    DesignerWrites writes;
    FormDefinitions forms;
};

// A new form with one view on `table`, saved.
void newForm(FormDefinitions &f, const QString &code, const QString &table)
{
    // The form's code and description are set, then descriptionLeft is called before the view's
    // TABELA is set on the views' current row. save writes both.
    f.newForm();
    f.forms().fieldByName(QStringLiteral("FORMULARIO")).setValue(code);
    f.forms().fieldByName(QStringLiteral("DESCRICAO")).setValue(code + QStringLiteral(" (teste)"));
    f.descriptionLeft();
    f.views().fieldByName(QStringLiteral("TABELA")).setValue(table);
    f.save();
}

// With no order given, ORDEM is left empty for the numbering rule to fill.
void addView(FormDefinitions &f, const QString &table, const QVariant &order = {})
{
    f.views().append();
    if (!order.isNull())
        f.views().fieldByName(QStringLiteral("ORDEM")).setValue(order);
    f.views().fieldByName(QStringLiteral("TABELA")).setValue(table);
    f.views().post();
}

} // namespace

// --- the shared rules -------------------------------------------------------

void TestFormDefinitions::numbering_data()
{
    // Each row names a table, the columns that make up a parent, the column that is numbered, and
    // whether that number must be typed.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("scope");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("typed");
    const QStringList form{QStringLiteral("FORMULARIO")};
    QTest::newRow("views") << "VISOES" << form << "ORDEM" << false;
    QTest::newRow("view fields") << "CAMPOS_VISOES" << QStringList{QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM_VISAO")}
                                 << "ORDEM_CAMPO" << false;
    QTest::newRow("functions") << "FUNCOES" << form << "ORDEM" << false;
    QTest::newRow("auxiliary queries") << "AUXILIARES" << form << "ORDEM" << false;
    QTest::newRow("workflow") << "WORKFLOW" << form << "ORDEM" << false;
    QTest::newRow("query fields") << "CONSULTAS_CAMPOS" << QStringList{QStringLiteral("CONSULTA")} << "ORDEM" << false;
    QTest::newRow("query parameters") << "CONSULTAS_PARAMS" << QStringList{QStringLiteral("CONSULTA")} << "ORDEM" << false;
    QTest::newRow("report parameters") << "RELATORIOS_PARAMS" << QStringList{QStringLiteral("RELATORIO")} << "ORDEM" << false;
    QTest::newRow("dimensions") << "DIMENSOES" << QStringList{QStringLiteral("CUBO")} << "DIMENSAO" << false;
    QTest::newRow("measures") << "MEDIDAS" << QStringList{QStringLiteral("CUBO")} << "MEDIDA" << false;
    QTest::newRow("cube parameters") << "CUBOS_PARAMS" << QStringList{QStringLiteral("CUBO")} << "ORDEM" << false;
    QTest::newRow("dashboard objects") << "DASHBOARD_OBJETOS" << QStringList{QStringLiteral("DASHBOARD")} << "ORDEM" << false;
    // CRM_CAMPOS is the only row whose number is not filled in and must be typed.
    QTest::newRow("CRM fields, typed") << "CRM_CAMPOS" << QStringList{QStringLiteral("ORDEM")} << "ORDEM_CAMPO" << true;
}

// First row of a parent 10, then MAX + 10 of that parent; another parent
// starts at 10 again; a typed number is kept.
void TestFormDefinitions::numbering()
{
    QFETCH(QString, table);
    QFETCH(QStringList, scope);
    QFETCH(QString, order);
    QFETCH(bool, typed);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    DesignerWrites writes(*dictionary, kLogin);
    QString layout;
    for (const QString &c : scope)
        layout += c + (c.startsWith(QLatin1String("ORDEM")) ? QStringLiteral(":N ") : QStringLiteral(":S50 "));
    layout += order + QStringLiteral(":N");
    auto ds = DesignerWrites::dataset(*dictionary, table, layout, scope + QStringList{order});
    writes.attach(*ds);
    ds->open();
    // Appends one row under a parent: ORDEM... parent columns get 7, the others the parent's code.
    // It returns the number the row holds after its post.
    auto write = [&](const QString &parent, const QVariant &number) {
        ds->append();
        for (const QString &c : scope)
            ds->fieldByName(c).setValue(c.startsWith(QLatin1String("ORDEM")) ? QVariant(7) : QVariant(parent));
        if (!number.isNull())
            ds->fieldByName(order).setValue(number);
        ds->post();
        return ds->fieldByName(order).value().toLongLong();
    };
    if (typed) {
        // A typed 5 is kept, and a row with no number is refused.
        QCOMPARE(write(QStringLiteral("A"), 5), 5LL);
        QVERIFY(messageOf([&] { write(QStringLiteral("A"), {}); }).size() > 0);
        return;
    }
    // A parent's first row gets 10. After a typed 35 the next is MAX + 10 = 45.
    QCOMPARE(write(QStringLiteral("A"), {}), 10LL);
    QCOMPARE(write(QStringLiteral("A"), 35), 35LL);
    QCOMPARE(write(QStringLiteral("A"), {}), 45LL);
    // When the parent is a numeric column, every row was written under 7, so there is no second
    // parent to try.
    if (scope.first().startsWith(QLatin1String("ORDEM")))
        return;
    // Parent B starts again at 10, whatever A holds.
    QCOMPARE(write(QStringLiteral("B"), {}), 10LL);
}

void TestFormDefinitions::auditKeys_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("key");
    // Tables that carry change stamps get the audit columns added to their layout.
    const QString stamps = DesignerWrites::auditColumns();
    QTest::newRow("form") << "FORMULARIOS" << QStringLiteral("FORMULARIO:S50 NUMID:N") + stamps
                          << QVariantList{"PEDIDOS", 123456} << "PEDIDOS";
    // Key parts are joined with dots, as in "PEDIDOS.10".
    QTest::newRow("view") << "VISOES" << "FORMULARIO:S50 ORDEM:N" << QVariantList{"PEDIDOS", 10} << "PEDIDOS.10";
    QTest::newRow("view field") << "CAMPOS_VISOES" << "FORMULARIO:S50 ORDEM_VISAO:N ORDEM_CAMPO:N"
                                << QVariantList{"PEDIDOS", 20, 30} << "PEDIDOS.20.30";
    QTest::newRow("workflow") << "WORKFLOW" << "FORMULARIO:S50 ORDEM:N" << QVariantList{"PEDIDOS", 10} << "PEDIDOS.10";
    QTest::newRow("query") << "CONSULTAS" << QStringLiteral("CONSULTA:S50") + stamps << QVariantList{"VENDAS"} << "VENDAS";
    QTest::newRow("query parameter") << "CONSULTAS_PARAMS" << "CONSULTA:S50 ORDEM:N" << QVariantList{"VENDAS", 10}
                                     << "VENDAS.10";
    // Cube details carry CUBO and CAMPO in their key, not the DIMENSAO or MEDIDA number:
    // "GIRO.DATA".
    QTest::newRow("dimension") << "DIMENSOES" << "CUBO:S50 DIMENSAO:N CAMPO:S50" << QVariantList{"GIRO", 10, "DATA"}
                               << "GIRO.DATA";
    QTest::newRow("measure") << "MEDIDAS" << "CUBO:S50 MEDIDA:N CAMPO:S50" << QVariantList{"GIRO", 10, "VALOR"}
                             << "GIRO.VALOR";
    QTest::newRow("cube parameter") << "CUBOS_PARAMS" << "CUBO:S50 ORDEM:N" << QVariantList{"GIRO", 10} << "GIRO.10";
    QTest::newRow("dashboard") << "DASHBOARD" << QStringLiteral("DASHBOARD:S50 NUMID:N") + stamps
                               << QVariantList{"PAINEL", 100005} << "PAINEL";
    QTest::newRow("CRM field") << "CRM_CAMPOS" << "ORDEM:N ORDEM_CAMPO:N" << QVariantList{2, 5} << "2.5";
}

// The key each table's audit rows carry, on insert and on delete.
void TestFormDefinitions::auditKeys()
{
    QFETCH(QString, table);
    QFETCH(QString, layout);
    QFETCH(QVariantList, values);
    QFETCH(QString, key);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    DesignerWrites writes(*dictionary, kLogin);
    QStringList keyColumns;
    // The first values.size() columns of the layout, without their types. "CUBO:S50 DIMENSAO:N
    // CAMPO:S50" with three values gives CUBO, DIMENSAO and CAMPO, and any stamp columns after
    // them are left out.
    for (const QString &c : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, values.size()))
        keyColumns << c.section(QLatin1Char(':'), 0, 0);
    // The dataset is keyed by the first column alone.
    auto ds = DesignerWrites::dataset(*dictionary, table, layout, {keyColumns.first()});
    writes.attach(*ds);
    ds->open();
    ds->append();
    for (int i = 0; i < values.size(); ++i)
        ds->fieldByName(keyColumns.at(i)).setValue(values.at(i));
    ds->post();
    // The row is inserted and then deleted, so both writes are audited.
    ds->remove();
    const RowSet rows = dictionary->select(
        QStringLiteral("SELECT DISTINCT OBJETO FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO WHERE TABELA = :T"),
        {{QStringLiteral("T"), table}});
    // Both audit rows carry the same OBJETO, so DISTINCT leaves exactly one.
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, 0).toString(), key);
}

// The server refuses the form's update: no audit row, no stamp, the row
// stays in edit with what was typed.
void TestFormDefinitions::refusedPostLeavesNoAuditNorStamp()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTables(*dictionary);
    {
        // This page closes at the end of the block, before the refusal is installed. A fresh page
        // is opened on RECUSA below.
        FormsPage page(*dictionary);
        newForm(page.forms, QStringLiteral("RECUSA"), QStringLiteral("CLIENTES"));
    }
    // Every UPDATE of FORMULARIOS is refused from here on.
    RefusedWrites::refuse(*dictionary, QStringLiteral("UPDATE"), QStringLiteral("FORMULARIOS"), QStringLiteral("1 = 1"));
    const qint64 before = logRows(*dictionary, QStringLiteral("FORMULARIOS"));
    FormsPage page(*dictionary, QStringLiteral("RECUSA"));
    Dataset &forms = page.forms.forms();
    forms.edit();
    forms.fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Outra"));
    QVERIFY(!messageOf([&] { page.forms.save(); }).isEmpty());
    // The refused save leaves the form in Edit with the typed description.
    QCOMPARE(forms.state(), DatasetState::Edit);
    QCOMPARE(forms.fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("Outra"));
    QCOMPARE(logRows(*dictionary, QStringLiteral("FORMULARIOS")), before);
    QVERIFY(dictionary->selectValue(QStringLiteral("SELECT ULTIMA_ALTERACAO FROM FORMULARIOS WHERE FORMULARIO = 'RECUSA'"))
                .isNull());
    // No transaction is left open after the refused save.
    QVERIFY(!dictionary->inTransaction());
}

// Deleting a query's field re-posts the query in the same write: its change
// stamp and its audit rows follow; a refused re-post takes the delete back.
void TestFormDefinitions::detailWriteRepostsItsObject()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    // Rows inserted directly are neither stamped nor audited, so what is checked below comes only
    // from the designer's writes.
    dictionary->execute(QStringLiteral("INSERT INTO CONSULTAS (CONSULTA, DESCRICAO) VALUES ('VENDAS', 'Vendas')"));
    dictionary->execute(QStringLiteral("INSERT INTO CONSULTAS_CAMPOS (CONSULTA, ORDEM, CAMPO) VALUES ('VENDAS', 10, 'A')"));
    dictionary->execute(QStringLiteral("INSERT INTO CONSULTAS_CAMPOS (CONSULTA, ORDEM, CAMPO) VALUES ('VENDAS', 20, 'B')"));
    DesignerWrites writes(*dictionary, kLogin);
    auto queries = DesignerWrites::dataset(*dictionary, QStringLiteral("CONSULTAS"),
                                           QStringLiteral("CONSULTA:S50 DESCRICAO:S255") + DesignerWrites::auditColumns(),
                                           {QStringLiteral("CONSULTA")});
    auto fields = DesignerWrites::dataset(*dictionary, QStringLiteral("CONSULTAS_CAMPOS"),
                                          QStringLiteral("CONSULTA:S50 ORDEM:N CAMPO:S50"),
                                          {QStringLiteral("CONSULTA"), QStringLiteral("ORDEM")});
    // Fields follow the current query through CONSULTA.
    fields->setMaster(queries.get(), QStringLiteral("CONSULTA"), QStringLiteral("CONSULTA"));
    writes.attach(*queries);
    // Attaching the fields with the queries as their object makes each detail write re-post the
    // query.
    writes.attach(*fields, queries.get());
    queries->open();
    fields->open();
    fields->remove();
    // The delete removed one of the two fields, and the query got its login and time stamps and
    // audit rows.
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM CONSULTAS_CAMPOS")), 1LL);
    QCOMPARE(dictionary->selectValue(QStringLiteral("SELECT LOGIN_ALTERACAO FROM CONSULTAS")).toString(), kLogin);
    QVERIFY(!dictionary->selectValue(QStringLiteral("SELECT ULTIMA_ALTERACAO FROM CONSULTAS")).isNull());
    QVERIFY(logRows(*dictionary, QStringLiteral("CONSULTAS")) > 0);
    QCOMPARE(queries->state(), DatasetState::Browse);

    // Every UPDATE of CONSULTAS is refused from here on, so the re-post after the next delete
    // fails.
    RefusedWrites::refuse(*dictionary, QStringLiteral("UPDATE"), QStringLiteral("CONSULTAS"), QStringLiteral("1 = 1"));
    const qint64 logged = logRows(*dictionary, QStringLiteral("CONSULTAS_CAMPOS"));
    // The delete is taken back: one row stays in the table and in the dataset, no audit row is
    // added, and the query stays in Browse.
    QVERIFY(!messageOf([&] { fields->remove(); }).isEmpty());
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM CONSULTAS_CAMPOS")), 1LL);
    QCOMPARE(logRows(*dictionary, QStringLiteral("CONSULTAS_CAMPOS")), logged);
    QCOMPARE(fields->rowCount(), 1);
    QCOMPARE(queries->state(), DatasetState::Browse);
}

// A save with nothing changed writes nothing; a change to a detail alone
// stamps the form at the next save; a new form is stamped at creation.
void TestFormDefinitions::saveStampsOnlyWhatChanged()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTables(*dictionary);
    FormsPage page(*dictionary);
    newForm(page.forms, QStringLiteral("NOVO"), QStringLiteral("CLIENTES"));
    const RowSet created = dictionary->select(
        QStringLiteral("SELECT LOGIN_CRIACAO, NUMID, ULTIMA_ALTERACAO FROM FORMULARIOS WHERE FORMULARIO = 'NOVO'"));
    QCOMPARE(created.value(0, 0).toString(), kLogin);
    // The new form's NUMID must fall between 100000 and 786399.
    QVERIFY(created.value(0, 1).toLongLong() >= 100000 && created.value(0, 1).toLongLong() <= 786399);
    // A new form has a creation stamp but no change stamp.
    QVERIFY(created.value(0, 2).isNull());

    const qint64 before = logRows(*dictionary, QStringLiteral("FORMULARIOS"));
    page.forms.save();
    page.forms.save();
    // Two saves with nothing changed add no audit rows and leave the change stamp empty.
    QCOMPARE(logRows(*dictionary, QStringLiteral("FORMULARIOS")), before);
    QVERIFY(dictionary->selectValue(QStringLiteral("SELECT ULTIMA_ALTERACAO FROM FORMULARIOS WHERE FORMULARIO = 'NOVO'")).isNull());

    Dataset &functions = page.forms.functions();
    functions.append();
    functions.fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Recalcular"));
    functions.post();
    // Posting the function alone does not stamp the form. The next save does.
    QVERIFY(dictionary->selectValue(QStringLiteral("SELECT ULTIMA_ALTERACAO FROM FORMULARIOS WHERE FORMULARIO = 'NOVO'")).isNull());
    page.forms.save();
    QCOMPARE(dictionary->selectValue(QStringLiteral("SELECT LOGIN_ALTERACAO FROM FORMULARIOS WHERE FORMULARIO = 'NOVO'")).toString(), kLogin);
    QVERIFY(logRows(*dictionary, QStringLiteral("FORMULARIOS")) > before);
}

void TestFormDefinitions::fieldFill_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    // "first": a new form's view on CLIENTES; "second": then a view on
    // ITENS; "refill master": the master of a two-view form emptied and
    // filled again; "single not 10": one stored view numbered 30; "empty
    // table": a view on VAZIA; "filled": a view that has fields already.
    QTest::newRow("first view") << "first" << "10:10=CLIENTE 10:20=NOME 10:30=CIDADE 10:40=UF";
    QTest::newRow("second view") << "second"
                                 << "10:10=CLIENTE 10:20=NOME 10:30=CIDADE 10:40=UF 20:10=PRODUTO 20:20=QTD";
    QTest::newRow("master refilled") << "refill master"
                                     << "10:10=CLIENTE 10:20=NOME 10:30=CIDADE 10:40=UF 20:10=PRODUTO 20:20=QTD";
    QTest::newRow("single view not 10") << "single not 10" << "30:10=CLIENTE 30:20=NOME 30:30=CIDADE 30:40=UF";
    QTest::newRow("table without fields") << "empty table" << "";
    QTest::newRow("view already filled") << "filled" << "10:10=CLIENTE 10:20=NOME 10:30=CIDADE 10:40=UF";
}

void TestFormDefinitions::fieldFill()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTables(*dictionary);
    FormsPage page(*dictionary);
    FormDefinitions &f = page.forms;
    const QString code = QStringLiteral("F1");
    // Here the form is not saved first. Its only view is stored as ORDEM 30 before the fill.
    if (setup == QLatin1String("single not 10")) {
        f.newForm();
        f.forms().fieldByName(QStringLiteral("FORMULARIO")).setValue(code);
        addView(f, QStringLiteral("CLIENTES"), 30);
        f.fillViewFields();
    } else {
        // Every other setup starts from a saved form with one view on CLIENTES, or on VAZIA for
        // the empty table.
        newForm(f, code, setup == QLatin1String("empty table") ? QStringLiteral("VAZIA") : QStringLiteral("CLIENTES"));
        f.fillViewFields();
    }
    if (setup == QLatin1String("second") || setup == QLatin1String("refill master")) {
        // The second view is numbered 20. It is filled with PRODUTO and QTD only, renumbered 10
        // and 20.
        addView(f, QStringLiteral("ITENS"));
        f.fillViewFields();
    }
    if (setup == QLatin1String("refill master")) {
        f.views().first();
        // clearViewFields must remove view 10's stored fields before the refill, which rebuilds
        // the same list.
        f.clearViewFields();
        QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM CAMPOS_VISOES WHERE FORMULARIO = 'F1' AND ORDEM_VISAO = 10")), 0LL);
        f.fillViewFields();
    }
    if (setup == QLatin1String("filled")) {
        f.views().first();
        f.views().edit();
        f.views().fieldByName(QStringLiteral("TABELA")).setValue(QStringLiteral("ITENS"));
        // Pointing a view that already has fields at ITENS and filling again leaves its CLIENTES
        // fields unchanged.
        f.fillViewFields();
    }
    QCOMPARE(viewFields(*dictionary, code), expected);
    // Each field posted on its own, stamped by nothing and logged.
    if (!expected.isEmpty() && setup != QLatin1String("refill master"))
        QCOMPARE(logRows(*dictionary, QStringLiteral("CAMPOS_VISOES")) > 0, true);
}

// The save posts a view with a table and a field row with a field name,
// drops an appended row nobody typed in, and refuses a row with content
// but no table or field name.
void TestFormDefinitions::saveSettlesPendingRows()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTables(*dictionary);
    FormsPage page(*dictionary);
    FormDefinitions &f = page.forms;
    newForm(f, QStringLiteral("F1"), QStringLiteral("CLIENTES"));
    f.views().append();
    // A view appended and left untouched is dropped by the save: the list is back in Browse and
    // still holds one view.
    f.save();
    QCOMPARE(f.views().state(), DatasetState::Browse);
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM VISOES WHERE FORMULARIO = 'F1'")), 1LL);

    f.views().append();
    f.views().fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Itens"));
    // A view with text but no table stops the save. It stays in Insert with its description, and
    // cancel clears the way for the steps below.
    QCOMPARE(messageOf([&] { f.save(); }),
             QStringLiteral("Informe a Tabela da Visão (Coluna \"Tabela\") Antes de Gravar..."));
    QCOMPARE(f.views().state(), DatasetState::Insert);
    QCOMPARE(f.views().fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("Itens"));
    f.views().cancel();

    f.viewFields().append();
    f.viewFields().fieldByName(QStringLiteral("ATALHO")).setValue(QStringLiteral("F2"));
    // A field row with only ATALHO is refused the same way until CAMPO is set.
    QCOMPARE(messageOf([&] { f.save(); }), QStringLiteral("Informe o Campo (Coluna \"Campo\") Antes de Gravar..."));
    QCOMPARE(f.viewFields().state(), DatasetState::Insert);
    f.viewFields().fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("NOME"));
    f.save();
    // The field saved under view 10 is numbered 10, and no fill ran for that view.
    QCOMPARE(viewFields(*dictionary, QStringLiteral("F1")), QStringLiteral("10:10=NOME"));
}

// The form goes with its views, fields, functions, auxiliary queries,
// workflow steps and control properties, each row logged; another form's
// rows stay.
void TestFormDefinitions::deletesAFormWithEverythingOfIt()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTables(*dictionary);
    FormsPage page(*dictionary);
    FormDefinitions &f = page.forms;
    // OUTRO is created first, so its rows can be checked to survive F1's delete.
    newForm(f, QStringLiteral("OUTRO"), QStringLiteral("ITENS"));
    newForm(f, QStringLiteral("F1"), QStringLiteral("CLIENTES"));
    f.fillViewFields();
    // Detail rows written directly, without audit, so each delete audit below comes from
    // deleteForm.
    for (const char *sql : {"INSERT INTO FUNCOES (FORMULARIO, ORDEM, DESCRICAO) VALUES ('F1', 10, 'x')",
                            "INSERT INTO AUXILIARES (FORMULARIO, ORDEM, TIPO) VALUES ('F1', 10, 'C')",
                            "INSERT INTO WORKFLOW (FORMULARIO, ORDEM, TIPO) VALUES ('F1', 10, 'A')",
                            "INSERT INTO OBJETOS (FORMULARIO, OBJETO) VALUES ('F1', 'Panel3')"})
        dictionary->execute(QString::fromLatin1(sql));
    f.showCode(QStringLiteral("F1"));
    f.deleteForm();
    for (const char *table : {"FORMULARIOS", "VISOES", "CAMPOS_VISOES", "FUNCOES", "AUXILIARES", "WORKFLOW", "OBJETOS"}) {
        const QString t = QString::fromLatin1(table);
        QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM %1 WHERE FORMULARIO = 'F1'").arg(t)), 0LL);
        // Each table must show a delete audit ("EXCLUSÃO") whose OBJETO starts with F1. The
        // table's name is the failure message.
        QVERIFY2(count(*dictionary,
                       QStringLiteral("SELECT count(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO WHERE TABELA = :T "
                                      "AND ATUAL = :D AND OBJETO LIKE 'F1%'"),
                       {{QStringLiteral("T"), t}, {QStringLiteral("D"), QStringLiteral("EXCLUSÃO")}})
                     > 0,
                 table);
    }
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM VISOES WHERE FORMULARIO = 'OUTRO'")), 1LL);
    // After the delete the forms list holds no rows.
    QVERIFY(f.forms().isEmpty());
}

void TestFormDefinitions::valueChecks_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("setMessage");
    QTest::addColumn<QString>("postMessage");
    const QString aux = FormDefinitions::auxiliaryTypeMessage();
    // The six accepted auxiliary types. X, a lowercase letter and an empty value are refused when
    // set.
    for (const char *ok : {"C", "B", "F", "A", "E", "R"})
        QTest::addRow("auxiliary %s", ok) << "AUX.TIPO" << ok << "" << "";
    QTest::newRow("auxiliary X") << "AUX.TIPO" << "X" << aux << "";
    QTest::newRow("auxiliary lower c") << "AUX.TIPO" << "c" << aux << "";
    QTest::newRow("auxiliary empty") << "AUX.TIPO" << "" << aux << "";
    const QString limitSet = FormDefinitions::limitTypeMessage();
    const QString limitPost = FormDefinitions::limitTypeBeforePostMessage();
    // TIPO_LIMITE: M passes, "," and empty pass when set but are refused at post, and X is refused
    // when set.
    QTest::newRow("limit M") << "TIPO_LIMITE" << "M" << "" << "";
    QTest::newRow("limit comma") << "TIPO_LIMITE" << "," << "" << limitPost;
    QTest::newRow("limit empty") << "TIPO_LIMITE" << "" << "" << limitPost;
    QTest::newRow("limit X") << "TIPO_LIMITE" << "X" << limitSet << "";
    // Workflow TIPO: V passes, while X and empty pass when set but are refused at post.
    QTest::newRow("workflow V") << "TIPO" << "V" << "" << "";
    QTest::newRow("workflow X") << "TIPO" << "X" << "" << FormDefinitions::workflowTypeMessage();
    QTest::newRow("workflow empty") << "TIPO" << "" << "" << FormDefinitions::workflowTypeMessage();
}

// Set-time refusals leave the old value; the step's checks run before its
// post, TIPO_LIMITE first; a refused row stays in edit.
void TestFormDefinitions::valueChecks()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, setMessage);
    QFETCH(QString, postMessage);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTables(*dictionary);
    FormsPage page(*dictionary);
    newForm(page.forms, QStringLiteral("F1"), QStringLiteral("CLIENTES"));
    // An "AUX." column selects the auxiliaries list and its TIPO column. Any other name selects a
    // workflow step column.
    const bool auxiliary = column.startsWith(QLatin1String("AUX."));
    Dataset &ds = auxiliary ? page.forms.auxiliaries() : page.forms.workflow();
    ds.append();
    if (!auxiliary) {
        // A workflow step first gets a valid TIPO_LIMITE and TIPO, so only the column under test
        // can make the post fail.
        ds.fieldByName(QStringLiteral("TIPO_LIMITE")).setValue(QStringLiteral("D"));
        ds.fieldByName(QStringLiteral("TIPO")).setValue(QStringLiteral("A"));
    }
    Field &target = ds.fieldByName(auxiliary ? QStringLiteral("TIPO") : column);
    const QVariant before = target.value();
    QCOMPARE(messageOf([&] { target.setValue(value); }), setMessage);
    if (!setMessage.isEmpty()) {
        // A set-time refusal leaves the field as it was, and the post is not tried.
        QCOMPARE(target.value(), before);
        return;
    }
    QCOMPARE(messageOf([&] { ds.post(); }), postMessage);
    // A refused post keeps the row in Insert, and an accepted one returns it to Browse.
    QCOMPARE(ds.state(), postMessage.isEmpty() ? DatasetState::Browse : DatasetState::Insert);
}

// Two letters, then Backspace empties the text; the text is shared by
// every list; the list moves to the first code that starts with it.
void TestFormDefinitions::typeToFind()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    // Codes of their own: the installation has forms of its own.
    for (const char *code : {"XCLIENTES", "XPEDIDOS", "XPEDIDOS_ITENS", "XPRODUTOS"}) {
        dictionary->execute(QStringLiteral("INSERT INTO FORMULARIOS (FORMULARIO) VALUES (:F)"),
                            {{QStringLiteral("F"), QString::fromLatin1(code)}});
        dictionary->execute(QStringLiteral("INSERT INTO CONSULTAS (CONSULTA) VALUES (:F)"),
                            {{QStringLiteral("F"), QString::fromLatin1(code)}});
    }
    FormsPage page(*dictionary);
    Dataset &forms = page.forms.forms();
    page.forms.search(QStringLiteral("X"));
    auto queries = DesignerWrites::dataset(*dictionary, QStringLiteral("CONSULTAS"), QStringLiteral("CONSULTA:S50"),
                                           {QStringLiteral("CONSULTA")});
    queries->open();
    ObjectFinder finder;
    // Each key gives the list it acts on, its key code and text, the text the finder should hold
    // after it, and the code the list should be on.
    struct Key
    {
        Dataset *list;
        int code;
        QString text;
        QString buffer;
        QString current;
    };
    const QString bs = QStringLiteral("\b");
    // Code 8 is Backspace, which empties the whole text, after which the list stays where it was.
    // "xp" lands on XPEDIDOS ahead of XPEDIDOS_ITENS, and lowercase text finds uppercase codes.
    const QList<Key> keys = {
        {&forms, 'x', QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("XCLIENTES")},
        {&forms, 'p', QStringLiteral("p"), QStringLiteral("xp"), QStringLiteral("XPEDIDOS")},
        {&forms, 'r', QStringLiteral("r"), QStringLiteral("xpr"), QStringLiteral("XPRODUTOS")},
        {&forms, 8, bs, QString(), QStringLiteral("XPRODUTOS")},
        {&forms, 'X', QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("XCLIENTES")},
        // The text goes on in another list.
        {queries.get(), 'P', QStringLiteral("P"), QStringLiteral("XP"), QStringLiteral("XPEDIDOS")},
        {queries.get(), 'E', QStringLiteral("E"), QStringLiteral("XPE"), QStringLiteral("XPEDIDOS")},
        {queries.get(), 8, bs, QString(), QStringLiteral("XPEDIDOS")},
        {queries.get(), 'X', QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("XCLIENTES")},
        // Nothing starts with it: the list stays where it is.
        {queries.get(), 'Q', QStringLiteral("Q"), QStringLiteral("XQ"), QStringLiteral("XCLIENTES")},
    };
    for (const Key &k : keys) {
        // One finder serves both lists, so after "X" in forms, 'P' in queries gives "XP".
        QCOMPARE(finder.typed(k.code, k.text), k.buffer);
        const QString column = k.list == &forms ? QStringLiteral("FORMULARIO") : QStringLiteral("CONSULTA");
        finder.locate(*k.list, column);
        QCOMPARE(k.list->fieldByName(column).asString(), k.current);
    }
}

void TestFormDefinitions::menuEntries_data()
{
    QTest::addColumn<MenuKind>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("entries");
    // Each row gives the menu kind, its table, the TIPO of its rows and how many entries two
    // registrations leave.
    QTest::newRow("forms") << MenuKind::Forms << "MENU" << 1 << 2;
    QTest::newRow("queries") << MenuKind::Queries << "MENU_CONS" << 2 << 2;
    QTest::newRow("reports") << MenuKind::Reports << "MENU_RELAT" << 3 << 1;
    QTest::newRow("cubes") << MenuKind::Cubes << "MENU_CUBOS" << 5 << 1;
    QTest::newRow("dashboards") << MenuKind::Dashboards << "MENU_PAINEIS" << 6 << 1;
}

// Added twice: forms and queries get two entries, each ORDENACAO its own
// REGISTRO; the others keep one entry with the newer description.
void TestFormDefinitions::menuEntries()
{
    QFETCH(MenuKind, kind);
    QFETCH(QString, table);
    QFETCH(int, tipo);
    QFETCH(int, entries);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    // Group row 41 is inserted with the kind's TIPO.
    dictionary->execute(QStringLiteral("INSERT INTO %1 (REGISTRO, DESCRICAO, TIPO) VALUES (41, 'Grupo', %2)").arg(table).arg(tipo));
    // The tree works on the data connection, as the window factory gives it.
    auto data = inst->openData();
    MenuTree tree(*data, data->schemaOf(inst->environment().dictionaryDatabase), kind, 1, false);
    // The first entry gets REGISTRO 42, one above the group's 41.
    QCOMPARE(tree.registerObject(QStringLiteral("Primeira"), QStringLiteral("OBJ")), 42LL);
    tree.registerObject(QStringLiteral("Segunda"), QStringLiteral("OBJ"));
    const RowSet rows = dictionary->select(
        QStringLiteral("SELECT REGISTRO, DESCRICAO, ORDENACAO, TIPO, REGISTRO_PAI FROM %1 WHERE EXECUCAO = 'OBJ' "
                       "ORDER BY REGISTRO")
            .arg(table));
    QCOMPARE(rows.rowCount(), entries);
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        // Every entry carries the kind's TIPO and has no REGISTRO_PAI.
        QCOMPARE(rows.value(r, 3).toInt(), tipo);
        QVERIFY(rows.value(r, 4).isNull());
    }
    if (entries == 2) {
        // For forms and queries each entry's ORDENACAO is its own REGISTRO as text: 42, then 43.
        QCOMPARE(rows.value(0, 2).toString(), QStringLiteral("42"));
        QCOMPARE(rows.value(1, 0).toLongLong(), 43LL);
        QCOMPARE(rows.value(1, 2).toString(), QStringLiteral("43"));
    } else {
        // For the other kinds the second registration replaces the first's description with
        // "Segunda".
        QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("Segunda"));
    }
}

QTEST_GUILESS_MAIN(TestFormDefinitions)
#include "tst_formdefinitions.moc"
