// Mail sent to a real SMTP server (aiosmtpd, started from smtp_server.py on
// loopback ports): one with STARTTLS, a certificate made here and AUTH, one
// in plain text. The messages are read back from the servers' mail folders.
#include "common/Errors.h"
#include "common/mail/SmtpSender.h"
#include "TestMailServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The login user, the envelope and From sender, and the name the wrong-password error must quote,
// so these all have to stay equal to what both servers were given.
const QString kUser = QStringLiteral("vendas@loja.test");
// Both servers accept this password, and every refusal checks that the error text never contains
// the password that was used.
const QString kPassword = QStringLiteral("s3nh@-Secreta");

} // namespace

// Both mail servers and the attachment are created once in initTestCase and shared by all slots,
// so each sending test counts the stored messages before and after instead of expecting an empty
// mailbox.
class TestSmtpSender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void serverText_data();
    void serverText();
    void sendsOverStartTlsWithLoginAndAttachment();
    void refusals_data();
    void refusals();
    void plainServerOnlyWhenNamed();
    void unreachableServerWithinTheTimeOut();

private:
    // Goes through fromServerText with "localhost:<port>", the same parsing the serverText rows
    // check; that is why the expected errors name the server as localhost:%1.
    SmtpAccount account(int port, const QString &password = kPassword) const
    {
        SmtpAccount a = SmtpAccount::fromServerText(QStringLiteral("localhost:%1").arg(port), kUser, password);
        return a;
    }
    // The subject holds non-ASCII characters, so the round trip also checks header encoding. The
    // file on disk is relatorio.pdf, but it is sent as conteudo.pdf, so the test shows that the
    // given name is the one used.
    MailMessage message(const QString &to = QStringLiteral("cliente@exemplo.test")) const
    {
        return MailMessage{kUser, to, QStringLiteral("Pedido Nº 12 — ação"),
                           QStringLiteral("E-Mail Enviado Automaticamente pelo Sistema Integrado de Gestão Empresarial"),
                           mAttachment, QStringLiteral("conteudo.pdf")};
    }

    // Declared before the servers, so it is destroyed after them; it holds the key, the
    // certificate, both server folders and the attachment.
    QTemporaryDir mDir;
    // The self-signed certificate is both the TLS server's certificate and the CA file the sender
    // is told to trust.
    QString mCa;
    QString mAttachment;
    // The expected attachment content, compared after the server's base64 copy is decoded.
    QByteArray mAttachmentBytes;
    std::unique_ptr<TestMailServer> mTls;
    std::unique_ptr<TestMailServer> mPlain;
};

void TestSmtpSender::initTestCase()
{
    QVERIFY(mDir.isValid());
    const QString key = mDir.filePath(QStringLiteral("key.pem"));
    mCa = mDir.filePath(QStringLiteral("cert.pem"));
    // Must come before the TLS server starts, because that server is launched with --cert and
    // --key pointing at these files.
    QVERIFY(TestMailServer::makeCertificate(key, mCa));
    mTls = std::make_unique<TestMailServer>(mDir.filePath(QStringLiteral("tls")), kUser, kPassword,
                                            QStringList{QStringLiteral("--cert"), mCa, QStringLiteral("--key"), key});
    mPlain = std::make_unique<TestMailServer>(mDir.filePath(QStringLiteral("plain")), kUser, kPassword, QStringList{});
    // A port of zero or less means a server did not come up, so every later slot would fail for
    // that reason alone.
    QVERIFY(mTls->port() > 0);
    QVERIFY(mPlain->port() > 0);
    mAttachment = mDir.filePath(QStringLiteral("relatorio.pdf"));
    mAttachmentBytes = QByteArray("%PDF-1.4\n");
    // Adds 5000 random bytes after a PDF header, so the content is not valid text and differs on
    // each run; any change in transfer shows in the byte comparison.
    for (int i = 0; i < 5000; ++i)
        mAttachmentBytes.append(static_cast<char>(QRandomGenerator::global()->bounded(256)));
    QFile f(mAttachment);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The QFile closes and flushes when it leaves scope, before any test reads the file.
    f.write(mAttachmentBytes);
}

void TestSmtpSender::cleanupTestCase()
{
    // Destroys the servers here, while the temporary directory still exists.
    mTls.reset();
    mPlain.reset();
}

void TestSmtpSender::serverText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // With no port the default is 25, and surrounding spaces are trimmed. A row with an empty host
    // and port 0 means parsing must throw.
    QTest::newRow("host alone") << QStringLiteral("smtp.loja.com.br") << QStringLiteral("smtp.loja.com.br") << 25;
    QTest::newRow("with port") << QStringLiteral(" smtp.loja.com.br:587 ") << QStringLiteral("smtp.loja.com.br") << 587;
    QTest::newRow("address") << QStringLiteral("10.0.0.5:2525") << QStringLiteral("10.0.0.5") << 2525;
    QTest::newRow("empty") << QString() << QString() << 0;
    QTest::newRow("port zero") << QStringLiteral("smtp:0") << QString() << 0;
    QTest::newRow("port too big") << QStringLiteral("smtp:70000") << QString() << 0;
    QTest::newRow("url") << QStringLiteral("smtp://x/y") << QString() << 0;
    QTest::newRow("two lines") << QStringLiteral("smtp\nRCPT") << QString() << 0;
}

void TestSmtpSender::serverText()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    // If an invalid row does not throw, comparing the parsed host with the empty expected host
    // fails; for example, "smtp:70000" would give host "smtp".
    try {
        const SmtpAccount a = SmtpAccount::fromServerText(text, kUser, kPassword);
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
        QCOMPARE(a.connectTimeoutMs, 10000);
    } catch (const UserError &e) {
        // A thrown error passes only on rows that expect no host, and the message is printed if it
        // fails.
        QVERIFY2(host.isEmpty(), qPrintable(e.message()));
        QVERIFY(e.message().startsWith(QStringLiteral("O servidor de e-mail \"")));
    }
}

void TestSmtpSender::sendsOverStartTlsWithLoginAndAttachment()
{
    const qsizetype before = mTls->messages().size();
    // The first SmtpSettings member is an empty list of hosts allowed without TLS, and the second
    // is the CA file that makes the self-signed certificate trusted.
    SmtpSender(SmtpSettings{{}, mCa}).send(account(mTls->port()), message());
    const QList<QJsonObject> got = mTls->messages();
    QCOMPARE(got.size(), before + 1);
    const QJsonObject m = got.last();
    // The server records whether STARTTLS was used and which user logged in.
    QCOMPARE(m.value(QStringLiteral("tls")).toBool(), true);
    QCOMPARE(m.value(QStringLiteral("login")).toString(), kUser);
    QCOMPARE(m.value(QStringLiteral("mail_from")).toString(), kUser);
    // The envelope must hold exactly one recipient, the To address.
    QCOMPARE(m.value(QStringLiteral("rcpt_tos")).toArray(), QJsonArray{QStringLiteral("cliente@exemplo.test")});
    QCOMPARE(m.value(QStringLiteral("from")).toString(), kUser);
    QCOMPARE(m.value(QStringLiteral("to")).toString(), QStringLiteral("cliente@exemplo.test"));
    QCOMPARE(m.value(QStringLiteral("subject")).toString(), QStringLiteral("Pedido Nº 12 — ação"));
    // Trimmed because a line ending may be added around the body during transfer.
    QCOMPARE(m.value(QStringLiteral("body")).toString().trimmed(),
             QStringLiteral("E-Mail Enviado Automaticamente pelo Sistema Integrado de Gestão Empresarial"));
    const QJsonArray attachments = m.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments.first()[QStringLiteral("name")].toString(), QStringLiteral("conteudo.pdf"));
    QCOMPARE(attachments.first()[QStringLiteral("type")].toString(), QStringLiteral("application/pdf"));
    QCOMPARE(QByteArray::fromBase64(attachments.first()[QStringLiteral("data")].toString().toLatin1()), mAttachmentBytes);
}

void TestSmtpSender::refusals_data()
{
    // Port 1 is used for the closed-port case.
    QTest::addColumn<int>("server");  // 0 TLS, 1 plain, 2 a closed port
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");
    // A marker that refusals replaces with mCa. An empty value gives no CA file, so the
    // self-signed certificate cannot be verified.
    const QString ca = QStringLiteral("CA");
    const QString ok = QStringLiteral("cliente@exemplo.test");
    // The plain server is not in the allowed list, so it must be refused for lacking STARTTLS
    // instead of being used in clear text.
    QTest::newRow("no STARTTLS offered") << 1 << ca << kPassword << ok
        << QStringLiteral("O servidor de e-mail localhost:%1 não oferece conexão segura (STARTTLS); o e-mail não foi enviado.");
    // Expected texts are prefixes, because refusals checks with startsWith, so detail may follow
    // them.
    QTest::newRow("certificate not trusted") << 0 << QString() << kPassword << ok
        << QStringLiteral("A conexão segura com o servidor de e-mail localhost:%1 falhou: o certificado do servidor não pôde ser verificado");
    QTest::newRow("wrong password") << 0 << ca << QStringLiteral("errada-123") << ok
        << QStringLiteral("O servidor de e-mail localhost:%1 recusou o usuário \"vendas@loja.test\" ou a senha.");
    QTest::newRow("recipient refused") << 0 << ca << kPassword << QStringLiteral("ninguem@recusado.test")
        << QStringLiteral("O servidor de e-mail localhost:%1 recusou o destinatário \"ninguem@recusado.test\".");
    // The expected text shows the CR LF shown as a single space and the address refused as a
    // whole.
    QTest::newRow("line break in recipient") << 0 << ca << kPassword << QStringLiteral("a@b.test\r\nBcc: c@d.test")
        << QStringLiteral("O endereço de e-mail do destinatário \"a@b.test Bcc: c@d.test\" não é válido: informe um único endereço.");
    QTest::newRow("two recipients") << 0 << ca << kPassword << QStringLiteral("a@b.test, c@d.test")
        << QStringLiteral("O endereço de e-mail do destinatário \"a@b.test, c@d.test\" não é válido: informe um único endereço.");
    QTest::newRow("no recipient") << 0 << ca << kPassword << QString()
        << QStringLiteral("O endereço de e-mail do destinatário \"\" não é válido: informe um único endereço.");
    QTest::newRow("nothing listens") << 2 << ca << kPassword << ok
        << QStringLiteral("Não foi possível conectar ao servidor de e-mail localhost:%1.");
}

void TestSmtpSender::refusals()
{
    QFETCH(int, server);
    QFETCH(QString, caFile);
    QFETCH(QString, password);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    // Maps the server column to a port: 0 gives the TLS server, 1 the plain server, and anything
    // else port 1.
    int port = server == 0 ? mTls->port() : server == 1 ? mPlain->port() : 1;
    // Counts both servers, so a refusal must leave no message on either one.
    const qsizetype before = mTls->messages().size() + mPlain->messages().size();
    try {
        SmtpSender(SmtpSettings{{}, caFile == QLatin1String("CA") ? mCa : QString()})
            .send(account(port, password), message(to));
        QFAIL("the message was sent");
    } catch (const UserError &e) {
        // Only texts holding %1 get the port. Recipient errors carry none, and arg on such text
        // would print a missing-argument warning.
        const QString text = expected.contains(QLatin1String("%1")) ? expected.arg(port) : expected;
        QVERIFY2(e.message().startsWith(text), qPrintable(e.message()));
        // For the wrong-password row this checks that "errada-123" never appears in the message.
        QVERIFY(!e.message().contains(password));
    }
    QCOMPARE(mTls->messages().size() + mPlain->messages().size(), before);
}

void TestSmtpSender::plainServerOnlyWhenNamed()
{
    const qsizetype before = mPlain->messages().size();
    // The host is named in upper case while the account uses "localhost", so the test expects the
    // list to match regardless of case.
    SmtpSender(SmtpSettings{{QStringLiteral("LOCALHOST")}, {}}).send(account(mPlain->port()), message());
    QCOMPARE(mPlain->messages().size(), before + 1);
    QCOMPARE(mPlain->messages().last().value(QStringLiteral("tls")).toBool(), false);
    // Login still happens without TLS.
    QCOMPARE(mPlain->messages().last().value(QStringLiteral("login")).toString(), kUser);
}

void TestSmtpSender::unreachableServerWithinTheTimeOut()
{
    // An address no route answers: the connection either fails at once or
    // waits out the time-out, never longer.
    SmtpAccount a = SmtpAccount::fromServerText(QStringLiteral("10.255.255.1:25"), kUser, kPassword);
    // Measures the whole send, including any failure path.
    QElapsedTimer clock;
    clock.start();
    try {
        SmtpSender(SmtpSettings{}).send(a, message());
        QFAIL("the message was sent");
    } catch (const UserError &e) {
        // Some networks answer for any address and then drop the
        // connection: the message then says the server did not take it.
        const QString cut = QStringLiteral("O e-mail não foi enviado pelo servidor 10.255.255.1:25: ");
        // Either a dropped connection or a failed connect is accepted, depending on the network.
        if (!e.message().startsWith(cut))
            QCOMPARE(e.message(), QStringLiteral("Não foi possível conectar ao servidor de e-mail 10.255.255.1:25."));
        QVERIFY(!e.message().contains(kPassword));
    }
    // 12000 ms is the 10000 ms default connect time-out checked in serverText plus a 2000 ms
    // margin.
    QVERIFY2(clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed())));
}

// Runs without a GUI, on a core application event loop.
QTEST_GUILESS_MAIN(TestSmtpSender)
#include "tst_smtpsender.moc"
