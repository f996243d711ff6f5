// The client of the fiscal-document robot: sends the outbox rows of kind
// "ROBO_NFE" (one command each) to the robot of the company the command was
// saved for. Owned by the session through its outbox drainer, so it outlives
// the windows and does its network work on the drainer's thread.
//
// The contract a robot adapter speaks: one HTTP POST per command to
// http://NFE_IP:NFE_PORTA/TEST with the form fields FUNCAO=NFE and
// REGISTRO=<command>, the installation's RobotSecureKey in the request header
// "RobotSecureKey"; any 2xx answer means the robot took the command, and its
// body is the answer.
//
// Promises:
// - The address is checked once per pass for each company, before its
//   first command (as the save's own call checks it once for its
//   commands): PARAMETROS, then the company's row of EMPRESAS_USUARIAS when
//   its NFE_IP is set (failures ignored); the connection is dropped only
//   when address or port changed. An empty port is 222.
// - Up to 5 connection attempts 1000 ms apart; still not connected, the row
//   stays pending with the robot's unreachable message as its reason.
//   A connection lost after the request was sent is posted again at most
//   twice, then the row stays pending. 120 s for the answer once
//   connected; answer headers up to 16,000 bytes, the body bounded.
// - A command is delivered once the robot answered, and never sent again.
//   The answer is written as one line to "ultimo_retorno.xml" in the
//   session's own folder, replacing the last one at once; a folder that
//   cannot be written costs a line in the message log, not the delivery.
//   Nothing in an answer chooses a path. The file only ever holds the
//   last answer, so answers that come less than a second after the last
//   write are written as the newest of them a second after it or when the
//   pass ends, whichever is first: replacing the file costs more than a
//   post (the file system writes the new one out before the rename).
// - The key goes in the header only: never in a log line or a message.
#pragma once

#include "common/outbox/OutboxDelivery.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class NfeRobotCall final : public OutboxSender
{
public:
    static const QString kUnreachableLine;
    static constexpr int kDefaultPort = 222;

    struct Settings
    {
        QString secureKey;
        // The session's folder, where "ultimo_retorno.xml" goes.
        QString answerFolder;
        int connectAttempts = 5;
        int attemptPauseMs = 1000;
        int connectTimeoutMs = 3000;
        int answerTimeoutSeconds = 120;
        int reposts = 2;
    };

    NfeRobotCall(const QString &address, int port, Settings settings);
    ~NfeRobotCall() override;

    OutboxResult send(const OutboxRow &row, Connection &data) override;
    bool inOrder() const override { return true; }
    void passBegins() override;
    void passEnded() override;

    // A line for the message log (any thread).
    std::function<void(const QString &line)> message;

    QString address() const;
    int port() const;

    // The message of a robot that could not be reached.
    static QString unreachableMessage(const QString &address, int port);
    // What the save tells its user after the robot call: the reasons of
    // the robot's attempts that failed, then our line; empty when none did.
    static QString failureMessage(const QList<OutboxDelivery::Attempt> &attempts);
    // How long the save waits for the first attempt of its commands: the
    // connection attempts, not the robot's answer.
    static int saveWaitMs();
    // The outbox rows' content for one command.
    static QByteArray content(const QString &command);

private:
    enum class Outcome { Answered, NotConnected, Lost, Refused };
    void checkAddress(Connection &data, const QString &company);
    void pointTo(const QString &address, int port);
    Outcome post(const QString &command, QByteArray *answer, QString *reason);
    void writeAnswer(const QByteArray &answer);
    void writeWaitingAnswer();

    struct Target
    {
        QString address;
        int port = kDefaultPort;
    };

    Settings mSettings;
    mutable std::mutex mMutex;
    QString mAddress;
    int mPort = kDefaultPort;
    // Where each company's commands went in this pass (its address read).
    QHash<QString, Target> mChecked;
    // The easy handle keeps its connection between commands; the request
    // headers and the URL are made again only when what they hold changes.
    void *mCurl = nullptr;
    void *mHeaders = nullptr;
    QByteArray mUrl;
    QString mUrlAddress;
    int mUrlPort = 0;
    // The answer is written under this name first, then renamed over the
    // last answer: a name of this client's own, so two never share it.
    QByteArray mAnswerTemporary;
    QByteArray mAnswerPath;
    // The newest answer not yet written, and when the file was last written.
    std::optional<QByteArray> mWaitingAnswer;
    std::chrono::steady_clock::time_point mAnswerWrittenAt;
};
