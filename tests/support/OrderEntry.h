// The sample order form's records without widgets, with nobody at the
// screen: orders typed in code and saved through the record operations and
// the save, as the save's benchmark and its reliability check both do.
#pragma once

#include "common/session/SessionState.h"
#include "engine/form/FormSession.h"
#include "engine/form/UnattendedPrompts.h"
#include "engine/records/RecordOperations.h"
#include "engine/records/SavePipeline.h"

#include <QVariantMap>

#include <memory>
#include <vector>

struct OrderEntry
{
    struct Item
    {
        QVariant product;
        QVariant quantity;
        QVariant price;
    };

    // Logs `session` in as ADMIN (user 1) on the connections it holds.
    static void logInAsAdmin(SessionState &session)
    {
        session.options.setEdit(1, QStringLiteral("ADMIN"));
        session.configureExecutionLog();
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    }

    // The order form "PEDIDOS" opened on `session`, which outlives it.
    explicit OrderEntry(SessionState &session)
    {
        OpenRequest opening;
        opening.currentObjectCode = QStringLiteral("PEDIDOS");
        form = FormSession::open(session, opening, &prompts);
        ops = std::make_unique<RecordOperations>(session, *form, prompts);
        ops->installMasterRules();
        save = std::make_unique<SavePipeline>(*ops);
    }

    Dataset &master() const { return form->model().masterDataSet(); }
    Dataset &items() const { return form->model().dataSet(1); }

    // Inserts an order with the `header` fields and `lines`, saves it and
    // returns its key. Throws what the operations throw.
    QString saveOrder(const QVariantMap &header, const std::vector<Item> &lines)
    {
        ops->insert();
        Dataset &m = master();
        for (auto it = header.cbegin(); it != header.cend(); ++it)
            m.fieldByName(it.key()).setValue(it.value());
        Dataset &d = items();
        for (const Item &line : lines) {
            d.append();
            d.fieldByName(QStringLiteral("PRODUTO")).setValue(line.product);
            d.fieldByName(QStringLiteral("QUANTIDADE")).setValue(line.quantity);
            d.fieldByName(QStringLiteral("PRECO")).setValue(line.price);
        }
        save->run();
        return ops->savedKey();
    }

    UnattendedPrompts prompts;
    std::unique_ptr<FormSession> form;
    std::unique_ptr<RecordOperations> ops;
    std::unique_ptr<SavePipeline> save;
};
