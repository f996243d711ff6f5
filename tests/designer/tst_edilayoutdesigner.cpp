// The EDI layouts' designer logic on both backends: the export refusals of
// a record type or field without its code, value maps listed under their
// own field, a saved layout stamped with its audit rows, and a delete that
// takes the layout row alone.
#include "TestInstallation.h"

#include "common/Errors.h"
#include "designer/EdiLayoutDesigner.h"

#include <QTest>

namespace {

// Reads the single value of a query as a number, so each COUNT(*) check compares against a plain
// integer.
qint64 count(Connection &c, const QString &sql)
{
    return c.selectValue(sql).toLongLong();
}

// Runs the action and returns the UserError message it throws, or an empty string when it returns
// normally. Any other exception type is not caught and fails the test.
QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

// Sets a column of the dataset's current row by its Latin-1 name, keeping the test steps short.
void set(Dataset &ds, const char *column, const QVariant &value)
{
    ds.fieldByName(QString::fromLatin1(column)).setValue(value);
}

} // namespace

class TestEdiLayoutDesigner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test below runs once for every backend row that TestInstallation adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    // Record types and fields of an export layout are refused with the same message until their
    // code is typed. A field ORDEM of 0 counts as missing, like an empty one.
    void exportRefusesRowsWithoutTheirCode()
    {
        TEST_INSTALLATION(inst);
        auto dictionary = inst->openDictionary();
        // The designer writes under the login "ANA" and, being Export, puts its fields in
        // EDI_EXPORT_TXT.
        EdiLayoutDesigner designer(*dictionary, QStringLiteral("ANA"), EdiLayoutDesigner::Kind::Export);
        designer.open();
        designer.newLayout();
        set(designer.layouts(), "EDI", QStringLiteral("PEDEXP"));
        set(designer.layouts(), "TIPO", 1);
        // The layout is saved first so that the detail rows appended below take their EDI from it.
        designer.save();

        Dataset &types = designer.recordTypes();
        types.append();
        // The appended record type already carries the saved layout's EDI, "PEDEXP".
        QCOMPARE(types.fieldByName(QStringLiteral("EDI")).asString(), QStringLiteral("PEDEXP"));
        // With TIPO_REGISTRO empty the post throws, and the row stays in edit so the code can
        // still be typed.
        QCOMPARE(messageOf([&] { types.post(); }), QStringLiteral("Informe o tipo de registro..."));
        QVERIFY(types.isEditing());
        set(types, "TIPO_REGISTRO", QStringLiteral("01"));
        types.post();

        Dataset &fields = designer.fields();
        fields.append();
        // A new field inherits TIPO_REGISTRO "01" from the current record type.
        QCOMPARE(fields.fieldByName(QStringLiteral("TIPO_REGISTRO")).asString(), QStringLiteral("01"));
        set(fields, "CAMPO", QStringLiteral("PEDIDO"));
        // CAMPO alone is not enough: without ORDEM the post is refused with the record-type
        // message.
        QCOMPARE(messageOf([&] { fields.post(); }), QStringLiteral("Informe o tipo de registro..."));
        set(fields, "ORDEM", 0);
        // ORDEM 0 is refused the same way, and the row stays in edit.
        QCOMPARE(messageOf([&] { fields.post(); }), QStringLiteral("Informe o tipo de registro..."));
        QVERIFY(fields.isEditing());
        // Neither refused post reached the table.
        QCOMPARE(count(*dictionary, QStringLiteral("SELECT COUNT(*) FROM EDI_EXPORT_TXT")), 0);
        set(fields, "ORDEM", 10);
        fields.post();
        // With ORDEM 10 the field lands under its layout and record type.
        QCOMPARE(count(*dictionary, QStringLiteral("SELECT COUNT(*) FROM EDI_EXPORT_TXT WHERE EDI = 'PEDEXP' AND "
                                                   "TIPO_REGISTRO = '01' AND ORDEM = 10")),
                 1);
    }

    // An import layout is stamped and audited on save, its value maps follow the current field,
    // and deleting the layout leaves its details in place.
    void importLayoutWithValueMaps()
    {
        TEST_INSTALLATION(inst);
        auto dictionary = inst->openDictionary();
        Connection &d = *dictionary;
        // The audit count is taken before the designer opens, so any growth checked below comes
        // from the save.
        const qint64 auditBefore = count(d, QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO"));
        EdiLayoutDesigner designer(d, QStringLiteral("ANA"), EdiLayoutDesigner::Kind::Import);
        designer.open();
        designer.newLayout();
        set(designer.layouts(), "EDI", QStringLiteral("RET"));
        set(designer.layouts(), "DESCRICAO", QStringLiteral("Retorno"));
        designer.save();
        // The save fills DATA_CRIACAO and LOGIN_CRIACAO with the designer's login.
        QVERIFY(!d.selectValue(QStringLiteral("SELECT DATA_CRIACAO FROM EDI WHERE EDI = 'RET'")).isNull());
        QCOMPARE(d.selectValue(QStringLiteral("SELECT LOGIN_CRIACAO FROM EDI WHERE EDI = 'RET'")).toString(),
                 QStringLiteral("ANA"));
        QVERIFY(count(d, QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO")) > auditBefore);

        Dataset &types = designer.recordTypes();
        types.append();
        set(types, "TIPO_REGISTRO", QStringLiteral("2"));
        types.post();
        Dataset &fields = designer.fields();
        // Two fields, ORDEM 1 and 3. After the loop field 3 is the current one.
        for (int ordem : {1, 3}) {
            fields.append();
            set(fields, "ORDEM", ordem);
            set(fields, "CAMPO", QStringLiteral("C%1").arg(ordem));
            fields.post();
        }
        // Under field 3 (the current one): its rows only, by DE.
        Dataset &maps = *designer.valueMaps();
        for (const char *de : {"B", "A"}) {
            maps.append();
            // Each new map takes ORDEM 3 from the current field.
            QCOMPARE(maps.fieldByName(QStringLiteral("ORDEM")).asInteger(), 3);
            set(maps, "DE", QString::fromLatin1(de));
            set(maps, "PARA", QStringLiteral("x"));
            maps.post();
        }
        QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM EDI_DE_PARA WHERE EDI = 'RET' AND TIPO_REGISTRO = '2' "
                                         "AND ORDEM = 3")),
                 2);
        // Moving to field 1 shows no maps, and moving back to the last field shows both. The map
        // list is re-read from the current field.
        fields.first();
        QCOMPARE(fields.fieldByName(QStringLiteral("ORDEM")).asInteger(), 1);
        QCOMPARE(maps.rowCount(), 0);
        fields.last();
        QCOMPARE(maps.rowCount(), 2);

        // A duplicate key is the server's refusal; nothing is written.
        types.append();
        set(types, "TIPO_REGISTRO", QStringLiteral("2"));
        // The post's error is asserted only as non-empty, since its wording comes from the server.
        // cancel drops the refused insert.
        QVERIFY(!messageOf([&] { types.post(); }).isEmpty());
        types.cancel();

        // Only the EDI row goes. One record type, two fields and two maps stay under 'RET'.
        designer.deleteLayout();
        QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM EDI WHERE EDI = 'RET'")), 0);
        QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM EDI_REGISTROS WHERE EDI = 'RET'")), 1);
        QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM EDI_TXT WHERE EDI = 'RET'")), 2);
        QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM EDI_DE_PARA WHERE EDI = 'RET'")), 2);
    }
};

QTEST_GUILESS_MAIN(TestEdiLayoutDesigner)
#include "tst_edilayoutdesigner.moc"
