/*
 * Builds the screen that several object-definition pages share and forwards its commands to the
 * ObjectDefinitions store or to the TFFormularios frame. The constructor opens the store and lays
 * out the toolbar, the object list, the code and description header, and an empty tab widget.
 * Subclasses fill that widget through the protected helpers (grid, binder, memo, sheetTab,
 * offerCodes, parameterGrid, addAboveTabs). Commands that would abandon the current object first
 * ask the frame's mayLeave. Every grid and binder is recorded, so that save can finish open edits
 * and the destructor can detach them from the store's datasets.
 */
#include "designer/ui/ObjectDefinitionsPage.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "designer/DesignerWrites.h"
#include "designer/ui/CodeEditor.h"
#include "designer/ui/DesignerChild.h"
#include "designer/ui/TFFormularios.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

ObjectDefinitionsPage::ObjectDefinitionsPage(std::unique_ptr<ObjectDefinitions> store, TFFormularios &frame,
                                             const QString &listCaption, const QString &codeCaption, bool filtered,
                                             bool runnable)
    : DesignerPageWidget(&frame), mFrame(frame), mStore(std::move(store))
{
    // The store is opened before anything else because the list and the code edit below read the
    // key fields of its objects dataset.
    mStore->open();
    auto *layout = new QVBoxLayout(this);
    auto *toolbar = new QHBoxLayout;
    const auto button = [this](const char *name, const QString &caption, std::function<void()> action) {
        return DesignerChild::button(this, QString::fromLatin1(name), caption, std::move(action));
    };
    BtnNovo = button("BtnNovo", QStringLiteral("Novo"), [this] { newObject(); });
    BtnExcluir = button("BtnExcluir", QStringLiteral("Excluir"), [this] { deleteObject(); });
    BtnGravar = button("BtnGravar", QStringLiteral("Gravar"), [this] { save(); });
    // When the page is not runnable, BtnExecutar stays null; the loop below skips null buttons, so
    // the toolbar simply has no run button.
    if (runnable)
        BtnExecutar = button("BtnExecutar", QStringLiteral("Executar"), [this] { run(); });
    BtnMenu = button("BtnMenu", QStringLiteral("Adicionar ao Menu"), [this] { addToMenu(); });
    BtnTodos = button("BtnTodos", QStringLiteral("Mostrar Todos"), [this] { showAll(); });
    BtnAssistente = button("BtnAssistente", QStringLiteral("Assistente SQL"), [this] { mFrame.openSqlAssistant(); });
    BtnFechar = button("BtnFechar", QStringLiteral("Fechar"), [this] { mFrame.closeWindow(); });
    for (QToolButton *b : {BtnNovo, BtnExcluir, BtnGravar, BtnExecutar, BtnMenu, BtnTodos, BtnAssistente, BtnFechar}) {
        if (b)
            toolbar->addWidget(b);
    }
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    auto *splitter = new QSplitter(this);
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    if (filtered) {
        ObjectSearch = new QLineEdit(left);
        ObjectSearch->setObjectName(QStringLiteral("ObjectSearch"));
        ObjectSearch->setPlaceholderText(QStringLiteral("Pesquisar"));
        // The filter runs only on Enter, and only if the frame lets the page leave the current
        // object; a failing search is reported by ErrorReporter rather than thrown out of the
        // slot.
        connect(ObjectSearch, &QLineEdit::returnPressed, this, [this] {
            if (!mFrame.mayLeave(this))
                return;
            ErrorReporter::guarded([this] { mStore->search(ObjectSearch->text()); });
        });
        leftLayout->addWidget(ObjectSearch);
    }
    // The list shows only the first key field of the objects dataset, under listCaption. It is
    // made read-only, and the object is edited through the header instead.
    ObjectList = grid(mStore->objects(), {{mStore->objects().keyFields().first()->name(), listCaption}});
    ObjectList->setObjectName(QStringLiteral("ObjectList"));
    ObjectList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leftLayout->addWidget(ObjectList, 1);
    splitter->addWidget(left);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    // The layout is kept so that addAboveTabs can later insert widgets just before PageControl2.
    mRight = rightLayout;
    rightLayout->setContentsMargins(0, 0, 0, 0);
    RecordBinder *object = binder(mStore->objects());
    auto *header = new QFormLayout;
    EdtCodigo = new QLineEdit(right);
    EdtCodigo->setObjectName(QStringLiteral("EdtCodigo"));
    object->bind(EdtCodigo, mStore->objects().keyFields().first()->name());
    EdtDescricao = new QLineEdit(right);
    EdtDescricao->setObjectName(QStringLiteral("EdtDescricao"));
    object->bind(EdtDescricao, QStringLiteral("DESCRICAO"));
    // editingFinished fires on Enter or on loss of focus, so the store's descriptionLeft runs each
    // time the user leaves the description edit.
    connect(EdtDescricao, &QLineEdit::editingFinished, this,
            [this] { ErrorReporter::guarded([this] { mStore->descriptionLeft(); }); });
    header->addRow(codeCaption, EdtCodigo);
    header->addRow(QStringLiteral("Descrição"), EdtDescricao);
    rightLayout->addLayout(header);
    PageControl2 = new QTabWidget(right);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    rightLayout->addWidget(PageControl2, 1);
    splitter->addWidget(right);
    // The left pane keeps QSplitter's default stretch of 0, so on resize all extra width goes to
    // the right pane.
    splitter->setStretchFactor(1, 4);
    layout->addWidget(splitter, 1);
}

ObjectDefinitionsPage::~ObjectDefinitionsPage()
{
    // The grids and binders observe the datasets the store owns.
    for (DataGrid *g : std::as_const(mGrids))
        g->setDataset(nullptr);
    // The binders are created without a Qt parent in binder(), so the page deletes them itself.
    qDeleteAll(mBinders);
    mBinders.clear();
}

// --- building ---------------------------------------------------------------

DataGrid *ObjectDefinitionsPage::grid(Dataset &ds, const QList<std::pair<QString, QString>> &columns)
{
    // The event filter routes this grid's key presses through eventFilter below. Recording the
    // grid in mGrids lets save finish its edits and lets the destructor detach it.
    DataGrid *g = DesignerChild::grid(this, ds, columns);
    g->installEventFilter(this);
    connect(g, &DataGrid::editRefused, this, [](const QString &message) { ErrorReporter::report(UserError(message)); });
    mGrids << g;
    return g;
}

void ObjectDefinitionsPage::addAboveTabs(QWidget *widget, int stretch)
{
    // Each call inserts at the current index of PageControl2, which pushes the tabs down. For
    // example, with the header at 0 and the tabs at 1, a first widget goes to 1 and a second to 2,
    // so the widgets stack in call order.
    mRight->insertWidget(mRight->indexOf(PageControl2), widget, stretch);
}

DataGrid *ObjectDefinitionsPage::parameterGrid(Dataset &ds)
{
    return grid(ds, {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                     {QStringLiteral("PARAMETRO"), QStringLiteral("Parâmetro")},
                     {QStringLiteral("TITULO"), QStringLiteral("Título")},
                     {QStringLiteral("TAMANHO"), QStringLiteral("Tamanho")},
                     {QStringLiteral("LOOKUP"), QStringLiteral("Lookup")}});
}

RecordBinder *ObjectDefinitionsPage::binder(Dataset &ds)
{
    auto *b = new RecordBinder(ds);
    connect(b, &RecordBinder::refused, this, [](const QString &m) { ErrorReporter::report(UserError(m)); });
    mBinders << b;
    return b;
}

SqlEditor *ObjectDefinitionsPage::memo(RecordBinder *b, const QString &column)
{
    // The editor is registered in memos under its column; a second memo on the same column
    // replaces the earlier entry.
    SqlEditor *editor = makeCodeEditor(CodeLanguage::Sql, this);
    editor->setObjectName(QStringLiteral("Memo_") + column);
    b->bind(editor, column);
    memos.insert(column, editor);
    return editor;
}

QWidget *ObjectDefinitionsPage::sheetTab()
{
    auto *sheet = new QWidget(this);
    // The sheet gets its own binder over the objects dataset, separate from the header's, so both
    // edit the same row.
    RecordBinder *object = binder(mStore->objects());
    QFormLayout *layout = DesignerChild::auditSheet(sheet, *object);
    layout->addRow(QStringLiteral("Informações de Ajuda ao Usuário"), memo(object, QStringLiteral("AJUDA")));
    layout->addRow(QStringLiteral("Informações Técnicas"), memo(object, QStringLiteral("INFO_TECNICA")));
    return sheet;
}

void ObjectDefinitionsPage::offerCodes(DataGrid *g, const QString &codeField,
                                       std::function<QList<std::pair<int, QString>>()> kinds)
{
    // kinds() is called each time the menu opens, so the choices reflect the current state.
    // Cancelling the menu yields null and leaves the row unchanged. Otherwise the grid's dataset
    // is put in edit before the code value is set, and any error is reported.
    connect(g, &DataGrid::ellipsisClicked, this, [g, codeField, kinds](const QModelIndex &index) {
        QMenu menu;
        for (const auto &[code, text] : kinds())
            menu.addAction(text)->setData(code);
        const QAction *chosen = menu.exec(g->viewport()->mapToGlobal(g->visualRect(index).center()));
        if (!chosen)
            return;
        ErrorReporter::guarded([&] {
            Dataset *ds = g->dataset();
            ds->edit();
            ds->fieldByName(codeField).setValue(chosen->data());
        });
    });
}

// --- the page's contract ----------------------------------------------------

void ObjectDefinitionsPage::showObject(const QString &code)
{
    // setText does not emit returnPressed, so no search runs here; the edit only shows the code,
    // and the store's showCode does the selecting.
    if (ObjectSearch)
        ObjectSearch->setText(code);
    mStore->showCode(code);
}

QString ObjectDefinitionsPage::currentCode() const
{
    return mStore->currentCode();
}

bool ObjectDefinitionsPage::hasUnsavedWork() const
{
    return mStore->hasUnsavedWork();
}

void ObjectDefinitionsPage::discardPending()
{
    mStore->discardPending();
}

// --- commands ---------------------------------------------------------------

void ObjectDefinitionsPage::newObject()
{
    if (!mFrame.mayLeave(this))
        return;
    mStore->newObject();
    EdtCodigo->setFocus();
}

void ObjectDefinitionsPage::deleteObject()
{
    // With no current code and no edit in progress (for example on an empty list) there is nothing
    // to delete. A new unsaved row has an empty code but is editing, so it still gets through.
    if (mStore->currentCode().isEmpty() && !mStore->objects().isEditing())
        return;
    // The question is asked through the frame's hooks; if it is declined, the store is left
    // untouched.
    if (!mFrame.hooks().confirm(mStore->deleteQuestion()))
        return;
    mStore->deleteObject();
}

void ObjectDefinitionsPage::save()
{
    // Open cell editors are finished first so that a value still being typed reaches its dataset
    // before the store writes.
    for (DataGrid *g : std::as_const(mGrids))
        g->finishEditing();
    mStore->save();
}

void ObjectDefinitionsPage::run()
{
    // The frame receives save as a callback and decides itself whether and when to call it before
    // running.
    mFrame.runObject(mStore->page(), mStore->currentCode(), [this] { save(); });
}

void ObjectDefinitionsPage::addToMenu()
{
    mFrame.addToMenu(mStore->page(), mStore->currentDescription(), mStore->currentCode());
}

void ObjectDefinitionsPage::showAll()
{
    if (!mFrame.mayLeave(this))
        return;
    if (ObjectSearch)
        ObjectSearch->clear();
    mStore->showAll();
}

void ObjectDefinitionsPage::savePackage()
{
    const QString code = mStore->currentCode();
    // Nothing happens when no object is current or when the store's kind lists no package tables.
    if (code.isEmpty() || mStore->packageTables().isEmpty())
        return;
    mFrame.saveToPackage(mStore->packageKey(), code, mStore->packageTables());
}

bool ObjectDefinitionsPage::eventFilter(QObject *watched, QEvent *e)
{
    auto *g = qobject_cast<DataGrid *>(watched);
    // Only key presses on grids go to the frame. The frame also receives ObjectList so it can tell
    // the list from a detail grid, and a true result consumes the key.
    if (g && e->type() == QEvent::KeyPress && mFrame.gridKey(ObjectList, g, *static_cast<QKeyEvent *>(e)))
        return true;
    return DesignerPageWidget::eventFilter(watched, e);
}
