/*
 * Builds the data-dictionary designer window around a TableDesigner. A left list of five groups
 * drives a tab widget with hidden tabs, whose pages hold the tables, the named routines and two
 * free-SQL editors. Every grid and record binder shows datasets the designer owns, so the
 * destructor detaches them while the designer still exists. Actions run through guarded, which
 * reports errors instead of letting them escape. Hooks let a caller replace confirmation,
 * parameter prompts, table choice and result display, and dialog-based defaults fill any left
 * empty. Insert, Ctrl+Delete and Backspace are handled in eventFilter, installed on each grid and
 * on cell editors as they get focus.
 */
#include "designer/ui/TFTabelas.h"

#include "designer/DictionaryKinds.h"
#include "designer/ObjectPackages.h"

#include "designer/CentralDownload.h"
#include "designer/TableDataTools.h"
#include "designer/ui/TFDados.h"
#include "designer/ui/TFObjetos.h"

#include "dialogs/ChildActivation.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/TFConfirme.h"
#include "common/dataset/DatasetModel.h"
#include "designer/ApplyTableDdl.h"
#include "designer/ui/DesignerChild.h"
#include "designer/ui/PickListDelegate.h"
#include "designer/ui/ResultGrid.h"
#include "designer/ui/TFParametros.h"
#include "designer/ui/TFResultado.h"
#include "designer/ui/TFScript_Atualizacao.h"
#include "designer/ui/TFSelecao_Tabela.h"
#include "designer/ui/TableDdlRun.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Takes the first cell of each row, or an empty string for an empty row, keeping the rows' order.
// It turns the designer's choice rows into pick lists.
QStringList firstColumn(const QList<QStringList> &rows)
{
    QStringList out;
    for (const QStringList &r : rows)
        out << r.value(0);
    return out;
}

// Columns of the fields grid, in display order. The column indexes used elsewhere in this file
// follow this list: LOOKUP is 10, LK_TIPO_LOOKUP 11, DADOS_TABELA 16 and DADOS_CAMPO 17. Inserting
// or moving an entry shifts all of them.
const QList<std::pair<QString, QString>> kFieldColumns = {
    {QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
    {QStringLiteral("CAMPO"), QStringLiteral("Campo")},
    {QStringLiteral("TITULO"), QStringLiteral("Título")},
    {QStringLiteral("TIPO"), QStringLiteral("Tipo")},
    {QStringLiteral("TAMANHO"), QStringLiteral("Tamanho")},
    {QStringLiteral("DECIMAL"), QStringLiteral("Decimal")},
    {QStringLiteral("LARGURA"), QStringLiteral("Largura")},
    {QStringLiteral("LINHAS"), QStringLiteral("Linhas")},
    {QStringLiteral("EDITAVEL"), QStringLiteral("Editável")},
    {QStringLiteral("REQUERIDO"), QStringLiteral("Requerido")},
    {QStringLiteral("LOOKUP"), QStringLiteral("Lookup")},
    {QStringLiteral("LK_TIPO_LOOKUP"), QStringLiteral("Tipo do Lookup")},
    {QStringLiteral("FORMATACAO"), QStringLiteral("Formatação")},
    {QStringLiteral("MINIMO"), QStringLiteral("Valor Mínimo")},
    {QStringLiteral("MAXIMO"), QStringLiteral("Valor Máximo")},
    {QStringLiteral("PADRAO"), QStringLiteral("Valor Padrão")},
    {QStringLiteral("DADOS_TABELA"), QStringLiteral("Ler Dados (Tabela)")},
    {QStringLiteral("DADOS_CAMPO"), QStringLiteral("Ler Dados (Campo)")},
    {QStringLiteral("DADOS_CHAVE"), QStringLiteral("Chave")},
};

} // namespace

TFTabelas::TFTabelas(std::unique_ptr<TableDesigner> designer, Connection &data, Hooks hooks, QWidget *parent)
    : QWidget(parent), mDesigner(std::move(designer)), mHooks(std::move(hooks))
{
    setObjectName(QStringLiteral("FTABELAS"));
    setWindowTitle(QStringLiteral("Banco de Dados"));
    // Each default is set only when the caller left that hook empty, so a caller can replace any
    // of these prompts.
    if (!mHooks.confirm)
        mHooks.confirm = [this](const QString &question) { return TFConfirme::ask(question, this) == QMessageBox::Yes; };
    if (!mHooks.askParameter)
        mHooks.askParameter = &TFParametros::ask;
    if (!mHooks.askIntegrationParameter) {
        // An input box keeps the value shown when it is cancelled.
        mHooks.askIntegrationParameter = [this](const QString &name, const QString &current) -> std::optional<QString> {
            bool ok = false;
            const QString text = QInputDialog::getText(this, QStringLiteral("Parâmetros"), name, QLineEdit::Normal,
                                                       current, &ok);
            return ok ? text : current;
        };
    }
    if (!mHooks.chooseTable) {
        // A dialog closed any way other than a double click leaves TableChosen at 2 and gives
        // nullopt. A double click gives the current row's table name.
        mHooks.chooseTable = [this]() -> std::optional<QString> {
            TFSelecao_Tabela dialog([this] { return mDesigner->tableChoices(); }, this);
            dialog.exec();
            if (dialog.TableChosen != 1)
                return std::nullopt;
            return dialog.chosenTable();
        };
    }
    if (!mHooks.showResult) {
        mHooks.showResult = [this](const RowSet &rows) {
            TFResultado dialog(rows, this);
            dialog.exec();
        };
    }

    // The designer is opened before the pages are built, because their grids and binders attach to
    // the designer's datasets.
    mTrial = std::make_unique<SqlTrial>(data, mDesigner->login());
    mDdl = std::make_unique<ApplyTableDdl>(mDesigner->dictionary(), data);
    mDdlRun = std::make_unique<TableDdlRun>(*mDdl, this);
    // MemoDebug is read when the callback runs, not now; the memo itself is created later, in
    // buildTablesPage.
    mDdlRun->setDebug([this](const QString &text) { MemoDebug->setPlainText(text); });
    mDesigner->open();

    auto *layout = new QHBoxLayout(this);
    GroupBar = new QListWidget(this);
    GroupBar->setObjectName(QStringLiteral("GroupBar"));
    GroupBar->setToolTip(QStringLiteral("Banco de Dados"));
    GroupBar->addItems({QStringLiteral("Tabelas"), QStringLiteral("Rotinas"),
                        QStringLiteral("Instruções SQL (Com Retorno)"), QStringLiteral("Instruções SQL (Sem Retorno)"),
                        QStringLiteral("Mensagens")});
    // Wide enough for its longest entry, which the splitter would otherwise cut.
    GroupBar->setFixedWidth(std::min(220, GroupBar->sizeHintForColumn(0) + 2 * GroupBar->frameWidth() + 8));
    // Only the first four entries have pages. Clicking "Mensagens" (row 4) does nothing.
    connect(GroupBar, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int page = GroupBar->row(item);
        if (page < 4)
            showPage(page);
    });
    layout->addWidget(GroupBar);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildTablesPage(), QStringLiteral("Tabelas"));
    PageControl1->addTab(buildNamedSqlPage(), QStringLiteral("Rotinas"));
    PageControl1->addTab(buildFreeSqlPage(true), QStringLiteral("Instruções SQL (Com Retorno)"));
    PageControl1->addTab(buildFreeSqlPage(false), QStringLiteral("Instruções SQL (Sem Retorno)"));
    // The tabs are hidden, so pages change only through GroupBar and showPage.
    PageControl1->tabBar()->hide();
    layout->addWidget(PageControl1, 1);
    buildMenu();
    // Cached routine names for the routines grid's pick list. placeAndRefresh reads them again on
    // each activation.
    mRoutineNames = firstColumn(mDesigner->namedSqlChoices());
    // A cell editor takes the keys before its grid: the grid's keys are
    // watched there too.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Qt does not install the same filter twice on one object, so an editor that gets focus
        // again still has a single filter.
        if (now && editedGrid(now))
            now->installEventFilter(this);
    });
}

TFTabelas::~TFTabelas()
{
    // A window closed with a name typed in "Tabela" loses the focus only in
    // QWidget's destructor, when the designer is gone: leaving the edit then
    // must not open or start a table.
    EdtTabela->disconnect(this);
    // The grids and binders observe the datasets the designer owns.
    for (DataGrid *g : grids)
        g->setDataset(nullptr);
    // The binders were created in the build methods and are deleted here, while the designer's
    // datasets still exist.
    qDeleteAll(mBinders);
    mBinders.clear();
}

// --- building ---------------------------------------------------------------

QToolButton *TFTabelas::button(const QString &name, const QString &caption, void (TFTabelas::*slot)())
{
    // A null slot gives an empty function. The caller then connects the button's click itself.
    return DesignerChild::button(this, name, caption, slot ? std::function<void()>([this, slot] { (this->*slot)(); })
                                                           : std::function<void()>());
}

DataGrid *TFTabelas::grid(Dataset &ds, const QList<std::pair<QString, QString>> &columns)
{
    // Every grid made here gets the window's key filter, the shared context menu and the refusal
    // report. It is also recorded in grids under its dataset's table name, which the destructor
    // uses to detach it.
    DataGrid *g = DesignerChild::grid(this, ds, columns);
    g->installEventFilter(this);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g, &QWidget::customContextMenuRequested, this,
            [this, g](const QPoint &pos) { PopupMenu1->popup(g->viewport()->mapToGlobal(pos)); });
    connect(g, &DataGrid::editRefused, this, [this](const QString &message) {
        // Lets endCellEdit tell that the commit it triggered was refused.
        mEditRefused = true;
        ErrorReporter::report(UserError(message));
    });
    grids.insert(ds.table(), g);
    return g;
}

// The "..." of a code's description offers the code table's descriptions.
void TFTabelas::chooseCode(DataGrid *g, const QString &field, std::function<QList<std::pair<int, QString>>()> codes)
{
    // The menu is rebuilt from codes() at each click, so it shows the current code table. Each
    // action carries its code as data.
    connect(g, &DataGrid::ellipsisClicked, this, [this, g, field, codes](const QModelIndex &index) {
        QMenu menu;
        for (const auto &[code, text] : codes())
            menu.addAction(text)->setData(code);
        const QAction *chosen = menu.exec(g->viewport()->mapToGlobal(g->visualRect(index).center()));
        if (!chosen)
            return;
        // The chosen code is written into `field` of the grid's current record after putting the
        // dataset in edit. A failure is reported, and the record keeps its value.
        guarded([&] {
            Dataset &ds = *g->dataset();
            ds.edit();
            ds.fieldByName(field).setValue(chosen->data());
        });
    });
}

void TFTabelas::pickFrom(DataGrid *g, int column, std::function<QStringList()> items)
{
    // The delegate receives the function, not a fixed list, so the names come from the designer
    // whenever the delegate calls it.
    g->setItemDelegateForColumn(column, new PickListDelegate(g, std::move(items)));
}

QWidget *TFTabelas::memoTab(const QString &field)
{
    // Binds through mTableBinder, so a memoTab call works only after buildTablesPage has set that
    // binder.
    auto *memo = new SqlEditor(this);
    memo->setObjectName(QStringLiteral("Memo_") + field);
    mTableBinder->bind(memo, field);
    return memo;
}

QWidget *TFTabelas::buildTablesPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *toolbar = new QHBoxLayout;
    SpeedButton1 = button(QStringLiteral("SpeedButton1"), QStringLiteral("Nova Tabela"), &TFTabelas::newTable);
    SpeedButton2 = button(QStringLiteral("SpeedButton2"), QStringLiteral("Excluir Tabela"), &TFTabelas::deleteTable);
    SpeedButton3 = button(QStringLiteral("SpeedButton3"), QStringLiteral("Gravar"), &TFTabelas::save);
    SpeedButton4 = button(QStringLiteral("SpeedButton4"), QStringLiteral("Criar/Atualizar no Banco de Dados"),
                          &TFTabelas::runDdl);
    SpeedButton5 = button(QStringLiteral("SpeedButton5"), QStringLiteral("Excluir do Banco de Dados"),
                          &TFTabelas::dropTable);
    SpeedButton17 = button(QStringLiteral("SpeedButton17"), QStringLiteral("Atualizar Todas as Tabelas Listadas"),
                           &TFTabelas::runDdlOverAll);
    SpeedButton26 = button(QStringLiteral("SpeedButton26"), QStringLiteral("Imprimir Campos"), &TFTabelas::printFields);
    // No slot here: the click is connected below, so the assistant opens inside guarded.
    SpeedButton18 = button(QStringLiteral("SpeedButton18"), QStringLiteral("Assistente SQL"), nullptr);
    connect(SpeedButton18, &QToolButton::clicked, this,
            [this] { guarded([this] { tool(QStringLiteral("TFSQLAux"), QStringLiteral("Assistente SQL")); }); });
    SpeedButton10 = button(QStringLiteral("SpeedButton10"), QStringLiteral("Fechar"), &TFTabelas::closeWindow);
    // Two rows: the dictionary's own buttons, then those that touch the
    // physical database beside their progress. On one row the captions
    // were cut short in any window narrower than the screen.
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton26, SpeedButton18, SpeedButton10}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        toolbar->addWidget(b);
    }
    toolbar->addStretch(1);
    auto *databaseBar = new QHBoxLayout;
    for (QToolButton *b : {SpeedButton4, SpeedButton5, SpeedButton17}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        databaseBar->addWidget(b);
    }
    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    databaseBar->addWidget(ProgressBar1, 1);
    // A row of its own: beside the buttons the text would be cut.
    StatusLabel = new QLabel(page);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    StatusLabel->hide();
    layout->addLayout(toolbar);
    layout->addLayout(databaseBar);
    layout->addWidget(StatusLabel);

    auto *splitter = new QSplitter(page);
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    TableSearch = new QLineEdit(left);
    TableSearch->setObjectName(QStringLiteral("TableSearch"));
    TableSearch->setPlaceholderText(QStringLiteral("Pesquisar"));
    connect(TableSearch, &QLineEdit::returnPressed, this,
            [this] { guarded([this] { mDesigner->search(TableSearch->text()); }); });
    // The table list cannot be edited. editedGrid and eventFilter also exclude it, so Insert and
    // Ctrl+Delete never act on the list of tables.
    TableList = grid(mDesigner->tables(), {{QStringLiteral("TABELA"), QStringLiteral("Tabela")},
                                           {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")}});
    TableList->setObjectName(QStringLiteral("TableList"));
    TableList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leftLayout->addWidget(TableSearch);
    leftLayout->addWidget(TableList);
    splitter->addWidget(left);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    auto *header = new QFormLayout;
    auto *tableBinder = new RecordBinder(mDesigner->tables());
    // Must be set before the memoTab calls further down in this method, which bind through it.
    mTableBinder = tableBinder;
    mBinders << tableBinder;
    connect(tableBinder, &RecordBinder::refused, this, [](const QString &m) { ErrorReporter::report(UserError(m)); });
    EdtTabela = new QLineEdit(right);
    EdtTabela->setObjectName(QStringLiteral("EdtTabela"));
    EdtTabelaGuia = new QLineEdit(right);
    EdtTabelaGuia->setObjectName(QStringLiteral("EdtTabelaGuia"));
    EdtDescricao = new QLineEdit(right);
    EdtDescricao->setObjectName(QStringLiteral("EdtDescricao"));
    tableBinder->bind(EdtTabelaGuia, QStringLiteral("TABELA_GUIA"));
    tableBinder->bind(EdtDescricao, QStringLiteral("DESCRICAO"));
    header->addRow(QStringLiteral("Tabela"), EdtTabela);
    header->addRow(QStringLiteral("Tabela Guia"), EdtTabelaGuia);
    header->addRow(QStringLiteral("Descrição"), EdtDescricao);
    rightLayout->addLayout(header);
    // "Tabela" is not bound: leaving it with a name opens that table or
    // starts one, never renames the one shown.
    auto showTable = [this] {
        // While the user is typing in Tabela, moves in the list do not overwrite the typed name.
        if (!EdtTabela->hasFocus())
            EdtTabela->setText(mDesigner->currentTable());
    };
    // Row, reset and state changes all refresh the shown name, so it follows tables that are
    // opened, added or deleted.
    connect(TableList->datasetModel(), &DatasetModel::currentRowChanged, this, showTable);
    connect(TableList->datasetModel(), &QAbstractItemModel::modelReset, this, showTable);
    connect(TableList->datasetModel(), &DatasetModel::stateChanged, this, showTable);
    connect(EdtTabela, &QLineEdit::editingFinished, this, [this] {
        // An empty name, or the table already current, does nothing. Otherwise the designer opens
        // or starts that table, and the edit then shows whichever table is current, which is also
        // the old one after a reported failure.
        const QString typed = EdtTabela->text().trimmed();
        if (typed.isEmpty() || typed == mDesigner->currentTable())
            return;
        guarded([&] { mDesigner->openTable(typed); });
        EdtTabela->setText(mDesigner->currentTable());
    });

    PageControl2 = new QTabWidget(right);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->addTab(buildFieldsTab(), QStringLiteral("Campos"));

    // Given as functions, so the table and field names are asked of the designer each time the
    // delegate calls them, not once now.
    auto tableChoices = [this] { return firstColumn(mDesigner->tableChoices()); };
    auto currentFields = [this] { return mDesigner->fieldNamesOf(mDesigner->currentTable()); };
    const std::pair<QString, QString> order{QStringLiteral("ORDEM"), QStringLiteral("Ordem")};

    DataGrid *details = grid(mDesigner->details(), {order, {QStringLiteral("DETAIL"), QStringLiteral("Tabela")}});
    // The table-name column of details and dependents picks from all dictionary tables.
    pickFrom(details, 1, tableChoices);
    PageControl2->addTab(details, QStringLiteral("Tabelas (Detail)"));
    DataGrid *dependents =
        grid(mDesigner->dependents(), {order, {QStringLiteral("DEPENDENTE"), QStringLiteral("Tabela")}});
    pickFrom(dependents, 1, tableChoices);
    PageControl2->addTab(dependents, QStringLiteral("Tabelas (Dependentes)"));

    // Totals and apportionments: targets above, the origins of the selected
    // target below.
    for (const auto &[target, origins, caption] :
         {std::tuple{&mDesigner->totals(), &mDesigner->totalOrigins(), QStringLiteral("Totalização")},
          std::tuple{&mDesigner->apportionments(), &mDesigner->apportionmentOrigins(), QStringLiteral("Rateio")}}) {
        auto *split = new QSplitter(Qt::Vertical, right);
        DataGrid *targets = grid(*target, {order, {QStringLiteral("CAMPO"), QStringLiteral("Campo")}});
        // Target fields pick from the fields of the table being designed.
        pickFrom(targets, 1, currentFields);
        DataGrid *originGrid = grid(*origins, {order,
                                               {QStringLiteral("TABELA_ORIGEM"), QStringLiteral("Tabela Origem")},
                                               {QStringLiteral("CAMPO"), QStringLiteral("Campo Origem")}});
        pickFrom(originGrid, 1, tableChoices);
        // A structured binding cannot be captured by a lambda before C++20, hence this plain
        // pointer copy.
        Dataset *originSet = origins;
        pickFrom(originGrid, 2, [this, originSet] {
            // No names while the origins are closed, or empty with no row being added. Otherwise
            // the names are the fields of the current origin row's TABELA_ORIGEM.
            if (!originSet->isActive() || (originSet->isEmpty() && !originSet->isEditing()))
                return QStringList();
            return mDesigner->fieldNamesOf(originSet->fieldByName(QStringLiteral("TABELA_ORIGEM")).asString());
        });
        split->addWidget(targets);
        split->addWidget(originGrid);
        PageControl2->addTab(split, caption);
    }

    auto *integration = new QWidget(right);
    auto *integrationLayout = new QVBoxLayout(integration);
    DataGrid *integrations = grid(mDesigner->integrations(),
                                  {order,
                                   {QStringLiteral("LK_INTEGRACAO"), QStringLiteral("Descrição")},
                                   {QStringLiteral("COMPLEMENTO"), QStringLiteral("Complemento")}});
    // The grid shows the description LK_INTEGRACAO, while the ellipsis writes the chosen code into
    // INTEGRACAO.
    chooseCode(integrations, QStringLiteral("INTEGRACAO"), [this] { return mDesigner->integrationTypes(); });
    auto *integrationBinder = new RecordBinder(mDesigner->integrations());
    mBinders << integrationBinder;
    IntegrationMemo = new SqlEditor(integration);
    IntegrationMemo->setObjectName(QStringLiteral("IntegrationMemo"));
    integrationBinder->bind(IntegrationMemo, QStringLiteral("SQL"));
    TestButton = button(QStringLiteral("TestButton"), QStringLiteral("Teste"), &TFTabelas::testIntegration);
    integrationLayout->addWidget(integrations);
    integrationLayout->addWidget(IntegrationMemo);
    integrationLayout->addWidget(TestButton);
    PageControl2->addTab(integration, QStringLiteral("Integração"));

    auto *updates = new QSplitter(Qt::Vertical, right);
    updates->addWidget(grid(mDesigner->updates(), {order,
                                                   {QStringLiteral("ATUALIZACAO"), QStringLiteral("Tabela Destino")},
                                                   {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                                                   {QStringLiteral("ORIGEM_BASE"), QStringLiteral("Tabela Origem (Base)")},
                                                   {QStringLiteral("CAMPO_CHAVE"), QStringLiteral("Campo Chave")}}));
    // The fields of the updates, each tied to its update by ORDEM_ATUALIZACAO and shown below the
    // updates grid.
    updates->addWidget(grid(mDesigner->updateFields(),
                            {{QStringLiteral("ORDEM_ATUALIZACAO"), QStringLiteral("Atualização")},
                             order,
                             {QStringLiteral("CAMPO_DESTINO"), QStringLiteral("Campo Destino")},
                             {QStringLiteral("TABELA_ORIGEM"), QStringLiteral("Tabela Origem")},
                             {QStringLiteral("CAMPO_ORIGEM"), QStringLiteral("Campo Origem")},
                             {QStringLiteral("VALOR_PADRAO"), QStringLiteral("Valor Padrão")}}));
    PageControl2->addTab(updates, QStringLiteral("Atualização"));

    DataGrid *routines = grid(mDesigner->routines(), {order,
                                                      {QStringLiteral("ROTINA"), QStringLiteral("Rotinas")},
                                                      {QStringLiteral("RETORNO"), QStringLiteral("Retorno")}});
    // Reads the cached names, so a routine saved in this window appears here only after the next
    // activation.
    pickFrom(routines, 1, [this] { return mRoutineNames; });
    PageControl2->addTab(routines, QStringLiteral("Rotinas"));

    PageControl2->addTab(memoTab(QStringLiteral("SQL_TRIGGER")), QStringLiteral("Trigger"));
    // Read-only and filled only by the DDL run's debug callback, each run replacing the previous
    // text.
    MemoDebug = new QPlainTextEdit(right);
    MemoDebug->setObjectName(QStringLiteral("MemoDebug"));
    MemoDebug->setReadOnly(true);
    PageControl2->addTab(MemoDebug, QStringLiteral("Debug"));
    for (const auto &[field, caption] : QList<std::pair<QString, QString>>{
             {QStringLiteral("SQL_INTEGRIDADE"), QStringLiteral("Integridade")},
             {QStringLiteral("SQL_VALIDACAO_FINAL"), QStringLiteral("SQL-Validação Final")},
             {QStringLiteral("SQL_INCLUSAO"), QStringLiteral("SQL-Inclusão")},
             {QStringLiteral("SQL_ALTERACAO"), QStringLiteral("SQL-Alteração")},
             {QStringLiteral("SQL_EXCLUSAO"), QStringLiteral("SQL-Exclusão")},
             {QStringLiteral("SQL_GRAVACAO"), QStringLiteral("SQL - Gravação")},
             {QStringLiteral("SQL_RESTRITIVA"), QStringLiteral("SQL-Restritiva")},
             {QStringLiteral("SQL_GRAVACAO_FINAL"), QStringLiteral("SQL- Gravação Final")}})
        PageControl2->addTab(memoTab(field), caption);

    auto *sheet = new QWidget(right);
    // auditSheet builds the sheet's fields bound to the tables' binder. findChild returns null if
    // the sheet has no check box of that name, and ChkCustomizado then stays null.
    QFormLayout *sheetLayout = DesignerChild::auditSheet(sheet, *tableBinder);
    ChkCustomizado = sheet->findChild<QCheckBox *>(QStringLiteral("ChkCustomizado"));
    sheetLayout->addRow(QStringLiteral("Informações Técnicas"), memoTab(QStringLiteral("INFO_TECNICA")));
    sheetLayout->addRow(QStringLiteral("Informações de Ajuda ao Usuário"), memoTab(QStringLiteral("AJUDA")));
    PageControl2->addTab(sheet, QStringLiteral("Ficha Técnica"));

    rightLayout->addWidget(PageControl2, 1);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);
    return page;
}

QWidget *TFTabelas::buildFieldsTab()
{
    auto *split = new QSplitter(Qt::Vertical, this);
    // The shared grid helper records this grid and installs the key filter, so Backspace on its
    // lookup columns reaches eventFilter.
    FieldGrid = grid(mDesigner->fields(), kFieldColumns);
    FieldGrid->setObjectName(QStringLiteral("FieldGrid"));
    auto tableChoices = [this] { return firstColumn(mDesigner->tableChoices()); };
    // LOOKUP and DADOS_TABELA pick from all tables. DADOS_CAMPO picks from the fields of the
    // current record's DADOS_TABELA.
    pickFrom(FieldGrid, 10, tableChoices);
    pickFrom(FieldGrid, 16, tableChoices);
    pickFrom(FieldGrid, 17, [this] {
        Dataset &f = mDesigner->fields();
        // No names on an empty fields dataset unless a row is being added.
        if (f.isEmpty() && !f.isEditing())
            return QStringList();
        return mDesigner->fieldNamesOf(f.fieldByName(QStringLiteral("DADOS_TABELA")).asString());
    });
    // The ellipsis on the lookup type writes the chosen code into TIPO_LOOKUP.
    chooseCode(FieldGrid, QStringLiteral("TIPO_LOOKUP"), [this] { return mDesigner->lookupTypes(); });
    split->addWidget(FieldGrid);

    // The field memos and the routine message share one binder on the fields dataset.
    auto *fieldBinder = new RecordBinder(mDesigner->fields());
    mBinders << fieldBinder;
    connect(fieldBinder, &RecordBinder::refused, this, [](const QString &m) { ErrorReporter::report(UserError(m)); });
    auto *memos = new QTabWidget(split);
    auto fieldMemo = [this, fieldBinder](const QString &field) -> QWidget * {
        // The help is prose, not SQL.
        if (field == QLatin1String("HELP")) {
            auto *memo = new QPlainTextEdit(this);
            memo->setObjectName(QStringLiteral("Memo_") + field);
            fieldBinder->bind(memo, field);
            return memo;
        }
        auto *memo = new SqlEditor(this);
        memo->setObjectName(QStringLiteral("Memo_") + field);
        fieldBinder->bind(memo, field);
        return memo;
    };
    memos->addTab(fieldMemo(QStringLiteral("SQL_CALCULO")), QStringLiteral("Calculo do Campo"));
    memos->addTab(fieldMemo(QStringLiteral("SQL_VALIDACAO")), QStringLiteral("Validação do Campo"));
    auto *routine = new QWidget(memos);
    auto *routineLayout = new QVBoxLayout(routine);
    routineLayout->addWidget(fieldMemo(QStringLiteral("SQL_ROTINA")));
    routineLayout->addWidget(new QLabel(QStringLiteral("Mensagem de Erro (Se Resultado da Rotina For Null)"), routine));
    auto *message = new QLineEdit(routine);
    message->setObjectName(QStringLiteral("EdtMsgRotina"));
    fieldBinder->bind(message, QStringLiteral("MSG_ROTINA"));
    routineLayout->addWidget(message);
    memos->addTab(routine, QStringLiteral("Rotina"));
    memos->addTab(fieldMemo(QStringLiteral("LOOKUP_ESPECIAL")), QStringLiteral("SQL Lookup Especial"));
    memos->addTab(fieldMemo(QStringLiteral("HELP")), QStringLiteral("Help"));
    split->addWidget(memos);
    return split;
}

QWidget *TFTabelas::buildNamedSqlPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *toolbar = new QHBoxLayout;
    SpeedButton11 = button(QStringLiteral("SpeedButton11"), QStringLiteral("Nova Rotina"), nullptr);
    connect(SpeedButton11, &QToolButton::clicked, this, [this] {
        guarded([this] {
            // A row is appended and focus moves to the grid, so the routine's name can be typed at
            // once.
            mDesigner->namedSql().append();
            NamedSqlGrid->setFocus();
        });
    });
    SpeedButton12 = button(QStringLiteral("SpeedButton12"), QStringLiteral("Excluir Rotina"), nullptr);
    connect(SpeedButton12, &QToolButton::clicked, this, [this] {
        guarded([this] {
            Dataset &ds = mDesigner->namedSql();
            // On an empty dataset, or when the confirmation is declined, nothing is removed.
            if (!ds.isEmpty() && mHooks.confirm(QStringLiteral("Confirme a Exclusão\r\nda Rotina")))
                ds.remove();
        });
    });
    SpeedButton13 = button(QStringLiteral("SpeedButton13"), QStringLiteral("Gravar Rotina"), nullptr);
    // Posting writes the current routine. The routine names cached for the tables page change only
    // at the next activation.
    connect(SpeedButton13, &QToolButton::clicked, this, [this] { guarded([this] { mDesigner->namedSql().post(); }); });
    SpeedButton14 = button(QStringLiteral("SpeedButton14"), QStringLiteral("Testar"), &TFTabelas::testNamedSql);
    auto *assistant = button(QStringLiteral("SpeedButton18_1"), QStringLiteral("Assistente SQL"), nullptr);
    connect(assistant, &QToolButton::clicked, this,
            [this] { guarded([this] { tool(QStringLiteral("TFSQLAux"), QStringLiteral("Assistente SQL")); }); });
    NamedSqlSearch = new QLineEdit(page);
    NamedSqlSearch->setObjectName(QStringLiteral("NamedSqlSearch"));
    NamedSqlSearch->setPlaceholderText(QStringLiteral("Pesquisar"));
    connect(NamedSqlSearch, &QLineEdit::returnPressed, this,
            [this] { guarded([this] { mDesigner->searchNamedSql(NamedSqlSearch->text()); }); });
    SpeedButton6 = button(QStringLiteral("SpeedButton6"), QStringLiteral("Fechar"), &TFTabelas::closeWindow);
    for (QToolButton *b : {SpeedButton11, SpeedButton12, SpeedButton13, SpeedButton14, assistant, SpeedButton6})
        toolbar->addWidget(b);
    toolbar->addWidget(NamedSqlSearch, 1);
    layout->addLayout(toolbar);
    auto *split = new QSplitter(Qt::Vertical, page);
    NamedSqlGrid = grid(mDesigner->namedSql(), {{QStringLiteral("SQL"), QStringLiteral("SQL")},
                                                {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")}});
    auto *binder = new RecordBinder(mDesigner->namedSql());
    mBinders << binder;
    NamedSqlMemo = new SqlEditor(page);
    NamedSqlMemo->setObjectName(QStringLiteral("NamedSqlMemo"));
    binder->bind(NamedSqlMemo, QStringLiteral("INSTRUCOES"));
    NamedSqlResult = new ResultGrid(page);
    NamedSqlResult->setObjectName(QStringLiteral("NamedSqlResult"));
    split->addWidget(NamedSqlGrid);
    split->addWidget(NamedSqlMemo);
    split->addWidget(NamedSqlResult);
    layout->addWidget(split, 1);
    return page;
}

QWidget *TFTabelas::buildFreeSqlPage(bool withResult)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *toolbar = new QHBoxLayout;
    auto *memo = new SqlEditor(page);
    auto *assistant = button(withResult ? QStringLiteral("SpeedButton18_2") : QStringLiteral("SpeedButton18_3"),
                             QStringLiteral("Assistente SQL"), nullptr);
    connect(assistant, &QToolButton::clicked, this,
            [this] { guarded([this] { tool(QStringLiteral("TFSQLAux"), QStringLiteral("Assistente SQL")); }); });
    // The flag decides which memo member, object names and execute buttons this page fills. The
    // constructor builds one page with it set and one without.
    if (withResult) {
        MemoWithResult = memo;
        memo->setObjectName(QStringLiteral("MemoWithResult"));
        SpeedButton8 = button(QStringLiteral("SpeedButton8"), QStringLiteral("Executar"), &TFTabelas::runWithResult);
        SpeedButton15 = button(QStringLiteral("SpeedButton15"), QStringLiteral("Copiar Resultado"),
                               &TFTabelas::copyResultToMemo);
        toolbar->addWidget(SpeedButton8);
        toolbar->addWidget(SpeedButton15);
    } else {
        MemoWithoutResult = memo;
        memo->setObjectName(QStringLiteral("MemoWithoutResult"));
        SpeedButton16 = button(QStringLiteral("SpeedButton16"), QStringLiteral("Executar"), &TFTabelas::runWithoutResult);
        toolbar->addWidget(SpeedButton16);
    }
    toolbar->addWidget(assistant);
    toolbar->addStretch();
    layout->addLayout(toolbar);
    // The page without a result has only the toolbar and the memo: no result grid and no table
    // tree.
    if (!withResult) {
        layout->addWidget(memo, 1);
        return page;
    }
    auto *split = new QSplitter(page);
    auto *work = new QSplitter(Qt::Vertical, split);
    work->addWidget(memo);
    FreeSqlResult = new ResultGrid(work);
    FreeSqlResult->setObjectName(QStringLiteral("FreeSqlResult"));
    work->addWidget(FreeSqlResult);
    // Filled on the first visit to this page, through showPage.
    UserTables = new QTreeWidget(split);
    UserTables->setObjectName(QStringLiteral("UserTables"));
    UserTables->setHeaderLabel(QStringLiteral("Tabelas"));
    split->addWidget(work);
    split->addWidget(UserTables);
    split->setStretchFactor(0, 3);
    layout->addWidget(split, 1);
    return page;
}

void TFTabelas::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto add = [this](QMenu *menu, const QString &caption, std::function<void()> action, const QKeySequence &key = {}) {
        QAction *a = menu->addAction(caption);
        // An action with a shortcut is also added to the window with a widget-with-children
        // context, so its key works anywhere inside the window without opening the menu.
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        // Every menu action runs inside guarded.
        connect(a, &QAction::triggered, this, [this, action] { guarded(action); });
        return a;
    };
    add(PopupMenu1, QStringLiteral("Auto Ler Dados (Tabela/Campo)"), [this] { mDesigner->autoReadData(); },
        QKeySequence(Qt::CTRL | Qt::Key_L));
    add(PopupMenu1, QStringLiteral("Ler Dados (Limpeza)"), [this] { mDesigner->clearReadData(); });
    add(PopupMenu1, QStringLiteral("Copiar Estrutura de Outra Tabela"), [this] { copyStructure(); });
    add(PopupMenu1, QStringLiteral("Renumerar a Ordem dos Campos"), [this] { renumberFields(); });
    add(PopupMenu1, QStringLiteral("Limpar Tipo do Lookup"), [this] { mDesigner->clearLookupType(); });
    add(PopupMenu1, QStringLiteral("Atualizar Banco de Dados"), [this] { runDdlFromCurrent(); });
    PopupMenu1->addSeparator();
    auto toolEntry = [this, add](QMenu *menu, const QString &caption, const QString &className,
                                 const QKeySequence &key = {}) {
        // A tool entry passes its caption to the openTool hook as the action name.
        add(menu, caption, [this, caption, className] { tool(className, caption); }, key);
    };
    add(PopupMenu1, QStringLiteral("Acessar Dados da Tabela"), [this] { openTableData(); });
    QMenu *erase = PopupMenu1->addMenu(QStringLiteral("Apagar Dados da Tabela"));
    add(erase, QStringLiteral("Via Truncate"), [this] { emptyTable(true); });
    add(erase, QStringLiteral("Via Delete"), [this] { emptyTable(false); });
    QMenu *packages = PopupMenu1->addMenu(QStringLiteral("Pacotes de Objetos"));
    add(packages, QStringLiteral("Salvar Tabela no Pacote"), [this] { saveTableToPackage(); },
        QKeySequence(Qt::CTRL | Qt::Key_T));
    add(packages, QStringLiteral("Restaurar Pacote"), [this] { restorePackage(); });
    toolEntry(packages, QStringLiteral("Criar um Novo Pacote"), QStringLiteral("TFTRP"));
    auto downloadEntry = [this, add](QMenu *menu, const QString &caption) {
        // A download entry passes its caption, which downloadUpdate maps to a download mode.
        add(menu, caption, [this, caption] { downloadUpdate(caption); });
    };
    QMenu *download = PopupMenu1->addMenu(QStringLiteral("Download de Atualização"));
    downloadEntry(download, QStringLiteral("Objeto Selecionado"));
    downloadEntry(download, QStringLiteral("Novos Objetos"));
    downloadEntry(download, QStringLiteral("Novos Objetos e Objetos Alterados"));
    QMenu *all = download->addMenu(QStringLiteral("Todos Objetos"));
    downloadEntry(all, QStringLiteral("Exceto Customizados"));
    downloadEntry(all, QStringLiteral("Sem Excessão"));
    // The same menu opens on the window itself and on each grid made by grid().
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(mapToGlobal(pos)); });
}

// --- behaviour --------------------------------------------------------------

void TFTabelas::guarded(const std::function<void()> &action)
{
    ErrorReporter::guarded(action);
}

void TFTabelas::tool(const QString &className, const QString &action)
{
    // Without an openTool hook the request is dropped. The current table goes with every request,
    // even when it is empty.
    if (mHooks.openTool)
        mHooks.openTool(className, action, mDesigner->currentTable());
}

void TFTabelas::openTableData()
{
    const QString table = mDesigner->currentTable();
    if (table.isEmpty())
        return;
    // Runs on the trial runner's data connection. Without a current table nothing opens.
    TFDados dialog(mTrial->data(), table, this);
    dialog.exec();
}

void TFTabelas::saveTableToPackage()
{
    const QString table = mDesigner->currentTable();
    if (table.isEmpty())
        return;
    // Without an addToPackage hook, the package tool is opened instead.
    if (!mHooks.addToPackage) {
        tool(QStringLiteral("TFTRP"), QStringLiteral("Salvar Tabela no Pacote"));
        return;
    }
    // The master, then its satellites in the order the table download
    // copies them.
    const DictionaryKindInfo &kind = DictionaryKinds::of(DictionaryKind::Table);
    // For example, a master plus two download details makes three hook calls, with the bar's range
    // 0 to 3 advancing one step per call.
    const QStringList tables = QStringList{kind.masterTable} + kind.downloadDetails;
    ProgressBar1->setRange(0, int(tables.size()));
    ProgressBar1->setValue(0);
    for (const QString &name : tables) {
        mHooks.addToPackage(kind.keyColumn, table, name);
        ProgressBar1->setValue(ProgressBar1->value() + 1);
    }
}

void TFTabelas::restorePackage()
{
    tool(QStringLiteral("TFRTRP"), QStringLiteral("Restaurar Pacote"));
    // The table list is refreshed once the tool call returns.
    mDesigner->tables().refresh();
}

void TFTabelas::applyPackageDdl(const QStringList &tables)
{
    if (tables.isEmpty())
        return;
    // The list is narrowed to the package's tables, and the tables page is shown, before the DDL
    // runs for each table.
    restrictTables(tables);
    ObjectPackages::runDdl(tables, [this](const QString &table) { mDdl->run(table); });
}

void TFTabelas::emptyTable(bool truncate)
{
    const QString table = mDesigner->currentTable();
    // Nothing happens without a current table or when the confirmation is declined.
    if (table.isEmpty() || !mHooks.confirm(TableDataTools::confirmQuestion()))
        return;
    TableDataTools::emptyTable(mTrial->data(), table, truncate);
}

void TFTabelas::downloadUpdate(const QString &caption)
{
    const std::optional<CentralDownload::Mode> mode = CentralDownload::modeOfEntry(caption);
    // A caption that maps to no mode, or a missing central dictionary hook, does nothing.
    if (!mode || !mHooks.centralDictionary)
        return;
    // Page and name follow the page shown. The tables page gives the current table, and the
    // routines page gives the current routine's SQL (empty when there are none). Any other page
    // downloads free SQL with no name.
    CentralDownload::TablePage page = CentralDownload::TablePage::FreeSql;
    QString name;
    if (PageControl1->currentIndex() == 0) {
        page = CentralDownload::TablePage::Tables;
        name = mDesigner->currentTable();
    } else if (PageControl1->currentIndex() == 1) {
        page = CentralDownload::TablePage::Routines;
        Dataset &texts = mDesigner->namedSql();
        if (!texts.isEmpty())
            name = texts.fieldByName(QStringLiteral("SQL")).value().toString();
    }
    CentralDownload download(mHooks.centralDictionary(), mDesigner->dictionary(), [this](int position, int maximum) {
        // A maximum of 0 becomes 1, so the bar never gets an empty range. For example, (0, 0)
        // shows 0 of 1.
        ProgressBar1->setMaximum(std::max(maximum, 1));
        ProgressBar1->setValue(position);
    });
    CentralDownload::Result result;
    const auto refresh = [this] {
        mDesigner->tables().refresh();
        mDesigner->namedSql().refresh();
    };
    // On failure the lists are still refreshed, and any refresh error is reported rather than
    // replacing the download's error, which is then rethrown.
    try {
        result = download.runTables(*mode, page, name);
    } catch (...) {
        guarded(refresh);
        throw;
    }
    refresh();
    if (result.showList)
        TFObjetos::showLines(result.lines, this);
}

void TFTabelas::showPage(int page)
{
    PageControl1->setCurrentIndex(page);
    // The user tables are listed once, on the first visit to the with-result page. If listing
    // fails, UserTablesListed stays false and the next visit tries again.
    if (page == 2 && !UserTablesListed)
        guarded([this] { listUserTables(); });
}

void TFTabelas::restrictTables(const QStringList &tables)
{
    // A refused restriction is reported, and the tables page is shown anyway.
    guarded([&] { mDesigner->restrictTo(tables); });
    showPage(0);
}

void TFTabelas::listUserTables()
{
    // Cleared first, so a new listing never adds to an earlier one.
    UserTables->clear();
    for (const QString &name : mTrial->userTables())
        new QTreeWidgetItem(UserTables, {name});
    UserTablesListed = true;
}

bool TFTabelas::event(QEvent *e)
{
    // Only activations that ChildActivation accepts as this window's own re-place the window and
    // refresh the cache.
    if (e->type() == QEvent::WindowActivate && ChildActivation::isOwn(this))
        placeAndRefresh();
    return QWidget::event(e);
}

void TFTabelas::placeAndRefresh()
{
    DesignerChild::place(this, mHooks.childSize ? mHooks.childSize() : QSize());
    PageControl1->tabBar()->hide();
    // A failure here is reported and keeps the old routine names.
    guarded([this] { mRoutineNames = firstColumn(mDesigner->namedSqlChoices()); });
    // Focus starts in the table search on each activation.
    TableSearch->setFocus();
}

DataGrid *TFTabelas::editedGrid(QWidget *widget, QWidget **editor) const
{
    // Walks up from the widget toward this window, looking for one whose parent is a DataGrid's
    // viewport, which is where cell editors sit; that widget is the editor. The table list is
    // never reported. For example, a line edit inside FieldGrid's viewport gives FieldGrid, with
    // the line edit as the editor.
    for (QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        auto *g = parent ? qobject_cast<DataGrid *>(parent->parentWidget()) : nullptr;
        if (g && parent == g->viewport() && g != TableList) {
            if (editor)
                *editor = w;
            return g;
        }
    }
    return nullptr;
}

bool TFTabelas::endCellEdit(DataGrid *g, QWidget *editor)
{
    // Cleared before the commit, so only a refusal raised by this commit counts.
    mEditRefused = false;
    // commitData and closeEditor are protected slots of the view, hence the call through the
    // meta-object.
    QMetaObject::invokeMethod(g, "commitData", Q_ARG(QWidget *, editor));
    // The refusal was shown; what was typed stays in the editor to be
    // mended or left with Escape.
    if (mEditRefused)
        return false;
    QMetaObject::invokeMethod(g, "closeEditor", Q_ARG(QWidget *, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    // Focus goes back to the grid, so the next keys reach its filter while browsing.
    g->setFocus();
    return true;
}

void TFTabelas::appendRow(DataGrid *g)
{
    Dataset *ds = g->dataset();
    // A refused append is reported. The dataset's state is checked below, so the column moves only
    // when a row was really started.
    guarded([ds] { ds->append(); });
    // A new field starts at its name: ORDEM is numbered when it is written,
    // and a name typed into it would only be refused.
    if (g == FieldGrid && ds->state() == DatasetState::Insert)
        g->setCurrentIndex(g->model()->index(ds->currentRow(), 1));
}

bool TFTabelas::eventFilter(QObject *watched, QEvent *e)
{
    // Insert in a cell editor first ends the edit, as leaving the cell
    // does, and appends only when the value was taken: a new row never
    // starts while the one before holds a value nobody saw refused. Shift
    // and Ctrl with Insert stay the editor's paste and copy.
    const auto *pressed = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(e) : nullptr;
    // Keypad Insert counts as plain Insert. The grid itself is skipped here and handled further
    // down.
    if (pressed && pressed->key() == Qt::Key_Insert && (pressed->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && !qobject_cast<DataGrid *>(watched) && watched->isWidgetType()) {
        QWidget *editor = nullptr;
        if (DataGrid *g = editedGrid(static_cast<QWidget *>(watched), &editor)) {
            if (endCellEdit(g, editor))
                appendRow(g);
            // Insert is taken even when the edit was refused, so the editor never acts on it.
            return true;
        }
    }
    auto *g = qobject_cast<DataGrid *>(watched);
    // An open cell editor takes the keys itself; the grid sees them only
    // while browsing.
    if (g && e->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(e);
        Dataset *ds = g->dataset();
        // The table list takes neither Insert nor Ctrl+Delete.
        if (key->key() == Qt::Key_Insert && ds && g != TableList) {
            appendRow(g);
            return true;
        }
        // Ctrl+Delete removes the current record after confirmation. Delete without Ctrl passes
        // on.
        if (key->key() == Qt::Key_Delete && key->modifiers() & Qt::ControlModifier && ds && g != TableList) {
            guarded([this, ds] {
                if (!ds->isEmpty() && mHooks.confirm(QStringLiteral("Confirme a Exclusão do Registro")))
                    ds->remove();
            });
            return true;
        }
        if (key->key() == Qt::Key_Backspace && g == FieldGrid) {
            const int column = FieldGrid->currentIndex().column();
            // Backspace on the lookup, lookup type or read-data table column clears that column
            // through the designer; other columns keep Backspace. For example, Backspace in column
            // 11 clears TIPO_LOOKUP.
            const QString field = column == 10   ? QStringLiteral("LOOKUP")
                                  : column == 11 ? QStringLiteral("TIPO_LOOKUP")
                                  : column == 16 ? QStringLiteral("DADOS_TABELA")
                                                 : QString();
            if (!field.isEmpty()) {
                guarded([&] { mDesigner->clearFieldColumn(field); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

QString TFTabelas::selectedOrAll(SqlEditor *memo) const
{
    // A selection runs alone. With none, the whole memo runs.
    const QString selected = memo->selectedText();
    return selected.isEmpty() ? memo->toPlainText() : selected;
}

// --- toolbar ----------------------------------------------------------------

void TFTabelas::closeWindow()
{
    DesignerChild::close(this);
}

void TFTabelas::newTable()
{
    mDesigner->newTable();
    // The name edit is emptied and focused, so the new table's name is typed next. Leaving the
    // edit then opens or starts that table.
    EdtTabela->clear();
    EdtTabela->setFocus();
}

void TFTabelas::deleteTable()
{
    if (mDesigner->currentTable().isEmpty())
        return;
    // Nothing is deleted without a current table or when the confirmation is declined.
    if (!mHooks.confirm(QStringLiteral("Confirme a Exclusão\r\nda Tabela")))
        return;
    mDesigner->deleteTable();
    // Shows whichever table the designer makes current after the delete.
    EdtTabela->setText(mDesigner->currentTable());
}

void TFTabelas::save()
{
    mDesigner->save();
}

// Hidden while empty, so that it takes no room before the first run.
void TFTabelas::showStatus(const QString &text)
{
    StatusLabel->setText(text);
    StatusLabel->setVisible(!text.isEmpty());
}

void TFTabelas::runDdl()
{
    const QString table = mDesigner->currentTable();
    if (table.isEmpty())
        return;
    // The status is cleared and the dictionary saved before the DDL runs, so the run uses what is
    // on screen.
    showStatus({});
    mDesigner->save();
    // A single table runs without the progress bar.
    mDdlRun->all({table}, nullptr);
    showStatus(mDdlRun->status());
}

void TFTabelas::dropTable()
{
    const QString table = mDesigner->currentTable();
    if (table.isEmpty())
        return;
    // Each drop question must be confirmed in turn. The first refusal stops before anything is
    // dropped.
    for (const QString &question : ApplyTableDdl::dropQuestions()) {
        if (!mHooks.confirm(question))
            return;
    }
    mDdl->dropTable(table);
}

void TFTabelas::runDdlOverAll()
{
    showStatus({});
    mDesigner->save();
    // Runs over every listed table with the progress bar, then shows the run's status.
    mDdlRun->all(mDesigner->listedTables(), ProgressBar1);
    showStatus(mDdlRun->status());
}

void TFTabelas::runDdlFromCurrent()
{
    showStatus({});
    mDesigner->save();
    const QStringList tables = mDesigner->listedTables();
    // Starts at the current table's place in the listed tables. A table not in the list (indexOf
    // gives -1) starts from the first. For example, with A, B and C listed and B current, the run
    // starts at 1.
    mDdlRun->fromCurrent(tables, qMax(0, static_cast<int>(tables.indexOf(mDesigner->currentTable()))));
    showStatus(mDdlRun->status());
}

void TFTabelas::printFields()
{
    const QString table = mDesigner->currentTable();
    if (!table.isEmpty() && mHooks.printFields)
        mHooks.printFields(table.left(50));
}

void TFTabelas::copyStructure()
{
    if (mDesigner->currentTable().isEmpty())
        return;
    const std::optional<QString> origin = mHooks.chooseTable();
    // A cancelled or empty choice copies nothing.
    if (origin && !origin->isEmpty())
        mDesigner->copyStructure(*origin);
}

void TFTabelas::renumberFields()
{
    mDesigner->renumberFields();
}

void TFTabelas::testNamedSql()
{
    const std::optional<RowSet> rows =
        mTrial->run(selectedOrAll(NamedSqlMemo), SqlTrial::OnCancel::SkipQuietly, mHooks.askParameter);
    if (rows)
        NamedSqlResult->showRows(*rows);
}

void TFTabelas::runWithResult()
{
    const std::optional<RowSet> rows =
        mTrial->run(selectedOrAll(MemoWithResult), SqlTrial::OnCancel::Stop, mHooks.askParameter);
    if (rows) {
        // Kept for copyResultToMemo. A run that gives no rows leaves the previous result in place.
        mLastResult = *rows;
        FreeSqlResult->showRows(*rows);
    }
}

void TFTabelas::runWithoutResult()
{
    mTrial->run(selectedOrAll(MemoWithoutResult), SqlTrial::OnCancel::Stop, mHooks.askParameter);
}

void TFTabelas::copyResultToMemo()
{
    // Appends the lines of the last kept result at the end of the memo. Before any run,
    // mLastResult is a default-constructed RowSet.
    for (const QString &line : SqlTrial::resultLines(mLastResult))
        MemoWithResult->appendPlainText(line);
}

void TFTabelas::testIntegration()
{
    Dataset &ds = mDesigner->integrations();
    // Nothing to test on an empty integrations dataset unless a row is being added.
    if (ds.isEmpty() && !ds.isEditing())
        return;
    const std::optional<RowSet> rows = mTrial->run(ds.fieldByName(QStringLiteral("SQL")).asString(),
                                                   SqlTrial::OnCancel::SkipQuietly, mHooks.askIntegrationParameter);
    if (rows)
        mHooks.showResult(*rows);
}
