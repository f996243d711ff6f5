/*
 * Builds the workflow inbox window: two read-only views of the WORKFLOW table, one of the user's
 * pending events and one of his last decided ones, each shown in a DataGrid, plus a notes editor
 * for the current pending event. The constructor clones the session's connection, opens an
 * execution key and log sink, builds the widgets and ends with refresh(). refresh() also runs on
 * every window activation and after each decision. approve() and reject() gather the chosen events
 * and any typed notes, ask for confirmation and hand the decisions to a WorkflowApproval that
 * service() builds on the cloned connection.
 */
#include "modules/ui/TFWorkflw.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/dataset/Lookup.h"
#include "common/db/Connection.h"
#include "common/log/ExecutionKeyProperty.h"
#include "common/outbox/OutboxDrainer.h"
#include "common/session/SessionState.h"
#include "common/session/WindowShell.h"
#include "dialogs/ErrorReporter.h"
#include "engine/form/ExecutionLogSink.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/WindowPrompts.h"
#include "modules/workflow/WorkflowApproval.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

const QString TFWorkflw::kInsertRefused = QStringLiteral("Inclusão Não Permitida...");
const QString TFWorkflw::kApproveQuestion = QStringLiteral("Confirma a Aprovação\n do WORKFLOW");
const QString TFWorkflw::kRejectQuestion = QStringLiteral("Confirma a Reprovação\n do WORKFLOW");

namespace {

// How many decided events the history list keeps; refresh() uses it, less one, as the OFFSET that
// finds the oldest LIMITE to show.
constexpr int kHistoryRows = 100;

// Every inbox field is read-only; size stays 0 for the numbers, dates and memos that pass no size.
FieldDefinition inboxField(const QString &name, FieldKind kind, int size = 0)
{
    FieldDefinition d;
    d.name = name;
    d.kind = kind;
    d.size = size;
    d.readOnly = true;
    return d;
}

// A user's name beside the number that names him.
FieldDefinition userName(Connection &connection, const QString &name, const QString &keyField)
{
    // A calculated field, 100 long, filled by matching keyField's value against USUARIOS.USUARIO
    // and showing that user's NOME.
    FieldDefinition d = inboxField(name, FieldKind::Calculated, 100);
    d.lookup = std::make_shared<Lookup>(connection, QStringLiteral("USUARIOS"), QStringLiteral("USUARIO"),
                                        QStringLiteral("NOME"));
    d.lookupKeyField = keyField;
    return d;
}

// Builds one read-only view of WORKFLOW under the given name. pending adds STATUS, TIPO, the step
// fields and OBSERVACOES, which showNotes() and approve() read from the inbox; the history list
// goes without them.
std::unique_ptr<Dataset> eventList(Connection &connection, const QString &name, bool pending)
{
    auto ds = std::make_unique<Dataset>(connection, QStringLiteral("WORKFLOW"), name);
    ds->addField(inboxField(QStringLiteral("WORKFLOW"), FieldKind::Number));
    ds->addField(inboxField(QStringLiteral("FORMULARIO_ORIGEM"), FieldKind::Number));
    ds->addField(inboxField(QStringLiteral("TAB_MASTER_ORIGEM"), FieldKind::Number));
    ds->addField(inboxField(QStringLiteral("REG_MASTER_ORIGEM"), FieldKind::Number));
    ds->addField(inboxField(QStringLiteral("DATA_HORA"), FieldKind::DateTime));
    ds->addField(inboxField(QStringLiteral("USUARIO_LOGADO"), FieldKind::Number));
    ds->addField(inboxField(QStringLiteral("DESTINATARIO"), FieldKind::Number));
    ds->addField(inboxField(QStringLiteral("EVENTO"), FieldKind::String, 255));
    ds->addField(inboxField(QStringLiteral("ACAO"), FieldKind::String, 255));
    ds->addField(inboxField(QStringLiteral("LIMITE"), FieldKind::DateTime));
    ds->addField(inboxField(QStringLiteral("ENTIDADE"), FieldKind::Number));
    ds->addField(inboxField(QStringLiteral("PAI"), FieldKind::Number));
    ds->addField(inboxField(QStringLiteral("ANTERIOR"), FieldKind::Number));
    ds->addField(inboxField(QStringLiteral("ACIONAMENTO"), FieldKind::String, 50));
    if (pending) {
        ds->addField(inboxField(QStringLiteral("STATUS"), FieldKind::String, 1));
        ds->addField(inboxField(QStringLiteral("TIPO"), FieldKind::String, 1));
        ds->addField(inboxField(QStringLiteral("WORKFLOW_FORMULARIO"), FieldKind::String, 50));
        ds->addField(inboxField(QStringLiteral("WORKFLOW_ORDEM"), FieldKind::Number));
        ds->addField(inboxField(QStringLiteral("OBSERVACOES"), FieldKind::Memo));
    }
    ds->addField(userName(connection, QStringLiteral("USUARIO_LOGADO_NOME"), QStringLiteral("USUARIO_LOGADO")));
    ds->addField(userName(connection, QStringLiteral("DESTINATARIO_NOME"), QStringLiteral("DESTINATARIO")));
    // Read in the order of the deadline (the decision, once decided).
    ds->setKeyFields({QStringLiteral("LIMITE"), QStringLiteral("WORKFLOW")});
    ds->setReadOnly(true);
    return ds;
}

// Columns for either list in this order: Workflow, Ocorrência, then Baixa (LIMITE) for the history
// only, origin user, Evento, then Registro for the inbox only, and Ação last.
QList<GridColumn> inboxColumns(bool pending)
{
    QList<GridColumn> columns{{QStringLiteral("WORKFLOW"), QStringLiteral("Workflow"), 70, true},
                              {QStringLiteral("DATA_HORA"), QStringLiteral("Ocorrência"), 150, true}};
    if (!pending)
        columns << GridColumn{QStringLiteral("LIMITE"), QStringLiteral("Baixa"), 150, true};
    columns << GridColumn{QStringLiteral("USUARIO_LOGADO_NOME"), QStringLiteral("Usuário de Origem"), 160, true}
            << GridColumn{QStringLiteral("EVENTO"), QStringLiteral("Evento"), 240, true};
    if (pending)
        columns << GridColumn{QStringLiteral("REG_MASTER_ORIGEM"), QStringLiteral("Registro"), 90, true};
    columns << GridColumn{QStringLiteral("ACAO"), QStringLiteral("Ação"), 240, true};
    return columns;
}

// Key of the list's current event, or 0 when the list is empty or has no current row; callers
// treat 0 and below as nothing chosen.
qint64 workflowOf(const Dataset &list)
{
    if (list.isEmpty() || list.currentRow() < 0)
        return 0;
    return list.fieldByName(QStringLiteral("WORKFLOW")).value().toLongLong();
}

} // namespace

TFWorkflw::TFWorkflw(SessionState &session, WindowShell &shell, QWidget *parent)
    : QWidget(parent), mSession(session), mShell(shell)
{
    setObjectName(QStringLiteral("FWORKFLW"));
    setWindowTitle(QStringLiteral("Workflow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Falls back to 800x600 for each side the session does not give as a positive size.
    setGeometry(1, 1, session.childWidth > 0 ? session.childWidth : 800,
                session.childHeight > 0 ? session.childHeight : 600);
    // Checked before the clone and the execution row, so a window without a database opens
    // nothing.
    if (!session.dados)
        throw UserError(QStringLiteral("Não Há Conexão com o Banco de Dados..."));
    // The datasets, their user lookups and every approval below run on this clone, never on the
    // session's connection.
    mConnection = session.dados->clone();
    // The execution row carries the clone's server process id; the key is kept for the window's
    // whole life because the destructor closes it.
    mExecutionKey = session.executionLog.openExecution(QStringLiteral("F"), QStringLiteral("FWORKFLW"),
                                                       mConnection->serverProcessId());
    ExecutionKeyProperty::set(this, mExecutionKey);
    mLog = std::make_unique<ExecutionLogSink>(session.executionLog, mExecutionKey, QStringLiteral("F"),
                                              QStringLiteral("FWORKFLW"));
    mPrompts = std::make_unique<WindowPrompts>(session, this);

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    // Creates each button, names it, adds it to the bar and runs its action inside
    // ErrorReporter::guarded on every click, so a thrown UserError stays inside the slot.
    const auto button = [this, buttons](QPushButton *&b, const char *name, const QString &text,
                                        std::function<void()> action) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [action] { ErrorReporter::guarded(action); });
    };
    button(btnIncluir, "btnIncluir", QStringLiteral("Incluir"), [this] { insert(); });
    button(btnAprovar, "btnAprovar", QStringLiteral("Aprovar"), [this] { approve(); });
    button(btnReprovar, "btnReprovar", QStringLiteral("Reprovar"), [this] { reject(); });
    // The LOG button only reloads both lists.
    button(btnLog, "btnLog", QStringLiteral("Visualização do LOG"), [this] { refresh(); });
    buttons->addStretch();
    // Sits in the bar between the stretch and Fechar. approve() fills it and always sets it back
    // to 0, on success and on error.
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    buttons->addWidget(ProgressBar1);
    button(btnFechar, "btnFechar", QStringLiteral("Fechar"), [this] { close(); });
    layout->addLayout(buttons);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    DBGrid1 = new DataGrid(splitter);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    PageControl = new QTabWidget(splitter);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Created without a parent; addTab reparents it into the tab widget, as it does for DBGrid2.
    Observacoes = new QPlainTextEdit;
    Observacoes->setObjectName(QStringLiteral("Observacoes"));
    PageControl->addTab(Observacoes, QStringLiteral("Informações"));
    DBGrid2 = new DataGrid;
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    PageControl->addTab(DBGrid2, QStringLiteral("Últimas Operações"));
    layout->addWidget(splitter, 1);

    mInbox = eventList(*mConnection, QStringLiteral("WORKFLOW"), true);
    mHistory = eventList(*mConnection, QStringLiteral("ULTIMAS_OPERACOES"), false);
    DBGrid1->setDataset(mInbox.get(), inboxColumns(true));
    DBGrid1->setRowSelect(true);
    // Several events are approved at once.
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid2->setDataset(mHistory.get(), inboxColumns(false));
    DBGrid2->setRowSelect(true);
    // Moving to another inbox row reloads the notes. Text typed for the previous event is dropped,
    // because showNotes() also resets the modified flag.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showNotes(); });
    // Either list opens the origin of its own current event, guarded like the buttons.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { ErrorReporter::guarded([this] { openOrigin(*mInbox); }); });
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this,
            [this] { ErrorReporter::guarded([this] { openOrigin(*mHistory); }); });

    mShell.addWindowEntry(this, QStringLiteral("Workflow"));
    // The first refresh opens both datasets with the user's filters.
    refresh();
}

TFWorkflw::~TFWorkflw()
{
    // The grids let go of the datasets first, so neither holds a dataset that is being freed; only
    // then are the lists freed and the execution closed.
    DBGrid1->setDataset(nullptr);
    DBGrid2->setDataset(nullptr);
    mInbox.reset();
    mHistory.reset();
    mSession.executionLog.closeExecution(mExecutionKey);
}

bool TFWorkflw::event(QEvent *event)
{
    // Decisions taken elsewhere show as soon as the user comes back.
    if (event->type() == QEvent::WindowActivate && mInbox)
        ErrorReporter::guarded([this] { refresh(); });
    return QWidget::event(event);
}

// Builds a new WorkflowApproval on each call, from the clone, the session's dictionary and user,
// the execution key and log. The variables carry the form name, an empty second value, the login
// and the local company.
WorkflowApproval TFWorkflw::service()
{
    WorkflowApprovalContext context;
    context.connection = mConnection.get();
    context.dictionary = mSession.dicionario.get();
    context.user = mSession.user.userId();
    context.executionKey = mExecutionKey;
    context.log = mLog.get();
    context.variables = {QStringLiteral("FWORKFLW"), QString(), mSession.options.login(), mSession.localCompany};
    context.passwordSalt = mSession.settings.passwordSalt;
    return WorkflowApproval(context);
}

void TFWorkflw::insert()
{
    // Always throws; the Incluir button exists only to refuse.
    throw UserError(kInsertRefused);
}

// Reloads both lists for the session's user and then the notes of the inbox's current event.
void TFWorkflw::refresh()
{
    const qint64 user = mSession.user.userId();
    // A closed list gets the filter and opens. A list already on the same filter is refreshed. A
    // list on another filter only gets the new one.
    const auto show = [](Dataset &list, const Filter &filter) {
        if (!list.isActive()) {
            list.setFilter(filter);
            list.open();
        } else if (list.filter() == filter) {
            list.refresh();
        } else {
            list.setFilter(filter);
        }
    };
    // Inbox: this user's events whose STATUS is still P.
    show(*mInbox, Filter::equals(QStringLiteral("DESTINATARIO"), user)
                      .where(QStringLiteral("STATUS"), Filter::Op::Equal, QStringLiteral("P")));
    // The last decided events: from the hundredth newest decision on.
    Filter decided = Filter::equals(QStringLiteral("DESTINATARIO"), user)
                         .where(QStringLiteral("STATUS"), Filter::Op::NotEqual, QStringLiteral("P"));
    // Newest-first, OFFSET 99 yields the hundredth decision's LIMITE. With 250 decisions it
    // returns row 100's LIMITE; with fewer than 100 there is no such row, and the history keeps
    // every decision.
    const QVariant oldest = mConnection->selectValue(
        QStringLiteral("SELECT LIMITE FROM WORKFLOW WHERE DESTINATARIO = :USUARIO AND STATUS <> 'P' "
                       "ORDER BY LIMITE DESC, WORKFLOW DESC LIMIT 1 OFFSET %1")
            .arg(kHistoryRows - 1),
        {{QStringLiteral("USUARIO"), user}});
    // GreaterOrEqual also keeps decisions that share the hundredth's LIMITE, so the history can
    // hold a few more than 100 rows.
    if (!oldest.isNull())
        decided.where(QStringLiteral("LIMITE"), Filter::Op::GreaterOrEqual, oldest);
    show(*mHistory, decided);
    // The newest decision is the row the user sees first.
    if (!mHistory->isEmpty())
        mHistory->last();
    showNotes();
}

// Shows the current inbox event's notes, or nothing for an empty inbox. It clears the modified
// flag so that approve() and reject() send notes only when the user has typed since.
void TFWorkflw::showNotes()
{
    Observacoes->setPlainText(mInbox->isEmpty() ? QString()
                                                : mInbox->fieldByName(QStringLiteral("OBSERVACOES")).asString());
    Observacoes->document()->setModified(false);
}

// Approves the selected inbox rows as a batch, or only the current event when at most one row is
// selected. All the decisions go to WorkflowApproval in one call.
void TFWorkflw::approve()
{
    // Read before the question: its dialog hands the activation back.
    const qint64 current = workflowOf(*mInbox);
    std::optional<QString> typed;
    if (Observacoes->document()->isModified())
        typed = Observacoes->toPlainText();
    QList<int> rows;
    // The selected row numbers are also taken before the question; in a batch each is visited with
    // moveTo to read its event key, which moves the inbox's current row.
    for (const QModelIndex &index : DBGrid1->selectionModel()->selectedRows())
        rows << index.row();
    // Declining still refreshes, so the list shows decisions taken meanwhile.
    if (!mPrompts->confirm(kApproveQuestion)) {
        refresh();
        return;
    }
    // A single selected row is not a batch: it is decided as current, on the single path, where a
    // failure throws instead of being collected. Three selected rows give a batch of three, with a
    // bar maximum of 3.
    const bool batch = rows.size() > 1;
    QList<WorkflowApproval::Decision> decisions;
    if (batch) {
        for (const int row : std::as_const(rows)) {
            mInbox->moveTo(row);
            decisions << WorkflowApproval::Decision{workflowOf(*mInbox), {}};
        }
    } else if (current > 0) {
        decisions << WorkflowApproval::Decision{current, {}};
    }
    // The notes typed for the current event go with its decision.
    for (WorkflowApproval::Decision &d : decisions) {
        if (d.event == current)
            d.notes = typed;
    }
    // Nothing to decide, as with an empty inbox and no selection, ends like a refusal.
    if (decisions.isEmpty()) {
        refresh();
        return;
    }
    // A batch advances one step per event through the callback. A single decision shows a fixed 1
    // of 2, because the callback ignores it.
    ProgressBar1->setMaximum(batch ? int(decisions.size()) : 2);
    ProgressBar1->setValue(batch ? 0 : 1);
    WorkflowApproval::Result result;
    // On any throw, including a single decision's error rethrown by approve(), the bar is reset
    // and the lists are reloaded before the error goes on.
    try {
        result = service().approve(decisions, batch, [this, batch](int position) {
            if (batch)
                ProgressBar1->setValue(position);
        });
    } catch (...) {
        ProgressBar1->setValue(0);
        refresh();
        throw;
    }
    ProgressBar1->setValue(ProgressBar1->maximum());
    // The session's outbox is told of the commit only when it exists and the approvals queued
    // outbox rows.
    if (!result.outboxRows.isEmpty() && mSession.outbox)
        mSession.outbox->committed();
    // The row after the approved one is the one to stand on again.
    if (!mInbox->isEmpty()) {
        // Stands on the last selected row, or the current one, and steps one row further. next is
        // read before refresh() so that locate() can stand on that event again after the approved
        // ones leave the list.
        mInbox->moveTo(rows.isEmpty() ? mInbox->currentRow() : rows.last());
        mInbox->next();
    }
    const qint64 next = workflowOf(*mInbox);
    refresh();
    if (next > 0)
        mInbox->locate(QStringLiteral("WORKFLOW"), next);
    if (batch)
        DBGrid1->clearSelection();
    ProgressBar1->setValue(0);
    // Batch failures are raised only after the window is back in order; the events that succeeded
    // are already committed.
    const QString failures = WorkflowApproval::failureMessage(result.failures);
    if (!failures.isEmpty())
        throw UserError(failures);
}

// Rejects only the current event. The Refresh guard reloads the lists on every way out: declined,
// nothing current, success or a throw from reject(). Any std::exception from that refresh is
// swallowed in the destructor.
void TFWorkflw::reject()
{
    // Read before the question, as in approve().
    const qint64 current = workflowOf(*mInbox);
    const bool yes = mPrompts->confirm(kRejectQuestion);
    struct Refresh
    {
        TFWorkflw &window;
        ~Refresh()
        {
            try {
                window.refresh();
            } catch (const std::exception &) {
            }
        }
    } refreshAfter{*this};
    if (!yes || current <= 0)
        return;
    WorkflowApproval::Decision decision{current, {}};
    // Notes go along only when edited since showNotes(); otherwise the row's OBSERVACOES is left
    // as it is.
    if (Observacoes->document()->isModified())
        decision.notes = Observacoes->toPlainText();
    service().reject(decision);
}

// Opens the window behind the list's current event, chosen by the trimmed ACIONAMENTO. Empty does
// nothing. CRM, in any case, opens TFCRM on ENTIDADE. Any other value, such as "ped", opens form
// FORM_PED through TFExecute with currentObjectCode "ped" and the REG_MASTER_ORIGEM record.
void TFWorkflw::openOrigin(Dataset &list)
{
    if (list.isEmpty())
        return;
    const QString origin = list.fieldByName(QStringLiteral("ACIONAMENTO")).asString().trimmed();
    if (origin.isEmpty())
        return;
    if (origin.compare(QLatin1String("CRM"), Qt::CaseInsensitive) == 0) {
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFCRM"), QStringLiteral("FCRM"));
        request.crmEntity = list.fieldByName(QStringLiteral("ENTIDADE")).value().toLongLong();
        mShell.open(request);
        return;
    }
    const QString name = QStringLiteral("FORM_") + origin.toUpper();
    // An open window of that form gives way to the origin, unless the user
    // has an operation pending in it: it refuses to close with its own
    // message and stays, edits and all.
    if (QPointer<QObject> open = mShell.FindChildByName(name)) {
        auto *window = qobject_cast<QWidget *>(open.data());
        if (window && !window->close()) {
            mShell.ShowChildByName(name);
            return;
        }
        // The QPointer turns null if closing deleted the window, so FreeChildByName runs only for
        // one still alive.
        if (open)
            mShell.FreeChildByName(name);
    }
    OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFExecute"), name);
    request.currentObjectCode = origin;
    request.recordKeyToOpen = list.fieldByName(QStringLiteral("REG_MASTER_ORIGEM")).value().toLongLong();
    mShell.open(request);
}
