// Two developers numbering at once on PostgreSQL, where both write at the
// same time: a detail row numbered MAX + 10 and a menu entry numbered
// MAX + 1 while another session's insert of the same number is under way.
// The loser waits for the winner's commit, never stores a duplicate, and
// reads the number again: the menu at once, the detail row at its next
// post, with nothing of the failed attempt left behind.
// (SQLite takes one writer at a time, so its sessions never race there.)

#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "designer/DesignerWrites.h"
#include "designer/MenuTree.h"
#include "designer/QueryDefinitions.h"

#include <QDeadlineTimer>
#include <QTest>

#include <thread>

class TestDesignerRace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void detailRowsNumberedAtOnce();
    void menuEntriesNumberedAtOnce();

private:
    std::unique_ptr<TestInstallation> mInst;
};

namespace {

qint64 count(Connection &c, const QString &sql)
{
    return c.selectValue(sql).toLongLong();
}

// "A:B C:D ..." of a statement's two columns.
QString pairs(Connection &c, const QString &sql, const SqlParams &params = {})
{
    QStringList out;
    const RowSet rows = c.select(sql, params);
    for (const QVariantList &r : rows.rows())
        out << r.value(0).toString() + QLatin1Char(':') + r.value(1).toString();
    return out.join(QLatin1Char(' '));
}

// True once some session of this database waits for a lock.
bool someoneWaits(Connection &observer)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (count(observer, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                           "AND wait_event_type = 'Lock'"))
            > 0)
            return true;
        QTest::qWait(5);
    }
    return false;
}

} // namespace

void TestDesignerRace::initTestCase()
{
    if (!TestInstallation::postgresAvailable())
        QSKIP("PostgreSQL não disponível neste teste");
    mInst = TestInstallation::create(Backend::Postgres);
}

// A holds MAX + 10 = 20 uncommitted; B reads the same MAX, waits on A's
// key, and its post fails when A commits: B's row stays typed in Insert,
// with no audit row and no stamp of the failed attempt; posted again, it
// takes 30.
void TestDesignerRace::detailRowsNumberedAtOnce()
{
    auto a = mInst->openDictionary();
    auto b = mInst->openDictionary();
    auto observer = mInst->openDictionary();
    a->execute(QStringLiteral("INSERT INTO CONSULTAS (CONSULTA, DESCRICAO) VALUES ('VENDAS', 'Vendas')"));
    a->execute(QStringLiteral("INSERT INTO CONSULTAS_CAMPOS (CONSULTA, ORDEM, CAMPO) VALUES ('VENDAS', 10, 'X')"));

    DesignerWrites writesA(*a, QStringLiteral("ANA"));
    QueryDefinitions queryA(writesA);
    queryA.open();
    queryA.showCode(QStringLiteral("VENDAS"));
    Transaction held(*a);
    queryA.columns().append();
    queryA.columns().fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("A"));
    queryA.columns().post();
    QCOMPARE(queryA.columns().fieldByName(QStringLiteral("ORDEM")).asString(), QStringLiteral("20"));

    DesignerWrites writesB(*b, QStringLiteral("BETO"));
    QueryDefinitions queryB(writesB);
    queryB.open();
    queryB.showCode(QStringLiteral("VENDAS"));
    queryB.columns().append();
    queryB.columns().fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("B"));
    QString firstAttempt;
    std::thread other([&] {
        try {
            queryB.columns().post();
        } catch (const UserError &e) {
            firstAttempt = e.message();
        }
    });
    const bool waited = someoneWaits(*observer);
    held.commit();
    other.join();
    QVERIFY(waited);
    QVERIFY(!firstAttempt.isEmpty());
    QCOMPARE(queryB.columns().state(), DatasetState::Insert);
    QCOMPARE(queryB.columns().fieldByName(QStringLiteral("CAMPO")).asString(), QStringLiteral("B"));
    QVERIFY(!b->inTransaction());
    QCOMPARE(count(*observer, QStringLiteral("SELECT count(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO WHERE "
                                             "USUARIO = 'BETO'")),
             0LL);
    QCOMPARE(count(*observer, QStringLiteral("SELECT count(*) FROM CONSULTAS WHERE LOGIN_ALTERACAO = 'BETO'")), 0LL);

    queryB.columns().post();
    QCOMPARE(pairs(*observer, QStringLiteral("SELECT ORDEM, CAMPO FROM CONSULTAS_CAMPOS WHERE CONSULTA = 'VENDAS' "
                                             "ORDER BY ORDEM")),
             QStringLiteral("10:X 20:A 30:B"));
    QCOMPARE(count(*observer, QStringLiteral("SELECT count(*) FROM CONSULTAS WHERE LOGIN_ALTERACAO = 'BETO'")), 1LL);
}

// Another session's entry holds MAX + 1 uncommitted; the registration
// reads the same MAX, waits on that key and, when the other commits, reads
// it again: two entries, one number each.
void TestDesignerRace::menuEntriesNumberedAtOnce()
{
    auto a = mInst->openDictionary();
    auto data = mInst->openData();
    auto observer = mInst->openDictionary();
    const qint64 before = count(*observer, QStringLiteral("SELECT COALESCE(MAX(REGISTRO), 0) FROM MENU"));
    MenuTree tree(*data, data->schemaOf(mInst->environment().dictionaryDatabase), MenuKind::Forms, 1, false);
    Transaction held(*a);
    a->execute(QStringLiteral("INSERT INTO MENU (REGISTRO, DESCRICAO, EXECUCAO, ORDENACAO, TIPO) VALUES (:R, "
                              "'Pedidos', 'PEDIDOS', :O, 1)"),
               {{QStringLiteral("R"), before + 1}, {QStringLiteral("O"), QString::number(before + 1)}});
    qint64 taken = 0;
    QString failure;
    std::thread other([&] {
        try {
            taken = tree.registerObject(QStringLiteral("Clientes"), QStringLiteral("CLIENTES"));
        } catch (const UserError &e) {
            failure = e.message();
        }
    });
    const bool waited = someoneWaits(*observer);
    held.commit();
    other.join();
    QVERIFY(waited);
    QCOMPARE(failure, QString());
    QCOMPARE(taken, before + 2);
    QCOMPARE(pairs(*observer, QStringLiteral("SELECT EXECUCAO, ORDENACAO FROM MENU WHERE REGISTRO > :R ORDER BY REGISTRO"),
                   {{QStringLiteral("R"), before}}),
             QStringLiteral("PEDIDOS:%1 CLIENTES:%2").arg(before + 1).arg(before + 2));
}

QTEST_GUILESS_MAIN(TestDesignerRace)
#include "tst_designerrace.moc"
