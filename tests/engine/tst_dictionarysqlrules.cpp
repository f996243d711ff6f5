// The pure rules of running dictionary SQL: result conventions, markers
// and the three binding rules.

#include "engine/form/DictionarySql.h"

#include <QTest>

// Checks the pure, connection-free rules of DictionarySql: how a first value becomes accept, warn
// or refuse, how an expression and the marker are rewritten, and how each binding picks values.
class TestDictionarySqlRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageResult_data();
    void messageResult();
    void pureRules();
};

void TestDictionarySqlRules::messageResult_data()
{
    QTest::addColumn<QVariant>("first");
    // Encodes readMessage's three outcomes as text, so each row compares against one string.
    QTest::addColumn<QString>("outcome"); // "accept", "warn:<text>" or "refuse:<text>"
    QTest::newRow("null") << QVariant() << "accept";
    QTest::newRow("alerta upper") << QVariant(QStringLiteral("ALERTA:Estoque baixo")) << "warn:Estoque baixo";
    // The ALERTA prefix matches in any letter case, and only the text after the colon is the
    // warning.
    QTest::newRow("alerta mixed") << QVariant(QStringLiteral("aLeRtA:x")) << "warn:x";
    // A long warning is cut to 255 characters: 300 letters after the prefix come back as 255.
    QTest::newRow("alerta long") << QVariant(QStringLiteral("alerta:") + QString(300, QLatin1Char('a')))
                                 << QStringLiteral("warn:") + QString(255, QLatin1Char('a'));
    // Any other non-null text refuses, thrown as UserError carrying the text unchanged.
    QTest::newRow("refusal") << QVariant(QStringLiteral("Cliente bloqueado...")) << "refuse:Cliente bloqueado...";
    // Without the colon the prefix does not count, so this is a refusal.
    QTest::newRow("alerta without colon") << QVariant(QStringLiteral("ALERTA x")) << "refuse:ALERTA x";
}

void TestDictionarySqlRules::messageResult()
{
    QFETCH(QVariant, first);
    QFETCH(QString, outcome);

    // A one-row, one-column answer built like a query's.
    struct One : Cursor
    {
        QVariant v;
        bool done = false;
        bool next() override { return !std::exchange(done, true); }
        int columnCount() const override { return 1; }
        QString columnName(int) const override { return QStringLiteral("MSG"); }
        QVariant value(int) const override { return v; }
    } one;
    one.v = first;
    const RowSet rows = RowSet::readAll(one);
    try {
        const std::optional<QString> warning = DictionarySql::readMessage(rows);
        QCOMPARE(warning ? QStringLiteral("warn:") + *warning : QStringLiteral("accept"), outcome);
    } catch (const UserError &e) {
        QCOMPARE(QStringLiteral("refuse:") + e.message(), outcome);
    }
    // An empty result accepts, with no warning and no exception.
    QVERIFY(!DictionarySql::readMessage(RowSet()).has_value());
}

void TestDictionarySqlRules::pureRules()
{
    // A bare expression gets SELECT prepended; a statement already starting with SELECT is left as
    // it is.
    QCOMPARE(DictionarySql::expressionForm(QStringLiteral(":A * 2")), QStringLiteral("SELECT :A * 2"));
    QCOMPARE(DictionarySql::expressionForm(QStringLiteral("SELECT 1")), QStringLiteral("SELECT 1"));

    bool replaced = false;
    // Only the first marker becomes the :__SALT parameter; the flag reports that a replacement
    // happened.
    QCOMPARE(DictionarySql::replaceEncryptMarker(QStringLiteral("A #ENCRYPT# B #ENCRYPT#"), &replaced),
             QStringLiteral("A :__SALT B #ENCRYPT#"));
    QVERIFY(replaced);
    QVERIFY(DictionarySql::runsOnCentralServer(QStringLiteral("SELECT 1 --SERVIDOR_REMOTO")));
    // The central-server marker is case-sensitive.
    QVERIFY(!DictionarySql::runsOnCentralServer(QStringLiteral("SELECT 1 --servidor_remoto")));


    // Master and detail share CLIENTE; only the detail has ITEM.
    const RecordMap master{{QStringLiteral("CLIENTE"), 1}, {QStringLiteral("PEDIDO"), 10}};
    const RecordMap detail{{QStringLiteral("CLIENTE"), 2}, {QStringLiteral("ITEM"), 3}};
    const QString text = QStringLiteral("SELECT :CLIENTE, :PEDIDO, :ITEM, :NADA");
    const SqlParams rule = DictionarySql::bind(text, DictionarySql::Binding::Rule, &master, &detail);
    const SqlParams hook = DictionarySql::bind(text, DictionarySql::Binding::Hook, &master, &detail);
    const SqlParams record = DictionarySql::bind(text, DictionarySql::Binding::Record, &master, &detail);
    // Rule: the detail wins on shared names (CLIENTE 2) and the master fills the rest (PEDIDO 10).
    // Hook: the master wins (CLIENTE 1) but detail-only names still bind (ITEM 3). Record: only
    // the current record, so no PEDIDO. A name in neither record gets no entry.
    QCOMPARE(rule.value(QStringLiteral("CLIENTE")).toInt(), 2);
    QCOMPARE(hook.value(QStringLiteral("CLIENTE")).toInt(), 1);
    QCOMPARE(record.value(QStringLiteral("CLIENTE")).toInt(), 2);
    QCOMPARE(rule.value(QStringLiteral("PEDIDO")).toInt(), 10);
    QCOMPARE(hook.value(QStringLiteral("ITEM")).toInt(), 3);
    QVERIFY(!record.contains(QStringLiteral("PEDIDO")));
    QVERIFY(!rule.contains(QStringLiteral("NADA")));

    // Preset values give way to the records; overrides win over them.
    const SqlParams routine = DictionarySql::bind(
        QStringLiteral("SELECT :CTI_TELEFONE, :ACAO, :ITEM"), DictionarySql::Binding::Rule, &master, &detail,
        {{QStringLiteral("CTI_TELEFONE"), QStringLiteral("5511")}, {QStringLiteral("ITEM"), 99}},
        {{QStringLiteral("ACAO"), 7}});
    QCOMPARE(routine.value(QStringLiteral("CTI_TELEFONE")).toString(), QStringLiteral("5511"));
    QCOMPARE(routine.value(QStringLiteral("ITEM")).toInt(), 3);
    QCOMPARE(routine.value(QStringLiteral("ACAO")).toInt(), 7);
}

QTEST_GUILESS_MAIN(TestDictionarySqlRules)
#include "tst_dictionarysqlrules.moc"
