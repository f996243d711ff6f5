/*
 * Maps system class names to creator functions. It builds a window for an OpenRequest by calling
 * the registered creator with the request and the shell. A class with no creator is reported to
 * the user by its caption, taken from a fixed table of known windows. When the class is missing
 * from that table as well, a generic message is used instead.
 */
#include "common/session/WindowFactory.h"

#include "common/Errors.h"
#include "common/session/OpenRequest.h"

#include <QHash>

void WindowFactory::add(const QString &className, Creator creator)
{
    // QHash::insert replaces any earlier entry, so registering a class a second time keeps only
    // the last creator.
    mCreators.insert(className, std::move(creator));
}

namespace {

// What the user calls a window: its caption, or what it does. The class
// name means nothing to him.
QString windowCaption(const QString &className)
{
    // Several classes share a caption (the three TRP classes, both CEP lookups), so the message
    // may not tell them apart. The table only feeds messages and says nothing about which classes
    // are registered.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("TFExecute"), QStringLiteral("Formulário")},
        {QStringLiteral("TFExecute_Cons"), QStringLiteral("Consultas")},
        {QStringLiteral("TFExecute_Relat"), QStringLiteral("Relatórios")},
        {QStringLiteral("TFExecute_Cube"), QStringLiteral("Cubos")},
        {QStringLiteral("TFExecute_Painel"), QStringLiteral("Painéis")},
        {QStringLiteral("TFFuncoes"), QStringLiteral("Menu de Formulários")},
        {QStringLiteral("TFFuncoes_Cons"), QStringLiteral("Menu de Consultas")},
        {QStringLiteral("TFFuncoes_Relat"), QStringLiteral("Menu de Relatórios")},
        {QStringLiteral("TFFuncoes_Cubos"), QStringLiteral("Menu de Cubos")},
        {QStringLiteral("TFFuncoes_Paineis"), QStringLiteral("Menu de Painéis")},
        {QStringLiteral("TFCRM"), QStringLiteral("Customer Relationship Management")},
        {QStringLiteral("TFProjetos"), QStringLiteral("Projetos")},
        {QStringLiteral("TFWorkflw"), QStringLiteral("Workflow")},
        {QStringLiteral("TFLembretes"), QStringLiteral("Lembretes")},
        {QStringLiteral("TFGED"), QStringLiteral("GED")},
        {QStringLiteral("TFFormularios"), QStringLiteral("Desenvolvimento de Interface")},
        {QStringLiteral("TFTabelas"), QStringLiteral("Dicionário de Dados")},
        {QStringLiteral("TFSQLAux"), QStringLiteral("Assistente de Instruções SQL")},
        {QStringLiteral("TFFMExpress"), QStringLiteral("Framework Express")},
        {QStringLiteral("TFObjetos"), QStringLiteral("Objetos Atualizados")},
        {QStringLiteral("TFDados"), QStringLiteral("Acesso aos Dados da Tabela")},
        {QStringLiteral("TFTRP"), QStringLiteral("Pacotes de Objetos")},
        {QStringLiteral("TFRTRP"), QStringLiteral("Pacotes de Objetos")},
        {QStringLiteral("TFTRPObjetos"), QStringLiteral("Pacotes de Objetos")},
        {QStringLiteral("TFVerLog"), QStringLiteral("Log do Sistema")},
        {QStringLiteral("TFLog_View"), QStringLiteral("Log")},
        {QStringLiteral("TFLocks"), QStringLiteral("Bloqueios de Banco de Dados")},
        {QStringLiteral("TFConsulta"), QStringLiteral("Consulta")},
        {QStringLiteral("TFConsPro"), QStringLiteral("Consulta de Produtos")},
        {QStringLiteral("TFEmbalagem"), QStringLiteral("Selecione a Embalagem")},
        {QStringLiteral("TFCEP"), QStringLiteral("Consulta de CEP")},
        {QStringLiteral("TFCEP_Novo"), QStringLiteral("Consulta de CEP")},
        {QStringLiteral("TFGrade_Avancada"), QStringLiteral("Grade Avançada")},
        {QStringLiteral("TFSubDetail"), QStringLiteral("Sub-Detail")},
        {QStringLiteral("TFAutorizacao"), QStringLiteral("Autorização")},
        {QStringLiteral("TFAlterar_Senha"), QStringLiteral("Alteração de Senha")},
    };
    // An unknown class yields an empty string, which missingMessage takes as having no caption.
    return captions.value(className);
}

} // namespace

QString WindowFactory::missingMessage(const QString &className)
{
    const QString caption = windowCaption(className);
    if (caption.isEmpty())
        return QStringLiteral("Esta janela ainda não está disponível nesta versão do TALVENOR...");
    // For example, an unregistered "TFCRM" gives the message naming "Customer Relationship
    // Management" in quotes.
    return QStringLiteral("A janela \"%1\" ainda não está disponível nesta versão do TALVENOR...").arg(caption);
}

QObject *WindowFactory::create(const OpenRequest &request, WindowShell &shell) const
{
    // The lookup uses the class name as given, case included. Nothing is created before the class
    // is found, so an unknown class leaves the shell unchanged.
    const auto it = mCreators.constFind(request.className);
    if (it == mCreators.constEnd())
        throw UserError(missingMessage(request.className));
    // Whatever the creator throws passes through unchanged. Its result, nullptr included, goes
    // back to WindowShell::open as it is.
    return it.value()(request, shell);
}
