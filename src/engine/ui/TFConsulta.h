// The record finder's window (caption "Consulta"): the page "Consulta" with
// the list, its filter bar and, when several rows are picked, the selection
// and its buttons; the page "Configuração" with the check list of columns
// and "Salvar". The logic is RecordFinder's; the window shows it.
//
// Promises:
// - PickRecord shows the dialog modally and returns SelectedKey: the first
//   column of the row picked, empty when nothing was picked (always empty
//   after "Salvar"). Rows picked in multi-select mode are in the selection
//   table.
// - The list reads its rows a block at a time, by key, as the user scrolls;
//   Ctrl+End reads the last rows at once (and Ctrl+Home the first), and
//   scrolling up from there reads the rows before them.
// - Rows of the list and the selection are never deleted from here.
#pragma once

#include "engine/finder/RecordFinder.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class SessionState;
class FinderRowsModel;

class TFConsulta : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString SelectedKey READ selectedKey)

public:
    // On the session's data and dictionary connections, for its user.
    explicit TFConsulta(SessionState &session, QWidget *parent = nullptr);
    TFConsulta(RecordFinder::Options options, QWidget *parent = nullptr);
    ~TFConsulta() override;

    // One call, shown modally: "S" picks several rows.
    QString PickRecord(const QString &table, const LookupCondition &condition, const QString &multiSelect);
    // Prepares the dialog for a call without showing it.
    void start(const QString &table, const LookupCondition &condition, bool multiSelect);
    // A finder made, shown and freed for one call.
    static QString pick(SessionState &session, const QString &table, const LookupCondition &condition,
                        bool multiSelect, QWidget *parent = nullptr);

    QString selectedKey() const { return mFinder.selectedKey; }
    RecordFinder &finder() { return mFinder; }

    QTabWidget *PageControl = nullptr;
    QWidget *TabConsulta = nullptr;
    QWidget *TabConfiguracao = nullptr;
    QTableView *DBGrid1 = nullptr; // the list
    QList<QLineEdit *> FilterBar;  // one per list column
    QTableView *DBGrid2 = nullptr; // the selection
    QPushButton *btnSelecionarTodos = nullptr;
    QPushButton *btnLimparSelecao = nullptr;
    QListWidget *CheckListBox1 = nullptr;
    QPushButton *btnSalvar = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildList();
    void reloadList();
    void reloadSelection();
    void pickCurrent();
    void jumpTo(bool end);
    void readBefore();
    void listDoubleClicked();
    void save();

    RecordFinder mFinder;
    QWidget *mFilterPanel = nullptr;
    QWidget *mSelectionPanel = nullptr;
    FinderRowsModel *mList = nullptr;
    FinderRowsModel *mSelection = nullptr;
    bool mJumping = false;
};
