#include "engine/ui/SqlEditor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColor>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <mutex>
#include <utility>

#include "engine/ui/QsciHeaders.h"

namespace {

// One scheme for both languages: the role of a style, then its colour.
enum class SqlEditorRole { Keyword, Text, Comment, Number, Operator };

QColor sqlEditorColour(SqlEditorRole role)
{
    switch (role) {
    case SqlEditorRole::Keyword:
        return QColor(0x00, 0x00, 0x99);
    case SqlEditorRole::Text:
        return QColor(0xa3, 0x15, 0x15);
    case SqlEditorRole::Comment:
        return QColor(0x00, 0x80, 0x00);
    case SqlEditorRole::Number:
        return QColor(0x09, 0x86, 0x58);
    case SqlEditorRole::Operator:
        return QColor(0x80, 0x00, 0x80);
    }
    return Qt::black;
}

QsciLexer *makeSqlEditorLexer(SqlEditor::Language language, QObject *parent)
{
    QList<std::pair<int, SqlEditorRole>> styles;
    QsciLexer *lexer = nullptr;
    if (language == SqlEditor::Language::Pascal) {
        lexer = new QsciLexerPascal(parent);
        styles = {{QsciLexerPascal::Keyword, SqlEditorRole::Keyword},
                  {QsciLexerPascal::SingleQuotedString, SqlEditorRole::Text},
                  {QsciLexerPascal::UnclosedString, SqlEditorRole::Text},
                  {QsciLexerPascal::Character, SqlEditorRole::Text},
                  {QsciLexerPascal::Comment, SqlEditorRole::Comment},
                  {QsciLexerPascal::CommentParenthesis, SqlEditorRole::Comment},
                  {QsciLexerPascal::CommentLine, SqlEditorRole::Comment},
                  {QsciLexerPascal::Number, SqlEditorRole::Number},
                  {QsciLexerPascal::HexNumber, SqlEditorRole::Number},
                  {QsciLexerPascal::Operator, SqlEditorRole::Operator}};
    } else {
        lexer = new QsciLexerSQL(parent);
        styles = {{QsciLexerSQL::Keyword, SqlEditorRole::Keyword},
                  {QsciLexerSQL::SingleQuotedString, SqlEditorRole::Text},
                  {QsciLexerSQL::DoubleQuotedString, SqlEditorRole::Text},
                  {QsciLexerSQL::Comment, SqlEditorRole::Comment},
                  {QsciLexerSQL::CommentLine, SqlEditorRole::Comment},
                  {QsciLexerSQL::CommentDoc, SqlEditorRole::Comment},
                  {QsciLexerSQL::Number, SqlEditorRole::Number},
                  {QsciLexerSQL::Operator, SqlEditorRole::Operator}};
    }
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lexer->setDefaultFont(font);
    lexer->setFont(font); // every style
    lexer->setDefaultColor(Qt::black);
    lexer->setColor(Qt::black);
    lexer->setPaper(Qt::white);
    for (const auto &[style, role] : std::as_const(styles))
        lexer->setColor(sqlEditorColour(role), style);
    QFont bold = font;
    bold.setBold(true);
    lexer->setFont(bold, language == SqlEditor::Language::Pascal ? int(QsciLexerPascal::Keyword)
                                                                 : int(QsciLexerSQL::Keyword));
    return lexer;
}

// QScintilla's accessible turns the caret's byte position into a count of
// characters from the start of the text whenever the editor paints, and Qt
// makes it on the first change of text whether or not a screen reader
// listens: a key typed at line 30,000 of 60,000 cost 7 ms more in its
// repaint. While no assistive technology is active our editors get a plain
// accessible; when one starts, those are dropped so that it gets
// QScintilla's own, with the text, the next time it asks.
class SqlEditorAccessibility final : public QAccessible::ActivationObserver
{
public:
    static void install()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            SqlEditorAccessibility &w = watch();
            w.mListened = QAccessible::isActive();
            QAccessible::installActivationObserver(&w);
            QAccessible::installFactory(&SqlEditorAccessibility::create);
        });
    }

private:
    static SqlEditorAccessibility &watch()
    {
        static SqlEditorAccessibility w;
        return w;
    }

    // Asked with each class name of the object, most derived first, so it
    // answers for our editors before QScintilla's factory sees their base.
    static QAccessibleInterface *create(const QString &className, QObject *object)
    {
        SqlEditorAccessibility &w = watch();
        if (w.mListened || className != QLatin1String("QsciScintilla") || !object
            || !qobject_cast<SqlEditor *>(object->parent()))
            return nullptr;
        auto *editor = static_cast<QWidget *>(object);
        w.mPlain.removeIf([](const QPointer<QWidget> &e) { return e.isNull(); });
        w.mPlain.append(editor);
        return new QAccessibleWidget(editor, QAccessible::EditableText);
    }

    void accessibilityActiveChanged(bool active) override
    {
        mListened = active;
        if (!active)
            return;
        const QList<QPointer<QWidget>> plain = std::exchange(mPlain, {});
        for (const QPointer<QWidget> &editor : plain) {
            if (!editor)
                continue;
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(editor))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        }
    }

    bool mListened = false;
    QList<QPointer<QWidget>> mPlain;
};

} // namespace

SqlEditor::SqlEditor(QWidget *parent, Language language) : QWidget(parent), mLanguage(language)
{
    SqlEditorAccessibility::install();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mEdit = new QsciScintilla(this);
    layout->addWidget(mEdit);
    setFocusProxy(mEdit);
    mEdit->setUtf8(true);
    mEdit->setEolMode(QsciScintilla::EolUnix);
    mEdit->setLexer(makeSqlEditorLexer(language, mEdit));
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mEdit->setFont(font);
    mEdit->setMarginsFont(font);
    mEdit->setMarginType(0, QsciScintilla::NumberMargin);
    mEdit->setMarginLineNumbers(0, true);
    mEdit->setMarginWidth(0, QStringLiteral("00000"));
    mEdit->setTabWidth(4);
    mEdit->setAutoIndent(true);
    connect(mEdit, &QsciScintilla::textChanged, this, &SqlEditor::textChanged);
    // QScintilla's Brazilian catalogue leaves its context menu in English.
    mEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = createContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mEdit->mapToGlobal(pos));
    });
}

QMenu *SqlEditor::createContextMenu()
{
    auto *menu = new QMenu(this);
    const bool writable = !mEdit->isReadOnly();
    const bool selected = mEdit->hasSelectedText();
    auto add = [menu](const QString &text, bool enabled, std::function<void()> action) {
        QAction *a = menu->addAction(text);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, menu, std::move(action));
    };
    add(QStringLiteral("&Desfazer"), writable && mEdit->isUndoAvailable(), [this] { mEdit->undo(); });
    add(QStringLiteral("&Refazer"), writable && mEdit->isRedoAvailable(), [this] { mEdit->redo(); });
    menu->addSeparator();
    add(QStringLiteral("Recor&tar"), writable && selected, [this] { mEdit->cut(); });
    add(QStringLiteral("&Copiar"), selected, [this] { mEdit->copy(); });
    add(QStringLiteral("Co&lar"), writable && mEdit->SendScintilla(QsciScintilla::SCI_CANPASTE) != 0, [this] { mEdit->paste(); });
    add(QStringLiteral("Excluir"), writable && selected, [this] { mEdit->removeSelectedText(); });
    menu->addSeparator();
    add(QStringLiteral("Selecionar tudo"), mEdit->length() > 0, [this] { mEdit->selectAll(true); });
    return menu;
}

QString SqlEditor::toPlainText() const
{
    return mEdit->text();
}

void SqlEditor::setPlainText(const QString &text)
{
    // The text decides the line end: typing into a CR LF rule must not give
    // it lines of another kind, nor may loading rewrite the ones it has.
    if (text.contains(QLatin1String("\r\n")))
        mEdit->setEolMode(QsciScintilla::EolWindows);
    else if (text.contains(QLatin1Char('\r')))
        mEdit->setEolMode(QsciScintilla::EolMac);
    else
        mEdit->setEolMode(QsciScintilla::EolUnix);
    mEdit->setText(text);
    mEdit->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    mEdit->setModified(false);
}

void SqlEditor::appendPlainText(const QString &line)
{
    mEdit->append(mEdit->length() == 0 ? line : lineEnd() + line);
}

bool SqlEditor::isReadOnly() const
{
    return mEdit->isReadOnly();
}

void SqlEditor::setReadOnly(bool readOnly)
{
    mEdit->setReadOnly(readOnly);
}

bool SqlEditor::hasSelectedText() const
{
    return mEdit->hasSelectedText();
}

QString SqlEditor::selectedText() const
{
    return mEdit->selectedText();
}

void SqlEditor::selectAll()
{
    mEdit->selectAll(true);
}

bool SqlEditor::isModified() const
{
    return mEdit->isModified();
}

QString SqlEditor::lineEnd() const
{
    switch (mEdit->eolMode()) {
    case QsciScintilla::EolWindows:
        return QStringLiteral("\r\n");
    case QsciScintilla::EolMac:
        return QStringLiteral("\r");
    case QsciScintilla::EolUnix:
        break;
    }
    return QStringLiteral("\n");
}
