// The account and message a user's mail goes out with, from the user row's
// POP, EMAIL and SENHA_EMAIL columns; and the per-user file folder.
#include "TestInstallation.h"
#include "common/Errors.h"
#include "common/install/UserFiles.h"
#include "common/mail/UserMail.h"
#include "common/session/CurrentUser.h"

#include <QtTest>

// Each slot in this class runs once for each backend row that initTestCase_data adds.
class TestUserMail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // This is global test data, so QtTest repeats every test function below once for each row that
    // TestInstallation::addBackendRows adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void accountFromTheUserRow_data();
    void accountFromTheUserRow();
    void messageCarriesThePdfAsConteudo();
    void userFolderIsOwnAndSafe();
};

namespace {

// Builds a CurrentUser from a one-row SELECT of bound values aliased as POP, EMAIL and
// SENHA_EMAIL. UserMail then reads a user loaded the same way as from a real row, and no users
// table is needed.
CurrentUser userRow(Connection &c, const QString &pop, const QString &email, const QString &password)
{
    CurrentUser user;
    user.load(c.select(QStringLiteral("SELECT :POP AS POP, :EMAIL AS EMAIL, :SENHA AS SENHA_EMAIL"),
                       {{"POP", pop}, {"EMAIL", email}, {"SENHA", password}}));
    return user;
}

} // namespace

// pop is the raw POP value, and host and port are what the account must take from it. Expected
// host "" and port 0 mark the rows where UserMail::account must refuse the user.
void TestUserMail::accountFromTheUserRow_data()
{
    QTest::addColumn<QString>("pop");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // "smtp.loja.com.br:587" splits at the colon into host smtp.loja.com.br and port 587.
    QTest::newRow("host and port") << "smtp.loja.com.br:587" << "ana@loja.com.br" << "smtp.loja.com.br" << 587;
    // With no ":port" the port comes out as 25. The address has blanks on both sides, yet a.user
    // is still compared with the trimmed address.
    QTest::newRow("port 25 when none") << "smtp.loja.com.br" << " ana@loja.com.br " << "smtp.loja.com.br" << 25;
    // An empty POP and an empty EMAIL both count as missing and lead to the same error message.
    QTest::newRow("no server") << "" << "ana@loja.com.br" << "" << 0;
    QTest::newRow("no address") << "smtp.loja.com.br" << "" << "" << 0;
}

void TestUserMail::accountFromTheUserRow()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, pop);
    QFETCH(QString, email);
    QFETCH(QString, host);
    QFETCH(int, port);
    // The password is the same for every row, so only pop and email vary.
    const CurrentUser user = userRow(inst->data(), pop, email, QStringLiteral("segredo"));
    // Rows that are accepted are checked in the try block and refused rows in the catch. A row
    // that expects a host but throws fails at QVERIFY(host.isEmpty()).
    try {
        const SmtpAccount a = UserMail::account(user);
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
        QCOMPARE(a.user, QStringLiteral("ana@loja.com.br"));
        QCOMPARE(a.password, QStringLiteral("segredo"));
        // The connect timeout is the same 10000 ms for every accepted row.
        QCOMPARE(a.connectTimeoutMs, 10000);
    } catch (const UserError &e) {
        QVERIFY(host.isEmpty());
        QCOMPARE(e.message(), QStringLiteral("O cadastro do usuário não tem o servidor de e-mail (POP) e o endereço de "
                                             "e-mail (EMAIL) para o envio."));
    }
}

void TestUserMail::messageCarriesThePdfAsConteudo()
{
    TEST_INSTALLATION(inst);
    // The password is left empty because only the message fields are checked here.
    const CurrentUser user = userRow(inst->data(), QStringLiteral("smtp"), QStringLiteral("ana@loja.com.br"), {});
    const MailMessage m = UserMail::message(user, QStringLiteral(" bia@cliente.com "), QStringLiteral("Pedido"),
                                            UserMail::recordBody(), QStringLiteral("/x/conteudo_ANA.pdf"));
    QCOMPARE(m.from, QStringLiteral("ana@loja.com.br"));
    // The blanks around the recipient address are trimmed.
    QCOMPARE(m.to, QStringLiteral("bia@cliente.com"));
    QCOMPARE(m.subject, QStringLiteral("Pedido"));
    QCOMPARE(m.body, QStringLiteral("E-Mail Enviado Automaticamente pelo Sistema Integrado de Gestão Empresarial"));
    QCOMPARE(m.attachmentPath, QStringLiteral("/x/conteudo_ANA.pdf"));
    // The attachment is sent as conteudo.pdf even though the file on disk is conteudo_ANA.pdf, so
    // the per-user part of the path is not in the name the recipient sees.
    QCOMPARE(m.attachmentName, QStringLiteral("conteudo.pdf"));
    // reportBody is a second fixed text, separate from the recordBody used above.
    QCOMPARE(UserMail::reportBody(), QStringLiteral("E-Mail com anexo gerado automaticamente pelo TALVENOR"));
}

void TestUserMail::userFolderIsOwnAndSafe()
{
    TEST_INSTALLATION(inst);
    // Each character outside the accepted set becomes one underscore, so the length stays 11. In
    // "JOÃO/../x y" the Ã, both slashes, both dots and the blank each become _, and no separator
    // or ".." is left to climb out of the folder.
    QCOMPARE(UserFiles::safeLogin(QStringLiteral("JOÃO/../x y")), QStringLiteral("JO_O____x_y"));
    const QString folder = UserFiles::folder(inst->root(), QStringLiteral("JOÃO/../x y"));
    // The folder is root + "/usuarios/" + the safe login, and it already exists when
    // UserFiles::folder returns.
    QCOMPARE(folder, inst->root() + QStringLiteral("/usuarios/JO_O____x_y"));
    QVERIFY(QFileInfo(folder).isDir());
    // Masking with the group and other read bits must leave no permission set, so only the owner
    // may read the folder.
    QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

QTEST_GUILESS_MAIN(TestUserMail)
#include "tst_usermail.moc"
