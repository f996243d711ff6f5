/*
 * Checks a second user's login and password digest against active USUARIOS rows. The same query
 * counts that user's grant rows for the form. The code then picks the strongest match among the
 * rows returned, and only a found match sets result to 2.
 */
#include "common/session/UserAuthorization.h"

#include "common/TypedText.h"
#include "common/install/PasswordDigest.h"

namespace UserAuthorization {

AuthorizationResult authorize(Connection &data, const QString &salt, const QString &login, const QString &password,
                              const QString &objectCode)
{
    TypedText::requireCredentials(login, password);
    const RowSet rows = data.select(
        QStringLiteral("SELECT U.USUARIO, U.BALCAO_DESCONTO, "
                       "(SELECT COUNT(*) FROM USUARIOS_FORMULARIOS F "
                       "WHERE F.USUARIO = U.USUARIO AND F.FORMULARIO = :FORMULARIO) AS CONCESSOES "
                       "FROM USUARIOS U WHERE U.LOGIN = :LOGIN AND U.SENHA = :SENHA AND U.ATIVO = 'S'"),
        {{QStringLiteral("FORMULARIO"), objectCode},
         {QStringLiteral("LOGIN"), login},
         {QStringLiteral("SENHA"), passwordDigest(password, salt)}});

    AuthorizationResult best;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const qint64 user = rows.value(i, QStringLiteral("USUARIO")).toLongLong();
        int level = 0;
        if (objectCode == kCounterForm && rows.value(i, QStringLiteral("BALCAO_DESCONTO")).toString() == QLatin1String("S"))
            level = 2;
        else if (rows.value(i, QStringLiteral("CONCESSOES")).toLongLong() > 0)
            level = 1;
        // A USUARIO of 0 never authorizes, even with a grant row or the counter discount.
        if (level == 0 || user == 0)
            continue;
        // Example: rows (USUARIO 7, kind 1), (3, kind 1) and (9, kind 2) leave 9 with kind 2.
        // Without the third row, 3 wins over 7.
        if (level > best.level || (level == best.level && user < best.user)) {
            best.level = level;
            best.user = user;
        }
    }
    if (best.level == 0)
        throw UserError(kRefused);
    best.result = 2;
    return best;
}

} // namespace UserAuthorization
