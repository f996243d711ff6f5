// What a user types where it becomes a value bound into SQL (a login, a
// filter, a parameter), checked before any statement runs.
//
// A control character (NUL, tab, line breaks, the rest of C0, DEL and C1)
// is never part of such a text: a NUL ends a text at the PostgreSQL client,
// so "ADMIN" followed by a NUL would be read as "ADMIN". A text longer than
// its limit is refused too, before a server refuses it in its own words
// (SQLite's pattern limit, a column's width). Both refusals name what was
// typed, as the user sees it on the screen.
#pragma once

#include <QString>

namespace TypedText {

// Filters and parameters: far beyond any value a user means to type.
constexpr int kMaxLength = 255;
// USUARIOS.LOGIN.
constexpr int kMaxLoginLength = 50;

bool hasControlCharacter(const QString &text);

// Throws UserError when `text` holds a control character or has more than
// `maxLength` characters; `subject` names it ("O Usuário", "O Filtro de
// Nome", "O Parâmetro Data Inicial").
void require(const QString &text, const QString &subject, int maxLength = kMaxLength);

// A login and its password, as every login window and the authorization of
// a second user take them: "O Usuário" and "A Senha".
void requireCredentials(const QString &login, const QString &password);

} // namespace TypedText
