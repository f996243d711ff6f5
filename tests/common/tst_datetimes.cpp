// Date-times written and read back on both backends, in the zone of the
// shops (America/Sao_Paulo) with its past daylight-saving changes, through
// the connection and through a dataset, and the stored texts other programs
// may have written.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include <QTest>

#include <time.h>

using namespace DatasetFixture;

class TestDateTimes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void initTestCase()
    {
        qputenv("TZ", "America/Sao_Paulo");
        tzset();
    }

    void readBackEqual_data()
    {
        QTest::addColumn<QDateTime>("written");
        QTest::newRow("midnight") << QDateTime(QDate(2026, 12, 14), QTime(0, 0));
        QTest::newRow("last millisecond before the clocks moved forward")
            << QDateTime(QDate(2018, 11, 3), QTime(23, 59, 59, 999));
        QTest::newRow("first hour after the clocks moved forward") << QDateTime(QDate(2018, 11, 4), QTime(1, 30));
        QTest::newRow("hour lived twice when the clocks moved back")
            << QDateTime(QDate(2019, 2, 16), QTime(23, 30, 15, 250));
        QTest::newRow("day after the clocks moved back") << QDateTime(QDate(2019, 2, 17), QTime(0, 0));
        QTest::newRow("30/12/1899") << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("far future") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
        QTest::newRow("NULL") << QDateTime();
    }

    void readBackEqual()
    {
        QFETCH(QDateTime, written);
        TEST_INSTALLATION(inst);
        Connection &c = inst->data();
        createTables(c);
        c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, DATA) VALUES ('Datas', :D)"),
                  {{QStringLiteral("D"), written.isValid() ? QVariant(written) : QVariant()}});

        const QVariant read = c.selectValue(QStringLiteral("SELECT DATA FROM CLIENTES"));
        auto ds = clients(c);
        ds->open();
        const QVariant throughDataset = ds->fieldByName(QStringLiteral("DATA")).value();
        if (!written.isValid()) {
            QVERIFY(read.isNull());
            QVERIFY(throughDataset.isNull());
            return;
        }
        QCOMPARE(read.typeId(), QMetaType::QDateTime);
        QCOMPARE(read.toDateTime(), written);
        QCOMPARE(read.toDateTime().date(), written.date());
        QCOMPARE(read.toDateTime().time(), written.time());
        QCOMPARE(throughDataset.toDateTime(), written);
        QCOMPARE(throughDataset.toDateTime().time(), written.time());
    }

    // Texts another program may have written into a date-time column
    // (SQLite keeps them as they came, PostgreSQL reads them as timestamps).
    void storedTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("date alone") << QStringLiteral("2026-12-14") << QDateTime(QDate(2026, 12, 14), QTime(0, 0));
        QTest::newRow("minutes") << QStringLiteral("2026-12-14 10:05") << QDateTime(QDate(2026, 12, 14), QTime(10, 5));
        QTest::newRow("seconds with T") << QStringLiteral("2026-12-14T10:05:07")
                                        << QDateTime(QDate(2026, 12, 14), QTime(10, 5, 7));
        QTest::newRow("tenths") << QStringLiteral("2026-12-14 10:05:07.5")
                                << QDateTime(QDate(2026, 12, 14), QTime(10, 5, 7, 500));
        QTest::newRow("microseconds") << QStringLiteral("2026-12-14 10:05:07.123456")
                                      << QDateTime(QDate(2026, 12, 14), QTime(10, 5, 7, 123));
    }

    void storedTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, expected);
        TEST_INSTALLATION(inst);
        Connection &c = inst->data();
        createTables(c);
        c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, DATA) VALUES ('Datas', :D)"),
                  {{QStringLiteral("D"), stored}});
        QCOMPARE(c.selectValue(QStringLiteral("SELECT DATA FROM CLIENTES")).toDateTime(), expected);
        auto ds = clients(c);
        ds->open();
        QCOMPARE(ds->fieldByName(QStringLiteral("DATA")).asDateTime(), expected);
    }
};

QTEST_GUILESS_MAIN(TestDateTimes)
#include "tst_datetimes.moc"
