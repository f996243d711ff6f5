// The web remoting layer as the program sees it: a browser-size answer and
// the hand-over of a produced file to the user's browser.
//
// In web mode a produced file is written to a per-session temporary folder
// under a name made from the login (cleaned of anything that is not a
// letter, digit, '.', '_' or '-'), handed over under the name the user
// typed, and deleted after the hand-over: sessions of the same login never
// share a file and nothing stays on disk.
#pragma once

#include <QSize>
#include <QString>

#include <functional>

class QWidget;

class WebDelivery
{
public:
    virtual ~WebDelivery() = default;

    // The remoting layer calls `answer` when it needs the browser's size.
    virtual void setBrowserSizeAnswer(std::function<QSize()> answer) = 0;
    // Sends a local file to the browser as a download named `name`.
    virtual void download(const QString &localFile, const QString &name) = 0;
    void download(const QString &localFile);

    // "arquivo_" + cleaned login + "." + extension, inside `folder`.
    static QString outputPath(const QString &folder, const QString &login, const QString &extension);
    static QString cleanedLogin(const QString &login);

    // Asks "Nome do Arquivo" / "Informe o Nome Desejado", proposing
    // "ARQUIVO." + extension; empty when the user cancels or answers nothing.
    static QString askFileName(QWidget *parent, const QString &extension);

    // The web-mode output of a produced file: asks the name, lets `write`
    // fill the session's file, hands it over, deletes it. False when the
    // user cancelled.
    bool deliver(QWidget *parent, const QString &login, const QString &extension,
                 const std::function<void(const QString &path)> &write);
};

// No remoting layer: the desktop program.
class NullWebDelivery : public WebDelivery
{
public:
    void setBrowserSizeAnswer(std::function<QSize()> answer) override { mAnswer = std::move(answer); }
    void download(const QString &, const QString &) override {}
    QSize browserSize() const { return mAnswer ? mAnswer() : QSize(); }

private:
    std::function<QSize()> mAnswer;
};
