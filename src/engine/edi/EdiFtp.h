// The FTP operations the EDI robot uses, and the client that speaks them
// to partners' servers (plain FTP, as partners speak it).
//
// Promises of CurlFtpClient: the login is checked when connecting and the
// control connection is kept for the operations that follow; user and
// password go to the library as options, never inside a URL, a log line
// or a message. A download is written under a temporary name beside its
// target and takes the target's name only when whole, so a failed one
// never leaves a partial file under the final name. A failure throws
// EdiFtpError, which tells a lost connection (reconnect and try again)
// from a refusal of the server (wrong login, missing file, a rename or
// delete refused). `cancelled` is asked while a transfer runs, so a
// blocking transfer ends soon after it is set.
#pragma once

#include "common/Errors.h"

#include <QString>
#include <QStringList>

#include <functional>

class EdiFtpError : public UserError
{
public:
    EdiFtpError(const QString &message, bool connectionLost) : UserError(message), mConnectionLost(connectionLost) {}
    bool connectionLost() const { return mConnectionLost; }

private:
    bool mConnectionLost;
};

class EdiFtp
{
public:
    virtual ~EdiFtp() = default;
    // `host` may carry ":port".
    virtual void connect(const QString &host, const QString &user, const QString &password) = 0;
    virtual void disconnect() = 0;
    virtual bool isConnected() const = 0;
    // A folder on the server ("/" separated); relative to the login's.
    virtual void changeFolder(const QString &folder) = 0;
    // The names the server lists in the current folder (NLST).
    virtual QStringList listNames() = 0;
    virtual void get(const QString &name, const QString &localPath) = 0;
    virtual void put(const QString &localPath, const QString &name) = 0;
    virtual void rename(const QString &from, const QString &to) = 0;
    virtual void remove(const QString &name) = 0;

    std::function<bool()> cancelled;
};

class CurlFtpClient final : public EdiFtp
{
public:
    CurlFtpClient();
    ~CurlFtpClient() override;
    CurlFtpClient(const CurlFtpClient &) = delete;
    CurlFtpClient &operator=(const CurlFtpClient &) = delete;

    void connect(const QString &host, const QString &user, const QString &password) override;
    void disconnect() override;
    bool isConnected() const override { return mHandle != nullptr; }
    void changeFolder(const QString &folder) override;
    QStringList listNames() override;
    void get(const QString &name, const QString &localPath) override;
    void put(const QString &localPath, const QString &name) override;
    void rename(const QString &from, const QString &to) override;
    void remove(const QString &name) override;

    // Seconds a connection may take, and without a byte moving.
    void setTimeouts(int connectSeconds, int stallSeconds)
    {
        mConnectSeconds = connectSeconds;
        mStallSeconds = stallSeconds;
    }

private:
    struct Request;
    QString urlOf(const QString &name) const;
    void prepare(Request &request, const QString &url);
    void perform(Request &request, const QString &what);
    void dropConnection();

    void *mHandle = nullptr;
    void *mMulti = nullptr;
    QString mHost;
    QString mUser;
    QString mPassword;
    QString mFolder;
    int mConnectSeconds = 30;
    int mStallSeconds = 60;
};
