// A dictionary table as the program reads it: the TABELAS row, its CAMPOS
// rows in ORDEM order and its detail tables.
//
// Key field: the field with the smallest ORDEM. Description field: the next
// one. A table without fields has neither, and says so with a null pointer,
// never with an empty name.
#pragma once

#include "common/dictionary/FieldType.h"

#include <QList>
#include <QString>

#include <optional>

struct FieldDef
{
    QString tabela;
    int ordem = 0;
    QString campo;
    QString titulo;
    QString tipo;
    int tamanho = 0;
    // Empty when the row leaves DECIMAL empty, which the DDL refuses for "N".
    std::optional<int> decimal;
    QString lookup;
    int tipoLookup = 0;
    QString formatacao;
    QString minimo;
    QString maximo;
    QString padrao;
    QString requerido;
    int largura = 0;
    QString editavel;
    int linhas = 0;
    QString dadosTabela;
    QString dadosCampo;
    QString dadosChave;
    QString sqlCalculo;
    QString sqlValidacao;
    QString sqlRotina;
    QString msgRotina;
    QString lookupEspecial;
    QString help;

    std::optional<FieldType> type() const { return FieldTypes::fromCode(tipo); }
    bool isRequired() const { return requerido == QLatin1String("S"); }
    bool isEditable() const { return editavel == QLatin1String("S"); }
    bool hasLookup() const { return !lookup.trimmed().isEmpty(); }
    int lookupType() const { return FieldTypes::effectiveLookupType(tipoLookup); }
};

struct DetailDef
{
    int ordem = 0;
    QString detail;
};

// A stored routine run at the save of a window whose master is the table.
struct RoutineDef
{
    int ordem = 0;
    QString rotina; // an INSTRUCOES_SQL name
    QString retorno;

    bool testsResult() const { return retorno == QLatin1String("S"); }
};

// A detail field summed into a field of the master.
struct TotalOriginDef
{
    int ordem = 0;
    QString tabelaOrigem;
    QString campo;
};

struct TotalDef
{
    int ordem = 0;
    QString campo;
    QList<TotalOriginDef> origins;
};

struct IntegrationDef
{
    int ordem = 0;
    QString origem;
    int integracao = 0;
    QString sql;
    QString complemento;
};

struct TableDef
{
    QString tabela;
    QString descricao;
    QString tabelaGuia;
    QString totalizacao;
    QString validacaoFinal;
    QString integracoes;
    QString sqlTrigger;
    QString sqlIntegridade;
    QString sqlRestritiva;
    QString sqlValidacaoFinal;
    QString sqlInclusao;
    QString sqlAlteracao;
    QString sqlExclusao;
    QString sqlGravacao;
    QString sqlGravacaoFinal;
    qint64 numid = 0;
    QString lookupVisivel;

    // In ORDEM order.
    QList<FieldDef> fields;
    QList<DetailDef> details;

    bool hasGuideTable() const { return !tabelaGuia.trimmed().isEmpty(); }
    // The first field; null when the table has no fields.
    const FieldDef *keyField() const { return fields.isEmpty() ? nullptr : &fields.first(); }
    // The second field; null when the table has fewer than two.
    const FieldDef *descriptionField() const { return fields.size() < 2 ? nullptr : &fields.at(1); }
    // Compared without regard to case.
    const FieldDef *field(const QString &campo) const;
};
