// One scanner (Lexer) cuts the text into code spans and protected spans;
// every public function walks those spans and only ever looks at, or changes,
// characters inside code spans. Code spans are maximal, and a word never
// straddles two of them, so the functions can treat each code span on its own:
// looking behind its first character or past its last one would cross into
// text that the server reads as a separate token.
#include "common/db/SqlText.h"

#include <QStringView>

namespace {

enum class SpanKind {
    Code,
    Literal,          // '...'
    EscapeLiteral,    // E'...'
    QuotedIdentifier, // "..."
    LineComment,      // -- up to and including the newline
    BlockComment,     // /* ... */, nested
    DollarQuoted,     // $tag$ ... $tag$
};

struct Span
{
    SpanKind kind = SpanKind::Code;
    qsizetype begin = 0;
    qsizetype end = 0;

    bool isCode() const { return kind == SpanKind::Code; }
    bool isComment() const { return kind == SpanKind::LineComment || kind == SpanKind::BlockComment; }
};

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
    return c.isLetter();
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
    return c.isLetterOrNumber();
}

// PostgreSQL and SQL Server both accept '$' inside an identifier, so a '$' or
// an E right after a name belongs to that name and opens nothing.
bool continuesIdentifier(QChar c)
{
    return c == u'$' || isNameChar(c);
}

qsizetype identifierEnd(QStringView text, qsizetype from, qsizetype limit)
{
    while (from < limit && continuesIdentifier(text[from]))
        ++from;
    return from;
}

qsizetype nameEnd(QStringView text, qsizetype from, qsizetype limit)
{
    while (from < limit && isNameChar(text[from]))
        ++from;
    return from;
}

qsizetype skipSpaces(QStringView text, qsizetype from, qsizetype limit)
{
    while (from < limit && text[from].isSpace())
        ++from;
    return from;
}

bool isWord(QStringView word, QLatin1String keyword)
{
    return word.size() == keyword.size() && word.compare(keyword, Qt::CaseInsensitive) == 0;
}

class Lexer
{
public:
    explicit Lexer(QStringView text) : mText(text) {}

    bool next(Span &span)
    {
        const qsizetype size = mText.size();
        if (mPos >= size)
            return false;

        SpanKind kind = SpanKind::Code;
        qsizetype opener = 0;
        if (mHasLookahead) {
            // The code scan that stopped here already recognised the opener.
            kind = mLookaheadKind;
            opener = mLookaheadOpener;
            mHasLookahead = false;
        } else {
            kind = openingAt(mPos, mPos, opener);
        }

        if (kind == SpanKind::Code) {
            qsizetype i = mPos + 1;
            for (; i < size; ++i) {
                const SpanKind found = openingAt(i, mPos, opener);
                if (found != SpanKind::Code) {
                    mHasLookahead = true;
                    mLookaheadKind = found;
                    mLookaheadOpener = opener;
                    break;
                }
            }
            span = {SpanKind::Code, mPos, i};
            mPos = i;
            return true;
        }

        const qsizetype end = closingEnd(kind, mPos, opener);
        span = {kind, mPos, end};
        mPos = end;
        return true;
    }

private:
    // codeBegin is where the current code span started: the character before it
    // closed a protected span, which ends any identifier.
    SpanKind openingAt(qsizetype i, qsizetype codeBegin, qsizetype &opener) const
    {
        const QChar next = i + 1 < mText.size() ? mText[i + 1] : QChar();
        switch (mText[i].unicode()) {
        case u'\'':
            opener = 1;
            return SpanKind::Literal;
        case u'"':
            opener = 1;
            return SpanKind::QuotedIdentifier;
        case u'-':
            if (next == u'-') {
                opener = 2;
                return SpanKind::LineComment;
            }
            break;
        case u'/':
            if (next == u'*') {
                opener = 2;
                return SpanKind::BlockComment;
            }
            break;
        case u'E':
        case u'e':
            if (next == u'\'' && (i == codeBegin || !continuesIdentifier(mText[i - 1]))) {
                opener = 2;
                return SpanKind::EscapeLiteral;
            }
            break;
        case u'$':
            if (i == codeBegin || !continuesIdentifier(mText[i - 1])) {
                opener = dollarTagLength(i);
                if (opener > 0)
                    return SpanKind::DollarQuoted;
            }
            break;
        default:
            break;
        }
        return SpanKind::Code;
    }

    // Length of "$$" or "$tag$" at i, or 0; a tag cannot start with a digit,
    // which is what keeps $1 a positional placeholder.
    qsizetype dollarTagLength(qsizetype i) const
    {
        const qsizetype size = mText.size();
        qsizetype j = i + 1;
        if (j < size && mText[j] == u'$')
            return 2;
        if (j >= size || !isNameStart(mText[j]))
            return 0;
        j = nameEnd(mText, j + 1, size);
        return j < size && mText[j] == u'$' ? j - i + 1 : 0;
    }

    qsizetype closingEnd(SpanKind kind, qsizetype begin, qsizetype opener) const
    {
        const qsizetype size = mText.size();
        qsizetype i = begin + opener;
        switch (kind) {
        case SpanKind::Literal:
        case SpanKind::EscapeLiteral:
        case SpanKind::QuotedIdentifier: {
            const QChar quote = kind == SpanKind::QuotedIdentifier ? QChar(u'"') : QChar(u'\'');
            const bool backslashEscapes = kind == SpanKind::EscapeLiteral;
            while (i < size) {
                const QChar c = mText[i];
                if (backslashEscapes && c == u'\\') {
                    i += 2;
                } else if (c == quote) {
                    if (i + 1 < size && mText[i + 1] == quote)
                        i += 2;
                    else
                        return i + 1;
                } else {
                    ++i;
                }
            }
            return size;
        }
        case SpanKind::LineComment: {
            const qsizetype newline = mText.indexOf(u'\n', i);
            return newline < 0 ? size : newline + 1;
        }
        case SpanKind::BlockComment: {
            int depth = 1;
            while (i + 1 < size) {
                if (mText[i] == u'/' && mText[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (mText[i] == u'*' && mText[i + 1] == u'/') {
                    i += 2;
                    if (--depth == 0)
                        return i;
                } else {
                    ++i;
                }
            }
            return size;
        }
        case SpanKind::DollarQuoted: {
            const qsizetype close = mText.indexOf(mText.sliced(begin, opener), i);
            return close < 0 ? size : close + opener;
        }
        case SpanKind::Code:
            break;
        }
        return size;
    }

    QStringView mText;
    qsizetype mPos = 0;
    bool mHasLookahead = false;
    SpanKind mLookaheadKind = SpanKind::Code;
    qsizetype mLookaheadOpener = 0;
};

// Builds the output only once something changes, so untouched text is
// returned as the caller's own (implicitly shared) string.
class Splicer
{
public:
    explicit Splicer(QStringView source) : mSource(source) {}

    qsizetype copied() const { return mCopied; }

    void replace(qsizetype begin, qsizetype end, QStringView with)
    {
        if (!mChanged) {
            mChanged = true;
            mOut.reserve(mSource.size() + 16);
        }
        mOut.append(mSource.sliced(mCopied, begin - mCopied));
        mOut.append(with);
        mCopied = end;
    }

    QString finish(const QString &original)
    {
        if (!mChanged)
            return original;
        mOut.append(mSource.sliced(mCopied));
        return mOut;
    }

private:
    QStringView mSource;
    QString mOut;
    qsizetype mCopied = 0;
    bool mChanged = false;
};

const QLatin1String kSessionVariables[] = {
    QLatin1String("@FORMULARIO"),
    QLatin1String("@VERSAO"),
    QLatin1String("@LOGIN"),
    QLatin1String("@EMPRESA_LOCAL"),
};

// Calls onParameter(begin, end, name) for every parameter occurrence, [begin,
// end) covering the ':' or '@' and the name.
template <typename Callback>
void forEachParameter(QStringView text, Callback &&onParameter)
{
    Lexer lexer(text);
    Span span;
    while (lexer.next(span)) {
        if (!span.isCode())
            continue;
        for (qsizetype i = span.begin; i < span.end; ++i) {
            const QChar c = text[i];
            if (continuesIdentifier(c)) {
                // Numbers such as 10:30 end here, and the ':' after them is
                // rejected below for being followed by a digit.
                i = identifierEnd(text, i, span.end) - 1;
            } else if (c == u':') {
                // "x::int": the second ':' never starts a name, the first is
                // followed by a ':'.
                if (i > span.begin && text[i - 1] == u':')
                    continue;
                if (i + 1 < span.end && isNameStart(text[i + 1])) {
                    const qsizetype end = nameEnd(text, i + 2, span.end);
                    onParameter(i, end, text.sliced(i + 1, end - i - 1).toString().toUpper());
                    i = end - 1;
                }
            } else if (c == u'@') {
                // SQL Server reads a@b as one identifier and @@X as a system
                // function; neither is one of our session variables.
                const bool boundary = i == span.begin || (text[i - 1] != u'@' && !continuesIdentifier(text[i - 1]));
                const qsizetype end = identifierEnd(text, i + 1, span.end);
                if (boundary && end > i + 1) {
                    const QStringView word = text.sliced(i, end - i);
                    for (QLatin1String variable : kSessionVariables) {
                        if (isWord(word, variable)) {
                            onParameter(i, end, QString(variable));
                            break;
                        }
                    }
                }
                i = end - 1;
            }
        }
    }
}

int indexOfName(QStringList &names, const QString &name)
{
    qsizetype index = names.indexOf(name);
    if (index < 0) {
        names.append(name);
        index = names.size() - 1;
    }
    return int(index) + 1;
}

// Recognises "( NOLOCK )" right after a WITH ending at `from`; returns the end
// of the ')' or -1.
qsizetype nolockHintEnd(QStringView text, qsizetype from, qsizetype limit)
{
    qsizetype i = skipSpaces(text, from, limit);
    if (i >= limit || text[i] != u'(')
        return -1;
    i = skipSpaces(text, i + 1, limit);
    const qsizetype wordEnd = identifierEnd(text, i, limit);
    if (!isWord(text.sliced(i, wordEnd - i), QLatin1String("NOLOCK")))
        return -1;
    i = skipSpaces(text, wordEnd, limit);
    if (i >= limit || text[i] != u')')
        return -1;
    return i + 1;
}

} // namespace

namespace SqlText {

QStringList splitStatements(const QString &text)
{
    // SQLite ends each statement of a trigger body with ';', so only the
    // END matching the body's BEGIN ends a CREATE TRIGGER. Its header is
    // recognised word by word as the statement is read.
    enum class Header { Start, AfterCreate, AfterTemp, Trigger, Other };

    const QStringView view(text);
    QStringList statements;
    qsizetype statementBegin = 0;
    bool hasContent = false;
    Header header = Header::Start;
    int depth = 0;

    auto endStatement = [&](qsizetype end) {
        if (hasContent)
            statements.append(view.sliced(statementBegin, end - statementBegin).trimmed().toString());
        statementBegin = end + 1;
        hasContent = false;
        header = Header::Start;
        depth = 0;
    };
    auto notTrigger = [&] {
        if (header != Header::Trigger)
            header = Header::Other;
    };

    Lexer lexer(view);
    Span span;
    while (lexer.next(span)) {
        if (span.isComment())
            continue;
        if (!span.isCode()) {
            hasContent = true;
            notTrigger();
            continue;
        }
        for (qsizetype i = span.begin; i < span.end; ++i) {
            const QChar c = view[i];
            if (c.isSpace())
                continue;
            if (c == u';' && !(header == Header::Trigger && depth > 0)) {
                endStatement(i);
                continue;
            }
            hasContent = true;
            if (!continuesIdentifier(c)) {
                notTrigger();
                continue;
            }
            const qsizetype end = identifierEnd(view, i, span.end);
            const QStringView word = view.sliced(i, end - i);
            switch (header) {
            case Header::Start:
                header = isWord(word, QLatin1String("CREATE")) ? Header::AfterCreate : Header::Other;
                break;
            case Header::AfterCreate:
                if (isWord(word, QLatin1String("TEMP")) || isWord(word, QLatin1String("TEMPORARY")))
                    header = Header::AfterTemp;
                else
                    header = isWord(word, QLatin1String("TRIGGER")) ? Header::Trigger : Header::Other;
                break;
            case Header::AfterTemp:
                header = isWord(word, QLatin1String("TRIGGER")) ? Header::Trigger : Header::Other;
                break;
            case Header::Trigger:
                // NEW.end is a column, not the end of a block.
                if (i > span.begin && view[i - 1] == u'.')
                    break;
                if (isWord(word, QLatin1String("BEGIN")) || isWord(word, QLatin1String("CASE")))
                    ++depth;
                else if (isWord(word, QLatin1String("END")) && depth > 0)
                    --depth;
                break;
            case Header::Other:
                break;
            }
            i = end - 1;
        }
    }
    endStatement(view.size());
    return statements;
}

QStringList parameterNames(const QString &statement)
{
    QStringList names;
    forEachParameter(QStringView(statement), [&](qsizetype, qsizetype, const QString &name) {
        indexOfName(names, name);
    });
    return names;
}

Positional toPositional(const QString &statement, const std::function<QString(int)> &placeholder)
{
    const QStringView view(statement);
    Positional result;
    QStringList placeholders;
    Splicer splicer(view);
    forEachParameter(view, [&](qsizetype begin, qsizetype end, const QString &name) {
        const int index = indexOfName(result.names, name);
        if (placeholders.size() < index)
            placeholders.append(placeholder(index));
        splicer.replace(begin, end, placeholders.at(index - 1));
    });
    result.text = splicer.finish(statement);
    return result;
}

QString rewriteDictionarySql(const QString &text)
{
    const QStringView view(text);
    Splicer splicer(view);
    Lexer lexer(view);
    Span span;
    while (lexer.next(span)) {
        if (!span.isCode())
            continue;
        qsizetype nameRunEnd = -1;
        for (qsizetype i = span.begin; i < span.end; ++i) {
            const QChar c = view[i];
            if (continuesIdentifier(c)) {
                const qsizetype end = identifierEnd(view, i, span.end);
                if (isWord(view.sliced(i, end - i), QLatin1String("WITH"))) {
                    const qsizetype hintEnd = nolockHintEnd(view, end, span.end);
                    if (hintEnd > 0) {
                        qsizetype removeFrom = i;
                        // Keep the space if dropping it would glue two words.
                        if (hintEnd >= view.size() || !continuesIdentifier(view[hintEnd])) {
                            const qsizetype floor = qMax(span.begin, splicer.copied());
                            while (removeFrom > floor && view[removeFrom - 1].isSpace())
                                --removeFrom;
                        }
                        splicer.replace(removeFrom, hintEnd, {});
                        i = hintEnd - 1;
                        continue;
                    }
                }
                if (isNameStart(c))
                    nameRunEnd = end;
                i = end - 1;
            } else if (c == u'.' && i == nameRunEnd && i + 2 < span.end && view[i + 1] == u'.'
                       && isNameStart(view[i + 2])) {
                // SQL Server's "database..table" skips the schema; attached
                // SQLite databases and PostgreSQL schemas name the same table
                // with a single dot.
                splicer.replace(i, i + 1, {});
                ++i;
            }
        }
    }
    return splicer.finish(text);
}

QString replaceFunctionName(const QString &text, const QString &from, const QString &to)
{
    if (from.isEmpty())
        return text;
    const QStringView view(text);
    Splicer splicer(view);
    Lexer lexer(view);
    Span span;
    while (lexer.next(span)) {
        if (!span.isCode())
            continue;
        for (qsizetype i = span.begin; i < span.end; ++i) {
            if (!continuesIdentifier(view[i]))
                continue;
            const qsizetype end = identifierEnd(view, i, span.end);
            const QStringView word = view.sliced(i, end - i);
            const bool qualified = i > span.begin && view[i - 1] == u'.';
            if (!qualified && word.size() == from.size() && word.compare(from, Qt::CaseInsensitive) == 0) {
                const qsizetype paren = skipSpaces(view, end, span.end);
                if (paren < span.end && view[paren] == u'(')
                    splicer.replace(i, end, to);
            }
            i = end - 1;
        }
    }
    return splicer.finish(text);
}

QString leadingKeyword(const QString &statement)
{
    const QStringView view(statement);
    Lexer lexer(view);
    Span span;
    while (lexer.next(span)) {
        if (span.isComment())
            continue;
        if (!span.isCode())
            return {};
        for (qsizetype i = span.begin; i < span.end; ++i) {
            const QChar c = view[i];
            if (c.isSpace() || c == u'(')
                continue;
            if (!isNameStart(c))
                return {};
            return view.sliced(i, nameEnd(view, i, span.end) - i).toString().toUpper();
        }
    }
    return {};
}

} // namespace SqlText
