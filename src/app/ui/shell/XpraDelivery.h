// The web remoting layer of the web launcher: Xpra. A file reaches the
// browser through Xpra's file transfer, which names the download after the
// file itself; so the file is copied under the wanted name into a folder of
// its own first, and that folder goes once Xpra has read the file.
#pragma once

#include "app/ui/shell/WebDelivery.h"

#include <QStringList>

class XpraDelivery : public WebDelivery
{
public:
    // `server`: the Xpra server as `xpra control` names it (a display or
    // "socket://" + its socket). `xpra` is the command that talks to it.
    explicit XpraDelivery(QString server, QString xpra = QStringLiteral("xpra"));

    // The server the program runs in: the socket Xpra gives its children
    // (XPRA_SERVER_SOCKET), else the display.
    static QString serverFromEnvironment();

    // The browser's size is the size of the display the HTML5 client gives
    // the program; the answer is kept for whoever asks.
    void setBrowserSizeAnswer(std::function<QSize()> answer) override { mAnswer = std::move(answer); }
    QSize browserSize() const { return mAnswer ? mAnswer() : QSize(); }

    void download(const QString &localFile, const QString &name) override;
    using WebDelivery::download;

    // Arguments of `xpra` that send `file` to every browser of the server.
    static QStringList sendArguments(const QString &server, const QString &file);
    static QString failureMessage(const QString &name);

private:
    QString mServer;
    QString mXpra;
    std::function<QSize()> mAnswer;
};
