// The fiscal documents of a business window's record, previewed through the
// real window offscreen on both backends: the invoice ("DANFE") by its kind,
// the transport document ("DACTE") with its series read as 0 when it is not
// a number, the other electronic documents ("eDOC"), each PDF written under
// the install root by kind, key and login (both made safe for a file name)
// and opened, or handed to the browser in web mode; the missing PDFs'
// messages; an invoice form that opens no report beside its PDF; and the
// note's mail, which proposes the note's own address.
#include "FiscalDocuments.h"
#include "RecordWindowEnv.h"

#include "engine/records/RecordDocuments.h"

#include <QToolButton>
#include <QtTest>

namespace {

// Creates the fiscal tables for the given reports and seeds them, gives user 1 navigation, view
// and mail rights on form NOTAS, sets that user's mail server and address, and adds report
// NOTA_REL, which selects the note by :NOTA.
struct Env : RecordWindowEnv
{
    Env(std::unique_ptr<TestInstallation> installation, const QStringList &reports)
        : RecordWindowEnv(std::move(installation))
    {
        FiscalDocuments::create(*session.dicionario, *session.dados, reports);
        FiscalDocuments::seed(*session.dados);
        session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, NAVEGACAO, "
                                              "VISUALIZACAO, ENVIO_EMAIL) VALUES (1, 'NOTAS', 'S', 'S', 'S')"));
        session.dados->execute(QStringLiteral("UPDATE USUARIOS SET POP = 'smtp.loja.test', EMAIL = 'vendas@loja.test' "
                                              "WHERE USUARIO = 1"));
        // The user is reloaded after the update so the session sees the new rights and mail
        // settings.
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        session.dicionario->execute(QStringLiteral("INSERT INTO RELATORIOS (RELATORIO, DESCRICAO, SQL) VALUES "
                                                   "('NOTA_REL', 'Espelho da Nota', "
                                                   "'SELECT NOTA, NF_ESPECIE FROM NOTAS WHERE NOTA = :NOTA')"));
    }

    // The object names of the report windows still shown, for comparing with the opened column.
    QStringList reportWindowNames() const
    {
        QStringList names;
        for (TFExecute_Relat *r : reportWindows())
            names << r->objectName();
        return names;
    }
};

} // namespace

class TestFiscalDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // The environment's handler captures the environment itself, so it is cleared after each test.
    void cleanup() { ErrorReporter::setHandler({}); }
    void previewOpensTheRecordsFiscalPdf_data();
    void previewOpensTheRecordsFiscalPdf();
    void mailProposesTheNotesAddress_data();
    void mailProposesTheNotesAddress();
};

// Columns: the form's reports, the note's key, kind, number and series, the login in edit 1, web
// mode, the message expected, the file name, its bytes, and the report windows left open.
void TestFiscalDocuments::previewOpensTheRecordsFiscalPdf_data()
{
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("especie");
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("web");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QStringList>("opened");
    const QString admin = QStringLiteral("ADMIN");
    const QString none;
    const QString notProcessed = QStringLiteral("Nota Fiscal Não Foi Processada pelo SEFAZ, Tente Novamente Mais Tarde...");
    const QStringList danfe{QStringLiteral("DANFE")};
    const QStringList dacte{QStringLiteral("DACTE")};
    const QStringList edoc{QStringLiteral("eDOC")};

    // With the invoice report listed first only its PDF opens. Listed second, NOTA_REL opens
    // beside it as RELAT_NOTA_REL.
    QTest::newRow("invoice by series, number and company; no report beside it")
        << QStringList{"DANFE", "NOTA_REL"} << "15" << "NFE" << 100 << "" << admin << false << none
        << "NFE15ADMIN.PDF" << QByteArray("%PDF nfe 1-100-1") << QStringList{};
    QTest::newRow("invoice named second: the first report opens too")
        << QStringList{"NOTA_REL", "DANFE"} << "15" << "NFE" << 100 << "" << admin << false << none
        << "NFE15ADMIN.PDF" << QByteArray("%PDF nfe 1-100-1") << QStringList{"RELAT_NOTA_REL"};
    QTest::newRow("service invoice by the record's origin")
        << danfe << "15" << "NFS" << 100 << "" << admin << false << none << "NFE15ADMIN.PDF"
        << QByteArray("%PDF nfs da nota 15") << QStringList{};
    // An invoice with no stored PDF, or of an unknown kind, writes nothing and shows no message.
    QTest::newRow("invoice not returned yet") << danfe << "15" << "NFE" << 999 << "" << admin << false << none << none
                                              << QByteArray() << QStringList{};
    QTest::newRow("invoice of no known kind") << danfe << "15" << "NFC" << 100 << "" << admin << false << none << none
                                              << QByteArray() << QStringList{};
    // The space, both slashes and both dots each become an underscore: "caixa 01/../loja" gives
    // "caixa_01____loja".
    QTest::newRow("invoice, the login made safe")
        << danfe << "15" << "NFE" << 100 << "" << "caixa 01/../loja" << false << none << "NFE15caixa_01____loja.PDF"
        << QByteArray("%PDF nfe 1-100-1") << QStringList{};
    QTest::newRow("invoice in web mode goes to the browser")
        << danfe << "15" << "NFE" << 100 << "" << admin << true << none << "NFE15ADMIN.PDF"
        << QByteArray("%PDF nfe 1-100-1") << QStringList{};
    // The key "7/../x" becomes "7____x", and the series A1 is read as 0.
    QTest::newRow("transport, a series that is no number reads 0, the key made safe")
        << dacte << "7/../x" << "" << 100 << "A1" << admin << false << none << "CTE7____xADMIN.PDF"
        << QByteArray("%PDF cte 0-100-1") << QStringList{};
    // A series with a leading blank, " 3", still reads as 3.
    QTest::newRow("transport, a numeric series") << dacte << "16" << "" << 100 << " 3" << admin << false << none
                                                 << "CTE16ADMIN.PDF" << QByteArray("%PDF cte 3-100-1") << QStringList{};
    // For the transport document, an empty PDF and a missing one both show the same message and
    // write no file.
    QTest::newRow("transport with an empty PDF") << dacte << "16" << "" << 101 << "" << admin << false << notProcessed
                                                 << none << QByteArray() << QStringList{};
    QTest::newRow("transport not found") << dacte << "16" << "" << 999 << "" << admin << false << notProcessed << none
                                         << QByteArray() << QStringList{};
    QTest::newRow("other document by series, kind, number and company")
        << edoc << "17" << "NFC" << 100 << "" << admin << false << none << "EDOC17ADMIN.PDF"
        << QByteArray("%PDF edoc nfc 1-100-1") << QStringList{};
    // The other documents are matched on kind as well, so an NFS note finds none.
    QTest::newRow("other document not found") << edoc << "17" << "NFS" << 100 << "" << admin << false << none << none
                                              << QByteArray() << QStringList{};
}

void TestFiscalDocuments::previewOpensTheRecordsFiscalPdf()
{
    TEST_INSTALLATION(inst);
    QFETCH(QStringList, reports);
    QFETCH(QString, key);
    QFETCH(QString, especie);
    QFETCH(int, numero);
    QFETCH(QString, serie);
    QFETCH(QString, login);
    QFETCH(bool, web);
    QFETCH(QString, message);
    QFETCH(QString, file);
    QFETCH(QByteArray, pdf);
    QFETCH(QStringList, opened);
    Env env(std::move(inst), reports);
    FiscalDocuments::writeNote(*env.session.dados, key, especie, numero, serie);
    // Edit 1 holds the login that goes into the file name.
    env.session.options.setEdit(1, login);
    env.shell->webMode = web;
    std::unique_ptr<TFExecute> w = env.openForm(QStringLiteral("NOTAS"));
    // openForm moved to the last record, which must be the note just written.
    QCOMPARE(w->session().model().masterDataSet().field(0).asString(), key);
    QStringList shown;
    // On the desktop, opening the file is replaced by recording its path. In web mode the file
    // goes to the shell's downloads instead.
    if (!web)
        w->recordDocuments().services().openFile = [&](const QString &path) { shown << path; };

    // Clicking SpeedButton16 previews the record's documents.
    w->toolButton(QStringLiteral("SpeedButton16"))->click();
    QCOMPARE(env.reported, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(env.reportWindowNames(), opened);
    const QString path = file.isEmpty() ? QString() : env.inst->root() + QLatin1Char('/') + file;
    if (web) {
        QCOMPARE(shown, QStringList());
        // In web mode the download is named arquivo_ADMIN.pdf and holds the stored bytes.
        QCOMPARE(env.shell->downloads.keys(), QStringList{QStringLiteral("arquivo_ADMIN.pdf")});
        QCOMPARE(env.shell->downloads.value(QStringLiteral("arquivo_ADMIN.pdf")), pdf);
    } else {
        QCOMPARE(shown, path.isEmpty() ? QStringList() : QStringList{path});
    }
    // Exactly the one file of this kind, key and login, with the stored bytes.
    const QStringList written = QDir(env.inst->root()).entryList({QStringLiteral("*.PDF")}, QDir::Files);
    QCOMPARE(written, file.isEmpty() ? QStringList() : QStringList{file});
    if (!path.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), pdf);
    }
}

void TestFiscalDocuments::mailProposesTheNotesAddress_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("proposed");
    // Blanks around the note's address are trimmed before it is proposed.
    QTest::newRow("the note's address, trimmed") << " compras@cliente.test " << "compras@cliente.test";
    QTest::newRow("none") << "" << "";
}

void TestFiscalDocuments::mailProposesTheNotesAddress()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, email);
    QFETCH(QString, proposed);
    Env env(std::move(inst), {QStringLiteral("NOTA_REL")});
    FiscalDocuments::writeNote(*env.session.dados, QStringLiteral("15"), QStringLiteral("NFE"), 100, QString(), email);
    std::unique_ptr<TFExecute> w = env.openForm(QStringLiteral("NOTAS"));
    std::optional<QString> asked;
    // The user cancels: nothing is run or sent.
    w->recordDocuments().services().askRecipient = [&](const QString &p) -> std::optional<QString> {
        asked = p;
        return std::nullopt;
    };
    // SpeedButton19 starts the mail. Only the proposed address is checked, with no message and no
    // report window.
    w->toolButton(QStringLiteral("SpeedButton19"))->click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(asked, std::optional<QString>(proposed));
    QCOMPARE(env.reportWindowNames(), QStringList());
}

QTEST_MAIN(TestFiscalDocuments)
#include "tst_fiscaldocuments.moc"
