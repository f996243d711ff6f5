#include "designer/ui/TableDdlRun.h"

#include "designer/ui/TFScript_Atualizacao.h"

#include <QProgressBar>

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
    mDdl.runTables(tables.mid(qMax(0, current)));
}

void TableDdlRun::all(const QStringList &tables, QProgressBar *progress)
{
    if (progress) {
        progress->setMaximum(static_cast<int>(tables.size()));
        progress->setValue(0);
    }
    mDdl.runTables(tables, [progress](int index) {
        if (progress)
            progress->setValue(index + 1);
    });
}
