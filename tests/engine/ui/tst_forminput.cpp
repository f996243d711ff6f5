// Data entry in a form window offscreen, typed into its real edits and
// grids: a value a validation refuses, a calculation shown as the user
// leaves the edit, a lookup button calling the record finder with the
// master's value bound, Enter appending a row in a detail grid, the
// bar-code collection grid, and the record finder's own window.

#include "SampleSession.h"

#include "app/ui/dialogs/ErrorReporter.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDictionary.h"
#include "common/session/SessionState.h"
#include "designer/ApplyTableDdl.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/FormInputHandler.h"
#include "engine/ui/TFConsulta.h"
#include "engine/ui/TFExecute.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using DictionaryRows::field;

namespace {

FieldDef number(const QString &name, int decimals = 2)
{
    return field(name, name, QStringLiteral("N"), 15, decimals);
}

ViewDef viewOf(int ordem, ViewKind kind, const TableDef &table, const QString &description)
{
    ViewDef v;
    v.ordem = ordem;
    v.tipo = static_cast<int>(kind);
    v.tabela = table.tabela;
    v.descricao = description;
    for (const FieldDef &f : table.fields) {
        ViewFieldDef vf;
        vf.field = f;
        vf.field.tabela = table.tabela;
        vf.visivel = QStringLiteral("S");
        v.fields << vf;
    }
    return v;
}

// Data is entered inside an operation, as after the toolbar's insert.
void startOperation(TFExecute &w)
{
    w.session().setOperation(QLatin1Char('I'), true);
}

struct Env : SampleSession
{
    QStringList reported;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        FieldDef client = field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("N"), 10, 0);
        client.lookup = QStringLiteral("CLIENTES");
        client.tipoLookup = 1;
        client.lookupEspecial = QStringLiteral("CLIENTES.NOME <> ':NOTA'");
        FieldDef grade = field(QStringLiteral("NOTA"), QStringLiteral("Nota"), QStringLiteral("A"), 40);
        grade.sqlValidacao = QStringLiteral("SELECT CASE WHEN :NOTA = 'ruim' THEN 'Nota Recusada...' END");
        FieldDef doubled = number(QStringLiteral("Y"));
        doubled.sqlCalculo = QStringLiteral(":X * 2");
        const TableDef sales = DictionaryRows::table(
            QStringLiteral("VENDAS_T"), QStringLiteral("Vendas"), 340001,
            {field(QStringLiteral("VENDA"), QStringLiteral("Venda"), QStringLiteral("+"), 10), client, grade,
             number(QStringLiteral("X")), doubled});
        const TableDef readings = DictionaryRows::table(
            QStringLiteral("COLETAS_T"), QStringLiteral("Coletas"), 340002,
            {field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10),
             field(QStringLiteral("VENDA"), QStringLiteral("Venda"), QStringLiteral("N"), 10, 0),
             field(QStringLiteral("CODIGO"), QStringLiteral("Código"), QStringLiteral("A"), 20),
             number(QStringLiteral("QUANTIDADE"), 3)});
        FieldDef noteClient = client;
        noteClient.tipoLookup = 2; // a "..." in its grid column
        const TableDef notes = DictionaryRows::table(
            QStringLiteral("NOTAS_T"), QStringLiteral("Notas"), 340003,
            {field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10),
             field(QStringLiteral("VENDA"), QStringLiteral("Venda"), QStringLiteral("N"), 10, 0),
             field(QStringLiteral("TEXTO"), QStringLiteral("Texto"), QStringLiteral("A"), 40), noteClient});
        for (const TableDef &t : {sales, readings, notes}) {
            DictionaryRows::writeTable(*session.dicionario, t);
            ApplyTableDdl(*session.dicionario, *session.dados).run(t.tabela);
        }
        FormDef form;
        form.formulario = QStringLiteral("VENDAS_T");
        form.descricao = QStringLiteral("Vendas de Teste");
        form.numid = 340010;
        // The readings' grid keeps its columns in the order read: code first, count last.
        ViewDef readingsView = viewOf(20, ViewKind::Grid, readings, QStringLiteral("COLETA"));
        readingsView.fields.removeAt(1);
        readingsView.fields.removeAt(0);
        ViewDef notesView = viewOf(30, ViewKind::Grid, notes, QStringLiteral("Notas"));
        notesView.fields.removeAt(1);
        form.views << viewOf(10, ViewKind::RecordView, sales, QStringLiteral("Venda")) << readingsView << notesView;
        DictionaryRows::writeForm(*session.dicionario, form);
        session.dados->execute(QStringLiteral("INSERT INTO VENDAS_T (CLIENTE, NOTA) VALUES (1, 'boa')"));
    }

    std::unique_ptr<TFExecute> open()
    {
        OpenRequest o;
        o.currentObjectCode = QStringLiteral("VENDAS_T");
        std::unique_ptr<TFExecute> w(TFExecute::create(session, o));
        w->resize(900, 700);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            w.reset();
        else
            startOperation(*w);
        return w;
    }
};

// Types `text` into the edit and leaves it with Enter, as a user does.
void type(QWidget *edit, const QString &text)
{
    auto *line = qobject_cast<QLineEdit *>(edit);
    QVERIFY(line);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
}

} // namespace

class TestFormInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void typedValuesRunTheRules();
    void lookupButtonsBindTheMasterValue_data();
    void lookupButtonsBindTheMasterValue();
    void enterAppendsAndBarcodesCount();
    void salesGridEntry();
    void finderWindow();
};

void TestFormInput::typedValuesRunTheRules()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    QVERIFY(w);
    Dataset &master = w->session().model().masterDataSet();
    master.append();
    type(w->control(QStringLiteral("EDT10_NOTA")), QStringLiteral("boa"));
    QVERIFY(env.reported.isEmpty());
    QCOMPARE(master.fieldByName(QStringLiteral("NOTA")).asString(), QStringLiteral("boa"));

    type(w->control(QStringLiteral("EDT10_NOTA")), QStringLiteral("ruim"));
    QCOMPARE(env.reported, QStringList{QStringLiteral("Nota Recusada...")});
    QCOMPARE(master.fieldByName(QStringLiteral("NOTA")).asString(), QStringLiteral("boa"));
    QCOMPARE(qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_NOTA")))->text(), QStringLiteral("boa"));

    type(w->control(QStringLiteral("EDT10_X")), QStringLiteral("2,5"));
    QCOMPARE(master.fieldByName(QStringLiteral("Y")).asDecimal(), *Decimal::parsePlain(QStringLiteral("5")));
    QCOMPARE(qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_Y")))->text(), QStringLiteral("5"));
    QCOMPARE(env.reported.size(), 1);
    master.cancel();
}

void TestFormInput::enterAppendsAndBarcodesCount()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    QVERIFY(w);

    DataGrid *readings = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(readings);
    readings->setFocus();
    // Two readings of one code, a reading dropped by Esc, a stray Enter.
    QTest::keyClicks(readings, QStringLiteral("789"));
    QTest::keyClick(readings, Qt::Key_Return);
    QTest::keyClicks(readings, QStringLiteral("12"));
    QTest::keyClick(readings, Qt::Key_Escape);
    QTest::keyClicks(readings, QStringLiteral("789"));
    QTest::keyClick(readings, Qt::Key_Return);
    QTest::keyClick(readings, Qt::Key_Return);
    QTest::keyClicks(readings, QStringLiteral("55"));
    QTest::keyClick(readings, Qt::Key_Return);
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    const RowSet counted = env.session.dados->select(
        QStringLiteral("SELECT CODIGO, QUANTIDADE FROM COLETAS_T ORDER BY CODIGO"));
    QCOMPARE(counted.rowCount(), 2);
    QCOMPARE(counted.value(0, 0).toString(), QStringLiteral("55"));
    QCOMPARE(Decimal::fromVariant(counted.value(0, 1)), std::optional<Decimal>(1));
    QCOMPARE(counted.value(1, 0).toString(), QStringLiteral("789"));
    QCOMPARE(Decimal::fromVariant(counted.value(1, 1)), std::optional<Decimal>(2));
    // Ctrl+Enter asks the current row's count.
    QString asked;
    w->input()->askValue = [&asked](const QString &title, const QString &label, const QString &value) {
        asked = title + QLatin1Char('|') + label + QLatin1Char('|') + value;
        return std::optional<QString>(QStringLiteral("7"));
    };
    readings->dataset()->locate(QStringLiteral("CODIGO"), QStringLiteral("55"));
    QTest::keyClick(readings, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    QCOMPARE(asked, QStringLiteral("Informe o Valor|Informe o Valor Desejado|1"));
    QCOMPARE(Decimal::fromVariant(env.session.dados->selectValue(
                 QStringLiteral("SELECT QUANTIDADE FROM COLETAS_T WHERE CODIGO = '55'"))),
             std::optional<Decimal>(7));

    // Enter on a row being typed posts it and starts the next one.
    DataGrid *notes = w->grid(QStringLiteral("DBGrid30"));
    Dataset &ds = *notes->dataset();
    notes->setFocus();
    ds.append();
    ds.fieldByName(QStringLiteral("TEXTO")).setValue(QStringLiteral("primeira"));
    QTest::keyClick(notes, Qt::Key_Return);
    QVERIFY(w->input()->GridRowAppended);
    QCOMPARE(ds.state(), DatasetState::Insert);
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT TEXTO FROM NOTAS_T")).toString(),
             QStringLiteral("primeira"));
    ds.cancel();
    QTest::keyClick(notes, Qt::Key_Return);
    QVERIFY(!w->input()->GridRowAppended);
}

void TestFormInput::lookupButtonsBindTheMasterValue_data()
{
    QTest::addColumn<bool>("inGrid");
    QTest::addColumn<QString>("note");
    QTest::newRow("edit") << false << QStringLiteral("d'Ana");
    QTest::newRow("grid") << true << QStringLiteral("it's");
}

void TestFormInput::lookupButtonsBindTheMasterValue()
{
    QFETCH(bool, inGrid);
    QFETCH(QString, note);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    QVERIFY(w);
    Dataset &master = w->session().model().masterDataSet();
    master.append();
    master.fieldByName(QStringLiteral("NOTA")).setValue(note);
    QString table;
    LookupCondition condition;
    w->input()->pickRecord = [&](const QString &t, const LookupCondition &c) {
        table = t;
        condition = c;
        return QStringLiteral("2");
    };
    DataGrid *notes = w->grid(QStringLiteral("DBGrid30"));
    Dataset &target = inGrid ? *notes->dataset() : master;
    QModelIndex cell;
    if (inGrid) {
        target.append();
        int column = -1;
        for (int i = 0; i < notes->columns().size(); ++i) {
            if (notes->columns()[i].ellipsis)
                column = i;
        }
        QVERIFY(column > 0);
        QCOMPARE(notes->columns()[column - 1].field, QStringLiteral("CLIENTE"));
        cell = notes->model()->index(0, column);
        QTest::mouseClick(notes->viewport(), Qt::LeftButton, {}, notes->ellipsisRect(cell).center());
    } else {
        QTest::mouseClick(w->control(QStringLiteral("BTN10_CLIENTE")), Qt::LeftButton);
    }
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    QCOMPARE(table, QStringLiteral("CLIENTES"));
    QCOMPARE(condition.text, QStringLiteral("CLIENTES.NOME <> :NOTA"));
    QCOMPARE(condition.params.value(QStringLiteral("NOTA")), QVariant(note));
    QCOMPARE(target.fieldByName(QStringLiteral("CLIENTE")).asInteger(), 2);
    // The looked-up description shows beside the key.
    const QString shown = inGrid ? cell.data().toString()
                                 : qobject_cast<QLineEdit *>(w->control(QStringLiteral("LKP10_CLIENTE")))->text();
    QCOMPARE(shown, QStringLiteral("Bruno"));
    if (inGrid)
        target.cancel();
    master.cancel();
}

void TestFormInput::salesGridEntry()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &dictionary = *env.session.dicionario;
    Connection &data = *env.session.dados;
    const TableDef prices = DictionaryRows::table(
        QStringLiteral("PRODUTOS_VENDA"), QStringLiteral("Preços"), 340004,
        {field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), QStringLiteral("A"), 20),
         number(QStringLiteral("PRECO_MAXIMO")), number(QStringLiteral("PRECO_VENDA")),
         number(QStringLiteral("DESCONTO_PADRAO")), number(QStringLiteral("DESCONTO_MAXIMO"))});
    const TableDef lines = DictionaryRows::table(
        QStringLiteral("LINHAS_T"), QStringLiteral("Linhas"), 340005,
        {field(QStringLiteral("LINHA"), QStringLiteral("Linha"), QStringLiteral("+"), 10),
         field(QStringLiteral("VENDA"), QStringLiteral("Venda"), QStringLiteral("N"), 10, 0),
         field(QStringLiteral("BUSCA_PRODUTO"), QStringLiteral("Busca"), QStringLiteral("A"), 40),
         field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), QStringLiteral("A"), 20),
         number(QStringLiteral("QUANTIDADE"), 3), number(QStringLiteral("VALOR_UNITARIO")),
         number(QStringLiteral("TOTAL_DESCONTO"))});
    for (const TableDef &t : {prices, lines}) {
        DictionaryRows::writeTable(dictionary, t);
        ApplyTableDdl(dictionary, data).run(t.tabela);
    }
    FormDef form = *FormDictionary(dictionary).form(QStringLiteral("VENDAS_T"));
    form.formulario = QStringLiteral("LINHAS_T");
    form.views.resize(1);
    ViewDef view = viewOf(20, ViewKind::Grid, lines, QStringLiteral("Linhas"));
    view.fields.move(2, 0); // the search column first, as sales grids have it
    form.views << view;
    DictionaryRows::writeForm(dictionary, form);
    data.execute(QStringLiteral("INSERT INTO PRODUTOS_VENDA (PRODUTO, PRECO_MAXIMO, PRECO_VENDA, DESCONTO_PADRAO) "
                                "VALUES ('A1', 10, 8.5, 0)"));
    data.execute(QStringLiteral("INSERT INTO LINHAS_T (VENDA, BUSCA_PRODUTO, PRODUTO, QUANTIDADE, VALOR_UNITARIO, "
                                "TOTAL_DESCONTO) VALUES (1, 'A1', 'A1', 1, 10, 1.5)"));
    OpenRequest o;
    o.currentObjectCode = QStringLiteral("LINHAS_T");
    o.recordKeyToEdit = 1;
    std::unique_ptr<TFExecute> w(TFExecute::create(env.session, o));
    w->resize(900, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    startOperation(*w);
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    QCOMPARE(grid->columns().first().field, QStringLiteral("BUSCA_PRODUTO"));
    const auto columnOf = [&](const QString &name) {
        for (int i = 0; i < grid->columns().size(); ++i) {
            if (grid->columns()[i].field == name)
                return i;
        }
        return -1;
    };
    QString asked;
    w->input()->askValue = [&asked](const QString &title, const QString &label, const QString &value) {
        asked = title + QLatin1Char('|') + label + QLatin1Char('|') + value;
        return std::optional<QString>(QStringLiteral("3"));
    };
    // The quantity: the discount of the maximum price, for every unit.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, columnOf(QStringLiteral("QUANTIDADE"))));
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    QCOMPARE(asked, QStringLiteral("Informa a Quantidade|Quantidade|1"));
    const RowSet line = data.select(QStringLiteral("SELECT QUANTIDADE, TOTAL_DESCONTO FROM LINHAS_T"));
    QCOMPARE(Decimal::fromVariant(line.value(0, 0)), std::optional<Decimal>(3));
    QCOMPARE(Decimal::fromVariant(line.value(0, 1)), Decimal::parsePlain(QStringLiteral("4.5")));

    // The unit price needs a second user's authorization, whose window is not here yet.
    asked.clear();
    grid->setCurrentIndex(grid->model()->index(0, columnOf(QStringLiteral("VALOR_UNITARIO"))));
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(env.reported,
             QStringList{QStringLiteral("A janela TFAutorizacao ainda não está disponível nesta versão do TALVENOR...")});
    QVERIFY(asked.isEmpty());
}

void TestFormInput::finderWindow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFConsulta finder(env.session);
    finder.start(QStringLiteral("CLIENTES"), {}, false);
    finder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finder));
    // First call: the columns to choose, only the key ticked.
    QCOMPARE(finder.PageControl->currentWidget(), finder.TabConfiguracao);
    QCOMPARE(finder.CheckListBox1->item(0)->text(), QStringLiteral("[Clientes] Cliente"));
    QCOMPARE(finder.CheckListBox1->item(0)->checkState(), Qt::Checked);
    QCOMPARE(finder.CheckListBox1->item(1)->checkState(), Qt::Unchecked);
    finder.CheckListBox1->item(1)->setCheckState(Qt::Checked);
    QTest::mouseClick(finder.btnSalvar, Qt::LeftButton);
    QCOMPARE(finder.result(), int(QDialog::Accepted));
    QVERIFY(finder.selectedKey().isEmpty());

    finder.start(QStringLiteral("CLIENTES"), {}, false);
    finder.show();
    QCOMPARE(finder.PageControl->currentWidget(), finder.TabConsulta);
    QCOMPARE(finder.DBGrid1->model()->rowCount(), 2);
    QCOMPARE(finder.DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("Bruno"));
    QCOMPARE(finder.FilterBar.size(), 2);
    QTest::keyClicks(finder.FilterBar[1], QStringLiteral("an"));
    QCOMPARE(finder.DBGrid1->model()->rowCount(), 1);
    finder.DBGrid1->setCurrentIndex(finder.DBGrid1->model()->index(0, 0));
    QTest::keyClick(finder.DBGrid1, Qt::Key_Return);
    QCOMPARE(finder.selectedKey(), QStringLiteral("1"));

    // Several rows: a double click adds a row once; "Selecionar Todos" takes every row.
    finder.start(QStringLiteral("CLIENTES"), {}, true);
    finder.show();
    QVERIFY(finder.btnSelecionarTodos->isVisible());
    const QModelIndex first = finder.DBGrid1->model()->index(0, 0);
    finder.DBGrid1->setCurrentIndex(first);
    for (int i = 0; i < 2; ++i)
        QTest::mouseDClick(finder.DBGrid1->viewport(), Qt::LeftButton, {}, finder.DBGrid1->visualRect(first).center());
    QCOMPARE(finder.DBGrid2->model()->rowCount(), 1);
    QTest::mouseClick(finder.btnSelecionarTodos, Qt::LeftButton);
    QCOMPARE(finder.DBGrid2->model()->rowCount(), 2);
    QTest::mouseClick(finder.btnLimparSelecao, Qt::LeftButton);
    QCOMPARE(finder.DBGrid2->model()->rowCount(), 0);
    QVERIFY(env.reported.isEmpty());
}

QTEST_MAIN(TestFormInput)
#include "tst_forminput.moc"
