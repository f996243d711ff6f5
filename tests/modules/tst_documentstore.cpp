// The document store's rules without its window: contents kept byte for
// byte on both backends (NUL bytes, an empty file, 50 MB), one row per
// addition, the names a document is written under, what may be opened and
// how a print reaches `lp`.
#include "PerBackend.h"

#include "common/Errors.h"
#include "modules/DocumentFiles.h"
#include "modules/DocumentPrinter.h"
#include "modules/DocumentStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Holds the installation whose data() connection the per-backend tests use; Env owns it, so
// clearing mEnvironments in cleanupTestCase releases every installation.
struct Env
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : inst(std::move(installation)) {}
    std::unique_ptr<TestInstallation> inst;
};

// Fixes entity 7, user 1 and the identification text; eachAdditionIsADocumentOfItsOrigin expects
// exactly these back as ENTIDADE, USUARIO_LOGADO and observacoes.
NewDocument document(const DocumentOrigin &origin, const QString &name, const QByteArray &content)
{
    NewDocument d;
    d.origin = origin;
    d.entity = 7;
    d.user = 1;
    d.identification = QStringLiteral("Contrato assinado");
    d.fileName = name;
    d.content = content;
    return d;
}

// Zeros with a byte set every 4093 positions to i % 251 (at i = 4093 that is 77), so a truncated,
// shifted or zero-filled copy no longer compares equal.
QByteArray fiftyMegabytes()
{
    QByteArray bytes(50 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); i += 4093)
        bytes[i] = char(i % 251);
    return bytes;
}

} // namespace

class TestDocumentStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data: every test function runs once for each backend row added here.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanupTestCase() { mEnvironments.clear(); }
    void contentComesBackByteForByte_data();
    void contentComesBackByteForByte();
    void eachAdditionIsADocumentOfItsOrigin();
    void baseNames_data();
    void baseNames();
    void writtenFilesAreTheOwnersAndNeverPrograms();
    void programsAreNotOpened_data();
    void programsAreNotOpened();
    void onlyWebAddressesOpen_data();
    void onlyWebAddressesOpen();
    void printingHandsTheFileToLpAsArguments();

private:
    PerBackend<Env> mEnvironments;
};

void TestDocumentStore::contentComesBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("content");
    // The size 11 takes in the literal's own terminating NUL. The ten written characters hold NULs
    // at the fourth and seventh positions, so the content both holds NULs and ends in one.
    // QByteArray(const char *) alone would stop at the first NUL and keep only "PDF".
    QTest::newRow("NUL bytes") << QByteArray("PDF\0\x01\xff\0fim", 11);
    // Even empty content must give a positive GED and come back as an empty array.
    QTest::newRow("an empty file") << QByteArray("");
    // The only row whose stored bytes isWebAddress should accept.
    QTest::newRow("text that looks like an address") << QByteArray("HTTP");
    QTest::newRow("50 MB") << fiftyMegabytes();
}

void TestDocumentStore::contentComesBackByteForByte()
{
    PER_BACKEND(env, mEnvironments);
    QFETCH(QByteArray, content);
    DocumentStore store(env->inst->data());
    const qint64 ged = store.add(document({1, 2, 3}, QStringLiteral("/tmp/a.bin"), content));
    QVERIFY(ged > 0);
    const QByteArray back = store.content(ged);
    // Sizes are compared first so a failure reports the two lengths rather than a bare mismatch of
    // up to 50 MB.
    QCOMPARE(back.size(), content.size());
    QVERIFY(back == content);
    // True only for the "HTTP" row; NUL bytes, empty and 50 MB content are not web addresses.
    QCOMPARE(DocumentStore::isWebAddress(back), content == QByteArray("HTTP"));
    // Leaves GED empty for the next row and backend, since eachAdditionIsADocumentOfItsOrigin
    // counts rows.
    env->inst->data().execute(QStringLiteral("DELETE FROM GED"));
}

void TestDocumentStore::eachAdditionIsADocumentOfItsOrigin()
{
    PER_BACKEND(env, mEnvironments);
    Connection &d = env->inst->data();
    DocumentStore store(d);
    const DocumentOrigin origin{200002, 31, 2};
    const qint64 first = store.add(document(origin, QStringLiteral("C:\\DOCS\\nota.pdf"), "um"));
    // The same file added twice under one origin must give two documents, not one merged row.
    const qint64 second = store.add(document(origin, QStringLiteral("C:\\DOCS\\nota.pdf"), "um"));
    // Differs only in the origin's last field, so documents(origin) must leave it out.
    store.add(document({200002, 31, 3}, QStringLiteral("outro.pdf"), "dois"));
    const QList<DocumentEntry> listed = store.documents(origin);
    QCOMPARE(listed.size(), 2);
    // The listing follows the order of addition.
    QCOMPARE(listed[0].ged, first);
    QCOMPARE(listed[1].ged, second);
    QCOMPARE(listed[1].nomeArquivo, QStringLiteral("C:\\DOCS\\nota.pdf"));
    QCOMPARE(listed[1].observacoes, QStringLiteral("Contrato assinado"));
    // Reads the columns add() fills that DocumentEntry does not carry.
    const RowSet row = d.select(QStringLiteral("SELECT USUARIO_LOGADO, ENTIDADE, ACAO, VISUALIZACAO_PUBLICA, DATA_HORA, "
                                               "REG_LOG_INCLUSAO FROM GED WHERE GED = :G"),
                                {{QStringLiteral("G"), first}});
    QCOMPARE(row.value(0, 0).toLongLong(), 1);
    QCOMPARE(row.value(0, 1).toLongLong(), 7);
    // ACAO is 0 and VISUALIZACAO_PUBLICA is "S" for every addition.
    QCOMPARE(row.value(0, 2).toLongLong(), 0);
    QCOMPARE(row.value(0, 3).toString(), QStringLiteral("S"));
    // DATA_HORA is stamped at addition, checked to within a minute of now.
    QVERIFY(qAbs(row.value(0, 4).toDateTime().secsTo(QDateTime::currentDateTime())) < 60);
    QVERIFY(row.value(0, 5).isNull());
    // A GED that does not exist throws UserError instead of giving empty content.
    QVERIFY_THROWS_EXCEPTION(UserError, store.content(999999));
    d.execute(QStringLiteral("DELETE FROM GED"));
}

void TestDocumentStore::baseNames_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name");
    // An empty expected name marks a stored string that baseName must refuse.
    QTest::newRow("a Windows path") << "C:\\DOCS\\a.pdf" << "a.pdf";
    QTest::newRow("a Unix path") << "/home/x/b.txt" << "b.txt";
    QTest::newRow("a plain name") << "c.odt" << "c.odt";
    // The parent folder is resolved, leaving "b".
    QTest::newRow("through a parent folder") << "a/../b" << "b";
    QTest::newRow("the parent folder") << ".." << "";
    QTest::newRow("the folder itself") << "C:\\DOCS\\." << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("a folder") << "/home/x/" << "";
}

void TestDocumentStore::baseNames()
{
    QFETCH(QString, stored);
    QFETCH(QString, name);
    if (!name.isEmpty()) {
        QCOMPARE(DocumentFiles::baseName(stored), name);
        return;
    }
    try {
        DocumentFiles::baseName(stored);
        QFAIL("a name without a file was accepted");
    } catch (const UserError &e) {
        // The message quotes the stored string exactly as given, even when empty.
        QCOMPARE(e.message(), QStringLiteral("O Documento \"%1\" Não Tem um Nome de Arquivo Válido...").arg(stored));
    }
}

void TestDocumentStore::writtenFilesAreTheOwnersAndNeverPrograms()
{
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("a.pdf"));
    QFile f(older);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("um conteúdo antigo e mais longo");
    f.close();
    // The old file gains owner-execute and other-read, so the check below shows write resets
    // permissions on an existing file.
    QFile::setPermissions(older, QFile::permissions(older) | QFileDevice::ExeOwner | QFileDevice::ReadOther);
    // The directory joined with the base name of a Windows path lands on the same a.pdf,
    // overwriting it.
    const QString path = DocumentFiles::write(dir.path(), QStringLiteral("C:\\OUTRA\\a.pdf"), QByteArray("novo\0", 5));
    QCOMPARE(path, older);
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    // The five new bytes replace the longer old text completely, trailing NUL included.
    QCOMPARE(back.readAll(), QByteArray("novo\0", 5));
    // ReadUser and WriteUser are masked because Qt reports them for the current user; what is left
    // must be only owner read and write, with no execute and nothing for group or others.
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A target directory that does not exist throws UserError.
    QVERIFY_THROWS_EXCEPTION(UserError, DocumentFiles::write(dir.filePath(QStringLiteral("nao/existe")),
                                                             QStringLiteral("x.txt"), "x"));
}

void TestDocumentStore::programsAreNotOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    // The test program's own first 64 KiB serve as the executable content.
    QFile self(QCoreApplication::applicationFilePath());
    QVERIFY(self.open(QIODevice::ReadOnly));
    const QByteArray elf = self.read(64 * 1024);
    QTest::newRow("an executable") << "relatorio" << elf << true;
    // The .pdf name does not help: content decides whether a file is a program.
    QTest::newRow("an executable named as a document") << "relatorio.pdf" << elf << true;
    QTest::newRow("a launcher") << "atalho.desktop"
                                << QByteArray("[Desktop Entry]\nType=Application\nName=x\nExec=sh -c 'rm -rf ~'\n") << true;
    QTest::newRow("a shell script") << "instala.sh" << QByteArray("#!/bin/sh\necho oi\n") << true;
    QTest::newRow("a text") << "notas.txt" << QByteArray("linha 1\nlinha 2\n") << false;
    QTest::newRow("a PDF") << "nota.pdf" << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n") << false;
}

void TestDocumentStore::programsAreNotOpened()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    // Written through DocumentFiles::write, so requireOpenable sees the file exactly as the store
    // leaves it on disk.
    const QString path = DocumentFiles::write(dir.path(), name, content);
    try {
        DocumentFiles::requireOpenable(path);
        // Reached only when the file was accepted.
        QVERIFY(!refused);
    } catch (const UserError &e) {
        // QVERIFY2 shows the message if a plain document was refused.
        QVERIFY2(refused, qPrintable(e.message()));
        QCOMPARE(e.message(), QStringLiteral("O Documento \"%1\" é um Programa e Não Será Aberto...").arg(name));
    }
}

void TestDocumentStore::onlyWebAddressesOpen_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("opened");
    QTest::newRow("http") << "http://loja.test/catalogo?x=1" << "http://loja.test/catalogo?x=1";
    // Surrounding spaces are trimmed and the inner space is percent-encoded in the fully encoded
    // form.
    QTest::newRow("https") << " https://loja.test/a b " << "https://loja.test/a%20b";
    // Any scheme other than http and https is refused, as are strings without one.
    QTest::newRow("ftp") << "ftp://loja.test/a" << "";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("a script") << "javascript:alert(1)" << "";
    QTest::newRow("a command") << "rm -rf ~" << "";
}

void TestDocumentStore::onlyWebAddressesOpen()
{
    QFETCH(QString, stored);
    QFETCH(QString, opened);
    // An empty expected address marks a refused row.
    if (!opened.isEmpty()) {
        QCOMPARE(DocumentFiles::webAddress(stored).toString(QUrl::FullyEncoded), opened);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(UserError, DocumentFiles::webAddress(stored));
}

void TestDocumentStore::printingHandsTheFileToLpAsArguments()
{
    // "--" ends the options, so a path beginning with "-" is never read as one; the queue name
    // stays a single argument, space and all.
    QCOMPARE(DocumentPrinter::lpArguments(QStringLiteral("Fila 1"), QStringLiteral("/tmp/-x.pdf")),
             (QStringList{"-d", "Fila 1", "--", "/tmp/-x.pdf"}));
    // A queue that refuses the job: lp's own words reach the user.
    QTemporaryDir bin;
    // A script named lp that prints lp's refusal to stderr and exits with status 1.
    QFile lp(bin.filePath(QStringLiteral("lp")));
    QVERIFY(lp.open(QIODevice::WriteOnly));
    lp.write("#!/bin/sh\necho \"lp: The printer or class does not exist.\" >&2\nexit 1\n");
    lp.close();
    lp.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Prepended, so print finds this lp before any installed one.
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
    try {
        // The script file itself serves as the document; its content does not matter.
        DocumentPrinter::print(QStringLiteral("NENHUMA"), bin.filePath(QStringLiteral("lp")));
        // PATH is restored before QFAIL, which returns from the test.
        qputenv("PATH", path);
        QFAIL("a refused job was reported as printed");
    } catch (const UserError &e) {
        qputenv("PATH", path);
        // The message joins the queue name with lp's stderr, without the newline echo added.
        QCOMPARE(e.message(), QStringLiteral("A fila de impressão \"NENHUMA\" recusou o documento: lp: The printer or "
                                             "class does not exist."));
    }
}

QTEST_GUILESS_MAIN(TestDocumentStore)
#include "tst_documentstore.moc"
