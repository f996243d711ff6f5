// A second user authorizes one operation: login and password of somebody
// with the grant for the form whose code the caller gives (the system's
// CurrentObjectCode; "BALCAO" for the counter discount). AuthResult stays 1
// unless the authorization succeeded.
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

    // Asks for the grant of `formCode` and returns the answer.
    static AuthorizationResult requestAuthorization(SessionState &session, const QString &formCode,
                                                    QWidget *parent = nullptr);

    // The form whose grant is asked for.
    void setCurrentObjectCode(const QString &formCode) { mCurrentObjectCode = formCode; }
    const QString &currentObjectCode() const { return mCurrentObjectCode; }

    int authResult() const { return mResult.result; }
    int authLevel() const { return mResult.level; }
    qint64 authUser() const { return mResult.user; }
    const AuthorizationResult &result() const { return mResult; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirm();

    SessionState &mSession;
    QString mCurrentObjectCode;
    AuthorizationResult mResult;
    QLineEdit *mLogin;
    QLineEdit *mPassword;
};
