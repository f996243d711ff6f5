/*
 * Turns a SELECT text into a SelectModel in two passes. readerScan cuts the text into tokens that
 * carry their offsets and parenthesis depth. ReaderParse then finds the top-level clause keywords
 * and hands each clause's token range to a reader for columns, sources, join conditions or order
 * items. Every name and expression is cut back out of the original text by token offsets, so case,
 * quoting and inner comments survive. Any failure gives nullopt rather than a partial model, and
 * listItems and orderItems reuse the same scan and comma splitting for a single clause's text.
 */
#include "designer/SelectSqlReader.h"

#include <QSet>

namespace {

// One token as the half-open offsets [start, end) into the scanned text; the parser compares keys
// and cuts text by these offsets.
struct ReaderToken
{
    // Quoted is a double-quoted or bracketed name. String is a single-quoted, E'...' or
    // dollar-quoted literal. Param is ':' or '@' followed by a word.
    enum Kind { Word, Quoted, String, Number, Param, Symbol };
    Kind kind;
    qsizetype start;
    qsizetype end;
    // Parentheses open before this token.
    int depth;
    // Words upper-cased, symbols as written; empty for the rest.
    QString key;
};

// A digit cannot start a word, so text such as 1A scans as the Number 1 followed by the Word A.
bool readerWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// '$' and '#' may continue a word, so A$B is one Word; the dollar-tag reader stops on '$' itself.
bool readerWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// The end of a quoted run opened at `i` by `open` and closed by `close`,
// a doubled `close` standing for itself; -1 when it is never closed.
qsizetype readerQuoteEnd(const QString &s, qsizetype i, QChar close, bool backslash)
{
    // Returns one past the closing character. Example: in 'it''s' the quotes at offsets 3 and 4
    // are skipped as a pair, and the closing quote at offset 6 gives 7.
    for (qsizetype j = i + 1; j < s.size(); ++j) {
        // With backslash escapes on, as for E'' strings, a backslash skips the following character
        // whatever it is, so \' does not close.
        if (backslash && s.at(j) == QLatin1Char('\\')) {
            ++j;
            continue;
        }
        if (s.at(j) != close)
            continue;
        // For ']' a doubled bracket is not an escape: the first ']' closes the name.
        if (j + 1 < s.size() && s.at(j + 1) == close && close != QLatin1Char(']')) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return -1;
}

// The text's tokens, comments skipped; nothing when it does not scan.
std::optional<QList<ReaderToken>> readerScan(const QString &s)
{
    QList<ReaderToken> out;
    // Each token records the depth before itself. Because ')' decrements before it is pushed and
    // '(' increments after, both parentheses of a pair share one depth. Example: in SUM(A), SUM, (
    // and ) are at 0 and A is at 1.
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto push = [&](ReaderToken::Kind kind, qsizetype start, qsizetype end, const QString &key = {}) {
        out.append(ReaderToken{kind, start, end, depth, key});
    };
    while (i < n) {
        const QChar c = s.at(i);
        const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            int nested = 0;
            qsizetype j = i;
            while (j < n) {
                if (s.at(j) == QLatin1Char('/') && j + 1 < n && s.at(j + 1) == QLatin1Char('*')) {
                    ++nested;
                    j += 2;
                } else if (s.at(j) == QLatin1Char('*') && j + 1 < n && s.at(j + 1) == QLatin1Char('/')) {
                    j += 2;
                    if (--nested == 0)
                        break;
                } else {
                    ++j;
                }
            }
            if (nested != 0)
                return std::nullopt;
            i = j;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && next == QLatin1Char('\'')) {
            const qsizetype end = readerQuoteEnd(s, i + 1, QLatin1Char('\''), true);
            if (end < 0)
                return std::nullopt;
            push(ReaderToken::String, i, end);
            i = end;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = readerQuoteEnd(s, i, close, false);
            if (end < 0)
                return std::nullopt;
            push(c == QLatin1Char('\'') ? ReaderToken::String : ReaderToken::Quoted, i, end);
            i = end;
        } else if (c == QLatin1Char('$') && (next == QLatin1Char('$') || readerWordStart(next))) {
            qsizetype tagEnd = i + 1;
            while (tagEnd < n && readerWordPart(s.at(tagEnd)) && s.at(tagEnd) != QLatin1Char('$'))
                ++tagEnd;
            // The tag must end in '$' before any other character, so $a b fails the whole scan.
            if (tagEnd >= n || s.at(tagEnd) != QLatin1Char('$'))
                return std::nullopt;
            const QString tag = s.mid(i, tagEnd - i + 1);
            const qsizetype close = s.indexOf(tag, tagEnd + 1);
            if (close < 0)
                return std::nullopt;
            push(ReaderToken::String, i, close + tag.size());
            i = close + tag.size();
        } else if ((c == QLatin1Char(':') || c == QLatin1Char('@')) && readerWordStart(next)) {
            qsizetype j = i + 1;
            while (j < n && readerWordPart(s.at(j)))
                ++j;
            push(ReaderToken::Param, i, j);
            i = j;
        } else if (c.isDigit() || (c == QLatin1Char('.') && next.isDigit())) {
            qsizetype j = i;
            while (j < n && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.')))
                ++j;
            if (j < n && (s.at(j) == QLatin1Char('e') || s.at(j) == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (k < n && (s.at(k) == QLatin1Char('+') || s.at(k) == QLatin1Char('-')))
                    ++k;
                if (k < n && s.at(k).isDigit()) {
                    j = k;
                    while (j < n && s.at(j).isDigit())
                        ++j;
                }
            }
            push(ReaderToken::Number, i, j);
            i = j;
        } else if (readerWordStart(c)) {
            qsizetype j = i;
            while (j < n && readerWordPart(s.at(j)))
                ++j;
            // Word keys are upper-cased, so keyword tests in the parser match any letter case.
            push(ReaderToken::Word, i, j, s.mid(i, j - i).toUpper());
            i = j;
        } else {
            // Any other character is a Symbol of one character, or of two when it begins one of
            // these pairs: <> is one Symbol, while =< is two.
            static const QStringList pairs = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                              QStringLiteral("!="), QStringLiteral("||"), QStringLiteral("::")};
            const QString two = s.mid(i, 2);
            const qsizetype len = pairs.contains(two) ? 2 : 1;
            // A ')' without an open '(' drives depth below zero and fails at once.
            if (c == QLatin1Char(')') && --depth < 0)
                return std::nullopt;
            push(ReaderToken::Symbol, i, i + len, s.mid(i, len));
            if (c == QLatin1Char('('))
                ++depth;
            i += len;
        }
    }
    // Parentheses still open at the end fail the scan.
    if (depth != 0)
        return std::nullopt;
    return out;
}

// Holds a reference to the text and owns the tokens. run parses a whole statement; items and
// orders parse a bare list. A ReaderParse must not outlive the string it was built from.
class ReaderParse
{
public:
    ReaderParse(const QString &text, QList<ReaderToken> tokens) : mText(text), mTokens(std::move(tokens)) {}

    std::optional<SelectModel> run();
    std::optional<QStringList> items() const;
    std::optional<QList<SelectOrder>> orders() const;

private:
    using Range = std::pair<qsizetype, qsizetype>; // [first, last)

    // Bounds-checked, so callers can probe i + 1 or last - 2 freely. Only Word and Symbol tokens
    // match, and words are matched against upper-case keys.
    bool isKey(qsizetype i, const char *key) const
    {
        return i >= 0 && i < mTokens.size() && (mTokens.at(i).kind == ReaderToken::Word || mTokens.at(i).kind == ReaderToken::Symbol)
               && mTokens.at(i).key == QLatin1String(key);
    }
    // Keywords are Words too, so callers screen them out with their own word sets.
    bool isName(qsizetype i) const
    {
        return i < mTokens.size() && (mTokens.at(i).kind == ReaderToken::Word || mTokens.at(i).kind == ReaderToken::Quoted);
    }
    // Cuts from the first token's start to the last token's end. Whatever lies between, such as
    // spacing, comments or case, is kept as written.
    QString text(qsizetype first, qsizetype last) const
    {
        if (first >= last)
            return {};
        return mText.mid(mTokens.at(first).start, mTokens.at(last - 1).end - mTokens.at(first).start);
    }
    // The parts of a range between its top-level commas; nothing when one
    // is empty.
    std::optional<QList<Range>> commaParts(Range r) const;
    bool readColumn(Range r, SelectColumn &out) const;
    bool readFrom(Range r, SelectModel &model) const;
    bool readSource(qsizetype &i, qsizetype end, SelectSource &out) const;
    bool readConditions(Range r, QList<SelectJoinCondition> &out) const;
    std::optional<QList<SelectOrder>> orderParts(Range r) const;

    const QString &mText;
    // Only run changes the tokens, by dropping a trailing semicolon.
    QList<ReaderToken> mTokens;
};

// Splits only at commas at the depth of the range's first token, so commas inside parentheses stay
// inside a part. The loop runs to r.second inclusive to close the last part. Example: A, F(B, C)
// gives A and F(B, C), while A,,B, a trailing comma or an empty range gives nullopt.
std::optional<QList<ReaderParse::Range>> ReaderParse::commaParts(Range r) const
{
    QList<Range> parts;
    qsizetype first = r.first;
    const int base = r.first < r.second ? mTokens.at(r.first).depth : 0;
    for (qsizetype i = r.first; i <= r.second; ++i) {
        if (i == r.second || (mTokens.at(i).depth == base && isKey(i, ","))) {
            if (i == first)
                return std::nullopt;
            parts.append({first, i});
            first = i + 1;
        }
    }
    return parts;
}

// Splits one select item into an expression, an optional alias and an optional aggregate. It fails
// when AS is not followed by a name.
bool ReaderParse::readColumn(Range r, SelectColumn &out) const
{
    // Words that can end an expression are never taken as a bare alias, such as the END of CASE
    // ... END or the NULL of X IS NULL.
    static const QSet<QString> notAlias = {
        QStringLiteral("END"),  QStringLiteral("NULL"), QStringLiteral("TRUE"), QStringLiteral("FALSE"),
        QStringLiteral("AND"),  QStringLiteral("OR"),   QStringLiteral("NOT"),  QStringLiteral("IS"),
        QStringLiteral("THEN"), QStringLiteral("ELSE"), QStringLiteral("WHEN"), QStringLiteral("CASE"),
        QStringLiteral("IN"),   QStringLiteral("LIKE"), QStringLiteral("BETWEEN"), QStringLiteral("AS"),
        QStringLiteral("ESCAPE"), QStringLiteral("DISTINCT"), QStringLiteral("COLLATE"), QStringLiteral("ILIKE")};
    auto [first, last] = r;
    const qsizetype count = last - first;
    qsizetype exprEnd = last;
    // An explicit alias needs at least three tokens, so something precedes AS: A AS B gives
    // expression A and alias B.
    if (count >= 3 && isKey(last - 2, "AS")) {
        if (!isName(last - 1))
            return false;
        out.alias = text(last - 1, last);
        exprEnd = last - 2;
    } else if (count >= 2 && isName(last - 1) && !notAlias.contains(mTokens.at(last - 1).key)) {
        const ReaderToken &before = mTokens.at(last - 2);
        const bool valueBefore = (before.kind == ReaderToken::Word && !notAlias.contains(before.key))
                                 || before.kind == ReaderToken::Quoted || before.kind == ReaderToken::Number
                                 || before.kind == ReaderToken::String || before.kind == ReaderToken::Param
                                 || (before.kind == ReaderToken::Symbol && before.key == QLatin1String(")"));
        if (valueBefore) {
            out.alias = text(last - 1, last);
            exprEnd = last - 1;
        }
    }
    if (exprEnd <= first)
        return false;
    static const QSet<QString> aggregates = {QStringLiteral("SUM"), QStringLiteral("COUNT"), QStringLiteral("AVG"),
                                             QStringLiteral("MIN"), QStringLiteral("MAX")};
    // The aggregate form needs a name, '(' and ')' with at least one token between them. The inner
    // depth test keeps SUM(A) + SUM(B) whole, because its ')' after A sits at depth 0, below the
    // inner depth 1. COUNT(*) gives aggregate COUNT and expression *.
    if (exprEnd - first >= 4 && mTokens.at(first).kind == ReaderToken::Word && aggregates.contains(mTokens.at(first).key)
        && isKey(first + 1, "(") && isKey(exprEnd - 1, ")")) {
        // The parenthesis that opens after the name must be the one that
        // closes the column: SUM(A) + SUM(B) is an expression.
        const int inner = mTokens.at(first + 1).depth + 1;
        bool whole = true;
        for (qsizetype i = first + 2; i < exprEnd - 1; ++i) {
            if (mTokens.at(i).depth < inner)
                whole = false;
        }
        if (whole) {
            out.aggregate = text(first, first + 1);
            out.expression = text(first + 2, exprEnd - 1);
            return true;
        }
    }
    out.expression = text(first, exprEnd);
    return true;
}

// Reads one source starting at i and leaves i on the first token after it. It fails when i does
// not start a name or a dot is not followed by one.
bool ReaderParse::readSource(qsizetype &i, qsizetype end, SelectSource &out) const
{
    // These words can neither start a source nor serve as a bare alias, so in A LEFT JOIN B the
    // word LEFT is not taken as A's alias.
    static const QSet<QString> notAlias = {QStringLiteral("INNER"), QStringLiteral("LEFT"),    QStringLiteral("RIGHT"),
                                           QStringLiteral("FULL"),  QStringLiteral("CROSS"),   QStringLiteral("JOIN"),
                                           QStringLiteral("NATURAL"), QStringLiteral("ON"),    QStringLiteral("USING"),
                                           QStringLiteral("OUTER"), QStringLiteral("WITH"),    QStringLiteral("LATERAL")};
    const qsizetype start = i;
    if (i >= end || !isName(i) || notAlias.contains(mTokens.at(i).key))
        return false;
    ++i;
    // Dotted forms S.T, D.S.T and D..T all become the table text, cut from the source text as
    // written.
    while (i < end && isKey(i, ".")) {
        ++i;
        if (i < end && isKey(i, "."))
            ++i; // NAME..TABLE, as dictionary SQL writes a database's table
        if (i >= end || !isName(i))
            return false;
        ++i;
    }
    out.table = text(start, i);
    if (i < end && isKey(i, "AS")) {
        if (i + 1 >= end || !isName(i + 1))
            return false;
        out.alias = text(i + 1, i + 2);
        i += 2;
    } else if (i < end && isName(i) && !notAlias.contains(mTokens.at(i).key)) {
        out.alias = text(i, i + 1);
        ++i;
    }
    return true;
}

// Splits the ON range at every AND. Each part must be exactly seven tokens of the form Q.C = Q.C,
// stored as left qualifier, left column, right qualifier and right column. A.ID = B.AID AND A.K =
// B.K gives two conditions, while A.ID = 1 or a trailing AND fails the read.
bool ReaderParse::readConditions(Range r, QList<SelectJoinCondition> &out) const
{
    qsizetype first = r.first;
    for (qsizetype i = r.first; i <= r.second; ++i) {
        if (i < r.second && !isKey(i, "AND"))
            continue;
        // Q.C = Q.C, nothing else.
        if (i - first != 7 || !isName(first) || !isKey(first + 1, ".") || !isName(first + 2) || !isKey(first + 3, "=")
            || !isName(first + 4) || !isKey(first + 5, ".") || !isName(first + 6))
            return false;
        out.append(SelectJoinCondition{text(first, first + 1), text(first + 2, first + 3), text(first + 4, first + 5),
                                       text(first + 6, first + 7)});
        first = i + 1;
    }
    return true;
}

bool ReaderParse::readFrom(Range r, SelectModel &model) const
{
    // Words that end one ON list because they start the next join.
    static const QSet<QString> joinWords = {QStringLiteral("INNER"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
                                            QStringLiteral("JOIN"),  QStringLiteral("FULL"), QStringLiteral("CROSS"),
                                            QStringLiteral("NATURAL")};
    qsizetype i = r.first;
    const qsizetype end = r.second;
    // Parentheses anywhere in FROM, such as sub-queries, functions or grouped conditions, reject
    // the whole FROM, as does USING.
    for (qsizetype k = r.first; k < end; ++k) {
        if (isKey(k, "(") || isKey(k, "USING"))
            return false;
    }
    SelectSource first;
    if (!readSource(i, end, first))
        return false;
    model.sources.append(first);
    // Each turn reads a separator, either a comma or join words, and then one source.
    while (i < end) {
        SelectSource s;
        if (isKey(i, ",")) {
            ++i;
            s.join = SelectSource::Join::Comma;
        } else {
            if (isKey(i, "INNER")) {
                s.join = SelectSource::Join::Inner;
                ++i;
            } else if (isKey(i, "LEFT") || isKey(i, "RIGHT")) {
                s.join = isKey(i, "LEFT") ? SelectSource::Join::Left : SelectSource::Join::Right;
                ++i;
                if (isKey(i, "OUTER"))
                    ++i;
            } else {
                // A bare JOIN is inner.
                s.join = SelectSource::Join::Inner;
            }
            // FULL, CROSS and NATURAL land here without a JOIN at i and fail. So does any stray
            // token after a source and its alias.
            if (!isKey(i, "JOIN"))
                return false;
            ++i;
        }
        if (!readSource(i, end, s))
            return false;
        // Joined sources require ON; comma sources never carry conditions.
        if (s.join != SelectSource::Join::Comma) {
            if (!isKey(i, "ON"))
                return false;
            const qsizetype from = ++i;
            // The ON list runs until a top-level comma or a join word.
            while (i < end && !isKey(i, ",") && !(mTokens.at(i).kind == ReaderToken::Word && joinWords.contains(mTokens.at(i).key)))
                ++i;
            if (i == from || !readConditions({from, i}, s.conditions))
                return false;
        }
        model.sources.append(s);
    }
    return true;
}

std::optional<SelectModel> ReaderParse::run()
{
    // Only a single trailing top-level semicolon is dropped; any other semicolon fails the loop
    // below.
    if (!mTokens.isEmpty() && isKey(mTokens.size() - 1, ";") && mTokens.last().depth == 0)
        mTokens.removeLast();
    if (mTokens.isEmpty() || !isKey(0, "SELECT"))
        return std::nullopt;
    // Top-level words that mean more than a plain SELECT. Because index 0 is skipped, the leading
    // SELECT passes, but a second top-level SELECT fails. A sub-query's SELECT is deeper and
    // skipped.
    static const QSet<QString> beyond = {QStringLiteral("UNION"), QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
                                         QStringLiteral("MINUS"), QStringLiteral("INTO"),      QStringLiteral("LIMIT"),
                                         QStringLiteral("OFFSET"), QStringLiteral("FETCH"),    QStringLiteral("FOR"),
                                         QStringLiteral("WINDOW"), QStringLiteral("TOP"),      QStringLiteral("WITH"),
                                         QStringLiteral("SELECT")};
    // Where each clause starts (the index of its first keyword), in the
    // only order they may come.
    enum Clause { From, Where, Group, Having, Order, ClauseCount };
    qsizetype at[ClauseCount] = {-1, -1, -1, -1, -1};
    int lastClause = -1;
    for (qsizetype i = 0; i < mTokens.size(); ++i) {
        const ReaderToken &t = mTokens.at(i);
        if (t.kind == ReaderToken::Symbol && t.key == QLatin1String(";"))
            return std::nullopt;
        // OVER( at any depth rejects window functions.
        if (t.kind == ReaderToken::Word && t.key == QLatin1String("OVER") && isKey(i + 1, "("))
            return std::nullopt;
        // Clause keywords count only at depth 0 and never as the first token.
        if (t.depth != 0 || t.kind != ReaderToken::Word || i == 0)
            continue;
        if (beyond.contains(t.key))
            return std::nullopt;
        int clause = -1;
        if (t.key == QLatin1String("FROM"))
            clause = From;
        else if (t.key == QLatin1String("WHERE"))
            clause = Where;
        else if (t.key == QLatin1String("GROUP") && isKey(i + 1, "BY"))
            clause = Group;
        else if (t.key == QLatin1String("HAVING"))
            clause = Having;
        else if (t.key == QLatin1String("ORDER") && isKey(i + 1, "BY"))
            clause = Order;
        if (clause < 0)
            continue;
        // A clause that is out of order or repeated fails, such as WHERE after GROUP BY or two
        // WHEREs.
        if (clause <= lastClause)
            return std::nullopt;
        at[clause] = i;
        lastClause = clause;
    }
    if (at[From] < 0)
        return std::nullopt;
    // A clause runs from after its keywords to the next clause present, or to the end. Example: in
    // SELECT A FROM T WHERE X = 1 ORDER BY A, WHERE is at 4 and ORDER is at 8, so WHERE's range is
    // [5, 8).
    auto rangeOf = [&](int clause, int keywords) -> Range {
        qsizetype end = mTokens.size();
        for (int c = clause + 1; c < ClauseCount; ++c) {
            if (at[c] >= 0) {
                end = at[c];
                break;
            }
        }
        return {at[clause] + keywords, end};
    };

    SelectModel model;
    qsizetype listStart = 1;
    if (isKey(1, "DISTINCT")) {
        model.distinct = true;
        listStart = 2;
        // DISTINCT ON is rejected.
        if (isKey(2, "ON"))
            return std::nullopt;
    } else if (isKey(1, "ALL")) {
        listStart = 2;
    }
    // An empty list, as in SELECT FROM T, makes commaParts fail.
    const auto items = commaParts({listStart, at[From]});
    if (!items)
        return std::nullopt;
    for (const Range &r : *items) {
        SelectColumn c;
        if (!readColumn(r, c))
            return std::nullopt;
        model.columns.append(c);
    }
    // A lone * is what the writer writes for no columns.
    if (model.columns.size() == 1 && model.columns.first() == SelectColumn{QStringLiteral("*"), {}, {}})
        model.columns.clear();
    if (!readFrom(rangeOf(From, 1), model))
        return std::nullopt;
    if (at[Where] >= 0) {
        const Range r = rangeOf(Where, 1);
        // A keyword with nothing after it, as in WHERE ORDER BY, fails.
        if (r.first >= r.second)
            return std::nullopt;
        model.where = text(r.first, r.second);
    }
    if (at[Group] >= 0) {
        const auto parts = commaParts(rangeOf(Group, 2));
        if (!parts)
            return std::nullopt;
        for (const Range &r : *parts)
            model.groupBy << text(r.first, r.second);
    }
    if (at[Having] >= 0) {
        const Range r = rangeOf(Having, 1);
        if (r.first >= r.second)
            return std::nullopt;
        model.having = text(r.first, r.second);
    }
    if (at[Order] >= 0) {
        const auto parts = orderParts(rangeOf(Order, 2));
        if (!parts)
            return std::nullopt;
        model.orderBy = *parts;
    }
    return model;
}

// Each item may end in ASC or DESC, which is removed; ASC leaves the default direction. A DESC, B
// gives A descending and B not. A lone DESC is kept as an expression, since at least two tokens
// are needed.
std::optional<QList<SelectOrder>> ReaderParse::orderParts(Range r) const
{
    const auto parts = commaParts(r);
    if (!parts)
        return std::nullopt;
    QList<SelectOrder> out;
    for (auto [first, last] : *parts) {
        SelectOrder o;
        if (last - first >= 2 && (isKey(last - 1, "DESC") || isKey(last - 1, "ASC"))) {
            o.descending = isKey(last - 1, "DESC");
            --last;
        }
        o.expression = text(first, last);
        out.append(o);
    }
    return out;
}

// No tokens, including text that holds only comments, gives an empty list instead of the failure
// commaParts would give.
std::optional<QStringList> ReaderParse::items() const
{
    if (mTokens.isEmpty())
        return QStringList();
    const auto parts = commaParts({0, mTokens.size()});
    if (!parts)
        return std::nullopt;
    QStringList out;
    for (const Range &r : *parts)
        out << text(r.first, r.second);
    return out;
}

std::optional<QList<SelectOrder>> ReaderParse::orders() const
{
    if (mTokens.isEmpty())
        return QList<SelectOrder>();
    return orderParts({0, mTokens.size()});
}

} // namespace

// The parser is a temporary that reads `text` by reference only for this call.
std::optional<SelectModel> SelectSqlReader::read(const QString &text)
{
    std::optional<QList<ReaderToken>> tokens = readerScan(text);
    if (!tokens)
        return std::nullopt;
    return ReaderParse(text, std::move(*tokens)).run();
}

std::optional<QStringList> SelectSqlReader::listItems(const QString &text)
{
    std::optional<QList<ReaderToken>> tokens = readerScan(text);
    if (!tokens)
        return std::nullopt;
    return ReaderParse(text, std::move(*tokens)).items();
}

std::optional<QList<SelectOrder>> SelectSqlReader::orderItems(const QString &text)
{
    std::optional<QList<ReaderToken>> tokens = readerScan(text);
    if (!tokens)
        return std::nullopt;
    return ReaderParse(text, std::move(*tokens)).orders();
}
