/*
 * Builds designer memos as SqlEditors: Pascal gets the Pascal mode, any other language SQL.
 */
#include "designer/ui/CodeEditor.h"

#include "engine/ui/SqlEditor.h"

SqlEditor *makeCodeEditor(CodeLanguage language, QWidget *parent)
{
    return new SqlEditor(parent, language == CodeLanguage::Pascal ? SqlEditor::Language::Pascal
                                                                  : SqlEditor::Language::Sql);
}
