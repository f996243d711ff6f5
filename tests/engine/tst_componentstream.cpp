// The stored-property stream on hand-made bytes: every value type read and
// written back unchanged, values decoded, corrupt and foreign blobs refused,
// and only visual properties offered for applying.

#include "engine/properties/ColorNames.h"
#include "engine/properties/ComponentStream.h"
#include "engine/properties/VisualProperties.h"

#include <QTest>

#include <initializer_list>

namespace {

// Bytes spelled out: numbers are single bytes, texts are short strings
// (length byte, then the Latin-1 characters).
struct Bytes
{
    // Accumulates the blob; each helper appends and returns *this so calls chain.
    QByteArray data;
    Bytes &b(std::initializer_list<int> values)
    {
        // Each int is cut to one byte, so values above 255 cannot be spelled this way.
        for (int v : values)
            data.append(char(v));
        return *this;
    }
    Bytes &s(const char *latin1)
    {
        const QByteArray t(latin1);
        // The length byte is the size cut to a char, so texts longer than 255 bytes do not fit.
        data.append(char(t.size()));
        data.append(t);
        return *this;
    }
    // Appends bytes with no length, for the signature and for payloads whose length was already
    // written, such as E's "ok".
    Bytes &raw(const char *text)
    {
        data.append(text);
        return *this;
    }
};

// Every blob starts with the TPF0 signature, then the class name and the component name as short
// strings.
Bytes header(const char *className, const char *name)
{
    Bytes x;
    x.raw("TPF0").s(className).s(name);
    return x;
}

// An edit as a designer stores it: geometry, caption with an accent, font,
// colour by name, an event binding and a flag.
QByteArray editFixture()
{
    Bytes x = header("TEdit", "EDT10_NOME");
    // Little-endian: 0x78 + 0x01×256 = 376.
    x.s("Left").b({3, 0x78, 0x01});            // Int16 376
    x.s("Top").b({2, 0xF8});                   // Int8 -8
    // 0xA0 + 0x86×256 + 0x01×65536 = 160 + 34304 + 65536 = 100000.
    x.s("Width").b({4, 0xA0, 0x86, 0x01, 0x00});  // Int32 100000
    x.s("Caption").b({6}).s("C\xF3" "digo");   // "Código"
    x.s("Color").b({7}).s("clInfoBk");
    x.s("Font.Name").b({6}).s("Arial");
    // A set lists short-string names and ends at an empty name, the lone 0 byte.
    x.s("Font.Style").b({11}).s("fsBold").s("fsItalic").b({0});
    x.s("OnClick").b({7}).s("SpeedButton2Click");
    // ReadOnly and Visible carry no payload; readsEdit takes the 9 as true and the 8 as false.
    x.s("ReadOnly").b({9});
    x.s("Visible").b({8});
    x.b({0});  // end of properties
    x.b({0});  // end of children
    return x.data;
}

QByteArray gridFixture()
{
    Bytes x = header("TDBGrid", "DBGrid10");
    x.s("Columns").b({14});
    // The first column item opens with 1 and ends at its own 0; FieldName is stored but is not
    // offered as visual.
    x.b({1}).s("FieldName").b({6}).s("NOME").s("Title.Caption").b({6}).s("Nome").s("Width").b({2, 80}).b({0});
    // The second item has an Int8 5 before its opening 1, yet applicable still names it
    // Columns[1]; its OnDraw binding is not offered.
    x.b({2, 5}).b({1}).s("Visible").b({8}).s("OnDraw").b({7}).s("X").b({0});
    x.b({0});  // end of collection
    x.s("Hint").b({6}).s("Lista");
    x.b({0, 0});
    return x.data;
}

// One property of each remaining type, with a nested component and a
// filer-flags prefix on it.
QByteArray everyTypeFixture()
{
    Bytes x = header("TPanel", "Panel3");
    x.s("A").b({0});
    // B is a list holding Int8 1, the text "x" and true, closed by 0, which is why
    // decodesNumbersAndTexts expects three entries.
    x.s("B").b({1, 2, 1, 6}).s("x").b({9, 0});
    x.s("C").b({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F});  // 1.5
    x.s("D").b({10, 3, 0, 0, 0, 0, 0xFF, 7});
    x.s("E").b({12, 2, 0, 0, 0}).raw("ok");
    x.s("F").b({13});
    x.s("G").b({15, 0, 0, 0x20, 0x40});  // 2.5f
    // 0x50 + 0xC3×256 = 50000, which reads back as 5.0.
    x.s("H").b({16, 0x50, 0xC3, 0, 0, 0, 0, 0, 0});  // 5.0000
    x.s("I").b({17, 0, 0, 0, 0, 0, 0x40, 0xE5, 0x40});  // 43520.0
    x.s("J").b({18, 2, 0, 0, 0, 0xE7, 0, 0x3B, 0xD8});  // "ç" and a lone surrogate
    // The eight little-endian bytes form 0x8000000000000001, the smallest qint64 plus one.
    x.s("K").b({19, 1, 0, 0, 0, 0, 0, 0, 0x80});
    x.s("L").b({20, 3, 0, 0, 0, 0xC3, 0xA3, 0xFF});  // "ã" then a byte that is not UTF-8
    // M is an empty set: only the closing 0.
    x.s("M").b({11, 0});
    x.b({0});
    // 0xF2 is the flag byte; the Int8 4 after it becomes childPosition, followed by class, name
    // and an empty Caption.
    x.b({0xF2, 2, 4}).s("TLabel").s("Label1").s("Caption").b({6}).s("").b({0, 0});
    x.b({0});
    return x.data;
}

}  // namespace

class TestComponentStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsEdit()
    {
        const ComponentStream::Result r = ComponentStream::read(editFixture());
        QVERIFY2(r.component, qPrintable(r.error));
        const StreamComponent &c = *r.component;
        QCOMPARE(c.className, QByteArray("TEdit"));
        QCOMPARE(c.name, QByteArray("EDT10_NOME"));
        // Looking up "left" finds Left, so property lookup ignores case.
        QCOMPARE(c.property("left")->toInteger(), 376);
        QCOMPARE(c.property("Top")->toInteger(), -8);
        QCOMPARE(c.property("Width")->toInteger(), 100000);
        QCOMPARE(c.property("Caption")->toText(), QStringLiteral("Código"));
        // A colour given by name keeps the identifier type instead of becoming a number.
        QCOMPARE(c.property("Color")->type, StreamValue::Type::Ident);
        QCOMPARE(c.property("Color")->toText(), QStringLiteral("clInfoBk"));
        QCOMPARE(c.property("Font.Style")->toSetNames(), QStringList({"fsBold", "fsItalic"}));
        QVERIFY(c.property("ReadOnly")->toBool());
        QVERIFY(!c.property("Visible")->toBool());
        QVERIFY(c.children.isEmpty());
    }

    void decodesNumbersAndTexts()
    {
        const ComponentStream::Result r = ComponentStream::read(everyTypeFixture());
        QVERIFY2(r.component, qPrintable(r.error));
        const StreamComponent &c = *r.component;
        QCOMPARE(c.property("C")->toDouble(), 1.5);
        QCOMPARE(c.property("G")->toDouble(), 2.5);
        QCOMPARE(c.property("H")->toDouble(), 5.0);
        QCOMPARE(c.property("I")->toDouble(), 43520.0);
        QCOMPARE(c.property("K")->toInteger(), std::numeric_limits<qint64>::min() + 1);
        QCOMPARE(c.property("E")->toText(), QStringLiteral("ok"));
        // Only the first unit is checked, since the second is a lone surrogate.
        QCOMPARE(c.property("J")->toText().at(0), QChar(0xE7));
        QCOMPARE(c.property("B")->list.size(), 3);
        QCOMPARE(c.children.size(), 1);
        QCOMPARE(c.children[0].className, QByteArray("TLabel"));
        QCOMPARE(c.children[0].childPosition->toInteger(), 4);
    }

    void roundTripIsByteExact_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::newRow("edit") << editFixture();
        QTest::newRow("grid columns") << gridFixture();
        QTest::newRow("every type, nested component") << everyTypeFixture();
        // An empty component name is accepted, unlike the empty class name refused below.
        QTest::newRow("no properties") << header("TButton", "").b({0, 0}).data;
    }

    void roundTripIsByteExact()
    {
        QFETCH(QByteArray, blob);
        const ComponentStream::Result r = ComponentStream::read(blob);
        QVERIFY2(r.component, qPrintable(r.error));
        // The written form must reproduce every input byte, including the Int8 and Int16 widths
        // stored in the blob.
        QCOMPARE(ComponentStream::write(*r.component), blob);
    }

    void refusesCorruptOrForeign_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("foreign signature") << QByteArray("PK\x03\x04rest");
        QTest::newRow("text form") << QByteArray("object Edit1: TEdit\n  Left = 8\nend\n");
        QTest::newRow("bytes after the end") << editFixture() + QByteArray(1, '\0');
        QTest::newRow("unknown type byte") << header("TEdit", "E").s("Left").b({21, 0, 0}).data;
        // The length bytes 0,0,0,0x80 read as a negative 32-bit value.
        QTest::newRow("negative length") << header("TEdit", "E").s("X").b({12, 0, 0, 0, 0x80, 0, 0}).data;
        // Declares 65535 bytes with only three following.
        QTest::newRow("length past the end") << header("TEdit", "E").s("X").b({10, 0xFF, 0xFF, 0, 0, 1, 0, 0}).data;
        // Two UTF-16 units need four bytes, and only three remain.
        QTest::newRow("wide count past the end") << header("TEdit", "E").s("X").b({18, 2, 0, 0, 0, 1, 0, 0}).data;
        QTest::newRow("class without a name") << Bytes().raw("TPF0").b({0, 0, 0, 0}).data;
        // A 6 stands where a collection item's opening byte should be.
        QTest::newRow("collection item without list") << header("TDBGrid", "G").s("Columns").b({14, 6, 0, 0, 0, 0}).data;
        Bytes deep = header("TEdit", "E");
        deep.s("X");
        // Forty nested list openings, each using the byte that opens B's list.
        for (int i = 0; i < 40; ++i)
            deep.b({1});
        QTest::newRow("nesting too deep") << deep.b({0}).data;
        // Truncated anywhere, the blob is refused.
        const QByteArray full = everyTypeFixture();
        // Steps of 7 from 0 always stop short of the end, so every prefix, the empty one included,
        // lacks the final bytes.
        for (int n = 0; n < full.size(); n += 7)
            QTest::addRow("cut at %d", n) << full.left(n);
    }

    void refusesCorruptOrForeign()
    {
        QFETCH(QByteArray, blob);
        const ComponentStream::Result r = ComponentStream::read(blob);
        QVERIFY(!r.component);
        // Every refusal shares this message prefix.
        QVERIFY(r.error.startsWith(QStringLiteral("Propriedades armazenadas inválidas")));
    }

    void writesBuiltValuesInSmallestForm()
    {
        StreamComponent c;
        c.className = "TEdit";
        c.name = "EDT1";
        c.properties = {{"Left", StreamValue::fromInt(300)},
                        {"Tag", StreamValue::fromInt(-3)},
                        {"Caption", StreamValue::fromText(QStringLiteral("Ação"))},
                        {"Hint", StreamValue::fromText(QStringLiteral("€"))},
                        {"Font.Style", StreamValue::fromSet({"fsBold"})},
                        {"Enabled", StreamValue::fromBool(false)}};
        Bytes x = header("TEdit", "EDT1");
        // 300 needs two bytes, so the writer uses type 3 (0x2C + 0x01×256); -3 fits Int8 as 0xFD.
        x.s("Left").b({3, 0x2C, 0x01});
        x.s("Tag").b({2, 0xFD});
        // "Ação" fits Latin-1, so it is written as a short string.
        x.s("Caption").b({6}).s("A\xE7\xE3o");
        // "€" is outside Latin-1, so it is written as type 20 with a 32-bit length and its three
        // UTF-8 bytes.
        x.s("Hint").b({20, 3, 0, 0, 0, 0xE2, 0x82, 0xAC});
        x.s("Font.Style").b({11}).s("fsBold").b({0});
        // false is written as the payload-free 8.
        x.s("Enabled").b({8});
        x.b({0, 0});
        QCOMPARE(ComponentStream::write(c), x.data);
        // These are the same ten bytes as property C's 1.5 in everyTypeFixture.
        QCOMPARE(StreamValue::fromDouble(1.5).bytes, QByteArray::fromHex("00000000000000c0ff3f"));
        // A negative value survives the trip through those bytes.
        QCOMPARE(StreamValue::fromDouble(-1.5).toDouble(), -1.5);
    }

    void offersOnlyVisualProperties()
    {
        const StreamComponent edit = *ComponentStream::read(editFixture()).component;
        QStringList paths;
        // Results keep stream order, and the OnClick binding is left out.
        for (const VisualProperties::Entry &e : VisualProperties::applicable(edit))
            paths.append(e.path);
        QCOMPARE(paths, QStringList({"Left", "Top", "Width", "Caption", "Color", "Font.Name", "Font.Style",
                                     "ReadOnly", "Visible"}));

        const StreamComponent grid = *ComponentStream::read(gridFixture()).component;
        paths.clear();
        for (const VisualProperties::Entry &e : VisualProperties::applicable(grid))
            paths.append(e.path);
        QCOMPARE(paths, QStringList({"Columns[0].Title.Caption", "Columns[0].Width", "Columns[1].Visible", "Hint"}));
        QVERIFY(!VisualProperties::isVisual(QStringLiteral("OnExit")));
        // Event names are excluded even under a nested path.
        QVERIFY(!VisualProperties::isVisual(QStringLiteral("Font.OnChange")));
        QVERIFY(!VisualProperties::isVisual(QStringLiteral("DataField")));
    }

    void namesColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("systemIndex");
        // Colour values are BGR, so red is 0x0000FF and blue is 0xFF0000.
        QTest::newRow("red is BGR") << "clRed" << 0x0000FF << -1;
        QTest::newRow("any case") << "CLBLUE" << 0xFF0000 << -1;
        // System colours set the top byte to 0xFF and keep the index in the low byte, so
        // 0xFF000018 gives 24.
        QTest::newRow("window") << "clWindow" << int(0xFF000005u) << 5;
        QTest::newRow("hint background") << "clInfoBk" << int(0xFF000018u) << 24;
        QTest::newRow("button face") << "clBtnFace" << int(0xFF00000Fu) << 15;
    }

    void namesColours()
    {
        QFETCH(QString, name);
        QFETCH(int, value);
        QFETCH(int, systemIndex);
        // systemIndex gives -1 for plain colours, and value gives an empty optional for unknown
        // names.
        QCOMPARE(ColorNames::value(name), std::optional<qint32>(value));
        QCOMPARE(ColorNames::systemIndex(value), systemIndex);
        QVERIFY(!ColorNames::value(QStringLiteral("clNaoExiste")));
    }
};

QTEST_GUILESS_MAIN(TestComponentStream)
#include "tst_componentstream.moc"
