// The login windows driven through their real widgets, offscreen: typing
// into TFAcesso and pressing Conectar and Confirmar, the forced password
// change, the web login's ID, and the authorization dialog.

#include "LoginTestSetup.h"
#include "TestInstallation.h"

#include "app/ui/login/EmptyTableFace.h"
#include "app/ui/login/LoginMessages.h"
#include "app/ui/login/TFAcesso.h"
#include "app/ui/login/TFAcesso_Web.h"
#include "app/ui/login/TFAlterar_Senha.h"
#include "app/ui/login/TFAutorizacao.h"
#include "common/install/PasswordDigest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Messages collected during a test. initTestCase hands this list to LoginTestSetup::start once.
// The tests compare it with the exact texts they expect, and init empties it before every test
// function so that one test's messages never reach the next.
QStringList shown;

// Finds a descendant by object name. If none exists it stops the whole run with qFatal and names
// the widget, instead of returning a null pointer that the caller would use.
template<typename T>
T *child(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

void click(QWidget *w, const char *button)
{
    // The press goes through QTest, so the button emits clicked just as it would for a real left
    // click.
    QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
}

void type(QWidget *w, const char *field, const QString &text)
{
    auto *edit = child<QLineEdit>(w, field);
    // The field is cleared first because keyClicks appends to existing text. Without the clear, a
    // login or server restored from settings would be joined to the new text.
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Runs `action` on the next modal dialog that opens.
void onNextModal(std::function<void(QWidget *)> action)
{
    // The check is deferred to the event loop. The dialog is opened by the click or call that
    // follows onNextModal, and it becomes the active modal widget only once its own loop is
    // running.
    QTimer::singleShot(0, [action = std::move(action)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            // While no modal is active yet, the lambda schedules itself again on the next pass.
            // There is no retry limit, so polling goes on until some modal appears.
            onNextModal(action);
            return;
        }
        action(modal);
    });
}

// Inserts an active user whose SENHA holds passwordDigest of the plain password with the
// installation's salt. The tests below then log in by typing that plain password into the windows.
void addUser(Connection &c, qint64 id, const QString &login, const QString &password, const QString &salt)
{
    c.execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, SENHA, ATIVO) VALUES (:U, :L, :S, 'S')"),
              {{QStringLiteral("U"), id},
               {QStringLiteral("L"), login},
               {QStringLiteral("S"), passwordDigest(password, salt)}});
}

// Points the session at the temporary installation's root and settings. Every window in these
// tests is built on a session prepared this way, except in tableDrawnBeforeItIsMade, which must
// have no server to remember.
void prepare(SessionState &session, const TestInstallation &inst)
{
    session.installRoot = inst.root();
    session.settings = inst.settings();
}

} // namespace

class TestLoginWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data rows: QtTest runs every test function once for each row that addBackendRows
    // adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void initTestCase();
    void init();

    void typeConectarAndConfirmar();
    void weakPasswordOpensThePasswordChange();
    void webLoginId();
    void enterConfirms_data();
    void enterConfirms();
    void authorizationDialog();
    void activationAfterFirstPaint_data();
    void activationAfterFirstPaint();
    void tableDrawnBeforeItIsMade();
};

void TestLoginWindows::initTestCase()
{
    LoginTestSetup::start(shown);
}

void TestLoginWindows::init()
{
    shown.clear();
    // QSettings with no arguments is the application's default store. Clearing it stops options
    // saved by one test, such as the login, server and check box remembered in
    // typeConectarAndConfirmar, from filling the next test's window.
    QSettings().clear();
}

void TestLoginWindows::typeConectarAndConfirmar()
{
    TEST_INSTALLATION(inst);
    // MARIA is user 2. Her password contains a quote and a hash, and it must still match after
    // being typed and digested.
    addUser(inst->data(), 2, QStringLiteral("MARIA"), QStringLiteral("Forte'#1"), inst->settings().passwordSalt);
    {
        SessionState session;
        prepare(session, *inst);
        // The argument list is empty here; webLoginId passes WEB, a server and an ID through this
        // same parameter.
        TFAcesso w(session, {});
        QStringList panels;
        // The filler receives the status bar panels. Only the fourth panel, at index 3, is checked
        // after the login.
        w.setStatusBarFiller([&](const QStringList &p, const QString &) { panels = p; });
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("TALVENOR - Versão 8.0002"));
        // Edit3 holds the server. cxButton3 connects to it and lists its environments in cxGrid1,
        // which has one row in this installation.
        type(&w, "Edit3", inst->server().text());
        click(&w, "cxButton3");
        auto *grid = child<QTableWidget>(&w, "cxGrid1");
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("TALVENOR"));

        // Enter in the grid goes to the login while it is empty, then to the password.
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(w.focusWidget(), w.edit(1));
        type(&w, "Edit1", QStringLiteral("MARIA"));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(w.focusWidget(), w.edit(2));

        type(&w, "Edit2", QStringLiteral("errada"));
        // CheckBox6 and Edit12 set the two options that are read back from session.options after a
        // successful login: authorizing every transaction, and the fixed company "3".
        child<QCheckBox>(&w, "CheckBox6")->setChecked(true);
        type(&w, "Edit12", QStringLiteral("3"));
        // cxButton2 confirms. A wrong password shows exactly one message, keeps the window open
        // and leaves loginResult at 2, which means not logged in.
        click(&w, "cxButton2");
        QCOMPARE(shown, QStringList{QStringLiteral("Login ou Senha Inválida...")});
        QVERIFY(w.isVisible());
        QCOMPARE(w.loginResult(), 2);

        type(&w, "Edit2", QStringLiteral("Forte'#1"));
        click(&w, "cxButton2");
        // On success loginResult is 1, the dialog is accepted and hidden, and the session carries
        // user 2 with the chosen options.
        QCOMPARE(w.loginResult(), 1);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(!w.isVisible());
        QCOMPARE(session.user.userId(), 2);
        QVERIFY(session.options.authorizeEveryTransaction());
        QCOMPARE(session.options.fixedCompany(), QStringLiteral("3"));
        QCOMPARE(panels.value(3), QStringLiteral("Usuário:MARIA"));
    }
    // The next start finds the options, never the password.
    SessionState session;
    prepare(session, *inst);
    TFAcesso again(session, {});
    QCOMPARE(again.edit(1)->text(), QStringLiteral("MARIA"));
    QCOMPARE(again.edit(3)->text(), inst->server().text());
    QVERIFY(again.edit(2)->text().isEmpty());
    QVERIFY(again.checkBox(6)->isChecked());
    // No settings key contains Edit2, so the typed password is never stored under that field's
    // name.
    QVERIFY(QSettings().allKeys().filter(QStringLiteral("Edit2")).isEmpty());
    // With the server remembered, the activation connects by itself.
    again.show();
    // Only show is called, with no cxButton3 click. Because Edit3 was restored, the activation
    // connects and the grid already has its row.
    QCOMPARE(child<QTableWidget>(&again, "cxGrid1")->rowCount(), 1);
}

void TestLoginWindows::weakPasswordOpensThePasswordChange()
{
    TEST_INSTALLATION(inst);
    SessionState session;
    prepare(session, *inst);
    TFAcesso w(session, {});
    w.show();
    type(&w, "Edit3", inst->server().text());
    click(&w, "cxButton3");
    // No addUser here: the installation's own ADMIN account is used, with MUDAR as the password,
    // which is the word the reason text names.
    type(&w, "Edit1", QStringLiteral("ADMIN"));
    type(&w, "Edit2", QStringLiteral("MUDAR"));
    bool sawDialog = false;
    // Armed before the click because the change dialog runs modally inside the click. The lambda
    // fills it in and confirms it from that dialog's event loop.
    onNextModal([&](QWidget *d) {
        sawDialog = qobject_cast<TFAlterar_Senha *>(d) != nullptr;
        QCOMPARE(d->windowTitle(), QStringLiteral("Alteração de Senha"));
        // The user is told why, in full.
        auto *reason = child<QLabel>(d, "Motivo");
        QVERIFY(reason->isVisible());
        QCOMPARE(reason->text(), QStringLiteral("Sua Senha é Igual ao Login ou Contém a Palavra MUDAR e Precisa Ser "
                                                "Trocada.\nDepois da Troca, Entre Novamente com a Nova Senha..."));
        // boundingRect with flags 0 lays the text out unwrapped, one line per newline. The label
        // must be at least as wide as the widest of those lines, so no part of the reason is cut
        // off.
        QVERIFY(reason->width() >= reason->fontMetrics().boundingRect(QRect(), 0, reason->text()).width());
        type(d, "Edit1", QStringLiteral("MUDAR"));
        type(d, "Edit2", QStringLiteral("Nova#Senha"));
        type(d, "Edit3", QStringLiteral("Nova#Senha"));
        click(d, "Confirmar");
    });
    click(&w, "cxButton2");
    // After the change the login is not completed: the password field is emptied, loginResult
    // stays 2 and the window stays open. The user must then confirm again with the new password,
    // as the reason text asks.
    QVERIFY(sawDialog);
    QCOMPARE(shown, QStringList{QStringLiteral("Senha Alterada com Sucesso...")});
    QVERIFY(w.edit(2)->text().isEmpty());
    QCOMPARE(w.loginResult(), 2);
    QVERIFY(w.isVisible());
    // Nothing of that login is under way any more.
    QCOMPARE(child<QProgressBar>(&w, "ProgressBar1")->value(), 0);
    type(&w, "Edit2", QStringLiteral("Nova#Senha"));
    click(&w, "cxButton2");
    // The new digest was saved, so the new password now logs in.
    QCOMPARE(w.loginResult(), 1);
}

void TestLoginWindows::webLoginId()
{
    TEST_INSTALLATION(inst);
    addUser(inst->data(), 2, QStringLiteral("MARIA"), QStringLiteral("Forte#1"), inst->settings().passwordSalt);
    const QString server = inst->server().text();
    {
        SessionState session;
        prepare(session, *inst);
        // With only WEB and a server, no ID is fixed and EditID stays editable. A third entry in
        // the list fixes the ID in the second half of this test.
        TFAcesso login(session, {QStringLiteral("WEB"), server});
        TFAcesso_Web web(login);
        web.show();
        QVERIFY(!web.idField()->isReadOnly());
        // An ID that matches no environment is refused with one message even though MARIA's
        // credentials are correct. The web window stays open and the login window's result stays
        // 2.
        type(&web, "EditID", QStringLiteral("OUTRO"));
        type(&web, "Edit1", QStringLiteral("MARIA"));
        type(&web, "Edit2", QStringLiteral("Forte#1"));
        click(&web, "Confirmar");
        QCOMPARE(shown, QStringList{QStringLiteral("ID Inválido...")});
        QVERIFY(web.isVisible());
        QCOMPARE(login.loginResult(), 2);
    }
    SessionState session;
    prepare(session, *inst);
    // An ID given in the arguments appears in the field, which is read-only and has NoFocus, so
    // the user can neither change it nor tab into it.
    TFAcesso login(session, {QStringLiteral("WEB"), server, QStringLiteral("TALVENOR")});
    TFAcesso_Web web(login);
    web.show();
    QCOMPARE(web.idField()->text(), QStringLiteral("TALVENOR"));
    QVERIFY(web.idField()->isReadOnly());
    QCOMPARE(web.idField()->focusPolicy(), Qt::NoFocus);
    type(&web, "Edit1", QStringLiteral("MARIA"));
    type(&web, "Edit2", QStringLiteral("Forte#1"));
    click(&web, "Confirmar");
    QCOMPARE(login.loginResult(), 1);
    QVERIFY(!web.isVisible());
    // A successful web login leaves a positive childWidth in the session.
    QVERIFY(session.childWidth > 0);
}

void TestLoginWindows::enterConfirms_data()
{
    QTest::addColumn<bool>("web");
    QTest::addColumn<QString>("on"); // the widget that has the focus
    QTest::addColumn<int>("key");
    // Each window is covered for Return in the password field and Return on its confirm button.
    // The desktop window also gets keypad Enter, which is sent below with KeypadModifier as a real
    // keypad press would be.
    QTest::newRow("login, Enter in the password") << false << "Edit2" << int(Qt::Key_Return);
    QTest::newRow("login, keypad Enter in the password") << false << "Edit2" << int(Qt::Key_Enter);
    QTest::newRow("login, Enter on Confirmar") << false << "cxButton2" << int(Qt::Key_Return);
    QTest::newRow("web, Enter in the password") << true << "Edit2" << int(Qt::Key_Return);
    QTest::newRow("web, Enter on Confirmar") << true << "Confirmar" << int(Qt::Key_Return);
}

void TestLoginWindows::enterConfirms()
{
    QFETCH(bool, web);
    QFETCH(QString, on);
    QFETCH(int, key);
    TEST_INSTALLATION(inst);
    addUser(inst->data(), 2, QStringLiteral("MARIA"), QStringLiteral("Forte#1"), inst->settings().passwordSalt);
    SessionState session;
    prepare(session, *inst);
    const QString server = inst->server().text();
    // The web window is built in every row but shown and driven only when web is true; otherwise
    // the desktop window is used.
    TFAcesso login(session, web ? QStringList{QStringLiteral("WEB"), server, QStringLiteral("TALVENOR")} : QStringList{});
    TFAcesso_Web webLogin(login);
    QDialog *window = web ? static_cast<QDialog *>(&webLogin) : &login;
    window->show();
    // The window is activated and the test waits for it, so that setFocus below really makes the
    // target QApplication::focusWidget before the key is sent.
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Only the desktop window needs the server typed and the environments listed. The web one
    // received its server and ID from the arguments.
    if (!web) {
        type(&login, "Edit3", server);
        click(&login, "cxButton3");
    }
    type(window, "Edit1", QStringLiteral("MARIA"));
    type(window, "Edit2", QStringLiteral("Forte#1"));
    QWidget *target = window->findChild<QWidget *>(on);
    QVERIFY(target);
    target->setFocus();
    // Polls the event loop until the focus change has been processed.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // Confirming by key shows no message and logs in just as a click does.
    QCOMPARE(shown, QStringList());
    QCOMPARE(login.loginResult(), 1);
    QVERIFY(!window->isVisible());
}

void TestLoginWindows::authorizationDialog()
{
    TEST_INSTALLATION(inst);
    const QString salt = inst->settings().passwordSalt;
    addUser(inst->data(), 10, QStringLiteral("GERENTE"), QStringLiteral("G#1"), salt);
    // GERENTE, user 10, is granted the form PEDIDOS, which is the form authorization is requested
    // for below.
    inst->data().execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO) VALUES (10, 'PEDIDOS')"));
    SessionState session;
    prepare(session, *inst);
    // The authorization request also gets an open data connection in session.dados.
    session.dados = inst->openData();

    onNextModal([&](QWidget *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Autorização"));
        type(d, "Edit1", QStringLiteral("GERENTE"));
        type(d, "Edit2", QStringLiteral("errada"));
        click(d, "Confirmar");
        QVERIFY(d->isVisible());
        type(d, "Edit2", QStringLiteral("G#1"));
        click(d, "Confirmar");
    });
    AuthorizationResult r = TFAutorizacao::requestAuthorization(session, QStringLiteral("PEDIDOS"));
    // The wrong password showed kRefused once and left the dialog open. The right password then
    // closed it with result 2, level 1 and the authorizing user 10.
    QCOMPARE(shown, QStringList{UserAuthorization::kRefused});
    QCOMPARE(r.result, 2);
    QCOMPARE(r.level, 1);
    QCOMPARE(r.user, 10);

    // Closed any other way: refused.
    onNextModal([](QWidget *d) { d->close(); });
    r = TFAutorizacao::requestAuthorization(session, QStringLiteral("PEDIDOS"));
    QCOMPARE(r.result, 1);
    onNextModal([](QWidget *d) {
        type(d, "Edit1", QStringLiteral("GERENTE"));
        type(d, "Edit2", QStringLiteral("G#1"));
        click(d, "Cancelar");
    });
    r = TFAutorizacao::requestAuthorization(session, QStringLiteral("PEDIDOS"));
    QCOMPARE(r.result, 1);
}

namespace {

// The environment table's rows, or -1 while the window has no table yet.
int gridRows(QWidget *w)
{
    const auto *grid = w->findChild<QTableWidget *>(QStringLiteral("cxGrid1"));
    // -1 tells "no table yet" apart from an existing empty table's 0; activationAfterFirstPaint
    // relies on that difference.
    return grid ? grid->rowCount() : -1;
}

// Event filter that counts the paint events of the watched window. It returns false, so every
// event, including painting, goes on as usual.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace

void TestLoginWindows::activationAfterFirstPaint_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<bool>("confirmAtOnce"); // Confirmar before the window was ever drawn
    QTest::addColumn<bool>("visibleAfter");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("loginResult"); // 1 logged in, 2 not
    // Rows combine a preparation that returns true or false with a Confirmar that comes or does
    // not come before the first paint. For example, in row 3 confirmar() runs the preparation
    // itself, which returns true, and then logs in: the window is hidden, with 1 row and result 1.
    // A refusal closes the window without logging in and leaves the table at 0 rows.
    QTest::newRow("drawn, then prepared and activated") << true << false << true << 1 << 2;
    QTest::newRow("preparation refused: closed unanswered") << false << false << false << 0 << 2;
    QTest::newRow("Confirmar first prepares and activates") << true << true << false << 1 << 1;
    QTest::newRow("Confirmar first, preparation refused") << false << true << false << 0 << 2;
}

void TestLoginWindows::activationAfterFirstPaint()
{
    QFETCH(bool, prepared);
    QFETCH(bool, confirmAtOnce);
    QFETCH(bool, visibleAfter);
    QFETCH(int, rows);
    QFETCH(int, loginResult);
    TEST_INSTALLATION(inst);
    addUser(inst->data(), 2, QStringLiteral("MARIA"), QStringLiteral("Forte#1"), inst->settings().passwordSalt);
    SessionState session;
    prepare(session, *inst);
    TFAcesso w(session, {});
    // The server is set directly, so the activation has somewhere to connect, and cxButton3 is
    // never pressed.
    w.edit(3)->setText(inst->server().text());
    PaintCounter counter;
    w.installEventFilter(&counter);
    int preparations = 0;
    int paintsBeforePreparing = -1;
    int rowsWhilePreparing = -1;
    // The callback records the paints that came before it and the grid rows at that moment. Its
    // return value decides whether the activation goes on.
    w.activateAfterFirstPaint([&] {
        ++preparations;
        paintsBeforePreparing = counter.paints;
        rowsWhilePreparing = gridRows(&w);
        return prepared;
    });
    w.show();
    // Right after show the preparation has not run and no table exists; both wait for the first
    // paint.
    QCOMPARE(preparations, 0);
    // The table is made when the window is drawn, not before.
    QCOMPARE(gridRows(&w), -1);
    // confirmar() is called before any event is processed, so no paint has happened yet; it still
    // runs the preparation first.
    if (confirmAtOnce) {
        w.edit(1)->setText(QStringLiteral("MARIA"));
        w.edit(2)->setText(QStringLiteral("Forte#1"));
        w.confirmar();
        QCOMPARE(paintsBeforePreparing, 0);
    } else {
        // Otherwise the event loop paints the window, and the preparation runs after at least one
        // paint.
        QTRY_COMPARE(preparations, 1);
        QVERIFY(paintsBeforePreparing > 0);
    }
    // In both paths the table already exists and is empty when the preparation is called: 0 rows,
    // not -1.
    QCOMPARE(rowsWhilePreparing, 0);
    // Not again: neither later paints nor the buttons prepare twice.
    w.repaint();
    QCoreApplication::processEvents();
    QCOMPARE(preparations, 1);
    QCOMPARE(w.isVisible(), visibleAfter);
    // 1 row means the activation connected and listed the environment. 0 means the table was made
    // but, with the preparation refused, never filled.
    QCOMPARE(gridRows(&w), rows);
    QCOMPARE(w.loginResult(), loginResult);
    QCOMPARE(shown, QStringList());
    if (visibleAfter) {
        w.edit(1)->setText(QStringLiteral("MARIA"));
        w.edit(2)->setText(QStringLiteral("Forte#1"));
        click(&w, "cxButton2");
        QCOMPARE(preparations, 1);
        QCOMPARE(w.loginResult(), 1);
    }
}

void TestLoginWindows::tableDrawnBeforeItIsMade()
{
    // No server known: the activation leaves the table empty and unfocused.
    QTemporaryDir root;
    SessionState session;
    session.installRoot = root.path();
    TFAcesso w(session, {});
    bool activated = false;
    w.activateAfterFirstPaint([&] {
        activated = true;
        return true;
    });
    w.show();
    // Grabbed before the event loop runs, while an EmptyTableFace occupies the grid's place.
    const QImage drawn = w.grab().toImage();
    QCOMPARE(gridRows(&w), -1);
    const auto *face = w.findChild<EmptyTableFace *>();
    QVERIFY(face && face->isVisible());
    // The face's position, size hints and the window size are kept so the test can check that the
    // real table replaces it without moving or resizing anything.
    const QRect facePlace(face->mapTo(&w, QPoint(0, 0)), face->size());
    const QSize faceHint = face->sizeHint();
    const QSize faceMinimum = face->minimumSizeHint();
    const QSize windowSize = w.size();
    QTRY_VERIFY(activated);
    // The activation removes the face and creates cxGrid1 with 0 rows.
    QVERIFY(!w.findChild<EmptyTableFace *>());
    auto *grid = child<QTableWidget>(&w, "cxGrid1");
    QCOMPARE(grid->rowCount(), 0);
    QVERIFY(grid->isVisible());
    QCOMPARE(grid->sizeHint(), faceHint);
    QCOMPARE(grid->minimumSizeHint(), faceMinimum);
    QCOMPARE(w.size(), windowSize);
    const QRect place(grid->mapTo(&w, QPoint(0, 0)), grid->size());
    QCOMPARE(place, facePlace);
    // Guards against a tiny rectangle, where the pixel comparison below would prove little.
    QVERIFY(place.width() > 100 && place.height() > 100);
    // What was drawn in the table's place is what the table draws.
    const QImage made = w.grab().toImage();
    QCOMPARE(drawn.size(), made.size());
    // Only the table's rectangle is compared: the face must be drawn pixel for pixel like the
    // empty table, so the swap cannot be seen.
    QCOMPARE(drawn.copy(place), made.copy(place));
    // It sits where it always did in the tab order: after the server.
    w.edit(3)->setFocus();
    // Tab from Edit3 reaches the new grid and Backtab returns to Edit3, so the grid took the
    // face's place in the focus chain.
    QTest::keyClick(w.edit(3), Qt::Key_Tab);
    QCOMPARE(w.focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_Backtab);
    QCOMPARE(w.focusWidget(), w.edit(3));
    QCOMPARE(shown, QStringList());
}

QTEST_MAIN(TestLoginWindows)
#include "tst_loginwindows.moc"
