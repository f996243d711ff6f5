/*
 * Holds a window's script text, the objects and host procedures it may name, and the runtime built
 * from them. setLines and compile drop the current runtime. compile maps each registered object
 * and host procedure name to its index, compiles the joined lines against those names, then builds
 * and initializes a ScriptRuntime that shares the host procedure list and gets the objects,
 * callback, message hook and budget. run, hasProcedure and call work only through that runtime, so
 * before a compile succeeds they throw or answer false.
 */
#include "engine/script/FormScript.h"

#include "engine/script/ScriptCompiler.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptStrings.h"

// The host procedures sit in a shared vector because the runtime receives the same pointer in its
// setup.
FormScript::FormScript() : mHostProcedures(std::make_shared<std::vector<std::unique_ptr<ScriptAst::Procedure>>>())
{
    // The general classes every script may create.
    addObject(QStringLiteral("TStringList"), ScriptStrings::listClass());
}

FormScript::~FormScript() = default;

void FormScript::setLines(const QStringList &lines)
{
    mLines = lines;
    // run and call fail until the next compile, because the compiled program no longer matches the
    // text.
    mRuntime.reset();
}

void FormScript::addObject(const QString &name, std::shared_ptr<ScriptObject> object)
{
    // Names are kept upper-cased, so adding "Edit1" after "EDIT1" replaces the object in its
    // existing slot instead of making a second one.
    const QString upper = name.toUpper();
    const qsizetype existing = mObjectNames.indexOf(upper);
    if (existing >= 0) {
        mObjects[size_t(existing)] = std::move(object);
        return;
    }
    mObjectNames.append(upper);
    mObjects.push_back(std::move(object));
}

void FormScript::addHostProcedure(const QString &header)
{
    // parseHeader throws on a malformed header before the list changes.
    std::unique_ptr<ScriptAst::Procedure> proc = ScriptCompiler::parseHeader(header);
    for (auto &existing : *mHostProcedures) {
        // A header whose name is already registered replaces the earlier procedure at the same
        // position, which keeps the indices of the others unchanged.
        if (existing->name == proc->name) {
            existing = std::move(proc);
            return;
        }
    }
    mHostProcedures->push_back(std::move(proc));
}

void FormScript::compile()
{
    // Dropping the runtime first means a compile error leaves the script uncompiled rather than
    // still running the previous program.
    mRuntime.reset();
    ScriptCompiler::Environment env;
    // Each name maps to its position in mObjects, the index a compiled name refers to.
    for (qsizetype i = 0; i < mObjectNames.size(); ++i)
        env.objects.insert(mObjectNames[i], int(i));
    env.hostProcedures = mHostProcedures.get();
    for (size_t i = 0; i < mHostProcedures->size(); ++i)
        env.hostProcedureIndex.insert((*mHostProcedures)[i]->name, int(i));
    ScriptRuntime::Setup setup;
    setup.program = ScriptCompiler::compile(mLines.join(QLatin1Char('\n')), env);
    setup.hostProcedures = mHostProcedures;
    setup.objects = mObjects;
    setup.hostCallback = mHostCallback;
    setup.services.message = mMessageHook;
    setup.budget = mBudget;
    auto runtime = std::make_shared<ScriptRuntime>(std::move(setup));
    // initialize runs before the runtime is stored, so if it throws, isCompiled stays false.
    runtime->initialize();
    mRuntime = std::move(runtime);
}

void FormScript::run()
{
    if (!mRuntime)
        throw ScriptError(ScriptError::Kind::Runtime, 1, 1, QStringLiteral("O script não foi compilado"));
    mRuntime->runMain();
}

bool FormScript::hasProcedure(const QString &name) const
{
    return mRuntime && mRuntime->findProcedure(name.toUpper()) >= 0;
}

ScriptValue FormScript::call(const QString &name, QList<ScriptValue> &args)
{
    // The name is matched upper-cased; an unknown name and an uncompiled script both give the same
    // Runtime error at 1:1.
    const int index = mRuntime ? mRuntime->findProcedure(name.toUpper()) : -1;
    if (index < 0)
        throw ScriptError(ScriptError::Kind::Runtime, 1, 1, QStringLiteral("Procedimento não declarado: '%1'").arg(name));
    // The runtime stays alive while it runs, even if a handler destroys
    // this script's window on the way.
    const std::shared_ptr<ScriptRuntime> keep = mRuntime;
    return keep->callFromHost(index, args);
}

ScriptValue FormScript::call(const QString &name)
{
    QList<ScriptValue> none;
    return call(name, none);
}
