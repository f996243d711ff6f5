// A class a script may create objects of ("TStringList.Create",
// "TMenuItem.Create(Owner)"): its name and a maker that receives Create's
// arguments and throws UserError when it cannot make one.
#pragma once

#include "engine/script/ScriptObject.h"

#include <functional>

class ScriptClass final : public ScriptObject
{
public:
    using Maker = std::function<std::shared_ptr<ScriptObject>(QList<ScriptValue> &args)>;

    ScriptClass(QString name, Maker maker) : mName(std::move(name)), mMaker(std::move(maker)) {}

    QString className() const override { return mName; }
    bool getProperty(const QString &, ScriptValue &) override { return false; }
    bool setProperty(const QString &, const ScriptValue &) override { return false; }
    bool callMethod(const QString &name, QList<ScriptValue> &args, ScriptValue &result) override
    {
        if (name != QLatin1String("CREATE"))
            return false;
        result = ScriptValue::fromObject(mMaker(args));
        return true;
    }

private:
    QString mName;
    Maker mMaker;
};
