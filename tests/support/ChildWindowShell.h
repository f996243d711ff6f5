// A window shell for window tests: the registrations a test asks for, its
// children shown and kept (and destroyed with it, unless they closed
// themselves first), status texts ignored. With `webMode` set it stands for
// the browser too: each file handed over is kept, by the name given, in
// `downloads`. For tests that link widgets.
#pragma once

#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

class ChildWindowShell : public WindowShell
{
public:
    ChildWindowShell(SessionState &s, const std::function<void(WindowFactory &)> &registrations) : mSession(s)
    {
        registrations(mFactory);
    }
    ~ChildWindowShell() override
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
    // The name typed is `typedName`, unless the output has its own.
    bool deliverToBrowser(const QString &extension, const std::function<void(const QString &path)> &write,
                          const QString &ownName) override
    {
        const QString path = mWebFolder.filePath(QStringLiteral("saida.") + extension);
        write(path);
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            downloads.insert(ownName.isEmpty() ? typedName : ownName, f.readAll());
        f.close();
        QFile::remove(path);
        return true;
    }

    // The children still open that are of class T.
    template <typename T>
    QList<T *> childrenOf() const
    {
        QList<T *> out;
        for (const auto &c : children)
            if (auto *w = qobject_cast<T *>(c.data()))
                out << w;
        return out;
    }

    QList<QPointer<QObject>> children;
    bool webMode = false;
    QString typedName = QStringLiteral("ARQUIVO");
    QHash<QString, QByteArray> downloads;

private:
    SessionState &mSession;
    WindowFactory mFactory;
    QTemporaryDir mWebFolder;
};
