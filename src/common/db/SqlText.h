// Text-level handling of the SQL kept in the dictionary: splitting scripts,
// finding named parameters and the few rewrites the program applies before
// running a statement.
//
// Every function reads its input with the same scanner, so they all agree on
// what is code and what is protected text: '...' literals ('' escapes),
// E'...' strings (backslash escapes), "..." identifiers ("" escapes), -- and
// nested /* */ comments, and $tag$ dollar quotes. Protected text is never
// split, reported as a parameter or rewritten; text the functions do not
// rewrite comes back byte for byte. Unterminated protected text runs to the end
// of the input, so a broken statement stays whole and the server reports it.
// The functions are pure, touch no database and take time linear in the text.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace SqlText {

// The statements of a script, split on ';' in code, trimmed and without their
// ';'. Statements holding only whitespace and comments are dropped. A
// CREATE [TEMP|TEMPORARY] TRIGGER statement keeps the ';' of its BEGIN ... END
// body.
QStringList splitStatements(const QString &text);

// The named parameters of a statement, upper-cased, each once, in order of
// first appearance: ":NAME" gives "NAME"; the session variables @FORMULARIO,
// @VERSAO, @LOGIN and @EMPRESA_LOCAL are returned with their '@'.
QStringList parameterNames(const QString &statement);

struct Positional
{
    QString text;
    QStringList names; // same order as parameterNames(); placeholder i is names[i - 1]
};

// Replaces every parameter occurrence by placeholder(i), i being the 1-based
// index of its name in Positional::names; a repeated name reuses its index.
Positional toPositional(const QString &statement, const std::function<QString(int)> &placeholder);

// Turns "DB..TABLE" into "DB.TABLE" and drops "WITH (NOLOCK)" hints with the
// whitespace before them.
QString rewriteDictionarySql(const QString &text);

// Renames calls of the function `from` (whole word, any case, followed by
// optional whitespace and '(') to `to`.
QString replaceFunctionName(const QString &text, const QString &from, const QString &to);

// The first word of the statement, upper-cased, after whitespace, comments and
// opening parentheses; empty when the statement starts with anything else.
QString leadingKeyword(const QString &statement);

} // namespace SqlText
