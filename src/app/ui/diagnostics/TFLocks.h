// "Bloqueios de Banco de Dados": which session of the environment's data
// database waits for which, over LockMonitor on a connection of its own.
// "Loop" refreshes on a timer (the window never waits in a loop of its
// own, so it can be closed at any moment); "Matar Bloqueador" ends the
// blocking session of the current row after the user confirms; "Criar
// Indice" asks a table and its fields.
//
// Only on PostgreSQL: the factory refuses the window on the embedded
// database with LockMonitor::unavailableMessage().
#pragma once

#include "app/diagnostics/LockMonitor.h"

#include <QWidget>

#include <functional>
#include <memory>

class Connection;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTimer;
class SessionState;

class TFLocks : public QWidget
{
    Q_OBJECT

public:
    // Atualizar, then three one-second waits.
    static constexpr int kLoopIntervalMs = 3000;

    explicit TFLocks(SessionState &session, QWidget *parent = nullptr);
    ~TFLocks() override;

    QTabWidget *PageControl1 = nullptr;
    // Locks Atuais
    QTableWidget *Grid = nullptr;
    QPlainTextEdit *MemoBloqueada = nullptr;
    QPlainTextEdit *MemoBloqueadora = nullptr;
    QLabel *Status = nullptr;
    QPushButton *btnConectar = nullptr;
    QPushButton *btnAtualizar = nullptr;
    QPushButton *btnLoop = nullptr;
    QPushButton *btnCancelarLoop = nullptr;
    QPushButton *btnMatar = nullptr;
    QPushButton *btnCriarIndice = nullptr;
    QPushButton *btnFinalizar = nullptr;
    // Histórico de Locks
    QTableWidget *HistoryGrid = nullptr;
    QPlainTextEdit *HistoryBloqueada = nullptr;
    QPlainTextEdit *HistoryBloqueadora = nullptr;
    QTableWidget *HistoryTables = nullptr;
    QPushButton *btnAtualizarHistorico = nullptr;

    // The yes/no question before a kill; TFConfirme unless replaced (tests).
    std::function<bool(const QString &)> confirm;
    // The two answers of "Criar Indice"; QInputDialog unless replaced.
    std::function<QString(const QString &title, const QString &label)> askText;

    void Conectar();
    void Atualizar();
    void Loop();
    void CancelarLoop();
    bool isLooping() const;
    void MatarBloqueador();
    void CriarIndice();
    void AtualizarHistorico();
    const QList<LockPair> &pairs() const { return mPairs; }

private:
    void showPair(int row);
    void showHistoryRow(int row);

    SessionState &mSession;
    std::unique_ptr<Connection> mConnection;
    std::unique_ptr<LockMonitor> mMonitor;
    QList<LockPair> mPairs;
    RowSet mHistory;
    QTimer *mTimer = nullptr;
};
