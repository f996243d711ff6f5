// An export run on both backends: record types in order with parameters
// from the source row or the previous query, file names from a stored SQL
// text, rows that name one file sharing it in source order, and the rows
// and runs that are refused.

#include "EdiFixtures.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/db/Cursor.h"
#include "engine/edi/EdiExportRun.h"
#include "engine/edi/EdiLineWriter.h"

#include <QDir>
#include <QTest>

namespace {

// Builds a record type from its code, the query that yields its rows, and its fields.
EdiExportRecordType exportType(const QString &code, const QString &sql, QList<EdiExportField> fields)
{
    EdiExportRecordType t;
    t.tipoRegistro = code;
    t.sql = sql;
    t.fields = std::move(fields);
    return t;
}

// Header "0" with the order and supplier, items "1" of the order, trailer
// "9" counting the items; the trailer's :FORNECEDOR comes from the items'
// query, which the source row lacks.
EdiExportLayout orderLayout(const QString &arquivo)
{
    EdiExportLayout l;
    l.edi = QStringLiteral("PED");
    l.tipo = 1;
    // "SQL=NOME_EDI" names a statement stored in INSTRUCOES_SQL whose result gives each source
    // row's file path; an empty value takes the name from the source row's first column instead,
    // as namesFromTheFirstColumn shows.
    l.arquivo = arquivo;
    // For each source row the three types run in this order; :PEDIDO is the source row's column,
    // and the header's "0000" turns order 1 into "0001" after the "0".
    l.recordTypes = {
        exportType(QStringLiteral("0"), QStringLiteral("SELECT '0' AS TIPO_REGISTRO, PEDIDO FROM EXP_PEDIDOS WHERE PEDIDO = :PEDIDO"),
                   {exportField(QStringLiteral("TIPO_REGISTRO"), 1, 1), exportField(QStringLiteral("PEDIDO"), 2, 4, QStringLiteral("0000"))}),
        exportType(QStringLiteral("1"),
                   QStringLiteral("SELECT '1' AS TIPO_REGISTRO, PRODUTO, FORNECEDOR FROM EXP_ITENS WHERE PEDIDO = :PEDIDO ORDER BY PRODUTO"),
                   {exportField(QStringLiteral("TIPO_REGISTRO"), 1, 1), exportField(QStringLiteral("PRODUTO"), 2, 5)}),
        exportType(QStringLiteral("9"), QStringLiteral("SELECT '9' AS TIPO_REGISTRO, :FORNECEDOR AS FORNECEDOR"),
                   {exportField(QStringLiteral("TIPO_REGISTRO"), 1, 1), exportField(QStringLiteral("[TIPO_1]"), 2, 2, QStringLiteral("00")),
                    exportField(QStringLiteral("FORNECEDOR"), 4, 3)})};
    return l;
}

// Returns a marker text when the file cannot be opened, so a missing file fails the comparison
// with readable output instead of matching empty contents.
QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

} // namespace

// Lets QList<EdiExportField> travel as a QTest data column in typedCells_data.
Q_DECLARE_METATYPE(QList<EdiExportField>)

class TestEdiExportRun : public QObject
{
    Q_OBJECT

private:
    EdiDatabase mDb;
    // The EDI folder under the installation root; every exported file must land inside it.
    QString mFolder;

    // Returns false when the database cannot be opened, and each test then skips; otherwise it
    // creates and fills the tables that every test reads.
    bool prepare()
    {
        if (!mDb.open())
            return false;
        Connection &data = mDb.inst->data();
        data.execute(QStringLiteral("CREATE TABLE EXP_PEDIDOS (PEDIDO INTEGER, ARQUIVO VARCHAR(20))"));
        data.execute(QStringLiteral("CREATE TABLE EXP_ITENS (PEDIDO INTEGER, PRODUTO VARCHAR(10), FORNECEDOR VARCHAR(3))"));
        // Order 4 has no ARQUIVO, and order 5 has one that climbs out of the folder;
        // namesThatComeBack expects each of them to be refused.
        for (const char *row : {"(1, 'A')", "(2, 'B')", "(3, 'A')", "(4, NULL)", "(5, '../fora')"})
            data.execute(QStringLiteral("INSERT INTO EXP_PEDIDOS (PEDIDO, ARQUIVO) VALUES %1").arg(QLatin1String(row)));
        // Order 1's items are inserted MEIA first, but the items query orders by PRODUTO, so LUVA
        // comes out first.
        for (const char *row : {"(1, 'MEIA', 'F01')", "(1, 'LUVA', 'F01')", "(2, 'BOTA', 'F02')", "(3, 'CINTO', 'F01')"})
            data.execute(QStringLiteral("INSERT INTO EXP_ITENS (PEDIDO, PRODUTO, FORNECEDOR) VALUES %1").arg(QLatin1String(row)));
        mDb.dictionary->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('NOME_EDI', "
                                            "'SELECT ''C:\\QMZ\\EDI\\'' || ARQUIVO || ''.txt'' FROM EXP_PEDIDOS "
                                            "WHERE PEDIDO = :PEDIDO AND ARQUIVO IS NOT NULL')"));
        mFolder = QDir(mDb.inst->root()).filePath(QStringLiteral("EDI"));
        QDir().mkpath(mFolder);
        return true;
    }

private Q_SLOTS:
    // Each test runs once for every backend row added here.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void namesThatComeBack()
    {
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        const EdiExportLayout layout = orderLayout(QStringLiteral("SQL=NOME_EDI"));
        const RowSet source = mDb.inst->data().select(QStringLiteral("SELECT PEDIDO FROM EXP_PEDIDOS ORDER BY PEDIDO"));
        EdiExportRun run(*mDb.dictionary, *mDb.sql, mFolder, mDb.inst->root());
        // Rows go through in source order; the rows for orders 4 and 5 fail, are logged, and the
        // loop still reaches the rest.
        for (qsizetype r = 0; r < source.rowCount(); ++r)
            run.exportRow(layout, source, r);
        // finish writes the gathered files and returns them in the order their names first came
        // up: A from order 1, then B from order 2.
        const QList<EdiExportRun::File> files = run.finish();

        QCOMPARE(files.size(), 2);
        QCOMPARE(QFileInfo(files[0].path).fileName(), QStringLiteral("A.txt"));
        // registros holds the source value of each row the file received, here orders 1 and 3.
        QCOMPARE(files[0].registros.size(), 2);
        QCOMPARE(files[0].registros[1].toInt(), 3);
        // A holds rows 1 and 3 in source order; its trailers count the items
        // of this file so far.
        QCOMPARE(contentsOf(files[0].path), QByteArray("00001\r\n1LUVA \r\n1MEIA \r\n902F01\r\n"
                                                       "00003\r\n1CINTO\r\n903F01\r\n"));
        // File B holds order 2 alone, so its trailer counts one item.
        QCOMPARE(contentsOf(files[1].path), QByteArray("00002\r\n1BOTA \r\n901F02\r\n"));
        QCOMPARE(QDir(mFolder).entryList(QDir::Files), (QStringList{QStringLiteral("A.txt"), QStringLiteral("B.txt")}));
        // Row 4 has no name and row 5 one outside the folder: each refused alone.
        QVERIFY(run.hadErrors());
        QCOMPARE(run.log().size(), 2);
        QCOMPARE(run.log()[0], QStringLiteral("Nome de Arquivo Não Retornado pela Instrução SQL NOME_EDI"));
        QVERIFY(run.log()[1].contains(QStringLiteral("fora")));
    }

    void namesFromTheFirstColumn()
    {
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        // With arquivo empty, the file name comes from the source row's first column.
        const EdiExportLayout layout = orderLayout(QString());
        const RowSet source = mDb.inst->data().select(
            QStringLiteral("SELECT PEDIDO FROM EXP_PEDIDOS WHERE PEDIDO = 2 UNION ALL SELECT 0"));
        EdiExportRun run(*mDb.dictionary, *mDb.sql, mFolder, mDb.inst->root());
        // The folder given as a Windows path maps to the subfolder SAIDA of mFolder, and the first
        // column's value 2 becomes the name "2.txt".
        run.exportRow(layout, source, 0, QStringLiteral("C:\\QMZ\\EDI\\SAIDA"));
        const QList<EdiExportRun::File> files = run.finish();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].path, QDir(mFolder).filePath(QStringLiteral("SAIDA/2.txt")));
        QCOMPARE(contentsOf(files[0].path), QByteArray("00002\r\n1BOTA \r\n901F02\r\n"));
    }

    // The cells of a real query, read as they arrive, against the same rows
    // read whole: texts, whole numbers, NUMERIC with places stored whole
    // and with a fraction, dates with and without a time, NULLs.
    void typedCells_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QList<EdiExportField>>("fields");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("fixed") << 1
                               << QList<EdiExportField>{exportField(QStringLiteral("N"), 1, 3, QStringLiteral("000")),
                                                        exportField(QStringLiteral("V"), 4, 8, QStringLiteral("0.00")),
                                                        exportField(QStringLiteral("Q"), 12, 6),
                                                        exportField(QStringLiteral("T"), 18, 6),
                                                        exportField(QStringLiteral("D"), 24, 19)}
                               << QByteArray("00112,50   1,500 A\xe7\xe3o  05/03/2024         \r\n"
                                             "002100,00              05/03/2024 14:30:15\r\n"
                                             "003-0,07   2,000 LONGO                    \r\n");
        // Delimited values are not padded but are cut: T of width 3 keeps "Açã", and "LONGO
        // DEMAIS" becomes "LON"; a NULL Q through "0.0" gives "0,0" with a comma, while Q's stored
        // values use points.
        QTest::newRow("delimited") << 4
                                   << QList<EdiExportField>{exportField(QStringLiteral("N"), 0, 3),
                                                            exportField(QStringLiteral("V"), 0, 10),
                                                            exportField(QStringLiteral("Q"), 0, 6, QStringLiteral("0.0")),
                                                            exportField(QStringLiteral("T"), 0, 3),
                                                            exportField(QStringLiteral("D"), 0, 10)}
                                   << QByteArray("1;12.50;1.5;A\xe7\xe3;05/03/2024\r\n"
                                                 "2;100.00;0,0;;05/03/2024\r\n"
                                                 "3;-0.07;2.0;LON;\r\n");
    }

    void typedCells()
    {
        QFETCH(int, tipo);
        QFETCH(QList<EdiExportField>, fields);
        QFETCH(QByteArray, expected);
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        Connection &data = mDb.inst->data();
        // V and Q have 2 and 3 places, which lets the fixed lines show a column's scale where a
        // field has no format.
        data.execute(QStringLiteral("CREATE TABLE EXP_TIPOS (N INTEGER, V NUMERIC(15,2), Q NUMERIC(15,3), "
                                    "T VARCHAR(20), D TIMESTAMP)"));
        const QString insert = QStringLiteral("INSERT INTO EXP_TIPOS (N, V, Q, T, D) VALUES (:N, :V, :Q, :T, :D)");
        const QDate day(2024, 3, 5);
        // Row 1 holds a midnight timestamp, row 2 a time of day with NULL Q and T, and row 3 a
        // negative cent value, a whole Q of 2 and a text longer than any width.
        data.execute(insert, {{QStringLiteral("N"), 1},
                              {QStringLiteral("V"), QVariant::fromValue(Decimal::fromMantissa(1250, 2))},
                              {QStringLiteral("Q"), QVariant::fromValue(Decimal::fromMantissa(1500, 3))},
                              {QStringLiteral("T"), QStringLiteral("Ação")},
                              {QStringLiteral("D"), QDateTime(day, QTime(0, 0))}});
        data.execute(insert, {{QStringLiteral("N"), 2},
                              {QStringLiteral("V"), QVariant::fromValue(Decimal::fromMantissa(10000, 2))},
                              {QStringLiteral("Q"), QVariant()},
                              {QStringLiteral("T"), QVariant()},
                              {QStringLiteral("D"), QDateTime(day, QTime(14, 30, 15))}});
        data.execute(insert, {{QStringLiteral("N"), 3},
                              {QStringLiteral("V"), QVariant::fromValue(Decimal::fromMantissa(-7, 2))},
                              {QStringLiteral("Q"), QVariant::fromValue(Decimal(2))},
                              {QStringLiteral("T"), QStringLiteral("LONGO DEMAIS")},
                              {QStringLiteral("D"), QVariant()}});
        EdiExportLayout layout;
        layout.edi = QStringLiteral("TIPOS");
        layout.tipo = tipo;
        layout.terminador = QStringLiteral(";");
        layout.recordTypes = {exportType(QStringLiteral("1"), QStringLiteral("SELECT N, V, Q, T, D FROM EXP_TIPOS ORDER BY N"),
                                         fields)};
        // arquivo is empty, so this row's first column gives the file name "TIPOS".
        const RowSet source = data.select(QStringLiteral("SELECT 'TIPOS' AS ARQUIVO"));
        EdiExportRun run(*mDb.dictionary, *mDb.sql, mFolder, mDb.inst->root());
        run.exportRow(layout, source, 0);
        const QList<EdiExportRun::File> files = run.finish();
        // No row may fail, so every typed cell must convert.
        QVERIFY(!run.hadErrors());
        QCOMPARE(files.size(), 1);
        QCOMPARE(contentsOf(files[0].path), expected);

        // The same query read whole and written through EdiLineWriter must give the same bytes as
        // the run, which reads the cells as they arrive.
        const RowSet whole = data.select(layout.recordTypes[0].sql);
        EdiLineWriter writer(layout);
        writer.startFile();
        QByteArray bytes;
        for (qsizetype r = 0; r < whole.rowCount(); ++r)
            writer.appendBytes(bytes, writer.line(layout.recordTypes[0], whole, r));
        QCOMPARE(bytes, expected);
    }

    // One cell per case through its field's format and width, on a fixed
    // line after a "|" in column 1 and on a delimited one after "|;": places
    // 0 to 4, halves, negatives, zeros, a value beyond six figures, NULLs,
    // padding and cutting, texts and dates. A fixed number is never cut; a
    // delimited one is, and its comma becomes a point when the column has
    // places.
    void cellsThroughFormatAndWidth()
    {
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        // One case: the column its value is stored in, the stored value, the field's format and
        // width, and the bytes expected after the "|" of a fixed line and after the "|;" of a
        // delimited one.
        struct Case
        {
            const char *name;
            const char *column;
            QVariant stored;
            const char *format;
            int width;
            QByteArray fixed;
            QByteArray delimited;
        };
        // The result of parsePlain is dereferenced, so every literal passed here must parse.
        const auto number = [](const char *text) { return QVariant::fromValue(*Decimal::parsePlain(QString::fromLatin1(text))); };
        const QDate day(2024, 3, 5);
        // Worked: "places 4" gives "1234,5678", nine characters in width 8, kept whole on the
        // fixed line and cut to "1234.567" on the delimited one; 2.5 and -2.5 through "0" give 3
        // and -3; the double 2.675 through "0.00" gives 2,68.
        const QList<Case> cases = {
            {"places 0", "V", number("1234.5678"), "0", 8, "1235", "1235"},
            {"places 1", "V", number("1234.5678"), "0.0", 8, "1234,6", "1234.6"},
            {"places 2", "V", number("1234.5678"), "0.00", 8, "1234,57", "1234.57"},
            {"places 3", "V", number("1234.5678"), "0.000", 8, "1234,568", "1234.568"},
            {"places 4, wider than the field", "V", number("1234.5678"), "0.0000", 8, "1234,5678", "1234.567"},
            {"half up", "W", number("2.5"), "0", 4, "3", "3"},
            {"negative half", "W", number("-2.5"), "0", 4, "-3", "-3"},
            {"half of a cent", "V", number("0.125"), "0.00", 6, "0,13", "0.13"},
            {"negative grouped", "W", number("-1234.5"), ",0.00", 12, "-1.234,50", "-1.234.50"},
            {"zero", "W", number("0"), "0.00", 6, "0,00", "0.00"},
            {"big", "W", number("98765432109.87"), ",0.00", 20, "98.765.432.109,87", "98.765.432.109.87"},
            {"optional places", "V", number("1.5"), "#.##", 5, "1,5", "1.5"},
            {"no integer zero", "V", number("0.25"), "#.00", 5, ",25", ".25"},
            {"whole with zeros", "I", qlonglong(42), "00000000", 8, "00000042", "00000042"},
            {"whole padded", "I", qlonglong(-42), "", 6, "-42   ", "-42"},
            {"width 0", "I", qlonglong(7), "", 0, "", ""},
            {"places padded", "W", number("12.5"), "", 8, "12,50   ", "12.50"},
            {"null with a format", "W", QVariant(), "0.00", 6, "0,00", "0,00"},
            {"null padded", "W", QVariant(), "", 4, "    ", ""},
            {"double", "R", 2.675, "0.00", 6, "2,68", "2.68"},
            {"text padded", "T", QStringLiteral("ABC"), "", 6, "ABC   ", "ABC"},
            {"text cut", "T", QStringLiteral("ABCDEFGH"), "", 4, "ABCD", "ABCD"},
            {"text accented", "T", QStringLiteral("Ação"), "", 6, "A\xe7\xe3o  ", "A\xe7\xe3o"},
            {"date", "D", QDateTime(day, QTime(0, 0)), "", 12, "05/03/2024  ", "05/03/2024"},
            {"date and time", "D", QDateTime(day, QTime(14, 30, 15)), "", 19, "05/03/2024 14:30:15", "05/03/2024 14:30:15"},
            {"date and time cut", "D", QDateTime(day, QTime(14, 30, 15)), "", 10, "05/03/2024", "05/03/2024"},
        };
        Connection &data = mDb.inst->data();
        // V has 4 places and W has 2, so a value with no format shows its column's places; for
        // example, 12.5 in W comes out as "12,50".
        data.execute(QStringLiteral("CREATE TABLE EXP_CELULAS (K INTEGER, I INTEGER, V NUMERIC(18,4), "
                                    "W NUMERIC(15,2), R DOUBLE PRECISION, T VARCHAR(20), D TIMESTAMP)"));
        QList<EdiExportRecordType> types;
        for (qsizetype k = 0; k < cases.size(); ++k) {
            const Case &c = cases[k];
            // The column name comes from the case table and is spliced into the SQL, while the
            // value goes in as a bound parameter.
            const QString column = QLatin1String(c.column);
            // Only K and the case's column are set, so every other column of that row stays NULL.
            data.execute(QStringLiteral("INSERT INTO EXP_CELULAS (K, %1) VALUES (:K, :VALOR)").arg(column),
                         {{QStringLiteral("K"), qlonglong(k)}, {QStringLiteral("VALOR"), c.stored}});
            // There is one record type per case, coded by its index, and each selects only its own
            // row, so line k of the file belongs to case k.
            types.append(exportType(QString::number(k),
                                    QStringLiteral("SELECT '|' AS A, %1 AS X FROM EXP_CELULAS WHERE K = %2").arg(column).arg(k),
                                    {exportField(QStringLiteral("A"), 1, 1),
                                     exportField(QStringLiteral("X"), 2, c.width, QLatin1String(c.format))}));
        }
        const RowSet source = data.select(QStringLiteral("SELECT 'CELULAS' AS ARQUIVO"));
        // The same record types run once as a fixed layout and once as a delimited one.
        for (const int tipo : {1, 4}) {
            EdiExportLayout layout;
            layout.edi = QStringLiteral("CELULAS%1").arg(tipo);
            layout.tipo = tipo;
            layout.terminador = QStringLiteral(";");
            layout.recordTypes = types;
            EdiExportRun run(*mDb.dictionary, *mDb.sql, mFolder, mDb.inst->root());
            run.exportRow(layout, source, 0);
            const QList<EdiExportRun::File> files = run.finish();
            QVERIFY(!run.hadErrors());
            QCOMPARE(files.size(), 1);
            // Splitting on LF leaves a '\r' at the end of each line and an empty last part after
            // the final CRLF, hence cases.size() + 1.
            const QList<QByteArray> lines = contentsOf(files[0].path).split('\n');
            QCOMPARE(lines.size(), cases.size() + 1);
            for (qsizetype k = 0; k < cases.size(); ++k) {
                const Case &c = cases[k];
                const QByteArray expected = (tipo == 1 ? "|" + c.fixed : "|;" + c.delimited) + '\r';
                QVERIFY2(lines[k] == expected,
                         qPrintable(QStringLiteral("%1 (%2): \"%3\" instead of \"%4\"")
                                        .arg(QLatin1String(c.name), tipo == 1 ? QStringLiteral("fixed") : QStringLiteral("delimited"),
                                             QString::fromLatin1(lines[k]), QString::fromLatin1(expected))));
            }
        }
    }

    void parameterFoundNowhere()
    {
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        EdiExportLayout layout = orderLayout(QString());
        // Removing the header and the items leaves the trailer alone; the source row holds only
        // PEDIDO, so nothing gives :FORNECEDOR.
        layout.recordTypes.removeFirst();
        layout.recordTypes.removeFirst();  // the trailer alone: no query before it gives :FORNECEDOR
        const RowSet source = mDb.inst->data().select(QStringLiteral("SELECT PEDIDO FROM EXP_PEDIDOS WHERE PEDIDO = 1"));
        EdiExportRun run(*mDb.dictionary, *mDb.sql, mFolder, mDb.inst->root());
        QVERIFY_THROWS_EXCEPTION(UserError, run.exportRow(layout, source, 0));
        // The row runs again so its message can be inspected, since the macro above checks only
        // the exception type.
        try {
            run.exportRow(layout, source, 0);
        } catch (const UserError &e) {
            QCOMPARE(e.message(), QStringLiteral("Erro na Definição de Parâmetros da Instrução SQL"));
        }
        // The refused row leaves no file, either in the returned list or on disk.
        QVERIFY(run.finish().isEmpty());
        QVERIFY(QDir(mFolder).entryList(QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEdiExportRun)
#include "tst_ediexportrun.moc"
