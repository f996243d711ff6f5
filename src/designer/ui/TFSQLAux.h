// "Assistente de Instruções SQL": a SELECT built by mouse over the data
// database's tables and views, kept in step with its text in Memo1, and
// previewed in TFSQLView.
//
// Promises:
// - A change in the builder (a table dropped, a column checked, two columns
//   joined, a field of the columns grid or of the clauses) replaces Memo1's
//   text with the writer's (SelectSqlWriter).
// - Leaving Memo1 reads its text into the builder. A text the builder
//   cannot draw stays in Memo1 as typed; the builder keeps what it showed,
//   says that it cannot draw the text, and takes no change until Memo1
//   holds a text it can draw (or is cleared), so it never rewrites the
//   developer's text.
// - The catalogue (every table and view with its columns) is read once,
//   when the window is made.
// - The preview runs Memo1's text through SelectPreview (one SELECT,
//   read-only, parameters empty); a refusal or the server's error is
//   reported and no preview window shows. The preview's own session is
//   opened with the first preview and kept with the window.
// - Writes nothing to the dictionary.
#pragma once

#include "common/db/StatementRunner.h"
#include "designer/SelectModel.h"

#include <QDialog>
#include <QHash>
#include <QPointF>

#include <memory>

class Connection;
class QCheckBox;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class SelectDiagram;
class SelectPreview;
class SqlEditor;
class TFSQLView;

class TFSQLAux final : public QDialog
{
    Q_OBJECT

public:
    TFSQLAux(Connection &data, const SessionVariables &variables, QWidget *parent = nullptr);
    ~TFSQLAux() override;

    Connection &connection() const { return mData; }
    const SelectModel &model() const { return mModel; }
    // Whether the builder shows Memo1's text (false: it cannot draw it).
    bool isDrawable() const { return mDrawable; }

    // Empties the builder and Memo1 (the clear button).
    void clearAll();
    // Clears, then shows `statement` in Memo1 and, when it can, in the
    // builder.
    void load(const QString &statement);
    // What leaving Memo1 does.
    void readMemo();
    // The preview button.
    void preview();
    // Adds a source of `table` with its box at `at` (scene coordinates).
    void addTable(const QString &table, QPointF at);

    // The one assistant of the session, or none yet.
    static TFSQLAux *kept();
    static void keep(TFSQLAux *assistant);

    QTreeWidget *ObjectTree = nullptr;
    QGraphicsView *Diagram = nullptr;
    SelectDiagram *DiagramScene = nullptr;
    QTableWidget *ColumnsGrid = nullptr;
    QCheckBox *CheckDistinct = nullptr;
    QLineEdit *EdtWhere = nullptr;
    QLineEdit *EdtGroupBy = nullptr;
    QLineEdit *EdtHaving = nullptr;
    QLineEdit *EdtOrderBy = nullptr;
    QLabel *LblBuilder = nullptr;
    SqlEditor *Memo1 = nullptr;
    QPushButton *BtnLimpar = nullptr;
    QPushButton *BtnVisualizar = nullptr;
    QPushButton *BtnFechar = nullptr;
    // Made by the first preview.
    TFSQLView *FSQLView = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void loadCatalogue();
    // The model changed in the builder: Memo1 and the builder show it.
    void builderChanged();
    // The builder's widgets show the model, Memo1 untouched.
    void showModel();
    void fillColumnsGrid();
    void setDrawable(bool drawable);
    void columnEdited(int row, int column);
    void aggregateChosen(int row, const QString &aggregate);
    void clauseEdited(QLineEdit *edit);

    Connection &mData;
    SessionVariables mVariables;
    std::unique_ptr<SelectPreview> mPreview;
    SelectModel mModel;
    bool mDrawable = true;
    bool mFilling = false;
    // Memo1's text when the builder last read or wrote it.
    QString mLastText;
};
