// How a runner binds the :NAME parameters of its SQL, from its own editors,
// from another query window it was drilled from, or from the opener's
// parameter slots.
//
// Promises:
// - Only names the SQL really has are bound (found by the one scanner that
//   skips literals, comments and "::" casts); rows naming anything else are
//   ignored and SQL parameters without a row stay unbound.
// - Values are bound, never pasted. Dates are bound as dates: a date
//   editor's "dd/MM/yyyy", an empty date editor as the empty date
//   (30/12/1899, what stored SQL compares against), a slot value that reads
//   as dd/MM/yyyy. A date editor holding anything else is refused with a
//   message naming the parameter before any SQL runs, and so is an editor's
//   text with a control character or too long (TypedText).
// - While the login's fixed company is set, every SQL parameter whose name
//   holds EMPRESA, FILIAL or LOJA is bound to it, whatever the source: the
//   lock the page shows is kept by the binding too.
#pragma once

#include "common/db/SqlParams.h"
#include "common/dictionary/AnalysisDef.h"

#include <QDate>
#include <QStringList>

#include <functional>
#include <optional>

struct OpenRequest;

// What a drilled-from query window offers to the window it opens.
class DrillDownSource
{
public:
    virtual ~DrillDownSource() = default;
    // The value of `name` in the current row of its result, when the
    // result has such a column.
    virtual std::optional<QVariant> resultValue(const QString &name) const = 0;
    // The text of its parameter editor `name`; nothing without one.
    virtual std::optional<QString> editorText(const QString &name) const = 0;
    // The value its SQL parameter `name` was bound with at its last run.
    virtual QVariant boundValue(const QString &name) const = 0;
};

class ParameterBinding
{
public:
    // The named parameters of `sql`, upper-cased, in order of first
    // appearance, without the session variables.
    static QStringList sqlParameters(const QString &sql);

    // 30/12/1899.
    static QDate emptyDate();
    // A date editor's text as the date bound; throws UserError naming
    // `label` when it is not empty and not a date.
    static QDate dateValue(const QString &text, const QString &label);

    using EditorText = std::function<std::optional<QString>(const QString &name)>;

    // From the window's own editors (nothing for a row without one).
    static SqlParams fromEditors(const QStringList &sqlParams, const QList<AnalysisParam> &rows,
                                 const EditorText &editorText, const QString &fixedCompany);
    // From a drilled-from window: the source's result column of the name;
    // else, when LOOKUP is set, the source's editor text; else the editor's
    // text when not empty; else what the source bound to that name.
    static SqlParams fromSource(const QStringList &sqlParams, const QList<AnalysisParam> &rows,
                                const DrillDownSource &source, const QString &fixedCompany);
    // From the opener's slots: slot i's value goes to the parameter named
    // by slot i, as text or, when it reads as dd/MM/yyyy, as a date. A
    // named slot that is not a parameter of the SQL is refused naming it.
    static SqlParams fromSlots(const QStringList &sqlParams, const OpenRequest &request, const QString &fixedCompany);

    // Binds the fixed company to every company parameter of the SQL.
    static void forceFixedCompany(SqlParams &params, const QStringList &sqlParams, const QString &fixedCompany);
};
