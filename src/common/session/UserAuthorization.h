// A second user's confirmation of one operation in somebody else's session.
//
// The authorizing user is found by login and password digest; an inactive
// user authorizes nothing, as he could not log in either. Kind 1 is a grant
// row for the form, kind 2 the counter discount ("BALCAO" with
// BALCAO_DESCONTO "S"). When several users match, the highest kind wins,
// then the lowest USUARIO, so the answer never depends on row order.
#pragma once

#include "common/db/Connection.h"

struct AuthorizationResult
{
    // 1 refused or not asked yet, 2 authorized.
    int result = 1;
    // 1 form grant, 2 counter discount; 0 when refused.
    int level = 0;
    qint64 user = 0;

    bool authorized() const { return result == 2; }
};

namespace UserAuthorization {

inline const QString kRefused =
    QStringLiteral("Login ou Senha Inválida ou Acesso Não Permitido Nesta Transação...");
inline const QString kCounterForm = QStringLiteral("BALCAO");

// Throws UserError(kRefused) when nobody with that login and password may
// authorize on `objectCode`, and TypedText's refusal, before any SQL, for a
// login or password with a control character or too long.
AuthorizationResult authorize(Connection &data, const QString &salt, const QString &login, const QString &password,
                              const QString &objectCode);

} // namespace UserAuthorization
