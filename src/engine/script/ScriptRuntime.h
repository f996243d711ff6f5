// Runs a compiled program: globals, call frames, budgets, the bridge to host
// objects and procedures. Owned by FormScript; event handlers hold it weakly.
// Internal to the interpreter.
#pragma once

#include "engine/script/FormScript.h"
#include "engine/script/ScriptAst.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "engine/script/ScriptError.h"

// Deriving from enable_shared_from_this lets member code obtain shared or weak references to this
// runtime, which only works once the object is already owned by a shared_ptr.
class ScriptRuntime : public std::enable_shared_from_this<ScriptRuntime>
{
public:
    // Everything the runtime needs, passed by value to the constructor and kept whole in mSetup.
    struct Setup
    {
        std::unique_ptr<ScriptAst::Program> program;
        // Shared rather than unique ownership, so these procedures can also be held outside this
        // runtime.
        std::shared_ptr<std::vector<std::unique_ptr<ScriptAst::Procedure>>> hostProcedures;
        std::vector<std::shared_ptr<ScriptObject>> objects;
        FormScript::HostCallback hostCallback;
        ScriptLibrary::Services services;
        FormScript::Budget budget;
    };

    explicit ScriptRuntime(Setup setup);

    // Default values and constants; throws ScriptError (Compile) when a
    // constant cannot be computed.
    void initialize();
    void runMain();
    int findProcedure(const QString &upperName) const;
    // Arguments are taken by non-const reference, so the callee may change them in place.
    ScriptValue callFromHost(int procedure, QList<ScriptValue> &args);

private:
    // Result of executing a statement; anything other than Normal travels back out of exec until
    // an enclosing loop or procedure handles it.
    enum class Flow { Normal, Exit, Break, Continue };
    struct Frame
    {
        // Both vectors get one slot per frame variable: values start default-constructed and every
        // cell starts as a null pointer.
        explicit Frame(const ScriptAst::Procedure &p) : procedure(&p), values(p.frameSize), cells(p.frameSize) {}
        // Not owned; the procedure must outlive the frame.
        const ScriptAst::Procedure *procedure;
        std::vector<ScriptValue> values;
        std::vector<ScriptValue *> cells;
    };
    class Entry;

    Flow exec(const ScriptAst::Node &n);
    Flow execLoopBody(const ScriptAst::Node &body, bool &stop);
    ScriptValue eval(const ScriptAst::Node &n);
    ScriptValue evalName(const ScriptAst::Node &n);
    ScriptValue evalMember(const ScriptAst::Node &n, bool asStatement);
    ScriptValue evalIndex(const ScriptAst::Node &n);
    ScriptValue evalBinary(const ScriptAst::Node &n);
    ScriptValue evalUnary(const ScriptAst::Node &n);
    ScriptValue evalSet(const ScriptAst::Node &n);
    void assign(const ScriptAst::Node &target, ScriptValue value);
    bool caseMatches(const ScriptValue &selector, const ScriptAst::Node &label);

    ScriptValue callScript(const ScriptAst::Procedure &proc, const ScriptAst::Node &call);
    ScriptValue runFrame(Frame &frame, const ScriptAst::Node &at);
    ScriptValue callHost(const ScriptAst::Procedure &proc, const ScriptAst::Node &call);
    ScriptValue callLibrary(const ScriptAst::Node &call);
    QList<ScriptValue> evalArgs(const ScriptAst::Node &call);
    ScriptValue *variable(const ScriptAst::Node &name);
    ScriptAst::BasicType variableType(const ScriptAst::Node &name) const;
    ScriptObject &objectOf(const ScriptValue &v, const ScriptAst::Node &at);

    ScriptValue coerce(ScriptAst::BasicType type, ScriptValue v, const ScriptAst::Node &at) const;
    static ScriptValue defaultValue(ScriptAst::BasicType type);
    qint64 ordinal(const ScriptValue &v, const ScriptAst::Node &at) const;
    bool condition(const ScriptAst::Node &expr);
    int compare(const ScriptValue &a, const ScriptValue &b, const ScriptAst::Node &at) const;
    bool equals(const ScriptValue &a, const ScriptValue &b, const ScriptAst::Node &at) const;

    // Counts each step and checks the budget every 128th step, or on every step once maxSteps is
    // passed. With maxSteps 1000, checkBudget runs at steps 128, 256, …, 896 and then on each step
    // from 1001 on.
    void tick(const ScriptAst::Node &at)
    {
        if (++mSteps > mSetup.budget.maxSteps || (mSteps & 127) == 0)
            checkBudget(at);
    }
    void checkBudget(const ScriptAst::Node &at);
    // The three noreturn helpers never return to the caller, so code after a call to them is
    // unreachable.
    [[noreturn]] void stop(const ScriptAst::Node &at, const QString &text);
    [[noreturn]] void fail(const ScriptAst::Node &at, const QString &text) const;
    [[noreturn]] void mismatch(const ScriptAst::Node &at, const ScriptValue &a, const ScriptValue &b) const;
    // Runs f with the node at and returns exactly what f returns.
    template<typename F>
    auto host(const ScriptAst::Node &at, F f) -> decltype(f());

    Setup mSetup;
    std::vector<ScriptValue> mGlobals;
    // Current call frame, null until a procedure runs; the frame itself is owned elsewhere.
    Frame *mFrame = nullptr;
    int mCallDepth = 0;
    int mEntryDepth = 0;
    qint64 mSteps = 0;
    std::chrono::steady_clock::time_point mStarted;
    const char *mStackBase = nullptr;
    std::optional<ScriptError> mStopped;
};
