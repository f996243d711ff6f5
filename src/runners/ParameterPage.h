// The parameter page of a runner as a plan: one label, one editor and at
// most one lookup button per parameter row, with their places, and the
// lookup button's hint that says what it opens.
//
// Geometry: labels at left 20 and top y + 7, y from 20 in steps of 25;
// editors at the widest label + 30, top y, TAMANHO x 8 wide (100 when
// TAMANHO is 0, for dates too, so that no editor is ever zero-wide); a
// multiple-selection row is 96 wide, read-only, showing "Selecione...";
// the button "..." is 20 wide right of its editor. While the login's fixed
// company is set, rows whose name holds EMPRESA, FILIAL or LOJA show it
// read-only, and no row gets a lookup button.
#pragma once

#include "common/dictionary/AnalysisDef.h"

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

struct PlannedParameter
{
    QString name;
    QString labelText;
    QRect label;
    QRect editor;
    bool date = false;
    bool readOnly = false;
    // The editor's first text.
    QString text;
    // The lookup button, when the row has one.
    bool hasButton = false;
    QRect button;
    QString hint;
};

struct LookupHint
{
    bool multiple = false;
    QString lookup;
    QString editorName;
};

class ParameterPage
{
public:
    static constexpr int kLabelLeft = 20;
    static constexpr int kFirstTop = 20;
    static constexpr int kRowStep = 25;
    static constexpr int kEditorHeight = 21;
    static constexpr int kButtonWidth = 20;
    static constexpr int kMultipleWidth = 96;
    static constexpr int kDefaultWidth = 100;

    static const QString &selectText(); // "Selecione..."

    // `labelWidths` holds the width of each row's label text, in order.
    static QList<PlannedParameter> plan(const QList<AnalysisParam> &rows, const QList<int> &labelWidths,
                                        const QString &fixedCompany);

    // The fixed-company rule: a name holding EMPRESA, FILIAL or LOJA
    // (upper case, as the dictionary writes names).
    static bool isCompanyParameter(const QString &name);

    // LOOKUP + "." + PARAMETRO ("#PRODUTOS.PRODUTO").
    static QString hint(const QString &lookup, const QString &parametro);
    // Nothing when the hint has no ".".
    static std::optional<LookupHint> parseHint(const QString &hint);
};
