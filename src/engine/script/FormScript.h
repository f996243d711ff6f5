// A form window's script: text, compile, run, and what stays alive after
// the main block (procedures attached to events, procedures called by name).
//
// Promises:
// - One FormScript per window; names resolve only against the objects and
//   host procedures added to this script, so a script never reaches the
//   objects of another window, and handlers it attached become no-ops once
//   the FormScript is destroyed.
// - Sandboxed by construction: the language and its library have no file,
//   process, network or SQL primitive; a script reaches the program only
//   through the objects, host procedures and message hook given to it.
// - Budgets: every entry (the main block, a call by name, an event) may run
//   at most Budget::maxSteps statements, Budget::maxMilliseconds of time and
//   Budget::maxCallDepth nested calls; past any of them the script is
//   stopped with a ScriptError of kind Budget that its own try/except cannot
//   catch.
// - Errors are ScriptError: compile errors carry the position of the first
//   fault; run-time errors carry the position of the failing statement or
//   expression. message() reads "line:column: text".
//
// Order of use: setLines, addObject / addHostProcedure / hooks, compile,
// run; then hasProcedure / call and the attached events at any time.
#pragma once

#include "engine/script/ScriptLibrary.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ScriptRuntime;
namespace ScriptAst {
struct Procedure;
}

class FormScript
{
public:
    struct Budget
    {
        qint64 maxSteps = 10'000'000;
        int maxMilliseconds = 5000;
        int maxCallDepth = 200;
    };

    // The one handler of every host procedure: the procedure's upper-cased
    // name and its arguments, already converted to the declared parameter
    // types. Values written into var arguments are written back. A function
    // returns its result; a procedure returns anything.
    using HostCallback = std::function<ScriptValue(const QString &upperName, QList<ScriptValue> &args)>;

    FormScript();
    ~FormScript();
    FormScript(const FormScript &) = delete;
    FormScript &operator=(const FormScript &) = delete;

    void setLines(const QStringList &lines);
    const QStringList &lines() const { return mLines; }
    static QString syntaxName() { return QStringLiteral("PascalScript"); }

    void setBudget(const Budget &budget) { mBudget = budget; }
    // An object visible to the script under its name (a control, a dataset,
    // the form as "FORM_" + code, a class such as "TStringList", which every
    // script has). Added before compile().
    void addObject(const QString &name, std::shared_ptr<ScriptObject> object);
    // Registers a procedure or function by its header text, e.g.
    // "procedure EditFocus(TableName : String; FieldName : String)".
    // Throws ScriptError (Compile) on a malformed header. Before compile().
    void addHostProcedure(const QString &header);
    void setHostCallback(HostCallback callback) { mHostCallback = std::move(callback); }
    // Shows ShowMessage and MessageDlg; without it they show nothing and
    // MessageDlg answers mrNone.
    void setMessageHook(ScriptMessageHook hook) { mMessageHook = std::move(hook); }

    // Throws ScriptError (Compile).
    void compile();
    bool isCompiled() const { return mRuntime != nullptr; }
    // Runs the main block. Throws ScriptError.
    void run();
    bool hasProcedure(const QString &name) const;
    // Calls a script procedure or function by name with the given arguments
    // (var arguments are written back). Throws ScriptError.
    ScriptValue call(const QString &name, QList<ScriptValue> &args);
    ScriptValue call(const QString &name);

private:
    QStringList mLines;
    Budget mBudget;
    QStringList mObjectNames;
    std::vector<std::shared_ptr<ScriptObject>> mObjects;
    std::shared_ptr<std::vector<std::unique_ptr<ScriptAst::Procedure>>> mHostProcedures;
    HostCallback mHostCallback;
    ScriptMessageHook mMessageHook;
    std::shared_ptr<ScriptRuntime> mRuntime;
};
