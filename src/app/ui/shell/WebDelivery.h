// The web remoting layer as the program sees it: a browser-size answer and
// the hand-over of a produced file to the user's browser.
//
// In web mode a produced file is written to a folder of this session under
// the install root ("web/sessao-XXXXXX"), under a name made from the login
// (UserFiles::safeLogin), handed
// over under the name the user typed, and deleted after the hand-over:
// sessions of the same login never share a file and nothing stays on disk.
#pragma once

#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QInputDialog;
class QTemporaryDir;
class QWidget;
class SessionState;

class WebDelivery
{
public:
    WebDelivery();
    virtual ~WebDelivery();

    // The remoting layer calls `answer` when it needs the browser's size.
    virtual void setBrowserSizeAnswer(std::function<QSize()> answer) = 0;
    // Sends a local file to the browser as a download named `name` (a file
    // name; any folder part is dropped). Throws UserError when the file does
    // not reach the browser.
    virtual void download(const QString &localFile, const QString &name) = 0;
    void download(const QString &localFile);

    // "arquivo_" + the login made safe for a file name + "." + the
    // lower-case extension, inside `folder`.
    static QString outputPath(const QString &folder, const QString &login, const QString &extension);
    // The last part of a typed name, without control characters; empty when
    // nothing usable is left.
    static QString downloadName(const QString &typed);

    // Asks "Nome do Arquivo" / "Informe o Nome Desejado", proposing
    // "ARQUIVO." + extension; empty when the user cancels or answers nothing.
    // The question is one window for the whole session, hidden between
    // uses: Xpra hands a closed window back to the screen's root a moment
    // later, and a window destroyed in that moment ends the whole server.
    QString askFileName(QWidget *parent, const QString &extension);

    // The web-mode output of every produced file: asks the name (unless the
    // file has `ownName`, as documents of the document store do), lets
    // `write` fill the session's file, hands it to the browser under the
    // name, deletes it. False when the user cancelled.
    bool deliver(QWidget *parent, const SessionState &session, const QString &extension,
                 const std::function<void(const QString &path)> &write, const QString &ownName = {});

    // This session's folder under `installRoot`, made at first use and
    // removed with this object.
    QString sessionFolder(const QString &installRoot);

private:
    std::unique_ptr<QTemporaryDir> mFolder;
    QPointer<QInputDialog> mNameDialog;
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
