// What the EDI tests share: an installation with its dictionary connection
// and the data connection's SQL runner, and export fields written short.
#pragma once

#include "TestInstallation.h"

#include "engine/edi/EdiLayouts.h"
#include "engine/form/DictionarySql.h"

#include <memory>

struct EdiDatabase
{
    std::unique_ptr<TestInstallation> inst;
    std::unique_ptr<Connection> dictionary;
    std::unique_ptr<DictionarySql> sql;

    // A fresh installation on the row's backend; false when it is not here.
    bool open()
    {
        inst = TestInstallation::forCurrentBackend();
        if (!inst)
            return false;
        dictionary = inst->openDictionary();
        DictionarySql::Context context;
        context.connection = &inst->data();
        sql = std::make_unique<DictionarySql>(context);
        return true;
    }
};

inline EdiExportField exportField(const QString &campo, int posicao, int tamanho, const QString &formatacao = {})
{
    EdiExportField f;
    f.campo = campo;
    f.posicao = posicao;
    f.tamanho = tamanho;
    f.formatacao = formatacao;
    return f;
}
