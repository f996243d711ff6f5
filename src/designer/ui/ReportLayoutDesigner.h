// The report designer, "Relatórios": a modal window over ReportLayoutEditor
// on one report's layout. On the left the sections and their bands (with
// the band's height and group field) and the field list of the section's
// pipeline; in the middle the canvas (ReportLayoutCanvas); on the right the
// selected element's properties and the page setup. The tool bar adds each
// element kind to the current band, deletes, and undoes the last changes.
// Whoever opens it reads layout() when it closes.
#pragma once

#include "designer/ReportLayoutEditor.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class ReportLayoutCanvas;

class ReportLayoutDesigner : public QDialog
{
    Q_OBJECT

public:
    // `columns`: each pipeline's column names ("Master", "Sub01" ..).
    ReportLayoutDesigner(ReportTemplate layout, QHash<QString, QStringList> columns, QWidget *parent = nullptr);
    ~ReportLayoutDesigner() override;

    ReportLayoutEditor &editor() { return mEditor; }
    QByteArray layout() const { return mEditor.write(); }
    bool isModified() const { return mEditor.isModified(); }

    // Adds an element of the kind named (ReportLayoutEditor::kindNames) to
    // the current band at (x, y) millimetres, its top left for the tool
    // bar.
    void addElement(const QString &kindName, double x = 0, double y = 0);

    QTreeWidget *Bands = nullptr;
    QComboBox *BandKind = nullptr;
    QLineEdit *GroupField = nullptr;
    QDoubleSpinBox *BandHeight = nullptr;
    QListWidget *Fields = nullptr;
    ReportLayoutCanvas *Canvas = nullptr;
    QAction *ActUndo = nullptr;
    QAction *ActDelete = nullptr;
    QDoubleSpinBox *Grid = nullptr;
    // The selected element's properties.
    QDoubleSpinBox *PropX = nullptr, *PropY = nullptr, *PropWidth = nullptr, *PropHeight = nullptr;
    QLineEdit *PropText = nullptr;
    QComboBox *PropField = nullptr;
    QLineEdit *PropFormat = nullptr;
    QLineEdit *PropFont = nullptr;
    QDoubleSpinBox *PropFontSize = nullptr;
    QCheckBox *PropBold = nullptr, *PropItalic = nullptr, *PropFilled = nullptr;
    QComboBox *PropAlign = nullptr, *PropVariable = nullptr, *PropAggregate = nullptr, *PropScope = nullptr,
              *PropPipeline = nullptr;
    QDoubleSpinBox *PropPen = nullptr;
    // The page setup.
    QComboBox *PagePaper = nullptr, *PageOrientation = nullptr;
    QDoubleSpinBox *PageWidth = nullptr, *PageHeight = nullptr;
    QDoubleSpinBox *MarginLeft = nullptr, *MarginTop = nullptr, *MarginRight = nullptr, *MarginBottom = nullptr;

    // The picture file of a new image; a file dialog unless replaced.
    std::function<QString()> chooseImageFile;
    // A parameter's name; an input box unless replaced.
    std::function<std::optional<QString>()> askParameterName;

private:
    void fillBands();
    void showSelection();
    void showPage();
    void applyElement();
    void applyPage();
    void bandChosen(QTreeWidgetItem *item);
    void addBand();
    void removeBand();
    ReportBandRef currentBand() const;
    void changed();

    ReportLayoutEditor mEditor;
    QHash<QString, QStringList> mColumns;
    QFormLayout *mProperties = nullptr;
    bool mShowing = false;
};
