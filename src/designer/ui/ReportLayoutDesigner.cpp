/*
 * A modal dialog that edits a ReportTemplate through its own ReportLayoutEditor. The toolbar adds
 * elements, deletes, undoes and sets the grid. The left side holds a tree of sections and bands,
 * the band settings, and the column list of the current section's pipeline. The middle holds a
 * ReportLayoutCanvas on the same editor, and the right holds the element and page properties.
 * Model changes lead into changed(), which refreshes the canvas and then refills the tree, the
 * page form and the property form from mEditor. While widgets are being filled, their signals are
 * blocked or mShowing is set, so filling them does not write back. chooseImageFile and
 * askParameterName are public hooks that start out as dialogs.
 */
#include "designer/ui/ReportLayoutDesigner.h"

#include "common/Errors.h"
#include "designer/ui/ReportLayoutCanvas.h"
#include "dialogs/ErrorReporter.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <vector>

namespace {

// Pairs the kind name passed to addElement, and on to kindNamed, with its toolbar caption. The
// name also forms the action's object name, for example Act_label.
struct DesignerKind
{
    const char *name;
    const char *caption;
};
const DesignerKind kDesignerKinds[] = {
    {"label", "Texto"},          {"field", "Campo"},   {"memo", "Memo"},
    {"line", "Linha"},           {"rectangle", "Retângulo"}, {"image", "Imagem"},
    {"system", "Variável do Sistema"}, {"parameter", "Parâmetro"}, {"sum", "Soma / Contagem"},
    {"subreport", "Sub-Relatório"},
};

struct DesignerBandKind
{
    ReportBandKind kind;
    const char *caption;
};
// Band kinds offered by the BandKind combo. Each enum value rides along as item data and is read
// back in addBand.
const DesignerBandKind kDesignerBandKinds[] = {
    {ReportBandKind::Title, "Título"},
    {ReportBandKind::PageHeader, "Cabeçalho de Página"},
    {ReportBandKind::GroupHeader, "Cabeçalho de Grupo"},
    {ReportBandKind::Detail, "Detalhe"},
    {ReportBandKind::GroupFooter, "Rodapé de Grupo"},
    {ReportBandKind::Summary, "Sumário"},
    {ReportBandKind::PageFooter, "Rodapé de Página"},
};

// With keyboard tracking off, valueChanged fires when typing is finished or on an arrow step
// rather than on each keystroke, so a typed value makes one model edit.
QDoubleSpinBox *millimetres(QWidget *parent, const QString &name, double low = 0, double high = 2000)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setObjectName(name);
    spin->setDecimals(2);
    spin->setRange(low, high);
    spin->setSuffix(QStringLiteral(" mm"));
    spin->setKeyboardTracking(false);
    return spin;
}

// Item order is the index mapping that showSelection and applyElement cast to and from the enums
// for PropAlign, PropVariable, PropAggregate and PropScope.
QComboBox *choices(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    return combo;
}

// The item data of a band's row in the tree: its section path, then its
// band index last.
constexpr int kBandRole = Qt::UserRole + 1;

} // namespace

ReportLayoutDesigner::ReportLayoutDesigner(ReportTemplate layout, QHash<QString, QStringList> columns, QWidget *parent)
    : QDialog(parent), mEditor(std::move(layout)), mColumns(std::move(columns))
{
    setObjectName(QStringLiteral("ReportLayoutDesigner"));
    setWindowTitle(QStringLiteral("Relatórios"));
    setModal(true);
    resize(1200, 760);
    auto *outer = new QVBoxLayout(this);

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("Tools"));
    for (const DesignerKind &k : kDesignerKinds) {
        QAction *a = tools->addAction(QString::fromUtf8(k.caption));
        a->setObjectName(QStringLiteral("Act_") + QString::fromLatin1(k.name));
        const QString name = QString::fromLatin1(k.name);
        // The name is captured by value, so each action passes its own kind name to addElement
        // with no drop position.
        connect(a, &QAction::triggered, this, [this, name] { addElement(name); });
    }
    tools->addSeparator();
    ActDelete = tools->addAction(QStringLiteral("Excluir"));
    ActDelete->setObjectName(QStringLiteral("ActDelete"));
    connect(ActDelete, &QAction::triggered, this, [this] {
        // Does the same as the canvas Delete key, but calls changed() itself instead of going
        // through the canvas's edit().
        const ReportElementRef ref = Canvas->selected();
        if (!ref.isValid())
            return;
        ErrorReporter::guarded([&] { mEditor.removeElement(ref); });
        Canvas->select({});
        changed();
    });
    ActUndo = tools->addAction(QStringLiteral("Desfazer"));
    ActUndo->setObjectName(QStringLiteral("ActUndo"));
    ActUndo->setShortcut(QKeySequence::Undo);
    // Stays disabled until changed() finds that mEditor.canUndo() is true.
    ActUndo->setEnabled(false);
    connect(ActUndo, &QAction::triggered, this, [this] {
        // undo() runs unguarded. The canvas is refreshed so that its band and selection are
        // checked against the restored layout.
        mEditor.undo();
        Canvas->refresh();
        changed();
    });
    tools->addSeparator();
    tools->addWidget(new QLabel(QStringLiteral("Grade "), tools));
    Grid = millimetres(tools, QStringLiteral("Grid"), 0.1, 50);
    Grid->setValue(mEditor.grid());
    tools->addWidget(Grid);
    connect(Grid, &QDoubleSpinBox::valueChanged, this,
            [this](double mm) { ErrorReporter::guarded([&] { mEditor.setGrid(mm); }); });
    outer->addWidget(tools);

    auto *split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split, 1);

    // Left: the sections and their bands, the band's settings, the fields.
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    Bands = new QTreeWidget(left);
    Bands->setObjectName(QStringLiteral("Bands"));
    Bands->setHeaderLabels({QStringLiteral("Faixas")});
    leftLayout->addWidget(Bands, 2);
    // Picking a row in the tree moves the canvas to that section and band.
    connect(Bands, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { bandChosen(item); });
    auto *bandForm = new QFormLayout;
    BandKind = new QComboBox(left);
    BandKind->setObjectName(QStringLiteral("BandKind"));
    for (const DesignerBandKind &k : kDesignerBandKinds)
        BandKind->addItem(QString::fromUtf8(k.caption), int(k.kind));
    bandForm->addRow(QStringLiteral("Faixa"), BandKind);
    GroupField = new QLineEdit(left);
    GroupField->setObjectName(QStringLiteral("GroupField"));
    bandForm->addRow(QStringLiteral("Campo do Grupo"), GroupField);
    // This acts only on a real edit to a group header or footer while the form is not being
    // filled. Clearing the modified flag first stops a second editingFinished, such as Enter
    // followed by focus loss, from applying the text twice.
    connect(GroupField, &QLineEdit::editingFinished, this, [this] {
        const ReportBandRef ref = currentBand();
        if (mShowing || ref.band < 0 || !GroupField->isModified())
            return;
        GroupField->setModified(false);
        const ReportBandKind kind = mEditor.band(ref).kind;
        if (kind != ReportBandKind::GroupHeader && kind != ReportBandKind::GroupFooter)
            return;
        ErrorReporter::guarded([&] { mEditor.setGroupField(ref, GroupField->text()); });
        changed();
    });
    BandHeight = millimetres(left, QStringLiteral("BandHeight"), 0, 5000);
    bandForm->addRow(QStringLiteral("Altura"), BandHeight);
    // Each committed height becomes one setBandHeight call, and mShowing filters out the values
    // set while the form is filled.
    connect(BandHeight, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        const ReportBandRef ref = currentBand();
        if (mShowing || ref.band < 0)
            return;
        ErrorReporter::guarded([&] { mEditor.setBandHeight(ref, mm); });
        changed();
    });
    leftLayout->addLayout(bandForm);
    auto *bandButtons = new QHBoxLayout;
    auto *addBandButton = new QPushButton(QStringLiteral("Incluir Faixa"), left);
    addBandButton->setObjectName(QStringLiteral("BtnIncluirFaixa"));
    connect(addBandButton, &QPushButton::clicked, this, [this] { addBand(); });
    auto *removeBandButton = new QPushButton(QStringLiteral("Excluir Faixa"), left);
    removeBandButton->setObjectName(QStringLiteral("BtnExcluirFaixa"));
    connect(removeBandButton, &QPushButton::clicked, this, [this] { removeBand(); });
    bandButtons->addWidget(addBandButton);
    bandButtons->addWidget(removeBandButton);
    leftLayout->addLayout(bandButtons);
    leftLayout->addWidget(new QLabel(QStringLiteral("Campos"), left));
    Fields = new QListWidget(left);
    Fields->setObjectName(QStringLiteral("Fields"));
    leftLayout->addWidget(Fields, 3);
    // A double click places the field on the current band; a drag places
    // it where it is let go.
    connect(Fields, &QListWidget::itemDoubleClicked, this, [this] { addElement(QStringLiteral("field")); });
    Fields->setDragEnabled(true);
    // DragOnly lets the list hand items out by drag but never accept drops.
    Fields->setDragDropMode(QAbstractItemView::DragOnly);

    // Middle: the canvas.
    auto *scroll = new QScrollArea(split);
    scroll->setObjectName(QStringLiteral("CanvasScroll"));
    Canvas = new ReportLayoutCanvas(mEditor, scroll);
    scroll->setWidget(Canvas);
    connect(Canvas, &ReportLayoutCanvas::selectionChanged, this, [this] { showSelection(); });
    connect(Canvas, &ReportLayoutCanvas::changed, this, [this] { changed(); });
    // Only a drop that comes from the Fields list with an item chosen places an element. The
    // drop's band becomes current and the field is placed at the dropped millimetre position.
    connect(Canvas, &ReportLayoutCanvas::dropped, this, [this](QWidget *source, int band, double x, double y) {
        if (source != Fields || !Fields->currentItem())
            return;
        Canvas->setCurrentBand(band);
        addElement(QStringLiteral("field"), x, y);
    });

    // Right: the element's properties and the page.
    auto *tabs = new QTabWidget(split);
    tabs->setObjectName(QStringLiteral("PropertyTabs"));
    auto *props = new QWidget(tabs);
    mProperties = new QFormLayout(props);
    PropX = millimetres(props, QStringLiteral("PropX"), -5000, 5000);
    PropY = millimetres(props, QStringLiteral("PropY"), -5000, 5000);
    PropWidth = millimetres(props, QStringLiteral("PropWidth"), 0, 5000);
    PropHeight = millimetres(props, QStringLiteral("PropHeight"), 0, 5000);
    PropText = new QLineEdit(props);
    PropText->setObjectName(QStringLiteral("PropText"));
    PropField = new QComboBox(props);
    PropField->setObjectName(QStringLiteral("PropField"));
    PropField->setEditable(true);
    PropFormat = new QLineEdit(props);
    PropFormat->setObjectName(QStringLiteral("PropFormat"));
    PropFont = new QLineEdit(props);
    PropFont->setObjectName(QStringLiteral("PropFont"));
    PropFontSize = new QDoubleSpinBox(props);
    PropFontSize->setObjectName(QStringLiteral("PropFontSize"));
    PropFontSize->setRange(1, 400);
    PropFontSize->setKeyboardTracking(false);
    PropBold = new QCheckBox(QStringLiteral("Negrito"), props);
    PropItalic = new QCheckBox(QStringLiteral("Itálico"), props);
    PropAlign = choices(props, QStringLiteral("PropAlign"),
                        {QStringLiteral("Esquerda"), QStringLiteral("Centro"), QStringLiteral("Direita")});
    PropPen = millimetres(props, QStringLiteral("PropPen"), 0, 50);
    PropFilled = new QCheckBox(QStringLiteral("Preenchido"), props);
    PropVariable = choices(props, QStringLiteral("PropVariable"),
                           {QStringLiteral("Número da Página"), QStringLiteral("Página de Total"),
                            QStringLiteral("Total de Páginas"), QStringLiteral("Data de Impressão"),
                            QStringLiteral("Hora de Impressão"), QStringLiteral("Data e Hora de Impressão")});
    PropAggregate = choices(props, QStringLiteral("PropAggregate"), {QStringLiteral("Soma"), QStringLiteral("Contagem")});
    PropScope = choices(props, QStringLiteral("PropScope"), {QStringLiteral("Grupo"), QStringLiteral("Relatório")});
    QStringList pipelines;
    for (int n = 1; n <= 10; ++n)
        pipelines << QStringLiteral("Sub%1").arg(n, 2, 10, QLatin1Char('0'));
    PropPipeline = choices(props, QStringLiteral("PropPipeline"), pipelines);
    auto *pictureButton = new QPushButton(QStringLiteral("Escolher Imagem..."), props);
    pictureButton->setObjectName(QStringLiteral("BtnImagem"));
    mProperties->addRow(QStringLiteral("Esquerda"), PropX);
    mProperties->addRow(QStringLiteral("Topo"), PropY);
    mProperties->addRow(QStringLiteral("Largura"), PropWidth);
    mProperties->addRow(QStringLiteral("Altura"), PropHeight);
    mProperties->addRow(QStringLiteral("Texto"), PropText);
    mProperties->addRow(QStringLiteral("Campo"), PropField);
    mProperties->addRow(QStringLiteral("Formato"), PropFormat);
    mProperties->addRow(QStringLiteral("Fonte"), PropFont);
    mProperties->addRow(QStringLiteral("Tamanho"), PropFontSize);
    mProperties->addRow(QString(), PropBold);
    mProperties->addRow(QString(), PropItalic);
    mProperties->addRow(QStringLiteral("Alinhamento"), PropAlign);
    mProperties->addRow(QStringLiteral("Espessura"), PropPen);
    mProperties->addRow(QString(), PropFilled);
    mProperties->addRow(QStringLiteral("Variável"), PropVariable);
    mProperties->addRow(QStringLiteral("Função"), PropAggregate);
    mProperties->addRow(QStringLiteral("Abrangência"), PropScope);
    mProperties->addRow(QStringLiteral("Fonte de Dados"), PropPipeline);
    mProperties->addRow(QString(), pictureButton);
    tabs->addTab(props, QStringLiteral("Propriedades"));
    // Every property editor leads into applyElement, which rebuilds the whole element from all the
    // editors and writes it only when it differs.
    const auto apply = [this] { applyElement(); };
    for (QDoubleSpinBox *spin : {PropX, PropY, PropWidth, PropHeight, PropFontSize, PropPen})
        connect(spin, &QDoubleSpinBox::valueChanged, this, apply);
    for (QLineEdit *line : {PropText, PropFormat, PropFont})
        connect(line, &QLineEdit::editingFinished, this, apply);
    for (QComboBox *combo : {PropField, PropAlign, PropVariable, PropAggregate, PropScope, PropPipeline})
        connect(combo, &QComboBox::activated, this, apply);
    // A field name typed into the editable combo is applied when typing in its line edit finishes.
    connect(PropField->lineEdit(), &QLineEdit::editingFinished, this, apply);
    for (QCheckBox *box : {PropBold, PropItalic, PropFilled})
        connect(box, &QCheckBox::toggled, this, apply);
    // Changes the picture of the selected image element. A cancelled file dialog returns an empty
    // path and changes nothing.
    connect(pictureButton, &QPushButton::clicked, this, [this] {
        const ReportElementRef ref = Canvas->selected();
        if (!ref.isValid() || !chooseImageFile)
            return;
        const QString path = chooseImageFile();
        if (path.isEmpty())
            return;
        ErrorReporter::guarded([&] { mEditor.setImageFile(ref, path); });
        changed();
    });

    auto *pageTab = new QWidget(tabs);
    auto *pageForm = new QFormLayout(pageTab);
    // Personalizado is appended last, and showPage and applyPage treat that last index as the
    // custom paper.
    PagePaper = choices(pageTab, QStringLiteral("PagePaper"), ReportLayoutEditor::paperNames() << QStringLiteral("Personalizado"));
    PageOrientation = choices(pageTab, QStringLiteral("PageOrientation"), {QStringLiteral("Retrato"), QStringLiteral("Paisagem")});
    PageWidth = millimetres(pageTab, QStringLiteral("PageWidth"), 10, 2000);
    PageHeight = millimetres(pageTab, QStringLiteral("PageHeight"), 10, 2000);
    MarginLeft = millimetres(pageTab, QStringLiteral("MarginLeft"), 0, 500);
    MarginTop = millimetres(pageTab, QStringLiteral("MarginTop"), 0, 500);
    MarginRight = millimetres(pageTab, QStringLiteral("MarginRight"), 0, 500);
    MarginBottom = millimetres(pageTab, QStringLiteral("MarginBottom"), 0, 500);
    pageForm->addRow(QStringLiteral("Papel"), PagePaper);
    pageForm->addRow(QStringLiteral("Orientação"), PageOrientation);
    pageForm->addRow(QStringLiteral("Largura"), PageWidth);
    pageForm->addRow(QStringLiteral("Altura"), PageHeight);
    pageForm->addRow(QStringLiteral("Margem Esquerda"), MarginLeft);
    pageForm->addRow(QStringLiteral("Margem Superior"), MarginTop);
    pageForm->addRow(QStringLiteral("Margem Direita"), MarginRight);
    pageForm->addRow(QStringLiteral("Margem Inferior"), MarginBottom);
    tabs->addTab(pageTab, QStringLiteral("Página"));
    for (QComboBox *combo : {PagePaper, PageOrientation})
        connect(combo, &QComboBox::activated, this, [this] { applyPage(); });
    for (QDoubleSpinBox *spin : {PageWidth, PageHeight, MarginLeft, MarginTop, MarginRight, MarginBottom})
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { applyPage(); });

    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    split->setStretchFactor(2, 1);

    auto *buttons = new QDialogButtonBox(this);
    // Not an accept button: the box would make it the dialog's default, and
    // Enter typed into a property or the group field would close the designer.
    QPushButton *close = buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::ActionRole);
    close->setObjectName(QStringLiteral("BtnFechar"));
    // Without auto-default, Enter in a field cannot trigger Fechar either.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(buttons);

    // Returns an empty string when cancelled, and callers take an empty string to mean no choice.
    chooseImageFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Imagem"), QString(),
                                            QStringLiteral("Imagens (*.png *.jpg *.jpeg)"));
    };
    askParameterName = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Parâmetro"), QStringLiteral("Nome do Parâmetro"),
                                                   QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(name) : std::nullopt;
    };

    // The first fill runs after every widget exists, because fillBands, showPage and showSelection
    // touch all of them.
    fillBands();
    showPage();
    showSelection();
}

ReportLayoutDesigner::~ReportLayoutDesigner() = default;

ReportBandRef ReportLayoutDesigner::currentBand() const
{
    // Composed from the canvas state; a band of -1 means no band is current.
    return {Canvas->section(), Canvas->currentBand()};
}

void ReportLayoutDesigner::fillBands()
{
    // Signals are blocked so that clearing and re-selecting do not call bandChosen and move the
    // canvas.
    const QSignalBlocker block(Bands);
    Bands->clear();
    QTreeWidgetItem *current = nullptr;
    for (const ReportSectionPath &path : mEditor.sections()) {
        const ReportSection &s = mEditor.section(path);
        auto *top = new QTreeWidgetItem(Bands, {s.pipeline});
        // A section's own row stores its path followed by -1. A band row stores the path followed
        // by the band index.
        top->setData(0, kBandRole, QVariant::fromValue(QList<int>(path) << -1));
        for (int b = 0; b < s.bands.size(); ++b) {
            const ReportBand &band = s.bands.at(b);
            auto *item = new QTreeWidgetItem(top, {ReportLayoutCanvas::bandCaption(band)});
            item->setData(0, kBandRole, QVariant::fromValue(QList<int>(path) << b));
            // The row matching the canvas's section and band becomes current. When no band
            // matches, the section's own row is used.
            if (isSameSection(path, Canvas->section()) && b == Canvas->currentBand())
                current = item;
        }
        if (!current && isSameSection(path, Canvas->section()))
            current = top;
    }
    Bands->expandAll();
    if (current)
        Bands->setCurrentItem(current);
}

void ReportLayoutDesigner::bandChosen(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // A row without stored data yields an empty list and is ignored.
    QList<int> path = item->data(0, kBandRole).value<QList<int>>();
    if (path.isEmpty())
        return;
    // The last entry is the band, with -1 for a section row, and the rest is the section path.
    const int band = path.takeLast();
    // The section is set only when it differs, because setSection resets the band and the
    // selection.
    if (!isSameSection(path, Canvas->section()))
        Canvas->setSection(path);
    if (band >= 0)
        Canvas->setCurrentBand(band);
    showSelection();
}

void ReportLayoutDesigner::addBand()
{
    // The kind comes from the combo's item data, and GroupField's text is passed whatever the kind
    // is.
    const auto kind = static_cast<ReportBandKind>(BandKind->currentData().toInt());
    ErrorReporter::guarded([&] {
        const ReportBandRef ref = mEditor.addBand(Canvas->section(), kind, GroupField->text());
        Canvas->refresh();
        Canvas->setCurrentBand(ref.band);
    });
    // changed() runs even when addBand was refused, so the forms re-read the unchanged model.
    changed();
}

void ReportLayoutDesigner::removeBand()
{
    const ReportBandRef ref = currentBand();
    if (ref.band < 0)
        return;
    // The canvas refresh drops a current band index that now lies past the end.
    ErrorReporter::guarded([&] { mEditor.removeBand(ref); });
    Canvas->refresh();
    changed();
}

void ReportLayoutDesigner::addElement(const QString &kindName, double x, double y)
{
    // One guarded block, so each UserError thrown below is reported and stops the addition.
    ErrorReporter::guarded([&] {
        const ReportBandRef band = currentBand();
        if (band.band < 0)
            throw UserError(QStringLiteral("Inclua uma faixa antes dos elementos."));
        const ReportElementKind kind = ReportLayoutEditor::kindNamed(kindName);
        QString value;
        // Field needs a chosen list item. Memo and Sum take the chosen item when there is one and
        // otherwise go ahead with an empty value.
        if (kind == ReportElementKind::Field || kind == ReportElementKind::Memo || kind == ReportElementKind::Sum) {
            if (Fields->currentItem())
                value = Fields->currentItem()->text();
            else if (kind == ReportElementKind::Field)
                throw UserError(QStringLiteral("Escolha o campo na lista de campos."));
        }
        QString picture;
        if (kind == ReportElementKind::Parameter) {
            // When a parameter name or image file is cancelled, or no hook is set, the function
            // returns quietly without adding anything.
            const std::optional<QString> name = askParameterName ? askParameterName() : std::nullopt;
            if (!name)
                return;
            value = *name;
        } else if (kind == ReportElementKind::Image) {
            picture = chooseImageFile ? chooseImageFile() : QString();
            if (picture.isEmpty())
                return;
        }
        const ReportElementRef ref = mEditor.addElement(band, kindName, x, y, value);
        // Adding the element and loading its picture are two editor calls. If loading fails,
        // undo() is called and the error is rethrown to be reported.
        if (!picture.isEmpty()) {
            try {
                mEditor.setImageFile(ref, picture);
            } catch (...) {
                mEditor.undo();
                throw;
            }
        }
        Canvas->refresh();
        Canvas->select(ref);
    });
    // Focus goes to the canvas so that the arrow keys and Delete act on the new element straight
    // away.
    Canvas->setFocus();
    changed();
}

void ReportLayoutDesigner::changed()
{
    // The canvas goes first so its band and selection are checked before the tree, page and
    // property forms read them; the undo state is updated last.
    Canvas->refresh();
    fillBands();
    showPage();
    showSelection();
    ActUndo->setEnabled(mEditor.canUndo());
}

void ReportLayoutDesigner::showSelection()
{
    // Set for the whole fill so the slots that test mShowing ignore the changes made here.
    mShowing = true;
    const ReportBandRef band = currentBand();
    const bool hasBand = band.band >= 0;
    BandHeight->setEnabled(hasBand);
    {
        const QSignalBlocker blockHeight(BandHeight);
        const QSignalBlocker blockGroup(GroupField);
        BandHeight->setValue(hasBand ? mEditor.band(band).height : 0);
        GroupField->setText(hasBand ? mEditor.band(band).groupField : QString());
    }
    const QString pipeline = mEditor.section(Canvas->section()).pipeline;
    const QStringList columns = mColumns.value(pipeline);
    // Fields is refilled only when the pipeline or the column count changed, so its current item
    // survives other changes.
    if (Fields->property("pipeline").toString() != pipeline || Fields->count() != columns.size()) {
        Fields->clear();
        Fields->addItems(columns);
        Fields->setProperty("pipeline", pipeline);
    }
    const ReportElementRef ref = Canvas->selected();
    const bool has = ref.isValid();
    ActDelete->setEnabled(has);
    QList<QWidget *> all{PropX, PropY, PropWidth, PropHeight, PropText, PropField, PropFormat, PropFont,
                         PropFontSize, PropBold, PropItalic, PropAlign, PropPen, PropFilled, PropVariable,
                         PropAggregate, PropScope, PropPipeline};
    // One blocker per property editor keeps the setters below from firing applyElement. The
    // blockers release when the function returns.
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(all.size());
    for (QWidget *w : all)
        blockers.emplace_back(w);
    if (!has) {
        // With no selection, every property row is hidden, the image button's row included.
        for (int row = 0; row < mProperties->rowCount(); ++row)
            mProperties->setRowVisible(row, false);
        mShowing = false;
        return;
    }
    const ReportElement &e = mEditor.element(ref);
    using K = ReportElementKind;
    // Only kinds that draw text show the font and alignment rows.
    const bool textual = e.kind != K::Line && e.kind != K::Rectangle && e.kind != K::Image && e.kind != K::SubReport;
    const auto show = [this](QWidget *w, bool visible) { mProperties->setRowVisible(w, visible); };
    for (QWidget *w : {static_cast<QWidget *>(PropX), static_cast<QWidget *>(PropY),
                       static_cast<QWidget *>(PropWidth), static_cast<QWidget *>(PropHeight)})
        show(w, true);
    show(PropText, e.kind == K::Label || e.kind == K::Memo || e.kind == K::Parameter);
    show(PropField, e.kind == K::Field || e.kind == K::Memo || e.kind == K::Image || e.kind == K::Sum);
    show(PropFormat, e.kind == K::Field || e.kind == K::Memo || e.kind == K::Sum || e.kind == K::System);
    for (QWidget *w : {static_cast<QWidget *>(PropFont), static_cast<QWidget *>(PropFontSize),
                       static_cast<QWidget *>(PropBold), static_cast<QWidget *>(PropItalic),
                       static_cast<QWidget *>(PropAlign)})
        show(w, textual);
    show(PropPen, e.kind == K::Line || e.kind == K::Rectangle);
    show(PropFilled, e.kind == K::Rectangle);
    show(PropVariable, e.kind == K::System);
    show(PropAggregate, e.kind == K::Sum);
    show(PropScope, e.kind == K::Sum);
    show(PropPipeline, e.kind == K::SubReport);
    show(findChild<QPushButton *>(QStringLiteral("BtnImagem")), e.kind == K::Image);
    PropX->setValue(e.x);
    PropY->setValue(e.y);
    PropWidth->setValue(e.width);
    PropHeight->setValue(e.height);
    PropText->setText(e.text);
    PropField->clear();
    // The combo is refilled with the section's columns and then given the element's field. Because
    // it is editable, that field need not be among the columns.
    PropField->addItems(columns);
    PropField->setCurrentText(e.field);
    PropFormat->setText(e.format);
    PropFont->setText(e.font.family);
    PropFontSize->setValue(e.font.pointSize);
    PropBold->setChecked(e.font.bold);
    PropItalic->setChecked(e.font.italic);
    PropAlign->setCurrentIndex(int(e.align));
    PropPen->setValue(e.penWidth);
    PropFilled->setChecked(e.filled);
    PropVariable->setCurrentIndex(int(e.variable));
    PropAggregate->setCurrentIndex(int(e.aggregate));
    PropScope->setCurrentIndex(int(e.scope));
    // The pipeline is shown only for an element that has a sub entry.
    if (!e.sub.isEmpty())
        PropPipeline->setCurrentText(e.sub.first().pipeline);
    mShowing = false;
}

void ReportLayoutDesigner::applyElement()
{
    const ReportElementRef ref = Canvas->selected();
    // mShowing stops writes caused by the form being filled. An invalid selection has nothing to
    // write to.
    if (mShowing || !ref.isValid())
        return;
    // Starts from the stored element. Text and field are copied only for the kinds that show them,
    // so hidden editors cannot blank them.
    ReportElement e = mEditor.element(ref);
    e.x = PropX->value();
    e.y = PropY->value();
    e.width = PropWidth->value();
    e.height = PropHeight->value();
    if (e.kind == ReportElementKind::Label || e.kind == ReportElementKind::Memo
        || e.kind == ReportElementKind::Parameter)
        e.text = PropText->text();
    if (e.kind == ReportElementKind::Parameter)
        e.text = e.text.trimmed().toUpper();
    if (e.kind == ReportElementKind::Field || e.kind == ReportElementKind::Memo || e.kind == ReportElementKind::Image
        || e.kind == ReportElementKind::Sum)
        e.field = PropField->currentText().trimmed();
    e.format = PropFormat->text();
    // An empty font box keeps the current family.
    if (!PropFont->text().trimmed().isEmpty())
        e.font.family = PropFont->text().trimmed();
    e.font.pointSize = PropFontSize->value();
    e.font.bold = PropBold->isChecked();
    e.font.italic = PropItalic->isChecked();
    e.align = static_cast<ReportAlign>(PropAlign->currentIndex());
    e.penWidth = PropPen->value();
    e.filled = PropFilled->isChecked();
    e.variable = static_cast<ReportSystemVariable>(PropVariable->currentIndex());
    e.aggregate = static_cast<ReportAggregate>(PropAggregate->currentIndex());
    e.scope = static_cast<ReportSumScope>(PropScope->currentIndex());
    if (!e.sub.isEmpty())
        e.sub.first().pipeline = PropPipeline->currentText();
    // An unchanged element is not written, so repeated signals make no empty edits.
    if (e == mEditor.element(ref))
        return;
    ErrorReporter::guarded([&] { mEditor.setElement(ref, e); });
    changed();
}

void ReportLayoutDesigner::showPage()
{
    const ReportPageSetup &p = mEditor.layout().page;
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(8);
    for (QWidget *w : std::initializer_list<QWidget *>{PagePaper, PageOrientation, PageWidth, PageHeight, MarginLeft,
                                                        MarginTop, MarginRight, MarginBottom})
        blockers.emplace_back(w);
    // A paper name not in the list selects the last entry, Personalizado.
    const int paper = PagePaper->findText(p.paper);
    PagePaper->setCurrentIndex(paper >= 0 ? paper : PagePaper->count() - 1);
    PageOrientation->setCurrentIndex(p.orientation == ReportOrientation::Landscape ? 1 : 0);
    PageWidth->setValue(p.width);
    PageHeight->setValue(p.height);
    // Width and height can be typed only for a custom paper.
    const bool custom = paper < 0;
    PageWidth->setEnabled(custom);
    PageHeight->setEnabled(custom);
    MarginLeft->setValue(p.marginLeft);
    MarginTop->setValue(p.marginTop);
    MarginRight->setValue(p.marginRight);
    MarginBottom->setValue(p.marginBottom);
}

void ReportLayoutDesigner::applyPage()
{
    ReportPageSetup p = mEditor.layout().page;
    // The last combo index stands for the custom paper. Only then are width and height taken from
    // their spin boxes; otherwise the current values are kept.
    const bool custom = PagePaper->currentIndex() == PagePaper->count() - 1;
    p.paper = custom ? QStringLiteral("Personalizado") : PagePaper->currentText();
    p.orientation = PageOrientation->currentIndex() == 1 ? ReportOrientation::Landscape : ReportOrientation::Portrait;
    if (custom) {
        p.width = PageWidth->value();
        p.height = PageHeight->value();
    }
    p.marginLeft = MarginLeft->value();
    p.marginTop = MarginTop->value();
    p.marginRight = MarginRight->value();
    p.marginBottom = MarginBottom->value();
    // An unchanged setup makes no edit.
    if (p == mEditor.layout().page)
        return;
    ErrorReporter::guarded([&] { mEditor.setPage(p); });
    changed();
}
