// Table snapshots on both backends: a save and restore that puts back
// changed and deleted rows and keeps rows the file lacks, with a key that
// is not the table's first column and values of every kind (a blob, a
// NULL, decimals, a date-time); a restore refused by the database undoes
// itself whole; and files damaged byte by byte, cut short, rewritten, of a
// newer format or of another table, refused with the table unchanged.

#include "TestInstallation.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/transfer/TableSnapshot.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>
#include <QtEndian>

// Each slot builds its own installation through TEST_INSTALLATION, so tests share no table or
// file. Most of them first save COPIA_TESTE with makeTable's three rows, then change the table or
// the file and check what a restore does.
class TestTableSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs every test function once for each global data row added here, so each test runs
    // once on each backend.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void restoresChangedAndDeletedRows();
    void rowsAreWrittenInTheFormat();
    void restoreRefusedByTheDatabaseWritesNothing();
    void identityColumnsAreLeftToTheServer();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void otherTablesAndMissingFilesAreRefused();
};

namespace {

// The milliseconds are kept on purpose: kSavedRows prints them with Qt::ISODateWithMs, so a
// restore that dropped them would fail the comparison.
const QDateTime kWhen(QDate(2025, 3, 9), QTime(14, 5, 7, 123));

// ID is the second column, so a snapshot cannot assume the key comes first. Row 10 fills every
// column; row 20 leaves QUANDO and FOTO unbound; row 30 binds only NOME and ID. kSavedRows shows
// the unbound columns come back NULL, and OBS is NULL rather than 'padrão' because the INSERT
// names the column.
void makeTable(Connection &c)
{
    const SqlDialect &d = c.dialect();
    c.execute(QStringLiteral("CREATE TABLE COPIA_TESTE (NOME %1, ID %2 NOT NULL, VALOR %3, QUANDO %4, FOTO %5, "
                             "OBS %6 DEFAULT 'padrão', PRIMARY KEY (ID))")
                  .arg(d.columnType(ColumnType::Text, 40), d.columnType(ColumnType::Integer),
                       d.columnType(ColumnType::Numeric, 15, 2), d.columnType(ColumnType::DateTime),
                       d.columnType(ColumnType::Blob), d.columnType(ColumnType::Text, 20)));
    // One parameterised INSERT serves all three rows, and each row binds only the values it needs.
    const QString insert = QStringLiteral("INSERT INTO COPIA_TESTE (NOME, ID, VALOR, QUANDO, FOTO, OBS) "
                                          "VALUES (:N, :I, :V, :Q, :F, :O)");
    c.execute(insert, {{QStringLiteral("N"), QStringLiteral("Ação")},
                       {QStringLiteral("I"), 10},
                       {QStringLiteral("V"), QVariant::fromValue(*Decimal::parsePlain(QStringLiteral("1234.56")))},
                       {QStringLiteral("Q"), kWhen},
                       {QStringLiteral("F"), QByteArray("\x00\xff\r\n", 4)},
                       {QStringLiteral("O"), QStringLiteral("um")}});
    c.execute(insert, {{QStringLiteral("N"), QStringLiteral("Bia")},
                       {QStringLiteral("I"), 20},
                       {QStringLiteral("V"), QVariant::fromValue(*Decimal::parsePlain(QStringLiteral("-0.05")))},
                       {QStringLiteral("O"), QStringLiteral("dois")}});
    c.execute(insert, {{QStringLiteral("N"), QStringLiteral("Caio")}, {QStringLiteral("I"), 30}});
}

// Turns the table into comparable text, one "ID|NOME|VALOR|QUANDO|FOTO|OBS" line per row, ordered
// by ID. VALOR, QUANDO and FOTO print NULL as "NULL", while OBS uses toString, so a NULL OBS shows
// as an empty field.
QStringList rowsOf(Connection &c)
{
    const RowSet rows = c.select(QStringLiteral("SELECT ID, NOME, VALOR, QUANDO, FOTO, OBS FROM COPIA_TESTE ORDER BY ID"));
    QStringList texts;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const QVariant value = rows.value(i, 2);
        const QVariant when = rows.value(i, 3);
        const QVariant photo = rows.value(i, 4);
        texts << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(rows.value(i, 0).toString(), rows.value(i, 1).toString(),
                          value.isNull() ? QStringLiteral("NULL") : value.value<Decimal>().toString(),
                          when.isNull() ? QStringLiteral("NULL") : when.toDateTime().toString(Qt::ISODateWithMs),
                          photo.isNull() ? QStringLiteral("NULL") : QString::fromLatin1(photo.toByteArray().toHex()),
                          rows.value(i, 5).toString());
    }
    return texts;
}

// What makeTable leaves behind and what a correct restore must reproduce. Row 30 ends in an empty
// field because its OBS is NULL.
const QStringList kSavedRows{
    QStringLiteral("10|Ação|1234.56|2025-03-09T14:05:07.123|00ff0d0a|um"),
    QStringLiteral("20|Bia|-0.05|NULL|NULL|dois"),
    QStringLiteral("30|Caio|NULL|NULL|NULL|"),
};

QString snapshotPath(const TestInstallation &inst)
{
    // The file sits under the installation's own root, so each test run writes a separate copy.
    return inst.root() + QStringLiteral("/COPIA_TESTE.XML");
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The file's bytes with a new digest, as a careful forger would leave them.
QByteArray resigned(QByteArray bytes)
{
    bytes.chop(32);
    return bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Returns the message of a UserError thrown by f, or an empty string when f returns normally; any
// other exception passes through. An empty result therefore fails every contains() check on a
// non-empty message.
QString failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const UserError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

void TestTableSnapshot::restoresChangedAndDeletedRows()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    makeTable(c);
    QCOMPARE(rowsOf(c), kSavedRows);
    // The save returns the number of rows it wrote: 3 for makeTable's rows.
    QCOMPARE(TableSnapshot::saveTableSnapshot(c, QStringLiteral("COPIA_TESTE"), snapshotPath(*inst)), 3);

    // Saved and restored at once, nothing changes.
    QCOMPARE(TableSnapshot::restoreTableSnapshot(c, QStringLiteral("COPIA_TESTE"), {QStringLiteral("ID")},
                                                 snapshotPath(*inst)),
             3);
    QCOMPARE(rowsOf(c), kSavedRows);

    // Row 10 changes, row 20 is deleted and row 40 is not in the file at all.
    c.execute(QStringLiteral("UPDATE COPIA_TESTE SET NOME = 'Outro', VALOR = 7, FOTO = NULL WHERE ID = 10"));
    c.execute(QStringLiteral("DELETE FROM COPIA_TESTE WHERE ID = 20"));
    c.execute(QStringLiteral("INSERT INTO COPIA_TESTE (NOME, ID) VALUES ('Novo', 40)"));
    // The table and key are given in lower case, so the restore must match names whatever their
    // letter case.
    TableSnapshot::restoreTableSnapshot(c, QStringLiteral("copia_teste"), {QStringLiteral("id")}, snapshotPath(*inst));
    // Row 10 is rewritten and row 20 put back, while row 40, which the file lacks, stays with its
    // default OBS.
    QCOMPARE(rowsOf(c), kSavedRows + QStringList{QStringLiteral("40|Novo|NULL|NULL|NULL|padrão")});
}

// Files are read by other installations and older programs: the rows'
// bytes stay exactly the format's, whichever way a backend hands the
// values over.
void TestTableSnapshot::rowsAreWrittenInTheFormat()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    makeTable(c);
    TableSnapshot::saveTableSnapshot(c, QStringLiteral("COPIA_TESTE"), snapshotPath(*inst));
    const QByteArray bytes = readBytes(snapshotPath(*inst));
    // Bytes 10 to 13 hold the header length, big-endian, and the header starts at byte 14. The
    // last 32 bytes are the SHA-256 digest, so the rows lie between the header and the digest.
    const quint32 headerSize = qFromBigEndian<quint32>(bytes.constData() + 10);
    const QByteArray body = bytes.mid(14 + headerSize, bytes.size() - 14 - headerSize - 32);
    // NOME, ID, VALOR, QUANDO, FOTO, OBS: a tag, a 4-byte length, the bytes.
    const QByteArray expected = QByteArray::fromHex("5400000006" "41c3a7c3a36f"
                                                    "4900000002" "3130"
                                                    "4400000007" "313233342e3536"
                                                    "4800000017" "323032352d30332d30395431343a30353a30372e313233"
                                                    "4200000004" "00ff0d0a"
                                                    "5400000002" "756d"
                                                    "5400000003" "426961"
                                                    "4900000002" "3230"
                                                    "4400000005" "2d302e3035"
                                                    "0000000000"
                                                    "0000000000"
                                                    "5400000004" "646f6973"
                                                    "5400000004" "4361696f"
                                                    "4900000002" "3330"
                                                    "0000000000"
                                                    "0000000000"
                                                    "0000000000"
                                                    "0000000000");
    // Comparing hex text makes a failure print readable bytes instead of raw binary.
    QCOMPARE(body.toHex(), expected.toHex());
}

void TestTableSnapshot::restoreRefusedByTheDatabaseWritesNothing()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    makeTable(c);
    TableSnapshot::saveTableSnapshot(c, QStringLiteral("COPIA_TESTE"), snapshotPath(*inst));
    // Row 10 would be put back first; row 20 then takes a name another row
    // holds under a unique index.
    c.execute(QStringLiteral("UPDATE COPIA_TESTE SET NOME = 'Mudado' WHERE ID = 10"));
    c.execute(QStringLiteral("DELETE FROM COPIA_TESTE WHERE ID = 20"));
    c.execute(QStringLiteral("INSERT INTO COPIA_TESTE (NOME, ID) VALUES ('Bia', 50)"));
    // The index is created only after the changes, when the names Mudado, Bia (row 50) and Caio
    // are still distinct. Putting row 20 back as Bia is what breaks it.
    c.execute(QStringLiteral("CREATE UNIQUE INDEX COPIA_TESTE_NOME ON COPIA_TESTE (NOME)"));
    // Captured after the changes: a refused restore must leave exactly this state, including the
    // reverted NOME of row 10.
    const QStringList before = rowsOf(c);

    bool refused = false;
    try {
        TableSnapshot::restoreTableSnapshot(c, QStringLiteral("COPIA_TESTE"), {QStringLiteral("ID")}, snapshotPath(*inst));
    } catch (const DatabaseError &e) {
        refused = e.kind() == DbErrorKind::UniqueViolation;
    }
    QVERIFY(refused);
    QCOMPARE(rowsOf(c), before);
    // The failed restore must also end its own transaction, not leave it open on the connection.
    QVERIFY(!c.inTransaction());
}

// A restore keyed by a code gives a row put back a new number of the
// table's identity, and leaves the numbers of the rows it updates.
void TestTableSnapshot::identityColumnsAreLeftToTheServer()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    const SqlDialect &d = c.dialect();
    // ID is filled by the server, and CODIGO is the unique column the restore uses as its key.
    c.execute(QStringLiteral("CREATE TABLE NUMERADA (%1, CODIGO %2 NOT NULL UNIQUE, NOME %2)")
                  .arg(d.identityColumn(QStringLiteral("ID")), d.columnType(ColumnType::Text, 10)));
    c.execute(QStringLiteral("INSERT INTO NUMERADA (CODIGO, NOME) VALUES ('A', 'um')"));
    c.execute(QStringLiteral("INSERT INTO NUMERADA (CODIGO, NOME) VALUES ('B', 'dois')"));
    const QString path = inst->root() + QStringLiteral("/NUMERADA.XML");
    TableSnapshot::saveTableSnapshot(c, QStringLiteral("NUMERADA"), path);
    c.execute(QStringLiteral("DELETE FROM NUMERADA WHERE CODIGO = 'B'"));
    c.execute(QStringLiteral("INSERT INTO NUMERADA (CODIGO, NOME) VALUES ('C', 'três')"));
    c.execute(QStringLiteral("UPDATE NUMERADA SET NOME = 'mudado' WHERE CODIGO = 'A'"));

    // A is matched by CODIGO and updated; C is kept; B has to be inserted again.
    TableSnapshot::restoreTableSnapshot(c, QStringLiteral("NUMERADA"), {QStringLiteral("CODIGO")}, path);
    const RowSet rows = c.select(QStringLiteral("SELECT ID, CODIGO, NOME FROM NUMERADA ORDER BY ID"));
    QStringList texts;
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        texts << QStringLiteral("%1|%2|%3").arg(rows.value(i, 0).toString(), rows.value(i, 1).toString(),
                                                rows.value(i, 2).toString());
    // A keeps number 1 and C keeps 3, while B gets a new number, 4, from the identity instead of
    // its saved 2.
    QCOMPARE(texts, (QStringList{QStringLiteral("1|A|um"), QStringLiteral("3|C|três"), QStringLiteral("4|B|dois")}));
}

void TestTableSnapshot::damagedFilesAreRefused_data()
{
    QTest::addColumn<std::function<QByteArray(QByteArray)>>("damage");
    QTest::addColumn<QString>("message");
    // The generic refusal expected when damage is caught before the contents are read.
    const QString damaged = QStringLiteral("Não É uma Cópia de Tabela Válida");
    auto flip = [](qsizetype at) {
        return [at](QByteArray b) {
            // A negative position counts back from the end, so -1 is the last digest byte and -40
            // falls inside the rows, before the 32-byte digest.
            const qsizetype i = at >= 0 ? at : b.size() + at;
            // XOR with 0x01 flips only the lowest bit, the smallest change a reader must still
            // detect.
            b[i] = char(b[i] ^ 0x01);
            return b;
        };
    };
    QTest::newRow("magic") << std::function<QByteArray(QByteArray)>(flip(2)) << damaged;
    QTest::newRow("line ends rewritten") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        return b.replace("\r\n", "\n");
    }) << damaged;
    QTest::newRow("newer format") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        // Byte 9 holds the format number; 2 must name itself as a newer format, while 0 below
        // counts as plain damage.
        b[9] = 2;
        return b;
    }) << QStringLiteral("Versão Mais Nova do TALVENOR (formato 2)");
    QTest::newRow("format zero") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        b[9] = 0;
        return b;
    }) << damaged;
    QTest::newRow("header byte") << std::function<QByteArray(QByteArray)>(flip(20)) << damaged;
    QTest::newRow("value byte") << std::function<QByteArray(QByteArray)>(flip(-40)) << damaged;
    QTest::newRow("digest byte") << std::function<QByteArray(QByteArray)>(flip(-1)) << damaged;
    QTest::newRow("cut short") << std::function<QByteArray(QByteArray)>([](QByteArray b) { return b.left(b.size() - 7); })
                               << damaged;
    // Keeps only the first 8 bytes, so the file ends before the format byte and the header length.
    QTest::newRow("cut to the magic") << std::function<QByteArray(QByteArray)>([](QByteArray b) { return b.left(8); })
                                      << damaged;
    QTest::newRow("empty") << std::function<QByteArray(QByteArray)>([](QByteArray) { return QByteArray(); }) << damaged;
    // Damage with a digest made anew: the structure alone must refuse it.
    QTest::newRow("one row more announced") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        // resigned makes the digest match again, so only the row count in the header can reveal
        // the change. Reading a fourth row runs out of bytes.
        return resigned(b.replace("\"linhas\":3", "\"linhas\":4"));
    }) << QStringLiteral("valor incompleto na linha 4");
    QTest::newRow("one row fewer announced") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        // Announcing 2 rows leaves the third row's bytes unread after the last one.
        return resigned(b.replace("\"linhas\":3", "\"linhas\":2"));
    }) << QStringLiteral("há dados além da última linha");
    QTest::newRow("a tag of another kind") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        // The first value is NOME, text: tagged as a whole number.
        const quint32 headerSize = qFromBigEndian<quint32>(b.constData() + 10);
        // Replaces the tag of the first value, NOME, which makes a text value claim to be a whole
        // number.
        b[14 + headerSize] = 'I';
        return resigned(b);
    }) << QStringLiteral("tipo de valor inesperado na linha 1, coluna NOME");
    QTest::newRow("text that is not UTF-8") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        const quint32 headerSize = qFromBigEndian<quint32>(b.constData() + 10);
        // The first two bytes of NOME's text become 0xC3 0x28. That pair is invalid UTF-8 because
        // 0x28 is not a continuation byte.
        b[14 + headerSize + 5] = char(0xC3);
        b[14 + headerSize + 6] = char(0x28);
        return resigned(b);
    }) << QStringLiteral("texto que não é UTF-8 na linha 1, coluna NOME");
    // Row 1 holds NOME "Ação" (5 + 6 bytes), then ID "10", then VALOR
    // "1234.56", each value after its tag and length (5 bytes).
    QTest::newRow("a whole number that is not one") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        const quint32 headerSize = qFromBigEndian<quint32>(b.constData() + 10);
        // 11 skips NOME, 5 skips ID's tag and length, and 1 more reaches the second digit of "10",
        // giving "1x".
        b[14 + headerSize + 11 + 5 + 1] = 'x';
        return resigned(b);
    }) << QStringLiteral("número inteiro inválido na linha 1, coluna ID");
    QTest::newRow("a decimal with two points") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        const quint32 headerSize = qFromBigEndian<quint32>(b.constData() + 10);
        // 11 + 7 skips NOME and ID, 5 skips VALOR's tag and length, and 6 reaches the last digit
        // of "1234.56". The result is "1234.5.".
        b[14 + headerSize + 11 + 7 + 5 + 6] = '.';
        return resigned(b);
    }) << QStringLiteral("número decimal inválido na linha 1, coluna VALOR");
    QTest::newRow("header length past the end") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        // A header length equal to the whole file size makes 14 plus that length run past the end.
        qToBigEndian(quint32(b.size()), b.data() + 10);
        return resigned(b);
    }) << QStringLiteral("cabeçalho de tamanho inválido");
    QTest::newRow("key of no column") << std::function<QByteArray(QByteArray)>([](QByteArray b) {
        // The header is otherwise intact, but its key names a column the table does not have.
        return resigned(b.replace("\"chave\":[\"ID\"]", "\"chave\":[\"XY\"]"));
    }) << QStringLiteral("cabeçalho inválido");
}

void TestTableSnapshot::damagedFilesAreRefused()
{
    QFETCH(std::function<QByteArray(QByteArray)>, damage);
    QFETCH(QString, message);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    makeTable(c);
    const QString path = snapshotPath(*inst);
    TableSnapshot::saveTableSnapshot(c, QStringLiteral("COPIA_TESTE"), path);
    // Row 20 is removed first, so any damaged restore that got through would bring it back and
    // change the comparison below.
    c.execute(QStringLiteral("DELETE FROM COPIA_TESTE WHERE ID = 20"));
    const QStringList before = rowsOf(c);
    writeBytes(path, damage(readBytes(path)));

    const QString failure = failureOf([&] {
        TableSnapshot::restoreTableSnapshot(c, QStringLiteral("COPIA_TESTE"), {QStringLiteral("ID")}, path);
    });
    QVERIFY2(failure.contains(message), qPrintable(failure));
    // Every refusal must name the file, not only the fault.
    QVERIFY2(failure.contains(QStringLiteral("COPIA_TESTE.XML")), qPrintable(failure));
    QCOMPARE(rowsOf(c), before);
}

void TestTableSnapshot::otherTablesAndMissingFilesAreRefused()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    makeTable(c);
    const QString path = snapshotPath(*inst);
    TableSnapshot::saveTableSnapshot(c, QStringLiteral("COPIA_TESTE"), path);
    // OUTRA exists so that a snapshot of COPIA_TESTE can be offered to a table other than its own.
    c.execute(QStringLiteral("CREATE TABLE OUTRA (ID %1)").arg(c.dialect().columnType(ColumnType::Integer)));

    QVERIFY(failureOf([&] {
                TableSnapshot::restoreTableSnapshot(c, QStringLiteral("OUTRA"), {QStringLiteral("ID")}, path);
            }).contains(QStringLiteral("Contém a Tabela COPIA_TESTE, Não a Tabela OUTRA")));
    QVERIFY(failureOf([&] {
                TableSnapshot::restoreTableSnapshot(c, QStringLiteral("COPIA_TESTE"), {QStringLiteral("ID")},
                                                    inst->root() + QStringLiteral("/NADA.XML"));
            }).contains(QStringLiteral("Não Foi Encontrado")));
    // A name that is not a plain identifier reaches neither SQL nor a path.
    QVERIFY(failureOf([&] {
                // The bad name must be refused before any SQL runs; the count below only works if
                // OUTRA still exists.
                TableSnapshot::saveTableSnapshot(c, QStringLiteral("COPIA_TESTE; DROP TABLE OUTRA"), path);
            }).contains(QStringLiteral("Não É Válido")));
    QCOMPARE(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM OUTRA")).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestTableSnapshot)
#include "tst_tablesnapshot.moc"
