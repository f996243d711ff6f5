// Page 5 of the object designer: reports, over ReportDefinitions. Header
// "Relatórios" and "Descrição"; tabs "SQL", "Parâmetros", "Gabarito",
// "SQL Sub-Relatório 1" .. "SQL Sub-Relatório 10" and "Ficha Técnica".
// "Salvar Relatório" (Ctrl+R) is its packages menu entry. Choosing
// "Gabarito" previews the report as it is being edited (its parameters
// asked in boxes titled "Parâmetro"); "Imprimir" prints what the preview
// shows; moving to another report clears the preview. A double click on
// the preview opens the report designer ("Relatórios") on the layout
// shown; when it closes having changed it, the preview is laid out again
// and the layout waits in the report row, put in edit, for the save.
#pragma once

#include "designer/ReportDefinitions.h"
#include "designer/ui/ObjectDefinitionsPage.h"

class Connection;
class QPrinter;
class ReportPreview;

class ReportDefinitionsPage : public ObjectDefinitionsPage
{
    Q_OBJECT

public:
    // `data` is the connection the preview's statements run on.
    ReportDefinitionsPage(DesignerWrites &writes, TFFormularios &frame, Connection &data);
    static QList<PackageEntry> packageEntries();

    ReportDefinitions &store() const { return static_cast<ReportDefinitions &>(definitions()); }

    // Lays the report out into the preview (the "Gabarito" tab does).
    void preview();
    // The preview on a printer the developer chooses.
    void print();
    // The report designer on the current report's layout (a double click on
    // the preview does it).
    void editLayout();

    DataGrid *ParameterGrid = nullptr;
    QWidget *Gabarito = nullptr;
    ReportPreview *Preview = nullptr;
    QToolButton *BtnImprimir = nullptr;
    // Asks a parameter's value; nothing when cancelled. A box titled
    // "Parâmetro" unless replaced.
    ReportDefinitions::AskValue askParameter;
    // Sets up the printer; false when the developer gave up. The system's
    // print dialog unless replaced.
    std::function<bool(QPrinter &)> choosePrinter;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Connection &mData;
    QWidget *mViewport = nullptr;
};
