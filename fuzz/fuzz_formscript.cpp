// Any text as a form script, with a host object, host procedures and a small
// budget: it compiles or fails with a position, runs or fails, and the
// events it attached fire afterwards; nothing crashes and nothing hangs.
#include "FakeScriptObject.h"

#include "engine/script/FormScript.h"
#include "engine/script/ScriptError.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    auto edit = std::make_shared<FakeScriptObject>("TEdit");
    auto font = std::make_shared<FakeScriptObject>("TFont");
    font->properties = {{"COLOR", ScriptValue::fromInt(0)}, {"STYLE", ScriptValue::fromSet({})}};
    edit->properties = {{"TEXT", ScriptValue::fromString("abc")}, {"TAG", ScriptValue::fromInt(0)},
                        {"FONT", ScriptValue::fromObject(font)}};
    edit->lists.insert("ITEMS", {font});
    edit->methods.insert("SETFOCUS", [](QList<ScriptValue> &) { return ScriptValue(); });

    FormScript script;
    FormScript::Budget budget;
    budget.maxSteps = 20000;
    budget.maxMilliseconds = 200;
    script.setBudget(budget);
    script.addObject("Edit1", edit);
    script.addHostProcedure("procedure EditButton");
    script.addHostProcedure("procedure EditFocus(TableName : String; FieldName : String)");
    script.addHostProcedure("procedure Twice(var N: Integer)");
    script.setHostCallback([](const QString &name, QList<ScriptValue> &args) {
        if (name == QLatin1String("TWICE") && args.size() == 1 && args[0].type() == ScriptValue::Type::Integer)
            args[0] = ScriptValue::fromInt(args[0].toInt() / 2);
        return ScriptValue();
    });
    script.setMessageHook([](const ScriptMessage &) { return 1; });
    script.setLines(text.split(QLatin1Char('\n')));
    try {
        script.compile();
    } catch (const ScriptError &e) {
        if (e.kind() != ScriptError::Kind::Compile || e.line() < 1)
            std::abort();
        return 0;
    }
    try {
        script.run();
    } catch (const ScriptError &) {
    }
    const QStringList events = edit->events.keys();
    for (const QString &name : events) {
        QList<ScriptValue> args{ScriptValue::fromObject(edit), ScriptValue::fromChar(QLatin1Char('a'))};
        try {
            edit->fire(name, args);
        } catch (const ScriptError &) {
        }
    }
    if (script.hasProcedure(QStringLiteral("AfterLocate"))) {
        try {
            script.call(QStringLiteral("AfterLocate"));
        } catch (const ScriptError &) {
        }
    }
    // A script may store an object in its own property; the fakes let go of
    // everything so that only the interpreter's own leaks are reported.
    for (const auto &o : {edit, font}) {
        o->properties.clear();
        o->lists.clear();
        o->events.clear();
    }
    return 0;
}
