/*
 * Turns a formula text into a flat list of nodes inside a CubeFormula and later evaluates that
 * tree over per-cell measure values. FormulaParser is a recursive-descent reader that writes
 * straight into the formula's private nodes and root (as a friend), appending each node after its
 * operands, so children always have lower indices than their parent. Its grammar gives * and / a
 * tighter binding than + and -, and both levels associate to the left. Evaluation walks from the
 * root, and an empty operand anywhere makes the whole result empty.
 */
#include "runners/CubeFormula.h"

#include "common/Errors.h"

class FormulaParser
{
public:
    FormulaParser(const QString &text, const QStringList &measures, const QString &owner, CubeFormula &out)
        : mText(text), mMeasures(measures), mOwner(owner), mOut(out)
    {
    }

    // Text that is empty or only spaces fails at once, and anything left after a complete
    // expression also fails, so "a b" is refused at the position of b.
    void run()
    {
        skip();
        if (mPos >= mText.size())
            fail();
        mOut.mRoot = expression();
        skip();
        if (mPos < mText.size())
            fail();
    }

private:
    using Node = CubeFormula::Node;

    [[noreturn]] void fail() const
    {
        // The reported position counts from 1, so a fault at mPos 0 reads as position 1.
        throw UserError(QStringLiteral("A Fórmula da Medida %1 Está Incorreta na Posição %2...").arg(mOwner).arg(mPos + 1));
    }

    void skip()
    {
        while (mPos < mText.size() && mText[mPos].isSpace())
            ++mPos;
    }

    int add(Node node)
    {
        mOut.mNodes.append(node);
        return static_cast<int>(mOut.mNodes.size() - 1);
    }

    int binary(Node::Kind kind, int left, int right)
    {
        Node n;
        n.kind = kind;
        n.left = left;
        n.right = right;
        return add(n);
    }

    int expression()
    {
        // The loop folds to the left, so "a-b-c" becomes (a-b)-c rather than a-(b-c).
        int left = term();
        for (;;) {
            skip();
            if (mPos < mText.size() && (mText[mPos] == u'+' || mText[mPos] == u'-')) {
                const Node::Kind kind = mText[mPos] == u'+' ? Node::Add : Node::Subtract;
                ++mPos;
                left = binary(kind, left, term());
            } else {
                return left;
            }
        }
    }

    int term()
    {
        int left = factor();
        for (;;) {
            skip();
            if (mPos < mText.size() && (mText[mPos] == u'*' || mText[mPos] == u'/')) {
                const Node::Kind kind = mText[mPos] == u'*' ? Node::Multiply : Node::Divide;
                ++mPos;
                left = binary(kind, left, factor());
            } else {
                return left;
            }
        }
    }

    int factor()
    {
        skip();
        if (mPos >= mText.size())
            fail();
        const QChar c = mText[mPos];
        // Unary minus recurses into factor, so "--a" parses, and it binds tighter than *, making
        // "-a*b" into (-a)*b.
        if (c == u'-') {
            ++mPos;
            Node n;
            n.kind = Node::Negate;
            n.left = factor();
            return add(n);
        }
        if (c == u'(') {
            ++mPos;
            const int inner = expression();
            skip();
            if (mPos >= mText.size() || mText[mPos] != u')')
                fail();
            ++mPos;
            return inner;
        }
        // Digits and dots are taken greedily, so "1.2.3" is read as one token and refused by
        // parsePlain; the reported position then points at the token's start.
        if (c.isDigit() || c == u'.') {
            const qsizetype start = mPos;
            while (mPos < mText.size() && (mText[mPos].isDigit() || mText[mPos] == u'.'))
                ++mPos;
            const std::optional<Decimal> value = Decimal::parsePlain(QStringView(mText).mid(start, mPos - start));
            if (!value) {
                mPos = start;
                fail();
            }
            Node n;
            n.number = *value;
            return add(n);
        }
        if (c == u'[') {
            const qsizetype start = mPos;
            // A bracketed name ends at the first ']' and is trimmed, so it may hold spaces but
            // cannot nest brackets.
            const qsizetype close = mText.indexOf(u']', mPos);
            if (close < 0)
                fail();
            mPos = close + 1;
            return measure(mText.mid(start + 1, close - start - 1).trimmed(), start);
        }
        // A bare name runs over letters, digits and underscores, and must start with a letter or
        // underscore.
        if (c.isLetter() || c == u'_') {
            const qsizetype start = mPos;
            while (mPos < mText.size() && (mText[mPos].isLetterOrNumber() || mText[mPos] == u'_'))
                ++mPos;
            return measure(mText.mid(start, mPos - start), start);
        }
        // Any other character, such as an operator with no operand before it, fails at its own
        // position.
        fail();
    }

    int measure(const QString &name, qsizetype at)
    {
        // Names match case-insensitively; when two CAMPOs differ only in case, the first one in
        // the list wins.
        for (qsizetype i = 0; i < mMeasures.size(); ++i) {
            if (mMeasures[i].compare(name, Qt::CaseInsensitive) == 0) {
                Node n;
                n.kind = Node::Measure;
                n.measure = static_cast<int>(i);
                return add(n);
            }
        }
        throw UserError(QStringLiteral("A Fórmula da Medida %1 Cita %2, Que Não É Medida do Cubo (Posição %3)...")
                            .arg(mOwner, name)
                            .arg(at + 1));
    }

    const QString &mText;
    const QStringList &mMeasures;
    const QString &mOwner;
    CubeFormula &mOut;
    qsizetype mPos = 0;
};

CubeFormula CubeFormula::parse(const QString &text, const QStringList &measures, const QString &owner)
{
    CubeFormula f;
    FormulaParser(text, measures, owner, f).run();
    return f;
}

QList<int> CubeFormula::references() const
{
    QList<int> out;
    for (const Node &n : mNodes) {
        // Each index appears once, in the order of first appearance in the node list.
        if (n.kind == Node::Measure && !out.contains(n.measure))
            out.append(n.measure);
    }
    return out;
}

std::optional<Decimal> CubeFormula::evaluate(const Operand &operand) const
{
    if (mRoot < 0)
        return std::nullopt;
    try {
        return evaluate(mRoot, operand);
    } catch (const UserError &) {
        // Out of Decimal's range: the cell has no value to show.
        return std::nullopt;
    }
}

std::optional<Decimal> CubeFormula::evaluate(int index, const Operand &operand) const
{
    const Node &n = mNodes[index];
    switch (n.kind) {
    case Node::Number:
        return n.number;
    case Node::Measure:
        return operand(n.measure);
    case Node::Negate: {
        const std::optional<Decimal> v = evaluate(n.left, operand);
        if (!v)
            return std::nullopt;
        return -*v;
    }
    default:
        break;
    }
    // Both sides are evaluated before either is checked, so an empty left operand still evaluates
    // the right one.
    const std::optional<Decimal> a = evaluate(n.left, operand);
    const std::optional<Decimal> b = evaluate(n.right, operand);
    if (!a || !b)
        return std::nullopt;
    switch (n.kind) {
    case Node::Add:
        return *a + *b;
    case Node::Subtract:
        return *a - *b;
    case Node::Multiply:
        return *a * *b;
    case Node::Divide:
        // The quotient keeps at least kQuotientScale places, or more if an operand has more: 1/3
        // gives 0.333333, but an operand with 8 places makes the quotient keep 8.
        if (b->isZero())
            return std::nullopt;
        return a->divided(*b, std::max(kQuotientScale, std::max(a->scale(), b->scale())));
    default:
        return std::nullopt;
    }
}
