// The table designer's window, offscreen, opened through the window factory
// as the group bar opens it: the right it asks for, one window at most, its
// pages and captions, and a table typed into it, given fields in its grid
// (one inheriting another table's field), saved and created on the data
// database by its DDL button.

#include "TestInstallation.h"

#include "app/ui/dialogs/ErrorReporter.h"
#include "common/dataset/DatasetModel.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "designer/ApplyTableDdl.h"
#include "designer/TableCatalogue.h"
#include "designer/ui/DesignerWindows.h"
#include "designer/ui/ResultGrid.h"
#include "designer/ui/TFParametros.h"
#include "designer/ui/TFTabelas.h"
#include "app/ui/dialogs/SharedDialogs.h"
#include "engine/ui/DataGrid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <vector>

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
    bool ShowChildByName(const QString &name) override { return FindChildByName(name) != nullptr; }
    QObject *FindChildByName(const QString &name) override
    {
        for (const auto &c : children) {
            if (c->objectName().toUpper() == name.toUpper())
                return c.get();
        }
        return nullptr;
    }
    void FreeChildByName(const QString &name) override
    {
        std::erase_if(children, [&](const auto &c) { return c->objectName().toUpper() == name.toUpper(); });
    }
    void addChild(QObject *window, bool) override { children.emplace_back(window); }
    QString statusText(int) const override { return {}; }
    void setStatusText(int, const QString &) override {}
    void addWindowEntry(QObject *, const QString &caption) override { entries << caption; }

    std::vector<std::unique_ptr<QObject>> children;
    QStringList entries;

private:
    SessionState mSession;
    WindowFactory mFactory;
};

std::unique_ptr<Shell> shellOn(TestInstallation &inst, const QString &right)
{
    auto shell = std::make_unique<Shell>();
    SessionState &s = shell->session();
    s.dados = inst.openData();
    s.dicionario = inst.openDictionary();
    s.dados->execute(QStringLiteral("UPDATE USUARIOS SET BANCO_DADOS = :R WHERE LOGIN = 'ADMIN'"),
                     {{QStringLiteral("R"), right}});
    s.user.load(s.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    registerDesignerWindows(shell->factory());
    return shell;
}

QStringList tabTexts(const QTabWidget *tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

// Types `text` into the cell of the grid's current row, as a user does.
void typeInCell(DataGrid *grid, int column, const QString &text)
{
    const QModelIndex index = grid->model()->index(grid->dataset()->currentRow(), column);
    grid->setCurrentIndex(index);
    grid->edit(index);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Without a window manager the view may keep the editor open after
    // Return; it is closed as leaving the cell closes it.
    if (QApplication::focusWidget() == editor) {
        QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget *, editor));
        QMetaObject::invokeMethod(grid, "closeEditor", Q_ARG(QWidget *, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    QTRY_VERIFY(QApplication::focusWidget() != editor);
}

QStringList menuCaptions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        out << a->text() + (a->shortcut().isEmpty() ? QString() : QLatin1Char('|') + a->shortcut().toString());
        if (a->menu())
            for (const QString &sub : menuCaptions(a->menu()))
                out << QStringLiteral("  ") + sub;
    }
    return out;
}

} // namespace

class TestTableWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }

    void refusedWithoutTheRight_data();
    void refusedWithoutTheRight();
    void showsItsPagesAndCaptions();
    void createsATableThroughTheWindow();
};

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
    auto shell = shellOn(*inst, QStringLiteral("N"));
    QString message;
    try {
        shell->open(OpenRequest::forWindow(QStringLiteral("TFTabelas"), windowName, mode));
    } catch (const UserError &e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("Acesso Restrito..."));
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
    QCOMPARE(shell->open(request), w);
    QCOMPARE(shell->children.size(), size_t(1));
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
    QVERIFY(!w->PageControl1->tabBar()->isVisible());

    // The group bar switches the pages; "Mensagens" does nothing. The tree of
    // user tables is filled when its page is first shown.
    QVERIFY(!w->UserTablesListed);
    for (const auto &[entry, page] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{4, 2}, std::pair{3, 3}, std::pair{0, 0}}) {
        QListWidgetItem *item = w->GroupBar->item(entry);
        QTest::mouseClick(w->GroupBar->viewport(), Qt::LeftButton, {}, w->GroupBar->visualItemRect(item).center());
        QCOMPARE(w->PageControl1->currentIndex(), page);
    }
    QVERIFY(w->UserTablesListed);
    QVERIFY(!w->UserTables->findItems(QStringLiteral("USUARIOS"), Qt::MatchExactly).isEmpty());
    QVERIFY(w->UserTables->findItems(QStringLiteral("CAMPOS"), Qt::MatchExactly).isEmpty());

    // What is not built yet says so, through the window factory.
    QStringList messages;
    ErrorReporter::setHandler([&](const UserError &e) { messages << e.message(); });
    w->designer().tables().setFilter(Filter());
    QTest::mouseClick(w->SpeedButton18, Qt::LeftButton);
    QCOMPARE(messages, QStringList{WindowFactory::missingMessage(QStringLiteral("TFSQLAux"))});

    // Free SQL with a result: the prompt cancelled stops the run; confirmed,
    // the rows show and their first column can be copied into the memo.
    w->showPage(2);
    w->MemoWithResult->setPlainText(QStringLiteral("SELECT CAST(:NUMERO AS INTEGER) * 2 AS X, 'ABC, ' AS Y"));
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
    answer(true, QStringLiteral("21"));
    QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
    QCOMPARE(w->FreeSqlResult->rowCount(), 1);
    QCOMPARE(w->FreeSqlResult->item(0, 0)->text(), QStringLiteral("42"));
    w->MemoWithResult->setPlainText(QStringLiteral("SELECT 'ABC, ' AS Y"));
    QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
    QTest::mouseClick(w->SpeedButton15, Qt::LeftButton);
    QCOMPARE(w->MemoWithResult->toPlainText(), QStringLiteral("SELECT 'ABC, ' AS Y\n\nABC"));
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
    FieldDef reference = DictionaryRows::field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("N"), 10, 0);
    reference.lookup = QStringLiteral("CLIENTES");
    reference.ordem = 20;
    FieldDef first = DictionaryRows::field(QStringLiteral("CONTA"), QStringLiteral("Conta"), QStringLiteral("+"), 10);
    first.ordem = 10;
    // "AGENDA" sorts before "CLIENTES", whose own CLIENTE field is no lookup.
    DictionaryRows::writeTable(*s.dicionario, DictionaryRows::table(QStringLiteral("AGENDA"), QStringLiteral("Agenda"),
                                                                    0, {first, reference}));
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
    QCOMPARE(w->designer().tables().state(), DatasetState::Insert);
    QTest::keyClicks(w->EdtDescricao, QStringLiteral("Pedidos de Venda"));
    QTest::keyClick(w->EdtDescricao, Qt::Key_Return);

    // Two fields in the grid; the second takes its attributes from AGENDA.CLIENTE.
    w->FieldGrid->setFocus();
    QTest::keyClick(w->FieldGrid, Qt::Key_Insert);
    typeInCell(w->FieldGrid, 1, QStringLiteral("PEDIDO"));
    typeInCell(w->FieldGrid, 2, QStringLiteral("Pedido"));
    typeInCell(w->FieldGrid, 3, QStringLiteral("+"));
    typeInCell(w->FieldGrid, 4, QStringLiteral("10"));
    QTest::keyClick(w->FieldGrid, Qt::Key_Insert);
    typeInCell(w->FieldGrid, 1, QStringLiteral("CLIENTE"));
    Dataset &fields = w->designer().fields();
    QCOMPARE(fields.fieldByName(QStringLiteral("LOOKUP")).asString(), QStringLiteral("CLIENTES"));
    QCOMPARE(fields.fieldByName(QStringLiteral("LARGURA")).value(), QVariant(70LL));
    QCOMPARE(w->FieldGrid->model()->index(1, 6).data().toString(), QStringLiteral("70"));

    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    QCOMPARE(messages, QStringList());
    QCOMPARE(w->designer().tables().state(), DatasetState::Browse);
    QCOMPARE(s.dicionario->selectValue(QStringLiteral("SELECT DESCRICAO FROM TABELAS WHERE TABELA = 'PEDIDOS'")).toString(),
             QStringLiteral("Pedidos de Venda"));

    // The DDL button makes the physical table.
    QTest::mouseClick(w->SpeedButton4, Qt::LeftButton);
    QCOMPARE(messages, QStringList());
    const PhysicalTable table = TableCatalogue(*s.dados).read(QStringLiteral("PEDIDOS"));
    QVERIFY(table.exists);
    for (const char *column : {"PEDIDO", "CLIENTE", "FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM", "REG_MASTER_ORIGEM",
                               "REG_LOG_INCLUSAO"})
        QVERIFY2(table.hasColumn(QString::fromLatin1(column)), column);
    QVERIFY(table.hasPrimaryKey);
    QVERIFY(w->MemoDebug->toPlainText().contains(QStringLiteral("PEDIDOS")));

    // The print button asks the window factory for the report window.
    QTest::mouseClick(w->SpeedButton26, Qt::LeftButton);
    QCOMPARE(messages, QStringList{WindowFactory::missingMessage(QStringLiteral("TFExecute_Relat"))});

    // The search box lists by pattern, in any letter case.
    w->TableSearch->setText(QStringLiteral("ped"));
    QTest::keyClick(w->TableSearch, Qt::Key_Return);
    QCOMPARE(w->designer().listedTables(), QStringList{QStringLiteral("PEDIDOS")});
    w->TableSearch->clear();
    QTest::keyClick(w->TableSearch, Qt::Key_Return);
    QVERIFY(w->designer().listedTables().isEmpty());
}

QTEST_MAIN(TestTableWindow)
#include "tst_tablewindow.moc"
