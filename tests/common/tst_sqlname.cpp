// The guard on names joined into SQL: which names pass on each backend, and
// that a name at the limit really is kept whole by the server while one
// byte more is refused before any statement is sent.

#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/dataset/Filter.h"
#include "common/dataset/Lookup.h"
#include "common/db/SqlDialect.h"
#include "common/db/SqlName.h"

#include <QTest>

class TestSqlName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void isValid_data();
    void isValid();
    void portableFiltersRefuseWhatNoBackendTakes();
    void nameAtTheLimitRunsOnTheServer();
    void longerNamesAreRefusedBeforeTheServer_data();
    void longerNamesAreRefusedBeforeTheServer();
};

namespace {

// Reads the global "backend" column of the current row; any value other than "postgres" selects
// SQLite.
const SqlDialect &currentDialect()
{
    QFETCH_GLOBAL(QString, backend);
    return SqlDialect::forBackend(backend == QLatin1String("postgres") ? Backend::Postgres : Backend::Sqlite);
}

// A name of exactly `length` characters: a letter, then digits and '_'.
QString nameOf(int length, QChar first = u'T')
{
    QString name(first);
    while (name.size() < length)
        name += name.size() % 10 == 0 ? QChar(u'_') : QChar(char16_t(u'0' + name.size() % 10));
    return name;
}

} // namespace

// Lets the enum be a column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(SqlName::Form)

void TestSqlName::isValid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<SqlName::Form>("form");
    QTest::addColumn<bool>("valid");

    const auto plain = SqlName::Form::Plain;
    const auto qualified = SqlName::Form::Qualified;
    // Both backends keep 63 bytes: PostgreSQL by its identifier size, SQLite
    // by choice, so that a dictionary moves between them.
    QTest::newRow("upper case") << QStringLiteral("CLIENTES") << plain << true;
    QTest::newRow("lower and mixed case") << QStringLiteral("Clientes_2") << plain << true;
    QTest::newRow("leading underscore") << QStringLiteral("_TMP") << plain << true;
    QTest::newRow("one letter") << QStringLiteral("X") << plain << true;
    QTest::newRow("digits after the first") << QStringLiteral("T1_99") << plain << true;
    // 63 characters is the largest length accepted; the next row checks that one more is refused.
    QTest::newRow("63 characters") << nameOf(63) << plain << true;
    QTest::newRow("64 characters") << nameOf(64) << plain << false;
    QTest::newRow("empty") << QString() << plain << false;
    QTest::newRow("digit first") << QStringLiteral("1TABELA") << plain << false;
    QTest::newRow("only digits") << QStringLiteral("123") << plain << false;
    // Quotes, semicolons, comment marks, blanks and non-ASCII letters are all refused, so a name
    // that passes can be joined into SQL without quoting.
    QTest::newRow("single quote") << QStringLiteral("NOME'") << plain << false;
    QTest::newRow("double quotes") << QStringLiteral("\"NOME\"") << plain << false;
    QTest::newRow("statement after a semicolon") << QStringLiteral("X;DROP TABLE USUARIOS") << plain << false;
    QTest::newRow("comment mark") << QStringLiteral("X--") << plain << false;
    QTest::newRow("inner blank") << QStringLiteral("DATA ENTREGA") << plain << false;
    QTest::newRow("trailing blank") << QStringLiteral("NOME ") << plain << false;
    QTest::newRow("accented letter") << QStringLiteral("DESCRIÇÃO") << plain << false;
    QTest::newRow("dot where none is allowed") << QStringLiteral("BANCO.TABELA") << plain << false;
    QTest::newRow("database and table") << QStringLiteral("BANCO.TABELA") << qualified << true;
    // Each part of a qualified name is held to the limit separately, so this 127-character name
    // passes.
    QTest::newRow("qualified, each part at 63") << nameOf(63, u'B') + u'.' + nameOf(63) << qualified << true;
    QTest::newRow("qualified, table part at 64") << QStringLiteral("BANCO.") + nameOf(64) << qualified << false;
    QTest::newRow("qualified, database part at 64") << nameOf(64, u'B') + QStringLiteral(".T") << qualified << false;
    QTest::newRow("unqualified where one is allowed") << QStringLiteral("TABELA") << qualified << true;
    // A qualified name takes at most one dot, and both sides must be non-empty plain names.
    QTest::newRow("two dots") << QStringLiteral("A.B.C") << qualified << false;
    QTest::newRow("empty database part") << QStringLiteral(".TABELA") << qualified << false;
    QTest::newRow("empty table part") << QStringLiteral("BANCO.") << qualified << false;
    QTest::newRow("digit first after the dot") << QStringLiteral("BANCO.1T") << qualified << false;
    QTest::newRow("blank around the dot") << QStringLiteral("BANCO . TABELA") << qualified << false;
}

void TestSqlName::isValid()
{
    QFETCH(QString, name);
    QFETCH(SqlName::Form, form);
    QFETCH(bool, valid);
    // Checked against the dialect of the current backend row.
    QCOMPARE(SqlName::isValid(name, currentDialect(), form), valid);
    // The backends agree, so what is portable is what each backend takes.
    QCOMPARE(SqlName::isPortable(name, form), valid);
}

void TestSqlName::portableFiltersRefuseWhatNoBackendTakes()
{
    // A 63-character column gives the plain "name = 1" text, and one character more throws before
    // any text is built.
    QCOMPARE(Filter::equals(nameOf(63), 1).text(), nameOf(63) + QStringLiteral(" = 1"));
    QVERIFY_THROWS_EXCEPTION(UserError, Filter::equals(nameOf(64), 1));
    // A column may be qualified by its table, once.
    QCOMPARE(Filter::equals(QStringLiteral("A.B"), 1).text(), QStringLiteral("A.B = 1"));
    QVERIFY_THROWS_EXCEPTION(UserError, Filter::equals(QStringLiteral("A.B.C"), 1));
}

void TestSqlName::nameAtTheLimitRunsOnTheServer()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    const SqlDialect &d = c.dialect();
    // Both the table and one of its columns sit at the 63-character limit, so a server that cut or
    // refused such names would fail this test.
    const QString table = nameOf(63);
    const QString column = nameOf(63, u'C');
    c.execute(QStringLiteral("CREATE TABLE %1 (%2 %3 NOT NULL PRIMARY KEY, %4 %5)")
                  .arg(table, QStringLiteral("CHAVE"), d.columnType(ColumnType::Integer), column,
                       d.columnType(ColumnType::Text, 20)));

    // The row is written through Dataset and read back through Lookup, so both paths that join
    // names into SQL are run with the longest names.
    Dataset ds(c, table);
    ds.addField({QStringLiteral("CHAVE"), FieldKind::Number});
    ds.addField({column, FieldKind::String, 20});
    ds.open();
    ds.append();
    ds.fieldByName(QStringLiteral("CHAVE")).setValue(7);
    ds.fieldByName(column).setValue(QStringLiteral("sete"));
    ds.post();

    Lookup lookup(c, table, QStringLiteral("CHAVE"), column);
    // Lookup takes the key column and then the description column, and finds the description of
    // key 7.
    QCOMPARE(lookup.description(7), QStringLiteral("sete"));
}

void TestSqlName::longerNamesAreRefusedBeforeTheServer_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("message");
    // The message quotes the whole name as given, followed by "...".
    QTest::newRow("table") << nameOf(64) << QStringLiteral("CHAVE")
                           << QStringLiteral("Nome de Tabela Inválido: \"%1\"...").arg(nameOf(64));
    // In a qualified table name it is the table part that is too long, and the message still shows
    // the full qualified name.
    QTest::newRow("qualified table") << QStringLiteral("BANCO.") + nameOf(64) << QStringLiteral("CHAVE")
                                     << QStringLiteral("Nome de Tabela Inválido: \"BANCO.%1\"...").arg(nameOf(64));
    QTest::newRow("column") << QStringLiteral("CLIENTES") << nameOf(64, u'C')
                            << QStringLiteral("Nome de Campo Inválido: \"%1\"...").arg(nameOf(64, u'C'));
}

void TestSqlName::longerNamesAreRefusedBeforeTheServer()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, message);
    TEST_INSTALLATION(inst);
    int statements = 0;
    // Counts each statement the connection would send, so the check below proves the refusal came
    // before any SQL.
    inst->data().setStatementObserver([&statements](const QString &, const SqlParams &) { ++statements; });
    try {
        Lookup lookup(inst->data(), table, column, QStringLiteral("NOME"));
        // Reached only if the constructor returns instead of throwing.
        QFAIL("the name was accepted");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), message);
    }
    // Zero statements: the name was refused by the guard, not by the server.
    QCOMPARE(statements, 0);
}

QTEST_GUILESS_MAIN(TestSqlName)
#include "tst_sqlname.moc"
