// The object designer's CRM page offscreen, in the designer opened through
// the program's registrations: a tab with a column and the special forms
// saved from its widgets, "Salvar Param CRM" reaching the package database,
// and the preview freeing and opening the CRM window again.
#include "ChildWindowShell.h"
#include "SampleSession.h"

#include "common/dataset/Dataset.h"
#include "designer/ui/CrmTabsPage.h"
#include "designer/ui/DesignerWindows.h"
#include "designer/ui/TFFormularios.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/EngineWindows.h"
#include "modules/ui/ModuleWindows.h"
#include "runners/ui/RunnerWindows.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

// Child-window shell built with the designer, engine, runner and module window registrations, so
// that the designer can open windows of those kinds.
struct CrmShell : ChildWindowShell
{
    explicit CrmShell(SessionState &s)
        : ChildWindowShell(s, [](WindowFactory &f) {
              registerDesignerWindows(f);
              registerEngineWindows(f);
              registerRunnerWindows(f);
              registerModuleWindows(f);
          })
    {
    }
    // Deletes every tracked child whose object name matches regardless of case; null entries are
    // skipped.
    void FreeChildByName(const QString &name) override
    {
        for (const auto &c : std::as_const(children))
            if (c && c->objectName().compare(name, Qt::CaseInsensitive) == 0)
                delete c.data();
    }
};

} // namespace

class TestCrmPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Clears the collecting handler so that it does not outlive the message list it captures by
    // reference.
    void cleanup() { ErrorReporter::setHandler({}); }
    void tabsColumnsAndSpecialForms();
};

void TestCrmPage::tabsColumnsAndSpecialForms()
{
    auto inst = TestInstallation::forCurrentBackend();
    if (!inst)
        QSKIP("PostgreSQL não disponível neste teste");
    SampleSession s(std::move(inst));
    // Points the session at the installation root and its dictionary database before any window
    // opens.
    s.session.installRoot = s.inst->root();
    s.session.dictionaryDatabase = s.inst->environment().dictionaryDatabase;
    Connection &d = *s.session.dados;
    // Gives ADMIN FERRAMENTAS 'S', then reloads the session user from that row.
    d.execute(QStringLiteral("UPDATE USUARIOS SET FERRAMENTAS = 'S' WHERE LOGIN = 'ADMIN'"));
    s.session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    QStringList messages;
    // User errors are collected here instead of being shown, so the test can check them.
    ErrorReporter::setHandler([&messages](const UserError &e) { messages << e.message(); });
    CrmShell shell(s.session);
    // Opens the designer by window class and form name; the cast fails if another class comes
    // back.
    auto *w = qobject_cast<TFFormularios *>(
        shell.open(OpenRequest::forWindow(QStringLiteral("TFFormularios"), QStringLiteral("FFORMULARIOS"))));
    QVERIFY(w);
    auto *page = qobject_cast<CrmTabsPage *>(w->page(DesignerPage::Crm));
    QVERIFY(page);
    w->showPage(DesignerPage::Crm);

    // First save creates tab 4 "Pedidos da Conta"; the second saves a column and the special form
    // in slot 1.
    page->BtnNovo->click();
    Dataset &tabs = page->store().tabs();
    tabs.fieldByName(QStringLiteral("ORDEM")).setValue(4);
    tabs.fieldByName(QStringLiteral("TITULO")).setValue(QStringLiteral("Pedidos da Conta"));
    page->BtnGravar->click();
    Dataset &columns = page->store().columns();
    columns.append();
    columns.fieldByName(QStringLiteral("ORDEM_CAMPO")).setValue(1);
    columns.fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("PEDIDO"));
    page->SpecialForms[1]->setText(QStringLiteral("PESSOAS_JURIDICAS"));
    page->BtnGravar->click();
    // Both saves must pass without any user error.
    QCOMPARE(messages, QStringList());
    Connection &dic = *s.session.dicionario;
    QCOMPARE(dic.selectValue(QStringLiteral("SELECT TITULO FROM CRM_PARAMS WHERE ORDEM = 4")).toString(),
             QStringLiteral("Pedidos da Conta"));
    QCOMPARE(dic.selectValue(QStringLiteral("SELECT CAMPO FROM CRM_CAMPOS WHERE ORDEM = 4 AND ORDEM_CAMPO = 1")).toString(),
             QStringLiteral("PEDIDO"));
    // The special form in slot 1 is stored as CRM.PESSOA_JURIDICA.
    QCOMPARE(dic.selectValue(QStringLiteral("SELECT PESSOA_JURIDICA FROM CRM")).toString(),
             QStringLiteral("PESSOAS_JURIDICAS"));

    // The whole tables go to the package database, which names its setting
    // while none is set.
    QAction *package = nullptr;
    // The action is found by its text.
    for (QAction *a : w->PackagesMenu->actions()) {
        if (a->text() == QLatin1String("Salvar Param CRM"))
            package = a;
    }
    QVERIFY(package);
    QCOMPARE(package->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    package->trigger();
    // With no PackageServer configured, triggering the action reports exactly one error naming
    // that setting.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first(), QStringLiteral("O Servidor Não Está Configurado (PackageServer nas Configurações da Instalação)..."));

    // The preview frees the CRM window and opens a new one.
    page->BtnVisualizar->click();
    // The first preview opens FCRM. The QPointer becomes null when the second preview frees that
    // window.
    QPointer<QObject> first = shell.FindChildByName(QStringLiteral("FCRM"));
    QVERIFY(first);
    page->BtnVisualizar->click();
    QVERIFY(!first);
    QVERIFY(shell.FindChildByName(QStringLiteral("FCRM")));
}

// A full application is used because widgets are created.
QTEST_MAIN(TestCrmPage)
#include "tst_crmpage.moc"
