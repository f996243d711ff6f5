/*
 * Builds the EDI layout page for either the import or the export kind, over an EdiLayoutDesigner
 * it owns. Line edits, grids and SQL editors are bound to the store's layout, record-type, field
 * and (import only) value-map datasets. Every RecordBinder comes from binder() and is kept in
 * mBinders, which the destructor deletes only after detaching the observer and the grids. The TIPO
 * combo is not bound: TipoFollower watches the layouts dataset and calls showTipo after each
 * change, and the combo's activated handler writes the choice back. The toolbar buttons forward to
 * the store.
 */
#include "designer/ui/EdiLayoutPage.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "designer/DesignerPage.h"
#include "designer/ui/CodeEditor.h"
#include "designer/ui/DesignerChild.h"
#include "designer/ui/TFFormularios.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Keeps the TIPO choice on the layout row shown.
class EdiLayoutPage::TipoFollower final : public DatasetObserver
{
public:
    // Holds only a reference to the page, so it must be removed from the layouts dataset before
    // the page goes, which the destructor does first. The "about to" hooks are empty because
    // showTipo reads the state after a change, not before it.
    explicit TipoFollower(EdiLayoutPage &page) : mPage(page) {}
    void rowsAboutToBeInserted(int, int) override {}
    void rowsInserted() override { mPage.showTipo(); }
    void rowsAboutToBeRemoved(int, int) override {}
    void rowsRemoved() override { mPage.showTipo(); }
    void aboutToReset() override {}
    void reset() override { mPage.showTipo(); }
    void rowChanged(int) override { mPage.showTipo(); }
    void currentMovedTo(int) override { mPage.showTipo(); }
    void stateChangedTo(DatasetState) override { mPage.showTipo(); }

private:
    EdiLayoutPage &mPage;
};

EdiLayoutPage::EdiLayoutPage(DesignerWrites &writes, TFFormularios &frame, EdiLayoutDesigner::Kind kind)
    : DesignerPageWidget(&frame), mFrame(frame), mStore(std::make_unique<EdiLayoutDesigner>(writes, kind))
{
    // The kind decides the object name, the extra TIPO_POSICAO/TIPO_TAMANHO edits, the FEBRABAN
    // group, the value-map grid, the auto-fill tab and the layout of the fields grid.
    const bool import = kind == EdiLayoutDesigner::Kind::Import;
    setObjectName(import ? QStringLiteral("EdiImportPage") : QStringLiteral("EdiExportPage"));
    // The store is opened before any binder or grid is attached to its datasets.
    mStore->open();
    auto *layout = new QVBoxLayout(this);
    auto *toolbar = new QHBoxLayout;
    const auto button = [this](const char *name, const QString &caption, std::function<void()> action) {
        return DesignerChild::button(this, QString::fromLatin1(name), caption, std::move(action));
    };
    BtnNovo = button("BtnNovo", QStringLiteral("Novo"), [this] { newLayout(); });
    BtnGravar = button("BtnGravar", QStringLiteral("Gravar"), [this] { save(); });
    BtnExcluir = button("BtnExcluir", QStringLiteral("Excluir"), [this] { deleteLayout(); });
    BtnTodos = button("BtnTodos", QStringLiteral("Mostrar Todos"), [this] { showAll(); });
    BtnFechar = button("BtnFechar", QStringLiteral("Fechar"), [this] { mFrame.closeWindow(); });
    for (QToolButton *b : {BtnNovo, BtnGravar, BtnExcluir, BtnTodos, BtnFechar})
        toolbar->addWidget(b);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    // The header: the layout row.
    RecordBinder *head = binder(mStore->layouts());
    auto *header = new QWidget(this);
    auto *form = new QFormLayout(header);
    // Captures head and header by reference, so it is only usable inside the constructor. Each
    // edit is named "Edit_" plus its column, e.g. "Edit_EDI", and bound to that column of the
    // layout row.
    const auto edit = [&](const char *column, const QString &caption, QFormLayout *into) {
        auto *e = new QLineEdit(header);
        e->setObjectName(QStringLiteral("Edit_") + QString::fromLatin1(column));
        head->bind(e, QString::fromLatin1(column));
        into->addRow(caption, e);
        return e;
    };
    edit("EDI", QStringLiteral("Nome do EDI"), form);
    edit("DESCRICAO", QStringLiteral("Descrição"), form);
    ComboTipo = new QComboBox(header);
    ComboTipo->setObjectName(QStringLiteral("ComboTipo"));
    // The item data 1 to 4 is what the activated handler writes into TIPO and what showTipo looks
    // up with findData. Only the caption of item 4 differs between the two kinds.
    ComboTipo->addItem(QStringLiteral("Arquivo Texto"), 1);
    ComboTipo->addItem(QStringLiteral("Arquivo XML"), 2);
    ComboTipo->addItem(QStringLiteral("Arquivo Excel"), 3);
    ComboTipo->addItem(import ? QStringLiteral("Arquivo Texto Com Terminador") : QStringLiteral("Arquivo Texto com Terminador"), 4);
    // Starts with no selection; showTipo at the end of the constructor picks the real one.
    ComboTipo->setCurrentIndex(-1);
    form->addRow(QStringLiteral("Tipo"), ComboTipo);
    // activated is emitted only on a user choice, not on the setCurrentIndex calls in showTipo, so
    // showing a row never writes TIPO back.
    connect(ComboTipo, &QComboBox::activated, this, [this](int index) {
        ErrorReporter::guarded([&] {
            Dataset &ds = mStore->layouts();
            // An empty dataset that is not being edited has no row to take the value, so the
            // choice is dropped. Otherwise the row is put into edit before TIPO is set.
            if (ds.isEmpty() && !ds.isEditing())
                return;
            if (!ds.isEditing())
                ds.edit();
            ds.fieldByName(QStringLiteral("TIPO")).setValue(ComboTipo->itemData(index));
        });
    });
    if (import) {
        edit("TIPO_POSICAO", QStringLiteral("Posição do Tipo de Registro"), form);
        edit("TIPO_TAMANHO", QStringLiteral("Tamanho do Tipo de Registro"), form);
        auto *febraban = new QGroupBox(QStringLiteral("FEBRABAN"), header);
        febraban->setObjectName(QStringLiteral("GroupFebraban"));
        auto *pairs = new QFormLayout(febraban);
        // Three position/size pairs, i = 2, 3 and 4, bound to TIPO_POSICAO_2 / TIPO_TAMANHO_2 up
        // to the _4 columns. Each row is labelled with its digit.
        for (int i = 2; i <= 4; ++i) {
            auto *p = new QLineEdit(febraban);
            p->setObjectName(QStringLiteral("Edit_TIPO_POSICAO_%1").arg(i));
            head->bind(p, QStringLiteral("TIPO_POSICAO_%1").arg(i));
            auto *t = new QLineEdit(febraban);
            t->setObjectName(QStringLiteral("Edit_TIPO_TAMANHO_%1").arg(i));
            head->bind(t, QStringLiteral("TIPO_TAMANHO_%1").arg(i));
            auto *row = new QHBoxLayout;
            row->addWidget(p);
            row->addWidget(t);
            pairs->addRow(QStringLiteral("%1").arg(i), row);
        }
        form->addRow(febraban);
    }
    edit("FORMULARIO", QStringLiteral("Formulário de Acionamento"), form);
    edit("ARQUIVO", QStringLiteral("Campo (Arquivo)"), form);
    auto *identifier = new QHBoxLayout;
    // The field and key identifiers share one form row, side by side.
    for (const char *column : {"IDENTIFICADOR_CAMPO", "IDENTIFICADOR_CHAVE"}) {
        auto *e = new QLineEdit(header);
        e->setObjectName(QStringLiteral("Edit_") + QString::fromLatin1(column));
        head->bind(e, QString::fromLatin1(column));
        identifier->addWidget(e);
    }
    form->addRow(QStringLiteral("Identificador (Campo/Chave)"), identifier);
    edit("TERMINADOR", QStringLiteral("Terminador"), form);
    layout->addWidget(header);

    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    auto *types = new QSplitter(Qt::Vertical, this);
    if (import) {
        TypeGrid = DesignerChild::grid(types, mStore->recordTypes(),
                                       {{QStringLiteral("TIPO_REGISTRO"), QStringLiteral("Tipo de Registro")},
                                        {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                                        {QStringLiteral("TABELA_DESTINO"), QStringLiteral("Tabela Destino")}});
        FieldGrid = DesignerChild::grid(types, mStore->fields(),
                                        {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                                         {QStringLiteral("CAMPO"), QStringLiteral("Campo")},
                                         {QStringLiteral("TIPO"), QStringLiteral("Tipo")},
                                         {QStringLiteral("POSICAO"), QStringLiteral("Posição")},
                                         {QStringLiteral("TAMANHO"), QStringLiteral("Tamanho")},
                                         {QStringLiteral("DECIMAIS"), QStringLiteral("Decimais")},
                                         {QStringLiteral("PADRAO"), QStringLiteral("Padrão")}});
        // MapGrid is only created here, so on the export page it stays null. The destructor and
        // save check it for that reason.
        MapGrid = DesignerChild::grid(types, *mStore->valueMaps(),
                                      {{QStringLiteral("DE"), QStringLiteral("de")}, {QStringLiteral("PARA"), QStringLiteral("para")}});
        types->addWidget(TypeGrid);
        types->addWidget(FieldGrid);
        types->addWidget(MapGrid);
        PageControl2->addTab(types, QStringLiteral("Tipos de Registros"));
        SqlEditor *autoFill = makeCodeEditor(CodeLanguage::Sql, this);
        autoFill->setObjectName(QStringLiteral("Memo_AUTO_PREENCHIMENTO"));
        // Bound through a binder of its own on recordTypes, so the memo follows the record type
        // that is current in TypeGrid.
        binder(mStore->recordTypes())->bind(autoFill, QStringLiteral("AUTO_PREENCHIMENTO"));
        PageControl2->addTab(autoFill, QStringLiteral("Auto-Preenchimento"));
    } else {
        TypeGrid = DesignerChild::grid(types, mStore->recordTypes(),
                                       {{QStringLiteral("TIPO_REGISTRO"), QStringLiteral("Tipo de Registro")},
                                        {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")}});
        SqlEditor *sql = makeCodeEditor(CodeLanguage::Sql, types);
        sql->setObjectName(QStringLiteral("Memo_SQL"));
        binder(mStore->recordTypes())->bind(sql, QStringLiteral("SQL"));
        types->addWidget(TypeGrid);
        types->addWidget(sql);
        PageControl2->addTab(types, QStringLiteral("Tipos de Registros"));
        // On export the fields grid is parented to the page and gets its own "Conteúdo" tab,
        // instead of sharing the splitter.
        FieldGrid = DesignerChild::grid(this, mStore->fields(),
                                        {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                                         {QStringLiteral("CAMPO"), QStringLiteral("Campo")},
                                         {QStringLiteral("TIPO"), QStringLiteral("Posição")},
                                         {QStringLiteral("TAMANHO"), QStringLiteral("Tamanho")},
                                         {QStringLiteral("FORMATACAO"), QStringLiteral("Formatação")}});
        PageControl2->addTab(FieldGrid, QStringLiteral("Conteúdo"));
    }
    auto *sheet = new QWidget(this);
    // auditSheet builds the stamp rows bound through head; the two memos below are appended to the
    // same form.
    QFormLayout *sheetLayout = DesignerChild::auditSheet(sheet, *head);
    for (const auto &[column, caption] :
         QList<std::pair<QString, QString>>{{QStringLiteral("AJUDA"), QStringLiteral("Informações de Ajuda ao Usuário")},
                                            {QStringLiteral("INFO_TECNICA"), QStringLiteral("Informações Técnicas")}}) {
        SqlEditor *memo = makeCodeEditor(CodeLanguage::Sql, sheet);
        memo->setObjectName(QStringLiteral("Memo_") + column);
        head->bind(memo, column);
        sheetLayout->addRow(caption, memo);
    }
    PageControl2->addTab(sheet, QStringLiteral("Ficha Técnica"));
    layout->addWidget(PageControl2, 1);

    // Registered only after every widget exists, then showTipo runs once so the combo matches the
    // row already current.
    mTipoFollower = std::make_unique<TipoFollower>(*this);
    mStore->layouts().addObserver(mTipoFollower.get());
    showTipo();
}

// Only the import kind offers a packages menu entry; export returns an empty list.
QList<DesignerPageWidget::PackageEntry> EdiLayoutPage::packageEntries(EdiLayoutDesigner::Kind kind)
{
    if (kind != EdiLayoutDesigner::Kind::Import)
        return {};
    return {{QStringLiteral("Salvar EDI"), QKeySequence(Qt::CTRL | Qt::Key_E), QStringLiteral("SalvarEDI1")}};
}

EdiLayoutPage::~EdiLayoutPage()
{
    // The observer is removed first, then the grids are detached and the binders deleted. This
    // happens before mStore, declared earlier, is destroyed along with the datasets they point to.
    mStore->layouts().removeObserver(mTipoFollower.get());
    for (DataGrid *g : {TypeGrid, FieldGrid, MapGrid}) {
        if (g)
            g->setDataset(nullptr);
    }
    qDeleteAll(mBinders);
    mBinders.clear();
}

// The binder has no Qt parent; the page owns it through mBinders. Values it refuses are reported
// as user errors.
RecordBinder *EdiLayoutPage::binder(Dataset &ds)
{
    auto *b = new RecordBinder(ds);
    connect(b, &RecordBinder::refused, this, [](const QString &m) { ErrorReporter::report(UserError(m)); });
    mBinders << b;
    return b;
}

void EdiLayoutPage::showTipo()
{
    const Dataset &ds = mStore->layouts();
    // A row counts as shown only while the dataset is active and either has rows or is being
    // edited. Otherwise tipo is 0, which no item holds, so findData gives -1 and the combo is
    // cleared. With TIPO = 3, findData returns index 2, "Arquivo Excel".
    const bool shown = ds.isActive() && (!ds.isEmpty() || ds.isEditing());
    const int tipo = shown ? int(ds.fieldByName(QStringLiteral("TIPO")).asInteger()) : 0;
    ComboTipo->setCurrentIndex(ComboTipo->findData(tipo));
}

void EdiLayoutPage::showObject(const QString &code) { mStore->showCode(code); }
QString EdiLayoutPage::currentCode() const { return mStore->currentCode(); }
bool EdiLayoutPage::hasUnsavedWork() const { return mStore->hasUnsavedWork(); }
void EdiLayoutPage::discardPending() { mStore->discardPending(); }

void EdiLayoutPage::newLayout()
{
    mStore->newLayout();
}

void EdiLayoutPage::save()
{
    // Commits any cell still being edited in a grid before the store saves. The null MapGrid of
    // the export page is skipped.
    for (DataGrid *g : {TypeGrid, FieldGrid, MapGrid}) {
        if (g)
            g->finishEditing();
    }
    mStore->save();
}

void EdiLayoutPage::deleteLayout()
{
    // Without a current code there is no saved layout to delete.
    if (mStore->currentCode().isEmpty())
        return;
    // The confirm hook is optional: when none is set, the layout is deleted without asking.
    if (mFrame.hooks().confirm && !mFrame.hooks().confirm(EdiLayoutDesigner::kDeleteQuestion))
        return;
    mStore->deleteLayout();
}

void EdiLayoutPage::showAll()
{
    mStore->showAll();
}

void EdiLayoutPage::savePackage()
{
    // Saves the current layout to the package as DictionaryKind::EdiImport; does nothing when no
    // code is current.
    if (!mStore->currentCode().isEmpty())
        mFrame.saveToPackage(DictionaryKind::EdiImport, mStore->currentCode());
}
