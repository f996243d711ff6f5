#include "designer/ui/DesignerWindows.h"

#include "common/Errors.h"
#include "common/schema/DictionaryReports.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "designer/DesignerWrites.h"
#include "designer/ObjectPackages.h"
#include "designer/OutsideConnections.h"
#include "designer/ui/CrmTabsPage.h"
#include "designer/ui/CubeDefinitionsPage.h"
#include "designer/ui/DashboardDefinitionsPage.h"
#include "designer/ui/EdiLayoutPage.h"
#include "designer/ui/FormDefinitionsPage.h"
#include "designer/ui/QueryDefinitionsPage.h"
#include "designer/ui/ReportDefinitionsPage.h"
#include "designer/ui/TFFMExpress.h"
#include "dialogs/SharedDialogs.h"
#include "designer/ui/TFFormularios.h"
#include "designer/ui/TFFuncoes.h"
#include "designer/ui/TFSQLAux.h"
#include "designer/ui/TFRTRP.h"
#include "designer/ui/TFTRP.h"
#include "designer/ui/TFTRPObjetos.h"
#include "designer/ui/TFTabelas.h"

#include <QInputDialog>
#include <QPointer>

namespace {

QObject *createMenuTree(MenuKind kind, WindowShell &shell)
{
    SessionState &session = shell.session();
    if (!session.dados)
        throw UserError(QStringLiteral("Não Há Conexão com o Banco de Dados..."));
    const QString dictionary = session.dados->schemaOf(session.dictionaryDatabase);
    auto tree = std::make_unique<MenuTree>(*session.dados, dictionary, kind, session.user.userId(),
                                           session.user.hasRight(QStringLiteral("MENU")));
    TFFuncoes::Hooks hooks;
    const MenuKindInfo &info = MenuKindInfo::of(kind);
    hooks.openItem = [&shell, &info](const MenuItem &item) {
        shell.open(OpenRequest::forObject(info.runnerClass, info.runnerPrefix, item.execucao.trimmed(),
                                          OpenRequest::Mode::Tab));
    };
    hooks.favouriteAdded = [&shell](int, const QString &, const QString &) { shell.favouritesChanged(); };
    // The designer opened, or found open, on the item: the list of the
    // tree's kind filtered to its code, that page shown.
    hooks.openDesigner = [&shell, kind](const MenuItem &item) {
        QObject *window = shell.open(OpenRequest::forWindow(QStringLiteral("TFFormularios"),
                                                            QStringLiteral("FFORMULARIOS"), OpenRequest::Mode::Tab));
        if (auto *designer = qobject_cast<TFFormularios *>(window))
            designer->showObject(static_cast<int>(DesignerPages::ofMenuKind(kind)), item.execucao.trimmed());
    };
    return new TFFuncoes(std::move(tree), std::move(hooks));
}

// The login the designers stamp and log: the one typed at login, else the
// user row's.
QString designerLogin(SessionState &session)
{
    QString login = session.options.login();
    if (login.isEmpty())
        login = session.user.text(QStringLiteral("LOGIN"));
    return login;
}

void requireRight(SessionState &session, const QString &right)
{
    if (!session.user.hasRight(right))
        throw UserError(QStringLiteral("Acesso Restrito..."));
    if (!session.dados || !session.dicionario)
        throw UserError(QStringLiteral("Não Há Conexão com o Banco de Dados..."));
}

// AddToPackage for both designers: into the login's newest package.
void addToPackage(SessionState &session, const QString &keyColumn, const QString &code, const QString &table)
{
    ObjectPackages packages(OutsideConnections::packages(session), *session.dicionario);
    packages.addToPackage(designerLogin(session), keyColumn, code, table);
}

// The right is checked here, whoever opens the window: the group bar, the
// object designer, a form window's developer tools or a package download.
QObject *createTableDesigner(WindowShell &shell)
{
    SessionState &session = shell.session();
    requireRight(session, QStringLiteral("BANCO_DADOS"));
    const QString login = designerLogin(session);
    TFTabelas::Hooks hooks;
    hooks.openTool = [&shell](const QString &className, const QString &, const QString &table) {
        OpenRequest request = OpenRequest::forWindow(className);
        request.currentObjectCode = table;
        shell.open(request);
    };
    hooks.printFields = [&shell](const QString &table) {
        OpenRequest request = OpenRequest::forObject(QStringLiteral("TFExecute_Relat"), QStringLiteral("RELAT_"),
                                                     QString::fromLatin1(DictionaryReports::kFieldList));
        // Named, so the report binds it: an unnamed slot binds nothing.
        request.setParamName(1, QStringLiteral("TABELA"));
        request.setParamValue(1, table);
        // The program's own report, under the right that opened the designer.
        request.grantRequired = false;
        // The list open for another table gives way: the button prints the
        // table shown now, not the one printed before.
        shell.FreeChildByName(request.windowName);
        shell.open(request);
    };
    hooks.childSize = [&session] { return QSize(session.childWidth, session.childHeight); };
    hooks.centralDictionary = [&session]() -> Connection & { return OutsideConnections::central(session); };
    hooks.addToPackage = [&session](const QString &keyColumn, const QString &code, const QString &table) {
        addToPackage(session, keyColumn, code, table);
    };
    auto *window = new TFTabelas(std::make_unique<TableDesigner>(*session.dicionario, login), *session.dados,
                                 std::move(hooks));
    shell.addWindowEntry(window, QStringLiteral("Dicionário de Dados"));
    return window;
}

// The right is checked here, whoever opens the window: the group bar, a
// menu tree's "Desenvolvimento" or a form window's developer tools.
QObject *createObjectDesigner(const OpenRequest &request, WindowShell &shell)
{
    SessionState &session = shell.session();
    requireRight(session, QStringLiteral("FERRAMENTAS"));
    TFFormularios::Hooks hooks;
    hooks.showChild = [&shell](const QString &name) { return shell.ShowChildByName(name); };
    hooks.open = [&shell](const OpenRequest &r) { return shell.open(r); };
    hooks.addToMenu = [&session](MenuKind kind, const QString &descricao, const QString &code) {
        MenuTree tree(*session.dados, session.dados->schemaOf(session.dictionaryDatabase), kind, session.user.userId(),
                      false);
        tree.registerObject(descricao, code);
    };
    // An open table designer is only shown, skipping its creator's check:
    // the right is checked here too.
    hooks.openTableDesigner = [&shell](const QStringList &tables) {
        if (!shell.session().user.hasRight(QStringLiteral("BANCO_DADOS")))
            throw UserError(QStringLiteral("Acesso Restrito..."));
        QObject *window = shell.open(
            OpenRequest::forWindow(QStringLiteral("TFTabelas"), QStringLiteral("FTABELAS"), OpenRequest::Mode::Tab));
        if (auto *designer = qobject_cast<TFTabelas *>(window ? window : shell.FindChildByName(QStringLiteral("FTABELAS"))))
            designer->restrictTables(tables);
    };
    hooks.openTool = [&shell](const QString &className, const QString &, DesignerPage, const QString &code) {
        OpenRequest r = OpenRequest::forWindow(className);
        r.currentObjectCode = code;
        shell.open(r);
    };
    hooks.previewCrm = [&shell] {
        shell.FreeChildByName(QStringLiteral("FCRM"));
        shell.open(OpenRequest::forWindow(QStringLiteral("TFCRM"), QStringLiteral("FCRM"), OpenRequest::Mode::Tab));
    };
    hooks.childSize = [&session] { return QSize(session.childWidth, session.childHeight); };
    hooks.installRoot = [&session] { return session.installRoot; };
    hooks.centralDictionary = [&session]() -> Connection & { return OutsideConnections::central(session); };
    hooks.addToPackage = [&session](const QString &keyColumn, const QString &code, const QString &table) {
        addToPackage(session, keyColumn, code, table);
    };
    auto *window = new TFFormularios(std::make_unique<DesignerWrites>(*session.dicionario, designerLogin(session)),
                                     std::move(hooks));
    // Each page is built when first shown or asked for; registered in page
    // order, which is also the order of their package entries.
    TFFormularios *w = window;
    Connection *data = session.dados.get();
    using Kind = EdiLayoutDesigner::Kind;
    w->addPage(DesignerPage::Forms, [w] { return new FormDefinitionsPage(w->writes(), *w); });
    w->addPage(DesignerPage::Queries, [w, data] { return new QueryDefinitionsPage(w->writes(), *w, *data); },
               QueryDefinitionsPage::packageEntries());
    w->addPage(DesignerPage::Cubes, [w] { return new CubeDefinitionsPage(w->writes(), *w); },
               CubeDefinitionsPage::packageEntries());
    w->addPage(DesignerPage::Dashboards, [w] { return new DashboardDefinitionsPage(w->writes(), *w); },
               DashboardDefinitionsPage::packageEntries());
    w->addPage(DesignerPage::Reports, [w, data] { return new ReportDefinitionsPage(w->writes(), *w, *data); },
               ReportDefinitionsPage::packageEntries());
    w->addPage(DesignerPage::Crm, [w] { return new CrmTabsPage(w->writes(), *w); }, CrmTabsPage::packageEntries());
    w->addPage(DesignerPage::EdiImport, [w] { return new EdiLayoutPage(w->writes(), *w, Kind::Import); },
               EdiLayoutPage::packageEntries(Kind::Import));
    w->addPage(DesignerPage::EdiExport, [w] { return new EdiLayoutPage(w->writes(), *w, Kind::Export); },
               EdiLayoutPage::packageEntries(Kind::Export));
    try {
        // The page the window opens on: a failure here opens nothing.
        w->showPage(DesignerPage::Forms);
    } catch (...) {
        delete window;
        throw;
    }
    shell.addWindowEntry(window, QStringLiteral("Desenvolvimento de Interface"));
    if (!request.currentObjectCode.trimmed().isEmpty())
        window->showObject(static_cast<int>(DesignerPage::Forms), request.currentObjectCode.trimmed());
    return window;
}

// The right is checked here too, whoever opens the map: its editors write
// the rules every save runs.
QObject *createDefinitionMap(WindowShell &shell)
{
    SessionState &session = shell.session();
    requireRight(session, QStringLiteral("FERRAMENTAS"));
    TFFMExpress::Hooks hooks;
    hooks.askForm = [](const QStringList &codes, const QString &proposed) {
        bool ok = false;
        const QString chosen = QInputDialog::getItem(nullptr, QStringLiteral("Framework Express"), QStringLiteral("Formulário:"),
                                                     codes, std::max(0, int(codes.indexOf(proposed))), true, &ok);
        return ok ? chosen : QString();
    };
    hooks.showChild = [&shell](QWidget *window) { shell.addChild(window, false); };
    hooks.childSize = [&session] { return QSize(session.childWidth, session.childHeight); };
    auto *window = new TFFMExpress(*session.dicionario, std::move(hooks));
    shell.addWindowEntry(window, QStringLiteral("Framework Express"));
    return window;
}

// The assistant of the session: made on first use as a dialog of the main
// window (so it goes with it), kept, and made anew only when the session's
// data connection is another. Shown modally here; the opener gets nothing
// to own. A statement in the request replaces what the assistant held;
// without one it shows what it was left with.
QObject *openSqlAssistant(const OpenRequest &request, WindowShell &shell)
{
    SessionState &session = shell.session();
    // It reads any table of the data database: a developer's tool.
    if (!session.user.hasRight(QStringLiteral("FERRAMENTAS")) && !session.user.hasRight(QStringLiteral("BANCO_DADOS")))
        throw UserError(QStringLiteral("Acesso Restrito..."));
    if (!session.dados)
        throw UserError(QStringLiteral("Não Há Conexão com o Banco de Dados..."));
    TFSQLAux *assistant = TFSQLAux::kept();
    if (assistant && &assistant->connection() != session.dados.get()) {
        delete assistant;
        assistant = nullptr;
    }
    if (!assistant) {
        SessionVariables variables;
        variables.login = designerLogin(session);
        variables.empresaLocal = session.localCompany;
        assistant = new TFSQLAux(*session.dados, variables, SharedDialogs::owner());
        TFSQLAux::keep(assistant);
    }
    if (!request.sqlText.trimmed().isEmpty())
        assistant->load(request.sqlText);
    assistant->exec();
    return nullptr;
}

// The package dialogs are made at program start (a Detached request, kept
// by the main window) and shown modally from the designers' entries: the
// one made at start when there is one, else a new one. They reach the
// package database only when shown.
template <typename Dialog>
QObject *openPackageDialog(const OpenRequest &request, WindowShell &shell,
                           const std::function<void(Dialog &, WindowShell &)> &bind)
{
    static QPointer<Dialog> kept;
    if (request.mode == OpenRequest::Mode::Detached && !kept) {
        kept = new Dialog;
        return kept.data();
    }
    std::unique_ptr<Dialog> own;
    Dialog *dialog = kept.data();
    if (!dialog) {
        own = std::make_unique<Dialog>(SharedDialogs::owner());
        dialog = own.get();
    }
    bind(*dialog, shell);
    dialog->exec();
    return nullptr;
}

void bindNewPackage(TFTRP &dialog, WindowShell &shell)
{
    SessionState &session = shell.session();
    TFTRP::Hooks hooks;
    hooks.create = [&session](const QString &description, const QString &complement) {
        ObjectPackages::checkNewPackage(description, complement);
        if (!session.dicionario)
            throw UserError(QStringLiteral("Não Há Conexão com o Banco de Dados..."));
        Connection *packages = nullptr;
        try {
            packages = &OutsideConnections::reopenPackages(session);
        } catch (const UserError &e) {
            throw UserError(QStringLiteral("Não Foi Possível Guardar o Pacote...\n") + e.message());
        }
        ObjectPackages(*packages, *session.dicionario).createPackage(description, complement, designerLogin(session));
    };
    dialog.setHooks(std::move(hooks));
}

void bindPackageDownload(TFRTRP &dialog, WindowShell &shell)
{
    SessionState &session = shell.session();
    TFRTRP::Hooks hooks;
    hooks.list = [&session] {
        if (!session.dicionario)
            throw UserError(QStringLiteral("Não Há Conexão com o Banco de Dados..."));
        return ObjectPackages(OutsideConnections::packages(session), *session.dicionario).packages();
    };
    hooks.objects = [&session](qint64 trp) {
        return ObjectPackages(OutsideConnections::packages(session), *session.dicionario).objects(trp);
    };
    // The table designer runs the DDL, so its right is asked for before
    // anything is copied.
    hooks.install = [&shell, &session](qint64 trp) {
        if (!session.user.hasRight(QStringLiteral("BANCO_DADOS")))
            throw UserError(QStringLiteral("Acesso Restrito..."));
        const QStringList ddl = ObjectPackages(OutsideConnections::packages(session), *session.dicionario).install(trp);
        QObject *window = shell.open(
            OpenRequest::forWindow(QStringLiteral("TFTabelas"), QStringLiteral("FTABELAS"), OpenRequest::Mode::Tab));
        auto *designer = qobject_cast<TFTabelas *>(window ? window : shell.FindChildByName(QStringLiteral("FTABELAS")));
        if (designer)
            designer->applyPackageDdl(ddl);
    };
    dialog.setHooks(std::move(hooks));
}

} // namespace

void registerDesignerWindows(WindowFactory &factory)
{
    for (const MenuKind kind : MenuKindInfo::all()) {
        factory.add(MenuKindInfo::of(kind).windowClass,
                    [kind](const OpenRequest &, WindowShell &shell) { return createMenuTree(kind, shell); });
    }
    factory.add(QStringLiteral("TFTabelas"), [](const OpenRequest &, WindowShell &shell) { return createTableDesigner(shell); });
    factory.add(QStringLiteral("TFFormularios"), createObjectDesigner);
    factory.add(QStringLiteral("TFSQLAux"), openSqlAssistant);
    factory.add(QStringLiteral("TFFMExpress"), [](const OpenRequest &, WindowShell &shell) { return createDefinitionMap(shell); });
    factory.add(QStringLiteral("TFTRP"), [](const OpenRequest &request, WindowShell &shell) {
        return openPackageDialog<TFTRP>(request, shell, bindNewPackage);
    });
    factory.add(QStringLiteral("TFRTRP"), [](const OpenRequest &request, WindowShell &shell) {
        return openPackageDialog<TFRTRP>(request, shell, bindPackageDownload);
    });
    factory.add(QStringLiteral("TFTRPObjetos"), [](const OpenRequest &request, WindowShell &shell) {
        return openPackageDialog<TFTRPObjetos>(request, shell, [](TFTRPObjetos &, WindowShell &) {});
    });
}
