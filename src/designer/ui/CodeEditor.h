// The editor of the SQL and script texts the designers keep in memos. One
// place makes them, so that a highlighting editor replaces the plain one
// everywhere at once.
#pragma once

class QPlainTextEdit;
class QWidget;

enum class CodeLanguage { Sql, Pascal };

// A new editor for `language`, owned by `parent`.
QPlainTextEdit *makeCodeEditor(CodeLanguage language, QWidget *parent);
