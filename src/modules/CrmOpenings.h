// The CRM's buttons that open a business form, as data: which form, what
// the new window is handed, and whether insert or edit is pressed.
//
// Each opening is its own request, so a member a button does not set is 0
// or empty, never a value left over from the previous opening.
#pragma once

#include "common/session/OpenRequest.h"

#include <QString>

enum class CrmButton {
    IncluirAcao,
    AlterarAcao,
    IncluirLead,
    AlterarLead,
    IncluirAtividadeLead,
    IncluirCompromissoLead,
    IncluirOportunidade,
    AlterarOportunidade,
    IncluirAtividadeOportunidade,
    IncluirCompromissoOportunidade,
    IncluirPessoaJuridica,
    IncluirPessoaFisica,
};

// The current rows of the CRM's lists and the accounts page's "Fone" box.
struct CrmContext
{
    qint64 acao = 0;
    qint64 lead = 0;
    qint64 oportunidade = 0;
    qint64 entidade = 0;
    QString fone;
};

struct CrmOpening
{
    OpenRequest request;
    // Edit is pressed; else insert.
    bool edit = false;
};

namespace CrmOpenings {

CrmOpening forButton(CrmButton button, const CrmContext &context);
// "Alterar Cadastro" on one of PESSOAS_JURIDICAS / PESSOAS_FISICAS.
CrmOpening forAccount(const QString &formCode, qint64 entidade);
// A form opened on its own behalf (the action dialog's "Acionamento",
// a task tab's "Novo"): insert pressed.
OpenRequest formRequest(const QString &formCode);
// Shown when a window of that form is already open.
QString openWindowMessage(const QString &formCode);

} // namespace CrmOpenings
