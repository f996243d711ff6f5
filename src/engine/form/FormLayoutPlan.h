// The controls of a form window as a plan: which containers, grids, columns,
// labels and editors the window gets, with their generated names, places
// and flags, decided from the form's definition without building a widget.
//
// The window renders the plan; stored property overrides and form scripts
// address controls by the names given here, so the names are part of the
// dictionary's contract and never change with the layout's look.
//
// Promises:
// - Names: "ScrollMaster", "PageControl", "Sheet"/"Scroll"/"DBGrid" + the
//   view's ORDEM, and "LBL"/"EDT"/"MEM"/"CHK"/"LKP"/"BTN" + the view's ORDEM
//   + "_" + the field, all as the dictionary writes them.
// - A form with one view (or whose other views are all sub-detail windows)
//   has no splitter and no page control.
// - Geometry depends only on the definition, the screen height and the
//   text widths the caller measures with the controls' font, so the same
//   definition always gives the same plan.
// - A lookup button sits right of its description edit, never over it.
#pragma once

#include "common/dictionary/FormDef.h"
#include "engine/form/GridColumn.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

enum class PlannedControlKind {
    Label,
    Edit,
    Memo,
    CheckBox,
    LookupEdit, // the lookup's description beside the key edit
    Button,     // "..." of a lookup or of a file name
};

struct PlannedControl
{
    PlannedControlKind kind = PlannedControlKind::Label;
    QString name;
    QRect rect;
    // The dataset field shown (labels: none). Lookup descriptions show the
    // "LK" + table + "_" + field field.
    QString field;
    QString caption;
    QString hint;
    QString helpKeyword;
    bool readOnly = false;
    bool tabStop = true;
    // Edits: '*' for every character typed.
    bool password = false;
    bool upperCase = false;
    // Buttons: whether a click does anything.
    bool clickable = true;
};

struct PlannedView
{
    int ordem = 0;
    ViewKind kind = ViewKind::Unknown;
    QString table;
    // 0: the master area; 1..: the tab number; -1: a sub-detail window.
    int tab = 0;
    // The scroll box holding the view: "ScrollMaster" or "Scroll" + ORDEM;
    // empty for a sub-detail window.
    QString container;
    // A detail's grid or record view has a navigator bar above it.
    bool navigator = false;

    // Grids (kinds 1 and 3): "DBGrid" + ORDEM, or the sub-detail window's
    // "DBGrid1".
    QString gridName;
    QList<GridColumn> columns;
    // The column selected when the grid gets the focus.
    int selectedColumn = 0;
    // "COLETA": read-only, whole rows, the bar code hint.
    bool barcodeGrid = false;
    QString gridHint;
    QString gridHelpKeyword;

    // Record views (kind 2).
    QList<PlannedControl> controls;

    // Sub-detail windows (kind 3).
    QString subDetailCaption;
    QString parentGridName;
    QString entrySql;
    QString exitSql;
};

struct PlannedSheet
{
    int tab = 0;
    int ordem = 0;
    QString name;       // "Sheet" + ORDEM
    QString scrollName; // "Scroll" + ORDEM
    QString caption;    // "F" + tab + "-" + DESCRICAO
};

struct FormLayoutInput
{
    // The screen the window opens on; the master area takes at most half.
    int screenHeight = 768;
    // The window opens as a child form filtered on its caller's key.
    bool linkMode = false;
    // The login option that turns typed letters into capitals.
    bool upperCaseInput = false;
    // Width in pixels of a text in the controls' font.
    std::function<int(const QString &)> textWidth;
};

class FormLayoutPlan
{
public:
    static constexpr int kMaxFichas = 20;
    static constexpr int kFichaMenuEntries = 12;
    static constexpr int kMinColumnWidth = 20;
    static constexpr int kMinLookupColumnWidth = 420;
    static constexpr int kRowStep = 23;
    static constexpr int kLookupEditWidth = 350;

    static FormLayoutPlan build(const FormDef &form, const FormLayoutInput &input);

    // "ScrollMaster"'s height under the splitter; 0 without pages.
    int masterHeight = 0;
    bool hasPages() const { return !sheets.isEmpty(); }
    QList<PlannedSheet> sheets;
    // Captions of the popup entries "Ficha 1" .. "Ficha 12", by tab.
    QStringList fichaMenuCaptions;
    QList<PlannedView> views;
    // The first edit that can be typed in; empty when none.
    QString firstEditableEdit;
    // Lines the help memo gets after its header.
    QStringList helpLines;

    // The tab SelectFicha(n) activates: none (0) when n is beyond the tabs
    // or beyond the 20 that have a number.
    int fichaTab(int n) const;

    static QString labelName(int viewOrdem, const QString &field);
    static QString editName(int viewOrdem, const QString &field);
    static QString memoName(int viewOrdem, const QString &field);
    static QString checkName(int viewOrdem, const QString &field);
    static QString lookupName(int viewOrdem, const QString &field);
    static QString buttonName(int viewOrdem, const QString &field);
    static QString gridName(int viewOrdem);
    // The master area's height for FORM_SPLITTER: 100 when not positive,
    // never above half the screen.
    static int masterHeightFor(int formSplitter, int screenHeight);
    // A grid column: LARGURA unless the title needs more (its width + 5), at
    // least 20.
    static int columnWidth(int largura, int titleWidth);
};
