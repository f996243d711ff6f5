// The EDI agent's pass on both backends over AGENTE_EDI and real folders,
// with the form windows recorded by a driver that stands in for them: which
// files are taken and when, the memo's lines, and what ends a pass.

#include "TestInstallation.h"

#include "common/Errors.h"
#include "engine/edi/EdiAgentPass.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

namespace {

class RecordingDriver : public EdiFormDriver
{
public:
    QSet<QString> open;
    QSet<QString> pending;
    QString failOn;  // a file whose import fails
    QStringList pressed;

    bool isOpen(const QString &f) override { return open.contains(f); }
    bool hasPendingOperation(const QString &f) override { return pending.contains(f); }
    void exportOn(const QString &f) override { pressed.append(QStringLiteral("E ") + f); }
    void importOn(const QString &f, const QString &file) override
    {
        // The failure is thrown before recording, so a failed file never appears in pressed.
        if (QFileInfo(file).fileName() == failOn)
            throw UserError(QStringLiteral("Erro ao Gravar o EDI"));
        pressed.append(QStringLiteral("I ") + f + QLatin1Char(' ') + QFileInfo(file).fileName());
    }
};

} // namespace

class TestEdiAgentPass : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestInstallation> mInst;
    QString mEdi;
    QString mIn;

    // Returns false when no installation exists for the current backend. Otherwise it creates
    // EDI/ENTRADA under the installation root, the folder that the agent rows below point at.
    bool prepare()
    {
        mInst = TestInstallation::forCurrentBackend();
        if (!mInst)
            return false;
        mEdi = QDir(mInst->root()).filePath(QStringLiteral("EDI"));
        mIn = QDir(mEdi).filePath(QStringLiteral("ENTRADA"));
        QDir().mkpath(mIn);
        return true;
    }

    void agentRow(const char *tipo, const char *form, const QString &caminho = {})
    {
        mInst->data().execute(QStringLiteral("INSERT INTO AGENTE_EDI (TIPO, FORMULARIO, CAMINHO) VALUES (:T, :F, :C)"),
                              {{QStringLiteral("T"), QString::fromLatin1(tipo)}, {QStringLiteral("F"), QString::fromLatin1(form)},
                               {QStringLiteral("C"), caminho}});
    }

    // The modification time written here is what the pass compares with its given now to decide
    // whether a file has settled.
    void file(const QString &name, const QDateTime &modified)
    {
        QFile f(QDir(mIn).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1000123\n");
        f.flush();
        f.setFileTime(modified, QFileDevice::FileModificationTime);
    }

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void importsSettledFilesOnce()
    {
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        const QDateTime now = QDateTime::currentDateTime();
        // A Windows path under C:\QMZ reaches ENTRADA, and the memo lines keep this path as
        // written, followed by the file name.
        agentRow("I", "PEDIDOS", QStringLiteral("C:\\QMZ\\EDI\\ENTRADA\\"));
        RecordingDriver driver;
        QStringList lines;
        EdiAgentPass pass(mInst->data(), driver, mEdi, mInst->root(), [&](const QString &l) { lines.append(l); });

        // An empty folder: no window pressed, no line.
        QVERIFY(pass.run(now));
        QVERIFY(driver.pressed.isEmpty());
        QVERIFY(lines.isEmpty());

        file(QStringLiteral("b.txt"), now.addSecs(-120));
        file(QStringLiteral("a.txt"), now.addSecs(-120));
        file(QStringLiteral("c.txt"), now.addSecs(-120));
        // Written five seconds before now, so this file still counts as being written and is not
        // taken yet.
        file(QStringLiteral("novo.txt"), now.addSecs(-5));
        QDir(mIn).mkdir(QStringLiteral("pasta"));
        QFile outside(QDir(mEdi).filePath(QStringLiteral("fora.txt")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();
        // A subfolder and a link to a file outside ENTRADA are never imported, and the link is
        // left in place.
        QVERIFY(QFile::link(outside.fileName(), QDir(mIn).filePath(QStringLiteral("link.txt"))));
        QVERIFY(pass.run(now));
        // Files are taken in name order, whatever order they were created in.
        QCOMPARE(driver.pressed, (QStringList{QStringLiteral("I PEDIDOS a.txt"), QStringLiteral("I PEDIDOS b.txt"),
                                              QStringLiteral("I PEDIDOS c.txt")}));
        QCOMPARE(lines.first(), QStringLiteral("Importação:PEDIDOS Arquivo=C:\\QMZ\\EDI\\ENTRADA\\a.txt PROCESSADO"));
        QCOMPARE(lines.size(), 6);
        // The file still being written waits for a later pass.
        QCOMPARE(QDir(mIn).entryList(QDir::Files), (QStringList{QStringLiteral("link.txt"), QStringLiteral("novo.txt")}));
        driver.pressed.clear();
        // Two minutes later the recent file has settled and is imported, and the files already
        // taken are not pressed again.
        QVERIFY(pass.run(now.addSecs(120)));
        QCOMPARE(driver.pressed, QStringList{QStringLiteral("I PEDIDOS novo.txt")});
    }

    // Agent rows are handled in the order they were inserted. COMPRAS is open and exports, VENDAS
    // has a pending operation and is skipped with a line, and PEDIDOS imports 1.txt before 2.txt
    // fails. The failure makes run() return false and adds its message as the last memo line.
    void windowsOpenPendingAndFailing()
    {
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        const QDateTime now = QDateTime::currentDateTime();
        agentRow("E", "COMPRAS");
        agentRow("E", "VENDAS");
        agentRow("I", "PEDIDOS", QStringLiteral("ENTRADA/"));
        agentRow("E", "DEPOIS");
        file(QStringLiteral("1.txt"), now.addSecs(-120));
        file(QStringLiteral("2.txt"), now.addSecs(-120));
        RecordingDriver driver;
        driver.open = {QStringLiteral("COMPRAS"), QStringLiteral("VENDAS")};
        driver.pending = {QStringLiteral("VENDAS")};
        driver.failOn = QStringLiteral("2.txt");
        QStringList lines;
        EdiAgentPass pass(mInst->data(), driver, mEdi, mInst->root(), [&](const QString &l) { lines.append(l); });
        QVERIFY(!pass.run(now));
        QCOMPARE(driver.pressed, (QStringList{QStringLiteral("E COMPRAS"), QStringLiteral("I PEDIDOS 1.txt")}));
        QCOMPARE(lines, (QStringList{QString(), QStringLiteral("Exportação:COMPRAS PROCESSADO"),
                                     QStringLiteral("Formulário VENDAS com Operação Pendente: Ignorado Nesta Passagem"),
                                     QStringLiteral("Importação:PEDIDOS Arquivo=ENTRADA/1.txt PROCESSADO"), QString(),
                                     QStringLiteral("Erro ao Gravar o EDI")}));
        // The work done before the error stays: 1.txt is gone, 2.txt waits.
        QCOMPARE(QDir(mIn).entryList(QDir::Files), QStringList{QStringLiteral("2.txt")});
    }

    void undeletableFileAndFolderOutside()
    {
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        // The test relies on a read-only folder blocking deletes, which does not hold for the
        // superuser.
        if (geteuid() == 0)
            QSKIP("o superusuário apaga arquivos de pastas somente leitura");
        const QDateTime now = QDateTime::currentDateTime();
        // The same folder twice: a file that stays is still imported once.
        agentRow("I", "PEDIDOS", QStringLiteral("ENTRADA"));
        agentRow("I", "PEDIDOS", QStringLiteral("ENTRADA/"));
        // A folder outside the installation root is not read; the memo's last line names it.
        agentRow("I", "OUTRO", QStringLiteral("/etc/"));
        file(QStringLiteral("preso.txt"), now.addSecs(-120));
        // The folder is made read-only so the imported file cannot be deleted.
        QFile::setPermissions(mIn, QFile::ReadOwner | QFile::ExeOwner);
        RecordingDriver driver;
        QStringList lines;
        EdiAgentPass pass(mInst->data(), driver, mEdi, mInst->root(), [&](const QString &l) { lines.append(l); });
        const bool completed = pass.run(now);
        // Write access is restored before any check, so a failing check cannot leave the folder
        // impossible to remove.
        QFile::setPermissions(mIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(driver.pressed, QStringList{QStringLiteral("I PEDIDOS preso.txt")});
        QVERIFY(lines.contains(QStringLiteral("Não Foi Possível Apagar o Arquivo: ") + QDir(mIn).filePath(QStringLiteral("preso.txt"))));
        QVERIFY(!completed);
        QVERIFY(lines.last().contains(QStringLiteral("/etc")));
    }
};

QTEST_GUILESS_MAIN(TestEdiAgentPass)
#include "tst_ediagentpass.moc"
