/*
 * Builds and runs the CRM's queries and writes against two connections: `mDados` for business rows
 * and `mDicionario` for dictionary tables such as FILTROS_ESPECIAIS and FORMULARIOS. Search boxes
 * become a CrmCondition: SQL text plus its bound parameters. The list methods append that text to
 * fixed SELECTs. Most methods first call requireTables, so an installation without a table gets a
 * user message instead of a database error. Lead and opportunity lists are limited to the owners a
 * server procedure returns for the login. fileMail stores an e-mail as three linked rows inside
 * one transaction.
 */
#include "modules/CrmService.h"

#include "common/Errors.h"
#include "common/db/ServerProcedure.h"
#include "common/db/SqlText.h"
#include "common/db/StatementRunner.h"

namespace {

QString crmDigitsOf(const QString &text)
{
    // Keeps only digit characters, so "111.222.333-44" gives "11122233344".
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

// Letter case never decides a match, on either backend.
QString crmLike(const QString &expression, const QString &parameter)
{
    // Both the column and the pattern are uppercased, so "silva" matches "SILVA".
    return QStringLiteral("UPPER(%1) LIKE UPPER(:%2)").arg(expression, parameter);
}

const QString kAccountsHead = QStringLiteral(
    "SELECT DISTINCT A.ENTIDADE, A.NOME, A.NOME_FANTASIA, T.CONTATO, E.TIPO_ENDERECO, E.CIDADE, E.ESTADO, E.PAIS, "
    "A.COR FROM ENTIDADES A LEFT JOIN ENDERECOS E ON E.ENTIDADE = A.ENTIDADE "
    "LEFT JOIN TELEFONES T ON T.ENTIDADE = A.ENTIDADE ");
const QString kAccountsOrder = QStringLiteral(" ORDER BY A.NOME, T.CONTATO, E.ESTADO, E.CIDADE");

} // namespace

CrmService::CrmService(Connection &dados, Connection &dicionario, qint64 user, QString login)
    : mDados(dados), mDicionario(dicionario), mUser(user), mLogin(std::move(login))
{
}

QString CrmService::containsPattern(const QString &text)
{
    // Spaces become wildcards, so the words must appear in order with anything between them: "joao
    // silva" gives "%joao%silva%".
    QString p = QLatin1Char('%') + text + QLatin1Char('%');
    p.replace(QLatin1Char(' '), QLatin1Char('%'));
    return p;
}

QString CrmService::federalNumber(const QString &typed)
{
    // Measured in digits: a punctuated CPF is as long as a bare CNPJ.
    const QString d = crmDigitsOf(typed);
    // Fourteen digits are formatted as a CNPJ: "11222333000144" gives "11.222.333/0001-44".
    if (d.size() == 14)
        return d.mid(0, 2) + QLatin1Char('.') + d.mid(2, 3) + QLatin1Char('.') + d.mid(5, 3) + QLatin1Char('/') +
               d.mid(8, 4) + QLatin1Char('-') + d.mid(12, 2);
    // Eleven digits are formatted as a CPF: "11122233344" gives "111.222.333-44".
    if (d.size() == 11)
        return d.mid(0, 3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3) + QLatin1Char('-') +
               d.mid(9, 2);
    // Any other digit count keeps the typed text, punctuation included, only trimmed.
    return typed.trimmed();
}

CrmCondition CrmService::entitySearch(const CrmSearchBoxes &boxes)
{
    CrmCondition c;
    QStringList parts;
    // Filled boxes are combined with AND; one name pattern is tested against both the legal and
    // the trade name.
    if (!boxes.nome.isEmpty()) {
        c.params.set(QStringLiteral("NOME"), containsPattern(boxes.nome));
        parts << QStringLiteral("(%1 OR %2)")
                     .arg(crmLike(QStringLiteral("A.NOME"), QStringLiteral("NOME")),
                          crmLike(QStringLiteral("A.NOME_FANTASIA"), QStringLiteral("NOME")));
    }
    if (!boxes.entidade.trimmed().isEmpty()) {
        bool ok = false;
        const qint64 entidade = boxes.entidade.trimmed().toLongLong(&ok);
        // A non-numeric entity box is refused with a message instead of being ignored.
        if (!ok)
            throw UserError(QStringLiteral("Entidade Inválida: \"%1\"...").arg(boxes.entidade.trimmed()));
        c.params.set(QStringLiteral("ENTIDADE"), entidade);
        parts << QStringLiteral("A.ENTIDADE = :ENTIDADE");
    }
    if (!boxes.cidade.isEmpty()) {
        c.params.set(QStringLiteral("CIDADE"), containsPattern(boxes.cidade));
        // Entities with no address row (city NULL through the LEFT JOIN) stay in the result when a
        // city is typed.
        parts << QStringLiteral("(%1 OR E.CIDADE IS NULL)").arg(crmLike(QStringLiteral("E.CIDADE"), QStringLiteral("CIDADE")));
    }
    if (!boxes.fone.isEmpty()) {
        c.params.set(QStringLiteral("FONE"), containsPattern(boxes.fone));
        // DDD and number are joined as text, so a pattern typed without a space between them can
        // still match across both columns.
        parts << crmLike(QStringLiteral("CAST(T.DDD AS VARCHAR(5)) || CAST(T.NUMERO AS VARCHAR(20))"),
                         QStringLiteral("FONE"));
    }
    if (!boxes.cpfCnpj.isEmpty()) {
        c.params.set(QStringLiteral("INSCRICAO"), containsPattern(federalNumber(boxes.cpfCnpj)));
        parts << crmLike(QStringLiteral("A.INSCRICAO_FEDERAL"), QStringLiteral("INSCRICAO"));
    }
    // No filled box gives "1=2", so an empty search returns no rows instead of every account.
    c.sql = parts.isEmpty() ? QStringLiteral("1=2") : parts.join(QStringLiteral(" AND "));
    return c;
}

CrmCondition CrmService::specialFilterClause(const QString &instrucao, const QString &key)
{
    CrmCondition c;
    c.sql = QStringLiteral("WHERE A.ENTIDADE IN ( ") + instrucao + QStringLiteral(")");
    // The key is bound and required only when the filter's own SQL names :PARAMETRO; otherwise it
    // is ignored.
    if (SqlText::parameterNames(c.sql).contains(QStringLiteral("PARAMETRO"))) {
        if (key.isEmpty())
            throw UserError(QStringLiteral("Informe a Chave"));
        c.params.set(QStringLiteral("PARAMETRO"), key);
    }
    return c;
}

CrmCondition CrmService::likeClause(const QString &column, const QString &box)
{
    CrmCondition c;
    if (box.isEmpty())
        return c;
    // Unlike containsPattern, spaces stay literal here, and an empty box yields a default
    // condition with no SQL.
    c.sql = crmLike(column, QStringLiteral("BUSCA"));
    c.params.set(QStringLiteral("BUSCA"), QLatin1Char('%') + box + QLatin1Char('%'));
    return c;
}

void CrmService::requireTables(const QStringList &tables)
{
    for (const QString &t : tables) {
        // Each table is checked in the data connection's database; the first missing one stops the
        // call.
        if (!mDados.tableExists(mDados.params().database, t))
            throw UserError(QStringLiteral("A Tabela %1 Não Existe Nesta Instalação...").arg(t));
    }
}

RowSet CrmService::accounts(const CrmCondition &clause, const CrmCondition &search)
{
    requireTables({QStringLiteral("ENTIDADES"), QStringLiteral("ENDERECOS"), QStringLiteral("TELEFONES")});
    if (!clause.isEmpty()) {
        // The special filter is the installation's own SQL: it goes through
        // the dictionary runner's rewrites, as every dictionary text does.
        StatementRunner runner(mDados);
        return runner.run(kAccountsHead + clause.sql + kAccountsOrder, clause.params);
    }
    // The search path also returns no rows when nothing was typed.
    const QString where = search.isEmpty() ? QStringLiteral("1=2") : search.sql;
    return mDados.select(kAccountsHead + QStringLiteral("WHERE ") + where + kAccountsOrder, search.params);
}

QList<CrmSpecialFilter> CrmService::specialFilters()
{
    const RowSet rows = mDicionario.select(
        QStringLiteral("SELECT OPCAO, DESCRICAO, INSTRUCAO FROM FILTROS_ESPECIAIS ORDER BY DESCRICAO, OPCAO"));
    QList<CrmSpecialFilter> out;
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        out.append({rows.value(i, 0).toLongLong(), rows.value(i, 1).toString(), rows.value(i, 2).toString()});
    return out;
}

QString CrmService::daysSince(const QString &column) const
{
    const SqlDialect &d = mDados.dialect();
    // Whole seconds up to now are divided by 86400, the seconds in a day, so 172800 seconds gives
    // 2.
    return QStringLiteral("(%1 / 86400)").arg(d.wholeSecondsBetween(column, d.currentTimestamp()));
}

RowSet CrmService::actions(const CrmCondition &search)
{
    requireTables({QStringLiteral("ACOES"), QStringLiteral("TIPOS_ACOES")});
    SqlParams params = search.params;
    // Only the logged-in user's actions with STATUS 'P' are listed.
    params.set(QStringLiteral("USUARIO"), mUser);
    // Actions without a follow-up come after every dated one.
    params.set(QStringLiteral("SEM_FOLLOW_UP"), QDateTime(QDate(2999, 12, 31), QTime(0, 0)));
    // The search text is appended with AND after the fixed conditions; an empty search adds
    // nothing.
    const QString line = search.isEmpty() ? QString() : QStringLiteral(" AND ") + search.sql;
    return mDados.select(
        QStringLiteral("SELECT A.ACAO, A.TAB_MASTER_ORIGEM, A.REG_MASTER_ORIGEM, A.FORMULARIO_ORIGEM, A.NOME, A.CONTATO, "
                       "A.TIPO_ENDERECO, A.ENDERECO, A.NUMERO, A.COMPLEMENTO, A.BAIRRO, A.CEP, A.CIDADE, A.ESTADO, "
                       "A.TELEFONE, A.FOLLOW_UP, T.DESCRICAO AS DESCR_ACAO, T.SCRIPT, A.STATUS, A.FORMULARIO, "
                       "A.ENTIDADE FROM ACOES A LEFT JOIN TIPOS_ACOES T ON T.TIPO_ACAO = A.TIPO_ACAO "
                       "WHERE A.USUARIO_LOGADO = :USUARIO AND A.STATUS = 'P'") +
            line + QStringLiteral(" ORDER BY COALESCE(A.FOLLOW_UP, :SEM_FOLLOW_UP), A.ACAO"),
        params);
}

QVariantList CrmService::owners()
{
    StatementRunner runner(mDados);
    // The login is the procedure's only argument, and it runs through the data connection's
    // runner.
    const RowSet rows = ServerProcedure::call(runner, mDicionario, QStringLiteral("UDF_USUARIO_PROPRIETARIOS_CRM"),
                                              {mLogin});
    // The column is found by name, and the first column is used when the procedure returns another
    // name.
    int column = rows.columnIndex(QStringLiteral("USUARIO_PROPRIETARIO"));
    if (column < 0)
        column = 0;
    QVariantList out;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        // Null owners are skipped, so they never become an IN member.
        if (!rows.value(i, column).isNull())
            out.append(rows.value(i, column));
    }
    return out;
}

QString CrmService::ownersList(SqlParams &params)
{
    const QVariantList list = owners();
    if (list.isEmpty())
        return QStringLiteral(" IN (NULL)");
    QStringList names;
    for (int i = 0; i < list.size(); ++i) {
        // Each owner gets its own bound name: two owners give " IN (:DONO1, :DONO2)".
        const QString name = QStringLiteral("DONO%1").arg(i + 1);
        params.set(name, list.at(i));
        names << QLatin1Char(':') + name;
    }
    return QStringLiteral(" IN (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

RowSet CrmService::leads(const CrmCondition &search)
{
    requireTables({QStringLiteral("LEADS"), QStringLiteral("STATUS_LEADS")});
    SqlParams params = search.params;
    // The owner list is appended directly after "WHERE L.PROPRIETARIO" and binds its names into
    // the same `params` as the search.
    const QString in = ownersList(params);
    const QString line = search.isEmpty() ? QString() : QStringLiteral(" AND ") + search.sql;
    return mDados.select(
        QStringLiteral("SELECT L.PROPRIETARIO, L.LEAD, L.NOME, L.FANTASIA AS EMPRESA, L.TELEFONE, L.CELULAR, L.EMAIL, "
                       "S.DESCRICAO AS STATUS, L.DATA_HORA, L.ULTIMA_ATIVIDADE, %1 AS DIAS "
                       "FROM LEADS L LEFT JOIN STATUS_LEADS S ON S.STATUS = L.STATUS WHERE L.PROPRIETARIO")
                .arg(daysSince(QStringLiteral("L.ULTIMA_ATIVIDADE"))) +
            in + line + QStringLiteral(" ORDER BY L.NOME, L.LEAD"),
        params);
}

RowSet CrmService::leadActivities(qint64 lead)
{
    requireTables({QStringLiteral("LEADS_ATIVIDADES"), QStringLiteral("ATIVIDADES_CRM")});
    return mDados.select(
        QStringLiteral("SELECT A.LEAD_ATIVIDADE, A.LEAD, A.DATA_HORA, C.DESCRICAO AS ATIVIDADE, U.NOME AS USUARIO, "
                       "A.DESCRICAO FROM LEADS_ATIVIDADES A LEFT JOIN ATIVIDADES_CRM C ON C.ATIVIDADE = A.ATIVIDADE "
                       "LEFT JOIN USUARIOS U ON U.USUARIO = A.USUARIO_LOGADO WHERE A.LEAD = :LEAD "
                       "ORDER BY A.DATA_HORA, A.LEAD_ATIVIDADE"),
        {{QStringLiteral("LEAD"), lead}});
}

RowSet CrmService::leadAppointments(qint64 lead)
{
    requireTables({QStringLiteral("LEADS_COMPROMISSOS")});
    return mDados.select(QStringLiteral("SELECT LEAD_COMPROMISSO, LEAD, AGENDAMENTO, DESCRICAO FROM LEADS_COMPROMISSOS "
                                        "WHERE LEAD = :LEAD ORDER BY AGENDAMENTO, LEAD_COMPROMISSO"),
                         {{QStringLiteral("LEAD"), lead}});
}

RowSet CrmService::leadQualifications(qint64 lead)
{
    requireTables({QStringLiteral("LEADS_QUALIFICACOES"), QStringLiteral("TIPOS_QUALIFICACOES")});
    return mDados.select(QStringLiteral("SELECT Q.LEAD_QUALIFICACAO, Q.LEAD, T.DESCRICAO, Q.OBSERVACAO "
                                        "FROM LEADS_QUALIFICACOES Q LEFT JOIN TIPOS_QUALIFICACOES T "
                                        "ON T.TIPO_QUALIFICACAO = Q.TIPO_QUALIFICACAO WHERE Q.LEAD = :LEAD "
                                        "ORDER BY Q.LEAD_QUALIFICACAO"),
                         {{QStringLiteral("LEAD"), lead}});
}

RowSet CrmService::opportunities()
{
    requireTables({QStringLiteral("OPORTUNIDADES"), QStringLiteral("STATUS_OPORTUNIDADES"), QStringLiteral("ENTIDADES")});
    SqlParams params;
    const QString in = ownersList(params);
    return mDados.select(
        QStringLiteral("SELECT O.OPORTUNIDADE, O.DATA_HORA, O.EMPRESA_USUARIA, E.NOME, O.SINTESE, S.DESCRICAO AS STATUS, "
                       "O.PROBABILIDADE, O.ULTIMA_ATIVIDADE, %1 AS DIAS, O.ENTIDADE "
                       "FROM OPORTUNIDADES O LEFT JOIN ENTIDADES E ON E.ENTIDADE = O.ENTIDADE "
                       "LEFT JOIN STATUS_OPORTUNIDADES S ON S.STATUS = O.STATUS WHERE O.PROPRIETARIO")
                .arg(daysSince(QStringLiteral("O.ULTIMA_ATIVIDADE"))) +
            in + QStringLiteral(" ORDER BY O.DATA_HORA, O.OPORTUNIDADE"),
        params);
}

RowSet CrmService::opportunityActivities(qint64 oportunidade)
{
    requireTables({QStringLiteral("OPORTUNIDADES_ATIVIDADES"), QStringLiteral("ATIVIDADES_CRM")});
    return mDados.select(
        QStringLiteral("SELECT A.OPORTUNIDADE_ATIVIDADE, A.OPORTUNIDADE, A.DATA_HORA, C.DESCRICAO AS ATIVIDADE, "
                       "U.NOME AS USUARIO, A.DESCRICAO FROM OPORTUNIDADES_ATIVIDADES A "
                       "LEFT JOIN ATIVIDADES_CRM C ON C.ATIVIDADE = A.ATIVIDADE "
                       "LEFT JOIN USUARIOS U ON U.USUARIO = A.USUARIO_LOGADO WHERE A.OPORTUNIDADE = :OPORTUNIDADE "
                       "ORDER BY A.DATA_HORA, A.OPORTUNIDADE_ATIVIDADE"),
        {{QStringLiteral("OPORTUNIDADE"), oportunidade}});
}

RowSet CrmService::opportunityAppointments(qint64 oportunidade)
{
    requireTables({QStringLiteral("OPORTUNIDADES_COMPROMISSOS")});
    return mDados.select(
        QStringLiteral("SELECT OPORTUNIDADE_COMPROMISSO, OPORTUNIDADE, AGENDAMENTO, DESCRICAO FROM OPORTUNIDADES_COMPROMISSOS "
                       "WHERE OPORTUNIDADE = :OPORTUNIDADE ORDER BY AGENDAMENTO, OPORTUNIDADE_COMPROMISSO"),
        {{QStringLiteral("OPORTUNIDADE"), oportunidade}});
}

void CrmService::closeAction(qint64 acao)
{
    requireTables({QStringLiteral("ACOES")});
    // Setting STATUS to 'B' takes the action out of actions(), which lists only 'P'; no row
    // updated means the action was deleted.
    if (mDados.execute(QStringLiteral("UPDATE ACOES SET STATUS = 'B' WHERE ACAO = :ACAO"),
                       {{QStringLiteral("ACAO"), acao}}) == 0)
        throw UserError(QStringLiteral("A Ação %1 Não Existe Mais...").arg(acao));
}

void CrmService::rescheduleAction(qint64 acao, const QDateTime &when)
{
    requireTables({QStringLiteral("ACOES")});
    // An invalid date is refused before anything is written.
    if (!when.isValid())
        throw UserError(QStringLiteral("Informe a Data do Follow-up..."));
    if (mDados.execute(QStringLiteral("UPDATE ACOES SET FOLLOW_UP = :QUANDO WHERE ACAO = :ACAO"),
                       {{QStringLiteral("QUANDO"), when}, {QStringLiteral("ACAO"), acao}}) == 0)
        throw UserError(QStringLiteral("A Ação %1 Não Existe Mais...").arg(acao));
}

bool CrmService::hasForm(const QString &code)
{
    // Form codes are looked up in the dictionary connection, not the data one.
    return mDicionario
               .selectValue(QStringLiteral("SELECT COUNT(*) FROM FORMULARIOS WHERE FORMULARIO = :F"),
                            {{QStringLiteral("F"), code}})
               .toLongLong() > 0;
}

bool CrmService::isCompany(qint64 entidade)
{
    requireTables({QStringLiteral("PESSOAS_JURIDICAS")});
    return mDados
               .selectValue(QStringLiteral("SELECT COUNT(*) FROM PESSOAS_JURIDICAS WHERE ENTIDADE = :E"),
                            {{QStringLiteral("E"), entidade}})
               .toLongLong() > 0;
}

bool CrmService::isPerson(qint64 entidade)
{
    requireTables({QStringLiteral("PESSOAS_FISICAS")});
    return mDados
               .selectValue(QStringLiteral("SELECT COUNT(*) FROM PESSOAS_FISICAS WHERE ENTIDADE = :E"),
                            {{QStringLiteral("E"), entidade}})
               .toLongLong() > 0;
}

CrmFiledMail CrmService::fileMail(const CrmMailMessage &message, qint64 entidade, qint64 acao)
{
    // The dialect's current-timestamp expression is spliced into both GED inserts as SQL text, not
    // bound as a value.
    const QString now = mDados.dialect().currentTimestamp();
    CrmFiledMail filed;
    Transaction transaction(mDados);
    // Each insert returns its generated key, and the next insert uses it: GED's key goes into
    // GED_VERSOES, and the version's key goes into CRM_EMAIL's GED column.
    filed.ged = mDados
                    .insertReturning(QStringLiteral("GED"),
                                     QStringLiteral("INSERT INTO GED (DATA_HORA, USUARIO_LOGADO, ENTIDADE, ACAO, "
                                                    "VISUALIZACAO_PUBLICA, OBSERVACOES) VALUES (%1, :USUARIO, "
                                                    ":ENTIDADE, :ACAO, 'S', :OBS)")
                                         .arg(now),
                                     {{QStringLiteral("USUARIO"), mUser},
                                      {QStringLiteral("ENTIDADE"), entidade},
                                      {QStringLiteral("ACAO"), acao},
                                      {QStringLiteral("OBS"), QStringLiteral("E-MAIL INTEGRADO COM OUTLOOK")}},
                                     {QStringLiteral("GED")})
                    .firstValue()
                    .toLongLong();
    filed.gedVersao = mDados
                          .insertReturning(QStringLiteral("GED_VERSOES"),
                                           QStringLiteral("INSERT INTO GED_VERSOES (GED, VERSAO, DATA_HORA, "
                                                          "USUARIO_LOGADO, CONTEUDO) VALUES (:GED, 1, %1, :USUARIO, "
                                                          ":CONTEUDO)")
                                               .arg(now),
                                           {{QStringLiteral("GED"), filed.ged},
                                            {QStringLiteral("USUARIO"), mUser},
                                            {QStringLiteral("CONTEUDO"), message.content}},
                                           {QStringLiteral("GED_VERSAO")})
                          .firstValue()
                          .toLongLong();
    filed.crmEmail =
        mDados
            .insertReturning(QStringLiteral("CRM_EMAIL"),
                             QStringLiteral("INSERT INTO CRM_EMAIL (DATA, DE, PARA, ASSUNTO, GED, ENTIDADE, ACAO) "
                                            "VALUES (:DATA, :DE, :PARA, :ASSUNTO, :GED, :ENTIDADE, :ACAO)"),
                             {{QStringLiteral("DATA"), message.data.isValid() ? QVariant(message.data) : QVariant()},
                              {QStringLiteral("DE"), message.de.left(255)},
                              {QStringLiteral("PARA"), message.para},
                              {QStringLiteral("ASSUNTO"), message.assunto.left(255)},
                              {QStringLiteral("GED"), filed.gedVersao},
                              {QStringLiteral("ENTIDADE"), entidade},
                              {QStringLiteral("ACAO"), acao}},
                             {QStringLiteral("CRM_EMAIL")})
            .firstValue()
            .toLongLong();
    // The three inserts are committed together only after the last one returns its key.
    transaction.commit();
    return filed;
}

RowSet CrmService::mails(qint64 entidade)
{
    return mDados.select(QStringLiteral("SELECT CRM_EMAIL, DATA, DE, PARA, ASSUNTO, GED, ENTIDADE, ACAO FROM CRM_EMAIL "
                                        "WHERE ENTIDADE = :ENTIDADE ORDER BY DATA, CRM_EMAIL"),
                         {{QStringLiteral("ENTIDADE"), entidade}});
}

QByteArray CrmService::mailContent(qint64 gedVersao)
{
    const RowSet row = mDados.select(QStringLiteral("SELECT CONTEUDO FROM GED_VERSOES WHERE GED_VERSAO = :V"),
                                     {{QStringLiteral("V"), gedVersao}});
    // A version that no longer exists gives the user a message instead of an empty content.
    if (row.isEmpty())
        throw UserError(QStringLiteral("A Mensagem Arquivada Não Existe Mais..."));
    return row.firstValue().toByteArray();
}
