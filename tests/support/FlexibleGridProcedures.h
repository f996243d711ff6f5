// The installation's two flexible-grid procedures for tests: a PL/pgSQL
// function on PostgreSQL, an INSTRUCOES_SQL text on SQLite. The first lays
// out two colours ("AZUL", "VERDE") of the line; the second writes each
// colour's line 6, columns 1 and 2 summed, into DOCUMENTO_GRADE (COR,
// QUANTIDADE), which the caller makes.
#pragma once

#include "common/db/Connection.h"

#include <QRegularExpression>
#include <QStringList>

namespace FlexibleGridProcedures {

// Makes (or replaces) the installation's procedure `name` of these
// statements, with :P1..:P4 for the four origin values.
inline void installProcedure(Connection &data, Connection &dictionary, const QString &name, const QStringList &statements)
{
    if (data.backend() == Backend::Postgres) {
        QStringList body = statements;
        for (QString &s : body)
            s.replace(QRegularExpression(QStringLiteral(":(P\\d)")), QStringLiteral("\\1"));
        data.execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1(P1 NUMERIC, P2 NUMERIC, P3 NUMERIC, "
                                    "P4 NUMERIC) RETURNS VOID LANGUAGE plpgsql AS $BODY$\nBEGIN\n%2;\nEND\n$BODY$")
                         .arg(name, body.join(QStringLiteral(";\n"))));
    } else {
        dictionary.execute(QStringLiteral("DELETE FROM INSTRUCOES_SQL WHERE SQL = :N"), {{QStringLiteral("N"), name}});
        dictionary.execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES (:N, :T)"),
                           {{QStringLiteral("N"), name}, {QStringLiteral("T"), statements.join(QStringLiteral(";\n"))}});
    }
}

inline void install(Connection &data, Connection &dictionary)
{
    const QStringList generate{
        QStringLiteral("DELETE FROM GRADE_FLEXIVEL WHERE FORMULARIO_ORIGEM = :P1 AND TAB_MASTER_ORIGEM = :P2 "
                       "AND REG_MASTER_ORIGEM = :P3 AND PRE_PRODUTO = :P4"),
        QStringLiteral("INSERT INTO GRADE_FLEXIVEL (FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, "
                       "PRE_PRODUTO, DESCRICAO, COR, TITULO_01, TITULO_06, LINHA_01_01, LINHA_01_02, LINHA_02_01, "
                       "LINHA_06_15) VALUES "
                       "(:P1, :P2, :P3, :P4, 'Camisa Polo', 'AZUL', 'Tamanhos', 'Pedido', 'P', 'M', 5, 9), "
                       "(:P1, :P2, :P3, :P4, 'Camisa Polo', 'VERDE', 'Tamanhos', 'Pedido', 'P', 'M', 2, 9)")};
    const QStringList giveBack{QStringLiteral(
        "INSERT INTO DOCUMENTO_GRADE (COR, QUANTIDADE) SELECT COR, COALESCE(LINHA_06_01, 0) + "
        "COALESCE(LINHA_06_02, 0) FROM GRADE_FLEXIVEL WHERE FORMULARIO_ORIGEM = :P1 AND TAB_MASTER_ORIGEM = :P2 "
        "AND REG_MASTER_ORIGEM = :P3 AND PRE_PRODUTO = :P4")};
    installProcedure(data, dictionary, QStringLiteral("GERAR_GRADE_FLEXIVEL"), generate);
    installProcedure(data, dictionary, QStringLiteral("RETORNO_GRADE_FLEXIVEL"), giveBack);
}

}  // namespace FlexibleGridProcedures
