// The one INSERT builder, run on both backends: named and positional
// placeholders, several rows in one statement, and a row of defaults.

#include "TestInstallation.h"

#include "common/db/SqlInsert.h"

#include <QTest>

class TestSqlInsert : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void writesRows();
};

namespace {

// Renders each row as "CODIGO|NOME|SITUACAO", ordered by the identity column; a null value renders
// as an empty string.
QStringList rowsOf(Connection &c)
{
    const RowSet rows = c.select(QStringLiteral("SELECT CODIGO, NOME, SITUACAO FROM CONTATOS ORDER BY CODIGO"));
    QStringList texts;
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        texts << QStringLiteral("%1|%2|%3").arg(rows.value(i, 0).toString(), rows.value(i, 1).toString(),
                                                rows.value(i, 2).toString());
    return texts;
}

} // namespace

void TestSqlInsert::writesRows()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    const SqlDialect &d = c.dialect();
    // SITUACAO has a default of 'A', so rows that leave it out show whether the builder omits the
    // column or sends it.
    c.execute(QStringLiteral("CREATE TABLE CONTATOS (%1, NOME %2, SITUACAO %3 DEFAULT 'A')")
                  .arg(d.identityColumn(QStringLiteral("CODIGO")), d.columnType(ColumnType::Text, 40),
                       d.columnType(ColumnType::Flag)));

    // A value that would end the text if it were pasted in stays a value.
    const SqlParams named{{QStringLiteral("NOME"), QStringLiteral("O'Brien'); DROP TABLE CONTATOS; --")},
                          {QStringLiteral("SITUACAO"), QStringLiteral("B")}};
    // The column list is taken from the names of the same parameters that are bound, so the text
    // with its quote and semicolon is sent as a value.
    c.execute(SqlInsert::named(QStringLiteral("CONTATOS"), named), named);
    c.execute(SqlInsert::named(QStringLiteral("CONTATOS"), QStringList{QStringLiteral("NOME")}),
              {{QStringLiteral("NOME"), QStringLiteral("Ana")}});
    // With no columns the builder must still produce a valid statement, one that fills the row
    // from defaults: row 3 below, "3||A".
    c.execute(SqlInsert::named(QStringLiteral("CONTATOS"), QStringList()));
    // Three rows of two columns take six values, in row order; the QVariant() is an explicit null,
    // so Caio's SITUACAO stays empty instead of taking the default.
    c.queryPositional(SqlInsert::positional(d, QStringLiteral("CONTATOS"),
                                            {QStringLiteral("NOME"), QStringLiteral("SITUACAO")}, 3),
                      {QStringLiteral("Bia"), QStringLiteral("C"), QStringLiteral("Caio"), QVariant(),
                       QStringLiteral("Davi"), QStringLiteral("D")});

    // Identity values 1 to 6 follow the order of the inserts, and the first NOME is stored exactly
    // as given.
    QCOMPARE(rowsOf(c), QStringList({QStringLiteral("1|O'Brien'); DROP TABLE CONTATOS; --|B"),
                                     QStringLiteral("2|Ana|A"), QStringLiteral("3||A"), QStringLiteral("4|Bia|C"),
                                     QStringLiteral("5|Caio|"), QStringLiteral("6|Davi|D")}));
}

QTEST_GUILESS_MAIN(TestSqlInsert)
#include "tst_sqlinsert.moc"
