// The integration viewer: for one record of a form window, the
// integrations of its master table and, for the chosen one, the rows posted
// for the record into the integration's target table, one line per field
// ("Vertical") or as a grid ("Horizontal"). Users with the maintenance
// right correct (edit the grid), add (Insert) or remove (Ctrl+Delete)
// posted rows. One instance, kept for the program's run, shown modally.
#pragma once

#include "engine/integration/IntegrationViewer.h"

#include <QDialog>

#include <memory>

class IntegrationRowsModel;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolBar;
class QTransposeProxyModel;
class SessionState;

class TFIntegracoes : public QDialog
{
    Q_OBJECT

public:
    // The one instance over `session`, made on first need.
    static TFIntegracoes &instance(SessionState &session);

    // Set by the opener before it shows the window.
    QString IntegrationTable;
    qint64 IntegrationFormNumId = 0;
    qint64 IntegrationTableNumId = 0;
    QString IntegrationRecordKey;

    QTableView *DBGrid1 = nullptr;     // the integrations, DESCRICAO only
    QToolBar *DBNavigator1 = nullptr;  // moves through them
    QTabWidget *PageControl1 = nullptr;
    QTableView *VerticalGrid = nullptr;
    QTableView *HorizontalGrid = nullptr;

    // The posted rows as shown (horizontal), and their lines (vertical).
    IntegrationRowsModel *postedModel() const { return mPosted; }
    QTransposeProxyModel *verticalModel() const { return mVertical; }

    // Reads the list for the record set in the members (activation).
    void activate();
    // The list's current row changed: the right side is read again.
    void showIntegration(int row);
    // Maintenance of the current posted row; each reports its refusal.
    void insertPosted();
    void deletePosted();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit TFIntegracoes(SessionState &session);
    void cellEdited(int row, int column, const QString &text);
    QString currentTarget() const;
    // The posted rows' column of the target's key; -1 when not shown.
    int keyColumn() const;

    SessionState &mSession;
    std::unique_ptr<IntegrationViewer> mViewer;
    QStandardItemModel *mList = nullptr;
    IntegrationRowsModel *mPosted = nullptr;
    QTransposeProxyModel *mVertical = nullptr;
    QString mKeyField;
};
