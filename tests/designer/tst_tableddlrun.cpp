// The designer's runs over its table list: the script windows, the run
// from the current table on, and the progress of a run over every table.

#include "TestInstallation.h"

#include "SampleBusiness.h"
#include "designer/ui/TFScript_Atualizacao.h"
#include "designer/ui/TableDdlRun.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

class TestTableDdlRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void runsWithTheScriptWindows();
};

void TestTableDdlRun::runsWithTheScriptWindows()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    auto data = inst->openData();
    SampleBusiness::writeDictionary(*dictionary);
    ApplyTableDdl ddl(*dictionary, *data);
    QWidget designer;
    TableDdlRun run(ddl, &designer);
    const QStringList tables = SampleBusiness::tableOrder();

    // The toolbar's run makes no windows; it only moves the progress bar.
    QProgressBar progress;
    run.all(tables.mid(0, 1), &progress);
    QVERIFY(!run.scriptWindow());
    QCOMPARE(progress.maximum(), 1);
    QCOMPARE(progress.value(), 1);

    // From the second table on, with both windows shown.
    run.fromCurrent(tables, 1);
    QVERIFY(run.scriptWindow() && run.scriptWindow()->isVisible());
    QVERIFY(run.errorWindow() && run.errorWindow()->isVisible());
    QCOMPARE(run.scriptWindow()->windowTitle(), QStringLiteral("Scirpt de Atualização"));
    QCOMPARE(run.errorWindow()->windowTitle(), QStringLiteral("Script de Atualização com Erro"));
    const QString script = run.scriptWindow()->Memo1->toPlainText();
    for (const QString &table : tables.mid(1))
        QVERIFY2(script.contains(QStringLiteral("CREATE TABLE ") + table, Qt::CaseInsensitive), qPrintable(table));
    QVERIFY(!script.contains(QStringLiteral("CREATE TABLE ") + tables.first() + QLatin1Char(' '), Qt::CaseInsensitive));
    QVERIFY(script.contains(QStringLiteral("\nGO\n")));
    QVERIFY(run.errorWindow()->Memo1->toPlainText().isEmpty());
    for (const QString &table : tables)
        QVERIFY2(data->tableExists(QStringLiteral("TALVENOR"), table), qPrintable(table));

    // The windows are reused, and an unchanged dictionary adds no table.
    TFScript_Atualizacao *window = run.scriptWindow();
    run.fromCurrent(tables, 0);
    QCOMPARE(run.scriptWindow(), window);
    QCOMPARE(window->Memo1->toPlainText().count(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive),
             script.count(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive));
}

QTEST_MAIN(TestTableDdlRun)
#include "tst_tableddlrun.moc"
