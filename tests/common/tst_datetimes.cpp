// Date-times written and read back on both backends, in the zone of the
// shops (America/Sao_Paulo) with its past daylight-saving changes, through
// the connection and through a dataset, and the stored texts other programs
// may have written.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/dataset/DatasetModel.h"
#include "common/db/StoredDateTime.h"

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

    // A date bound alone (as the EDI import binds its "I" fields) is stored
    // as its day at midnight, on the days the shops' clocks skipped midnight
    // or lived an hour twice too, whether it goes as a statement's parameter
    // or among rows inserted together, and selects its own row.
    void boundDatesKeepTheirDay_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::newRow("a day with one offset") << QDate(2026, 12, 14);
        QTest::newRow("the day the clocks skipped midnight") << QDate(2018, 11, 4);
        QTest::newRow("the day whose last hour was lived twice") << QDate(2019, 2, 16);
        QTest::newRow("the day after the clocks moved back") << QDate(2019, 2, 17);
        QTest::newRow("summer time") << QDate(2018, 12, 20);
        QTest::newRow("30/12/1899") << QDate(1899, 12, 30);
        QTest::newRow("far future") << QDate(9999, 12, 31);
    }

    void boundDatesKeepTheirDay()
    {
        QFETCH(QDate, date);
        TEST_INSTALLATION(inst);
        Connection &c = inst->data();
        createTables(c);
        c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, DATA) VALUES ('Parametro', :D)"),
                  {{QStringLiteral("D"), date}});
        c.begin();
        c.insertRows(QStringLiteral("CLIENTES"), {QStringLiteral("NOME"), QStringLiteral("DATA")},
                     {{QStringLiteral("Linha 1"), date}, {QStringLiteral("Linha 2"), date}});
        c.commit();
        const RowSet rows = c.select(QStringLiteral("SELECT NOME, DATA FROM CLIENTES ORDER BY NOME"));
        QCOMPARE(rows.rowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            const QDateTime read = rows.value(r, 1).toDateTime();
            QVERIFY2(read.isValid(), qPrintable(rows.value(r, 0).toString()));
            QCOMPARE(read.date(), date);
            QCOMPARE(read.time(), QTime(0, 0));
        }
        QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CLIENTES WHERE DATA = :D"),
                               {{QStringLiteral("D"), date}})
                     .toInt(),
                 3);
    }

    // Texts another program may have written into a date-time column
    // (SQLite keeps them as they came, PostgreSQL reads them as timestamps),
    // among them wall clocks the shops' clocks skipped or lived twice: each
    // reads as the wall clock stored, the grid shows it from the stored text
    // as the field shows it once read, and it is written back unchanged.
    void storedTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date alone") << QStringLiteral("2026-12-14") << QDate(2026, 12, 14) << QTime(0, 0)
                                    << QStringLiteral("14/12/2026");
        QTest::newRow("minutes") << QStringLiteral("2026-12-14 10:05") << QDate(2026, 12, 14) << QTime(10, 5)
                                 << QStringLiteral("14/12/2026 10:05:00");
        QTest::newRow("seconds with T") << QStringLiteral("2026-12-14T10:05:07") << QDate(2026, 12, 14)
                                        << QTime(10, 5, 7) << QStringLiteral("14/12/2026 10:05:07");
        QTest::newRow("tenths") << QStringLiteral("2026-12-14 10:05:07.5") << QDate(2026, 12, 14)
                                << QTime(10, 5, 7, 500) << QStringLiteral("14/12/2026 10:05:07");
        QTest::newRow("microseconds") << QStringLiteral("2026-12-14 10:05:07.123456") << QDate(2026, 12, 14)
                                      << QTime(10, 5, 7, 123) << QStringLiteral("14/12/2026 10:05:07");
        QTest::newRow("half past midnight the clocks skipped")
            << QStringLiteral("2018-11-04 00:30:00.000") << QDate(2018, 11, 4) << QTime(0, 30)
            << QStringLiteral("04/11/2018 00:30:00");
        QTest::newRow("date of the day the clocks skipped midnight")
            << QStringLiteral("2018-11-04") << QDate(2018, 11, 4) << QTime(0, 0) << QStringLiteral("04/11/2018");
        QTest::newRow("hour lived twice") << QStringLiteral("2019-02-16 23:30:15.250") << QDate(2019, 2, 16)
                                          << QTime(23, 30, 15, 250) << QStringLiteral("16/02/2019 23:30:15");
        QTest::newRow("30/12/1899") << QStringLiteral("1899-12-30 00:00:00.000") << QDate(1899, 12, 30) << QTime(0, 0)
                                    << QStringLiteral("30/12/1899");
        QTest::newRow("far future") << QStringLiteral("9999-12-31 23:59:59.999") << QDate(9999, 12, 31)
                                    << QTime(23, 59, 59, 999) << QStringLiteral("31/12/9999 23:59:59");
    }

    void storedTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, shown);
        TEST_INSTALLATION(inst);
        Connection &c = inst->data();
        createTables(c);
        c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, DATA) VALUES ('Datas', :D)"),
                  {{QStringLiteral("D"), stored}});
        const QDateTime read = c.selectValue(QStringLiteral("SELECT DATA FROM CLIENTES")).toDateTime();
        QVERIFY(read.isValid());
        QCOMPARE(read.date(), date);
        QCOMPARE(read.time(), time);

        // The grid first, while the cell is still as the server sent it.
        auto ds = clients(c);
        ds->open();
        DatasetModel model(*ds);
        const int column = model.columnOfField(QStringLiteral("DATA"));
        QCOMPARE(model.data(model.index(0, column)).toString(), shown);
        Field &field = ds->fieldByName(QStringLiteral("DATA"));
        QCOMPARE(field.displayText(), shown);
        QCOMPARE(field.asDateTime(), read);
        QCOMPARE(model.data(model.index(0, column)).toString(), shown);

        // Written back as read.
        c.execute(QStringLiteral("UPDATE CLIENTES SET DATA = :D"), {{QStringLiteral("D"), field.asDateTime()}});
        const QDateTime again = c.selectValue(QStringLiteral("SELECT DATA FROM CLIENTES")).toDateTime();
        QCOMPARE(again.date(), date);
        QCOMPARE(again.time(), time);
    }

    // Stored wall clocks on days with one offset throughout and on the days
    // the clocks moved, each read as the local time the zone gives it, the
    // second read of a day as the first.
    void wallClockInstants_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<bool>("daylight");
        const auto utc = [](int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        QTest::newRow("summer time") << QByteArray("2018-12-20 15:00:00.000") << utc(2018, 12, 20, 17, 0) << true;
        QTest::newRow("standard time") << QByteArray("2026-12-14 10:05:07.250") << utc(2026, 12, 14, 13, 5, 7, 250)
                                       << false;
        QTest::newRow("last millisecond before the clocks moved forward")
            << QByteArray("2018-11-03 23:59:59.999") << utc(2018, 11, 4, 2, 59, 59, 999) << false;
        QTest::newRow("noon before the clocks moved forward")
            << QByteArray("2018-11-03 12:00:00.000") << utc(2018, 11, 3, 15, 0) << false;
        QTest::newRow("first hour after the clocks moved forward")
            << QByteArray("2018-11-04 01:30:00.000") << utc(2018, 11, 4, 3, 30) << true;
        QTest::newRow("noon after the clocks moved forward")
            << QByteArray("2018-11-04 12:00:00.000") << utc(2018, 11, 4, 14, 0) << true;
        QTest::newRow("noon before the clocks moved back")
            << QByteArray("2019-02-16 12:00:00.000") << utc(2019, 2, 16, 14, 0) << true;
        QTest::newRow("evening before the hour lived twice")
            << QByteArray("2019-02-16 22:30:00.000") << utc(2019, 2, 17, 0, 30) << true;
        QTest::newRow("after the clocks moved back")
            << QByteArray("2019-02-17 00:30:00.000") << utc(2019, 2, 17, 3, 30) << false;
        QTest::newRow("noon after the clocks moved back")
            << QByteArray("2019-02-17 12:00:00.000") << utc(2019, 2, 17, 15, 0) << false;
    }

    void wallClockInstants()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QDateTime, utc);
        QFETCH(bool, daylight);
        for (int read = 0; read < 2; ++read) {
            const QDateTime local = StoredDateTime::parse(stored.constData(), stored.size());
            QCOMPARE(local.timeSpec(), Qt::LocalTime);
            QCOMPARE(local.toUTC(), utc);
            QCOMPARE(local.isDaylightTime(), daylight);
            QCOMPARE(StoredDateTime::format(local), stored);
        }
    }

    // A wall clock read again after the zone changed names the new zone's
    // instant, not the one the first read made.
    void wallClockAfterTheZoneChanged()
    {
        const QByteArray stored = "2026-06-10 12:00:00.000";
        const auto read = [&stored] { return StoredDateTime::parse(stored.constData(), stored.size()).toUTC(); };
        QCOMPARE(read(), QDateTime(QDate(2026, 6, 10), QTime(15, 0), Qt::UTC));
        qputenv("TZ", "Europe/Lisbon");
        tzset();
        const QDateTime lisbon = read();
        qputenv("TZ", "America/Sao_Paulo");
        tzset();
        QCOMPARE(lisbon, QDateTime(QDate(2026, 6, 10), QTime(11, 0), Qt::UTC));
        QCOMPARE(read(), QDateTime(QDate(2026, 6, 10), QTime(15, 0), Qt::UTC));
    }

    // A wall clock the clocks skipped names the instant it would be at the
    // offset they left, so it orders among the local times around it.
    void skippedWallClockInstant()
    {
        const QByteArray stored = "2018-11-04 00:30:00";
        const QDateTime skipped = StoredDateTime::parse(stored.constData(), stored.size());
        QVERIFY(skipped.isValid());
        QCOMPARE(skipped.toUTC(), QDateTime(QDate(2018, 11, 4), QTime(3, 30), Qt::UTC));
        QVERIFY(skipped > QDateTime(QDate(2018, 11, 3), QTime(23, 59)));
        QVERIFY(skipped < QDateTime(QDate(2018, 11, 4), QTime(2, 0)));
    }
};

QTEST_GUILESS_MAIN(TestDateTimes)
#include "tst_datetimes.moc"
