// The analysis objects of the dictionary on both backends: the tables every
// installation gets with their columns in order, the code tables' rows, one
// query, report, cube and dashboard read back, the sub-report chaining and
// the CRM tabs a user sees; the stored codes as tables.

#include "TestInstallation.h"

#include "common/db/SqlInsert.h"
#include "common/dictionary/AnalysisDictionary.h"

#include <QTest>

// Each slot runs once for each backend row. Most slots write dictionary rows directly with SQL and
// read them back through AnalysisDictionary.
class TestAnalysisDictionary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The pure parsing slots (subReportChaining, crmActiveList, storedCodes) are also repeated for
    // each backend row, although they never touch a connection.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void tablesAndColumnsInOrder();
    void codeTableRows();
    void queryReadBack();
    void reportCubeAndDashboardReadBack();
    void crmTabsOfAUser();

    void subReportChaining_data();
    void subReportChaining();
    void crmActiveList_data();
    void crmActiveList();
    void storedCodes();
};

namespace {

// The statement comes from SqlInsert::named over the same values that are then bound, so each row
// names only the columns given in the map. Any other column gets whatever the table supplies.
void insert(Connection &c, const QString &table, const SqlParams &values)
{
    c.execute(SqlInsert::named(table, values), values);
}

// WHERE 1 = 0 returns no rows, so only the result's column names are read, in the order the table
// declares them. That order is exactly what the comparisons below check.
QStringList columnsOf(Connection &c, const QString &table)
{
    return c.query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table))->columnNames();
}

// These seven audit columns, in this order, close the column lists of CONSULTAS, RELATORIOS,
// CUBOS, DASHBOARD and CRM_PARAMS.
QStringList audit()
{
    return {QStringLiteral("CUSTOMIZADO"), QStringLiteral("DATA_CRIACAO"), QStringLiteral("LOGIN_CRIACAO"),
            QStringLiteral("ULTIMA_ALTERACAO"), QStringLiteral("LOGIN_ALTERACAO"), QStringLiteral("INFO_TECNICA"),
            QStringLiteral("AJUDA")};
}

} // namespace

// Each table's full column list is compared in order, so adding, dropping or moving a column on
// either backend fails here. Child tables such as CONSULTAS_CAMPOS carry no audit columns.
void TestAnalysisDictionary::tablesAndColumnsInOrder()
{
    TEST_INSTALLATION(inst);
    auto d = inst->openDictionary();
    // These form placement columns come before NUMID in CONSULTAS and CUBOS, but after PARAMETROS
    // in RELATORIOS, which has no NUMID.
    const QStringList placement = {QStringLiteral("FORM_TOP"), QStringLiteral("FORM_LEFT"), QStringLiteral("FORM_HEIGHT"),
                                   QStringLiteral("FORM_WIDTH")};
    QCOMPARE(columnsOf(*d, QStringLiteral("CONSULTAS")),
             QStringList({QStringLiteral("CONSULTA"), QStringLiteral("DESCRICAO"), QStringLiteral("SQL"),
                          QStringLiteral("DRILLDOWN")})
                 + placement + QStringList{QStringLiteral("NUMID")} + audit());
    QCOMPARE(columnsOf(*d, QStringLiteral("CONSULTAS_CAMPOS")),
             QStringList({QStringLiteral("CONSULTA"), QStringLiteral("ORDEM"), QStringLiteral("CAMPO"),
                          QStringLiteral("TITULO"), QStringLiteral("FORMATACAO"), QStringLiteral("TAMANHO"),
                          QStringLiteral("TOTALIZAR")}));
    QCOMPARE(columnsOf(*d, QStringLiteral("CONSULTAS_PARAMS")),
             QStringList({QStringLiteral("CONSULTA"), QStringLiteral("ORDEM"), QStringLiteral("PARAMETRO"),
                          QStringLiteral("TITULO"), QStringLiteral("TAMANHO"), QStringLiteral("LOOKUP")}));
    QCOMPARE(columnsOf(*d, QStringLiteral("CONSULTAS_NIVEIS")),
             QStringList({QStringLiteral("CONSULTA"), QStringLiteral("ORDEM"), QStringLiteral("DEFINICAO")}));
    QStringList report = {QStringLiteral("RELATORIO"), QStringLiteral("DESCRICAO"), QStringLiteral("SQL")};
    // arg(i, 2, 10, '0') pads to two digits, which gives SQL_SUB01 through SQL_SUB10, one SQL
    // column for each of ten sub-reports.
    for (int i = 1; i <= 10; ++i)
        report << QStringLiteral("SQL_SUB%1").arg(i, 2, 10, QLatin1Char('0'));
    QCOMPARE(columnsOf(*d, QStringLiteral("RELATORIOS")),
             report + QStringList{QStringLiteral("PARAMETROS")} + placement + audit());
    QCOMPARE(columnsOf(*d, QStringLiteral("RELATORIOS_PARAMS")),
             QStringList({QStringLiteral("RELATORIO"), QStringLiteral("ORDEM"), QStringLiteral("PARAMETRO"),
                          QStringLiteral("DESCRICAO"), QStringLiteral("LOOKUP"), QStringLiteral("TAMANHO")}));
    QCOMPARE(columnsOf(*d, QStringLiteral("CUBOS")),
             QStringList({QStringLiteral("CUBO"), QStringLiteral("DESCRICAO"), QStringLiteral("SQL"), QStringLiteral("PARAMS")})
                 + placement + QStringList{QStringLiteral("NUMID")} + audit());
    QCOMPARE(columnsOf(*d, QStringLiteral("CUBOS_PARAMS")),
             QStringList({QStringLiteral("CUBO"), QStringLiteral("ORDEM"), QStringLiteral("PARAMETRO"),
                          QStringLiteral("TITULO"), QStringLiteral("TAMANHO"), QStringLiteral("LOOKUP")}));
    QCOMPARE(columnsOf(*d, QStringLiteral("DIMENSOES")),
             QStringList({QStringLiteral("CUBO"), QStringLiteral("DIMENSAO"), QStringLiteral("CAMPO"),
                          QStringLiteral("TITULO"), QStringLiteral("TIPO_DIMENSAO")}));
    QCOMPARE(columnsOf(*d, QStringLiteral("MEDIDAS")),
             QStringList({QStringLiteral("CUBO"), QStringLiteral("MEDIDA"), QStringLiteral("CAMPO"),
                          QStringLiteral("TIPO_MEDIDA"), QStringLiteral("TITULO"), QStringLiteral("FORMATACAO"),
                          QStringLiteral("FORMULA"), QStringLiteral("PERCENTUAL"), QStringLiteral("PERCENTUAL_GRUPO"),
                          QStringLiteral("RANK"), QStringLiteral("ACUMULADO")}));
    QCOMPARE(columnsOf(*d, QStringLiteral("TIPOS_DIMENSOES")),
             QStringList({QStringLiteral("TIPO_DIMENSAO"), QStringLiteral("DESCRICAO")}));
    QCOMPARE(columnsOf(*d, QStringLiteral("TIPOS_MEDIDAS")),
             QStringList({QStringLiteral("MEDIDA"), QStringLiteral("DESCRICAO")}));
    // DASHBOARD has no placement columns, and its NUMID comes right after DESCRICAO.
    QCOMPARE(columnsOf(*d, QStringLiteral("DASHBOARD")),
             QStringList({QStringLiteral("DASHBOARD"), QStringLiteral("DESCRICAO"), QStringLiteral("NUMID")}) + audit());
    // Each dashboard object holds six SQL texts, SQL_01 to SQL_06, and no audit columns.
    QCOMPARE(columnsOf(*d, QStringLiteral("DASHBOARD_OBJETOS")),
             QStringList({QStringLiteral("DASHBOARD"), QStringLiteral("ORDEM"), QStringLiteral("DESCRICAO"),
                          QStringLiteral("SQL_01"), QStringLiteral("SQL_02"), QStringLiteral("SQL_03"),
                          QStringLiteral("SQL_04"), QStringLiteral("SQL_05"), QStringLiteral("SQL_06")}));
    QCOMPARE(columnsOf(*d, QStringLiteral("CRM_PARAMS")),
             QStringList({QStringLiteral("ORDEM"), QStringLiteral("TITULO"), QStringLiteral("ACIONAMENTO"),
                          QStringLiteral("SQL")})
                 + audit());
    QCOMPARE(columnsOf(*d, QStringLiteral("CRM_CAMPOS")),
             QStringList({QStringLiteral("ORDEM"), QStringLiteral("ORDEM_CAMPO"), QStringLiteral("CAMPO"),
                          QStringLiteral("TITULO"), QStringLiteral("FORMATACAO"), QStringLiteral("TAMANHO")}));
    QCOMPARE(columnsOf(*d, QStringLiteral("CRM")),
             QStringList({QStringLiteral("PESSOA_FISICA"), QStringLiteral("PESSOA_JURIDICA"), QStringLiteral("PEDIDO"),
                          QStringLiteral("SAC"), QStringLiteral("COBRANCA")}));

    // Keys as declared: a second row with the same key is refused.
    insert(*d, QStringLiteral("CONSULTAS_CAMPOS"),
           {{QStringLiteral("CONSULTA"), QStringLiteral("Q")}, {QStringLiteral("ORDEM"), 10}});
    // Only the two key columns are given, so nothing but the repeated (CONSULTA, ORDEM) pair can
    // cause the DatabaseError.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, insert(*d, QStringLiteral("CONSULTAS_CAMPOS"),
                                                   {{QStringLiteral("CONSULTA"), QStringLiteral("Q")},
                                                    {QStringLiteral("ORDEM"), 10}}));
}

// A fresh installation already holds six dimension types and six measure types. Nothing is
// inserted first.
void TestAnalysisDictionary::codeTableRows()
{
    TEST_INSTALLATION(inst);
    auto d = inst->openDictionary();
    // ORDER BY 1 sorts by code. Row 3 holds code 4, "Meses", which is the TIPO_DIMENSAO that
    // reportCubeAndDashboardReadBack parses as Months.
    const RowSet dims = d->select(QStringLiteral("SELECT TIPO_DIMENSAO, DESCRICAO FROM TIPOS_DIMENSOES ORDER BY 1"));
    QCOMPARE(dims.rowCount(), 6);
    QCOMPARE(dims.value(0, 1).toString(), QStringLiteral("Sem Agrupamento"));
    QCOMPARE(dims.value(3, 0).toInt(), 4);
    QCOMPARE(dims.value(3, 1).toString(), QStringLiteral("Meses"));
    QCOMPARE(dims.value(5, 1).toString(), QStringLiteral("Anos"));
    // In TIPOS_MEDIDAS the code column is MEDIDA, not TIPO_MEDIDA as in MEDIDAS.
    const RowSet measures = d->select(QStringLiteral("SELECT MEDIDA, DESCRICAO FROM TIPOS_MEDIDAS ORDER BY 1"));
    QCOMPARE(measures.rowCount(), 6);
    QCOMPARE(measures.value(0, 1).toString(), QStringLiteral("Soma"));
    QCOMPARE(measures.value(1, 1).toString(), QStringLiteral("Mínimo"));
    QCOMPARE(measures.value(5, 1).toString(), QStringLiteral("Média Ponderada"));
}

// Writes one query with two columns and one parameter into the tables, then reads it back as a
// QueryDef.
void TestAnalysisDictionary::queryReadBack()
{
    TEST_INSTALLATION(inst);
    auto d = inst->openDictionary();
    insert(*d, QStringLiteral("CONSULTAS"),
           {{QStringLiteral("CONSULTA"), QStringLiteral("VENDAS")},
            {QStringLiteral("DESCRICAO"), QStringLiteral("Vendas por Cliente")},
            {QStringLiteral("SQL"), QStringLiteral("SELECT 1")},
            {QStringLiteral("DRILLDOWN"), QStringLiteral("[ORIGEM]")},
            {QStringLiteral("NUMID"), 77}});
    // Stored out of order: read in ORDEM order.
    insert(*d, QStringLiteral("CONSULTAS_CAMPOS"),
           {{QStringLiteral("CONSULTA"), QStringLiteral("VENDAS")}, {QStringLiteral("ORDEM"), 20},
            {QStringLiteral("CAMPO"), QStringLiteral("TOTAL")}, {QStringLiteral("TITULO"), QStringLiteral("Total")},
            {QStringLiteral("FORMATACAO"), QStringLiteral(",0.00")}, {QStringLiteral("TAMANHO"), 80},
            {QStringLiteral("TOTALIZAR"), QStringLiteral("S")}});
    // This row leaves out FORMATACAO and TAMANHO.
    insert(*d, QStringLiteral("CONSULTAS_CAMPOS"),
           {{QStringLiteral("CONSULTA"), QStringLiteral("VENDAS")}, {QStringLiteral("ORDEM"), 10},
            {QStringLiteral("CAMPO"), QStringLiteral("NOME")}, {QStringLiteral("TITULO"), QStringLiteral("Cliente")},
            {QStringLiteral("TOTALIZAR"), QStringLiteral("G")}});
    insert(*d, QStringLiteral("CONSULTAS_PARAMS"),
           {{QStringLiteral("CONSULTA"), QStringLiteral("VENDAS")}, {QStringLiteral("ORDEM"), 10},
            {QStringLiteral("PARAMETRO"), QStringLiteral("DATA_INI")}, {QStringLiteral("TITULO"), QStringLiteral("De")},
            {QStringLiteral("TAMANHO"), 0}, {QStringLiteral("LOOKUP"), QStringLiteral("DATA")}});
    // The dictionary reads over the same connection, so it sees the rows just inserted.
    AnalysisDictionary dictionary(*d);
    // An unknown query name gives an empty optional, not an exception.
    QVERIFY(!dictionary.query(QStringLiteral("OUTRA")));
    const std::optional<QueryDef> q = dictionary.query(QStringLiteral("VENDAS"));
    QVERIFY(q);
    QCOMPARE(q->descricao, QStringLiteral("Vendas por Cliente"));
    // The stored DRILLDOWN text "[ORIGEM]" is parsed only when drillDown() is called.
    QCOMPARE(q->drillDown().kind, DrillDownTarget::Kind::Origin);
    QCOMPARE(q->numid, qint64(77));
    // Column ORDEM 10 (NOME) comes first and ORDEM 20 (TOTAL) second.
    QCOMPARE(q->columns.size(), 2);
    QCOMPARE(q->columns[0].campo, QStringLiteral("NOME"));
    QCOMPARE(q->columns[0].function(), Totalizar::Group);
    QCOMPARE(q->columns[1].formatacao, QStringLiteral(",0.00"));
    QCOMPARE(q->columns[1].tamanho, 80);
    QCOMPARE(q->params.size(), 1);
    QCOMPARE(q->params[0].titulo, QStringLiteral("De"));
    // A TAMANHO of 0 is stored and read without complaint.
    QCOMPARE(q->params[0].lookupKind().kind, ParamLookup::Kind::Date);
}

// Writes one report, cube and dashboard, each with one child row, and checks the fields
// AnalysisDictionary maps from them.
void TestAnalysisDictionary::reportCubeAndDashboardReadBack()
{
    TEST_INSTALLATION(inst);
    auto d = inst->openDictionary();
    // The length argument keeps the leading zero byte, where the pointer-only QByteArray
    // constructor would stop. PARAMETROS must therefore come back byte for byte as binary data.
    const QByteArray layout("\x00\x01layout\xff", 9);
    // SQL_SUB02 starts with a "--SUB01" line ending in CR LF, which chains sub-report 2 to
    // sub-report 1.
    insert(*d, QStringLiteral("RELATORIOS"),
           {{QStringLiteral("RELATORIO"), QStringLiteral("R1")}, {QStringLiteral("DESCRICAO"), QStringLiteral("Relatório")},
            {QStringLiteral("SQL"), QStringLiteral("SELECT 1")}, {QStringLiteral("SQL_SUB01"), QStringLiteral("SELECT 2")},
            {QStringLiteral("SQL_SUB02"), QStringLiteral("--SUB01\r\nSELECT 3")}, {QStringLiteral("PARAMETROS"), layout}});
    insert(*d, QStringLiteral("RELATORIOS_PARAMS"),
           {{QStringLiteral("RELATORIO"), QStringLiteral("R1")}, {QStringLiteral("ORDEM"), 10},
            {QStringLiteral("PARAMETRO"), QStringLiteral("CLIENTE")}, {QStringLiteral("DESCRICAO"), QStringLiteral("Cliente")},
            {QStringLiteral("LOOKUP"), QStringLiteral("CLIENTES")}, {QStringLiteral("TAMANHO"), 10}});
    insert(*d, QStringLiteral("CUBOS"),
           {{QStringLiteral("CUBO"), QStringLiteral("C1")}, {QStringLiteral("DESCRICAO"), QStringLiteral("Cubo")},
            {QStringLiteral("SQL"), QStringLiteral("SELECT 1")}});
    insert(*d, QStringLiteral("DIMENSOES"),
           {{QStringLiteral("CUBO"), QStringLiteral("C1")}, {QStringLiteral("DIMENSAO"), 10},
            {QStringLiteral("CAMPO"), QStringLiteral("DATA")}, {QStringLiteral("TIPO_DIMENSAO"), 4}});
    insert(*d, QStringLiteral("MEDIDAS"),
           {{QStringLiteral("CUBO"), QStringLiteral("C1")}, {QStringLiteral("MEDIDA"), 10},
            {QStringLiteral("CAMPO"), QStringLiteral("TOTAL")}, {QStringLiteral("TIPO_MEDIDA"), 1},
            {QStringLiteral("RANK"), QStringLiteral("S")}, {QStringLiteral("PERCENTUAL"), QStringLiteral("N")}});
    insert(*d, QStringLiteral("DASHBOARD"),
           {{QStringLiteral("DASHBOARD"), QStringLiteral("P1")}, {QStringLiteral("DESCRICAO"), QStringLiteral("Painel")}});
    insert(*d, QStringLiteral("DASHBOARD_OBJETOS"),
           {{QStringLiteral("DASHBOARD"), QStringLiteral("P1")}, {QStringLiteral("ORDEM"), 10},
            {QStringLiteral("SQL_03"), QStringLiteral("SELECT 3")}});

    AnalysisDictionary dictionary(*d);
    const std::optional<ReportDef> r = dictionary.report(QStringLiteral("R1"));
    QVERIFY(r);
    QCOMPARE(r->parametros, layout);
    // subSql is zero-based, so index 0 holds SQL_SUB01.
    QCOMPARE(r->subSql[0], QStringLiteral("SELECT 2"));
    // chainedTo takes a one-based sub number. Sub 2 returns 1 from its "--SUB01" first line, and
    // sub 3 has no SQL, so it returns 0.
    QCOMPARE(r->chainedTo(2), 1);
    QCOMPARE(r->chainedTo(3), 0);
    // QList::value(0) gives a default item when the list is empty, so a missing parameter fails
    // the compare instead of crashing. RELATORIOS_PARAMS' DESCRICAO arrives as titulo.
    QCOMPARE(r->params.value(0).titulo, QStringLiteral("Cliente"));
    // A plain lookup name is kept as the table name.
    QCOMPARE(r->params.value(0).lookupKind().table, QStringLiteral("CLIENTES"));
    QCOMPARE(r->params.value(0).tamanho, 10);

    const std::optional<CubeDef> c = dictionary.cube(QStringLiteral("C1"));
    QVERIFY(c);
    QCOMPARE(c->dimensions.size(), 1);
    // TIPO_DIMENSAO 4 is parsed to Months.
    QCOMPARE(parseDimensionType(c->dimensions[0].tipoDimensao), DimensionType::Months);
    QCOMPARE(c->measures.size(), 1);
    // RANK "S" reads as true and PERCENTUAL "N" as false.
    QVERIFY(c->measures[0].rank);
    QVERIFY(!c->measures[0].percentual);

    const std::optional<DashboardDef> p = dictionary.dashboard(QStringLiteral("P1"));
    QVERIFY(p);
    QCOMPARE(p->panels.size(), 1);
    // Only SQL_03 was written, and it lands at index 2. Columns that were not given come back as
    // empty strings.
    QCOMPARE(p->panels[0].sql[2], QStringLiteral("SELECT 3"));
    QVERIFY(p->panels[0].sql[0].isEmpty());
}

// Creates four tabs with ORDEM 0, 1, 10 and 11, each with one field named after its ORDEM, then
// asks for the tabs active under the list "1,10".
void TestAnalysisDictionary::crmTabsOfAUser()
{
    TEST_INSTALLATION(inst);
    auto d = inst->openDictionary();
    for (int ordem : {0, 1, 10, 11}) {
        insert(*d, QStringLiteral("CRM_PARAMS"),
               {{QStringLiteral("ORDEM"), ordem}, {QStringLiteral("TITULO"), QStringLiteral("Aba %1").arg(ordem)}});
        insert(*d, QStringLiteral("CRM_CAMPOS"),
               {{QStringLiteral("ORDEM"), ordem}, {QStringLiteral("ORDEM_CAMPO"), 10},
                {QStringLiteral("CAMPO"), QStringLiteral("C%1").arg(ordem)}});
    }
    // Tabs 0 and 11 are left out, even though "1" is a prefix of 11.
    const QList<CrmTabDef> tabs = AnalysisDictionary(*d).crmTabs(QStringLiteral("1,10"));
    QCOMPARE(tabs.size(), 2);
    // Tabs come in ORDEM order, so tab 1 is first and tab 10, with its single field C10, is
    // second.
    QCOMPARE(tabs[0].titulo, QStringLiteral("Aba 1"));
    QCOMPARE(tabs[1].fields.value(0).campo, QStringLiteral("C10"));
}

// Sub-report n chains to n - 1 only when the first line of its SQL is exactly "--SUB" followed by
// n - 1 in two digits. Anything else gives 0.
void TestAnalysisDictionary::subReportChaining_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("chainedTo");
    // "--SUB00" does not chain sub-report 1, so the lowest result is 1.
    QTest::newRow("first never chains") << 1 << QStringLiteral("--SUB00\nSELECT 1") << 0;
    QTest::newRow("second follows the first") << 2 << QStringLiteral("--SUB01\nSELECT 1") << 1;
    QTest::newRow("CR LF line") << 2 << QStringLiteral("--SUB01\r\nSELECT 1") << 1;
    // The SQL may be the marker alone with no line break after it.
    QTest::newRow("only line") << 10 << QStringLiteral("--SUB09") << 9;
    // A marker that names a sub other than n - 1 gives 0, not the named sub.
    QTest::newRow("names another sub") << 3 << QStringLiteral("--SUB01\nSELECT 1") << 0;
    QTest::newRow("one digit") << 2 << QStringLiteral("--SUB1\nSELECT 1") << 0;
    // A blank after the digits breaks the match, so the first line is compared whole.
    QTest::newRow("trailing blank") << 2 << QStringLiteral("--SUB01 \nSELECT 1") << 0;
    QTest::newRow("not the first line") << 2 << QStringLiteral("SELECT 1\n--SUB01") << 0;
    QTest::newRow("lower case") << 2 << QStringLiteral("--sub01\nSELECT 1") << 0;
    QTest::newRow("empty") << 2 << QString() << 0;
    // n is limited to ten, which matches the SQL_SUB01 to SQL_SUB10 columns. Sub 11 is refused
    // even with a well-formed marker.
    QTest::newRow("beyond ten") << 11 << QStringLiteral("--SUB10") << 0;
}

void TestAnalysisDictionary::subReportChaining()
{
    QFETCH(int, n);
    QFETCH(QString, sql);
    QFETCH(int, chainedTo);
    QCOMPARE(ReportDef::chainedTo(n, sql), chainedTo);
}

// ativos is a comma list of tab numbers. ordem is shown only when it matches a whole entry.
void TestAnalysisDictionary::crmActiveList_data()
{
    QTest::addColumn<int>("ordem");
    QTest::addColumn<QString>("ativos");
    QTest::addColumn<bool>("shown");
    QTest::newRow("listed first") << 1 << QStringLiteral("1,10") << true;
    QTest::newRow("listed second") << 10 << QStringLiteral("1,10") << true;
    QTest::newRow("zero not listed") << 0 << QStringLiteral("1,10") << false;
    // A list holding 11 does not activate tab 1, because entries are matched whole and not as
    // substrings.
    QTest::newRow("prefix of another") << 1 << QStringLiteral("11") << false;
    // Blanks around entries and commas are ignored.
    QTest::newRow("blanks around") << 10 << QStringLiteral(" 1 , 10 ") << true;
    // A null list activates no tab, not even tab 0.
    QTest::newRow("empty list") << 0 << QString() << false;
}

void TestAnalysisDictionary::crmActiveList()
{
    QFETCH(int, ordem);
    QFETCH(QString, ativos);
    QFETCH(bool, shown);
    QCOMPARE(CrmTabDef::isActive(ordem, ativos), shown);
}

void TestAnalysisDictionary::storedCodes()
{
    // Totalizar codes are single capital letters G, S, X and Z. Lower case, empty and unknown
    // letters all fall back to None instead of failing.
    QCOMPARE(parseTotalizar(QStringLiteral("G")), Totalizar::Group);
    QCOMPARE(parseTotalizar(QStringLiteral("S")), Totalizar::Sum);
    QCOMPARE(parseTotalizar(QStringLiteral("X")), Totalizar::RatioX);
    QCOMPARE(parseTotalizar(QStringLiteral("Z")), Totalizar::RatioZ);
    QCOMPARE(parseTotalizar(QStringLiteral("s")), Totalizar::None);
    QCOMPARE(parseTotalizar(QString()), Totalizar::None);
    QCOMPARE(parseTotalizar(QStringLiteral("Q")), Totalizar::None);

    // An empty LOOKUP gives Plain and "DATA" gives Date. Any other name gives Single with that
    // table, and a leading '#' gives Multiple with the '#' removed from the table name.
    QCOMPARE(parseParamLookup(QString()).kind, ParamLookup::Kind::Plain);
    QCOMPARE(parseParamLookup(QStringLiteral("DATA")).kind, ParamLookup::Kind::Date);
    QCOMPARE(parseParamLookup(QStringLiteral("CLIENTES")).kind, ParamLookup::Kind::Single);
    QCOMPARE(parseParamLookup(QStringLiteral("CLIENTES")).table, QStringLiteral("CLIENTES"));
    QCOMPARE(parseParamLookup(QStringLiteral("#PRODUTOS")).kind, ParamLookup::Kind::Multiple);
    QCOMPARE(parseParamLookup(QStringLiteral("#PRODUTOS")).table, QStringLiteral("PRODUTOS"));

    // An empty DRILLDOWN gives None. The bracketed words [ORIGEM] and [ALTERAR] select Origin and
    // Edit, and any other text is taken as the name of a query.
    QCOMPARE(parseDrillDown(QString()).kind, DrillDownTarget::Kind::None);
    QCOMPARE(parseDrillDown(QStringLiteral("[ORIGEM]")).kind, DrillDownTarget::Kind::Origin);
    QCOMPARE(parseDrillDown(QStringLiteral("[ALTERAR]")).kind, DrillDownTarget::Kind::Edit);
    QCOMPARE(parseDrillDown(QStringLiteral("ITENS")).kind, DrillDownTarget::Kind::Query);
    QCOMPARE(parseDrillDown(QStringLiteral("ITENS")).query, QStringLiteral("ITENS"));

    // The numeric codes return optionals. 6 is accepted for both dimension and measure types,
    // while 0 and 7 come back empty for dimensions and 7 for measures.
    QCOMPARE(parseDimensionType(6), DimensionType::Years);
    QVERIFY(!parseDimensionType(0));
    QVERIFY(!parseDimensionType(7));
    QCOMPARE(parseMeasureType(6), MeasureType::WeightedAverage);
    QVERIFY(!parseMeasureType(7));
}

QTEST_GUILESS_MAIN(TestAnalysisDictionary)
#include "tst_analysisdictionary.moc"
