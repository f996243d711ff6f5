#include "engine/ui/SqlEditor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColor>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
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

// What a notice of inserted or deleted text carries: its kind and how it
// came (typed, undone, redone, the first of an action). QScintilla's Qt
// layer turns the byte position of every such notice it gets into a count
// of characters from the start of the text, for assistive technology,
// before it passes the notice on, whether or not anything listens: 7 ms
// for a key typed at line 30,000 of 60,000. While nothing listens our
// editors are not sent these notices; they hear the one Scintilla sends
// before each change (which carries none of its kind bits, and costs
// nothing) and announce the change when the action that made it is over.
constexpr int kSqlEditorTextNotices = QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT
                                      | QsciScintillaBase::SC_PERFORMED_USER | QsciScintillaBase::SC_PERFORMED_UNDO
                                      | QsciScintillaBase::SC_PERFORMED_REDO | QsciScintillaBase::SC_MULTISTEPUNDOREDO
                                      | QsciScintillaBase::SC_LASTSTEPINUNDOREDO
                                      | QsciScintillaBase::SC_MULTILINEUNDOREDO | QsciScintillaBase::SC_STARTACTION;
constexpr int kSqlEditorQuietNotices = QsciScintillaBase::SC_MODEVENTMASKALL & ~kSqlEditorTextNotices;

// QScintilla with the change notice of a plain memo: textChanged once a key,
// a mouse action, a drop or a call of the editing face is over, with the
// text as it then is (one notice for a Return and the indentation it
// brings, none in the middle of a change). A change made by a raw Scintilla
// message outside all of these is announced when control returns to the
// event loop.
class SqlEditorScintilla final : public QsciScintilla
{
public:
    explicit SqlEditorScintilla(SqlEditor *owner) : QsciScintilla(owner), mOwner(owner)
    {
        connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
                [this](int, int kind, const char *, int, int, int, int, int, int, int) {
                    if (kind & SC_MOD_BEFOREDELETE)
                        mDeleted = true;
                    if (kind & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE))
                        noteChange();
                });
    }

    void setListened(bool listened)
    {
        SendScintilla(SCI_SETMODEVENTMASK, listened ? int(SC_MODEVENTMASKALL) : kSqlEditorQuietNotices);
    }

    void append(const QString &text) override
    {
        Action a(this);
        QsciScintilla::append(text);
    }
    void clear() override
    {
        Action a(this);
        QsciScintilla::clear();
    }
    void cut() override
    {
        Action a(this);
        QsciScintilla::cut();
    }
    void insert(const QString &text) override
    {
        Action a(this);
        QsciScintilla::insert(text);
    }
    void insertAt(const QString &text, int line, int index) override
    {
        Action a(this);
        QsciScintilla::insertAt(text, line, index);
    }
    void paste() override
    {
        Action a(this);
        QsciScintilla::paste();
    }
    void redo() override
    {
        Action a(this);
        QsciScintilla::redo();
    }
    void removeSelectedText() override
    {
        Action a(this);
        QsciScintilla::removeSelectedText();
    }
    void replaceSelectedText(const QString &text) override
    {
        Action a(this);
        QsciScintilla::replaceSelectedText(text);
    }
    void setText(const QString &text) override
    {
        Action a(this);
        QsciScintilla::setText(text);
    }
    void undo() override
    {
        Action a(this);
        QsciScintilla::undo();
    }

protected:
    bool event(QEvent *e) override
    {
        Action a(this);
        return QsciScintilla::event(e);
    }
    bool viewportEvent(QEvent *e) override
    {
        Action a(this);
        return QsciScintilla::viewportEvent(e);
    }

private:
    // Announces what changed while it lived; the editor may be gone by then
    // (a key that closes its window).
    class Action
    {
    public:
        explicit Action(SqlEditorScintilla *editor) : mEditor(editor) { ++editor->mActions; }
        ~Action()
        {
            if (!mEditor)
                return;
            --mEditor->mActions;
            if (mEditor->mChanged)
                mEditor->announce();
        }
        Action(const Action &) = delete;
        Action &operator=(const Action &) = delete;

    private:
        QPointer<SqlEditorScintilla> mEditor;
    };

    void noteChange()
    {
        if (mChanged)
            return;
        mChanged = true;
        if (mActions == 0) {
            QMetaObject::invokeMethod(this, [this] {
                if (mChanged)
                    announce();
            }, Qt::QueuedConnection);
        }
    }

    // Scintilla only ever widens the scroll width it tracks, so the
    // horizontal bar would stay once the wide line that brought it is
    // deleted; a plain memo drops it. The lines shown are measured again
    // (their layouts are at hand from the paint), and only after a deletion
    // while the bar is there.
    void narrowToShownLines()
    {
        if (horizontalScrollBar()->maximum() <= 0)
            return;
        const long first = SendScintilla(SCI_GETFIRSTVISIBLELINE);
        const long last = std::min(first + SendScintilla(SCI_LINESONSCREEN), SendScintilla(SCI_GETLINECOUNT) - 1);
        long widest = 1;
        for (long line = first; line <= last; ++line) {
            const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
            const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
            widest = std::max(widest, SendScintilla(SCI_POINTXFROMPOSITION, 0UL, end)
                                          - SendScintilla(SCI_POINTXFROMPOSITION, 0UL, start));
        }
        if (widest < scrollWidth())
            setScrollWidth(int(widest));
    }

    void announce()
    {
        mChanged = false;
        if (std::exchange(mDeleted, false))
            narrowToShownLines();
        Q_EMIT mOwner->textChanged();
    }

    SqlEditor *mOwner;
    int mActions = 0;
    bool mChanged = false;
    bool mDeleted = false;
};

// QScintilla's accessible turns the caret's byte position into a count of
// characters from the start of the text whenever the editor paints, and Qt
// makes it on the first change of text whether or not a screen reader
// listens: a key typed at line 30,000 of 60,000 cost 7 ms more in its
// repaint. While no assistive technology is active our editors get a plain
// accessible and are not told of each insertion (above); when one starts,
// those accessibles are dropped so that it gets QScintilla's own, with the
// text, the next time it asks, and every editor is told of every change
// again so that it hears them.
class SqlEditorAccessibility final : public QAccessible::ActivationObserver
{
public:
    static void install(SqlEditorScintilla *editor)
    {
        static std::once_flag once;
        std::call_once(once, [] {
            SqlEditorAccessibility &w = watch();
            w.mListened = QAccessible::isActive();
            QAccessible::installActivationObserver(&w);
            QAccessible::installFactory(&SqlEditorAccessibility::create);
        });
        SqlEditorAccessibility &w = watch();
        w.mEditors.removeIf([](const QPointer<SqlEditorScintilla> &e) { return e.isNull(); });
        w.mEditors.append(editor);
        editor->setListened(w.mListened);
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
        for (const QPointer<SqlEditorScintilla> &editor : std::as_const(mEditors)) {
            if (editor)
                editor->setListened(active);
        }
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
    QList<QPointer<SqlEditorScintilla>> mEditors;
};

} // namespace

SqlEditor::SqlEditor(QWidget *parent, Language language) : QWidget(parent), mLanguage(language)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *edit = new SqlEditorScintilla(this);
    SqlEditorAccessibility::install(edit);
    mEdit = edit;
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
    // Scintilla reserves a margin for markers, which these editors never
    // set, and a line 2,000 px wide, which shows the horizontal scroll bar
    // under a text whose lines all fit (and costs its paint on every key).
    // The bar comes, as on a plain memo, once a line wider than the view
    // is shown.
    mEdit->setMarginWidth(1, 0);
    mEdit->setScrollWidth(1);
    mEdit->setScrollWidthTracking(true);
    mEdit->setTabWidth(4);
    mEdit->setAutoIndent(true);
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
    // QScintilla's text() has Scintilla copy the document a byte at a time
    // (6 ms for 4 MB, on every key of a bound memo); a range of it comes in
    // two blocks, one each side of the gap. Read up to the first NUL, as
    // text() did.
    const long length = mEdit->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    QByteArray bytes(length + 1, Qt::Uninitialized);
    mEdit->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, 0L, length, bytes.data());
    return QString::fromUtf8(bytes.constData());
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
    // The width the last text's lines needed is not this one's.
    mEdit->setScrollWidth(1);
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
