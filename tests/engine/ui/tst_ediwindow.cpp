// The form window's EDI buttons on the sample order window: a partner's
// file read into the order's items (the fixed skip of a defaulted field,
// a fatal stop that keeps nothing), and the order written out as a file.
#include "FormWindowEnv.h"

#include "TestFtpServer.h"

#include "ChildWindowShell.h"

#include "SampleBusiness.h"
#include "SampleBusinessTables.h"

#include "common/Decimal.h"
#include "engine/edi/EdiAgentPass.h"
#include "engine/ui/EdiWindowDriver.h"
#include "engine/ui/EngineWindows.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/schema/TableSpec.h"
#include "engine/edi/EdiWindowServices.h"
#include "engine/ui/TFEDI_Transf.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

class TestEdiWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Clears the error reporter's handler after each test function, so a handler set during one
    // test does not reach the next.
    void cleanup() { ErrorReporter::setHandler({}); }
    void importIntoTheItems();
    void exportWritesTheOrder();
    void ftpRobotReceivesAndSends();
    void agentPressesTheWindow();
    void agentImportsIntoNewRecords();
    void purchaseOrdersToTwoSuppliers();
};

namespace {

// The EDI rights on the order form, and the install root the EDI folder
// lies under.
void grantEdi(SessionState &s, const QString &root)
{
    // Points the session at the given root, loads user 1 and grants every right on PEDIDOS, import
    // and export included. The old rights row is deleted first, so the insert leaves exactly one.
    s.installRoot = root;
    s.user.load(s.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    s.dados->execute(QStringLiteral("DELETE FROM USUARIOS_FORMULARIOS WHERE USUARIO = 1 AND FORMULARIO = 'PEDIDOS'"));
    s.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, "
                                    "EXCLUSAO, NAVEGACAO, CANCELAMENTO, EDI_IMPORT, EDI_EXPORT) "
                                    "VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S', 'S', 'S', 'S')"));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Makes the parent folders first. A failed open fails the test through QVERIFY, which returns
    // only from this helper, so the caller goes on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file the agent takes at once: written two minutes ago, as far as its
// time tells.
void writeSettledFile(const QString &path, const QByteArray &bytes)
{
    writeFile(path, bytes);
    // The time is set through a second handle opened for reading and writing, because setFileTime
    // works on an open file.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing file reads as empty, so the compare that follows fails instead of stopping the
    // test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestEdiWindow::importIntoTheItems()
{
    TEST_INSTALLATION(inst);
    FormWindowEnv env(std::move(inst));
    SessionState &s = env.session;
    grantEdi(s, env.inst->root());
    Connection &d = *s.dicionario;
    // The ITENS layout imports into the PEDIDOS form. Record type 2 goes to PEDIDOS_ITENS; type 3
    // targets the same table but names a field it lacks.
    d.execute(QStringLiteral("INSERT INTO EDI (EDI, DESCRICAO, TIPO, TIPO_POSICAO, TIPO_TAMANHO, FORMULARIO) "
                             "VALUES ('ITENS', 'Itens do Parceiro', 1, 1, 1, 'PEDIDOS')"));
    d.execute(QStringLiteral("INSERT INTO EDI_REGISTROS (EDI, TIPO_REGISTRO, DESCRICAO, TABELA_DESTINO) VALUES "
                             "('ITENS', '2', 'Item', 'PEDIDOS_ITENS')"));
    d.execute(QStringLiteral("INSERT INTO EDI_REGISTROS (EDI, TIPO_REGISTRO, DESCRICAO, TABELA_DESTINO) VALUES "
                             "('ITENS', '3', 'Errado', 'PEDIDOS_ITENS')"));
    // Each row gives layout, record type, order, field, kind, position, size and decimals. PRODUTO
    // is text at 2 for 13 characters, QUANTIDADE a number at 15 for 7 with 3 decimals, and PRECO a
    // number at 22 for 10 with 2.
    for (const char *row : {"('ITENS', '2', 1, 'PRODUTO', 'A', 2, 13, 0)", "('ITENS', '2', 2, 'QUANTIDADE', 'N', 15, 7, 3)",
                            "('ITENS', '2', 3, 'PRECO', 'N', 22, 10, 2)", "('ITENS', '3', 1, 'NAO_EXISTE', 'A', 2, 3, 0)"})
        d.execute(QStringLiteral("INSERT INTO EDI_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, POSICAO, TAMANHO, DECIMAIS) "
                                 "VALUES %1")
                      .arg(QLatin1String(row)));
    s.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES ('P1', 'Um', 0)"));
    s.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES ('P2', 'Dois', 0)"));

    // Opens the order window on order 2 and runs its EDI transfer window unattended.
    auto w = env.open();
    w->filterToRecord(2);
    w->EDITransf()->setUnattended(true, 2);
    const QString folder = QDir(s.installRoot).filePath(QStringLiteral("EDI"));
    // Line one traced through the layout: character 1 is record type 2, and characters 2–14 hold
    // "P1" padded with spaces. Characters 15–21 hold "0001500", which is 1.500 with three
    // decimals, and 22–31 hold "0000012345", which is 123.45 with two. The closing empty line adds
    // no item.
    const QByteArray items = "2P1           00015000000012345\r\n"
                             "2P2           00020000000000100\r\n"
                             "\r\n";
    // Reads order 2's items from the table through the window's connection.
    const auto itemRows = [&] {
        return w->session().connection().select(
            QStringLiteral("SELECT PRODUTO, QUANTIDADE, PRECO FROM PEDIDOS_ITENS WHERE PEDIDO = 2 ORDER BY ITEM"));
    };

    // A line of a record type whose field the items lack: nothing is kept
    // and the file stays for a re-run.
    writeFile(QDir(folder).filePath(QStringLiteral("errado.txt")), items + "3ABC\r\n");
    // ediImportFile is taken relative to the EDI folder under the install root, and SpeedButton20
    // starts the import.
    w->edi().ediImportFile = QStringLiteral("errado.txt");
    w->toolButton(QStringLiteral("SpeedButton20"))->click();
    // The import stops on the unknown field with one reported message. No item is kept, not even
    // those from the type 2 lines before it.
    QCOMPARE(env.reported,
             QStringList{QStringLiteral("Campos NAO_EXISTE do EDI Não Encontrado na Tabela ou Formulário Destino")});
    QCOMPARE(itemRows().rowCount(), 0);
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("errado.txt"))));
    // The session's rules switch is on after the failed import, as it is after the good one below.
    QVERIFY(w->session().switches().rules);
    env.reported.clear();

    // A path outside the EDI folder is refused before anything is read.
    writeFile(QDir(s.installRoot).filePath(QStringLiteral("fora.txt")), items);
    // This name climbs out of the EDI folder. The refusal names the file and leaves it where it
    // was.
    w->edi().ediImportFile = QStringLiteral("../fora.txt");
    w->toolButton(QStringLiteral("SpeedButton20"))->click();
    QCOMPARE(env.reported.size(), 1);
    QVERIFY2(env.reported.first().contains(QStringLiteral("fora.txt")), qPrintable(env.reported.first()));
    QVERIFY(QFile::exists(QDir(s.installRoot).filePath(QStringLiteral("fora.txt"))));
    env.reported.clear();

    writeFile(QDir(folder).filePath(QStringLiteral("itens.txt")), items);
    w->edi().ediImportFile = QStringLiteral("itens.txt");
    w->toolButton(QStringLiteral("SpeedButton20"))->click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(w->EDITransf()->Label1->text(), QStringLiteral("Com Sucesso"));
    // The rows joined an edit of the order, which the save stores.
    QVERIFY(w->session().operationPending());
    // SpeedButton3 saves the order, which ends the pending operation and stores the imported
    // items.
    w->toolButton(QStringLiteral("SpeedButton3"))->click();
    QCOMPARE(env.reported, QStringList());
    QVERIFY(!w->session().operationPending());
    const RowSet rows = itemRows();
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("P1"));
    QCOMPARE(rows.value(1, 0).toString(), QStringLiteral("P2"));
    // QUANTIDADE defaults to 1, a value already there: the fixed layout
    // keeps it. PRECO had none and takes the file's.
    for (qsizetype i = 0; i < 2; ++i)
        QCOMPARE(Decimal::fromVariant(rows.value(i, 1)).value_or(Decimal()), Decimal::fromMantissa(1, 0));
    QCOMPARE(Decimal::fromVariant(rows.value(0, 2)).value_or(Decimal()), Decimal::fromMantissa(12345, 2));
    QCOMPARE(Decimal::fromVariant(rows.value(1, 2)).value_or(Decimal()), Decimal::fromMantissa(100, 2));
    // After success the file leaves the EDI folder. One BACKUP_EDI_*.TXT in the install root then
    // holds its exact bytes.
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("itens.txt"))));
    const QStringList backups = QDir(s.installRoot).entryList({QStringLiteral("BACKUP_EDI_*.TXT")}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(readAll(QDir(s.installRoot).filePath(backups.first())), items);
    QVERIFY(w->session().switches().rules);

    // The rows go to the table together: one the table refuses (a product
    // already on the order) stays out with its message, the rows around it
    // are kept and shown, and the bar counted the file's lines.
    const QString schema = s.dados->schemaOf(env.inst->environment().dataDatabase);
    // A unique index on PEDIDO and PRODUTO makes the table refuse a product that is already on the
    // order.
    s.dados->execute(s.dados->dialect().createIndex(schema, QStringLiteral("IX_ITENS_PEDIDO_PRODUTO"),
                                                    QStringLiteral("PEDIDOS_ITENS"),
                                                    {QStringLiteral("PEDIDO"), QStringLiteral("PRODUTO")}, true));
    s.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES ('P3', 'Tres', 0)"));
    // Four lines: P3 at 7.00, P1, which is already on the order, P4, and P3 again. P4 is added to
    // PRODUTOS after the file is written but before the import.
    writeFile(QDir(folder).filePath(QStringLiteral("mais.txt")), "2P3           00010000000000700\r\n"
                                                                 "2P1           00010000000000900\r\n"
                                                                 "2P4           00010000000000800\r\n"
                                                                 "2P3           00010000000000600\r\n");
    s.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES ('P4', 'Quatro', 0)"));
    w->edi().ediImportFile = QStringLiteral("mais.txt");
    w->toolButton(QStringLiteral("SpeedButton20"))->click();
    QCOMPARE(env.reported, QStringList());
    // Errors appear in Label1, not through the reporter. The memo holds the refusal twice, once
    // for P1 and once for the repeated P3, and the progress bar's maximum is the four lines.
    QCOMPARE(w->EDITransf()->Label1->text(), QStringLiteral("******* COM ERROS *******"));
    const QString refused = QStringLiteral("Erro ao Gravar o EDI\nEDI:ITENS-Itens do Parceiro\nTipo Registro:2");
    QCOMPARE(w->EDITransf()->Memo1->toPlainText().count(refused), 2);
    QCOMPARE(w->EDITransf()->ProgressBar1->maximum(), 4);
    Dataset &itemsShown = w->session().model().dataSet(1);
    // The items dataset holds the four rows the table took: P1, P2, P3 and P4.
    QCOMPARE(itemsShown.rowCount(), 4);
    w->toolButton(QStringLiteral("SpeedButton3"))->click();
    QCOMPARE(env.reported, QStringList());
    const RowSet after = w->session().connection().select(
        QStringLiteral("SELECT PRODUTO, PRECO FROM PEDIDOS_ITENS WHERE PEDIDO = 2 ORDER BY ITEM"));
    QCOMPARE(after.rowCount(), 4);
    // The new rows follow P1 and P2, and P3 keeps the price of its first line, 7.00.
    QCOMPARE(after.value(2, 0).toString(), QStringLiteral("P3"));
    QCOMPARE(Decimal::fromVariant(after.value(2, 1)).value_or(Decimal()), Decimal::fromMantissa(700, 2));
    QCOMPARE(after.value(3, 0).toString(), QStringLiteral("P4"));
    QVERIFY(w->session().switches().rules);
}

void TestEdiWindow::exportWritesTheOrder()
{
    TEST_INSTALLATION(inst);
    FormWindowEnv env(std::move(inst));
    SessionState &s = env.session;
    grantEdi(s, env.inst->root());
    Connection &d = *s.dicionario;
    // PEDEXP exports from the PEDIDOS form. Its SQL takes the current order through :PEDIDO.
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT (EDI, DESCRICAO, TIPO, FORMULARIO) VALUES ('PEDEXP', 'Pedido', 1, 'PEDIDOS')"));
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_REGISTROS (EDI, TIPO_REGISTRO, SQL) VALUES "
                             "('PEDEXP', '1', 'SELECT PEDIDO, CLIENTE, TOTAL FROM PEDIDOS WHERE PEDIDO = :PEDIDO')"));
    // PEDIDO is written with the "00000" format as 00002, and TOTAL follows it with a decimal
    // comma, as 20,00.
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, TAMANHO, FORMATACAO) "
                             "VALUES ('PEDEXP', '1', 1, 'PEDIDO', 1, 5, '00000')"));
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, TAMANHO, FORMATACAO) "
                             "VALUES ('PEDEXP', '1', 2, 'TOTAL', 10, 8, '0.00')"));

    auto w = env.open();
    w->filterToRecord(2);
    w->EDITransf()->setUnattended(true, 2);
    // The menu entry presses the same button.
    w->EDIdeExportao1Click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(w->EDITransf()->Label1->text(), QStringLiteral("Geração dos Arquivos Concluída"));
    // Order 2's file lands in the EDI folder as 2.txt, and its line ends in CR LF.
    QCOMPARE(readAll(QDir(s.installRoot).filePath(QStringLiteral("EDI/2.txt"))), QByteArray("00002    20,00\r\n"));

    // A layout the order names by its identifier field writes into the
    // folder the user types for it, which must lie in the EDI folder.
    d.execute(QStringLiteral("UPDATE EDI_EXPORT SET IDENTIFICADOR_CAMPO = 'PEDIDO', IDENTIFICADOR_CHAVE = '2'"));
    QStringList asked;
    QString typed = QStringLiteral("SAIDA");
    // askParameter is replaced to record each label it is asked and to answer with `typed`.
    w->edi().askParameter = [&](const QString &label) -> std::optional<QString> {
        asked << label;
        return typed;
    };
    w->toolButton(QStringLiteral("SpeedButton22"))->click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(asked, QStringList{QStringLiteral("Local para Gravação dos Arquivos")});
    // The answer "SAIDA" becomes a folder under EDI that holds the same file.
    QCOMPARE(readAll(QDir(s.installRoot).filePath(QStringLiteral("EDI/SAIDA/2.txt"))), QByteArray("00002    20,00\r\n"));
    typed = QStringLiteral("../FORA");
    w->toolButton(QStringLiteral("SpeedButton22"))->click();
    QCOMPARE(env.reported, QStringList());
    // The refused folder is shown in the window under "Atenção:", with the memo naming it, and
    // nothing goes to the reporter. No file is written outside the EDI folder.
    QCOMPARE(w->EDITransf()->Label1->text(), QStringLiteral("Atenção:"));
    QVERIFY2(w->EDITransf()->Memo1->toPlainText().contains(QStringLiteral("FORA")),
             qPrintable(w->EDITransf()->Memo1->toPlainText()));
    QVERIFY(!QFile::exists(QDir(s.installRoot).filePath(QStringLiteral("FORA/2.txt"))));

    // Without the right nothing is written.
    s.dados->execute(QStringLiteral("UPDATE USUARIOS_FORMULARIOS SET EDI_EXPORT = 'N' WHERE USUARIO = 1"));
    // The EDI_EXPORT change is made before this window opens. Pressing export here only reports
    // "Acesso Negado...".
    auto refused = env.open();
    refused->filterToRecord(2);
    refused->toolButton(QStringLiteral("SpeedButton22"))->click();
    QCOMPARE(env.reported, QStringList{QStringLiteral("Acesso Negado...")});
}

void TestEdiWindow::ftpRobotReceivesAndSends()
{
    TEST_INSTALLATION(inst);
    FormWindowEnv env(std::move(inst));
    SessionState &s = env.session;
    grantEdi(s, env.inst->root());
    Connection &data = *s.dados;
    Connection &d = *s.dicionario;
    // The data database's schema, which the CREATE statements below need.
    const QString schema = data.schemaOf(env.inst->environment().dataDatabase);
    // The window's robot settings, by the order's key; the return tables.
    data.execute(TableSpec(QStringLiteral("EDI_OPCOES_PEDIDOS"))
                     .integer(QStringLiteral("PEDIDO"))
                     .text(QStringLiteral("FTP"), 60)
                     .text(QStringLiteral("USUARIO"), 30)
                     .text(QStringLiteral("SENHA"), 30)
                     .integer(QStringLiteral("TIPO"))
                     .text(QStringLiteral("EDI_IMPORT"), 20)
                     .text(QStringLiteral("EDI_EXPORT"), 20)
                     .text(QStringLiteral("CAMINHO_IMPORT"), 60)
                     .text(QStringLiteral("CAMINHO_EXPORT"), 60)
                     .text(QStringLiteral("EXTENSAO_ARQUIVO_IMPORT"), 20)
                     .text(QStringLiteral("CAMINHO_RETORNO"), 60)
                     .text(QStringLiteral("TAB_MASTER_RETORNO"), 30)
                     .text(QStringLiteral("ARQUIVO_ZIP"), 60)
                     .createStatement(data.dialect(), schema));
    // RET_MASTER numbers each received file in RETORNO and records its name and a one-letter TIPO.
    // RET_ITENS holds the file's lines under that number.
    data.execute(TableSpec(QStringLiteral("RET_MASTER"))
                     .identity(QStringLiteral("RETORNO"))
                     .dateTime(QStringLiteral("DATA_HORA"))
                     .text(QStringLiteral("ARQUIVO"), 255)
                     .text(QStringLiteral("TIPO"), 1)
                     .createStatement(data.dialect(), schema));
    data.execute(TableSpec(QStringLiteral("RET_ITENS"))
                     .integer(QStringLiteral("RETORNO"))
                     .text(QStringLiteral("PRODUTO"), 13)
                     .numeric(QStringLiteral("QTD"), 15, 3)
                     .createStatement(data.dialect(), schema));
    // describe writes a table's dictionary entry. text and number build text and integer field
    // entries named after the column.
    const auto describe = [&](const QString &table, int numid, const QList<FieldDef> &fields) {
        DictionaryRows::writeTable(d, DictionaryRows::table(table, table, numid, fields));
    };
    const auto text = [](const char *name, int size) {
        return DictionaryRows::field(QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("A"), size);
    };
    const auto number = [](const char *name) {
        return DictionaryRows::field(QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("N"), 10, 0);
    };
    describe(QStringLiteral("EDI_OPCOES_PEDIDOS"), 900010, {number("PEDIDO"), text("FTP", 60)});
    describe(QStringLiteral("RET_MASTER"), 900011,
             {number("RETORNO"), DictionaryRows::field(QStringLiteral("DATA_HORA"), QStringLiteral("Data"), QStringLiteral("D"), 10),
              text("ARQUIVO", 255), text("TIPO", 1)});
    describe(QStringLiteral("RET_ITENS"), 900012,
             {number("RETORNO"), text("PRODUTO", 13),
              DictionaryRows::field(QStringLiteral("QTD"), QStringLiteral("QTD"), QStringLiteral("N"), 15, 3)});
    // The PEDIDOS form reads its robot settings from EDI_OPCOES_PEDIDOS, one row per order key.
    d.execute(QStringLiteral("UPDATE FORMULARIOS SET OPCOES_EDI = 'EDI_OPCOES_PEDIDOS' WHERE FORMULARIO = 'PEDIDOS'"));
    // RET stores type 2 lines into RET_ITENS: PRODUTO at 2 for 13 characters and QTD at 15 for 7
    // with 3 decimals, so "0001500" reads 1.500.
    d.execute(QStringLiteral("INSERT INTO EDI (EDI, DESCRICAO, TIPO, TIPO_POSICAO, TIPO_TAMANHO, FORMULARIO) "
                             "VALUES ('RET', 'Retorno', 1, 1, 1, 'RETORNOS')"));
    d.execute(QStringLiteral("INSERT INTO EDI_REGISTROS (EDI, TIPO_REGISTRO, DESCRICAO, TABELA_DESTINO) VALUES "
                             "('RET', '2', 'Item', 'RET_ITENS')"));
    for (const char *row : {"('RET', '2', 1, 'PRODUTO', 'A', 2, 13, 0)", "('RET', '2', 2, 'QTD', 'N', 15, 7, 3)"})
        d.execute(QStringLiteral("INSERT INTO EDI_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, POSICAO, TAMANHO, DECIMAIS) "
                                 "VALUES %1")
                      .arg(QLatin1String(row)));
    // PEDEXP writes only the order number in five digits: 00002.
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT (EDI, DESCRICAO, TIPO, FORMULARIO) VALUES ('PEDEXP', 'Pedido', 1, 'PEDIDOS')"));
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_REGISTROS (EDI, TIPO_REGISTRO, SQL) VALUES "
                             "('PEDEXP', '1', 'SELECT PEDIDO FROM PEDIDOS WHERE PEDIDO = :PEDIDO')"));
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, TAMANHO, FORMATACAO) "
                             "VALUES ('PEDEXP', '1', 1, 'PEDIDO', 1, 5, '00000')"));

    // The server drops one download and refuses one delete, which drives the reconnect and the
    // error path below.
    TestFtpServer::Faults faults;
    faults.droppedDownloads = 1;
    faults.refusedDeletes = 1;
    QTemporaryDir serverDir;
    TestFtpServer server(serverDir.filePath(QStringLiteral("ftp")), QStringLiteral("parceiro"), QStringLiteral("s3nha"),
                         faults);
    QVERIFY(server.port() > 0);
    // Order 2's robot settings: this server and its login, TIPO 2, RET to receive and PEDEXP to
    // send. Remote folders are IN and OUT, only files matching "*.not" are taken, received copies
    // go under the local RET folder, and RET_MASTER is the file table.
    data.execute(QStringLiteral("INSERT INTO EDI_OPCOES_PEDIDOS (PEDIDO, FTP, USUARIO, SENHA, TIPO, EDI_IMPORT, EDI_EXPORT, "
                                "CAMINHO_IMPORT, CAMINHO_EXPORT, EXTENSAO_ARQUIVO_IMPORT, CAMINHO_RETORNO, "
                                "TAB_MASTER_RETORNO) VALUES (2, :FTP, 'parceiro', 's3nha', 2, 'RET', 'PEDEXP', 'IN', "
                                "'OUT', '*.not', 'RET', 'RET_MASTER')"),
                 {{QStringLiteral("FTP"), server.host()}});
    // R1 has one item line and R3 has two. Both match "*.not" despite the upper-case extension,
    // while OUTRO.TXT does not.
    writeFile(server.root() + QStringLiteral("/IN/R1.NOT"), "2MEIA         0001500\r\n");
    writeFile(server.root() + QStringLiteral("/IN/R3.NOT"), "2CAMISA       0000250\r\n2CALCA        0001000\r\n");
    writeFile(server.root() + QStringLiteral("/IN/OUTRO.TXT"), "2X\r\n");
    // The OUT folder is made beforehand on the server for the export below.
    QDir().mkpath(server.root() + QStringLiteral("/OUT"));

    auto w = env.open();
    w->filterToRecord(2);
    w->EDITransf()->setUnattended(true, 3);
    w->toolButton(QStringLiteral("SpeedButton20"))->click();
    QCOMPARE(env.reported, QStringList());
    const QString log = w->EDITransf()->Memo1->toPlainText();
    // The dropped download came again after a reconnect; the refused
    // delete is an error, and R1 was still imported only once.
    QVERIFY2(log.contains(QStringLiteral("Reconexão - Tentativa:1")), qPrintable(log));
    // The password given to the server does not appear in the log.
    QVERIFY2(!log.contains(QStringLiteral("s3nha")), qPrintable(log));
    QCOMPARE(w->EDITransf()->Label1->text(), QStringLiteral("******* COM ERROS *******"));
    // There is one master row per received file. R1 comes first, stored with its local path
    // RET\R1.NOT, and R3 has TIPO N. The three item rows are one from R1 and two from R3.
    const RowSet masters = data.select(QStringLiteral("SELECT ARQUIVO, TIPO FROM RET_MASTER ORDER BY RETORNO"));
    QCOMPARE(masters.rowCount(), 2);
    QCOMPARE(masters.value(0, 0).toString(), QStringLiteral("RET\\R1.NOT"));
    QCOMPARE(masters.value(1, 1).toString(), QStringLiteral("N"));
    QCOMPARE(data.selectValue(QStringLiteral("SELECT COUNT(*) FROM RET_ITENS")).toInt(), 3);
    // R1 stays on the server because its delete was refused. R3 is gone from the server, and its
    // local copy under EDI/RET keeps the bytes.
    QVERIFY(QFile::exists(server.root() + QStringLiteral("/IN/R1.NOT")));
    QVERIFY(!QFile::exists(server.root() + QStringLiteral("/IN/R3.NOT")));
    QVERIFY(QFile::exists(server.root() + QStringLiteral("/IN/OUTRO.TXT")));
    QCOMPARE(readAll(QDir(s.installRoot).filePath(QStringLiteral("EDI/RET/R3.NOT"))),
             QByteArray("2CAMISA       0000250\r\n2CALCA        0001000\r\n"));

    // The export goes up under a temporary name and takes its own by a
    // rename; the order is marked as sent.
    w->toolButton(QStringLiteral("SpeedButton22"))->click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(w->EDITransf()->Label1->text(), QStringLiteral("Geração dos Arquivos Concluída"));
    // The file holds just the order number. The server's events show it stored as 2.txtTMP and
    // never stored under its final name.
    QCOMPARE(readAll(server.root() + QStringLiteral("/OUT/2.txt")), QByteArray("00002\r\n"));
    QVERIFY(server.events().contains(QStringLiteral("STOR 2.txtTMP")));
    QVERIFY(!server.events().contains(QStringLiteral("STOR 2.txt")));
    // The send is recorded once in EDI_ENVIADOS for PEDEXP and order 2, and once in
    // LOG_EDI_ENVIADOS.
    QCOMPARE(data.selectValue(QStringLiteral("SELECT COUNT(*) FROM EDI_ENVIADOS WHERE EDI_EXPORT = 'PEDEXP' AND REGISTRO = 2"))
                 .toInt(),
             1);
    QCOMPARE(data.selectValue(QStringLiteral("SELECT COUNT(*) FROM LOG_EDI_ENVIADOS")).toInt(), 1);

    // Compressed: one archive beside the files, sent under its own name.
    data.execute(QStringLiteral("UPDATE EDI_OPCOES_PEDIDOS SET TIPO = 3, ARQUIVO_ZIP = 'PEDIDOS.ZIP'"));
    // With TIPO 3 and ARQUIVO_ZIP set, one PEDIDOS.ZIP holding 2.txt goes to OUT.
    w->toolButton(QStringLiteral("SpeedButton22"))->click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(w->EDITransf()->Label1->text(), QStringLiteral("Geração dos Arquivos Concluída"));
    // Read back by another zip reader than the one that wrote it.
    QProcess unzip;
    // Python's zipfile reads 2.txt out of the archive and writes it to standard output. The wait
    // is bounded at 20 seconds.
    unzip.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
                 server.root() + QStringLiteral("/OUT/PEDIDOS.ZIP"), QStringLiteral("2.txt")});
    QVERIFY(unzip.waitForFinished(20000));
    QCOMPARE(unzip.readAllStandardOutput(), QByteArray("00002\r\n"));
    // The archive is also kept in the local EDI folder, and the log row of this send carries a
    // compression time.
    QVERIFY(QFile::exists(QDir(s.installRoot).filePath(QStringLiteral("EDI/PEDIDOS.ZIP"))));
    QCOMPARE(data.selectValue(QStringLiteral("SELECT COUNT(*) FROM LOG_EDI_ENVIADOS WHERE TEMPO_COMPACTACAO IS NOT NULL"))
                 .toInt(),
             1);
    // EDI_ENVIADOS still holds one row: sending order 2 again adds none.
    QCOMPARE(data.selectValue(QStringLiteral("SELECT COUNT(*) FROM EDI_ENVIADOS")).toInt(), 1);
}

void TestEdiWindow::agentPressesTheWindow()
{
    TEST_INSTALLATION(inst);
    FormWindowEnv env(std::move(inst));
    SessionState &s = env.session;
    grantEdi(s, env.inst->root());
    s.settings.ediAgentAttempts = 2;
    // The agent takes files for the PEDIDOS form from AGENTE/ under the EDI folder. Both files
    // carry the same item line.
    s.dados->execute(QStringLiteral("INSERT INTO AGENTE_EDI (TIPO, FORMULARIO, CAMINHO) VALUES ('I', 'PEDIDOS', 'AGENTE/')"));
    const QString folder = QDir(s.installRoot).filePath(QStringLiteral("EDI/AGENTE"));
    for (const char *name : {"a.txt", "b.txt"})
        writeSettledFile(QDir(folder).filePath(QLatin1String(name)), "2P1           00015000000012345\r\n");
    // The shell opens the registered engine windows, and the driver works them and sends its
    // messages to `lines`.
    ChildWindowShell shell(s, registerEngineWindows);
    QStringList lines;
    const auto line = [&](const QString &text) { lines << text; };
    EdiWindowDriver driver(shell, line);
    const QString ediFolder = QDir(s.installRoot).filePath(QStringLiteral("EDI"));

    // The agent stores the new order before pressing receive, and nobody
    // is there to fill its required client: the pass ends with that
    // message, the window opened by its registry name and left without an
    // operation, the files kept.
    QVERIFY(!EdiAgentPass(*s.dados, driver, ediFolder, s.installRoot, line).run());
    // The message reaches the agent's lines, not the error reporter.
    QCOMPARE(lines, QStringList{QStringLiteral("Campo \"Cliente\" Preenchimento Obrigatório...")});
    QCOMPARE(env.reported, QStringList());
    // childrenOf lists the TFExecute windows the shell holds; here that is only the one the pass
    // opened.
    auto windows = shell.childrenOf<TFExecute>();
    QCOMPARE(windows.size(), 1);
    QVERIFY(!windows.first()->session().operationPending());
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("a.txt"))));

    // A window with an operation pending is left alone, with a line.
    lines.clear();
    // Starting an insert leaves an operation pending on that window.
    windows.first()->records().insert();
    // Skipping the busy window does not fail the pass: run() returns true, and no second window
    // opens.
    QVERIFY(EdiAgentPass(*s.dados, driver, ediFolder, s.installRoot, line).run());
    QCOMPARE(lines, QStringList{QStringLiteral("Formulário PEDIDOS com Operação Pendente: Ignorado Nesta Passagem")});
    QCOMPARE(shell.childrenOf<TFExecute>().size(), 1);
}

void TestEdiWindow::agentImportsIntoNewRecords()
{
    TEST_INSTALLATION(inst);
    FormWindowEnv env(std::move(inst));
    SessionState &s = env.session;
    s.installRoot = env.inst->root();
    s.settings.ediAgentAttempts = 2;
    Connection &data = *s.dados;
    Connection &d = *s.dicionario;
    // A form whose key the table numbers at the save.
    TableDef batches = DictionaryRows::table(
        QStringLiteral("LOTES_EDI"), QStringLiteral("Lotes"), 900030,
        {DictionaryRows::field(QStringLiteral("LOTE"), QStringLiteral("Lote"), QStringLiteral("+"), 10),
         DictionaryRows::field(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), QStringLiteral("A"), 40)});
    // Registers LOTES_EDI_ITENS as a detail of LOTES_EDI. The stored items carry their batch's
    // LOTE, as the join below shows.
    batches.details.append({10, QStringLiteral("LOTES_EDI_ITENS")});
    const TableDef items = DictionaryRows::table(
        QStringLiteral("LOTES_EDI_ITENS"), QStringLiteral("Itens dos Lotes"), 900031,
        {DictionaryRows::field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10),
         DictionaryRows::field(QStringLiteral("LOTE"), QStringLiteral("Lote"), QStringLiteral("N"), 10, 0),
         DictionaryRows::field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), QStringLiteral("A"), 13),
         DictionaryRows::field(QStringLiteral("QTD"), QStringLiteral("Quantidade"), QStringLiteral("N"), 15, 3)});
    SampleBusinessTables::add(d, data, {items, batches});
    FormDef form;
    form.formulario = QStringLiteral("LOTES");
    form.descricao = QStringLiteral("Lotes Recebidos");
    form.numid = 900032;
    // The LOTES form shows the batch in one view and its items in another.
    form.views << SampleBusiness::view(10, 2, batches, QStringLiteral("Lote"))
               << SampleBusiness::view(20, 1, items, QStringLiteral("Itens"));
    DictionaryRows::writeForm(d, form);
    s.user.load(data.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    // User 1 gets every right on LOTES, import included, but no export right.
    data.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, "
                                "NAVEGACAO, CANCELAMENTO, EDI_IMPORT) VALUES (1, 'LOTES', 'S', 'S', 'S', 'S', 'S', 'S')"));
    d.execute(QStringLiteral("INSERT INTO EDI (EDI, DESCRICAO, TIPO, TIPO_POSICAO, TIPO_TAMANHO, FORMULARIO) "
                             "VALUES ('LOTE_IN', 'Lote', 1, 1, 1, 'LOTES')"));
    d.execute(QStringLiteral("INSERT INTO EDI_REGISTROS (EDI, TIPO_REGISTRO, DESCRICAO, TABELA_DESTINO) VALUES "
                             "('LOTE_IN', '2', 'Item', 'LOTES_EDI_ITENS')"));
    for (const char *row : {"('LOTE_IN', '2', 1, 'PRODUTO', 'A', 2, 13, 0)", "('LOTE_IN', '2', 2, 'QTD', 'N', 15, 7, 3)"})
        d.execute(QStringLiteral("INSERT INTO EDI_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, POSICAO, TAMANHO, DECIMAIS) "
                                 "VALUES %1")
                      .arg(QLatin1String(row)));
    // The agent takes files for the LOTES form from AGENTE/.
    data.execute(QStringLiteral("INSERT INTO AGENTE_EDI (TIPO, FORMULARIO, CAMINHO) VALUES ('I', 'LOTES', 'AGENTE/')"));
    const QString folder = QDir(s.installRoot).filePath(QStringLiteral("EDI/AGENTE"));
    // Three settled files: a.txt with two item lines, and b.txt and c.txt with one each.
    writeSettledFile(QDir(folder).filePath(QStringLiteral("a.txt")), "2MEIA         0001500\r\n2LUVA         0000250\r\n");
    writeSettledFile(QDir(folder).filePath(QStringLiteral("b.txt")), "2CAMISA       0002000\r\n");
    writeSettledFile(QDir(folder).filePath(QStringLiteral("c.txt")), "2CALCA        0001000\r\n");
    ChildWindowShell shell(s, registerEngineWindows);
    QStringList lines;
    EdiWindowDriver driver(shell, [&](const QString &text) { lines << text; });
    // Each call builds a new EdiAgentPass over the same driver, so passes share the shell's
    // windows.
    const auto pass = [&] {
        return EdiAgentPass(*s.dados, driver, QDir(s.installRoot).filePath(QStringLiteral("EDI")), s.installRoot,
                            [&](const QString &text) { lines << text; })
            .run();
    };

    // Each file a new record, stored by the agent before the receive, its
    // lines in that record's items, saved; the folder empties.
    QVERIFY2(pass(), qPrintable(lines.join(u'|')));
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(u'|') + lines.join(u'|')));
    // Keeps only the per-file result lines. The files are taken in name order: a, b, c.
    QStringList processed;
    for (const QString &text : std::as_const(lines)) {
        if (text.startsWith(QStringLiteral("Importação:")))
            processed << text;
    }
    QCOMPARE(processed, (QStringList{QStringLiteral("Importação:LOTES Arquivo=AGENTE/a.txt PROCESSADO"),
                                     QStringLiteral("Importação:LOTES Arquivo=AGENTE/b.txt PROCESSADO"),
                                     QStringLiteral("Importação:LOTES Arquivo=AGENTE/c.txt PROCESSADO")}));
    // Each line read from a file is also echoed into the agent's lines.
    QVERIFY(lines.contains(QStringLiteral("2LUVA         0000250")));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    // Three batches, one per file, and four items. Rows 0 and 1 come from a.txt and share a batch,
    // while b.txt and c.txt each have their own. LUVA's 0000250 reads 0.250.
    QCOMPARE(data.selectValue(QStringLiteral("SELECT COUNT(*) FROM LOTES_EDI")).toInt(), 3);
    const RowSet stored = data.select(QStringLiteral("SELECT I.PRODUTO, I.QTD, L.LOTE FROM LOTES_EDI_ITENS I "
                                                     "JOIN LOTES_EDI L ON L.LOTE = I.LOTE ORDER BY I.ITEM"));
    QCOMPARE(stored.rowCount(), 4);
    QCOMPARE(stored.value(0, 0).toString(), QStringLiteral("MEIA"));
    QCOMPARE(Decimal::fromVariant(stored.value(1, 1)).value_or(Decimal()), Decimal::fromMantissa(250, 3));
    QCOMPARE(stored.value(2, 0).toString(), QStringLiteral("CAMISA"));
    QCOMPARE(stored.value(0, 2), stored.value(1, 2));
    QVERIFY(stored.value(1, 2) != stored.value(2, 2));
    QVERIFY(stored.value(2, 2) != stored.value(3, 2));
    const auto windows = shell.childrenOf<TFExecute>();
    QCOMPARE(windows.size(), 1);
    QVERIFY(!windows.first()->session().operationPending());

    // An empty folder: nothing is pressed and nothing is written.
    lines.clear();
    // A pass over the empty folder still returns true, logs nothing and adds no batch.
    QVERIFY(pass());
    QCOMPARE(lines, QStringList());
    QCOMPARE(data.selectValue(QStringLiteral("SELECT COUNT(*) FROM LOTES_EDI")).toInt(), 3);
}

void TestEdiWindow::purchaseOrdersToTwoSuppliers()
{
    TEST_INSTALLATION(inst);
    FormWindowEnv env(std::move(inst));
    SessionState &s = env.session;
    s.installRoot = env.inst->root();
    Connection &data = *s.dados;
    Connection &d = *s.dicionario;
    const QString schema = data.schemaOf(env.inst->environment().dataDatabase);
    // PEDIDOS_COMPRAS is created with no dictionary entry. Each purchase order names its
    // suggestion, its supplier in ENTIDADE, and a cycle.
    data.execute(TableSpec(QStringLiteral("PEDIDOS_COMPRAS"))
                     .integer(QStringLiteral("PEDIDO_COMPRA"))
                     .integer(QStringLiteral("SUGESTAO_COMPRA"))
                     .integer(QStringLiteral("ENTIDADE"))
                     .integer(QStringLiteral("CICLO_ELETRONICO"))
                     .createStatement(data.dialect(), schema));
    const TableDef suggestions = DictionaryRows::table(
        QStringLiteral("TRANSFORMACOES_SUGESTOES"), QStringLiteral("Sugestões"), 900020,
        {DictionaryRows::field(QStringLiteral("SUGESTAO_COMPRA"), QStringLiteral("Sugestão"), QStringLiteral("N"), 10, 0),
         DictionaryRows::field(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), QStringLiteral("A"), 40),
         DictionaryRows::field(QStringLiteral("OPERADOR_LOGISTICO"), QStringLiteral("Operador"), QStringLiteral("N"), 10, 0)});
    // Through the designer's DDL, with the columns every form's table has.
    SampleBusinessTables::add(d, data, {suggestions});
    FormDef form;
    form.formulario = QStringLiteral("SUGESTOES");
    form.descricao = QStringLiteral("Sugestões de Compra");
    form.numid = 900021;
    // The SUGESTOES form shows one suggestion per record.
    form.views << SampleBusiness::view(10, 2, suggestions, QStringLiteral("Sugestão"));
    DictionaryRows::writeForm(d, form);
    s.user.load(data.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    data.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, "
                                "NAVEGACAO, EDI_EXPORT) VALUES (1, 'SUGESTOES', 'S', 'S', 'S', 'S', 'S')"));
    // PC belongs to the PEDIDOS_COMPRAS form, yet the SUGESTOES window presses it, and the export
    // covers the shown suggestion's purchase orders.
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT (EDI, DESCRICAO, TIPO, FORMULARIO) VALUES ('PC', 'Pedido', 1, 'PEDIDOS_COMPRAS')"));
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_REGISTROS (EDI, TIPO_REGISTRO, SQL) VALUES "
                             "('PC', '1', 'SELECT PEDIDO_COMPRA, ENTIDADE FROM PEDIDOS_COMPRAS WHERE PEDIDO_COMPRA = :PEDIDO_COMPRA')"));
    // A line is the order number in three digits followed by the supplier in two, so order 101 of
    // supplier 10 gives "10110".
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, TAMANHO, FORMATACAO) "
                             "VALUES ('PC', '1', 1, 'PEDIDO_COMPRA', 1, 3, '000')"));
    d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, TAMANHO, FORMATACAO) "
                             "VALUES ('PC', '1', 2, 'ENTIDADE', 4, 2, '00')"));

    QTemporaryDir serverDir;
    // One server per supplier, each with its own login.
    TestFtpServer first(serverDir.filePath(QStringLiteral("a")), QStringLiteral("fa"), QStringLiteral("pa"));
    TestFtpServer second(serverDir.filePath(QStringLiteral("b")), QStringLiteral("fb"), QStringLiteral("pb"));
    QVERIFY(first.port() > 0 && second.port() > 0);
    // Supplier 10 sends through the first server and supplier 20 through the second. Neither row
    // names a folder, and files land at each server's root.
    data.execute(QStringLiteral("INSERT INTO ENTIDADES_EDI_ROBO (ENTIDADE, EDI_EXPORT, FTP, USUARIO, SENHA, TIPO) "
                                "VALUES (10, 'PC', :H, 'fa', 'pa', 2)"),
                 {{QStringLiteral("H"), first.host()}});
    data.execute(QStringLiteral("INSERT INTO ENTIDADES_EDI_ROBO (ENTIDADE, EDI_EXPORT, FTP, USUARIO, SENHA, TIPO) "
                                "VALUES (20, 'PC', :H, 'fb', 'pb', 2)"),
                 {{QStringLiteral("H"), second.host()}});
    data.execute(QStringLiteral("INSERT INTO TRANSFORMACOES_SUGESTOES (SUGESTAO_COMPRA, DESCRICAO) VALUES (7, 'Semana')"));
    // Suggestion 7 holds orders 101 and 103 of supplier 10 and order 102 of supplier 20. Order 104
    // belongs to suggestion 8.
    for (const char *row : {"(101, 7, 10)", "(102, 7, 20)", "(103, 7, 10)", "(104, 8, 10)"})
        data.execute(QStringLiteral("INSERT INTO PEDIDOS_COMPRAS (PEDIDO_COMPRA, SUGESTAO_COMPRA, ENTIDADE) VALUES %1")
                         .arg(QLatin1String(row)));
    // Sent before: not sent again.
    data.execute(QStringLiteral("INSERT INTO EDI_ENVIADOS (EDI_EXPORT, REGISTRO) VALUES ('PC', 103)"));

    auto w = env.open(QStringLiteral("SUGESTOES"));
    w->filterToRecord(7);
    w->EDITransf()->setUnattended(true, 2);
    QStringList asked;
    // Both questions go unanswered with nullopt, and the export still sends to both suppliers.
    w->edi().askParameter = [&](const QString &label) -> std::optional<QString> {
        asked << label;
        return std::nullopt;
    };
    w->toolButton(QStringLiteral("SpeedButton22"))->click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(asked, (QStringList{QStringLiteral("Fornecedor"), QStringLiteral("Ciclo")}));
    QCOMPARE(w->EDITransf()->Label1->text(), QStringLiteral("Geração dos Arquivos Concluída"));
    QCOMPARE(readAll(first.root() + QStringLiteral("/101.txt")), QByteArray("10110\r\n"));
    QCOMPARE(readAll(second.root() + QStringLiteral("/102.txt")), QByteArray("10220\r\n"));
    // Each order reaches only its own supplier's server. Order 103, already in EDI_ENVIADOS, is
    // not written again.
    QVERIFY(!QFile::exists(first.root() + QStringLiteral("/102.txt")));
    QVERIFY(!QFile::exists(first.root() + QStringLiteral("/103.txt")));
    const RowSet sent = data.select(QStringLiteral("SELECT REGISTRO FROM EDI_ENVIADOS ORDER BY REGISTRO"));
    // Three rows: the new 101 and 102 beside the 103 that was there before.
    QCOMPARE(sent.rowCount(), 3);
    QCOMPARE(sent.value(0, 0).toInt(), 101);
    QCOMPARE(sent.value(1, 0).toInt(), 102);

    // A suggestion of a logistic operator sends through the operator's
    // robot, whatever the suppliers' own.
    data.execute(QStringLiteral("INSERT INTO OPERADORES_LOGISTICO (OPERADOR_LOGISTICO, EDI_EXPORT, FTP, USUARIO, SENHA, "
                                "CAMINHO_EXPORT, TIPO) VALUES (5, 'PC', :H, 'fa', 'pa', 'OPER', 2)"),
                 {{QStringLiteral("H"), first.host()}});
    QDir().mkpath(first.root() + QStringLiteral("/OPER"));
    data.execute(QStringLiteral("INSERT INTO TRANSFORMACOES_SUGESTOES (SUGESTAO_COMPRA, DESCRICAO, OPERADOR_LOGISTICO) "
                                "VALUES (8, 'Operador', 5)"));
    // Suggestion 8 holds order 104 of supplier 10. It is written as "10410" into OPER and recorded
    // as sent.
    w->filterToRecord(8);
    w->toolButton(QStringLiteral("SpeedButton22"))->click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(w->EDITransf()->Label1->text(), QStringLiteral("Geração dos Arquivos Concluída"));
    QCOMPARE(readAll(first.root() + QStringLiteral("/OPER/104.txt")), QByteArray("10410\r\n"));
    QCOMPARE(data.selectValue(QStringLiteral("SELECT COUNT(*) FROM EDI_ENVIADOS WHERE REGISTRO = 104")).toInt(), 1);
}

QTEST_MAIN(TestEdiWindow)
#include "tst_ediwindow.moc"
