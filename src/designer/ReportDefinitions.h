// The reports page of the object designer without widgets: the report row
// (RELATORIOS: its SQL and the ten sub-report SQL texts) with its
// parameters (RELATORIOS_PARAMS). The stored layout (PARAMETROS, bytes) is
// not one of the row's columns: a layout the designer gives waits beside
// the row, which it puts in edit, until the page's save writes both.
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
//   partial document is given. A layout waiting to be saved is the one
//   laid out.
// - save() writes a waiting layout into PARAMETROS in the transaction that
//   posts and stamps the row: both are stored or neither. Moving to another
//   report or discarding the pending work drops it.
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
    void setReportChanged(std::function<void()> changed) { mReportChanged = std::move(changed); }

    // Asked for each parameter: the row's DESCRICAO and the value given the
    // last time; nothing keeps that value.
    using AskValue = std::function<std::optional<QString>(const QString &prompt, const QString &current)>;
    ReportDocument preview(Connection &data, const ReportTextMeasure &measure, const AskValue &ask);

    static QString deleteQuestionText();

    // The layout of the current report: the one waiting to be saved, else
    // the stored one (empty when it has none).
    QByteArray layout() const;
    // The designer closed with `bytes`: the row in edit, the layout waiting
    // for the save.
    void setLayout(const QByteArray &bytes);
    bool hasPendingLayout() const { return mPendingLayout.has_value(); }
    // The columns of "Master" and each sub-report ("Sub01" ..) the last
    // preview's queries gave, for the designer's field lists.
    const QHash<QString, QStringList> &previewColumns() const { return mPreviewColumns; }

    void save() override;
    bool hasUnsavedWork() const override;
    void discardPending() override;

private:
    Dataset *mParameters = nullptr;
    // The values the preview's parameters had, by name, until the next one.
    QHash<QString, QString> mPreviewValues;
    QHash<QString, QStringList> mPreviewColumns;
    std::optional<QByteArray> mPendingLayout;
    std::function<void()> mReportChanged;
};
