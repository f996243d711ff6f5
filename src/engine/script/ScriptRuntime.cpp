// A tree-walking evaluator. Control flow (exit, break, continue) travels as
// return values, errors as ScriptError. Budgets are counted per statement;
// once a budget stops the script, every further statement of that entry
// stops again, so neither except nor finally blocks can keep it running.
#include "engine/script/ScriptRuntime.h"

#include "engine/script/ScriptLibrary.h"

#include <limits>

using namespace ScriptAst;

namespace {

// AddressSanitizer surrounds every local with red zones, which makes a
// level of the evaluator several times larger in the checked builds of the
// tests, so the same depth is given the room it takes there.
#if defined(__SANITIZE_ADDRESS__)
#define TALVENOR_SCRIPT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVENOR_SCRIPT_ASAN 1
#endif
#endif
#ifdef TALVENOR_SCRIPT_ASAN
// Under the sanitizer the stack allowed is four times larger. It is measured in runFrame from the
// frame address the outermost Entry records.
constexpr std::ptrdiff_t kMaxStackBytes = 4 * 1024 * 1024;
#else
constexpr std::ptrdiff_t kMaxStackBytes = 1024 * 1024;
#endif
#undef TALVENOR_SCRIPT_ASAN

// Operator spelling for error messages. Every comparison operator falls to the default word.
QString opText(Op op)
{
    switch (op) {
    case Op::Add: return QStringLiteral("+");
    case Op::Sub: case Op::Neg: return QStringLiteral("-");
    case Op::Mul: return QStringLiteral("*");
    case Op::Divide: return QStringLiteral("/");
    case Op::IntDiv: return QStringLiteral("div");
    case Op::Mod: return QStringLiteral("mod");
    case Op::And: return QStringLiteral("and");
    case Op::Or: return QStringLiteral("or");
    case Op::Xor: return QStringLiteral("xor");
    case Op::Not: return QStringLiteral("not");
    case Op::In: return QStringLiteral("in");
    default: return QStringLiteral("comparação");
    }
}

// Type names used in coerce's "Tipos incompatíveis" message.
QString basicTypeName(BasicType t)
{
    switch (t) {
    case BasicType::Variant: return QStringLiteral("Variant");
    case BasicType::Integer: return QStringLiteral("Integer");
    case BasicType::Double: return QStringLiteral("Double");
    case BasicType::String: return QStringLiteral("String");
    case BasicType::Char: return QStringLiteral("Char");
    case BasicType::Boolean: return QStringLiteral("Boolean");
    case BasicType::DateTime: return QStringLiteral("TDateTime");
    case BasicType::Object: return QStringLiteral("objeto");
    case BasicType::Set: return QStringLiteral("conjunto");
    }
    return {};
}

// Slots below the parameter count are parameters, and the rest map to locals by subtracting that
// count. The result slot is tested first because it lies among those indices but is neither.
BasicType slotType(const Procedure &proc, int slot)
{
    if (slot == proc.resultSlot)
        return proc.resultType;
    if (slot < int(proc.params.size()))
        return proc.params[slot].type;
    return proc.locals[slot - proc.params.size()].type;
}

// Integers, Chars, one-character Strings and Booleans, exactly the cases ordinal() turns into
// numbers.
bool isOrdinal(const ScriptValue &v)
{
    return v.type() == ScriptValue::Type::Integer || v.type() == ScriptValue::Type::Char
           || (v.type() == ScriptValue::Type::String && v.toString().size() == 1)
           || v.type() == ScriptValue::Type::Boolean;
}

}  // namespace

// Marks one entry from the host; the outermost resets the budgets.
class ScriptRuntime::Entry
{
public:
    explicit Entry(ScriptRuntime &rt) : mRt(rt)
    {
        // Post-increment means only an entry made at depth zero resets steps, stop state, clock
        // and stack base. A nested entry, such as a handler the host invokes while a script call
        // is still running, shares the outer budget and stack base.
        if (mRt.mEntryDepth++ == 0) {
            mRt.mSteps = 0;
            mRt.mStopped.reset();
            mRt.mStarted = std::chrono::steady_clock::now();
            mRt.mStackBase = static_cast<const char *>(__builtin_frame_address(0));
        }
    }
    // Runs during unwinding too, so the depth comes back to zero even after a ScriptError.
    ~Entry() { --mRt.mEntryDepth; }

private:
    ScriptRuntime &mRt;
};

// initialize() must run before runMain() or callFromHost(), because globals are read by index from
// the vector it sizes.
ScriptRuntime::ScriptRuntime(Setup setup) : mSetup(std::move(setup)) {}

void ScriptRuntime::initialize()
{
    Entry entry(*this);
    const Program &p = *mSetup.program;
    // Globals are filled in declaration order. An initializer runs inside this entry and its
    // budget.
    mGlobals.resize(p.globals.size());
    for (size_t i = 0; i < p.globals.size(); ++i) {
        const Variable &v = p.globals[i];
        if (!v.initializer) {
            mGlobals[i] = defaultValue(v.type);
            continue;
        }
        try {
            mGlobals[i] = coerce(v.type, eval(*v.initializer), *v.initializer);
        } catch (const ScriptError &e) {
            // Any script error raised by an initializer, budget stops included, is reported as a
            // compile error at the same position.
            throw ScriptError(ScriptError::Kind::Compile, e.line(), e.column(), e.text());
        }
    }
}

void ScriptRuntime::runMain()
{
    Entry entry(*this);
    // The flow result is dropped, so an exit in the main block just ends it.
    exec(*mSetup.program->main);
}

int ScriptRuntime::findProcedure(const QString &upperName) const
{
    return mSetup.program->procedureIndex.value(upperName, -1);
}

// The procedure index must come from findProcedure; it is not range-checked. Errors before the
// body runs point at the procedure's declaration through the synthetic node.
ScriptValue ScriptRuntime::callFromHost(int procedure, QList<ScriptValue> &args)
{
    Entry entry(*this);
    const Procedure &proc = *mSetup.program->procedures[procedure];
    Node at;
    at.line = proc.line;
    at.column = proc.column;
    if (args.size() != qsizetype(proc.params.size()))
        fail(at, QStringLiteral("Número de parâmetros incorreto: %1").arg(proc.spelling));
    Frame frame(proc);
    for (size_t i = 0; i < proc.params.size(); ++i) {
        const Param &p = proc.params[i];
        // For var parameters the coerced value is written into args and the frame cell points at
        // it. Assignments inside the procedure therefore land in the host's list, which is how a
        // handler's Key comes back. args must not be resized during the call.
        if (p.mode == ParamMode::Var) {
            args[i] = coerce(p.type, args[i], at);
            frame.cells[i] = &args[i];
        } else {
            frame.values[i] = coerce(p.type, args[i], at);
            frame.cells[i] = &frame.values[i];
        }
    }
    return runFrame(frame, at);
}

// ---- statements ----

ScriptRuntime::Flow ScriptRuntime::exec(const Node &n)
{
    tick(n);
    switch (n.kind) {
    // The first non-normal flow (exit, break, continue) ends the block and is passed outward.
    case NodeKind::Block:
        for (const auto &k : n.kids) {
            const Flow f = exec(*k);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    case NodeKind::Assign:
        // The right side is evaluated before assign resolves the target's owner or indices. In
        // "a[f()] := g()", g runs before f.
        assign(*n.kids[0], eval(*n.kids[1]));
        return Flow::Normal;
    case NodeKind::Call: {
        const Node &target = *n.kids[0];
        // A member used as a statement is always called, even without parentheses, so
        // "Table1.Post" invokes the method instead of reading a property. Any result is discarded.
        if (target.kind == NodeKind::Member)
            evalMember(target, true);
        else
            eval(target);
        return Flow::Normal;
    }
    case NodeKind::If:
        // condition() demands a Boolean. The else branch is optional.
        if (condition(*n.kids[0]))
            return exec(*n.kids[1]);
        if (n.kids.size() > 2)
            return exec(*n.kids[2]);
        return Flow::Normal;
    case NodeKind::Case: {
        // The selector is evaluated once. Branches and their labels are tried in order and the
        // first match wins. Labels are evaluated only until a match is found. n.args holds the
        // optional else statement.
        const ScriptValue selector = eval(*n.kids[0]);
        for (size_t i = 1; i < n.kids.size(); ++i) {
            const Node &branch = *n.kids[i];
            for (const auto &label : branch.args) {
                if (caseMatches(selector, *label))
                    return exec(*branch.kids[0]);
            }
        }
        if (!n.args.empty())
            return exec(*n.args[0]);
        return Flow::Normal;
    }
    case NodeKind::For: {
        const Node &var = *n.kids[0];
        const ScriptValue from = eval(*n.kids[1]);
        const ScriptValue to = eval(*n.kids[2]);
        // Char loops are chosen when the start is a Char, or a one-character String assigned to a
        // Char variable. Otherwise the counter is an Integer.
        const bool isChar = from.type() == ScriptValue::Type::Char
                            || (from.type() == ScriptValue::Type::String && variableType(var) == BasicType::Char);
        // Both bounds are evaluated once, before the first pass. Changing them or the loop
        // variable inside the body does not change the count, because the variable is reassigned
        // from i each pass.
        qint64 i = ordinal(from, *n.kids[1]);
        const qint64 last = ordinal(to, *n.kids[2]);
        const bool down = n.flag;
        // An empty range leaves the loop variable untouched.
        if (down ? i < last : i > last)
            return Flow::Normal;
        for (;;) {
            assign(var, isChar ? ScriptValue::fromChar(QChar(char16_t(i))) : ScriptValue::fromInt(i));
            bool stop = false;
            const Flow f = execLoopBody(*n.kids[3], stop);
            if (stop)
                return f;
            // The test happens before stepping so i never moves past last, which also avoids
            // overflow when last is the largest qint64. "for i := 1 to 3" runs 1, 2, 3 and leaves
            // i at 3.
            if (i == last)
                return Flow::Normal;
            down ? --i : ++i;
        }
    }
    case NodeKind::While:
        // The condition is re-evaluated before every pass and must be Boolean.
        while (condition(*n.kids[0])) {
            bool stop = false;
            const Flow f = execLoopBody(*n.kids[1], stop);
            if (stop)
                return f;
        }
        return Flow::Normal;
    case NodeKind::Repeat:
        // The body runs at least once. A true until condition ends the loop.
        for (;;) {
            bool stop = false;
            const Flow f = execLoopBody(*n.kids[0], stop);
            if (stop)
                return f;
            if (condition(*n.kids[1]))
                return Flow::Normal;
        }
    case NodeKind::TryExcept:
        try {
            return exec(*n.kids[0]);
        } catch (const ScriptError &e) {
            // A budget stop passes through, so an except block cannot swallow it. Any other script
            // error runs the handler. Exceptions that are not ScriptError are not caught here.
            if (e.kind() == ScriptError::Kind::Budget)
                throw;
        }
        return exec(*n.kids[1]);
    case NodeKind::TryFinally: {
        Flow f;
        try {
            f = exec(*n.kids[0]);
        } catch (...) {
            exec(*n.kids[1]);
            throw;
        }
        const Flow after = exec(*n.kids[1]);
        // A non-normal flow from the finally block wins over the try block's. Exit in the try with
        // a normal finally still returns Exit.
        return after != Flow::Normal ? after : f;
    }
    case NodeKind::Exit:
        return Flow::Exit;
    case NodeKind::Break:
        return Flow::Break;
    case NodeKind::Continue:
        return Flow::Continue;
    case NodeKind::Empty:
        return Flow::Normal;
    default:
        // Reached for node kinds that are not statements.
        fail(n, QStringLiteral("Comando esperado"));
    }
}

ScriptRuntime::Flow ScriptRuntime::execLoopBody(const Node &body, bool &stop)
{
    // Break ends the loop but the enclosing code continues normally. Exit ends the loop and keeps
    // travelling outward. Continue and Normal both go on to the next pass.
    const Flow f = exec(body);
    if (f == Flow::Break) {
        stop = true;
        return Flow::Normal;
    }
    if (f == Flow::Exit) {
        stop = true;
        return f;
    }
    return Flow::Normal;
}

bool ScriptRuntime::condition(const Node &expr)
{
    // There is no truthiness: an Integer or text condition is a run-time error.
    const ScriptValue v = eval(expr);
    if (v.type() != ScriptValue::Type::Boolean)
        fail(expr, QStringLiteral("Tipos incompatíveis: %1 e Boolean").arg(ScriptValue::typeName(v.type())));
    return v.toBool();
}

bool ScriptRuntime::caseMatches(const ScriptValue &selector, const Node &label)
{
    // Ranges include both ends. A label of a type that cannot be compared with the selector raises
    // a type error rather than failing to match.
    if (label.kind == NodeKind::Range)
        return compare(selector, eval(*label.kids[0]), label) >= 0 && compare(selector, eval(*label.kids[1]), label) <= 0;
    return equals(selector, eval(label), label);
}

void ScriptRuntime::assign(const Node &target, ScriptValue value)
{
    switch (target.kind) {
    case NodeKind::Name: {
        ScriptValue *slot = variable(target);
        *slot = coerce(variableType(target), std::move(value), target);
        return;
    }
    case NodeKind::Member: {
        // The value holds the object: a host may hand out a new one per read.
        const ScriptValue owner = eval(*target.kids[0]);
        ScriptObject &obj = objectOf(owner, *target.kids[0]);
        // A procedure value attaches to any member. A nil object detaches only from members
        // starting with "ON", so "Button1.OnClick := nil" detaches while nil given to "BeforePost"
        // goes to setProperty.
        const bool isEvent = target.name.startsWith(QLatin1String("ON"));
        if (value.type() == ScriptValue::Type::Procedure || (isEvent && value.type() == ScriptValue::Type::Object && !value.toObject())) {
            std::shared_ptr<ScriptEventHandler> handler;
            if (value.type() == ScriptValue::Type::Procedure) {
                // The weak pointer lets the handler outlive the runtime without keeping it alive.
                // Once the runtime is destroyed isAlive() is false and invoke() does nothing.
                class Handler : public ScriptEventHandler
                {
                public:
                    Handler(std::weak_ptr<ScriptRuntime> rt, int proc, QString name)
                        : mRt(std::move(rt)), mProc(proc), mName(std::move(name))
                    {
                    }
                    QString procedureName() const override { return mName; }
                    bool isAlive() const override { return !mRt.expired(); }
                    void invoke(QList<ScriptValue> &args) const override
                    {
                        if (const auto rt = mRt.lock())
                            rt->callFromHost(mProc, args);
                    }

                private:
                    std::weak_ptr<ScriptRuntime> mRt;
                    int mProc;
                    QString mName;
                };
                const int proc = findProcedure(value.procedureName());
                // weak_from_this() is empty unless the runtime is owned by a std::shared_ptr. In
                // that case the handler is never alive.
                handler = std::make_shared<Handler>(weak_from_this(), proc, mSetup.program->procedures[proc]->spelling);
            }
            if (!host(target, [&] { return obj.attachEvent(target.name, handler); }))
                fail(target, QStringLiteral("Evento desconhecido: %1.%2").arg(obj.className(), target.spelling));
            return;
        }
        if (!host(target, [&] { return obj.setProperty(target.name, value); }))
            fail(target, QStringLiteral("Propriedade desconhecida: %1.%2").arg(obj.className(), target.spelling));
        return;
    }
    case NodeKind::Index: {
        const Node &base = *target.kids[0];
        QList<ScriptValue> index;
        // Indices are evaluated left to right before the base. The base is then an object's named
        // indexed property, a host object's default one, a variable holding an object, or a String
        // variable.
        for (const auto &a : target.args)
            index.append(eval(*a));
        if (base.kind == NodeKind::Member) {
            const ScriptValue owner = eval(*base.kids[0]);
            ScriptObject &obj = objectOf(owner, *base.kids[0]);
            if (!host(target, [&] { return obj.setIndexed(base.name, index, value); }))
                fail(target, QStringLiteral("Propriedade desconhecida: %1.%2").arg(obj.className(), base.spelling));
            return;
        }
        if (base.nameKind == NameKind::HostObject) {
            const ScriptValue owner = eval(base);
            ScriptObject &obj = objectOf(owner, base);
            if (!host(target, [&] { return obj.setIndexed(QString(), index, value); }))
                fail(target, QStringLiteral("Propriedade desconhecida: %1[]").arg(obj.className()));
            return;
        }
        ScriptValue *slot = variable(base);
        if (slot->type() == ScriptValue::Type::Object) {
            ScriptObject &obj = objectOf(*slot, base);
            if (!host(target, [&] { return obj.setIndexed(QString(), index, value); }))
                fail(target, QStringLiteral("Propriedade desconhecida: %1[]").arg(obj.className()));
            return;
        }
        if (slot->type() != ScriptValue::Type::String || index.size() != 1)
            fail(target, QStringLiteral("Índice não se aplica a %1").arg(ScriptValue::typeName(slot->type())));
        // Characters are 1-based and the text is copied, changed and stored back. With s = 'abc',
        // "s[2] := 'X'" makes 'aXc'. The value must coerce to a Char.
        const qint64 i = ordinal(index[0], *target.args[0]);
        QString text = slot->toString();
        if (i < 1 || i > text.size())
            fail(target, QStringLiteral("Índice fora dos limites: %1").arg(i));
        const ScriptValue c = coerce(BasicType::Char, value, target);
        text[qsizetype(i - 1)] = c.toChar();
        *slot = ScriptValue::fromString(std::move(text));
        return;
    }
    default:
        fail(target, QStringLiteral("Não é possível atribuir a esta expressão"));
    }
}

// ---- expressions ----

ScriptValue ScriptRuntime::eval(const Node &n)
{
    switch (n.kind) {
    case NodeKind::Literal:
        // Each evaluation returns a copy of the literal.
        return n.literal;
    case NodeKind::Name:
        return evalName(n);
    case NodeKind::Member:
        return evalMember(n, false);
    case NodeKind::Index:
        return evalIndex(n);
    case NodeKind::Binary:
        return evalBinary(n);
    case NodeKind::Unary:
        return evalUnary(n);
    case NodeKind::SetLiteral:
        return evalSet(n);
    case NodeKind::ProcRef:
        // Carries only the procedure's name; assign() looks it up again when binding an event.
        return ScriptValue::fromProcedure(n.name);
    default:
        fail(n, QStringLiteral("Expressão esperada"));
    }
}

ScriptValue ScriptRuntime::evalName(const Node &n)
{
    switch (n.nameKind) {
    case NameKind::Local:
    case NameKind::Result:
    case NameKind::Global:
        return *variable(n);
    case NameKind::Constant:
        return n.literal;
    case NameKind::HostObject:
        return ScriptValue::fromObject(mSetup.objects[n.index]);
    case NameKind::Procedure:
        // Procedure, host-procedure and library names are calls, taking this node's args as their
        // arguments.
        return callScript(*mSetup.program->procedures[n.index], n);
    case NameKind::HostProcedure:
        return callHost(*(*mSetup.hostProcedures)[n.index], n);
    case NameKind::Library:
        return callLibrary(n);
    case NameKind::Unresolved:
        break;
    }
    fail(n, QStringLiteral("Identificador não declarado: '%1'").arg(n.spelling));
}

ScriptValue ScriptRuntime::evalMember(const Node &n, bool asStatement)
{
    const ScriptValue owner = eval(*n.kids[0]);
    ScriptObject &obj = objectOf(owner, *n.kids[0]);
    ScriptValue result;
    // With parentheses, or as a statement, only a method is tried. Otherwise a property is tried
    // first and then a method with no arguments, so a property wins when both exist.
    if (n.hasParens || asStatement) {
        QList<ScriptValue> args = evalArgs(n);
        if (host(n, [&] { return obj.callMethod(n.name, args, result); }))
            return result;
        fail(n, QStringLiteral("Método desconhecido: %1.%2").arg(obj.className(), n.spelling));
    }
    if (host(n, [&] { return obj.getProperty(n.name, result); }))
        return result;
    QList<ScriptValue> none;
    if (host(n, [&] { return obj.callMethod(n.name, none, result); }))
        return result;
    fail(n, QStringLiteral("Propriedade desconhecida: %1.%2").arg(obj.className(), n.spelling));
}

ScriptValue ScriptRuntime::evalIndex(const Node &n)
{
    const Node &base = *n.kids[0];
    QList<ScriptValue> index;
    for (const auto &a : n.args)
        index.append(eval(*a));
    ScriptValue result;
    // "Obj.Columns[2]" goes to the named indexed property. A member with parentheses is called
    // first and its result indexed.
    if (base.kind == NodeKind::Member && !base.hasParens) {
        const ScriptValue owner = eval(*base.kids[0]);
        ScriptObject &obj = objectOf(owner, *base.kids[0]);
        if (!host(n, [&] { return obj.getIndexed(base.name, index, result); }))
            fail(n, QStringLiteral("Propriedade desconhecida: %1.%2").arg(obj.className(), base.spelling));
        return result;
    }
    const ScriptValue v = eval(base);
    if (v.type() == ScriptValue::Type::Object) {
        ScriptObject &obj = objectOf(v, base);
        if (!host(n, [&] { return obj.getIndexed(QString(), index, result); }))
            fail(n, QStringLiteral("Propriedade desconhecida: %1[]").arg(obj.className()));
        return result;
    }
    if (!v.isText() || index.size() != 1)
        fail(n, QStringLiteral("Índice não se aplica a %1").arg(ScriptValue::typeName(v.type())));
    const QString text = v.toString();
    const qint64 i = ordinal(index[0], *n.args[0]);
    // Strings are 1-based: 'abc'[2] is 'b', and 0 or 4 is out of bounds.
    if (i < 1 || i > text.size())
        fail(n, QStringLiteral("Índice fora dos limites: %1").arg(i));
    return ScriptValue::fromChar(text.at(qsizetype(i - 1)));
}

ScriptValue ScriptRuntime::evalSet(const Node &n)
{
    QList<ScriptValue::SetRange> ranges;
    for (const auto &k : n.kids) {
        if (k->kind == NodeKind::Range) {
            const qint64 low = ordinal(eval(*k->kids[0]), *k->kids[0]);
            const qint64 high = ordinal(eval(*k->kids[1]), *k->kids[1]);
            // A range whose low end exceeds its high end adds nothing. [1, 3..5, 9..2] gives the
            // ranges 1..1 and 3..5.
            if (low <= high)
                ranges.append({low, high});
        } else {
            const qint64 v = ordinal(eval(*k), *k);
            ranges.append({v, v});
        }
    }
    return ScriptValue::fromSet(std::move(ranges));
}

ScriptValue ScriptRuntime::evalUnary(const Node &n)
{
    const ScriptValue v = eval(*n.kids[0]);
    using T = ScriptValue::Type;
    switch (n.op) {
    case Op::Not:
        // not is logical on Booleans and bitwise on Integers: not 0 is -1.
        if (v.type() == T::Boolean)
            return ScriptValue::fromBool(!v.toBool());
        if (v.type() == T::Integer)
            return ScriptValue::fromInt(~v.toInt());
        break;
    case Op::Neg:
        if (v.type() == T::Integer) {
            // The smallest qint64 has no positive counterpart.
            if (v.toInt() == std::numeric_limits<qint64>::min())
                fail(n, QStringLiteral("Estouro de inteiro"));
            return ScriptValue::fromInt(-v.toInt());
        }
        if (v.type() == T::Double)
            return ScriptValue::fromDouble(-v.toDouble());
        // Negating a DateTime keeps it a DateTime.
        if (v.type() == T::DateTime)
            return ScriptValue::fromDateTime(-v.toDouble());
        break;
    case Op::Plus:
        if (v.isNumber())
            return v;
        break;
    default:
        break;
    }
    fail(n, QStringLiteral("Operador '%1' não se aplica a %2").arg(opText(n.op), ScriptValue::typeName(v.type())));
}

ScriptValue ScriptRuntime::evalBinary(const Node &n)
{
    using T = ScriptValue::Type;
    const ScriptValue a = eval(*n.kids[0]);
    // and/or on Booleans stop at the first operand that decides.
    if ((n.op == Op::And || n.op == Op::Or) && a.type() == T::Boolean) {
        // The decided left value is returned as it is. A left operand that is not Boolean skips
        // this and both sides are evaluated.
        if (n.op == Op::And ? !a.toBool() : a.toBool())
            return a;
        const ScriptValue b = eval(*n.kids[1]);
        if (b.type() != T::Boolean)
            mismatch(n, a, b);
        return b;
    }
    const ScriptValue b = eval(*n.kids[1]);
    const bool ints = a.type() == T::Integer && b.type() == T::Integer;
    qint64 r = 0;
    switch (n.op) {
    case Op::Add:
        if (a.isText() && b.isText()) {
            // The length limit is checked before the joined text is built.
            if (a.toString().size() + b.toString().size() > ScriptLibrary::kMaxTextLength)
                fail(n, QStringLiteral("Texto grande demais"));
            return ScriptValue::fromString(a.toString() + b.toString());
        }
        if (ints) {
            if (__builtin_add_overflow(a.toInt(), b.toInt(), &r))
                fail(n, QStringLiteral("Estouro de inteiro"));
            return ScriptValue::fromInt(r);
        }
        if (a.isNumber() && b.isNumber()) {
            // A DateTime on either side makes the sum a DateTime.
            const bool date = a.type() == T::DateTime || b.type() == T::DateTime;
            return date ? ScriptValue::fromDateTime(a.toDouble() + b.toDouble())
                        : ScriptValue::fromDouble(a.toDouble() + b.toDouble());
        }
        break;
    case Op::Sub:
        if (ints) {
            if (__builtin_sub_overflow(a.toInt(), b.toInt(), &r))
                fail(n, QStringLiteral("Estouro de inteiro"));
            return ScriptValue::fromInt(r);
        }
        if (a.isNumber() && b.isNumber()) {
            // The result is a DateTime only when exactly one side is. Now - 1 stays a DateTime,
            // while DateTime minus DateTime is a plain Double.
            const bool date = (a.type() == T::DateTime) != (b.type() == T::DateTime);
            return date ? ScriptValue::fromDateTime(a.toDouble() - b.toDouble())
                        : ScriptValue::fromDouble(a.toDouble() - b.toDouble());
        }
        break;
    case Op::Mul:
        if (ints) {
            if (__builtin_mul_overflow(a.toInt(), b.toInt(), &r))
                fail(n, QStringLiteral("Estouro de inteiro"));
            return ScriptValue::fromInt(r);
        }
        // Only Integer times Integer stays Integer; any other numeric product, DateTime included,
        // is a Double.
        if (a.isNumber() && b.isNumber())
            return ScriptValue::fromDouble(a.toDouble() * b.toDouble());
        break;
    case Op::Divide:
        // Always a Double, even for Integers: 7 / 2 is 3.5. A zero divisor fails instead of giving
        // infinity.
        if (a.isNumber() && b.isNumber()) {
            if (b.toDouble() == 0.0)
                fail(n, QStringLiteral("Divisão por zero"));
            return ScriptValue::fromDouble(a.toDouble() / b.toDouble());
        }
        break;
    case Op::IntDiv:
    case Op::Mod:
        if (ints) {
            if (b.toInt() == 0)
                fail(n, QStringLiteral("Divisão por zero"));
            // The one quotient that does not fit: the smallest integer div -1.
            if (b.toInt() == -1) {
                // x mod -1 is always 0 and is answered directly, since the smallest qint64 % -1 is
                // undefined in C++.
                if (n.op == Op::Mod)
                    return ScriptValue::fromInt(0);
                if (a.toInt() == std::numeric_limits<qint64>::min())
                    fail(n, QStringLiteral("Estouro de inteiro"));
                return ScriptValue::fromInt(-a.toInt());
            }
            // C++ truncates toward zero: -7 div 2 is -3, and -7 mod 2 is -1.
            return ScriptValue::fromInt(n.op == Op::Mod ? a.toInt() % b.toInt() : a.toInt() / b.toInt());
        }
        break;
    case Op::And:
    case Op::Or:
    case Op::Xor:
        if (ints) {
            const qint64 x = a.toInt(), y = b.toInt();
            // On Integers these are bitwise: 6 and 3 is 2. Boolean and/or never get here, because
            // the short-circuit path above returns first.
            return ScriptValue::fromInt(n.op == Op::And ? (x & y) : n.op == Op::Or ? (x | y) : (x ^ y));
        }
        if (n.op == Op::Xor && a.type() == T::Boolean && b.type() == T::Boolean)
            return ScriptValue::fromBool(a.toBool() != b.toBool());
        break;
    case Op::Eq:
        return ScriptValue::fromBool(equals(a, b, n));
    case Op::Ne:
        return ScriptValue::fromBool(!equals(a, b, n));
    case Op::Lt:
        return ScriptValue::fromBool(compare(a, b, n) < 0);
    case Op::Gt:
        return ScriptValue::fromBool(compare(a, b, n) > 0);
    case Op::Le:
        return ScriptValue::fromBool(compare(a, b, n) <= 0);
    case Op::Ge:
        return ScriptValue::fromBool(compare(a, b, n) >= 0);
    case Op::In:
        if (b.type() != T::Set)
            break;
        // The left side's ordinal is looked up: 3 in [1..5] is True, and a Char is tested by its
        // code.
        return ScriptValue::fromBool(b.setContains(ordinal(a, *n.kids[0])));
    default:
        break;
    }
    mismatch(n, a, b);
}

bool ScriptRuntime::equals(const ScriptValue &a, const ScriptValue &b, const Node &at) const
{
    using T = ScriptValue::Type;
    // Null equals only null.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    // Objects are equal when they hold the same object pointer.
    if (a.type() == T::Object && b.type() == T::Object)
        return a.toObject() == b.toObject();
    if (a.type() == T::Set && b.type() == T::Set)
        return a.setRanges() == b.setRanges();
    // Other pairs go through compare(), so comparing a String with an Integer is a type error
    // rather than False.
    return compare(a, b, at) == 0;
}

int ScriptRuntime::compare(const ScriptValue &a, const ScriptValue &b, const Node &at) const
{
    using T = ScriptValue::Type;
    if (a.type() == T::Integer && b.type() == T::Integer)
        return a.toInt() < b.toInt() ? -1 : a.toInt() > b.toInt() ? 1 : 0;
    // Mixed numbers, DateTime included, compare as doubles.
    if (a.isNumber() && b.isNumber())
        return a.toDouble() < b.toDouble() ? -1 : a.toDouble() > b.toDouble() ? 1 : 0;
    if (a.isText() && b.isText()) {
        // QString::compare by default is case-sensitive and orders by UTF-16 code units.
        const int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.type() == T::Boolean && b.type() == T::Boolean)
        return int(a.toBool()) - int(b.toBool());
    mismatch(at, a, b);
}

qint64 ScriptRuntime::ordinal(const ScriptValue &v, const Node &at) const
{
    if (!isOrdinal(v))
        fail(at, QStringLiteral("Valor ordinal esperado, encontrado %1").arg(ScriptValue::typeName(v.type())));
    if (v.type() == ScriptValue::Type::Boolean)
        return v.toBool() ? 1 : 0;
    if (v.type() == ScriptValue::Type::Integer)
        return v.toInt();
    // Chars and one-character Strings give their UTF-16 code, so 'A' is 65.
    return v.toChar().unicode();
}

// ---- calls ----

QList<ScriptValue> ScriptRuntime::evalArgs(const Node &call)
{
    QList<ScriptValue> args;
    args.reserve(qsizetype(call.args.size()));
    // Arguments are evaluated left to right.
    for (const auto &a : call.args)
        args.append(eval(*a));
    return args;
}

ScriptValue ScriptRuntime::callScript(const Procedure &proc, const Node &call)
{
    Frame frame(proc);
    for (size_t i = 0; i < proc.params.size(); ++i) {
        const Param &p = proc.params[i];
        if (p.mode == ParamMode::Var) {
            // A var argument binds the frame cell to the caller's own slot, so writes go straight
            // there. The argument must be a variable, or variable() fails.
            frame.cells[i] = variable(*call.args[i]);
        } else {
            // Value arguments are evaluated and coerced in order, before the callee's frame
            // becomes current.
            frame.values[i] = coerce(p.type, eval(*call.args[i]), *call.args[i]);
            frame.cells[i] = &frame.values[i];
        }
    }
    return runFrame(frame, call);
}

ScriptValue ScriptRuntime::runFrame(Frame &frame, const Node &at)
{
    const Procedure &proc = *frame.procedure;
    // Deep expressions in every level of a recursion can use up the stack
    // before the call count does, so the stack used is bounded too.
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    // The call count and the stack used are both checked before the frame is touched. Both are
    // budget stops.
    if (mCallDepth >= mSetup.budget.maxCallDepth)
        stop(at, QStringLiteral("O script foi interrompido: excedeu o limite de %1 chamadas aninhadas.")
                     .arg(mSetup.budget.maxCallDepth));
    // The distance assumes the stack grows downward from the base the outermost Entry recorded. In
    // a normal build a frame 1.2 MiB below the base is stopped.
    if (mStackBase - here > kMaxStackBytes)
        stop(at, QStringLiteral("O script foi interrompido: chamadas aninhadas demais."));
    const int first = int(proc.params.size());
    // Locals and the result slot point into the frame's own values. Parameter cells were set by
    // the caller.
    for (int i = first; i < proc.frameSize; ++i)
        frame.cells[i] = &frame.values[i];
    Frame *const caller = mFrame;
    mFrame = &frame;
    ++mCallDepth;
    // Restores the caller's frame and depth even when the body throws, so lookups in the caller
    // resolve against its own frame again.
    struct Restore
    {
        ScriptRuntime &rt;
        Frame *caller;
        ~Restore()
        {
            rt.mFrame = caller;
            --rt.mCallDepth;
        }
    } restore{*this, caller};
    // Locals are initialised each time the procedure is entered, after the frame is current, so
    // their initializers can read the parameters.
    for (int i = first; i < proc.frameSize; ++i) {
        const BasicType t = slotType(proc, i);
        const Variable *local = i == proc.resultSlot ? nullptr : &proc.locals[i - first];
        frame.values[i] = local && local->initializer ? coerce(t, eval(*local->initializer), *local->initializer)
                                                      : defaultValue(t);
    }
    // The flow is discarded: an exit only ends this procedure.
    exec(*proc.body);
    // A procedure returns an empty value; a function returns its result slot.
    return proc.isFunction ? frame.values[proc.resultSlot] : ScriptValue();
}

ScriptValue ScriptRuntime::callHost(const Procedure &proc, const Node &call)
{
    QList<ScriptValue> args;
    // Arguments are evaluated and coerced before the missing-callback check, so their side effects
    // happen even when the call then fails.
    for (size_t i = 0; i < proc.params.size(); ++i)
        args.append(coerce(proc.params[i].type, eval(*call.args[i]), *call.args[i]));
    if (!mSetup.hostCallback)
        fail(call, QStringLiteral("Procedimento sem tratamento: %1").arg(proc.spelling));
    ScriptValue result = host(call, [&] { return mSetup.hostCallback(proc.name, args); });
    // The callback may change args. Var arguments are written back in order through assign(); the
    // size bound covers a callback that shortened the list.
    for (size_t i = 0; i < proc.params.size() && qsizetype(i) < args.size(); ++i) {
        if (proc.params[i].mode == ParamMode::Var)
            assign(*call.args[i], args[i]);
    }
    return proc.isFunction ? coerce(proc.resultType, result, call) : ScriptValue();
}

ScriptValue ScriptRuntime::callLibrary(const Node &call)
{
    // Argument counts are not checked here; the library bodies rely on the counts in their table.
    QList<ScriptValue> args = evalArgs(call);
    return host(call, [&] { return ScriptLibrary::at(call.index).call(mSetup.services, args); });
}

template<typename F>
auto ScriptRuntime::host(const Node &at, F f) -> decltype(f())
{
    try {
        return f();
    } catch (const ScriptError &) {
        throw;
    } catch (const UserError &e) {
        fail(at, e.message());
    }
}

// ---- variables and values ----

ScriptValue *ScriptRuntime::variable(const Node &name)
{
    switch (name.nameKind) {
    case NameKind::Global:
        // Globals are read directly.
        return &mGlobals[name.index];
    case NameKind::Local:
    case NameKind::Result:
        // Locals go through the current frame's cell, which for a var parameter points at the
        // caller's variable. Outside any frame (the main block, global initializers) a local
        // cannot be reached.
        if (mFrame)
            return mFrame->cells[name.index];
        break;
    default:
        break;
    }
    fail(name, QStringLiteral("Variável esperada: %1").arg(name.spelling));
}

BasicType ScriptRuntime::variableType(const Node &name) const
{
    if (name.nameKind == NameKind::Global)
        return mSetup.program->globals[name.index].type;
    if (mFrame && (name.nameKind == NameKind::Local || name.nameKind == NameKind::Result))
        return slotType(*mFrame->procedure, name.index);
    // Anything else counts as Variant, so coerce() accepts whatever is assigned.
    return BasicType::Variant;
}

ScriptObject &ScriptRuntime::objectOf(const ScriptValue &v, const Node &at)
{
    if (v.type() != ScriptValue::Type::Object)
        fail(at, QStringLiteral("Objeto esperado: %1").arg(at.spelling.isEmpty() ? ScriptValue::typeName(v.type()) : at.spelling));
    if (!v.toObject())
        fail(at, QStringLiteral("Objeto nulo: %1").arg(at.spelling));
    return *v.toObject();
}

ScriptValue ScriptRuntime::coerce(BasicType type, ScriptValue v, const Node &at) const
{
    using T = ScriptValue::Type;
    // The only conversions are: numbers to Double or DateTime; Char or null to String; a
    // one-character String to Char. Assigning 2 to a Double gives 2.0. Assigning 2.5 to an Integer
    // fails rather than truncating.
    switch (type) {
    case BasicType::Variant:
        return v;
    case BasicType::Integer:
        if (v.type() == T::Integer)
            return v;
        break;
    case BasicType::Double:
        if (v.isNumber())
            return ScriptValue::fromDouble(v.toDouble());
        break;
    case BasicType::DateTime:
        if (v.isNumber())
            return ScriptValue::fromDateTime(v.toDouble());
        break;
    case BasicType::String:
        if (v.type() == T::String)
            return v;
        if (v.type() == T::Char || v.isNull())
            return ScriptValue::fromString(v.toString());
        break;
    case BasicType::Char:
        if (v.type() == T::Char)
            return v;
        if (v.type() == T::String && v.toString().size() == 1)
            return ScriptValue::fromChar(v.toChar());
        break;
    case BasicType::Boolean:
        if (v.type() == T::Boolean)
            return v;
        break;
    case BasicType::Object:
        if (v.type() == T::Object)
            return v;
        break;
    case BasicType::Set:
        if (v.type() == T::Set)
            return v;
        break;
    }
    fail(at, QStringLiteral("Tipos incompatíveis: %1 e %2").arg(ScriptValue::typeName(v.type()), basicTypeName(type)));
}

ScriptValue ScriptRuntime::defaultValue(BasicType type)
{
    // Zero, empty or false per type. Object becomes nil, an Object with no pointer, which is the
    // form assign() treats as detaching an event.
    switch (type) {
    case BasicType::Integer: return ScriptValue::fromInt(0);
    case BasicType::Double: return ScriptValue::fromDouble(0);
    case BasicType::String: return ScriptValue::fromString(QString());
    case BasicType::Char: return ScriptValue::fromChar(QChar());
    case BasicType::Boolean: return ScriptValue::fromBool(false);
    case BasicType::DateTime: return ScriptValue::fromDateTime(0.0);
    case BasicType::Object: return ScriptValue::nil();
    case BasicType::Set: return ScriptValue::fromSet({});
    case BasicType::Variant: break;
    }
    return {};
}

// ---- budgets and errors ----

void ScriptRuntime::checkBudget(const Node &at)
{
    // Once stopped, the stored error is thrown again, so every later check reports the first
    // stop's position and text.
    if (mStopped)
        throw *mStopped;
    if (mSteps > mSetup.budget.maxSteps)
        stop(at, QStringLiteral("O script foi interrompido: excedeu o limite de %1 passos.").arg(mSetup.budget.maxSteps));
    const auto elapsed = std::chrono::steady_clock::now() - mStarted;
    // Time is measured from the start recorded by the outermost Entry, so nested entries share one
    // clock.
    if (elapsed > std::chrono::milliseconds(mSetup.budget.maxMilliseconds))
        stop(at, QStringLiteral("O script foi interrompido: excedeu o tempo limite de %1 ms.").arg(mSetup.budget.maxMilliseconds));
}

void ScriptRuntime::stop(const Node &at, const QString &text)
{
    mStopped.emplace(ScriptError::Kind::Budget, at.line, at.column, text);
    // Every later step of this entry stops again.
    mSteps = std::max(mSteps, mSetup.budget.maxSteps);
    // A copy is thrown, and mStopped keeps the original for checkBudget.
    throw *mStopped;
}

void ScriptRuntime::fail(const Node &at, const QString &text) const
{
    // Always throws; callers that end with fail() and no return rely on that.
    throw ScriptError(ScriptError::Kind::Runtime, at.line, at.column, text);
}

void ScriptRuntime::mismatch(const Node &at, const ScriptValue &a, const ScriptValue &b) const
{
    // The operator name comes from the node's op, so a node that is not an operator falls to
    // opText's default word.
    fail(at, QStringLiteral("Operador '%1' não se aplica a %2 e %3")
                 .arg(opText(at.op), ScriptValue::typeName(a.type()), ScriptValue::typeName(b.type())));
}
