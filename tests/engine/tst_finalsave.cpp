// The final save of a form window: which result its text returns, the robot
// commands it collects and queues with the save, the fiscal XML files that
// appear only for a committed save and only inside the fiscal folder, and
// the refusals that stop the save before its commit.

#include "RecordsFixture.h"

#include "common/Errors.h"
#include "common/outbox/OutboxDelivery.h"
#include "engine/records/FinalSave.h"
#include "engine/records/XmlFileSender.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestFinalSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs every test function once for each global row added here, so each case is
    // repeated for every backend row that TestInstallation provides.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void batchOfTheNamedTable_data();
    void batchOfTheNamedTable();
    void xmlBytesInTheDeclaredEncoding_data();
    void xmlBytesInTheDeclaredEncoding();

    void commandsCollectedAndQueued_data();
    void commandsCollectedAndQueued();
    void xmlFilesFollowTheCommit();
    void refusedFileNames_data();
    void refusedFileNames();
    void failedCommitLeavesNoFile();
    void serverErrorAndPassPhrase();
    void bankSlipsWithoutTheirService();
};

namespace {

// Temporary table whose rows name the XML files the final save writes. ARQUIVO is the file name
// and XML is its text. The trailing CRLF lets xmlRow statements be appended directly after it.
const QString kXmlTable = QStringLiteral("CREATE TEMP TABLE NFE_XML (ARQUIVO VARCHAR(200), XML TEXT);\r\n");

// Extends RecordsEnv with a fiscal folder under the installation root and helpers to open the
// orders window with a final save, drain the outbox, and list queued rows and written files.
struct Env : RecordsEnv
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : RecordsEnv(std::move(installation))
    {
        // The constructor does not create the folder. files() on a missing folder returns an empty
        // list, and refusedFileNames creates it explicitly when it needs files inside.
        fiscalFolder = QDir(inst->root()).filePath(QStringLiteral("NFE"));
        session.installRoot = inst->root();
    }

    void printForms(const QString &first, const QString &second)
    {
        // Sets both print-form slots of PEDIDOS. The commandsCollectedAndQueued rows show that
        // DANFE, eDOC (in either slot) and DACTE lead to collected commands, while lowercase danfe
        // collects none, so the match is case-sensitive.
        session.dicionario->execute(
            QStringLiteral("UPDATE FORMULARIOS SET IMPRESSAO = :A, IMPRESSAO_2 = :B WHERE FORMULARIO = 'PEDIDOS'"),
            {{QStringLiteral("A"), first}, {QStringLiteral("B"), second}});
    }

    // Pairs the opened window with a FinalSave that this struct owns. The window pointer refers to
    // a window that Env owns. The save services capture the FinalSave by raw pointer, so the Saver
    // must outlive every save run through that window.
    struct Saver
    {
        Window *window = nullptr;
        std::unique_ptr<FinalSave> finalSave;
    };

    // The orders window with the final save wired as the form window wires it.
    Saver openOrders(const QString &finalSaveSql)
    {
        // The final-save SQL is stored for PEDIDOS before the window opens.
        tableSql(QStringLiteral("PEDIDOS"), QStringLiteral("SQL_GRAVACAO_FINAL"), finalSaveSql);
        Saver s;
        s.window = &open(QStringLiteral("PEDIDOS"));
        s.finalSave = std::make_unique<FinalSave>(*s.window->ops);
        s.finalSave->setFiscalFolder(fiscalFolder);
        FinalSave *fs = s.finalSave.get();
        // Routes the save's final-save and rollback hooks to this FinalSave. The robot call and
        // replication are no-ops, so tests observe only what lands in FILA_ENVIOS and on disk.
        s.window->save->services().finalSave = [fs](const QString &text) { return fs->run(text); };
        s.window->save->services().rolledBack = [fs] { fs->rolledBack(); };
        s.window->save->services().callRobot = [] {};
        s.window->save->services().replicate = [] {};
        return s;
    }

    // What the drainer does after the commit.
    void drain()
    {
        // A delivery with just the XML file sender registered, run for a single pass over the data
        // session. Robot rows are therefore never delivered here and stay queued.
        OutboxDelivery delivery(QStringLiteral("teste"));
        delivery.registerSender(FinalSave::kXmlFileKind,
                                std::make_shared<XmlFileSender>(fiscalFolder, inst->root()));
        delivery.pass(*session.dados);
    }

    QStringList queued(const QString &kind)
    {
        // Returns the CONTEUDO of each row of the given kind in ENVIO order. DESTINO and SITUACAO
        // are selected, but only column 0 is read.
        const RowSet rows = session.dados->select(
            QStringLiteral("SELECT CONTEUDO, DESTINO, SITUACAO FROM FILA_ENVIOS WHERE TIPO = :T ORDER BY ENVIO"),
            {{QStringLiteral("T"), kind}});
        QStringList list;
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            list << rows.value(i, 0).toString();
        return list;
    }

    // Every file under the fiscal folder, temporary ones included.
    QStringList files() const
    {
        QStringList list;
        const QDir dir(fiscalFolder);
        // Hidden is included so dot-prefixed temporary names are listed. Only plain files in the
        // folder itself are listed, so files in subfolders such as sub/NF124.xml never appear.
        for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            list << f.fileName();
        return list;
    }

    QString fiscalFolder;
};

// Starts a new order with customer 2, unlike commandsCollectedAndQueued, which edits the last
// existing order.
void typeOrder(RecordsEnv::Window &w)
{
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
}

// A recursive CTE numbers rows from 1 up to the count and inserts the command text followed by the
// number. For example, (3, "C") inserts C1, C2 and C3.
QString commandsSql(int rows, const QString &command)
{
    return QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                          "INSERT INTO NFE_COMANDOS (COMANDO) SELECT '%2' || I FROM N")
        .arg(rows)
        .arg(command);
}

// One NFE_XML row as a statement ending in CRLF, so several rows can be concatenated after
// kXmlTable. The values are spliced in as literals.
QString xmlRow(const QString &name, const QString &xml)
{
    return QStringLiteral("INSERT INTO NFE_XML (ARQUIVO, XML) VALUES ('%1', '%2');\r\n").arg(name, xml);
}

// A file that cannot be opened yields the marker text instead of empty bytes, so a missing file
// shows up plainly in a failed QCOMPARE.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

} // namespace

void TestFinalSave::batchOfTheNamedTable_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("named");
    QTest::addColumn<QString>("batch");
    // batch joins the SQL and its closing SELECT with CRLF followed by a semicolon.
    const QString crlf = QStringLiteral("\r\n;");
    // The mask of named tables is 1 for NFE_COMANDOS, 2 for NFE_XML and 4 for COBRANCA_BANCARIA.
    // With none named, the batch ends in SELECT 1 AS STATUS.
    QTest::newRow("nothing") << "UPDATE X SET A = 1" << 0 << QStringLiteral("UPDATE X SET A = 1") + crlf + "SELECT 1 AS STATUS";
    // Matching ignores the leading '#' and letter case. Only NFE_COMANDOS gets a CREATE TEMP TABLE
    // prepended; SQL that names NFE_XML must create that table itself.
    QTest::newRow("#NFE_COMANDOS") << "INSERT INTO #NFE_COMANDOS VALUES ('a')" << 1
                                   << QStringLiteral("CREATE TEMP TABLE NFE_COMANDOS ( COMANDO VARCHAR(255) )") + crlf
                                          + "INSERT INTO #NFE_COMANDOS VALUES ('a')" + crlf + "SELECT * FROM NFE_COMANDOS";
    QTest::newRow("nfe_comandos") << "insert into nfe_comandos values ('a')" << 1
                                  << QStringLiteral("CREATE TEMP TABLE NFE_COMANDOS ( COMANDO VARCHAR(255) )") + crlf
                                         + "insert into nfe_comandos values ('a')" + crlf + "SELECT * FROM NFE_COMANDOS";
    QTest::newRow("NFE_XML") << "X NFE_XML" << 2 << QStringLiteral("X NFE_XML") + crlf + "SELECT * FROM NFE_XML";
    QTest::newRow("COBRANCA_BANCARIA") << "X COBRANCA_BANCARIA" << 4
                                       << QStringLiteral("X COBRANCA_BANCARIA") + crlf + "SELECT * FROM COBRANCA_BANCARIA";
    // Both tables named gives mask 3, yet the batch selects only from NFE_XML.
    QTest::newRow("commands and files") << "NFE_COMANDOS NFE_XML" << 3
                                        << QStringLiteral("NFE_COMANDOS NFE_XML") + crlf + "SELECT * FROM NFE_XML";
    // A name inside an SQL comment still counts.
    QTest::newRow("a name inside a comment") << "SELECT 2 -- NFE_XML" << 2
                                             << QStringLiteral("SELECT 2 -- NFE_XML") + crlf + "SELECT * FROM NFE_XML";
}

void TestFinalSave::batchOfTheNamedTable()
{
    QFETCH(QString, sql);
    QFETCH(int, named);
    QFETCH(QString, batch);
    // namedTables gives the mask, and batch is built from the same SQL and that mask.
    QCOMPARE(FinalSave::namedTables(sql), named);
    QCOMPARE(FinalSave::batch(sql, named), batch);
}

void TestFinalSave::xmlBytesInTheDeclaredEncoding_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QByteArray>("bytes");
    // With a Latin-1 declaration, ç and ã become the single bytes E7 and E3. Without a declaration
    // the text is written as UTF-8. A UTF-8 declaration is kept as it is, with no line added.
    QTest::newRow("ISO-8859-1") << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>ção</a>")
                                << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe7\xe3o</a>");
    QTest::newRow("no declaration") << QStringLiteral("<a>ção</a>") << QByteArray("<a>\xc3\xa7\xc3\xa3o</a>");
    QTest::newRow("declared UTF-8, no line added") << QStringLiteral("<?xml version='1.0' encoding='utf-8'?>\n<a>€</a>")
                                                   << QByteArray("<?xml version='1.0' encoding='utf-8'?>\n<a>\xe2\x82\xac</a>");
    // The euro sign has no ISO-8859-1 byte. Empty expected bytes mark this as a row that must be
    // refused.
    QTest::newRow("euro in ISO-8859-1") << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>€</a>")
                                        << QByteArray();
}

void TestFinalSave::xmlBytesInTheDeclaredEncoding()
{
    QFETCH(QString, xml);
    QFETCH(QByteArray, bytes);
    QString refused;
    QByteArray written;
    try {
        written = FinalSave::xmlBytes(xml, QStringLiteral("NF1.xml"));
    } catch (const UserError &e) {
        refused = e.message();
    }
    // For refused rows, only the message prefix carrying the file name is checked, since the
    // reason follows it.
    if (bytes.isEmpty()) {
        QVERIFY2(refused.startsWith(QStringLiteral("Não Foi Possível Gravar o Arquivo NF1.xml: ")), qPrintable(refused));
        return;
    }
    QCOMPARE(refused, QString());
    QCOMPARE(written, bytes);
}

void TestFinalSave::commandsCollectedAndQueued_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("central");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("queued");
    QTest::addColumn<QString>("refused");
    // The 60-character row expects only its first 50 characters as the collected command.
    const QString fifty = QString(50, QLatin1Char('X'));
    QTest::newRow("DANFE, three rows") << "DANFE" << "" << false << commandsSql(3, QStringLiteral("C"))
                                       << QStringList{"C1", "C2", "C3"} << 3 << "";
    QTest::newRow("eDOC second, one row") << "" << "eDOC" << false << commandsSql(1, QStringLiteral("C"))
                                          << QStringList{"C1"} << 1 << "";
    QTest::newRow("danfe is not DANFE") << "danfe" << "" << false << commandsSql(1, QStringLiteral("C")) << QStringList{}
                                        << 0 << "";
    // With a central server the commands are still collected, but queued is 0, so none go to
    // FILA_ENVIOS.
    QTest::newRow("DACTE with a central server") << "DACTE" << "" << true << commandsSql(2, QStringLiteral("C"))
                                                 << QStringList{"C1", "C2"} << 0 << "";
    QTest::newRow("60 characters") << "DANFE" << "" << false
                                   << QStringLiteral("INSERT INTO NFE_COMANDOS (COMANDO) VALUES ('%1')")
                                          .arg(fifty + QStringLiteral("0123456789"))
                                   << QStringList{fifty} << 1 << "";
    // 1001 rows exceed the limit of 1000, so the save is refused before it commits.
    QTest::newRow("1001 rows") << "DANFE" << "" << false << commandsSql(1001, QStringLiteral("C")) << QStringList{} << 0
                               << "A Gravação Final Retornou 1001 Comandos para o Robô de NF-e, Acima do Limite de 1000 "
                                  "por Gravação, a Gravação Não Foi Efetuada...";
}

void TestFinalSave::commandsCollectedAndQueued()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, central);
    QFETCH(QString, sql);
    QFETCH(QStringList, commands);
    QFETCH(int, queued);
    QFETCH(QString, refused);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.printForms(first, second);
    if (central)
        env.session.remoteServer = QStringLiteral("central");
    auto s = env.openOrders(sql);
    // An order already there: a new one would first reserve its key on
    // the central server.
    s.window->ops->last();
    s.window->ops->edit();
    // messageOf gives an empty string when the save succeeds, so successful rows compare equal to
    // an empty refusal.
    QCOMPARE(messageOf([&] { s.window->save->run(); }), refused);
    if (!refused.isEmpty()) {
        // After a refusal the edit is still pending and nothing has been queued.
        QVERIFY(s.window->form->operationPending());
        QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS")), 0);
        return;
    }
    QCOMPARE(s.finalSave->commands(), commands);
    QStringList sent;
    // Each robot row's CONTEUDO is JSON carrying the command under "comando". The first `queued`
    // collected commands must appear in order.
    for (const QString &row : env.queued(FinalSave::kRobotKind))
        sent << QJsonDocument::fromJson(row.toUtf8()).object().value(QStringLiteral("comando")).toString();
    QCOMPARE(sent, commands.mid(0, queued));
}

void TestFinalSave::xmlFilesFollowTheCommit()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    const QString latin = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><nfe>Ação</nfe>");
    // The second name is a Windows path whose part ending in NFE maps onto the fiscal folder. It
    // lands as sub/NF124.xml, as the later read shows.
    auto s = env.openOrders(kXmlTable + xmlRow(QStringLiteral("NF123.xml"), latin)
                            + xmlRow(QStringLiteral("C:\\QMZ\\NFE\\sub\\NF124.xml"), QStringLiteral("<nfe>ção</nfe>")));
    typeOrder(*s.window);
    s.window->save->run();

    // Committed: the rows wait for the drainer, the files under their
    // temporary names.
    QCOMPARE(env.queued(FinalSave::kXmlFileKind).size(), 2);
    // The single listed file is NF123.xml's temporary file, because files() does not descend into
    // sub.
    QCOMPARE(env.files().size(), 1);
    QVERIFY(FinalSave::isTemporaryName(env.files().value(0)));
    QVERIFY(!QFile::exists(env.fiscalFolder + QStringLiteral("/NF123.xml")));

    // What the next start does after a crash here: a temporary file that
    // no pending row names (a save that never committed) goes, the
    // committed ones are finished.
    const QString orphan = QStringLiteral(".NF9.xml.0.talvenor-tmp");
    QFile(env.fiscalFolder + QLatin1Char('/') + orphan).open(QIODevice::WriteOnly);
    // Exactly one file is removed: the orphan. NF123.xml's temporary file stays because a pending
    // row names it.
    QCOMPARE(XmlFileSender::removeOrphans(*env.session.dados, env.fiscalFolder, -60), 1);
    QCOMPARE(env.files().size(), 1);
    // The drain gives each temporary file its final name and marks both rows ENVIADO.
    env.drain();
    QCOMPARE(env.files(), QStringList{QStringLiteral("NF123.xml")});
    QCOMPARE(readAll(env.fiscalFolder + QStringLiteral("/NF123.xml")),
             QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><nfe>A\xe7\xe3o</nfe>"));
    QCOMPARE(readAll(env.fiscalFolder + QStringLiteral("/sub/NF124.xml")), QByteArray("<nfe>\xc3\xa7\xc3\xa3o</nfe>"));
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS WHERE SITUACAO = 'ENVIADO'")), 2);

    // The parser reads back what the declaration says.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (!xmllint.isEmpty()) {
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--encode"), QStringLiteral("UTF-8"),
                             env.fiscalFolder + QStringLiteral("/NF123.xml")});
        QVERIFY(lint.waitForFinished());
        QVERIFY(lint.readAllStandardOutput().contains("<nfe>A\xc3\xa7\xc3\xa3o</nfe>"));
    }

    // A second save replaces the file; a drain that runs again changes nothing.
    s.window->ops->edit();
    s.window->save->run();
    env.drain();
    env.drain();
    QCOMPARE(env.files(), QStringList{QStringLiteral("NF123.xml")});
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS WHERE SITUACAO = 'ENVIADO'")), 4);
}

void TestFinalSave::refusedFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("message");
    // %1 is filled per row. %2 is left for the test body, which fills it with the fiscal folder in
    // native separators.
    const QString outside = QStringLiteral("O Caminho \"%1\" Está Fora da Pasta Permitida \"%2\"");
    QTest::newRow("parent folder") << "../talvenor.conf" << "<a/>" << outside.arg(QStringLiteral("../talvenor.conf"));
    QTest::newRow("absolute") << "/etc/x" << "<a/>" << outside.arg(QStringLiteral("/etc/x"));
    // fora is made a symbolic link inside the fiscal folder pointing to a folder outside it.
    QTest::newRow("a link pointing out") << "fora/x.xml" << "<a/>" << outside.arg(QStringLiteral("fora/x.xml"));
    QTest::newRow("a character its encoding lacks")
        << "NF1.xml" << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>€</a>"
        << QStringLiteral("Não Foi Possível Gravar o Arquivo NF1.xml: Há Caracteres que a Codificação ISO-8859-1 Não "
                          "Representa");
    // arquivo exists as a plain file, so no folder of that name can be made. Only the prefix is
    // compared because a system reason follows it.
    QTest::newRow("a folder that cannot be made") << "arquivo/x.xml" << "<a/>"
                                                  << QStringLiteral("Não Foi Possível Gravar o Arquivo arquivo/x.xml: "
                                                                    "Não Foi Possível Criar a Pasta ");
}

void TestFinalSave::refusedFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, xml);
    QFETCH(QString, message);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    QDir().mkpath(env.fiscalFolder);
    QFile plain(env.fiscalFolder + QStringLiteral("/arquivo"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString outsideFolder = QDir(env.inst->root()).filePath(QStringLiteral("fora"));
    QDir().mkpath(outsideFolder);
    QFile::link(outsideFolder, env.fiscalFolder + QStringLiteral("/fora"));

    // A valid ok.xml precedes the refused name, so the checks below also show that no temporary
    // file is left for it.
    auto s = env.openOrders(kXmlTable + xmlRow(QStringLiteral("ok.xml"), QStringLiteral("<a/>")) + xmlRow(name, xml));
    typeOrder(*s.window);
    const QString refused = messageOf([&] { s.window->save->run(); });
    // For the outside rows, outside.arg already replaced %1, leaving %2 as the lowest marker for
    // this arg.
    const QString expected = message.contains(QStringLiteral("%2"))
                                 ? message.arg(QDir::toNativeSeparators(env.fiscalFolder))
                                 : message;
    QVERIFY2(refused.startsWith(expected), qPrintable(refused));
    // The operation stays open, nothing committed, no file left.
    QVERIFY(s.window->form->operationPending());
    // The pending operation is cancelled before counting, and nothing must have been queued.
    s.window->ops->cancelConfirmed();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS")), 0);
    // Only the plain file made above remains in the fiscal folder.
    QCOMPARE(env.files(), QStringList{QStringLiteral("arquivo")});
    // Nothing was written through the link into the outside folder.
    QCOMPARE(QDir(outsideFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestFinalSave::failedCommitLeavesNoFile()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // A deferred constraint: the final save writes a row that only the
    // commit refuses.
    env.session.dados->execute(QStringLiteral("CREATE TABLE FS_ALVO (ID INTEGER PRIMARY KEY)"));
    // The reference to FS_ALVO is checked only at commit, so inserting ALVO 99 succeeds inside the
    // final save, and the commit then fails.
    env.session.dados->execute(QStringLiteral("CREATE TABLE FS_MARCA (ID INTEGER, ALVO INTEGER REFERENCES FS_ALVO (ID) "
                                              "DEFERRABLE INITIALLY DEFERRED)"));
    auto s = env.openOrders(QStringLiteral("INSERT INTO FS_MARCA (ID, ALVO) VALUES (1, 99);\r\n") + kXmlTable
                            + xmlRow(QStringLiteral("NF1.xml"), QStringLiteral("<a/>")));
    typeOrder(*s.window);
    // The failed commit leaves no file, no queued row, and nothing for a drain to produce.
    QVERIFY(!messageOf([&] { s.window->save->run(); }).isEmpty());
    QCOMPARE(env.files(), QStringList());
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS")), 0);
    env.drain();
    QCOMPARE(env.files(), QStringList());
}

void TestFinalSave::serverErrorAndPassPhrase()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.printForms(QStringLiteral("DANFE"), QString());
    // The pass phrase bound twice? Only the first marker is; the second
    // stays text, and the failing statement quotes its log row.
    auto s = env.openOrders(QStringLiteral("INSERT INTO NFE_COMANDOS (COMANDO) VALUES (#ENCRYPT#);\r\n"
                                           "INSERT INTO NFE_COMANDOS (COMANDO) VALUES ('#ENCRYPT#');\r\n"
                                           "SELECT * FROM TABELA_INEXISTENTE"));
    typeOrder(*s.window);
    const QString refused = messageOf([&] { s.window->save->run(); });
    // The refusal refers to the log row of the failing statement.
    QVERIFY2(refused.contains(QStringLiteral(" Log SQL:")), qPrintable(refused));
    // Neither the message nor any logged statement may contain the session's password salt.
    QVERIFY(!refused.contains(env.session.settings.passwordSalt));
    QVERIFY(s.window->form->operationPending());
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS")), 0);
    // The execution log is flushed so its rows can be read back from EXECUCOES_SQL.
    env.session.executionLog.flush();
    const RowSet logged = env.session.dados->select(
        QStringLiteral("SELECT SQL FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE LOCAL = :E"),
        {{QStringLiteral("E"), QStringLiteral("Gravação Final")}});
    QVERIFY(logged.rowCount() > 0);
    for (qsizetype i = 0; i < logged.rowCount(); ++i)
        QVERIFY(!logged.value(i, 0).toString().contains(env.session.settings.passwordSalt));
}

void TestFinalSave::bankSlipsWithoutTheirService()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Naming COBRANCA_BANCARIA sets mask 4, making the batch end by selecting the slips.
    auto s = env.openOrders(QStringLiteral("CREATE TEMP TABLE COBRANCA_BANCARIA (TITULO INTEGER);\r\n"
                                           "INSERT INTO COBRANCA_BANCARIA (TITULO) VALUES (1)"));
    typeOrder(*s.window);
    // With no loadBankSlips handler set, the save is refused with kBankSlipsMissing and the
    // operation stays pending.
    QCOMPARE(messageOf([&] { s.window->save->run(); }), FinalSave::kBankSlipsMissing);
    QVERIFY(s.window->form->operationPending());

    // Handed over when the window has the component.
    RowSet slips;
    // Once the handler is set, the same pending save is run again and the single slip row is
    // handed over.
    s.finalSave->loadBankSlips = [&](const RowSet &rows) { slips = rows; };
    s.window->save->run();
    QCOMPARE(slips.rowCount(), 1);
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFinalSave)
#include "tst_finalsave.moc"
