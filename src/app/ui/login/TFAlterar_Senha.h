// The password change: current password, new password and its repetition.
// Built over the session alone, so the login (a weak password) and the main
// window's users entry (a user without the USUARIOS right) use the same
// dialog; the change itself is LoginService's. Every showing starts with the
// three fields cleared and the focus on the first.
#pragma once

#include "app/login/LoginService.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;

class TFAlterar_Senha : public QDialog, private LoginUi
{
    Q_OBJECT

public:
    explicit TFAlterar_Senha(SessionState &session, QWidget *parent = nullptr);
    ~TFAlterar_Senha() override;

    void clearFields();
    // A line above the fields saying why the change is asked; none when empty.
    void setReason(const QString &reason);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirm();

    // LoginUi: the central server's wait and retry question.
    void waitShow(const QString &text) override;
    void waitClose() override;
    bool askRetry(const QString &question) override;

    std::unique_ptr<LoginService> mService;
    QLabel *mReason;
    QLineEdit *mCurrent;
    QLineEdit *mNew;
    QLineEdit *mValidation;
};
