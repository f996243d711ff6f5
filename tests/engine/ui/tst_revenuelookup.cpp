// The company-registry lookup: the form body, the page readers and the
// answer's items as tables; then the real dialog offscreen through the
// program's HTTP session against a local stand-in of the revenue pages
// (tests/engine/revenue), one row per scenario: a valid answer read into
// the twelve editors, the service's errors, labels missing, a picture that
// is not JPEG, HTTP 500, a redirect to a file, a slow answer and nobody
// listening.

#include "SourceTree.h"

#include "common/Errors.h"
#include "common/install/InstallationSettings.h"
#include "common/session/WindowFactory.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "engine/revenue/CnpjRevenueLookup.h"
#include "engine/ui/TFLer_Receita.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// dialog() starts a Python process for each of its rows; formBody and readers work only on strings
// and fixture pages.
class TestRevenueLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // dialog() installs a handler that appends to a local list; resetting it after each row keeps
    // later reports from reaching a list that no longer exists.
    void cleanup() { ErrorReporter::setHandler({}); }
    void formBody_data();
    void formBody();
    void readers();
    void dialog_data();
    void dialog();
};

namespace {

// The body formBody must build from the viewstate, tax number and captcha used in formBody;
// RevenueStandIn also writes it to its state directory as "expected".
const char kExpectedBody[] = "origem=comprovante&viewstate=dDw%2BMTIz%2FNDU2%3D%3D&cnpj=12345678000195&captcha=AB+cd"
                             "&captchaAudio=&submit1=Consultar&search_type=cnpj";

// Reads a fixture page from tests/engine/revenue as Latin-1 and drops every CR LF pair; a missing
// file gives an empty string.
QString pageText(const QString &name)
{
    QFile f(sourceTreePath(QStringLiteral("tests/engine/revenue/") + name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLatin1(f.readAll());
    return text.remove(QStringLiteral("\r\n"));
}

// Runs revenue_stand_in.py with the fixture pages and a temporary state directory, and learns the
// port from the "READY <port>" line it prints.
class RevenueStandIn
{
public:
    RevenueStandIn()
    {
        mProcess.start(QStringLiteral("/usr/bin/python3"),
                       {sourceTreePath(QStringLiteral("tests/engine/revenue/revenue_stand_in.py")),
                        QStringLiteral("--pages"), sourceTreePath(QStringLiteral("tests/engine/revenue")),
                        QStringLiteral("--state"), mState.path()});
        // Each wait allows up to 20 s for more output; if the process ends or never prints READY,
        // the port stays 0 and dialog() fails on it.
        while (mProcess.waitForReadyRead(20000)) {
            const QByteArray line = mProcess.readLine().trimmed();
            if (line.startsWith("READY ")) {
                mPort = line.mid(6).toInt();
                break;
            }
        }
        // A 60 by 20 JPEG in the state directory; dialog() checks that size on the picture it
        // loads.
        QImage captcha(60, 20, QImage::Format_RGB32);
        captcha.fill(Qt::darkGreen);
        captcha.save(mState.filePath(QStringLiteral("captcha.jpg")), "JPEG");
        write(QStringLiteral("expected"), kExpectedBody);
    }
    ~RevenueStandIn()
    {
        // The process is stopped here, before the members, including the temporary directory, are
        // destroyed.
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
    // Writes a file in the state directory; if it cannot be opened, nothing is written and no
    // error is raised.
    void write(const QString &name, const QByteArray &content)
    {
        QFile f(mState.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
    }
    int port() const { return mPort; }

private:
    QTemporaryDir mState;
    QProcess mProcess;
    int mPort = 0;
};

} // namespace

void TestRevenueLookup::formBody_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");
    // Letters, digits and these signs pass unchanged, and a space becomes '+'. A viewstate's '+',
    // '/' and '=' are percent-encoded, and 'ç' goes as its single Latin-1 byte E7.
    QTest::newRow("unchanged signs") << QStringLiteral("aZ09*@._-$!'()") << QByteArray("aZ09*@._-$!'()");
    QTest::newRow("space") << QStringLiteral("AB cd") << QByteArray("AB+cd");
    QTest::newRow("viewstate") << QStringLiteral("a+b/c=") << QByteArray("a%2Bb%2Fc%3D");
    QTest::newRow("others") << QStringLiteral("&%~ç") << QByteArray("%26%25%7E%E7");
}

void TestRevenueLookup::formBody()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);
    QCOMPARE(CnpjRevenueLookup::formEncoded(value), encoded);
    // The tax number as typed, punctuation and all, goes as digits.
    QCOMPARE(CnpjRevenueLookup::formBody(QStringLiteral("dDw+MTIz/NDU2=="), QStringLiteral("12.345.678/0001-95"),
                                         QStringLiteral("AB cd")),
             QByteArray(kExpectedBody));
}

void TestRevenueLookup::readers()
{
    const QString request = pageText(QStringLiteral("request_page.html"));
    // The viewstate is read from the request page, and the picture's address is joined to the
    // given base.
    QCOMPARE(CnpjRevenueLookup::viewstate(request), QStringLiteral("dDw+MTIz/NDU2=="));
    QCOMPARE(CnpjRevenueLookup::imageAddress(request, QStringLiteral("http://h:1/")),
             QStringLiteral("http://h:1/scripts/captcha/imagem.asp?type=rca&guid=abc&x=1"));
    // A value with no closing quote yields an empty viewstate rather than the rest of the page.
    QCOMPARE(CnpjRevenueLookup::viewstate(QStringLiteral("<input type=hidden id=viewstate name=viewstate value='abc")),
             QString());

    // Twelve fields in a fixed order, the same order dialog() reads from Answers: index 2 is
    // MATRIZ, 3 the date, 11 the status.
    QCOMPARE(CnpjRevenueLookup::registration(pageText(QStringLiteral("answer_valid.html"))),
             (QStringList{QStringLiteral("COMÉRCIO DE AÇÚCAR EXEMPLO LTDA"), QStringLiteral("DOCE EXEMPLO"),
                          QStringLiteral("MATRIZ"), QStringLiteral("15/03/2001"), QStringLiteral("R DAS FLORES"),
                          QStringLiteral("1.234"), QStringLiteral("SALA 2"), QStringLiteral("01.001-000"),
                          QStringLiteral("SÉ"), QStringLiteral("SÃO PAULO"), QStringLiteral("SP"),
                          QStringLiteral("ATIVA")}));
    // Labels missing stay empty, never the page's first bold text; a
    // 31 February is no date.
    const QStringList missing = CnpjRevenueLookup::registration(pageText(QStringLiteral("answer_missing.html")));
    // The list keeps its twelve entries when labels are missing, so indexes stay aligned with the
    // editors.
    QCOMPARE(missing.size(), 12);
    QCOMPARE(missing[0], QStringLiteral("COMÉRCIO DE AÇÚCAR EXEMPLO LTDA"));
    QCOMPARE(missing[1], QString());
    QCOMPARE(missing[3], QString());
    QCOMPARE(missing[11], QString());
}

// loadError is a prefix of the one message reported while the first page loads, empty when there
// is none; memo is Memo1's text after Consultar; firstAnswer is Answers[0].
void TestRevenueLookup::dialog_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("loadError");  // reported when the page loads
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("firstAnswer");
    const QString failed = QStringLiteral("Erro Lendo os Dados do Site da Receita Federal...");
    const QString readError = QStringLiteral("Erro durante a leitura dos dados do site da receita federal.");
    // Rows whose page loads but whose answer is an error leave Answers[0] empty; every load
    // failure leaves Memo1 with the same failed text after Consultar.
    QTest::newRow("valid") << "valid" << QString() << QString() << QStringLiteral("COMÉRCIO DE AÇÚCAR EXEMPLO LTDA");
    QTest::newRow("erro") << "erro" << QString() << readError << QString();
    QTest::newRow("erro bold") << "erro_bold" << QString() << readError << QString();
    QTest::newRow("invalid") << "invalid" << QString() << QStringLiteral("O número do CNPJ informado não é válido.")
                             << QString();
    QTest::newRow("labels missing") << "missing" << QString() << QString()
                                    << QStringLiteral("COMÉRCIO DE AÇÚCAR EXEMPLO LTDA");
    QTest::newRow("not jpeg") << "notjpeg" << QStringLiteral("Erro ") << failed << QString();
    QTest::newRow("500") << "500" << QStringLiteral("Erro HTTP 500") << failed << QString();
    QTest::newRow("redirect to file") << "redirect" << QStringLiteral("Erro ") << failed << QString();
    QTest::newRow("slow") << "slow" << QStringLiteral("Erro ") << failed << QString();
    QTest::newRow("offline") << "offline" << QStringLiteral("Erro ") << failed << QString();
}

void TestRevenueLookup::dialog()
{
    QFETCH(QString, scenario);
    QFETCH(QString, loadError);
    QFETCH(QString, memo);
    QFETCH(QString, firstAnswer);
    // A new server for each row, given the row's scenario name through its state directory.
    RevenueStandIn server;
    QVERIFY(server.port() > 0);
    server.write(QStringLiteral("scenario"), scenario.toUtf8());
    server.write(QStringLiteral("delay"), "4");
    InstallationSettings settings;
    settings.revenueHost = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    settings.revenueTimeoutSeconds = 1;
    // A privileged port nothing of a test's listens on.
    if (scenario == QLatin1String("offline"))
        settings.revenueHost = QStringLiteral("http://127.0.0.1:1");
    QStringList reported;
    ErrorReporter::setHandler([&](const UserError &e) { reported << e.message(); });

    TFLer_Receita &d = SharedDialogs::get<TFLer_Receita>();
    // The settings reach the dialog before show(), so its first page load already uses this host
    // and timeout.
    d.setSettings(settings);
    d.EdtCNPJ->setText(QStringLiteral("12345678000195"));
    d.show();
    // Waits until either the picture arrives or an error is reported, whichever comes first.
    QTRY_VERIFY(!d.captchaImage().isNull() || !reported.isEmpty());
    QCOMPARE(d.windowTitle(), QStringLiteral("Consulta CNPJ na Receita Federal"));
    if (!loadError.isEmpty()) {
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported[0].startsWith(loadError), qPrintable(reported[0]));
        reported.clear();
    } else {
        QCOMPARE(d.captchaImage().size(), QSize(60, 20));
        // A good load also shows the typed digits punctuated.
        QCOMPARE(d.EdtCNPJ->text(), QStringLiteral("12.345.678/0001-95"));
    }
    // For "slow", the server answers normally while a new picture is fetched, then goes back to
    // slow for the query itself.
    if (scenario == QLatin1String("slow"))
        server.write(QStringLiteral("scenario"), "valid");
    if (scenario == QLatin1String("valid") || scenario == QLatin1String("slow")) {
        // The dialog is usable again after "Gerar Nova Imagem".
        d.BtnNovaImagem->click();
        QCOMPARE(reported, QStringList());
        QVERIFY(!d.captchaImage().isNull());
        if (scenario == QLatin1String("slow"))
            server.write(QStringLiteral("scenario"), "slow");
    }
    // The typed captcha "AB cd" is the one kExpectedBody carries.
    QTest::keyClicks(d.EdtCaptcha, QStringLiteral("AB cd"));
    d.BtnConsultar->click();
    QCOMPARE(d.Memo1->toPlainText(), memo);
    // Answers always holds twelve editors, empty ones included.
    QCOMPARE(d.Answers.size(), 12);
    QCOMPARE(d.Answers[0]->text(), firstAnswer);
    if (scenario == QLatin1String("valid")) {
        QCOMPARE(d.Answers[2]->text(), QStringLiteral("MATRIZ"));
        QCOMPARE(d.Answers[3]->text(), QStringLiteral("15/03/2001"));
        QCOMPARE(d.Answers[11]->text(), QStringLiteral("ATIVA"));
        // A new page and image for the next query, the editors kept.
        QVERIFY(!d.captchaImage().isNull());
        QCOMPARE(d.EdtCaptcha->text(), QString());
    }
    // BtnRetornar hides the dialog.
    d.BtnRetornar->click();
    QVERIFY(!d.isVisible());
}

QTEST_MAIN(TestRevenueLookup)
#include "tst_revenuelookup.moc"
