/*
 * Routes an unhandled exception to the log and then to the presenter. handle rethrows it to learn
 * its type and whether it is a required-field failure, and report logs it under activeKey's key
 * and shows it, using mPresenting to refuse a nested window.
 */
#include "common/log/ErrorHandler.h"

#include "common/RequiredFieldError.h"
#include "common/log/ExecutionLog.h"

const QString &ErrorHandler::requiredFieldsMessage()
{
    static const QString text = QStringLiteral("Existem Campos Obrigatórios que Não Foram Preenchidos, Verifique os "
                                               "Campos Marcados com (*) Preencha e Tente Novamente...");
    return text;
}

bool ErrorHandler::mentionsRequiredField(const QString &message)
{
    // The spaces keep " NULL " from matching inside a longer word such as NULLABLE.
    return message.contains(QLatin1String("must have a value")) || message.contains(QLatin1String(" NULL "))
           || message.contains(QLatin1String("NOT NULL constraint failed"))
           || message.contains(QLatin1String("violates not-null constraint"));
}

void ErrorHandler::handle(std::exception_ptr error) noexcept
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort &) {
    } catch (const RequiredFieldError &e) {
        report(e.message(), true);
    } catch (const DatabaseError &e) {
        // A DatabaseError counts by its kind, or failing that by its text.
        report(e.message(), e.kind() == DbErrorKind::NotNull || mentionsRequiredField(e.message()));
    } catch (const UserError &e) {
        report(e.message(), mentionsRequiredField(e.message()));
    } catch (const std::exception &e) {
        const QString message = QString::fromLocal8Bit(e.what());
        report(message, mentionsRequiredField(message));
    } catch (...) {
        report(QStringLiteral("Erro Desconhecido..."), false);
    }
}

QString ErrorHandler::activeKey() const noexcept
{
    try {
        // A throwing finder or an empty key both fall through to "0".
        if (mKeyFinder) {
            const QString key = mKeyFinder();
            if (!key.isEmpty())
                return key;
        }
    } catch (...) {
    }
    return QStringLiteral("0");
}

void ErrorHandler::report(const QString &message, bool requiredField) noexcept
{
    try {
        if (mLog)
            mLog->logMessage(activeKey(), message);
        else if (mFallbackLog)
            mFallbackLog(message);
    } catch (...) {
    }
    // A report raised from inside the modal presenter is logged above but not shown.
    if (mPresenting || !mPresenter)
        return;
    mPresenting = true;
    try {
        mPresenter(requiredField ? requiredFieldsMessage() : message);
    } catch (...) {
    }
    // Reset after the catch, so a throwing presenter does not block every later window.
    mPresenting = false;
}
