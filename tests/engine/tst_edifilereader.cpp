// The EDI import reader over a recording sink: which record type a line
// goes to, how each field type reads, the markers over whole files, and what
// a missing field or a row that cannot be stored does.

#include "common/Decimal.h"
#include "common/Errors.h"
#include "engine/edi/EdiFileReader.h"
#include "engine/edi/EdiRowSink.h"

#include <QBuffer>
#include <QDate>
#include <QTest>

namespace {

// Rows as a dataset would hold them: each field starts at its default; a
// field named in `floating` is a floating-point one.
class RecordingSink : public EdiRowSink
{
public:
    // Per target table, the fields it has and the value each field starts a row with; a field
    // missing here is one that hasField reports the target lacks.
    QHash<QString, QVariantMap> defaults;  // per target table
    // Fields held as Decimal; such a field counts as holding a value only when it is valid and
    // non-zero.
    QSet<QString> floating;
    // endRow throws UserError for rows of this table, standing for a row the target refuses.
    QString failOnTable;
    // Stored rows with their table, in the order endRow accepted them.
    QList<std::pair<QString, QVariantMap>> rows;

    void beginRow(const EdiImportRecordType &type) override
    {
        mTable = type.tabelaDestino;
        // value() gives an empty map for a table with no defaults, so such a row starts with no
        // fields.
        mRow = defaults.value(mTable);
    }
    bool hasField(const EdiImportField &field) const override { return defaults.value(mTable).contains(field.campo); }
    bool holdsValue(const EdiImportField &field) const override
    {
        const QVariant v = mRow.value(field.campo);
        if (floating.contains(field.campo))
            return v.isValid() && !v.value<Decimal>().isZero();
        // Any other field counts as filled once its text is non-empty, so a default such as "P"
        // counts.
        return !v.toString().isEmpty();
    }
    void assign(const EdiImportField &field, const QVariant &value) override { mRow.insert(field.campo, value); }
    void endRow() override
    {
        // Throwing here keeps the row out of `rows`.
        if (mTable == failOnTable)
            throw UserError(QStringLiteral("chave duplicada"));
        rows.append({mTable, mRow});
    }
    // Drops the row in progress without storing it.
    void cancelRow() override { mRow.clear(); }

private:
    QString mTable;
    QVariantMap mRow;
};

EdiImportField field(const QString &campo, const QString &tipo, int posicao, int tamanho, int decimais = 0,
                     const QString &padrao = {})
{
    EdiImportField f;
    f.campo = campo;
    f.tipo = tipo;
    f.posicao = posicao;
    f.tamanho = tamanho;
    f.decimais = decimais;
    f.padrao = padrao;
    return f;
}

EdiImportRecordType typeOf(const QString &code, const QString &table, QList<EdiImportField> fields = {})
{
    EdiImportRecordType t;
    t.tipoRegistro = code;
    t.tabelaDestino = table;
    t.fields = std::move(fields);
    return t;
}

// Renders a stored value for comparison: an invalid one as "<nada>", a Decimal through its own
// text, a date as dd/MM/yyyy, and anything else as its string.
QString shown(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("<nada>");
    // Only a value whose type is exactly Decimal takes this branch; a value that can merely
    // convert to Decimal prints through toString.
    if (v.canConvert<Decimal>() && v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return v.toString();
}

// F1: a header "1" with the order number and date, items "2" with product,
// quantity, value, the header's key and a sequence; STATUS defaults to "P".
EdiImportLayout fixtureF1()
{
    EdiImportLayout l;
    l.edi = QStringLiteral("F1");
    l.descricao = QStringLiteral("Pedido");
    l.tipo = 1;
    // The record type code sits at column 1 with length 1.
    l.typePositions[0] = {1, 1};
    // "[CHAVE]" marks NUMERO as the key that PEDIDO copies through "=CHAVE", and "[SEQUENCIA]"
    // numbers SEQ over the item lines; the test shows the copied text "000123" and SEQ values 1
    // and 2.
    l.recordTypes = {typeOf(QStringLiteral("1"), QStringLiteral("PEDIDOS"),
                                {field(QStringLiteral("NUMERO"), QStringLiteral("N"), 2, 6, 0, QStringLiteral("[CHAVE]")),
                                 field(QStringLiteral("DATA"), QStringLiteral("I"), 8, 8)}),
                     typeOf(QStringLiteral("2"), QStringLiteral("ITENS"),
                                {field(QStringLiteral("PRODUTO"), QStringLiteral("A"), 2, 13),
                                 field(QStringLiteral("QTD"), QStringLiteral("N"), 15, 7, 3),
                                 field(QStringLiteral("VALOR"), QStringLiteral("N"), 22, 10, 2),
                                 field(QStringLiteral("STATUS"), QStringLiteral("A"), 32, 1),
                                 field(QStringLiteral("PEDIDO"), QStringLiteral("A"), 0, 0, 0, QStringLiteral("=CHAVE")),
                                 field(QStringLiteral("SEQ"), QStringLiteral("A"), 0, 0, 0, QStringLiteral("[SEQUENCIA]"))})};
    return l;
}

} // namespace

class TestEdiFileReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordType_data()
    {
        QTest::addColumn<QList<int>>("positions");  // start, length of up to four pairs
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("received");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");  // "-" for a skipped line

        // The pairs (1,1), (2,1), (2,1) and (3,2) give the start and length of four segments.
        const QList<int> ywj = {1, 1, 2, 1, 2, 1, 3, 2};
        const QStringList threeTypes = {QStringLiteral("3Y05"), QStringLiteral("3I11"), QStringLiteral("3I")};
        QTest::newRow("3Y takes position 4") << ywj << threeTypes << false << QStringList{QStringLiteral("3Y05ABC")}
                                             << QStringList{QStringLiteral("3Y05")};
        // "3I11ABC" matches "3I11"; "3I12ABC" matches no longer code and falls back to "3I".
        QTest::newRow("3I takes 11 only")
            << ywj << threeTypes << false << QStringList{QStringLiteral("3I11ABC"), QStringLiteral("3I12ABC")}
            << QStringList{QStringLiteral("3I11"), QStringLiteral("3I")};
        QTest::newRow("retry with the character after the first segment")
            << QList<int>{1, 1, 2, 1} << QStringList{QStringLiteral("1AA"), QStringLiteral("1AB")} << false
            << QStringList{QStringLiteral("1AB...")} << QStringList{QStringLiteral("1AA")};
        QTest::newRow("retry of a two-character type")
            << QList<int>{1, 2} << QStringList{QStringLiteral("01X")} << false << QStringList{QStringLiteral("01X...")}
            << QStringList{QStringLiteral("01X")};
        // "9" matches no type, so that line is skipped; the empty line goes to "2", the last type
        // matched.
        QTest::newRow("unknown type skipped, empty type to the current one")
            << QList<int>{1, 1} << QStringList{QStringLiteral("1"), QStringLiteral("2")} << false
            << QStringList{QStringLiteral("2abc"), QStringLiteral("9abc"), QString(), QStringLiteral("1x")}
            << QStringList{QStringLiteral("2"), QStringLiteral("-"), QStringLiteral("2"), QStringLiteral("1")};
        // With no type position, every line goes to the first type, whatever it starts with.
        QTest::newRow("no type position: whole lines to the first type")
            << QList<int>{} << QStringList{QStringLiteral("H"), QStringLiteral("D")} << false
            << QStringList{QStringLiteral("Dxx"), QStringLiteral("Hyy")} << QStringList{QStringLiteral("H"), QStringLiteral("H")};
        // A received file tries only the first pair, so "1AB" reads as "1" and never "1AA", and
        // "2AB" matches nothing.
        QTest::newRow("received file: first pair only, no retry")
            << QList<int>{1, 1, 2, 1} << QStringList{QStringLiteral("1"), QStringLiteral("1AA")} << true
            << QStringList{QStringLiteral("1AB"), QStringLiteral("2AB")} << QStringList{QStringLiteral("1"), QStringLiteral("-")};
    }

    void recordType()
    {
        QFETCH(QList<int>, positions);
        QFETCH(QStringList, types);
        QFETCH(bool, received);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        EdiImportLayout l;
        l.tipo = 1;
        // Numbers fill typePositions in pairs by index i/2, and an odd trailing number is ignored.
        for (qsizetype i = 0; i + 1 < positions.size(); i += 2)
            l.typePositions[i / 2] = {positions[i], positions[i + 1]};
        for (const QString &t : types)
            l.recordTypes.append(typeOf(t, QStringLiteral("T")));
        EdiFileReader reader(l, received ? EdiFileReader::Kind::Received : EdiFileReader::Kind::Window);
        QStringList got;
        for (const QString &line : lines) {
            const EdiImportRecordType *t = reader.recordTypeOf(line);
            got.append(t ? t->tipoRegistro : QStringLiteral("-"));
        }
        QCOMPARE(got, expected);
    }

    void values_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<int>("decimais");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("error");

        QTest::newRow("point as decimal comma") << "N" << 0 << "12.5" << "12.5" << false;
        // "1250" with two implied places stores 12.50.
        QTest::newRow("implied decimals") << "N" << 2 << "1250" << "12.50" << false;
        QTest::newRow("leading point") << "N" << 0 << ".5" << "0.5" << false;
        // Worked: "-3,25" takes the comma as the decimal mark and the one implied place still
        // applies, so -3.25 becomes -0.325.
        QTest::newRow("decimal comma") << "N" << 1 << "-3,25" << "-0.325" << false;
        // Blank numbers and blank texts assign nothing and raise no error; a blank date is an
        // error.
        QTest::newRow("blank number") << "N" << 2 << "   " << "<nada>" << false;
        // With five decimals the field assigns nothing and reports nothing.
        QTest::newRow("five decimals assign nothing") << "N" << 5 << "12" << "<nada>" << false;
        // A number with group marks does not read and adds one error.
        QTest::newRow("grouped number") << "N" << 0 << "1.234,56" << "<nada>" << true;
        QTest::newRow("date") << "I" << 0 << "20240305" << "05/03/2024" << false;
        QTest::newRow("blank date") << "I" << 0 << "        " << "<nada>" << true;
        QTest::newRow("text trimmed") << "A" << 0 << " ab  " << "ab" << false;
        QTest::newRow("blank text") << "A" << 0 << "     " << "<nada>" << false;
    }

    void values()
    {
        QFETCH(QString, tipo);
        QFETCH(int, decimais);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(bool, error);
        EdiImportLayout l;
        l.edi = QStringLiteral("V");
        l.descricao = QStringLiteral("Valores");
        l.tipo = 1;
        // X takes the text's width starting at column 2, right after the type code, and Y takes
        // the two characters after it.
        l.recordTypes = {typeOf(QStringLiteral("1"), QStringLiteral("T"),
                                    {field(QStringLiteral("X"), tipo, 2, int(text.size()), decimais),
                                     field(QStringLiteral("Y"), QStringLiteral("A"), int(text.size()) + 2, 2)})};
        RecordingSink sink;
        sink.defaults[QStringLiteral("T")] = {{QStringLiteral("X"), QVariant()}, {QStringLiteral("Y"), QVariant()}};
        EdiFileReader reader(l, EdiFileReader::Kind::Window);
        // The line is the type code "1", then the text, then "ok" for Y.
        reader.read(("1" + text + "ok").toLatin1(), sink);
        QCOMPARE(sink.rows.size(), 1);
        QCOMPARE(shown(sink.rows[0].second.value(QStringLiteral("X"))), stored);
        // The line goes on after a field that does not read.
        QCOMPARE(sink.rows[0].second.value(QStringLiteral("Y")).toString(), QStringLiteral("ok"));
        QCOMPARE(reader.errors().size(), error ? 1 : 0);
        if (error)
            QCOMPARE(reader.errors().first(),
                     QStringLiteral("Erro no processamento do EDI\nEDI:V-Valores\nTipo Registro:1\nCampo:X\nConteudo:%1\n"
                                    "Posição:2 Tamanho:%2")
                         .arg(text)
                         .arg(text.size()));
    }

    void fixedFileWithMarkers()
    {
        const EdiImportLayout l = fixtureF1();
        RecordingSink sink;
        sink.defaults[QStringLiteral("PEDIDOS")] = {{QStringLiteral("NUMERO"), QVariant()}, {QStringLiteral("DATA"), QVariant()}};
        sink.defaults[QStringLiteral("ITENS")] = {{QStringLiteral("PRODUTO"), QVariant()}, {QStringLiteral("QTD"), QVariant()},
                                                  {QStringLiteral("VALOR"), QVariant()}, {QStringLiteral("STATUS"), QStringLiteral("P")},
                                                  {QStringLiteral("PEDIDO"), QVariant()}, {QStringLiteral("SEQ"), QVariant()}};
        sink.floating = {QStringLiteral("QTD"), QStringLiteral("VALOR")};
        // A header with NUMERO "000123" and date 20240305, two items with a 13-character product,
        // a 7-digit QTD with 3 places, a 10-digit VALOR with 2 places and status "Z", then an
        // empty line that stores no row and reaches no observer.
        const QByteArray file = "1000123" "20240305\r\n"
                                "2CAL\xc7" "ADO      " "0001500" "0000012345" "Z\r\n"
                                "2MEIA         " "0000002" "0000000990" "Z\r\n"
                                "\r\n";
        EdiFileReader reader(l, EdiFileReader::Kind::Window);
        QStringList seen;
        // The observer gets the current key text and each line; the header is seen while the key
        // is still empty.
        reader.setLineObserver([&](const QString &key, const QString &line) { seen.append(key + QLatin1Char(' ') + line.left(4)); });
        reader.read(file, sink);

        QCOMPARE(reader.errors(), QStringList());
        QCOMPARE(sink.rows.size(), 3);
        QCOMPARE(sink.rows[0].first, QStringLiteral("PEDIDOS"));
        // NUMERO "000123" read as a number stores 123.
        QCOMPARE(shown(sink.rows[0].second[QStringLiteral("NUMERO")]), QStringLiteral("123"));
        QCOMPARE(shown(sink.rows[0].second[QStringLiteral("DATA")]), QStringLiteral("05/03/2024"));
        const QVariantMap &first = sink.rows[1].second;
        // The product's single byte for its accented letter reads back as that letter, and the
        // trailing blanks are trimmed.
        QCOMPARE(first[QStringLiteral("PRODUTO")].toString(), QStringLiteral("CALÇADO"));
        // Worked: "0001500" with three places is 1.500, and "0000012345" with two places is
        // 123.45.
        QCOMPARE(shown(first[QStringLiteral("QTD")]), QStringLiteral("1.500"));
        QCOMPARE(shown(first[QStringLiteral("VALOR")]), QStringLiteral("123.45"));
        // A fixed layout keeps the key field's text as the file has it.
        QCOMPARE(first[QStringLiteral("PEDIDO")].toString(), QStringLiteral("000123"));
        // A defaulted field counts as filled and keeps its default.
        QCOMPARE(first[QStringLiteral("STATUS")].toString(), QStringLiteral("P"));
        QCOMPARE(first[QStringLiteral("SEQ")].toString(), QStringLiteral("1"));
        QCOMPARE(sink.rows[2].second[QStringLiteral("SEQ")].toString(), QStringLiteral("2"));
        QCOMPARE(shown(sink.rows[2].second[QStringLiteral("VALOR")]), QStringLiteral("9.90"));
        QCOMPARE(seen, (QStringList{QStringLiteral(" 1000"), QStringLiteral("000123 2CAL"), QStringLiteral("000123 2MEI")}));

        // A second file starts its key and sequence afresh.
        sink.rows.clear();
        reader.read("2OUTRO        " "0000001" "0000000001" "Z\n", sink);
        QCOMPARE(sink.rows[0].second[QStringLiteral("PEDIDO")].toString(), QString());
        QCOMPARE(sink.rows[0].second[QStringLiteral("SEQ")].toString(), QStringLiteral("1"));
    }

    void delimitedGroups()
    {
        EdiImportLayout l;
        l.edi = QStringLiteral("F3");
        l.tipo = 4;
        l.terminador = QStringLiteral(";");
        // GRUPO is "[ORDEM]" and ITEM is "=ORDEM", so ITEM numbers the lines within each GRUPO
        // value and restarts at 1 when the value changes.
        l.recordTypes = {typeOf(QStringLiteral("D"), QStringLiteral("ITENS"),
                                    {field(QStringLiteral("GRUPO"), QStringLiteral("N"), 0, 0, 0, QStringLiteral("[ORDEM]")),
                                     field(QStringLiteral("QTD"), QStringLiteral("N"), 0, 0, 1),
                                     field(QStringLiteral("OBS"), QStringLiteral("A"), 0, 0),
                                     field(QStringLiteral("ITEM"), QStringLiteral("A"), 0, 0, 0, QStringLiteral("=ORDEM"))})};
        RecordingSink sink;
        sink.defaults[QStringLiteral("ITENS")] = {{QStringLiteral("GRUPO"), QVariant()}, {QStringLiteral("QTD"), QVariant()},
                                                  {QStringLiteral("OBS"), QVariant()}, {QStringLiteral("ITEM"), QVariant()}};
        EdiFileReader reader(l, EdiFileReader::Kind::Window);
        // Three lines: a full one, one lacking its last two fields, and one with an empty QTD and
        // a trailing terminator.
        reader.read("0007;15;caixa\n7;20\n8;;x;\n", sink);
        QCOMPARE(reader.errors(), QStringList());
        QCOMPARE(sink.rows.size(), 3);
        QStringList got;
        for (const auto &row : sink.rows)
            got.append(QStringList{shown(row.second[QStringLiteral("GRUPO")]), shown(row.second[QStringLiteral("QTD")]),
                                   shown(row.second[QStringLiteral("OBS")]), shown(row.second[QStringLiteral("ITEM")])}
                           .join(QLatin1Char('|')));
        // "0007" and "7" are one group once stored as numbers.
        QCOMPARE(got, (QStringList{QStringLiteral("7|1.5|caixa|1"), QStringLiteral("7|2.0|<nada>|2"),
                                   QStringLiteral("8|<nada>|x|1")}));
    }

    void missingTargetField()
    {
        EdiImportLayout l = fixtureF1();
        RecordingSink sink;
        // The PEDIDOS defaults lack DATA, so the target has no such field.
        sink.defaults[QStringLiteral("PEDIDOS")] = {{QStringLiteral("NUMERO"), QVariant()}};
        EdiFileReader window(l, EdiFileReader::Kind::Window);
        try {
            // A window import throws before it stores any row.
            window.read("100012320240305\n", sink);
            QFAIL("a missing field must stop a window import");
        } catch (const UserError &e) {
            QCOMPARE(e.message(), QStringLiteral("Campos DATA do EDI Não Encontrado na Tabela ou Formulário Destino"));
        }
        QVERIFY(sink.rows.isEmpty());

        EdiFileReader received(l, EdiFileReader::Kind::Received);
        // A received import logs the missing field and still stores the row.
        received.read("100012320240305\n", sink);
        QCOMPARE(received.log(), QStringList{QStringLiteral("Campo DATA do EDI Não Encontrado na Tabela PEDIDOS")});
        QCOMPARE(sink.rows.size(), 1);
    }

    void rowThatCannotBeStored()
    {
        const EdiImportLayout l = fixtureF1();
        RecordingSink sink;
        sink.defaults[QStringLiteral("PEDIDOS")] = {{QStringLiteral("NUMERO"), QVariant()}, {QStringLiteral("DATA"), QVariant()}};
        // Every PEDIDOS row throws in endRow.
        sink.failOnTable = QStringLiteral("PEDIDOS");
        EdiFileReader reader(l, EdiFileReader::Kind::Window);
        // Each refused row adds one error, and the read goes on to the next line; in the end no
        // row counts as stored.
        reader.read("100012320240305\n100012420240306\n", sink);
        QCOMPARE(reader.errors(), (QStringList{QStringLiteral("Erro ao Gravar o EDI\nEDI:F1-Pedido\nTipo Registro:1"),
                                               QStringLiteral("Erro ao Gravar o EDI\nEDI:F1-Pedido\nTipo Registro:1")}));
        QCOMPARE(reader.rowsStored(), 0);
    }

    void cancelStopsBeforeTheNextLine()
    {
        const EdiImportLayout l = fixtureF1();
        RecordingSink sink;
        sink.defaults[QStringLiteral("PEDIDOS")] = {{QStringLiteral("NUMERO"), QVariant()}, {QStringLiteral("DATA"), QVariant()}};
        EdiFileReader reader(l, EdiFileReader::Kind::Received);
        int asked = 0;
        // The predicate turns true on its fourth call; by then the first line is stored and the
        // second never is.
        reader.read("100012320240305\n100012420240306\n", sink, [&] { return ++asked > 3; });
        QVERIFY(reader.wasCancelled());
        QCOMPARE(sink.rows.size(), 1);
    }

    // A file read from a device a piece (1 MiB) at a time gives every line
    // once and whole, wherever a piece ends: a first line padded with
    // `padding` blanks puts the end of the first piece between the CR and
    // the LF of a line, right after a LF, inside a line, or inside one line
    // longer than two pieces; the last line may lack its line break.
    void readFromADevice_data()
    {
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("lastBreak");
        QTest::newRow("piece ends between CR and LF") << 17 << true;
        // Padding 16 leaves 34 bytes after the whole items, so the piece ends just after a LF;
        // padding 0 below leaves 50, ending 16 bytes into a line.
        QTest::newRow("piece ends right after a LF") << 16 << true;
        QTest::newRow("piece ends inside a line") << 0 << true;
        // 2500000 blanks make the first line longer than two pieces of 1048576 bytes.
        QTest::newRow("one line longer than two pieces") << 2500000 << true;
        QTest::newRow("no line break at the end") << 5 << false;
    }

    void readFromADevice()
    {
        QFETCH(int, padding);
        QFETCH(bool, lastBreak);
        // 31000 items of 34 bytes make 1054000 bytes, so the items alone pass the end of the first
        // piece.
        constexpr int kItems = 31000;
        // The first line is 32 characters plus the padding, with product "PRIMEIRO".
        QByteArray file = "2PRIMEIRO     " "0000001" "0000000100" "Z" + QByteArray(padding, ' ') + "\r\n";
        for (int i = 1; i <= kItems; ++i)
            file += '2' + ("ITEM" + QByteArray::number(i)).leftJustified(13, ' ') + "0000002" "0000000990" "Z\r\n";
        if (!lastBreak)
            file.chop(2);
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));

        RecordingSink sink;
        // STATUS starts invalid here, so every item stores the file's "Z".
        sink.defaults[QStringLiteral("ITENS")] = {{QStringLiteral("PRODUTO"), QVariant()}, {QStringLiteral("QTD"), QVariant()},
                                                  {QStringLiteral("VALOR"), QVariant()}, {QStringLiteral("STATUS"), QVariant()},
                                                  {QStringLiteral("PEDIDO"), QVariant()}, {QStringLiteral("SEQ"), QVariant()}};
        const EdiImportLayout l = fixtureF1();
        EdiFileReader reader(l, EdiFileReader::Kind::Received);
        QList<qsizetype> lengths;
        reader.setLineObserver([&](const QString &, const QString &line) { lengths.append(line.size()); });
        // Reading from the device must report success.
        QVERIFY(reader.read(device, sink));

        QCOMPARE(reader.errors(), QStringList());
        QCOMPARE(sink.rows.size(), kItems + 1);
        QCOMPARE(lengths.size(), kItems + 1);
        // Line lengths exclude the CR and LF, so the first line measures 32 plus the padding.
        QCOMPARE(lengths.front(), 32 + padding);
        QCOMPARE(sink.rows.front().second[QStringLiteral("PRODUTO")].toString(), QStringLiteral("PRIMEIRO"));
        // One loop with a single QFAIL reports only the first bad line instead of 31000 separate
        // comparisons.
        for (int i = 1; i <= kItems; ++i) {
            if (lengths[i] != 32 || sink.rows[i].second[QStringLiteral("PRODUTO")].toString() != QStringLiteral("ITEM%1").arg(i)
                || sink.rows[i].second[QStringLiteral("STATUS")].toString() != QStringLiteral("Z"))
                QFAIL(qPrintable(QStringLiteral("line %1 read as %2 characters, product %3").arg(i).arg(lengths[i]).arg(
                    sink.rows[i].second[QStringLiteral("PRODUTO")].toString())));
        }
        // SEQ counts every item line of this file, so the last of the 31001 lines is 31001.
        QCOMPARE(sink.rows.back().second[QStringLiteral("SEQ")].toString(), QStringLiteral("31001"));
        // "0000000990" with two places is 9.90.
        QCOMPARE(shown(sink.rows.back().second[QStringLiteral("VALOR")]), QStringLiteral("9.90"));
    }
};

QTEST_GUILESS_MAIN(TestEdiFileReader)
#include "tst_edifilereader.moc"
