/*
 * A dialog in which a second user enters login and password to grant one operation.
 * UserAuthorization::authorize checks them against the session's data, its password salt and the
 * form code set before showing. requestAuthorization runs the dialog modally and returns the
 * stored result. Every showing and every Cancel reset that result to its default, so only a
 * successful confirm leaves an answer in it.
 */
#include "app/ui/login/TFAutorizacao.h"

#include "app/ui/login/LoginMessages.h"
#include "app/ui/login/LoginWidgets.h"
#include "common/session/SessionState.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TFAutorizacao::TFAutorizacao(SessionState &session, QWidget *parent) : QDialog(parent), mSession(session)
{
    setObjectName(QStringLiteral("FAutorizacao"));
    setWindowTitle(QStringLiteral("Autorização"));
    auto *form = new QFormLayout(this);
    mLogin = LoginWidgets::addField(this, form, "Edit1", QStringLiteral("Usuário"));
    mPassword = LoginWidgets::addField(this, form, "Edit2", QStringLiteral("Senha"), true);
    const auto [ok, cancel] = LoginWidgets::addConfirmCancel(this, form);
    // OK is the default button, so Enter in either field confirms.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TFAutorizacao::confirm);
    connect(cancel, &QPushButton::clicked, this, [this] {
        mResult = {};
        reject();
    });
}

AuthorizationResult TFAutorizacao::requestAuthorization(SessionState &session, const QString &formCode,
                                                        QWidget *parent)
{
    TFAutorizacao dialog(session, parent);
    dialog.setCurrentObjectCode(formCode);
    // The return code of exec is ignored; callers get the stored AuthorizationResult instead.
    dialog.exec();
    return dialog.result();
}

void TFAutorizacao::showEvent(QShowEvent *event)
{
    // The result is reset on every showing, so a dialog shown again never reports an earlier
    // grant.
    mResult = {};
    mLogin->clear();
    mPassword->clear();
    mLogin->setFocus();
    QDialog::showEvent(event);
}

void TFAutorizacao::confirm()
{
    AuthorizationResult answer;
    const bool ok = LoginMessages::guarded(this, [&] {
        // Without session data the attempt fails with UserAuthorization's refusal text, the same
        // path as a rejected login.
        if (!mSession.dados)
            throw UserError(UserAuthorization::kRefused);
        answer = UserAuthorization::authorize(*mSession.dados, mSession.settings.passwordSalt, mLogin->text(),
                                              mPassword->text(), mCurrentObjectCode);
    });
    if (!ok)
        return;
    // The answer is stored only after guarded reports success; a throw from authorize leaves
    // mResult at its reset value.
    mResult = answer;
    accept();
}
