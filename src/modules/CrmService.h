// The CRM's lists and searches, widget-free, on the session's data and
// dictionary connections: accounts, the user's pending actions, leads and
// opportunities with their details, the special filters, and the messages
// filed under an account.
//
// Promises:
// - Every value a user typed or a row gave is bound; only the dictionary's
//   own special-filter statements are joined into the accounts statement,
//   as the installation's developers wrote them.
// - A search condition is built whole before anything runs: a box that
//   cannot be read (a non-numeric "Entidade") refuses the search with a
//   message naming it, and no box filled gives no rows.
// - A table the installation lacks is named in the error before any
//   statement runs on it.
// - Filing a message writes its GED, GED_VERSOES and CRM_EMAIL rows in one
//   transaction: a failure leaves none of them and the messages filed
//   before it whole. Keys come back from the inserts themselves.
#pragma once

#include "common/db/Connection.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

// The accounts page's search boxes, as typed.
struct CrmSearchBoxes
{
    QString nome;
    QString entidade;
    QString cidade;
    QString fone;
    QString cpfCnpj;
};

// A piece of WHERE clause with the values it binds.
struct CrmCondition
{
    QString sql;
    SqlParams params;
    bool isEmpty() const { return sql.isEmpty(); }
};

struct CrmSpecialFilter
{
    qint64 opcao = 0;
    QString descricao;
    QString instrucao;
};

// A message as read from a mailbox, with the bytes it was read from.
struct CrmMailMessage
{
    QDateTime data;
    QString de;
    QString para;
    QString assunto;
    QByteArray content;
};

// What filing one message wrote.
struct CrmFiledMail
{
    qint64 ged = 0;
    qint64 gedVersao = 0;
    qint64 crmEmail = 0;
};

class CrmService
{
public:
    // `user`: USUARIOS.USUARIO of the session; `login`: its LOGIN, whose
    // owners the leads and opportunities are read for.
    CrmService(Connection &dados, Connection &dicionario, qint64 user, QString login);

    // "%" + text + "%", every blank turned into "%".
    static QString containsPattern(const QString &text);
    // The "CPF/CNPJ" box as INSCRICAO_FEDERAL is written: 11 digits as
    // xxx.xxx.xxx-xx, 14 as xx.xxx.xxx/xxxx-xx, anything else as typed.
    static QString federalNumber(const QString &typed);
    // The accounts' search condition over the aliases of accounts() (A
    // ENTIDADES, E ENDERECOS, T TELEFONES); "1=2" when no box is filled.
    // Throws UserError for an "Entidade" box that is not a number.
    static CrmCondition entitySearch(const CrmSearchBoxes &boxes);
    // The accounts' replaceable line for a special filter; the key box is
    // bound as PARAMETRO when the statement names it, and must then be
    // filled ("Informe a Chave").
    static CrmCondition specialFilterClause(const QString &instrucao, const QString &key);
    // The actions' and leads' search line: `column` LIKE "%" + box + "%";
    // empty for an empty box.
    static CrmCondition likeClause(const QString &column, const QString &box);

    // ENTIDADE, NOME, NOME_FANTASIA, CONTATO, TIPO_ENDERECO, CIDADE, ESTADO,
    // PAIS, COR; distinct, by NOME, CONTATO, ESTADO, CIDADE. `clause` (a
    // special filter) takes the place of `search` when it is given.
    RowSet accounts(const CrmCondition &clause, const CrmCondition &search);
    QList<CrmSpecialFilter> specialFilters();

    // The user's pending actions, by FOLLOW_UP with empty ones last; `search`
    // from likeClause() on A.NOME or A.CIDADE.
    RowSet actions(const CrmCondition &search = {});
    // The owners the login may see, from UDF_USUARIO_PROPRIETARIOS_CRM.
    QVariantList owners();
    // `search` from likeClause() on L.NOME or L.FANTASIA.
    RowSet leads(const CrmCondition &search = {});
    RowSet leadActivities(qint64 lead);
    RowSet leadAppointments(qint64 lead);
    RowSet leadQualifications(qint64 lead);
    RowSet opportunities();
    RowSet opportunityActivities(qint64 oportunidade);
    RowSet opportunityAppointments(qint64 oportunidade);

    // "Baixar": STATUS 'B'. "Agendar": FOLLOW_UP := when.
    void closeAction(qint64 acao);
    void rescheduleAction(qint64 acao, const QDateTime &when);

    // Whether the dictionary has the form `code`.
    bool hasForm(const QString &code);
    // Whether the account has a row in PESSOAS_JURIDICAS / PESSOAS_FISICAS.
    bool isCompany(qint64 entidade);
    bool isPerson(qint64 entidade);

    // Files one message under the account (and action); one transaction.
    CrmFiledMail fileMail(const CrmMailMessage &message, qint64 entidade, qint64 acao);
    // CRM_EMAIL, DATA, DE, PARA, ASSUNTO, GED, ENTIDADE, ACAO of the
    // account's messages, by DATA.
    RowSet mails(qint64 entidade);
    // The stored bytes of a filed message's version.
    QByteArray mailContent(qint64 gedVersao);

    // Throws UserError naming the first of `tables` the installation lacks.
    void requireTables(const QStringList &tables);

private:
    QString daysSince(const QString &column) const;
    // " IN (:O1, ...)" over the owners, bound into `params`.
    QString ownersList(SqlParams &params);

    Connection &mDados;
    Connection &mDicionario;
    qint64 mUser;
    QString mLogin;
};
