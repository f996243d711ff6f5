// Reads one form definition from the dictionary connection in six queries,
// whatever the number of views and fields.
#pragma once

#include "common/db/Connection.h"
#include "common/dictionary/FormDef.h"

class FormDictionary
{
public:
    explicit FormDictionary(Connection &dictionary);

    // Nothing when the form has no FORMULARIOS row.
    std::optional<FormDef> form(const QString &formulario);

private:
    void readViews(FormDef &form);
    void readDetails(FormDef &form);

    Connection &mConnection;
};
