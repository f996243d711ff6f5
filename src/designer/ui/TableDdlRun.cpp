/*
 * Drives ApplyTableDdl over a list of table names for the designer and turns the finished run into
 * a one-line status. The constructor routes the sink: debug text goes to the debug callback,
 * script and error text go to the two windows, and each table's summary goes into mDone.
 * fromCurrent creates and shows the windows itself. all only moves the progress bar, so its text
 * reaches the windows only if they were made earlier and still exist.
 */
#include "designer/ui/TableDdlRun.h"

#include "designer/ui/TFScript_Atualizacao.h"

#include <QProgressBar>
#include <QTime>

TableDdlRun::TableDdlRun(ApplyTableDdl &ddl, QWidget *windowParent) : mDdl(ddl), mParent(windowParent)
{
    connectSink();
}

void TableDdlRun::connectSink()
{
    DdlSink sink;
    sink.debug = [this](const QString &text) {
        if (mDebug)
            mDebug(text);
    };
    sink.script = [this](const QString &text) {
        if (mScript)
            mScript->append(text);
    };
    sink.error = [this](const QString &text) {
        if (mError)
            mError->append(text);
    };
    sink.done = [this](const QString &summary) { mDone << summary; };
    mDdl.setSink(sink);
}

void TableDdlRun::setDebug(std::function<void(const QString &)> debug)
{
    mDebug = std::move(debug);
}

void TableDdlRun::fromCurrent(const QStringList &tables, int current)
{
    if (!mScript)
        mScript = new TFScript_Atualizacao(mParent);
    if (!mError)
        mError = new TFScript_Erro(mParent);
    mScript->show();
    mError->show();
    // A negative current starts from the first table; a current past the end gives an empty list.
    run(tables.mid(qMax(0, current)), {});
}

void TableDdlRun::all(const QStringList &tables, QProgressBar *progress)
{
    if (progress) {
        progress->setMaximum(static_cast<int>(tables.size()));
        progress->setValue(0);
    }
    run(tables, [progress](int index) {
        if (progress)
            progress->setValue(index + 1);
    });
}

void TableDdlRun::run(const QStringList &tables, const std::function<void(int)> &starting)
{
    // Both are cleared before the run. If runTables throws, the status stays empty and no summary
    // from an earlier run is counted.
    mDone.clear();
    mStatus.clear();
    mDdl.runTables(tables, starting);
    // A long list is told by its count: the status is one line.
    constexpr int kNamedTables = 3;
    // Example: two summaries give "A; B", five give "5 Tabelas Verificadas", and none gives no
    // suffix after the time.
    const QString what = mDone.size() <= kNamedTables ? mDone.join(QStringLiteral("; "))
                                                       : QStringLiteral("%1 Tabelas Verificadas").arg(mDone.size());
    mStatus = QStringLiteral("Banco de Dados Atualizado às %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    if (!what.isEmpty())
        mStatus += QStringLiteral(" - ") + what;
}
