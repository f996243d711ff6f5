// The code editor of every SQL memo in the program (and of the form script):
// QScintilla with the SQL lexer, or the Pascal lexer for scripts, one colour
// scheme, a monospace font and line numbers, behind the face of the plain
// memo it replaces (toPlainText, setPlainText, textChanged, read-only,
// selection), so a window binds it as it bound the memo.
//
// Promises:
// - A text comes back byte for byte as it was loaded: its line ends are
//   kept (a CR LF text stays CR LF, an LF text stays LF), and a line the
//   user adds ends as the text's own lines do. Nothing is converted.
// - Loading a text (setPlainText) clears the undo history and the modified
//   mark; only what the user does afterwards counts as a change.
// - Styling is lazy: a large text opens at the cost of its visible lines.
// - textChanged comes once a key, a mouse action, a drop or a call of the
//   editing face (setPlainText, undo, paste...) is over, with the text as
//   it then is; a change made by a raw Scintilla message outside these is
//   announced when control returns to the event loop.
// - Assistive technology that is active gets QScintilla's accessible, with
//   the text and every insertion and deletion; while none is, the editor's
//   accessible is a plain one and no change is counted out for it, so a key
//   typed far into a long text costs no more than one typed near its start.
#pragma once

#include <QWidget>

class QMenu;
class QsciScintilla;

class SqlEditor final : public QWidget
{
    Q_OBJECT

public:
    enum class Language { Sql, Pascal };

    explicit SqlEditor(QWidget *parent = nullptr, Language language = Language::Sql);

    Language language() const { return mLanguage; }

    QString toPlainText() const;
    // Loads `text` as it is; the editor's line end becomes the text's.
    void setPlainText(const QString &text);
    // Adds `line` as a new line at the end, as a plain memo's append does.
    void appendPlainText(const QString &line);

    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    bool hasSelectedText() const;
    // The selected text with its line ends as stored.
    QString selectedText() const;
    void selectAll();

    // Whether the user changed the text since it was loaded.
    bool isModified() const;
    // The line end new lines get: "\r\n", "\n" or "\r".
    QString lineEnd() const;

    // The editor's context menu, in Portuguese; the caller owns it.
    QMenu *createContextMenu();

    // The editor itself (owned by this widget), for what the plain face does
    // not cover.
    QsciScintilla *scintilla() const { return mEdit; }

Q_SIGNALS:
    void textChanged();

private:
    Language mLanguage;
    QsciScintilla *mEdit = nullptr;
};
