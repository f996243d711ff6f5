/*
 * Turns each CRM button into the request that opens its business form. A constant table pairs
 * every button with its form code and its insert or edit flag. forButton copies that pair into a
 * new CrmOpening, then a switch copies the single context value that the button hands over.
 * forAccount builds the edit opening for an account page. openWindowMessage picks the text shown
 * when that form is already open.
 */
#include "modules/CrmOpenings.h"

namespace {

// One row of the table: the button, the form code, and whether edit instead of insert is pressed.
struct CrmButtonRow
{
    CrmButton button;
    const char *form;
    bool edit;
};

// The form each button opens and the operation it presses; what each hands
// over is in forButton().
constexpr CrmButtonRow kCrmButtons[] = {
    {CrmButton::IncluirAcao, "ACOES", false},
    {CrmButton::AlterarAcao, "ACOES", true},
    {CrmButton::IncluirLead, "LEADS", false},
    {CrmButton::AlterarLead, "LEADS", true},
    {CrmButton::IncluirAtividadeLead, "LEADS_ATIVIDADES", false},
    {CrmButton::IncluirCompromissoLead, "LEADS_COMPROMISSOS", false},
    {CrmButton::IncluirOportunidade, "OPORTUNIDADES", false},
    {CrmButton::AlterarOportunidade, "OPORTUNIDADES", true},
    {CrmButton::IncluirAtividadeOportunidade, "OPORTUNIDADES_ATIVIDADES", false},
    {CrmButton::IncluirCompromissoOportunidade, "OPORTUNIDADES_COMPROMISSOS", false},
    {CrmButton::IncluirPessoaJuridica, "PESSOAS_JURIDICAS", false},
    {CrmButton::IncluirPessoaFisica, "PESSOAS_FISICAS", false},
};

} // namespace

OpenRequest CrmOpenings::formRequest(const QString &formCode)
{
    // Every form the CRM opens goes through this one call, with the same two fixed arguments and
    // only the form code varying.
    return OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), formCode);
}

CrmOpening CrmOpenings::forButton(CrmButton button, const CrmContext &context)
{
    CrmOpening out;
    // The whole table is scanned; each button appears in exactly one row, so exactly one match
    // fills the request and the edit flag.
    for (const CrmButtonRow &row : kCrmButtons) {
        if (row.button == button) {
            out.request = formRequest(QString::fromLatin1(row.form));
            out.edit = row.edit;
        }
    }
    OpenRequest &r = out.request;
    // Every enumerator has a case. Edit buttons hand over the current row's key to edit, child
    // inserts hand over their parent lead or opportunity, and the two person inserts hand over the
    // "Fone" box.
    switch (button) {
    case CrmButton::AlterarAcao:
        r.recordKeyToEdit = context.acao;
        break;
    case CrmButton::AlterarLead:
        r.recordKeyToEdit = context.lead;
        break;
    case CrmButton::IncluirAtividadeLead:
    case CrmButton::IncluirCompromissoLead:
        r.crmLead = context.lead;
        break;
    case CrmButton::AlterarOportunidade:
        r.recordKeyToEdit = context.oportunidade;
        break;
    case CrmButton::IncluirAtividadeOportunidade:
    case CrmButton::IncluirCompromissoOportunidade:
        r.crmOpportunity = context.oportunidade;
        break;
    case CrmButton::IncluirPessoaJuridica:
    case CrmButton::IncluirPessoaFisica:
        r.crmPhone = context.fone;
        break;
    case CrmButton::IncluirAcao:
    case CrmButton::IncluirLead:
    case CrmButton::IncluirOportunidade:
        break;
    }
    return out;
}

CrmOpening CrmOpenings::forAccount(const QString &formCode, qint64 entidade)
{
    // The account is handed over both as the CRM entity and as the record to edit, with edit
    // pressed.
    CrmOpening out{formRequest(formCode), true};
    out.request.crmEntity = entidade;
    out.request.recordKeyToEdit = entidade;
    return out;
}

QString CrmOpenings::openWindowMessage(const QString &formCode)
{
    // The action form gets its own wording; the form code is compared without regard to letter
    // case.
    if (formCode.compare(QLatin1String("ACOES"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(
            "Existe Uma Instancia Aberta do Formulário de Ação, Favor Fechar Antes de Abrir um Novo Registro...");
    return QStringLiteral("Existe Uma Instancia Aberta do Formulário que Esta Tentando Acionar, Favor Fechar Antes "
                          "de Abrir um Novo Registro...");
}
