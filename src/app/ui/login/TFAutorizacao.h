// A second user authorizes one operation: login and password of somebody
// with the grant for the form in CurrentObjectCode (or the counter
// discount). AuthResult stays 1 unless the authorization succeeded.
#pragma once

#include "common/session/UserAuthorization.h"

#include <QDialog>

class QLineEdit;
class SessionState;

class TFAutorizacao : public QDialog
{
    Q_OBJECT

public:
    explicit TFAutorizacao(SessionState &session, QWidget *parent = nullptr);

    // Sets CurrentObjectCode to `formCode`, asks and returns the answer.
    static AuthorizationResult requestAuthorization(SessionState &session, const QString &formCode,
                                                    QWidget *parent = nullptr);

    int authResult() const { return mResult.result; }
    int authLevel() const { return mResult.level; }
    qint64 authUser() const { return mResult.user; }
    const AuthorizationResult &result() const { return mResult; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirm();

    SessionState &mSession;
    AuthorizationResult mResult;
    QLineEdit *mLogin;
    QLineEdit *mPassword;
};
