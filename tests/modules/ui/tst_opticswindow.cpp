// The optical order "Oculos" through Ctrl+X on a real form window offscreen,
// on both backends, with the program's registrations: a new line priced at
// the sale's company, its triads, transposition, near vision and final
// diameter computed as typed and written back; a left-only line reopened
// keeps its services; a refused confirmation keeps what was typed;
// "Cancelar" leaves the line as it was; without a CRM the question comes
// before the checks, "Não" returning to the order, "Sim" going on to a
// line the sale saves; the "..." pickers fill codes and the doctor from the
// record finder.
#include "ChildWindowShell.h"
#include "CtrlX.h"
#include "ModalAnswers.h"
#include "PerBackend.h"
#include "SampleBusinessTables.h"
#include "SampleSession.h"
#include "ShownFormWindow.h"

#include "common/dataset/Dataset.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDef.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/TFConfirme.h"
#include "engine/ui/DataGrid.h"
#include "engine/finder/RecordFinder.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/TFConsulta.h"
#include "engine/ui/TFExecute.h"
#include "modules/ui/ModuleWindows.h"
#include "modules/ui/TFOtica.h"
#include "SampleBusiness.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using DictionaryRows::field;

namespace {

// One sales schema per backend: the dictionary tables, the form and the seed rows are built once,
// and each test adds and removes only its own item lines.
struct Env : SampleSession
{
    QStringList reported;
    std::unique_ptr<ChildWindowShell> shell;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        Connection &data = *session.dados;
        const QString n = QStringLiteral("N");
        const QString a = QStringLiteral("A");
        // The sale table lists OTICA_ITENS as its detail at 10, which ties the items to VENDA in
        // the form.
        TableDef sales = DictionaryRows::table("OTICA_VENDAS", "Vendas da Ótica", 431101,
                                               {field("VENDA", "Venda", n, 10, 0), field("EMPRESA", "Empresa", n, 5, 0)});
        sales.details = {{10, QStringLiteral("OTICA_ITENS")}};
        QList<FieldDef> itemFields{field("ITEM", "Item", QStringLiteral("+"), 10), field("VENDA", "Venda", n, 10, 0)};
        for (const char *code : {"ARMACAO_PRODUTO", "LENTE_LD_PRODUTO", "LENTE_LE_PRODUTO"})
            itemFields << field(code, code, a, 20);
        for (const char *code : {"LENTE_LD_TRATAMENTO", "LENTE_LD_COLORACAO", "LENTE_LE_TRATAMENTO", "LENTE_LE_COLORACAO",
                                 "CRM"})
            itemFields << field(code, code, a, 10);
        itemFields << field("CRM_UF", "UF", a, 2) << field("OBSERVACAO_1", "Obs", a, 60)
                   << field("OBSERVACAO_2", "Obs", a, 60) << field("TIPO", "Tipo", n, 1, 0)
                   << field("MEDICO", "Médico", n, 10, 0);
        // For the frame and each lens there are quantity, price, discount and net price (12
        // names). Each side adds 15 prescription and service figures (30 names), and 8 frame
        // measures follow. All 50 are numbers with 15 digits and 2 decimals.
        QStringList numbers;
        for (const char *item : {"ARMACAO", "LENTE_LD", "LENTE_LE"})
            for (const char *part : {"_QUANTIDADE", "_PRECO", "_DESCONTO", "_PRECO_LIQUIDO"})
                numbers << QLatin1String(item) + QLatin1String(part);
        for (const char *side : {"LENTE_LD", "LENTE_LE"}) {
            for (const char *part : {"_LONGE_ESFERICO", "_LONGE_CILINDRICO", "_LONGE_EIXO", "_LONGE_DNP", "_ADICAO",
                                     "_PERTO_ESFERICO", "_PERTO_CILINDRICO", "_PERTO_EIXO", "_PERTO_DNP",
                                     "_TRATAMENTO_PRECO", "_TRATAMENTO_DESCONTO", "_TRATAMENTO_LIQUIDO",
                                     "_COLORACAO_PRECO", "_COLORACAO_DESCONTO", "_COLORACAO_LIQUIDO"})
                numbers << QLatin1String(side) + QLatin1String(part);
        }
        numbers << QStringLiteral("MONTAGEM") << QStringLiteral("PONTE") << QStringLiteral("ARO")
                << QStringLiteral("D_MAIOR") << QStringLiteral("ALTURA") << QStringLiteral("D_FINAL")
                << QStringLiteral("INCL_PANTOGRAFICA") << QStringLiteral("DIST_VERTICAL");
        for (const QString &name : std::as_const(numbers))
            itemFields << field(name, name, n, 15, 2);
        const TableDef items = DictionaryRows::table(QStringLiteral("OTICA_ITENS"), QStringLiteral("Itens"), 431102, itemFields);
        // The items, the sale and the pricing, product, service and doctor tables go to the
        // dictionary and to the data connection together.
        SampleBusinessTables::add(
            *session.dicionario, data,
            {items, sales,
             DictionaryRows::table("PRODUTOS_LOCAIS", "Preços por Loja", 431103,
                                   {field("PRODUTO_LOCAL", "Código", n, 10, 0), field("PRODUTO", "Produto", a, 20),
                                    field("OBJETO_CONTROLE", "Loja", n, 5, 0),
                                    field("PRECO_VENDA", "Preço", n, 15, 2), field("DESCONTO_PADRAO", "Desconto", n, 15, 2),
                                    field("PRECO_MAXIMO", "Máximo", n, 15, 2),
                                    field("PRECO_VENDA_PROMOCIONAL", "Promoção", n, 15, 2)}),
             DictionaryRows::table("PRODUTOS_VENDA", "Produtos à Venda", 431104, {field("PRODUTO", "Produto", a, 20)}),
             DictionaryRows::table("SERVICOS_VENDA", "Serviços", 431105,
                                   {field("SERVICO_VENDA", "Serviço", a, 10), field("DESCRICAO", "Descrição", a, 40),
                                    field("VALOR_UNITARIO", "Valor", n, 15, 2)}),
             DictionaryRows::table("MEDICOS", "Médicos", 431106,
                                   {field("ENTIDADE", "Entidade", n, 10, 0), field("NOME", "Nome", a, 60),
                                    field("CRM", "CRM", a, 10), field("CRM_ESTADO", "UF", a, 2)})});
        FormDef form;
        form.formulario = QStringLiteral("OTICA_V");
        form.descricao = QStringLiteral("Vendas da Ótica");
        form.numid = 431110;
        // View 10 shows the sale, view 20 its items. The tests look for the items view's grid as
        // "DBGrid20".
        form.views << SampleBusiness::view(10, 2, sales, QStringLiteral("Venda"))
                   << SampleBusiness::view(20, 1, items, QStringLiteral("Óculos"));
        DictionaryRows::writeForm(*session.dicionario, form);
        // The items view (order 20) gets the auto-fill 'OTICA'. The tests press Ctrl+X on its grid
        // and expect TFOtica.
        session.dicionario->execute(
            QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = 'OTICA' WHERE FORMULARIO = 'OTICA_V' AND ORDEM = 20"));
        // Sale 1 belongs to company 1. SEMVENDA has a price row but no row in PRODUTOS_VENDA. The
        // dialog is expected to show PRECO_MAXIMO of company 1 (ARM1 100, LEN1 200), never company
        // 2's 999 nor PRECO_VENDA 90.
        for (const char *sql : {
                 "INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, NAVEGACAO) "
                 "VALUES (1, 'OTICA_V', 'S', 'S', 'S', 'S')",
                 "INSERT INTO OTICA_VENDAS (VENDA, EMPRESA) VALUES (1, 1)",
                 "INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('ARM1', 'Armação Aço'), ('LEN1', 'Lente Incolor'), "
                 "('SEMVENDA', 'Fora de Venda')",
                 "INSERT INTO PRODUTOS_VENDA (PRODUTO) VALUES ('ARM1'), ('LEN1')",
                 // Another company's price must not be the one read.
                 "INSERT INTO PRODUTOS_LOCAIS (PRODUTO_LOCAL, PRODUTO, OBJETO_CONTROLE, PRECO_VENDA, DESCONTO_PADRAO, "
                 "PRECO_MAXIMO, PRECO_VENDA_PROMOCIONAL) VALUES (1, 'ARM1', 1, 90, 10, 100, 0), "
                 "(2, 'LEN1', 1, 150, 0, 200, 0), (3, 'LEN1', 2, 150, 0, 999, 0), (4, 'SEMVENDA', 1, 10, 0, 10, 0)",
                 "INSERT INTO SERVICOS_VENDA (SERVICO_VENDA, DESCRICAO, VALOR_UNITARIO) VALUES ('T1', 'Antirreflexo', 50), "
                 "('C1', 'Cinza', 30)",
                 "INSERT INTO MEDICOS (ENTIDADE, NOME, CRM, CRM_ESTADO) VALUES (9, 'Ana Souza', '123', 'SP')"})
            data.execute(QString::fromUtf8(sql));
        // Loaded after the rights row for OTICA_V is inserted.
        session.user.load(data.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        // The finder's columns chosen once for the products and services, as
        // a first call's "Salvar" leaves them; the doctors' are not.
        for (const char *table : {"PRODUTOS", "SERVICOS_VENDA"}) {
            // Column 1 is ticked and saved for products and services, so their "..." opens
            // straight on the query page. MEDICOS is left out, so its first call shows the
            // configuration page.
            RecordFinder finder({&data, session.dicionario.get(), 1, false});
            finder.start(QString::fromLatin1(table));
            finder.setTicked(1, true);
            finder.saveChoice();
        }
        shell = std::make_unique<ChildWindowShell>(session, [](WindowFactory &f) {
            registerEngineWindows(f);
            registerModuleWindows(f);
        });
    }
    ~Env()
    {
        shell.reset();
        session.executionLog.flush();
    }

    // Sale 1 on its window, in edit, as a user starts changing it.
    std::unique_ptr<TFExecute> editSale()
    {
        // Sale 1 is opened for editing; shownInEdit returns the window already in edit.
        OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("OTICA_V"));
        r.recordKeyToEdit = 1;
        return shownInEdit(std::unique_ptr<TFExecute>(qobject_cast<TFExecute *>(shell->factory().create(r, *shell))));
    }
};

// Clicks `dots` ("...") and picks the finder's row of `key`; an empty key
// answers the finder's first call, which only asks for its columns.
void pickWith(QAbstractButton *dots, const QString &key, QString *page = nullptr)
{
    QVERIFY(dots);
    // Registered before the click, which blocks while the finder is modal. The key and the page
    // pointer are captured by value, so the handler needs nothing from the caller's frame.
    whenModal<TFConsulta>([key, page](TFConsulta *finder) {
        if (page)
            *page = finder->PageControl->tabText(finder->PageControl->currentIndex());
        if (key.isEmpty()) {
            // The "Salvar" button answers the first call, which only asks for columns.
            QTest::mouseClick(finder->btnSalvar, Qt::LeftButton);
            return;
        }
        QAbstractItemModel *rows = finder->DBGrid1->model();
        // Looks for the key in the first column and picks it with Return on the grid.
        for (int r = 0; r < rows->rowCount(); ++r) {
            if (rows->index(r, 0).data().toString() == key) {
                finder->DBGrid1->setCurrentIndex(rows->index(r, 0));
                QTest::keyClick(finder->DBGrid1, Qt::Key_Return);
                return;
            }
        }
        // An unknown key closes the finder without a pick, so the editor keeps its previous code.
        finder->reject();
    });
    QTest::mouseClick(dots, Qt::LeftButton);
}

// The "..." beside a code editor.
QAbstractButton *dotsOf(QLineEdit *code)
{
    // The first tool button under the editor's parent. Each code editor is expected to share its
    // parent with its own "...".
    return code->parentWidget()->findChild<QToolButton *>();
}

// Types `text` into `edit` and leaves it, as a user does.
void leave(TFOtica &d, QLineEdit *edit, const QString &text)
{
    QVERIFY(edit);
    // Focus only moves while the dialog is the active window, hence activate() before typing and
    // the check here. selectAll makes the typed text replace the old value.
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Moving focus away is what counts as leaving the editor, so the dialog's recalculation runs
    // before the caller compares.
    d.Observacao2->setFocus();
}

QString shown(TFOtica &d, const char *name)
{
    QLineEdit *edit = d.numberEditor(QString::fromLatin1(name));
    return edit ? edit->text() : QStringLiteral("<none>");
}

void activate(TFOtica &d)
{
    d.activateWindow();
    // Offscreen, setFocus only sticks once the window is active, so the helpers wait for it.
    QVERIFY(QTest::qWaitForWindowActive(&d));
}

QString valueOf(const Dataset &lines, const char *name)
{
    const Field &f = lines.fieldByName(QString::fromLatin1(name));
    if (f.isNull())
        return QStringLiteral("<null>");
    const std::optional<Decimal> number = Decimal::fromVariant(f.value());
    // String values stay as they are, so a code like "123" is not reformatted. Numbers get two
    // decimals with a comma and no added sign: MEDICO 9 reads "9,00" and a near sphere shown
    // "+1,00" reads "1,00".
    return f.value().typeId() == QMetaType::QString || !number ? f.asString() : number->toBrazilian(2, false);
}

struct Expected
{
    const char *field;
    const char *value;
};

// Every field of the line's current row as the table expects it, named in
// the comparison so a failure says which.
void compareLine(const Dataset &lines, std::initializer_list<Expected> expected)
{
    // The field name is appended to both sides, so QCOMPARE's message names the failing field.
    for (const Expected &e : expected)
        QCOMPARE(valueOf(lines, e.field) + QLatin1Char(' ') + QLatin1String(e.field),
                 QString::fromUtf8(e.value) + QLatin1Char(' ') + QLatin1String(e.field));
}

}  // namespace

class TestOpticsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void init()
    {
        // Only an existing environment takes the global handler. Messages go to the environment of
        // the row being run.
        if (Env *env = mEnvironments.current())
            ErrorReporter::setHandler([env](const UserError &e) { env->reported << e.message(); });
    }
    void cleanup()
    {
        if (Env *env = mEnvironments.current()) {
            // Lines from earlier tests are removed, so each test opens sale 1 with only what it
            // inserts itself.
            env->session.dados->execute(QStringLiteral("DELETE FROM OTICA_ITENS"));
            env->reported.clear();
        }
    }
    void cleanupTestCase()
    {
        mEnvironments.clear();
        ErrorReporter::setHandler({});
    }
    void aNewLineIsPricedComputedAndWrittenBack();
    void aLeftOnlyLineKeepsItsServicesAndARefusalKeepsWhatWasTyped();
    void cancelLeavesTheLineAsItWas();
    void withoutCrmTheQuestionComesFirstAndAServiceNeedsALens();
    void yesToTheCrmQuestionConfirmsAndTheSaleSaves();
    void theDotsPickCodesAndTheDoctor();
    void aSecondOpeningShowsItsOwnOrderAfresh();

private:
    PerBackend<Env> mEnvironments;
};

void TestOpticsWindow::aNewLineIsPricedComputedAndWrittenBack()
{
    PER_BACKEND(env, mEnvironments);
    auto w = env->editSale();
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    Dataset &lines = *grid->dataset();
    QCOMPARE(lines.rowCount(), 0);
    bool confirmed = false;
    pressCtrlX<TFOtica>(grid, [&](TFOtica &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Oculos"));
        QVERIFY(lines.isEditing());
        activate(d);
        leave(d, d.ArmacaoCodigo, QStringLiteral("ARM1"));
        QCOMPARE(d.ArmacaoDescricao->text(), QStringLiteral("Armação Aço"));
        // The shown price is company 1's PRECO_MAXIMO (100), not PRECO_VENDA (90).
        QCOMPARE(shown(d, "ARMACAO_PRECO"), QStringLiteral("100,00"));
        leave(d, d.numberEditor(QStringLiteral("ARMACAO_QUANTIDADE")), QStringLiteral("1"));
        leave(d, d.numberEditor(QStringLiteral("ARMACAO_DESCONTO")), QStringLiteral("15"));
        // With quantity 1 and price 100, a discount of 15 is 15 percent and leaves 85.
        QCOMPARE(shown(d, "ARMACAO_PERCENTUAL"), QStringLiteral("15,00"));
        QCOMPARE(shown(d, "ARMACAO_PRECO_LIQUIDO"), QStringLiteral("85,00"));

        // A product without a sale row is not priced.
        leave(d, d.LenteDireitaCodigo, QStringLiteral("SEMVENDA"));
        QCOMPARE(d.LenteDireitaDescricao->text(), QString());
        QCOMPARE(shown(d, "LENTE_LD_PRECO"), QStringLiteral("0,00"));
        leave(d, d.LenteDireitaCodigo, QStringLiteral("LEN1"));
        // Company 1's maximum for LEN1 is 200; company 2's row at 999 is not read.
        QCOMPARE(shown(d, "LENTE_LD_PRECO"), QStringLiteral("200,00"));
        leave(d, d.numberEditor(QStringLiteral("LENTE_LD_QUANTIDADE")), QStringLiteral("1"));
        leave(d, d.numberEditor(QStringLiteral("LENTE_LD_PERCENTUAL")), QStringLiteral("12,5"));
        // 12.5 percent of 200 gives a discount of 25 and a net of 175. Typing the net 180 then
        // gives a discount of 20, which is 10 percent.
        QCOMPARE(shown(d, "LENTE_LD_DESCONTO"), QStringLiteral("25,00"));
        QCOMPARE(shown(d, "LENTE_LD_PRECO_LIQUIDO"), QStringLiteral("175,00"));
        leave(d, d.numberEditor(QStringLiteral("LENTE_LD_PRECO_LIQUIDO")), QStringLiteral("180"));
        QCOMPARE(shown(d, "LENTE_LD_DESCONTO"), QStringLiteral("20,00"));
        QCOMPARE(shown(d, "LENTE_LD_PERCENTUAL"), QStringLiteral("10,00"));

        leave(d, d.numberEditor(QStringLiteral("LENTE_LD_LONGE_ESFERICO")), QStringLiteral("-2"));
        leave(d, d.numberEditor(QStringLiteral("LENTE_LD_LONGE_CILINDRICO")), QStringLiteral("1"));
        leave(d, d.numberEditor(QStringLiteral("LENTE_LD_LONGE_EIXO")), QStringLiteral("30"));
        // Sphere -2, cylinder +1 and axis 30 are shown transposed as sphere -1, cylinder -1 and
        // axis 120.
        QCOMPARE(shown(d, "LENTE_LD_LONGE_ESFERICO"), QStringLiteral("-1,00"));
        QCOMPARE(shown(d, "LENTE_LD_LONGE_CILINDRICO"), QStringLiteral("-1,00"));
        QCOMPARE(shown(d, "LENTE_LD_LONGE_EIXO"), QStringLiteral("120,00"));
        leave(d, d.numberEditor(QStringLiteral("LENTE_LD_LONGE_DNP")), QStringLiteral("32"));
        leave(d, d.numberEditor(QStringLiteral("LENTE_LD_ADICAO")), QStringLiteral("2"));
        // Far sphere -1 with addition 2 gives near sphere +1,00; the far DNP of 32 gives a near
        // DNP of 31.
        QCOMPARE(shown(d, "LENTE_LD_PERTO_ESFERICO"), QStringLiteral("+1,00"));
        QCOMPARE(shown(d, "LENTE_LD_PERTO_DNP"), QStringLiteral("31,00"));

        leave(d, d.TratamentoCodigo, QStringLiteral("T1"));
        QCOMPARE(d.TratamentoDescricao->text(), QStringLiteral("Antirreflexo"));
        QCOMPARE(shown(d, "TRATAMENTO_PRECO"), QStringLiteral("50,00"));

        leave(d, d.numberEditor(QStringLiteral("PONTE")), QStringLiteral("18"));
        leave(d, d.numberEditor(QStringLiteral("ARO")), QStringLiteral("52"));
        leave(d, d.numberEditor(QStringLiteral("D_MAIOR")), QStringLiteral("55"));
        // Bridge 18, rim 52 and larger diameter 55 give a final diameter of 63 with only the right
        // far DNP typed.
        QCOMPARE(shown(d, "D_FINAL"), QStringLiteral("63"));
        // The left far DNP counts as soon as it is typed.
        leave(d, d.numberEditor(QStringLiteral("LENTE_LE_LONGE_DNP")), QStringLiteral("31"));
        // With the left far DNP of 31 as well, the final diameter becomes 65.
        QCOMPARE(shown(d, "D_FINAL"), QStringLiteral("65"));
        leave(d, d.numberEditor(QStringLiteral("ALTURA")), QStringLiteral("20"));
        leave(d, d.CRM, QStringLiteral("123"));
        leave(d, d.UF, QStringLiteral("SP"));
        // CRM and UF together find doctor entity 9 and show the doctor's name.
        QCOMPARE(d.NomeMedico->text(), QStringLiteral("Ana Souza"));

        QTest::mouseClick(d.btnConfirmar, Qt::LeftButton);
        // Without a frame type the confirmation is refused with this message. The dialog stays
        // open with the typed discount.
        QCOMPARE(env->reported, QStringList({QStringLiteral("Tipo de Armação Não Informado...")}));
        QVERIFY(d.isVisible());
        QCOMPARE(shown(d, "ARMACAO_DESCONTO"), QStringLiteral("15,00"));
        env->reported.clear();
        d.TipoArmacao->button(0)->click();
        QTest::mouseClick(d.btnConfirmar, Qt::LeftButton);
        QCOMPARE(env->reported, QStringList());
        // An accepted confirmation hides the dialog with OpticsResult 1; cancelling gives 2.
        confirmed = !d.isVisible() && d.OpticsResult == 1;
    });
    QVERIFY(confirmed);
    QVERIFY(!lines.isEditing());
    QCOMPARE(lines.rowCount(), 1);
    // The single treatment code went to the right lens, the only one, so the left treatment price
    // is 0. The stored near sphere has no sign, the first frame-type button is stored as TIPO 1,
    // and MEDICO holds entity 9.
    compareLine(lines, {{"ARMACAO_PRODUTO", "ARM1"},        {"ARMACAO_PRECO", "100,00"},
                    {"ARMACAO_DESCONTO", "15,00"},      {"ARMACAO_PRECO_LIQUIDO", "85,00"},
                    {"LENTE_LD_PRODUTO", "LEN1"},       {"LENTE_LD_DESCONTO", "20,00"},
                    {"LENTE_LD_PRECO_LIQUIDO", "180,00"}, {"LENTE_LD_LONGE_ESFERICO", "-1,00"},
                    {"LENTE_LD_LONGE_EIXO", "120,00"},  {"LENTE_LD_PERTO_ESFERICO", "1,00"},
                    {"LENTE_LD_TRATAMENTO", "T1"},      {"LENTE_LD_TRATAMENTO_PRECO", "50,00"},
                    {"LENTE_LD_TRATAMENTO_LIQUIDO", "50,00"}, {"LENTE_LE_TRATAMENTO_PRECO", "0,00"},
                    // No left lens: its prescription is cleared, and the
                    // diameter is the right eye's alone.
                    {"LENTE_LE_LONGE_DNP", "0,00"},     {"TIPO", "1,00"},
                    {"D_FINAL", "63,00"},               {"CRM", "123"},
                    {"CRM_UF", "SP"},                   {"MEDICO", "9,00"}});
}

void TestOpticsWindow::aLeftOnlyLineKeepsItsServicesAndARefusalKeepsWhatWasTyped()
{
    PER_BACKEND(env, mEnvironments);
    // A stored line with only a left lens, its treatment priced 40 with discount 5 and net 35, and
    // ALTURA 0.
    env->session.dados->execute(QStringLiteral(
        "INSERT INTO OTICA_ITENS (VENDA, LENTE_LE_PRODUTO, LENTE_LE_QUANTIDADE, LENTE_LE_DESCONTO, LENTE_LE_TRATAMENTO, "
        "LENTE_LE_TRATAMENTO_PRECO, LENTE_LE_TRATAMENTO_DESCONTO, LENTE_LE_TRATAMENTO_LIQUIDO, PONTE, ARO, D_MAIOR, "
        "ALTURA, CRM, CRM_UF, MEDICO) VALUES (1, 'LEN1', 1, 0, 'T1', 40, 5, 35, 18, 52, 55, 0, '123', 'SP', 9)"));
    auto w = env->editSale();
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    Dataset &lines = *grid->dataset();
    QCOMPARE(lines.rowCount(), 1);
    pressCtrlX<TFOtica>(grid, [&](TFOtica &d) {
        activate(d);
        QCOMPARE(d.LenteEsquerdaCodigo->text(), QStringLiteral("LEN1"));
        QCOMPARE(d.TratamentoCodigo->text(), QStringLiteral("T1"));
        // Priced again at today's price, the discount kept.
        QCOMPARE(shown(d, "TRATAMENTO_PRECO"), QStringLiteral("50,00"));
        QCOMPARE(shown(d, "TRATAMENTO_DESCONTO"), QStringLiteral("5,00"));
        QCOMPARE(shown(d, "TRATAMENTO_LIQUIDO"), QStringLiteral("45,00"));
        QCOMPARE(d.NomeMedico->text(), QStringLiteral("Ana Souza"));
        leave(d, d.numberEditor(QStringLiteral("LENTE_LE_LONGE_ESFERICO")), QStringLiteral("1,5"));
        QTest::mouseClick(d.btnConfirmar, Qt::LeftButton);
        // The stored ALTURA of 0 fails the check. The refused dialog keeps the sphere typed as
        // "1,5", shown as "+1,50".
        QCOMPARE(env->reported, QStringList({QStringLiteral("Altura Deve ser Preenchido...")}));
        QVERIFY(d.isVisible());
        QCOMPARE(shown(d, "LENTE_LE_LONGE_ESFERICO"), QStringLiteral("+1,50"));
        leave(d, d.numberEditor(QStringLiteral("ALTURA")), QStringLiteral("20"));
        QTest::mouseClick(d.btnConfirmar, Qt::LeftButton);
        QVERIFY(!d.isVisible());
    });
    QCOMPARE(lines.rowCount(), 1);
    QVERIFY(!lines.isEditing());
    // The treatment stays on the left side; the right treatment price remains 0.
    compareLine(lines, {{"LENTE_LE_TRATAMENTO", "T1"},          {"LENTE_LE_TRATAMENTO_PRECO", "50,00"},
                    {"LENTE_LE_TRATAMENTO_LIQUIDO", "45,00"}, {"LENTE_LD_TRATAMENTO_PRECO", "0,00"},
                    {"LENTE_LE_LONGE_ESFERICO", "1,50"},    {"ALTURA", "20,00"},
                    {"D_FINAL", "127,00"},                    {"MEDICO", "9,00"}});
}

void TestOpticsWindow::cancelLeavesTheLineAsItWas()
{
    PER_BACKEND(env, mEnvironments);
    env->session.dados->execute(QStringLiteral(
        "INSERT INTO OTICA_ITENS (VENDA, ARMACAO_PRODUTO, ARMACAO_QUANTIDADE, ARMACAO_DESCONTO) VALUES (1, 'ARM1', 1, 7)"));
    auto w = env->editSale();
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    Dataset &lines = *grid->dataset();
    pressCtrlX<TFOtica>(grid, [&](TFOtica &d) {
        activate(d);
        QCOMPARE(shown(d, "ARMACAO_PERCENTUAL"), QStringLiteral("7,00"));
        leave(d, d.numberEditor(QStringLiteral("ARMACAO_DESCONTO")), QStringLiteral("30"));
        QTest::mouseClick(d.btnCancelar, Qt::LeftButton);
        QCOMPARE(d.OpticsResult, 2);
    });
    QCOMPARE(lines.rowCount(), 1);
    QVERIFY(!lines.isEditing());
    // The discount typed as 30 was cancelled, so the line still holds 7.
    QCOMPARE(valueOf(lines, "ARMACAO_DESCONTO"), QStringLiteral("7,00"));
}

// The dialog is kept between openings: an editor typed in the last one
// starts afresh in the next, even where its text comes out the same, and a
// figure that changed is shown changed.
void TestOpticsWindow::aSecondOpeningShowsItsOwnOrderAfresh()
{
    PER_BACKEND(env, mEnvironments);
    // Built directly rather than through Ctrl+X, and restarted on the same instance to check what
    // one start() leaves to the next.
    TFOtica d;
    QVariantMap order{{QStringLiteral("ARMACAO_PRODUTO"), QStringLiteral("ARM1")},
                      {QStringLiteral("ARMACAO_QUANTIDADE"), 1},
                      {QStringLiteral("ARMACAO_DESCONTO"), 7}};
    d.start(env->session, *env->session.dados, order, 1);
    d.show();
    activate(d);
    QLineEdit *discount = d.numberEditor(QStringLiteral("ARMACAO_DESCONTO"));
    QLineEdit *rightPrice = d.numberEditor(QStringLiteral("LENTE_LD_PRECO"));
    // Typing "7,00" over "7,00" leaves the text the same but gives the editor undo history.
    leave(d, discount, QStringLiteral("7,00"));
    QVERIFY(discount->isUndoAvailable());
    d.hide();

    d.start(env->session, *env->session.dados, order, 1);
    QCOMPARE(discount->text(), QStringLiteral("7,00"));
    // The restart clears the undo history and puts the cursor at the end of the four-character
    // "7,00".
    QVERIFY(!discount->isUndoAvailable());
    QCOMPARE(discount->cursorPosition(), 4);
    // No right lens in the order, so its price reads 0.
    QCOMPARE(rightPrice->text(), QStringLiteral("0,00"));

    order.insert(QStringLiteral("ARMACAO_DESCONTO"), 12);
    d.start(env->session, *env->session.dados, order, 1);
    QCOMPARE(shown(d, "ARMACAO_DESCONTO"), QStringLiteral("12,00"));
    // A discount of 12 on price 100 is 12 percent and leaves a net of 88.
    QCOMPARE(shown(d, "ARMACAO_PERCENTUAL"), QStringLiteral("12,00"));
    QCOMPARE(shown(d, "ARMACAO_PRECO_LIQUIDO"), QStringLiteral("88,00"));
    QCOMPARE(rightPrice->text(), QStringLiteral("0,00"));
}

void TestOpticsWindow::withoutCrmTheQuestionComesFirstAndAServiceNeedsALens()
{
    PER_BACKEND(env, mEnvironments);
    auto w = env->editSale();
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    Dataset &lines = *grid->dataset();
    pressCtrlX<TFOtica>(grid, [&](TFOtica &d) {
        activate(d);
        // A treatment with no lens and no CRM. The CRM question must come before any check.
        leave(d, d.TratamentoCodigo, QStringLiteral("T1"));
        // "Não" goes back to the order, nothing checked yet.
        QString asked;
        whenModal<TFConfirme>([&](TFConfirme *c) {
            asked = c->Label1->text();
            c->btnNao->click();
        });
        QTest::mouseClick(d.btnConfirmar, Qt::LeftButton);
        // QTRY_COMPARE lets the event loop run until the answered question has recorded its text.
        QTRY_COMPARE(asked, QStringLiteral("Foi Confirmado os Dados sem CRM... Tem Certeza que Esta Correto ?"));
        QVERIFY(d.isVisible());
        QCOMPARE(env->reported, QStringList());
        whenModal<TFConfirme>([](TFConfirme *c) { c->btnSim->click(); });
        QTest::mouseClick(d.btnConfirmar, Qt::LeftButton);
        QTRY_COMPARE(env->reported,
                     QStringList({QStringLiteral("Lente do Lado Direito - Tratamento sem Lente Não Permitido...")}));
        QVERIFY(d.isVisible());
        QCOMPARE(d.TratamentoCodigo->text(), QStringLiteral("T1"));
        QTest::mouseClick(d.btnCancelar, Qt::LeftButton);
    });
    // The line appended for the dialog is gone again.
    QVERIFY(!lines.isEditing());
    // Cancelling removes the line that was added for the dialog, leaving the sale without items.
    QCOMPARE(lines.rowCount(), 0);
}

void TestOpticsWindow::yesToTheCrmQuestionConfirmsAndTheSaleSaves()
{
    PER_BACKEND(env, mEnvironments);
    auto w = env->editSale();
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    QString asked;
    pressCtrlX<TFOtica>(grid, [&](TFOtica &d) {
        activate(d);
        leave(d, d.ArmacaoCodigo, QStringLiteral("ARM1"));
        leave(d, d.numberEditor(QStringLiteral("ARMACAO_QUANTIDADE")), QStringLiteral("1"));
        // A discount of 10 on price 100 leaves a net of 90. The second frame-type button is stored
        // as TIPO 2.
        leave(d, d.numberEditor(QStringLiteral("ARMACAO_DESCONTO")), QStringLiteral("10"));
        d.TipoArmacao->button(1)->click();
        // A doctor found, then his CRM cleared: the order keeps no doctor.
        leave(d, d.CRM, QStringLiteral("123"));
        leave(d, d.UF, QStringLiteral("SP"));
        QCOMPARE(d.NomeMedico->text(), QStringLiteral("Ana Souza"));
        d.CRM->setFocus();
        d.CRM->selectAll();
        // Clearing the CRM also clears the doctor's name, so the saved line has no doctor.
        QTest::keyClick(d.CRM, Qt::Key_Backspace);
        d.Observacao2->setFocus();
        QCOMPARE(d.NomeMedico->text(), QString());
        whenModal<TFConfirme>([&](TFConfirme *c) {
            asked = c->Label1->text();
            c->btnSim->click();
        });
        QTest::mouseClick(d.btnConfirmar, Qt::LeftButton);
        QTRY_VERIFY(!d.isVisible());
        QCOMPARE(d.OpticsResult, 1);
    });
    QCOMPARE(asked, QStringLiteral("Foi Confirmado os Dados sem CRM... Tem Certeza que Esta Correto ?"));
    QCOMPARE(env->reported, QStringList());
    // Saves the sale after the dialog has confirmed the line.
    w->SpeedButton3Click();
    QCOMPARE(env->reported, QStringList());
    const RowSet saved = env->session.dados->select(QStringLiteral(
        "SELECT ARMACAO_PRODUTO, ARMACAO_PRECO, ARMACAO_PRECO_LIQUIDO, TIPO, CRM, CRM_UF, MEDICO FROM OTICA_ITENS"));
    QCOMPARE(saved.rowCount(), 1);
    QStringList row;
    for (int c = 0; c < 7; ++c) {
        const QVariant v = saved.value(0, c);
        // Columns 0, 4 and 5 (product, CRM, UF) stay text; the others are read as numbers with two
        // decimals.
        const std::optional<Decimal> number = c == 0 || c == 4 || c == 5 ? std::nullopt : Decimal::fromVariant(v);
        row << (v.isNull() ? QStringLiteral("<null>") : number ? number->toBrazilian(2, false) : v.toString());
    }
    // The CRM is saved as null while its UF stays, and MEDICO is 0 once the CRM was cleared.
    QCOMPARE(row, QStringList({"ARM1", "100,00", "90,00", "2,00", "<null>", "SP", "0,00"}));
}

void TestOpticsWindow::theDotsPickCodesAndTheDoctor()
{
    PER_BACKEND(env, mEnvironments);
    auto w = env->editSale();
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    Dataset &lines = *grid->dataset();
    pressCtrlX<TFOtica>(grid, [&](TFOtica &d) {
        activate(d);
        pickWith(dotsOf(d.ArmacaoCodigo), QStringLiteral("ARM1"));
        QCOMPARE(d.ArmacaoCodigo->text(), QStringLiteral("ARM1"));
        QCOMPARE(d.ArmacaoDescricao->text(), QStringLiteral("Armação Aço"));
        QCOMPARE(shown(d, "ARMACAO_PRECO"), QStringLiteral("100,00"));
        pickWith(dotsOf(d.LenteDireitaCodigo), QStringLiteral("LEN1"));
        QCOMPARE(d.LenteDireitaCodigo->text(), QStringLiteral("LEN1"));
        QCOMPARE(shown(d, "LENTE_LD_PRECO"), QStringLiteral("200,00"));
        pickWith(dotsOf(d.LenteEsquerdaCodigo), QStringLiteral("LEN1"));
        QCOMPARE(d.LenteEsquerdaDescricao->text(), QStringLiteral("Lente Incolor"));
        QCOMPARE(shown(d, "LENTE_LE_PRECO"), QStringLiteral("200,00"));
        pickWith(dotsOf(d.TratamentoCodigo), QStringLiteral("T1"));
        QCOMPARE(d.TratamentoDescricao->text(), QStringLiteral("Antirreflexo"));
        QCOMPARE(shown(d, "TRATAMENTO_PRECO"), QStringLiteral("50,00"));
        // The coloring's "..." picks from the services; C1 costs 30.
        pickWith(dotsOf(d.ColoracaoCodigo), QStringLiteral("C1"));
        QCOMPARE(d.ColoracaoCodigo->text(), QStringLiteral("C1"));
        QCOMPARE(shown(d, "COLORACAO_PRECO"), QStringLiteral("30,00"));
        // A finder left without a pick changes nothing.
        pickWith(dotsOf(d.ColoracaoCodigo), QStringLiteral("NENHUM"));
        QCOMPARE(d.ColoracaoCodigo->text(), QStringLiteral("C1"));

        // The doctors' first call only chooses columns; the next one picks.
        QAbstractButton *doctorDots = d.findChild<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
        QString page;
        pickWith(doctorDots, QString(), &page);
        // MEDICOS had no saved column choice, so its first call opens on the configuration page.
        QCOMPARE(page, QStringLiteral("Configuração"));
        QCOMPARE(d.CRM->text(), QString());
        // The second call opens on the query page; picking entity 9 fills CRM, UF and the doctor's
        // name.
        pickWith(doctorDots, QStringLiteral("9"), &page);
        QCOMPARE(page, QStringLiteral("Consulta"));
        QCOMPARE(d.CRM->text(), QStringLiteral("123"));
        QCOMPARE(d.UF->text(), QStringLiteral("SP"));
        QCOMPARE(d.NomeMedico->text(), QStringLiteral("Ana Souza"));
        // Back in front, as the desktop brings it, the dialog has CRM focused.
        activate(d);
        // When the dialog is active again after the finder, CRM must have the focus.
        QTRY_VERIFY(d.CRM->hasFocus());

        leave(d, d.numberEditor(QStringLiteral("LENTE_LD_QUANTIDADE")), QStringLiteral("1"));
        leave(d, d.numberEditor(QStringLiteral("LENTE_LE_QUANTIDADE")), QStringLiteral("1"));
        for (const char *measure : {"PONTE", "ARO", "D_MAIOR", "ALTURA"})
            leave(d, d.numberEditor(QString::fromLatin1(measure)), QStringLiteral("20"));
        d.TipoArmacao->button(0)->click();
        QTest::mouseClick(d.btnConfirmar, Qt::LeftButton);
        QCOMPARE(env->reported, QStringList());
        QVERIFY(!d.isVisible());
    });
    QCOMPARE(lines.rowCount(), 1);
    // With both lenses present, the single treatment and coloring codes are stored for both sides,
    // and the left coloring takes the 30 of C1.
    compareLine(lines, {{"ARMACAO_PRODUTO", "ARM1"},          {"LENTE_LD_PRODUTO", "LEN1"},
                    {"LENTE_LE_PRODUTO", "LEN1"},         {"LENTE_LE_PRECO", "200,00"},
                    {"LENTE_LD_TRATAMENTO", "T1"},        {"LENTE_LE_TRATAMENTO", "T1"},
                    {"LENTE_LD_COLORACAO", "C1"},         {"LENTE_LE_COLORACAO_PRECO", "30,00"},
                    {"CRM", "123"},                       {"MEDICO", "9,00"}});
}

QTEST_MAIN(TestOpticsWindow)
#include "tst_opticswindow.moc"
