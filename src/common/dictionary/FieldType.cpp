/*
 * Maps FieldType values to and from one-character codes through one string, where a code's
 * position is the enum's underlying number, so the string and the enum must list the types in the
 * same order.
 */
#include "common/dictionary/FieldType.h"

namespace FieldTypes {

namespace {
// Index i holds the code of the enum value numbered i: "+" sits at index 5, so fromCode("+") casts
// 5 to AutoNumber and code(AutoNumber) reads index 5 back.
const QString kCodes = QStringLiteral("NADLT+HMRF");
}

std::optional<FieldType> fromCode(const QString &code)
{
    if (code.size() != 1)
        return std::nullopt;
    // The search is case-sensitive, so "n" gives -1 and nothing.
    const qsizetype index = kCodes.indexOf(code.at(0));
    if (index < 0)
        return std::nullopt;
    return static_cast<FieldType>(index);
}

QString code(FieldType type)
{
    return kCodes.at(static_cast<int>(type));
}

QString allCodes()
{
    return kCodes;
}

bool isNumeric(FieldType type)
{
    return type == FieldType::Number || type == FieldType::AutoNumber || type == FieldType::Float;
}

bool isText(FieldType type)
{
    return type == FieldType::Alpha || type == FieldType::Logical || type == FieldType::Text || type == FieldType::Memo;
}

int effectiveLookupType(int tipoLookup)
{
    // Only 1 is changed; 0, negatives and every other value pass through as they are.
    return tipoLookup == 1 ? 2 : tipoLookup;
}

} // namespace FieldTypes
