// The object designer's window, offscreen, opened through the window
// factory with the program's registrations: the right it asks for, its
// pages and menus, a form made end to end in its widgets (a view on a
// table of the sample business, its fields, a function and a workflow
// step), saved, run in the real form window (once: a second run shows the
// message), added to the menu and found in the menu tree window; the
// "Desenvolvimento" of the query tree with the designer closed and open;
// the table designer's exit and its right; closing on unsaved work; each
// page built when first shown or asked for, with its rows; a form
// and its table carried through a package to another installation, where
// the form opens.

#include "ChildWindowShell.h"
#include "SampleBusiness.h"
#include "SampleSession.h"

#include "common/dataset/Dataset.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/MenuTree.h"
#include "designer/ui/CrmTabsPage.h"
#include "designer/ui/DesignerWindows.h"
#include "designer/ui/FormDefinitionsPage.h"
#include "designer/ui/QueryDefinitionsPage.h"
#include "designer/ui/ReportDefinitionsPage.h"
#include "designer/ui/TFFormularios.h"
#include "designer/ui/TFRTRP.h"
#include "designer/ui/TFTRP.h"
#include "designer/ui/TFFuncoes.h"
#include "designer/ui/TFObjetos.h"
#include "designer/ui/TFTabelas.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/SqlEditor.h"
#include "engine/ui/TFExecute.h"
#include "runners/ui/RunnerWindows.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

// Each test function runs once for every global data row that initTestCase_data adds, with init
// before it and cleanup after it, as QTest does for global data.
class TestObjectDesigner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Clearing here means every message check in a test sees only the UserErrors reported during
    // that test.
    void init() { mMessages.clear(); }
    // An empty handler replaces whichever one the test installed, since those handlers capture
    // this test object and the next test must not inherit them.
    void cleanup() { ErrorReporter::setHandler({}); }

    // QTest runs these private slots in the order declared. Any of them may skip itself when no
    // session can be made for the current backend.
    void opensUnderItsRight();
    void makesRunsAndRegistersAForm();
    void developmentFromTheQueryTree();
    void opensTheTableDesigner();
    void asksBeforeUnsavedWorkIsLost();
    void buildsEachPageWhenFirstShown();
    void savesAndRestoresTheFormSnapshots();
    void downloadsFromTheCentralDictionary();
    void carriesAFormThroughAPackage();

private:
    // Filled by the ErrorReporter handlers that tests install. The tests compare it with an exact
    // list of message texts, or require it to stay empty after each step.
    QStringList mMessages;
};

namespace {

// A child window shell whose factory knows the designer, engine and runner windows. Windows opened
// from the designer, such as the table designer, the form window and the menu tree, can therefore
// be created by the same shell.
struct Shell : ChildWindowShell
{
    // The lambda receives the shell's factory and registers all three groups into it.
    explicit Shell(SessionState &s)
        : ChildWindowShell(s, [](WindowFactory &f) {
              registerDesignerWindows(f);
              registerEngineWindows(f);
              registerRunnerWindows(f);
          })
    {
    }
    // Records each caption instead of building a window menu entry, so opensUnderItsRight can
    // check that the designer added exactly one.
    void addWindowEntry(QObject *, const QString &caption) override { entries << caption; }
    // Matches names case-insensitively and deletes every child with that name, not just the first.
    // Entries that read null are skipped.
    void FreeChildByName(const QString &name) override
    {
        for (const auto &c : std::as_const(children))
            if (c && c->objectName().compare(name, Qt::CaseInsensitive) == 0)
                delete c.data();
    }
    // Captions passed to addWindowEntry, in call order.
    QStringList entries;
};

// A session over the sample business whose user has these rights.
std::unique_ptr<SampleSession> sessionWith(const QStringList &rights)
{
    // A null installation means this backend cannot be used. The null session returned then makes
    // SESSION skip the test.
    auto inst = TestInstallation::forCurrentBackend();
    if (!inst)
        return nullptr;
    auto s = std::make_unique<SampleSession>(std::move(inst));
    // Points the session's dictionary database at the one of the installation it was built on.
    s->session.dictionaryDatabase = s->inst->environment().dictionaryDatabase;
    Connection &d = *s->session.dados;
    // Each of the three rights columns gets 'S' when the list names it and 'N' otherwise. For
    // example, {"FERRAMENTAS"} writes FERRAMENTAS = 'S', BANCO_DADOS = 'N' and MENU = 'N'.
    for (const char *right : {"FERRAMENTAS", "BANCO_DADOS", "MENU"}) {
        d.execute(QStringLiteral("UPDATE USUARIOS SET %1 = :R WHERE LOGIN = 'ADMIN'").arg(QString::fromLatin1(right)),
                  {{QStringLiteral("R"), rights.contains(QString::fromLatin1(right)) ? QStringLiteral("S")
                                                                                   : QStringLiteral("N")}});
    }
    // The row is loaded again after the updates, so the session's user carries the rights just
    // written rather than the ones read before.
    s->session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    return s;
}

// Asks the shell for the TFFormularios window under the name FFORMULARIOS. A non-empty code asks
// the designer to open on that object. The cast yields null if the shell returns no window or a
// different one.
TFFormularios *openDesigner(Shell &shell, const QString &code = {})
{
    OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFFormularios"), QStringLiteral("FFORMULARIOS"));
    request.currentObjectCode = code;
    return qobject_cast<TFFormularios *>(shell.open(request));
}

// The cast relies on the forms page being a FormDefinitionsPage; the page is taken through page(),
// not builtPage().
FormDefinitionsPage *formsOf(TFFormularios *w)
{
    return static_cast<FormDefinitionsPage *>(w->page(DesignerPage::Forms));
}

// A depth-first search in menu order that returns the first leaf action whose text matches. An
// action with a submenu is searched inside and is never returned itself.
QAction *actionNamed(const QList<QAction *> &actions, const QString &caption)
{
    // An entry, never the title of the menu holding it.
    for (QAction *a : actions) {
        if (a->menu()) {
            if (QAction *inner = actionNamed(a->menu()->actions(), caption))
                return inner;
        } else if (a->text() == caption) {
            return a;
        }
    }
    return nullptr;
}

// Reads the first value of the query as a 64-bit integer. A value QVariant cannot convert comes
// back as 0.
qint64 count(Connection &c, const QString &sql)
{
    return c.selectValue(sql).toLongLong();
}

} // namespace

// Declares var and skips the calling test when no session could be made. Because QSKIP returns
// from the enclosing function, the macro works only directly inside a test function.
#define SESSION(var, rights)                                                                                           \
    auto var = sessionWith(rights);                                                                                    \
    if (!var)                                                                                                          \
        QSKIP("PostgreSQL não disponível neste teste");

// Refused without FERRAMENTAS whoever asks; with it: one window, listed
// under "Janelas", nine pages without tabs chosen by the group bar, page 4
// reached by nothing, the form list empty, the window menus present.
void TestObjectDesigner::opensUnderItsRight()
{
    // This user has BANCO_DADOS but not FERRAMENTAS, so the open is expected to throw rather than
    // return a window.
    SESSION(without, QStringList{QStringLiteral("BANCO_DADOS")});
    Shell refused(without->session);
    try {
        openDesigner(refused);
        QFAIL("the designer opened without its right");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Acesso Restrito..."));
    }
    // A refused open must leave no child window behind.
    QVERIFY(refused.children.isEmpty());

    SESSION(s, QStringList{QStringLiteral("FERRAMENTAS")});
    Shell shell(s->session);
    TFFormularios *w = openDesigner(shell);
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("FFORMULARIOS"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Ferramentas e Utilitários"));
    QCOMPARE(shell.entries, QStringList{QStringLiteral("Desenvolvimento de Interface")});
    // A second open with the same request returns the existing window instead of making another,
    // which is why exactly one TFFormularios child follows.
    QCOMPARE(openDesigner(shell), w);
    QCOMPARE(shell.childrenOf<TFFormularios>().size(), 1);
    QCOMPARE(w->PageControl->count(), 9);
    // It opens on the forms page.
    QCOMPARE(w->PageControl->currentWidget(), w->page(DesignerPage::Forms));

    QStringList groups;
    QList<int> pages;
    // Each group bar child stores its page index under Qt::UserRole. Emitting itemClicked for it
    // must switch PageControl to that index, checked item by item.
    for (int g = 0; g < w->GroupBar->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = w->GroupBar->topLevelItem(g);
        QStringList items;
        for (int i = 0; i < group->childCount(); ++i) {
            items << group->child(i)->text(0);
            pages << group->child(i)->data(0, Qt::UserRole).toInt();
            w->GroupBar->itemClicked(group->child(i), 0);
            QCOMPARE(w->PageControl->currentIndex(), pages.last());
        }
        groups << group->text(0) + QStringLiteral(": ") + items.join(QStringLiteral(", "));
    }
    QCOMPARE(groups, (QStringList{QStringLiteral("Entrada: Formulários, CRM"),
                                  QStringLiteral("Saída: Consultas, Cubos, Indicadores, Relatórios"),
                                  QStringLiteral("EDI: Importação, Exportação")}));
    std::sort(pages.begin(), pages.end());
    // The three groups hold 2 + 4 + 2 = 8 items. Sorted, their indices are 0–3 and 5–8, so index 4
    // of the nine pages is reachable from no item.
    QCOMPARE(pages, (QList<int>{0, 1, 2, 3, 5, 6, 7, 8}));

    FormDefinitionsPage *forms = formsOf(w);
    QVERIFY(forms->store().forms().isEmpty());
    QStringList tabs;
    for (int i = 0; i < forms->PageControl2->count(); ++i)
        tabs << forms->PageControl2->tabText(i);
    QCOMPARE(tabs, (QStringList{QStringLiteral("Campos"), QStringLiteral("Funções Especiais"),
                                QStringLiteral("Consultas Auxiliares"), QStringLiteral("Ficha Técnica"),
                                QStringLiteral("Workflow")}));
    // Each caption is searched through all submenus of the main menu. The caption is passed as the
    // failure message so a missing entry is named.
    for (const char *caption : {"Criar um Novo Pacote", "Restaruar Pacote", "Salvar Formulário", "Salvar em XML",
                                "Restaurar XML", "Objeto Selecionado", "Novos Objetos", "Novos Objetos e Objetos Alterados",
                                "Exceto Customizados", "Sem Excessão"})
        QVERIFY2(actionNamed(w->MainMenu->actions(), QString::fromUtf8(caption)), caption);
    QStringList popup;
    for (QAction *a : forms->ViewPopup->actions())
        popup << a->text();
    QCOMPARE(popup, (QStringList{QStringLiteral("Salvar Estrutura em XML"), QStringLiteral("Restaurar Estrutura do XML"),
                                 QStringLiteral("Eliminar Definições de Campos da Visão (Selecionada)"),
                                 QStringLiteral("Incluir Definições de Campos da Visão (Selecionada)"),
                                 QStringLiteral("Banco de Dados")}));
    // "Criar um Novo Pacote" shows the package dialog, emptied, which
    // refuses a package without a description and stays.
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    QStringList seen;
    // trigger() below blocks in the dialog's own event loop, so this zero-delay timer fires while
    // the dialog is modal. It records the title, the empty description and whether Descricao has
    // focus ("1"). It then clicks Criar with no description, records that the dialog is still
    // visible ("1"), and cancels it.
    QTimer::singleShot(0, [&seen] {
        auto *dialog = qobject_cast<TFTRP *>(QApplication::activeModalWidget());
        // Without a modal TFTRP nothing is recorded, and the comparison of seen fails.
        if (!dialog)
            return;
        seen << dialog->windowTitle() << dialog->Descricao->text()
             << QString::number(dialog->focusWidget() == dialog->Descricao);
        dialog->btnCriar->click();
        seen << QString::number(dialog->isVisible());
        dialog->btnCancelar->click();
    });
    actionNamed(w->MainMenu->actions(), QStringLiteral("Criar um Novo Pacote"))->trigger();
    QCOMPARE(seen, (QStringList{QStringLiteral("Criação de Pacote"), QString(), QStringLiteral("1"), QStringLiteral("1")}));
    QCOMPARE(mMessages, QStringList{QStringLiteral("Informe uma Descrição...")});
}

// A new form made in the window's widgets, run in the real form window and
// put in the menu, where the menu tree window shows it.
void TestObjectDesigner::makesRunsAndRegistersAForm()
{
    // MENU is needed for BtnMenu at the end of this test; FERRAMENTAS opens the designer.
    SESSION(s, (QStringList{QStringLiteral("FERRAMENTAS"), QStringLiteral("MENU")}));
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    TFFormularios *w = openDesigner(shell);
    // Waiting for the window to be exposed lets the focus checks and key clicks below act on a
    // shown window.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    FormDefinitionsPage *page = formsOf(w);
    FormDefinitions &store = page->store();
    QStringList informed;
    // hooks() returns a const reference. The cast replaces inform so the "already open" notice is
    // captured instead of displayed.
    const_cast<TFFormularios::Hooks &>(w->hooks()).inform = [&informed](const QString &m) { informed << m; };

    // BtnNovo starts a new form and must put focus on EdtFormulario. Each field is then typed
    // after moving focus to it, as a user would.
    page->BtnNovo->click();
    QVERIFY(page->EdtFormulario->hasFocus());
    QTest::keyClicks(page->EdtFormulario, QStringLiteral("CLIENTES_2"));
    page->EdtDescricao->setFocus();
    QTest::keyClicks(page->EdtDescricao, QStringLiteral("Clientes 2"));
    page->FormSearch->setFocus();
    QCOMPARE(store.views().state(), DatasetState::Insert);
    // TABELA is set on the views dataset directly. "Incluir Definições de Campos da Visão" must
    // then add one view field per CAMPOS row of CLIENTES, both in the dictionary and in
    // viewFields.
    store.views().fieldByName(QStringLiteral("TABELA")).setValue(QStringLiteral("CLIENTES"));
    actionNamed(page->ViewPopup->actions(), QStringLiteral("Incluir Definições de Campos da Visão (Selecionada)"))->trigger();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    Connection &dict = *s->session.dicionario;
    const qint64 fields = count(dict, QStringLiteral("SELECT count(*) FROM CAMPOS WHERE TABELA = 'CLIENTES'"));
    QVERIFY(fields > 0);
    // For example, if CLIENTES has 12 rows in CAMPOS, CAMPOS_VISOES must hold 12 rows for
    // CLIENTES_2, and viewFields 12 rows.
    QCOMPARE(count(dict, QStringLiteral("SELECT count(*) FROM CAMPOS_VISOES WHERE FORMULARIO = 'CLIENTES_2'")), fields);
    QCOMPARE(store.viewFields().rowCount(), int(fields));

    // One function and one workflow step are appended before saving, so BtnGravar must write
    // exactly one row to each of FUNCOES and WORKFLOW.
    Dataset &functions = store.functions();
    functions.append();
    functions.fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Recalcular"));
    Dataset &steps = store.workflow();
    steps.append();
    steps.fieldByName(QStringLiteral("DESTINATARIO")).setValue(QStringLiteral("ADMIN"));
    steps.fieldByName(QStringLiteral("TIPO_LIMITE")).setValue(QStringLiteral("D"));
    steps.fieldByName(QStringLiteral("TIPO")).setValue(QStringLiteral("A"));
    page->BtnGravar->click();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    QCOMPARE(count(dict, QStringLiteral("SELECT count(*) FROM FUNCOES WHERE FORMULARIO = 'CLIENTES_2'")), 1LL);
    QCOMPARE(count(dict, QStringLiteral("SELECT count(*) FROM WORKFLOW WHERE FORMULARIO = 'CLIENTES_2'")), 1LL);
    QCOMPARE(dict.selectValue(QStringLiteral("SELECT DESCRICAO FROM FORMULARIOS WHERE FORMULARIO = 'CLIENTES_2'")).toString(),
             QStringLiteral("Clientes 2"));

    // The run opens the form window under the name FORM_ followed by the form code.
    page->BtnExecutar->click();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    QObject *form = shell.FindChildByName(QStringLiteral("FORM_CLIENTES_2"));
    QVERIFY(form);
    // A second run must go through the inform hook once and leave exactly one window with that
    // name.
    page->BtnExecutar->click();
    QCOMPARE(informed, QStringList{QStringLiteral("Este Formulário Já Esta Aberto...")});
    int forms = 0;
    for (const auto &c : std::as_const(shell.children))
        forms += c && c->objectName() == QLatin1String("FORM_CLIENTES_2");
    QCOMPARE(forms, 1);

    // BtnMenu puts the form in the menu. The menu tree window opened afterwards must show it by
    // its description, searched at every depth.
    page->BtnMenu->click();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    auto *tree = qobject_cast<TFFuncoes *>(shell.open(OpenRequest::forWindow(QStringLiteral("TFFuncoes"), QStringLiteral("FFUNCOES"))));
    QVERIFY(tree);
    QVERIFY(!tree->treeWidget()->findItems(QStringLiteral("Clientes 2"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

// From the query tree: the designer opens on the queries page filtered to
// the item's code; open already, it is found and moved there.
void TestObjectDesigner::developmentFromTheQueryTree()
{
    SESSION(s, (QStringList{QStringLiteral("FERRAMENTAS"), QStringLiteral("MENU")}));
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    // A query menu row "Vendas" that the query tree will list; its EXECUCAO is the code handed to
    // the designer.
    s->session.dicionario->execute(
        QStringLiteral("INSERT INTO MENU_CONS (REGISTRO, DESCRICAO, EXECUCAO, TIPO) VALUES (1, 'Vendas', 'VENDAS', 2)"));
    auto *tree = qobject_cast<TFFuncoes *>(
        shell.open(OpenRequest::forWindow(QStringLiteral("TFFuncoes_Cons"), QStringLiteral("FFUNCOES_CONS"))));
    QVERIFY(tree);
    // Round 0 runs with no designer open, so development() must open one. Round 1 first moves the
    // open designer to the forms page, so its return to Queries is observable. Both rounds end
    // with a single designer on the Queries page.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            qobject_cast<TFFormularios *>(shell.FindChildByName(QStringLiteral("FFORMULARIOS")))
                ->showPage(DesignerPage::Forms);
        const QList<QTreeWidgetItem *> items =
            tree->treeWidget()->findItems(QStringLiteral("Vendas"), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(items.size(), 1);
        tree->treeWidget()->setCurrentItem(items.first());
        tree->development();
        QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
        QCOMPARE(shell.childrenOf<TFFormularios>().size(), 1);
        QCOMPARE(shell.childrenOf<TFFormularios>().first()->currentPage(), DesignerPage::Queries);
    }
}

// "Banco de Dados" asks for BANCO_DADOS even when the table designer is
// open; with it, the table designer lists the tables of the form's views.
void TestObjectDesigner::opensTheTableDesigner()
{
    SESSION(s, (QStringList{QStringLiteral("FERRAMENTAS"), QStringLiteral("BANCO_DADOS")}));
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    // Opening with the code PEDIDOS must make it the current form in the forms store.
    TFFormularios *w = openDesigner(shell, QStringLiteral("PEDIDOS"));
    QCOMPARE(formsOf(w)->store().currentCode(), QStringLiteral("PEDIDOS"));
    QAction *database = actionNamed(w->MainMenu->actions(), QStringLiteral("Banco de Dados"));
    database->trigger();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    auto *tables = qobject_cast<TFTabelas *>(shell.FindChildByName(QStringLiteral("FTABELAS")));
    QVERIFY(tables);
    const QStringList listed = tables->designer().listedTables();
    QVERIFY(listed.contains(QStringLiteral("PEDIDOS")));
    // Either PEDIDOS_ITENS is listed or there is more than PEDIDOS alone, i.e. the tables of the
    // form's other views are included too.
    QVERIFY(listed.contains(QStringLiteral("PEDIDOS_ITENS")) || listed.size() > 1);

    // The user is reloaded from a query whose literal columns give FERRAMENTAS 'S' and BANCO_DADOS
    // 'N', leaving USUARIOS unchanged. The table designer is still open, yet the second trigger
    // must report "Acesso Restrito..." through the handler.
    s->session.user.load(s->session.dados->select(
        QStringLiteral("SELECT USUARIO, LOGIN, 'S' AS FERRAMENTAS, 'N' AS BANCO_DADOS FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    database->trigger();
    QCOMPARE(mMessages, QStringList{QStringLiteral("Acesso Restrito...")});
}

// Closing on a form typed and never saved asks; "No" keeps the window and
// the form, "Yes" closes without writing it.
void TestObjectDesigner::asksBeforeUnsavedWorkIsLost()
{
    SESSION(s, QStringList{QStringLiteral("FERRAMENTAS")});
    Shell shell(s->session);
    TFFormularios *w = openDesigner(shell);
    QStringList asked;
    bool answer = false;
    // The confirm hook records each question and returns the current answer, so close() can be
    // driven both ways without a message box.
    const_cast<TFFormularios::Hooks &>(w->hooks()).confirm = [&](const QString &q) {
        asked << q;
        return answer;
    };
    FormDefinitions &store = formsOf(w)->store();
    store.newForm();
    store.forms().fieldByName(QStringLiteral("FORMULARIO")).setValue(QStringLiteral("NOVO"));
    // With "No", close() returns false after one question, and the new form stays in insert state.
    QVERIFY(!w->close());
    QCOMPARE(asked.size(), 1);
    QCOMPARE(store.forms().state(), DatasetState::Insert);
    answer = true;
    // With "Yes", the window closes, and the pending form is not written to FORMULARIOS.
    QVERIFY(w->close());
    QCOMPARE(count(*s->session.dicionario, QStringLiteral("SELECT count(*) FROM FORMULARIOS WHERE FORMULARIO = 'NOVO'")),
             0LL);
}

// The window opens with the forms page alone built, its code editors not
// yet made (one made later writes to its column). Every other page is
// built when it is first shown, asked for, opened on an object or its
// package entry is used, with the rows written after the window opened;
// the package entries are all there from the start, in page order with
// their shortcuts. Closing asks about a page built later as about any
// other, and about none never built.
void TestObjectDesigner::buildsEachPageWhenFirstShown()
{
    SESSION(s, QStringList{QStringLiteral("FERRAMENTAS")});
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    TFFormularios *w = openDesigner(shell);
    QVERIFY(w);
    // builtPage returns only pages already built, and null for the rest, whereas page() builds on
    // demand. Right after opening, only the forms page is built, and it is current.
    QCOMPARE(w->PageControl->currentWidget(), w->builtPage(DesignerPage::Forms));
    for (const DesignerPage p : {DesignerPage::Queries, DesignerPage::Cubes, DesignerPage::Dashboards,
                                 DesignerPage::Unused, DesignerPage::Reports, DesignerPage::EdiImport,
                                 DesignerPage::EdiExport, DesignerPage::Crm})
        QVERIFY2(!w->builtPage(p), qPrintable(QString::number(static_cast<int>(p))));
    FormDefinitionsPage *forms = formsOf(w);
    // No code editor exists until the "Funções Especiais" tab (index 1) is shown. Showing it
    // creates exactly one, keyed by its column IMPRESSAO_DIRETA.
    QVERIFY(forms->memos.isEmpty());
    forms->PageControl2->setCurrentIndex(1);
    QCOMPARE(forms->memos.keys(), QStringList{QStringLiteral("IMPRESSAO_DIRETA")});
    forms->store().newForm();
    // Text set in the editor must reach the forms dataset's column. discardPending then drops the
    // new form, so the forms page holds no pending insert when the close checks below run.
    forms->memos.value(QStringLiteral("IMPRESSAO_DIRETA"))->setPlainText(QStringLiteral("SELECT 1"));
    QCOMPARE(forms->store().forms().fieldByName(QStringLiteral("IMPRESSAO_DIRETA")).asString(), QStringLiteral("SELECT 1"));
    forms->store().discardPending();
    forms->PageControl2->setCurrentIndex(0);

    // Separators are skipped. An entry without a shortcut still ends in " | " followed by an empty
    // string.
    QStringList entries;
    for (const QAction *a : w->PackagesMenu->actions()) {
        if (!a->isSeparator())
            entries << a->text() + QStringLiteral(" | ") + a->shortcut().toString();
    }
    QCOMPARE(entries, (QStringList{QStringLiteral("Criar um Novo Pacote | "), QStringLiteral("Restaruar Pacote | "),
                                   QStringLiteral("Salvar Formulário | Ctrl+F"), QStringLiteral("Salvar Consulta | Ctrl+N"),
                                   QStringLiteral("Salvar Cubo | Ctrl+B"), QStringLiteral("Salvar Gráfico | "),
                                   QStringLiteral("Salvar Indicador | "), QStringLiteral("Salvar Relatório | Ctrl+R"),
                                   QStringLiteral("Salvar Param CRM | Ctrl+M"), QStringLiteral("Salvar EDI | Ctrl+E")}));

    // These rows are written after the window opened, so the query and CRM pages, built later,
    // must read them when built.
    Connection &dd = *s->session.dicionario;
    dd.execute(QStringLiteral("INSERT INTO CONSULTAS (CONSULTA, DESCRICAO, SQL) VALUES "
                              "('VENDAS_DIA', 'Vendas do Dia', 'SELECT 1')"));
    dd.execute(QStringLiteral("INSERT INTO CRM_PARAMS (ORDEM, TITULO) VALUES (97, 'Ocorrências')"));

    // Opened on an object: built, shown, its list filtered to the code.
    w->showObject(static_cast<int>(DesignerPage::Queries), QStringLiteral("VENDAS_DIA"));
    auto *queries = qobject_cast<QueryDefinitionsPage *>(w->builtPage(DesignerPage::Queries));
    QVERIFY(queries);
    QCOMPARE(w->PageControl->currentWidget(), queries);
    QCOMPARE(queries->store().objects().rowCount(), 1);
    QCOMPARE(queries->currentCode(), QStringLiteral("VENDAS_DIA"));
    QCOMPARE(queries->EdtDescricao->text(), QStringLiteral("Vendas do Dia"));

    // Chosen in the group bar: built and shown, its list empty.
    const QList<QTreeWidgetItem *> item =
        w->GroupBar->findItems(QStringLiteral("Relatórios"), Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(item.size(), 1);
    w->GroupBar->itemClicked(item.first(), 0);
    auto *reports = qobject_cast<ReportDefinitionsPage *>(w->builtPage(DesignerPage::Reports));
    QVERIFY(reports);
    QCOMPARE(w->PageControl->currentWidget(), reports);
    QVERIFY(reports->store().objects().isActive());
    QVERIFY(reports->store().objects().isEmpty());

    // Asked for: built, not shown; asked again, the same page.
    QWidget *cubes = w->page(DesignerPage::Cubes);
    QVERIFY(qobject_cast<ObjectDefinitionsPage *>(cubes));
    QCOMPARE(w->page(DesignerPage::Cubes), cubes);
    QCOMPARE(w->currentPage(), DesignerPage::Reports);
    QCOMPARE(w->page(DesignerPage::Unused), nullptr);

    // A package entry builds its page and saves from it.
    QStringList packaged;
    // The hook records each package write as key|code|table. "Salvar Param CRM" builds the CRM
    // page without showing it and calls the hook twice, with an empty key and code: first for
    // CRM_PARAMS, then for CRM_CAMPOS.
    auto &hooks = const_cast<TFFormularios::Hooks &>(w->hooks());
    hooks.addToPackage = [&packaged](const QString &key, const QString &code, const QString &table) {
        packaged << key + QLatin1Char('|') + code + QLatin1Char('|') + table;
    };
    actionNamed(w->MainMenu->actions(), QStringLiteral("Salvar Param CRM"))->trigger();
    QCOMPARE(mMessages, QStringList());
    QCOMPARE(packaged, (QStringList{QStringLiteral("||CRM_PARAMS"), QStringLiteral("||CRM_CAMPOS")}));
    auto *crm = qobject_cast<CrmTabsPage *>(w->builtPage(DesignerPage::Crm));
    QVERIFY(crm);
    QCOMPARE(w->currentPage(), DesignerPage::Reports);
    // The CRM page built just now must hold the tab inserted after the window opened, with its
    // ORDEM 97.
    QVERIFY(crm->store().tabs().locate(QStringLiteral("TITULO"), QStringLiteral("Ocorrências")));
    QCOMPARE(crm->store().tabs().fieldByName(QStringLiteral("ORDEM")).asInteger(), 97LL);

    QStringList asked;
    bool answer = false;
    hooks.confirm = [&](const QString &q) {
        asked << q;
        return answer;
    };
    // A new query left in insert state is unsaved work on a page built after opening. The first
    // close must ask discardQuestion() exactly once and keep the insert.
    queries->store().newObject();
    queries->store().objects().fieldByName(QStringLiteral("CONSULTA")).setValue(QStringLiteral("NOVA_CONSULTA"));
    QVERIFY(!w->close());
    QCOMPARE(asked, QStringList{TFFormularios::discardQuestion()});
    QCOMPARE(queries->store().objects().state(), DatasetState::Insert);
    // Closing must not build the pages never used.
    for (const DesignerPage p : {DesignerPage::Dashboards, DesignerPage::EdiImport, DesignerPage::EdiExport})
        QVERIFY(!w->builtPage(p));
    // The second close asks again (two questions in all), closes, and leaves NOVA_CONSULTA
    // unwritten.
    answer = true;
    QVERIFY(w->close());
    QCOMPARE(asked.size(), 2);
    QCOMPARE(count(dd, QStringLiteral("SELECT COUNT(*) FROM CONSULTAS WHERE CONSULTA = 'NOVA_CONSULTA'")), 0LL);
    QCOMPARE(mMessages, QStringList());
}

// "Salvar em XML" writes the three form tables under the install root;
// the views popup's restore brings back a deleted form with its views and
// fields and a changed description, keeps a view added since, and shows
// the form again.
void TestObjectDesigner::savesAndRestoresTheFormSnapshots()
{
    SESSION(s, QStringList{QStringLiteral("FERRAMENTAS")});
    // The XML snapshots are written under the XML folder of this root, which the checks below look
    // in.
    s->session.installRoot = s->inst->root();
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    TFFormularios *w = openDesigner(shell, QStringLiteral("PEDIDOS"));
    Connection &dd = *s->session.dicionario;
    const auto fieldsOf = [&dd](const QString &form) {
        return count(dd, QStringLiteral("SELECT COUNT(*) FROM CAMPOS_VISOES WHERE FORMULARIO = '%1'").arg(form));
    };
    const qint64 fields = fieldsOf(QStringLiteral("PEDIDOS"));
    QVERIFY(fields > 0);

    // "Salvar em XML" must write FORMULARIOS.XML, VISOES.XML and CAMPOS_VISOES.XML.
    actionNamed(w->MainMenu->actions(), QStringLiteral("Salvar em XML"))->trigger();
    QCOMPARE(mMessages, QStringList());
    for (const char *table : {"FORMULARIOS", "VISOES", "CAMPOS_VISOES"})
        QVERIFY(QFile::exists(s->inst->root() + QStringLiteral("/XML/%1.XML").arg(QString::fromLatin1(table))));

    // PEDIDOS is removed from all three tables. Then CLIENTES gets a changed description and a
    // view at ORDEM 90 that the snapshot does not contain.
    for (const char *table : {"CAMPOS_VISOES", "VISOES", "FORMULARIOS"})
        dd.execute(QStringLiteral("DELETE FROM %1 WHERE FORMULARIO = 'PEDIDOS'").arg(QString::fromLatin1(table)));
    dd.execute(QStringLiteral("UPDATE FORMULARIOS SET DESCRICAO = 'Mudado' WHERE FORMULARIO = 'CLIENTES'"));
    dd.execute(QStringLiteral("INSERT INTO VISOES (FORMULARIO, ORDEM, TIPO, TABELA) VALUES ('CLIENTES', 90, 2, 'PEDIDOS')"));

    FormDefinitionsPage *forms = formsOf(w);
    QAction *restore = nullptr;
    for (QAction *a : forms->ViewPopup->actions())
        if (a->text() == QStringLiteral("Restaurar Estrutura do XML"))
            restore = a;
    // The restore must bring back PEDIDOS with its 2 views and all its view fields, and reset the
    // CLIENTES description to the snapshot's "Cadastro de Clientes". It must also keep the ORDEM
    // 90 view, which the snapshot does not hold, and show PEDIDOS again.
    restore->trigger();
    QCOMPARE(mMessages, QStringList());
    QCOMPARE(fieldsOf(QStringLiteral("PEDIDOS")), fields);
    QCOMPARE(count(dd, QStringLiteral("SELECT COUNT(*) FROM VISOES WHERE FORMULARIO = 'PEDIDOS'")), 2);
    QCOMPARE(dd.selectValue(QStringLiteral("SELECT DESCRICAO FROM FORMULARIOS WHERE FORMULARIO = 'CLIENTES'")).toString(),
             QStringLiteral("Cadastro de Clientes"));
    QCOMPARE(count(dd, QStringLiteral("SELECT COUNT(*) FROM VISOES WHERE FORMULARIO = 'CLIENTES' AND ORDEM = 90")), 1);
    QCOMPARE(forms->currentCode(), QStringLiteral("PEDIDOS"));

    // A damaged file restores none of the three.
    QFile views(s->inst->root() + QStringLiteral("/XML/VISOES.XML"));
    QVERIFY(views.open(QIODevice::ReadWrite));
    views.seek(30);
    views.write("#");
    views.close();
    dd.execute(QStringLiteral("UPDATE FORMULARIOS SET DESCRICAO = 'Mudado' WHERE FORMULARIO = 'CLIENTES'"));
    actionNamed(w->MainMenu->actions(), QStringLiteral("Restaurar XML"))->trigger();
    QCOMPARE(mMessages.size(), 1);
    QVERIFY2(mMessages.first().contains(QStringLiteral("VISOES.XML")), qPrintable(mMessages.first()));
    QCOMPARE(dd.selectValue(QStringLiteral("SELECT DESCRICAO FROM FORMULARIOS WHERE FORMULARIO = 'CLIENTES'")).toString(),
             QStringLiteral("Mudado"));
}

// "Download de Atualização": without a central server the setting is
// named; with one, "Novos Objetos" copies the missing form and lists it
// in "Objetos Atualizados", the progress bar at its end.
void TestObjectDesigner::downloadsFromTheCentralDictionary()
{
    SESSION(s, QStringList{QStringLiteral("FERRAMENTAS")});
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    TFFormularios *w = openDesigner(shell);
    // With no central server in the settings, the download reports a message naming the setting to
    // fill in.
    actionNamed(w->MainMenu->actions(), QStringLiteral("Novos Objetos"))->trigger();
    QCOMPARE(mMessages, QStringList{QStringLiteral(
                            "O Servidor Não Está Configurado (CentralServer nas Configurações da Instalação)...")});
    mMessages.clear();

    // A second installation acts as the central dictionary. The inner block releases its
    // connection once the form BAIXADO and its single view are written.
    auto central = TestInstallation::forCurrentBackend();
    {
        auto dd = central->openDictionary();
        dd->execute(QStringLiteral("INSERT INTO FORMULARIOS (FORMULARIO, DESCRICAO) VALUES ('BAIXADO', 'Do Central')"));
        dd->execute(QStringLiteral("INSERT INTO VISOES (FORMULARIO, ORDEM, TABELA) VALUES ('BAIXADO', 10, 'CLIENTES')"));
    }
    // Settings now point at the central server and its dictionary database.
    s->session.settings.centralServer = central->serverText();
    s->session.settings.centralDatabase = central->environment().dictionaryDatabase;
    QString listed;
    // Runs while the modal list window is open. The window must be titled "Objetos Atualizados"
    // with a read-only memo; its text is captured and the window closed. A failing check here only
    // returns from the lambda.
    QTimer::singleShot(0, [&listed] {
        auto *list = qobject_cast<TFObjetos *>(QApplication::activeModalWidget());
        QVERIFY(list);
        QCOMPARE(list->windowTitle(), QStringLiteral("Objetos Atualizados"));
        QVERIFY(list->Memo1->isReadOnly());
        listed = list->Memo1->toPlainText();
        list->close();
    });
    actionNamed(w->MainMenu->actions(), QStringLiteral("Novos Objetos"))->trigger();
    QCOMPARE(mMessages, QStringList());
    // The captured text must hold the line "Formulário:BAIXADO", the progress bar must end at its
    // maximum, and the form's one view must be copied into the local dictionary.
    QVERIFY2(listed.split(QLatin1Char('\n')).contains(QStringLiteral("Formulário:BAIXADO")), qPrintable(listed));
    QCOMPARE(w->ProgressBar1->value(), w->ProgressBar1->maximum());
    Connection &dd = *s->session.dicionario;
    QCOMPARE(count(dd, QStringLiteral("SELECT COUNT(*) FROM VISOES WHERE FORMULARIO = 'BAIXADO'")), 1);
    // Reset before returning; central, declared after s, is destroyed before s at the end of this
    // function.
    s->session.servidor.reset();
}

// On installation A a package is created in its dialog, the table VISITAS
// saved into it from the table designer (opened on the form's tables) and
// the form VISITAS from the forms page; installation B, pointed at the same
// package database, restores it from the object designer: the form is in
// its list with its views, fields and function, the table exists on B's
// data database, and the form opens in the form window.
void TestObjectDesigner::carriesAFormThroughAPackage()
{
    // Two sessions, each on its own installation: A makes the package, B restores it.
    SESSION(a, (QStringList{QStringLiteral("FERRAMENTAS"), QStringLiteral("BANCO_DADOS")}));
    SESSION(b, (QStringList{QStringLiteral("FERRAMENTAS"), QStringLiteral("BANCO_DADOS")}));
    QTemporaryDir folder;
    QString pgServer;
    // On PostgreSQL the packages live in a database made for this test. The scope guard drops it
    // on every exit, including early returns from failed checks. On other backends the temporary
    // folder serves as the package server.
    if (a->inst->backend() == Backend::Postgres)
        pgServer = TestInstallation::createPostgresDatabase();
    auto dropPackages = qScopeGuard([&pgServer] {
        if (!pgServer.isEmpty())
            TestInstallation::dropPostgresDatabase(pgServer);
    });
    for (SampleSession *s : {a.get(), b.get()}) {
        // Both sessions name the same package server and the database PACOTES, so B sees what A
        // writes.
        s->session.settings.packageServer = pgServer.isEmpty() ? folder.path() : pgServer;
        s->session.settings.packageDatabase = QStringLiteral("PACOTES");
    }
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });

    // The table VISITAS has three fields, one of them CLIENTE with a lookup on CLIENTES. The form
    // VISITAS has one view of it and one function. Both are written to A's dictionary only, which
    // is why B starts without the form.
    FieldDef client = DictionaryRows::field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("N"), 10, 0);
    client.lookup = QStringLiteral("CLIENTES");
    client.tipoLookup = 1;
    const TableDef visits = DictionaryRows::table(
        QStringLiteral("VISITAS"), QStringLiteral("Visitas"), 100100,
        {DictionaryRows::field(QStringLiteral("VISITA"), QStringLiteral("Visita"), QStringLiteral("+"), 10), client,
         DictionaryRows::field(QStringLiteral("NOTA"), QStringLiteral("Nota"), QStringLiteral("A"), 60)});
    FormDef form;
    form.formulario = QStringLiteral("VISITAS");
    form.descricao = QStringLiteral("Visitas a Clientes");
    form.numid = 200100;
    form.views << SampleBusiness::view(10, 2, visits, QStringLiteral("Visita"));
    form.functions << FunctionDef{10, QStringLiteral("Limpar Nota"),
                                  QStringLiteral("UPDATE VISITAS SET NOTA = NULL WHERE VISITA = :VISITA")};
    DictionaryRows::writeTable(*a->session.dicionario, visits);
    DictionaryRows::writeForm(*a->session.dicionario, form);

    {
        Shell shell(a->session);
        TFFormularios *w = openDesigner(shell, QStringLiteral("VISITAS"));
        QVERIFY(w);
        // Fills the package dialog with a description and complement and clicks Criar. With a
        // description given, no message is expected.
        QTimer::singleShot(0, [] {
            if (auto *dialog = qobject_cast<TFTRP *>(QApplication::activeModalWidget())) {
                dialog->Descricao->setText(QStringLiteral("Visitas"));
                dialog->Complemento->setPlainText(QStringLiteral("Formulário e tabela de visitas"));
                dialog->btnCriar->click();
            }
        });
        actionNamed(w->MainMenu->actions(), QStringLiteral("Criar um Novo Pacote"))->trigger();
        QCOMPARE(mMessages, QStringList());

        // "Banco de Dados" opens the table designer on the form's tables. Typing VISITAS and
        // Return in EdtTabela selects that table before "Salvar Tabela no Pacote", whose progress
        // bar must end at 12.
        actionNamed(w->MainMenu->actions(), QStringLiteral("Banco de Dados"))->trigger();
        auto *tables = qobject_cast<TFTabelas *>(shell.FindChildByName(QStringLiteral("FTABELAS")));
        QVERIFY(tables);
        QVERIFY(tables->designer().listedTables().contains(QStringLiteral("VISITAS")));
        tables->EdtTabela->setFocus();
        tables->EdtTabela->clear();
        QTest::keyClicks(tables->EdtTabela, QStringLiteral("VISITAS"));
        QTest::keyClick(tables->EdtTabela, Qt::Key_Return);
        actionNamed(tables->PopupMenu1->actions(), QStringLiteral("Salvar Tabela no Pacote"))->trigger();
        QCOMPARE(mMessages, QStringList());
        QCOMPARE(tables->ProgressBar1->value(), 12);

        // The forms page is still on VISITAS. "Salvar Formulário" carries Ctrl+F, and saving it
        // leaves the designer's progress bar at 5.
        QCOMPARE(formsOf(w)->currentCode(), QStringLiteral("VISITAS"));
        QAction *saveForm = actionNamed(w->MainMenu->actions(), QStringLiteral("Salvar Formulário"));
        QCOMPARE(saveForm->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        saveForm->trigger();
        QCOMPARE(mMessages, QStringList());
        QCOMPARE(w->ProgressBar1->value(), 5);
        // With nothing pending, close() succeeds without asking.
        QVERIFY(w->close());
        a->session.dbtrp.reset();
    }

    Shell shell(b->session);
    TFFormularios *w = openDesigner(shell);
    QVERIFY(w);
    FormDefinitionsPage *page = formsOf(w);
    Connection &dd = *b->session.dicionario;
    // Before the restore, B's dictionary holds no VISITAS form.
    QCOMPARE(count(dd, QStringLiteral("SELECT COUNT(*) FROM FORMULARIOS WHERE FORMULARIO = 'VISITAS'")), 0);
    QStringList shown;
    // While the restore dialog is modal, the first grid row's columns 1 and 3 must read "Visitas"
    // and "ADMIN"; that row is selected and confirmed. The dialog is closed in every case. An
    // empty grid leaves shown empty, which fails the comparison below.
    QTimer::singleShot(0, [&shown] {
        auto *dialog = qobject_cast<TFRTRP *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (dialog->DBGrid1->rowCount() > 0) {
            shown << dialog->DBGrid1->item(0, 1)->text() << dialog->DBGrid1->item(0, 3)->text();
            dialog->DBGrid1->selectRow(0);
            dialog->btnConfirmar->click();
        }
        dialog->close();
    });
    actionNamed(w->MainMenu->actions(), QStringLiteral("Restaruar Pacote"))->trigger();
    QCOMPARE(mMessages, QStringList());
    QCOMPARE(shown, (QStringList{QStringLiteral("Visitas"), QStringLiteral("ADMIN")}));
    // The restore must write 3 view fields (one per table field), 1 function and 3 CAMPOS rows,
    // and must create the VISITAS table in B's data database.
    QCOMPARE(count(dd, QStringLiteral("SELECT COUNT(*) FROM CAMPOS_VISOES WHERE FORMULARIO = 'VISITAS'")), 3);
    QCOMPARE(count(dd, QStringLiteral("SELECT COUNT(*) FROM FUNCOES WHERE FORMULARIO = 'VISITAS'")), 1);
    QCOMPARE(count(dd, QStringLiteral("SELECT COUNT(*) FROM CAMPOS WHERE TABELA = 'VISITAS'")), 3);
    QVERIFY(b->session.dados->tableExists(b->inst->environment().dataDatabase, QStringLiteral("VISITAS")));

    // Found in the refreshed list as a developer types it, and run.
    page->FormSearch->setFocus();
    QTest::keyClicks(page->FormSearch, QStringLiteral("VISITAS"));
    QTest::keyClick(page->FormSearch, Qt::Key_Return);
    QCOMPARE(page->currentCode(), QStringLiteral("VISITAS"));
    page->BtnExecutar->click();
    QCOMPARE(mMessages, QStringList());
    auto *opened = qobject_cast<TFExecute *>(shell.FindChildByName(QStringLiteral("FORM_VISITAS")));
    QVERIFY(opened);
    QCOMPARE(opened->windowTitle(), QStringLiteral("Visitas a Clientes"));
    b->session.dbtrp.reset();
}

// Creates the application object and runs every test of TestObjectDesigner. The moc include that
// follows is needed because the class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestObjectDesigner)
#include "tst_objectdesigner.moc"
