// A window shell for tests: the session, a factory the test registers its
// windows with, the children it was given (shown, freed with the shell
// unless they closed themselves) and, when `webMode` is set, a browser
// that keeps what it was handed: each file's bytes under the name given.
#pragma once

#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class TestShell : public WindowShell
{
public:
    explicit TestShell(SessionState &s, QString webFolder = {}) : mSession(s), mWebFolder(std::move(webFolder)) {}
    ~TestShell() override
    {
        for (const QPointer<QObject> &c : std::as_const(children))
            delete c.data();
    }
    SessionState &session() override { return mSession; }
    WindowFactory &factory() override { return mFactory; }
    bool ShowChildByName(const QString &name) override { return FindChildByName(name) != nullptr; }
    QObject *FindChildByName(const QString &name) override
    {
        for (const auto &c : children)
            if (c && c->objectName().toUpper() == name.toUpper())
                return c.data();
        return nullptr;
    }
    void FreeChildByName(const QString &) override {}
    void addChild(QObject *window, bool) override
    {
        if (children.contains(window))
            return;
        children.append(window);
        static_cast<QWidget *>(window)->show();
    }
    QString statusText(int) const override { return {}; }
    void setStatusText(int, const QString &) override {}

    bool isWebMode() const override { return webMode; }
    // Written into the folder given at construction, kept by name; the
    // typed name is `typedName` unless the output has its own.
    bool deliverToBrowser(const QString &extension, const std::function<void(const QString &path)> &write,
                          const QString &ownName) override
    {
        const QString name = ownName.isEmpty() ? typedName : ownName;
        const QString path = mWebFolder + QStringLiteral("/saida.") + extension;
        write(path);
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            downloads.insert(name, f.readAll());
        f.close();
        QFile::remove(path);
        return true;
    }

    QList<QPointer<QObject>> children;
    bool webMode = false;
    QString typedName = QStringLiteral("ARQUIVO");
    QHash<QString, QByteArray> downloads;

private:
    SessionState &mSession;
    QString mWebFolder;
    WindowFactory mFactory;
};
