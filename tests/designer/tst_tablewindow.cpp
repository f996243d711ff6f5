// The table designer's window, offscreen, opened through the window factory
// as the group bar opens it: the right it asks for, one window at most, its
// pages and captions, and a table typed into it, given fields in its grid
// (one inheriting another table's field), saved and created on the data
// database by its DDL button. Then the field grid's Backspace clears and the
// pick lists of its grids, the packages carrying tables to another
// installation, and the field list printed by the report window.

#include "TestInstallation.h"

#include "dialogs/ErrorReporter.h"
#include "common/dataset/DatasetModel.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/TFExecute.h"
#include "SampleBusinessTables.h"
#include <QAction>
#include <QMenu>
#include "designer/ApplyTableDdl.h"
#include "designer/TableCatalogue.h"
#include "designer/ui/DesignerWindows.h"
#include "designer/ui/ResultGrid.h"
#include "designer/ui/TFDados.h"
#include "designer/ui/TFObjetos.h"
#include "designer/ui/TFParametros.h"
#include "designer/ui/TFRTRP.h"
#include "designer/ui/TFTRP.h"
#include "designer/ui/TFTRPObjetos.h"
#include "designer/ui/TFTabelas.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/QsciHeaders.h"
#include "engine/ui/SqlEditor.h"
#include "runners/report/ui/ReportWindows.h"
#include "runners/report/ui/TFExecute_Relat.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <vector>

// Exercises the table designer window end to end under QTest. Each test builds a Shell on a
// TestInstallation through shellOn, and the designer windows opened through the shell's factory
// end up owned by Shell::children, so clearing that vector destroys them. OnSampleTable adds the
// sample CLIENTES/PEDIDOS dictionary rows and opens PEDIDOS, and most later tests start from it.
// Modal dialogs are answered by lambdas queued with QTimer::singleShot(0) just before the click or
// trigger that opens them, so they run inside the dialog's own event loop. User errors are
// gathered through ErrorReporter::setHandler and compared as message lists; the metatype
// declaration lets OpenRequest::Mode travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(OpenRequest::Mode)

namespace {

// The main window as far as the designer needs one.
class Shell : public WindowShell
{
public:
    // The windows go before the connections they work on.
    ~Shell() override { children.clear(); }

    SessionState &session() override { return mSession; }
    WindowFactory &factory() override { return mFactory; }
    // Showing is reduced to finding: the result is true exactly when FindChildByName matches, and
    // no window is raised or shown.
    bool ShowChildByName(const QString &name) override { return FindChildByName(name) != nullptr; }
    // Names compare after upper-casing both sides, so "ftabelas" finds the window named FTABELAS;
    // the first match in insertion order wins, and nullptr means no child has that name.
    QObject *FindChildByName(const QString &name) override
    {
        for (const auto &c : children) {
            if (c->objectName().toUpper() == name.toUpper())
                return c.get();
        }
        return nullptr;
    }
    // Erasing from children destroys every matching window through its unique_ptr, with the same
    // case-insensitive match as FindChildByName; a name that matches nothing leaves the vector as
    // it is.
    void FreeChildByName(const QString &name) override
    {
        std::erase_if(children, [&](const auto &c) { return c->objectName().toUpper() == name.toUpper(); });
    }
    // The report window adds itself before its run, and the shell's open()
    // adds it again, as the main window allows.
    void addChild(QObject *window, bool) override
    {
        // A window already held is skipped by pointer, because a second unique_ptr to the same
        // object would delete it twice.
        for (const auto &c : children) {
            if (c.get() == window)
                return;
        }
        // From here children owns the window and deletes it when it is erased or when the vector
        // is cleared.
        children.emplace_back(window);
    }
    // Status bar calls are accepted and dropped: reads give an empty string and writes do nothing.
    QString statusText(int) const override { return {}; }
    void setStatusText(int, const QString &) override {}
    // Only the caption is kept, in call order, so tests can compare the window list entries the
    // factory asked for.
    void addWindowEntry(QObject *, const QString &caption) override { entries << caption; }

    // Members are destroyed in reverse order of declaration, so without the clear in ~Shell this
    // vector would go after mSession; showsItsPagesAndCaptions and openedFromAFormWindow count its
    // entries.
    std::vector<std::unique_ptr<QObject>> children;
    // Captions handed to addWindowEntry; refusedWithoutTheRight expects none at all.
    QStringList entries;

private:
    SessionState mSession;
    WindowFactory mFactory;
};

// Builds a shell whose session is wired to inst, with the data and dictionary connections opened
// and the ADMIN user loaded. `right` is written into that user's BANCO_DADOS before the user is
// read: "S" lets the designer open and "N" gets it refused. withReports also registers the report
// windows, which only the print test needs.
std::unique_ptr<Shell> shellOn(TestInstallation &inst, const QString &right, bool withReports = false)
{
    auto shell = std::make_unique<Shell>();
    SessionState &s = shell->session();
    s.settings = inst.settings();
    s.installRoot = inst.root();
    s.options.setEdit(1, QStringLiteral("ADMIN"));
    s.dados = inst.openData();
    s.configureExecutionLog();
    s.dicionario = inst.openDictionary();
    // The update must come before the select below, so the loaded user carries the right just
    // written.
    s.dados->execute(QStringLiteral("UPDATE USUARIOS SET BANCO_DADOS = :R WHERE LOGIN = 'ADMIN'"),
                     {{QStringLiteral("R"), right}});
    s.user.load(s.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    // Only the designer windows are known unless withReports is set; createsATableThroughTheWindow
    // relies on TFExecute_Relat being unknown to this factory.
    registerDesignerWindows(shell->factory());
    if (withReports)
        registerReportWindows(shell->factory());
    return shell;
}

// Opens FTABELAS through the shell, shows it and waits for it to be exposed, so keys and clicks
// reach real widgets. The result is nullptr when the opened object is no TFTabelas or never gets
// exposed, and callers check it with QVERIFY.
TFTabelas *openWindow(Shell &shell)
{
    auto *w = qobject_cast<TFTabelas *>(
        shell.open(OpenRequest::forWindow(QStringLiteral("TFTabelas"), QStringLiteral("FTABELAS"))));
    if (!w)
        return nullptr;
    w->show();
    // Even offscreen, focus and input events only behave once the window is exposed.
    if (!QTest::qWaitForWindowExposed(w))
        return nullptr;
    return w;
}

// Leaving "Tabela" with a name opens that table.
void typeTable(TFTabelas *w, const QString &name)
{
    // Focus comes first so keyClicks land in the line edit, and the clear makes the typed name
    // replace the table shown before.
    w->EdtTabela->setFocus();
    w->EdtTabela->clear();
    QTest::keyClicks(w->EdtTabela, name);
    // Return plays the part of leaving the field, which is what makes the window load or start the
    // table.
    QTest::keyClick(w->EdtTabela, Qt::Key_Return);
}

// CLIENTES (CLIENTE, NOME, CIDADE) and PEDIDOS (PEDIDO, CLIENTE read from
// CLIENTES through a lookup, TOTAL), a total of PEDIDOS summed from
// CLIENTES and an apportionment whose origin names no table yet.
void writeSampleTables(Connection &dictionary)
{
    DictionaryRows::writeTable(
        dictionary, DictionaryRows::table(QStringLiteral("CLIENTES"), QStringLiteral("Clientes"), 0,
                                          {DictionaryRows::field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("+"), 10),
                                           DictionaryRows::field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 60),
                                           DictionaryRows::field(QStringLiteral("CIDADE"), QStringLiteral("Cidade"), QStringLiteral("A"), 40)}));
    // Unlike CLIENTES.CLIENTE with type "+", this field is numeric: type N, size 10, 0 decimals.
    // Its lookup type 2 and the two DADOS fields are the values backspaceClearsItsColumn clears
    // one at a time.
    FieldDef cliente = DictionaryRows::field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("N"), 10, 0);
    cliente.lookup = QStringLiteral("CLIENTES");
    cliente.tipoLookup = 2;
    cliente.dadosTabela = QStringLiteral("CLIENTES");
    cliente.dadosCampo = QStringLiteral("CLIENTE");
    DictionaryRows::writeTable(
        dictionary, DictionaryRows::table(QStringLiteral("PEDIDOS"), QStringLiteral("Pedidos"), 0,
                                          {DictionaryRows::field(QStringLiteral("PEDIDO"), QStringLiteral("Pedido"), QStringLiteral("+"), 10),
                                           cliente,
                                           DictionaryRows::field(QStringLiteral("TOTAL"), QStringLiteral("Total"), QStringLiteral("N"), 15, 2)}));
    // These rows go straight into the dictionary by raw SQL, all on PEDIDOS.TOTAL with order 10.
    // The total's origin names CLIENTES, so its pick list offers CLIENTES' fields, while the
    // apportionment origin leaves TABELA_ORIGEM unset, which gives the empty pick list in
    // pickListsOfferFieldNames.
    for (const char *sql : {"INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES ('PEDIDOS', 10, 'TOTAL')",
                            "INSERT INTO TOTALIZACAO_ORIGEM (TABELA, ORDEM_TOTALIZACAO, ORDEM, TABELA_ORIGEM) "
                            "VALUES ('PEDIDOS', 10, 10, 'CLIENTES')",
                            "INSERT INTO RATEIOS (TABELA, ORDEM, CAMPO) VALUES ('PEDIDOS', 10, 'TOTAL')",
                            "INSERT INTO RATEIOS_ORIGEM (TABELA, ORDEM_RATEIO, ORDEM) VALUES ('PEDIDOS', 10, 10)"})
        dictionary.execute(QString::fromLatin1(sql));
}

// Shows the tab of PageControl2 that holds `widget`.
void showTabOf(TFTabelas *w, QWidget *widget)
{
    // Every tab is checked, and the one that is the widget or holds it becomes current. If none
    // does, the current tab stays, and the caller's isVisible check fails.
    for (int i = 0; i < w->PageControl2->count(); ++i) {
        QWidget *tab = w->PageControl2->widget(i);
        if (tab == widget || tab->isAncestorOf(widget))
            w->PageControl2->setCurrentIndex(i);
    }
}

// Depth-first search by exact caption, submenus included; the first match in menu order wins.
// nullptr means no action has that caption, and the callers that call trigger straight on the
// result assume the caption exists.
QAction *actionNamed(const QMenu *menu, const QString &caption)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == caption)
            return a;
        if (a->menu()) {
            if (QAction *inner = actionNamed(a->menu(), caption))
                return inner;
        }
    }
    return nullptr;
}

// The window opened on PEDIDOS of the sample tables, its messages gathered.
struct OnSampleTable
{
    // Uses right "S" so the window opens. The sample rows are written before the window opens and
    // before PEDIDOS is typed, so the table it loads already has its three fields, its total and
    // its apportionment.
    explicit OnSampleTable(TestInstallation &inst, bool withReports = false)
        : shell(shellOn(inst, QStringLiteral("S"), withReports))
    {
        writeSampleTables(*shell->session().dicionario);
        // The handler captures this, so it has to be removed before the object dies; cleanup()
        // resets it after each test function.
        ErrorReporter::setHandler([this](const UserError &e) { messages << e.message(); });
        w = openWindow(*shell);
        if (w)
            typeTable(w, QStringLiteral("PEDIDOS"));
    }
    // The windows are destroyed first and the execution log is flushed afterwards, while the
    // session still exists; the shell itself is freed only after this body.
    ~OnSampleTable()
    {
        shell->children.clear();
        shell->session().executionLog.flush();
    }

    std::unique_ptr<Shell> shell;
    QStringList messages;
    // Non-owning: the window belongs to shell->children.
    TFTabelas *w = nullptr;
};

// The texts drawn, but for the time of printing.
QStringList texts(const ReportDocument &document)
{
    // Matches only a whole text shaped like dd/dd/dddd dd:dd:dd. Such texts are dropped so the
    // comparison does not depend on when the report ran, and empty texts are dropped too.
    static const QRegularExpression printedAt(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"));
    QStringList out;
    // Texts come out page by page in drawing order, which the print test compares position by
    // position.
    for (const ReportPage &page : document.pages) {
        for (const ReportPrimitive &item : page.items) {
            if (!item.text.isEmpty() && !printedAt.match(item.text).hasMatch())
                out << item.text;
        }
    }
    return out;
}

// Tab captions in index order, for comparing the pages of a page control.
QStringList tabTexts(const QTabWidget *tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

// Opens the editor of a cell of the grid's current row, its text selected
// as typing replaces it; returns the widget that has the focus.
QWidget *openEditor(DataGrid *grid, int column)
{
    // The row comes from the dataset cursor, not from the view, so the editor opens on the row the
    // data is on. edit() is expected to move focus into the new editor, so the focus widget is
    // returned. When no editor opens, focus stays on the grid, which callers reject.
    const QModelIndex index = grid->model()->index(grid->dataset()->currentRow(), column);
    grid->setCurrentIndex(index);
    grid->edit(index);
    QWidget *editor = QApplication::focusWidget();
    // Only a line edit gets its text selected; other editors, such as combo boxes, are returned as
    // they are.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->selectAll();
    return editor;
}

// Types `text` into the cell of the grid's current row, as a user does.
void typeInCell(DataGrid *grid, int column, const QString &text)
{
    QWidget *editor = openEditor(grid, column);
    // The editor being the grid itself means edit() opened nothing. Inside this void helper
    // QVERIFY only returns from it early.
    QVERIFY(editor && editor != grid);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Without a window manager the view may keep the editor open after
    // Return; it is closed as leaving the cell closes it.
    if (QApplication::focusWidget() == editor) {
        // commitData and closeEditor are protected slots of the view, so they are called by name.
        // The commit comes first, so the typed text reaches the model before the editor goes, and
        // NoHint keeps the view from moving to another cell.
        QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget *, editor));
        QMetaObject::invokeMethod(grid, "closeEditor", Q_ARG(QWidget *, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    // The editor may close only after queued events run, so the check retries until focus has left
    // it.
    QTRY_VERIFY(QApplication::focusWidget() != editor);
}

// Flattens a menu into one line per action: separators are skipped, a shortcut is appended after
// '|', and submenu entries are indented by two spaces per level. For example "Sem Excessão", two
// levels down, comes out as "    Sem Excessão", and "Salvar Tabela no Pacote" as "  Salvar Tabela
// no Pacote|Ctrl+T".
QStringList menuCaptions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        // QKeySequence::toString gives the portable form, for example "Ctrl+L".
        out << a->text() + (a->shortcut().isEmpty() ? QString() : QLatin1Char('|') + a->shortcut().toString());
        if (a->menu())
            for (const QString &sub : menuCaptions(a->menu()))
                out << QStringLiteral("  ") + sub;
    }
    return out;
}

} // namespace

// Every slot runs once per backend row from initTestCase_data; the slots with a _data partner run
// once more for each row of that table.
class TestTableWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data rows make every test below run against each backend the installation offers.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Tests install handlers that capture their locals by reference; resetting after each test
    // keeps a later error from writing into a list that no longer exists.
    void cleanup() { ErrorReporter::setHandler({}); }

    void refusedWithoutTheRight_data();
    void refusedWithoutTheRight();
    void showsItsPagesAndCaptions();
    void createsATableThroughTheWindow();
    void insertWhileEditingKeepsEveryRow();
    void backspaceClearsItsColumn_data();
    void backspaceClearsItsColumn();
    void pickListsOfferFieldNames_data();
    void pickListsOfferFieldNames();
    void packagesCarryTablesToAnotherInstallation();
    void browsesEditsAndEmptiesATable();
    void downloadsTablesFromTheCentralDictionary();
    void printsTheFieldListOfTheTableShown();
    void sqlMemosKeepTheStoredText();
    void openedFromAFormWindow();
};

// Three ways of opening the designer; the last names no window. All three must be refused in the
// same way.
void TestTableWindow::refusedWithoutTheRight_data()
{
    QTest::addColumn<OpenRequest::Mode>("mode");
    QTest::addColumn<QString>("windowName");
    QTest::newRow("group bar") << OpenRequest::Mode::Child << "FTABELAS";
    QTest::newRow("developer tools") << OpenRequest::Mode::Tab << "FTABELAS";
    QTest::newRow("package download") << OpenRequest::Mode::Detached << "";
}

void TestTableWindow::refusedWithoutTheRight()
{
    QFETCH(OpenRequest::Mode, mode);
    QFETCH(QString, windowName);
    TEST_INSTALLATION(inst);
    // Right "N" leaves the ADMIN user without the designer right.
    auto shell = shellOn(*inst, QStringLiteral("N"));
    QString message;
    // The refusal comes as a thrown UserError rather than through the handler. If open returns
    // instead, message stays empty and the comparison fails.
    try {
        shell->open(OpenRequest::forWindow(QStringLiteral("TFTabelas"), windowName, mode));
    } catch (const UserError &e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("Acesso Restrito..."));
    // A refused window is neither kept by the shell nor listed.
    QVERIFY(shell->children.empty());
    QVERIFY(shell->entries.isEmpty());
}

void TestTableWindow::showsItsPagesAndCaptions()
{
    TEST_INSTALLATION(inst);
    auto shell = shellOn(*inst, QStringLiteral("S"));
    const OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFTabelas"), QStringLiteral("FTABELAS"));
    auto *w = qobject_cast<TFTabelas *>(shell->open(request));
    QVERIFY(w);
    // A second open of the same request gives back the same window, and the shell still holds one
    // child and one list entry.
    QCOMPARE(shell->open(request), w);
    QCOMPARE(shell->children.size(), size_t(1));
    // The list entry caption differs from the window title checked on the next line.
    QCOMPARE(shell->entries, QStringList{QStringLiteral("Dicionário de Dados")});
    QCOMPARE(w->windowTitle(), QStringLiteral("Banco de Dados"));
    QCOMPARE(w->objectName(), QStringLiteral("FTABELAS"));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    QCOMPARE(tabTexts(w->PageControl2),
             (QStringList{"Campos", "Tabelas (Detail)", "Tabelas (Dependentes)", "Totalização", "Rateio", "Integração",
                          "Atualização", "Rotinas", "Trigger", "Debug", "Integridade", "SQL-Validação Final",
                          "SQL-Inclusão", "SQL-Alteração", "SQL-Exclusão", "SQL - Gravação", "SQL-Restritiva",
                          "SQL- Gravação Final", "Ficha Técnica"}));
    QStringList titles;
    for (int c = 0; c < w->FieldGrid->model()->columnCount(); ++c)
        titles << w->FieldGrid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"Ordem", "Campo", "Título", "Tipo", "Tamanho", "Decimal", "Largura", "Linhas",
                                  "Editável", "Requerido", "Lookup", "Tipo do Lookup", "Formatação", "Valor Mínimo",
                                  "Valor Máximo", "Valor Padrão", "Ler Dados (Tabela)", "Ler Dados (Campo)",
                                  "Chave"}));
    QCOMPARE(menuCaptions(w->PopupMenu1),
             (QStringList{"Auto Ler Dados (Tabela/Campo)|Ctrl+L", "Ler Dados (Limpeza)",
                          "Copiar Estrutura de Outra Tabela", "Renumerar a Ordem dos Campos", "Limpar Tipo do Lookup",
                          "Atualizar Banco de Dados", "Acessar Dados da Tabela", "Apagar Dados da Tabela",
                          "  Via Truncate", "  Via Delete", "Pacotes de Objetos", "  Salvar Tabela no Pacote|Ctrl+T",
                          "  Restaurar Pacote", "  Criar um Novo Pacote", "Download de Atualização",
                          "  Objeto Selecionado", "  Novos Objetos", "  Novos Objetos e Objetos Alterados",
                          "  Todos Objetos", "    Exceto Customizados", "    Sem Excessão"}));
    // The outer page control's tab bar stays hidden; its pages are switched from the group bar
    // only.
    QVERIFY(!w->PageControl1->tabBar()->isVisible());

    // The group bar switches the pages; "Mensagens" does nothing. The tree of
    // user tables is filled when its page is first shown.
    QVERIFY(!w->UserTablesListed);
    // Each pair is a group bar entry and the page index expected afterwards. Entry 4 must leave
    // page 2, just set by entry 2, unchanged, and the loop ends back on page 0.
    for (const auto &[entry, page] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{4, 2}, std::pair{3, 3}, std::pair{0, 0}}) {
        QListWidgetItem *item = w->GroupBar->item(entry);
        // Mouse events for an item view go to its viewport, at the centre of the item's rectangle.
        QTest::mouseClick(w->GroupBar->viewport(), Qt::LeftButton, {}, w->GroupBar->visualItemRect(item).center());
        QCOMPARE(w->PageControl1->currentIndex(), page);
    }
    QVERIFY(w->UserTablesListed);
    // USUARIOS, updated through the data connection in shellOn, is listed, while CAMPOS, a table
    // of the dictionary connection, is not.
    QVERIFY(!w->UserTables->findItems(QStringLiteral("USUARIOS"), Qt::MatchExactly).isEmpty());
    QVERIFY(w->UserTables->findItems(QStringLiteral("CAMPOS"), Qt::MatchExactly).isEmpty());

    QStringList messages;
    ErrorReporter::setHandler([&](const UserError &e) { messages << e.message(); });
    w->designer().tables().setFilter(Filter());

    // Free SQL with a result: the prompt cancelled stops the run; confirmed,
    // the rows show and their first column can be copied into the memo.
    w->showPage(2);
    w->MemoWithResult->setPlainText(QStringLiteral("SELECT CAST(:NUMERO AS INTEGER) * 2 AS X, 'ABC, ' AS Y"));
    // The lambda, queued with zero delay, runs once the prompt's modal loop spins: it checks that
    // the prompt asks for NUMERO, types the value and clicks confirm or cancel. It has to be
    // queued again before each run that shows the prompt.
    auto answer = [](bool confirm, const QString &value) {
        QTimer::singleShot(0, [confirm, value] {
            TFParametros &prompt = SharedDialogs::get<TFParametros>();
            QCOMPARE(prompt.windowTitle(), QStringLiteral("Informe o Parametro"));
            QCOMPARE(prompt.Label1->text(), QStringLiteral("NUMERO"));
            prompt.Edit1->setText(value);
            (confirm ? prompt.btnConfirmar : prompt.btnCancelar)->click();
        });
    };
    messages.clear();
    answer(false, QString());
    QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
    QCOMPARE(messages, QStringList{QStringLiteral("Operação Cancelada...")});
    QCOMPARE(w->FreeSqlResult->rowCount(), 0);
    // 21 bound to :NUMERO gives 21 * 2 = 42 in column X, the first cell checked below.
    answer(true, QStringLiteral("21"));
    QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
    QCOMPARE(w->FreeSqlResult->rowCount(), 1);
    QCOMPARE(w->FreeSqlResult->item(0, 0)->text(), QStringLiteral("42"));
    // With no parameter no prompt appears, so nothing is queued for this run.
    w->MemoWithResult->setPlainText(QStringLiteral("SELECT 'ABC, ' AS Y"));
    QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
    // Copying the first column appends its value after a blank line, and the assertion expects
    // "ABC" without the trailing comma and space of 'ABC, '.
    QTest::mouseClick(w->SpeedButton15, Qt::LeftButton);
    QCOMPARE(w->MemoWithResult->toPlainText(), QStringLiteral("SELECT 'ABC, ' AS Y\n\nABC"));
    // Of all the runs, only the cancelled one reported a message.
    QCOMPARE(messages.size(), 1);
}

void TestTableWindow::createsATableThroughTheWindow()
{
    TEST_INSTALLATION(inst);
    auto shell = shellOn(*inst, QStringLiteral("S"));
    SessionState &s = shell->session();
    // A table whose key field the new table's second field takes its
    // attributes from.
    FieldDef cliente = DictionaryRows::field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("+"), 10);
    FieldDef nome = DictionaryRows::field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 60);
    DictionaryRows::writeTable(*s.dicionario, DictionaryRows::table(QStringLiteral("CLIENTES"), QStringLiteral("Clientes"),
                                                                    0, {cliente, nome}));
    // This AGENDA field is a lookup on CLIENTES at order 20; the new table's second field is
    // expected to take its attributes from it.
    FieldDef reference = DictionaryRows::field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("N"), 10, 0);
    reference.lookup = QStringLiteral("CLIENTES");
    reference.ordem = 20;
    FieldDef first = DictionaryRows::field(QStringLiteral("CONTA"), QStringLiteral("Conta"), QStringLiteral("+"), 10);
    first.ordem = 10;
    // "AGENDA" sorts before "CLIENTES", whose own CLIENTE field is no lookup.
    DictionaryRows::writeTable(*s.dicionario, DictionaryRows::table(QStringLiteral("AGENDA"), QStringLiteral("Agenda"),
                                                                    0, {first, reference}));
    // Only CLIENTES gets a physical table in the data database; AGENDA exists only in the
    // dictionary.
    ApplyTableDdl(*s.dicionario, *s.dados).run(QStringLiteral("CLIENTES"));

    QStringList messages;
    ErrorReporter::setHandler([&](const UserError &e) { messages << e.message(); });
    auto *w = qobject_cast<TFTabelas *>(
        shell->open(OpenRequest::forWindow(QStringLiteral("TFTabelas"), QStringLiteral("FTABELAS"))));
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    // A new name typed in "Tabela" starts that table.
    QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
    QVERIFY(w->EdtTabela->hasFocus());
    QTest::keyClicks(w->EdtTabela, QStringLiteral("PEDIDOS"));
    QTest::keyClick(w->EdtTabela, Qt::Key_Return);
    // A name with no dictionary row leaves the tables dataset in Insert.
    QCOMPARE(w->designer().tables().state(), DatasetState::Insert);
    QTest::keyClicks(w->EdtDescricao, QStringLiteral("Pedidos de Venda"));
    QTest::keyClick(w->EdtDescricao, Qt::Key_Return);

    // Two fields in the grid; the second takes its attributes from AGENDA.CLIENTE.
    w->FieldGrid->setFocus();
    // Insert adds a field row. Columns 1 to 4 are Campo, Título, Tipo and Tamanho, after the
    // header list checked in showsItsPagesAndCaptions.
    QTest::keyClick(w->FieldGrid, Qt::Key_Insert);
    typeInCell(w->FieldGrid, 1, QStringLiteral("PEDIDO"));
    typeInCell(w->FieldGrid, 2, QStringLiteral("Pedido"));
    typeInCell(w->FieldGrid, 3, QStringLiteral("+"));
    typeInCell(w->FieldGrid, 4, QStringLiteral("10"));
    QTest::keyClick(w->FieldGrid, Qt::Key_Insert);
    // Only the name is typed here. LOOKUP and LARGURA are expected to be filled from
    // AGENDA.CLIENTE, and LARGURA comes out as 70 although no width was typed.
    typeInCell(w->FieldGrid, 1, QStringLiteral("CLIENTE"));
    Dataset &fields = w->designer().fields();
    QCOMPARE(fields.fieldByName(QStringLiteral("LOOKUP")).asString(), QStringLiteral("CLIENTES"));
    QCOMPARE(fields.fieldByName(QStringLiteral("LARGURA")).value(), QVariant(70LL));
    // Column 6 is Largura, and row 1 is the second field, so the grid shows the value the dataset
    // holds.
    QCOMPARE(w->FieldGrid->model()->index(1, 6).data().toString(), QStringLiteral("70"));

    // The save button writes the table: no message, the dataset back in Browse, and the
    // description readable from TABELAS.
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    QCOMPARE(messages, QStringList());
    QCOMPARE(w->designer().tables().state(), DatasetState::Browse);
    QCOMPARE(s.dicionario->selectValue(QStringLiteral("SELECT DESCRICAO FROM TABELAS WHERE TABELA = 'PEDIDOS'")).toString(),
             QStringLiteral("Pedidos de Venda"));

    // The DDL button makes the physical table.
    QTest::mouseClick(w->SpeedButton4, Qt::LeftButton);
    QCOMPARE(messages, QStringList());
    // The physical table is read through the data connection, not the dictionary.
    const PhysicalTable table = TableCatalogue(*s.dados).read(QStringLiteral("PEDIDOS"));
    QVERIFY(table.exists);
    // Besides the two typed fields, the created table carries the origin columns and
    // REG_LOG_INCLUSAO, which were never typed into the grid.
    for (const char *column : {"PEDIDO", "CLIENTE", "FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM", "REG_MASTER_ORIGEM",
                               "REG_LOG_INCLUSAO"})
        QVERIFY2(table.hasColumn(QString::fromLatin1(column)), column);
    QVERIFY(table.hasPrimaryKey);
    QVERIFY(w->MemoDebug->toPlainText().contains(QStringLiteral("PEDIDOS")));
    // It says when it finished and what it did, also when there was nothing to do.
    const QString finished = QStringLiteral("^Banco de Dados Atualizado às \\d\\d:\\d\\d:\\d\\d - ");
    QVERIFY2(QRegularExpression(finished + QStringLiteral("Tabela PEDIDOS Criada$")).match(w->StatusLabel->text()).hasMatch(),
             qPrintable(w->StatusLabel->text()));
    QVERIFY(w->StatusLabel->isVisible());
    // A second run with nothing changed still updates the label, now ending in "Sem Alterações".
    QTest::mouseClick(w->SpeedButton4, Qt::LeftButton);
    QVERIFY2(QRegularExpression(finished + QStringLiteral("Tabela PEDIDOS Sem Alterações$"))
                 .match(w->StatusLabel->text())
                 .hasMatch(),
             qPrintable(w->StatusLabel->text()));
    QCOMPARE(messages, QStringList());

    // The print button asks the window factory for the report window.
    QTest::mouseClick(w->SpeedButton26, Qt::LeftButton);
    // The shell built here registered no report windows, so the factory's missing-class message
    // arrives through the handler.
    QCOMPARE(messages, QStringList{WindowFactory::missingMessage(QStringLiteral("TFExecute_Relat"))});

    // The search box lists by pattern, in any letter case.
    w->TableSearch->setText(QStringLiteral("ped"));
    // Return applies the search: "ped" lists PEDIDOS only, neither AGENDA nor CLIENTES.
    QTest::keyClick(w->TableSearch, Qt::Key_Return);
    QCOMPARE(w->designer().listedTables(), QStringList{QStringLiteral("PEDIDOS")});
    w->TableSearch->clear();
    // An empty search leaves the list empty; it does not list every table.
    QTest::keyClick(w->TableSearch, Qt::Key_Return);
    QVERIFY(w->designer().listedTables().isEmpty());
}

// Insert pressed in an open cell editor ends that edit first: a value taken
// is kept and the row written before the next one starts; a value refused
// is said, stays in the editor and starts no row. At the end every row the
// grid shows is in the dictionary.
void TestTableWindow::insertWhileEditingKeepsEveryRow()
{
    TEST_INSTALLATION(inst);
    auto shell = shellOn(*inst, QStringLiteral("S"));
    SessionState &s = shell->session();
    QStringList messages;
    ErrorReporter::setHandler([&](const UserError &e) { messages << e.message(); });
    TFTabelas *w = openWindow(*shell);
    QVERIFY(w);
    typeTable(w, QStringLiteral("FICHAS"));
    DataGrid *grid = w->FieldGrid;
    Dataset &fields = w->designer().fields();
    // The names stored in CAMPOS for FICHAS, in ORDEM order, for comparison with the grid.
    auto stored = [&] {
        QStringList out;
        const RowSet rows = s.dicionario->select(
            QStringLiteral("SELECT CAMPO FROM CAMPOS WHERE TABELA = 'FICHAS' ORDER BY ORDEM"));
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString();
        return out;
    };
    // The names column of every row the grid shows, the empty new row included.
    auto shown = [&] {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 1).data().toString();
        return out;
    };

    // A new field's cursor is on its name.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    // The new row's cursor is put on column 1, the name, not on Ordem.
    QCOMPARE(grid->currentIndex().column(), 1);
    QWidget *editor = openEditor(grid, 1);
    QVERIFY(editor && editor != grid);
    QTest::keyClicks(editor, QStringLiteral("CODIGO"));
    // Insert pressed inside the editor commits CODIGO, writes that row to the dictionary and
    // starts a second, empty row in Insert.
    QTest::keyClick(editor, Qt::Key_Insert);
    QCOMPARE(messages, QStringList());
    QCOMPARE(stored(), QStringList{QStringLiteral("CODIGO")});
    QCOMPARE(shown(), (QStringList{QStringLiteral("CODIGO"), QString()}));
    QCOMPARE(fields.state(), DatasetState::Insert);
    QCOMPARE(fields.currentRow(), 1);
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(grid->currentIndex().column(), 1);
    // Focus goes back to the grid, as the next openEditor expects.
    QVERIFY(QApplication::focusWidget() == grid);

    // A name typed where the size goes; Shift+Insert still pastes.
    editor = openEditor(grid, 4);
    QVERIFY(editor && editor != grid);
    QApplication::clipboard()->setText(QStringLiteral("NO"));
    // Shift+Insert pastes the clipboard's "NO", and "ME" follows, giving "NOME".
    QTest::keyClick(editor, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClicks(editor, QStringLiteral("ME"));
    QTest::keyClick(editor, Qt::Key_Insert);
    // The refused value is reported once; the editor keeps both the focus and its text, and no
    // third row starts.
    QCOMPARE(messages, QStringList{QStringLiteral("'NOME' Não é um Valor Numérico Válido...")});
    QCOMPARE(QApplication::focusWidget(), editor);
    QCOMPARE(qobject_cast<QLineEdit *>(editor)->text(), QStringLiteral("NOME"));
    QCOMPARE(grid->model()->rowCount(), 2);
    // Escape drops the refused edit before the name is typed in column 1 of the same row.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(QApplication::focusWidget() != editor);

    editor = openEditor(grid, 1);
    QVERIFY(editor && editor != grid);
    QTest::keyClicks(editor, QStringLiteral("NOME"));
    QTest::keyClick(editor, Qt::Key_Insert);
    // The accepted name adds no message, so the single message is still the refusal.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(stored(), (QStringList{QStringLiteral("CODIGO"), QStringLiteral("NOME")}));
    QCOMPARE(shown(), (QStringList{QStringLiteral("CODIGO"), QStringLiteral("NOME"), QString()}));

    // The save drops the row nobody typed in; what stays shown is stored.
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    QCOMPARE(messages.size(), 1);
    // After the save the empty third row is gone, and the grid and CAMPOS agree.
    QCOMPARE(shown(), stored());
    QCOMPARE(stored(), (QStringList{QStringLiteral("CODIGO"), QStringLiteral("NOME")}));
}

void TestTableWindow::backspaceClearsItsColumn_data()
{
    QTest::addColumn<int>("column");
    // LOOKUP, TIPO_LOOKUP, DADOS_TABELA and TITULO of PEDIDOS.CLIENTE after the key.
    QTest::addColumn<QStringList>("stored");
    // Each row blanks only its own column's value. Row "another column" is Título, column 2, which
    // Backspace leaves alone, so all four values stay as written.
    QTest::newRow("Lookup") << 10 << QStringList{"", "2", "CLIENTES", "Cliente"};
    QTest::newRow("Tipo do Lookup") << 11 << QStringList{"CLIENTES", "", "CLIENTES", "Cliente"};
    QTest::newRow("Ler Dados (Tabela)") << 16 << QStringList{"CLIENTES", "2", "", "Cliente"};
    QTest::newRow("another column") << 2 << QStringList{"CLIENTES", "2", "CLIENTES", "Cliente"};
}

void TestTableWindow::backspaceClearsItsColumn()
{
    QFETCH(int, column);
    QFETCH(QStringList, stored);
    TEST_INSTALLATION(inst);
    OnSampleTable env(*inst);
    TFTabelas *w = env.w;
    QVERIFY(w);
    Connection &dictionary = *env.shell->session().dicionario;
    // The three fields of PEDIDOS are loaded: PEDIDO, CLIENTE and TOTAL.
    QCOMPARE(w->designer().fields().rowCount(), 3);

    w->FieldGrid->setFocus();
    // Row 1 is CLIENTE, the field with the lookup values.
    w->FieldGrid->setCurrentIndex(w->FieldGrid->model()->index(1, column));
    QCOMPARE(w->designer().fields().fieldByName(QStringLiteral("CAMPO")).asString(), QStringLiteral("CLIENTE"));
    QTest::keyClick(w->FieldGrid, Qt::Key_Backspace);
    QCOMPARE(env.messages, QStringList());
    // The clear is stored at once, leaving the fields dataset in Browse rather than in Edit.
    QCOMPARE(w->designer().fields().state(), DatasetState::Browse);

    // The stored values are read back from the dictionary, in the column order of the data table.
    const RowSet row = dictionary.select(QStringLiteral("SELECT LOOKUP, TIPO_LOOKUP, DADOS_TABELA, TITULO FROM CAMPOS "
                                                        "WHERE TABELA = 'PEDIDOS' AND CAMPO = 'CLIENTE'"));
    QStringList got;
    for (int c = 0; c < 4; ++c)
        got << row.value(0, c).toString();
    QCOMPARE(got, stored);
    // The grid shows what was stored.
    const int shownRow = static_cast<int>(w->designer().fields().currentRow());
    QCOMPARE(w->designer().fields().fieldByName(QStringLiteral("CAMPO")).asString(), QStringLiteral("CLIENTE"));
    // Title is skipped because it keeps "Cliente"; for the other columns the cell must now be
    // empty.
    if (column != 2)
        QCOMPARE(w->FieldGrid->model()->index(shownRow, column).data().toString(), QString());
}

void TestTableWindow::pickListsOfferFieldNames_data()
{
    // Key into the window's grids map, named after the dictionary table each grid edits.
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("items");
    // "Ler Dados (Campo)" of PEDIDOS.CLIENTE, which reads from CLIENTES.
    QTest::newRow("Ler Dados (Campo)") << "CAMPOS" << 1 << 17 << QStringList{"CIDADE", "CLIENTE", "NOME"};
    // No table to read from: nothing to offer.
    QTest::newRow("Ler Dados (Campo) without a table") << "CAMPOS" << 0 << 17 << QStringList();
    // A total's Campo offers PEDIDOS' own fields in name order.
    QTest::newRow("Campo of a total") << "TOTALIZACAO" << 0 << 1 << QStringList{"CLIENTE", "PEDIDO", "TOTAL"};
    // The origin field offers the fields of CLIENTES, the origin table written for the total.
    QTest::newRow("Campo Origem of a total") << "TOTALIZACAO_ORIGEM" << 0 << 2 << QStringList{"CIDADE", "CLIENTE", "NOME"};
    QTest::newRow("Campo of an apportionment") << "RATEIOS" << 0 << 1 << QStringList{"CLIENTE", "PEDIDO", "TOTAL"};
    QTest::newRow("Campo Origem without an origin table") << "RATEIOS_ORIGEM" << 0 << 2 << QStringList();
}

void TestTableWindow::pickListsOfferFieldNames()
{
    QFETCH(QString, grid);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QStringList, items);
    TEST_INSTALLATION(inst);
    OnSampleTable env(*inst);
    TFTabelas *w = env.w;
    QVERIFY(w);

    // The grid is looked up by its table name, and a missing key gives nullptr.
    DataGrid *g = w->grids.value(grid);
    QVERIFY(g);
    // The grid must sit on the current tab to be visible and editable.
    showTabOf(w, g);
    QVERIFY(g->isVisible());
    QVERIFY(g->model()->rowCount() > row);
    g->setFocus();
    const QModelIndex index = g->model()->index(row, column);
    g->setCurrentIndex(index);
    g->edit(index);
    // These columns are expected to edit through a combo box, whose items are the offered names.
    auto *editor = qobject_cast<QComboBox *>(QApplication::focusWidget());
    QVERIFY(editor);
    QStringList offered;
    for (int i = 0; i < editor->count(); ++i)
        offered << editor->itemText(i);
    QCOMPARE(offered, items);
    // Escape closes the list without a change, and no message may result.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(env.messages, QStringList());
}

// The packages through the real entries: on installation A a package is
// created in its dialog and two tables saved into it (Ctrl+T, the progress
// bar counting the twelve tables); on installation B, pointed at the same
// package database, "Restaurar Pacote" lists the package and its objects
// and installs it: the tables reach B's dictionary and its data database,
// the looked-up one first.
void TestTableWindow::packagesCarryTablesToAnotherInstallation()
{
    TEST_INSTALLATION(instA);
    // A second installation of the same backend acts as the receiving side.
    auto instB = TestInstallation::forCurrentBackend();
    // For file-based backends the package database lives in this temporary folder.
    QTemporaryDir folder;
    QString pgServer;
    // Postgres instead needs a server database created here and dropped at the end.
    if (instA->backend() == Backend::Postgres)
        pgServer = TestInstallation::createPostgresDatabase();
    // The guard drops the database on every exit, including an early return from a failed QVERIFY.
    auto dropPackages = qScopeGuard([&pgServer] {
        if (!pgServer.isEmpty())
            TestInstallation::dropPostgresDatabase(pgServer);
    });
    // Both sessions must point at the same place with the same database name, so B finds what A
    // wrote.
    const auto pointAtPackages = [&](SessionState &session) {
        session.settings.packageServer = pgServer.isEmpty() ? folder.path() : pgServer;
        session.settings.packageDatabase = QStringLiteral("PACOTES");
    };
    {
        OnSampleTable a(*instA);
        QVERIFY(a.w);
        pointAtPackages(a.shell->session());
        QString title;
        // If no TFTRP is the active modal widget, title stays empty and the comparison below
        // fails.
        QTimer::singleShot(0, [&title] {
            auto *dialog = qobject_cast<TFTRP *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            dialog->Descricao->setText(QStringLiteral("Pedidos"));
            dialog->Complemento->setPlainText(QStringLiteral("Tabelas de pedidos"));
            dialog->btnCriar->click();
        });
        actionNamed(a.w->PopupMenu1, QStringLiteral("Criar um Novo Pacote"))->trigger();
        QCOMPARE(title, QStringLiteral("Criação de Pacote"));
        QCOMPARE(a.messages, QStringList());
        // CLIENTES is saved before PEDIDOS, whose CLIENTE field reads from CLIENTES.
        for (const char *table : {"CLIENTES", "PEDIDOS"}) {
            typeTable(a.w, QString::fromLatin1(table));
            QAction *save = actionNamed(a.w->PopupMenu1, QStringLiteral("Salvar Tabela no Pacote"));
            QCOMPARE(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
            save->trigger();
            QCOMPARE(a.messages, QStringList());
            // Each save ends with the bar full, at 12 of 12.
            QCOMPARE(a.w->ProgressBar1->value(), 12);
            QCOMPARE(a.w->ProgressBar1->maximum(), 12);
        }
        a.shell->session().dbtrp.reset();
    }

    auto b = shellOn(*instB, QStringLiteral("S"));
    pointAtPackages(b->session());
    QStringList messages;
    ErrorReporter::setHandler([&messages](const UserError &e) { messages << e.message(); });
    TFTabelas *w = openWindow(*b);
    QVERIFY(w);
    QStringList shown;
    QStringList objects;
    // The answer to "Restaurar Pacote" is queued: without a dialog or with no packages, the dialog
    // is closed so trigger returns. Otherwise it reads row 0's description and user and the
    // Complemento text, queues the objects list's answer before btnListar opens it, and then
    // confirms.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TFRTRP *>(QApplication::activeModalWidget());
        if (!dialog || dialog->DBGrid1->rowCount() == 0) {
            if (dialog)
                dialog->close();
            return;
        }
        shown << dialog->windowTitle() << dialog->DBGrid1->item(0, 1)->text() << dialog->DBGrid1->item(0, 3)->text()
              << dialog->Complemento->toPlainText();
        // Each object comes out as name/type, and the list is closed so btnListar returns before
        // btnConfirmar.
        QTimer::singleShot(0, [&objects] {
            auto *list = qobject_cast<TFTRPObjetos *>(QApplication::activeModalWidget());
            if (!list)
                return;
            for (int row = 0; row < list->DBGrid1->rowCount(); ++row)
                objects << list->DBGrid1->item(row, 0)->text() + QLatin1Char('/') + list->DBGrid1->item(row, 1)->text();
            list->close();
        });
        dialog->btnListar->click();
        dialog->btnConfirmar->click();
    });
    actionNamed(w->PopupMenu1, QStringLiteral("Restaurar Pacote"))->trigger();
    QCOMPARE(messages, QStringList());
    QCOMPARE(shown, (QStringList{QStringLiteral("Baixar Pacote de Objetos"), QStringLiteral("Pedidos"), QStringLiteral("ADMIN"),
                                 QStringLiteral("Tabelas de pedidos")}));
    QCOMPARE(objects, (QStringList{QStringLiteral("CLIENTES/TABELA"), QStringLiteral("PEDIDOS/TABELA")}));
    Connection &data = *b->session().dados;
    // Both tables now exist in B's data database, not only in its dictionary.
    QVERIFY(data.tableExists(instB->environment().dataDatabase, QStringLiteral("CLIENTES")));
    QVERIFY(data.tableExists(instB->environment().dataDatabase, QStringLiteral("PEDIDOS")));
    // All three fields of PEDIDOS reached B's CAMPOS.
    QCOMPARE(b->session().dicionario->selectValue(QStringLiteral("SELECT COUNT(*) FROM CAMPOS WHERE TABELA = 'PEDIDOS'")).toInt(),
             3);
    // B's package connection and windows go before b and instB end.
    b->session().dbtrp.reset();
    b->children.clear();
}

// "Acessar Dados da Tabela": a grid edit reaches the table. "Apagar Dados
// da Tabela": a declined confirmation deletes nothing; "Via
// Truncate" refuses a table another references, with the reason; both
// empty a table otherwise.
void TestTableWindow::browsesEditsAndEmptiesATable()
{
    TEST_INSTALLATION(inst);
    OnSampleTable env(*inst);
    TFTabelas *w = env.w;
    QVERIFY(w);
    Connection &data = *env.shell->session().dados;
    // The integer type name comes from the backend's dialect, so the same DDL runs on each
    // backend.
    const QString number = data.dialect().columnType(ColumnType::Integer);
    data.execute(QStringLiteral("CREATE TABLE MESTRE_DADOS (ID %1 PRIMARY KEY)").arg(number));
    // DETALHE_DADOS references MESTRE_DADOS, and its row points at ID 1; that is what makes the
    // truncate of MESTRE_DADOS fail.
    data.execute(QStringLiteral("CREATE TABLE DETALHE_DADOS (ID %1 PRIMARY KEY, MESTRE %1 REFERENCES MESTRE_DADOS (ID))")
                     .arg(number));
    data.execute(QStringLiteral("INSERT INTO MESTRE_DADOS (ID) VALUES (1)"));
    data.execute(QStringLiteral("INSERT INTO MESTRE_DADOS (ID) VALUES (2)"));
    data.execute(QStringLiteral("INSERT INTO DETALHE_DADOS (ID, MESTRE) VALUES (1, 1)"));
    // Both tables get a TABELAS row only, enough for the window to open them by name.
    for (const char *table : {"MESTRE_DADOS", "DETALHE_DADOS"})
        env.shell->session().dicionario->execute(QStringLiteral("INSERT INTO TABELAS (TABELA, DESCRICAO) VALUES (:T, 'Dados')"),
                                                 {{QStringLiteral("T"), QString::fromLatin1(table)}});
    const auto rows = [&data](const char *table) {
        return data.selectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toInt();
    };
    // Queued before each emptying action, the lambda checks the confirmation text, with its CR LF,
    // and answers yes or no.
    const auto answer = [](bool yes) {
        QTimer::singleShot(0, [yes] {
            TFConfirme &d = SharedDialogs::get<TFConfirme>();
            QCOMPARE(d.Label1->text(), QStringLiteral("Todos os Dados da Tabela Serão Apagados\r\nDeseja Continuar ?"));
            (yes ? d.btnSim : d.btnNao)->click();
        });
    };

    // An edit in the data window's grid reaches the table.
    data.execute(QStringLiteral("ALTER TABLE MESTRE_DADOS ADD COLUMN NOME %1").arg(data.dialect().columnType(ColumnType::Text, 20)));
    typeTable(w, QStringLiteral("MESTRE_DADOS"));
    QString title;
    // The edit goes through the dialog's grid model on row 1, column 1, and accept() is expected
    // to write it; the select below checks the row with ID 2.
    QTimer::singleShot(0, [&title] {
        auto *dialog = qobject_cast<TFDados *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        title = dialog->windowTitle();
        QAbstractItemModel *model = dialog->DBGrid1->model();
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(model->setData(model->index(1, 1), QStringLiteral("Segundo"), Qt::EditRole));
        dialog->accept();
    });
    actionNamed(w->PopupMenu1, QStringLiteral("Acessar Dados da Tabela"))->trigger();
    QCOMPARE(title, QStringLiteral("Acesso aos Dados da Tabela"));
    QCOMPARE(data.selectValue(QStringLiteral("SELECT NOME FROM MESTRE_DADOS WHERE ID = 2")).toString(), QStringLiteral("Segundo"));
    QCOMPARE(env.messages, QStringList());

    // Declined: both MESTRE_DADOS rows remain.
    answer(false);
    actionNamed(w->PopupMenu1, QStringLiteral("Via Delete"))->trigger();
    QCOMPARE(rows("MESTRE_DADOS"), 2);
    // Confirmed, yet the truncate is refused because of the reference, and still nothing is
    // deleted.
    answer(true);
    actionNamed(w->PopupMenu1, QStringLiteral("Via Truncate"))->trigger();
    QCOMPARE(rows("MESTRE_DADOS"), 2);
    QCOMPARE(env.messages.size(), 1);
    QVERIFY2(env.messages.first().startsWith(QStringLiteral("Não Foi Possível Apagar os Dados da Tabela Selecionada\n")),
             qPrintable(env.messages.first()));
    // The fixed first line is shorter than 60 characters, so a longer message shows that a reason
    // follows it.
    QVERIFY(env.messages.first().size() > 60);
    env.messages.clear();

    // DETALHE_DADOS is referenced by nothing, so its truncate succeeds.
    typeTable(w, QStringLiteral("DETALHE_DADOS"));
    answer(true);
    actionNamed(w->PopupMenu1, QStringLiteral("Via Truncate"))->trigger();
    QCOMPARE(rows("DETALHE_DADOS"), 0);
    // With the detail row gone, a delete of MESTRE_DADOS breaks no reference.
    typeTable(w, QStringLiteral("MESTRE_DADOS"));
    answer(true);
    actionNamed(w->PopupMenu1, QStringLiteral("Via Delete"))->trigger();
    QCOMPARE(rows("MESTRE_DADOS"), 0);
    QCOMPARE(env.messages, QStringList());
}

// "Download de Atualização" > "Novos Objetos" brings the central table
// with its fields and the missing named text, lists them, and the table
// list shows the table; an unreachable central server is named.
void TestTableWindow::downloadsTablesFromTheCentralDictionary()
{
    TEST_INSTALLATION(inst);
    OnSampleTable env(*inst);
    TFTabelas *w = env.w;
    QVERIFY(w);
    SessionState &session = env.shell->session();
    // A folder under the installation that nothing creates serves as an unreachable central
    // server.
    session.settings.centralServer = inst->root() + QStringLiteral("/nada");
    session.settings.centralDatabase = QStringLiteral("CENTRAL");
    // actionNamed finds the exact caption "Novos Objetos" inside the download submenu.
    actionNamed(w->PopupMenu1, QStringLiteral("Novos Objetos"))->trigger();
    QCOMPARE(env.messages.size(), 1);
    QVERIFY2(env.messages.first().startsWith(QStringLiteral("Não Foi Possível Conectar ao Banco de Dados CENTRAL em ")),
             qPrintable(env.messages.first()));
    env.messages.clear();

    auto central = TestInstallation::forCurrentBackend();
    {
        auto dd = central->openDictionary();
        dd->execute(QStringLiteral("INSERT INTO TABELAS (TABELA, DESCRICAO) VALUES ('VINDA', 'Do Central')"));
        dd->execute(QStringLiteral("INSERT INTO CAMPOS (TABELA, ORDEM, CAMPO) VALUES ('VINDA', 10, 'CODIGO')"));
        dd->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('ROTINA_VINDA', 'SELECT 1')"));
    }
    session.settings.centralServer = central->serverText();
    session.settings.centralDatabase = central->environment().dictionaryDatabase;
    QStringList listed;
    // The objects list shows one entry per line, as type:name.
    QTimer::singleShot(0, [&listed] {
        auto *list = qobject_cast<TFObjetos *>(QApplication::activeModalWidget());
        QVERIFY(list);
        listed = list->Memo1->toPlainText().split(QLatin1Char('\n'));
        list->close();
    });
    actionNamed(w->PopupMenu1, QStringLiteral("Novos Objetos"))->trigger();
    QCOMPARE(env.messages, QStringList());
    // Both the table and the SQL text, a routine here, are listed.
    QVERIFY2(listed.contains(QStringLiteral("Tabela:VINDA")) && listed.contains(QStringLiteral("Rotina:ROTINA_VINDA")),
             qPrintable(listed.join(QLatin1Char('|'))));
    // The table arrived with its field in the local dictionary.
    QCOMPARE(session.dicionario->selectValue(QStringLiteral("SELECT CAMPO FROM CAMPOS WHERE TABELA = 'VINDA'")).toString(),
             QStringLiteral("CODIGO"));
    // The bar ends full after the download.
    QCOMPARE(w->ProgressBar1->value(), w->ProgressBar1->maximum());
    // The central connection is released before inst and central go.
    session.servidor.reset();
}

void TestTableWindow::printsTheFieldListOfTheTableShown()
{
    TEST_INSTALLATION(inst);
    // The report windows are registered so the print button can open one.
    OnSampleTable env(*inst, true);
    TFTabelas *w = env.w;
    QVERIFY(w);
    QStringList &messages = env.messages;
    Shell *shell = env.shell.get();

    QTest::mouseClick(w->SpeedButton26, Qt::LeftButton);
    QCOMPARE(messages, QStringList());
    // The report window is found among the shell's children by its name.
    auto *report = qobject_cast<TFExecute_Relat *>(shell->FindChildByName(QStringLiteral("RELAT_CAMPOS_TABELAS")));
    QVERIFY(report);
    // The table is the report's only parameter, handed over in the first slot.
    // The header is drawn first on the page; empty values print nothing
    // (PEDIDO has no decimals, lookup or default).
    QCOMPARE(texts(report->document()),
             (QStringList{"Ordem", "Campo", "Título", "Tipo", "Tamanho", "Decimal", "Requerido", "Lookup", "Valor Padrão",
                          "Campos da Tabela", "PEDIDOS",
                          "10", "PEDIDO", "Pedido", "+", "10", "N",
                          "20", "CLIENTE", "Cliente", "N", "10", "0", "N", "CLIENTES",
                          "30", "TOTAL", "Total", "N", "15", "2", "N",
                          "Campos:", "3", "Página 1 de 1"}));

    // Another table shown: the button prints that one, in the one report window.
    typeTable(w, QStringLiteral("CLIENTES"));
    QTest::mouseClick(w->SpeedButton26, Qt::LeftButton);
    QCOMPARE(messages, QStringList());
    report = qobject_cast<TFExecute_Relat *>(shell->FindChildByName(QStringLiteral("RELAT_CAMPOS_TABELAS")));
    QVERIFY(report);
    // Two children only: the designer and the one report window, used again for the second print.
    QCOMPARE(shell->children.size(), size_t(2));
    const QStringList got = texts(report->document());
    // After the nine header captions, positions 9 and 10 hold the title and the table name, and
    // the first field starts at position 11.
    QCOMPARE(got.mid(9, 2), (QStringList{"Campos da Tabela", "CLIENTES"}));
    QCOMPARE(got.mid(11, 3), (QStringList{"10", "CLIENTE", "Cliente"}));
    QVERIFY(got.contains(QStringLiteral("CIDADE")));
    // Nothing of PEDIDOS is left from the first print.
    QVERIFY(!got.contains(QStringLiteral("PEDIDO")));
}

// The SQL memos are code editors that show a stored rule byte for byte:
// opening a CR LF rule changes nothing, and a run takes the selected lines.
void TestTableWindow::sqlMemosKeepTheStoredText()
{
    TEST_INSTALLATION(inst);
    OnSampleTable env(*inst);
    TFTabelas *w = env.w;
    QVERIFY(w);
    Connection &dictionary = *env.shell->session().dicionario;
    // CR LF line ends, which the memo has to show unchanged.
    const QString validation = QStringLiteral("SELECT 1\r\nWHERE :TOTAL > 0\r\n");
    const QString restrictive = QStringLiteral("CLIENTE IN (1, 2)\n");
    dictionary.execute(QStringLiteral("UPDATE CAMPOS SET SQL_VALIDACAO = :T WHERE TABELA = 'PEDIDOS' AND CAMPO = 'TOTAL'"),
                       {{QStringLiteral("T"), validation}});
    dictionary.execute(QStringLiteral("UPDATE TABELAS SET SQL_RESTRITIVA = :T WHERE TABELA = 'PEDIDOS'"),
                       {{QStringLiteral("T"), restrictive}});
    // Switching away and back reloads PEDIDOS, which was loaded before the updates above.
    typeTable(w, QStringLiteral("CLIENTES"));
    typeTable(w, QStringLiteral("PEDIDOS"));
    // The field memo follows the current field, so TOTAL is made current.
    QVERIFY(w->designer().fields().locate(QStringLiteral("CAMPO"), QStringLiteral("TOTAL")));

    auto *fieldMemo = w->findChild<SqlEditor *>(QStringLiteral("Memo_SQL_VALIDACAO"));
    auto *tableMemo = w->findChild<SqlEditor *>(QStringLiteral("Memo_SQL_RESTRITIVA"));
    QVERIFY(fieldMemo && tableMemo);
    QCOMPARE(fieldMemo->toPlainText(), validation);
    QCOMPARE(tableMemo->toPlainText(), restrictive);
    // Showing the texts put neither dataset into an edit state.
    QCOMPARE(w->designer().fields().state(), DatasetState::Browse);
    QCOMPARE(w->designer().tables().state(), DatasetState::Browse);
    QVERIFY(w->MemoDebug->isReadOnly());

    w->showPage(2);
    // Two statements on two lines; the selection below keeps only the second.
    w->MemoWithResult->setPlainText(QStringLiteral("SELECT 1 AS A\r\nSELECT 'XY' AS B"));
    w->MemoWithResult->scintilla()->setSelection(1, 0, 1, 16);
    QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
    QCOMPARE(env.messages, QStringList());
    // Only the selected statement ran, so the result is XY.
    QCOMPARE(w->FreeSqlResult->item(0, 0)->text(), QStringLiteral("XY"));
}

// A form window's "Tabelas" shows the designer listing the window's own
// tables, whether it opens the designer or finds it open.
void TestTableWindow::openedFromAFormWindow()
{
    TEST_INSTALLATION(inst);
    auto shell = shellOn(*inst, QStringLiteral("S"));
    SessionState &s = shell->session();
    // Creates the sample business tables in both the dictionary and the data database, PEDIDOS and
    // PEDIDOS_ITENS among them.
    SampleBusinessTables::create(*s.dicionario, *s.dados);
    // The engine windows are registered so the factory can open the TFExecute form.
    registerEngineWindows(shell->factory());
    QStringList messages;
    ErrorReporter::setHandler([&messages](const UserError &e) { messages << e.message(); });
    auto *form = qobject_cast<TFExecute *>(
        shell->open(OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("PEDIDOS"))));
    QVERIFY(form);
    // The "Tabelas" action is found by its object name as it stands.
    QAction *tables = form->PopupMenu1->findChild<QAction *>(QStringLiteral("abelas1"));
    QVERIFY(tables);
    // The first trigger opens the designer and the second finds it open. In between the list is
    // narrowed to CLIENTES, so the second pass shows that the form sets the list back to its own
    // tables.
    for (int time = 0; time < 2; ++time) {
        tables->trigger();
        QCOMPARE(messages, QStringList());
        auto *designer = qobject_cast<TFTabelas *>(shell->FindChildByName(QStringLiteral("FTABELAS")));
        QVERIFY(designer);
        QCOMPARE(designer->designer().listedTables(), (QStringList{"PEDIDOS", "PEDIDOS_ITENS"}));
        designer->restrictTables({QStringLiteral("CLIENTES")});
    }
    // Both triggers together leave a single FTABELAS window.
    QCOMPARE(std::count_if(shell->children.begin(), shell->children.end(),
                           [](const auto &c) { return c->objectName() == QLatin1String("FTABELAS"); }),
             1);
}

// Creates the QApplication and runs every slot of the test object; the moc include provides its
// meta-object.
QTEST_MAIN(TestTableWindow)
#include "tst_tablewindow.moc"
