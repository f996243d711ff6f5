// The CRM's lists and searches without its window, on both backends: the
// accounts' search as a table of boxes against rows written here, special
// filters, the pending actions' order, the owners' leads through the
// server function, the buttons' openings and the filing of messages.
#include "CrmTables.h"
#include "PerBackend.h"

#include "common/Errors.h"
#include "modules/CrmOpenings.h"
#include "modules/CrmService.h"

#include <QtTest>

namespace {

// One environment per backend: the CRM tables and three accounts, each with one commercial address
// and one phone, are written once and read by every test.
struct Env
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : inst(std::move(installation))
    {
        Connection &d = inst->data();
        dictionary = inst->openDictionary();
        CrmTables::create(d);
        // Writes one account's entity, commercial address and phone, with contact ANA. The phone
        // is stored as DDD and number apart.
        const auto account = [&d](qint64 e, const char *nome, const char *fantasia, const char *inscricao,
                                  const QVariant &cidade, int ddd, qint64 numero) {
            d.execute(QStringLiteral("INSERT INTO ENTIDADES (ENTIDADE, NOME, NOME_FANTASIA, INSCRICAO_FEDERAL, COR) "
                                     "VALUES (:E, :N, :F, :I, 255)"),
                      {{QStringLiteral("E"), e},
                       {QStringLiteral("N"), QString::fromUtf8(nome)},
                       {QStringLiteral("F"), QString::fromUtf8(fantasia)},
                       {QStringLiteral("I"), QString::fromUtf8(inscricao)}});
            d.execute(QStringLiteral("INSERT INTO ENDERECOS (ENTIDADE, TIPO_ENDERECO, CIDADE, ESTADO, PAIS) "
                                     "VALUES (:E, 'COMERCIAL', :C, 'SP', 'BRASIL')"),
                      {{QStringLiteral("E"), e}, {QStringLiteral("C"), cidade}});
            d.execute(QStringLiteral("INSERT INTO TELEFONES (ENTIDADE, CONTATO, DDD, NUMERO) VALUES (:E, 'ANA', :D, :N)"),
                      {{QStringLiteral("E"), e}, {QStringLiteral("D"), ddd}, {QStringLiteral("N"), numero}});
        };
        // Account 1 has a punctuated CPF and a city, account 2 a punctuated CNPJ and no city, and
        // account 3's name holds a quote.
        account(1, "JOAO DA SILVA", "SILVA MATERIAIS", "123.456.789-01", QStringLiteral("SAO PAULO"), 11, 987654321);
        account(2, "MARIA SOUZA", "SOUZA MODAS", "12.345.678/0001-95", QVariant(), 21, 22223333);
        account(3, "ACME O'BRIEN LTDA", "ACME", "98.765.432/0001-10", QStringLiteral("CAMPINAS"), 19, 33334444);
    }
    std::unique_ptr<TestInstallation> inst;
    std::unique_ptr<Connection> dictionary;

    // Each call builds a fresh service on the data and dictionary connections, with the login
    // defaulting to ADMIN.
    CrmService service(const QString &login = QStringLiteral("ADMIN"))
    {
        return CrmService(inst->data(), *dictionary, 1, login);
    }
};

// Row order is kept, so comparisons against this list also check the service's ordering.
QList<qint64> crmColumn(const RowSet &rows, const QString &column)
{
    QList<qint64> out;
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        out << rows.value(i, column).toLongLong();
    return out;
}

qint64 crmCount(Connection &c, const QString &table)
{
    return c.selectValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

} // namespace

class TestCrmService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanupTestCase() { mEnvironments.clear(); }
    void containsPattern();
    void entitySearch_data();
    void entitySearch();
    void entityBoxMustBeANumber();
    void specialFilters();
    void pendingActionsByFollowUp();
    void leadsOfTheLoginsOwners();
    void openingsHandOverOnlyTheirMembers_data();
    void openingsHandOverOnlyTheirMembers();
    void filedMessagesAreWholeOrAbsent();

private:
    PerBackend<Env> mEnvironments;
};

// The pattern puts % at both ends and in place of each blank. federalNumber punctuates a bare
// 14-digit number as a CNPJ and leaves a punctuated CPF and a 10-digit number as typed.
void TestCrmService::containsPattern()
{
    QCOMPARE(CrmService::containsPattern(QStringLiteral("joao silva")), QStringLiteral("%joao%silva%"));
    QCOMPARE(CrmService::containsPattern(QString()), QStringLiteral("%%"));
    QCOMPARE(CrmService::federalNumber(QStringLiteral("123.456.789-01")), QStringLiteral("123.456.789-01"));
    QCOMPARE(CrmService::federalNumber(QStringLiteral("12345678000195")), QStringLiteral("12.345.678/0001-95"));
    QCOMPARE(CrmService::federalNumber(QStringLiteral("1234567890")), QStringLiteral("1234567890"));
}

void TestCrmService::entitySearch_data()
{
    QTest::addColumn<QStringList>("boxes"); // nome, entidade, cidade, fone, cpf/cnpj
    QTest::addColumn<QList<qint64>>("found");
    // Pads the boxes to five so the test can read each one by position.
    const auto row = [](const char *name, QStringList boxes, QList<qint64> found) {
        while (boxes.size() < 5)
            boxes << QString();
        QTest::newRow(name) << boxes << found;
    };
    // With every box empty the search finds nothing rather than every account.
    row("all boxes empty", {}, {});
    // "joao silva" becomes %joao%silva%, which finds JOAO DA SILVA whatever the case.
    row("name with a blank", {QStringLiteral("joao silva")}, {1});
    // The name box also searches the trade name, so "modas" finds SOUZA MODAS.
    row("name in lower case matches the trade name", {QStringLiteral("modas")}, {2});
    row("name and entity together", {QStringLiteral("silva"), QStringLiteral("1")}, {1});
    row("name and another entity", {QStringLiteral("silva"), QStringLiteral("3")}, {});
    // Account 2 has no city and still passes a city search. Accounts come back ACME first, the
    // same order as in specialFilters.
    row("city also matches an account without one", {{}, {}, QStringLiteral("campinas")}, {3, 2});
    // The phone box matches DDD and number joined: 11 and 987654321 give 11987654321, which
    // contains 1198765.
    row("phone across DDD and number", {{}, {}, {}, QStringLiteral("1198765")}, {1});
    // A bare 11-digit CPF is matched in its punctuated form, while 10 digits are left as typed and
    // match no account.
    row("CPF typed bare", {{}, {}, {}, {}, QStringLiteral("12345678901")}, {1});
    row("CPF punctuated", {{}, {}, {}, {}, QStringLiteral("123.456.789-01")}, {1});
    row("CPF with 10 digits", {{}, {}, {}, {}, QStringLiteral("1234567890")}, {});
    // Fourteen digits are punctuated as 12.345.678/0001-95 and find account 2.
    row("CNPJ with 14 digits", {{}, {}, {}, {}, QStringLiteral("12345678000195")}, {2});
    // The quote in o'brien is searched as text and finds ACME O'BRIEN.
    row("a quote in a box", {QStringLiteral("o'brien")}, {3});
}

void TestCrmService::entitySearch()
{
    PER_BACKEND(env, mEnvironments);
    QFETCH(QStringList, boxes);
    QFETCH(QList<qint64>, found);
    const CrmCondition search =
        CrmService::entitySearch({boxes.at(0), boxes.at(1), boxes.at(2), boxes.at(3), boxes.at(4)});
    // Only the all-empty row has its SQL checked. "name and another entity" also finds nothing,
    // but its boxes are filled.
    if (found.isEmpty() && boxes.join(QString()).isEmpty())
        QCOMPARE(search.sql, QStringLiteral("1=2"));
    CrmService s = env->service();
    // No special filter is given, so only the search decides which accounts come back.
    const RowSet rows = s.accounts({}, search);
    QCOMPARE(crmColumn(rows, QStringLiteral("ENTIDADE")), found);
}

// The entity box is checked while the condition is built, before any query, and the message names
// both the box and the text.
void TestCrmService::entityBoxMustBeANumber()
{
    try {
        CrmService::entitySearch({{}, QStringLiteral("12a"), {}, {}, {}});
        QFAIL("a non-numeric entity was accepted");
    } catch (const UserError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("Entidade")) && e.message().contains(QStringLiteral("12a")),
                 qPrintable(e.message()));
    }
}

void TestCrmService::specialFilters()
{
    PER_BACKEND(env, mEnvironments);
    Connection &dic = *env->dictionary;
    // Special filters live on the dictionary connection, not the data one.
    dic.execute(QStringLiteral("DELETE FROM FILTROS_ESPECIAIS"));
    dic.execute(QStringLiteral("INSERT INTO FILTROS_ESPECIAIS (OPCAO, DESCRICAO, INSTRUCAO) VALUES "
                               "(1, 'Por Nome', 'SELECT ENTIDADE FROM ENTIDADES WHERE NOME LIKE :PARAMETRO'), "
                               "(2, 'Empresas', 'SELECT ENTIDADE FROM ENTIDADES WHERE NOME_FANTASIA <> ''''')"));
    CrmService s = env->service();
    const QList<CrmSpecialFilter> filters = s.specialFilters();
    // Empresas is listed before Por Nome, so filters.at(1) is option 1.
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters.at(0).descricao, QStringLiteral("Empresas"));
    QCOMPARE(filters.at(1).opcao, 1);

    // The name filter binds :PARAMETRO and refuses an empty parameter.
    QVERIFY_THROWS_EXCEPTION(UserError, CrmService::specialFilterClause(filters.at(1).instrucao, QString()));
    const CrmCondition byName = CrmService::specialFilterClause(filters.at(1).instrucao, QStringLiteral("MARIA%"));
    // The filter takes the search's place: the search would find nothing.
    QCOMPARE(crmColumn(s.accounts(byName, CrmService::entitySearch({})), QStringLiteral("ENTIDADE")),
             (QList<qint64>{2}));
    // Empresas needs no parameter, and all three accounts have a trade name.
    QCOMPARE(crmColumn(s.accounts(CrmService::specialFilterClause(filters.at(0).instrucao, QString()), {}),
                       QStringLiteral("ENTIDADE")),
             (QList<qint64>{3, 1, 2}));
    // specialFilterClause accepts any text; a bad statement fails only when accounts runs it.
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             s.accounts(CrmService::specialFilterClause(QStringLiteral("SELECT X FROM NADA"), {}), {}));
}

void TestCrmService::pendingActionsByFollowUp()
{
    PER_BACKEND(env, mEnvironments);
    Connection &d = env->inst->data();
    // Clearing ACOES first leaves only this test's actions in the list.
    d.execute(QStringLiteral("DELETE FROM ACOES"));
    d.execute(QStringLiteral("INSERT INTO TIPOS_ACOES (TIPO_ACAO, DESCRICAO, SCRIPT) VALUES (1, 'Ligar', 'Ligue')"));
    const auto action = [&d](const char *nome, const char *cidade, const QVariant &followUp, const char *status,
                             int user) {
        // Returns the ACAO key the database generated for the new row.
        return d
            .insertReturning(QStringLiteral("ACOES"),
                             QStringLiteral("INSERT INTO ACOES (NOME, CIDADE, FOLLOW_UP, STATUS, USUARIO_LOGADO, "
                                            "TIPO_ACAO) VALUES (:N, :C, :F, :S, :U, 1)"),
                             {{QStringLiteral("N"), QString::fromLatin1(nome)},
                              {QStringLiteral("C"), QString::fromLatin1(cidade)},
                              {QStringLiteral("F"), followUp},
                              {QStringLiteral("S"), QString::fromLatin1(status)},
                              {QStringLiteral("U"), user}},
                             {QStringLiteral("ACAO")})
            .firstValue()
            .toLongLong();
    };
    const qint64 january = action("JOAO", "SAO PAULO", QDateTime(QDate(2026, 1, 5), QTime(9, 0)), "P", 1);
    const qint64 none = action("MARIA", "CAMPINAS", QVariant(), "P", 1);
    const qint64 december = action("ACME", "CAMPINAS", QDateTime(QDate(2025, 12, 1), QTime(8, 0)), "P", 1);
    // Status B and user 2 are left out: the list holds status P actions whose USUARIO_LOGADO is 1,
    // the number this environment passes to the service.
    action("BAIXADA", "CAMPINAS", QDateTime(QDate(2025, 1, 1), QTime(8, 0)), "B", 1);
    action("OUTRO USUARIO", "CAMPINAS", QDateTime(QDate(2025, 1, 1), QTime(8, 0)), "P", 2);

    CrmService s = env->service();
    RowSet rows = s.actions();
    // Pending actions come by follow-up, oldest first, with the action that has no follow-up last:
    // December 2025, January 2026, then none.
    QCOMPARE(crmColumn(rows, QStringLiteral("ACAO")), (QList<qint64>{december, january, none}));
    QCOMPARE(rows.value(0, QStringLiteral("DESCR_ACAO")).toString(), QStringLiteral("Ligar"));
    // likeClause matches "campinas" regardless of case, and the follow-up order is kept.
    QCOMPARE(crmColumn(s.actions(CrmService::likeClause(QStringLiteral("A.CIDADE"), QStringLiteral("campinas"))),
                       QStringLiteral("ACAO")),
             (QList<qint64>{december, none}));

    s.closeAction(december);
    const QDateTime later(QDate(2030, 3, 4), QTime(10, 30));
    // Closing drops December from the list, and a follow-up in 2030 moves the undated action after
    // January.
    s.rescheduleAction(none, later);
    rows = s.actions();
    QCOMPARE(crmColumn(rows, QStringLiteral("ACAO")), (QList<qint64>{january, none}));
    QCOMPARE(rows.value(1, QStringLiteral("FOLLOW_UP")).toDateTime(), later);
    // Closing a key that has no action is refused as a user error.
    QVERIFY_THROWS_EXCEPTION(UserError, s.closeAction(999999));
}

void TestCrmService::leadsOfTheLoginsOwners()
{
    PER_BACKEND(env, mEnvironments);
    Connection &d = env->inst->data();
    // A login with a quote checks that the login reaches the owners' function as a value.
    CrmService s = env->service(QStringLiteral("O'NEIL"));
    try {
        // Before the function exists, asking for owners is refused with a message naming it.
        s.owners();
        QFAIL("a missing owners function was accepted");
    } catch (const UserError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("UDF_USUARIO_PROPRIETARIOS_CRM")), qPrintable(e.message()));
    }
    // On Postgres the owners come from a database function; on the other backend they come from an
    // INSTRUCOES_SQL row in the dictionary, with :P1 standing for the function's argument. Both
    // return the login and EQUIPE.
    if (env->inst->backend() == Backend::Postgres) {
        d.execute(QStringLiteral("CREATE FUNCTION UDF_USUARIO_PROPRIETARIOS_CRM(proprietario text) "
                                 "RETURNS TABLE (USUARIO_PROPRIETARIO text) LANGUAGE sql AS "
                                 "$$ SELECT proprietario UNION ALL SELECT 'EQUIPE' $$"));
    } else {
        env->dictionary->execute(
            QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('UDF_USUARIO_PROPRIETARIOS_CRM', "
                           "'SELECT :P1 AS USUARIO_PROPRIETARIO UNION ALL SELECT ''EQUIPE''')"));
    }
    d.execute(QStringLiteral("INSERT INTO STATUS_LEADS (STATUS, DESCRICAO) VALUES (1, 'Novo')"));
    // The extra minute keeps the last activity past three whole days, so DIAS reads 3.
    const QDateTime threeDaysAgo = QDateTime::currentDateTime().addDays(-3).addSecs(-60);
    for (const char *owner : {"O'NEIL", "EQUIPE", "OUTRO"}) {
        d.execute(QStringLiteral("INSERT INTO LEADS (PROPRIETARIO, NOME, FANTASIA, STATUS, ULTIMA_ATIVIDADE) "
                                 "VALUES (:P, :N, :F, 1, :U)"),
                  {{QStringLiteral("P"), QString::fromLatin1(owner)},
                   {QStringLiteral("N"), QStringLiteral("Lead de ") + QString::fromLatin1(owner)},
                   {QStringLiteral("F"), QStringLiteral("Empresa ") + QString::fromLatin1(owner)},
                   {QStringLiteral("U"), threeDaysAgo}});
    }
    // OUTRO's lead is left out, since the function returns only O'NEIL and EQUIPE. EQUIPE's lead
    // comes first, and the status comes back as its description.
    RowSet leads = s.leads();
    QCOMPARE(leads.rowCount(), 2);
    QCOMPARE(leads.value(0, QStringLiteral("NOME")).toString(), QStringLiteral("Lead de EQUIPE"));
    QCOMPARE(leads.value(1, QStringLiteral("NOME")).toString(), QStringLiteral("Lead de O'NEIL"));
    QCOMPARE(leads.value(0, QStringLiteral("STATUS")).toString(), QStringLiteral("Novo"));
    QCOMPARE(leads.value(0, QStringLiteral("DIAS")).toLongLong(), 3);
    // The quote in o'neil is searched as text in the trade name.
    leads = s.leads(CrmService::likeClause(QStringLiteral("L.FANTASIA"), QStringLiteral("o'neil")));
    QCOMPARE(leads.rowCount(), 1);
    QCOMPARE(leads.value(0, QStringLiteral("EMPRESA")).toString(), QStringLiteral("Empresa O'NEIL"));

    const qint64 lead = leads.value(0, QStringLiteral("LEAD")).toLongLong();
    d.execute(QStringLiteral("INSERT INTO ATIVIDADES_CRM (ATIVIDADE, DESCRICAO) VALUES (1, 'Visita')"));
    d.execute(QStringLiteral("INSERT INTO LEADS_ATIVIDADES (LEAD, DATA_HORA, ATIVIDADE, USUARIO_LOGADO) "
                             "VALUES (:L, :D, 1, 1)"),
              {{QStringLiteral("L"), lead}, {QStringLiteral("D"), threeDaysAgo}});
    // Activities come back with their description from ATIVIDADES_CRM.
    const RowSet activities = s.leadActivities(lead);
    QCOMPARE(activities.rowCount(), 1);
    QCOMPARE(activities.value(0, QStringLiteral("ATIVIDADE")).toString(), QStringLiteral("Visita"));
    QCOMPARE(s.leadAppointments(lead).rowCount(), 0);
    QCOMPARE(s.opportunities().rowCount(), 0);
}

void TestCrmService::openingsHandOverOnlyTheirMembers_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("edit");
    // recordKeyToEdit, crmLead, crmOpportunity, crmPhone set?
    QTest::addColumn<QList<qint64>>("members");
    QTest::addColumn<QString>("phone");
    // phone defaults to empty, since only the two person buttons hand over the context's phone.
    const auto row = [](const char *name, CrmButton b, const char *form, bool edit, QList<qint64> members,
                        const char *phone = "") {
        QTest::newRow(name) << int(b) << QString::fromLatin1(form) << edit << members << QString::fromLatin1(phone);
    };
    // Context: action 10, lead 20, opportunity 30, account 40, phone "1199".
    row("Incluir Ação", CrmButton::IncluirAcao, "ACOES", false, {0, 0, 0});
    // Each Alterar button hands over only its record as the key to edit and opens the form for
    // editing.
    row("Alterar Ação", CrmButton::AlterarAcao, "ACOES", true, {10, 0, 0});
    row("Incluir Lead", CrmButton::IncluirLead, "LEADS", false, {0, 0, 0});
    row("Alterar Lead", CrmButton::AlterarLead, "LEADS", true, {20, 0, 0});
    // A lead's activities and appointments get the lead as crmLead and no key to edit, so they
    // open as new records.
    row("Incluir Atividade (Leads)", CrmButton::IncluirAtividadeLead, "LEADS_ATIVIDADES", false, {0, 20, 0});
    row("Incluir Compromisso (Leads)", CrmButton::IncluirCompromissoLead, "LEADS_COMPROMISSOS", false, {0, 20, 0});
    row("Incluir Oportunidade", CrmButton::IncluirOportunidade, "OPORTUNIDADES", false, {0, 0, 0});
    row("Alterar Oportunidade", CrmButton::AlterarOportunidade, "OPORTUNIDADES", true, {30, 0, 0});
    // An opportunity's activities and appointments get only the opportunity, as crmOpportunity.
    row("Incluir Atividade (Oportunidades)", CrmButton::IncluirAtividadeOportunidade, "OPORTUNIDADES_ATIVIDADES",
        false, {0, 0, 30});
    row("Incluir Compromisso (Oportunidades)", CrmButton::IncluirCompromissoOportunidade,
        "OPORTUNIDADES_COMPROMISSOS", false, {0, 0, 30});
    row("Incluir P. Jurídica", CrmButton::IncluirPessoaJuridica, "PESSOAS_JURIDICAS", false, {0, 0, 0}, "1199");
    row("Incluir P. Física", CrmButton::IncluirPessoaFisica, "PESSOAS_FISICAS", false, {0, 0, 0}, "1199");
}

void TestCrmService::openingsHandOverOnlyTheirMembers()
{
    QFETCH(int, button);
    QFETCH(QString, form);
    QFETCH(bool, edit);
    QFETCH(QList<qint64>, members);
    QFETCH(QString, phone);
    // The context holds action 10, lead 20, opportunity 30, account 40 and phone 1199. No button
    // here passes on the action or the account, so crmAction and crmEntity stay 0.
    const CrmOpening o = CrmOpenings::forButton(CrmButton(button), {10, 20, 30, 40, QStringLiteral("1199")});
    QCOMPARE(o.request.className, QStringLiteral("TFExecute"));
    QCOMPARE(o.request.currentObjectCode, form);
    // Every opening runs the TFExecute class, with the table name as object code and FORM_ plus
    // that name as window name.
    QCOMPARE(o.request.windowName, QStringLiteral("FORM_") + form);
    QCOMPARE(o.edit, edit);
    QCOMPARE((QList<qint64>{o.request.recordKeyToEdit, o.request.crmLead, o.request.crmOpportunity}), members);
    QCOMPARE(o.request.crmPhone, phone);
    QCOMPARE(o.request.crmAction, 0);
    QCOMPARE(o.request.crmEntity, 0);
    QCOMPARE(o.request.recordKeyToOpen, 0);
}

void TestCrmService::filedMessagesAreWholeOrAbsent()
{
    PER_BACKEND(env, mEnvironments);
    Connection &d = env->inst->data();
    CrmService s = env->service();
    // Each message's content holds a zero byte and a byte that is not valid UTF-8 within an
    // explicit 20-byte length, so reading it back checks that the bytes are stored whole.
    const auto message = [](int n) {
        return CrmMailMessage{QDateTime(QDate(2026, 2, n), QTime(10, 0)), QStringLiteral("José Araújo"),
                              QStringLiteral("vendas@exemplo.com.br"), QStringLiteral("Cotação nº %1").arg(n),
                              QByteArray("Subject: x\r\n\r\ncorpo\0\xff", 20) + QByteArray::number(n)};
    };
    QList<CrmFiledMail> filed;
    // mails(1) lists the three messages filed with 1 as fileMail's second argument, while mails(2)
    // finds none.
    for (int n = 1; n <= 3; ++n)
        filed << s.fileMail(message(n), 1, 0);
    QCOMPARE(crmCount(d, QStringLiteral("CRM_EMAIL")), 3);
    const RowSet mails = s.mails(1);
    QCOMPARE(mails.rowCount(), 3);
    QCOMPARE(mails.value(2, QStringLiteral("ASSUNTO")).toString(), QStringLiteral("Cotação nº 3"));
    QCOMPARE(mails.value(2, QStringLiteral("DE")).toString(), QStringLiteral("José Araújo"));
    // The list's GED column holds the version key, and GED_VERSOES leads from it back to the
    // document key that fileMail returned.
    QCOMPARE(mails.value(2, QStringLiteral("GED")).toLongLong(), filed.at(2).gedVersao);
    QCOMPARE(s.mailContent(filed.at(2).gedVersao), message(3).content);
    QCOMPARE(d.selectValue(QStringLiteral("SELECT GED FROM GED_VERSOES WHERE GED_VERSAO = :V"),
                           {{QStringLiteral("V"), filed.at(2).gedVersao}})
                 .toLongLong(),
             filed.at(2).ged);
    // The first filed message's document carries this fixed remark.
    QCOMPARE(d.selectValue(QStringLiteral("SELECT OBSERVACOES FROM GED WHERE GED = :G"),
                           {{QStringLiteral("G"), filed.at(0).ged}})
                 .toString(),
             QStringLiteral("E-MAIL INTEGRADO COM OUTLOOK"));
    QCOMPARE(s.mails(2).rowCount(), 0);

    // The last insert fails: the message leaves nothing behind.
    const qint64 geds = crmCount(d, QStringLiteral("GED"));
    // With CRM_EMAIL renamed, the message's last insert fails after its document and version rows
    // were written.
    d.execute(QStringLiteral("ALTER TABLE CRM_EMAIL RENAME TO CRM_EMAIL_FORA"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, s.fileMail(message(4), 1, 0));
    // The table gets its name back so later tests on this backend find it.
    d.execute(QStringLiteral("ALTER TABLE CRM_EMAIL_FORA RENAME TO CRM_EMAIL"));
    // Unchanged counts mean the failed filing took its document and version rows back with it.
    QCOMPARE(crmCount(d, QStringLiteral("GED")), geds);
    QCOMPARE(crmCount(d, QStringLiteral("GED_VERSOES")), 3);
    QCOMPARE(crmCount(d, QStringLiteral("CRM_EMAIL")), 3);
}

QTEST_GUILESS_MAIN(TestCrmService)
#include "tst_crmservice.moc"
