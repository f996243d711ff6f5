// Pages 6 and 7 of the object designer: the EDI import and export layouts,
// over EdiLayoutDesigner. The header edits the layout row; "Tipos de
// Registros" shows the record types with their fields (and, for import,
// the value map of the current field), the export page its fields under
// "Conteúdo"; "Ficha Técnica" the layout's stamps and memos. The import
// page's packages menu entry is "Salvar EDI" (Ctrl+E).
#pragma once

#include "designer/EdiLayoutDesigner.h"
#include "designer/ui/DesignerPageWidget.h"

#include <memory>

class DataGrid;
class DesignerWrites;
class QComboBox;
class QTabWidget;
class QToolButton;
class RecordBinder;
class TFFormularios;

class EdiLayoutPage : public DesignerPageWidget
{
    Q_OBJECT

public:
    EdiLayoutPage(DesignerWrites &writes, TFFormularios &frame, EdiLayoutDesigner::Kind kind);
    static QList<PackageEntry> packageEntries(EdiLayoutDesigner::Kind kind);
    ~EdiLayoutPage() override;

    void showObject(const QString &code) override;
    QString currentCode() const override;
    bool hasUnsavedWork() const override;
    void discardPending() override;

    EdiLayoutDesigner &store() const { return *mStore; }

    void newLayout();
    void save();
    void deleteLayout();
    void showAll();
    void savePackage() override;

    QToolButton *BtnNovo = nullptr;
    QToolButton *BtnGravar = nullptr;
    QToolButton *BtnExcluir = nullptr;
    QToolButton *BtnTodos = nullptr;
    QToolButton *BtnFechar = nullptr;
    // The TIPO choice: "Arquivo Texto" = 1 ... "Arquivo Texto Com
    // Terminador" = 4.
    QComboBox *ComboTipo = nullptr;
    DataGrid *TypeGrid = nullptr;
    DataGrid *FieldGrid = nullptr;
    // Import only.
    DataGrid *MapGrid = nullptr;
    QTabWidget *PageControl2 = nullptr;

private:
    RecordBinder *binder(Dataset &ds);
    void showTipo();

    TFFormularios &mFrame;
    std::unique_ptr<EdiLayoutDesigner> mStore;
    QList<RecordBinder *> mBinders;
    class TipoFollower;
    std::unique_ptr<TipoFollower> mTipoFollower;
};
