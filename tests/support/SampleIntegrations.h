// The sample order form posting into the default integration targets:
// receivables, stock and accounting through the default INTEGRACAO, and
// store stock for stores 5 and 7, each an installation of the same backend
// reached through LOJAS by the address a user would type. Products 101 and
// 103 are stocked at store 5, 102 at store 7.
#pragma once

#include "SampleSession.h"
#include "TestInstallation.h"

#include "common/Decimal.h"
#include "common/session/SessionState.h"
#include "engine/integration/DefaultProcedures.h"

#include <memory>
#include <vector>

// Constructed over a sample session, it adds products 101 to 103, reads the PEDIDOS numids and
// installs the default procedures for integration types 1, 4 and 6. integrate() adds the
// INTEGRACOES rows, and makeStores() creates the store installations.
struct SampleIntegrations
{
    // The session whose data and dictionary the sample writes.
    SessionState &sampleSession;
    Backend backend;
    qint64 formNumId = 0;
    qint64 tableNumId = 0;
    // makeStores() pushes store 5 first and then store 7, so index 0 is store 5 and index 1 is
    // store 7, as store() assumes.
    std::vector<std::unique_ptr<TestInstallation>> stores;

    // A value that does not convert to a decimal falls back to a default-constructed Decimal
    // before it is truncated to an integer.
    static qint64 whole(const QVariant &value) { return Decimal::fromVariant(value).value_or(Decimal()).toInt64(); }

    SampleIntegrations(SessionState &s, Backend b) : sampleSession(s), backend(b)
    {
        for (const char *p : {"101", "102", "103"})
            sampleSession.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES (:P, 'Item')"),
                                   {{QStringLiteral("P"), QString::fromLatin1(p)}});
        // Both numids are read from the dictionary once, here. origin() embeds them in every SQL
        // text built afterwards.
        formNumId = whole(sampleSession.dicionario->selectValue(
            QStringLiteral("SELECT NUMID FROM FORMULARIOS WHERE FORMULARIO = 'PEDIDOS'")));
        tableNumId = whole(sampleSession.dicionario->selectValue(
            QStringLiteral("SELECT NUMID FROM TABELAS WHERE TABELA = 'PEDIDOS'")));
        // The target tables are created in TALVENOR's schema before install() runs, which receives
        // the same three types.
        for (const int type : {1, 4, 6})
            sampleSession.dados->execute(DefaultProcedures::targetTable(type).createStatement(
                sampleSession.dados->dialect(), sampleSession.dados->schemaOf(QStringLiteral("TALVENOR"))));
        DefaultProcedures::install(*sampleSession.dados, *sampleSession.dicionario, {1, 4, 6});
    }

    // For example, with numids 7 and 9 this gives "7 AS FORMULARIO_ORIGEM, 9 AS
    // TAB_MASTER_ORIGEM".
    QString origin() const
    {
        return QStringLiteral("%1 AS FORMULARIO_ORIGEM, %2 AS TAB_MASTER_ORIGEM").arg(formNumId).arg(tableNumId);
    }

    // The columns are positional. Types 1 and 4 read the order header, while 6 and 33 read one row
    // per item. Any other type gets an empty text.
    QString sqlOf(int type) const
    {
        const QString head = QStringLiteral("SELECT NULL, NULL, ") + origin() + QStringLiteral(", P.PEDIDO, ");
        switch (type) {
        case 1:
            return head + QStringLiteral("1, P.DATA, 11, NULL, 22, NULL, 1, 'Venda', NULL, 'D', P.TOTAL, P.CLIENTE "
                                         "FROM PEDIDOS P WHERE P.PEDIDO = :PEDIDO");
        case 4:
            // The document text is built from the order number: order 12 gives 'T-12'.
            return head + QStringLiteral("1, 'T-' || CAST(P.PEDIDO AS VARCHAR(10)), P.CLIENTE, P.DATA, P.DATA, P.DATA, NULL, 0, 0, 'N', 0, 'N', "
                                         "P.TOTAL, 0, 'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, NULL, NULL, 0, 1, NULL "
                                         "FROM PEDIDOS P WHERE P.PEDIDO = :PEDIDO");
        case 6:
        case 33:
            // Product 102 goes to store 7 and every other product to store 5, matching the
            // stocking described in the header. The cast needs product codes that are numeric
            // text. Type 33 adds one trailing NULL column.
            return QStringLiteral("SELECT I.ITEM, NULL, ") + origin() +
                   QStringLiteral(", I.PEDIDO, CASE WHEN I.PRODUTO = '102' THEN 7 ELSE 5 END, CAST(I.PRODUTO AS NUMERIC(15)), "
                                  "P.DATA, 0, I.QUANTIDADE, 0, 'N', P.PEDIDO, 1, P.CLIENTE") +
                   (type == 33 ? QStringLiteral(", NULL") : QString()) +
                   QStringLiteral(" FROM PEDIDOS_ITENS I JOIN PEDIDOS P ON P.PEDIDO = I.PEDIDO WHERE I.PEDIDO = :PEDIDO "
                                  "ORDER BY I.ITEM");
        }
        return {};
    }

    // Rows take ORDEM 10, 20, 30 in list order, with ORIGEM "I" followed by that ORDEM. For
    // example, {1, 6} inserts (10, 'I10', 1) and (20, 'I20', 6).
    void integrate(const QList<int> &types)
    {
        int ordem = 10;
        for (const int type : types) {
            sampleSession.dicionario->execute(
                QStringLiteral("INSERT INTO INTEGRACOES (TABELA, ORDEM, ORIGEM, INTEGRACAO, SQL) VALUES ('PEDIDOS', :O, :G, :T, :S)"),
                {{QStringLiteral("O"), ordem},
                 {QStringLiteral("G"), QStringLiteral("I%1").arg(ordem)},
                 {QStringLiteral("T"), type},
                 {QStringLiteral("S"), sqlOf(type)}});
            ordem += 10;
        }
    }

    // Stores 5 and 7: installations of the same backend, reached through
    // LOJAS by the address a user would type.
    void makeStores()
    {
        // Each store gets a fresh installation of the session's backend. Its address is written
        // into LOJAS as soon as it exists.
        for (const int store : {5, 7}) {
            stores.push_back(TestInstallation::create(backend));
            pointStore(store, stores.back()->serverText());
        }
    }

    // Deleting before inserting lets repeated calls repoint a store without leaving duplicate
    // LOJAS rows.
    void pointStore(int store, const QString &address)
    {
        sampleSession.dados->execute(QStringLiteral("DELETE FROM LOJAS WHERE LOJA = :L"), {{QStringLiteral("L"), store}});
        sampleSession.dados->execute(QStringLiteral("INSERT INTO LOJAS (LOJA, IP_SERVIDOR_LOJA, BANCO_LOJA) VALUES (:L, :A, 'TALVENOR')"),
                               {{QStringLiteral("L"), store}, {QStringLiteral("A"), address}});
    }

    // Any number other than 5 maps to the second store. This requires makeStores() to have run, or
    // at() fails.
    TestInstallation &store(int number) { return *stores.at(number == 5 ? 0 : 1); }

    // The store's movements as "product:out" in product order.
    QStringList movementsAt(int number)
    {
        // Rows are sorted by product and then by outgoing quantity, so the list is stable. For
        // example, product 101 with 2 out gives "101:2".
        const RowSet rows = store(number).data().select(
            QStringLiteral("SELECT PRODUTO, SAIDA FROM ESTOQUE_MOVIMENTOS ORDER BY PRODUTO, SAIDA"));
        QStringList list;
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            list << QStringLiteral("%1:%2").arg(whole(rows.value(i, 0))).arg(whole(rows.value(i, 1)));
        return list;
    }
};
