// The database refusing what a form window's toolbar asked, on both
// backends: a key that exists already, a lookup value with no row behind
// it, and a record still used elsewhere reach the user as the window's
// fixed sentences, and the server's own text is kept in the last-error log,
// readable by its owner alone.

#include "FormWindowEnv.h"
#include "SampleBusiness.h"

#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "engine/rules/DadosError.h"
#include "engine/ui/TFExecute.h"

#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Fixture for one data row. On top of the shared form-window environment it loads user 1 as the
// session's user, grants that user every right on the three forms the rows open, seeds product P1,
// and writes a dictionary form for PRODUTOS so that table opens like the others.
struct Env : FormWindowEnv
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : FormWindowEnv(std::move(installation))
    {
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        // Every right is flagged 'S', so the toolbar clicks themselves pass and the only refusal
        // the test can meet is the database's.
        for (const char *form : {"PEDIDOS", "CLIENTES", "PRODUTOS"})
            session.dados->execute(
                QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, "
                               "NAVEGACAO) VALUES (1, :FORM, 'S', 'S', 'S', 'S')"),
                {{QStringLiteral("FORM"), QString::fromLatin1(form)}});
        // The duplicate-key row inserts P1 again, and this is the row it collides with.
        session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
        // The products get a window of their own: one record view.
        for (const TableDef &t : SampleBusiness::tables()) {
            // Only the PRODUTOS definition is turned into a form; every other sample table is
            // skipped.
            if (t.tabela != QLatin1String("PRODUTOS"))
                continue;
            FormDef products;
            products.formulario = QStringLiteral("PRODUTOS");
            products.descricao = QStringLiteral("Produtos");
            products.numid = 200090;
            products.views << SampleBusiness::view(10, 2, t, QStringLiteral("Produto"));
            DictionaryRows::writeForm(*session.dicionario, products);
        }
    }
    // Runs in the derived destructor, before the base fixture and its session are torn down, so
    // the log is written while its session still exists.
    ~Env() { session.executionLog.flush(); }
};

// A missing button fails the test through QVERIFY2, which returns only from click; the caller then
// goes on to its own checks.
void click(TFExecute &w, const char *button)
{
    QToolButton *b = w.toolButton(QString::fromLatin1(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Answers the next shared confirmation Yes once it shows.
void answerYes()
{
    // Queued with a zero delay so the answer runs inside the modal loop the following click
    // starts. It must be set up before that click, which does not return while the dialog is open.
    // QTRY_VERIFY polls until the dialog is visible.
    QTimer::singleShot(0, [] {
        TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
        QTRY_VERIFY(dialog.isVisible());
        QTest::mouseClick(dialog.btnSim, Qt::LeftButton);
    });
}

} // namespace

class TestFormDatabaseErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the writable standard locations away from the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Each test function runs once for every backend row added here.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Drops the error handler the finished row left behind, so no handler outlives its row.
    void cleanup() { ErrorReporter::setHandler({}); }
    void refusedBySomeConstraint_data();
    void refusedBySomeConstraint();
};

void TestFormDatabaseErrors::refusedBySomeConstraint_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("field");   // empty: delete the current record
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("serverWords"); // in the server's text on both backends
    QTest::addColumn<int>("rows");            // in the form's table afterwards

    // Inserting P1 again meets the unique key, so the table keeps only the seeded product: 1 row.
    QTest::newRow("chave que já existe")
        << QStringLiteral("PRODUTOS") << QStringLiteral("PRODUTO") << QVariant(QStringLiteral("P1"))
        << QStringLiteral("Não Foi Possível Concluir a Gravação, Porque o Usuário Tentou Incluir uma Chave que Já "
                          "Existe no Banco de Dados...")
        << QStringLiteral("unique") << 1;
    // No client 99 exists, so the foreign key refuses the order, and the table keeps the 2 orders
    // it already had.
    QTest::newRow("cliente que não existe")
        << QStringLiteral("PEDIDOS") << QStringLiteral("CLIENTE") << QVariant(99)
        << QStringLiteral("Não Foi Possível Concluir a Gravação, Existem Campos que Foram Preenchidos com Conteudo "
                          "Inválido e por Segurança o Banco de Dados Impediu o Armazenamento do Registro...")
        << QStringLiteral("foreign key") << 2;
    // An empty field deletes the current client, which orders still refer to, so both clients
    // stay.
    QTest::newRow("cliente com pedidos")
        << QStringLiteral("CLIENTES") << QString() << QVariant()
        << QStringLiteral("Não Foi Possível Excluir o Registro, Porque o Mesmo Já Foi Utilizado...")
        << QStringLiteral("foreign key") << 2;
}

void TestFormDatabaseErrors::refusedBySomeConstraint()
{
    QFETCH(QString, form);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    QFETCH(QString, serverWords);
    QFETCH(int, rows);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Removed first, so the log read below can only have been written by this row's refusal.
    QFile::remove(DadosError::lastErrorLogPath());
    auto w = env.open(form);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    Dataset &master = w->session().model().masterDataSet();
    if (field.isEmpty()) {
        // Delete path: the first button must report nothing. The Yes answer is queued before the
        // second click, so the confirmation that click raises gets answered.
        click(*w, "SpeedButton7");
        QCOMPARE(env.reported, QStringList());
        answerYes();
        click(*w, "SpeedButton2");
    } else {
        click(*w, "SpeedButton1");
        QCOMPARE(env.reported, QStringList());
        master.fieldByName(field).setValue(value);
        // findField gives null when the master has no DESCRICAO, so only forms that have one get
        // it filled.
        if (Field *description = master.findField(QStringLiteral("DESCRICAO")))
            description->setValue(QStringLiteral("Outra"));
        click(*w, "SpeedButton3");
    }
    // The user sees exactly one message, the fixed sentence, and none of the server's words.
    QCOMPARE(env.reported, QStringList{message});

    QFile log(DadosError::lastErrorLogPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(log.readAll());
    // Compared without case, so the same words match however each backend capitalises them.
    QVERIFY2(line.contains(serverWords, Qt::CaseInsensitive), qPrintable(line));
    QVERIFY2(line.startsWith(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy "))), qPrintable(line));
    // The log may carry no group or other read permission.
    QCOMPARE(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // Nothing of the refused record reached the table.
    QCOMPARE(env.inst->openData()->selectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(form)).toInt(), rows);
}

QTEST_MAIN(TestFormDatabaseErrors)
#include "tst_formdatabaseerrors.moc"
