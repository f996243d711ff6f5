/*
 * Builds and runs the CRM window: tabs on the left for actions, leads, accounts, opportunities and
 * e-mail, plus a hidden tab holding the task tabs defined in the dictionary. Each list is read
 * through mService into a RowSet member and shown by crmFill, and the current* getters read keys
 * out of that RowSet at the grid's current row, so a list and its grid are always refilled
 * together. Buttons made by crmButton, Return keys and double-clicks run through
 * ErrorReporter::guarded, so handlers refuse by throwing UserError. Forms are opened through the
 * shell in openForm. Each form's recordSaved signal comes back to onFormSaved, which re-reads the
 * list named by the form code and, through mCallers, the task tab that opened it.
 */
#include "modules/ui/TFCRM.h"

#include "common/Errors.h"
#include "common/db/SqlText.h"
#include "common/db/StatementRunner.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "common/install/UserFiles.h"
#include "common/session/SessionState.h"
#include "common/session/WindowShell.h"
#include "dialogs/ErrorReporter.h"
#include "modules/ui/CrmMailChooser.h"
#include "modules/ui/CrmGrid.h"
#include "modules/ui/TFAcoes_CRM.h"
#include "modules/ui/TFGED.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

struct CrmColumn
{
    // The RowSet column the grid shows, looked up by name; title is the header text and is read as
    // UTF-8.
    const char *field;
    const char *title;
};

CrmGrid *crmGrid(const char *name)
{
    auto *g = new CrmGrid;
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

// Shows `rows` in `grid` and makes the row whose `key` column holds `keep`
// current (else the first).
void crmFill(CrmGrid *grid, const RowSet &rows, const QList<CrmColumn> &columns, const QString &key,
             const QVariant &keep)
{
    QList<CrmRowsModel::Column> shown;
    for (const CrmColumn &c : columns) {
        const QString name = QString::fromLatin1(c.field);
        shown.append({rows.columnIndex(name), QString::fromUtf8(c.title), name});
    }
    grid->setRows(rows, shown);
    // Default current row: the first, or -1 (none) when the list is empty.
    int current = rows.isEmpty() ? -1 : 0;
    // With no key (the detail and mail grids pass none), the first row is always current.
    const int keyColumn = key.isEmpty() ? -1 : rows.columnIndex(key);
    if (keep.isValid() && keyColumn >= 0) {
        // Compared as strings, so a keep of 42 matches a cell holding the number 42 or the text
        // "42".
        const QString wanted = keep.toString();
        for (int r = 0; r < rows.rowCount(); ++r) {
            if (rows.value(r, keyColumn).toString() == wanted) {
                current = r;
                break;
            }
        }
    }
    grid->setCurrentRow(current);
}

qint64 crmCurrent(const CrmGrid *grid, const RowSet &rows, const QString &column)
{
    // The grid's row index is used straight into `rows`, so `rows` must be the RowSet last given
    // to that grid. 0 stands for "nothing selected", and callers test for it.
    const int r = grid->currentRow();
    return r < 0 ? 0 : rows.value(r, column).toLongLong();
}

const QList<CrmColumn> kCrmActionColumns = {{"ACAO", "Registro"},   {"NOME", "Nome"},       {"CONTATO", "Contato"},
                                            {"CIDADE", "Cidade"},   {"ESTADO", "UF"},       {"TELEFONE", "Telefone"},
                                            {"DESCR_ACAO", "Ação"}, {"FOLLOW_UP", "Follow-up"}};
// COR must stay last: the swatch column is set as this list's size minus one.
const QList<CrmColumn> kCrmAccountColumns = {{"ENTIDADE", "Entidade"}, {"CONTATO", "Contato"}, {"NOME", "Nome"},
                                             {"CIDADE", "Cidade"},     {"ESTADO", "Estado"},   {"PAIS", "País"},
                                             {"COR", "Status"}};
const QList<CrmColumn> kCrmLeadColumns = {{"LEAD", "Lead"},         {"NOME", "Nome"},          {"EMPRESA", "Empresa"},
                                          {"TELEFONE", "Telefone"}, {"CELULAR", "Celular"},    {"EMAIL", "E-Mail"},
                                          {"STATUS", "Status"},     {"DATA_HORA", "Data"},     {"DIAS", "Dias"}};
const QList<CrmColumn> kCrmOpportunityColumns = {
    {"OPORTUNIDADE", "Oportunidade"}, {"DATA_HORA", "Data"}, {"NOME", "Nome"}, {"SINTESE", "Síntese"},
    {"STATUS", "Status"}, {"PROBABILIDADE", "Probabilidade"}, {"DIAS", "Dias"}};
const QList<CrmColumn> kCrmActivityColumns = {{"DATA_HORA", "Data"}, {"ATIVIDADE", "Atividade"},
                                              {"USUARIO", "Usuário"}, {"DESCRICAO", "Descrição"}};
const QList<CrmColumn> kCrmAppointmentColumns = {{"AGENDAMENTO", "Agendamento"}, {"DESCRICAO", "Descrição"}};
const QList<CrmColumn> kCrmQualificationColumns = {{"DESCRICAO", "Qualificação"}, {"OBSERVACAO", "Observação"}};
const QList<CrmColumn> kCrmMailColumns = {
    {"DATA", "Data"}, {"DE", "De"}, {"PARA", "Para"}, {"ASSUNTO", "Assunto"}};

} // namespace

TFCRM::TFCRM(SessionState &session, WindowShell &shell, QWidget *parent)
    : QWidget(parent), mSession(session), mShell(shell),
      mService(*session.dados, *session.dicionario, session.user.userId(), session.user.text(QStringLiteral("LOGIN")))
{
    setObjectName(QStringLiteral("FCRM"));
    setWindowTitle(QStringLiteral("Customer Relationship Management"));
    setWindowFlag(Qt::FramelessWindowHint);
    // The window is freed when closed, so nothing may keep a pointer to it past its close.
    setAttribute(Qt::WA_DeleteOnClose);
    // A child size of zero or less falls back to 800 by 600.
    setGeometry(1, 1, session.childWidth > 0 ? session.childWidth : 800,
                session.childHeight > 0 ? session.childHeight : 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::West);
    layout->addWidget(PageControl);
    PopupFuncoes = new QMenu(this);

    // Tabs appear in this call order. buildAccountsPage must run before the filter combo is filled
    // below, because it creates ComboFiltro.
    buildActionsPage();
    buildLeadsPage();
    buildAccountsPage();
    buildOpportunitiesPage();
    buildMailPage();
    TabTarefas = new QWidget;
    auto *tasks = new QVBoxLayout(TabTarefas);
    PageTarefas = new QTabWidget;
    PageTarefas->setObjectName(QStringLiteral("PageTarefas"));
    tasks->addWidget(PageTarefas);
    auto *tasksRow = new QHBoxLayout;
    tasksRow->addStretch();
    auto *sair = new QPushButton(QStringLiteral("Sair"));
    connect(sair, &QPushButton::clicked, this, &QWidget::close);
    tasksRow->addWidget(sair);
    tasks->addLayout(tasksRow);
    const int tasksIndex = PageControl->addTab(TabTarefas, QStringLiteral("Tarefas e Consultas"));
    // Not shown as a tab: showTasksForAccount and showTasksForAction are the only calls here that
    // switch to it.
    PageControl->setTabVisible(tasksIndex, false);

    // Creation in its order: the special filters, the empty accounts list,
    // leads and opportunities with their details, the actions, the e-mails
    // and the task tabs. A list that fails says so and the window opens.
    ErrorReporter::guarded([this] {
        mFilters = mService.specialFilters();
        for (const CrmSpecialFilter &f : std::as_const(mFilters))
            ComboFiltro->addItem(f.descricao);
    });
    // readAccounts also reads the mails of the current account, so the later readMails reads them
    // a second time.
    ErrorReporter::guarded([this] { ApplyEntitySearch(); });
    ErrorReporter::guarded([this] { readLeads(0); });
    ErrorReporter::guarded([this] { readOpportunities(0); });
    ErrorReporter::guarded([this] { readActions(0); });
    ErrorReporter::guarded([this] { readMails(); });
    // Built after the lists; each task tab runs its statements once with ENTIDADE and ACAO still
    // null.
    buildTaskTabs();
    mShell.addWindowEntry(this, windowTitle());
    // changeEvent ignores activation until this point, since an activation during construction
    // would reach grids and lists not yet built.
    mBuilt = true;
}

TFCRM::~TFCRM() = default;

QPushButton *TFCRM::button(QWidget *page, const QString &caption) const
{
    // The first button in findChildren order whose text equals the caption exactly; nullptr when
    // the page has none.
    for (QPushButton *b : page->findChildren<QPushButton *>()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

qint64 TFCRM::currentAcao() const { return crmCurrent(GridAcoes, mAcoes, QStringLiteral("ACAO")); }
qint64 TFCRM::currentLead() const { return crmCurrent(GridLeads, mLeads, QStringLiteral("LEAD")); }
qint64 TFCRM::currentEntidade() const { return crmCurrent(GridEntidades, mEntidades, QStringLiteral("ENTIDADE")); }
qint64 TFCRM::currentOportunidade() const
{
    return crmCurrent(GridOportunidades, mOportunidades, QStringLiteral("OPORTUNIDADE"));
}

namespace {

QPushButton *crmButton(QWidget *owner, QBoxLayout *row, const QString &caption, std::function<void()> action)
{
    auto *b = new QPushButton(caption);
    b->setAutoDefault(false);
    row->addWidget(b);
    // Each click runs inside ErrorReporter::guarded, so an action only has to throw UserError to
    // refuse.
    QObject::connect(b, &QPushButton::clicked, owner, [action] { ErrorReporter::guarded(action); });
    return b;
}

QLineEdit *crmBox(QWidget *owner, QGridLayout *grid, int column, const QString &label, std::function<void()> enter)
{
    // Label in grid row 0 and the box in row 1 of the given column; Return in the box runs
    // `enter`.
    grid->addWidget(new QLabel(label), 0, column);
    auto *e = new QLineEdit;
    grid->addWidget(e, 1, column);
    QObject::connect(e, &QLineEdit::returnPressed, owner, [enter] { ErrorReporter::guarded(enter); });
    return e;
}

} // namespace

// "Funções" (with `funcoes`), "Sair" and the page's tab.
void TFCRM::endPage(QWidget *page, QVBoxLayout *v, QHBoxLayout *row, const QString &caption, bool funcoes)
{
    if (funcoes) {
        // Its own guarded action does nothing; the menu is opened by the second connection below.
        QPushButton *b = crmButton(this, row, QStringLiteral("Funções"), [] {});
        // Under its button: the popup has no fixed place on the screen.
        connect(b, &QPushButton::clicked, this,
                [this, b] { PopupFuncoes->popup(b->mapToGlobal(QPoint(0, b->height()))); });
    }
    row->addStretch();
    crmButton(this, row, QStringLiteral("Sair"), [this] { close(); });
    v->addLayout(row);
    // The page becomes a tab only once its controls are laid out, so tab order follows the build
    // calls.
    PageControl->addTab(page, caption);
}

void TFCRM::buildActionsPage()
{
    TabAcoes = new QWidget;
    auto *v = new QVBoxLayout(TabAcoes);
    auto *boxes = new QGridLayout;
    // Return in one box searches by that box alone and clears the other one (see searchActions).
    EditAcaoNome = crmBox(this, boxes, 0, QStringLiteral("Nome"), [this] { searchActions(false); });
    EditAcaoCidade = crmBox(this, boxes, 1, QStringLiteral("Cidade"), [this] { searchActions(true); });
    v->addLayout(boxes);
    GridAcoes = crmGrid("GridAcoes");
    // A double-click works like the "Confirmar Ação" button.
    connect(GridAcoes, &CrmGrid::rowDoubleClicked, this,
            [this] { ErrorReporter::guarded([this] { ConfirmarAcaoClick(); }); });
    v->addWidget(GridAcoes, 1);
    auto *row = new QHBoxLayout;
    crmButton(this, row, QStringLiteral("Incluir Ação"), [this] { openButton(CrmButton::IncluirAcao); });
    crmButton(this, row, QStringLiteral("Alterar Ação"), [this] { openButton(CrmButton::AlterarAcao); });
    crmButton(this, row, QStringLiteral("Confirmar Ação"), [this] { ConfirmarAcaoClick(); });
    crmButton(this, row, QStringLiteral("Atualizar"), [this] { refreshActions(); });
    crmButton(this, row, QStringLiteral("Tarefas e Consultas"), [this] { showTasksForAction(); });
    endPage(TabAcoes, v, row, QStringLiteral("Ações"), true);
}

void TFCRM::buildLeadsPage()
{
    TabLeads = new QWidget;
    auto *v = new QVBoxLayout(TabLeads);
    auto *boxes = new QGridLayout;
    EditLeadNome = crmBox(this, boxes, 0, QStringLiteral("Nome"), [this] { searchLeads(false); });
    EditLeadEmpresa = crmBox(this, boxes, 1, QStringLiteral("Empresa"), [this] { searchLeads(true); });
    v->addLayout(boxes);
    auto *split = new QSplitter(Qt::Vertical);
    GridLeads = crmGrid("GridLeads");
    split->addWidget(GridLeads);
    auto *details = new QTabWidget;
    GridLeadsAtividades = crmGrid("GridLeadsAtividades");
    GridLeadsCompromissos = crmGrid("GridLeadsCompromissos");
    GridLeadsQualificacoes = crmGrid("GridLeadsQualificacoes");
    details->addTab(GridLeadsAtividades, QStringLiteral("Atividades"));
    details->addTab(GridLeadsCompromissos, QStringLiteral("Compromissos"));
    details->addTab(GridLeadsQualificacoes, QStringLiteral("Qualificações"));
    split->addWidget(details);
    v->addWidget(split, 1);
    // Moving in the lead list re-reads its activities, appointments and qualifications.
    connect(GridLeads, &CrmGrid::currentRowChanged, this,
            [this] { ErrorReporter::guarded([this] { readLeadDetails(); }); });
    // A double-click in the lead list or its details opens the tasks of the current account
    // (currentEntidade), not those of the lead.
    for (CrmGrid *g : {GridLeads, GridLeadsAtividades, GridLeadsCompromissos, GridLeadsQualificacoes})
        connect(g, &CrmGrid::rowDoubleClicked, this,
                [this] { ErrorReporter::guarded([this] { showTasksForAccount(); }); });
    auto *row = new QHBoxLayout;
    crmButton(this, row, QStringLiteral("Incluir Lead"), [this] { openButton(CrmButton::IncluirLead); });
    crmButton(this, row, QStringLiteral("Alterar Lead"), [this] { openButton(CrmButton::AlterarLead); });
    crmButton(this, row, QStringLiteral("Incluir Atividade"), [this] { openButton(CrmButton::IncluirAtividadeLead); });
    crmButton(this, row, QStringLiteral("Incluir Compromisso"),
              [this] { openButton(CrmButton::IncluirCompromissoLead); });
    crmButton(this, row, QStringLiteral("Atualizar"), [this] { refreshLeads(); });
    endPage(TabLeads, v, row, QStringLiteral("Leads"), false);
}

void TFCRM::buildAccountsPage()
{
    TabContas = new QWidget;
    auto *v = new QVBoxLayout(TabContas);
    auto *boxes = new QGridLayout;
    // Return in any of the five boxes runs the same search, which uses all five boxes together.
    Edit1 = crmBox(this, boxes, 0, QStringLiteral("Nome"), [this] { searchAccounts(); });
    EditCidade = crmBox(this, boxes, 1, QStringLiteral("Cidade"), [this] { searchAccounts(); });
    EditFone = crmBox(this, boxes, 2, QStringLiteral("Fone"), [this] { searchAccounts(); });
    EditCpfCnpj = crmBox(this, boxes, 3, QStringLiteral("CPF/CNPJ"), [this] { searchAccounts(); });
    EditEntidade = crmBox(this, boxes, 4, QStringLiteral("Entidade"), [this] { searchAccounts(); });
    // Text is forced to upper case while typing in name, city and phone. textEdited is not sent by
    // setText, so this does not loop, and the cursor is put back because setText moves it to the
    // end.
    if (mSession.options.upperCaseInput()) {
        for (QLineEdit *e : {Edit1, EditCidade, EditFone})
            connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
                const int at = e->cursorPosition();
                e->setText(text.toUpper());
                e->setCursorPosition(at);
            });
    }
    boxes->addWidget(new QLabel(QStringLiteral("Filtro")), 2, 0);
    ComboFiltro = new QComboBox;
    boxes->addWidget(ComboFiltro, 3, 0, 1, 2);
    boxes->addWidget(new QLabel(QStringLiteral("Chave")), 2, 2);
    EditChave = new QLineEdit;
    connect(EditChave, &QLineEdit::returnPressed, this,
            [this] { ErrorReporter::guarded([this] { applySpecialFilter(); }); });
    boxes->addWidget(EditChave, 3, 2);
    auto *localizar = new QPushButton(QStringLiteral("Localizar"));
    localizar->setAutoDefault(false);
    connect(localizar, &QPushButton::clicked, this,
            [this] { ErrorReporter::guarded([this] { applySpecialFilter(); }); });
    boxes->addWidget(localizar, 3, 3);
    // Opens a record by number on the selected task tab (see NumeroEnter).
    EditNumero = crmBox(this, boxes, 5, QStringLiteral("Número"), [this] { NumeroEnter(); });
    v->addLayout(boxes);
    GridEntidades = crmGrid("GridEntidades");
    // "Status": a swatch in the account's colour; a selected row shows the
    // selection instead.
    GridEntidades->setColourColumn(int(kCrmAccountColumns.size()) - 1);
    connect(GridEntidades, &CrmGrid::rowDoubleClicked, this,
            [this] { ErrorReporter::guarded([this] { showTasksForAccount(); }); });
    // Mails follow the current account, so a row change re-reads them.
    connect(GridEntidades, &CrmGrid::currentRowChanged, this,
            [this] { ErrorReporter::guarded([this] { readMails(); }); });
    v->addWidget(GridEntidades, 1);
    auto *row = new QHBoxLayout;
    crmButton(this, row, QStringLiteral("Incluir P. Jurídica"), [this] { openButton(CrmButton::IncluirPessoaJuridica); });
    crmButton(this, row, QStringLiteral("Incluir P. Física"), [this] { openButton(CrmButton::IncluirPessoaFisica); });
    crmButton(this, row, QStringLiteral("Alterar Cadastro"), [this] { AlterarCadastroClick(); });
    // On this page "Atualizar" re-reads the task tabs. The account list itself is re-read on
    // activation and after an account form saves.
    crmButton(this, row, QStringLiteral("Atualizar"), [this] { refreshTaskTabs(); });
    crmButton(this, row, QStringLiteral("Tarefas e Consultas"), [this] { showTasksForAccount(); });
    endPage(TabContas, v, row, QStringLiteral("Contas"), true);
}

void TFCRM::buildOpportunitiesPage()
{
    TabOportunidades = new QWidget;
    auto *v = new QVBoxLayout(TabOportunidades);
    auto *split = new QSplitter(Qt::Vertical);
    GridOportunidades = crmGrid("GridOportunidades");
    split->addWidget(GridOportunidades);
    auto *details = new QTabWidget;
    GridOportunidadesAtividades = crmGrid("GridOportunidadesAtividades");
    GridOportunidadesCompromissos = crmGrid("GridOportunidadesCompromissos");
    details->addTab(GridOportunidadesAtividades, QStringLiteral("Atividades"));
    details->addTab(GridOportunidadesCompromissos, QStringLiteral("Compromissos"));
    split->addWidget(details);
    v->addWidget(split, 1);
    // Moving in the opportunity list re-reads its activities and appointments.
    connect(GridOportunidades, &CrmGrid::currentRowChanged, this,
            [this] { ErrorReporter::guarded([this] { readOpportunityDetails(); }); });
    for (CrmGrid *g : {GridOportunidades, GridOportunidadesAtividades, GridOportunidadesCompromissos})
        connect(g, &CrmGrid::rowDoubleClicked, this,
                [this] { ErrorReporter::guarded([this] { showTasksForAccount(); }); });
    auto *row = new QHBoxLayout;
    crmButton(this, row, QStringLiteral("Incluir Oportunidade"), [this] { openButton(CrmButton::IncluirOportunidade); });
    crmButton(this, row, QStringLiteral("Alterar Oportunidade"), [this] { openButton(CrmButton::AlterarOportunidade); });
    crmButton(this, row, QStringLiteral("Incluir Atividade"),
              [this] { openButton(CrmButton::IncluirAtividadeOportunidade); });
    crmButton(this, row, QStringLiteral("Incluir Compromisso"),
              [this] { openButton(CrmButton::IncluirCompromissoOportunidade); });
    crmButton(this, row, QStringLiteral("Atualizar"), [this] { refreshOpportunities(); });
    endPage(TabOportunidades, v, row, QStringLiteral("Oportunidades"), false);
}

void TFCRM::buildMailPage()
{
    TabEmail = new QWidget;
    auto *v = new QVBoxLayout(TabEmail);
    GridEmail = crmGrid("GridEmail");
    connect(GridEmail, &CrmGrid::rowDoubleClicked, this,
            [this](int row) { ErrorReporter::guarded([this, row] { openMail(row); }); });
    v->addWidget(GridEmail, 1);
    auto *row = new QHBoxLayout;
    crmButton(this, row, QStringLiteral("Importar E-Mails"), [this] { importMails(); });
    endPage(TabEmail, v, row, QStringLiteral("E-Mail"), false);
}

void TFCRM::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only the moment the window becomes active counts; losing the focus does nothing.
    if (!mBuilt || event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // Whatever changed while another window had the focus shows again.
    if (PageControl->currentWidget() != TabAcoes)
        ErrorReporter::guarded([this] { readAccounts(currentEntidade()); });
    else
        ErrorReporter::guarded([this] { readActions(currentAcao()); });
}

// --- lists -----------------------------------------------------------------

void TFCRM::readAccounts(qint64 keep)
{
    // Both the special-filter clause and the box search are passed, and either may be empty.
    mEntidades = mService.accounts(mAccountsClause, mAccountsSearch);
    // A keep of 0 becomes an invalid QVariant, which puts the first row current.
    crmFill(GridEntidades, mEntidades, kCrmAccountColumns, QStringLiteral("ENTIDADE"), keep ? QVariant(keep) : QVariant());
    readMails();
    // Emitted after every read of the account, action, lead and opportunity lists.
    Q_EMIT listsRead();
}

void TFCRM::ApplyEntitySearch()
{
    mAccountsSearch = CrmService::entitySearch(
        {Edit1->text(), EditEntidade->text(), EditCidade->text(), EditFone->text(), EditCpfCnpj->text()});
    // Unlike searchAccounts, this keeps any special-filter clause and the current account.
    readAccounts(currentEntidade());
}

void TFCRM::searchAccounts()
{
    const CrmCondition search = CrmService::entitySearch(
        {Edit1->text(), EditEntidade->text(), EditCidade->text(), EditFone->text(), EditCpfCnpj->text()});
    // A box search replaces any special filter and starts again at the first row.
    mAccountsClause = {};
    mAccountsSearch = search;
    readAccounts(0);
    GridEntidades->setFocus();
}

void TFCRM::applySpecialFilter()
{
    const int i = ComboFiltro->currentIndex();
    // With no filters loaded (for example, if reading them failed) the index is -1 and nothing
    // happens.
    if (i < 0 || i >= mFilters.size())
        return;
    // The clause comes from the filter's instruction plus the text in "Chave".
    const CrmCondition clause = CrmService::specialFilterClause(mFilters.at(i).instrucao, EditChave->text());
    // A failing statement leaves the list as it was.
    const CrmCondition oldClause = mAccountsClause;
    const CrmCondition oldSearch = mAccountsSearch;
    mAccountsClause = clause;
    // The box search is dropped while a special filter applies.
    mAccountsSearch = {};
    try {
        // mEntidades is assigned only once accounts() returns, so on a throw the grid still shows
        // the old rows that the restored clause and search describe.
        readAccounts(0);
    } catch (const UserError &) {
        mAccountsClause = oldClause;
        mAccountsSearch = oldSearch;
        throw;
    }
}

void TFCRM::readActions(qint64 keep)
{
    mAcoes = mService.actions(mActionsSearch);
    crmFill(GridAcoes, mAcoes, kCrmActionColumns, QStringLiteral("ACAO"), keep ? QVariant(keep) : QVariant());
    Q_EMIT listsRead();
}

void TFCRM::searchActions(bool byCity)
{
    QLineEdit *box = byCity ? EditAcaoCidade : EditAcaoNome;
    (byCity ? EditAcaoNome : EditAcaoCidade)->clear();
    // The name box searches A.NOME and the city box searches A.CIDADE.
    mActionsSearch = CrmService::likeClause(byCity ? QStringLiteral("A.CIDADE") : QStringLiteral("A.NOME"), box->text());
    readActions(0);
    GridAcoes->setFocus();
}

void TFCRM::refreshActions() { readActions(currentAcao()); }

void TFCRM::readLeads(qint64 keep)
{
    mLeads = mService.leads(mLeadsSearch);
    crmFill(GridLeads, mLeads, kCrmLeadColumns, QStringLiteral("LEAD"), keep ? QVariant(keep) : QVariant());
    // The details are read for whichever row crmFill made current.
    readLeadDetails();
    Q_EMIT listsRead();
}

void TFCRM::readLeadDetails()
{
    const qint64 lead = currentLead();
    // With no lead current, the service is asked for lead 0.
    crmFill(GridLeadsAtividades, mService.leadActivities(lead), kCrmActivityColumns, {}, {});
    crmFill(GridLeadsCompromissos, mService.leadAppointments(lead), kCrmAppointmentColumns, {}, {});
    crmFill(GridLeadsQualificacoes, mService.leadQualifications(lead), kCrmQualificationColumns, {}, {});
}

void TFCRM::searchLeads(bool byCompany)
{
    QLineEdit *box = byCompany ? EditLeadEmpresa : EditLeadNome;
    (byCompany ? EditLeadNome : EditLeadEmpresa)->clear();
    mLeadsSearch =
        CrmService::likeClause(byCompany ? QStringLiteral("L.FANTASIA") : QStringLiteral("L.NOME"), box->text());
    readLeads(0);
    GridLeads->setFocus();
}

void TFCRM::refreshLeads() { readLeads(currentLead()); }

void TFCRM::readOpportunities(qint64 keep)
{
    // Opportunities have no search; the whole list is read every time.
    mOportunidades = mService.opportunities();
    crmFill(GridOportunidades, mOportunidades, kCrmOpportunityColumns, QStringLiteral("OPORTUNIDADE"),
            keep ? QVariant(keep) : QVariant());
    readOpportunityDetails();
    Q_EMIT listsRead();
}

void TFCRM::readOpportunityDetails()
{
    const qint64 o = currentOportunidade();
    crmFill(GridOportunidadesAtividades, mService.opportunityActivities(o), kCrmActivityColumns, {}, {});
    crmFill(GridOportunidadesCompromissos, mService.opportunityAppointments(o), kCrmAppointmentColumns, {}, {});
}

void TFCRM::refreshOpportunities() { readOpportunities(currentOportunidade()); }

void TFCRM::readMails()
{
    // The mails of the current account, or of account 0 when none is selected.
    mEmails = mService.mails(currentEntidade());
    crmFill(GridEmail, mEmails, kCrmMailColumns, {}, {});
}

void TFCRM::importMails()
{
    const qint64 entidade = currentEntidade();
    // Mails are always filed against an account, so one must be selected.
    if (entidade == 0)
        throw UserError(QStringLiteral("Selecione a Entidade..."));
    CrmMailChooser chooser(this);
    const QString last = CrmMailChooser::lastMailbox();
    // A mailbox that cannot be read any more is named, and another one may
    // be chosen.
    if (!last.isEmpty())
        ErrorReporter::guarded([&chooser, &last] { chooser.openMailbox(last); });
    if (chooser.exec() != QDialog::Accepted)
        return;
    const QList<MailboxMessage> chosen = chooser.selectedMessages();
    if (chosen.isEmpty())
        throw UserError(QStringLiteral("Não Há Itens Selecionados..."));
    // Each message is also tied to the current action, or to 0 when none is selected.
    const qint64 acao = currentAcao();
    QStringList unreadable;
    int filed = 0;
    try {
        for (const MailboxMessage &m : chosen) {
            // An unreadable message is skipped and named at the end; the others are still filed.
            if (!m.isValid()) {
                unreadable << m.name();
                continue;
            }
            // Each message whole or not at all; those filed before a
            // failure stay.
            mService.fileMail(m.mail, entidade, acao);
            ++filed;
        }
    } catch (const UserError &e) {
        readMails();
        throw UserError(QStringLiteral("%1\n\nMensagens importadas antes do erro: %2.").arg(e.message()).arg(filed));
    }
    readMails();
    // Raised after a run that otherwise succeeded, so the readable messages are already filed when
    // the user sees it.
    if (!unreadable.isEmpty())
        throw UserError(QStringLiteral("Mensagens Que Não Puderam Ser Lidas e Não Foram Importadas:\n") +
                        unreadable.join(QLatin1Char('\n')));
}

void TFCRM::openMail(int row)
{
    // A row outside the current mail list is ignored.
    if (row < 0 || row >= mEmails.rowCount())
        return;
    // The message body is fetched by the key in the row's GED column.
    const QByteArray bytes = mService.mailContent(mEmails.value(row, QStringLiteral("GED")).toLongLong());
    const auto write = [&bytes](const QString &path) {
        QFile f(path);
        // Truncate keeps the tail of an older, longer file out. A failed open or a short write
        // throws UserError.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1...").arg(path));
    };
    // In web mode the content goes to the browser as Conteudo.eml, and nothing is written to the
    // local disk.
    if (mShell.isWebMode()) {
        mShell.deliverToBrowser(QStringLiteral("eml"), write, QStringLiteral("Conteudo.eml"));
        return;
    }
    // The user's own folder: one user never opens another's message.
    const QString folder = UserFiles::folder(mSession.installRoot, mSession.user.text(QStringLiteral("LOGIN")));
    QDir().mkpath(folder);
    // A fixed name, so each opening overwrites the previous message.
    const QString path = QDir(folder).filePath(QStringLiteral("Conteudo.eml"));
    write(path);
    TFGED::openUrl(QUrl::fromLocalFile(path));
}

// --- openings --------------------------------------------------------------

QObject *TFCRM::openForm(const OpenRequest &request, bool press, bool edit, TaskTab *caller)
{
    // A window of that name already open is brought forward and the user told. nullptr is
    // returned, so press and edit never reach it.
    if (mShell.FindChildByName(request.windowName)) {
        mShell.ShowChildByName(request.windowName);
        ErrorReporter::report(UserError(CrmOpenings::openWindowMessage(request.currentObjectCode)));
        return nullptr;
    }
    QObject *form = mShell.open(request);
    // The shell may open nothing; then nothing is tracked.
    if (!form)
        return nullptr;
    // recordSaved is the form window's own signal, reached by name: the
    // form window is asked for through the factory, never included.
    mCallers.insert(form, caller ? int(caller - mTabs.data()) : -1);
    connect(form, SIGNAL(recordSaved(QString,QString,QString)), this, SLOT(onFormSaved(QString,QString,QString)));
    // The entry is dropped when the form goes, so a later form at the same address cannot inherit
    // it.
    connect(form, &QObject::destroyed, this, [this, form] { mCallers.remove(form); });
    // startForCaller is invoked by name with `edit`, as the form window's type is not included
    // here.
    if (press)
        QMetaObject::invokeMethod(form, "startForCaller", Q_ARG(bool, edit));
    return form;
}

void TFCRM::openButton(CrmButton which)
{
    const CrmOpening o = CrmOpenings::forButton(
        which, {currentAcao(), currentLead(), currentOportunidade(), currentEntidade(), EditFone->text()});
    // With the window already open, openForm only brings it forward and reports it; the access
    // check is skipped.
    if (mShell.FindChildByName(o.request.windowName)) {
        openForm(o.request, false, false);
        return;
    }
    // Only the actions form is checked against the user's forms before opening.
    if (o.request.currentObjectCode == QLatin1String("ACOES") && !mService.hasForm(QStringLiteral("ACOES")))
        throw UserError(QStringLiteral("Acesso Negado..."));
    openForm(o.request, true, o.edit);
}

void TFCRM::AlterarCadastroClick()
{
    const qint64 entidade = currentEntidade();
    if (entidade == 0)
        throw UserError(QStringLiteral("Selecione a Entidade..."));
    // An account that is both a company and a person opens both forms.
    if (mService.isCompany(entidade)) {
        const CrmOpening o = CrmOpenings::forAccount(QStringLiteral("PESSOAS_JURIDICAS"), entidade);
        // Each form is pressed with the edit flag its opening carries.
        openForm(o.request, true, o.edit);
    }
    if (mService.isPerson(entidade)) {
        const CrmOpening o = CrmOpenings::forAccount(QStringLiteral("PESSOAS_FISICAS"), entidade);
        openForm(o.request, true, o.edit);
    }
}

void TFCRM::onFormSaved(const QString &formCode, const QString &key, const QString &masterText)
{
    // sender() is the form that saved; forms not opened here give -1, and no task tab is re-read.
    const int callerTab = mCallers.value(sender(), -1);
    const QString code = formCode.toUpper();
    ErrorReporter::guarded([&] {
        // Checked against the current size, as the stored index comes from an earlier opening.
        if (callerTab >= 0 && callerTab < mTabs.size())
            readTaskTab(mTabs[callerTab]);
        if (code == QLatin1String("ACOES")) {
            readActions(currentAcao());
        } else if (code.startsWith(QLatin1String("LEADS"))) {
            readLeads(currentLead());
        } else if (code.startsWith(QLatin1String("OPORTUNIDADES"))) {
            readOpportunities(currentOportunidade());
        } else if (code == QLatin1String("PESSOAS_JURIDICAS") || code == QLatin1String("PESSOAS_FISICAS")) {
            // The saved account's name (its form's third field) is searched
            // for with the other boxes as they are, back on its key.
            Edit1->setText(masterText);
            mAccountsClause = {};
            mAccountsSearch = CrmService::entitySearch(
                {Edit1->text(), EditEntidade->text(), EditCidade->text(), EditFone->text(), EditCpfCnpj->text()});
            // The saved key is kept current when the search finds it. Example: key "123" makes the
            // row with ENTIDADE 123 current.
            readAccounts(key.toLongLong());
        }
    });
}

TFAcoes_CRM &TFCRM::actionDialog()
{
    // Made on first use as a child of this window and reused after that.
    if (!mActionDialog) {
        mActionDialog = new TFAcoes_CRM(this);
        mActionDialog->openForm = [this](const QString &code) {
            OpenRequest r = CrmOpenings::formRequest(code);
            // A form opened from the dialog is told the current action, and it is pressed.
            r.crmAction = currentAcao();
            openForm(r, true, false);
        };
    }
    return *mActionDialog;
}

void TFCRM::ConfirmarAcaoClick()
{
    const int row = GridAcoes->currentRow();
    // A current row is required; the keys below are read from mAcoes at that row.
    if (row < 0)
        throw UserError(QStringLiteral("Selecione a Ação..."));
    const qint64 acao = mAcoes.value(row, QStringLiteral("ACAO")).toLongLong();
    // The key of the record the action came from, compared as text against lead, opportunity or
    // account keys below.
    const QString origin = mAcoes.value(row, QStringLiteral("REG_MASTER_ORIGEM")).toString();
    TFAcoes_CRM &d = actionDialog();
    d.ActionFormCode = mAcoes.value(row, QStringLiteral("FORMULARIO")).toString();
    d.Memo1->setPlainText(mAcoes.value(row, QStringLiteral("SCRIPT")).toString());
    // Modal; ActionDialogResult is read only after the dialog closes.
    d.exec();
    // Looks only in the rows already loaded and makes the first match current; false when none
    // matches.
    const auto locate = [&origin](CrmGrid *grid, const RowSet &rows, const QString &column) {
        for (int r = 0; r < rows.rowCount(); ++r) {
            if (rows.value(r, column).toString() == origin) {
                grid->setCurrentRow(r);
                return true;
            }
        }
        return false;
    };
    switch (d.ActionDialogResult) {
    case 2:
        // The action is closed and the list read again from its first row.
        mService.closeAction(acao);
        readActions(0);
        break;
    case 4:
        // Moved to the picker's date and time; the same action stays current.
        mService.rescheduleAction(acao, d.DateTimePicker1->dateTime());
        readActions(acao);
        break;
    case 5:
        if (locate(GridLeads, mLeads, QStringLiteral("LEAD")))
            PageControl->setCurrentWidget(TabLeads);
        break;
    case 6:
        if (locate(GridOportunidades, mOportunidades, QStringLiteral("OPORTUNIDADE")))
            PageControl->setCurrentWidget(TabOportunidades);
        break;
    case 7:
        // The account may be outside the current search: it is looked for
        // by its number.
        if (!locate(GridEntidades, mEntidades, QStringLiteral("ENTIDADE")) && !origin.isEmpty()) {
            EditEntidade->setText(origin);
            mAccountsClause = {};
            // The search then holds the entity number alone; the other boxes keep their text but
            // are left out of it.
            mAccountsSearch = CrmService::entitySearch({{}, origin, {}, {}, {}});
            readAccounts(origin.toLongLong());
        }
        // The page changes only when the account now current is the origin. Example: origin "57"
        // with ENTIDADE 57 current.
        if (currentEntidade() > 0 && QString::number(currentEntidade()) == origin)
            PageControl->setCurrentWidget(TabContas);
        break;
    // 1 ("Voltar") and 3 (form already opened by the dialog) need nothing here.
    default:
        break;
    }
}

// --- task tabs -------------------------------------------------------------

void TFCRM::buildTaskTabs()
{
    QList<CrmTabDef> defs;
    ErrorReporter::guarded([&] {
        // Tabs for the user's CRM_ATIVOS. A failure is reported and leaves no task tabs.
        defs = AnalysisDictionary(*mSession.dicionario).crmTabs(mSession.user.text(QStringLiteral("CRM_ATIVOS")));
    });
    mTabs.reserve(defs.size());
    for (const CrmTabDef &def : std::as_const(defs)) {
        TaskTab t;
        t.def = def;
        t.page = new QWidget;
        auto *v = new QVBoxLayout(t.page);
        v->setContentsMargins(0, 0, 0, 0);
        // The tab's position in mTabs, captured by the handlers below; it matches because the tab
        // is appended at the end of this iteration.
        const int index = int(mTabs.size());
        // A tab with an acionamento form gets "Novo" and "Alterar" and an entry in the "Funções"
        // menu.
        if (!def.acionamento.isEmpty()) {
            t.panel = new QWidget;
            t.panel->setFixedHeight(36);
            auto *novo = new QPushButton(QStringLiteral("Novo"), t.panel);
            novo->move(10, 5);
            auto *alterar = new QPushButton(QStringLiteral("Alterar"), t.panel);
            alterar->move(90, 5);
            connect(novo, &QPushButton::clicked, this, [this, index] { ErrorReporter::guarded([this, index] { NovoClick(index); }); });
            connect(alterar, &QPushButton::clicked, this,
                    [this, index] { ErrorReporter::guarded([this, index] { AlterarClick(index); }); });
            v->addWidget(t.panel);
            QAction *entry = PopupFuncoes->addAction(def.titulo);
            connect(entry, &QAction::triggered, this,
                    [this, index] { ErrorReporter::guarded([this, index] { FuncoesEntry(index); }); });
        }
        if (!def.sql.trimmed().isEmpty()) {
            const QStringList names = SqlText::parameterNames(def.sql);
            // Whether the tab's SQL names ENTIDADE or ACAO decides whether showTasksForAccount and
            // showTasksForAction re-read it.
            t.usesEntidade = names.contains(QStringLiteral("ENTIDADE"));
            t.usesAcao = names.contains(QStringLiteral("ACAO"));
            // Both start null, so the first read binds nulls until an account or action is chosen.
            t.params.set(QStringLiteral("ENTIDADE"), QVariant());
            t.params.set(QStringLiteral("ACAO"), QVariant());
            t.grid = crmGrid("GridTarefa");
            // Named per tab by its ordem, since every task tab has a grid of its own.
            t.grid->setObjectName(QStringLiteral("GridTarefa%1").arg(def.ordem));
            t.error = new QLabel;
            t.error->setWordWrap(true);
            t.error->hide();
            v->addWidget(t.error);
            v->addWidget(t.grid, 1);
            // Double-clicking a row opens it only on tabs that name a form.
            if (!def.acionamento.isEmpty())
                connect(t.grid, &CrmGrid::rowDoubleClicked, this,
                        [this, index] { ErrorReporter::guarded([this, index] { openTaskRow(index); }); });
        } else {
            // A tab without SQL has no grid; readTaskTab returns at once for it.
            v->addStretch();
        }
        PageTarefas->addTab(t.page, def.titulo);
        mTabs.append(t);
    }
    // Read only after every tab exists, so each index captured above points at its own tab.
    for (TaskTab &t : mTabs) {
        if (t.grid)
            readTaskTab(t);
    }
}

void TFCRM::readTaskTab(TaskTab &tab)
{
    if (!tab.grid)
        return;
    // Counted on every attempt, failed ones included.
    ++tab.reads;
    try {
        StatementRunner runner(*mSession.dados);
        SessionVariables vars;
        // Statements run with the form name "CRM" and the user's LOGIN as session variables.
        vars.formulario = QStringLiteral("CRM");
        vars.login = mSession.user.text(QStringLiteral("LOGIN"));
        runner.setSessionVariables(vars);
        // As the runner runs them, the last result with columns kept; kept
        // as the backend gave it, not a value made of every cell.
        ResultStore last;
        for (const QString &statement : runner.statementsOf(tab.def.sql)) {
            // Every statement gets the tab's ENTIDADE and ACAO along with the runner's session
            // parameters.
            std::unique_ptr<Cursor> cursor = mSession.dados->query(statement, tab.params, runner.sessionParams());
            if (cursor->columnCount() > 0)
                last = ResultStore::read(*cursor);
        }
        // Replaced only once every statement has run, so a failure keeps the previous rows.
        tab.rows = std::move(last);
    } catch (const UserError &e) {
        // One faulty tab shows its own failure; the others and the window
        // go on.
        qWarning("CRM: aba %d: %s", tab.def.ordem, qPrintable(e.message()));
        tab.error->setText(e.message());
        tab.error->show();
        tab.grid->hide();
        return;
    }
    tab.error->hide();
    tab.grid->show();
    // Columns named by CRM_CAMPOS that the result has.
    QList<CrmRowsModel::Column> columns;
    QList<int> widths;
    for (const CrmFieldDef &f : std::as_const(tab.def.fields)) {
        const int c = tab.rows.columnIndex(f.campo);
        if (c < 0)
            continue;
        // Each column gets its own id, "C" plus ordem plus field. Example: ordem 3 and field NOME
        // give "C3NOME".
        columns.append({c, f.titulo, QStringLiteral("C%1%2").arg(tab.def.ordem).arg(f.campo)});
        // tamanho times 8 pixels. Example: 20 gives 160; zero or less keeps the grid's width (see
        // below).
        widths << f.tamanho * 8;
    }
    tab.grid->setRows(tab.rows, columns);
    // widths was filled alongside columns, so index i is the same shown column.
    for (int i = 0; i < widths.size(); ++i) {
        if (widths[i] > 0)
            tab.grid->setColumnWidth(i, widths[i]);
    }
    tab.grid->setCurrentRow(tab.rows.rowCount() == 0 ? -1 : 0);
}

void TFCRM::handOverContext(OpenRequest &r) const
{
    const int row = GridEntidades->currentRow();
    if (row >= 0) {
        const QString contato = mEntidades.value(row, QStringLiteral("CONTATO")).toString();
        // The greeting is the account's contact, or its name when the contact is empty.
        r.crmGreeting = contato.isEmpty() ? mEntidades.value(row, QStringLiteral("NOME")).toString() : contato;
    }
    r.crmPhone = EditFone->text();
    // Elsewhere (leads, opportunities, e-mail) neither key is set, and the request keeps what
    // formRequest gave it.
    if (PageControl->currentWidget() == TabAcoes) {
        r.crmAction = currentAcao();
        r.crmEntity = 0;
    } else if (PageControl->currentWidget() == TabTarefas || PageControl->currentWidget() == TabContas) {
        r.crmEntity = currentEntidade();
        r.crmAction = 0;
    }
}

namespace {

// The first column of the tab's current row: the record's key.
qint64 crmTabKey(const TFCRM::TaskTab &t)
{
    if (!t.grid)
        return 0;
    // 0 when there is no grid, no current row or no columns.
    const int r = t.grid->currentRow();
    if (r < 0 || t.rows.columns().isEmpty())
        return 0;
    // The first column of the result, whatever its name. Example: "SELECT ID, NOME ..." gives ID.
    return t.rows.value(r, 0).toLongLong();
}

} // namespace

void TFCRM::NovoClick(int index)
{
    TaskTab &t = mTabs[index];
    OpenRequest r = CrmOpenings::formRequest(t.def.acionamento);
    handOverContext(r);
    try {
        // Passing the tab makes a save in that form re-read this tab.
        openForm(r, true, false, &t);
    } catch (const std::exception &) {
        // As the system does: a refusal while pressing insert is the form
        // window's to show.
    }
}

void TFCRM::AlterarClick(int index)
{
    TaskTab &t = mTabs[index];
    OpenRequest r = CrmOpenings::formRequest(t.def.acionamento);
    handOverContext(r);
    // 0 when the tab has no current row. The form opens for that key without being pressed.
    r.recordKeyToEdit = crmTabKey(t);
    openForm(r, false, false, &t);
}

void TFCRM::openTaskRow(int index)
{
    TaskTab &t = mTabs[index];
    OpenRequest r = CrmOpenings::formRequest(t.def.acionamento);
    handOverContext(r);
    // The key goes in recordKeyToOpen, not recordKeyToEdit as in AlterarClick.
    r.recordKeyToOpen = crmTabKey(t);
    openForm(r, false, false, &t);
}

void TFCRM::FuncoesEntry(int index)
{
    OpenRequest r = CrmOpenings::formRequest(mTabs[index].def.acionamento);
    // No greeting or phone is passed, unlike handOverContext, and no task tab is tied to the form.
    if (PageControl->currentWidget() == TabAcoes) {
        r.crmAction = currentAcao();
    } else if (PageControl->currentWidget() == TabContas) {
        r.crmEntity = currentEntidade();
    }
    try {
        // Any std::exception from the opening is dropped, as in NovoClick.
        openForm(r, true, false);
    } catch (const std::exception &) {
    }
}

void TFCRM::showTasksForAccount()
{
    const qint64 entidade = currentEntidade();
    for (TaskTab &t : mTabs) {
        // Tabs whose SQL names neither parameter keep their rows and are not re-read.
        if (!t.grid || !(t.usesEntidade || t.usesAcao))
            continue;
        t.params.set(QStringLiteral("ENTIDADE"), entidade);
        // ACAO becomes 0, not null, so statements see an explicit zero action.
        t.params.set(QStringLiteral("ACAO"), 0);
        readTaskTab(t);
    }
    PageControl->setCurrentWidget(TabTarefas);
}

void TFCRM::showTasksForAction()
{
    const qint64 acao = currentAcao();
    for (TaskTab &t : mTabs) {
        if (!t.grid || !(t.usesEntidade || t.usesAcao))
            continue;
        t.params.set(QStringLiteral("ACAO"), acao);
        // ENTIDADE becomes 0, not null, as the mirror of showTasksForAccount.
        t.params.set(QStringLiteral("ENTIDADE"), 0);
        readTaskTab(t);
    }
    PageControl->setCurrentWidget(TabTarefas);
}

void TFCRM::refreshTaskTabs()
{
    // Tabs without a grid return at once inside readTaskTab.
    for (TaskTab &t : mTabs)
        readTaskTab(t);
}

void TFCRM::NumeroEnter()
{
    const QString message =
        QStringLiteral("Selecione a Guia para Efetuar a Busca e Informe o Número do Registro Desejado...");
    const int index = PageTarefas->currentIndex();
    bool ok = false;
    const qint64 number = EditNumero->text().trimmed().toLongLong(&ok);
    // Each case gets the same message: no tab selected, a tab without a form, or a number that
    // does not parse. Example: "abc" leaves ok false.
    if (index < 0 || index >= mTabs.size() || mTabs[index].def.acionamento.isEmpty() || !ok)
        throw UserError(message);
    OpenRequest r = CrmOpenings::formRequest(mTabs[index].def.acionamento);
    // The number is opened for editing and the form pressed.
    r.recordKeyToEdit = number;
    try {
        openForm(r, true, false);
    } catch (const UserError &) {
        // Any refusal from the opening is replaced by the same instruction to pick a tab and
        // number.
        throw UserError(message);
    }
}
