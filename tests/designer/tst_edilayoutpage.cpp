// The object designer's EDI layout pages offscreen, in the designer opened
// through the window factory: the header with its captions, a layout typed
// and saved through the buttons, the TIPO choice written as its number.
#include "ChildWindowShell.h"
#include "SampleSession.h"

#include "common/dataset/Dataset.h"
#include "designer/DesignerPage.h"
#include "designer/ui/DesignerWindows.h"
#include "designer/ui/EdiLayoutPage.h"
#include "designer/ui/TFFormularios.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/EngineWindows.h"
#include "modules/ui/ModuleWindows.h"
#include "runners/ui/RunnerWindows.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

// Opens the forms designer through the window factory on the current backend and drives both EDI
// pages as a user would, with no visible window.
class TestEdiLayoutPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // The handler captures a list local to the test by reference, so it is reset after each test
    // and never outlives that list.
    void cleanup() { ErrorReporter::setHandler({}); }
    void bothPages();
};

namespace {

// Collects the text of every QLabel under the page, at any depth, so captions can be checked
// without knowing their layout.
QStringList labelsOf(const QWidget *page)
{
    QStringList out;
    for (const QLabel *l : page->findChildren<QLabel *>())
        out << l->text();
    return out;
}

} // namespace

void TestEdiLayoutPage::bothPages()
{
    // A null installation means the backend is not available here, and the test is skipped rather
    // than failed.
    auto inst = TestInstallation::forCurrentBackend();
    if (!inst)
        QSKIP("PostgreSQL não disponível neste teste");
    SampleSession s(std::move(inst));
    s.session.installRoot = s.inst->root();
    s.session.dictionaryDatabase = s.inst->environment().dictionaryDatabase;
    Connection &data = *s.session.dados;
    // ADMIN is given FERRAMENTAS 'S' before its row is loaded, so the session's user carries the
    // flag.
    data.execute(QStringLiteral("UPDATE USUARIOS SET FERRAMENTAS = 'S' WHERE LOGIN = 'ADMIN'"));
    s.session.user.load(data.select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    QStringList messages;
    // Errors go to this list instead of a dialog. The save below must leave it empty.
    ErrorReporter::setHandler([&messages](const UserError &e) { messages << e.message(); });
    // Windows from the designer, engine, runner and module sets are registered in the shell's
    // factory before anything is opened.
    ChildWindowShell shell(s.session, [](WindowFactory &f) {
        registerDesignerWindows(f);
        registerEngineWindows(f);
        registerRunnerWindows(f);
        registerModuleWindows(f);
    });
    // qobject_cast yields null if the window opened is not a TFFormularios, and QVERIFY then stops
    // the test.
    auto *w = qobject_cast<TFFormularios *>(
        shell.open(OpenRequest::forWindow(QStringLiteral("TFFormularios"), QStringLiteral("FFORMULARIOS"))));
    QVERIFY(w);
    auto *import = qobject_cast<EdiLayoutPage *>(w->page(DesignerPage::EdiImport));
    auto *exports = qobject_cast<EdiLayoutPage *>(w->page(DesignerPage::EdiExport));
    QVERIFY(import && exports);
    w->showPage(DesignerPage::EdiImport);

    const QStringList importLabels = labelsOf(import);
    // Captions are compared as UTF-8, since some carry accented letters.
    for (const char *caption : {"Nome do EDI", "Descrição", "Posição do Tipo de Registro", "Tamanho do Tipo de Registro",
                                "Formulário de Acionamento", "Campo (Arquivo)", "Identificador (Campo/Chave)", "Terminador"})
        QVERIFY2(importLabels.contains(QString::fromUtf8(caption)), caption);
    QStringList tabs;
    for (int i = 0; i < import->PageControl2->count(); ++i)
        tabs << import->PageControl2->tabText(i);
    QCOMPARE(tabs, (QStringList{QStringLiteral("Tipos de Registros"), QStringLiteral("Auto-Preenchimento"),
                                QStringLiteral("Ficha Técnica")}));
    // The two pages word the same combo entry differently: "Com" on import, "com" on export.
    QCOMPARE(import->ComboTipo->itemText(3), QStringLiteral("Arquivo Texto Com Terminador"));
    QCOMPARE(exports->ComboTipo->itemText(3), QStringLiteral("Arquivo Texto com Terminador"));
    tabs.clear();
    for (int i = 0; i < exports->PageControl2->count(); ++i)
        tabs << exports->PageControl2->tabText(i);
    QCOMPARE(tabs, (QStringList{QStringLiteral("Tipos de Registros"), QStringLiteral("Conteúdo"),
                                QStringLiteral("Ficha Técnica")}));
    // The designer's packages menu must hold a "Salvar EDI" entry.
    bool packageEntry = false;
    for (const QAction *a : w->PackagesMenu->actions())
        packageEntry = packageEntry || a->text() == QStringLiteral("Salvar EDI");
    QVERIFY(packageEntry);

    import->BtnNovo->click();
    // BtnNovo must have put the page in a state with an Edit_EDI editor.
    QVERIFY(import->findChild<QLineEdit *>(QStringLiteral("Edit_EDI")));
    import->store().layouts().fieldByName(QStringLiteral("EDI")).setValue(QStringLiteral("NOTAS"));
    import->ComboTipo->setCurrentIndex(3);
    // setCurrentIndex does not emit activated in Qt, so the signal a user's choice would send is
    // emitted by hand.
    Q_EMIT import->ComboTipo->activated(3);
    import->BtnGravar->click();
    QCOMPARE(messages, QStringList());
    // Combo index 3 is stored as TIPO 4, one more than the index.
    QCOMPARE(s.session.dicionario->selectValue(QStringLiteral("SELECT TIPO FROM EDI WHERE EDI = 'NOTAS'")).toInt(), 4);
    // After the save the page reports the new layout's code as its current one.
    QCOMPARE(import->currentCode(), QStringLiteral("NOTAS"));
}

// QTEST_MAIN creates a widget application, which the pages need. The other two test files use the
// GUI-less form.
QTEST_MAIN(TestEdiLayoutPage)
#include "tst_edilayoutpage.moc"
