// Which reports a business window's preview and print buttons open for the
// current record, from the form's report codes and their "FIELD=VALUE"
// conditions. Pure: the record is read through a callback.
//
// Preview: when the first condition or the second report is set, report n
// opens when condition n is empty or the record's field (as text) equals
// its value; otherwise the first report opens. Print: when the first
// condition is set, report n prints only when its condition matches (an
// empty one prints nothing); otherwise the first report prints. A condition
// without "=" opens nothing, nor does a field the record does not have.
// The words that name fiscal documents or bank slips are never opened as
// reports.
#pragma once

#include <QStringList>

#include <functional>
#include <optional>

enum class RecordPrintMode { Preview, Print };

struct RecordPrintSettings
{
    // IMPRESSAO, IMPRESSAO_2 .. IMPRESSAO_4 and TITULO_IMPR .. TITULO_IMPR_4.
    QStringList reports;
    QStringList conditions;
};

namespace RecordPrintChoice {

// The record's value of a field as text; nothing when it has no such field.
using FieldText = std::function<std::optional<QString>(const QString &field)>;

QStringList reportsToOpen(const RecordPrintSettings &settings, RecordPrintMode mode, const FieldText &fieldText);

// "DANFE", "DACTE", "eDOC", "BOLETO_COBREBEM".
bool isDocumentWord(const QString &code);

} // namespace RecordPrintChoice
