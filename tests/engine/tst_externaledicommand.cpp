// The converter a layout names, run for real: its command line split
// without a shell, its output file handed back (also after a failure), and
// a program that is missing, fails, hangs or is cancelled.

#include "common/Errors.h"
#include "engine/edi/ExternalEdiCommand.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class TestExternalEdiCommand : public QObject
{
    Q_OBJECT

private:
    // The temporary directory plays the install root; mEdi is its EDI folder, made once in
    // initTestCase and shared by every test.
    QTemporaryDir mRoot;
    QString mEdi;

    // A converter script under the install root (run directly, its own
    // interpreter named on its first line).
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = mRoot.filePath(name);
        QFile f(path);
        // An empty path comes back if the file cannot be written; callers ignore the result.
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("#!/bin/sh\n" + body);
        f.close();
        // Owner execute permission lets run() start the script directly, through the interpreter
        // on its first line.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        mEdi = QDir(mRoot.path()).filePath(QStringLiteral("EDI"));
        QVERIFY(QDir().mkpath(mEdi));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("file");
        // Words after EXECUTAR= split on spaces, with double quotes grouping "a b" into one word;
        // ARQUIVO= names the output file, and each part ends at ';'.
        QTest::newRow("program, quoted argument, file") << "EXECUTAR=conv.sh \"a b\" c;ARQUIVO=saida.txt;"
                                                        << QStringList{"conv.sh", "a b", "c"} << "saida.txt";
        QTest::newRow("final ; left out") << "EXECUTAR=conv.sh;ARQUIVO=saida.txt" << QStringList{"conv.sh"} << "saida.txt";
        QTest::newRow("no file") << "EXECUTAR=conv.sh x" << QStringList{"conv.sh", "x"} << "";
        QTest::newRow("empty quotes are a word") << "EXECUTAR=conv.sh \"\" y" << QStringList{"conv.sh", "", "y"} << "";
    }

    void parse()
    {
        QFETCH(QString, arquivo);
        QFETCH(QStringList, words);
        QFETCH(QString, file);
        const auto command = ExternalEdiCommand::parse(arquivo);
        QVERIFY(command);
        QCOMPARE(QStringList{command->program} + command->arguments, words);
        QCOMPARE(command->file, file);
        // Text with no EXECUTAR= part parses to no command.
        QVERIFY(!ExternalEdiCommand::parse(QStringLiteral("CAMINHO_ARQUIVO")));
    }

    void argumentsReachTheProgramAsTyped()
    {
        // The script writes each argument on its own line to saida.txt in its working directory,
        // then prints "convertido" on standard output.
        script(QStringLiteral("conv.sh"), "for a in \"$@\"; do echo \"$a\"; done > \"$PWD/saida.txt\"\necho convertido\n");
        const auto command = ExternalEdiCommand::parse(
            QStringLiteral("EXECUTAR=conv.sh \"com espaço\" $(touch x) ;ARQUIVO=C:\\QMZ\\EDI\\saida.txt;"));
        int idle = 0;
        // Options here are a 10 s limit, no cancel callback and an idle callback that counts its
        // calls.
        const auto out = ExternalEdiCommand::run(*command, mRoot.path(), mEdi, {10s, {}, [&] { ++idle; }});
        QVERIFY(!out.error);
        // The Windows path given in ARQUIVO= comes back as its file name under the EDI folder,
        // which is also where the script's $PWD pointed.
        QCOMPARE(out.fileToImport, QDir(mEdi).filePath(QStringLiteral("saida.txt")));
        QFile f(out.fileToImport);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("com espaço\n$(touch\nx)\n"));
        QVERIFY(!QFile::exists(QDir(mEdi).filePath(QStringLiteral("x"))));
        QVERIFY(!QFile::exists(mRoot.filePath(QStringLiteral("x"))));
        // The program's standard output lines end up in the returned log.
        QVERIFY(out.log.contains(QStringLiteral("convertido")));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<bool>("fileBack");
        QTest::addColumn<QString>("logged");
        // For a program that is missing, fails or hangs, the output file is still handed back; no
        // ARQUIVO= means nothing to import, and an absolute program path or a "..\" file name
        // outside the EDI folder gives no file.
        QTest::newRow("missing program, output still imported")
            << "EXECUTAR=nada.sh;ARQUIVO=antes.txt" << true << "Programa Não Pôde Ser Iniciado: ";
        QTest::newRow("program fails") << "EXECUTAR=falha.sh;ARQUIVO=antes.txt" << true << "Programa Terminou com Erro (3): ";
        QTest::newRow("program hangs") << "EXECUTAR=pendura.sh;ARQUIVO=antes.txt" << true << "Tempo Esgotado Executando: ";
        QTest::newRow("no file named") << "EXECUTAR=falha.sh" << false << "Nenhum Arquivo Informado em ARQUIVO=: Nada a Importar";
        QTest::newRow("program outside the install root") << "EXECUTAR=/bin/true;ARQUIVO=antes.txt" << false << "/bin/true";
        QTest::newRow("file outside the EDI folder") << "EXECUTAR=falha.sh;ARQUIVO=..\\fora.txt" << false << "fora.txt";
    }

    void failures()
    {
        QFETCH(QString, arquivo);
        QFETCH(bool, fileBack);
        QFETCH(QString, logged);
        // Both scripts and an empty antes.txt are written again for each row, so the file exists
        // before every run.
        script(QStringLiteral("falha.sh"), "exit 3\n");
        script(QStringLiteral("pendura.sh"), "exec sleep 30\n");
        QFile before(QDir(mEdi).filePath(QStringLiteral("antes.txt")));
        QVERIFY(before.open(QIODevice::WriteOnly));
        before.close();
        QElapsedTimer clock;
        clock.start();
        // With a 300 ms limit the 5 s bound checks that the script sleeping 30 s is ended, not
        // waited for.
        const auto out = ExternalEdiCommand::run(*ExternalEdiCommand::parse(arquivo), mRoot.path(), mEdi, {300ms, {}, {}});
        QVERIFY(clock.elapsed() < 5000);
        // Every row except the one with no file named must report an error.
        QVERIFY(out.error || logged.startsWith(QLatin1String("Nenhum")));
        QCOMPARE(!out.fileToImport.isEmpty(), fileBack);
        bool found = false;
        for (const QString &line : out.log)
            found = found || line.contains(logged);
        QVERIFY2(found, qPrintable(out.log.join(QLatin1Char('|'))));
    }

    void cancelEndsTheProgram()
    {
        script(QStringLiteral("pendura.sh"), "exec sleep 30\n");
        int asked = 0;
        const auto out = ExternalEdiCommand::run(*ExternalEdiCommand::parse(QStringLiteral("EXECUTAR=pendura.sh")), mRoot.path(),
                                                 mEdi, {10min, [&] { return ++asked > 2; }, {}});
        QVERIFY(out.error);
        QVERIFY(out.log.contains(QStringLiteral("Execução Cancelada: ") + mRoot.filePath(QStringLiteral("pendura.sh"))));
    }
};

QTEST_GUILESS_MAIN(TestExternalEdiCommand)
#include "tst_externaledicommand.moc"
