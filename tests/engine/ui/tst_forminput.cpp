// Data entry in a form window offscreen, typed into its real edits and
// grids: a value a validation refuses, a calculation shown as the user
// leaves the edit, a lookup button calling the record finder with the
// master's value bound, Enter appending a row in a detail grid, the
// bar-code collection grid, Ctrl+Enter to the sub-detail windows, the
// promotion review dialogs, the windows of other parts named when they are
// missing, and the record finder's own window with a formatted column.

#include "PromotionTables.h"
#include "SampleSession.h"
#include "TestUser.h"

#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFFamilias_Produtos_Encartes.h"
#include "dialogs/TFFamilias_Produtos_Progressivo.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDictionary.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "designer/ApplyTableDdl.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/FormInputHandler.h"
#include "engine/ui/TFConsulta.h"
#include "engine/ui/TFExecute.h"
#include "engine/ui/TFSubDetail.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using DictionaryRows::field;

namespace {

// A numeric dictionary field of width 15 whose label is its own name; two decimals unless a count
// such as QUANTIDADE asks for three.
FieldDef number(const QString &name, int decimals = 2)
{
    return field(name, name, QStringLiteral("N"), 15, decimals);
}

// Builds a view showing every field of the table, in the table's order. Each view field gets the
// table's name so it knows where it comes from. Callers remove or move fields afterwards to shape
// grids.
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

// A main window of the test's own with the engine's real windows
// registered, and nothing else.
class EngineShell : public WindowShell
{
public:
    // Registers the engine's real windows into a factory the shell owns, so windows open through
    // the same path as in the application. No other window exists here.
    explicit EngineShell(SessionState &session) : mSession(session) { registerEngineWindows(mFactory); }

    SessionState &session() override { return mSession; }
    WindowFactory &factory() override { return mFactory; }
    // Finding or showing another window by name always fails, so code that looks for a window
    // outside the engine's finds none.
    bool ShowChildByName(const QString &) override { return false; }
    QObject *FindChildByName(const QString &) override { return nullptr; }
    void FreeChildByName(const QString &) override {}
    // A window handed over as a child is deleted at once, so nothing the engine opens that way
    // outlives the call.
    void addChild(QObject *window, bool) override { delete window; }
    QString statusText(int) const override { return {}; }
    void setStatusText(int, const QString &) override {}

private:
    SessionState &mSession;
    WindowFactory mFactory;
};

// Answers every modal dialog that shows while it lives: `answer` reads it
// and must close it.
class ModalAnswerer
{
public:
    // Polls every 10 ms instead of waiting for a signal, because a modal dialog runs its own event
    // loop. The timer still fires inside that loop, so the answer runs while the code that opened
    // the dialog is blocked in exec.
    explicit ModalAnswerer(std::function<void(QDialog &)> answer) : mAnswer(std::move(answer))
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            // activeModalWidget is null when no modal window is open, and the cast is null for a
            // modal widget that is not a QDialog; both ticks do nothing.
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible()) {
                ++shown;
                mAnswer(*dialog);
            }
        });
        // The timer is a member, so it stops when the answerer is destroyed at the end of the
        // test's scope.
        mTimer.start(10);
    }
    // Counts ticks that found a visible dialog, so a dialog the answer leaves open is counted, and
    // answered, again on every tick.
    int shown = 0;

private:
    std::function<void(QDialog &)> mAnswer;
    QTimer mTimer;
};

struct Env : SampleSession
{
    // Collects every user-facing message the engine reports, in order, so tests can require an
    // empty list or one exact message.
    QStringList reported;
    // Initialised after the SampleSession base, so the session it refers to already exists.
    EngineShell shell{session};

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        // The handler captures this Env, which dies at the end of each test function; cleanup
        // clears the handler before the next test.
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        // Opening is not what is tested here: the menu right opens every form.
        TestUser::load(session.user, 0, {QStringLiteral("MENU")});
        FieldDef client = field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("N"), 10, 0);
        client.lookup = QStringLiteral("CLIENTES");
        client.tipoLookup = 1;
        // The condition names the master's NOTA inside quotes. The lookup tests expect the quotes
        // gone and NOTA bound as a parameter, so a note holding an apostrophe, such as d'Ana or
        // it's, reaches the query as a value.
        client.lookupEspecial = QStringLiteral("CLIENTES.NOME <> ':NOTA'");
        FieldDef grade = field(QStringLiteral("NOTA"), QStringLiteral("Nota"), QStringLiteral("A"), 40);
        // The query yields the message only for 'ruim' and NULL otherwise. A non-null answer is
        // what the test sees reported, with the typed value refused.
        grade.sqlValidacao = QStringLiteral("SELECT CASE WHEN :NOTA = 'ruim' THEN 'Nota Recusada...' END");
        FieldDef doubled = number(QStringLiteral("Y"));
        // Y follows X: typing 2,5 into X must show 5 in Y, 2.5 × 2.
        doubled.sqlCalculo = QStringLiteral(":X * 2");
        const TableDef sales = DictionaryRows::table(
            QStringLiteral("VENDAS_T"), QStringLiteral("Vendas"), 340001,
            {field(QStringLiteral("VENDA"), QStringLiteral("Venda"), QStringLiteral("+"), 10), client, grade,
             number(QStringLiteral("X")), doubled,
             field(QStringLiteral("BUSCA_PRODUTO"), QStringLiteral("Busca"), QStringLiteral("A"), 40),
             field(QStringLiteral("EAN"), QStringLiteral("EAN"), QStringLiteral("A"), 20),
             field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), QStringLiteral("A"), 20),
             number(QStringLiteral("QUANTIDADE"), 3)});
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
        // Each table goes into the dictionary and is then created in the data database.
        for (const TableDef &t : {sales, readings, notes})
            addTable(t);
        FormDef form;
        form.formulario = QStringLiteral("VENDAS_T");
        form.descricao = QStringLiteral("Vendas de Teste");
        form.numid = 340010;
        // The readings' grid keeps its columns in the order read: code first, count last.
        ViewDef readingsView = viewOf(20, ViewKind::Grid, readings, QStringLiteral("COLETA"));
        readingsView.fields.removeAt(1);
        readingsView.fields.removeAt(0);
        ViewDef notesView = viewOf(30, ViewKind::Grid, notes, QStringLiteral("Notas"));
        // The notes grid keeps ITEM, TEXTO and CLIENTE, so its lookup column follows the client
        // key.
        notesView.fields.removeAt(1);
        // The views' orders 10, 20 and 30 appear in the control names the tests reach: EDT10_NOTA,
        // DBGrid20 and DBGrid30.
        form.views << viewOf(10, ViewKind::RecordView, sales, QStringLiteral("Venda")) << readingsView << notesView;
        DictionaryRows::writeForm(*session.dicionario, form);
        // The one sale every window opens on; its note 'boa' passes the validation.
        session.dados->execute(QStringLiteral("INSERT INTO VENDAS_T (CLIENTE, NOTA) VALUES (1, 'boa')"));
        // Two syrups found by their description; the first sold by the box too.
        for (const char *sql : {"INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('A3', 'Xarope de Groselha')",
                                "INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('A4', 'Xarope de Guaraná')",
                                "CREATE TABLE PRODUTOS_EAN (EAN VARCHAR(20), PRODUTO VARCHAR(20))",
                                "CREATE TABLE PRODUTOS_EMBALAGENS (PRODUTO VARCHAR(20), "
                                "QUANTIDADE_EMBALAGEM NUMERIC(15,3), UNIDADE_MEDIDA VARCHAR(6))",
                                "INSERT INTO PRODUTOS_EAN (EAN, PRODUTO) VALUES ('789100', 'A3')",
                                "INSERT INTO PRODUTOS_EMBALAGENS VALUES ('A3', 12, 'CX')"})
            session.dados->execute(QString::fromUtf8(sql));
    }

    // The dictionary row is written first because ApplyTableDdl is given only the table's name and
    // the dictionary connection to build it from.
    void addTable(const TableDef &table)
    {
        DictionaryRows::writeTable(*session.dicionario, table);
        ApplyTableDdl(*session.dicionario, *session.dados).run(table.tabela);
    }

    // A form of its own: the sale's record view, then `views`.
    void addForm(const QString &code, qint64 numid, const QList<ViewDef> &views)
    {
        // The VENDAS_T form must already be in the dictionary, as the constructor writes it; the
        // result is dereferenced without a check.
        FormDef form = *FormDictionary(*session.dicionario).form(QStringLiteral("VENDAS_T"));
        form.formulario = code;
        form.numid = numid;
        // resize(1) keeps only the sale's record view, so the new form has no readings or notes
        // grid unless `views` brings one.
        form.views.resize(1);
        form.views << views;
        DictionaryRows::writeForm(*session.dicionario, form);
    }

    // The form opened as the main window opens it, through the window factory.
    std::unique_ptr<TFExecute> open(const QString &form = QStringLiteral("VENDAS_T"), qint64 record = 0)
    {
        OpenRequest o =
            OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), form, OpenRequest::Mode::Detached);
        o.recordKeyToEdit = record;
        // qobject_cast gives null when the factory builds no window or a different class, and the
        // null is returned for the caller's QVERIFY.
        std::unique_ptr<TFExecute> w(qobject_cast<TFExecute *>(shell.open(o)));
        if (!w)
            return w;
        w->resize(900, 700);
        w->show();
        // A window that never shows is dropped, so callers see the same null as for a failed open.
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
    // A control that is not a line edit fails the test here, and type returns without typing.
    auto *line = qobject_cast<QLineEdit *>(edit);
    QVERIFY(line);
    line->setFocus();
    // Selecting all first makes the typed text replace the edit's value instead of adding to it.
    line->selectAll();
    QTest::keyClicks(line, text);
    // Return leaves the edit, which is when the validation and calculation rules run.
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
    void ctrlEnterOpensTheSubDetails();
    void promotionReviewDialogs();
    void finderWindow();
    void finderWindowPagesByKey();
};

void TestFormInput::typedValuesRunTheRules()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    QVERIFY(w);
    Dataset &master = w->session().model().masterDataSet();
    // A new master row to type into; it is cancelled at the end so nothing is posted.
    master.append();
    type(w->control(QStringLiteral("EDT10_NOTA")), QStringLiteral("boa"));
    QVERIFY(env.reported.isEmpty());
    QCOMPARE(master.fieldByName(QStringLiteral("NOTA")).asString(), QStringLiteral("boa"));

    // The refused value leaves both the field and the edit holding the last accepted value, 'boa'.
    type(w->control(QStringLiteral("EDT10_NOTA")), QStringLiteral("ruim"));
    QCOMPARE(env.reported, QStringList{QStringLiteral("Nota Recusada...")});
    QCOMPARE(master.fieldByName(QStringLiteral("NOTA")).asString(), QStringLiteral("boa"));
    QCOMPARE(qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_NOTA")))->text(), QStringLiteral("boa"));

    // Typed with a decimal comma: 2,5 is read as 2.5, so Y becomes 5 and its edit shows 5.
    type(w->control(QStringLiteral("EDT10_X")), QStringLiteral("2,5"));
    QCOMPARE(master.fieldByName(QStringLiteral("Y")).asDecimal(), *Decimal::parsePlain(QStringLiteral("5")));
    QCOMPARE(qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_Y")))->text(), QStringLiteral("5"));
    // Still only the one earlier refusal: the calculation reports nothing.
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
    // Trace: 789 and Return store code 789 with count 1. 12 then Esc is dropped. 789 again raises
    // that row to 2. The bare Return adds nothing. 55 and Return store 55 with 1. By code order
    // that gives 55 at 1 and 789 at 2.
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
    // The prompt is replaced so no dialog blocks. It records title, label and the current value,
    // and always answers 7.
    w->input()->askValue = [&asked](const QString &title, const QString &label, const QString &value) {
        asked = title + QLatin1Char('|') + label + QLatin1Char('|') + value;
        return std::optional<QString>(QStringLiteral("7"));
    };
    // Ctrl+Enter works on the current row, so the row with code 55 is made current first; its
    // count 1 is the value offered.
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
    // Enter on a row being inserted posts it, and the grid starts the next row at once, so the
    // dataset is back in Insert.
    QTest::keyClick(notes, Qt::Key_Return);
    QVERIFY(w->input()->GridRowAppended);
    QCOMPARE(ds.state(), DatasetState::Insert);
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT TEXTO FROM NOTAS_T")).toString(),
             QStringLiteral("primeira"));
    // With the fresh row cancelled, Enter has no row being typed and appends nothing.
    ds.cancel();
    QTest::keyClick(notes, Qt::Key_Return);
    QVERIFY(!w->input()->GridRowAppended);
}

void TestFormInput::lookupButtonsBindTheMasterValue_data()
{
    QTest::addColumn<bool>("inGrid");
    QTest::addColumn<QString>("note");
    // Both notes hold an apostrophe, so the value must be bound, not pasted into the quoted
    // condition.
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
    // Stands in for the finder window. It records the table and condition it is given and picks
    // client 2.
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
        // Keeps the last column with an ellipsis; only CLIENTE is given one in the notes grid.
        for (int i = 0; i < notes->columns().size(); ++i) {
            if (notes->columns()[i].ellipsis)
                column = i;
        }
        // The ellipsis column sits right after the client key column, so it cannot be the first.
        QVERIFY(column > 0);
        QCOMPARE(notes->columns()[column - 1].field, QStringLiteral("CLIENTE"));
        // The sale has no notes yet, so the appended row is row 0.
        cell = notes->model()->index(0, column);
        QTest::mouseClick(notes->viewport(), Qt::LeftButton, {}, notes->ellipsisRect(cell).center());
    } else {
        // In the record view the lookup is the button beside the CLIENTE edit.
        QTest::mouseClick(w->control(QStringLiteral("BTN10_CLIENTE")), Qt::LeftButton);
    }
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    QCOMPARE(table, QStringLiteral("CLIENTES"));
    // The quotes around :NOTA are gone from the text, and the note travels as a parameter.
    QCOMPARE(condition.text, QStringLiteral("CLIENTES.NOME <> :NOTA"));
    QCOMPARE(condition.params.value(QStringLiteral("NOTA")), QVariant(note));
    QCOMPARE(target.fieldByName(QStringLiteral("CLIENTE")).asInteger(), 2);
    // The looked-up description shows beside the key.
    const QString shown = inGrid ? cell.data().toString()
                                 : qobject_cast<QLineEdit *>(w->control(QStringLiteral("LKP10_CLIENTE")))->text();
    QCOMPARE(shown, QStringLiteral("Bruno"));
    // The grid row is cancelled before the master, as it belongs to the master's row.
    if (inGrid)
        target.cancel();
    master.cancel();
}

void TestFormInput::salesGridEntry()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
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
    for (const TableDef &t : {prices, lines})
        env.addTable(t);
    ViewDef view = viewOf(20, ViewKind::Grid, lines, QStringLiteral("Linhas"));
    // The fields start as LINHA, VENDA, BUSCA_PRODUTO…, so moving index 2 to 0 puts the search
    // column first.
    view.fields.move(2, 0); // the search column first, as sales grids have it
    env.addForm(QStringLiteral("LINHAS_T"), 340013, {view});
    // Product A1 with maximum price 10 and sale price 8.5.
    data.execute(QStringLiteral("INSERT INTO PRODUTOS_VENDA (PRODUTO, PRECO_MAXIMO, PRECO_VENDA, DESCONTO_PADRAO) "
                                "VALUES ('A1', 10, 8.5, 0)"));
    // One line of sale 1: A1, 1 unit at 10, discount 1.5.
    data.execute(QStringLiteral("INSERT INTO LINHAS_T (VENDA, BUSCA_PRODUTO, PRODUTO, QUANTIDADE, VALOR_UNITARIO, "
                                "TOTAL_DESCONTO) VALUES (1, 'A1', 'A1', 1, 10, 1.5)"));
    // Opened straight through TFExecute::create, with record 1 to edit, rather than through the
    // shell.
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
    // Gives -1 for a field the grid has no column for.
    const auto columnOf = [&](const QString &name) {
        for (int i = 0; i < grid->columns().size(); ++i) {
            if (grid->columns()[i].field == name)
                return i;
        }
        return -1;
    };
    QString asked;
    // Answers 3 to whatever the grid asks.
    w->input()->askValue = [&asked](const QString &title, const QString &label, const QString &value) {
        asked = title + QLatin1Char('|') + label + QLatin1Char('|') + value;
        return std::optional<QString>(QStringLiteral("3"));
    };
    // The quantity: the discount of the maximum price, for every unit.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, columnOf(QStringLiteral("QUANTIDADE"))));
    // Enter on the quantity cell asks for the new quantity with the current 1 offered. With 3
    // units, the discount of 1.5 per unit becomes 4.5.
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    QCOMPARE(asked, QStringLiteral("Informa a Quantidade|Quantidade|1"));
    const RowSet line = data.select(QStringLiteral("SELECT QUANTIDADE, TOTAL_DESCONTO FROM LINHAS_T"));
    QCOMPARE(Decimal::fromVariant(line.value(0, 0)), std::optional<Decimal>(3));
    QCOMPARE(Decimal::fromVariant(line.value(0, 1)), Decimal::parsePlain(QStringLiteral("4.5")));

    // The unit price needs a second user's authorization, whose window is not here yet.
    asked.clear();
    grid->setCurrentIndex(grid->model()->index(0, columnOf(QStringLiteral("VALOR_UNITARIO"))));
    // Enter on the unit price asks no value; it reports the window that is not available instead.
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(env.reported,
             QStringList{QStringLiteral("A janela \"Autorização\" ainda não está disponível nesta versão do TALVENOR...")});
    QVERIFY(asked.isEmpty());
}

void TestFormInput::ctrlEnterOpensTheSubDetails()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &dictionary = *env.session.dicionario;
    Connection &data = *env.session.dados;
    const TableDef parts = DictionaryRows::table(
        QStringLiteral("PARTES_T"), QStringLiteral("Partes"), 340006,
        {field(QStringLiteral("PARTE"), QStringLiteral("Parte"), QStringLiteral("+"), 10),
         field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("N"), 10, 0),
         field(QStringLiteral("OBS"), QStringLiteral("Obs"), QStringLiteral("A"), 40)});
    env.addTable(parts);
    // Index 2 is the notes view, after the sale's record view and the readings grid.
    const ViewDef notesView = FormDictionary(dictionary).form(QStringLiteral("VENDAS_T"))->views.at(2);
    // The sub-detail grid of parts hangs under the notes grid; the form's views are the sale, the
    // notes and the parts.
    env.addForm(QStringLiteral("NOTAS_PARTES"), 340011,
                {notesView, viewOf(40, ViewKind::SubDetailGrid, parts, QStringLiteral("Partes da Nota"))});
    // Two parts carry ITEM 1 and one carries ITEM 2, so the note located by ITEM 1 must show 2
    // rows.
    for (const char *sql : {"INSERT INTO NOTAS_T (VENDA, TEXTO) VALUES (1, 'primeira')",
                            "INSERT INTO NOTAS_T (VENDA, TEXTO) VALUES (1, 'segunda')",
                            "INSERT INTO PARTES_T (ITEM, OBS) VALUES (1, 'a')",
                            "INSERT INTO PARTES_T (ITEM, OBS) VALUES (1, 'b')",
                            "INSERT INTO PARTES_T (ITEM, OBS) VALUES (2, 'c')"})
        data.execute(QString::fromUtf8(sql));
    auto w = env.open(QStringLiteral("NOTAS_PARTES"), 1);
    QVERIFY(w);
    QCOMPARE(w->SubDetailForms.size(), 1);
    DataGrid *notes = w->grid(QStringLiteral("DBGrid30"));
    QVERIFY(notes);
    Dataset &ds = *notes->dataset();
    QVERIFY(ds.locate(QStringLiteral("ITEM"), 1));
    QStringList shown;
    // Records each sub-detail window's title with its row count, then closes it rejected so the
    // key press returns.
    ModalAnswerer answerer([&shown](QDialog &d) {
        if (auto *sub = qobject_cast<TFSubDetail *>(&d))
            shown << sub->windowTitle() + QLatin1Char(':') + QString::number(sub->DBGrid1->model()->rowCount());
        d.done(QDialog::Rejected);
    });
    notes->setFocus();
    // Only inside an operation.
    w->session().setOperation(QLatin1Char('N'), false);
    QTest::keyClick(notes, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(shown, QStringList());
    startOperation(*w);
    QTest::keyClick(notes, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    QCOMPARE(shown, QStringList{QStringLiteral("Partes da Nota:2")});
    // A row not saved yet has nothing under it.
    ds.append();
    QTest::keyClick(notes, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(shown.size(), 1);
    QVERIFY(env.reported.isEmpty());
    ds.cancel();
}

void TestFormInput::promotionReviewDialogs()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &data = *env.session.dados;
    data.execute(QStringLiteral("ALTER TABLE PRODUTOS ADD COLUMN FAMILIA_PRODUTO NUMERIC(10)"));
    data.execute(QStringLiteral("ALTER TABLE PRODUTOS ADD COLUMN TIPO_PRECO VARCHAR(1)"));
    // The promotion tables are created after PRODUTOS gains its family and price-type columns,
    // which the rows below fill.
    PromotionTables::create(data);
    for (const QString &sql :
         {QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, FAMILIA_PRODUTO) VALUES ('LEITE', 'Leite', 1)"),
          QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, TIPO_PRECO) VALUES ('SAL', 'Sal', '1')"),
          QStringLiteral("INSERT INTO TABELAS_ENCARTES (TABELA_ENCARTE) VALUES (7)"),
          QStringLiteral("INSERT INTO TABELAS_ENCARTES_PRODUTOS VALUES (7, 'SAL', NULL, 3, 2.5, 0)"),
          QStringLiteral("INSERT INTO DESCONTOS_PROGRESSIVOS_FAMILIAS VALUES (5, 1, 'Leve Mais', NULL, NULL)"),
          QStringLiteral("INSERT INTO DESCONTOS_PROGRESSIVOS_FAMILIAS_QUANTIDADES VALUES (540271, 553819, 5, 2, 5)")})
        data.execute(sql);
    const TableDef reviews = DictionaryRows::table(
        QStringLiteral("REVISOES_T"), QStringLiteral("Revisões"), 340007,
        {field(QStringLiteral("REVISAO"), QStringLiteral("Revisão"), QStringLiteral("+"), 10),
         field(QStringLiteral("VENDA"), QStringLiteral("Venda"), QStringLiteral("N"), 10, 0),
         field(QStringLiteral("REG_MASTER_ORIGEM_DRILL"), QStringLiteral("Tabela"), QStringLiteral("N"), 10, 0),
         field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), QStringLiteral("A"), 20),
         field(QStringLiteral("TIPO_PROMOCAO"), QStringLiteral("Tipo"), QStringLiteral("A"), 1),
         number(QStringLiteral("PROMO_PRECO_FINAL_NOVO")), number(QStringLiteral("PROMO_DESCONTO_PADRAO_NOVO")),
         field(QStringLiteral("CONFERIDO"), QStringLiteral("Conferido"), QStringLiteral("A"), 1)});
    env.addTable(reviews);
    env.addForm(QStringLiteral("REVISOES_T"), 340012, {viewOf(20, ViewKind::Grid, reviews, QStringLiteral("Revisões"))});
    // The SAL review points at flyer table 7 with type '2', and the LEITE review at family
    // discount 5 with type '4'. Each opens its own review dialog in the order the test visits
    // them.
    data.execute(QStringLiteral("INSERT INTO REVISOES_T (VENDA, REG_MASTER_ORIGEM_DRILL, PRODUTO, TIPO_PROMOCAO, "
                                "CONFERIDO) VALUES (1, 7, 'SAL', '2', 'N')"));
    data.execute(QStringLiteral("INSERT INTO REVISOES_T (VENDA, REG_MASTER_ORIGEM_DRILL, PRODUTO, TIPO_PROMOCAO, "
                                "CONFERIDO) VALUES (1, 5, 'LEITE', '4', 'N')"));
    auto w = env.open(QStringLiteral("REVISOES_T"), 1);
    QVERIFY(w);
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    Dataset &ds = *grid->dataset();
    QStringList shown;
    // The flyer is confirmed as shown; the progressive discount gets a row more.
    ModalAnswerer answerer([&shown](QDialog &d) {
        shown << d.windowTitle();
        if (auto *flyer = qobject_cast<TFFamilias_Produtos_Encartes *>(&d)) {
            shown << flyer->Edit1->text() + QLatin1Char(' ') + flyer->Edit2->text();
            QTest::mouseClick(flyer->btnConfirmar, Qt::LeftButton);
        } else if (auto *discount = qobject_cast<TFFamilias_Produtos_Progressivo *>(&d)) {
            shown << discount->Edit1->text() + QLatin1Char(' ') + discount->Edit2->text() + QLatin1Char(' ') +
                         QString::number(discount->rows().size());
            discount->appendRow(10, 15);
            QTest::mouseClick(discount->btnConfirmar, Qt::LeftButton);
        } else {
            d.done(QDialog::Rejected);
        }
    });
    grid->setFocus();
    QVERIFY(ds.locate(QStringLiteral("PRODUTO"), QStringLiteral("SAL")));
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY(ds.locate(QStringLiteral("PRODUTO"), QStringLiteral("LEITE")));
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    // Each dialog adds its title, then the values in its two edits. The discount dialog also adds
    // its row count before the added row: 1.
    QCOMPARE(shown, (QStringList{QStringLiteral("Atualização de Preço do Produto - Encarte"), QStringLiteral("SAL Sal"),
                                 QStringLiteral("Atualização do Desconto Progressivo por Família"),
                                 QStringLiteral("1 Laticínios 1")}));
    // The flyer's row is marked reviewed with the confirmed price.
    const RowSet reviewed = data.select(QStringLiteral(
        "SELECT CONFERIDO, PROMO_PRECO_FINAL_NOVO FROM REVISOES_T WHERE PRODUTO = 'SAL'"));
    QCOMPARE(reviewed.value(0, 0).toString(), QStringLiteral("S"));
    // The confirmed price is the flyer row's 2.5.
    QCOMPARE(Decimal::fromVariant(reviewed.value(0, 1)), Decimal::parsePlain(QStringLiteral("2.5")));
    // The discount's quantities replaced whole.
    const RowSet quantities = data.select(QStringLiteral(
        "SELECT QUANTIDADE, DESCONTO FROM DESCONTOS_PROGRESSIVOS_FAMILIAS_QUANTIDADES WHERE REG_MASTER_ORIGEM = 5 "
        "ORDER BY QUANTIDADE"));
    // The dialog opened with one quantity row and saved two. Ordered by quantity, the added 10 at
    // 15 is the second.
    QCOMPARE(quantities.rowCount(), 2);
    QCOMPARE(Decimal::fromVariant(quantities.value(1, 0)), std::optional<Decimal>(10));
    QCOMPARE(Decimal::fromVariant(quantities.value(1, 1)), std::optional<Decimal>(15));
}

void TestFormInput::finderWindow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // The credit limit shows in the format the dictionary gives it.
    env.session.dicionario->execute(
        QStringLiteral("UPDATE CAMPOS SET FORMATACAO = ',0.00' WHERE TABELA = 'CLIENTES' AND CAMPO = 'LIMITE'"));
    env.session.dados->execute(QStringLiteral("UPDATE CLIENTES SET LIMITE = 1234.5 WHERE CLIENTE = 2"));
    TFConsulta finder(env.session);
    // The last argument picks several rows when true, which is when the select-all button shows;
    // here one row is picked.
    finder.start(QStringLiteral("CLIENTES"), {}, false);
    finder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finder));
    // First call: the columns to choose, only the key ticked.
    QCOMPARE(finder.PageControl->currentWidget(), finder.TabConfiguracao);
    QCOMPARE(finder.CheckListBox1->item(0)->text(), QStringLiteral("[Clientes] Cliente"));
    QCOMPARE(finder.CheckListBox1->item(0)->checkState(), Qt::Checked);
    QCOMPARE(finder.CheckListBox1->item(1)->checkState(), Qt::Unchecked);
    finder.CheckListBox1->item(1)->setCheckState(Qt::Checked);
    QCOMPARE(finder.CheckListBox1->item(4)->text(), QStringLiteral("[Clientes] Limite de Crédito"));
    finder.CheckListBox1->item(4)->setCheckState(Qt::Checked);
    QTest::mouseClick(finder.btnSalvar, Qt::LeftButton);
    // Saving the choice closes the window accepted, but picks no record.
    QCOMPARE(finder.result(), int(QDialog::Accepted));
    QVERIFY(finder.selectedKey().isEmpty());

    finder.start(QStringLiteral("CLIENTES"), {}, false);
    finder.show();
    // With a choice saved, the same start goes straight to the list. Its columns are key, name and
    // limit, in ticked order, with one filter per column.
    QCOMPARE(finder.PageControl->currentWidget(), finder.TabConsulta);
    QCOMPARE(finder.DBGrid1->model()->rowCount(), 2);
    QCOMPARE(finder.DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("Bruno"));
    QCOMPARE(finder.DBGrid1->model()->index(0, 2).data().toString(), QStringLiteral("1.234,50"));
    QCOMPARE(finder.FilterBar.size(), 3);
    // Filtering names by "an" leaves one client; Bruno, client 2, is filtered out, and Enter picks
    // key 1.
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
    // The second double click on the same row adds nothing, so the chosen grid holds one row.
    for (int i = 0; i < 2; ++i)
        QTest::mouseDClick(finder.DBGrid1->viewport(), Qt::LeftButton, {}, finder.DBGrid1->visualRect(first).center());
    QCOMPARE(finder.DBGrid2->model()->rowCount(), 1);
    QTest::mouseClick(finder.btnSelecionarTodos, Qt::LeftButton);
    QCOMPARE(finder.DBGrid2->model()->rowCount(), 2);
    QTest::mouseClick(finder.btnLimparSelecao, Qt::LeftButton);
    QCOMPARE(finder.DBGrid2->model()->rowCount(), 0);
    QVERIFY(env.reported.isEmpty());
}

void TestFormInput::finderWindowPagesByKey()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Clients 1 and 2 are there; 3..450 join them.
    env.session.dados->execute(QStringLiteral(
        "INSERT INTO CLIENTES (NOME) WITH RECURSIVE G(X) AS (SELECT 3 UNION ALL SELECT X + 1 FROM G WHERE X < 450) "
        "SELECT 'Cliente ' || X FROM G"));
    TFConsulta finder(env.session);
    finder.start(QStringLiteral("CLIENTES"), {}, false);
    // Ticks and saves the name column without the window, so the next start opens on the list.
    finder.finder().setTicked(1, true);
    finder.finder().saveChoice();
    finder.start(QStringLiteral("CLIENTES"), {}, false);
    finder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finder));
    QAbstractItemModel *list = finder.DBGrid1->model();
    const auto keyAt = [list](int row) { return list->index(row, 0).data().toString(); };
    // The list reads 200 rows at a time, newest key first.
    QCOMPARE(list->rowCount(), 200);
    QCOMPARE(keyAt(0), QStringLiteral("450"));

    // Ctrl+End reads the last rows at once, not the rows between.
    QTest::keyClick(finder.DBGrid1, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(list->rowCount(), 200);
    // After Ctrl+End, rows 0 to 199 hold keys 200 down to 1, and the cursor is on the last.
    QCOMPARE(keyAt(0), QStringLiteral("200"));
    QCOMPARE(keyAt(199), QStringLiteral("1"));
    QCOMPARE(finder.DBGrid1->currentIndex().row(), 199);

    // Up from the first row reads the rows before it; the cursor moves one row.
    finder.DBGrid1->setCurrentIndex(list->index(0, 0));
    QTest::keyClick(finder.DBGrid1, Qt::Key_Up);
    // Up from row 0 (key 200) reads the 200 rows before it. Keys 400 to 201 now fill rows 0 to
    // 199, and key 200 moves to row 200, so one row up is key 201.
    QCOMPARE(list->rowCount(), 400);
    QCOMPARE(keyAt(finder.DBGrid1->currentIndex().row()), QStringLiteral("201"));
    // Scrolled to the top: the rest, up to the newest.
    finder.DBGrid1->scrollToBottom();
    // Lets the view lay out, so the scroll bar has its range before it is checked and moved.
    QApplication::processEvents();
    QVERIFY(finder.DBGrid1->verticalScrollBar()->value() > 0);
    finder.DBGrid1->verticalScrollBar()->setValue(0);
    // Reaching the top reads the remaining 50 newest rows, so all 450 keys show, 450 down to 1,
    // with none repeated.
    QCOMPARE(list->rowCount(), 450);
    QStringList expected;
    for (int key = 450; key >= 1; --key)
        expected << QString::number(key);
    QStringList shown;
    for (int row = 0; row < list->rowCount(); ++row)
        shown << keyAt(row);
    QCOMPARE(shown, expected);

    // Ctrl+Home starts again from the newest row.
    QTest::keyClick(finder.DBGrid1, Qt::Key_Home, Qt::ControlModifier);
    // Ctrl+Home drops what was read and reads the first 200 rows again, cursor on key 450.
    QCOMPARE(list->rowCount(), 200);
    QCOMPARE(keyAt(0), QStringLiteral("450"));
    QCOMPARE(finder.DBGrid1->currentIndex().row(), 0);
    QVERIFY(env.reported.isEmpty());
}

QTEST_MAIN(TestFormInput)
#include "tst_forminput.moc"
