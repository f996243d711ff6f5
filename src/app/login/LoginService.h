// The login and the session set-up, without windows.
//
// Connects to QMZ_CONFIG on the typed server, lists its environments and,
// on confirmation, updates the program when a newer signed version is
// published, opens the session's connections, validates the user and asks
// for a new password when the current one is weak. The windows TFAcesso
// and TFAcesso_Web only call it; everything they would show while it runs
// goes through LoginUi.
//
// A confirmation that fails leaves no half-made session: the connections
// and the user of the attempt are dropped before the error leaves.
#pragma once

#include "app/start/StartArguments.h"
#include "common/session/SessionState.h"

#include <QRect>
#include <QStringList>

// What the login shows while it works; the defaults show nothing.
class LoginUi
{
public:
    virtual ~LoginUi() = default;
    virtual void progress(int /*position*/) {}
    virtual void status(const QString & /*text*/) {}
    // The wait window.
    virtual void waitShow(const QString & /*text*/) {}
    virtual void waitClose() {}
    // OK / Cancel; true for OK.
    virtual bool askRetry(const QString & /*question*/) { return false; }
    // A failure that does not stop the login (a refused update).
    virtual void warn(const QString & /*text*/) {}
    // TFVersao, modal.
    virtual void newVersionInstalled() {}
    // TFAlterar_Senha with cleared fields, modal.
    virtual void passwordChangeRequired() {}
    // The main window's status bar panels and Label3.
    virtual void fillStatusBar(const QStringList & /*panels*/, const QString & /*label*/) {}
};

struct Environment
{
    QString description;
    QString server;
    QString dataDatabase;
    QString dictionaryDatabase;
    QString remoteServer;
    QString remoteDataDatabase;
    QString remoteDictionaryDatabase;
    QString publishedVersion;
};

class LoginService
{
public:
    enum class Outcome { LoggedIn, PasswordChangeRequired, Updated };

    static const QString kVersion;
    static const QString kCannotConnect;
    static const QString kInvalidLogin;
    static const QString kValidationFailed;
    static const QString kInvalidWebId;
    // Why the login asks for a new password (the system gives no reason).
    static const QString kWeakPasswordReason;

    LoginService(SessionState &session, QStringList arguments, LoginUi *ui = nullptr);

    SessionState &session() { return mSession; }
    const QStringList &arguments() const { return mArguments; }
    QString argument(int number) const { return mArguments.value(number - 1); }
    // The arguments read the one way the program reads them (StartArguments),
    // so the login and the main window never disagree on the mode.
    const StartArguments &startArguments() const { return mStart; }
    bool webMode() const { return mStart.web; }

    // Where the running program lives (self-update, clean-up); defaults to
    // this process's binary.
    void setExecutablePath(const QString &path) { mExecutable = path; }
    const QString &executablePath() const { return mExecutable; }
    // The operating-system account the automatic login uses.
    void setAccountName(const QString &name) { mAccountName = name; }
    static QString processAccountName();

    // 2 until a login succeeds; 2 again after Cancelar or an update.
    int loginResult() const { return mLoginResult; }
    void cancel() { mLoginResult = 2; }

    // The login window's activation, without its widgets. Returns true when
    // the automatic steps ran Conectar.
    void activate();
    bool fixedCompanyReadOnly() const { return mFixedCompanyReadOnly; }
    bool credentialsReadOnly() const { return mCredentialsReadOnly; }
    static void setChildSize(SessionState &session, const QRect &loginGeometry);

    // Conectar: QMZ_CONFIG on the server of the options.
    void connect();
    // Conectar restricted to the rows whose columns equal the bound values.
    void connect(const QList<std::pair<QString, QString>> &restriction);
    const QList<Environment> &environments() const { return mEnvironments; }

    // Confirmar with the environment at `index` of environments().
    Outcome confirm(int index, const QString &login, const QString &password);

    // The web login: the server and ID from the command line.
    Outcome confirmWeb(const QString &server, const QString &id, const QString &login, const QString &password);

    // TFAlterar_Senha's Confirmar.
    void changePassword(const QString &current, const QString &newPassword, const QString &validation);

    // The session's data connection to the environment it names.
    static ConnectionParams dataParams(const SessionState &session, const QString &login);

    static bool isWeakPassword(const QString &login, const QString &password);
    // Versions compare part by part: the first as a whole number, the
    // others as decimal fractions ("8.01" is above "8.0002").
    static int compareVersions(const QString &a, const QString &b);

    // The start-up clean-up of the program's folder.
    static void deleteFirstMatch(const QString &folder, const QString &mask);

private:
    void openSession(const Environment &env, const QString &login, const QString &password);
    bool selfUpdate(const QString &publishedVersion);
    void validateUser(const QString &login, const QString &password);
    void readRobotAddress();
    void fillStatusBar(const QString &login);
    void dropSession();
    // The session's outbox drainer, with the senders of every kind.
    static void startOutbox(SessionState &s, const QString &login);
    std::unique_ptr<Connection> openRemoteData(const QString &login, QString *usedPassword) const;

    SessionState &mSession;
    QStringList mArguments;
    StartArguments mStart;
    LoginUi mNoUi;
    LoginUi *mUi;
    QString mExecutable;
    QString mAccountName;
    int mLoginResult = 2;
    bool mFirstActivation = true;
    bool mFixedCompanyReadOnly = false;
    bool mCredentialsReadOnly = false;
    std::unique_ptr<Connection> mConfig;
    QList<Environment> mEnvironments;
    QString mConfigPassword;
};
