/*
 * Builds the CRM tabs page over a CrmTabDefinitions store it owns: a toolbar, the tabs grid and,
 * below it, tabs that show the current tab row's texts and its columns grid. A single RecordBinder
 * on the tabs dataset feeds the SQL memo, the technical sheet's stamps and its two memos, so they
 * all follow the grid's current row. The five special-form line edits are filled once at
 * construction and written back on save, in one fixed order. The object and pending-work calls of
 * the page interface forward to the store, while preview and the package entry go through the
 * frame.
 */
#include "designer/ui/CrmTabsPage.h"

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
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

CrmTabsPage::CrmTabsPage(DesignerWrites &writes, TFFormularios &frame)
    : DesignerPageWidget(&frame), mFrame(frame), mStore(std::make_unique<CrmTabDefinitions>(writes))
{
    setObjectName(QStringLiteral("CrmPage"));
    // The store is opened first; every grid and binder below is built over its datasets.
    mStore->open();
    auto *layout = new QVBoxLayout(this);
    auto *toolbar = new QHBoxLayout;
    // Wraps DesignerChild::button so that each click runs its action under the error reporter; the
    // object name is given as a Latin-1 C string.
    const auto button = [this](const char *name, const QString &caption, std::function<void()> action) {
        return DesignerChild::button(this, QString::fromLatin1(name), caption, std::move(action));
    };
    BtnNovo = button("BtnNovo", QStringLiteral("Nova Guia"), [this] { newTab(); });
    BtnExcluir = button("BtnExcluir", QStringLiteral("Excluir Guia"), [this] { deleteTab(); });
    BtnGravar = button("BtnGravar", QStringLiteral("Gravar"), [this] { save(); });
    BtnVisualizar = button("BtnVisualizar", QStringLiteral("Visualizar CRM"), [this] { preview(); });
    BtnFechar = button("BtnFechar", QStringLiteral("Fechar"), [this] { mFrame.closeWindow(); });
    for (QToolButton *b : {BtnNovo, BtnExcluir, BtnGravar, BtnVisualizar, BtnFechar})
        toolbar->addWidget(b);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    auto *split = new QSplitter(Qt::Vertical, this);
    TabGrid = DesignerChild::grid(this, mStore->tabs(),
                                  {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                                   {QStringLiteral("TITULO"), QStringLiteral("Título")},
                                   {QStringLiteral("ACIONAMENTO"), QStringLiteral("Acionamento")}});
    split->addWidget(TabGrid);

    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    // One binder serves the SQL memo and the whole technical sheet; like any binder made by
    // binder(), it is kept in mBinders and freed in the destructor.
    RecordBinder *tab = binder();
    SqlEditor *sql = makeCodeEditor(CodeLanguage::Sql, this);
    sql->setObjectName(QStringLiteral("Memo_SQL"));
    tab->bind(sql, QStringLiteral("SQL"));
    PageControl2->addTab(sql, QStringLiteral("SQL"));

    ColumnGrid = DesignerChild::grid(this, mStore->columns(),
                                     {{QStringLiteral("ORDEM_CAMPO"), QStringLiteral("Ordem")},
                                      {QStringLiteral("CAMPO"), QStringLiteral("Campo")},
                                      {QStringLiteral("TITULO"), QStringLiteral("Título")},
                                      {QStringLiteral("TAMANHO"), QStringLiteral("Tamanho")},
                                      {QStringLiteral("FORMATACAO"), QStringLiteral("Formatação")}});
    PageControl2->addTab(ColumnGrid, QStringLiteral("Campos (Colunas) da Consulta"));

    auto *sheet = new QWidget(this);
    QFormLayout *sheetLayout = DesignerChild::auditSheet(sheet, *tab);
    for (const auto &[column, caption] :
         QList<std::pair<QString, QString>>{{QStringLiteral("AJUDA"), QStringLiteral("Informações de Ajuda ao Usuário")},
                                            {QStringLiteral("INFO_TECNICA"), QStringLiteral("Informações Técnicas")}}) {
        // The help and technical texts use the SQL code editor too, bound to AJUDA and
        // INFO_TECNICA of the current tab row.
        SqlEditor *memo = makeCodeEditor(CodeLanguage::Sql, sheet);
        tab->bind(memo, column);
        sheetLayout->addRow(caption, memo);
    }
    PageControl2->addTab(sheet, QStringLiteral("Ficha Técnica"));

    auto *special = new QWidget(this);
    auto *specialLayout = new QFormLayout(special);
    // The caption order is the order readSpecialForms fills and save reads: index 0 is Pessoa
    // Física and index 4 is Cobrança.
    for (const char *caption : {"Pessoa Física", "Pessoa Jurídica", "Pedido", "SAC", "Cobrança"}) {
        auto *edit = new QLineEdit(special);
        SpecialForms << edit;
        specialLayout->addRow(QString::fromUtf8(caption), edit);
    }
    PageControl2->addTab(special, QStringLiteral("Formulários Especiais"));
    split->addWidget(PageControl2);
    layout->addWidget(split, 1);
    // readSpecialForms is private and called only here, so the edits hold the values read at
    // construction until the user changes them.
    readSpecialForms();
}

QList<DesignerPageWidget::PackageEntry> CrmTabsPage::packageEntries()
{
    // Static, so the frame can put the entry in its packages menu before the page is built; saves
    // keeps its default of true.
    return {{QStringLiteral("Salvar Param CRM"), QKeySequence(Qt::CTRL | Qt::Key_M)}};
}

// mStore is a member and is destroyed right after this body, but the grids are child widgets that
// live until the QWidget base destructor runs, so they are detached here and the binders are freed
// first.
CrmTabsPage::~CrmTabsPage()
{
    // The grids and binders observe the datasets the store owns.
    for (DataGrid *g : {TabGrid, ColumnGrid})
        g->setDataset(nullptr);
    qDeleteAll(mBinders);
    mBinders.clear();
}

// Each binder watches the tabs dataset and reports a refused value as a UserError; the page keeps
// it so the destructor can delete it.
RecordBinder *CrmTabsPage::binder()
{
    auto *b = new RecordBinder(mStore->tabs());
    connect(b, &RecordBinder::refused, this, [](const QString &m) { ErrorReporter::report(UserError(m)); });
    mBinders << b;
    return b;
}

void CrmTabsPage::readSpecialForms()
{
    const CrmSpecialForms f = mStore->specialForms();
    const QStringList values{f.pessoaFisica, f.pessoaJuridica, f.pedido, f.sac, f.cobranca};
    // values.value(i) yields an empty string past the five values, so any extra edit is cleared
    // instead of indexing out of range.
    for (int i = 0; i < SpecialForms.size(); ++i)
        SpecialForms[i]->setText(values.value(i));
}

void CrmTabsPage::showObject(const QString &code) { mStore->showCode(code); }
QString CrmTabsPage::currentCode() const { return mStore->currentCode(); }
bool CrmTabsPage::hasUnsavedWork() const { return mStore->hasUnsavedWork(); }
void CrmTabsPage::discardPending() { mStore->discardPending(); }

void CrmTabsPage::newTab()
{
    mStore->newTab();
    // Focus goes to the tabs grid so the new row can be typed in at once.
    TabGrid->setFocus();
}

void CrmTabsPage::save()
{
    // Cell edits still open are committed to their datasets first; otherwise the store would save
    // without the value being typed.
    TabGrid->finishEditing();
    ColumnGrid->finishEditing();
    mStore->save();
    // The special forms are saved after the tabs, trimmed, in creation order; indexing 0 to 4
    // needs exactly the five edits made in the constructor.
    mStore->saveSpecialForms({SpecialForms[0]->text().trimmed(), SpecialForms[1]->text().trimmed(),
                              SpecialForms[2]->text().trimmed(), SpecialForms[3]->text().trimmed(),
                              SpecialForms[4]->text().trimmed()});
}

void CrmTabsPage::deleteTab() { mStore->deleteTab(); }

void CrmTabsPage::preview()
{
    // previewCrm is an optional hook; when none is set, the button does nothing.
    if (mFrame.hooks().previewCrm)
        mFrame.hooks().previewCrm();
}

// The whole tables go to the package: they have no object key.
void CrmTabsPage::savePackage()
{
    mFrame.saveToPackage(DictionaryKind::Crm, QString());
}
