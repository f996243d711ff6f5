// The forms page of the object designer (page 0 of TFFormularios), over
// FormDefinitions: the form list and its filter, the header, the tabs
// "Campos", "Funções Especiais", "Consultas Auxiliares", "Ficha Técnica"
// and "Workflow", and the views popup. Every rule is the store's; running,
// the menu and the exits are the frame's.
#pragma once

#include "designer/FormDefinitions.h"
#include "designer/ui/DesignerPageWidget.h"

#include <QList>

#include <memory>

class DataGrid;
class Dataset;
class DesignerWrites;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class SqlEditor;
class QTabWidget;
class QToolButton;
class RecordBinder;
class TFFormularios;

class FormDefinitionsPage : public DesignerPageWidget
{
    Q_OBJECT

public:
    FormDefinitionsPage(DesignerWrites &writes, TFFormularios &frame);
    ~FormDefinitionsPage() override;

    FormDefinitions &store() const { return *mStore; }

    void showObject(const QString &code) override;
    QString currentCode() const override;
    bool hasUnsavedWork() const override;
    void discardPending() override;
    void refreshLists() override;
    QStringList databaseTables() const override;

    // The buttons' commands.
    void newForm();
    void deleteForm();
    void save();
    void run();
    void addToMenu();
    // The views popup's "Banco de Dados": the current view's table.
    void openViewTable();

    QLineEdit *FormSearch = nullptr;
    DataGrid *FormList = nullptr;
    QLineEdit *EdtFormulario = nullptr;
    QLineEdit *EdtDescricao = nullptr;
    QTabWidget *PageControl2 = nullptr;
    DataGrid *ViewGrid = nullptr;
    DataGrid *FieldGrid = nullptr;
    DataGrid *FunctionGrid = nullptr;
    DataGrid *AuxiliaryGrid = nullptr;
    DataGrid *WorkflowGrid = nullptr;
    QMenu *ViewPopup = nullptr;
    QToolButton *BtnNovo = nullptr, *BtnExcluir = nullptr, *BtnGravar = nullptr, *BtnExecutar = nullptr,
                *BtnMenu = nullptr, *BtnAssistente = nullptr, *BtnFechar = nullptr;
    // Every memo made so far, by its column: a memo's editor is made when
    // its tab is first shown.
    QHash<QString, SqlEditor *> memos;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildFieldsTab();
    QWidget *buildFunctionsTab();
    QWidget *buildAuxiliariesTab();
    QWidget *buildSheetTab();
    QWidget *buildWorkflowTab();
    DataGrid *grid(Dataset &ds, const QList<std::pair<QString, QString>> &columns);
    RecordBinder *binder(Dataset &ds);
    QWidget *memo(RecordBinder *binder, const QString &column, bool script = false);
    QToolButton *button(const QString &name, const QString &caption, void (FormDefinitionsPage::*slot)());

    TFFormularios &mFrame;
    std::unique_ptr<FormDefinitions> mStore;
    QList<RecordBinder *> mBinders;
    QStringList mTableNames;
};
