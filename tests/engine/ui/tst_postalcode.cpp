// The postal-code searches on a test table CEP, through the real shared
// dialogs offscreen on both backends: the list by city and street (every
// row for empty texts, accents and case alike, quotes, "%" and "_" as
// typed), the code or the row's key handed back, the keys of the editors
// and the list, and Esc from the "..." of a form field leaving it as it was.

#include "PostalCodeTable.h"
#include "SampleSession.h"
#include "SampleBusinessTables.h"

#include "common/dictionary/DictionaryRows.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "engine/ui/TFCEP.h"
#include "engine/ui/TFExecute.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

class TestPostalCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void search();
    void escapeKeepsTheField();
};

namespace {

struct Env : SampleSession
{
    QStringList reported;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        SampleBusinessTables::add(*session.dicionario, *session.dados, {postalCodeTable()});
        const char *rows[][5] = {{"01001-000", "Sé", "SP", "Praça da Sé", "São Paulo"},
                                 {"20040-002", "Centro", "RJ", "Avenida Rio Branco", "Rio de Janeiro"},
                                 {"30130-010", "Centro", "MG", "Rua 100%_Oeste", "Belo Horizonte"},
                                 {"30130-020", "Funcionários", "MG", "Rua 100 Oeste", "Belo Horizonte"},
                                 {"64000-000", "Centro", "PI", "Rua D'Ávila", "Teresina"}};
        for (const auto &r : rows)
            session.dados->execute(QStringLiteral("INSERT INTO CEP (CEP, BAIRRO, ESTADO, ENDERECO, CIDADE) "
                                                  "VALUES (:C, :B, :E, :R, :Z)"),
                                   {{QStringLiteral("C"), QString::fromUtf8(r[0])},
                                    {QStringLiteral("B"), QString::fromUtf8(r[1])},
                                    {QStringLiteral("E"), QString::fromUtf8(r[2])},
                                    {QStringLiteral("R"), QString::fromUtf8(r[3])},
                                    {QStringLiteral("Z"), QString::fromUtf8(r[4])}});
    }
};

QStringList listed(const PostalCodeSearch &d)
{
    QStringList out;
    for (int r = 0; r < d.Grid->rowCount(); ++r)
        out << d.Grid->item(r, 0)->text();
    return out;
}

// Enters the city and the street as a user does, Enter after each (the
// texts as an input method gives them: accents have no key of their own).
void typeSearch(PostalCodeSearch &d, const QString &city, const QString &street)
{
    QCOMPARE(d.focusWidget(), d.EdtCidade);
    d.EdtCidade->setText(city);
    QTest::keyClick(d.EdtCidade, Qt::Key_Return);
    QCOMPARE(d.focusWidget(), d.EdtEndereco);
    d.EdtEndereco->setText(street);
    QTest::keyClick(d.EdtEndereco, Qt::Key_Return);
}

void showAgain(QDialog &d)
{
    d.hide();
    d.show();
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
}

} // namespace

void TestPostalCode::search()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFCEP &byCode = SharedDialogs::get<TFCEP>();
    byCode.setConnection(env.session.dados.get());

    struct Case
    {
        const char *city;
        const char *street;
        QStringList codes;
    };
    const QList<Case> cases = {
        {"", "", {"01001-000", "20040-002", "30130-010", "30130-020", "64000-000"}},
        {"são paulo", "", {"01001-000"}},
        {"SÃO PAULO", "PRAÇA", {"01001-000"}},
        {"belo", "100%", {"30130-010"}},
        {"belo", "%_oeste", {"30130-010"}},
        {"belo", "100_", {}},
        {"", "D'Á", {"64000-000"}},
        {"teresina", "rua d'ávila", {"64000-000"}},
        {"rio", "", {"20040-002"}},
        {"Curitiba", "", {}},
    };
    for (const Case &c : cases) {
        showAgain(byCode);
        QVERIFY(byCode.EdtCidade->text().isEmpty() && byCode.EdtEndereco->text().isEmpty());
        typeSearch(byCode, QString::fromUtf8(c.city), QString::fromUtf8(c.street));
        QVERIFY(byCode.Grid->isVisible());
        QVERIFY2(listed(byCode) == c.codes, c.street);
    }
    QCOMPARE(env.reported, QStringList());

    // The list's captions and cells.
    QCOMPARE(byCode.Grid->horizontalHeaderItem(1)->text(), QStringLiteral("Bairro"));
    QCOMPARE(byCode.Grid->horizontalHeaderItem(2)->text(), QStringLiteral("Estado"));

    // A key typed into an editor hides the list; Esc in the list goes back
    // to an empty street, in the street back to an empty city.
    showAgain(byCode);
    typeSearch(byCode, QStringLiteral("belo"), QString());
    QCOMPARE(byCode.Grid->item(1, 1)->text(), QStringLiteral("Funcionários"));
    QCOMPARE(byCode.Grid->item(1, 2)->text(), QStringLiteral("MG"));
    QTest::keyClick(byCode.Grid, Qt::Key_Escape);
    QVERIFY(byCode.isVisible());
    QCOMPARE(byCode.focusWidget(), byCode.EdtEndereco);
    QTest::keyClicks(byCode.EdtEndereco, QStringLiteral("x"));
    QVERIFY(!byCode.Grid->isVisible());
    QTest::keyClick(byCode.EdtEndereco, Qt::Key_Escape);
    QCOMPARE(byCode.focusWidget(), byCode.EdtCidade);
    QCOMPARE(byCode.EdtCidade->text(), QString());

    // Enter in the list takes the row under the cursor.
    typeSearch(byCode, QStringLiteral("belo"), QStringLiteral("oeste"));
    QTest::keyClick(byCode.Grid, Qt::Key_Down);
    QTest::keyClick(byCode.Grid, Qt::Key_Return);
    QVERIFY(!byCode.isVisible());
    QCOMPARE(byCode.property("CepResult").toString(), QStringLiteral("30130-020"));
    // Kept: the same dialog the next time, which starts empty.
    QCOMPARE(&SharedDialogs::get<TFCEP>(), &byCode);
    showAgain(byCode);
    QCOMPARE(byCode.property("CepResult").toString(), QString());
    // Esc in the city gives nothing back.
    typeSearch(byCode, QStringLiteral("rio"), QString());
    QTest::keyClick(byCode.Grid, Qt::Key_Return);
    QCOMPARE(byCode.property("CepResult").toString(), QStringLiteral("20040-002"));
    showAgain(byCode);
    QTest::keyClick(byCode.EdtCidade, Qt::Key_Escape);
    QVERIFY(!byCode.isVisible());
    QCOMPARE(byCode.property("CepResult").toString(), QString());

    // The newer search hands back the row's key, by a double click too.
    TFCEP_Novo &byRecord = SharedDialogs::get<TFCEP_Novo>();
    byRecord.setConnection(env.session.dados.get());
    showAgain(byRecord);
    typeSearch(byRecord, QStringLiteral("RIO DE"), QString());
    QCOMPARE(listed(byRecord), QStringList{QStringLiteral("20040-002")});
    QTest::keyClick(byRecord.Grid, Qt::Key_Return);
    QCOMPARE(byRecord.property("CepRecordResult").toString(), QStringLiteral("2"));
    showAgain(byRecord);
    typeSearch(byRecord, QStringLiteral("teresina"), QString());
    Q_EMIT byRecord.Grid->cellDoubleClicked(0, 1);
    QCOMPARE(byRecord.property("CepRecordResult").toString(), QStringLiteral("5"));
    QCOMPARE(env.reported, QStringList());
}

void TestPostalCode::escapeKeepsTheField()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.session.user.load(env.session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    env.session.dados->execute(QStringLiteral(
        "INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, NAVEGACAO) "
        "VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
    OpenRequest o;
    o.currentObjectCode = QStringLiteral("PEDIDOS");
    std::unique_ptr<TFExecute> w(TFExecute::create(env.session, o));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    Dataset &master = w->session().model().masterDataSet();
    // A new order for client 2, as a user types it.
    w->SpeedButton1Click();
    auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    QVERIFY(client);
    client->setFocus();
    QTest::keyClicks(client, QStringLiteral("2"));
    QTest::keyClick(client, Qt::Key_Tab);
    // A "..." whose hint asks for the postal-code search.
    QWidget *button = w->control(QStringLiteral("BTN10_CLIENTE"));
    QVERIFY(button);
    button->setToolTip(QStringLiteral("CEP"));
    int shown = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!SharedDialogs::exists<TFCEP>() || !SharedDialogs::get<TFCEP>().isVisible())
            return;
        TFCEP *dialog = &SharedDialogs::get<TFCEP>();
        ++shown;
        // A search made, then left key by key.
        QTest::keyClicks(dialog->EdtCidade, QStringLiteral("belo"));
        QTest::keyClick(dialog->EdtCidade, Qt::Key_Return);
        QTest::keyClick(dialog->EdtEndereco, Qt::Key_Return);
        QTest::keyClick(dialog->Grid, Qt::Key_Escape);
        QTest::keyClick(dialog->EdtEndereco, Qt::Key_Escape);
        QTest::keyClick(dialog->EdtCidade, Qt::Key_Escape);
    });
    timer.start(10);
    QTest::mouseClick(button, Qt::LeftButton);
    timer.stop();
    QCOMPARE(shown, 1);
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    QCOMPARE(master.fieldByName(QStringLiteral("CLIENTE")).asString(), QStringLiteral("2"));
    master.cancel();
}

QTEST_MAIN(TestPostalCode)
#include "tst_postalcode.moc"
