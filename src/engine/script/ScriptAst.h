// The compiled form of a script: a tree whose names are already resolved to
// slots, procedures, host procedures, host objects, constants or library
// functions, so running it never looks a name up by text. Internal to the
// interpreter.
#pragma once

#include "engine/script/ScriptValue.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace ScriptAst {

// What a declared type asks of the values stored in it.
enum class BasicType : quint8 { Variant, Integer, Double, String, Char, Boolean, DateTime, Object, Set };

enum class NodeKind : quint8 {
    // expressions
    Literal, Name, Member, Index, Unary, Binary, SetLiteral, Range, ProcRef,
    // statements
    Assign, Call, Block, If, Case, CaseBranch, For, While, Repeat, TryExcept, TryFinally, Exit, Break, Continue, Empty,
};

// What a Name resolved to.
enum class NameKind : quint8 { Unresolved, Local, Global, Constant, Procedure, HostProcedure, HostObject, Library, Result };

enum class Op : quint8 {
    None, Add, Sub, Mul, Divide, IntDiv, Mod, And, Or, Xor, Not, Neg, Plus, Eq, Ne, Lt, Gt, Le, Ge, In,
};

struct Node
{
    NodeKind kind = NodeKind::Empty;
    Op op = Op::None;
    NameKind nameKind = NameKind::Unresolved;
    bool hasParens = false;  // a call written with "(...)"
    bool flag = false;       // For: downto
    int line = 0;
    int column = 0;
    int depth = 1;   // of the expression tree below, bounded by the compiler
    int index = -1;  // slot, procedure, host procedure, object or library index
    QString name;    // upper-cased
    QString spelling;
    ScriptValue literal;
    std::vector<std::unique_ptr<Node>> kids;
    std::vector<std::unique_ptr<Node>> args;  // call arguments
};

enum class ParamMode : quint8 { Value, Var, Const };

struct Param
{
    QString name;  // upper-cased
    QString spelling;
    ParamMode mode = ParamMode::Value;
    BasicType type = BasicType::Variant;
};

struct Variable
{
    QString name;
    QString spelling;
    BasicType type = BasicType::Variant;
    bool isConstant = false;
    std::unique_ptr<Node> initializer;  // constants
    int line = 0;
    int column = 0;
};

struct Procedure
{
    QString name;  // upper-cased
    QString spelling;
    bool isFunction = false;
    BasicType resultType = BasicType::Variant;
    std::vector<Param> params;
    // Frame layout: parameters first, then locals, then Result.
    std::vector<Variable> locals;
    std::unique_ptr<Node> body;  // null for host procedures
    int frameSize = 0;
    int resultSlot = -1;
    int line = 0;
    int column = 0;
};

struct Program
{
    std::vector<Variable> globals;
    std::vector<std::unique_ptr<Procedure>> procedures;
    QHash<QString, int> procedureIndex;
    std::unique_ptr<Node> main;  // may be an empty block
};

BasicType basicTypeOf(const QString &upperTypeName);

}  // namespace ScriptAst
