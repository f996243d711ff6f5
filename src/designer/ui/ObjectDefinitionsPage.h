// What the object designer's pages of queries, reports, cubes and
// dashboards share on screen, over an ObjectDefinitions store: the
// toolbar, the object list with its filter edit and "Mostrar Todos", the
// header (code and "Descrição"), the tab widget each page fills, and the
// keys of its grids (type-to-find in the object list, Insert and
// Ctrl+Delete in the detail lists). Every rule is the store's; running,
// the menu, the packages and the exits are the frame's.
#pragma once

#include "designer/ObjectDefinitions.h"
#include "designer/ui/DesignerPageWidget.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class DataGrid;
class Dataset;
class QLineEdit;
class QTabWidget;
class QToolButton;
class RecordBinder;
class SqlEditor;
class TFFormularios;
class QVBoxLayout;

class ObjectDefinitionsPage : public DesignerPageWidget
{
    Q_OBJECT

public:
    ~ObjectDefinitionsPage() override;

    ObjectDefinitions &definitions() const { return *mStore; }

    void showObject(const QString &code) override;
    QString currentCode() const override;
    bool hasUnsavedWork() const override;
    void discardPending() override;

    // The buttons' commands.
    void newObject();
    void deleteObject();
    virtual void save();
    void run();
    void addToMenu();
    void showAll();
    // The package menu's save entry of the kind.
    void savePackage() override;

    QLineEdit *ObjectSearch = nullptr;
    DataGrid *ObjectList = nullptr;
    QLineEdit *EdtCodigo = nullptr;
    QLineEdit *EdtDescricao = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QToolButton *BtnNovo = nullptr, *BtnExcluir = nullptr, *BtnGravar = nullptr, *BtnExecutar = nullptr,
                *BtnMenu = nullptr, *BtnTodos = nullptr, *BtnAssistente = nullptr, *BtnFechar = nullptr;
    // Every memo by its column.
    QHash<QString, SqlEditor *> memos;

protected:
    // `listCaption` heads the object list, `codeCaption` the code edit;
    // `filtered` pages have the filter edit, `runnable` ones the run button.
    ObjectDefinitionsPage(std::unique_ptr<ObjectDefinitions> store, TFFormularios &frame, const QString &listCaption,
                          const QString &codeCaption, bool filtered, bool runnable);

    // Places `widget` between the header and the tabs.
    void addAboveTabs(QWidget *widget, int stretch = 0);
    // A grid over a detail list, with the page's keys.
    DataGrid *grid(Dataset &ds, const QList<std::pair<QString, QString>> &columns);
    RecordBinder *binder(Dataset &ds);
    SqlEditor *memo(RecordBinder *binder, const QString &column);
    // The "Ficha Técnica" tab of the object row.
    QWidget *sheetTab();
    // Offers the code kinds of a "LK_" column's "..." and sets the code.
    void offerCodes(DataGrid *grid, const QString &codeField, std::function<QList<std::pair<int, QString>>()> kinds);
    // The parameter list of a query or a cube (Ordem, Parâmetro, Título,
    // Tamanho, Lookup).
    DataGrid *parameterGrid(Dataset &ds);

    bool eventFilter(QObject *watched, QEvent *event) override;

    TFFormularios &mFrame;
    std::unique_ptr<ObjectDefinitions> mStore;

private:
    QVBoxLayout *mRight = nullptr;
    QList<DataGrid *> mGrids;
    QList<RecordBinder *> mBinders;
};
