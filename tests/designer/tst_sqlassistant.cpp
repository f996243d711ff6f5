// The SQL assistant, offscreen, opened through the window factory as its
// callers open it: from the table designer, two tables dropped on the
// diagram, joined by dragging one column onto another, columns checked, an
// order typed and the rows previewed; the preview running one SELECT
// read-only with its parameters empty; Memo1 and the builder in step, and
// the statements the builder cannot draw left as typed; the diagram's
// right-click menus (a join's kind, its removal, a table's removal); the
// object designer's and the form window's buttons, and the right it asks
// for.

#include "ChildWindowShell.h"
#include "ContextMenu.h"
#include "SampleSession.h"
#include "TestInstallation.h"
#include "../modules/ui/ModalAnswers.h"

#include "common/Errors.h"
#include "designer/SelectPreview.h"
#include "designer/ui/DesignerWindows.h"
#include "designer/ui/FormDefinitionsPage.h"
#include "designer/ui/SelectDiagram.h"
#include "designer/ui/TFFormularios.h"
#include "designer/ui/TFSQLAux.h"
#include "designer/ui/TFSQLView.h"
#include "designer/ui/TFTabelas.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/QsciHeaders.h"
#include "engine/ui/SqlEditor.h"
#include "engine/ui/TFExecute.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

class TestSqlAssistant : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup()
    {
        ErrorReporter::setHandler({});
        delete TFSQLAux::kept();
    }

    void buildsJoinsAndPreviewsFromTheTableDesigner();
    void previewRunsOneSelectReadOnly_data();
    void previewRunsOneSelectReadOnly();
    void previewReadsAPageAtATime();
    void memoAndBuilderKeepInStep_data();
    void memoAndBuilderKeepInStep();
    void diagramRightClickMenus();
    void otherCallersOpenIt();
};

namespace {

struct Env : SampleSession
{
    QStringList reported;
    ChildWindowShell shell;

    explicit Env(std::unique_ptr<TestInstallation> installation)
        : SampleSession(std::move(installation)), shell(session, [](WindowFactory &f) {
              registerDesignerWindows(f);
              registerEngineWindows(f);
          })
    {
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        session.dictionaryDatabase = inst->environment().dictionaryDatabase;
        session.dados->execute(QStringLiteral("UPDATE USUARIOS SET BANCO_DADOS = 'S', FERRAMENTAS = 'S' WHERE LOGIN = 'ADMIN'"));
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    }
    ~Env() { session.executionLog.flush(); }

    qint64 orders() { return session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")).toLongLong(); }

    // Opens the assistant on `statement` and runs `inside` while it is
    // shown; closes it after.
    void withAssistant(const QString &statement, const std::function<void(TFSQLAux *)> &inside)
    {
        whenModal<TFSQLAux>([inside](TFSQLAux *a) {
            inside(a);
            a->BtnFechar->click();
        });
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFSQLAux"), {}, OpenRequest::Mode::Detached);
        request.sqlText = statement;
        QCOMPARE(shell.open(request), nullptr);
    }
};

#define ENV(var)                                                                                                       \
    auto var##Inst = TestInstallation::forCurrentBackend();                                                            \
    if (!var##Inst)                                                                                                    \
        QSKIP("PostgreSQL não disponível neste teste");                                                                \
    Env var(std::move(var##Inst));

// A table dragged from the object list and dropped on the diagram at `at`.
void dropTable(TFSQLAux *a, const QString &table, QPoint at)
{
    QMimeData data;
    data.setData(SelectDiagram::tableMimeType(), table.toUtf8());
    QWidget *viewport = a->Diagram->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    QCoreApplication::processEvents();
}

QPoint rowPoint(TFSQLAux *a, const QString &qualifier, const QString &column)
{
    return a->Diagram->mapFromScene(a->DiagramScene->columnRect(qualifier, column).center());
}

void dragColumn(TFSQLAux *a, QPoint from, QPoint to)
{
    QWidget *viewport = a->Diagram->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
}

// Answers the preview window while it lives; a preview that never shows
// leaves no answer armed for a later one.
class PreviewAnswer
{
public:
    explicit PreviewAnswer(std::function<void(TFSQLView *)> answer)
    {
        mTimer.setInterval(5);
        QObject::connect(&mTimer, &QTimer::timeout, [this, answer] {
            auto *view = qobject_cast<TFSQLView *>(QApplication::activeModalWidget());
            if (!view || !view->isVisible())
                return;
            mTimer.stop();
            answer(view);
        });
        mTimer.start();
    }

private:
    QTimer mTimer;
};

void leaveMemo(TFSQLAux *a)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(a->Memo1->scintilla(), &out);
    QCoreApplication::processEvents();
}

} // namespace

// The table designer's button on page 0 opens the assistant; a view of the
// data database is listed with the tables. Two tables dropped, a column of
// one dragged onto the other's, two columns checked and an order typed
// write the statement; its preview shows the rows.
void TestSqlAssistant::buildsJoinsAndPreviewsFromTheTableDesigner()
{
    ENV(env);
    env.session.dados->execute(QStringLiteral("CREATE VIEW V_NOMES AS SELECT CLIENTE, NOME FROM CLIENTES"));
    auto *designer = qobject_cast<TFTabelas *>(
        env.shell.open(OpenRequest::forWindow(QStringLiteral("TFTabelas"), QStringLiteral("FTABELAS"))));
    QVERIFY(designer);

    QString title;
    QStringList viewColumns;
    QStringList memoTexts;
    QStringList previewNames;
    QStringList previewTotals;
    QString previewTitle;
    whenModal<TFSQLAux>([&](TFSQLAux *a) {
        title = a->windowTitle();
        const QList<QTreeWidgetItem *> views = a->ObjectTree->findItems(QStringLiteral("V_NOMES"), Qt::MatchExactly);
        for (int i = 0; !views.isEmpty() && i < views.first()->childCount(); ++i)
            viewColumns << views.first()->child(i)->text(0);
        a->show();
        dropTable(a, QStringLiteral("PEDIDOS"), QPoint(20, 20));
        dropTable(a, QStringLiteral("CLIENTES"), QPoint(320, 40));
        memoTexts << a->Memo1->toPlainText();
        dragColumn(a, rowPoint(a, QStringLiteral("PEDIDOS"), QStringLiteral("CLIENTE")),
                   rowPoint(a, QStringLiteral("CLIENTES"), QStringLiteral("CLIENTE")));
        memoTexts << a->Memo1->toPlainText();
        for (const auto &[q, c] : {std::pair{"CLIENTES", "NOME"}, std::pair{"PEDIDOS", "TOTAL"}}) {
            const QPoint p = rowPoint(a, QString::fromLatin1(q), QString::fromLatin1(c));
            dragColumn(a, p, p);
        }
        a->EdtOrderBy->setText(QStringLiteral("CLIENTES.NOME DESC"));
        Q_EMIT a->EdtOrderBy->editingFinished();
        memoTexts << a->Memo1->toPlainText();
        const PreviewAnswer answer([&](TFSQLView *v) {
            previewTitle = v->windowTitle();
            for (int r = 0; r < v->DBGrid1->model()->rowCount(); ++r) {
                previewNames << v->DBGrid1->model()->index(r, 0).data().toString();
                previewTotals << v->DBGrid1->model()->index(r, 1).data().toString();
            }
            v->accept();
        });
        a->BtnVisualizar->click();
        a->BtnFechar->click();
    });
    QTest::mouseClick(designer->SpeedButton18, Qt::LeftButton);

    QCOMPARE(env.reported, QStringList());
    QCOMPARE(title, QStringLiteral("Assistente de Instruções SQL"));
    QCOMPARE(viewColumns, (QStringList{QStringLiteral("CLIENTE"), QStringLiteral("NOME")}));
    QCOMPARE(memoTexts,
             (QStringList{QStringLiteral("SELECT *\nFROM PEDIDOS, CLIENTES"),
                          QStringLiteral("SELECT *\nFROM PEDIDOS\nINNER JOIN CLIENTES ON PEDIDOS.CLIENTE = CLIENTES.CLIENTE"),
                          QStringLiteral("SELECT CLIENTES.NOME, PEDIDOS.TOTAL\nFROM PEDIDOS\n"
                                         "INNER JOIN CLIENTES ON PEDIDOS.CLIENTE = CLIENTES.CLIENTE\n"
                                         "ORDER BY CLIENTES.NOME DESC")}));
    QCOMPARE(previewTitle, QStringLiteral("Visualização..."));
    QCOMPARE(previewNames, (QStringList{QStringLiteral("Bruno"), QStringLiteral("Ana")}));
    // Exact numbers show, as text, on both backends.
    QCOMPARE(previewTotals.size(), 2);
    QVERIFY2(previewTotals.first().startsWith(QStringLiteral("20")), qPrintable(previewTotals.join(QLatin1Char('|'))));

    // The same assistant, kept for the session, answers the button of the
    // other three pages, still holding its statement.
    for (int page = 1; page <= 3; ++page) {
        QString held;
        whenModal<TFSQLAux>([&](TFSQLAux *a) {
            held = a->Memo1->toPlainText();
            a->BtnFechar->click();
        });
        designer->showPage(page);
        QTest::mouseClick(designer->findChild<QToolButton *>(QStringLiteral("SpeedButton18_%1").arg(page)),
                          Qt::LeftButton);
        QVERIFY2(held.startsWith(QStringLiteral("SELECT CLIENTES.NOME, PEDIDOS.TOTAL")), qPrintable(held));
    }
    QCOMPARE(env.reported, QStringList());
}

void TestSqlAssistant::previewRunsOneSelectReadOnly_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("rows"); // first column of each row shown
    QTest::addColumn<QString>("message"); // "*" any message of the server
    QTest::newRow("a parameter is bound empty")
        << "SELECT NOME FROM CLIENTES WHERE NOME = COALESCE(:NOME, 'Ana')" << QStringList{"Ana"} << "";
    QTest::newRow("delete") << "DELETE FROM PEDIDOS" << QStringList() << SelectPreview::notQueryMessage();
    QTest::newRow("two statements") << "SELECT NOME FROM CLIENTES;\nDELETE FROM PEDIDOS" << QStringList()
                                    << SelectPreview::severalStatementsMessage();
    QTest::newRow("a writing statement behind a query's head")
        << "WITH X AS (SELECT 1 AS A) DELETE FROM PEDIDOS" << QStringList() << "*";
    QTest::newRow("a failing statement") << "SELECT NADA FROM CLIENTES" << QStringList() << "*";
}

// The preview shows rows only of one SELECT; anything else is a message, no
// window, nothing changed, and the data connection writes again after. A
// second preview from the same window (its reading session kept) does the
// same.
void TestSqlAssistant::previewRunsOneSelectReadOnly()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    ENV(env);
    QStringList shown;
    int viewsShown = 0;
    env.withAssistant(statement, [&](TFSQLAux *a) {
        for (int run = 0; run < 2; ++run) {
            const PreviewAnswer answer([&](TFSQLView *v) {
                ++viewsShown;
                for (int r = 0; r < v->DBGrid1->model()->rowCount(); ++r)
                    shown << v->DBGrid1->model()->index(r, 0).data().toString();
                v->accept();
            });
            a->BtnVisualizar->click();
        }
    });
    QCOMPARE(viewsShown, rows.isEmpty() ? 0 : 2);
    QCOMPARE(shown, rows + rows);
    if (message == QLatin1String("*")) {
        QCOMPARE(env.reported.size(), 2);
        QVERIFY(!env.reported.first().isEmpty());
        QCOMPARE(env.reported.last(), env.reported.first());
    } else {
        QCOMPARE(env.reported, message.isEmpty() ? QStringList() : (QStringList{message, message}));
    }
    QCOMPARE(env.orders(), qint64(2));
    QVERIFY(!env.session.dados->inTransaction());
    QCOMPARE(env.session.dados->execute(QStringLiteral("UPDATE PEDIDOS SET TOTAL = TOTAL WHERE PEDIDO = 1")), qint64(1));
}

// The first page shows though a later row fails (PostgreSQL stops at a
// division by zero): rows are read as they are wanted, not the whole result
// first.
void TestSqlAssistant::previewReadsAPageAtATime()
{
    ENV(env);
    Connection &d = *env.session.dados;
    d.execute(QStringLiteral("CREATE TABLE PREVIEW_ROWS (V INTEGER)"));
    for (int v = 1; v <= 5; ++v)
        d.execute(QStringLiteral("INSERT INTO PREVIEW_ROWS (V) VALUES (:V)"), {{QStringLiteral("V"), v}});
    SelectPreview preview(d, SessionVariables{});
    preview.open(QStringLiteral("SELECT 10 / (V - 4) AS Q FROM PREVIEW_ROWS"));
    QCOMPARE(preview.columns().value(0).toUpper(), QStringLiteral("Q"));
    const QList<QVariantList> page = preview.fetch(2);
    QCOMPARE(page.size(), 2);
    QCOMPARE(page.at(0).value(0).toLongLong(), -3);
    QCOMPARE(page.at(1).value(0).toLongLong(), -5);
    QVERIFY(!preview.atEnd());
    preview.close();
    QVERIFY(!d.inTransaction());
}

void TestSqlAssistant::memoAndBuilderKeepInStep_data()
{
    QTest::addColumn<QString>("beyond");
    QTest::newRow("union") << "SELECT NOME FROM CLIENTES\nUNION\nSELECT NOME FROM CLIENTES";
    QTest::newRow("with") << "WITH C AS (SELECT NOME FROM CLIENTES) SELECT NOME FROM C";
    QTest::newRow("sub-query in from") << "SELECT X.NOME FROM (SELECT NOME FROM CLIENTES) X";
    QTest::newRow("delete") << "DELETE FROM PEDIDOS -- not a query";
}

// A statement handed over is shown in both; a readable text typed into
// Memo1 is drawn when Memo1 is left and stays as typed until the builder
// changes; a text beyond the builder stays verbatim, the builder keeps what
// it showed, says so and takes no change; clearing empties both.
void TestSqlAssistant::memoAndBuilderKeepInStep()
{
    QFETCH(QString, beyond);
    ENV(env);
    SelectModel handed;
    SelectModel typed;
    QString typedAfterLeaving;
    QString typedAfterChange;
    QString beyondAfterLeaving;
    QString beyondAfterDrop;
    SelectModel beyondModel;
    bool drawableWithBeyond = true;
    QString builderSays;
    bool drawableAfterClear = false;
    QString clearedMemo;
    const QString start = QStringLiteral("SELECT C.CLIENTE, C.NOME\nFROM CLIENTES C");
    env.withAssistant(start, [&](TFSQLAux *a) {
        a->show();
        handed = a->model();
        const QString loose = QStringLiteral("select p.PEDIDO from PEDIDOS p where p.TOTAL > :MINIMO");
        a->Memo1->setPlainText(loose);
        leaveMemo(a);
        typed = a->model();
        typedAfterLeaving = a->Memo1->toPlainText();
        QCoreApplication::processEvents();
        const QPoint p = rowPoint(a, QStringLiteral("p"), QStringLiteral("TOTAL"));
        dragColumn(a, p, p);
        typedAfterChange = a->Memo1->toPlainText();

        a->Memo1->setPlainText(beyond);
        leaveMemo(a);
        beyondAfterLeaving = a->Memo1->toPlainText();
        beyondModel = a->model();
        drawableWithBeyond = a->isDrawable();
        builderSays = a->LblBuilder->isVisible() ? a->LblBuilder->text() : QString();
        dropTable(a, QStringLiteral("CLIENTES"), QPoint(400, 40));
        beyondAfterDrop = a->Memo1->toPlainText();

        a->BtnLimpar->click();
        drawableAfterClear = a->isDrawable();
        clearedMemo = a->Memo1->toPlainText();
    });
    QCOMPARE(env.reported, QStringList());
    QVERIFY(handed.sources == (QList<SelectSource>{SelectSource{"CLIENTES", "C", SelectSource::Join::None, {}}}));
    QVERIFY(handed.columns == (QList<SelectColumn>{SelectColumn{"C.CLIENTE", "", ""}, SelectColumn{"C.NOME", "", ""}}));
    QVERIFY(typed.sources == (QList<SelectSource>{SelectSource{"PEDIDOS", "p", SelectSource::Join::None, {}}}));
    QCOMPARE(typed.where, QStringLiteral("p.TOTAL > :MINIMO"));
    QCOMPARE(typedAfterLeaving, QStringLiteral("select p.PEDIDO from PEDIDOS p where p.TOTAL > :MINIMO"));
    QCOMPARE(typedAfterChange, QStringLiteral("SELECT p.PEDIDO, p.TOTAL\nFROM PEDIDOS p\nWHERE p.TOTAL > :MINIMO"));
    QCOMPARE(beyondAfterLeaving, beyond);
    QCOMPARE(beyondAfterDrop, beyond);
    QVERIFY(!drawableWithBeyond);
    QCOMPARE(builderSays, QStringLiteral("O assistente não consegue desenhar esta instrução: ela fica no editor como foi escrita."));
    QVERIFY(beyondModel.sources == (QList<SelectSource>{SelectSource{"PEDIDOS", "p", SelectSource::Join::None, {}}}));
    QCOMPARE(beyondModel.columns.size(), 2);
    QVERIFY(drawableAfterClear);
    QCOMPARE(clearedMemo, QString());
}

// Two tables joined on the diagram; right clicks on the join's line choose
// its kind, close the menu unchosen and remove the join; a right click on
// a table's box takes the table out.
void TestSqlAssistant::diagramRightClickMenus()
{
    ENV(env);
    const QString on = QStringLiteral("\nFROM PEDIDOS\n%1 CLIENTES ON PEDIDOS.CLIENTE = CLIENTES.CLIENTE");
    const QString joinMenu = QStringLiteral("junção");
    const struct
    {
        QString target;
        QString entry;
        QString memo;
    } steps[] = {
        {joinMenu, QStringLiteral("Junção à Esquerda (LEFT JOIN)"), QStringLiteral("SELECT *") + on.arg(QStringLiteral("LEFT JOIN"))},
        {joinMenu, QStringLiteral("Junção à Direita (RIGHT JOIN)"), QStringLiteral("SELECT *") + on.arg(QStringLiteral("RIGHT JOIN"))},
        {joinMenu, QStringLiteral("Junção Interna (INNER JOIN)"), QStringLiteral("SELECT *") + on.arg(QStringLiteral("INNER JOIN"))},
        {joinMenu, QString(), QStringLiteral("SELECT *") + on.arg(QStringLiteral("INNER JOIN"))},
        {joinMenu, QStringLiteral("Excluir a Junção"), QStringLiteral("SELECT *\nFROM PEDIDOS, CLIENTES")},
        {QStringLiteral("CLIENTES"), QStringLiteral("Retirar a Tabela"), QStringLiteral("SELECT *\nFROM PEDIDOS")},
    };
    QStringList memos;
    QList<QStringList> offered;
    env.withAssistant(QString(), [&](TFSQLAux *a) {
        a->show();
        dropTable(a, QStringLiteral("PEDIDOS"), QPoint(20, 20));
        dropTable(a, QStringLiteral("CLIENTES"), QPoint(320, 40));
        dragColumn(a, rowPoint(a, QStringLiteral("PEDIDOS"), QStringLiteral("CLIENTE")),
                   rowPoint(a, QStringLiteral("CLIENTES"), QStringLiteral("CLIENTE")));
        for (const auto &step : steps) {
            // The line runs between the two rows; both boxes are equally
            // wide, so its middle is the middle of their centres.
            const QPointF middle = (a->DiagramScene->columnRect(QStringLiteral("PEDIDOS"), QStringLiteral("CLIENTE")).center()
                                    + a->DiagramScene->columnRect(QStringLiteral("CLIENTES"), QStringLiteral("CLIENTE")).center())
                                   / 2;
            const QPointF at = step.target == joinMenu ? middle
                                                       : a->DiagramScene->boxRect(step.target).topLeft() + QPointF(40, 8);
            offered << ContextMenu::rightClickAndChoose(a->Diagram->viewport(), a->Diagram->mapFromScene(at), step.entry);
            QCoreApplication::processEvents();
            memos << a->Memo1->toPlainText();
        }
    });
    QCOMPARE(env.reported, QStringList());
    QStringList expected;
    for (const auto &step : steps)
        expected << step.memo;
    QCOMPARE(memos, expected);
    const QStringList kinds{QStringLiteral("Junção Interna (INNER JOIN)"), QStringLiteral("Junção à Esquerda (LEFT JOIN)"),
                            QStringLiteral("Junção à Direita (RIGHT JOIN)"), QStringLiteral("Excluir a Junção")};
    QCOMPARE(offered, (QList<QStringList>{kinds, kinds, kinds, kinds, kinds, {QStringLiteral("Retirar a Tabela")}}));
}

// The object designer's assistant button and the form window's developer
// tool open the same assistant; the form window hands it its SELECT over
// its tables, shown in Memo1 and drawn.
void TestSqlAssistant::otherCallersOpenIt()
{
    ENV(env);
    auto *designer = qobject_cast<TFFormularios *>(env.shell.open(
        OpenRequest::forWindow(QStringLiteral("TFFormularios"), QStringLiteral("FFORMULARIOS"))));
    QVERIFY(designer);
    auto *page = static_cast<FormDefinitionsPage *>(designer->page(DesignerPage::Forms));
    QString title;
    whenModal<TFSQLAux>([&](TFSQLAux *a) {
        title = a->windowTitle();
        a->BtnFechar->click();
    });
    QTest::mouseClick(page->BtnAssistente, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Assistente de Instruções SQL"));
    QCOMPARE(env.reported, QStringList());

    for (const char *form : {"PEDIDOS"})
        env.session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, "
                                                  "ALTERACAO, EXCLUSAO, NAVEGACAO, CONSULTA) "
                                                  "VALUES (1, :F, 'S', 'S', 'S', 'S', 'S')"),
                                   {{QStringLiteral("F"), QString::fromLatin1(form)}});
    auto *w = qobject_cast<TFExecute *>(
        env.shell.open(OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("PEDIDOS"))));
    QVERIFY(w);
    QString memo;
    int sources = 0;
    bool drawable = false;
    whenModal<TFSQLAux>([&](TFSQLAux *a) {
        memo = a->Memo1->toPlainText();
        sources = int(a->model().sources.size());
        drawable = a->isDrawable();
        a->BtnFechar->click();
    });
    QTest::mouseClick(w->toolButton(QStringLiteral("SpeedButton50")), Qt::LeftButton);
    QCOMPARE(env.reported, QStringList());
    QVERIFY2(memo.contains(QStringLiteral("PEDIDOS")) && memo.contains(QStringLiteral("PEDIDOS_ITENS")), qPrintable(memo));
    QVERIFY2(drawable && sources >= 2, qPrintable(memo));

    // It reads any table: without a developer's right nobody opens it.
    env.session.dados->execute(QStringLiteral("UPDATE USUARIOS SET BANCO_DADOS = 'N', FERRAMENTAS = 'N' WHERE LOGIN = 'ADMIN'"));
    env.session.user.load(env.session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    try {
        env.shell.open(OpenRequest::forWindow(QStringLiteral("TFSQLAux")));
        QFAIL("the assistant opened without a right");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Acesso Restrito..."));
    }
}

QTEST_MAIN(TestSqlAssistant)
#include "tst_sqlassistant.moc"
