// How the global error handler finds the ExecutionKey of the active window.
//
// Form, query and report windows carry their ExecutionKey as the dynamic
// (or declared) property "ExecutionKey". Cube and dashboard windows, which
// have execution rows too, do not carry it: errors raised while they are
// active are logged with "0", as they always were.
#pragma once

#include <QObject>
#include <QString>

class ExecutionKeyProperty
{
public:
    static constexpr const char *kName = "ExecutionKey";

    static void set(QObject *window, const QString &key) { window->setProperty(kName, key); }
    // "0" when `window` is null or carries no key.
    static QString of(const QObject *window)
    {
        const QString key = window ? window->property(kName).toString() : QString();
        return key.isEmpty() ? QStringLiteral("0") : key;
    }
};
