// Bank slips in the real order window offscreen, on both backends: a record
// saved whose final save returns two slips, then the preview button of a
// form printing "BOLETO_COBREBEM" writes their PDF in the user's folder,
// hands it to the desktop and stores each title's nosso número once; its
// EDI button then writes the bank's remittance file.

#include "../BankSlipTables.h"
#include "ChildWindowShell.h"
#include "FormWindowEnv.h"

#include "common/install/UserFiles.h"
#include "engine/slips/BankSlips.h"
#include "engine/ui/EngineWindows.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>
#include <QUrl>

class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

class TestBankSlipWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void saveThenPreviewTheSlips();
};

namespace {

void click(QWidget *window, const char *button)
{
    auto *b = window->findChild<QToolButton *>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    b->click();
}

} // namespace

void TestBankSlipWindow::saveThenPreviewTheSlips()
{
    TEST_INSTALLATION(inst);
    FormWindowEnv env(std::move(inst));
    SessionState &s = env.session;
    s.installRoot = env.inst->root();
    BankSlipTables::create(*s.dicionario, *s.dados);
    s.user.load(s.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    s.dados->execute(QStringLiteral("DELETE FROM USUARIOS_FORMULARIOS WHERE USUARIO = 1 AND FORMULARIO = 'PEDIDOS'"));
    s.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, "
                                    "EXCLUSAO, NAVEGACAO, CANCELAMENTO, VISUALIZACAO, EDI_EXPORT) "
                                    "VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S', 'S', 'S', 'S')"));
    s.dicionario->execute(QStringLiteral("UPDATE FORMULARIOS SET IMPRESSAO = 'BOLETO_COBREBEM' WHERE FORMULARIO = 'PEDIDOS'"));
    // Two titles of the order being saved: its own number and the next one.
    s.dicionario->execute(
        QStringLiteral("UPDATE TABELAS SET SQL_GRAVACAO_FINAL = :S WHERE TABELA = 'PEDIDOS'"),
        {{QStringLiteral("S"),
          QStringLiteral("CREATE TEMP TABLE COBRANCA_BANCARIA AS SELECT 'C:\\QMZ\\COBRANCA\\REMESSA.TXT' AS REMESSA, "
                         "'1234' AS AGENCIA_CEDENTE, '56789-0' AS CONTA_CORRENTE_CEDENTE, '123456' AS CODIGO_CEDENTE, "
                         "'341' AS BANCO, '109' AS CARTEIRA, 'CNAB240' AS ARQUIVO_REMESSA, 9 AS CONTA_BANCARIA, "
                         "P.PEDIDO * 10 + N.N AS TITULO_RECEBER, 'NF ' || P.PEDIDO AS TITULO, C.NOME AS NOME_SACADO, "
                         "'2026-02-10' AS DATA_VENCIMENTO, P.PEDIDO * 100 + N.N AS VALOR_DOCUMENTO "
                         "FROM PEDIDOS P JOIN CLIENTES C ON C.CLIENTE = P.CLIENTE "
                         "JOIN (SELECT 1 AS N UNION ALL SELECT 2) N ON 1 = 1 WHERE P.PEDIDO = :PEDIDO")}});
    UrlRecorder desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    ChildWindowShell shell(s, [](WindowFactory &f) { registerEngineWindows(f); });
    std::unique_ptr<TFExecute> w(qobject_cast<TFExecute *>(shell.factory().create(
        OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("PEDIDOS")), shell)));
    w->resize(900, 700);
    w->show();

    click(w.get(), "SpeedButton1");
    w->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
    click(w.get(), "SpeedButton3");
    QCOMPARE(env.reported, QStringList{});
    QCOMPARE(w->bankSlips().component()->documentosCobranca.size(), 2);

    click(w.get(), "SpeedButton16");
    click(w.get(), "SpeedButton16");
    QCOMPARE(env.reported, QStringList{});
    const QString pdf = QDir(UserFiles::folder(s.installRoot, QStringLiteral("ADMIN"))).filePath(QStringLiteral("BOLETOS3.PDF"));
    QCOMPARE(desktop.opened, (QList<QUrl>{QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(pdf)}));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");
    const RowSet stored = s.dados->select(
        QStringLiteral("SELECT TITULO_RECEBER, NOSSO_NUMERO FROM TITULOS_RECEBER_NOSSONUMERO ORDER BY TITULO_RECEBER"));
    QCOMPARE(stored.rowCount(), 2);
    QCOMPARE(stored.value(0, 1).toString(), QStringLiteral("00000031"));
    QCOMPARE(stored.value(1, 1).toString(), QStringLiteral("00000032"));

    // "Gerar EDI" on a slip window writes the bank's remittance instead of
    // an EDI layout: CNAB 240, one P segment per title.
    click(w.get(), "SpeedButton22");
    QCOMPARE(env.reported, QStringList{});
    QFile remittance(QDir(s.installRoot).filePath(QStringLiteral("COBRANCA/REMESSA.TXT")));
    QVERIFY(remittance.open(QIODevice::ReadOnly));
    // Lines end in blank filler up to their 240th column: only the line
    // ends are taken off.
    QList<QByteArray> lines = remittance.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QVERIFY(!lines.isEmpty());
    int segmentsP = 0;
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        QCOMPARE(line.size(), 240);
        QVERIFY(line.startsWith("341"));
        segmentsP += line.at(7) == '3' && line.at(13) == 'P' ? 1 : 0;
    }
    QCOMPARE(segmentsP, 2);
    QCOMPARE(lines.first().at(7), '0');
    QCOMPARE(lines.last().at(7), '9');
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

QTEST_MAIN(TestBankSlipWindow)
#include "tst_bankslipwindow.moc"
