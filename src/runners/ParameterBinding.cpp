/*
 * Builds the SqlParams for a runner's SQL from three sources, matching each dictionary row or slot
 * against the upper-cased names sqlParameters found. fromEditors and fromSource go through the
 * rows, check typed text with requireTyped and turn date rows into QDate through dateValue;
 * fromSlots goes through the opener's numbered slots instead. Each of the three builders calls
 * forceFixedCompany last, so the fixed company overrides whatever a row, source or slot bound.
 */
#include "runners/ParameterBinding.h"

#include "common/Errors.h"
#include "common/TypedText.h"
#include "common/db/SqlText.h"
#include "common/session/OpenRequest.h"
#include "runners/ParameterPage.h"

#include <algorithm>

namespace {

std::optional<QDate> readDate(const QString &text)
{
    const QString typed = text.trimmed();
    // Eight digits are a date typed without its slashes, as the shops'
    // masked date editors taught their users to type it.
    const bool compact = typed.size() == 8 && std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.isDigit(); });
    // The "d/M/yyyy" format takes one- or two-digit day and month, so "5/3/2024" and "05/03/2024"
    // both read; an impossible date such as "31/02/2024" gives nullopt.
    const QDate d = QDate::fromString(typed, compact ? QStringLiteral("ddMMyyyy") : QStringLiteral("d/M/yyyy"));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString labelOf(const AnalysisParam &row)
{
    return row.titulo.isEmpty() ? row.parametro : row.titulo;
}

// What a user typed into a parameter's editor, refused before any SQL when
// no parameter value holds it.
void requireTyped(const QString &text, const AnalysisParam &row)
{
    TypedText::require(text, QStringLiteral("O Parâmetro ") + labelOf(row));
}

} // namespace

QStringList ParameterBinding::sqlParameters(const QString &sql)
{
    QStringList names = SqlText::parameterNames(sql);
    // Names starting with '@' are dropped, so they are never bound by these builders.
    names.removeIf([](const QString &n) { return n.startsWith(QLatin1Char('@')); });
    return names;
}

QDate ParameterBinding::emptyDate()
{
    return QDate(1899, 12, 30);
}

QDate ParameterBinding::dateValue(const QString &text, const QString &label)
{
    // Blank text is the empty date, not an error: "   " binds 30/12/1899.
    if (text.trimmed().isEmpty())
        return emptyDate();
    if (const std::optional<QDate> d = readDate(text))
        return *d;
    throw UserError(QStringLiteral("O Parâmetro %1 Não Contém uma Data Válida (dd/mm/aaaa)...").arg(label));
}

SqlParams ParameterBinding::fromEditors(const QStringList &sqlParams, const QList<AnalysisParam> &rows,
                                        const EditorText &editorText, const QString &fixedCompany)
{
    SqlParams params;
    for (const AnalysisParam &row : rows) {
        // Upper-cased to match the names sqlParameters returns; a row whose name the SQL lacks is
        // skipped, and a row without an editor leaves its parameter unbound.
        const QString name = row.parametro.toUpper();
        if (!sqlParams.contains(name))
            continue;
        const std::optional<QString> text = editorText(row.parametro);
        if (!text)
            continue;
        // The check runs before the date parse, so a refused text never reaches dateValue.
        requireTyped(*text, row);
        if (row.lookupKind().kind == ParamLookup::Kind::Date)
            params.set(name, dateValue(*text, labelOf(row)));
        else
            params.set(name, *text);
    }
    forceFixedCompany(params, sqlParams, fixedCompany);
    return params;
}

SqlParams ParameterBinding::fromSource(const QStringList &sqlParams, const QList<AnalysisParam> &rows,
                                       const DrillDownSource &source, const QString &fixedCompany)
{
    SqlParams params;
    for (const AnalysisParam &row : rows) {
        const QString name = row.parametro.toUpper();
        if (!sqlParams.contains(name))
            continue;
        const bool date = row.lookupKind().kind == ParamLookup::Kind::Date;
        const auto asBound = [&](const QString &text) -> QVariant {
            return date ? QVariant(dateValue(text, labelOf(row))) : QVariant(text);
        };
        // A result column of the same name wins outright and is bound as it is, with no
        // requireTyped check and no date conversion.
        if (const std::optional<QVariant> value = source.resultValue(name)) {
            params.set(name, *value);
            continue;
        }
        // With no editor in the source the text is empty; with LOOKUP set that empty text is still
        // bound, as the empty date for a date row or an empty string otherwise.
        const QString text = source.editorText(row.parametro).value_or(QString());
        requireTyped(text, row);
        if (!row.lookup.isEmpty() || !text.isEmpty())
            params.set(name, asBound(text));
        else
            params.set(name, source.boundValue(name));
    }
    forceFixedCompany(params, sqlParams, fixedCompany);
    return params;
}

SqlParams ParameterBinding::fromSlots(const QStringList &sqlParams, const OpenRequest &request,
                                      const QString &fixedCompany)
{
    SqlParams params;
    for (int slot = 1; slot <= OpenRequest::kParamSlots; ++slot) {
        const QString name = request.paramName(slot).trimmed().toUpper();
        if (name.isEmpty())
            continue;
        // One slot naming a parameter the SQL lacks stops the whole binding; SQL parameters that
        // no slot names stay unbound.
        if (!sqlParams.contains(name))
            throw UserError(QStringLiteral("O Parâmetro %1 Não Existe na SQL da Consulta...").arg(name));
        const QString value = request.paramValue(slot);
        // Any slot value that reads as a date is bound as one, so an eight-digit value such as
        // "01012024" becomes 01/01/2024 rather than text.
        const std::optional<QDate> date = readDate(value);
        params.set(name, date ? QVariant(*date) : QVariant(value));
    }
    forceFixedCompany(params, sqlParams, fixedCompany);
    return params;
}

void ParameterBinding::forceFixedCompany(SqlParams &params, const QStringList &sqlParams, const QString &fixedCompany)
{
    if (fixedCompany.isEmpty())
        return;
    // Walks the SQL's names, not the bound ones, so a company parameter that no row or slot bound
    // is still set.
    for (const QString &name : sqlParams) {
        if (ParameterPage::isCompanyParameter(name))
            params.set(name, fixedCompany);
    }
}
