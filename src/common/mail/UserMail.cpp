/*
 * Builds the account and message for mail sent from the session user's row. account() reads POP,
 * EMAIL and SENHA_EMAIL. message() sends from the trimmed EMAIL to the trimmed recipient, with the
 * PDF named "conteudo.pdf".
 */
#include "common/mail/UserMail.h"

#include "common/Errors.h"
#include "common/session/CurrentUser.h"

namespace UserMail {

QString recordBody()
{
    return QStringLiteral("E-Mail Enviado Automaticamente pelo Sistema Integrado de Gestão Empresarial");
}

QString reportBody()
{
    return QStringLiteral("E-Mail com anexo gerado automaticamente pelo TALVENOR");
}

SmtpAccount account(const CurrentUser &user)
{
    // Both columns are tested after trimming, so a blank value is reported as missing rather than
    // as a bad server.
    if (user.text(QStringLiteral("POP")).trimmed().isEmpty() || user.text(QStringLiteral("EMAIL")).trimmed().isEmpty())
        throw UserError(QStringLiteral("O cadastro do usuário não tem o servidor de e-mail (POP) e o endereço de e-mail "
                                       "(EMAIL) para o envio."));
    // The login is trimmed, but the password is passed exactly as stored.
    return SmtpAccount::fromServerText(user.text(QStringLiteral("POP")), user.text(QStringLiteral("EMAIL")).trimmed(),
                                       user.text(QStringLiteral("SENHA_EMAIL")));
}

MailMessage message(const CurrentUser &user, const QString &to, const QString &subject, const QString &body,
                    const QString &pdfPath)
{
    return MailMessage{user.text(QStringLiteral("EMAIL")).trimmed(), to.trimmed(), subject, body, pdfPath,
                       QStringLiteral("conteudo.pdf")};
}

} // namespace UserMail
