// The table designer's window ("Banco de Dados"), over TableDesigner: the
// tables and fields of the dictionary with their satellites (page 0), the
// named SQL texts (page 1), free SQL on the data database with and without
// a result (pages 2 and 3), and the DDL run of the listed tables.
//
// The window keeps no rule of its own: every write, check and number is the
// model's. What it opens elsewhere (the report of the field list, the SQL
// assistant, the data tools, packages and downloads) it asks for through
// its hooks, which the window factory's creator fills, so it never names a
// window of another subsystem.
#pragma once

#include "common/db/Cursor.h"
#include "designer/SqlTrial.h"
#include "designer/TableDesigner.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ApplyTableDdl;
class DataGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class SqlEditor;
class QProgressBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class RecordBinder;
class ResultGrid;
class TableDdlRun;

class TFTabelas : public QWidget
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Opens a window of another subsystem on the current table (the
        // data tools, packages, downloads, the SQL assistant); `action` is
        // the menu entry's caption.
        std::function<void(const QString &className, const QString &action, const QString &table)> openTool;
        // The report of the field list of `table`.
        std::function<void(const QString &table)> printFields;
        std::function<bool(const QString &question)> confirm;
        // The parameter prompts of the stored text and the free SQL pages, and
        // the input boxes of the integration test.
        SqlTrial::Prompt askParameter;
        SqlTrial::Prompt askIntegrationParameter;
        // The table chosen to copy a structure from; nothing when none.
        std::function<std::optional<QString>()> chooseTable;
        // Shows an integration's rows modally.
        std::function<void(const RowSet &rows)> showResult;
        // The window's place and size: ChildWidth x ChildHeight.
        std::function<QSize()> childSize;
        // The central dictionary of the update download, opened on first
        // use.
        std::function<Connection &()> centralDictionary;
        // The packages' AddToPackage: the rows of `table` whose `keyColumn`
        // is `code` into the user's newest package.
        std::function<void(const QString &keyColumn, const QString &code, const QString &table)> addToPackage;
    };

    TFTabelas(std::unique_ptr<TableDesigner> designer, Connection &data, Hooks hooks, QWidget *parent = nullptr);
    ~TFTabelas() override;

    TableDesigner &designer() const { return *mDesigner; }
    SqlTrial &trial() const { return *mTrial; }
    bool UserTablesListed = false;
    const QString &LastReadDataTable() const { return mDesigner->lastReadDataTable(); }

    // The list restricted to these tables, page 0 shown (an opener's
    // developer tools).
    Q_INVOKABLE void restrictTables(const QStringList &tables);
    void showPage(int page);

    // Toolbar and menu commands, callable as the buttons call them.
    void newTable();
    void deleteTable();
    void save();
    void runDdl();
    void dropTable();
    void runDdlOverAll();
    void runDdlFromCurrent();
    void printFields();
    void copyStructure();
    void renumberFields();
    void testNamedSql();
    void runWithResult();
    void runWithoutResult();
    void copyResultToMemo();
    void testIntegration();
    void closeWindow();
    // "Download de Atualização" entry `caption`, on the current page and
    // table or named text; the progress bar follows it, the lists are read
    // again and the copied objects listed.
    void downloadUpdate(const QString &caption);
    // "Apagar Dados da Tabela": the current table emptied on the data
    // database after the confirmation.
    void emptyTable(bool truncate);
    // "Acessar Dados da Tabela": TFDados on the current table, modally.
    void openTableData();
    // "Salvar Tabela no Pacote": the current table's twelve tables into
    // the user's newest package, the progress bar one step per table.
    void saveTableToPackage();
    // "Restaurar Pacote": the package download, then the lists read again.
    void restorePackage();
    // A package download's DDL: the list restricted to `tables`, each run
    // in order; the first failure stops with the table named.
    void applyPackageDdl(const QStringList &tables);

    // Components, by the names the system gives them where it gives one.
    QListWidget *GroupBar = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton5 = nullptr, *SpeedButton6 = nullptr, *SpeedButton8 = nullptr, *SpeedButton10 = nullptr,
                *SpeedButton11 = nullptr, *SpeedButton12 = nullptr, *SpeedButton13 = nullptr,
                *SpeedButton14 = nullptr, *SpeedButton15 = nullptr, *SpeedButton16 = nullptr,
                *SpeedButton17 = nullptr, *SpeedButton18 = nullptr, *SpeedButton26 = nullptr;
    QToolButton *TestButton = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    // What the last DDL run did and when it finished.
    QLabel *StatusLabel = nullptr;
    QLineEdit *TableSearch = nullptr;
    QLineEdit *EdtTabela = nullptr;
    QLineEdit *EdtTabelaGuia = nullptr;
    QLineEdit *EdtDescricao = nullptr;
    QLineEdit *NamedSqlSearch = nullptr;
    DataGrid *TableList = nullptr;
    DataGrid *FieldGrid = nullptr;
    DataGrid *NamedSqlGrid = nullptr;
    QPlainTextEdit *MemoDebug = nullptr;
    SqlEditor *NamedSqlMemo = nullptr;
    SqlEditor *MemoWithResult = nullptr;
    SqlEditor *MemoWithoutResult = nullptr;
    SqlEditor *IntegrationMemo = nullptr;
    ResultGrid *NamedSqlResult = nullptr;
    ResultGrid *FreeSqlResult = nullptr;
    QTreeWidget *UserTables = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QCheckBox *ChkCustomizado = nullptr;
    // Every grid by its dataset's table name.
    QHash<QString, DataGrid *> grids;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTablesPage();
    QWidget *buildFieldsTab();
    QWidget *buildNamedSqlPage();
    QWidget *buildFreeSqlPage(bool withResult);
    QWidget *memoTab(const QString &field);
    DataGrid *grid(Dataset &ds, const QList<std::pair<QString, QString>> &columns);
    QToolButton *button(const QString &name, const QString &caption, void (TFTabelas::*slot)());
    void buildMenu();
    void guarded(const std::function<void()> &action);
    void placeAndRefresh();
    void listUserTables();
    QString selectedOrAll(SqlEditor *memo) const;
    void pickFrom(DataGrid *grid, int column, std::function<QStringList()> items);
    void chooseCode(DataGrid *grid, const QString &field, std::function<QList<std::pair<int, QString>>()> codes);
    void tool(const QString &className, const QString &action);
    // The grid whose cell editor holds `widget` (and that editor), or null.
    DataGrid *editedGrid(QWidget *widget, QWidget **editor = nullptr) const;
    // Commits the editor's text and closes it; false, the editor left open,
    // when the value was refused.
    bool endCellEdit(DataGrid *grid, QWidget *editor);
    // Insert: a new row at the end of the grid's dataset.
    void appendRow(DataGrid *grid);
    void showStatus(const QString &text);

    std::unique_ptr<TableDesigner> mDesigner;
    std::unique_ptr<SqlTrial> mTrial;
    std::unique_ptr<ApplyTableDdl> mDdl;
    std::unique_ptr<TableDdlRun> mDdlRun;
    Hooks mHooks;
    QList<RecordBinder *> mBinders;
    RecordBinder *mTableBinder = nullptr;
    RowSet mLastResult;
    QStringList mRoutineNames;
    // A grid refused a value since it was last cleared.
    bool mEditRefused = false;
};
