// What the host gives a script to reach its objects (controls, datasets,
// fields): the object bridge. The form window implements ScriptObject over
// its widgets and datasets; tests implement it with plain fakes.
//
// Contract for implementers:
// - Member names arrive upper-cased ("CAPTION", "FIELDBYNAME"); a member
//   that does not exist answers false and the script gets a clear error
//   naming it. A member that exists but fails throws UserError with the
//   message to show; the script sees it as a run-time error at its position.
// - An object over something that can be freed (a widget) must check that
//   it still exists on every call and throw when it is gone: a script never
//   reaches a freed window.
// - Objects are held by the script context through shared pointers for as
//   long as the context lives.
#pragma once

#include "engine/script/ScriptValue.h"

#include <QList>
#include <QString>

#include <memory>

// A script procedure attached to an object's event. The host keeps it and
// invokes it when the event happens, after the main block has run.
class ScriptEventHandler
{
public:
    virtual ~ScriptEventHandler() = default;
    virtual QString procedureName() const = 0;
    // False once the script context that made it is gone; invoke() is then
    // a no-op.
    virtual bool isAlive() const = 0;
    // Runs the procedure with the event's arguments (Sender first); the
    // values of var parameters (a key press's Key) are written back into
    // args. Throws ScriptError when the procedure fails or is stopped.
    virtual void invoke(QList<ScriptValue> &args) const = 0;
};

class ScriptObject
{
public:
    virtual ~ScriptObject() = default;

    virtual QString className() const = 0;
    virtual bool getProperty(const QString &name, ScriptValue &value) = 0;
    virtual bool setProperty(const QString &name, const ScriptValue &value) = 0;
    // Indexed properties ("Columns[2]", "Fields[i]"); the default indexed
    // property has an empty name.
    virtual bool getIndexed(const QString &name, const QList<ScriptValue> &index, ScriptValue &value)
    {
        Q_UNUSED(name) Q_UNUSED(index) Q_UNUSED(value)
        return false;
    }
    virtual bool setIndexed(const QString &name, const QList<ScriptValue> &index, const ScriptValue &value)
    {
        Q_UNUSED(name) Q_UNUSED(index) Q_UNUSED(value)
        return false;
    }
    virtual bool callMethod(const QString &name, QList<ScriptValue> &args, ScriptValue &result)
    {
        Q_UNUSED(name) Q_UNUSED(args) Q_UNUSED(result)
        return false;
    }
    // "OnClick", "OnKeyPress", "OnValidate", "BeforePost"... upper-cased. A
    // null handler detaches. False when the object has no such event.
    virtual bool attachEvent(const QString &name, std::shared_ptr<ScriptEventHandler> handler)
    {
        Q_UNUSED(name) Q_UNUSED(handler)
        return false;
    }
};
