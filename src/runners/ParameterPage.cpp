/*
 * Lays out a runner's parameter page without widgets. plan places one label and editor per row,
 * going down in steps of kRowStep, and adds a lookup button whose hint comes from hint; parseHint
 * splits such a hint back apart. isCompanyParameter is the same test ParameterBinding uses to
 * force the fixed company.
 */
#include "runners/ParameterPage.h"

#include <algorithm>

const QString &ParameterPage::selectText()
{
    static const QString text = QStringLiteral("Selecione...");
    return text;
}

bool ParameterPage::isCompanyParameter(const QString &name)
{
    // Case-sensitive substring test: "COD_EMPRESA" matches, "cod_empresa" does not.
    return name.contains(QLatin1String("EMPRESA")) || name.contains(QLatin1String("FILIAL"))
        || name.contains(QLatin1String("LOJA"));
}

QString ParameterPage::hint(const QString &lookup, const QString &parametro)
{
    return lookup + QLatin1Char('.') + parametro;
}

std::optional<LookupHint> ParameterPage::parseHint(const QString &hint)
{
    LookupHint h;
    QString rest = hint;
    // A leading '#' marks a multiple-selection hint: "#PRODUTOS.PRODUTO" gives multiple, lookup
    // "PRODUTOS" and editorName "PRODUTO". Only the first '.' splits, so any later dots stay in
    // editorName.
    if (rest.startsWith(QLatin1Char('#'))) {
        h.multiple = true;
        rest.remove(0, 1);
    }
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    h.lookup = rest.left(dot);
    h.editorName = rest.mid(dot + 1);
    return h;
}

QList<PlannedParameter> ParameterPage::plan(const QList<AnalysisParam> &rows, const QList<int> &labelWidths,
                                            const QString &fixedCompany)
{
    const int widest = labelWidths.isEmpty() ? 0 : *std::max_element(labelWidths.begin(), labelWidths.end());
    // Labels 60 and 85 wide put every editor at left 115.
    const int editorLeft = widest + 30;
    const bool companyFixed = !fixedCompany.isEmpty();
    QList<PlannedParameter> out;
    int y = kFirstTop;
    // y advances in the loop header, so the date rows' continue still moves the next row down by
    // 25.
    for (qsizetype i = 0; i < rows.size(); ++i, y += kRowStep) {
        const AnalysisParam &row = rows[i];
        const ParamLookup lookup = row.lookupKind();
        PlannedParameter p;
        p.name = row.parametro;
        p.labelText = row.titulo;
        // A row without a width in labelWidths gets a label 0 wide through value().
        p.label = QRect(kLabelLeft, y + 7, labelWidths.value(i), 13);
        // TAMANHO 12 gives an editor 96 wide.
        const int width = row.tamanho > 0 ? row.tamanho * 8 : kDefaultWidth;
        p.editor = QRect(editorLeft, y, width, kEditorHeight);
        // Date rows stop here, so they get neither the fixed-company lock nor a button.
        if (lookup.kind == ParamLookup::Kind::Date) {
            p.date = true;
            out.append(p);
            continue;
        }
        if (lookup.kind == ParamLookup::Kind::Multiple) {
            p.text = selectText();
            p.editor.setWidth(kMultipleWidth);
            p.readOnly = true;
        }
        if (companyFixed) {
            if (isCompanyParameter(row.parametro)) {
                p.text = fixedCompany;
                p.readOnly = true;
            }
        } else if (lookup.kind != ParamLookup::Kind::Plain) {
            p.hasButton = true;
            // left + width is the first pixel right of the editor, so the button touches it: an
            // editor at 115 that is 96 wide puts the button at 211.
            p.button = QRect(p.editor.left() + p.editor.width(), y, kButtonWidth, kEditorHeight);
            p.hint = hint(row.lookup, row.parametro);
        }
        out.append(p);
    }
    return out;
}
