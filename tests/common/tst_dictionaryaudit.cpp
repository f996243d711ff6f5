// The dictionary audit on both backends: the rows written for a delete, an
// insert and an edit, the values' text, and the audit's place in the
// transaction of the change it records.

#include "TestInstallation.h"

#include "common/Decimal.h"
#include "common/db/NamedDatabases.h"
#include "common/log/DictionaryAudit.h"

#include <QTest>

// The declaration lets DictionaryChange be a QTest column and a QFETCH variable.
Q_DECLARE_METATYPE(DictionaryChange)

class TestDictionaryAudit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void deleteLogsEveryField();
    void changedFields_data();
    void changedFields();
    void valueText_data();
    void valueText();
    void commitsAndRollsBackWithTheChange();
    void failedAuditKeepsTheChange();
    void ownersTransactionBegunAgainOnFailure();
    void longChangeKeepsOneTimeAndOrder();
    void dictionaryFilesCommitTogether();
};

namespace {

using Op = DictionaryChange::Operation;
using Rows = QList<QStringList>;

DictionaryChange changeOf(Op operation, const QList<FieldChange> &fields)
{
    // All changes here are to the object PEDIDOS in FORMULARIOS; only the operation and the fields
    // vary.
    return DictionaryChange{QStringLiteral("FORMULARIOS"), QStringLiteral("PEDIDOS"), operation, fields};
}

// CAMPO, ANTERIOR, ATUAL of every audit row, in order.
Rows auditRows(Connection &c)
{
    const RowSet rows = c.select(QStringLiteral("SELECT CAMPO, ANTERIOR, ATUAL FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO "
                                                "ORDER BY REGISTRO"));
    Rows out;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        // A null ANTERIOR is shown as "<NULL>" so that it can be told apart from an empty one.
        // ATUAL has no such marker, so a null and an empty ATUAL compare the same.
        const QVariant before = rows.value(i, 1);
        out << QStringList{rows.value(i, 0).toString(), before.isNull() ? QStringLiteral("<NULL>") : before.toString(),
                           rows.value(i, 2).toString()};
    }
    return out;
}

qint64 routineCount(Connection &c)
{
    // Counts the audited routines themselves, to show whether the change survived apart from its
    // audit rows.
    return c.selectValue(QStringLiteral("SELECT count(*) FROM INSTRUCOES_SQL")).toLongLong();
}

} // namespace

void TestDictionaryAudit::deleteLogsEveryField()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    QList<FieldChange> fields;
    for (int i = 1; i <= 12; ++i) {
        // CAMPO3 is null, and its before and after values are equal; a delete still logs it, like
        // every other field.
        const QVariant value = i == 3 ? QVariant() : QVariant(QStringLiteral("V%1").arg(i));
        fields << FieldChange{QStringLiteral("CAMPO%1").arg(i), value, value};
    }
    // The return value is the number of audit rows written: one per field for a delete.
    QCOMPARE(DictionaryAudit::LogDictionaryChanges(*dictionary, QStringLiteral("MARIA"), changeOf(Op::Delete, fields)),
             12);

    const RowSet rows = dictionary->select(
        QStringLiteral("SELECT DATA, USUARIO, BANCO_DE_DADOS, TABELA, OBJETO, CAMPO, ANTERIOR, ATUAL "
                       "FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO ORDER BY REGISTRO"));
    QCOMPARE(rows.rowCount(), 12);
    const QDateTime when = rows.value(0, QStringLiteral("DATA")).toDateTime();
    // Every row shares one DATA taken close to the call; 120 seconds leaves room for a slow run.
    QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 120);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(rows.value(i, QStringLiteral("DATA")).toDateTime(), when);
        QCOMPARE(rows.value(i, QStringLiteral("USUARIO")).toString(), QStringLiteral("MARIA"));
        QCOMPARE(rows.value(i, QStringLiteral("BANCO_DE_DADOS")).toString(), QStringLiteral("TALVENOR_DIC"));
        QCOMPARE(rows.value(i, QStringLiteral("TABELA")).toString(), QStringLiteral("FORMULARIOS"));
        QCOMPARE(rows.value(i, QStringLiteral("OBJETO")).toString(), QStringLiteral("PEDIDOS"));
        QCOMPARE(rows.value(i, QStringLiteral("CAMPO")).toString(), QStringLiteral("CAMPO%1").arg(i + 1));
        QCOMPARE(rows.value(i, QStringLiteral("ANTERIOR")).toString(), i == 2 ? QString() : QStringLiteral("V%1").arg(i + 1));
        // A delete's ATUAL is always the fixed text EXCLUSÃO, whatever the field held.
        QCOMPARE(rows.value(i, QStringLiteral("ATUAL")).toString(), QStringLiteral("EXCLUSÃO"));
    }
}

void TestDictionaryAudit::changedFields_data()
{
    QTest::addColumn<DictionaryChange>("change");
    QTest::addColumn<Rows>("expected");

    const QVariant none;
    QTest::newRow("edit without a change")
        << changeOf(Op::Edit, {{QStringLiteral("NOME"), QStringLiteral("Pedidos"), QStringLiteral("Pedidos")},
                               {QStringLiteral("ORDEM"), 10, 10},
                               {QStringLiteral("VALOR"), QVariant::fromValue(Decimal::fromMantissa(150, 2)),
                                QVariant::fromValue(Decimal::fromMantissa(15, 1))},
                               {QStringLiteral("OBS"), none, QString()}})
        << Rows();
    QTest::newRow("insert logs the filled fields")
        << changeOf(Op::Insert, {{QStringLiteral("FORMULARIO"), none, QStringLiteral("PEDIDOS")},
                                 {QStringLiteral("DESCRICAO"), none, QString()},
                                 {QStringLiteral("ORDEM"), none, 10},
                                 {QStringLiteral("OBS"), none, none}})
        << Rows{{QStringLiteral("FORMULARIO"), QString(), QStringLiteral("PEDIDOS")},
                {QStringLiteral("ORDEM"), QString(), QStringLiteral("10")}};
    QTest::newRow("edit logs the changed fields")
        << changeOf(Op::Edit, {{QStringLiteral("NOME"), QStringLiteral("Pedidos"), QStringLiteral("Pedidos de 'Venda'")},
                               {QStringLiteral("ORDEM"), 10, 10},
                               {QStringLiteral("OBS"), QStringLiteral("x"), QString()},
                               {QStringLiteral("VALOR"), QVariant::fromValue(Decimal::fromMantissa(150, 2)),
                                QVariant::fromValue(Decimal::fromMantissa(1234567, 2))}})
        << Rows{{QStringLiteral("NOME"), QStringLiteral("Pedidos"), QStringLiteral("Pedidos de 'Venda'")},
                {QStringLiteral("OBS"), QStringLiteral("x"), QString()},
                {QStringLiteral("VALOR"), QStringLiteral("1,50"), QStringLiteral("12345,67")}};
    QTest::newRow("text and number of the same value")
        << changeOf(Op::Edit, {{QStringLiteral("ORDEM"), QStringLiteral("10"), 10}}) << Rows();
    QTest::newRow("passwords are masked")
        << changeOf(Op::Edit, {{QStringLiteral("SENHA_FTP"), QStringLiteral("velha"), QStringLiteral("nova")},
                               {QStringLiteral("CHAVE"), QStringLiteral("k1"), QStringLiteral("k2"), true}})
        << Rows{{QStringLiteral("SENHA_FTP"), QStringLiteral("CONTEUDO CRYPTOGRAFADO"),
                 QStringLiteral("CONTEUDO CRYPTOGRAFADO")},
                {QStringLiteral("CHAVE"), QStringLiteral("CONTEUDO CRYPTOGRAFADO"),
                 QStringLiteral("CONTEUDO CRYPTOGRAFADO")}};
    QTest::newRow("a binary value has no text")
        << changeOf(Op::Edit, {{QStringLiteral("IMAGEM"), QByteArray("ab"), QByteArray("abc")}})
        << Rows{{QStringLiteral("IMAGEM"), QStringLiteral("<NULL>"), QString()}};
}

void TestDictionaryAudit::changedFields()
{
    QFETCH(DictionaryChange, change);
    QFETCH(Rows, expected);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    QCOMPARE(DictionaryAudit::LogDictionaryChanges(*dictionary, QStringLiteral("MARIA"), change), expected.size());
    QCOMPARE(auditRows(*dictionary), expected);
}

void TestDictionaryAudit::valueText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QVariant() << QString();
    // Decimals keep all their places with a comma, so (-123456, 3) gives "-123,456". A datetime at
    // midnight is written as the date alone, dd/MM/yyyy; any other time adds HH:mm:ss.
    QTest::newRow("decimal") << QVariant::fromValue(Decimal::fromMantissa(-123456, 3)) << QStringLiteral("-123,456");
    QTest::newRow("double") << QVariant(2.5) << QStringLiteral("2,5");
    QTest::newRow("date only") << QVariant(QDateTime(QDate(2026, 3, 9), QTime(0, 0))) << QStringLiteral("09/03/2026");
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7)))
                                   << QStringLiteral("09/03/2026 14:05:07");
}

void TestDictionaryAudit::valueText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(DictionaryAudit::valueText(value).toString(), text);
}

void TestDictionaryAudit::commitsAndRollsBackWithTheChange()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    const DictionaryChange change =
        changeOf(Op::Insert, {{QStringLiteral("SQL"), QVariant(), QStringLiteral("ROTINA_A")},
                              {QStringLiteral("INSTRUCOES"), QVariant(), QStringLiteral("SELECT 1")}});
    // The audit writes into the caller's open transaction and leaves it open for the caller to
    // end.
    auto saveRoutine = [&] {
        dictionary->begin();
        dictionary->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('ROTINA_A', 'SELECT 1')"));
        QCOMPARE(DictionaryAudit::LogDictionaryChanges(*dictionary, QStringLiteral("MARIA"), change), 2);
        QVERIFY(dictionary->inTransaction());
    };

    // A cancelled change takes its audit rows with it.
    saveRoutine();
    dictionary->rollback();
    QCOMPARE(routineCount(*dictionary), 0);
    QCOMPARE(auditRows(*dictionary).size(), 0);

    saveRoutine();
    dictionary->commit();
    // Fresh connections prove the commit: both the routine and its two audit rows are stored, not
    // just visible to this session.
    QCOMPARE(routineCount(*inst->openDictionary()), 1);
    QCOMPARE(auditRows(*inst->openDictionary()).size(), 2);
}

void TestDictionaryAudit::failedAuditKeepsTheChange()
{
    TEST_INSTALLATION(inst);
    // Dropping the log table through the data connection makes every audit insert fail from here
    // on.
    inst->data().execute(QStringLiteral("DROP TABLE QMZ_LOG_DICIONARIO.LOG_DICIONARIO"));
    auto dictionary = inst->openDictionary();
    dictionary->begin();
    dictionary->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('ROTINA_A', 'SELECT 1')"));
    // The failure is reported as 0 rows rather than thrown.
    QCOMPARE(DictionaryAudit::LogDictionaryChanges(
                 *dictionary, QStringLiteral("MARIA"),
                 changeOf(Op::Insert, {{QStringLiteral("SQL"), QVariant(), QStringLiteral("ROTINA_A")}})),
             0);
    // The transaction is still usable and keeps what came before the audit.
    dictionary->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('ROTINA_B', 'SELECT 2')"));
    dictionary->commit();
    QCOMPARE(routineCount(*dictionary), 2);

    // Without a transaction of the caller's the failure is swallowed too.
    QCOMPARE(DictionaryAudit::LogDictionaryChanges(
                 *dictionary, QStringLiteral("MARIA"),
                 changeOf(Op::Delete, {{QStringLiteral("SQL"), QStringLiteral("ROTINA_B"), QVariant()}})),
             0);
    // With no transaction of the caller's, the audit leaves none open behind it.
    QVERIFY(!dictionary->inTransaction());
}

// A caller that owns its transaction and has written nothing in it yet
// takes no savepoint: the rows join the transaction, and an audit that fails
// has the caller begin it again, so the change still goes ahead.
void TestDictionaryAudit::ownersTransactionBegunAgainOnFailure()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    int restarts = 0;
    auto restart = [&] {
        ++restarts;
        dictionary->rollback();
        dictionary->beginWhole();
    };
    const DictionaryChange change =
        changeOf(Op::Insert, {{QStringLiteral("SQL"), QVariant(), QStringLiteral("ROTINA_A")},
                              {QStringLiteral("INSTRUCOES"), QVariant(), QStringLiteral("SELECT 1")}});
    dictionary->beginWhole();
    // On success the restart callback is never called and the rows sit in the owner's transaction,
    // so the rollback below removes them.
    QCOMPARE(DictionaryAudit::LogDictionaryChanges(*dictionary, QStringLiteral("MARIA"), change, restart), 2);
    QCOMPARE(restarts, 0);
    dictionary->rollback();
    QCOMPARE(auditRows(*dictionary).size(), 0);

    inst->data().execute(QStringLiteral("DROP TABLE QMZ_LOG_DICIONARIO.LOG_DICIONARIO"));
    dictionary->beginWhole();
    // With the log table gone, the audit fails, calls restart exactly once and returns 0. The
    // restart rolls back and begins a new transaction, which the caller then uses for the change
    // itself, committed below.
    QCOMPARE(DictionaryAudit::LogDictionaryChanges(*dictionary, QStringLiteral("MARIA"), change, restart), 0);
    QCOMPARE(restarts, 1);
    QVERIFY(dictionary->inTransaction());
    dictionary->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('ROTINA_A', 'SELECT 1')"));
    dictionary->commit();
    QCOMPARE(routineCount(*inst->openDictionary()), 1);
}

// More fields than one statement takes: every row still has the one time,
// in the order of the fields.
void TestDictionaryAudit::longChangeKeepsOneTimeAndOrder()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    QList<FieldChange> fields;
    for (int i = 1; i <= 250; ++i)
        fields << FieldChange{QStringLiteral("CAMPO%1").arg(i), QVariant(), QStringLiteral("V%1").arg(i)};
    QCOMPARE(DictionaryAudit::LogDictionaryChanges(*dictionary, QStringLiteral("MARIA"), changeOf(Op::Insert, fields)),
             250);
    const RowSet rows = dictionary->select(
        QStringLiteral("SELECT DATA, CAMPO, ATUAL FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO ORDER BY REGISTRO"));
    QCOMPARE(rows.rowCount(), 250);
    const QDateTime when = rows.value(0, QStringLiteral("DATA")).toDateTime();
    for (int i = 0; i < 250; ++i) {
        // Every row has the first row's DATA, and REGISTRO order follows field order, even across
        // the separate statements.
        QCOMPARE(rows.value(i, QStringLiteral("DATA")).toDateTime(), when);
        QCOMPARE(rows.value(i, QStringLiteral("CAMPO")).toString(), QStringLiteral("CAMPO%1").arg(i + 1));
        QCOMPARE(rows.value(i, QStringLiteral("ATUAL")).toString(), QStringLiteral("V%1").arg(i + 1));
    }
}

void TestDictionaryAudit::dictionaryFilesCommitTogether()
{
    TEST_INSTALLATION(inst);
    // Only SQLite keeps these schemas in separate files with their own journal modes.
    if (inst->backend() != Backend::Sqlite)
        QSKIP("PostgreSQL commits its schemas together");
    // A dictionary change and its audit row share one commit only when both
    // files use a rollback journal; the busy files stay in WAL.
    auto dictionary = inst->openDictionary();
    auto modeOf = [&](const QString &schema) {
        return dictionary->selectValue(QStringLiteral("PRAGMA %1.journal_mode").arg(schema)).toString();
    };
    // The dictionary, its log and the local dictionary use the rollback journal; the data and its
    // log stay in WAL.
    QCOMPARE(modeOf(QStringLiteral("main")), QStringLiteral("delete"));
    QCOMPARE(modeOf(NamedDatabases::kLogDictionary), QStringLiteral("delete"));
    QCOMPARE(modeOf(NamedDatabases::kLocalDictionary), QStringLiteral("delete"));
    QCOMPARE(modeOf(NamedDatabases::kLogData), QStringLiteral("wal"));
    QCOMPARE(modeOf(QStringLiteral("TALVENOR")), QStringLiteral("wal"));
    // Reopening does not turn them back.
    QCOMPARE(inst->openData()->selectValue(QStringLiteral("PRAGMA TALVENOR_DIC.journal_mode")).toString(),
             QStringLiteral("delete"));
    // The log dictionary is already in delete mode, so the atomic commit it needs is available.
    QVERIFY(dictionary->requireAtomicCommit(NamedDatabases::kLogDictionary));
    // A file in WAL that another session has open stays as it is.
    auto other = inst->openData();
    // SQLite cannot take a file out of WAL while another connection holds it open, so the call
    // reports false and the mode stays wal.
    QVERIFY(!dictionary->requireAtomicCommit(NamedDatabases::kLogData));
    QCOMPARE(modeOf(NamedDatabases::kLogData), QStringLiteral("wal"));
}

QTEST_GUILESS_MAIN(TestDictionaryAudit)
#include "tst_dictionaryaudit.moc"
