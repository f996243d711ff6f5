// A hand-written lexer and recursive-descent parser for the Pascal-like
// form-script language, then one pass that binds every name. Names are
// case-insensitive and kept upper-cased; texts keep their case.
#include "engine/script/ScriptCompiler.h"

#include "engine/script/ScriptConstants.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptLibrary.h"

#include <QSet>

using namespace ScriptAst;

namespace {

// CharCode marks a text made of exactly one #code piece, so #65 becomes a Char literal while 'a'
// or #65#66 becomes a String.
enum class Tok : quint8 { End, Ident, Keyword, Integer, Float, String, CharCode, Symbol };

struct Token
{
    Tok kind = Tok::End;
    QString text;  // upper-cased for identifiers and keywords, the value for strings
    // The source text as written, used in error messages.
    QString spelling;
    qint64 integer = 0;
    double number = 0;
    int line = 1;
    int column = 1;
};

// Reserved words: an identifier whose upper-cased text is in this set becomes a Keyword token and
// can never name a variable or procedure.
const QSet<QString> &keywords()
{
    static const QSet<QString> k = {
        "AND", "ARRAY", "BEGIN", "BREAK", "CASE", "CONST", "CONTINUE", "DIV", "DO", "DOWNTO", "ELSE", "END",
        "EXCEPT", "EXIT", "FINALLY", "FOR", "FUNCTION", "IF", "IN", "MOD", "NIL", "NOT", "OF", "OR", "OUT",
        "PROCEDURE", "PROGRAM", "REPEAT", "THEN", "TO", "TRY", "UNTIL", "USES", "VAR", "WHILE", "XOR",
    };
    return k;
}

[[noreturn]] void fail(int line, int column, const QString &message)
{
    throw ScriptError(ScriptError::Kind::Compile, line, column, message);
}

class Lexer
{
public:
    // Only a reference to the text is kept, so the text must outlive run().
    explicit Lexer(const QString &text) : mText(text) {}

    // The returned list always ends with exactly one End token, placed after the last blank or
    // comment, and the parser relies on it.
    std::vector<Token> run()
    {
        std::vector<Token> out;
        for (;;) {
            skipBlanks();
            Token t;
            t.line = mLine;
            t.column = column();
            if (mPos >= mText.size()) {
                out.push_back(t);
                return out;
            }
            const QChar c = mText[mPos];
            if (isIdentStart(c)) {
                const qsizetype start = mPos;
                while (mPos < mText.size() && isIdentPart(mText[mPos]))
                    ++mPos;
                t.spelling = mText.mid(start, mPos - start);
                t.text = t.spelling.toUpper();
                t.kind = keywords().contains(t.text) ? Tok::Keyword : Tok::Ident;
            } else if (c.isDigit() || (c == u'$' && mPos + 1 < mText.size() && isHex(mText[mPos + 1]))) {
                number(t);
            } else if (c == u'\'' || c == u'#') {
                string(t);
            } else {
                symbol(t);
            }
            out.push_back(std::move(t));
        }
    }

private:
    // Only ASCII letters, digits and underscore form identifiers, so an accented letter fails as
    // an unexpected character.
    static bool isIdentStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
    static bool isIdentPart(QChar c) { return isIdentStart(c) || (c >= u'0' && c <= u'9'); }
    static bool isHex(QChar c)
    {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    // The column is 1-based and counted from the character after the last newline.
    int column() const { return int(mPos - mLineStart) + 1; }

    void newline()
    {
        ++mLine;
        // newline() is called with mPos on the '\n', so the next line starts one character later.
        mLineStart = mPos + 1;
    }

    void skipBlanks()
    {
        while (mPos < mText.size()) {
            const QChar c = mText[mPos];
            if (c == u'\n') {
                newline();
                ++mPos;
            } else if (c.isSpace()) {
                ++mPos;
            } else if (c == u'/' && mPos + 1 < mText.size() && mText[mPos + 1] == u'/') {
                while (mPos < mText.size() && mText[mPos] != u'\n')
                    ++mPos;
            } else if (c == u'{' || (c == u'(' && mPos + 1 < mText.size() && mText[mPos + 1] == u'*')) {
                // The opener's position is kept for the unterminated-comment error.
                const int line = mLine, col = column();
                // Comments do not nest: a '{' comment ends at the first '}', and a '(*' comment at
                // the first '*)'.
                const bool brace = c == u'{';
                mPos += brace ? 1 : 2;
                for (;;) {
                    if (mPos >= mText.size())
                        fail(line, col, QStringLiteral("Comentário sem fim"));
                    if (brace && mText[mPos] == u'}') {
                        ++mPos;
                        break;
                    }
                    if (!brace && mText[mPos] == u'*' && mPos + 1 < mText.size() && mText[mPos + 1] == u')') {
                        mPos += 2;
                        break;
                    }
                    // Newlines inside comments are still counted, so tokens after a long comment
                    // report their true line.
                    if (mText[mPos] == u'\n')
                        newline();
                    ++mPos;
                }
            } else {
                return;
            }
        }
    }

    void number(Token &t)
    {
        const qsizetype start = mPos;
        bool ok = false;
        if (mText[mPos] == u'$') {
            ++mPos;
            while (mPos < mText.size() && isHex(mText[mPos]))
                ++mPos;
            t.kind = Tok::Integer;
            // For example "$1F" reads as 31; a value that overflows a 64-bit integer leaves ok
            // false and fails as an invalid number.
            t.integer = mText.mid(start + 1, mPos - start - 1).toLongLong(&ok, 16);
        } else {
            while (mPos < mText.size() && mText[mPos].isDigit())
                ++mPos;
            bool isFloat = false;
            // "1..9" is a range, not a float.
            if (mPos + 1 < mText.size() && mText[mPos] == u'.' && mText[mPos + 1].isDigit()) {
                isFloat = true;
                ++mPos;
                while (mPos < mText.size() && mText[mPos].isDigit())
                    ++mPos;
            }
            // An "e" counts as an exponent only when digits follow it, after an optional sign, so
            // "2e" lexes as 2 followed by the identifier "e".
            if (mPos < mText.size() && (mText[mPos] == u'e' || mText[mPos] == u'E')) {
                qsizetype p = mPos + 1;
                if (p < mText.size() && (mText[p] == u'+' || mText[p] == u'-'))
                    ++p;
                if (p < mText.size() && mText[p].isDigit()) {
                    isFloat = true;
                    mPos = p;
                    while (mPos < mText.size() && mText[mPos].isDigit())
                        ++mPos;
                }
            }
            const QString digits = mText.mid(start, mPos - start);
            if (isFloat) {
                t.kind = Tok::Float;
                t.number = digits.toDouble(&ok);
            } else {
                t.kind = Tok::Integer;
                // Plain digits too large for a 64-bit integer fail here instead of wrapping.
                t.integer = digits.toLongLong(&ok);
            }
        }
        t.spelling = mText.mid(start, mPos - start);
        if (!ok)
            fail(t.line, t.column, QStringLiteral("Número inválido: %1").arg(t.spelling));
    }

    // Reads a run of quoted pieces and #codes with no blanks between them; inside quotes a doubled
    // quote stands for one quote, so 'a''b' reads as a'b.
    void string(Token &t)
    {
        QString value;
        int pieces = 0;
        bool onlyCode = true;
        while (mPos < mText.size() && (mText[mPos] == u'\'' || mText[mPos] == u'#')) {
            ++pieces;
            if (mText[mPos] == u'#') {
                ++mPos;
                const qsizetype start = mPos;
                bool hex = false;
                if (mPos < mText.size() && mText[mPos] == u'$') {
                    hex = true;
                    ++mPos;
                }
                const qsizetype digitsStart = mPos;
                while (mPos < mText.size() && (hex ? isHex(mText[mPos]) : mText[mPos].isDigit()))
                    ++mPos;
                bool ok = false;
                const qint64 code = mText.mid(digitsStart, mPos - digitsStart).toLongLong(&ok, hex ? 16 : 10);
                // A "#" with no digits, or a code above 0xFFFF, fails. start points just after the
                // '#', so start - mLineStart is the 1-based column of the '#' itself.
                if (!ok || code < 0 || code > 0xFFFF)
                    fail(mLine, int(start - mLineStart), QStringLiteral("Código de caractere inválido"));
                value.append(QChar(char16_t(code)));
            } else {
                onlyCode = false;
                const int line = mLine, col = column();
                ++mPos;
                for (;;) {
                    // A quoted piece cannot span lines; reaching a newline or the end of the text
                    // fails at the opening quote.
                    if (mPos >= mText.size() || mText[mPos] == u'\n')
                        fail(line, col, QStringLiteral("Texto sem fim"));
                    if (mText[mPos] == u'\'') {
                        if (mPos + 1 < mText.size() && mText[mPos + 1] == u'\'') {
                            value.append(u'\'');
                            mPos += 2;
                            continue;
                        }
                        ++mPos;
                        break;
                    }
                    value.append(mText[mPos++]);
                }
            }
        }
        // Only a single #code piece is a Char; any quoted piece, or two or more pieces, makes a
        // String.
        t.kind = onlyCode && pieces == 1 ? Tok::CharCode : Tok::String;
        t.text = value;
    }

    void symbol(Token &t)
    {
        // Two-character symbols are tried first, so ":=" is never split into ":" and "=".
        static const char *const two[] = {":=", "<>", "<=", ">=", ".."};
        for (const char *s : two) {
            if (mText.mid(mPos, 2) == QLatin1String(s)) {
                t.kind = Tok::Symbol;
                t.text = QLatin1String(s);
                mPos += 2;
                return;
            }
        }
        const QChar c = mText[mPos];
        if (QStringLiteral("+-*/=<>()[],;:.@^").contains(c)) {
            t.kind = Tok::Symbol;
            t.text = QString(c);
            ++mPos;
            return;
        }
        // Any other character, such as '!' or '&', is a compile error at its own position.
        fail(t.line, t.column, QStringLiteral("Caractere inesperado '%1'").arg(c));
    }

    const QString &mText;
    qsizetype mPos = 0;
    qsizetype mLineStart = 0;
    int mLine = 1;
};

class Parser
{
public:
    explicit Parser(std::vector<Token> tokens) : mTokens(std::move(tokens)) {}

    // Accepts, in order, an optional program header, an optional uses list whose names are read
    // and ignored, then any mix of var, const, procedure and function sections, then an optional
    // main block.
    std::unique_ptr<Program> program()
    {
        auto prog = std::make_unique<Program>();
        if (isKeyword("PROGRAM")) {
            next();
            identifier();
            expectSymbol(";");
        }
        if (isKeyword("USES")) {
            next();
            identifier();
            while (acceptSymbol(","))
                identifier();
            expectSymbol(";");
        }
        for (;;) {
            if (acceptKeyword("VAR")) {
                variables(prog->globals);
            } else if (acceptKeyword("CONST")) {
                constants(prog->globals);
            } else if (isKeyword("PROCEDURE") || isKeyword("FUNCTION")) {
                auto proc = procedure();
                // Script procedure names must be unique; the second declaration fails at its own
                // header.
                if (prog->procedureIndex.contains(proc->name))
                    fail(proc->line, proc->column, QStringLiteral("Declaração duplicada: %1").arg(proc->spelling));
                prog->procedureIndex.insert(proc->name, int(prog->procedures.size()));
                prog->procedures.push_back(std::move(proc));
            } else {
                break;
            }
        }
        // Without a main block the script must end here, and main becomes an empty Block
        // positioned at the End token, so running it does nothing.
        if (isKeyword("BEGIN")) {
            prog->main = block();
            // Whatever follows "end." is not part of the program.
            if (!acceptSymbol("."))
                expectEnd();
        } else {
            expectEnd();
            prog->main = makeNode(NodeKind::Block, peek());
        }
        return prog;
    }

    // Parses one host procedure header alone; its trailing ';' is optional and nothing may follow
    // it.
    std::unique_ptr<Procedure> header()
    {
        auto proc = procedureHeader();
        acceptSymbol(";");
        expectEnd();
        return proc;
    }

private:
    // A scoped counter for the recursion in statement(), expression() and factor(). Past
    // kMaxNesting it fails, so deeply nested input stops with a compile error instead of recursing
    // further.
    struct Nesting
    {
        explicit Nesting(Parser &p) : parser(p)
        {
            if (++parser.mDepth > ScriptCompiler::kMaxNesting)
                fail(parser.peek().line, parser.peek().column, QStringLiteral("Estrutura aninhada demais"));
        }
        ~Nesting() { --parser.mDepth; }
        Parser &parser;
    };

    const Token &peek() const { return mTokens[mPos]; }
    // next() returns the current token and advances, but never past the last token, End; the lexer
    // always supplies it, so size() - 1 is never negative.
    const Token &next() { return mTokens[mPos < mTokens.size() - 1 ? mPos++ : mPos]; }
    bool isKeyword(const char *k) const { return peek().kind == Tok::Keyword && peek().text == QLatin1String(k); }
    bool isSymbol(const char *s) const { return peek().kind == Tok::Symbol && peek().text == QLatin1String(s); }
    bool acceptKeyword(const char *k)
    {
        if (!isKeyword(k))
            return false;
        next();
        return true;
    }
    bool acceptSymbol(const char *s)
    {
        if (!isSymbol(s))
            return false;
        next();
        return true;
    }
    [[noreturn]] void expected(const QString &what) const
    {
        fail(peek().line, peek().column, QStringLiteral("%1 esperado").arg(what));
    }
    void expectSymbol(const char *s)
    {
        if (!acceptSymbol(s))
            expected(QStringLiteral("'%1'").arg(QLatin1String(s)));
    }
    void expectKeyword(const char *k)
    {
        if (!acceptKeyword(k))
            expected(QStringLiteral("'%1'").arg(QString::fromLatin1(k).toLower()));
    }
    void expectEnd() const
    {
        if (peek().kind != Tok::End)
            expected(QStringLiteral("Fim do script"));
    }
    const Token &identifier()
    {
        if (peek().kind != Tok::Ident)
            expected(QStringLiteral("Identificador"));
        return next();
    }

    // A node's depth is one more than the deepest of its kids and arguments. For a + b * c, the
    // leaves are 1, b * c is 2 and the sum is 3. Past kMaxExpressionDepth it fails at the node.
    static void deepen(Node &n)
    {
        int d = 0;
        for (const auto &k : n.kids)
            d = std::max(d, k->depth);
        for (const auto &a : n.args)
            d = std::max(d, a->depth);
        n.depth = d + 1;
        if (n.depth > ScriptCompiler::kMaxExpressionDepth)
            fail(n.line, n.column, QStringLiteral("Estrutura aninhada demais"));
    }

    std::unique_ptr<Node> makeNode(NodeKind kind, const Token &at)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->line = at.line;
        n->column = at.column;
        return n;
    }

    // Arrays are refused here; any other identifier is accepted, and basicTypeOf maps names it
    // does not know to Object.
    BasicType typeName()
    {
        if (isKeyword("ARRAY"))
            fail(peek().line, peek().column, QStringLiteral("Tipo não suportado: array"));
        return basicTypeOf(identifier().text);
    }

    // Reads groups such as "a, b: Integer; c: String;" until the next token is not an identifier,
    // giving each name its own Variable of the group's type.
    void variables(std::vector<Variable> &into)
    {
        do {
            std::vector<Token> names{identifier()};
            while (acceptSymbol(","))
                names.push_back(identifier());
            expectSymbol(":");
            const BasicType type = typeName();
            expectSymbol(";");
            for (const Token &n : names) {
                Variable v;
                v.name = n.text;
                v.spelling = n.spelling;
                v.type = type;
                v.line = n.line;
                v.column = n.column;
                into.push_back(std::move(v));
            }
        } while (peek().kind == Tok::Ident);
    }

    // The type is optional. The initializer is parsed here but bound later by the Resolver, so
    // which names it may use is decided there.
    void constants(std::vector<Variable> &into)
    {
        do {
            const Token &n = identifier();
            Variable v;
            v.name = n.text;
            v.spelling = n.spelling;
            v.line = n.line;
            v.column = n.column;
            v.isConstant = true;
            if (acceptSymbol(":"))
                v.type = typeName();
            expectSymbol("=");
            v.initializer = expression();
            expectSymbol(";");
            into.push_back(std::move(v));
        } while (peek().kind == Tok::Ident);
    }

    // Parameter groups are separated by ';', and "out" is treated like "var". A group without ":"
    // is Variant. For example "(const A, B: String; var C)" gives A and B as Const String and C as
    // Var Variant. A function must end with ": type".
    std::unique_ptr<Procedure> procedureHeader()
    {
        auto proc = std::make_unique<Procedure>();
        proc->line = peek().line;
        proc->column = peek().column;
        if (acceptKeyword("FUNCTION"))
            proc->isFunction = true;
        else
            expectKeyword("PROCEDURE");
        const Token &name = identifier();
        proc->name = name.text;
        proc->spelling = name.spelling;
        if (acceptSymbol("(")) {
            if (!isSymbol(")")) {
                do {
                    ParamMode mode = ParamMode::Value;
                    if (acceptKeyword("VAR") || acceptKeyword("OUT"))
                        mode = ParamMode::Var;
                    else if (acceptKeyword("CONST"))
                        mode = ParamMode::Const;
                    std::vector<Token> names{identifier()};
                    while (acceptSymbol(","))
                        names.push_back(identifier());
                    BasicType type = BasicType::Variant;
                    if (acceptSymbol(":"))
                        type = typeName();
                    for (const Token &n : names)
                        proc->params.push_back({n.text, n.spelling, mode, type});
                } while (acceptSymbol(";"));
            }
            expectSymbol(")");
        }
        if (proc->isFunction) {
            expectSymbol(":");
            proc->resultType = typeName();
        }
        return proc;
    }

    // After the header only var and const sections may follow, then begin ... end;, so procedures
    // cannot nest.
    std::unique_ptr<Procedure> procedure()
    {
        auto proc = procedureHeader();
        expectSymbol(";");
        for (;;) {
            if (acceptKeyword("VAR"))
                variables(proc->locals);
            else if (acceptKeyword("CONST"))
                constants(proc->locals);
            else
                break;
        }
        if (!isKeyword("BEGIN"))
            expected(QStringLiteral("'begin'"));
        proc->body = block();
        expectSymbol(";");
        return proc;
    }

    std::unique_ptr<Node> block()
    {
        auto n = makeNode(NodeKind::Block, peek());
        expectKeyword("BEGIN");
        statementList(*n);
        expectKeyword("END");
        return n;
    }

    // Statements are only separated by ';', so "begin x; end" holds an Empty statement after x.
    void statementList(Node &into)
    {
        into.kids.push_back(statement());
        while (acceptSymbol(";"))
            into.kids.push_back(statement());
    }

    std::unique_ptr<Node> statement()
    {
        Nesting guard(*this);
        const Token &at = peek();
        if (isKeyword("BEGIN"))
            return block();
        if (acceptKeyword("IF")) {
            auto n = makeNode(NodeKind::If, at);
            n->kids.push_back(expression());
            expectKeyword("THEN");
            n->kids.push_back(statement());
            // The then-branch is parsed first and takes any else that follows, so "if a then if b
            // then x else y" gives the else to the inner if.
            if (acceptKeyword("ELSE"))
                n->kids.push_back(statement());
            return n;
        }
        if (acceptKeyword("CASE"))
            return caseStatement(at);
        if (acceptKeyword("FOR")) {
            auto n = makeNode(NodeKind::For, at);
            const Token &var = identifier();
            // The control variable is a bare name, not a designator, so "for A.B := ..." fails at
            // the '.'.
            auto target = makeNode(NodeKind::Name, var);
            target->name = var.text;
            target->spelling = var.spelling;
            n->kids.push_back(std::move(target));
            expectSymbol(":=");
            n->kids.push_back(expression());
            if (acceptKeyword("DOWNTO"))
                n->flag = true;
            else
                expectKeyword("TO");
            n->kids.push_back(expression());
            expectKeyword("DO");
            n->kids.push_back(statement());
            return n;
        }
        if (acceptKeyword("WHILE")) {
            auto n = makeNode(NodeKind::While, at);
            n->kids.push_back(expression());
            expectKeyword("DO");
            n->kids.push_back(statement());
            return n;
        }
        // The repeat body is wrapped in a Block so it is one kid next to the until condition.
        if (acceptKeyword("REPEAT")) {
            auto n = makeNode(NodeKind::Repeat, at);
            auto body = makeNode(NodeKind::Block, at);
            statementList(*body);
            n->kids.push_back(std::move(body));
            expectKeyword("UNTIL");
            n->kids.push_back(expression());
            return n;
        }
        // Both forms keep the body in kids[0] and the handler in kids[1]; finally only changes the
        // node kind.
        if (acceptKeyword("TRY")) {
            auto body = makeNode(NodeKind::Block, at);
            statementList(*body);
            auto n = makeNode(NodeKind::TryExcept, at);
            if (acceptKeyword("FINALLY"))
                n->kind = NodeKind::TryFinally;
            else
                expectKeyword("EXCEPT");
            auto handler = makeNode(NodeKind::Block, peek());
            statementList(*handler);
            expectKeyword("END");
            n->kids.push_back(std::move(body));
            n->kids.push_back(std::move(handler));
            return n;
        }
        if (acceptKeyword("EXIT"))
            return makeNode(NodeKind::Exit, at);
        if (acceptKeyword("BREAK"))
            return makeNode(NodeKind::Break, at);
        if (acceptKeyword("CONTINUE"))
            return makeNode(NodeKind::Continue, at);
        // An identifier starts either an assignment or a call. Without ":=" it becomes a Call;
        // whether its target can really be called is checked by the Resolver, so "x;" parses but
        // fails there.
        if (peek().kind == Tok::Ident) {
            auto target = designator();
            if (isSymbol(":=")) {
                const Token &op = next();
                // The assignment node is positioned at ":=", not at its target.
                auto n = makeNode(NodeKind::Assign, op);
                n->kids.push_back(std::move(target));
                n->kids.push_back(expression());
                return n;
            }
            auto n = makeNode(NodeKind::Call, at);
            n->kids.push_back(std::move(target));
            return n;
        }
        // A terminator where a statement should be gives an Empty statement, as in "begin end",
        // "if a then else b" or a ';' before end.
        if (isSymbol(";") || isKeyword("END") || isKeyword("UNTIL") || isKeyword("EXCEPT")
            || isKeyword("FINALLY") || isKeyword("ELSE"))
            return makeNode(NodeKind::Empty, at);
        expected(QStringLiteral("Comando"));
    }

    // Each branch keeps its labels in args, with "a..b" made into a Range, and its statement in
    // kids[0]. The else part is a statement list kept in n->args. A ';' after the last branch is
    // accepted before else or end.
    std::unique_ptr<Node> caseStatement(const Token &at)
    {
        auto n = makeNode(NodeKind::Case, at);
        n->kids.push_back(expression());
        expectKeyword("OF");
        while (!isKeyword("ELSE") && !isKeyword("END")) {
            auto branch = makeNode(NodeKind::CaseBranch, peek());
            do {
                auto label = expression();
                if (isSymbol("..")) {
                    auto range = makeNode(NodeKind::Range, next());
                    range->kids.push_back(std::move(label));
                    range->kids.push_back(expression());
                    label = std::move(range);
                }
                branch->args.push_back(std::move(label));
            } while (acceptSymbol(","));
            expectSymbol(":");
            branch->kids.push_back(statement());
            n->kids.push_back(std::move(branch));
            if (!acceptSymbol(";"))
                break;
        }
        if (acceptKeyword("ELSE")) {
            auto otherwise = makeNode(NodeKind::Block, peek());
            statementList(*otherwise);
            n->args.push_back(std::move(otherwise));
        }
        expectKeyword("END");
        return n;
    }

    // hasParens is set even for "()", which lets the Resolver tell "F()" from a bare "F".
    void arguments(Node &into)
    {
        into.hasParens = true;
        if (!isSymbol(")")) {
            into.args.push_back(expression());
            while (acceptSymbol(","))
                into.args.push_back(expression());
        }
        expectSymbol(")");
        deepen(into);
    }

    // Reads a name with optional arguments, then any chain of .member, optional arguments and
    // [indexes]. Each link wraps the previous node as kids[0], so A.B[1] becomes Index(Member(Name
    // A)).
    std::unique_ptr<Node> designator()
    {
        const Token &first = identifier();
        auto n = makeNode(NodeKind::Name, first);
        n->name = first.text;
        n->spelling = first.spelling;
        if (acceptSymbol("("))
            arguments(*n);
        for (;;) {
            if (isSymbol(".")) {
                next();
                const Token &member = identifier();
                auto m = makeNode(NodeKind::Member, member);
                m->name = member.text;
                m->spelling = member.spelling;
                m->kids.push_back(std::move(n));
                if (acceptSymbol("("))
                    arguments(*m);
                deepen(*m);
                n = std::move(m);
            } else if (isSymbol("[")) {
                auto idx = makeNode(NodeKind::Index, next());
                idx->kids.push_back(std::move(n));
                idx->args.push_back(expression());
                while (acceptSymbol(","))
                    idx->args.push_back(expression());
                expectSymbol("]");
                deepen(*idx);
                n = std::move(idx);
            } else {
                return n;
            }
        }
    }

    std::unique_ptr<Node> binary(Op op, const Token &at, std::unique_ptr<Node> left, std::unique_ptr<Node> right)
    {
        auto n = makeNode(NodeKind::Binary, at);
        n->op = op;
        n->kids.push_back(std::move(left));
        n->kids.push_back(std::move(right));
        deepen(*n);
        return n;
    }

    // Pascal precedence from lowest to highest: one relation or "in", not chained; then + - or
    // xor; then * / div mod and; then unary operators. So "a > 0 and b > 0" groups 0 and b first,
    // and needs parentheses as in Pascal.
    std::unique_ptr<Node> expression()
    {
        Nesting guard(*this);
        auto left = simpleExpression();
        static const QHash<QString, Op> relations = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                     {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
        if (peek().kind == Tok::Symbol && relations.contains(peek().text)) {
            const Token &at = next();
            return binary(relations.value(at.text), at, std::move(left), simpleExpression());
        }
        if (isKeyword("IN")) {
            const Token &at = next();
            return binary(Op::In, at, std::move(left), simpleExpression());
        }
        return left;
    }

    // Operators of one level associate to the left: a - b - c builds (a - b) - c.
    std::unique_ptr<Node> simpleExpression()
    {
        auto left = term();
        for (;;) {
            Op op = Op::None;
            if (isSymbol("+"))
                op = Op::Add;
            else if (isSymbol("-"))
                op = Op::Sub;
            else if (isKeyword("OR"))
                op = Op::Or;
            else if (isKeyword("XOR"))
                op = Op::Xor;
            else
                return left;
            const Token &at = next();
            left = binary(op, at, std::move(left), term());
        }
    }

    std::unique_ptr<Node> term()
    {
        auto left = factor();
        for (;;) {
            Op op = Op::None;
            if (isSymbol("*"))
                op = Op::Mul;
            else if (isSymbol("/"))
                op = Op::Divide;
            else if (isKeyword("DIV"))
                op = Op::IntDiv;
            else if (isKeyword("MOD"))
                op = Op::Mod;
            else if (isKeyword("AND"))
                op = Op::And;
            else
                return left;
            const Token &at = next();
            left = binary(op, at, std::move(left), factor());
        }
    }

    // Unary operators recurse into factor(), so "- - x" nests two Unary nodes and "not a = b"
    // applies not to a alone.
    std::unique_ptr<Node> factor()
    {
        Nesting guard(*this);
        const Token &at = peek();
        Op op = Op::None;
        if (isKeyword("NOT"))
            op = Op::Not;
        else if (isSymbol("-"))
            op = Op::Neg;
        else if (isSymbol("+"))
            op = Op::Plus;
        if (op != Op::None) {
            next();
            auto n = makeNode(NodeKind::Unary, at);
            n->op = op;
            n->kids.push_back(factor());
            deepen(*n);
            return n;
        }
        return primary();
    }

    std::unique_ptr<Node> primary()
    {
        const Token &at = peek();
        switch (at.kind) {
        case Tok::Integer:
        case Tok::Float:
        case Tok::String:
        case Tok::CharCode: {
            next();
            auto n = makeNode(NodeKind::Literal, at);
            // The token kind chosen by the lexer decides the literal's type: one #code gives a
            // Char, any other text a String.
            if (at.kind == Tok::Integer)
                n->literal = ScriptValue::fromInt(at.integer);
            else if (at.kind == Tok::Float)
                n->literal = ScriptValue::fromDouble(at.number);
            else if (at.kind == Tok::CharCode)
                n->literal = ScriptValue::fromChar(at.text.at(0));
            else
                n->literal = ScriptValue::fromString(at.text);
            return n;
        }
        case Tok::Ident:
            return designator();
        default:
            break;
        }
        if (acceptKeyword("NIL")) {
            auto n = makeNode(NodeKind::Literal, at);
            n->literal = ScriptValue::nil();
            return n;
        }
        // Parentheses make no node of their own; they only change grouping.
        if (acceptSymbol("(")) {
            auto n = expression();
            expectSymbol(")");
            return n;
        }
        // Set elements are expressions or "a..b" ranges, so [1, 3..5] holds a literal and a Range.
        if (acceptSymbol("[")) {
            auto n = makeNode(NodeKind::SetLiteral, at);
            if (!isSymbol("]")) {
                do {
                    auto element = expression();
                    if (isSymbol("..")) {
                        auto range = makeNode(NodeKind::Range, next());
                        range->kids.push_back(std::move(element));
                        range->kids.push_back(expression());
                        deepen(*range);
                        element = std::move(range);
                    }
                    n->kids.push_back(std::move(element));
                } while (acceptSymbol(","));
            }
            expectSymbol("]");
            deepen(*n);
            return n;
        }
        // "@Name" is always a reference, and the Resolver looks it up among script procedures
        // only.
        if (acceptSymbol("@")) {
            const Token &name = identifier();
            auto n = makeNode(NodeKind::ProcRef, name);
            n->name = name.text;
            n->spelling = name.spelling;
            return n;
        }
        fail(at.line, at.column, QStringLiteral("Expressão esperada"));
    }

    std::vector<Token> mTokens;
    size_t mPos = 0;
    int mDepth = 0;
};

// Binds every name of the program, checks argument counts and what may be
// assigned, and lays out the frames.
// Where an expression begins: binary nodes stand at their operator.
const Node &leftmost(const Node &n)
{
    // Walks down the left operand of binary, member and index nodes to the leftmost token, where
    // errors about the whole expression are reported.
    const Node *p = &n;
    while ((p->kind == NodeKind::Binary || p->kind == NodeKind::Member || p->kind == NodeKind::Index) && !p->kids.empty())
        p = p->kids[0].get();
    return *p;
}

// Walks the parsed tree once, binding each Name to a slot or index in place and failing on the
// first undeclared or misused name.
class Resolver
{
public:
    Resolver(Program &program, const ScriptCompiler::Environment &env) : mProgram(program), mEnv(env) {}

    void run()
    {
        // Globals are bound in declaration order. A constant's initializer is resolved before its
        // own name is inserted, so it cannot use itself or any later global.
        for (int i = 0; i < int(mProgram.globals.size()); ++i) {
            const Variable &v = mProgram.globals[i];
            if (mGlobals.contains(v.name))
                fail(v.line, v.column, QStringLiteral("Declaração duplicada: %1").arg(v.spelling));
            // Constants see only what was declared before them.
            if (v.initializer)
                expression(*mProgram.globals[i].initializer);
            mGlobals.insert(v.name, i);
        }
        // Procedures are bound after every global exists, and procedureIndex already holds every
        // procedure, so a body may call procedures declared after it.
        for (auto &proc : mProgram.procedures)
            procedure(*proc);
        // The main block has no current procedure, so its names resolve to globals and beyond.
        mCurrent = nullptr;
        mLocals.clear();
        statement(*mProgram.main);
    }

private:
    // Frame slots run parameters first, then locals, then the result. For example, "function F(A,
    // B): Integer; var C" gives A slot 0, B 1, C 2, resultSlot 3 and frameSize 4.
    void procedure(Procedure &proc)
    {
        mCurrent = &proc;
        mLocals.clear();
        int slot = 0;
        for (const Param &p : proc.params) {
            if (mLocals.contains(p.name))
                fail(proc.line, proc.column, QStringLiteral("Declaração duplicada: %1").arg(p.spelling));
            mLocals.insert(p.name, slot++);
        }
        for (Variable &v : proc.locals) {
            if (mLocals.contains(v.name))
                fail(v.line, v.column, QStringLiteral("Declaração duplicada: %1").arg(v.spelling));
            // A local constant's initializer sees parameters and earlier locals, but not itself.
            if (v.initializer)
                expression(*v.initializer);
            mLocals.insert(v.name, slot++);
        }
        if (proc.isFunction)
            proc.resultSlot = slot++;
        proc.frameSize = slot;
        statement(*proc.body);
    }

    // Local slots past the parameters index into locals, offset by the number of parameters.
    bool isConstantSlot(const Node &n) const
    {
        if (n.nameKind == NameKind::Global)
            return mProgram.globals[n.index].isConstant;
        if (n.nameKind == NameKind::Local)
            return n.index >= int(mCurrent->params.size())
                   && mCurrent->locals[n.index - mCurrent->params.size()].isConstant;
        return false;
    }

    // Locals come first and only inside a procedure, then Result inside a function, then globals.
    // A local shadows a global of the same name, and a parameter or local named Result shadows the
    // result.
    bool bindVariable(Node &n)
    {
        if (auto it = mLocals.find(n.name); it != mLocals.end() && mCurrent) {
            n.nameKind = NameKind::Local;
            n.index = *it;
            return true;
        }
        if (mCurrent && mCurrent->isFunction && n.name == QLatin1String("RESULT")) {
            n.nameKind = NameKind::Result;
            n.index = mCurrent->resultSlot;
            return true;
        }
        if (auto it = mGlobals.find(n.name); it != mGlobals.end()) {
            n.nameKind = NameKind::Global;
            n.index = *it;
            return true;
        }
        return false;
    }

    // After variables, names are tried as script procedures, host procedures, host objects, named
    // constants and library functions, in that order. A script procedure therefore hides a host
    // procedure or library function with the same name.
    void bindName(Node &n)
    {
        // A variable written with parentheses, as in "X()", is refused.
        if (bindVariable(n)) {
            if (n.hasParens)
                fail(n.line, n.column, QStringLiteral("'%1' não é um procedimento").arg(n.spelling));
            return;
        }
        if (auto it = mProgram.procedureIndex.find(n.name); it != mProgram.procedureIndex.end()) {
            n.nameKind = NameKind::Procedure;
            n.index = *it;
            checkCall(n, *mProgram.procedures[n.index]);
        } else if (auto h = mEnv.hostProcedureIndex.find(n.name); h != mEnv.hostProcedureIndex.end()) {
            n.nameKind = NameKind::HostProcedure;
            n.index = *h;
            checkCall(n, *(*mEnv.hostProcedures)[n.index]);
        } else if (auto o = mEnv.objects.find(n.name); o != mEnv.objects.end()) {
            n.nameKind = NameKind::HostObject;
            n.index = *o;
        } else if (auto c = ScriptConstants::all().find(n.name); c != ScriptConstants::all().end()) {
            n.nameKind = NameKind::Constant;
            n.literal = *c;
        } else if (const int lib = ScriptLibrary::find(n.name); lib >= 0) {
            n.nameKind = NameKind::Library;
            n.index = lib;
            const ScriptLibrary::Function &f = ScriptLibrary::at(lib);
            // Library functions accept any argument count within their minimum and maximum;
            // procedures need an exact count.
            if (int(n.args.size()) < f.minArgs || int(n.args.size()) > f.maxArgs)
                fail(n.line, n.column, QStringLiteral("Número de parâmetros incorreto: %1").arg(n.spelling));
        } else {
            fail(n.line, n.column, QStringLiteral("Identificador não declarado: '%1'").arg(n.spelling));
        }
        if (n.hasParens && (n.nameKind == NameKind::HostObject || n.nameKind == NameKind::Constant))
            fail(n.line, n.column, QStringLiteral("'%1' não é um procedimento").arg(n.spelling));
    }

    // A var parameter needs a plain, non-constant variable: "P(X)" passes, while "P(X + 1)",
    // "P(F())" and "P(SomeConst)" fail at the argument's leftmost token. Arguments are already
    // bound when this runs, because expression() binds them before the name.
    void checkCall(Node &n, const Procedure &proc)
    {
        if (n.args.size() != proc.params.size())
            fail(n.line, n.column, QStringLiteral("Número de parâmetros incorreto: %1").arg(n.spelling));
        for (size_t i = 0; i < proc.params.size(); ++i) {
            if (proc.params[i].mode != ParamMode::Var)
                continue;
            const Node &a = *n.args[i];
            const Node &start = leftmost(a);
            if (a.kind != NodeKind::Name || a.hasParens
                || (a.nameKind != NameKind::Local && a.nameKind != NameKind::Global && a.nameKind != NameKind::Result)
                || isConstantSlot(a))
                fail(start.line, start.column, QStringLiteral("Parâmetro var exige uma variável: %1").arg(proc.params[i].spelling));
        }
    }

    // A Name target must be a non-constant variable or the result. A member without arguments,
    // such as a property, is accepted as it is. An index target needs a member property or a
    // non-constant name as its base.
    void assignable(Node &target)
    {
        if (target.kind == NodeKind::Name) {
            // Inside a function its own name stands for the result.
            if (mCurrent && mCurrent->isFunction && target.name == mCurrent->name && !target.hasParens
                && !mLocals.contains(target.name)) {
                target.nameKind = NameKind::Result;
                target.index = mCurrent->resultSlot;
                return;
            }
            expression(target);
            if ((target.nameKind == NameKind::Local || target.nameKind == NameKind::Global
                 || target.nameKind == NameKind::Result)
                && !isConstantSlot(target))
                return;
        } else if (target.kind == NodeKind::Member && !target.hasParens) {
            expression(target);
            return;
        } else if (target.kind == NodeKind::Index) {
            expression(target);
            const Node &base = *target.kids[0];
            if ((base.kind == NodeKind::Member && !base.hasParens)
                || ((base.kind == NodeKind::Name) && !isConstantSlot(base)))
                return;
        }
        fail(target.line, target.column, QStringLiteral("Não é possível atribuir a esta expressão"));
    }

    void statement(Node &n)
    {
        switch (n.kind) {
        case NodeKind::Assign: {
            assignable(*n.kids[0]);
            Node &value = *n.kids[1];
            // "Button1.OnClick := Button1Click" names a procedure, it does not call it.
            if (n.kids[0]->kind == NodeKind::Member && value.kind == NodeKind::Name && !value.hasParens
                && !bindVariable(value) && mProgram.procedureIndex.contains(value.name)
                && !mProgram.procedures[mProgram.procedureIndex.value(value.name)]->isFunction) {
                // Turning the node into ProcRef makes expression() look it up among procedures
                // instead of binding it as a call.
                value.kind = NodeKind::ProcRef;
            }
            expression(value);
            return;
        }
        case NodeKind::Call: {
            Node &target = *n.kids[0];
            expression(target);
            // Procedures, host procedures and library functions may stand alone as statements, and
            // so may member calls. A variable, object or constant alone fails.
            if (target.kind == NodeKind::Name
                && (target.nameKind == NameKind::Procedure || target.nameKind == NameKind::HostProcedure
                    || target.nameKind == NameKind::Library))
                return;
            if (target.kind == NodeKind::Member)
                return;
            fail(n.line, n.column, QStringLiteral("Comando esperado"));
        }
        case NodeKind::For: {
            Node &var = *n.kids[0];
            expression(var);
            // The control variable must be a non-constant local or global; Result and members are
            // refused.
            if ((var.nameKind != NameKind::Local && var.nameKind != NameKind::Global) || isConstantSlot(var))
                fail(var.line, var.column, QStringLiteral("Variável de controle inválida: %1").arg(var.spelling));
            for (size_t i = 1; i < n.kids.size(); ++i)
                i == 3 ? statement(*n.kids[i]) : expression(*n.kids[i]);
            return;
        }
        case NodeKind::If:
        case NodeKind::While:
            expression(*n.kids[0]);
            for (size_t i = 1; i < n.kids.size(); ++i)
                statement(*n.kids[i]);
            return;
        case NodeKind::Repeat:
            statement(*n.kids[0]);
            expression(*n.kids[1]);
            return;
        case NodeKind::Case:
            expression(*n.kids[0]);
            // Kid 0 is the selector; each later kid is a branch whose labels sit in args and whose
            // statement sits in kids[0].
            for (size_t i = 1; i < n.kids.size(); ++i) {
                for (auto &label : n.kids[i]->args)
                    expression(*label);
                statement(*n.kids[i]->kids[0]);
            }
            for (auto &otherwise : n.args)
                statement(*otherwise);
            return;
        case NodeKind::Block:
        case NodeKind::TryExcept:
        case NodeKind::TryFinally:
            // Try nodes hold two Blocks, the body and the handler, and both are bound as
            // statements.
            for (auto &k : n.kids)
                statement(*k);
            return;
        case NodeKind::Break:
        case NodeKind::Continue:
        case NodeKind::Exit:
        case NodeKind::Empty:
            return;
        // Any expression node reaching here, such as a literal, fails as a statement.
        default:
            fail(n.line, n.column, QStringLiteral("Comando esperado"));
        }
    }

    void expression(Node &n)
    {
        switch (n.kind) {
        case NodeKind::Name:
            // Arguments are bound before the name, so checkCall sees their kinds.
            for (auto &a : n.args)
                expression(*a);
            bindName(n);
            return;
        case NodeKind::ProcRef: {
            // Only script procedures can be referenced; host procedures and library functions are
            // refused.
            const auto it = mProgram.procedureIndex.find(n.name);
            if (it == mProgram.procedureIndex.end())
                fail(n.line, n.column, QStringLiteral("Procedimento não declarado: '%1'").arg(n.spelling));
            n.index = *it;
            return;
        }
        default:
            for (auto &k : n.kids)
                expression(*k);
            for (auto &a : n.args)
                expression(*a);
            return;
        }
    }

    Program &mProgram;
    const ScriptCompiler::Environment &mEnv;
    QHash<QString, int> mGlobals;
    QHash<QString, int> mLocals;
    Procedure *mCurrent = nullptr;
};

}  // namespace

// Maps type names to value kinds: integer-like enumerations are Integer and the listed set types
// are Set. Any name not listed, such as TButton or a misspelled type, is Object rather than an
// error.
BasicType ScriptAst::basicTypeOf(const QString &t)
{
    static const QHash<QString, BasicType> types = {
        {"INTEGER", BasicType::Integer},  {"LONGINT", BasicType::Integer},   {"SMALLINT", BasicType::Integer},
        {"SHORTINT", BasicType::Integer}, {"BYTE", BasicType::Integer},      {"WORD", BasicType::Integer},
        {"CARDINAL", BasicType::Integer}, {"INT64", BasicType::Integer},     {"LONGWORD", BasicType::Integer},
        {"TCOLOR", BasicType::Integer},   {"TFIELDTYPE", BasicType::Integer}, {"TALIGNMENT", BasicType::Integer},
        {"TALIGN", BasicType::Integer},   {"TMODALRESULT", BasicType::Integer}, {"TMSGDLGTYPE", BasicType::Integer},
        {"DOUBLE", BasicType::Double},    {"EXTENDED", BasicType::Double},   {"REAL", BasicType::Double},
        {"SINGLE", BasicType::Double},    {"CURRENCY", BasicType::Double},   {"STRING", BasicType::String},
        {"ANSISTRING", BasicType::String}, {"WIDESTRING", BasicType::String}, {"CHAR", BasicType::Char},
        {"WIDECHAR", BasicType::Char},    {"ANSICHAR", BasicType::Char},     {"BOOLEAN", BasicType::Boolean},
        {"TDATETIME", BasicType::DateTime}, {"TDATE", BasicType::DateTime},  {"TTIME", BasicType::DateTime},
        {"VARIANT", BasicType::Variant},  {"TFONTSTYLES", BasicType::Set},   {"TMSGDLGBUTTONS", BasicType::Set},
    };
    return types.value(t, BasicType::Object);
}

// Lexes the whole text, parses it and binds its names in place; the first fault at any stage
// throws a Compile ScriptError.
std::unique_ptr<Program> ScriptCompiler::compile(const QString &text, const Environment &environment)
{
    Parser parser(Lexer(text).run());
    std::unique_ptr<Program> program = parser.program();
    Resolver(*program, environment).run();
    return program;
}

// A header is only lexed and parsed; its parameter types are read, but nothing is bound.
std::unique_ptr<Procedure> ScriptCompiler::parseHeader(const QString &text)
{
    Parser parser(Lexer(text).run());
    return parser.header();
}
