// The login of web mode: the environment is named by the server and the
// ID of the command line, and the login window does the rest.
#pragma once

#include <QDialog>

class QLineEdit;
class TFAcesso;

class TFAcesso_Web : public QDialog
{
    Q_OBJECT

public:
    explicit TFAcesso_Web(TFAcesso &login, QWidget *parent = nullptr);

    QLineEdit *idField() const { return mId; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirmar();

    TFAcesso &mLogin;
    QLineEdit *mId;
    QLineEdit *mUser;
    QLineEdit *mPassword;
};
