// The login window. Its fields are the session options; on Confirmar it
// leaves the session connected and the user validated, through
// LoginService. Lives for the whole program.
#pragma once

#include "app/login/LoginService.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TFAlterar_Senha;

class TFAcesso : public QDialog, private LoginUi
{
    Q_OBJECT

public:
    TFAcesso(SessionState &session, const QStringList &arguments, QWidget *parent = nullptr);
    ~TFAcesso() override;

    LoginService &service() { return *mService; }
    int loginResult() const { return mService->loginResult(); }
    bool automaticLogin() const { return mSession.automaticLogin; }

    // Where the main window's status bar is filled once the user is in.
    using StatusBarFiller = std::function<void(const QStringList &panels, const QString &label)>;
    void setStatusBarFiller(StatusBarFiller filler) { mStatusBarFiller = std::move(filler); }

    QLineEdit *edit(int number) const;
    QCheckBox *checkBox(int number) const;

    // Draws the window before its activation: `prepare`, then the
    // activation, run just after the first paint, or at once when a button
    // is pressed before that. When `prepare` answers false the window closes
    // unanswered. The environment table ("cxGrid1") is made just before
    // `prepare`; until then an empty face of it is drawn in its place. A
    // window shown without this makes the table as it shows.
    void activateAfterFirstPaint(std::function<bool()> prepare);

    // The buttons' actions, also driven by the web login.
    void conectar();
    void confirmar();
    void cancelar();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activation();
    // Runs an activation left for after the first paint; false when the
    // window has closed instead.
    bool runPendingActivation();
    void readOptions();
    void writeOptions();
    void showEnvironments();
    // The environment table, made on first call in its face's place.
    QTableWidget *grid();
    void startSupport();

    // LoginUi
    void progress(int position) override;
    void status(const QString &text) override;
    void waitShow(const QString &text) override;
    void waitClose() override;
    bool askRetry(const QString &question) override;
    void warn(const QString &text) override;
    void newVersionInstalled() override;
    void passwordChangeRequired() override;
    void fillStatusBar(const QStringList &panels, const QString &label) override;

    SessionState &mSession;
    std::unique_ptr<LoginService> mService;
    QLineEdit *mEdits[15] = {};
    QCheckBox *mChecks[11] = {};
    QTableWidget *mGrid = nullptr;
    QWidget *mGridFace = nullptr;
    QProgressBar *mProgress;
    QLabel *mStatus;
    QLabel *mVersion;
    QPushButton *mConectar;
    QPushButton *mConfirmar;
    TFAlterar_Senha *mPasswordDialog = nullptr;
    StatusBarFiller mStatusBarFiller;
    std::function<bool()> mPrepare;
    bool mActivationPending = false;
    bool mActivationQueued = false;
};
