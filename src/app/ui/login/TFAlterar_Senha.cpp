#include "app/ui/login/TFAlterar_Senha.h"

#include "app/ui/login/LoginMessages.h"
#include "app/login/LoginService.h"
#include "app/ui/login/LoginWidgets.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TFAlterar_Senha::TFAlterar_Senha(LoginService &service, QWidget *parent) : QDialog(parent), mService(service)
{
    setObjectName(QStringLiteral("FAlterar_Senha"));
    setWindowTitle(QStringLiteral("Alteração de Senha"));
    auto *form = new QFormLayout(this);
    mCurrent = LoginWidgets::addField(this, form, "Edit1", QStringLiteral("Senha Atual"), true);
    mNew = LoginWidgets::addField(this, form, "Edit2", QStringLiteral("Nova Senha"), true);
    mValidation = LoginWidgets::addField(this, form, "Edit3", QStringLiteral("Validação"), true);
    const auto [ok, cancel] = LoginWidgets::addConfirmCancel(this, form);
    connect(ok, &QPushButton::clicked, this, &TFAlterar_Senha::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFocusProxy(mCurrent);
}

void TFAlterar_Senha::clearFields()
{
    mCurrent->clear();
    mNew->clear();
    mValidation->clear();
    mCurrent->setFocus();
}

void TFAlterar_Senha::confirm()
{
    if (LoginMessages::guarded(this, [&] { mService.changePassword(mCurrent->text(), mNew->text(), mValidation->text()); })) {
        LoginMessages::information(this, QStringLiteral("Senha Alterada com Sucesso..."));
        accept();
    }
}
