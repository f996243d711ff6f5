// Where a direct print may go, as a table of targets, and a print to a file
// target read back.
#include "common/Errors.h"
#include "engine/form/DirectPrintTarget.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks DirectPrintTarget::resolve against a table of names, then writes to a file target and to
// a device that does not exist.
class TestDirectPrintTarget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolve_data();
    void resolve();
    void printsLinesToAFile();
    void unwritableDeviceIsAMessage();
};

void TestDirectPrintTarget::resolve_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");  // -1 refused
    // The @ is replaced by the temporary root in both name and expected target before comparing.
    QTest::addColumn<QString>("target");  // "@" stands for the install root
    QTest::newRow("usb printer") << "/dev/usb/lp0" << int(DirectPrintTarget::Kind::Device) << "/dev/usb/lp0";
    QTest::newRow("serial port") << "/dev/ttyS0" << int(DirectPrintTarget::Kind::Device) << "/dev/ttyS0";
    // A path that climbs out of /dev is refused even though it starts with /dev.
    QTest::newRow("out of /dev") << "/dev/../etc/passwd" << -1 << "";
    // A bare name with none of the refused characters becomes a print queue.
    QTest::newRow("queue") << "Balcao_01" << int(DirectPrintTarget::Kind::Queue) << "Balcao_01";
    QTest::newRow("file under the root") << "etiquetas.txt" << int(DirectPrintTarget::Kind::File) << "@/etiquetas.txt";
    QTest::newRow("folder under the root") << "saida/nota.txt" << int(DirectPrintTarget::Kind::File) << "@/saida/nota.txt";
    // A Windows path under C:\QMZ is mapped under the root: C:\QMZ\SAIDA\nota.txt becomes
    // @/SAIDA/nota.txt, while another drive is refused.
    QTest::newRow("windows root") << "C:\\QMZ\\SAIDA\\nota.txt" << int(DirectPrintTarget::Kind::File) << "@/SAIDA/nota.txt";
    QTest::newRow("absolute inside the root") << "@/x.txt" << int(DirectPrintTarget::Kind::File) << "@/x.txt";
    QTest::newRow("absolute outside") << "/etc/cron.d/x" << -1 << "";
    QTest::newRow("climbing out") << "../x.txt" << -1 << "";
    QTest::newRow("windows elsewhere") << "D:\\saida.txt" << -1 << "";
    QTest::newRow("windows port") << "LPT1:" << -1 << "";
    // Names that lp would read as options, or that carry shell text or a line break, are refused.
    QTest::newRow("option as a queue") << "-o" << -1 << "";
    QTest::newRow("shell text") << "x; rm -rf ~" << -1 << "";
    QTest::newRow("line break") << "fila\nx" << -1 << "";
    QTest::newRow("empty") << "" << -1 << "";
}

void TestDirectPrintTarget::resolve()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, target);
    QTemporaryDir root;
    // Absolute names inside the root need the real temporary path to be recognised.
    name.replace(QLatin1Char('@'), root.path());
    try {
        const DirectPrintTarget t = DirectPrintTarget::resolve(name, root.path());
        QCOMPARE(int(t.kind()), kind);
        QCOMPARE(t.target(), QString(target).replace(QLatin1Char('@'), root.path()));
        // A queue prints through lp with these arguments, sending raw bytes.
        if (t.kind() == DirectPrintTarget::Kind::Queue)
            QCOMPARE(t.lpArguments(), (QStringList{"-d", target, "-o", "raw"}));
    } catch (const UserError &e) {
        QVERIFY2(kind == -1, qPrintable(e.message()));
        // Every refusal gives the same message with the name as given.
        QCOMPARE(e.message(), QStringLiteral("O destino de impressão \"%1\" não é permitido: informe um dispositivo em "
                                             "/dev, um arquivo na pasta da instalação ou o nome de uma fila de impressão.")
                                  .arg(name));
    }
}

// The old file is longer than the new content, so a truncating write is visible. Each line, the
// last one included, ends in CRLF and is encoded as UTF-8.
void TestDirectPrintTarget::printsLinesToAFile()
{
    QTemporaryDir root;
    QFile old(root.filePath(QStringLiteral("etiqueta.txt")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("conteudo anterior bem mais longo que o novo\r\n");
    old.close();
    const DirectPrintTarget t = DirectPrintTarget::resolve(QStringLiteral("etiqueta.txt"), root.path());
    t.write({QStringLiteral("PEDIDO 12"), QStringLiteral("Ação Ltda")});
    QFile f(root.filePath(QStringLiteral("etiqueta.txt")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("PEDIDO 12\r\nA\xc3\xa7\xc3\xa3o Ltda\r\n"));
}

void TestDirectPrintTarget::unwritableDeviceIsAMessage()
{
    QTemporaryDir root;
    // resolve() accepts a device path without checking that it exists; the failure only shows at
    // write() and is a UserError.
    const DirectPrintTarget t = DirectPrintTarget::resolve(QStringLiteral("/dev/nao-existe-lp9"), root.path());
    QVERIFY_THROWS_EXCEPTION(UserError, t.write({QStringLiteral("x")}));
}

QTEST_GUILESS_MAIN(TestDirectPrintTarget)
#include "tst_directprinttarget.moc"
