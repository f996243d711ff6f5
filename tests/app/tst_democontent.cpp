// The demonstration shop of a new installation, read from its document:
// what it installs, that it installs once, and that a bad document writes
// nothing.

#include "SourceTree.h"
#include "TestInstallation.h"

#include "app/start/DemoContent.h"
#include "common/db/StatementRunner.h"
#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "common/dictionary/FormDictionary.h"
#include "modules/CrmService.h"
#include "runners/report/ReportTemplate.h"

#include <QFile>
#include <QTest>

class TestDemoContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void installsOnce();
    void badDocumentsWriteNothing_data();
    void badDocumentsWriteNothing();
};

namespace {

// Reads the shipped demo document from the source tree. A missing or unreadable file stops the
// whole run through qFatal instead of failing one test, because every check in installsOnce
// depends on the document.
QByteArray shippedDocument()
{
    QFile file(sourceTreePath(QStringLiteral("data/demo/demo.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("demo document missing");
    return file.readAll();
}

// Returns the first value of a single-value query as a 64-bit integer. It serves COUNT(*) results
// and stored numbers alike, so the expected values compare as qint64.
qint64 count(Connection &c, const QString &sql)
{
    return c.selectValue(sql).toLongLong();
}

} // namespace

// Installs the shipped document on a fresh installation and checks the dictionary side (forms,
// queries, reports, menus) and the data side. It then checks that a second install returns false
// and adds nothing, and finally checks the bank and CRM content.
void TestDemoContent::installsOnce()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    auto data = inst->openData();
    // install returns true when it wrote the content; the second call near the end must return
    // false on the same installation.
    QVERIFY(DemoContent::install(*dictionary, *data, shippedDocument()));

    // The order form is read back through FormDictionary: its description, two views, six fields
    // on the second view, and a splitter of 130.
    const std::optional<FormDef> orders = FormDictionary(*dictionary).form(QStringLiteral("PEDIDOS"));
    QVERIFY(orders);
    QCOMPARE(orders->descricao, QStringLiteral("Pedidos de Venda"));
    QCOMPARE(orders->views.size(), 2);
    QCOMPARE(orders->views[1].fields.size(), 6);
    QCOMPARE(orders->formSplitter, 130);
    // A form's number is what its integrations, synchronisation rows and
    // drill-downs find it by, so no two forms may share one.
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT NUMID) FROM FORMULARIOS")), 0);
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT NUMID FROM FORMULARIOS WHERE FORMULARIO = 'PROJETOS'")), 200004);
    // These counts are reused below: the three clients must still be three after the refused
    // second install, and SQL_SUB01 bound to order 1 must return the same two item rows.
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 3);
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = 1")), 2);
    // Postal codes to try the "Consulta de CEP" on, each with its own key.
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(DISTINCT REGISTRO_CEP) FROM CEP WHERE CIDADE = 'São Paulo'")), 2);
    // The price is compared as a Decimal parsed from "59.90", not as a floating-point value, so
    // the stored amount must come back exactly.
    QCOMPARE(data->selectValue(QStringLiteral("SELECT PRECO FROM PRODUTOS WHERE PRODUTO = '7891000200200'")).value<Decimal>(),
             *Decimal::parsePlain(u"59.90"));
    QCOMPARE(data->selectValue(QStringLiteral("SELECT CIDADE FROM CLIENTES WHERE NOME = 'Ana Souza'")).toString(),
             QStringLiteral("São Paulo"));
    // The menu tables live in the dictionary database's schema and are reached from the data
    // connection by qualifying with schemaOf. The same prefix builds MENU_CONS and MENU_RELAT
    // below.
    const QString menu = data->schemaOf(inst->environment().dictionaryDatabase) + QStringLiteral(".MENU");
    // The shop's three groups beside the installation's own "Administração".
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE REGISTRO_PAI IS NULL").arg(menu)), 4);
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EXECUCAO = 'PEDIDOS' AND TIPO = 1").arg(menu)), 1);

    // Two queries in the queries menu, one with dates, a lookup, a group, a
    // sum and a drill-down into the order form.
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT COUNT(*) FROM CONSULTAS")), 2);
    // VENDAS_CLIENTE declares three parameters, the same three names (DATA_INI, DATA_FIM, CLIENTE)
    // that the SqlParams below supply.
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT COUNT(*) FROM CONSULTAS_PARAMS WHERE CONSULTA = 'VENDAS_CLIENTE'")), 3);
    QCOMPARE(dictionary->selectValue(QStringLiteral("SELECT DRILLDOWN FROM CONSULTAS WHERE CONSULTA = 'VENDAS_CLIENTE'"))
                 .toString(),
             QStringLiteral("[ORIGEM]"));
    const QString queryMenu = data->schemaOf(inst->environment().dictionaryDatabase) + QStringLiteral(".MENU_CONS");
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EXECUCAO IN ('VENDAS_CLIENTE', 'PRODUTOS_VENDIDOS')")
                              .arg(queryMenu)),
             2);
    // Both run on this backend, an empty client meaning every client.
    StatementRunner runner(*data);
    // Fetches a query's stored SQL by its code, which is bound as :C rather than spliced into the
    // statement.
    const auto sqlOf = [&](const char *code) {
        return dictionary->selectValue(QStringLiteral("SELECT SQL FROM CONSULTAS WHERE CONSULTA = :C"),
                                       {{QStringLiteral("C"), QString::fromLatin1(code)}})
            .toString();
    };
    // The range from 2000 to 2100 covers every demo order, and CLIENTE is an empty string. So the
    // query must return as many rows as PEDIDOS holds: with N orders stored, the first run yields
    // N rows.
    const SqlParams every{{QStringLiteral("DATA_INI"), QDate(2000, 1, 1)},
                          {QStringLiteral("DATA_FIM"), QDate(2100, 1, 1)},
                          {QStringLiteral("CLIENTE"), QString()}};
    const qint64 orderRows = count(*data, QStringLiteral("SELECT COUNT(*) FROM PEDIDOS"));
    QCOMPARE(runner.run(sqlOf("VENDAS_CLIENTE"), every).rowCount(), orderRows);
    // A copy of every with only CLIENTE changed to "1". Its row count must equal the orders of
    // client 1 alone, counted straight from PEDIDOS.
    SqlParams one = every;
    one.set(QStringLiteral("CLIENTE"), QStringLiteral("1"));
    QCOMPARE(runner.run(sqlOf("VENDAS_CLIENTE"), one).rowCount(),
             count(*data, QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE CLIENTE = 1")));
    // PRODUTOS_VENDIDOS runs with no parameters and must return at least one row.
    QVERIFY(runner.run(sqlOf("PRODUTOS_VENDIDOS")).rowCount() > 0);

    // One report of orders by client with their items, its layout in the
    // report engine's form, in the reports menu.
    const QByteArray layout =
        dictionary->selectValue(QStringLiteral("SELECT PARAMETROS FROM RELATORIOS WHERE RELATORIO = 'PEDIDOS_CLIENTE'"))
            .toByteArray();
    // The layout is the bytes of the PARAMETROS column, parsed by ReportTemplate::read. Its master
    // part must hold six bands.
    const ReportTemplate report = ReportTemplate::read(layout, QStringLiteral("PEDIDOS_CLIENTE"));
    QCOMPARE(report.master.bands.size(), 6);
    // Two of the report's parameters have LOOKUP 'DATA', matching the DATA_INI and DATA_FIM given
    // to its SQL below.
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT COUNT(*) FROM RELATORIOS_PARAMS WHERE RELATORIO = 'PEDIDOS_CLIENTE' "
                                               "AND LOOKUP = 'DATA'")),
             2);
    const QString reportMenu = data->schemaOf(inst->environment().dictionaryDatabase) + QStringLiteral(".MENU_RELAT");
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EXECUCAO = 'PEDIDOS_CLIENTE'").arg(reportMenu)), 1);
    // Reads one named SQL column of the report. The column name is spliced in with arg, so only
    // the fixed literals "SQL" and "SQL_SUB01" are passed to it.
    const auto reportSql = [&](const char *column) {
        return dictionary->selectValue(QStringLiteral("SELECT %1 FROM RELATORIOS WHERE RELATORIO = 'PEDIDOS_CLIENTE'")
                                           .arg(QString::fromLatin1(column)))
            .toString();
    };
    // The report's main statement over the same wide date range returns one row per order, as
    // VENDAS_CLIENTE did with an empty client.
    QCOMPARE(runner.run(reportSql("SQL"), {{QStringLiteral("DATA_INI"), QDate(2000, 1, 1)},
                                           {QStringLiteral("DATA_FIM"), QDate(2100, 1, 1)}})
                 .rowCount(),
             orderRows);
    // The sub-statement bound to PEDIDO 1 returns the two item rows counted near the start.
    QCOMPARE(runner.run(reportSql("SQL_SUB01"), {{QStringLiteral("PEDIDO"), 1}}).rowCount(), 2);

    // The administrator works in every demonstration form, query and report at once
    // (the sixteen demonstration forms beside the installation's three of its own).
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM USUARIOS_FORMULARIOS F JOIN USUARIOS U ON "
                                         "U.USUARIO = F.USUARIO WHERE U.LOGIN = 'ADMIN' AND F.INCLUSAO = 'S' AND "
                                         "F.ALTERACAO = 'S' AND F.EXCLUSAO = 'S' AND F.IMPRESSAO = 'S' AND F.EDI_EXPORT = 'S'")),
             19);
    // The administrator holds both queries, and exactly one grant row for the PEDIDOS_CLIENTE
    // report.
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM USUARIOS_CONSULTAS C JOIN USUARIOS U ON "
                                         "U.USUARIO = C.USUARIO WHERE U.LOGIN = 'ADMIN'")),
             2);
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM USUARIOS_RELATORIOS R JOIN USUARIOS U ON "
                                         "U.USUARIO = R.USUARIO WHERE U.LOGIN = 'ADMIN' AND R.RELATORIO = 'PEDIDOS_CLIENTE'")),
             1);

    // A second start finds it there and adds nothing.
    QVERIFY(!DemoContent::install(*dictionary, *data, shippedDocument()));
    // The second install left the client rows at three, so nothing was inserted again.
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 3);
    // The shop's nine menu rows and the administration group's four.
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM %1").arg(menu)), 13);

    // The bank windows: receivables printing slips from their final save,
    // an account with a range, a movement whose lines open the
    // reconciliation.
    QCOMPARE(dictionary->selectValue(QStringLiteral("SELECT IMPRESSAO FROM FORMULARIOS WHERE FORMULARIO = 'COBRANCAS'"))
                 .toString(),
             QStringLiteral("BOLETO_COBREBEM"));
    // The COBRANCAS table's final-save statement must contain the creation of the temporary
    // COBRANCA_BANCARIA table.
    QVERIFY(dictionary->selectValue(QStringLiteral("SELECT SQL_GRAVACAO_FINAL FROM TABELAS WHERE TABELA = 'COBRANCAS'"))
                .toString()
                .contains(QStringLiteral("CREATE TEMP TABLE COBRANCA_BANCARIA")));
    // Ctrl+X on either grid of a bank movement opens the reconciliation.
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT COUNT(*) FROM VISOES WHERE FORMULARIO = 'MOVIMENTOS_BANCARIOS' "
                                               "AND AUTO_PREENCHIMENTO = 'CONSULTA_CONCILIACAO'")),
             2);
    // No field uses CONSULTA_CONCILIACAO as its help, so the reconciliation is reached only
    // through the two views counted above.
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT COUNT(*) FROM CAMPOS WHERE HELP = 'CONSULTA_CONCILIACAO'")), 0);
    QCOMPARE(count(*data, QStringLiteral("SELECT NOSSO_NUMERO_FINAL FROM CONTAS_BANCARIAS_COBRANCAS "
                                         "WHERE CONTA_BANCARIA = 1")),
             99999999);
    QCOMPARE(count(*data, QStringLiteral("SELECT COUNT(*) FROM MOVIMENTOS_BANCARIOS_SISTEMA WHERE FORMULARIO_ORIGEM = 469520")),
             1);

    // The CRM has every list it reads: accounts found by name, the
    // administrator's pending actions, his own leads and opportunities
    // through the shipped owners' text, two special filters and two task
    // tabs whose statements run.
    CrmService crm(*data, *dictionary, 1, QStringLiteral("ADMIN"));
    // entitySearch turns the given words into the account search. One lower-case name must match
    // exactly one account, whose contact and city are checked.
    const RowSet accounts = crm.accounts({}, CrmService::entitySearch({QStringLiteral("drogaria central")}));
    QCOMPARE(accounts.rowCount(), 1);
    QCOMPARE(accounts.value(0, QStringLiteral("CONTATO")).toString(), QStringLiteral("Marcos Lima"));
    QCOMPARE(accounts.value(0, QStringLiteral("CIDADE")).toString(), QStringLiteral("São Paulo"));
    // The administrator's pending actions: two of them, the first a "Ligação" whose FORMULARIO is
    // stored with brackets as "[CONTAS]".
    const RowSet actions = crm.actions();
    QCOMPARE(actions.rowCount(), 2);
    QCOMPARE(actions.value(0, QStringLiteral("DESCR_ACAO")).toString(), QStringLiteral("Ligação"));
    QCOMPARE(actions.value(0, QStringLiteral("FORMULARIO")).toString(), QStringLiteral("[CONTAS]"));
    const RowSet leads = crm.leads();
    QCOMPARE(leads.rowCount(), 1);
    QCOMPARE(leads.value(0, QStringLiteral("STATUS")).toString(), QStringLiteral("Novo"));
    // The lead's key is taken from its row and feeds the per-lead lists, each expected to hold one
    // row. The opportunity below is checked the same way.
    const qint64 lead = leads.value(0, QStringLiteral("LEAD")).toLongLong();
    QCOMPARE(crm.leadActivities(lead).rowCount(), 1);
    QCOMPARE(crm.leadAppointments(lead).rowCount(), 1);
    QCOMPARE(crm.leadQualifications(lead).rowCount(), 1);
    const RowSet opportunities = crm.opportunities();
    QCOMPARE(opportunities.rowCount(), 1);
    QCOMPARE(opportunities.value(0, QStringLiteral("NOME")).toString(), QStringLiteral("Ótica Visão Clara"));
    const qint64 opportunity = opportunities.value(0, QStringLiteral("OPORTUNIDADE")).toLongLong();
    QCOMPARE(crm.opportunityActivities(opportunity).rowCount(), 1);
    QCOMPARE(crm.opportunityAppointments(opportunity).rowCount(), 1);
    // Entity 1 must count as a company and not a person; entity 3 must count as a person.
    QVERIFY(crm.isCompany(1) && !crm.isPerson(1) && crm.isPerson(3));
    // Each listed CRM form must exist; QVERIFY2 names the one that does not.
    for (const char *form : {"ACOES", "LEADS", "LEADS_ATIVIDADES", "LEADS_COMPROMISSOS", "OPORTUNIDADES",
                             "OPORTUNIDADES_ATIVIDADES", "OPORTUNIDADES_COMPROMISSOS", "PESSOAS_JURIDICAS",
                             "PESSOAS_FISICAS"})
        QVERIFY2(crm.hasForm(QString::fromLatin1(form)), form);
    const QList<CrmSpecialFilter> filters = crm.specialFilters();
    QCOMPARE(filters.size(), 2);
    // The first special filter's clause, with no argument, matches two accounts. The second, given
    // the pattern "%santos%", puts Carla Menezes in the first row.
    QCOMPARE(crm.accounts(CrmService::specialFilterClause(filters.at(0).instrucao, {}), {}).rowCount(), 2);
    QCOMPARE(crm.accounts(CrmService::specialFilterClause(filters.at(1).instrucao, QStringLiteral("%santos%")), {})
                 .value(0, QStringLiteral("NOME"))
                 .toString(),
             QStringLiteral("Carla Menezes"));
    // The administrator's CRM_ATIVOS text selects the task tabs through AnalysisDictionary. Each
    // of the two tab statements, run for ENTIDADE 2 with ACAO 0, returns one row.
    const QString crmTabs =
        data->selectValue(QStringLiteral("SELECT CRM_ATIVOS FROM USUARIOS WHERE LOGIN = 'ADMIN'")).toString();
    const QList<CrmTabDef> tabs = AnalysisDictionary(*dictionary).crmTabs(crmTabs);
    QCOMPARE(tabs.size(), 2);
    const SqlParams optician{{QStringLiteral("ENTIDADE"), 2}, {QStringLiteral("ACAO"), 0}};
    QCOMPARE(runner.run(tabs.at(0).sql, optician).rowCount(), 1);
    QCOMPARE(runner.run(tabs.at(1).sql, optician).rowCount(), 1);
}

// Each row is a document the installer must refuse: text that is not JSON, an unknown field type,
// a table name carrying SQL, rows for a table the document does not describe, and a non-numeric
// value in a numeric field.
void TestDemoContent::badDocumentsWriteNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not json") << QByteArray("{ tabelas: ");
    QTest::newRow("unknown field type")
        << QByteArray(R"({"tables":[{"tabela":"T1","fields":[{"campo":"A","tipo":"X","tamanho":1}]}]})");
    QTest::newRow("a name that is not an identifier")
        << QByteArray(R"({"tables":[{"tabela":"T1; DROP TABLE USUARIOS","fields":[]}]})");
    QTest::newRow("rows of an undescribed table")
        << QByteArray(R"({"tables":[{"tabela":"T1","fields":[{"campo":"A","tipo":"A","tamanho":5}]}],"rows":[{"tabela":"T2","values":[{"A":"x"}]}]})");
    QTest::newRow("a number that is not one")
        << QByteArray(R"({"tables":[{"tabela":"T1","fields":[{"campo":"A","titulo":"A","tipo":"N","tamanho":5,"decimal":0}]}],)"
                      R"("rows":[{"tabela":"T1","values":[{"A":"doze"}]}]})");
}

// The TABELAS count taken before the attempt must be unchanged after it, and T1 must not exist in
// the data database. A refused document thus leaves neither dictionary rows nor created tables.
void TestDemoContent::badDocumentsWriteNothing()
{
    QFETCH(QByteArray, json);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    auto data = inst->openData();
    const qint64 tables = count(*dictionary, QStringLiteral("SELECT COUNT(*) FROM TABELAS"));
    // install must throw a UserError. Any return from it, true or false, fails the row through
    // QFAIL.
    try {
        DemoContent::install(*dictionary, *data, json);
        QFAIL("a bad document was installed");
    } catch (const UserError &e) {
        // The message must start with the installer's invalid-content prefix; on a mismatch the
        // whole message is printed.
        QVERIFY2(e.message().startsWith(QStringLiteral("Conteúdo de Demonstração Inválido")), qPrintable(e.message()));
    }
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT COUNT(*) FROM TABELAS")), tables);
    QVERIFY(!data->tableExists(inst->environment().dataDatabase, QStringLiteral("T1")));
}

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication, since no widget is shown.
QTEST_GUILESS_MAIN(TestDemoContent)
#include "tst_democontent.moc"
