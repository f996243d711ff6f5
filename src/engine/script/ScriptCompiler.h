// Turns script text into a resolved ScriptAst::Program, or throws a
// ScriptError of kind Compile with the line, column and message of the
// first fault. Internal to the interpreter.
#pragma once

#include "engine/script/ScriptAst.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class ScriptCompiler
{
public:
    // The names the host made visible before compiling.
    struct Environment
    {
        QHash<QString, int> objects;  // upper-cased object name -> index
        const std::vector<std::unique_ptr<ScriptAst::Procedure>> *hostProcedures = nullptr;
        QHash<QString, int> hostProcedureIndex;
    };

    // Nesting of statements and expressions deeper than this is refused, so
    // that neither compiling nor running can exhaust the stack.
    static constexpr int kMaxNesting = 64;
    // Chains written without nesting ("a + b + c ...", "A.B.C...") still make
    // deep trees; their depth is bounded as well.
    static constexpr int kMaxExpressionDepth = 256;

    static std::unique_ptr<ScriptAst::Program> compile(const QString &text, const Environment &environment);
    // A header such as "procedure EditFocus(TableName : String; FieldName : String)".
    static std::unique_ptr<ScriptAst::Procedure> parseHeader(const QString &text);
};
