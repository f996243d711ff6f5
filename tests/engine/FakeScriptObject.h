// A plain host object for script tests and benchmarks: properties in a
// table, child objects as properties or indexed lists, methods as
// callbacks, and the events a script attached.
#pragma once

#include "common/Errors.h"
#include "engine/script/ScriptObject.h"

#include <QHash>

#include <functional>

// Script host object backed by public hashes that a test fills in before running a script. It
// answers false for names it does not know, and throws UserError for deliberate failures.
class FakeScriptObject : public ScriptObject
{
public:
    using Method = std::function<ScriptValue(QList<ScriptValue> &)>;

    explicit FakeScriptObject(QString className) : mClass(std::move(className)) {}

    QString className() const override { return mClass; }

    // The property name BROKEN always throws, so tests can reach the path where an object fails.
    // An unknown name returns false and leaves `value` as it was.
    bool getProperty(const QString &name, ScriptValue &value) override
    {
        if (name == QLatin1String("BROKEN"))
            throw UserError(QStringLiteral("Falha do objeto"));
        const auto it = properties.constFind(name);
        if (it == properties.constEnd())
            return false;
        value = *it;
        return true;
    }

    // Only a name already present in `properties` can be assigned. A script cannot create new
    // properties here.
    bool setProperty(const QString &name, const ScriptValue &value) override
    {
        if (!properties.contains(name))
            return false;
        properties[name] = value;
        return true;
    }

    bool getIndexed(const QString &name, const QList<ScriptValue> &index, ScriptValue &value) override
    {
        const auto it = lists.constFind(name);
        // Lookup needs exactly one Integer index on a known list, otherwise it returns false. An
        // index outside 0..size-1 throws with the index in its message.
        if (it == lists.constEnd() || index.size() != 1 || index[0].type() != ScriptValue::Type::Integer)
            return false;
        const qint64 i = index[0].toInt();
        if (i < 0 || i >= it->size())
            throw UserError(QStringLiteral("Índice de lista fora dos limites (%1)").arg(i));
        value = ScriptValue::fromObject(it->at(i));
        return true;
    }

    bool callMethod(const QString &name, QList<ScriptValue> &args, ScriptValue &result) override
    {
        const auto it = methods.constFind(name);
        if (it == methods.constEnd())
            return false;
        // The arguments go to the callback by reference, so the callback can change them.
        result = (*it)(args);
        return true;
    }

    bool attachEvent(const QString &name, std::shared_ptr<ScriptEventHandler> handler) override
    {
        // Only names beginning with "ON" are accepted. Attaching again replaces the handler stored
        // under that name.
        if (!name.startsWith(QLatin1String("ON")))
            return false;
        events[name] = std::move(handler);
        return true;
    }

    // Fires an attached event as the widget would; false when none is attached.
    bool fire(const QString &name, QList<ScriptValue> &args)
    {
        // value() gives an empty pointer for a name that has no handler.
        const auto h = events.value(name);
        if (!h)
            return false;
        h->invoke(args);
        return true;
    }

    QHash<QString, ScriptValue> properties;
    QHash<QString, QList<std::shared_ptr<ScriptObject>>> lists;
    QHash<QString, Method> methods;
    QHash<QString, std::shared_ptr<ScriptEventHandler>> events;

private:
    QString mClass;
};
