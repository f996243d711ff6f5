// The editor of the SQL and script texts the designers keep in memos. One
// place makes them, so every designer memo is the same code editor.
#pragma once

class SqlEditor;
class QWidget;

enum class CodeLanguage { Sql, Pascal };

// A new editor for `language`, owned by `parent`.
SqlEditor *makeCodeEditor(CodeLanguage language, QWidget *parent);
