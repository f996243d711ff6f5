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
    : SampleSession(std::move(installation), QStringLiteral("sample"), {})
{
}

SampleSession::SampleSession(std::unique_ptr<TestInstallation> installation, const QString &name,
                             const Extension &extend)
{
    // A test that changed its installation first keeps it, and the sample
    // is made there; any other takes a copy of the prepared one.
    const bool changed = !installation->untouched();
    if (changed) {
        inst = std::move(installation);
    } else {
        inst = TestInstallation::prepared(installation->backend(), name, [&extend](TestInstallation &t) {
            const std::unique_ptr<Connection> dictionary = t.openDictionary();
            const std::unique_ptr<Connection> data = t.openData();
            fillSampleBusiness(*dictionary, *data);
            if (extend)
                extend(*dictionary, *data);
        });
        installation.reset();
    }
    session.settings = inst->settings();
    session.options.setEdit(1, QStringLiteral("ADMIN"));
    session.dados = inst->openData();
    session.configureExecutionLog();
    session.dicionario = inst->openDictionary();
    if (changed) {
        fillSampleBusiness(*session.dicionario, *session.dados);
        if (extend)
            extend(*session.dicionario, *session.dados);
    }
}
