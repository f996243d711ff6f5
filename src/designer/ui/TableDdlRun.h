// The designer's DDL runs over its list of tables, with the script and
// error windows and the progress bar the designer shows.
#pragma once

#include "designer/ApplyTableDdl.h"

#include <QPointer>

class QProgressBar;
class QWidget;
class TFScript_Atualizacao;
class TFScript_Erro;

class TableDdlRun
{
public:
    TableDdlRun(ApplyTableDdl &ddl, QWidget *windowParent);

    // "Atualizar Banco de Dados": the script windows are created when
    // missing and shown without waiting; the run goes from `current` to the
    // end of `tables`. Throws the first failing table's error.
    void fromCurrent(const QStringList &tables, int current);
    // The toolbar's run over every listed table: the progress bar counts
    // the tables; the script windows are written only when they exist.
    void all(const QStringList &tables, QProgressBar *progress);

    // Where each run's debug text goes (the designer's "Debug" memo).
    void setDebug(std::function<void(const QString &)> debug);

    // What the last run did, with the time it finished, for the designer's
    // status: "Banco de Dados Atualizado às 10:15:00 - Tabela X Criada".
    // Empty after a run that failed.
    const QString &status() const { return mStatus; }

    TFScript_Atualizacao *scriptWindow() const { return mScript; }
    TFScript_Erro *errorWindow() const { return mError; }

private:
    void connectSink();
    // Runs `tables`, counting each with `starting`, and makes the status.
    void run(const QStringList &tables, const std::function<void(int)> &starting);

    ApplyTableDdl &mDdl;
    QWidget *mParent;
    QPointer<TFScript_Atualizacao> mScript;
    QPointer<TFScript_Erro> mError;
    std::function<void(const QString &)> mDebug;
    QStringList mDone;
    QString mStatus;
};
