// Export lines compared byte for byte with files written out here, the
// counters, the code page, the files gathered per name and written whole,
// and the durations of the transfer log.

#include "EdiFixtures.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/db/Cursor.h"
#include "engine/edi/EdiExportFiles.h"
#include "engine/edi/EdiLineWriter.h"
#include "engine/edi/EdiTimes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a layout with the single record type "01" holding `fields`; as the expected bytes in
// lines_data show, tipo 1 gives fixed-position lines and tipo 4 gives lines joined by the ";"
// terminator.
EdiExportLayout layoutOf(int tipo, QList<EdiExportField> fields, const QString &edi = QStringLiteral("PED"))
{
    EdiExportLayout l;
    l.edi = edi;
    l.tipo = tipo;
    l.terminador = QStringLiteral(";");
    EdiExportRecordType t;
    t.tipoRegistro = QStringLiteral("01");
    t.fields = std::move(fields);
    l.recordTypes = {t};
    return l;
}

// The bytes of a file of every row of `rows` through the layout's one type.
QByteArray fileOf(EdiLineWriter &writer, const EdiExportLayout &l, const RowSet &rows)
{
    QByteArray out;
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        out += writer.bytes(writer.line(l.recordTypes[0], rows, r));
    return out;
}

} // namespace

class TestEdiExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each field is one "CAMPO|POSICAO|TAMANHO|FORMATACAO" string that lines() splits; fixed rows
    // give positions counted from 1, while delimited rows give 0 and their fields come out in list
    // order.
    void lines_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QStringList>("fields");  // CAMPO|POSICAO|TAMANHO|FORMATACAO
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QVariantList>("row");
        QTest::addColumn<QByteArray>("expected");

        const QStringList ab = {QStringLiteral("A"), QStringLiteral("B")};
        // Worked: A at column 1 with width 3 cuts "ABCDEF" to "ABC", columns 4 to 9 stay blank,
        // and B at column 10 with width 2 pads "X" to "X ", so the line ends at column 11.
        QTest::newRow("fixed: blanks between, cut after the last column")
            << 1 << QStringList{"A|1|3|", "B|10|2|"} << ab << QVariantList{QStringLiteral("ABCDEF"), QStringLiteral("X")}
            << QByteArray("ABC      X \r\n");
        // Delimited fields are neither padded to their width nor skipped when empty, so an empty
        // first value still leaves its leading ";".
        QTest::newRow("delimited: an empty first field")
            << 4 << QStringList{"A|0|5|", "B|0|5|", "C|0|5|"} << QStringList{"A", "B", "C"}
            << QVariantList{QString(), QStringLiteral("A"), QStringLiteral("B")} << QByteArray(";A;B\r\n");
        // The Decimal is 1234.5 (mantissa 12345 with one place) through "0.00"; the delimited line
        // writes a point, and the fixed row below writes a comma for the same value.
        QTest::newRow("delimited: a floating value with a point")
            << 4 << QStringList{"A|0|10|0.00"} << QStringList{"A"} << QVariantList{QVariant::fromValue(Decimal::fromMantissa(12345, 1))}
            << QByteArray("1234.50\r\n");
        QTest::newRow("fixed: the same value with a comma")
            << 1 << QStringList{"A|1|10|0.00"} << QStringList{"A"} << QVariantList{QVariant::fromValue(Decimal::fromMantissa(12345, 1))}
            << QByteArray("1234,50\r\n");
        // A formatted number is not cut to its width: "1234" takes columns 1 to 4, then B at
        // column 3 overwrites the third character, giving "12Z4".
        QTest::newRow("fixed: a formatted number spills past its width")
            << 1 << QStringList{"A|1|2|000", "B|3|1|"} << ab << QVariantList{1234, QStringLiteral("Z")}
            << QByteArray("12Z4\r\n");
        // NULL through "0.00" gives "0,00" in width 4; the date has no format and comes out as
        // dd/MM/yyyy in its 10 columns from column 6, which leaves column 5 blank.
        QTest::newRow("fixed: NULL through a format is 0, plain text of a date")
            << 1 << QStringList{"A|1|4|0.00", "B|6|10|"} << ab << QVariantList{QVariant(), QDate(2024, 3, 5)}
            << QByteArray("0,00 05/03/2024\r\n");
        // The accented letter and the euro become one byte each in the code page; the emoji has no
        // byte there, so it is written as "?" and logged, as logsWhatCannotBeWritten checks.
        QTest::newRow("code page: c cedilla, euro, emoji")
            << 4 << QStringList{"A|0|10|"} << QStringList{"A"} << QVariantList{QStringLiteral("ç€\U0001F600")}
            << QByteArray("\xe7\x80?\r\n");
        // A at column 4999 with width 3 would end at 5001, past column 5000, so it is dropped
        // whole and only B's "Q" is written.
        QTest::newRow("fixed: a field beyond column 5000 left out")
            << 1 << QStringList{"A|4999|3|", "B|1|1|"} << ab << QVariantList{QStringLiteral("XYZ"), QStringLiteral("Q")}
            << QByteArray("Q\r\n");
        // NADA is not among the row's columns, so its place stays empty between the two
        // terminators.
        QTest::newRow("a missing column leaves its place empty")
            << 4 << QStringList{"A|0|3|", "NADA|0|3|", "B|0|3|"} << ab << QVariantList{QStringLiteral("x"), QStringLiteral("y")}
            << QByteArray("x;;y\r\n");
    }

    void lines()
    {
        QFETCH(int, tipo);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, columns);
        QFETCH(QVariantList, row);
        QFETCH(QByteArray, expected);
        QList<EdiExportField> defs;
        for (const QString &f : fields) {
            // Every definition holds three bars, so p[3] exists even when the format is empty.
            const QStringList p = f.split(QLatin1Char('|'));
            defs.append(exportField(p[0], p[1].toInt(), p[2].toInt(), p[3]));
        }
        const EdiExportLayout l = layoutOf(tipo, defs);
        EdiLineWriter writer(l);
        // startFile comes before any line; countersPerFile shows that it restarts the counters
        // that a file's lines use.
        writer.startFile();
        QCOMPARE(fileOf(writer, l, RowSet::ofRow(columns, row)), expected);
    }

    void logsWhatCannotBeWritten()
    {
        // Field A lies beyond column 5000 and B gets a character the code page lacks; the log
        // holds one message per field, in field order.
        const EdiExportLayout l = layoutOf(1, {exportField(QStringLiteral("A"), 4999, 3), exportField(QStringLiteral("B"), 1, 3)});
        EdiLineWriter writer(l);
        // The returned line is discarded, because only the log is checked.
        writer.line(l.recordTypes[0], RowSet::ofRow({QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("x"), QStringLiteral("\U0001F600")}), 0);
        QCOMPARE(writer.log(), (QStringList{QStringLiteral("Erro Lendo o Campo A Registro 01"),
                                            QStringLiteral("Caractere Inválido Gravado como \"?\" no Campo B Registro 01")}));
    }

    void countersPerFile()
    {
        EdiExportLayout l;
        l.edi = QStringLiteral("PED");
        l.tipo = 1;
        EdiExportRecordType items;
        items.tipoRegistro = QStringLiteral("01");
        // ORDEM is not a column of `rows`, so the writer supplies its value, numbering the items
        // of each NUMERO through "00".
        items.fields = {exportField(QStringLiteral("TIPO_REGISTRO"), 1, 2), exportField(QStringLiteral("NUMERO"), 3, 2, QStringLiteral("00")),
                        exportField(QStringLiteral("ORDEM"), 5, 2, QStringLiteral("00"))};
        EdiExportRecordType trailer;
        trailer.tipoRegistro = QStringLiteral("99");
        // Each bracketed name counts this file's lines of the named record type: "[TIPO_01]" gives
        // 3 through "000", and "[TIPO_77]" names a type with no lines here, so it gives 0.
        trailer.fields = {exportField(QStringLiteral("[TIPO_01]"), 1, 3, QStringLiteral("000")),
                          exportField(QStringLiteral("[TIPO_77]"), 4, 1, QStringLiteral("0"))};
        l.recordTypes = {items, trailer};
        const RowSet rows = RowSet::ofRows({QStringLiteral("TIPO_REGISTRO"), QStringLiteral("NUMERO")},
                                           {{QStringLiteral("01"), 7}, {QStringLiteral("01"), 7}, {QStringLiteral("01"), 8}});
        // The trailer reads no column of this row; the row only gives line() something to read.
        const RowSet one = RowSet::ofRow({QStringLiteral("X")}, {1});
        EdiLineWriter writer(l);
        // The second pass must give the same bytes, which shows that startFile restarts both the
        // ORDEM numbering and the trailer counts.
        for (int file = 0; file < 2; ++file) {
            writer.startFile();
            QByteArray out;
            for (qsizetype r = 0; r < rows.rowCount(); ++r)
                out += writer.bytes(writer.line(items, rows, r));
            out += writer.bytes(writer.line(trailer, one, 0));
            // ORDEM numbers the items of each NUMERO; the trailer counts this file's "01" lines only.
            QCOMPARE(out, QByteArray("010701\r\n010702\r\n010801\r\n0030\r\n"));
        }
    }

    void fileWithoutFinalBreak()
    {
        // Under this edi name the expected bytes put CRLF between lines but none after the last;
        // the same layout under "PED" ends every line with CRLF, as in lines().
        const EdiExportLayout l = layoutOf(1, {exportField(QStringLiteral("A"), 1, 1)}, QStringLiteral("ARQUIVOS_SDESEMPREGO"));
        EdiLineWriter writer(l);
        writer.startFile();
        QCOMPARE(fileOf(writer, l, RowSet::ofRows({QStringLiteral("A")}, {{QStringLiteral("x")}, {QStringLiteral("y")}})),
                 QByteArray("x\r\ny"));
    }

    void filesGatheredPerName()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("EDI"));
        QDir().mkpath(folder);
        // Names resolve inside `folder`; the second argument is the installation root.
        EdiExportFiles files(folder, root.path());
        const QString a = files.pathOf(QStringLiteral("A.txt"));
        // A Windows-style path under C:\QMZ\EDI maps onto the same file name inside `folder`.
        const QString b = files.pathOf(QStringLiteral("C:\\QMZ\\EDI\\B.txt"));
        QCOMPARE(b, QDir(folder).filePath(QStringLiteral("B.txt")));
        QVERIFY(files.append(a, "row 1\r\n"));
        QVERIFY(files.append(b, "row 2\r\n"));
        QVERIFY(!files.append(a, "row 3\r\n"));
        // Nothing on disk is checked before writeAll; after it, exactly the two gathered files
        // exist.
        files.writeAll();
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{QStringLiteral("A.txt"), QStringLiteral("B.txt")}));
        QFile fa(a);
        QVERIFY(fa.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), QByteArray("row 1\r\nrow 3\r\n"));

        // A parent step written with backslashes, an absolute Unix path and a relative path that
        // climbs out of a subfolder are each refused with UserError.
        for (const QString &outside : {QStringLiteral("..\\fora.txt"), QStringLiteral("/etc/passwd"), QStringLiteral("sub/../../x")})
            QVERIFY_THROWS_EXCEPTION(UserError, files.pathOf(outside));
        QVERIFY(EdiExportFiles::isPlainFileName(QStringLiteral("12345")));
        // A plain name holds no separator of either kind, is not "..", and has no line break.
        for (const QString &bad : {QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral(".."), QStringLiteral("x\n")})
            QVERIFY(!EdiExportFiles::isPlainFileName(bad));
    }

    void transferTimes()
    {
        const QDate day(2024, 3, 5);
        // Worked: from 10:15:59 to 11:45 is 89 minutes and 1 second, and the result is exactly 1.5
        // (mantissa 15 with one place).
        QCOMPARE(EdiTimes::hoursBetween(QDateTime(day, QTime(10, 15, 59)), QDateTime(day, QTime(11, 45))), Decimal::fromMantissa(15, 1));
        // A span across midnight counts into the next day: 23:30 to 00:30 is one hour, not a
        // negative value.
        QCOMPARE(EdiTimes::hoursBetween(QDateTime(day, QTime(23, 30)), QDateTime(day.addDays(1), QTime(0, 30))), Decimal(1));
        // decimalPointText turns a comma into a point and gives a whole number one ".0" place.
        QCOMPARE(EdiTimes::decimalPointText(QStringLiteral("1,5")), QStringLiteral("1.5"));
        QCOMPARE(EdiTimes::decimalPointText(QStringLiteral("2")), QStringLiteral("2.0"));
    }
};

QTEST_GUILESS_MAIN(TestEdiExport)
#include "tst_ediexport.moc"
