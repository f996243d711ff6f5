// Messages read from the mailboxes a real SMTP server delivered them into
// (a Maildir and an mbox, written by Python's mailbox module): one sent by
// the program's own SMTP sender, two with senders and subjects in
// ISO-8859-1, UTF-8 and Windows-1252 encoded words. Their headers come
// decoded and their bytes equal the mailbox's. Then .eml files, a raw 8-bit
// header, and what cannot be read.
#include "DeliveredMail.h"

#include "common/Errors.h"
#include "modules/MailboxReader.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The body's second line begins with "From ", so the mbox stores it quoted as ">From the desk";
// deliveredMessages checks that the reader keeps that quoting in the content. To and Cc both have
// display names, and the reader is expected to merge them into one recipient field.
const QByteArray kCotacao = "From: =?ISO-8859-1?Q?Jo=E3o_Ara=FAjo?= <joao@exemplo.com.br>\r\n"
                            "To: Vendas <vendas@loja.test>\r\n"
                            "Cc: =?UTF-8?B?R2Vyw6puY2lh?= <gerencia@loja.test>\r\n"
                            "Subject: =?ISO-8859-1?Q?Cota=E7=E3o_de_pre=E7os?=\r\n"
                            "Date: Mon, 02 Mar 2026 09:15:00 -0300\r\n"
                            "MIME-Version: 1.0\r\n"
                            "Content-Type: text/plain; charset=ISO-8859-1\r\n"
                            "Content-Transfer-Encoding: 8bit\r\n"
                            "\r\n"
                            "Segue a cota\xe7\xe3o.\r\n"
                            "From the desk of Jo\xe3o\r\n";
// The sender is a base64 UTF-8 encoded word and the subject a quoted-printable Windows-1252 one.
// The Date is already at +0000, so its expected UTC time needs no shift. messageFiles also writes
// these same bytes out as an .eml file.
const QByteArray kPedido = "From: =?UTF-8?B?TcOhcmNpYSBHb27Dp2FsdmVz?= <marcia@exemplo.com.br>\r\n"
                           "To: cliente@exemplo.test\r\n"
                           "Subject: =?windows-1252?Q?Pedido_=96_entrega_=80_150?=\r\n"
                           "Date: Tue, 03 Mar 2026 14:30:00 +0000\r\n"
                           "\r\n"
                           "Entregar amanh\xc3\xa3.\r\n";

} // namespace

// QtTest runs these slots in declaration order. initTestCase delivers the three messages once, and
// both data rows of deliveredMessages then read the same delivered mailboxes.
class TestMailboxReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // The mail helper is released here, while mDir and the files under it still exist.
    void cleanupTestCase() { mMail.reset(); }
    void deliveredMessages_data();
    void deliveredMessages();
    void messageFiles();
    void unreadableMailboxes_data();
    void unreadableMailboxes();

private:
    // Holds the server's delivery directory, the .eml files and the folders the data functions
    // create. All of it goes when the test object is destroyed.
    QTemporaryDir mDir;
    std::unique_ptr<DeliveredMail> mMail;
    // Taken just before the program's own send. The third message's Date must lie within a minute
    // of it.
    QDateTime mSentAt;
};

void TestMailboxReader::initTestCase()
{
    QVERIFY(mDir.isValid());
    mMail = std::make_unique<DeliveredMail>(mDir.filePath(QStringLiteral("smtp")));
    QVERIFY(mMail->isRunning());
    // The two raw messages are sent first and the program's own message last, which is the order
    // deliveredMessages expects them back: oldest first.
    QVERIFY(mMail->sendRaw(QStringLiteral("joao@exemplo.com.br"), QStringLiteral("vendas@loja.test"), kCotacao));
    QVERIFY(mMail->sendRaw(QStringLiteral("marcia@exemplo.com.br"), QStringLiteral("cliente@exemplo.test"), kPedido));
    mSentAt = QDateTime::currentDateTime();
    // The subject has characters outside Latin-1, such as the em dash, so the sender has to encode
    // it and the reader has to decode it back exactly.
    mMail->send(QStringLiteral("vendas@loja.test"), QStringLiteral("cliente@exemplo.test"),
                QStringLiteral("Orçamento nº 7 — ação"), QStringLiteral("Segue o orçamento."));
}

void TestMailboxReader::deliveredMessages_data()
{
    // A single bool column, so the same expectations run against the Maildir and the mbox.
    QTest::addColumn<bool>("maildir");
    QTest::newRow("Maildir") << true;
    QTest::newRow("mbox") << false;
}

void TestMailboxReader::deliveredMessages()
{
    QFETCH(bool, maildir);
    const QString path = maildir ? mMail->maildir() : mMail->mbox();
    const QList<MailboxMessage> got = MailboxReader::read(path);
    // Exactly three messages. Each must be valid, and on failure the reader's own error text is
    // printed.
    QCOMPARE(got.size(), 3);
    for (const MailboxMessage &m : got)
        QVERIFY2(m.isValid(), qPrintable(m.error));

    // Oldest first.
    const CrmMailMessage &cotacao = got.at(0).mail;
    QCOMPARE(cotacao.assunto, QStringLiteral("Cotação de preços"));
    QCOMPARE(cotacao.de, QStringLiteral("João Araújo"));
    // The recipient field joins To and Cc with ", " and keeps each decoded name with its address
    // in angle brackets. The sender field, by contrast, keeps only the display name.
    QCOMPARE(cotacao.para, QStringLiteral("Vendas <vendas@loja.test>, Gerência <gerencia@loja.test>"));
    // 09:15 at -0300 is 12:15 UTC. QDateTime equality compares instants, so the offset the reader
    // keeps does not matter.
    QCOMPARE(cotacao.data, QDateTime(QDate(2026, 3, 2), QTime(12, 15), Qt::UTC));

    const CrmMailMessage &pedido = got.at(1).mail;
    // The dash and the euro sign come from bytes that Windows-1252 maps differently from Latin-1,
    // so this checks that the named charset is honoured.
    QCOMPARE(pedido.assunto, QStringLiteral("Pedido – entrega € 150"));
    QCOMPARE(pedido.de, QStringLiteral("Márcia Gonçalves"));
    QCOMPARE(pedido.para, QStringLiteral("cliente@exemplo.test"));
    QCOMPARE(pedido.data, QDateTime(QDate(2026, 3, 3), QTime(14, 30), Qt::UTC));

    // The program's own sender: a bare address, the time it was sent.
    const CrmMailMessage &orcamento = got.at(2).mail;
    QCOMPARE(orcamento.assunto, QStringLiteral("Orçamento nº 7 — ação"));
    // With no display name, the sender field falls back to the bare address.
    QCOMPARE(orcamento.de, QStringLiteral("vendas@loja.test"));
    QCOMPARE(orcamento.para, QStringLiteral("cliente@exemplo.test"));
    // A minute of slack either way. On failure the ISO time the reader produced is printed.
    QVERIFY2(qAbs(orcamento.data.secsTo(mSentAt)) <= 60, qPrintable(orcamento.data.toString(Qt::ISODate)));

    // The bytes are the mailbox's own: the mbox's quoted ">From " line too.
    QList<QByteArray> bytes;
    for (const MailboxMessage &m : got)
        bytes << m.mail.content;
    // Sorting makes the comparison independent of the order in which the reader returned the
    // messages.
    std::sort(bytes.begin(), bytes.end());
    const QList<QByteArray> expected = DeliveredMail::mailboxBytes(path, maildir);
    QCOMPARE(expected.size(), 3);
    QCOMPARE(bytes, expected);
    // Only the mbox format quotes a body line starting with "From "; a Maildir file holds the
    // message unchanged. So the quoted line appears exactly when the row is not the Maildir.
    QCOMPARE(cotacao.content.contains("\r\n>From the desk"), !maildir);
}

void TestMailboxReader::messageFiles()
{
    // Writes the bytes under mDir and returns the path. The empty case creates a zero-byte file.
    const auto write = [this](const char *name, const QByteArray &bytes) {
        const QString path = mDir.filePath(QString::fromLatin1(name));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    };
    // Raw 8-bit headers of an old mail program: Windows-1252 when they are
    // not UTF-8.
    const QByteArray raw = "From: Jos\xe9 <jose@exemplo.com.br>\r\nTo: a@b.test\r\nSubject: Promo\xe7\xe3o\r\n"
                           "Date: Wed, 04 Mar 2026 08:00:00 -0300\r\n\r\nOi\r\n";
    // The bytes after "Jos" and "Promo" do not form valid UTF-8 sequences, so the reader has to
    // fall back to Windows-1252 for this header.
    const QString promocao = write("promocao.eml", raw);
    const QString pedido = write("pedido.eml", kPedido);
    const QString empty = write("vazia.eml", QByteArray());
    // The files are given as promotion, empty, order, but the result lists readable messages
    // oldest first: kPedido's Date is a day earlier. The unreadable file comes after them.
    const QList<MailboxMessage> got = MailboxReader::readFiles({promocao, empty, pedido});
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(0).mail.assunto, QStringLiteral("Pedido – entrega € 150"));
    QCOMPARE(got.at(1).mail.assunto, QStringLiteral("Promoção"));
    QCOMPARE(got.at(1).mail.de, QStringLiteral("José"));
    // The content is the file's bytes untouched; only the header fields are decoded.
    QCOMPARE(got.at(1).mail.content, raw);
    // A file that holds no message is listed, named, with its reason.
    QVERIFY(!got.at(2).isValid());
    // name() gives the bare file name, without the directory.
    QCOMPARE(got.at(2).name(), QStringLiteral("vazia.eml"));
    QCOMPARE(got.at(2).error, QStringLiteral("Não É Uma Mensagem de E-Mail..."));
    // A single message file given as the mailbox.
    QCOMPARE(MailboxReader::read(promocao).size(), 1);
}

void TestMailboxReader::unreadableMailboxes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    // "missing" is never created. "folder" is created empty, so it exists but has none of a
    // Maildir's structure.
    const QString missing = mDir.filePath(QStringLiteral("nao-existe"));
    const QString folder = mDir.filePath(QStringLiteral("pasta-comum"));
    QDir().mkpath(folder);
    // The expected messages embed the full path exactly as it was passed in.
    QTest::newRow("missing") << missing
                             << QStringLiteral("Não Foi Possível Ler a Caixa de Correio \"%1\"...").arg(missing);
    QTest::newRow("folder that is no Maildir")
        << folder << QStringLiteral("A Pasta \"%1\" Não É Uma Caixa de Correio Maildir...").arg(folder);
}

void TestMailboxReader::unreadableMailboxes()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    try {
        MailboxReader::read(path);
        // Reached only if read returns instead of throwing.
        QFAIL("an unreadable mailbox was read");
    } catch (const UserError &e) {
        // The message must match word for word, path included.
        QCOMPARE(e.message(), message);
    }
}

QTEST_GUILESS_MAIN(TestMailboxReader)
#include "tst_mailboxreader.moc"
