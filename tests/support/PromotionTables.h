// The tables of flyers and progressive discounts a promotion review reads
// and writes, beside a PRODUTOS that has FAMILIA_PRODUTO and TIPO_PRECO,
// with one family ("Laticínios", 1). Made by hand: no dictionary of the
// tests describes them.
#pragma once

#include "common/db/Connection.h"

namespace PromotionTables {

inline void create(Connection &c)
{
    const QString date = c.backend() == Backend::Sqlite ? QStringLiteral("TEXT") : QStringLiteral("TIMESTAMP(3)");
    for (const QString &sql :
         {QStringLiteral("CREATE TABLE FAMILIAS_PRODUTOS (FAMILIA_PRODUTO NUMERIC(10) PRIMARY KEY, DESCRICAO VARCHAR(60))"),
          QStringLiteral("CREATE TABLE TABELAS_ENCARTES (TABELA_ENCARTE NUMERIC(10) PRIMARY KEY, VALIDADE_DE %1, "
                         "VALIDADE_ATE %1)").arg(date),
          QStringLiteral("CREATE TABLE TABELAS_ENCARTES_FAMILIAS (TABELA_ENCARTE NUMERIC(10), FAMILIA_PRODUTO NUMERIC(10), "
                         "PRECO_MAXIMO NUMERIC(15,2), PRECO_PADRAO NUMERIC(15,2), DESCONTO_PADRAO NUMERIC(15,2))"),
          QStringLiteral("CREATE TABLE TABELAS_ENCARTES_PRODUTOS (TABELA_ENCARTE NUMERIC(10), PRODUTO VARCHAR(20), "
                         "FAMILIA_PRODUTO NUMERIC(10), PRECO_MAXIMO NUMERIC(15,2), PRECO_VENDA NUMERIC(15,2), "
                         "DESCONTO_PADRAO NUMERIC(15,2))"),
          QStringLiteral("CREATE TABLE DESCONTOS_PROGRESSIVOS_FAMILIAS (DESCONTO_PROGRESSIVO_FAMILIA NUMERIC(10), "
                         "FAMILIA_PRODUTO NUMERIC(10), DESCRICAO VARCHAR(60), VALIDADE_INI %1, VALIDADE_FIM %1)")
              .arg(date),
          QStringLiteral("CREATE TABLE DESCONTOS_PROGRESSIVOS_FAMILIAS_QUANTIDADES (FORMULARIO_ORIGEM NUMERIC(15), "
                         "TAB_MASTER_ORIGEM NUMERIC(15), REG_MASTER_ORIGEM NUMERIC(15), QUANTIDADE NUMERIC(15,3), "
                         "DESCONTO NUMERIC(15,2))"),
          QStringLiteral("INSERT INTO FAMILIAS_PRODUTOS VALUES (1, 'Laticínios')")})
        c.execute(sql);
}

} // namespace PromotionTables
