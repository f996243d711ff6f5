/*
 * A password-change dialog that owns a private LoginService, built over the session with an empty
 * argument list and with the dialog itself as LoginUi. Through that LoginUi the service's wait
 * display and retry question come back to this dialog's overrides. Each showing clears the three
 * password fields. Confirm passes them to changePassword inside LoginMessages::guarded and, only
 * on success, shows a notice and accepts. The reason label stays hidden until setReason gives it
 * non-empty text.
 */
#include "app/ui/login/TFAlterar_Senha.h"

#include "dialogs/SharedDialogs.h"
#include "dialogs/TFAguarde.h"
#include "app/ui/login/LoginMessages.h"
#include "app/ui/login/LoginWidgets.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The service receives this dialog as its LoginUi; the cast selects the private base, which is
// reachable here inside the class.
TFAlterar_Senha::TFAlterar_Senha(SessionState &session, QWidget *parent)
    : QDialog(parent), mService(std::make_unique<LoginService>(session, QStringList(), static_cast<LoginUi *>(this)))
{
    setObjectName(QStringLiteral("FAlterar_Senha"));
    setWindowTitle(QStringLiteral("Alteração de Senha"));
    auto *form = new QFormLayout(this);
    mReason = new QLabel(this);
    mReason->setObjectName(QStringLiteral("Motivo"));
    mReason->hide();
    form->addRow(mReason);
    mCurrent = LoginWidgets::addField(this, form, "Edit1", QStringLiteral("Senha Atual"), true);
    mNew = LoginWidgets::addField(this, form, "Edit2", QStringLiteral("Nova Senha"), true);
    mValidation = LoginWidgets::addField(this, form, "Edit3", QStringLiteral("Validação"), true);
    const auto [ok, cancel] = LoginWidgets::addConfirmCancel(this, form);
    connect(ok, &QPushButton::clicked, this, &TFAlterar_Senha::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Focus given to the dialog is forwarded to the current-password field.
    setFocusProxy(mCurrent);
}

void TFAlterar_Senha::clearFields()
{
    mCurrent->clear();
    mNew->clear();
    mValidation->clear();
    mCurrent->setFocus();
}

void TFAlterar_Senha::setReason(const QString &reason)
{
    mReason->setText(reason);
    mReason->setVisible(!reason.isEmpty());
}

void TFAlterar_Senha::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    clearFields();
}

void TFAlterar_Senha::confirm()
{
    if (LoginMessages::guarded(this, [&] { mService->changePassword(mCurrent->text(), mNew->text(), mValidation->text()); })) {
        LoginMessages::information(this, QStringLiteral("Senha Alterada com Sucesso..."));
        accept();
    }
}

TFAlterar_Senha::~TFAlterar_Senha() = default;

// Fetches the shared wait dialog, shows it, then puts `text` in its progress line.
void TFAlterar_Senha::waitShow(const QString &text)
{
    TFAguarde &wait = SharedDialogs::get<TFAguarde>();
    wait.show();
    wait.setProgress(text);
}

void TFAlterar_Senha::waitClose()
{
    // The wait dialog is hidden only when one exists; with none there is nothing to close.
    if (SharedDialogs::exists<TFAguarde>())
        SharedDialogs::get<TFAguarde>().hide();
}

bool TFAlterar_Senha::askRetry(const QString &question)
{
    // The user's yes/no answer is returned unchanged to the service.
    return LoginMessages::question(this, question);
}
