// The password change: current password, new password and its repetition.
#pragma once

#include <QDialog>

class LoginService;
class QLineEdit;

class TFAlterar_Senha : public QDialog
{
    Q_OBJECT

public:
    explicit TFAlterar_Senha(LoginService &service, QWidget *parent = nullptr);

    void clearFields();

private:
    void confirm();

    LoginService &mService;
    QLineEdit *mCurrent;
    QLineEdit *mNew;
    QLineEdit *mValidation;
};
