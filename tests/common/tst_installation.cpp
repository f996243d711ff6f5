// Creating and upgrading installations on both backends, and the schema
// catalogue's promises.

#include "TestInstallation.h"

#include "common/session/CurrentUser.h"
#include "common/db/NamedDatabases.h"
#include "common/install/PasswordDigest.h"
#include "common/schema/SchemaCatalogue.h"

#include <QFileInfo>
#include <QTest>

// Every test runs once for each backend row given by initTestCase_data; the two catalogue tests
// touch no database, so they run on the sqlite row only and skip the rest.
class TestInstallationSetUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows added here form global test data, which is how QFETCH_GLOBAL(QString, backend) in
    // the catalogue tests can read the backend name.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void freshInstallationHasEverything();
    void installingAgainKeepsData();
    void newerSchemaIsRefused();
    void storedPropertiesTextBecomesBytes();
    void catalogueVersionsIncrease();
    void stepsKeepVersionOrder();
};

void TestInstallationSetUp::freshInstallationHasEverything()
{
    TEST_INSTALLATION(inst);
    const InstallationSettings &s = inst->settings();
    // The salt kept in the installation settings must be 26 characters long.
    QCOMPARE(s.passwordSalt.size(), 26);
    QCOMPARE(s.adminInitialPassword, QStringLiteral("MUDAR"));
    QCOMPARE(s.sqlLogin, QStringLiteral("KOLMARI"));
    // Masking the file's permissions with the group and other read and write bits must leave
    // nothing, so only the owner can read or change the settings file.
    const QFileInfo file(InstallationSettings::filePath(inst->root()));
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                   | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    auto config = inst->openConfig();
    // The cross join of ACESSOS and VERSAO_PUBLICADA gives one row only when each table holds
    // exactly one, so a second environment or published version would fail the row count below.
    const RowSet env = config->select(QStringLiteral("SELECT A.DESCRICAO, A.SERVIDOR, A.BANCO_DE_DADOS, A.DICIONARIO, "
                                                     "V.VERSAO FROM ACESSOS A, VERSAO_PUBLICADA V"));
    QCOMPARE(env.rowCount(), 1);
    QCOMPARE(env.value(0, QStringLiteral("SERVIDOR")).toString(), inst->server().text());
    QCOMPARE(env.value(0, QStringLiteral("BANCO_DE_DADOS")).toString(), QStringLiteral("TALVENOR"));
    QCOMPARE(env.value(0, QStringLiteral("VERSAO")).toString(), QStringLiteral("8.0002"));

    Connection &data = inst->data();
    const RowSet admin = data.select(QStringLiteral("SELECT * FROM USUARIOS"));
    QCOMPARE(admin.rowCount(), 1);
    QCOMPARE(admin.value(0, QStringLiteral("LOGIN")).toString(), QStringLiteral("ADMIN"));
    // The stored password is the digest of the initial password with the salt from the settings,
    // so changing the salt after install would stop the admin logging in.
    QCOMPARE(admin.value(0, QStringLiteral("SENHA")).toByteArray(), passwordDigest(QStringLiteral("MUDAR"), s.passwordSalt));
    // The admin user is given every right: each right column must hold 'S'.
    for (const QString &right : CurrentUser::rightColumns())
        QCOMPARE(admin.value(0, right).toString(), QStringLiteral("S"));

    const struct
    {
        const char *database;
        const char *table;
    } tables[] = {
        {"TALVENOR", "USUARIOS_FORMULARIOS"}, {"TALVENOR", "PARAMETROS"},       {"TALVENOR", "EMPRESA_LOCAL"},
        {"TALVENOR", "FAVORITOS"},            {"TALVENOR", "AGENTE_EDI"},       {"TALVENOR_DIC", "INSTRUCOES_SQL"},
        {"QMZ_LOG_DADOS", "EXECUCOES_SQL"},   {"QMZ_LOG_DADOS", "LOG_DADOS"},   {"QMZ_LOG_DADOS", "EXECUCOES"},
        {"QMZ_LOG_DICIONARIO", "LOG_DICIONARIO"}, {"QMZ_LOCAL_DICIONARIO", "INSTRUCOES_SQL"},
    };
    // The table name is passed as the failure message, so a failing run names the missing table.
    for (const auto &t : tables)
        QVERIFY2(data.tableExists(QString::fromLatin1(t.database), QString::fromLatin1(t.table)), t.table);
}

// Installing a second time over the same root must create nothing and overwrite nothing: the flags
// are all false, the salt is unchanged, and the edited user name, the log row and the single
// ACESSOS row all survive.
void TestInstallationSetUp::installingAgainKeepsData()
{
    TEST_INSTALLATION(inst);
    inst->data().execute(QStringLiteral("UPDATE USUARIOS SET NOME = 'Dona Maria'"));
    inst->data().execute(QStringLiteral("INSERT INTO QMZ_LOG_DADOS.EXECUCOES_MENSAGENS (MENSAGEM) VALUES ('fica')"));
    const QString salt = inst->settings().passwordSalt;

    // The Result flags report what this call created, which lets the test tell a re-run apart from
    // a fresh install.
    const Installation::Result again = Installation::install(inst->root(), inst->server().text());
    QVERIFY(!again.createdSettings);
    QVERIFY(!again.createdEnvironment);
    QVERIFY(!again.createdAdmin);
    QCOMPARE(InstallationSettings::load(inst->root()).passwordSalt, salt);
    QCOMPARE(inst->data().selectValue(QStringLiteral("SELECT NOME FROM USUARIOS")).toString(), QStringLiteral("Dona Maria"));
    QCOMPARE(inst->data().selectValue(QStringLiteral("SELECT count(*) FROM QMZ_LOG_DADOS.EXECUCOES_MENSAGENS")).toInt(), 1);
    QCOMPARE(inst->openConfig()->selectValue(QStringLiteral("SELECT count(*) FROM ACESSOS")).toInt(), 1);
}

void TestInstallationSetUp::newerSchemaIsRefused()
{
    TEST_INSTALLATION(inst);
    Connection &data = inst->data();
    // schemaOf turns the database name into the schema name used on this backend, so the same SQL
    // runs on both backends.
    const QString schema = data.schemaOf(QStringLiteral("TALVENOR"));
    // Adding 100 pushes the stored version past every step the catalogue knows, so install must
    // stop with a UserError; QFAIL is reached only if nothing is thrown.
    data.execute(QStringLiteral("UPDATE %1.VERSAO_ESQUEMA SET VERSAO = VERSAO + 100").arg(schema));
    try {
        Installation::install(inst->root(), inst->server().text());
        QFAIL("newer schema accepted");
    } catch (const UserError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("Versão Mais Nova")), qPrintable(e.message()));
    }
}

void TestInstallationSetUp::storedPropertiesTextBecomesBytes()
{
    TEST_INSTALLATION(inst);
    Connection &data = inst->data();
    const QString dic = data.schemaOf(QStringLiteral("TALVENOR_DIC"));
    // A dictionary made while OBJETOS.PROPRIEDADES was text, one step back.
    data.execute(QStringLiteral("DROP TABLE %1.OBJETOS").arg(dic));
    data.execute(QStringLiteral("CREATE TABLE %1.OBJETOS (FORMULARIO VARCHAR(50) NOT NULL, OBJETO VARCHAR(100) NOT NULL, "
                                "PROPRIEDADES TEXT, PRIMARY KEY (FORMULARIO, OBJETO))")
                     .arg(dic));
    const QString insert = QStringLiteral("INSERT INTO %1.OBJETOS (FORMULARIO, OBJETO, PROPRIEDADES) VALUES ('PEDIDOS', :O, :P)").arg(dic);
    // é and ÿ lie below 256 and must come back as the single bytes e9 and ff.
    data.execute(insert, {{QStringLiteral("O"), QStringLiteral("LATIN1")}, {QStringLiteral("P"), QStringLiteral("TPF0\u00e9\u00ff")}});
    // The arrow lies outside Latin-1, so after conversion it must read back as its three UTF-8
    // bytes, as checked below.
    data.execute(insert, {{QStringLiteral("O"), QStringLiteral("OUTRO")}, {QStringLiteral("P"), QStringLiteral("seta \u2192 ok")}});
    data.execute(insert, {{QStringLiteral("O"), QStringLiteral("VAZIO")}, {QStringLiteral("P"), QVariant()}});
    const QString version = QStringLiteral("SELECT VERSAO FROM %1.VERSAO_ESQUEMA").arg(dic);
    // The version is read before rewinding, so the upgrade can be shown to return to exactly this
    // version and go no further.
    const int latest = data.selectValue(version).toInt();
    // Back to the version before that step (6); the later steps run again
    // too, and leave what they find.
    data.execute(QStringLiteral("UPDATE %1.VERSAO_ESQUEMA SET VERSAO = 6").arg(dic));

    Installation::install(inst->root(), inst->server().text());
    QCOMPARE(data.selectValue(version).toInt(), latest);
    const QString read = QStringLiteral("SELECT PROPRIEDADES FROM %1.OBJETOS WHERE OBJETO = :O").arg(dic);
    const QVariant latin1 = data.selectValue(read, {{QStringLiteral("O"), QStringLiteral("LATIN1")}});
    // After the upgrade the column reads as a byte array, not as a string.
    QCOMPARE(latin1.typeId(), QMetaType::QByteArray);
    QCOMPARE(latin1.toByteArray(), QByteArray("TPF0\xe9\xff"));
    QCOMPARE(data.selectValue(read, {{QStringLiteral("O"), QStringLiteral("OUTRO")}}).toByteArray(),
             QByteArray("seta \xe2\x86\x92 ok"));
    QVERIFY(data.selectValue(read, {{QStringLiteral("O"), QStringLiteral("VAZIO")}}).isNull());
    // The column takes bytes no text can hold, and the keys are as they were.
    data.execute(QStringLiteral("UPDATE %1.OBJETOS SET PROPRIEDADES = :P WHERE OBJETO = 'VAZIO'").arg(dic),
                 {{QStringLiteral("P"), QByteArray("TPF0\x00\x01", 6)}});
    // The explicit length of 6 keeps the zero byte and the one after it, which a plain C string
    // would cut off.
    QCOMPARE(data.selectValue(read, {{QStringLiteral("O"), QStringLiteral("VAZIO")}}).toByteArray(), QByteArray("TPF0\x00\x01", 6));
    // A second row with the key PEDIDOS and LATIN1 must be refused, which shows the primary key
    // came through the rebuilt table.
    QVERIFY_THROWS_EXCEPTION(std::exception, data.execute(insert, {{QStringLiteral("O"), QStringLiteral("LATIN1")},
                                                                   {QStringLiteral("P"), QByteArray("x")}}));
}

// For each role the steps must be numbered 1, 2, 3 and so on with no gap; last.value returns 0 for
// a role not yet seen, so the first step of every role must be 1.
void TestInstallationSetUp::catalogueVersionsIncrease()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("sqlite"))
        QSKIP("independent of the backend");
    QHash<int, int> last;
    for (const SchemaStep &step : SchemaCatalogue::standard().steps()) {
        // The role is cast to int to serve as the hash key.
        const int role = static_cast<int>(step.role);
        QVERIFY2(step.version == last.value(role) + 1, qPrintable(step.description));
        last[role] = step.version;
    }
}

// Steps are added by several files: an upgrade applies them by number, and a
// number given twice is refused rather than one step being skipped.
void TestInstallationSetUp::stepsKeepVersionOrder()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("sqlite"))
        QSKIP("independent of the backend");
    SchemaCatalogue catalogue;
    const auto nothing = [](SchemaWriter &) {};
    // Steps are added out of order, and one Dictionary step sits among them; only the Data steps'
    // order is checked.
    catalogue.add({SchemaRole::Data, 2, QStringLiteral("b"), nothing});
    catalogue.add({SchemaRole::Dictionary, 1, QStringLiteral("d"), nothing});
    catalogue.add({SchemaRole::Data, 1, QStringLiteral("a"), nothing});
    catalogue.add({SchemaRole::Data, 3, QStringLiteral("c"), nothing});
    QStringList dataOrder;
    for (const SchemaStep &step : catalogue.steps()) {
        if (step.role == SchemaRole::Data)
            dataOrder << step.description;
    }
    QCOMPARE(dataOrder, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Data version 2 is already present, so adding it again throws instead of replacing or
    // skipping a step.
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             catalogue.add({SchemaRole::Data, 2, QStringLiteral("again"), nothing}));
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file and not in a
// header.
QTEST_GUILESS_MAIN(TestInstallationSetUp)
#include "tst_installation.moc"
