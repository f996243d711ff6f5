#include "SampleSession.h"

#include "SampleBusinessTables.h"

SampleSession::SampleSession(std::unique_ptr<TestInstallation> installation) : inst(std::move(installation))
{
    session.settings = inst->settings();
    session.options.setEdit(1, QStringLiteral("ADMIN"));
    session.dados = inst->openData();
    session.configureExecutionLog();
    session.dicionario = inst->openDictionary();
    SampleBusinessTables::create(*session.dicionario, *session.dados);
    Connection &d = *session.dados;
    d.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    d.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Bruno')"));
    d.execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE, TOTAL) VALUES (1, 10)"));
    d.execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE, TOTAL) VALUES (2, 20)"));
}
