// The report printed after a save, as the program wires it: an order typed
// into the form window opened through the window factory and saved with
// its button opens the form's report unattended on the saved order. The
// option "Auto-Impressão" or the form's own print-on-save flag asks for
// it; without a report on the form nothing is printed. On both backends.
#include "ChildWindowShell.h"
#include "ReportTexts.h"
#include "SampleSession.h"

#include "dialogs/ErrorReporter.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/TFExecute.h"
#include "runners/report/ui/ReportWindows.h"
#include "runners/report/ui/TFExecute_Relat.h"

#include <QLineEdit>
#include <QPointer>
#include <QPrinterInfo>
#include <QToolButton>
#include <QtTest>

namespace {

const QString kNoPrinter =
    QStringLiteral("Não há impressora padrão configurada neste computador; o relatório não foi impresso.");

} // namespace

class TestPrintAfterSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void printAfterSave_data();
    void printAfterSave();
};

void TestPrintAfterSave::printAfterSave_data()
{
    QTest::addColumn<bool>("autoPrint");
    QTest::addColumn<QString>("printOnSave");
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("printed");
    QTest::newRow("option Auto-Impressão") << true << QStringLiteral("N") << QStringLiteral("PEDIDO_REL") << true;
    QTest::newRow("form prints on save") << false << QStringLiteral("S") << QStringLiteral("PEDIDO_REL") << true;
    QTest::newRow("neither asks") << false << QStringLiteral("N") << QStringLiteral("PEDIDO_REL") << false;
    QTest::newRow("no report on the form") << true << QStringLiteral("S") << QString() << false;
}

void TestPrintAfterSave::printAfterSave()
{
    QFETCH(bool, autoPrint);
    QFETCH(QString, printOnSave);
    QFETCH(QString, report);
    QFETCH(bool, printed);
    if (printed && !QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    TEST_INSTALLATION(inst);
    SampleSession env(std::move(inst));
    SessionState &session = env.session;
    session.installRoot = env.inst->root();
    Connection &data = *session.dados;
    session.user.load(data.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    session.options.setCheckBox(8, autoPrint);
    data.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO) "
                                "VALUES (1, 'PEDIDOS', 'S', 'S')"));
    Connection &dic = *session.dicionario;
    dic.execute(QStringLiteral("INSERT INTO RELATORIOS (RELATORIO, DESCRICAO, SQL) VALUES ('PEDIDO_REL', 'Pedido', "
                               ":S)"),
                {{QStringLiteral("S"), QStringLiteral("SELECT P.PEDIDO, C.NOME FROM PEDIDOS P JOIN CLIENTES C ON "
                                                      "C.CLIENTE = P.CLIENTE WHERE P.PEDIDO = :PEDIDO")}});
    dic.execute(QStringLiteral("UPDATE FORMULARIOS SET IMPRESSAO = :R, IMPRIMIR_AO_GRAVAR = :P WHERE FORMULARIO = "
                               "'PEDIDOS'"),
                {{QStringLiteral("R"), report.isEmpty() ? QVariant() : QVariant(report)},
                 {QStringLiteral("P"), printOnSave}});

    QStringList reported;
    ErrorReporter::setHandler([&](const UserError &e) { reported << e.message(); });
    {
        ChildWindowShell shell(session, [](WindowFactory &f) {
            registerEngineWindows(f);
            registerReportWindows(f);
        });
        QPointer<TFExecute> w = qobject_cast<TFExecute *>(
            shell.open(OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("PEDIDOS"))));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));

        QTest::mouseClick(w->toolButton(QStringLiteral("SpeedButton1")), Qt::LeftButton);
        auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
        QVERIFY(client);
        client->setFocus();
        QTest::keyClicks(client, QStringLiteral("2"));
        QTest::keyClick(client, Qt::Key_Tab);
        QTest::mouseClick(w->toolButton(QStringLiteral("SpeedButton3")), Qt::LeftButton);
        QVERIFY(!w->session().operationPending());
        QCOMPARE(data.selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = 3")).toLongLong(), 1);

        const QList<TFExecute_Relat *> reports = shell.childrenOf<TFExecute_Relat>();
        if (!printed) {
            QCOMPARE(reports.size(), 0);
            QCOMPARE(reported, QStringList());
        } else {
            // Run at once for the saved order alone and sent to the default
            // printer, which this machine lacks: the report says so and
            // stays open with what it would have printed.
            QCOMPARE(reports.size(), 1);
            TFExecute_Relat *r = reports.first();
            QCOMPARE(r->objectName(), QStringLiteral("RELAT_PEDIDO_REL"));
            QCOMPARE(r->request().paramName(1), QStringLiteral("PEDIDO"));
            QCOMPARE(r->request().reportShowPreview, QLatin1Char('N'));
            QCOMPARE(reportTexts(r->document()),
                     (QStringList{QStringLiteral("PEDIDO"), QStringLiteral("NOME"), QStringLiteral("Pedido"),
                                  QStringLiteral("3"), QStringLiteral("Bruno"), QStringLiteral("Página 1 de 1")}));
            QCOMPARE(reported, QStringList{kNoPrinter});
        }
        // The form window saved and refreshed as always: it shows the order.
        QCOMPARE(client->text(), QStringLiteral("2"));
        QVERIFY(w->close());
    }
    session.executionLog.flush();
}

QTEST_MAIN(TestPrintAfterSave)
#include "tst_printaftersave.moc"
