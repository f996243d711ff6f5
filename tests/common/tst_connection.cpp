// The connection layer on both backends: typed values, named databases,
// error kinds, transactions, the session set-up of opened and cloned
// connections, and opens that must fail without touching any file.

#include "TestInstallation.h"

#include "common/Decimal.h"
#include "common/db/NamedDatabases.h"
#include "common/db/SqlInsert.h"
#include "common/install/PasswordDigest.h"
#include "common/db/StatementRunner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <limits>
#include <thread>

// Each private slot below is a QTest case. QTest runs every case once for each row that
// initTestCase_data adds, and a case with a matching _data slot runs once more for each of its own
// rows. Cases that only apply to one backend read the global "backend" column and call QSKIP for
// the other.
class TestConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The global rows come from TestInstallation::addBackendRows. Cases read the current row with
    // QFETCH_GLOBAL(QString, backend) and compare it with "postgres" or "sqlite", so those two
    // strings are the values the row's backend column is expected to hold.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void typedValuesRoundTrip();
    void wholeNumbersReadExactly_data();
    void wholeNumbersReadExactly();
    void textsBindAsWritten_data();
    void textsBindAsWritten();
    void valuesOfEveryKindBindTogether_data();
    void valuesOfEveryKindBindTogether();
    void insertedRowsReadBackExactly_data();
    void insertedRowsReadBackExactly();
    void insertedRowsFailTogether();
    void openCursorKeepsItsValues();
    void insertReturningReadsTheWrittenRow();
    void namedDatabasesReadTheSameOnBothBackends();
    void errorsAreClassifiedByDriverCodes();
    void transactionsAreAtomic();
    void transactionBegunAtFirstWrite();
    void failedStatementsKeepTheTransaction_data();
    void failedStatementsKeepTheTransaction();
    void sharedWritesThatCannotBeMadeAgainUndoTheTransaction();
    void cloneHasTheSameSetUp();
    void compatibilityFunctions();
    void failedOpensTouchNothing();
    void openWaitsForTheDictionaryLock_data();
    void openWaitsForTheDictionaryLock();
    void commitAfterAFailedStatement();
    void identityReservationsLeaveCommitsSynced();
    void lostServer_data();
    void lostServer();
    void damagedFileMidSession_data();
    void damagedFileMidSession();
};

// Creates one column per ColumnType and writes row 1 with every value bound by name. It then adds
// a server-side sum to QTQ and writes row 2 with only its key. Reading both rows back checks three
// things: each typed value returns unchanged, each unset column reads as NULL, and the integer key
// comes back as a 64-bit integer.
void TestConnection::typedValuesRoundTrip()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    // Column types come from the connection's dialect, so the same CREATE text yields a valid
    // table on either backend. VALOR uses Numeric(15, 2) and QTD uses Numeric(15, 4), which gives
    // the sum below a scale of four places.
    c.execute(QStringLiteral("CREATE TABLE T_VALORES (ID %1 NOT NULL PRIMARY KEY, VALOR %2, TEXTO %3, DATA %4, "
                             "BIN %5, QTD %6)")
                  .arg(c.dialect().columnType(ColumnType::Integer), c.dialect().columnType(ColumnType::Numeric, 15, 2),
                       c.dialect().columnType(ColumnType::Text, 100), c.dialect().columnType(ColumnType::DateTime),
                       c.dialect().columnType(ColumnType::Blob), c.dialect().columnType(ColumnType::Numeric, 15, 4)));

    // The time has milliseconds (123), so the DATA comparison below also checks that sub-second
    // precision survives the round trip.
    const QDateTime when(QDate(2026, 12, 14), QTime(10, 30, 15, 123));
    // The explicit length of 4 keeps the embedded zero byte. The blob is 00 01 ff 7a, so it must
    // be stored and read by length, not as a zero-terminated string.
    const QByteArray bytes("\x00\x01\xffz", 4);
    // The text holds a quote, a semicolon, a comment marker, a colon-prefixed word and a quoted
    // time with a colon. Because it is bound as a value, none of these may be taken for SQL or for
    // a named parameter; it must arrive byte for byte.
    const QString text = QStringLiteral("O'Brien; -- ação :NAO_E_PARAMETRO '10:30'");
    c.execute(QStringLiteral("INSERT INTO T_VALORES (ID, VALOR, TEXTO, DATA, BIN, QTD) "
                             "VALUES (:ID, :VALOR, :TEXTO, :DATA, :BIN, :QTD)"),
              {{QStringLiteral("ID"), 1},
               {QStringLiteral("VALOR"), QVariant::fromValue(*Decimal::parse(QStringLiteral("1234567890123.45")))},
               {QStringLiteral("TEXTO"), text},
               {QStringLiteral("DATA"), when},
               {QStringLiteral("BIN"), bytes},
               {QStringLiteral("QTD"), QVariant::fromValue(*Decimal::parse(QStringLiteral("0.1")))}});
    // A sum computed by the server comes back exact at the column's scale.
    c.execute(QStringLiteral("UPDATE T_VALORES SET QTD = QTD + :MAIS WHERE ID = 1"),
              {{QStringLiteral("MAIS"), QVariant::fromValue(*Decimal::parse(QStringLiteral("0.2")))}});
    // Row 2 sets only ID, so every other column of it should read back as NULL. The loop below
    // checks four of them.
    c.execute(QStringLiteral("INSERT INTO T_VALORES (ID) VALUES (2)"));

    const RowSet rows = c.select(QStringLiteral("SELECT * FROM T_VALORES ORDER BY ID"));
    // Two rows are expected: row 1 with all values and row 2 with only ID, ordered by ID.
    QCOMPARE(rows.rowCount(), 2);
    // The key is declared with the dialect's Integer type, and the test requires it to come back
    // as LongLong on both backends, not as int or double.
    QCOMPARE(rows.value(0, QStringLiteral("ID")).typeId(), QMetaType::LongLong);
    // VALOR is compared as text, so both the digits and the two decimal places must match. With 13
    // integer digits plus 2 decimals, the value fills the whole Numeric(15, 2) precision.
    QCOMPARE(rows.value(0, QStringLiteral("VALOR")).value<Decimal>().toString(), QStringLiteral("1234567890123.45"));
    // QTD was bound as 0.1, and the server then added 0.2 to it. The result must equal the decimal
    // 0.3 exactly, whereas binary doubles would give 0.30000000000000004.
    QCOMPARE(rows.value(0, QStringLiteral("QTD")).value<Decimal>(), *Decimal::parse(QStringLiteral("0.3")));
    QCOMPARE(rows.value(0, QStringLiteral("TEXTO")).toString(), text);
    QCOMPARE(rows.value(0, QStringLiteral("DATA")).toDateTime(), when);
    QCOMPARE(rows.value(0, QStringLiteral("BIN")).toByteArray(), bytes);
    // QTD is left out of this NULL check for row 2. Only VALOR, TEXTO, DATA and BIN are required
    // to be NULL there.
    for (const QString &column : {QStringLiteral("VALOR"), QStringLiteral("TEXTO"), QStringLiteral("DATA"),
                                  QStringLiteral("BIN")})
        QVERIFY2(rows.value(1, column).isNull(), qPrintable(column));

    // A bound date selects by date, and a text key compares with a number column.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM T_VALORES WHERE DATA >= :D AND ID = :ID"),
                           {{QStringLiteral("D"), QDateTime(QDate(2026, 12, 14), QTime(0, 0))},
                            {QStringLiteral("ID"), QStringLiteral("1")}})
                 .toInt(),
             1);
}

// Covers zero, minus one, two 18-digit values and the two 64-bit extremes, 9223372036854775807 and
// -9223372036854775808. The extremes are where a driver that widens or narrows the value would
// show it.
void TestConnection::wholeNumbersReadExactly_data()
{
    QTest::addColumn<qlonglong>("value");
    QTest::newRow("zero") << 0LL;
    QTest::newRow("minus one") << -1LL;
    QTest::newRow("18 digits") << 123456789012345678LL;
    QTest::newRow("18 digits, negative") << -999999999999999999LL;
    QTest::newRow("the largest") << std::numeric_limits<qlonglong>::max();
    QTest::newRow("the smallest") << std::numeric_limits<qlonglong>::min();
}

void TestConnection::wholeNumbersReadExactly()
{
    QFETCH(qlonglong, value);
    TEST_INSTALLATION(inst);
    // The CAST makes the server return a BIGINT. The value must come back as a 64-bit integer,
    // because a double holds integers exactly only up to 2^53 = 9007199254740992;
    // 123456789012345678, for instance, would not survive a double.
    const QVariant read =
        inst->data().selectValue(QStringLiteral("SELECT CAST(:V AS BIGINT)"), {{QStringLiteral("V"), value}});
    QCOMPARE(read.typeId(), QMetaType::LongLong);
    QCOMPARE(read.toLongLong(), value);
}

// Each row is one text to bind and read back unchanged, in a column of the dialect's LongText
// type.
void TestConnection::textsBindAsWritten_data()
{
    QTest::addColumn<QString>("text");
    // QString(QLatin1String("")) is empty but not null, unlike QString(). The row checks that an
    // empty text is stored as an empty text, not as NULL, which the third selected column
    // confirms.
    QTest::newRow("empty, not NULL") << QString(QLatin1String(""));
    // U+1F600 lies outside the 16-bit range, so UTF-16 stores it as a surrogate pair of two
    // QChars. A conversion that handles each unit on its own would break it.
    QTest::newRow("accents, symbols and a character beyond 16 bits")
        << QStringLiteral("Ação à vista: 1.234,56 € ½ \U0001F600 'aspas' \"duplas\"");
    // That is 300000 'x' characters followed by three more, 300003 in all, with the non-ASCII part
    // at the very end where a truncated buffer would lose it.
    QTest::newRow("longer than any buffer kept between statements")
        << QString(300000, QLatin1Char('x')) + QStringLiteral("ção");
}

void TestConnection::textsBindAsWritten()
{
    QFETCH(QString, text);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE T_TEXTOS (ID %1 NOT NULL PRIMARY KEY, TEXTO %2, OUTRO %2)")
                  .arg(c.dialect().columnType(ColumnType::Integer), c.dialect().columnType(ColumnType::LongText)));
    // Several texts in one statement, so that each is read from its own place.
    c.execute(QStringLiteral("INSERT INTO T_TEXTOS (ID, TEXTO, OUTRO) VALUES (1, :TEXTO, :OUTRO)"),
              {{QStringLiteral("TEXTO"), text}, {QStringLiteral("OUTRO"), QStringLiteral("fim")}});
    // The WHERE binds the same text a second time, so finding the row shows that both bindings
    // reached the server identical. The third column reads the server's own IS NULL test as a
    // boolean.
    const RowSet rows = c.select(QStringLiteral("SELECT TEXTO, OUTRO, TEXTO IS NULL FROM T_TEXTOS WHERE TEXTO = :T"),
                                 {{QStringLiteral("T"), text}});
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, 0).toString(), text);
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("fim"));
    // For the empty-text row, this false is what tells an empty text apart from NULL, since both
    // read back through toString as an empty QString.
    QVERIFY(!rows.value(0, 2).toBool());
}

// Each row holds six values in the order of the columns list in the test: INTEINRO, VALOR, TEXTO,
// DATA, BIN, REAL_. Those same values are what all four written rows must give back.
void TestConnection::valuesOfEveryKindBindTogether_data()
{
    // The values of one row, in the column order below; each row is also
    // what the table must give back.
    QTest::addColumn<QVariantList>("values");
    // A date-time at midnight on an early date, read back below through toDateTime.
    const QDateTime midnight(QDate(1899, 12, 30), QTime(0, 0));
    // -9223372036854775807 is one above the smallest 64-bit value. The decimal -12345678901.2345
    // fills Numeric(18, 4): 11 integer digits and 4 places. The blob is a single zero byte, and
    // the double 0.1 is not exact in binary.
    QTest::newRow("extremes") << QVariantList{
        QVariant::fromValue(Q_INT64_C(-9223372036854775807)),
        QVariant::fromValue(*Decimal::parse(QStringLiteral("-12345678901.2345"))),
        QString(QLatin1String("")),
        midnight,
        QByteArray("\x00", 1),
        0.1};
    QTest::newRow("unsigned, small and date-only values") << QVariantList{
        QVariant::fromValue(quint64(42)), QVariant::fromValue(7), QStringLiteral("Ação à vista € \U0001F600"),
        QDate(2026, 2, 28), QByteArray("\xff\x00z", 3), QVariant::fromValue(2.5f)};
    // Six default QVariants bind NULL in every column at once.
    QTest::newRow("NULL") << QVariantList{QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
}

void TestConnection::valuesOfEveryKindBindTogether()
{
    QFETCH(QVariantList, values);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    // Taken once so that the table's column types come from the backend's dialect.
    const SqlDialect &d = c.dialect();
    c.execute(QStringLiteral("CREATE TABLE T_TIPOS (ID %1 NOT NULL PRIMARY KEY, INTEIRO %1, VALOR %2, TEXTO %3, "
                             "DATA %4, BIN %5, REAL_ %6)")
                  .arg(d.columnType(ColumnType::Integer), d.columnType(ColumnType::Numeric, 18, 4),
                       d.columnType(ColumnType::Text, 100), d.columnType(ColumnType::DateTime),
                       d.columnType(ColumnType::Blob), d.columnType(ColumnType::Float)));
    // Holds the six value columns in the same order as the row's values, and is used both for
    // binding and for the SELECT list.
    const QStringList columns{QStringLiteral("INTEIRO"), QStringLiteral("VALOR"), QStringLiteral("TEXTO"),
                              QStringLiteral("DATA"), QStringLiteral("BIN"), QStringLiteral("REAL_")};
    // A single insert text, covering ID plus the six columns, serves the plain execute and every
    // writeShared call. The shared writes therefore reuse the exact text of the first statement.
    const QString insert = SqlInsert::named(QStringLiteral("T_TIPOS"), QStringList{QStringLiteral("ID")} + columns);
    // Builds the parameters for one row: the given ID, then columns.at(i) bound to values.at(i).
    // Every row thus gets the same six values and differs only in ID.
    const auto paramsFor = [&](int id) {
        SqlParams params{{QStringLiteral("ID"), id}};
        for (int i = 0; i < columns.size(); ++i)
            params.set(columns.at(i), values.at(i));
        return params;
    };
    // Alone, and as a run of writes that share one guard, each statement
    // with all its values bound at once.
    c.execute(insert, paramsFor(1));
    c.begin();
    for (int id = 2; id <= 4; ++id) {
        qint64 changed = 0;
        // Each shared write must report through changed that exactly one row was written.
        c.writeShared(QStringLiteral("T_TIPOS"), insert, paramsFor(id), {}, &changed, insert, false);
        QCOMPARE(changed, 1);
    }
    c.commit();

    const RowSet rows = c.select(QStringLiteral("SELECT %1 FROM T_TIPOS ORDER BY ID").arg(columns.join(QStringLiteral(", "))));
    // Four rows: ID 1 from the plain execute and IDs 2, 3 and 4 from the loop.
    QCOMPARE(rows.rowCount(), 4);
    // Every row is checked against the same six values, so a value lost or carried over from one
    // statement to the next would show as a mismatch.
    for (int row = 0; row < rows.rowCount(); ++row) {
        // The NULL state is compared first. After that, toLongLong of a NULL gives 0 on both
        // sides, so the value comparison also holds for the NULL row.
        QCOMPARE(rows.value(row, 0).isNull(), values.at(0).isNull());
        QCOMPARE(rows.value(row, 0).toLongLong(), values.at(0).toLongLong());
        QCOMPARE(rows.value(row, 1).isNull(), values.at(1).isNull());
        // The decimal is compared only when one was bound. Both sides go through
        // Decimal::fromVariant, so an int 7 and a stored 7.0000 compare equal.
        if (!values.at(1).isNull())
            QCOMPARE(Decimal::fromVariant(rows.value(row, 1)), Decimal::fromVariant(values.at(1)));
        QCOMPARE(rows.value(row, 2).isNull(), values.at(2).isNull());
        QCOMPARE(rows.value(row, 2).toString(), values.at(2).toString());
        // A bound QDate is expected back as a date-time at midnight; for example, 2026-02-28 reads
        // as 2026-02-28 00:00. Other values are compared as bound.
        QCOMPARE(rows.value(row, 3).toDateTime(), values.at(3).typeId() == QMetaType::QDate
                                                      ? QDateTime(values.at(3).toDate(), QTime(0, 0))
                                                      : values.at(3).toDateTime());
        // For BIN, NULL and an empty array both read as an empty QByteArray, so only the bytes
        // themselves are compared.
        QCOMPARE(rows.value(row, 4).toByteArray(), values.at(4).toByteArray());
        QCOMPARE(rows.value(row, 5).isNull(), values.at(5).isNull());
        // The float column must return the bound double unchanged, for example 0.1, not a nearby
        // value.
        QCOMPARE(rows.value(row, 5).toDouble(), values.at(5).toDouble());
    }
}

// Each row lists the six values bound after ID. It also lists, as text, what each column reads
// back: decimals rounded to four places, date-times as yyyy-MM-dd HH:mm:ss.zzz, blobs in lowercase
// hex, and others through toString.
void TestConnection::insertedRowsReadBackExactly_data()
{
    // One row's values for TEXTO, VALOR, DATA, INTEIRO, BIN and REAL_, and
    // what each column gives back, written as read below ("NULL" for NULL).
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QStringList>("expected");
    // A shorthand that parses a decimal literal. It dereferences the parse result, so every
    // literal passed to it must be a valid decimal.
    const auto dec = [](const char *text) { return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(text))); };
    // The text holds a tab, LF and CRLF line ends, backslashes, and the two-character sequences \N
    // and \. followed by a lone trailing backslash. All of these must come back as the same
    // characters, not as NULL or as the end of a row.
    QTest::newRow("tabs, line ends and backslashes")
        << QVariantList{QStringLiteral("a\tb\nc\r\nd\\e \\N \\.\n\\"), dec("1.5"), QVariant(), 1, QVariant(), QVariant()}
        << QStringList{QStringLiteral("a\tb\nc\r\nd\\e \\N \\.\n\\"), QStringLiteral("1.5000"), QStringLiteral("NULL"),
                       QStringLiteral("1"), QStringLiteral("NULL"), QStringLiteral("NULL")};
    QTest::newRow("quotes, accents and a character beyond 16 bits")
        << QVariantList{QStringLiteral("O'Brien \"duplas\" ação à vista € \U0001F600"), QVariant(), QVariant(), QVariant(),
                        QVariant(), QVariant()}
        << QStringList{QStringLiteral("O'Brien \"duplas\" ação à vista € \U0001F600"), QStringLiteral("NULL"),
                       QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL")};
    // A text equal to the two characters \N must read back as that text, while the other five
    // columns are NULL.
    QTest::newRow("the text \\N and an empty text are texts, not NULL")
        << QVariantList{QStringLiteral("\\N"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}
        << QStringList{QStringLiteral("\\N"), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"),
                       QStringLiteral("NULL"), QStringLiteral("NULL")};
    // The expected text is QString(). A QStringList comparison matches that against the empty text
    // read back, so what this row checks is that the read is not "NULL". VALOR 0 must read as
    // 0.0000.
    QTest::newRow("empty text")
        << QVariantList{QString(QLatin1String("")), dec("0"), QVariant(), 0, QVariant(), QVariant()}
        << QStringList{QString(), QStringLiteral("0.0000"), QStringLiteral("NULL"), QStringLiteral("0"),
                       QStringLiteral("NULL"), QStringLiteral("NULL")};
    // The decimal uses the full 18,4 precision, and the 15-digit negative whole number must
    // survive in the integer column.
    QTest::newRow("negative and big decimals, big and negative whole numbers")
        << QVariantList{QStringLiteral("x"), dec("-12345678901.2345"), QVariant(),
                        QVariant::fromValue(Q_INT64_C(-123456789012345)), QVariant(), QVariant()}
        << QStringList{QStringLiteral("x"), QStringLiteral("-12345678901.2345"), QStringLiteral("NULL"),
                       QStringLiteral("-123456789012345"), QStringLiteral("NULL"), QStringLiteral("NULL")};
    // -0.05 has only two places but reads back at the column's scale as -0.0500. The date alone
    // comes back at midnight, as 2024-03-05 00:00:00.000.
    QTest::newRow("a decimal of fewer places, a date alone")
        << QVariantList{QVariant(), dec("-0.05"), QDate(2024, 3, 5), QVariant(), QVariant(), QVariant()}
        << QStringList{QStringLiteral("NULL"), QStringLiteral("-0.0500"), QStringLiteral("2024-03-05 00:00:00.000"),
                       QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL")};
    // The 120 milliseconds must be kept and shown as .120.
    QTest::newRow("dates with times")
        << QVariantList{QVariant(), QVariant(), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 120)), QVariant(),
                        QVariant(), QVariant()}
        << QStringList{QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("2026-12-31 23:59:58.120"),
                       QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL")};
    // The blob bytes 00, backslash (5c), tab (09) and ff read back as the hex text 005c09ff.
    QTest::newRow("an old date at midnight, bytes with a tab and a backslash")
        << QVariantList{QVariant(), QVariant(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QVariant(),
                        QByteArray("\x00\\\t\xff", 4), QVariant()}
        << QStringList{QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("1899-12-30 00:00:00.000"),
                       QStringLiteral("NULL"), QStringLiteral("005c09ff"), QStringLiteral("NULL")};
    // The double 0.1 must read back as the text 0.1, that is, as the very double that was bound.
    QTest::newRow("a double, as bound")
        << QVariantList{QStringLiteral("r"), QVariant(), QVariant(), QVariant(), QVariant(), 0.1}
        << QStringList{QStringLiteral("r"), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"),
                       QStringLiteral("NULL"), QStringLiteral("0.1")};
}

// Writes three rows with the same values through insertRows in one transaction, then reads each
// back as text and compares it with the expected list.
void TestConnection::insertedRowsReadBackExactly()
{
    QFETCH(QVariantList, values);
    QFETCH(QStringList, expected);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    const SqlDialect &d = c.dialect();
    c.execute(QStringLiteral("CREATE TABLE T_LINHAS (ID %1 NOT NULL PRIMARY KEY, TEXTO %2, VALOR %3, DATA %4, "
                             "INTEIRO %1, BIN %5, REAL_ %6)")
                  .arg(d.columnType(ColumnType::Integer), d.columnType(ColumnType::LongText),
                       d.columnType(ColumnType::Numeric, 18, 4), d.columnType(ColumnType::DateTime),
                       d.columnType(ColumnType::Blob), d.columnType(ColumnType::Float)));
    const QStringList columns{QStringLiteral("ID"),      QStringLiteral("TEXTO"), QStringLiteral("VALOR"),
                              QStringLiteral("DATA"),    QStringLiteral("INTEIRO"), QStringLiteral("BIN"),
                              QStringLiteral("REAL_")};
    // Three rows together in a transaction, between other rows of the same
    // values: the row's values must not leak into the next one.
    QList<QVariantList> rows;
    for (int id = 1; id <= 3; ++id)
        rows.append(QVariantList{id} + values);
    c.begin();
    // All three rows go to insertRows in one call, inside begin/commit.
    c.insertRows(QStringLiteral("T_LINHAS"), columns, rows);
    c.commit();

    const RowSet read = c.select(QStringLiteral("SELECT ID, TEXTO, VALOR, DATA, INTEIRO, BIN, REAL_ FROM T_LINHAS "
                                                "ORDER BY ID"));
    QCOMPARE(read.rowCount(), 3);
    // Each of the three rows must give the same expected list, so a value carried from one row
    // into the next would fail here. The ID must be row + 1.
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(read.value(row, 0).toInt(), row + 1);
        QStringList got;
        for (int column = 1; column <= 6; ++column) {
            const QVariant v = read.value(row, column);
            // Column indexes follow the SELECT: 1 TEXTO, 2 VALOR, 3 DATA, 4 INTEINRO, 5 BIN, 6
            // REAL_. Any NULL becomes the text NULL whatever its column.
            if (v.isNull())
                got << QStringLiteral("NULL");
            else if (column == 2)
                got << Decimal::fromVariant(v)->rounded(4).toString();
            else if (column == 3)
                got << v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            else if (column == 5)
                got << QString::fromLatin1(v.toByteArray().toHex());
            else
                got << v.toString();
        }
        // Comparing the whole list at once shows in the failure message which column differs.
        QCOMPARE(got, expected);
    }
}

// Inserts rows 1 and 2 inside a transaction. A savepoint then wraps a second insertRows whose
// middle row repeats key 1, followed by rows 5 and 6. The end result must be exactly 1, 2, 5 and
// 6.
void TestConnection::insertedRowsFailTogether()
{
    // One row the table refuses takes its companions with it; a savepoint
    // taken before keeps the transaction, and what came before stays.
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE T_LOTE (ID %1 NOT NULL PRIMARY KEY, NOME %2)")
                  .arg(c.dialect().columnType(ColumnType::Integer), c.dialect().columnType(ColumnType::Text, 20)));
    const QStringList columns{QStringLiteral("ID"), QStringLiteral("NOME")};
    // The transaction stays open across the failure below, and the later insert and the commit run
    // in it.
    c.begin();
    c.insertRows(QStringLiteral("T_LOTE"), columns, {{1, QStringLiteral("um")}, {2, QStringLiteral("dois")}});
    try {
        // The savepoint is destroyed during the throw without commit. The test expects that to
        // undo rows 3 and 4 along with the refused one, while keeping the transaction and rows 1
        // and 2.
        Savepoint chunk(c);
        c.insertRows(QStringLiteral("T_LOTE"), columns,
                     {{3, QStringLiteral("três")}, {1, QStringLiteral("repetido")}, {4, QStringLiteral("quatro")}});
        // Reached only if the repeated key were accepted, in which case QFAIL ends the test.
        chunk.commit();
        QFAIL("a repeated key was written");
    } catch (const DatabaseError &e) {
        // The repeated primary key must be classed as a unique violation, not as a generic error.
        QCOMPARE(e.kind(), DbErrorKind::UniqueViolation);
    }
    // Still inside the same transaction: this insert and the commit after it must succeed after
    // the failure.
    c.insertRows(QStringLiteral("T_LOTE"), columns, {{5, QStringLiteral("cinco")}, {6, QStringLiteral("seis")}});
    c.commit();
    const RowSet rows = c.select(QStringLiteral("SELECT ID, NOME FROM T_LOTE ORDER BY ID"));
    // Four rows: 1 and 2 from before the savepoint, 5 and 6 from after it. Rows 3 and 4 are gone
    // with the refused row, so index 2 holds ID 5.
    QCOMPARE(rows.rowCount(), 4);
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("um"));
    QCOMPARE(rows.value(1, 1).toString(), QStringLiteral("dois"));
    QCOMPARE(rows.value(2, 0).toInt(), 5);
    QCOMPARE(rows.value(3, 1).toString(), QStringLiteral("seis"));
}

// Keeps a cursor open over a filtered query while other statements run on the same connection,
// binding other texts and dates. The cursor's own bound values must still decide which rows it
// returns.
void TestConnection::openCursorKeepsItsValues()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    // NOME is text and DATA is a date-time, so the cursor binds one value of each kind.
    c.execute(QStringLiteral("CREATE TABLE T_NOMES (ID %1 NOT NULL PRIMARY KEY, NOME %2, DATA %3)")
                  .arg(c.dialect().columnType(ColumnType::Integer), c.dialect().columnType(ColumnType::Text, 40),
                       c.dialect().columnType(ColumnType::DateTime)));
    // Five names in ascending order, stored with IDs 1 to 5 and dates from the 1st to the 5th of
    // January 2026 at 08:00.
    const QStringList names{QStringLiteral("Ana"), QStringLiteral("Bia"), QStringLiteral("Caio"),
                            QStringLiteral("Davi"), QStringLiteral("Edu")};
    for (int i = 0; i < names.size(); ++i)
        c.execute(QStringLiteral("INSERT INTO T_NOMES (ID, NOME, DATA) VALUES (:ID, :NOME, :DATA)"),
                  {{QStringLiteral("ID"), i + 1},
                   {QStringLiteral("NOME"), names.at(i)},
                   {QStringLiteral("DATA"), QDateTime(QDate(2026, 1, i + 1), QTime(8, 0))}});
    // A cursor still reading compares every row with what it was given,
    // while other statements bind other texts and dates on the connection.
    std::unique_ptr<Cursor> cursor =
        c.query(QStringLiteral("SELECT NOME FROM T_NOMES WHERE NOME >= :DE AND DATA >= :DESDE ORDER BY ID"),
                {{QStringLiteral("DE"), QStringLiteral("Bia")},
                 {QStringLiteral("DESDE"), QDateTime(QDate(2026, 1, 3), QTime(0, 0))}});
    QStringList read;
    // Every iteration runs two other statements on the connection before the next fetch.
    while (cursor->next()) {
        read << cursor->value(0).toString();
        // No stored name is "Zzz", so this update changes nothing. It exists only to bind a
        // different text and date while the cursor is still reading.
        c.execute(QStringLiteral("UPDATE T_NOMES SET DATA = :DATA WHERE NOME = :NOME"),
                  {{QStringLiteral("DATA"), QDateTime(QDate(2025, 6, 1), QTime(0, 0))},
                   {QStringLiteral("NOME"), QStringLiteral("Zzz")}});
        // A text that sorts before every stored name makes all 5 rows match, so this select's
        // count is 5 regardless of the cursor's bindings.
        QCOMPARE(c.select(QStringLiteral("SELECT count(*) FROM T_NOMES WHERE NOME >= :DE"),
                          {{QStringLiteral("DE"), QStringLiteral("Aaaaaaaaaaaaaaaaaa")}})
                     .firstValue()
                     .toInt(),
                 5);
    }
    // Exactly the three rows that the cursor's own bindings select, in ID order.
    QCOMPARE(read, (QStringList{QStringLiteral("Caio"), QStringLiteral("Davi"), QStringLiteral("Edu")}));
}

// Uses an identity ID and a REF with default 7, and asks insertReturning for various columns of
// each new row. Then it recreates the table with ID as a plain column with a default and checks
// that the same call reads that default.
void TestConnection::insertReturningReadsTheWrittenRow()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    const SqlDialect &d = c.dialect();
    // One insert text serves every call. Only NOME is given, so ID and REF come from the table.
    const QString insert = QStringLiteral("INSERT INTO T_GERADO (NOME) VALUES (:NOME)");
    const SqlParams nome{{QStringLiteral("NOME"), QStringLiteral("a")}};
    c.execute(QStringLiteral("CREATE TABLE T_GERADO (%1, NOME %2, REF %3 DEFAULT 7)")
                  .arg(d.identityColumn(QStringLiteral("ID")), d.columnType(ColumnType::Text, 10),
                       d.columnType(ColumnType::Integer)));
    // The four inserts share one transaction, so the identity numbers them 1, 2, 3 and 4 in order.
    c.begin();
    // The first row's identity is 1.
    QCOMPARE(c.insertReturning(QStringLiteral("T_GERADO"), insert, nome, {QStringLiteral("ID")}).firstValue().toInt(),
             1);
    // The guarded variant continues the same numbering and returns 2.
    QCOMPARE(c.insertReturningGuarded(QStringLiteral("T_GERADO"), insert, nome, {QStringLiteral("ID")})
                 .firstValue()
                 .toInt(),
             2);
    // Asking for two columns returns both, in the order asked: ID 3 and REF 7.
    const RowSet both = c.insertReturning(QStringLiteral("T_GERADO"), insert, nome,
                                          {QStringLiteral("ID"), QStringLiteral("REF")});
    QCOMPARE(both.columns(), (QStringList{QStringLiteral("ID"), QStringLiteral("REF")}));
    QCOMPARE(both.value(0, 0).toInt(), 3);
    QCOMPARE(both.value(0, 1).toInt(), 7);
    // Asking only for REF returns the default 7; this fourth row's ID is 4.
    QCOMPARE(c.insertReturning(QStringLiteral("T_GERADO"), insert, nome, {QStringLiteral("REF")}).firstValue().toInt(),
             7);
    c.commit();

    // The same insert on a table made again under the same name, whose ID
    // is now a plain column, reads what the row holds.
    c.execute(QStringLiteral("DROP TABLE T_GERADO"));
    c.execute(QStringLiteral("CREATE TABLE T_GERADO (ID %1 DEFAULT 42, NOME %2)")
                  .arg(d.columnType(ColumnType::Integer), d.columnType(ColumnType::Text, 10)));
    // The same insert returns the ID the row actually holds, 42, and only the column asked for.
    const RowSet again = c.insertReturning(QStringLiteral("T_GERADO"), insert, nome, {QStringLiteral("ID")});
    QCOMPARE(again.columns(), QStringList{QStringLiteral("ID")});
    QCOMPARE(again.value(0, 0).toInt(), 42);
}

// Writes a message row to a named database through the data connection and reads the generated key
// back. It then reads that row through a separate dictionary session, using the dictionary SQL
// spelling, and checks which tables each side can see.
void TestConnection::namedDatabasesReadTheSameOnBothBackends()
{
    TEST_INSTALLATION(inst);
    Connection &data = inst->data();
    // The dialect appends its returning clause for REGISTRO, so selectValue reads the key that the
    // server generated.
    const QString insert = QStringLiteral("INSERT INTO QMZ_LOG_DADOS.EXECUCOES_MENSAGENS (CHAVE, MENSAGEM, USUARIO) "
                                          "VALUES (:CHAVE, :MSG, :USUARIO)") + data.dialect().returning(QStringLiteral("REGISTRO"));
    const qint64 id = data.selectValue(insert, {{QStringLiteral("CHAVE"), 7},
                                                {QStringLiteral("MSG"), QStringLiteral("teste")},
                                                {QStringLiteral("USUARIO"), QStringLiteral("ADMIN")}})
                          .toLongLong();
    // A positive key shows that the insert ran and returned a generated value.
    QVERIFY(id > 0);

    // Another session, through the dictionary side and the dictionary SQL
    // spelling, sees the same row with the server's time filled in.
    auto dictionary = inst->openDictionary();
    // StatementRunner runs the text with the two-dot name and the table hint, and reads the same
    // row written by the data session.
    StatementRunner runner(*dictionary);
    const RowSet row = runner.run(QStringLiteral("SELECT MENSAGEM, DATA FROM QMZ_LOG_DADOS..EXECUCOES_MENSAGENS "
                                                 "WITH(NOLOCK) WHERE REGISTRO = :R"),
                                  {{QStringLiteral("R"), id}});
    QCOMPARE(row.value(0, 0).toString(), QStringLiteral("teste"));
    // DATA was not bound by the insert. It must be within 120 seconds of the local clock, which
    // shows the server filled it in.
    QVERIFY(qAbs(row.value(0, 1).toDateTime().secsTo(QDateTime::currentDateTime())) < 120);

    // tableExists takes a named database and a table, so each side's view of the named databases
    // is checked by name.
    QVERIFY(data.tableExists(QStringLiteral("QMZ_LOG_DICIONARIO"), QStringLiteral("LOG_DICIONARIO")));
    QVERIFY(dictionary->tableExists(QStringLiteral("TALVENOR_DIC"), QStringLiteral("INSTRUCOES_SQL")));
    // The data connection must not see INSTRUCOES_SQL under that named database, while the
    // dictionary connection sees its own.
    QVERIFY(!data.tableExists(QStringLiteral("TALVENOR"), QStringLiteral("INSTRUCOES_SQL")));
}

// Creates a parent table and a child table with a foreign key. It then runs statements that each
// break one rule and checks the DbErrorKind assigned to each error, along with a non-empty driver
// message.
void TestConnection::errorsAreClassifiedByDriverCodes()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE PAI (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(10) NOT NULL)"));
    c.execute(QStringLiteral("CREATE TABLE FILHO (ID INTEGER NOT NULL PRIMARY KEY, PAI INTEGER REFERENCES PAI (ID))"));
    c.execute(QStringLiteral("INSERT INTO PAI (ID, NOME) VALUES (1, 'a')"));
    c.execute(QStringLiteral("INSERT INTO FILHO (ID, PAI) VALUES (1, 1)"));

    // Each case pairs a failing statement with the kind its error must carry. The five cases run
    // in order on the same connection.
    const struct
    {
        const char *sql;
        DbErrorKind kind;
    } cases[] = {
        {"INSERT INTO FILHO (ID, PAI) VALUES (2, 99)", DbErrorKind::ForeignKey},
        {"DELETE FROM PAI WHERE ID = 1", DbErrorKind::DeleteReferenced},
        {"INSERT INTO PAI (ID, NOME) VALUES (1, 'b')", DbErrorKind::UniqueViolation},
        {"INSERT INTO PAI (ID, NOME) VALUES (3, NULL)", DbErrorKind::NotNull},
        {"SELECT * FROM TABELA_QUE_NAO_EXISTE", DbErrorKind::Other},
    };
    for (const auto &tc : cases) {
        try {
            c.execute(QString::fromLatin1(tc.sql));
            // Reached only when the statement did not throw, and QFAIL then names the statement.
            QFAIL(tc.sql);
        } catch (const DatabaseError &e) {
            // On mismatch, the message shows the statement, the native error code and the driver's
            // text, which makes a wrong classification visible.
            QVERIFY2(e.kind() == tc.kind, qPrintable(QStringLiteral("%1 -> %2 %3")
                                                         .arg(QString::fromLatin1(tc.sql), e.nativeCode(),
                                                              e.driverMessage())));
            QVERIFY(!e.driverMessage().isEmpty());
        }
    }
    // The connection is usable after every failure.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM PAI")).toInt(), 1);
}

// Checks three things. A Transaction left without commit undoes everything, including a statement
// that succeeded. A savepoint lets one failed insert be undone alone. On SQLite, a second writer
// waits out its busy timeout and gets a Busy error.
void TestConnection::transactionsAreAtomic()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE CONTAS (ID INTEGER NOT NULL PRIMARY KEY)"));
    {
        // t is destroyed at the end of the block without commit.
        Transaction t(c);
        // This insert succeeds, yet it must be gone after the block, as the count of 0 below
        // shows.
        c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (1)"));
        QVERIFY(c.inTransaction());
        try {
            c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (1)"));
            QFAIL("duplicate accepted");
        } catch (const DatabaseError &) {
        }
        // leaving the scope without commit rolls everything back
    }
    QVERIFY(!c.inTransaction());
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CONTAS")).toInt(), 0);

    // A savepoint lets one attempt fail and the next start clean.
    c.begin();
    c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (1)"));
    c.savepoint(QStringLiteral("TENTATIVA"));
    try {
        // Key 1 is already in this transaction, so this insert fails.
        c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (1)"));
    } catch (const DatabaseError &) {
        // Rolling back to the savepoint undoes only the failed attempt. Row 1 stays, and the
        // transaction continues.
        c.rollbackToSavepoint(QStringLiteral("TENTATIVA"));
    }
    c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (2)"));
    c.commit();
    // Rows 1 and 2.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CONTAS")).toInt(), 2);

    if (inst->backend() == Backend::Sqlite) {
        // A second writer waits for the busy timeout and gets a clear refusal.
        ConnectionParams p = c.params();
        p.busyTimeoutMs = 100;
        auto other = Connection::open(p);
        c.begin();
        // c holds the write from here until its commit.
        c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (3)"));
        try {
            other->execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (4)"));
            QFAIL("second writer not refused");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DbErrorKind::Busy);
            // The message shown to the user must include the retry hint.
            QVERIFY(e.message().contains(QStringLiteral("Tente Novamente")));
        }
        c.commit();
        // Once c has committed, the other connection writes row 4. The count is then 4: rows 1, 2,
        // 3 and 4.
        other->execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (4)"));
        QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CONTAS")).toInt(), 4);
    }
}

// Walks a beginAtFirstWrite transaction through reads, failed writes, a kept write, a rollback,
// and an empty commit. A second connection tries to write between steps to show when c holds the
// write lock.
void TestConnection::transactionBegunAtFirstWrite()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE CONTAS (ID INTEGER NOT NULL PRIMARY KEY)"));
    c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (1)"));
    ConnectionParams p = c.params();
    p.busyTimeoutMs = 100;
    // The second session uses the same parameters with a 100 ms busy wait, so a blocked write
    // fails fast.
    auto other = Connection::open(p);
    // Returns an empty string if the other session's insert succeeded and "busy" if it was refused
    // as Busy. For any other error it returns that error's message, so a QCOMPARE shows what went
    // wrong.
    const auto otherWrites = [&](int id) {
        try {
            other->execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (:ID)"), {{QStringLiteral("ID"), id}});
        } catch (const DatabaseError &e) {
            return e.kind() == DbErrorKind::Busy ? QStringLiteral("busy") : e.message();
        }
        return QString();
    };

    // Reads, a guarded read and a scope that only reads take no lock.
    c.beginAtFirstWrite();
    QVERIFY(c.inTransaction());
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CONTAS")).toInt(), 1);
    c.selectGuarded(QStringLiteral("SELECT ID FROM CONTAS"));
    {
        Savepoint rule(c);
        c.select(QStringLiteral("SELECT ID FROM CONTAS"));
        rule.commit();
    }
    // Nothing written so far, so the other session's write of 2 goes through.
    QCOMPARE(otherWrites(2), QString());
    // Another session's commit is seen: nothing is read under an old snapshot.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CONTAS")).toInt(), 2);

    // A write that fails, alone or in a scope, gives the lock back.
    try {
        // Key 1 exists, so the guarded insert fails.
        c.executeGuarded(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (1)"));
        QFAIL("duplicate accepted");
    } catch (const DatabaseError &) {
    }
    {
        // The savepoint is destroyed without commit, which undoes the insert of 10.
        Savepoint attempt(c);
        c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (10)"));
    }
    // On SQLite, after the failed and the abandoned writes, the connection must be back to waiting
    // for its first write. Other backends are not checked here.
    QVERIFY(c.awaitsFirstWrite() || inst->backend() != Backend::Sqlite);
    // The other session can still write, so no lock was kept.
    QCOMPARE(otherWrites(3), QString());

    // The first write that stays holds the transaction (and, on SQLite, the
    // file) until its end; a rollback undoes it.
    c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (11)"));
    QVERIFY(!c.awaitsFirstWrite());
    // On SQLite, the file is locked by c, so the other write is refused as Busy. On PostgreSQL,
    // the other session writes row 4 with no conflict.
    QCOMPARE(otherWrites(4), inst->backend() == Backend::Sqlite ? QStringLiteral("busy") : QString());
    c.rollback();
    QVERIFY(!c.inTransaction());
    QCOMPARE(otherWrites(5), QString());
    // The rollback undid 11, and 10 was already gone, so nothing at or above 10 is left.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CONTAS WHERE ID >= 10")).toInt(), 0);

    // Nothing written: the commit sends nothing and leaves no transaction.
    c.beginAtFirstWrite();
    c.commit();
    QVERIFY(!c.inTransaction());
    c.beginAtFirstWrite();
    c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (12)"));
    c.commit();
    // Rows 1, 2, 3, 5 and 12 on SQLite, where the write of 4 was refused, make 5. PostgreSQL also
    // stored 4, which makes 6.
    QCOMPARE(other->selectValue(QStringLiteral("SELECT count(*) FROM CONTAS")).toInt(),
             inst->backend() == Backend::Sqlite ? 5 : 6);
}

// Each row is a program in a small step language, and the set of keys the table must hold at the
// end. A range such as 1..700 stands for every key in it.
void TestConnection::failedStatementsKeepTheTransaction_data()
{
    // Steps: begin / commit / rollback; +N inserts N; g+N inserts N as a
    // guarded statement; gfail and fail run a statement that fails half-way
    // (its first row is written, its second breaks the key), guarded or not;
    // sp{ opens a Savepoint, } commits the innermost one, }x gives it up.
    QTest::addColumn<QString>("steps");
    // Expected keys in ascending order, separated by spaces; an empty string means the table must
    // be empty.
    QTest::addColumn<QString>("stored"); // the rows the table holds at the end

    // Outside a transaction, the half-failed statement leaves neither of its rows, so only 1 and 2
    // remain.
    QTest::newRow("outside a transaction") << "+1 gfail +2" << "1 2";
    QTest::newRow("inside a transaction") << "begin +1 gfail +2 commit" << "1 2";
    QTest::newRow("guarded statements that work stay") << "begin g+1 gfail g+2 commit" << "1 2";
    QTest::newRow("guarded statements go with a rollback") << "begin +1 g+2 gfail rollback" << "";
    // Inside a kept savepoint, the failed guarded statement leaves 2 and 3 in place.
    QTest::newRow("inside a savepoint") << "begin +1 sp{ +2 gfail +3 } +4 commit" << "1 2 3 4";
    QTest::newRow("a savepoint given up undoes its own statements")
        << "begin +1 sp{ +2 fail }x +3 commit" << "1 3";
    // The inner savepoint is given up with 2 in it, and the outer one is kept, so 1 and 3 remain.
    QTest::newRow("nested savepoints") << "begin sp{ +1 sp{ +2 gfail }x +3 } commit" << "1 3";
    QTest::newRow("nested savepoints kept") << "begin sp{ +1 sp{ +2 } g+3 } commit" << "1 2 3";
    QTest::newRow("a savepoint outside a transaction commits") << "sp{ +1 +2 } +3" << "1 2 3";
    // The savepoint given up outside a transaction undoes 1, while 2 is written after it.
    QTest::newRow("a savepoint outside a transaction given up") << "sp{ +1 fail }x +2" << "2";
    // gbad: a guarded statement the server cannot even prepare; gdup: the
    // guarded insert's own text failing on a key already there; g#N: a
    // guarded read that must see N rows.
    QTest::newRow("a guarded statement that cannot be prepared") << "begin +1 gbad g+2 g#2 commit" << "1 2";
    // Each gdup fails on key 1, which is already there. The same guarded text then succeeds for 3,
    // and the guarded count sees 2 rows.
    QTest::newRow("a guarded text that failed runs again") << "begin g+1 gdup g+3 gdup g#2 commit" << "1 3";
    QTest::newRow("guarded reads and writes inside a savepoint")
        << "begin sp{ g+1 gdup g#1 sp{ g+2 gbad }x g#1 } g+3 commit" << "1 3";
    // Shared writes: s+N inserts N (s+A..B each of A to B in turn); sdup,
    // sfail and sbad fail as gdup, gfail and gbad do.
    QTest::newRow("shared writes outside a transaction") << "s+1 sfail s+2 sdup" << "1 2";
    QTest::newRow("shared writes that work stay") << "begin s+1 s+2 sdup s+3 sfail s+4 commit" << "1 2 3 4";
    QTest::newRow("a shared write failing first") << "begin sfail s+1 commit" << "1";
    QTest::newRow("a shared write that cannot be prepared") << "begin s+1 s+2 sbad s+3 commit" << "1 2 3";
    QTest::newRow("shared writes go with a rollback") << "begin s+1 s+2 sfail rollback" << "";
    QTest::newRow("shared writes among other statements")
        << "begin s+1 +2 s+3 g#3 s+4 sdup g+5 s+6 gdup s+7 sfail g#7 commit" << "1 2 3 4 5 6 7";
    QTest::newRow("shared writes before a savepoint given up") << "begin s+1 s+2 sp{ s+3 sdup s+4 }x s+5 commit"
                                                               << "1 2 5";
    QTest::newRow("shared writes inside a savepoint kept") << "begin s+1 sp{ s+2 s+3 } sfail s+4 commit"
                                                           << "1 2 3 4";
    QTest::newRow("a savepoint given up after a failed shared write")
        << "begin sp{ s+1 s+2 sfail s+3 }x s+4 commit" << "4";
    // 600 shared writes run in one go, then a duplicate, then one more, then 99 more, then a half
    // failure. All 700 keys must survive the commit.
    QTest::newRow("runs of hundreds of shared writes")
        << "begin s+1..600 sdup s+601 g#601 s+602..700 sfail commit" << "1..700";
    // b:ROWS runs a batch of generated inserts and x:ROWS one that must fail
    // on a key already there; ROWS are statements split by "/", each the
    // ids of one multi-row insert split by ",".
    QTest::newRow("a batch, in order") << "begin b:1,2/3/4,5 commit" << "1 2 3 4 5";
    QTest::newRow("batches using their texts again") << "begin b:1,2/3 b:4,5/6 commit begin b:7,8 commit"
                                                      << "1 2 3 4 5 6 7 8";
    // Key 9 already exists, so the batch writes 1, fails on 9 and does not run 3. Giving up the
    // savepoint removes 1, and b:4 then adds 4.
    QTest::newRow("a failure stops the batch") << "begin +9 sp{ x:1/9/3 }x b:4 commit" << "4 9";
    QTest::newRow("a text first used in a failed batch") << "begin +9 sp{ x:5/8,9 }x b:8,10 b:5 commit"
                                                          << "5 8 9 10";
    QTest::newRow("a failure before a text is first used") << "begin +9 sp{ x:9/6,7 }x b:6,7 commit" << "6 7 9";
    // Outside a transaction, the batch's statements stand on their own. 1 is written, the second 1
    // fails, and 3 never runs, so the table ends with 1 and 4.
    QTest::newRow("a batch outside a transaction runs one by one") << "x:1/1/3 b:4" << "1 4";
    QTest::newRow("a batch among shared writes") << "begin s+1 b:2/3 sdup s+4 commit" << "1 2 3 4";
    // Savepoints with nothing or only their end between them and the next
    // statement, the commit or the rollback.
    QTest::newRow("transactions with nothing in them") << "begin commit begin rollback begin sp{ } commit +1" << "1";
    QTest::newRow("a transaction that starts with a failure") << "+1 begin fail rollback begin gdup g+2 commit"
                                                              << "1 2";
    QTest::newRow("empty savepoints") << "begin +1 sp{ } sp{ }x sp{ sp{ }x } +2 commit" << "1 2";
    QTest::newRow("savepoints kept up to the commit") << "begin sp{ +1 sp{ +2 } } commit" << "1 2";
    QTest::newRow("savepoints ended just before the rollback") << "begin +1 sp{ +2 } sp{ }x sp{ } rollback" << "";
    QTest::newRow("a savepoint kept just before one given up") << "begin sp{ +1 } sp{ +2 fail }x +3 commit"
                                                               << "1 3";
    // The first savepoint is given up, which undoes 1 and 2. The second is kept with 3 and 4. The
    // third fails on the existing 3 and is given up, and the last batch adds 6 and 7.
    QTest::newRow("batches inside savepoints") << "begin sp{ b:1/2 }x sp{ b:3/4 } sp{ x:5/3 }x b:6/7 commit"
                                               << "3 4 6 7";
    QTest::newRow("a batch after a savepoint over shared writes")
        << "begin sp{ s+1 } b:2/3 sdup s+4 commit" << "1 2 3 4";
}

// Runs one step program from the data against a fresh CONTAS table. It then checks that no
// savepoint or transaction is left open and that the table holds exactly the expected keys.
void TestConnection::failedStatementsKeepTheTransaction()
{
    QFETCH(QString, steps);
    QFETCH(QString, stored);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE CONTAS (ID INTEGER NOT NULL PRIMARY KEY)"));
    const QString insert = QStringLiteral("INSERT INTO CONTAS (ID) VALUES (:ID)");
    // Both selected rows carry key 90, so the first is inserted and the second breaks the primary
    // key. This is the statement that fails half-way.
    const QString failing = QStringLiteral("INSERT INTO CONTAS (ID) SELECT 90 UNION ALL SELECT 90");
    // Splits text like "1,2/3" into statements, here [1, 2] and [3]. Each becomes a positional
    // insert with as many rows as it lists, and all of them are sent as one batch.
    const auto batch = [&](const QString &rows) {
        QList<Connection::PositionalStatement> statements;
        for (const QString &statement : rows.split(QLatin1Char('/'))) {
            QVariantList values;
            for (const QString &id : statement.split(QLatin1Char(',')))
                values << id.toInt();
            statements.append({SqlInsert::positional(c.dialect(), QStringLiteral("CONTAS"), {QStringLiteral("ID")},
                                                     static_cast<int>(values.size())),
                               values});
        }
        c.executePositionalBatch(statements);
    };
    // A stack of open savepoints. "}" commits the top one and pops it, while "}x" only destroys
    // it, which the rows expect to undo its work.
    std::vector<std::unique_ptr<Savepoint>> open;
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("begin")) {
            c.begin();
        } else if (step == QLatin1String("commit")) {
            c.commit();
        } else if (step == QLatin1String("rollback")) {
            c.rollback();
        } else if (step == QLatin1String("sp{")) {
            open.push_back(std::make_unique<Savepoint>(c));
        } else if (step == QLatin1String("}")) {
            open.back()->commit();
            open.pop_back();
        } else if (step == QLatin1String("}x")) {
            open.pop_back();
        } else if (step.startsWith(QLatin1String("g+"))) {
            // A guarded insert returns the number of rows written, which must be 1.
            QCOMPARE(c.executeGuarded(insert, {{QStringLiteral("ID"), step.mid(2).toInt()}}), 1);
        } else if (step.startsWith(QLatin1Char('+'))) {
            c.execute(insert, {{QStringLiteral("ID"), step.mid(1).toInt()}});
        } else if (step == QLatin1String("gbad")) {
            // The trailing word makes the statement invalid SQL, so the server refuses it before
            // running.
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     c.executeGuarded(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (:ID) ALGO"),
                                                      {{QStringLiteral("ID"), 80}}));
        } else if (step == QLatin1String("gdup")) {
            // Key 1 is already present in every row that uses gdup, so this guarded insert fails
            // on the key.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, c.executeGuarded(insert, {{QStringLiteral("ID"), 1}}));
        } else if (step.startsWith(QLatin1String("s+"))) {
            // "5" splits into one item, giving 5..5. "1..600" gives 1 to 600.
            const QStringList range = step.mid(2).split(QStringLiteral(".."));
            for (int id = range.first().toInt(); id <= range.last().toInt(); ++id) {
                qint64 changed = 0;
                c.writeShared(QStringLiteral("CONTAS"), insert, {{QStringLiteral("ID"), id}}, {}, &changed, insert,
                              false);
                QCOMPARE(changed, 1);
            }
        } else if (step == QLatin1String("sdup") || step == QLatin1String("sfail") || step == QLatin1String("sbad")) {
            qint64 changed = 0;
            // All three failing shared writes bind ID 1. For sdup, that is a key the row already
            // holds.
            const QString sql = step == QLatin1String("sdup")    ? insert
                                : step == QLatin1String("sfail") ? failing
                                                                 : QStringLiteral("INSERT INTO CONTAS (ID) VALUES (:ID) ALGO");
            QVERIFY_THROWS_EXCEPTION(DatabaseError, c.writeShared(QStringLiteral("CONTAS"), sql,
                                                                  {{QStringLiteral("ID"), 1}}, {}, &changed, sql,
                                                                  false));
        } else if (step.startsWith(QLatin1String("g#"))) {
            const RowSet counted = c.selectGuarded(QStringLiteral("SELECT count(*) FROM CONTAS"));
            QCOMPARE(counted.firstValue().toInt(), step.mid(2).toInt());
        } else if (step.startsWith(QLatin1String("b:"))) {
            batch(step.mid(2));
        } else if (step.startsWith(QLatin1String("x:"))) {
            try {
                batch(step.mid(2));
                QFAIL("the batch did not fail");
            } catch (const DatabaseError &e) {
                QCOMPARE(e.kind(), DbErrorKind::UniqueViolation);
            }
        } else if (step == QLatin1String("gfail") || step == QLatin1String("fail")) {
            // The same half-failing statement, either guarded or plain.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, step == QLatin1String("gfail") ? c.executeGuarded(failing)
                                                                                   : c.execute(failing));
        } else {
            // An unknown step fails the test and shows the step's text.
            QFAIL(qPrintable(step));
        }
    }
    // Every program closes all its savepoints and leaves no transaction, so the count below reads
    // committed data only.
    QVERIFY(open.empty());
    QVERIFY(!c.inTransaction());
    QStringList ids;
    const RowSet rows = c.select(QStringLiteral("SELECT ID FROM CONTAS ORDER BY ID"));
    for (const QVariantList &row : rows.rows())
        ids << row.first().toString();
    QStringList expected;
    // Expands the expected keys, turning each "A..B" into A, A+1, ..., B, so that "1..700" becomes
    // 700 keys.
    for (const QString &item : stored.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList range = item.split(QStringLiteral(".."));
        for (int id = range.first().toInt(); id <= range.last().toInt(); ++id)
            expected << QString::number(id);
    }
    QCOMPARE(ids.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
}

// PostgreSQL only. A trigger lets the first insert into UNICA through and refuses any later one.
// After a failed shared write, the connection has to write its earlier rows again, and the trigger
// refuses the UNICA row. The whole transaction must then be reported undone, both at the failure
// and at the commit.
void TestConnection::sharedWritesThatCannotBeMadeAgainUndoTheTransaction()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("postgres"))
        QSKIP("No SQLite os registros nunca são gravados novamente");
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    // A trigger that lets a row in once: made again after a later write
    // failed, the first row is refused.
    c.execute(QStringLiteral("CREATE SEQUENCE VEZES"));
    // The first nextval returns 1 and lets the row in. Any later call returns 2 or more and
    // raises, so a second insert into UNICA fails.
    c.execute(QStringLiteral("CREATE FUNCTION UMA_VEZ() RETURNS trigger AS $$ BEGIN IF nextval('vezes') > 1 THEN "
                             "RAISE EXCEPTION 'de novo'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
    c.execute(QStringLiteral("CREATE TABLE UNICA (ID INTEGER NOT NULL PRIMARY KEY)"));
    c.execute(QStringLiteral("CREATE TRIGGER UNICA_UMA_VEZ BEFORE INSERT ON UNICA FOR EACH ROW EXECUTE FUNCTION "
                             "UMA_VEZ()"));
    c.execute(QStringLiteral("CREATE TABLE CONTAS (ID INTEGER NOT NULL PRIMARY KEY)"));
    const QString once = QStringLiteral("INSERT INTO UNICA (ID) VALUES (:ID)");
    const QString insert = QStringLiteral("INSERT INTO CONTAS (ID) VALUES (:ID)");
    const QString undone = QStringLiteral("A Transação em Andamento Foi Desfeita: Após uma Falha, os Registros Já "
                                          "Gravados Nela Não Puderam Ser Gravados Novamente. Refaça a Operação...");
    qint64 changed = 0;
    c.begin();
    c.writeShared(QStringLiteral("CONTAS"), insert, {{QStringLiteral("ID"), 1}}, {}, &changed, insert, false);
    // This first insert into UNICA uses up the trigger's single allowance.
    c.writeShared(QStringLiteral("UNICA"), once, {{QStringLiteral("ID"), 1}}, {}, &changed, once, false);
    try {
        // Key 1 is already in CONTAS, so this write fails. The rewrite that follows runs into the
        // trigger.
        c.writeShared(QStringLiteral("CONTAS"), insert, {{QStringLiteral("ID"), 1}}, {}, &changed, insert, false);
        QFAIL("written");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), undone);
    }
    // Nothing of it may be committed, and its end says so once more.
    QVERIFY(c.inTransaction());
    try {
        // The commit refuses with the same message and ends the transaction.
        c.commit();
        QFAIL("committed");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), undone);
    }
    QVERIFY(!c.inTransaction());
    // Nothing from the undone transaction remains.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CONTAS")).toInt(), 0);
    // The next transaction starts clean.
    c.begin();
    c.writeShared(QStringLiteral("CONTAS"), insert, {{QStringLiteral("ID"), 2}}, {}, &changed, insert, false);
    c.commit();
    // The next transaction works normally and leaves only key 2.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CONTAS")).toInt(), 1);
}

// Opens a data connection with a client host and an application name, then clones it. Both must
// report the same session settings and see the same tables, while running as separate server
// sessions with separate transactions.
void TestConnection::cloneHasTheSameSetUp()
{
    TEST_INSTALLATION(inst);
    auto original = inst->openData(QStringLiteral("MARIA"), QStringLiteral("KOLMARI-DB 4600012345678901"));
    // The clone is made from the original, not opened from scratch. The loop below checks that it
    // ends up with the same set-up.
    auto clone = original->clone();
    for (Connection *c : {original.get(), clone.get()}) {
        // APP_NAME() and HOST_NAME() must return exactly the values given at open, on both
        // connections.
        QCOMPARE(c->selectValue(QStringLiteral("SELECT APP_NAME()")).toString(),
                 QStringLiteral("KOLMARI-DB 4600012345678901"));
        QCOMPARE(c->selectValue(QStringLiteral("SELECT HOST_NAME()")).toString(), QStringLiteral("MARIA"));
        QCOMPARE(c->selectValue(QStringLiteral("SELECT count(*) FROM QMZ_LOCAL_DICIONARIO.INSTRUCOES_SQL")).toInt(), 0);
        QCOMPARE(c->selectValue(QStringLiteral("SELECT count(*) FROM USUARIOS")).toInt(), 1);
    }
    // Different server process ids show that the clone is a separate session.
    QVERIFY(original->serverProcessId() != clone->serverProcessId());

    if (inst->backend() == Backend::Sqlite) {
        // On SQLite, the clone must have foreign keys enabled and the log database in WAL journal
        // mode.
        QCOMPARE(clone->selectValue(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        QCOMPARE(clone->selectValue(QStringLiteral("PRAGMA QMZ_LOG_DADOS.journal_mode")).toString(),
                 QStringLiteral("wal"));
    }
    // The clone is a session of its own: its open transaction is not the original's.
    clone->begin();
    // Changed and rolled back in the clone only. The original must read the stored name unchanged.
    clone->execute(QStringLiteral("UPDATE USUARIOS SET NOME = 'x'"));
    clone->rollback();
    QCOMPARE(original->selectValue(QStringLiteral("SELECT NOME FROM USUARIOS")).toString(),
             QStringLiteral("Administrador"));
}

// Runs compatibility functions through StatementRunner on both backends: a current date, two
// ISNULL forms, and HASHBYTES('SHA1'). It then checks that the installation's first password
// digest matches passwordDigest.
void TestConnection::compatibilityFunctions()
{
    TEST_INSTALLATION(inst);
    StatementRunner runner(inst->data());
    // The password has a quote and characters outside ASCII, so the hash depends on how the text
    // is encoded before hashing.
    const QString password = QStringLiteral("Senha'ção€");
    const RowSet row = runner.run(QStringLiteral("SELECT GETDATE(), ISNULL(NULL, 3), ISNULL('a', 'b'), "
                                                 "HASHBYTES('SHA1', :P)"),
                                  {{QStringLiteral("P"), password}});
    // GETDATE() passes if its first 19 characters parse as a date-time within 120 seconds of now,
    // or if the value itself converts to a date-time within that window. This accepts either a
    // text or a date-time result.
    QVERIFY(qAbs(QDateTime::fromString(row.value(0, 0).toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                     .secsTo(QDateTime::currentDateTime()))
                < 120
            || qAbs(row.value(0, 0).toDateTime().secsTo(QDateTime::currentDateTime())) < 120);
    QCOMPARE(row.value(0, 1).toInt(), 3);
    QCOMPARE(row.value(0, 2).toString(), QStringLiteral("a"));
    // The server's SHA1 must match sha1OfWindows1252 of the same text, byte for byte.
    QCOMPARE(row.value(0, 3).toByteArray(), sha1OfWindows1252(password));
    // The installation's first password digest is the same function.
    QCOMPARE(inst->data().selectValue(QStringLiteral("SELECT SENHA FROM USUARIOS WHERE LOGIN = 'ADMIN'")).toByteArray(),
             passwordDigest(QStringLiteral("MUDAR"), inst->settings().passwordSalt));
}

// Tries opens that must fail. On PostgreSQL these are an unused port, a missing database, and a
// database without the named schema. On SQLite these are a missing, a garbage and an empty config
// file, and then a missing attached database. Each must fail as ConnectionFailed and leave the
// files exactly as they were.
void TestConnection::failedOpensTouchNothing()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend == QLatin1String("postgres")) {
        if (!TestInstallation::postgresAvailable())
            QSKIP("PostgreSQL não disponível neste teste");
        // The base server address comes from an environment variable, and the three failing
        // addresses are built from its user, host and port.
        const ServerAddress base = ServerAddress::parse(qEnvironmentVariable("TALVENOR_TEST_PG"));
        const QStringList servers = {
            QStringLiteral("pg://%1@127.0.0.1:1/postgres").arg(base.user()),
            QStringLiteral("pg://%1@%2:%3/banco_que_nao_existe").arg(base.user(), base.host()).arg(base.port()),
            // the database exists, the named database (schema) does not
            base.text(),
        };
        // Each address must fail with ConnectionFailed and a message with the expected opening.
        for (const QString &server : servers) {
            ConnectionParams p = NamedDatabases::configConnection(ServerAddress::parse(server));
            try {
                Connection::open(p);
                QFAIL(qPrintable(server));
            } catch (const DatabaseError &e) {
                QCOMPARE(e.kind(), DbErrorKind::ConnectionFailed);
                QVERIFY2(e.message().startsWith(QStringLiteral("Não Foi Possível")), qPrintable(e.message()));
            }
        }
        return;
    }

    // An empty temporary directory serves as the server, so any file an open leaves behind can be
    // counted.
    QTemporaryDir dir;
    const ServerAddress server = ServerAddress::parse(dir.path());
    // Each case gives whether a config file exists, its content, and a fragment that the error
    // message must contain.
    const struct
    {
        const char *name;
        bool exists;
        QByteArray content;
        const char *why;
    } cases[] = {
        {"missing", false, QByteArray(), "não encontrado"},
        {"garbage", true, QByteArray("isto não é um banco de dados, mas tem mais de cem bytes para o cabeçalho do SQLite "
                               "ser lido e recusado pela biblioteca..."),
         "não é um banco de dados"},
        {"empty", true, QByteArray(), "não é um banco de dados"},
    };
    for (const auto &tc : cases) {
        // The same file name is used for every case and removed first, so each case starts from
        // its own state.
        const QString path = server.databaseFile(QStringLiteral("QMZ_CONFIG"));
        QFile::remove(path);
        const bool exists = tc.exists;
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(tc.content);
        }
        try {
            Connection::open(NamedDatabases::configConnection(server));
            QFAIL(tc.name);
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DbErrorKind::ConnectionFailed);
            QVERIFY2(e.message().contains(QString::fromUtf8(tc.why)), qPrintable(e.message()));
        }
        // The failed open must neither create nor delete the file.
        QCOMPARE(QFile::exists(path), exists);
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The content must be unchanged byte for byte.
            QCOMPARE(f.readAll(), tc.content);
        }
        // Exactly one file if one was written, none otherwise, so the open left no journal or
        // other side file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), exists ? 1 : 0);
    }

    // A missing attached database fails the open and is not created either.
    auto inst = TestInstallation::create(Backend::Sqlite);
    const QString log = inst->server().databaseFile(QStringLiteral("QMZ_LOG_DICIONARIO"));
    QVERIFY(QFile::remove(log));
    try {
        inst->openData();
        QFAIL("open without an attached database");
    } catch (const DatabaseError &e) {
        // The message must name the missing database.
        QVERIFY(e.message().contains(QStringLiteral("QMZ_LOG_DICIONARIO")));
    }
    // The failed open must not create the removed file again.
    QVERIFY(!QFile::exists(log));
}

// Sets the open's busy wait against how long another connection holds the dictionary locked. 20000
// ms against 300 ms must open, while 200 ms against 3000 ms must fail as Busy.
void TestConnection::openWaitsForTheDictionaryLock_data()
{
    QTest::addColumn<int>("busyWaitMs");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<bool>("opens");
    // Another program commits a dictionary change: the open waits for it.
    QTest::newRow("released within the wait") << 20000 << 300 << true;
    // The lock outlasts the wait: busy, not a failed connection.
    QTest::newRow("held beyond the wait") << 200 << 3000 << false;
}

// SQLite only. One connection locks the dictionary exclusively with a pending change and commits
// it from a thread after heldMs. A new dictionary open with busyWaitMs must either wait and
// succeed or fail as Busy, as the row says.
void TestConnection::openWaitsForTheDictionaryLock()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("sqlite"))
        QSKIP("PostgreSQL readers never wait for a writer");
    QFETCH(int, busyWaitMs);
    QFETCH(int, heldMs);
    QFETCH(bool, opens);
    TEST_INSTALLATION(inst);
    // The dictionary's file commits with a rollback journal, where a commit
    // in progress keeps every reader out.
    std::unique_ptr<Connection> holder = inst->openDictionary();
    // BEGIN EXCLUSIVE takes the write lock at once, and the no-op update gives the lock a change
    // to commit.
    holder->execute(QStringLiteral("BEGIN EXCLUSIVE"));
    holder->execute(QStringLiteral("UPDATE VERSAO_ESQUEMA SET VERSAO = VERSAO"));
    // The thread sleeps heldMs and then commits on holder, which releases the lock while the main
    // thread is still trying to open.
    std::thread release([&holder, heldMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
        holder->commit();
    });
    // The guard joins the thread on every exit, including QFAIL and a thrown error. A joinable
    // std::thread destroyed without join ends the process.
    auto joined = qScopeGuard([&release] { release.join(); });

    const EnvironmentSpec env;
    // Built from the installation's server and the default environment names. Only the busy wait
    // is changed.
    ConnectionParams p = NamedDatabases::dictionaryConnection(inst->server(), env.dataDatabase, env.dictionaryDatabase);
    p.busyTimeoutMs = busyWaitMs;
    try {
        std::unique_ptr<Connection> c = Connection::open(p);
        // If the open succeeds, the row must expect success. The new connection must also be able
        // to read an empty INSTRUCOES_SQL.
        QVERIFY2(opens, "opened through another program's lock");
        QCOMPARE(c->selectValue(QStringLiteral("SELECT count(*) FROM INSTRUCOES_SQL")).toInt(), 0);
    } catch (const DatabaseError &e) {
        QVERIFY2(!opens, qPrintable(e.message()));
        // The open must fail as Busy, not as ConnectionFailed, and with the wait-and-retry
        // message.
        QCOMPARE(e.kind(), DbErrorKind::Busy);
        QVERIFY2(e.message().startsWith(QStringLiteral("O Banco de Dados Está em Uso por Outra Gravação. Aguarde e "
                                                       "Tente Novamente...")),
                 qPrintable(e.message()));
    }
}

namespace {

// Stops or starts the test command's restartable cluster.
bool controlServer(const char *action)
{
    // Runs the program named by the environment variable with one argument. It returns true only
    // on exit code 0; QProcess::execute gives -2 if the program cannot start and -1 if it crashes.
    return QProcess::execute(qEnvironmentVariable("TALVENOR_TEST_PG_CTL"), {QString::fromLatin1(action)}) == 0;
}

// Runs f and returns the message of the DatabaseError it throws, also storing the error's kind
// when kind is given. If f does not throw, it returns a fixed text that no expected message
// matches. Other exception types are not caught.
QString failureOf(const std::function<void()> &f, DbErrorKind *kind = nullptr)
{
    try {
        f();
    } catch (const DatabaseError &e) {
        if (kind)
            *kind = e.kind();
        return e.message();
    }
    return QStringLiteral("<sem erro>");
}

} // namespace

// Inside a transaction, an insert succeeds and then a duplicate fails. PostgreSQL must refuse the
// commit and keep nothing. SQLite undoes only the failed statement and commits row 1. Either way,
// no transaction is left open.
void TestConnection::commitAfterAFailedStatement()
{
    QFETCH_GLOBAL(QString, backend);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE CONTAS (ID INTEGER NOT NULL PRIMARY KEY)"));
    c.begin();
    c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (1)"));
    // The duplicate key makes this statement fail while the transaction stays open.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c.execute(QStringLiteral("INSERT INTO CONTAS (ID) VALUES (1)")));
    if (backend == QLatin1String("postgres")) {
        // The server gives the failed transaction up: its commit undoes it
        // all, and must not pass for a commit.
        QCOMPARE(failureOf([&] { c.commit(); }),
                 QStringLiteral("A Transação Foi Desfeita Porque um de Seus Comandos Falhou, e Nada Dela Foi "
                                "Gravado..."));
        // The refused commit left no rows.
        QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CONTAS")).toInt(), 0);
    } else {
        // SQLite undoes the failed statement alone.
        c.commit();
        // The first insert survived the failure and the commit.
        QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CONTAS")).toInt(), 1);
    }
    QVERIFY(!c.inTransaction());
}

// A window's posts reserve their numbers one by one, each committed at once
// without a disk sync of its own; the session's own commits stay synced.
void TestConnection::identityReservationsLeaveCommitsSynced()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend == QLatin1String("postgres"))
        QSKIP("PostgreSQL numbers rows from sequences, outside any transaction");
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE VALES (VALE INTEGER PRIMARY KEY AUTOINCREMENT, NOME TEXT)"));
    // In SQLite, a synchronous value of 2 means FULL.
    QCOMPARE(c.selectValue(QStringLiteral("PRAGMA main.synchronous")).toInt(), 2);
    c.beginAtFirstWrite();
    // The first reservation on the empty AUTOINCREMENT table returns 1, and the second returns 2.
    QCOMPARE(c.reserveIdentity(QStringLiteral("VALES"), QStringLiteral("VALE")).toLongLong(), 1);
    QCOMPARE(c.reserveIdentity(QStringLiteral("VALES"), QStringLiteral("VALE")).toLongLong(), 2);
    // A separate connection reads sqlite_sequence at 2, so both reservations were committed
    // outside c's pending transaction.
    QCOMPARE(inst->openData()
                 ->selectValue(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'VALES'"))
                 .toLongLong(),
             2);
    QCOMPARE(c.selectValue(QStringLiteral("PRAGMA main.synchronous")).toInt(), 2);
    // The first real write of the transaction uses the second reserved number.
    c.execute(QStringLiteral("INSERT INTO VALES (VALE, NOME) VALUES (2, 'Ana')"));
    c.commit();
    QCOMPARE(c.selectValue(QStringLiteral("PRAGMA main.synchronous")).toInt(), 2);
}

// Each row says whether the server is lost inside a transaction, whether that transaction ends
// with commit or rollback, and how its writes run.
void TestConnection::lostServer_data()
{
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<bool>("endWithCommit");
    // How the statements of the transaction run: plain, guarded or shared.
    QTest::addColumn<QString>("statements");
    QTest::newRow("outside a transaction") << false << false << "plain";
    QTest::newRow("inside, ended by commit") << true << true << "plain";
    QTest::newRow("inside, ended by rollback") << true << false << "plain";
    QTest::newRow("inside, a guarded statement, ended by rollback") << true << false << "guarded";
    QTest::newRow("inside, shared writes, ended by commit") << true << true << "shared";
}

// PostgreSQL only, and only when a cluster control program is configured. Installs into a
// temporary directory, opens a data connection, and stops the cluster. The case then checks the
// lost-connection messages outside or inside a transaction, and checks that the next session has
// the same set-up and nothing of the lost transaction.
void TestConnection::lostServer()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("postgres"))
        QSKIP("an embedded installation has no server to lose");
    QFETCH(bool, inTransaction);
    QFETCH(bool, endWithCommit);
    QFETCH(QString, statements);
    // With no control program, the case is skipped, unless the other variable requires the
    // PostgreSQL tests, in which case it fails.
    if (qEnvironmentVariableIsEmpty("TALVENOR_TEST_PG_CTL")) {
        if (qEnvironmentVariableIsSet("TALVENOR_REQUIRE_PG"))
            QFAIL("TALVENOR_REQUIRE_PG is set but TALVENOR_TEST_PG_CTL is not");
        QSKIP("no restartable PostgreSQL cluster");
    }
    QTemporaryDir dir;
    // A separate installation on the restartable cluster, so that stopping it affects no other
    // test's server.
    const Installation::Result installed =
        Installation::install(dir.path(), qEnvironmentVariable("TALVENOR_TEST_PG_RESTARTABLE"));
    const InstallationSettings settings = InstallationSettings::load(dir.path());
    const EnvironmentSpec env;
    ConnectionParams p = NamedDatabases::dataConnection(ServerAddress::parse(installed.server), env.dataDatabase,
                                                        env.dictionaryDatabase);
    // The SQL login, client login and application name set here are what the set-up checks at the
    // end expect.
    p.user = settings.sqlLogin;
    p.clientLogin = QStringLiteral("JOAO");
    p.applicationName = QStringLiteral("KOLMARI-DB 7");
    std::unique_ptr<Connection> c = Connection::open(p);
    // The table may remain from an earlier run, so it is created only if missing and then emptied.
    c->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS T_QUEDA (ID INTEGER NOT NULL PRIMARY KEY)"));
    c->execute(QStringLiteral("DELETE FROM T_QUEDA"));
    bool stopped = false;
    // The cluster is up again whatever the test finds.
    auto running = qScopeGuard([&stopped] {
        if (stopped)
            controlServer("start");
    });
    auto stop = [&stopped] {
        QVERIFY(controlServer("stop"));
        stopped = true;
    };
    auto start = [&stopped] {
        QVERIFY(controlServer("start"));
        stopped = false;
    };
    const QString insert = QStringLiteral("INSERT INTO T_QUEDA (ID) VALUES (:ID)");

    DbErrorKind kind = DbErrorKind::Other;
    // Outside a transaction, the cluster stays down across two selects.
    if (!inTransaction) {
        stop();
        // The first select loses the connection and reports that it will be reopened by the next
        // operation.
        QString message = failureOf([&] { c->selectValue(QStringLiteral("SELECT 1")); }, &kind);
        QCOMPARE(kind, DbErrorKind::ConnectionFailed);
        QVERIFY2(message.startsWith(QStringLiteral("A Conexão com o Servidor de Banco de Dados Foi Perdida. Ela Será "
                                                   "Refeita na Próxima Operação: ")),
                 qPrintable(message));
        // Still down: the new session cannot be opened, and says so.
        message = failureOf([&] { c->selectValue(QStringLiteral("SELECT 1")); }, &kind);
        QCOMPARE(kind, DbErrorKind::ConnectionFailed);
        QVERIFY2(message.startsWith(QStringLiteral("Não Foi Possível Conectar ao Servidor PostgreSQL")),
                 qPrintable(message));
        start();
    } else {
        // Writes one row the way the row's statements column says: guarded, shared or plain.
        const auto write = [&](int id) {
            qint64 changed = 0;
            const SqlParams values{{QStringLiteral("ID"), id}};
            if (statements == QLatin1String("guarded"))
                c->executeGuarded(insert, values);
            else if (statements == QLatin1String("shared"))
                c->writeShared(QStringLiteral("T_QUEDA"), insert, values, {}, &changed, insert, false);
            else
                c->execute(insert, values);
        };
        c->begin();
        write(1);
        stop();
        // The cluster is up again, but the session that held row 1 is gone.
        start();
        // The next write finds the connection lost and reports the open transaction undone.
        const QString message = failureOf([&] { write(2); }, &kind);
        QCOMPARE(kind, DbErrorKind::ConnectionFailed);
        QVERIFY2(message.startsWith(QStringLiteral("A Conexão com o Servidor de Banco de Dados Foi Perdida e a "
                                                   "Transação em Andamento Foi Desfeita: ")),
                 qPrintable(message));
        // Nothing more runs in the lost transaction, even with the server back.
        QCOMPARE(failureOf([&] { c->execute(insert, {{QStringLiteral("ID"), 3}}); }),
                 QStringLiteral("A Transação em Andamento Foi Desfeita Porque a Conexão com o Servidor de Banco de "
                                "Dados Foi Perdida..."));
        // The transaction is still reported open until it is ended.
        QVERIFY(c->inTransaction());
        // A commit refuses with the same message, while a rollback ends the transaction quietly.
        if (endWithCommit)
            QCOMPARE(failureOf([&] { c->commit(); }),
                     QStringLiteral("A Transação em Andamento Foi Desfeita Porque a Conexão com o Servidor de Banco "
                                    "de Dados Foi Perdida..."));
        else
            c->rollback();
        QVERIFY(!c->inTransaction());
        // A new transaction on the reopened session writes row 4 and commits.
        Transaction t(*c);
        c->execute(insert, {{QStringLiteral("ID"), 4}});
        t.commit();
    }
    // A new session with the same set-up, and nothing of the lost transaction.
    const RowSet setUp = c->select(QStringLiteral("SELECT current_setting('qmz.login'), current_setting('search_path'), "
                                                  "current_setting('application_name'), (SELECT count(*) FROM T_QUEDA), "
                                                  "(SELECT count(*) FROM QMZ_LOG_DADOS.EXECUCOES_MENSAGENS)"));
    QCOMPARE(setUp.value(0, 0).toString(), QStringLiteral("JOAO"));
    QCOMPARE(setUp.value(0, 1).toString(), QStringLiteral("talvenor, public"));
    QCOMPARE(setUp.value(0, 2).toString(), QStringLiteral("KOLMARI-DB 7"));
    QCOMPARE(setUp.value(0, 3).toInt(), inTransaction ? 1 : 0);
    QCOMPARE(setUp.value(0, 4).toInt(), 0);
    // Inside a transaction, only row 4 survives, so the minimum is 4. Outside, the table is empty:
    // min gives NULL, and toInt reads 0.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT min(ID) FROM T_QUEDA")).toInt(), inTransaction ? 4 : 0);
}

// Each row says whether the 100-byte header is kept, and gives the user sentence and the driver
// text that the error must carry.
void TestConnection::damagedFileMidSession_data()
{
    QTest::addColumn<bool>("keepHeader");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("driver");
    QTest::newRow("overwritten") << false << QStringLiteral("O Arquivo Não É um Banco de Dados")
                                 << QStringLiteral("file is not a database");
    QTest::newRow("damaged pages") << true << QStringLiteral("O Arquivo do Banco de Dados Está Danificado")
                                   << QStringLiteral("database disk image is malformed");
}

// SQLite only. Overwrites the local dictionary file while the session has it open, either entirely
// or from byte 100 on with the header's change counter bumped. The next read must fail with the
// sentence, a colon and the driver's own text.
void TestConnection::damagedFileMidSession()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("sqlite"))
        QSKIP("the named databases of a PostgreSQL installation are not files");
    QFETCH(bool, keepHeader);
    QFETCH(QString, sentence);
    QFETCH(QString, driver);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    const QString table = c.dialect().qualified(NamedDatabases::kLocalDictionary, QStringLiteral("INSTRUCOES_SQL"));
    // The session reads the table once before the file is changed.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM ") + table).toInt(), 0);

    // Another program (or a failing disk) writes over the file while the
    // session has it open.
    QFile file(inst->server().databaseFile(NamedDatabases::kLocalDictionary));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Starting at 100 keeps SQLite's 100-byte database header intact, so only the pages after it
    // are damaged.
    const qsizetype from = keepHeader ? 100 : 0;
    // Every byte from the start offset on is replaced by a pattern based on its position.
    for (qsizetype i = from; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
    // A new change counter makes the session read the file again.
    if (keepHeader)
        bytes[27] = static_cast<char>(bytes[27] + 1);
    QVERIFY(file.seek(0));
    // The whole buffer is written back over the file from offset 0, and the write must report
    // every byte written.
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    try {
        c.selectValue(QStringLiteral("SELECT count(*) FROM ") + table);
        QFAIL("a damaged file was read");
    } catch (const DatabaseError &e) {
        // The message joins the sentence and the driver text with ": ", as in "...: database disk
        // image is malformed".
        QCOMPARE(e.message(), sentence + QStringLiteral(": ") + driver);
        // The driver text is also kept on its own, exactly as the library gave it.
        QCOMPARE(e.driverMessage(), driver);
    }
}

// Builds a main function that runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
