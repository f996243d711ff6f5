// The reports page of the object designer without widgets: the report row
// (RELATORIOS: its SQL and the ten sub-report SQL texts) with its
// parameters (RELATORIOS_PARAMS). The stored layout (PARAMETROS) is not
// one of its columns: a save of the row never touches it.
//
// Promises (beyond ObjectDefinitions'):
// - Leaving "Descrição" of a new report whose parameter list is empty
//   appends its first parameter; at save a parameter row with content but
//   no PARAMETRO is refused, an untouched appended one cancelled.
// - preview() lays the report out from the texts being edited (the master
//   SQL, every sub-report whose text is not blank, chained as the report
//   window chains them) on the data connection, asking each listed
//   parameter the master uses; the stored layout when there is one, else
//   the plain table. It writes nothing; a failing statement throws and no
//   partial document is given.
#pragma once

#include "designer/ObjectDefinitions.h"
#include "runners/report/ReportPage.h"

#include <QHash>

#include <optional>

class Connection;
class ReportTextMeasure;

class ReportDefinitions : public ObjectDefinitions
{
public:
    explicit ReportDefinitions(DesignerWrites &writes);

    Dataset &parameters() const { return *mParameters; }
    // Runs whenever the current report changes (the preview is cleared).
    void setReportChanged(std::function<void()> changed) { objectChanged = std::move(changed); }

    // Asked for each parameter: the row's DESCRICAO and the value given the
    // last time; nothing keeps that value.
    using AskValue = std::function<std::optional<QString>(const QString &prompt, const QString &current)>;
    ReportDocument preview(Connection &data, const ReportTextMeasure &measure, const AskValue &ask);

    static QString deleteQuestionText();

private:
    Dataset *mParameters = nullptr;
    // The values the preview's parameters had, by name, until the next one.
    QHash<QString, QString> mPreviewValues;
};
