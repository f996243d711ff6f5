// The SQL editor (QScintilla with its SQL lexer) against Qt's plain editor,
// without and with a regular-expression highlighter, side by side: opening
// a generated SQL text with its first paint, then jumping to its end (which
// styles the whole text), and one key typed in the middle of the text with
// its repaint, on 5,000 and 60,000 lines; the key also on QScintilla as it
// ships, the floor under the editor. Medians of 7 interleaved rounds,
// the ratio against the plain editor.
//
//   bench_sqleditor [--lines N] [--only open|jump|key] [--contender NAME]
//                   [--rounds N] [--keys N]
//
// --lines measures one size only, --only one figure and --contender one
// contender beside the plain editor (for a profile of it),
// --rounds sets the rounds, --keys types that many keys a round, one after
// the other, each with its repaint (the figure is then their mean).

#include "BenchSupport.h"

#include "common/dataset/Dataset.h"
#include "engine/ui/QsciHeaders.h"
#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>

#include <cstdio>
#include <memory>

namespace {

class BenchSqlHighlighter final : public QSyntaxHighlighter
{
public:
    explicit BenchSqlHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
    {
        mKeyword.setForeground(Qt::darkBlue);
        mString.setForeground(Qt::darkRed);
        mComment.setForeground(Qt::darkGreen);
    }

protected:
    void highlightBlock(const QString &text) override
    {
        static const QRegularExpression keywords(QStringLiteral("\\b(SELECT|FROM|WHERE|AND|OR|JOIN|ON|GROUP|BY|ORDER)\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression strings(QStringLiteral("'[^']*'"));
        static const QRegularExpression comments(QStringLiteral("--.*$"));
        for (const auto &[re, format] : {std::pair{&keywords, &mKeyword}, {&strings, &mString}, {&comments, &mComment}}) {
            for (auto it = re->globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), *format);
            }
        }
    }

private:
    QTextCharFormat mKeyword, mString, mComment;
};

QString generatedSql(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        switch (i % 4) {
        case 0:
            text += QStringLiteral("SELECT A.CLIENTE, A.NOME, SUM(B.TOTAL) AS TOTAL -- linha %1\n").arg(i);
            break;
        case 1:
            text += QStringLiteral("  FROM CLIENTES A JOIN PEDIDOS B ON B.CLIENTE = A.CLIENTE\n");
            break;
        case 2:
            text += QStringLiteral(" WHERE A.CIDADE = 'SAO PAULO' AND B.VALOR > %1.50\n").arg(i);
            break;
        default:
            text += QStringLiteral(" GROUP BY A.CLIENTE, A.NOME;\n");
            break;
        }
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The designers' memos are bound to their record: a key typed there is
    // also written into the record's field.
    QTemporaryDir home;
    std::unique_ptr<Connection> data =
        BenchSupport::openData(Installation::install(home.filePath(QStringLiteral("home"))).server);
    data->execute(QStringLiteral("CREATE TABLE BENCH_RULES (ID INTEGER NOT NULL PRIMARY KEY, SQL_ROTINA %1)")
                      .arg(data->dialect().columnType(ColumnType::LongText)));
    const BenchSupport::Baseline againstPlain =
        BenchSupport::Baseline::notTheCApi(QStringLiteral("Qt's plain editor with the same text"));
    const QStringList args = app.arguments();
    const QString only = BenchSupport::textOption(args, QStringLiteral("--only"));
    const QString contender = BenchSupport::textOption(args, QStringLiteral("--contender"));
    // The plain editor stays: the ratios are against it.
    const auto chosen = [&contender](std::vector<BenchSupport::Contender> all) {
        if (!contender.isEmpty()) {
            std::erase_if(all, [&contender](const BenchSupport::Contender &c) {
                return c.name != contender && c.name != QLatin1String("QPlainTextEdit");
            });
        }
        return all;
    };
    const int rounds = BenchSupport::countOption(args, QStringLiteral("--rounds"), 7);
    const int oneSize = BenchSupport::countOption(args, QStringLiteral("--lines"), 0);
    const int keys = BenchSupport::countOption(args, QStringLiteral("--keys"), 1);
    const QList<int> sizes = oneSize > 1 ? QList<int>{oneSize} : QList<int>{5000, 60000};
    const auto wanted = [&only](const char *figure) { return only.isEmpty() || only == QLatin1String(figure); };
    for (const int lines : sizes) {
        const QString text = generatedSql(lines);
        data->execute(QStringLiteral("DELETE FROM BENCH_RULES"));
        data->execute(QStringLiteral("INSERT INTO BENCH_RULES (ID, SQL_ROTINA) VALUES (1, :T)"), {{QStringLiteral("T"), text}});
        std::unique_ptr<Dataset> rules;
        std::unique_ptr<RecordBinder> binder;
        std::unique_ptr<QWidget> shown;
        auto open = [&](auto make) {
            return [&, make] {
                shown.reset(make());
                shown->resize(900, 700);
                shown->grab();
            };
        };
        const std::vector<BenchSupport::Contender> opening = chosen({
            {QStringLiteral("SqlEditor"), {}, open([&] {
                 auto *e = new SqlEditor;
                 e->setPlainText(text);
                 return static_cast<QWidget *>(e);
             })},
            {QStringLiteral("QPlainTextEdit + highlighter"), {}, open([&] {
                 auto *e = new QPlainTextEdit;
                 new BenchSqlHighlighter(e->document());
                 e->setPlainText(text);
                 return static_cast<QWidget *>(e);
             })},
            {QStringLiteral("QPlainTextEdit"), {}, open([&] {
                 auto *e = new QPlainTextEdit;
                 e->setPlainText(text);
                 return static_cast<QWidget *>(e);
             })}});
        if (wanted("open")) {
            const auto openMs = BenchSupport::interleaved(opening, rounds);
            std::printf("%d lines, open and first paint: %s\n", lines,
                        qPrintable(BenchSupport::sideBySide(opening, openMs, againstPlain)));
        }

        // Opening, then the jump to the end with its paint.
        auto jumped = [&](std::function<QWidget *()> make, std::function<void(QWidget *)> jump) {
            return [&, make, jump] {
                shown.reset(make());
                shown->resize(900, 700);
                shown->grab();
                jump(shown.get());
                shown->grab();
            };
        };
        const std::vector<BenchSupport::Contender> jumping = chosen({
            {QStringLiteral("SqlEditor"), {}, jumped([&] {
                 auto *e = new SqlEditor;
                 e->setPlainText(text);
                 return static_cast<QWidget *>(e);
             }, [](QWidget *w) { static_cast<SqlEditor *>(w)->scintilla()->SendScintilla(QsciScintilla::SCI_DOCUMENTEND); })},
            {QStringLiteral("QPlainTextEdit"), {}, jumped([&] {
                 auto *e = new QPlainTextEdit;
                 e->setPlainText(text);
                 return static_cast<QWidget *>(e);
             }, [](QWidget *w) { static_cast<QPlainTextEdit *>(w)->moveCursor(QTextCursor::End); })}});
        if (wanted("jump")) {
            const auto jumpMs = BenchSupport::interleaved(jumping, rounds);
            std::printf("%d lines, open, jump to the end and paint: %s\n", lines,
                        qPrintable(BenchSupport::sideBySide(jumping, jumpMs, againstPlain)));
        }

        // A key typed in the middle of the text and the repaint it causes,
        // on an editor opened and painted before the clock starts.
        const auto typeX = [&shown, keys](QWidget *target) {
            for (int k = 0; k < keys; ++k) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                QApplication::sendEvent(target, &release);
                shown->grab();
            }
        };
        SqlEditor *sqlEditor = nullptr;
        QsciScintilla *bareScintilla = nullptr;
        QPlainTextEdit *plainEditor = nullptr;
        // An SqlEditor with the text, shown and painted with the caret in
        // the middle; bound to the record's field when `bound`.
        const auto openSqlEditor = [&](bool bound) {
            binder.reset();
            sqlEditor = new SqlEditor;
            shown.reset(sqlEditor);
            if (bound) {
                rules = std::make_unique<Dataset>(*data, QStringLiteral("BENCH_RULES"));
                rules->addField({QStringLiteral("ID"), FieldKind::Number});
                rules->addField({QStringLiteral("SQL_ROTINA"), FieldKind::Memo});
                rules->open();
                binder = std::make_unique<RecordBinder>(*rules);
                binder->bind(sqlEditor, QStringLiteral("SQL_ROTINA"));
            } else {
                sqlEditor->setPlainText(text);
            }
            shown->resize(900, 700);
            shown->show();
            sqlEditor->scintilla()->setCursorPosition(lines / 2, 10);
            sqlEditor->scintilla()->ensureCursorVisible();
            shown->grab();
        };
        const auto typeIntoSqlEditor = [&] { typeX(sqlEditor->scintilla()); };
        const std::vector<BenchSupport::Contender> typing = chosen({
            {QStringLiteral("SqlEditor"), [&] { openSqlEditor(false); }, typeIntoSqlEditor},
            {QStringLiteral("SqlEditor bound to its record"), [&] { openSqlEditor(true); }, typeIntoSqlEditor},
            // QScintilla as it ships, its SQL lexer and nothing of ours: the
            // floor the editor stands on.
            {QStringLiteral("QsciScintilla as shipped"),
             [&] {
                 bareScintilla = new QsciScintilla;
                 shown.reset(bareScintilla);
                 bareScintilla->setUtf8(true);
                 bareScintilla->setLexer(new QsciLexerSQL(bareScintilla));
                 bareScintilla->setText(text);
                 shown->resize(900, 700);
                 shown->show();
                 bareScintilla->setCursorPosition(lines / 2, 10);
                 bareScintilla->ensureCursorVisible();
                 shown->grab();
             },
             [&] { typeX(bareScintilla); }},
            {QStringLiteral("QPlainTextEdit"),
             [&] {
                 plainEditor = new QPlainTextEdit;
                 shown.reset(plainEditor);
                 plainEditor->setPlainText(text);
                 shown->resize(900, 700);
                 shown->show();
                 QTextCursor middle(plainEditor->document()->findBlockByNumber(lines / 2));
                 middle.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 10);
                 plainEditor->setTextCursor(middle);
                 plainEditor->ensureCursorVisible();
                 shown->grab();
             },
             [&] { typeX(plainEditor); }}});
        if (wanted("key")) {
            std::vector<double> typeMs = BenchSupport::interleaved(typing, rounds);
            for (double &ms : typeMs)
                ms /= keys;
            std::printf("%d lines, a key typed in the middle and the repaint: %s\n", lines,
                        qPrintable(BenchSupport::sideBySide(typing, typeMs, againstPlain)));
        }
        shown.reset();
        binder.reset();
        rules.reset();
    }
    return 0;
}
