// One row the execution log's writer writes, or the end of one. Plain
// members rather than named values: a statement's log costs its caller no
// more than filling them.
#pragma once

#include <QString>

struct ExecutionLogRow
{
    enum class Kind {
        StatementStart, // EXECUCOES_SQL: CHAVE, SPID, TIPO, FUNCAO, LOCAL, SQL
        StatementEnd,   // `target`: the start's number; MENSAGEM
        ExecutionStart, // EXECUCOES_FUNCOES: USUARIO, TIPO, FUNCAO, SPID
        ExecutionEnd,   // `target`: the row's REGISTRO
        Message,        // EXECUCOES_MENSAGENS: CHAVE, MENSAGEM, USUARIO
    };
    Kind kind = Kind::Message;
    qint64 target = 0;
    qint64 key = 0;   // CHAVE
    qint64 spid = 0;  // SPID
    QString type;     // TIPO
    QString function; // FUNCAO
    QString place;    // LOCAL
    QString text;     // SQL of a start, MENSAGEM of an end or a message
    QString user;     // USUARIO
};
