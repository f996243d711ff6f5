/*
 * Picks which report codes a record's preview or print opens. reportsToOpen() trims each entry and
 * opens nothing when the first report is empty or a document word. Otherwise it returns the first
 * report alone, or tests up to four reports against their conditions through fieldText.
 */
#include "engine/form/RecordPrintChoice.h"

namespace RecordPrintChoice {

bool isDocumentWord(const QString &code)
{
    for (const char *word : {"DANFE", "DACTE", "eDOC", "BOLETO_COBREBEM"})
        if (code == QLatin1String(word))
            return true;
    return false;
}

QStringList reportsToOpen(const RecordPrintSettings &settings, RecordPrintMode mode, const FieldText &fieldText)
{
    const auto at = [](const QStringList &list, int i) { return i < list.size() ? list.at(i).trimmed() : QString(); };
    const QString first = at(settings.reports, 0);
    if (first.isEmpty() || isDocumentWord(first))
        return {};
    const bool conditional = mode == RecordPrintMode::Preview
                                 ? !at(settings.conditions, 0).isEmpty() || !at(settings.reports, 1).isEmpty()
                                 : !at(settings.conditions, 0).isEmpty();
    if (!conditional)
        return {first};
    QStringList out;
    for (int n = 0; n < 4; ++n) {
        const QString code = at(settings.reports, n);
        if (code.isEmpty() || isDocumentWord(code))
            continue;
        const QString condition = at(settings.conditions, n);
        bool opens = false;
        if (condition.isEmpty()) {
            opens = mode == RecordPrintMode::Preview;
        } else if (const qsizetype eq = condition.indexOf(QLatin1Char('=')); eq > 0) {
            const std::optional<QString> value = fieldText(condition.left(eq).trimmed());
            opens = value && *value == condition.mid(eq + 1);
        }
        if (opens)
            out.append(code);
    }
    return out;
}

} // namespace RecordPrintChoice
