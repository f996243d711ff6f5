// Page 8 of the object designer: the CRM's "Tarefas e Consultas" tabs
// (CRM_PARAMS) with the current tab's SQL, its columns (CRM_CAMPOS), its
// technical sheet and the CRM row's special forms, over CrmTabDefinitions.
// "Salvar Param CRM" (Ctrl+M) hands the whole tables to the packages tool;
// the preview frees and opens the CRM window again.
#pragma once

#include "designer/CrmTabDefinitions.h"
#include "designer/ui/DesignerPageWidget.h"

#include <QList>

#include <memory>

class DataGrid;
class DesignerWrites;
class QLineEdit;
class QTabWidget;
class QToolButton;
class RecordBinder;
class TFFormularios;

class CrmTabsPage : public DesignerPageWidget
{
    Q_OBJECT

public:
    CrmTabsPage(DesignerWrites &writes, TFFormularios &frame);
    static QList<PackageEntry> packageEntries();
    ~CrmTabsPage() override;

    void showObject(const QString &code) override;
    QString currentCode() const override;
    bool hasUnsavedWork() const override;
    void discardPending() override;

    CrmTabDefinitions &store() const { return *mStore; }

    // The buttons' actions.
    void newTab();
    void save();
    void deleteTab();
    void preview();
    void savePackage() override;

    QToolButton *BtnNovo = nullptr;
    QToolButton *BtnGravar = nullptr;
    QToolButton *BtnExcluir = nullptr;
    QToolButton *BtnVisualizar = nullptr;
    QToolButton *BtnFechar = nullptr;
    DataGrid *TabGrid = nullptr;
    DataGrid *ColumnGrid = nullptr;
    QTabWidget *PageControl2 = nullptr;
    // "Formulários Especiais": PESSOA_FISICA, PESSOA_JURIDICA, PEDIDO, SAC,
    // COBRANCA of the CRM row.
    QList<QLineEdit *> SpecialForms;

private:
    RecordBinder *binder();
    void readSpecialForms();

    TFFormularios &mFrame;
    std::unique_ptr<CrmTabDefinitions> mStore;
    QList<RecordBinder *> mBinders;
};
