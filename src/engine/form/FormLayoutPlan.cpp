/*
 * Turns a FormDef into a FormLayoutPlan without building widgets. build walks the views in order.
 * The first view goes into the master scroll box. Each later view, apart from sub-detail grids,
 * gets a numbered sheet and tab. A sub-detail grid after the first becomes a separate window tied
 * to the last grid planned. Grid views get their columns from planGrid. Record views get labels,
 * editors and lookup buttons from RecordViewBuilder, which also fills the plan's firstEditableEdit
 * and helpLines. Text is measured only through the caller's textWidth; without it, every measured
 * width is zero.
 */
#include "engine/form/FormLayoutPlan.h"

#include "common/dictionary/FieldType.h"

#include <QtMath>

#include <algorithm>

namespace {

const QString kGridHint = QStringLiteral("Pressione INSERT para inserir um novo item\r\nCTRL-DELETE para excluir o item selecionado");
const QString kBarcodeHint = QStringLiteral(
    "Faça a Leitura do Código de Barras ou Pressione\r\n<ESC> para Limpar Buffer ou <Control-Enter> para Editar a Contagem");
const QString kAutoFillHint = QStringLiteral("\r\nCTRL-X para acionar consulta de auto-preenchimento");
const QString kSystemFile = QStringLiteral("SYSTEM-FILE");

// Pixel sizes for record-view geometry: labels sit 10 px from the left and 7 px below their row's
// top.
constexpr int kLabelLeft = 10;
constexpr int kLabelTopOffset = 7;
constexpr int kEditHeight = 19;
constexpr int kLineHeight = 21;
constexpr int kButtonWidth = 18;
constexpr int kButtonHeight = 20;
constexpr int kCheckWidth = 18;
constexpr int kCheckHeight = 17;
// An edit's frame and margins around its text.
constexpr int kEditPadding = 12;

// generated("EDT", 2, "NOME") gives "EDT2_NOME".
QString generated(const char *prefix, int viewOrdem, const QString &field)
{
    return QLatin1String(prefix) + QString::number(viewOrdem) + QLatin1Char('_') + field;
}

QString lookupField(const ViewDef &view, const FieldDef &field)
{
    // Table CLIENTE and field COD give "LKCLIENTE_COD", the dataset field that holds the lookup's
    // description.
    return QStringLiteral("LK") + view.tabela + QLatin1Char('_') + field.campo;
}

bool isReadOnlyField(const FieldDef &field)
{
    // A field is read-only when its type is "+" or its EDITAVEL is "N".
    return field.tipo == QLatin1String("+") || field.editavel == QLatin1String("N");
}

// Extra height a memo of LINHAS lines takes beyond one row.
int memoExtra(int lines)
{
    // memoExtra(3) = qRound(2 * 21) + 2 = 44; a one-line memo still adds 2.
    return qRound((lines - 1) * double(kLineHeight)) + 2;
}

// The room a date or date-time value needs ("dd/MM/yyyy HH:mm:ss" in its
// widest digits), whatever LARGURA the dictionary gives; 0 for other types.
int valueWidth(const FieldDef &field, const FormLayoutInput &input)
{
    const std::optional<FieldType> type = FieldTypes::fromCode(field.tipo);
    // Without a textWidth function the result is 0, so the dictionary width alone decides.
    if (!input.textWidth || !type || (*type != FieldType::Date && *type != FieldType::DateTime))
        return 0;
    return input.textWidth(*type == FieldType::Date ? QStringLiteral("00/00/0000") : QStringLiteral("00/00/0000 00:00:00"))
           + kEditPadding;
}

QList<const ViewFieldDef *> visibleFields(const ViewDef &view)
{
    QList<const ViewFieldDef *> out;
    for (const ViewFieldDef &f : view.fields) {
        if (f.isVisible())
            out << &f;
    }
    // A stable sort keeps the definition order among fields with equal ordemCampo.
    std::stable_sort(out.begin(), out.end(),
                     [](const ViewFieldDef *a, const ViewFieldDef *b) { return a->ordemCampo < b->ordemCampo; });
    return out;
}

void planGrid(PlannedView &pv, const ViewDef &view, const FormLayoutInput &input)
{
    // The description is upper-cased first, so "Coleta" also makes a bar code grid.
    pv.barcodeGrid = view.descricao.toUpper() == QLatin1String("COLETA");
    pv.gridHint = pv.barcodeGrid ? kBarcodeHint : kGridHint;
    if (!view.autoPreenchimento.isEmpty()) {
        pv.gridHint += kAutoFillHint;
        pv.gridHelpKeyword = view.autoPreenchimento;
    }
    for (const ViewFieldDef *vf : visibleFields(view)) {
        const FieldDef &f = vf->field;
        const int titleWidth = input.textWidth ? input.textWidth(f.titulo) : 0;
        // The width is the larger of columnWidth and the date width; for example, LARGURA 40 with
        // a 50 px title gives 55, and a date field measuring 70 px gives 82.
        pv.columns.append({f.campo, f.titulo,
                           std::max(FormLayoutPlan::columnWidth(f.largura, titleWidth), valueWidth(f, input)),
                           pv.barcodeGrid || isReadOnlyField(f), false, true});
        // Lookup types below 3 add a second column for the description, at least 420 px wide,
        // placed right after its key column.
        if (f.hasLookup() && f.lookupType() < 3) {
            pv.columns.append({lookupField(view, f), f.titulo,
                               std::max(vf->larguraLookup, FormLayoutPlan::kMinLookupColumnWidth), true,
                               f.lookupType() == 2, true});
        }
    }
    // A window opened on its caller's key shows the link columns only
    // through the caller, so the first two are hidden.
    if (input.linkMode && pv.columns.size() >= 3) {
        pv.columns[0].visible = false;
        pv.columns[1].visible = false;
        pv.selectedColumn = 2;
    }
}

struct RecordViewBuilder
{
    const ViewDef &view;
    const FormLayoutInput &input;
    FormLayoutPlan &plan;
    PlannedView &pv;

    void build()
    {
        const QList<const ViewFieldDef *> fields = visibleFields(view);
        // The view with ORDEM 10 starts its rows at y 10; every other view starts at 30.
        const int y0 = view.ordem == 10 ? 10 : 30;

        // The first pass places only labels, to learn the widest one before any editor gets an x.
        int widest = 0;
        int y = y0;
        for (const ViewFieldDef *vf : fields) {
            const FieldDef &f = vf->field;
            PlannedControl label;
            label.kind = PlannedControlKind::Label;
            label.name = FormLayoutPlan::labelName(view.ordem, f.campo);
            // The required marker is part of the caption, so it is included in the measured width.
            label.caption = f.titulo + (f.isRequired() ? QStringLiteral(" *") : QString());
            const int w = input.textWidth ? input.textWidth(label.caption) : 0;
            label.rect = QRect(kLabelLeft, y + kLabelTopOffset, w, kEditHeight - 2);
            widest = std::max(widest, w);
            pv.controls.append(label);
            // Both passes advance y by the same amounts, so each label stays on the same row as
            // its editor.
            if (f.tipo == QLatin1String("M"))
                y += memoExtra(f.linhas);
            y += FormLayoutPlan::kRowStep;
        }

        // Editors start 20 px right of the widest label; for example, a 100 px label puts every
        // editor at x 120.
        const int x0 = widest + 20;
        y = y0;
        for (const ViewFieldDef *vf : fields) {
            const FieldDef &f = vf->field;
            const bool readOnly = isReadOnlyField(f);
            int keyWidth = 0;
            if (f.tipo == QLatin1String("M")) {
                PlannedControl memo = editor(PlannedControlKind::Memo, FormLayoutPlan::memoName(view.ordem, f.campo), f);
                // A memo is LINHAS times 21 px tall, so 3 lines give 63 px.
                memo.rect = QRect(x0, y, f.largura, qRound(f.linhas * double(kLineHeight)));
                // Memos and check boxes become read-only only when EDITAVEL is "N"; edits are also
                // read-only for type "+".
                memo.readOnly = f.editavel == QLatin1String("N");
                memo.tabStop = !memo.readOnly;
                pv.controls.append(memo);
                addHelp(f, true);
                y += memoExtra(f.linhas);
            } else if (f.tipo == QLatin1String("L")) {
                PlannedControl check =
                    editor(PlannedControlKind::CheckBox, FormLayoutPlan::checkName(view.ordem, f.campo), f);
                check.rect = QRect(x0, y + 3, kCheckWidth, kCheckHeight);
                check.readOnly = f.editavel == QLatin1String("N");
                check.tabStop = !check.readOnly;
                pv.controls.append(check);
                addHelp(f, false);
            } else {
                PlannedControl edit = editor(PlannedControlKind::Edit, FormLayoutPlan::editName(view.ordem, f.campo), f);
                edit.rect = QRect(x0, y, std::max(f.largura, valueWidth(f, input)), kEditHeight);
                edit.upperCase = input.upperCaseInput;
                edit.password = f.formatacao == QLatin1String("SENHA");
                edit.readOnly = readOnly;
                edit.tabStop = !readOnly;
                // Only edits set keyWidth, so lookup controls after a memo or check box start at
                // x0.
                keyWidth = edit.rect.width();
                pv.controls.append(edit);
                // The first editable edit in build order across all views wins; later views never
                // replace it.
                if (!readOnly && plan.firstEditableEdit.isEmpty())
                    plan.firstEditableEdit = edit.name;
                addHelp(f, true);
            }
            addLookupControls(f, x0, y, keyWidth);
            y += FormLayoutPlan::kRowStep;
        }
    }

    PlannedControl editor(PlannedControlKind kind, const QString &name, const FieldDef &f) const
    {
        PlannedControl c;
        c.kind = kind;
        c.name = name;
        c.field = f.campo;
        c.hint = f.help;
        c.helpKeyword = view.autoPreenchimento;
        return c;
    }

    void addLookupControls(const FieldDef &f, int x0, int y, int keyWidth)
    {
        const int type = f.lookupType();
        // With x0 120 and a key 80 px wide, the description starts at 200 and is 350 px wide, and
        // the button sits at 551, one pixel right and one pixel down.
        if (f.hasLookup() && type == 2) {
            PlannedControl description;
            description.kind = PlannedControlKind::LookupEdit;
            description.name = FormLayoutPlan::lookupName(view.ordem, f.campo);
            description.field = lookupField(view, f);
            description.rect = QRect(x0 + keyWidth, y, FormLayoutPlan::kLookupEditWidth, kEditHeight);
            description.readOnly = true;
            description.tabStop = false;
            description.hint = f.help;
            pv.controls.append(description);
            addButton(f, QRect(x0 + keyWidth + FormLayoutPlan::kLookupEditWidth + 1, y + 1, kButtonWidth, kButtonHeight),
                      f.lookup.trimmed());
        } else if (f.hasLookup() && type == 4) {
            addButton(f, QRect(x0 + keyWidth, y, kButtonWidth, kButtonHeight), f.lookup.trimmed());
        } else if (!f.hasLookup() && type == 5) {
            // Type 5 without a lookup gets a "..." button with the SYSTEM-FILE hint instead of a
            // lookup name.
            addButton(f, QRect(x0 + keyWidth, y, kButtonWidth, kButtonHeight), kSystemFile);
        }
    }

    void addButton(const FieldDef &f, const QRect &rect, const QString &hint)
    {
        PlannedControl button;
        button.kind = PlannedControlKind::Button;
        button.name = FormLayoutPlan::buttonName(view.ordem, f.campo);
        button.caption = QStringLiteral("...");
        button.field = f.campo;
        button.rect = rect;
        button.hint = hint;
        button.helpKeyword = view.tabela + QLatin1Char('.') + f.campo;
        // A button can be clicked only when EDITAVEL is exactly "S", while its tab stop follows
        // isReadOnlyField, so the two flags can differ.
        button.clickable = f.editavel == QLatin1String("S");
        button.tabStop = !isReadOnlyField(f);
        pv.controls.append(button);
    }

    void addHelp(const FieldDef &f, bool editOrMemo)
    {
        if (f.help.isEmpty())
            return;
        // Help for an edit or memo opens with an extra line break; a check box's help does not.
        if (editOrMemo)
            plan.helpLines << QStringLiteral("<BR><B>") + f.titulo + QStringLiteral("</B><BR>");
        else
            plan.helpLines << QStringLiteral("<B>") + f.titulo + QStringLiteral("</B><BR>");
        plan.helpLines << f.help + QStringLiteral("<BR>");
    }
};

} // namespace

QString FormLayoutPlan::labelName(int viewOrdem, const QString &field) { return generated("LBL", viewOrdem, field); }
QString FormLayoutPlan::editName(int viewOrdem, const QString &field) { return generated("EDT", viewOrdem, field); }
QString FormLayoutPlan::memoName(int viewOrdem, const QString &field) { return generated("MEM", viewOrdem, field); }
QString FormLayoutPlan::checkName(int viewOrdem, const QString &field) { return generated("CHK", viewOrdem, field); }
QString FormLayoutPlan::lookupName(int viewOrdem, const QString &field) { return generated("LKP", viewOrdem, field); }
QString FormLayoutPlan::buttonName(int viewOrdem, const QString &field) { return generated("BTN", viewOrdem, field); }
QString FormLayoutPlan::gridName(int viewOrdem) { return QStringLiteral("DBGrid") + QString::number(viewOrdem); }

int FormLayoutPlan::masterHeightFor(int formSplitter, int screenHeight)
{
    // masterHeightFor(0, 768) = min(100, 384) = 100, and masterHeightFor(500, 768) = 384.
    const int height = formSplitter > 0 ? formSplitter : 100;
    return std::min(height, qRound(screenHeight / 2.0));
}

int FormLayoutPlan::columnWidth(int largura, int titleWidth)
{
    // columnWidth(40, 50) gives 55, columnWidth(100, 50) gives 100, and columnWidth(0, 0) rises
    // from 5 to 20.
    const int width = largura > titleWidth + 5 ? largura : titleWidth + 5;
    return std::max(width, kMinColumnWidth);
}

int FormLayoutPlan::fichaTab(int n) const
{
    // n is returned unchanged only while it is between 1 and both 20 and the number of sheets.
    if (n < 1 || n > kMaxFichas || n > sheets.size())
        return 0;
    return n;
}

FormLayoutPlan FormLayoutPlan::build(const FormDef &form, const FormLayoutInput &input)
{
    FormLayoutPlan plan;
    QString lastGrid;
    int tab = 0;
    for (qsizetype i = 0; i < form.views.size(); ++i) {
        const ViewDef &view = form.views[i];
        PlannedView pv;
        pv.ordem = view.ordem;
        pv.kind = view.kind();
        pv.table = view.tabela;
        // Index 0 is the master view; every later view is a detail.
        const bool isDetail = i > 0;

        // A detail sub-detail grid gets no sheet. It links to the most recent Grid view's name,
        // which stays empty when none came before.
        if (view.kind() == ViewKind::SubDetailGrid && isDetail) {
            pv.tab = -1;
            pv.subDetailCaption = view.descricao;
            pv.parentGridName = lastGrid;
            pv.entrySql = view.sqlEntrada;
            pv.exitSql = view.sqlSaida;
            pv.gridName = QStringLiteral("DBGrid1");
        } else if (!isDetail) {
            pv.container = QStringLiteral("ScrollMaster");
        } else {
            // The master height is computed once, at the first sheet, so it stays 0 for a form
            // without pages.
            if (!plan.hasPages())
                plan.masterHeight = masterHeightFor(form.formSplitter, input.screenHeight);
            ++tab;
            PlannedSheet sheet;
            sheet.tab = tab;
            sheet.ordem = view.ordem;
            sheet.name = QStringLiteral("Sheet") + QString::number(view.ordem);
            sheet.scrollName = QStringLiteral("Scroll") + QString::number(view.ordem);
            // Tab 2 with the description "Itens" is captioned "F2-Itens".
            sheet.caption = QStringLiteral("F") + QString::number(tab) + QLatin1Char('-') + view.descricao;
            plan.sheets.append(sheet);
            // Only the first 12 tabs get a popup menu caption.
            if (tab <= kFichaMenuEntries)
                plan.fichaMenuCaptions << view.descricao;
            pv.tab = tab;
            pv.container = sheet.scrollName;
        }

        switch (view.kind()) {
        case ViewKind::Grid:
            pv.navigator = isDetail;
            pv.gridName = gridName(view.ordem);
            planGrid(pv, view, input);
            // Only Grid views update lastGrid, so several sub-detail windows can share one parent
            // grid.
            lastGrid = pv.gridName;
            break;
        case ViewKind::SubDetailGrid:
            // A sub-detail grid in the master area keeps the regular "DBGrid" + ORDEM name.
            if (!isDetail)
                pv.gridName = gridName(view.ordem);
            planGrid(pv, view, input);
            break;
        case ViewKind::RecordView:
            pv.navigator = isDetail;
            // The builder appends controls to pv and fills firstEditableEdit and helpLines on the
            // plan directly.
            RecordViewBuilder{view, input, plan, pv}.build();
            break;
        case ViewKind::Container:
        case ViewKind::Unknown:
            // A container view gets its dataset and its place, no grid.
            break;
        }
        plan.views.append(std::move(pv));
    }
    return plan;
}
