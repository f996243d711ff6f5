#include "SampleSession.h"

#include "SampleBusinessTables.h"

namespace {

// The sample tables, two clients and an order for each: made once per test
// program and backend, copied for every session after the first.
void fillSampleBusiness(Connection &dictionary, Connection &data)
{
    SampleBusinessTables::create(dictionary, data);
    data.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    data.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Bruno')"));
    data.execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE, TOTAL) VALUES (1, 10)"));
    data.execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE, TOTAL) VALUES (2, 20)"));
}

} // namespace

SampleSession::SampleSession(std::unique_ptr<TestInstallation> installation)
{
    // A test that changed its installation first keeps it, and the sample
    // is made there; any other takes a copy of the prepared one.
    const bool changed = !installation->untouched();
    if (changed) {
        inst = std::move(installation);
    } else {
        inst = TestInstallation::prepared(installation->backend(), QStringLiteral("sample"), [](TestInstallation &t) {
            fillSampleBusiness(*t.openDictionary(), *t.openData());
        });
        installation.reset();
    }
    session.settings = inst->settings();
    session.options.setEdit(1, QStringLiteral("ADMIN"));
    session.dados = inst->openData();
    session.configureExecutionLog();
    session.dicionario = inst->openDictionary();
    if (changed)
        fillSampleBusiness(*session.dicionario, *session.dados);
}
