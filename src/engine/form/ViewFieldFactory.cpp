#include "engine/form/ViewFieldFactory.h"

#include "common/Errors.h"
#include "common/dictionary/FieldDefault.h"
#include "common/dictionary/FieldType.h"

namespace ViewFieldFactory {

namespace {

const QString kPasswordFormat = QStringLiteral("SENHA");
const QString kAccountField = QStringLiteral("CONTA_CONTABIL");

struct TypeRow
{
    FieldKind kind;
    QString editMask;
    bool text = false; // A, L, S: quoted defaults, FORMATACAO as edit mask
};

std::optional<TypeRow> typeRow(const QString &tipo)
{
    // "S" is a text of the views alone; the tables never hold it.
    if (tipo == QLatin1String("S"))
        return TypeRow{FieldKind::String, {}, true};
    const std::optional<FieldType> type = FieldTypes::fromCode(tipo);
    if (!type)
        return std::nullopt;
    switch (*type) {
    case FieldType::Number:
        return TypeRow{FieldKind::Number, {}};
    case FieldType::AutoNumber:
        return TypeRow{FieldKind::Identity, {}};
    case FieldType::Date:
        return TypeRow{FieldKind::DateTime, QStringLiteral("##/##/####")};
    case FieldType::DateTime:
        return TypeRow{FieldKind::DateTime, QStringLiteral("##/##/#### ##:##:##")};
    case FieldType::Memo:
        return TypeRow{FieldKind::Memo, {}};
    case FieldType::Alpha:
    case FieldType::Logical:
        return TypeRow{FieldKind::String, {}, true};
    default:
        // Long texts, row versions and floats get no field in a form.
        return std::nullopt;
    }
}

[[noreturn]] void refuseDefault(const FieldDef &field, const QString &expression)
{
    throw UserError(QStringLiteral("Valor Padrão Inválido para o Campo %1 da Tabela %2: %3\r\n"
                                   "Use um Número, um Texto entre Aspas Simples ou GETDATE()")
                        .arg(field.campo, field.tabela, expression));
}

// Sets the default of `definition` from PADRAO, or refuses it.
void applyDefault(FieldDefinition &definition, const FieldDef &field)
{
    if (field.tipo == QLatin1String("M"))
        return;
    const std::optional<FieldDefault> reading = FieldDefault::read(field);
    if (!reading)
        refuseDefault(field, field.padrao.trimmed());
    QVariant value;
    switch (reading->kind) {
    case FieldDefault::Kind::None:
        return;
    case FieldDefault::Kind::Now:
        if (definition.kind != FieldKind::DateTime)
            refuseDefault(field, reading->sqlLiteral());
        definition.defaultNow = true;
        return;
    case FieldDefault::Kind::Text:
        value = reading->value;
        break;
    case FieldDefault::Kind::Number: {
        const std::optional<Decimal> number = Decimal::parsePlain(reading->value);
        if (!number || (definition.kind != FieldKind::Number && definition.kind != FieldKind::Identity))
            refuseDefault(field, reading->value);
        value = QVariant::fromValue(*number);
        break;
    }
    }
    // A literal the field cannot hold ('abc' for a date) is refused now.
    try {
        definition.defaultValue = Field(nullptr, definition, 0).normalized(value);
    } catch (const UserError &) {
        refuseDefault(field, reading->sqlLiteral());
    }
}

} // namespace

bool isPassword(const FieldDef &field)
{
    return field.formatacao.trimmed().compare(kPasswordFormat, Qt::CaseInsensitive) == 0;
}

QString defaultExpression(const FieldDef &field)
{
    if (field.tipo == QLatin1String("M"))
        return {};
    const std::optional<FieldDefault> reading = FieldDefault::read(field);
    return reading ? reading->sqlLiteral() : field.padrao.trimmed();
}

std::optional<FieldDefinition> definitionFor(const FieldDef &field, const QString &table, const QString &accountMask)
{
    const std::optional<TypeRow> row = typeRow(field.tipo);
    if (!row)
        return std::nullopt;
    const bool password = isPassword(field);
    FieldDefinition definition;
    definition.name = field.campo.trimmed().toUpper();
    definition.kind = row->kind;
    definition.label = field.titulo;
    definition.required = field.isRequired();
    definition.password = password;
    definition.componentName = QStringLiteral("FD") + table.toUpper() + QLatin1Char('_') + definition.name;
    definition.editMask = row->editMask;
    if (row->text) {
        definition.size = field.tamanho;
        if (definition.name == kAccountField)
            definition.editMask = accountMask;
        else if (!password)
            definition.editMask = field.formatacao;
    } else if (definition.kind == FieldKind::Number || definition.kind == FieldKind::Identity) {
        if (!password)
            definition.displayFormat = field.formatacao;
        // The table's column is NUMERIC(TAMANHO, DECIMAL): a value it cannot
        // hold is refused while typed, not by the server at the save. Without
        // DECIMAL the DDL made no such column, and nothing is bounded.
        if (definition.kind == FieldKind::Number && field.decimal) {
            definition.precision = field.tamanho;
            definition.scale = *field.decimal;
        }
    }
    applyDefault(definition, field);
    return definition;
}

} // namespace ViewFieldFactory
