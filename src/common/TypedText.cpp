/*
 * Checks typed text before it reaches SQL: a control character is refused first, then a length
 * over the limit, each message starting with the subject.
 */
#include "common/TypedText.h"

#include "common/Errors.h"

namespace TypedText {

bool hasControlCharacter(const QString &text)
{
    // Other_Control is the Unicode Cc category: C0, DEL and C1.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

void require(const QString &text, const QString &subject, int maxLength)
{
    if (hasControlCharacter(text))
        throw UserError(subject + QStringLiteral(" Contém Caracteres de Controle, que Não São Aceitos..."));
    if (text.size() > maxLength)
        throw UserError(subject + QStringLiteral(" Excede o Tamanho Máximo de %1 Caracteres...").arg(maxLength));
}

void requireCredentials(const QString &login, const QString &password)
{
    require(login, QStringLiteral("O Usuário"), kMaxLoginLength);
    // The password takes the general limit of 255, the login the column's 50.
    require(password, QStringLiteral("A Senha"));
}

} // namespace TypedText
