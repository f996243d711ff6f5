// The engine's own check of a required field left empty. The global
// handler shows every required-field failure, this one and the NOT NULL
// refusals of both backends, as one sentence; the log keeps this message.
#pragma once

#include "common/Errors.h"

class RequiredFieldError : public UserError
{
public:
    explicit RequiredFieldError(const QString &field)
        : UserError(QStringLiteral("Campo Obrigatório Não Preenchido: %1").arg(field)), mField(field)
    {
    }

    const QString &field() const noexcept { return mField; }

private:
    QString mField;
};
