/*
 * Builds the forms page of the object designer over a FormDefinitions store it owns. A searchable
 * form list sits on the left; on the right are the form header and five tabs: views with their
 * fields, special functions, auxiliary queries, the technical sheet and workflow steps. Grids come
 * from grid(), which makes the page their event filter so key presses reach mFrame.gridKey.
 * Binders come from binder() and are deleted by the destructor after the grids are detached. Memo
 * editors are made lazily by FormMemoPlace and recorded in memos by column. New and search ask
 * mFrame.mayLeave before leaving the current form.
 */
#include "designer/ui/FormDefinitionsPage.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/dataset/DatasetModel.h"
#include "designer/DesignerWrites.h"
#include "designer/ui/CodeEditor.h"
#include "designer/ui/DesignerChild.h"
#include "designer/ui/PickListDelegate.h"
#include "designer/ui/TFFormularios.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// One column name shared by the form list and the header edit, both over the forms dataset.
const QString kFormulario = QStringLiteral("FORMULARIO");

// The workflow grid's hint, each "\r" a line of its own.
QString workflowHint()
{
    QString hint = QStringLiteral("TIPO:\r\rA = Aprovação (Só permite a utilização do registro após ser aprovado)\rI = "
                                  "Integração (Só realiza as integrações após aprovação)\r\rTIPO LIMITE:\r\rM = "
                                  "Minutos\rH = Hora\rD = Dia\rS = Semana\rL = Mês\rA = Ano");
    // A pair of "\r" therefore becomes an empty line in the tooltip, between "TIPO:" and its
    // entries.
    hint.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return hint;
}

// Where a memo goes: its editor is made when the place is first shown, so
// the page opens without the ten code editors its hidden tabs hold.
class FormMemoPlace final : public QWidget
{
public:
    // The layout has no margins, so the editor added later fills the whole place.
    FormMemoPlace(std::function<void(QWidget *place)> make, QWidget *parent) : QWidget(parent), mMake(std::move(make))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // std::exchange empties mMake before the call, so the editor is built only on the first
        // show, however often the tab is shown again.
        if (mMake)
            std::exchange(mMake, {})(this);
        QWidget::showEvent(event);
    }

private:
    std::function<void(QWidget *)> mMake;
};

// Takes the first entry of each row; a row with no entries gives an empty string through value(0).
QStringList namesOf(const QList<QStringList> &rows)
{
    QStringList out;
    for (const QStringList &r : rows)
        out << r.value(0);
    return out;
}

} // namespace

FormDefinitionsPage::FormDefinitionsPage(DesignerWrites &writes, TFFormularios &frame)
    : DesignerPageWidget(&frame), mFrame(frame), mStore(std::make_unique<FormDefinitions>(writes))
{
    setObjectName(QStringLiteral("FormsPage"));
    mStore->open();
    // Cached for the view grid's table pick list; refreshLists reloads it.
    mTableNames = namesOf(mStore->tableChoices());

    auto *layout = new QVBoxLayout(this);
    auto *toolbar = new QHBoxLayout;
    BtnNovo = button(QStringLiteral("BtnNovo"), QStringLiteral("Novo Formulário"), &FormDefinitionsPage::newForm);
    BtnExcluir = button(QStringLiteral("BtnExcluir"), QStringLiteral("Excluir Formulário"), &FormDefinitionsPage::deleteForm);
    BtnGravar = button(QStringLiteral("BtnGravar"), QStringLiteral("Gravar"), &FormDefinitionsPage::save);
    BtnExecutar = button(QStringLiteral("BtnExecutar"), QStringLiteral("Executar"), &FormDefinitionsPage::run);
    BtnMenu = button(QStringLiteral("BtnMenu"), QStringLiteral("Adicionar ao Menu"), &FormDefinitionsPage::addToMenu);
    // A null slot gives an empty action. The assistant and close buttons connect clicked
    // themselves instead: the assistant runs inside ErrorReporter::guarded, close does not.
    BtnAssistente = button(QStringLiteral("BtnAssistente"), QStringLiteral("Assistente SQL"), nullptr);
    connect(BtnAssistente, &QToolButton::clicked, this, [this] { ErrorReporter::guarded([this] { mFrame.openSqlAssistant(); }); });
    BtnFechar = button(QStringLiteral("BtnFechar"), QStringLiteral("Fechar"), nullptr);
    connect(BtnFechar, &QToolButton::clicked, this, [this] { mFrame.closeWindow(); });
    for (QToolButton *b : {BtnNovo, BtnExcluir, BtnGravar, BtnExecutar, BtnMenu, BtnAssistente, BtnFechar})
        toolbar->addWidget(b);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    auto *splitter = new QSplitter(this);
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    FormSearch = new QLineEdit(left);
    FormSearch->setObjectName(QStringLiteral("FormSearch"));
    FormSearch->setPlaceholderText(QStringLiteral("Pesquisar"));
    // Return searches only if the frame lets the page leave the current form. Search errors are
    // reported, not thrown.
    connect(FormSearch, &QLineEdit::returnPressed, this, [this] {
        if (!mFrame.mayLeave(this))
            return;
        ErrorReporter::guarded([this] { mStore->search(FormSearch->text()); });
    });
    FormList = grid(mStore->forms(), {{kFormulario, QStringLiteral("Formulários")}});
    FormList->setObjectName(QStringLiteral("FormList"));
    // The list is read-only. It and the header edits share mStore->forms(), so the header shows
    // the row that is current in the list.
    FormList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leftLayout->addWidget(FormSearch);
    leftLayout->addWidget(FormList, 1);
    splitter->addWidget(left);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    RecordBinder *form = binder(mStore->forms());
    auto *header = new QFormLayout;
    EdtFormulario = new QLineEdit(right);
    EdtFormulario->setObjectName(QStringLiteral("EdtFormulario"));
    form->bind(EdtFormulario, kFormulario);
    EdtDescricao = new QLineEdit(right);
    EdtDescricao->setObjectName(QStringLiteral("EdtDescricao"));
    form->bind(EdtDescricao, QStringLiteral("DESCRICAO"));
    // Leaving the description edit lets the store react through descriptionLeft.
    connect(EdtDescricao, &QLineEdit::editingFinished, this,
            [this] { ErrorReporter::guarded([this] { mStore->descriptionLeft(); }); });
    header->addRow(QStringLiteral("Formulário"), EdtFormulario);
    header->addRow(QStringLiteral("Descrição"), EdtDescricao);
    rightLayout->addLayout(header);

    PageControl2 = new QTabWidget(right);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->addTab(buildFieldsTab(), QStringLiteral("Campos"));
    PageControl2->addTab(buildFunctionsTab(), QStringLiteral("Funções Especiais"));
    PageControl2->addTab(buildAuxiliariesTab(), QStringLiteral("Consultas Auxiliares"));
    PageControl2->addTab(buildSheetTab(), QStringLiteral("Ficha Técnica"));
    PageControl2->addTab(buildWorkflowTab(), QStringLiteral("Workflow"));
    rightLayout->addWidget(PageControl2, 1);
    splitter->addWidget(right);
    // The right pane gets four times the stretch of the search pane.
    splitter->setStretchFactor(1, 4);
    layout->addWidget(splitter, 1);
}

// Every grid named below is created by the constructor, so none is null when the page is
// destroyed.
FormDefinitionsPage::~FormDefinitionsPage()
{
    // The grids and binders observe the datasets the store owns.
    for (DataGrid *g : {FormList, ViewGrid, FieldGrid, FunctionGrid, AuxiliaryGrid, WorkflowGrid})
        g->setDataset(nullptr);
    qDeleteAll(mBinders);
    mBinders.clear();
}

// --- building ---------------------------------------------------------------

QToolButton *FormDefinitionsPage::button(const QString &name, const QString &caption, void (FormDefinitionsPage::*slot)())
{
    // The member function pointer is wrapped so it runs on this page. A null pointer gives an
    // empty std::function, and the caller then connects the button itself.
    return DesignerChild::button(this, name, caption, slot ? std::function<void()>([this, slot] { (this->*slot)(); })
                                                           : std::function<void()>());
}

DataGrid *FormDefinitionsPage::grid(Dataset &ds, const QList<std::pair<QString, QString>> &columns)
{
    DataGrid *g = DesignerChild::grid(this, ds, columns);
    // Makes this page the filter for the grid's events, so eventFilter sees its key presses.
    g->installEventFilter(this);
    connect(g, &DataGrid::editRefused, this, [](const QString &message) { ErrorReporter::report(UserError(message)); });
    return g;
}

RecordBinder *FormDefinitionsPage::binder(Dataset &ds)
{
    auto *b = new RecordBinder(ds);
    connect(b, &RecordBinder::refused, this, [](const QString &m) { ErrorReporter::report(UserError(m)); });
    mBinders << b;
    return b;
}

QWidget *FormDefinitionsPage::memo(RecordBinder *b, const QString &column, bool script)
{
    return new FormMemoPlace(
        [this, b, column, script](QWidget *place) {
            // script selects the Pascal editor; every other memo is SQL. The binding happens only
            // when the place is first shown, so until then memos has no entry for that column.
            SqlEditor *editor = makeCodeEditor(script ? CodeLanguage::Pascal : CodeLanguage::Sql, place);
            editor->setObjectName(QStringLiteral("Memo_") + column);
            b->bind(editor, column);
            memos.insert(column, editor);
            place->layout()->addWidget(editor);
        },
        this);
}

QWidget *FormDefinitionsPage::buildFieldsTab()
{
    auto *split = new QSplitter(Qt::Vertical, this);
    ViewGrid = grid(mStore->views(), {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                                      {QStringLiteral("TABELA"), QStringLiteral("Tabela")},
                                      {QStringLiteral("LK_TIPO"), QStringLiteral("Tipo")},
                                      {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição da Visão")},
                                      {QStringLiteral("AUTO_PREENCHIMENTO"), QStringLiteral("Auto-Preenchimento")}});
    // The list is fetched each time the editor opens, so a refreshLists call is picked up without
    // replacing the delegate. Column 1 is TABELA.
    auto *tables = new PickListDelegate(ViewGrid, [this] { return mTableNames; });
    ViewGrid->setItemDelegateForColumn(1, tables);
    // A table chosen for a view that has no fields brings the fields of
    // that table.
    connect(tables, &QAbstractItemDelegate::closeEditor, this, [this] {
        // Deferred to the event loop so the editor has finished before the view's table is read.
        // It acts only while views is still editing and a table is set.
        QTimer::singleShot(0, this, [this] {
            if (mStore->views().isEditing() && !mStore->currentViewTable().isEmpty())
                ErrorReporter::guarded([this] { mStore->fillViewFields(); });
        });
    });
    // Offers the store's view kinds in a menu at the clicked cell. The chosen code is written into
    // TIPO after putting the view into edit; closing the menu without a choice changes nothing.
    connect(ViewGrid, &DataGrid::ellipsisClicked, this, [this](const QModelIndex &index) {
        QMenu menu;
        for (const auto &[code, text] : mStore->viewKinds())
            menu.addAction(text)->setData(code);
        const QAction *chosen = menu.exec(ViewGrid->viewport()->mapToGlobal(ViewGrid->visualRect(index).center()));
        if (!chosen)
            return;
        ErrorReporter::guarded([&] {
            mStore->views().edit();
            mStore->views().fieldByName(QStringLiteral("TIPO")).setValue(chosen->data());
        });
    });
    ViewPopup = new QMenu(this);
    ViewPopup->setObjectName(QStringLiteral("ViewPopup"));
    // Every popup action runs inside ErrorReporter::guarded, so a failure is reported and not
    // propagated.
    auto entry = [this](const QString &caption, std::function<void()> action) {
        connect(ViewPopup->addAction(caption), &QAction::triggered, this, [action] { ErrorReporter::guarded(action); });
    };
    entry(QStringLiteral("Salvar Estrutura em XML"), [this] { mFrame.saveSnapshots(); });
    entry(QStringLiteral("Restaurar Estrutura do XML"), [this] { mFrame.restoreSnapshots(); });
    entry(QStringLiteral("Eliminar Definições de Campos da Visão (Selecionada)"), [this] { mStore->clearViewFields(); });
    entry(QStringLiteral("Incluir Definições de Campos da Visão (Selecionada)"), [this] { mStore->fillViewFields(); });
    entry(QStringLiteral("Banco de Dados"), [this] { openViewTable(); });
    ViewGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ViewGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ViewPopup->popup(ViewGrid->viewport()->mapToGlobal(pos)); });
    split->addWidget(ViewGrid);

    auto *below = new QTabWidget(split);
    FieldGrid = grid(mStore->viewFields(), {{QStringLiteral("ORDEM_CAMPO"), QStringLiteral("Ordem")},
                                            {QStringLiteral("CAMPO"), QStringLiteral("Campo")},
                                            {QStringLiteral("VISIVEL"), QStringLiteral("Visível")},
                                            {QStringLiteral("ATALHO"), QStringLiteral("Atalho")},
                                            {QStringLiteral("AUTO_FORM"), QStringLiteral("Auto-Formulário")}});
    // Offers the fields of the current view's table, computed each time the editor opens, so the
    // choice follows the selected view.
    FieldGrid->setItemDelegateForColumn(
        1, new PickListDelegate(FieldGrid, [this] { return mStore->fieldNamesOf(mStore->currentViewTable()); }));
    below->addTab(FieldGrid, QStringLiteral("Campos"));
    RecordBinder *views = binder(mStore->views());
    below->addTab(memo(views, QStringLiteral("SQL_ENTRADA")), QStringLiteral("SQL de Entrada"));
    below->addTab(memo(views, QStringLiteral("SQL_SAIDA")), QStringLiteral("SQL de Saída"));
    split->addWidget(below);
    return split;
}

QWidget *FormDefinitionsPage::buildFunctionsTab()
{
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl3"));
    RecordBinder *form = binder(mStore->forms());

    auto *printing = new QWidget(tabs);
    auto *printGrid = new QGridLayout(printing);
    for (int i = 1; i <= 4; ++i) {
        // i = 1 binds IMPRESSAO and TITULO_IMPR; i = 2 binds IMPRESSAO_2 and TITULO_IMPR_2, and so
        // on. The pairs go in grid rows 0 to 3.
        const QString suffix = i == 1 ? QString() : QStringLiteral("_%1").arg(i);
        auto *report = new QLineEdit(printing);
        report->setObjectName(QStringLiteral("Edt_IMPRESSAO") + suffix);
        form->bind(report, QStringLiteral("IMPRESSAO") + suffix);
        auto *title = new QLineEdit(printing);
        title->setObjectName(QStringLiteral("Edt_TITULO_IMPR") + suffix);
        form->bind(title, QStringLiteral("TITULO_IMPR") + suffix);
        printGrid->addWidget(new QLabel(QStringLiteral("Impressão %1").arg(i), printing), i - 1, 0);
        printGrid->addWidget(report, i - 1, 1);
        printGrid->addWidget(new QLabel(QStringLiteral("Título %1").arg(i), printing), i - 1, 2);
        printGrid->addWidget(title, i - 1, 3);
    }
    auto *printOnSave = new QCheckBox(QStringLiteral("Imprimir ao Gravar"), printing);
    printOnSave->setObjectName(QStringLiteral("ChkImprimirAoGravar"));
    form->bind(printOnSave, QStringLiteral("IMPRIMIR_AO_GRAVAR"));
    printGrid->addWidget(printOnSave, 4, 0, 1, 2);
    // The three edits take rows 5 to 7, and the direct-print memo row 8, which alone stretches.
    int row = 5;
    for (const auto &[column, caption] :
         QList<std::pair<QString, QString>>{{QStringLiteral("CONSULTA_ESPECIAL"), QStringLiteral("Cons. Especial")},
                                            {QStringLiteral("OPCOES_EDI"), QStringLiteral("Opção de EDI")},
                                            {QStringLiteral("IMPRESSORA"), QStringLiteral("Saida Fixa (LPT)")}}) {
        auto *edit = new QLineEdit(printing);
        edit->setObjectName(QStringLiteral("Edt_") + column);
        form->bind(edit, column);
        printGrid->addWidget(new QLabel(caption, printing), row, 0);
        printGrid->addWidget(edit, row, 1, 1, 3);
        ++row;
    }
    printGrid->addWidget(memo(form, QStringLiteral("IMPRESSAO_DIRETA")), row, 0, 1, 4);
    printGrid->setRowStretch(row, 1);
    tabs->addTab(printing, QStringLiteral("Funções do Formulário"));

    auto *routines = new QSplitter(Qt::Vertical, tabs);
    FunctionGrid = grid(mStore->functions(), {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                                              {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")}});
    routines->addWidget(FunctionGrid);
    // The routine memo has a binder of its own on functions, so it follows the row that is current
    // in FunctionGrid.
    routines->addWidget(memo(binder(mStore->functions()), QStringLiteral("ROTINA")));
    tabs->addTab(routines, QStringLiteral("Rotinas em SQL Control-Fx"));
    // The only memo created with script = true, and so the only Pascal editor.
    tabs->addTab(memo(form, QStringLiteral("PASCAL"), true), QStringLiteral("Pascal"));
    return tabs;
}

QWidget *FormDefinitionsPage::buildAuxiliariesTab()
{
    AuxiliaryGrid = grid(mStore->auxiliaries(),
                         {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                          {QStringLiteral("CONSULTA"), QStringLiteral("Consulta")},
                          {QStringLiteral("TIPO"), QStringLiteral("Tipo")},
                          {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                          {QStringLiteral("PARAMETROS"),
                           QStringLiteral("Parâmetros (Somente os Nomes dos Campos, Separados por \";\")")}});
    return AuxiliaryGrid;
}

QWidget *FormDefinitionsPage::buildSheetTab()
{
    auto *sheet = new QWidget(this);
    RecordBinder *form = binder(mStore->forms());
    QFormLayout *layout = DesignerChild::auditSheet(sheet, *form);
    layout->addRow(QStringLiteral("Informações de Ajuda ao Usuário"), memo(form, QStringLiteral("AJUDA")));
    layout->addRow(QStringLiteral("Informações Técnicas"), memo(form, QStringLiteral("INFO_TECNICA")));
    return sheet;
}

QWidget *FormDefinitionsPage::buildWorkflowTab()
{
    auto *split = new QSplitter(Qt::Vertical, this);
    WorkflowGrid = grid(mStore->workflow(), {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                                             {QStringLiteral("DESTINATARIO"), QStringLiteral("Destinatario")},
                                             {QStringLiteral("SUPERIOR"), QStringLiteral("Superior")},
                                             {QStringLiteral("EVENTO"), QStringLiteral("Evento")},
                                             {QStringLiteral("ACAO"), QStringLiteral("Ação")},
                                             {QStringLiteral("ACAO_FORMULARIO"), QStringLiteral("Formulário - Ação")},
                                             {QStringLiteral("LIMITE"), QStringLiteral("Limite")},
                                             {QStringLiteral("TIPO_LIMITE"), QStringLiteral("Tipo do Limite")},
                                             {QStringLiteral("TIPO"), QStringLiteral("Tipo")}});
    // The hint explains the single-letter codes of the TIPO and TIPO_LIMITE columns.
    WorkflowGrid->setToolTip(workflowHint());
    split->addWidget(WorkflowGrid);
    auto *memosTabs = new QTabWidget(split);
    RecordBinder *steps = binder(mStore->workflow());
    memosTabs->addTab(memo(steps, QStringLiteral("SQL")), QStringLiteral("SQL de Automação"));
    memosTabs->addTab(memo(steps, QStringLiteral("ACAO_SQL")), QStringLiteral("SQL Aprovação"));
    memosTabs->addTab(memo(steps, QStringLiteral("CANCELAMENTO_SQL")), QStringLiteral("SQL Reprovação"));
    split->addWidget(memosTabs);
    return split;
}

// --- the page's contract ----------------------------------------------------

void FormDefinitionsPage::showObject(const QString &code)
{
    // Puts the code in the search box as well, so the list and the search text agree.
    FormSearch->setText(code);
    mStore->showCode(code);
}

QString FormDefinitionsPage::currentCode() const
{
    return mStore->currentCode();
}

bool FormDefinitionsPage::hasUnsavedWork() const
{
    return mStore->hasUnsavedWork();
}

void FormDefinitionsPage::discardPending()
{
    mStore->discardPending();
}

void FormDefinitionsPage::refreshLists()
{
    // Reloads the table names the view pick list offers and refreshes the view fields dataset.
    mTableNames = namesOf(mStore->tableChoices());
    mStore->viewFields().refresh();
}

QStringList FormDefinitionsPage::databaseTables() const
{
    return mStore->viewTables();
}

// --- commands ---------------------------------------------------------------

void FormDefinitionsPage::newForm()
{
    if (!mFrame.mayLeave(this))
        return;
    mStore->newForm();
    EdtFormulario->setFocus();
}

void FormDefinitionsPage::deleteForm()
{
    // With no current form and no form being entered, there is nothing to delete.
    if (mStore->currentCode().isEmpty() && !mStore->forms().isEditing())
        return;
    if (!mFrame.hooks().confirm(QStringLiteral("Confirme a Exclusão\r\ndo Formulario")))
        return;
    mStore->deleteForm();
}

void FormDefinitionsPage::save()
{
    mStore->save();
}

void FormDefinitionsPage::run()
{
    // runObject receives a save callback, so the frame can have the form saved before running it.
    mFrame.runObject(DesignerPage::Forms, mStore->currentCode(), [this] { mStore->save(); });
}

void FormDefinitionsPage::addToMenu()
{
    mFrame.addToMenu(DesignerPage::Forms, mStore->currentDescription(), mStore->currentCode());
}

void FormDefinitionsPage::openViewTable()
{
    const QString table = mStore->currentViewTable();
    // With no table on the view, the table designer is opened with an empty list.
    mFrame.openTableDesigner(table.isEmpty() ? QStringList() : QStringList{table});
}

bool FormDefinitionsPage::eventFilter(QObject *watched, QEvent *e)
{
    auto *g = qobject_cast<DataGrid *>(watched);
    // Key presses on any of the page's grids go to gridKey together with FormList. When it handles
    // one, the event is consumed.
    if (g && e->type() == QEvent::KeyPress && mFrame.gridKey(FormList, g, *static_cast<QKeyEvent *>(e)))
        return true;
    return DesignerPageWidget::eventFilter(watched, e);
}
