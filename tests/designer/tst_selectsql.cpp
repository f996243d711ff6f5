// The SQL assistant's reading and writing of a SELECT: statements read and
// written back unchanged, a statement read into the parts the builder draws,
// loose text written in the builder's layout, and the statements the
// builder cannot draw, which it refuses whole.

#include "designer/SelectSqlReader.h"
#include "designer/SelectSqlWriter.h"

#include <QTest>

// Qt Test runs each private slot as one test, and a slot whose name ends in _data supplies the
// rows that the slot of the same name without the suffix then runs once per row.
class TestSelectSql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void readsTheParts();
    void writesLooseTextInItsLayout_data();
    void writesLooseTextInItsLayout();
    void refusesWhatItCannotDraw_data();
    void refusesWhatItCannotDraw();
    void modelEdits();
};

// Every row is already in the writer's layout: upper-case keywords, each clause on its own line,
// and each joined source on its own line with its ON. Reading and writing it back must therefore
// give the same characters, and identifier case, quoted names and comments inside an expression
// survive the trip.
void TestSelectSql::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "SELECT CODIGO, NOME\nFROM CLIENTES";
    QTest::newRow("alias and parameter") << "SELECT C.CODIGO, C.NOME AS CLIENTE\nFROM CLIENTES C\nWHERE C.CODIGO = :CODIGO";
    QTest::newRow("inner join") << "SELECT P.NUMERO, C.NOME\nFROM PEDIDOS P\nINNER JOIN CLIENTES C ON C.CODIGO = P.CLIENTE";
    QTest::newRow("left join on two columns")
        << "SELECT I.PRODUTO, E.SALDO\nFROM PEDIDOS_ITENS I\nLEFT JOIN ESTOQUE E ON E.PRODUTO = I.PRODUTO AND E.EMPRESA = I.EMPRESA";
    QTest::newRow("right join") << "SELECT C.NOME, P.NUMERO\nFROM PEDIDOS P\nRIGHT JOIN CLIENTES C ON C.CODIGO = P.CLIENTE";
    QTest::newRow("aggregates and groups")
        << "SELECT C.NOME, SUM(P.TOTAL) AS TOTAL, COUNT(*) AS PEDIDOS\nFROM CLIENTES C\n"
           "LEFT JOIN PEDIDOS P ON P.CLIENTE = C.CODIGO\nWHERE P.EMISSAO >= :INICIO AND P.EMISSAO < :FIM\n"
           "GROUP BY C.NOME\nHAVING SUM(P.TOTAL) > 100\nORDER BY 2 DESC, C.NOME";
    QTest::newRow("distinct, comma, lower case")
        << "SELECT DISTINCT a.uf\nFROM clientes a, cidades b\nWHERE b.codigo = a.cidade";
    // A sub-query in a column stays as part of that column's expression, so it is accepted here,
    // while the same thing in FROM is refused further down.
    QTest::newRow("sub-query in a column")
        << "SELECT C.NOME, (SELECT COUNT(*) FROM PEDIDOS P WHERE P.CLIENTE = C.CODIGO) AS QTD\nFROM CLIENTES C";
    QTest::newRow("quoted names") << "SELECT c.\"Nome Completo\" AS \"Cliente\"\nFROM \"Clientes\" c";
    QTest::newRow("all columns") << "SELECT *\nFROM PRODUTOS\nORDER BY DESCRICAO";
    QTest::newRow("named database") << "SELECT L.TABELA, COUNT(*) AS QTD\nFROM QMZ_LOG_DADOS.LOG_DADOS L\nGROUP BY L.TABELA";
    QTest::newRow("case expression")
        << "SELECT CASE WHEN C.ATIVO = 'S' THEN 'Sim' ELSE 'Não' END AS ATIVO\nFROM CLIENTES C";
    QTest::newRow("comment inside an expression")
        << "SELECT C.NOME /* nome */ || ', ' || C.CIDADE AS LOCAL\nFROM CLIENTES C";
    // Only a lone aggregate call is split into an aggregate and its argument; SUM(A.X) + SUM(A.Y)
    // stays whole as the column's text.
    QTest::newRow("sum of sums is an expression") << "SELECT SUM(A.X) + SUM(A.Y) AS T\nFROM A";
    QTest::newRow("three sources") << "SELECT P.NUMERO\nFROM PEDIDOS P\nINNER JOIN CLIENTES C ON C.CODIGO = P.CLIENTE\n"
                                      "LEFT JOIN CIDADES D ON D.CODIGO = C.CIDADE";
}

void TestSelectSql::roundTrip()
{
    QFETCH(QString, text);
    // An empty optional means the text was refused, so the QVERIFY below would stop the row before
    // dereferencing it.
    const std::optional<SelectModel> model = SelectSqlReader::read(text);
    QVERIFY(model);
    QCOMPARE(SelectSqlWriter::write(*model), text);
    // Besides the text matching, reading the written text back must give an equal model, so
    // writing adds nothing that reading interprets differently.
    QVERIFY(SelectSqlReader::read(SelectSqlWriter::write(*model)) == model);
    // The line end is the caller's: the memo's own.
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Without a second argument the writer ends lines with "\n", as the compare above shows; with
    // "\r\n" every break uses that, and the reader takes either ending to the same model.
    QCOMPARE(SelectSqlWriter::write(*model, QStringLiteral("\r\n")), crlf);
    QVERIFY(SelectSqlReader::read(crlf) == model);
}

// Loose text with a trailing semicolon and a comment between clauses is read field by field. For
// example, "sum(p.TOTAL) as Total" becomes expression p.TOTAL, aggregate "sum" as typed and alias
// Total, while "c.Nome cliente" gets an empty aggregate and the implicit alias cliente.
void TestSelectSql::readsTheParts()
{
    const std::optional<SelectModel> model = SelectSqlReader::read(QStringLiteral(
        "select distinct c.Nome cliente, sum(p.TOTAL) as Total\n"
        "from CLIENTES as c -- the clients\n"
        "left outer join PEDIDOS p on p.CLIENTE = c.CODIGO and p.EMPRESA = c.EMPRESA\n"
        "where p.SITUACAO = :SIT\ngroup by c.Nome, c.UF\nhaving count(*) > 1\norder by c.Nome asc, 2 desc;"));
    QVERIFY(model);
    SelectModel expected;
    expected.distinct = true;
    expected.columns = {SelectColumn{"c.Nome", "", "cliente"}, SelectColumn{"p.TOTAL", "sum", "Total"}};
    SelectSource clients{"CLIENTES", "c", SelectSource::Join::None, {}};
    // "left outer join" reads as Join::Left, and the two ANDed equalities become two conditions in
    // the order written, each holding the qualifier and column of both sides.
    SelectSource orders{"PEDIDOS", "p", SelectSource::Join::Left,
                        {SelectJoinCondition{"p", "CLIENTE", "c", "CODIGO"}, SelectJoinCondition{"p", "EMPRESA", "c", "EMPRESA"}}};
    expected.sources = {clients, orders};
    expected.where = "p.SITUACAO = :SIT";
    expected.groupBy = QStringList{"c.Nome", "c.UF"};
    expected.having = "count(*) > 1";
    // The bool is the descending flag: "asc" reads as false, the same as no direction, and a
    // column number such as "2" is kept as text.
    expected.orderBy = {SelectOrder{"c.Nome", false}, SelectOrder{"2", true}};
    // Comparing columns and sources on their own first shows which part differs before the
    // whole-model compare.
    QVERIFY(model->columns == expected.columns);
    QVERIFY(model->sources == expected.sources);
    QVERIFY(*model == expected);
}

// Each row pairs typed text with its exact written form. Keywords are upper-cased, "AS" is added
// before a column alias and dropped before a table alias, OUTER and ASC go, and text inside a
// WHERE such as "c.codigo=:COD" keeps its spacing.
void TestSelectSql::writesLooseTextInItsLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("one line, implicit aliases, semicolon")
        << "select c.nome cliente from clientes as c where c.codigo=:COD;"
        << "SELECT c.nome AS cliente\nFROM clientes c\nWHERE c.codigo=:COD";
    QTest::newRow("bare join is inner, outer is dropped")
        << "SELECT A.X FROM A JOIN B ON B.K = A.K RIGHT OUTER JOIN C ON C.K = B.K"
        << "SELECT A.X\nFROM A\nINNER JOIN B ON B.K = A.K\nRIGHT JOIN C ON C.K = B.K";
    QTest::newRow("comments between clauses go")
        << "SELECT X -- which\nFROM T /* where */ ORDER BY X ASC"
        << "SELECT X\nFROM T\nORDER BY X";
    // The double dot between database and table name is written as read.
    QTest::newRow("a named database's table as dictionary SQL writes it")
        << "SELECT * FROM QMZ_LOG_DADOS..LOG_DADOS" << "SELECT *\nFROM QMZ_LOG_DADOS..LOG_DADOS";
}

void TestSelectSql::writesLooseTextInItsLayout()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    const std::optional<SelectModel> model = SelectSqlReader::read(text);
    QVERIFY(model);
    QCOMPARE(SelectSqlWriter::write(*model), written);
}

// Each row must make read return an empty optional rather than a partial model. Among them are
// join conditions that are not plain column-equals-column terms joined by AND.
void TestSelectSql::refusesWhatItCannotDraw_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("union") << "SELECT A FROM X UNION SELECT A FROM Y";
    QTest::newRow("with") << "WITH T AS (SELECT 1 AS A) SELECT A FROM T";
    QTest::newRow("window function") << "SELECT ROW_NUMBER() OVER (ORDER BY A) AS N FROM X";
    QTest::newRow("sub-query in from") << "SELECT A FROM (SELECT A FROM X) T";
    QTest::newRow("function in from") << "SELECT A FROM generate_series(1, 3) A";
    QTest::newRow("delete") << "DELETE FROM CLIENTES";
    QTest::newRow("two statements") << "SELECT A FROM X; SELECT B FROM Y";
    QTest::newRow("full join") << "SELECT A FROM X FULL JOIN Y ON Y.A = X.A";
    QTest::newRow("cross join") << "SELECT A FROM X CROSS JOIN Y";
    QTest::newRow("using") << "SELECT A FROM X JOIN Y USING (A)";
    QTest::newRow("condition not an equality") << "SELECT A FROM X INNER JOIN Y ON Y.A > X.A";
    QTest::newRow("condition with or") << "SELECT A FROM X INNER JOIN Y ON Y.A = X.A OR Y.B = X.B";
    QTest::newRow("condition on a literal") << "SELECT A FROM X INNER JOIN Y ON Y.A = 1";
    QTest::newRow("open quote") << "SELECT A FROM X WHERE B = 'aberto";
    QTest::newRow("unbalanced") << "SELECT (A FROM X";
    QTest::newRow("limit") << "SELECT A FROM X LIMIT 10";
    QTest::newRow("top") << "SELECT TOP 10 A FROM X";
    QTest::newRow("table hint") << "SELECT A FROM X WITH (NOLOCK)";
    QTest::newRow("into") << "SELECT A INTO Y FROM X";
    QTest::newRow("no from") << "SELECT 1";
    // Clauses out of order are refused, not reordered.
    QTest::newRow("clauses out of order") << "SELECT A FROM X ORDER BY A WHERE A = 1";
    QTest::newRow("empty column") << "SELECT A, FROM X";
}

void TestSelectSql::refusesWhatItCannotDraw()
{
    QFETCH(QString, text);
    QVERIFY(!SelectSqlReader::read(text));
}

// What the builder's mouse does to the model: columns checked and
// unchecked, a join drawn between two sources, a source taken out.
void TestSelectSql::modelEdits()
{
    // With empty aliases each source's qualifier is its table name, so freeQualifier finds
    // "PEDIDOS" taken and returns "PEDIDOS2".
    SelectModel m;
    m.sources = {SelectSource{"PEDIDOS", "", SelectSource::Join::None, {}},
                 SelectSource{"CLIENTES", "", SelectSource::Join::Comma, {}}};
    QCOMPARE(m.freeQualifier("PEDIDOS"), QStringLiteral("PEDIDOS2"));
    m.setColumn("PEDIDOS", "NUMERO", true);
    m.setColumn("CLIENTES", "NOME", true);
    // Checking an already checked column adds nothing, as the single PEDIDOS.NUMERO in the written
    // text below shows.
    m.setColumn("PEDIDOS", "NUMERO", true);
    QCOMPARE(SelectSqlWriter::write(m), QStringLiteral("SELECT PEDIDOS.NUMERO, CLIENTES.NOME\nFROM PEDIDOS, CLIENTES"));
    // Dragged from the later source onto the earlier: the later is joined.
    QVERIFY(m.join("CLIENTES", "CODIGO", "PEDIDOS", "CLIENTE"));
    // Joining a source to itself is refused and leaves the model as it was, so the text below has
    // the one INNER JOIN only.
    QVERIFY(!m.join("PEDIDOS", "A", "PEDIDOS", "B"));
    QCOMPARE(SelectSqlWriter::write(m), QStringLiteral("SELECT PEDIDOS.NUMERO, CLIENTES.NOME\nFROM PEDIDOS\n"
                                                       "INNER JOIN CLIENTES ON CLIENTES.CODIGO = PEDIDOS.CLIENTE"));
    m.setColumn("PEDIDOS", "NUMERO", false);
    // With PEDIDOS removed, CLIENTES becomes the first source and is written with no join and no
    // ON, because its condition named the removed source.
    m.removeSource(0);
    QCOMPARE(SelectSqlWriter::write(m), QStringLiteral("SELECT CLIENTES.NOME\nFROM CLIENTES"));
}

// Only the reader, writer and model are exercised, so a core application without widgets is
// enough.
QTEST_GUILESS_MAIN(TestSelectSql)
#include "tst_selectsql.moc"
