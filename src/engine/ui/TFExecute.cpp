/*
 * Builds and runs one form window over a FormSession. create() opens the session, builds the
 * window, wires the script's record commands and runs the form's script. The constructor plans the
 * layout from the session's definition, makes the helper objects that hold the record logic, then
 * builds the bars, menus and views whose grids and record views are bound to the session's
 * datasets. Buttons, menu entries and navigator actions go through runOperation, which reports
 * errors. The helpers are given callbacks for dialogs, focus and closing. closeEvent asks the
 * session first, then tears down the script, sub-detail windows, binders and grid datasets before
 * closing the session.
 */
#include "engine/ui/TFExecute.h"

#include "dialogs/ChildActivation.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/TFAguarde.h"
#include "engine/ui/TFDEBUG_Integracao.h"
#include "engine/slips/BankSlips.h"
#include "engine/ui/TFEDI_Transf.h"
#include "engine/edi/EdiWindowServices.h"
#include "common/Errors.h"
#include "common/install/UserFiles.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "common/dataset/DatasetModel.h"
#include "common/session/SessionState.h"
#include "engine/properties/ColorNames.h"
#include "engine/properties/ComponentStream.h"
#include "engine/properties/StoredProperties.h"
#include "engine/rules/DadosError.h"
#include "engine/ui/ControlProperties.h"
#include "engine/ui/AutoFillEntry.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/OverflowBar.h"
#include "engine/ui/FormScriptBinding.h"
#include "engine/ui/FormInputHandler.h"
#include "engine/ui/RecordBinder.h"
#include "engine/ui/RuntimeDesigner.h"
#include "engine/ui/TFPropriedades.h"
#include "engine/ui/TFSubDetail.h"
#include "engine/ui/WindowRuleHost.h"
#include "engine/ui/WindowPrompts.h"
#include "engine/records/CentralReplicator.h"
#include "engine/records/FinalSave.h"
#include "engine/workflow/WorkflowPosting.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFile>
#include <QInputDialog>
#include <QUrl>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The background of record-view editors and check boxes' sibling edits, set on each QLineEdit in
// buildRecordView.
const QColor kEditColour(0xF8, 0xF8, 0xF8);

// A horizontal row with 2-pixel margins and spacing; callers add to it through layout(), which is
// why the buttons and commands can use bar->layout().
QWidget *panel(QWidget *parent, const QString &name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    return w;
}

// Resizable, so the content widget's minimum size, set from its controls' bounds, decides when
// scroll bars appear.
QScrollArea *scrollBox(const QString &name, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    return area;
}

void outOfTabOrder(QWidget *w, bool tabStop)
{
    // A control that is no tab stop takes focus only by a click; tab stops keep their widget's
    // default policy.
    if (!tabStop)
        w->setFocusPolicy(Qt::ClickFocus);
}

} // namespace

TFExecute *TFExecute::create(SessionState &session, const OpenRequest &opening, QWidget *parent)
{
    // The session first: it is the part that can fail, and it cleans up
    // after itself when it does.
    std::unique_ptr<FormSession> formSession = FormSession::open(session, opening);
    // If the constructor throws, the session is freed with it, because it has already been moved
    // into the window.
    std::unique_ptr<TFExecute> window(
        new TFExecute(session, std::move(formSession), session.options.upperCaseInput(), parent));
    window->mDictionary = session.dicionario.get();
    window->mInput = new FormInputHandler(*window, session);
    // The rule host's call is routed through runOperation, so a failure in giving up on the
    // central server is reported like any toolbar action.
    window->mInput->ruleHost().centralServerGivenUp = [w = window.get()](bool closeWindow) {
        w->runOperation([w, closeWindow] { w->mRecords->giveUpOnCentralServer(closeWindow); });
    };
    // This must follow the mDictionary assignment, because stored properties are read through it;
    // it also needs the controls that the constructor built.
    window->ApplyStoredProperties();
    // What the script's EditButton presses: the operations themselves, so a
    // refusal reaches the script as its call's failure, not as a dialog.
    RecordOperations &ops = *window->mRecords;
    // These references point into objects that the window owns, so the lambdas below stay valid
    // for the window's life.
    SavePipeline &save = *window->mSave;
    RecordCommands &commands = window->mRecordCommands;
    // Each command first calls its operation directly; the loop below then wraps each one so it
    // runs inside DadosError::translating. For example, commands.save becomes
    // translating(save.run) without the error dialog that runOperation would add.
    commands.insert = [&ops] { ops.insert(); };
    commands.edit = [&ops] { ops.edit(); };
    commands.remove = [&ops] { ops.remove(); };
    commands.cancel = [&ops] { ops.cancel(); };
    commands.save = [&save] { save.run(); };
    commands.first = [&ops] { ops.first(); };
    commands.prior = [&ops] { ops.prior(); };
    commands.next = [&ops] { ops.next(); };
    commands.last = [&ops] { ops.last(); };
    // The database refusing a command reads as the window says it.
    for (RecordCommands::Command *command : {&commands.insert, &commands.edit, &commands.remove, &commands.cancel,
                                             &commands.save, &commands.first, &commands.prior, &commands.next,
                                             &commands.last})
        *command = [inner = *command] { DadosError::translating(inner); };
    // A script that does not compile or fails in its main block leaves no
    // window: the unique pointer takes it down with its session.
    window->mScript = std::make_unique<FormScriptBinding>(*window, window->mRecordCommands);
    // Throws when the script fails; the unique pointer then deletes the window before anything is
    // returned.
    window->mScript->run(window->mSession->script());
    // A failed synchronisation is told; the window stays, on local data. A
    // window opened straight into an operation (a link) has nothing to
    // refuse the user for: it synchronises at its next opening.
    if (!window->mSession->operationPending())
        window->SpeedButton31Click();
    // Ownership passes to the caller only after the script and the synchronisation step have run.
    return window.release();
}

TFExecute::TFExecute(SessionState &session, std::unique_ptr<FormSession> formSession, bool upperCaseInput,
                     QWidget *parent)
    : QWidget(parent), mSession(std::move(formSession)), mSessionState(&session)
{
    // The object name comes from the session, so stored properties and lookups by name follow the
    // form's window name.
    setObjectName(mSession->windowName());
    setWindowTitle(mSession->windowTitle());
    // Closing does not delete the window; closeEvent tears down its parts and sets mClosed, and
    // the object stays for its owner to free.
    setAttribute(Qt::WA_DeleteOnClose, false);

    FormLayoutInput input;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // 768 is used when there is no primary screen.
    input.screenHeight = screen ? screen->availableGeometry().height() : 768;
    input.linkMode = mSession->endMode() == FormEndMode::Link;
    input.upperCaseInput = upperCaseInput;
    const QFontMetrics metrics(font());
    // The plan measures captions with this window's font; the metrics are captured by value, so
    // the lambda does not depend on this frame.
    input.textWidth = [metrics](const QString &text) { return metrics.horizontalAdvance(text); };
    // Built before any build step, since all of them read mPlan.
    mPlan = FormLayoutPlan::build(mSession->definition(), input);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildBars();
    // Order matters: prompts before RecordOperations, which takes them by reference, and
    // RecordOperations before the save, document, command and EDI helpers that all take it by
    // reference.
    mPrompts = std::make_unique<WindowPrompts>(session, this);
    mSession->setPrompts(mPrompts.get());
    mRecords = std::make_unique<RecordOperations>(session, *mSession, *mPrompts);
    mRecords->installMasterRules();
    mSave = std::make_unique<SavePipeline>(*mRecords);
    mDocuments = std::make_unique<RecordDocuments>(*mRecords);
    mCommands = std::make_unique<FormCommands>(*mRecords);
    mEdi = std::make_unique<EdiWindowServices>(session, *mSession, *mRecords);
    mEdi->ediImportFile = mSession->opening().ediImportFile;
    // An empty optional means the user cancelled the parameter dialog.
    mEdi->askParameter = [this](const QString &label) -> std::optional<QString> {
        bool ok = false;
        const QString typed = QInputDialog::getText(this, QStringLiteral("Informe o Parâmetro"), label,
                                                    QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(typed) : std::nullopt;
    };
    // Services are wired before the bars and views that trigger them. buildToolbar fills the save
    // services and needs the panels from buildBars, buildCommands fills Panel22, and applyMode
    // runs last over the three panels.
    buildDocumentServices();
    buildCommandServices();
    buildToolbar();
    buildSaveServices();
    buildCommands();
    buildViews();
    applyMode();
}

TFExecute::~TFExecute()
{
    // Children lose the focus as they go, after this class is gone: the
    // designer's signals must no longer reach it.
    if (dxfDesigner1)
        dxfDesigner1->disconnect(this);
    // The script goes first, so none of its handlers can run against parts being torn down below.
    mScript.reset();
    // It answers the session's rules: it goes while the session is there.
    delete mInput;
    mInput = nullptr;
    // A sub-detail window already deleted leaves its QPointer null, and deleting null does
    // nothing.
    for (const QPointer<TFSubDetail> &w : std::as_const(SubDetailForms))
        delete w.data();
    // Binders and grids observe the datasets: they go before the session.
    qDeleteAll(mBinders);
    mBinders.clear();
    // Grids let go of their datasets before the session member, which owns them, is destroyed
    // after this body.
    const QList<DataGrid *> grids = findChildren<DataGrid *>();
    for (DataGrid *g : grids)
        g->setDataset(nullptr);
}

DataGrid *TFExecute::grid(const QString &name) const
{
    // Null when no control has that name or the control is not a DataGrid.
    return qobject_cast<DataGrid *>(mControls.value(name));
}

void TFExecute::buildBars()
{
    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    Panel3 = panel(top, QStringLiteral("Panel3"));
    Panel9 = panel(top, QStringLiteral("Panel9"));
    Panel13 = panel(top, QStringLiteral("Panel13"));
    // The full toolbar is wider than a narrow window: what does not fit is
    // offered in its "»" menu.
    topLayout->addWidget(new OverflowBar(Panel3, top), 1);
    for (QWidget *p : {Panel9, Panel13})
        topLayout->addWidget(p);
    topLayout->addStretch();
    layout()->addWidget(top);

    // Hidden until buildCommands adds a function or auxiliary command to it.
    Panel22 = panel(this, QStringLiteral("Panel22"));
    Panel22->hide();
    layout()->addWidget(Panel22);

    Help = new QPlainTextEdit(this);
    Help->setObjectName(QStringLiteral("Help"));
    Help->hide();
    // The session's help header, then the plan's help lines, one per line.
    Help->setPlainText((mSession->helpHeader() + mPlan.helpLines).join(QLatin1Char('\n')));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->hide();
}

namespace {

// One toolbar entry: a null hint means kSaveHint, and a default QKeyCombination means no shortcut
// action is made.
struct ToolbarButton
{
    const char *name;
    const char *caption;
    const char *hint;
    QKeyCombination shortcut;
    void (TFExecute::*handler)();
};

const QString kSaveHint =
    QStringLiteral("Confirmação da inclusão ou alteração em andamento - Utilize também o atalho CONTROL-G");

} // namespace

void TFExecute::buildToolbar()
{
    RecordWindowActions &actions = mRecords->window();
    // The focus moves only when the planned first editable edit exists and is on screen.
    actions.focusFirstEditable = [this] {
        if (FirstEditableEdit && FirstEditableEdit->isVisible())
            FirstEditableEdit->setFocus();
    };
    actions.focusField = [this](const QString &field) {
        if (mPlan.views.isEmpty())
            return;
        // The edit is found by its planned name in the first view; for example, view ordem 1 and
        // field CODIGO give "EDT1_CODIGO". A field with no such edit leaves the focus alone.
        if (QWidget *edit = mControls.value(QStringLiteral("EDT%1_%2").arg(mPlan.views.first().ordem).arg(field)))
            edit->setFocus();
    };
    // Deferred: the operation that asks for the close finishes first.
    const auto closeLater = [this] { QTimer::singleShot(0, this, [this] { close(); }); };
    // The same deferred close serves record operations and the save pipeline.
    actions.closeWindow = closeLater;
    mSave->services().closeWindow = closeLater;
    mSave->services().recordSaved = [this](const QString &formCode, const QString &key, const QString &masterText) {
        Q_EMIT recordSaved(formCode, key, masterText);
    };
    // Workflow posting is made per call over the window's records.
    mSave->services().postWorkflow = [this] { return WorkflowPosting(*mRecords).post(); };
    mSave->services().runIntegrations = [this] {
        TFDEBUG_Integracao::Presenter debug;
        // Both presenters live on the stack for one run; the wait window's destructor closes any
        // TFAguarde left open.
        IntegrationWaitWindow wait(this);
        mRecords->runIntegrations(&debug, &wait);
    };
    // A save or delete that wrote outbox rows waits for their first attempt,
    // so that a store out of reach is told at once, with the record saved.
    const auto sendCommitted = [this](const QStringList &rows) {
        // Nothing to wait for without rows or without an outbox in the session.
        if (rows.isEmpty() || !mSessionState || !mSessionState->outbox)
            return;
        TFAguarde wait(this);
        wait.show();
        wait.setProgress(IntegrationEngine::kWaitText);
        // The wait is the store timeout plus 5 seconds, in milliseconds; for example, 30 seconds
        // gives 35000.
        const QString failed = IntegrationEngine::storeFailureMessage(
            mSessionState->outbox->sendNow(rows, (mSessionState->settings.storeTimeoutSeconds + 5) * 1000));
        // A non-empty message becomes a UserError for the save or delete that committed the rows.
        if (!failed.isEmpty())
            throw UserError(failed);
    };
    mSave->services().committed = sendCommitted;
    mRecords->outboxCommitted = sendCommitted;

    // The browse-mode bar on Panel3, the only bar whose entries carry Ctrl shortcuts.
    const ToolbarButton full[] = {
        {"SpeedButton1", "Incluir", "Inclusão de um novo registro - Utilize também o atalho CONTROL-I",
         QKeyCombination(Qt::ControlModifier, Qt::Key_I), &TFExecute::SpeedButton1Click},
        {"SpeedButton8", "Alterar", "Alteração do registro selecionado - Utilize também o atalho CONTROL-A",
         QKeyCombination(Qt::ControlModifier, Qt::Key_A), &TFExecute::SpeedButton8Click},
        {"SpeedButton2", "Excluir", "Exclusão do registro selecionado - Utilize também o atalho CONTROL-E",
         QKeyCombination(Qt::ControlModifier, Qt::Key_E), &TFExecute::SpeedButton2Click},
        {"SpeedButton3", "Gravar", nullptr, QKeyCombination(Qt::ControlModifier, Qt::Key_G), &TFExecute::SpeedButton3Click},
        {"SpeedButton17", "Cancelar", "Cancelamento da inclusão ou alteração em andamento", QKeyCombination(),
         &TFExecute::SpeedButton17Click},
        {"SpeedButton4", "Primeiro", "Primeiro registro", QKeyCombination(), &TFExecute::SpeedButton4Click},
        {"SpeedButton5", "Anterior", "Registro anterior", QKeyCombination(), &TFExecute::SpeedButton5Click},
        {"SpeedButton6", "Próximo", "Próximo registro", QKeyCombination(), &TFExecute::SpeedButton6Click},
        {"SpeedButton7", "Último", "Último registro", QKeyCombination(), &TFExecute::SpeedButton7Click},
    };
    const ToolbarButton documents[] = {
        {"SpeedButton16", "Visualizar", "Se existir documento vinculado ao formulário, visualiza o mesmo antes de ser "
         "impresso...", QKeyCombination(), &TFExecute::SpeedButton16Click},
        {"SpeedButton13", "Imprimir", "Se existir documento vinculado ao formulário, imprime...", QKeyCombination(),
         &TFExecute::SpeedButton13Click},
        {"SpeedButton19", "E-mail", "Se existir documento vinculado ao formulário - envia o mesmo através Outlook",
         QKeyCombination(), &TFExecute::SpeedButton19Click},
        {"SpeedButton18", "Documentos", "Anexa e visualiza documentos eletrônicos ao registro selecionado",
         QKeyCombination(), &TFExecute::SpeedButton18Click},
        {"SpeedButton22", "Gerar EDI", "Gera Arquivo Magnético de EDI", QKeyCombination(), &TFExecute::SpeedButton22Click},
        {"SpeedButton20", "Receber EDI", "Recebe Arquivo de EDI", QKeyCombination(), &TFExecute::SpeedButton20Click},
    };
    // The print bar of a record opened to be seen has its own preview and print.
    const ToolbarButton viewing[] = {
        {"SpeedButton16_2", "Visualizar", "Se existir documento vinculado ao formulário, visualiza o mesmo antes de "
         "ser impresso...", QKeyCombination(), &TFExecute::SpeedButton16Click},
        {"SpeedButton13_2", "Imprimir", "Se existir documento vinculado ao formulário, imprime...", QKeyCombination(),
         &TFExecute::SpeedButton13Click},
    };
    // The link-mode bar on Panel9; its Save has no shortcut and uses kSaveHint.
    const ToolbarButton compact[] = {
        {"SpeedButton15", "Gravar", nullptr, QKeyCombination(), &TFExecute::SpeedButton3Click},
        {"SpeedButton27", "Excluir", "Exclusão do registro selecionado", QKeyCombination(), &TFExecute::SpeedButton2Click},
        {"SpeedButton14", "Fechar", "Fechar o formulário", QKeyCombination(), &TFExecute::SpeedButton14Click},
    };
    const ToolbarButton tools[] = {
        {"SpeedButton11", "Consultar", "Consulta de registros - utilize também o atalho CONTROL-L",
         QKeyCombination(Qt::ControlModifier, Qt::Key_L), &TFExecute::SpeedButton11Click},
        {"SpeedButton10", "Fixar", "Fixa o registro de origem para copiar os dados", QKeyCombination(),
         &TFExecute::SpeedButton10Click},
        {"SpeedButton28", "Copiar", "Copia os dados do registro marcado para copiar para duplicar registros com dados "
         "parecidos", QKeyCombination(), &TFExecute::SpeedButton28Click},
        {"SpeedButton24", "Log", "Visualização do LOG", QKeyCombination(), &TFExecute::SpeedButton24Click},
        {"SpeedButton31", "Sincronizar", "Visualização do LOG", QKeyCombination(), &TFExecute::SpeedButton31Click},
        {"SpeedButton30", "Contabilização", "Visualiza as integrações provenientes do registro selecionado",
         QKeyCombination(), &TFExecute::SpeedButton30Click},
        {"SpeedButton50", "SQL", "Construtor de instruções SQL das tabelas relacionadas ao formulário",
         QKeyCombination(), &TFExecute::SpeedButton50Click},
        {"SpeedButton12", "Ferramentas", "Ferramentas, funções, especiais e atalhos do formulário", QKeyCombination(),
         &TFExecute::SpeedButton12Click},
        {"SpeedButton9", "Ajuda", "Help On-Line", QKeyCombination(), &TFExecute::SpeedButton9Click},
        {"SpeedButton29", "Fechar", "Fechar o formulário", QKeyCombination(), &TFExecute::SpeedButton29Click},
    };
    // The button and its shortcut action call the same handler.
    const auto add = [this](QWidget *bar, const ToolbarButton &b) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setText(QString::fromUtf8(b.caption));
        button->setToolTip(b.hint ? QString::fromUtf8(b.hint) : kSaveHint);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, b.handler);
        bar->layout()->addWidget(button);
        // Entries built with QKeyCombination() get no action, so only the five Ctrl keys are
        // bound.
        if (b.shortcut.key() != Qt::Key_unknown && b.shortcut.toCombined() != 0) {
            auto *action = new QAction(button);
            action->setShortcut(QKeySequence(b.shortcut));
            // The shortcut fires only while the focus is inside this window, so several open form
            // windows with the same keys do not clash.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
            connect(action, &QAction::triggered, this, b.handler);
        }
    };
    // The order of these loops is the order on Panel3: record buttons, document buttons, the
    // locate box, then the tools.
    for (const ToolbarButton &b : full)
        add(Panel3, b);
    for (const ToolbarButton &b : compact)
        add(Panel9, b);
    for (const ToolbarButton &b : documents)
        add(Panel3, b);
    // The locate box: a key typed and Enter (or Tab) shows that record.
    Edit1 = new QLineEdit(QStringLiteral("Registro..."), Panel3);
    // Twice the width of its own placeholder text.
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("Registro...")) * 2);
    Edit1->installEventFilter(this);
    Panel3->layout()->addWidget(Edit1);
    for (const ToolbarButton &b : tools)
        add(Panel3, b);
    // Shown once the window synchronises.
    toolButton(QStringLiteral("SpeedButton31"))->setVisible(false);
    // The view-mode bar on Panel13 has only preview and print.
    for (const ToolbarButton &b : viewing)
        add(Panel13, b);
}

void TFExecute::startForCaller(bool edit)
{
    // Marks the session as called from outside before the insert or edit starts.
    mSession->calledExternally = QStringLiteral("S");
    if (edit)
        SpeedButton8Click();
    else
        SpeedButton1Click();
}

void TFExecute::buildDocumentServices()
{
    RecordDocumentServices &services = mDocuments->services();
    // Resolved at each call, since the shell is set after construction; with no input handler or
    // no shell, the call fails with the factory's missing-window message.
    const auto shell = [this]() -> WindowShell & {
        WindowShell *s = mInput ? mInput->ruleHost().shell() : nullptr;
        if (!s)
            throw UserError(WindowFactory::missingMessage(QStringLiteral("TFExecute_Relat")));
        return *s;
    };
    services.openWindow = [shell](const OpenRequest &request) {
        QObject *window = shell().open(request);
        // A detached window (the document store) was shown modally and is
        // the opener's to free.
        if (request.mode == OpenRequest::Mode::Detached)
            delete window;
    };
    services.openFile = [shell](const QString &path) {
        WindowShell &s = shell();
        // On the desktop, the file opens with the system's handler; in web mode, it is copied to a
        // target that the shell delivers to the browser.
        if (!s.isWebMode()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            return;
        }
        const SessionState &state = s.session();
        s.deliverToBrowser(
            QStringLiteral("pdf"),
            [path](const QString &target) {
                // QFile::copy does not overwrite, so any earlier file at the target is removed
                // first.
                QFile::remove(target);
                if (!QFile::copy(path, target))
                    throw UserError(QStringLiteral("Não Foi Possível Copiar o Arquivo %1...").arg(path));
            },
            QStringLiteral("arquivo_") + UserFiles::safeLogin(state.options.login()) + QStringLiteral(".pdf"));
    };
    services.askRecipient = [this](const QString &proposed) -> std::optional<QString> {
        bool ok = false;
        const QString to = QInputDialog::getText(this, QStringLiteral("E-mail"),
                                                 QStringLiteral("E-mail do destinatário:"), QLineEdit::Normal,
                                                 proposed, &ok);
        // An empty optional means the user cancelled.
        return ok ? std::optional<QString>(to) : std::nullopt;
    };
    services.sendMail = [this](const SmtpAccount &account, const MailMessage &message) {
        const InstallationSettings &settings = mRecords->session().settings;
        // A sender is made for each message from the installation's SMTP settings.
        SmtpSender(SmtpSettings{settings.smtpPlainServers, settings.smtpCaFile}).send(account, message);
    };
}

void TFExecute::SpeedButton16Click()
{
    runOperation([this] { mDocuments->preview(); });
}

void TFExecute::SpeedButton13Click()
{
    runOperation([this] { mDocuments->print(); });
}

void TFExecute::SpeedButton19Click()
{
    runOperation([this] { mDocuments->mail(); });
}

void TFExecute::SpeedButton18Click()
{
    runOperation([this] { mDocuments->documents(); });
}

TFEDI_Transf *TFExecute::EDITransf()
{
    // Made once, parented to this window and kept, so each EDI run reuses the same transfer
    // window.
    if (!mEdiTransf)
        mEdiTransf = new TFEDI_Transf(this);
    return mEdiTransf;
}

void TFExecute::SpeedButton20Click()
{
    runOperation([this] { mEdi->receive(*EDITransf()); });
}

void TFExecute::SpeedButton22Click()
{
    runOperation([this] { mEdi->generate(*EDITransf()); });
}

QToolButton *TFExecute::toolButton(const QString &name) const
{
    return findChild<QToolButton *>(name);
}

void TFExecute::runOperation(const std::function<void()> &operation)
{
    // Three layers: ErrorReporter reports whatever escapes, DadosError turns database errors into
    // the window's wording, and the inner catch reacts to a lost connection before passing the
    // error on.
    ErrorReporter::guarded([&] {
        DadosError::translating([&] {
            try {
                operation();
            } catch (const DatabaseError &e) {
                // A transaction lost with its server takes the window's
                // operation with it; the failure is still the one told.
                if (e.kind() == DbErrorKind::ConnectionFailed) {
                    // A failure while resetting is dropped, so the error that is reported stays
                    // the lost connection.
                    try {
                        mRecords->resetLostOperation();
                    } catch (const std::exception &) {
                    }
                }
                // The original DatabaseError goes on to be translated and reported.
                throw;
            }
        });
    });
}

void TFExecute::SpeedButton1Click()
{
    runOperation([this] { mRecords->insert(); });
}

void TFExecute::SpeedButton8Click()
{
    runOperation([this] { mRecords->edit(); });
}

void TFExecute::SpeedButton2Click()
{
    runOperation([this] { mRecords->remove(); });
}

void TFExecute::SpeedButton17Click()
{
    runOperation([this] { mRecords->cancel(); });
}

void TFExecute::SpeedButton3Click()
{
    runOperation([this] { mSave->run(); });
}

void TFExecute::SpeedButton4Click()
{
    runOperation([this] { mRecords->first(); });
}

void TFExecute::SpeedButton5Click()
{
    runOperation([this] { mRecords->prior(); });
}

void TFExecute::SpeedButton6Click()
{
    runOperation([this] { mRecords->next(); });
}

void TFExecute::SpeedButton7Click()
{
    runOperation([this] { mRecords->last(); });
}

void TFExecute::buildCommands()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto submenu = [](QMenu *parent, const QString &caption, const char *name) {
        QMenu *menu = parent->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    // Takes a member function or a lambda; with this as context, the connection ends when the
    // window does.
    const auto entry = [this](QMenu *menu, const QString &caption, const char *name, auto handler) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    QMenu *operations = submenu(PopupMenu1, QStringLiteral("Operações"), "Operaes1");
    entry(operations, QStringLiteral("Incluir"), "Incluir1", &TFExecute::SpeedButton1Click);
    entry(operations, QStringLiteral("Alterar"), "Alterar1", &TFExecute::SpeedButton8Click);
    entry(operations, QStringLiteral("Excluir"), "Excluir1", &TFExecute::SpeedButton2Click);
    entry(operations, QStringLiteral("Gravar"), "Gravar1", &TFExecute::SpeedButton3Click);
    entry(operations, QStringLiteral("Consultar"), "Consultar1", &TFExecute::SpeedButton11Click);
    entry(operations, QStringLiteral("Visualizar"), "Visualizar1", &TFExecute::SpeedButton16Click);
    entry(operations, QStringLiteral("Imprimir"), "Imprimir1", &TFExecute::Imprimir1Click);
    entry(operations, QStringLiteral("Localizar"), "Localizar1", &TFExecute::Localizar1Click);
    entry(operations, QStringLiteral("Exportar Conteúdo"), "ExportarContedo1", &TFExecute::ExportarContedo1Click);
    entry(operations, QStringLiteral("Importar Conteúdo"), "ImportarContedo1", &TFExecute::ImportarContedo1Click);

    QMenu *navigation = submenu(PopupMenu1, QStringLiteral("Navegação"), "Navegao1");
    entry(navigation, QStringLiteral("Primeiro"), "Primeiro1", &TFExecute::SpeedButton4Click);
    entry(navigation, QStringLiteral("Anterior"), "Anterior1", &TFExecute::SpeedButton5Click);
    entry(navigation, QStringLiteral("Proximo"), "Proximo1", &TFExecute::SpeedButton6Click);
    entry(navigation, QStringLiteral("Último"), "ltimo1", &TFExecute::SpeedButton7Click);

    QMenu *fichario = submenu(PopupMenu1, QStringLiteral("Fichário"), "Fichrio1");
    // A fixed number of "Ficha" entries is always made; those past the plan's captions are hidden.
    // For example, with 3 captions, entry 4 onward is invisible. Each entry passes its 1-based
    // number to SelectFicha.
    for (int t = 1; t <= FormLayoutPlan::kFichaMenuEntries; ++t) {
        QAction *ficha = fichario->addAction(QStringLiteral("Ficha %1").arg(t));
        ficha->setObjectName(QStringLiteral("Ficha%1").arg(t));
        ficha->setVisible(t <= mPlan.fichaMenuCaptions.size());
        if (t <= mPlan.fichaMenuCaptions.size())
            ficha->setText(mPlan.fichaMenuCaptions[t - 1]);
        connect(ficha, &QAction::triggered, this, [this, t] { SelectFicha(t); });
        mFichaActions << ficha;
    }
    entry(PopupMenu1, QStringLiteral("EDI de Exportação"), "EDIdeExportao1", &TFExecute::EDIdeExportao1Click);
    entry(PopupMenu1, QStringLiteral("EDI de Importação"), "EDIdeImportao1", &TFExecute::EDIdeImportao1Click);
    Funes1 = submenu(PopupMenu1, QStringLiteral("Funções"), "Funes1");
    CAuxiliares = submenu(PopupMenu1, QStringLiteral("Consultas Auxiliares"), "CAuxiliares");
    // Ctrl+X, the auto-fill of the field being typed.
    AutoPreenchimento1 = PopupMenu1->addAction(QStringLiteral("Auto-Preenchimento"));
    // The action is added to the window itself, so Ctrl+X works while the menu is closed.
    AutoPreenchimento1->setObjectName(QStringLiteral("AutoPreenchimento1"));
    AutoPreenchimento1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    AutoPreenchimento1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(AutoPreenchimento1);
    connect(AutoPreenchimento1, &QAction::triggered, this, [this] {
        // The widget with the focus when Ctrl+X is pressed is the field that gets auto-filled.
        ErrorReporter::guarded([this] { AutoFillEntry::run(*this, *mSessionState, QApplication::focusWidget()); });
    });
    entry(PopupMenu1, QStringLiteral("Localizar EAN"), "LocalizarEAN1", &TFExecute::LocalizarEAN1Click);
    QMenu *integrations = submenu(PopupMenu1, QStringLiteral("Integrações"), "Integraes1");
    entry(integrations, QStringLiteral("Consulta"), "ConsultarIntegraes1", &TFExecute::ConsultarIntegraes1Click);
    QMenu *integrationDebug = submenu(integrations, QStringLiteral("Debug"), "Debug2");
    // Sets the window's integration debug flag to "S" or "N".
    entry(integrationDebug, QStringLiteral("Sim"), "sIM2", [this] { IntegrationDebug = QStringLiteral("S"); });
    entry(integrationDebug, QStringLiteral("Não"), "No2", [this] { IntegrationDebug = QStringLiteral("N"); });
    entry(PopupMenu1, QStringLiteral("Importação de Dados de Outras Fontes"), "ImportarDadosdoExcel1",
          &TFExecute::ImportarDadosdoExcel1Click);

    Desenvolvimento1 = submenu(PopupMenu1, QStringLiteral("Desenvolvimento"), "Desenvolvimento1");
    entry(Desenvolvimento1, QStringLiteral("Tabelas"), "abelas1", &TFExecute::abelas1Click);
    entry(Desenvolvimento1, QStringLiteral("Formulário"), "Formulrio1", &TFExecute::Formulrio1Click);
    QMenu *debug = submenu(Desenvolvimento1, QStringLiteral("Debug"), "Debug1");
    entry(debug, QStringLiteral("Ativar"), "Ativar1", &TFExecute::Ativar1Click);
    entry(debug, QStringLiteral("Desativar"), "Desativar1", &TFExecute::Desativar1Click);
    entry(Desenvolvimento1, QStringLiteral("Campos do Formulário"), "CamposForm", &TFExecute::CamposFormClick);
    entry(Desenvolvimento1, QStringLiteral("Componentes e Objetos "), "ComponenteseObjetos1",
          &TFExecute::ComponenteseObjetos1Click);
    entry(Desenvolvimento1, QStringLiteral("Validação via Instruções SQL"), "ValidaoviaInstruesSQL1",
          &TFExecute::ValidaoviaInstruesSQL1Click);
    QMenu *identity = submenu(Desenvolvimento1, QStringLiteral("IDENTITY"), "IDENTITY1");
    entry(identity, QStringLiteral("Ligar"), "Ligar1", [this] { setIdentityInsert(true); });
    entry(identity, QStringLiteral("Desligar"), "Desligar1", [this] { setIdentityInsert(false); });
    entry(Desenvolvimento1, QStringLiteral("Exportar Dados para XML"), "ExportarparaXML1", &TFExecute::ExportarparaXML1Click);
    entry(Desenvolvimento1, QStringLiteral("Importar Dados do XML"), "ImportarXML1", &TFExecute::ImportarXML1Click);
    QMenu *design = submenu(Desenvolvimento1, QStringLiteral("Desenvolvimento"), "Desenvolvimento2");
    entry(design, QStringLiteral("Ativar"), "Sim1", &TFExecute::Sim1Click);
    entry(design, QStringLiteral("Desativar"), "No1", &TFExecute::No1Click);
    QMenu *updates = submenu(Desenvolvimento1, QStringLiteral("Atualizações e Integrações"), "AtualizaeseIntegraes1");
    QMenu *finalSave = submenu(updates, QStringLiteral("Gravação Final"), "GravaoFinal1");
    entry(finalSave, QStringLiteral("Sim"), "Sim3", [this] { setSaveSwitch(true, true); });
    entry(finalSave, QStringLiteral("Não"), "No3", [this] { setSaveSwitch(true, false); });
    QMenu *saveIntegrations = submenu(updates, QStringLiteral("Integrações"), "Integraes2");
    entry(saveIntegrations, QStringLiteral("Sim"), "Sim4", [this] { setSaveSwitch(false, true); });
    entry(saveIntegrations, QStringLiteral("Não"), "No4", [this] { setSaveSwitch(false, false); });

    // Goes through closeEvent, so the session may still refuse the close.
    entry(PopupMenu1, QStringLiteral("Sair"), "Sair1", &QWidget::close);
    entry(PopupMenu1, QStringLiteral("Gantt"), "Gantt1", &TFExecute::Gantt1Click);

    // The grid menu, over the grid with the focus (a right click focuses it).
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    QAction *filterBar = entry(PopupMenu3, QStringLiteral("Filtro"), "Filtro1", &TFExecute::Filtro1Click);
    filterBar->setCheckable(true);
    QAction *search = entry(PopupMenu3, QStringLiteral("Localizador"), "Localizador1", &TFExecute::Localizador1Click);
    search->setCheckable(true);
    QAction *sorting = entry(PopupMenu3, QStringLiteral("Ordenação"), "Ordenao1", &TFExecute::Ordenao1Click);
    sorting->setCheckable(true);
    entry(PopupMenu3, QStringLiteral("Filtros Especiais"), "FiltrosEspeciais1", &TFExecute::FiltrosEspeciais1Click);
    entry(PopupMenu3, QStringLiteral("Limpar Filtros Especiais"), "LimparFiltrosEspeciais1",
          &TFExecute::LimparFiltrosEspeciais1Click);
    // The check marks are read from the focused grid just before the menu shows; with no grid, all
    // three are cleared.
    connect(PopupMenu3, &QMenu::aboutToShow, this, [this, search, filterBar, sorting] {
        const DataGrid *grid = focusedGrid();
        search->setChecked(grid && grid->isSearchBarVisible());
        filterBar->setChecked(grid && grid->isFilterBarVisible());
        sorting->setChecked(grid && grid->sortsByTitle());
    });

    auto *bar = static_cast<QHBoxLayout *>(Panel22->layout());
    // Each command gets a menu action with its shortcut and a Panel22 button; both emit the same
    // signal with the command's number. Panel22 shows once any command exists.
    const auto addCommand = [&](const FormCommand &c, QMenu *menu) {
        const bool isFunction = c.kind == FormCommand::Kind::Function;
        auto trigger = [this, n = c.number, isFunction] {
            if (isFunction)
                Q_EMIT functionRequested(n);
            else
                Q_EMIT auxiliaryRequested(n);
        };
        QAction *item = menu->addAction(c.caption);
        item->setToolTip(QString::number(c.number));
        item->setShortcut(QKeySequence(c.shortcut));
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(item);
        connect(item, &QAction::triggered, this, trigger);

        auto *button = new QToolButton(Panel22);
        button->setText(c.caption);
        button->setToolTip(QString::number(c.number));
        button->setAutoRaise(true);
        // The button is sized to its caption plus 25 pixels, and 20 pixels high.
        button->setFixedSize(fontMetrics().horizontalAdvance(c.caption) + 25, 20);
        connect(button, &QToolButton::clicked, this, trigger);
        bar->addWidget(button);
        Panel22->show();
    };
    for (const FormCommand &c : mSession->functions())
        addCommand(c, Funes1);
    for (const FormCommand &c : mSession->auxiliaries())
        addCommand(c, CAuxiliares);
    bar->addStretch();
    // Handlers are connected after the commands are built, which is fine, since signals fire only
    // on later clicks.
    connect(this, &TFExecute::functionRequested, this, &TFExecute::FuncaoClick);
    connect(this, &TFExecute::auxiliaryRequested, this, &TFExecute::AuxiliarClick);
}

void TFExecute::buildCommandServices()
{
    FormCommands::Services &services = mCommands->services();
    services.askText = [this](const QString &title, const QString &text) -> std::optional<QString> {
        const RuntimeDesignerHold hold(dxfDesigner1);
        bool ok = false;
        const QString answer = QInputDialog::getText(this, title, text, QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(answer) : std::nullopt;
    };
    services.focusedGridDataset = [this]() -> Dataset * {
        DataGrid *grid = focusedGrid();
        return grid ? grid->dataset() : nullptr;
    };
    // The focused control's view ordem is looked up in mControlView, which holds the editors,
    // memos and check boxes of record views; any other focus gives null.
    services.focusedEditDataset = [this]() -> Dataset * {
        const QWidget *focus = QApplication::focusWidget();
        const auto view = mControlView.constFind(focus);
        return view == mControlView.constEnd() ? nullptr : datasetOf(*view);
    };
}

DataGrid *TFExecute::focusedGrid() const
{
    // While a menu or a dialog of the window is up (or just gone) the
    // application's focus is not the window's: the window's own focus
    // child is the control the user left.
    QWidget *focus = QApplication::focusWidget();
    // The application's focus is used only when it lies inside this window.
    if (!focus || !isAncestorOf(focus))
        focus = focusWidget();
    // Walks up from the focused widget, so focus in a grid's cell editor still finds the grid.
    for (QWidget *w = focus; w && w != this; w = w->parentWidget()) {
        if (auto *grid = qobject_cast<DataGrid *>(w))
            return grid;
    }
    return nullptr;
}

void TFExecute::Localizador1Click()
{
    if (DataGrid *grid = focusedGrid())
        grid->setSearchBarVisible(!grid->isSearchBarVisible());
}

void TFExecute::NavigatorSearchClick(DataGrid *grid)
{
    // The navigator passes its own grid, which need not have the focus.
    if (grid)
        grid->setSearchBarVisible(!grid->isSearchBarVisible());
}

void TFExecute::setShell(WindowShell *shell)
{
    // The shell is passed to the input handler and the commands; mInput exists from create()
    // onward, so this must come after create().
    mShell = shell;
    mInput->setShell(shell);
    mCommands->setShell(shell);
}

void TFExecute::FuncaoClick(int n)
{
    runOperation([this, n] { mCommands->runFunction(n); });
}

void TFExecute::AuxiliarClick(int n)
{
    runOperation([this, n] { mCommands->openAuxiliary(n); });
}

void TFExecute::startExternalOperation(bool edit)
{
    // Marks the session as called from outside, then starts an edit or an insert.
    mSession->calledExternally = QStringLiteral("S");
    if (edit)
        SpeedButton8Click();
    else
        SpeedButton1Click();
}

void TFExecute::buildViews()
{
    // The master area always exists; with pages, it shares a vertical splitter with the tab
    // control, and without pages, it fills the window.
    ScrollMaster = scrollBox(QStringLiteral("ScrollMaster"), this);
    if (mPlan.hasPages()) {
        MasterSplitter = new QSplitter(Qt::Vertical, this);
        MasterSplitter->setObjectName(QStringLiteral("MasterSplitter"));
        MasterSplitter->addWidget(ScrollMaster);
        PageControl = new QTabWidget(MasterSplitter);
        PageControl->setObjectName(QStringLiteral("PageControl"));
        MasterSplitter->addWidget(PageControl);
        // The header keeps its stored height as the window grows or
        // shrinks; without the stretch factors the splitter would share
        // the window out in the proportion of these two numbers.
        MasterSplitter->setStretchFactor(0, 0);
        MasterSplitter->setStretchFactor(1, 1);
        // The second size only asks for all the remaining height for the pages.
        MasterSplitter->setSizes({mPlan.masterHeight, 10000});
        layout()->addWidget(MasterSplitter);
        for (const PlannedSheet &sheet : mPlan.sheets) {
            auto *page = new QWidget(PageControl);
            page->setObjectName(sheet.name);
            auto *pageLayout = new QVBoxLayout(page);
            pageLayout->setContentsMargins(0, 0, 0, 0);
            pageLayout->addWidget(scrollBox(sheet.scrollName, page));
            PageControl->addTab(page, sheet.caption);
            // Only the first kMaxFichas pages can be reached as fichas; every page is still named
            // in mControls.
            if (Fichas.size() < FormLayoutPlan::kMaxFichas)
                Fichas << page;
            mControls.insert(sheet.name, page);
        }
        PageControl->setCurrentIndex(0);
        connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    } else {
        static_cast<QVBoxLayout *>(layout())->addWidget(ScrollMaster, 1);
    }
    mControls.insert(QStringLiteral("ScrollMaster"), ScrollMaster);

    auto *status = panel(this, QStringLiteral("Panel24"));
    Panel24 = status;
    // Shows the server process id of the session's connection.
    status->layout()->addWidget(new QLabel(QStringLiteral("SPID:") + QString::number(mSession->serverProcessId()), status));
    Label_Hint = new QLabel(status);
    Label_Hint->setObjectName(QStringLiteral("Label_Hint"));
    status->layout()->addWidget(Label_Hint);
    static_cast<QHBoxLayout *>(status->layout())->addStretch();
    layout()->addWidget(status);

    const FormModel &model = mSession->model();
    // Limited by both the planned views and the model's datasets.
    for (int i = 0; i < mPlan.views.size() && i < model.dataSetCount(); ++i) {
        const PlannedView &view = mPlan.views[i];
        // A tab of -1 puts the view's grid in its own sub-detail window with its entry and exit
        // SQL, rather than in this window.
        if (view.tab == -1) {
            auto *sub = new TFSubDetail(this);
            sub->setWindowTitle(view.subDetailCaption);
            sub->ParentGridName = view.parentGridName;
            sub->EntrySql = view.entrySql;
            sub->ExitSql = view.exitSql;
            buildGrid(view, sub->DBGrid1);
            SubDetailForms << sub;
            continue;
        }
        // The container is found by the scroll area's object name; a view whose container is not
        // found is not built.
        auto *area = findChild<QScrollArea *>(view.container);
        if (area)
            area->setWidget(buildView(view, area));
    }
}

QWidget *TFExecute::buildView(const PlannedView &view, QWidget *container)
{
    auto *content = new QWidget(container);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    QToolBar *navigator = nullptr;
    if (view.navigator) {
        navigator = new QToolBar(content);
        navigator->setObjectName(QStringLiteral("Navegador") + QString::number(view.ordem));
        layout->addWidget(navigator);
    }
    // A grid takes precedence; otherwise, a record view gets its controls, and any other view is
    // left empty.
    if (!view.gridName.isEmpty()) {
        auto *grid = new DataGrid(content);
        grid->setObjectName(view.gridName);
        layout->addWidget(grid, 1);
        buildGrid(view, grid);
        if (navigator)
            buildNavigator(navigator, view, grid);
    } else if (view.kind == ViewKind::RecordView) {
        if (navigator)
            buildNavigator(navigator, view, nullptr);
        auto *record = new QWidget(content);
        layout->addWidget(record, 1);
        buildRecordView(view, record);
    } else {
        layout->addStretch();
    }
    return content;
}

void TFExecute::buildNavigator(QToolBar *bar, const PlannedView &view, DataGrid *grid)
{
    // A view with no dataset gets an empty navigator.
    Dataset *ds = datasetOf(view.ordem);
    if (!ds)
        return;
    // In view mode, the buttons that change data are disabled; the moving, refresh and search
    // buttons stay.
    const bool viewOnly = mSession->endMode() == FormEndMode::View;
    // Rows are added and deleted as the grid's own keys do, so the header of
    // a new record is posted first and a delete asks and is logged.
    const auto insertRow = [this, ds, grid] {
        // Without a grid or an input handler, rows are appended and removed straight on the
        // dataset and records.
        if (grid && mInput)
            mInput->GridInsertRow(grid);
        else
            ds->append();
    };
    const auto deleteRow = [this, ds, grid] {
        if (grid && mInput)
            mInput->GridDeleteRow(grid);
        else
            mRecords->removeDetailRow(*ds);
    };
    const struct
    {
        const char *name;
        const char *glyph;
        const char *hint;
        bool changes;
        std::function<void()> action;
    } buttons[] = {
        {"First", "|◀", "Primeiro", false, [ds] { ds->first(); }},
        {"Prior", "◀", "Anterior", false, [ds] { ds->prior(); }},
        {"Next", "▶", "Próximo", false, [ds] { ds->next(); }},
        {"Last", "▶|", "Último", false, [ds] { ds->last(); }},
        {"Insert", "+", "Incluir", true, insertRow},
        {"Delete", "−", "Excluir", true, deleteRow},
        {"Edit", "▲", "Alterar", true, [ds] { ds->edit(); }},
        {"Post", "✓", "Gravar", true, [ds] { ds->post(); }},
        {"Cancel", "✗", "Cancelar", true, [ds] { ds->cancel(); }},
        {"Refresh", "↻", "Atualizar", false, [ds] { ds->refresh(); }},
        {"Search", "🔍", "Localizar", false, [this, grid] { NavigatorSearchClick(grid); }},
    };
    for (const auto &b : buttons) {
        // A record view has no rows to search.
        if (!grid && qstrcmp(b.name, "Search") == 0)
            continue;
        QAction *action = bar->addAction(QString::fromUtf8(b.glyph));
        action->setObjectName(bar->objectName() + QString::fromLatin1(b.name));
        action->setToolTip(QString::fromUtf8(b.hint));
        // For example, Insert has changes set, so it is disabled in view mode, while Next is not.
        action->setEnabled(!(b.changes && viewOnly));
        // Each button runs through runOperation, so its errors are reported like the toolbar's.
        connect(action, &QAction::triggered, this, [this, run = b.action] { runOperation(run); });
    }
}

Dataset *TFExecute::datasetOf(int viewOrdem) const
{
    // Linear search by ordem; null when no view has it.
    for (const auto &v : mSession->model().views()) {
        if (v->def.ordem == viewOrdem)
            return v->dataset.get();
    }
    return nullptr;
}

void TFExecute::buildGrid(const PlannedView &view, DataGrid *grid)
{
    Dataset *ds = datasetOf(view.ordem);
    if (!ds)
        return;
    QList<GridColumn> columns;
    // Planned columns whose field the dataset lacks are dropped, not shown empty.
    for (const GridColumn &c : view.columns) {
        if (ds->findField(c.field))
            columns << c;
    }
    grid->setDataset(ds, columns);
    grid->setSelectedColumn(view.selectedColumn);
    grid->setToolTip(view.gridHint);
    // The auto-fill reads what Ctrl+X opens from the grid itself.
    grid->setWhatsThis(view.gridHelpKeyword);
    // A barcode grid selects whole rows and cannot be edited.
    if (view.barcodeGrid) {
        grid->setRowSelect(true);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    if (mSession->endMode() == FormEndMode::View)
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A refused edit is shown as a user error.
    connect(grid, &DataGrid::editRefused, this, [](const QString &message) { ErrorReporter::report(UserError(message)); });
    mControls.insert(grid->objectName(), grid);
}

void TFExecute::buildRecordView(const PlannedView &view, QWidget *content)
{
    Dataset *ds = datasetOf(view.ordem);
    if (!ds)
        return;
    // Parented to the window, but also listed so closeEvent and the destructor can delete binders
    // before the datasets go.
    auto *binder = new RecordBinder(*ds, this);
    mBinders << binder;
    connect(binder, &RecordBinder::refused, this, [](const QString &message) { ErrorReporter::report(UserError(message)); });
    const bool viewOnly = mSession->endMode() == FormEndMode::View;
    QRect bounds;
    for (const PlannedControl &c : view.controls) {
        QWidget *w = nullptr;
        switch (c.kind) {
        case PlannedControlKind::Label:
            w = new QLabel(c.caption, content);
            break;
        case PlannedControlKind::Edit:
        case PlannedControlKind::LookupEdit: {
            auto *edit = new QLineEdit(content);
            edit->setReadOnly(c.readOnly || viewOnly);
            if (c.password)
                edit->setEchoMode(QLineEdit::Password);
            if (c.upperCase) {
                // The text is upper-cased as typed; the cursor is put back because setText moves
                // it to the end.
                connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
                    const int cursor = edit->cursorPosition();
                    edit->setText(text.toUpper());
                    edit->setCursorPosition(cursor);
                });
            }
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Base, kEditColour);
            edit->setPalette(palette);
            edit->setFrame(false);
            if (ds->findField(c.field))
                binder->bind(edit, c.field);
            // Only a plain edit can be the first editable, and only the first one whose name
            // matches the plan.
            if (c.kind == PlannedControlKind::Edit && !FirstEditableEdit && c.name == mPlan.firstEditableEdit)
                FirstEditableEdit = edit;
            w = edit;
            break;
        }
        case PlannedControlKind::Memo: {
            auto *memo = new QPlainTextEdit(content);
            memo->setReadOnly(c.readOnly || viewOnly);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            if (ds->findField(c.field))
                binder->bind(memo, c.field);
            w = memo;
            break;
        }
        case PlannedControlKind::CheckBox: {
            auto *check = new QCheckBox(content);
            check->setEnabled(!(c.readOnly || viewOnly));
            if (ds->findField(c.field))
                binder->bind(check, c.field);
            w = check;
            break;
        }
        case PlannedControlKind::Button: {
            auto *button = new QToolButton(content);
            button->setText(c.caption);
            button->setEnabled(c.clickable && !viewOnly);
            connect(button, &QToolButton::clicked, this, [this, name = c.name] { Q_EMIT lookupButtonClicked(name); });
            w = button;
            break;
        }
        }
        w->setObjectName(c.name);
        // Labels and buttons have no dataset, so focusedEditDataset never finds them.
        if (c.kind != PlannedControlKind::Label && c.kind != PlannedControlKind::Button)
            mControlView.insert(w, view.ordem);
        w->setGeometry(c.rect);
        if (!c.hint.isEmpty())
            w->setToolTip(c.hint);
        w->setWhatsThis(c.helpKeyword);
        outOfTabOrder(w, c.tabStop);
        mControls.insert(c.name, w);
        // The content's minimum size is the controls' bounds plus a 20-pixel margin; for example,
        // controls reaching 400 by 300 give at least 420 by 320.
        bounds = bounds.united(c.rect);
    }
    content->setMinimumSize(bounds.right() + 20, bounds.bottom() + 20);
}

void TFExecute::applyMode()
{
    const FormEndMode mode = mSession->endMode();
    // One panel per mode: Browse shows Panel3, Link shows Panel9 and View shows Panel13; they are
    // both hidden and disabled otherwise.
    Panel3->setVisible(mode == FormEndMode::Browse);
    Panel3->setEnabled(mode == FormEndMode::Browse);
    Panel9->setVisible(mode == FormEndMode::Link);
    Panel9->setEnabled(mode == FormEndMode::Link);
    Panel13->setVisible(mode == FormEndMode::View);
    Panel13->setEnabled(mode == FormEndMode::View);
}

void TFExecute::SelectFicha(int n)
{
    // fichaTab gives a 1-based tab, or 0 for none; for example, tab 2 selects index 1.
    const int tab = mPlan.fichaTab(n);
    if (tab == 0 || !PageControl)
        return;
    PageControl->setCurrentIndex(tab - 1);
    auto *area = PageControl->widget(tab - 1)->findChild<QScrollArea *>();
    if (!area || !area->widget())
        return;
    // The first control of the tab takes the focus when it is an editor or
    // a grid; a navigator bar leaves the focus where it is.
    for (QObject *child : area->widget()->children()) {
        // The content's layout is among its children but is not a widget, so it is passed over.
        if (auto *grid = qobject_cast<DataGrid *>(child)) {
            grid->setFocus();
            // The grid keeps its current row, or goes to row 0 when it has none.
            if (grid->model() && grid->model()->rowCount() > 0)
                grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row() < 0 ? 0 : grid->currentIndex().row(), 0));
            return;
        }
        if (qobject_cast<QToolBar *>(child))
            return;
        // Any other widget child is the record view; the focus goes to its first direct-child line
        // edit.
        if (auto *record = qobject_cast<QWidget *>(child)) {
            const QList<QLineEdit *> edits = record->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly);
            if (!edits.isEmpty())
                edits.first()->setFocus();
            return;
        }
    }
}

void TFExecute::PageControlChange()
{
    FormModel &model = mSession->model();
    const QString key = model.masterKey();
    for (int i = 0; i < model.dataSetCount(); ++i) {
        Dataset &ds = model.dataSet(i);
        // Only browsing datasets that are not filtered to nothing ("1=2") and that have the master
        // key field are refreshed. Each refresh is guarded, so one failure does not stop the rest.
        if (ds.state() == DatasetState::Browse && ds.filterText() != QLatin1String("1=2") && ds.findField(key))
            ErrorReporter::guarded([&ds] { ds.refresh(); });
    }
}

void TFExecute::closeEvent(QCloseEvent *event)
{
    // A second close after teardown is accepted at once, with nothing left to check or free.
    if (mClosed) {
        event->accept();
        return;
    }
    try {
        // The session may refuse the close with a UserError; the window then stays open and the
        // message is shown.
        mSession->checkCanClose();
    } catch (const UserError &e) {
        event->ignore();
        ErrorReporter::report(e);
        return;
    }
    // The script context dies with the window: its handlers go quiet.
    mScript.reset();
    for (const QPointer<TFSubDetail> &w : std::as_const(SubDetailForms))
        delete w.data();
    SubDetailForms.clear();
    qDeleteAll(mBinders);
    mBinders.clear();
    for (DataGrid *g : findChildren<DataGrid *>())
        g->setDataset(nullptr);
    // Passes the header's height when the window has pages, and -1 otherwise.
    mSession->close(MasterSplitter ? ScrollMaster->height() : -1);
    mClosed = true;
    event->accept();
}

bool TFExecute::event(QEvent *event)
{
    // Runs the session's activation only while the window is open; a failure is reported, and the
    // event still goes on to QWidget.
    if (event->type() == QEvent::WindowActivate && !mClosed && ChildActivation::isOwn(this))
        ErrorReporter::guarded([this] { mSession->activate(); });
    return QWidget::event(event);
}

void TFExecute::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click over a grid focuses it, so the grid menu's actions, which act on the focused
    // grid, reach that grid. Anywhere else, the main menu opens.
    QWidget *under = childAt(mapFromGlobal(event->globalPos()));
    for (QWidget *w = under; w && w != this; w = w->parentWidget()) {
        if (auto *grid = qobject_cast<DataGrid *>(w)) {
            grid->setFocus(Qt::PopupFocusReason);
            PopupMenu3->popup(event->globalPos());
            return;
        }
    }
    PopupMenu1->popup(event->globalPos());
}

void TFExecute::ApplyStoredProperties()
{
    // The designer is made here, so create() must call this only after the constructor has built
    // the controls.
    dxfDesigner1 = new RuntimeDesigner(this);
    dxfDesigner1->setObjectName(QStringLiteral("dxfDesigner1"));
    connect(dxfDesigner1, &RuntimeDesigner::controlSelected, this, &TFExecute::GeneratedLabelClick);
    connect(dxfDesigner1, &RuntimeDesigner::controlEntered, this, &TFExecute::GeneratedLabelClick);
    connect(dxfDesigner1, &RuntimeDesigner::controlLeft, this, &TFExecute::GeneratedControlExit);
    connect(dxfDesigner1, &RuntimeDesigner::controlChanged, this, [](QWidget *) {
        if (TFPropriedades *tool = TFPropriedades::instance(false))
            tool->refreshValues();
    });
    // With no dictionary, nothing is stored and each control keeps its planned look.
    const StoredProperties stored = mDictionary ? StoredProperties::read(*mDictionary, mSession->formCode()) : StoredProperties();
    const auto applyTo = [&](QWidget *w) {
        if (!w)
            return;
        if (const std::optional<QByteArray> blob = stored.stream(w->objectName())) {
            // A corrupt or foreign stream is ignored: the control keeps the
            // look the layout gave it.
            const ComponentStream::Result read = ComponentStream::read(*blob);
            // Grids are left out. When a control's stored geometry reaches past its parent, the
            // parent's minimum size grows to the control's edge plus 20, so the scroll area
            // reaches it.
            if (read.component && ControlProperties::apply(w, *read.component) && !qobject_cast<DataGrid *>(w)) {
                if (QWidget *content = w->parentWidget())
                    content->setMinimumSize(content->minimumSize().expandedTo(
                        QSize(w->geometry().right() + 20, w->geometry().bottom() + 20)));
            }
        }
        // Every planned control goes to the designer, whether or not it had stored properties.
        dxfDesigner1->addControl(w);
    };
    for (const PlannedView &view : std::as_const(mPlan.views)) {
        for (const PlannedControl &c : view.controls)
            applyTo(mControls.value(c.name));
        if (!view.gridName.isEmpty())
            applyTo(mControls.value(view.gridName));
    }
}

void TFExecute::GeneratedLabelClick(QWidget *control)
{
    // Only while some window is in design mode (its tool window shows) is
    // the control inspected; otherwise the tool is neither made nor fed.
    if (TFPropriedades *tool = TFPropriedades::instance(false); tool && tool->isVisible())
        tool->inspect(control);
    // Brings this window forward when the control belongs to a window that is not active.
    if (!isActiveWindow())
        activateWindow();
    Label_Hint->setText(control->toolTip());
    // The edit being typed in stands out; not in design mode, where the
    // inspector must see and store the control's own colour.
    const bool isEdit = qobject_cast<QLineEdit *>(control) || qobject_cast<QPlainTextEdit *>(control);
    // The highlight applies only to a text editor that has the focus, outside design mode, and not
    // already highlighted.
    if (!isEdit || dxfDesigner1->isActive() || !control->hasFocus() || mEntered == control)
        return;
    // The last highlighted control gets its colour back before the new one takes the highlight.
    GeneratedControlExit(mEntered);
    mEntered = control;
    mEnteredPalette = control->palette();
    QPalette entered = mEnteredPalette;
    // Uses the "clInfoBk" colour, or 0 when the name is unknown.
    entered.setColor(QPalette::Base, ControlProperties::colour(ColorNames::value(QStringLiteral("clInfoBk")).value_or(0), control));
    control->setPalette(entered);
}

void TFExecute::GeneratedControlExit(QWidget *control)
{
    // Back to the colour it had, the stored one included.
    if (!control || control != mEntered)
        return;
    // The palette saved on entry comes back, including any colour applied from stored properties.
    control->setPalette(mEnteredPalette);
    mEntered.clear();
}

void TFExecute::Sim1Click()
{
    runOperation([this] {
        // Design mode needs the user's "FERRAMENTAS" right; without it, the refusal is reported
        // through runOperation.
        if (!mSessionState->user.hasRight(QStringLiteral("FERRAMENTAS")))
            throw UserError(QStringLiteral("Acesso Restrito..."));
        setDesignMode(true);
    });
}

void TFExecute::No1Click()
{
    setDesignMode(false);
}

void TFExecute::setDesignMode(bool on)
{
    // Turning design mode on drops the highlight first, so the inspector sees the control's own
    // colour.
    if (on)
        GeneratedControlExit(mEntered);
    dxfDesigner1->setActive(on);
    // The tool window is made only when turning on; turning off with no tool window ends here.
    TFPropriedades *tool = TFPropriedades::instance(on);
    if (!tool)
        return;
    if (on) {
        tool->EditedWindow = this;
        tool->show();
    } else if (tool->EditedWindow == this) {
        tool->inspect(nullptr);
        tool->hide();
    }
}

bool TFExecute::callScriptProcedure(const QString &name)
{
    // False when there is no script or it does not declare the procedure.
    return mScript && mScript->callIfDeclared(name);
}
