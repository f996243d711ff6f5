// The postal-code table CEP as the postal-code searches read it, for the
// tests and benchmarks that make one beside the sample business.
#pragma once

#include "common/dictionary/DictionaryRows.h"

inline TableDef postalCodeTable()
{
    using DictionaryRows::field;
    const QString alpha = QStringLiteral("A");
    return DictionaryRows::table(QStringLiteral("CEP"), QStringLiteral("CEP"), 100201,
                                 {field(QStringLiteral("REGISTRO_CEP"), QStringLiteral("Registro"), QStringLiteral("+"), 10),
                                  field(QStringLiteral("CEP"), QStringLiteral("CEP"), alpha, 9),
                                  field(QStringLiteral("BAIRRO"), QStringLiteral("Bairro"), alpha, 40),
                                  field(QStringLiteral("ESTADO"), QStringLiteral("Estado"), alpha, 2),
                                  field(QStringLiteral("ENDERECO"), QStringLiteral("Endereço"), alpha, 100),
                                  field(QStringLiteral("CIDADE"), QStringLiteral("Cidade"), alpha, 60)});
}
