/*
 * A web-mode login dialog that collects ID, user and password, copies them into the main login
 * window's edits and hands the work to that window's LoginService through confirmWeb. The server
 * always comes from command-line argument 2. When argument 3 is non-empty it fills the ID and
 * locks the field. The dialog accepts only when the guarded call succeeds.
 */
#include "app/ui/login/TFAcesso_Web.h"

#include "app/ui/login/LoginMessages.h"
#include "app/ui/login/LoginWidgets.h"
#include "app/ui/login/TFAcesso.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TFAcesso_Web::TFAcesso_Web(TFAcesso &login, QWidget *parent) : QDialog(parent), mLogin(login)
{
    setObjectName(QStringLiteral("FAcesso_Web"));
    setWindowTitle(QStringLiteral("TALVENOR - Versão ") + LoginService::kVersion);
    auto *form = new QFormLayout(this);
    mId = LoginWidgets::addField(this, form, "EditID", QStringLiteral("ID"));
    mUser = LoginWidgets::addField(this, form, "Edit1", QStringLiteral("Usuário"));
    mPassword = LoginWidgets::addField(this, form, "Edit2", QStringLiteral("Senha"), true);
    const auto [ok, cancel] = LoginWidgets::addConfirmCancel(this, form);
    connect(ok, &QPushButton::clicked, this, &TFAcesso_Web::confirmar);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    LoginWidgets::confirmOnEnter(ok, {mPassword});

    // A non-empty argument 3 fixes the ID: the field becomes read-only and leaves the focus chain,
    // so the user cannot change it.
    const QString id = login.service().argument(3);
    if (!id.isEmpty()) {
        mId->setText(id);
        mId->setReadOnly(true);
        mId->setFocusPolicy(Qt::NoFocus);
    }
}

void TFAcesso_Web::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The geometry is reported to the session after the base class has shown the dialog, so the
    // recorded size is the shown one.
    LoginService::setChildSize(mLogin.service().session(), geometry());
}

void TFAcesso_Web::confirmar()
{
    LoginService &service = mLogin.service();
    const QString server = service.argument(2);
    // The ID is rewritten from argument 3 before sending, so the value sent matches the command
    // line whenever one was given.
    if (!service.argument(3).isEmpty())
        mId->setText(service.argument(3));
    // The login window's own edits receive server, user and password before the call, mirroring
    // what this dialog collected.
    mLogin.edit(3)->setText(server);
    mLogin.edit(1)->setText(mUser->text());
    mLogin.edit(2)->setText(mPassword->text());
    // The dialog accepts only when guarded reports success; otherwise it stays open for another
    // try.
    const bool ok = LoginMessages::guarded(this, [&] {
        service.confirmWeb(server, mId->text(), mUser->text(), mPassword->text());
    });
    if (ok)
        accept();
}
