// The form window's toolbar offscreen: an order typed into the real window
// and its items, saved with the save button and read back on a connection
// of its own; the window emptied after the save when the user's option
// asks for it; the hints and shortcuts of the buttons; a refusal reported
// by the window; a delete answered in the shared confirmation dialog.

#include "FormWindowEnv.h"

#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "common/Decimal.h"
#include "common/session/SessionState.h"
#include "common/dataset/DatasetModel.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/TFExecute.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

class TestFormRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void toolbarButtons();
    void orderWithItemsSavedThroughTheWindow();
    void clearAfterSave_data();
    void clearAfterSave();
    void refusalIsReported();
    void deleteAnsweredInTheConfirmation();
    void itemsTypedFromAnEmptyGrid();
    void ctrlDeleteAnswered_data();
    void ctrlDeleteAnswered();
    void ctrlDeleteWithoutARowOrOperation();
    void navigatorBarOverTheItems();
};

namespace {

struct Env : FormWindowEnv
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : FormWindowEnv(std::move(installation))
    {
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        session.dados->execute(QStringLiteral(
            "INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, NAVEGACAO) "
            "VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
        session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
        session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P2', 'Lápis')"));
    }
    ~Env() { session.executionLog.flush(); }
};

void click(TFExecute &w, const char *button)
{
    QToolButton *b = w.toolButton(QString::fromLatin1(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Answers the next shared confirmation with `yes` once it shows.
void answerConfirmation(bool yes)
{
    QTimer::singleShot(0, [yes] {
        TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
        QTRY_VERIFY(dialog.isVisible());
        QTest::mouseClick(yes ? dialog.btnSim : dialog.btnNao, Qt::LeftButton);
    });
}

// Answers every shared confirmation that shows, in order, and keeps what
// each asked; one asked beyond the answers given is answered No.
struct Confirmations
{
    QList<bool> answers;
    QStringList asked;
    QTimer timer;

    explicit Confirmations(QList<bool> given = {}) : answers(std::move(given))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
            if (!dialog.isVisible())
                return;
            asked << dialog.Label1->text();
            const bool yes = !answers.isEmpty() && answers.takeFirst();
            QTest::mouseClick(yes ? dialog.btnSim : dialog.btnNao, Qt::LeftButton);
        });
        timer.start();
    }
};

// Types `text` into the cell of `field` in the grid's current row, as a
// user does: the first key opens the cell's editor (or, when Tab left one
// open there, replaces what it holds), Tab leaves it for the next cell.
void typeInCell(DataGrid *grid, const QString &field, const QString &text)
{
    const int column = grid->datasetModel()->columnOfField(field);
    QVERIFY2(column >= 0, qPrintable(field));
    grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), column));
    QWidget *editor = QApplication::focusWidget();
    QString rest = text;
    if (editor == grid) {
        QTest::keyClick(grid, text.at(0).toLatin1());
        editor = QApplication::focusWidget();
        rest = text.mid(1);
    } else {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    }
    QVERIFY2(editor && editor != grid, qPrintable(field));
    QTest::keyClicks(editor, rest);
    QTest::keyClick(editor, Qt::Key_Tab);
}

// A key where the user's keys go: the cell being typed in, else the grid.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// The order's items as "PRODUTO QUANTIDADE PRECO", read on a connection of its own.
QStringList savedItems(Env &env, int order)
{
    std::unique_ptr<Connection> reader = env.inst->openData();
    const RowSet saved = reader->select(
        QStringLiteral("SELECT PRODUTO, QUANTIDADE, PRECO FROM PEDIDOS_ITENS WHERE PEDIDO = :P ORDER BY ITEM"),
        {{QStringLiteral("P"), order}});
    QStringList lines;
    for (qsizetype i = 0; i < saved.rowCount(); ++i)
        lines << saved.value(i, 0).toString() + QLatin1Char(' ') +
                     Decimal::fromVariant(saved.value(i, 1))->rounded(0).toString() + QLatin1Char(' ') +
                     Decimal::fromVariant(saved.value(i, 2)).value_or(Decimal()).rounded(2).toString();
    return lines;
}

} // namespace

void TestFormRecords::toolbarButtons()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.openActive();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (const char *name : {"SpeedButton1", "SpeedButton8", "SpeedButton2", "SpeedButton3", "SpeedButton17",
                             "SpeedButton4", "SpeedButton5", "SpeedButton6", "SpeedButton7"})
        QVERIFY2(w->toolButton(QString::fromLatin1(name)) &&
                     w->toolButton(QString::fromLatin1(name))->parent() == w->Panel3,
                 name);
    QCOMPARE(w->toolButton(QStringLiteral("SpeedButton3"))->toolTip(),
             QStringLiteral("Confirmação da inclusão ou alteração em andamento - Utilize também o atalho CONTROL-G"));
    QCOMPARE(w->toolButton(QStringLiteral("SpeedButton15"))->parent(), w->Panel9);
    QCOMPARE(w->toolButton(QStringLiteral("SpeedButton27"))->parent(), w->Panel9);
    QStringList shortcuts;
    for (QAction *a : w->actions()) {
        if (!a->shortcut().isEmpty())
            shortcuts << a->shortcut().toString(QKeySequence::PortableText);
    }
    for (const char *key : {"Ctrl+I", "Ctrl+A", "Ctrl+E", "Ctrl+G"})
        QVERIFY2(shortcuts.contains(QString::fromLatin1(key)), key);

    // The popup menu's "Operações" > "Incluir" presses the insert button.
    QAction *insert = nullptr;
    for (QAction *a : w->PopupMenu1->findChild<QMenu *>(QStringLiteral("Operaes1"))->actions()) {
        if (a->text() == QLatin1String("Incluir"))
            insert = a;
    }
    QVERIFY(insert);
    insert->trigger();
    QCOMPARE(w->session().mode(), QLatin1Char('I'));
    QVERIFY(w->session().operationPending());
    answerConfirmation(true);
    click(*w, "SpeedButton17");
    QVERIFY(w->close());
}

void TestFormRecords::orderWithItemsSavedThroughTheWindow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.openActive();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    FormSession &form = w->session();

    // Ctrl+I opens the insert; the client is typed into its editor.
    QTest::keyClick(w.get(), Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(form.mode(), QLatin1Char('I'));
    auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    QVERIFY(client);
    client->setFocus();
    QTest::keyClicks(client, QStringLiteral("2"));
    QTest::keyClick(client, Qt::Key_Tab);
    QCOMPARE(form.model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).asInteger(), 2);

    // Three items, typed while the header has no number yet.
    Dataset &items = form.model().dataSet(1);
    const struct
    {
        const char *product;
        int quantity;
        const char *price;
    } rows[] = {{"P1", 2, "5.50"}, {"P2", 1, "3.25"}, {"P1", 4, "5.50"}};
    for (const auto &r : rows) {
        items.append();
        items.fieldByName(QStringLiteral("PRODUTO")).setValue(QString::fromLatin1(r.product));
        items.fieldByName(QStringLiteral("QUANTIDADE")).setValue(r.quantity);
        items.fieldByName(QStringLiteral("PRECO")).setValue(QVariant::fromValue(*Decimal::parsePlain(QString::fromLatin1(r.price))));
    }

    // Called by another window: the save tells it, with the master's third
    // field as saved, and the window goes.
    form.model().masterDataSet().fieldByName(QStringLiteral("DATA")).setValue(QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    form.calledExternally = QStringLiteral("S");
    QSignalSpy told(w.get(), &TFExecute::recordSaved);
    click(*w, "SpeedButton3");
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first(), (QVariantList{QStringLiteral("PEDIDOS"), QStringLiteral("3"), QStringLiteral("04/03/2026")}));
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(form.mode(), QLatin1Char('N'));
    QVERIFY(!form.operationPending());
    QCOMPARE(client->text(), QStringLiteral("2"));
    QCOMPARE(w->records().savedKey(), QStringLiteral("3"));

    // Read back on a connection of its own.
    std::unique_ptr<Connection> reader = env.inst->openData();
    const RowSet order = reader->select(QStringLiteral("SELECT PEDIDO, CLIENTE, FORMULARIO_ORIGEM FROM PEDIDOS WHERE PEDIDO = 3"));
    QCOMPARE(order.rowCount(), 1);
    QCOMPARE(Decimal::fromVariant(order.value(0, 1))->toInt64(), 2);
    QCOMPARE(Decimal::fromVariant(order.value(0, 2))->toInt64(), 200002);
    const RowSet saved = reader->select(
        QStringLiteral("SELECT PRODUTO, QUANTIDADE, PRECO FROM PEDIDOS_ITENS WHERE PEDIDO = 3 ORDER BY ITEM"));
    QCOMPARE(saved.rowCount(), 3);
    QStringList lines;
    for (qsizetype i = 0; i < saved.rowCount(); ++i)
        lines << saved.value(i, 0).toString() + QLatin1Char(' ') +
                     Decimal::fromVariant(saved.value(i, 1))->rounded(0).toString() + QLatin1Char(' ') +
                     Decimal::fromVariant(saved.value(i, 2))->rounded(2).toString();
    QCOMPARE(lines, (QStringList{QStringLiteral("P1 2 5.50"), QStringLiteral("P2 1 3.25"), QStringLiteral("P1 4 5.50")}));
}

void TestFormRecords::clearAfterSave_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<QString>("clientShown");
    QTest::addColumn<int>("itemsShown");
    QTest::addColumn<QString>("masterFilter");
    QTest::newRow("option on: the window starts empty") << true << QString() << 0 << QStringLiteral("1=2");
    QTest::newRow("option off: the saved order stays") << false << QStringLiteral("2") << 2
                                                       << QStringLiteral("PEDIDO = 3");
}

void TestFormRecords::clearAfterSave()
{
    QFETCH(bool, option);
    QFETCH(QString, clientShown);
    QFETCH(int, itemsShown);
    QFETCH(QString, masterFilter);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.session.options.setCheckBox(3, option);
    auto w = env.openActive();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    FormSession &form = w->session();

    click(*w, "SpeedButton1");
    auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    QVERIFY(client);
    client->setFocus();
    QTest::keyClicks(client, QStringLiteral("2"));
    QTest::keyClick(client, Qt::Key_Tab);
    Dataset &items = form.model().dataSet(1);
    for (const char *product : {"P1", "P2"}) {
        items.append();
        items.fieldByName(QStringLiteral("PRODUTO")).setValue(QString::fromLatin1(product));
        items.fieldByName(QStringLiteral("QUANTIDADE")).setValue(1);
    }
    click(*w, "SpeedButton3");
    QCOMPARE(env.reported, QStringList());
    QVERIFY(!form.operationPending());
    QCOMPARE(form.mode(), QLatin1Char('N'));

    // What the window shows after the save.
    Dataset &master = form.model().masterDataSet();
    QCOMPARE(master.filterText(), masterFilter);
    QCOMPARE(client->text(), clientShown);
    QCOMPARE(master.isEmpty(), clientShown.isEmpty());
    QCOMPARE(items.rowCount(), itemsShown);

    // Saved either way, read on a connection of its own.
    std::unique_ptr<Connection> reader = env.inst->openData();
    const auto whole = [&](const char *sql) {
        return Decimal::fromVariant(reader->selectValue(QString::fromLatin1(sql))).value_or(Decimal()).toInt64();
    };
    QCOMPARE(whole("SELECT CLIENTE FROM PEDIDOS WHERE PEDIDO = 3"), 2);
    QCOMPARE(whole("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = 3"), 2);

    // The emptied window goes on: the next insert starts a new order.
    click(*w, "SpeedButton1");
    QCOMPARE(form.mode(), QLatin1Char('I'));
    answerConfirmation(true);
    click(*w, "SpeedButton17");
    QVERIFY(w->close());
}

void TestFormRecords::refusalIsReported()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.openActive();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    click(*w, "SpeedButton1");
    click(*w, "SpeedButton6");
    QCOMPARE(env.reported, QStringList{QStringLiteral("Não é Permitido Mudar de Registro com Operação Pendente...")});
    // The window refuses to close while the insert is open; the cancel,
    // answered Yes in the shared dialog, ends it.
    answerConfirmation(true);
    click(*w, "SpeedButton17");
    QVERIFY(!w->session().operationPending());
    QVERIFY(w->close());
}

void TestFormRecords::deleteAnsweredInTheConfirmation()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.openActive();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    click(*w, "SpeedButton7");
    QCOMPARE(w->session().model().masterDataSet().field(0).asInteger(), 2);
    answerConfirmation(false);
    click(*w, "SpeedButton2");
    QCOMPARE(env.inst->openData()->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")).toLongLong(), 2);
    answerConfirmation(true);
    click(*w, "SpeedButton2");
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(env.inst->openData()->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")).toLongLong(), 1);
    QVERIFY(w->close());
}

void TestFormRecords::itemsTypedFromAnEmptyGrid()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.openActive();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    FormSession &form = w->session();
    Dataset &master = form.model().masterDataSet();
    Dataset &items = form.model().dataSet(1);
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);

    click(*w, "SpeedButton1");
    auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    client->setFocus();
    QTest::keyClicks(client, QStringLiteral("2"));
    QTest::keyClick(client, Qt::Key_Tab);

    // INSERT in the empty grid of a new order: the header is posted first,
    // so the row takes its number.
    QCOMPARE(items.rowCount(), 0);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(items.rowCount(), 1);
    QCOMPARE(items.state(), DatasetState::Insert);
    QCOMPARE(master.fieldByName(QStringLiteral("PEDIDO")).asInteger(), 3);
    QCOMPARE(items.fieldByName(QStringLiteral("PEDIDO")).asInteger(), 3);
    typeInCell(grid, QStringLiteral("PRODUTO"), QStringLiteral("P1"));
    typeInCell(grid, QStringLiteral("QUANTIDADE"), QStringLiteral("2"));
    typeInCell(grid, QStringLiteral("PRECO"), QStringLiteral("5,50"));

    // INSERT again, from the cell the last Tab reached: the typed row is
    // posted and a second one starts.
    press(Qt::Key_Insert);
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(items.rowCount(), 2);
    QCOMPARE(items.currentRow(), 1);
    typeInCell(grid, QStringLiteral("PRODUTO"), QStringLiteral("P2"));
    typeInCell(grid, QStringLiteral("PRECO"), QStringLiteral("3,25"));

    // A third row left blank goes with Esc, without a word.
    press(Qt::Key_Insert);
    QCOMPARE(items.rowCount(), 3);
    press(Qt::Key_Escape);
    QCOMPARE(items.rowCount(), 2);
    QCOMPARE(items.state(), DatasetState::Browse);
    QCOMPARE(env.reported, QStringList());

    // One left blank and moved away from in the grid is dropped by the
    // save instead of refused for its required product.
    press(Qt::Key_Insert);
    press(Qt::Key_Right);
    QCOMPARE(items.rowCount(), 3);
    click(*w, "SpeedButton3");
    QCOMPARE(env.reported, QStringList());
    QVERIFY(!form.operationPending());
    QCOMPARE(savedItems(env, 3), (QStringList{QStringLiteral("P1 2 5.50"), QStringLiteral("P2 1 3.25")}));
    QVERIFY(w->close());
}

void TestFormRecords::ctrlDeleteAnswered_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("Yes: the row goes") << true << QStringList{QStringLiteral("P2 1 2.00")};
    QTest::newRow("No: the row stays") << false << QStringList{QStringLiteral("P1 1 1.00"), QStringLiteral("P2 1 2.00")};
}

void TestFormRecords::ctrlDeleteAnswered()
{
    QFETCH(bool, yes);
    QFETCH(QStringList, saved);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.session.dados->execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) "
                                              "VALUES (2, 'P1', 1, 1)"));
    env.session.dados->execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) "
                                              "VALUES (2, 'P2', 1, 2)"));
    auto w = env.openActive();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    click(*w, "SpeedButton7");
    click(*w, "SpeedButton8");
    Dataset &items = w->session().model().dataSet(1);
    QCOMPARE(items.rowCount(), 2);
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 2));

    Confirmations confirmations({yes});
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(confirmations.asked, QStringList{QStringLiteral("Confirme a Exclusão\r\ndo Registro...")});
    QCOMPARE(items.rowCount(), saved.size());
    click(*w, "SpeedButton3");
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(savedItems(env, 2), saved);
    QVERIFY(w->close());
}

void TestFormRecords::ctrlDeleteWithoutARowOrOperation()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.session.dados->execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) "
                                              "VALUES (2, 'P1', 1, 1)"));
    auto w = env.openActive();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    Dataset &items = w->session().model().dataSet(1);
    Confirmations confirmations;

    // Browsing: the row is not the user's to delete; nothing is asked.
    click(*w, "SpeedButton7");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(items.rowCount(), 1);

    // An order without items, edited: nothing to delete, nothing asked.
    click(*w, "SpeedButton4");
    click(*w, "SpeedButton8");
    QCOMPARE(items.rowCount(), 0);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(items.rowCount(), 0);
    QCOMPARE(items.state(), DatasetState::Browse);
    QCOMPARE(confirmations.asked, QStringList());
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(savedItems(env, 2), QStringList{QStringLiteral("P1 1 1.00")});
    click(*w, "SpeedButton3");
    QVERIFY(w->close());
}

void TestFormRecords::navigatorBarOverTheItems()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.openActive();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *bar = w->findChild<QToolBar *>(QStringLiteral("Navegador20"));
    QVERIFY(bar);
    QStringList hints;
    QHash<QString, QAction *> byHint;
    for (QAction *a : bar->actions()) {
        hints << a->toolTip();
        byHint.insert(a->toolTip(), a);
    }
    QCOMPARE(hints, (QStringList{QStringLiteral("Primeiro"), QStringLiteral("Anterior"), QStringLiteral("Próximo"),
                                 QStringLiteral("Último"), QStringLiteral("Incluir"), QStringLiteral("Excluir"),
                                 QStringLiteral("Alterar"), QStringLiteral("Gravar"), QStringLiteral("Cancelar"),
                                 QStringLiteral("Atualizar"), QStringLiteral("Localizar")}));
    // Its search button shows and hides the grid's search bar.
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    byHint.value(QStringLiteral("Localizar"))->trigger();
    QVERIFY(grid->isSearchBarVisible());
    byHint.value(QStringLiteral("Localizar"))->trigger();
    QVERIFY(!grid->isSearchBarVisible());

    // Its insert and delete are the grid's keys: a first item of a new
    // order posts the header, and the new row is dropped without a question.
    Dataset &items = w->session().model().dataSet(1);
    click(*w, "SpeedButton1");
    auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    client->setFocus();
    QTest::keyClicks(client, QStringLiteral("1"));
    QTest::keyClick(client, Qt::Key_Tab);
    Confirmations confirmations;
    byHint.value(QStringLiteral("Incluir"))->trigger();
    QCOMPARE(items.rowCount(), 1);
    QCOMPARE(items.fieldByName(QStringLiteral("PEDIDO")).asInteger(), 3);
    byHint.value(QStringLiteral("Excluir"))->trigger();
    QCOMPARE(items.rowCount(), 0);
    byHint.value(QStringLiteral("Incluir"))->trigger();
    items.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("P2"));
    byHint.value(QStringLiteral("Gravar"))->trigger();
    QCOMPARE(items.state(), DatasetState::Browse);
    QCOMPARE(confirmations.asked, QStringList());
    QCOMPARE(env.reported, QStringList());
    click(*w, "SpeedButton3");
    QCOMPARE(savedItems(env, 3), QStringList{QStringLiteral("P2 1 0.00")});
    QVERIFY(w->close());
}

QTEST_MAIN(TestFormRecords)
#include "tst_formrecords.moc"
