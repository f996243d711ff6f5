/*
 * Builds the login dialog: a Login tab with the user, password and server fields and the
 * environment table, a settings tab of fields and check boxes, a progress bar, buttons and a
 * status line. The fields are kept by number in mEdits and mChecks and copied to and from
 * mSession.options around each LoginService call. The options are loaded from QSettings in the
 * constructor and saved in done(). The dialog is also the LoginUi through which the service
 * reports progress and status and asks its questions. Activation runs in showEvent, or, after
 * activateAfterFirstPaint, is queued from the first paint and run at once if Conectar or Confirmar
 * comes first.
 */
#include "app/ui/login/TFAcesso.h"

#include "app/login/LoginOptionsStore.h"
#include "app/ui/login/EmptyTableFace.h"
#include "app/ui/login/LoginMessages.h"
#include "app/ui/login/LoginWidgets.h"
#include "app/ui/login/TFAlterar_Senha.h"
#include "app/ui/login/TFVersao.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// One caption shared by the placeholder face and the real table, so the header does not change
// when the table replaces the face.
QString gridCaption()
{
    return QStringLiteral("Ambiente");
}

// The number is both the index into mEdits and the suffix of the object name, for example 8 gives
// "Edit8".
struct EditField
{
    int number;
    const char *caption;
};

// Numbers 4 to 7 appear in neither list, so mEdits[4..7] stay null; readOptions and writeOptions
// skip null slots for that reason.
const EditField kLoginEdits[] = {{1, "Usuário"}, {2, "Senha"}, {3, "Servidor"}};
const EditField kSettingEdits[] = {{8, "Resolução............"}, {9, "x"}, {10, "Auto-Formulário....."},
                                   {11, "Tempo"}, {12, "Empresa Fixa........."}, {13, "Caixa Fixo............."},
                                   {14, "LPT1 Fixa............."}};
// Slot 0 is empty so that caption i belongs to CheckBox i; the loop that uses it runs from 1 to
// 10.
const char *const kCheckCaptions[] = {nullptr,
                                      "Trocar o TAB por ENTER",
                                      "Trocar o Ponto pela Vírgula",
                                      "Inicializar Registro ao Confirmar a Gravação",
                                      "Agente de EDI",
                                      "Caixa Alta (Fixo)",
                                      "Login Requerido a cada Transação",
                                      "Agente de e-Mail",
                                      "Auto-Impressão",
                                      "Formatação Automática do Formulário",
                                      "Auto - Commit"};

} // namespace

TFAcesso::TFAcesso(SessionState &session, const QStringList &arguments, QWidget *parent)
    : QDialog(parent), mSession(session), mService(std::make_unique<LoginService>(session, arguments, static_cast<LoginUi *>(this)))
{
    setObjectName(QStringLiteral("FAcesso"));
    setWindowTitle(QStringLiteral("TALVENOR - Versão ") + LoginService::kVersion);

    auto *layout = new QVBoxLayout(this);
    auto *pages = new QTabWidget(this);
    layout->addWidget(pages);

    auto makeEdit = [this](QWidget *page, QFormLayout *form, const EditField &f) {
        auto *edit = new QLineEdit(page);
        edit->setObjectName(QStringLiteral("Edit%1").arg(f.number));
        form->addRow(QString::fromUtf8(f.caption), edit);
        // Edits are reachable only through this array and edit(); the lambda captures nothing
        // else.
        mEdits[f.number] = edit;
    };

    auto *loginPage = new QWidget(pages);
    auto *loginForm = new QFormLayout(loginPage);
    for (const EditField &f : kLoginEdits)
        makeEdit(loginPage, loginForm, f);
    mEdits[2]->setEchoMode(QLineEdit::Password);
    // The environment table itself is made when it is first needed (see
    // grid()); until then its empty face holds its place.
    mGridFace = new EmptyTableFace(gridCaption(), loginPage);
    loginForm->addRow(mGridFace);
    pages->addTab(loginPage, QStringLiteral("Login"));

    auto *settingsPage = new QWidget(pages);
    auto *settingsForm = new QFormLayout(settingsPage);
    for (const EditField &f : kSettingEdits)
        makeEdit(settingsPage, settingsForm, f);
    for (int i = 1; i <= 10; ++i) {
        mChecks[i] = new QCheckBox(QString::fromUtf8(kCheckCaptions[i]), settingsPage);
        mChecks[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i));
        settingsForm->addRow(mChecks[i]);
    }
    pages->addTab(settingsPage, QStringLiteral("Configurações"));

    mProgress = new QProgressBar(this);
    mProgress->setObjectName(QStringLiteral("ProgressBar1"));
    // Positions reported through progress() are shown on a 0 to 8 scale.
    mProgress->setRange(0, 8);
    layout->addWidget(mProgress);

    auto *buttons = new QHBoxLayout;
    auto makeButton = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // No button here is auto-default, so Enter in a field never clicks a button on its own;
        // confirmOnEnter below restores Enter for Confirmar.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    auto *support = makeButton("Suporte", QStringLiteral("Suporte"));
    support->setToolTip(QStringLiteral("Acionamento do Suporte Técnico..."));
    buttons->addStretch();
    mConectar = makeButton("cxButton3", QStringLiteral("Conectar"));
    mConfirmar = makeButton("cxButton2", QStringLiteral("Confirmar"));
    auto *cancel = makeButton("cxButton1", QStringLiteral("Cancelar"));
    layout->addLayout(buttons);

    auto *statusLine = new QHBoxLayout;
    mStatus = new QLabel(this);
    mStatus->setObjectName(QStringLiteral("Status"));
    mVersion = new QLabel(this);
    mVersion->setObjectName(QStringLiteral("Versao"));
    statusLine->addWidget(mStatus, 1);
    statusLine->addWidget(mVersion);
    layout->addLayout(statusLine);

    connect(mConectar, &QPushButton::clicked, this, &TFAcesso::conectar);
    connect(mConfirmar, &QPushButton::clicked, this, &TFAcesso::confirmar);
    connect(cancel, &QPushButton::clicked, this, &TFAcesso::cancelar);
    connect(support, &QPushButton::clicked, this, &TFAcesso::startSupport);
    // Enter in the user field moves to the password field instead of confirming.
    connect(mEdits[1], &QLineEdit::returnPressed, mEdits[2], qOverload<>(&QWidget::setFocus));
    // Enter in the password field, or on Confirmar itself, clicks Confirmar.
    LoginWidgets::confirmOnEnter(mConfirmar, {mEdits[2]});

    // The options of the last run are back before the first show, so the
    // automatic steps of the activation see them.
    QSettings stored;
    // Stored options go into mSession.options first, then readOptions copies them into the
    // widgets.
    LoginOptionsStore::load(mSession.options, stored, mSession.installRoot);
    readOptions();
}

TFAcesso::~TFAcesso() = default;

QLineEdit *TFAcesso::edit(int number) const
{
    // Returns null outside 1 to 14, and also for 4 to 7, which are never created.
    return number >= 1 && number <= 14 ? mEdits[number] : nullptr;
}

QCheckBox *TFAcesso::checkBox(int number) const
{
    return number >= 1 && number <= 10 ? mChecks[number] : nullptr;
}

QTableWidget *TFAcesso::grid()
{
    // Made once; later calls return the same table.
    if (mGrid)
        return mGrid;
    // Given the face's parent, the login page, so it sits where the face was.
    mGrid = new QTableWidget(0, 1, mGridFace->parentWidget());
    mGrid->setObjectName(QStringLiteral("cxGrid1"));
    mGrid->setHorizontalHeaderLabels({gridCaption()});
    mGrid->horizontalHeader()->setStretchLastSection(true);
    mGrid->verticalHeader()->hide();
    mGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    mGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    mGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mGrid->installEventFilter(this);
    // In the face's place, in the layout and between the server and the
    // settings page in the tab order, as if it had been made first.
    delete mGridFace->parentWidget()->layout()->replaceWidget(mGridFace, mGrid);
    QWidget::setTabOrder(mEdits[3], mGrid);
    // A widget added to an already visible parent stays hidden until shown explicitly.
    mGrid->show();
    // After the swap the face is deleted and its pointer nulled, so nothing points at the
    // destroyed widget.
    delete std::exchange(mGridFace, nullptr);
    return mGrid;
}

void TFAcesso::readOptions()
{
    for (int i = 1; i <= 14; ++i) {
        // The password (2) is never copied from or to the options, and the missing numbers are
        // skipped.
        if (mEdits[i] && i != 2)
            mEdits[i]->setText(mSession.options.edit(i));
    }
    for (int i = 1; i <= 10; ++i)
        mChecks[i]->setChecked(mSession.options.checkBox(i));
}

void TFAcesso::writeOptions()
{
    for (int i = 1; i <= 14; ++i) {
        if (mEdits[i] && i != 2)
            mSession.options.setEdit(i, mEdits[i]->text());
    }
    for (int i = 1; i <= 10; ++i)
        mSession.options.setCheckBox(i, mChecks[i]->isChecked());
    // Also records the vertical position of field 13 within its page.
    mSession.options.setEdit13Top(mEdits[13]->y());
}

void TFAcesso::activateAfterFirstPaint(std::function<bool()> prepare)
{
    mPrepare = std::move(prepare);
    // Clearing the queued flag lets the next paint queue the run.
    mActivationPending = true;
    mActivationQueued = false;
}

void TFAcesso::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Without a pending activation it runs during show; with one, paintEvent schedules it.
    if (!mActivationPending)
        activation();
}

void TFAcesso::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (mActivationPending && !mActivationQueued) {
        // Set before queuing so that later paints before the call runs do not queue it again.
        mActivationQueued = true;
        // Queued, so that the whole window reaches the screen first.
        QMetaObject::invokeMethod(this, [this] { runPendingActivation(); }, Qt::QueuedConnection);
    }
}

bool TFAcesso::runPendingActivation()
{
    // Already run, by the queued call or by a button, so there is nothing left to do.
    if (!mActivationPending)
        return true;
    // Cleared before anything else runs, so a later queued call or button press finds nothing
    // pending.
    mActivationPending = false;
    // Whatever runs from here on may look at the table.
    grid();
    // Taken out of the member so it runs at most once.
    const std::function<bool()> prepare = std::exchange(mPrepare, {});
    if (prepare && !prepare()) {
        // The start ends here; the options stay as they were stored.
        QDialog::done(QDialog::Rejected);
        return false;
    }
    activation();
    return true;
}

void TFAcesso::activation()
{
    // Gives the service the dialog's current geometry before the login runs.
    LoginService::setChildSize(mSession, geometry());
    mVersion->setText(QStringLiteral("Versão - ") + LoginService::kVersion);
    // The widgets are written to the options so activate() sees them, then read back so the
    // widgets show what it changed.
    writeOptions();
    // A UserError is shown, and the rest of the activation still runs.
    LoginMessages::guarded(this, [&] { mService->activate(); });
    readOptions();
    // Whether the fixed-company field and the credentials can be edited is decided by the service
    // after activation.
    mEdits[12]->setReadOnly(mService->fixedCompanyReadOnly());
    for (int i : {1, 2, 3})
        mEdits[i]->setReadOnly(mService->credentialsReadOnly());
    showEnvironments();
    // The table takes the focus only when there is an environment to choose and the login is
    // neither web nor automatic.
    if (!mService->environments().isEmpty() && !mService->webMode() && !mService->startArguments().automatic)
        grid()->setFocus();
    // Queued: activation runs inside show(), before exec() has its event
    // loop, and a dialog closed then would leave exec() waiting for ever.
    if (mService->loginResult() == 1)
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
}

void TFAcesso::showEnvironments()
{
    const QList<Environment> &envs = mService->environments();
    QTableWidget *table = grid();
    // setRowCount drops rows past the new count; setItem replaces and owns each item, so a second
    // call does not duplicate rows.
    table->setRowCount(static_cast<int>(envs.size()));
    for (int row = 0; row < envs.size(); ++row)
        table->setItem(row, 0, new QTableWidgetItem(envs.at(row).description));
    // Row 0 becomes current, so Confirmar uses the first environment without a click; an empty
    // list leaves currentRow at -1.
    if (!envs.isEmpty())
        table->setCurrentCell(0, 0);
}

void TFAcesso::conectar()
{
    // A press before the first paint runs the activation now; if prepare answered false the dialog
    // is already closing.
    if (mActivationPending && !runPendingActivation())
        return;
    writeOptions();
    // The environments are shown again even when connecting failed, so the table matches the
    // service's current list.
    const bool ok = LoginMessages::guarded(this, [&] { mService->connect(); });
    showEnvironments();
    // Focus moves to the table only after a successful connect.
    if (ok && !mService->webMode() && !mService->startArguments().automatic)
        grid()->setFocus();
}

void TFAcesso::confirmar()
{
    // An activation that logged in by itself leaves nothing to confirm.
    if (mActivationPending && (!runPendingActivation() || mService->loginResult() == 1))
        return;
    // The typed fields reach the options before confirm() reads them.
    writeOptions();
    LoginService::Outcome outcome{};
    // Is -1 when the table has no current row; the value is passed on unchanged.
    const int row = grid()->currentRow();
    // On an error the message has been shown and the outcome is not used.
    if (!LoginMessages::guarded(this, [&] { outcome = mService->confirm(row, mEdits[1]->text(), mEdits[2]->text()); }))
        return;
    switch (outcome) {
    // The password field is emptied so the user types it again after the change.
    case LoginService::Outcome::PasswordChangeRequired:
        mEdits[2]->clear();
        break;
    case LoginService::Outcome::LoggedIn:
        // Both accept() and reject() pass through done(), which saves the options.
        accept();
        break;
    case LoginService::Outcome::Updated:
        reject();
        break;
    }
}

void TFAcesso::cancelar()
{
    // The service is told first; reject() then closes the dialog through done(), which saves the
    // options.
    mService->cancel();
    reject();
}

// Every close through accept(), reject() or done() writes the widgets back and saves the options;
// only the failed-prepare path bypasses it.
void TFAcesso::done(int result)
{
    writeOptions();
    QSettings stored;
    LoginOptionsStore::save(mSession.options, stored, mSession.installRoot);
    QDialog::done(result);
}

bool TFAcesso::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the table moves on to the user field when it is empty, otherwise to the password.
    // The key is consumed so the table does not act on it.
    if (watched == mGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            (mEdits[1]->text().isEmpty() ? mEdits[1] : mEdits[2])->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFAcesso::startSupport()
{
    LoginMessages::guarded(this, [&] {
        // The program name comes from the session settings.
        const QString name = mSession.settings.supportProgram;
        // Only a program of the install root itself may be started from here.
        const bool plain = !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..");
        // A refused name and a failed start give the same UserError, which guarded() shows.
        if (!plain || !QProcess::startDetached(QDir(mSession.installRoot).filePath(name), {}))
            throw UserError(QStringLiteral("Não Foi Possível Carregar o Aplicativo de Suporte Técnico..."));
    });
}

void TFAcesso::progress(int position)
{
    mProgress->setValue(position);
}

void TFAcesso::status(const QString &text)
{
    mStatus->setText(text);
}

void TFAcesso::waitShow(const QString &text)
{
    mStatus->setText(text);
    // repaint() paints at once rather than scheduling it, so the text appears even while the
    // caller keeps the event loop busy.
    mStatus->repaint();
}

void TFAcesso::waitClose()
{
    mStatus->clear();
}

bool TFAcesso::askRetry(const QString &question)
{
    // True only for OK.
    return LoginMessages::question(this, question);
}

void TFAcesso::warn(const QString &text)
{
    LoginMessages::warning(this, text);
}

void TFAcesso::newVersionInstalled()
{
    // A modal notice on the stack, destroyed once it closes.
    TFVersao notice(this);
    notice.exec();
}

void TFAcesso::passwordChangeRequired()
{
    // Made on first need and kept as a child of this dialog for later requests.
    if (!mPasswordDialog)
        mPasswordDialog = new TFAlterar_Senha(mSession, this);
    mPasswordDialog->setReason(LoginService::kWeakPasswordReason);
    // Reason and fields are reset on each request, so earlier input is not shown again.
    mPasswordDialog->clearFields();
    mPasswordDialog->exec();
}

void TFAcesso::fillStatusBar(const QStringList &panels, const QString &label)
{
    // Does nothing until a filler has been set.
    if (mStatusBarFiller)
        mStatusBarFiller(panels, label);
}
