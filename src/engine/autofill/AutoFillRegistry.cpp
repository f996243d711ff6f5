/*
 * Maps auto-fill keywords to handlers registered at start and names the window each built-in
 * keyword opens; standard() gives the one shared registry that add() fills and find() reads.
 */
#include "engine/autofill/AutoFillRegistry.h"

AutoFillRegistry &AutoFillRegistry::standard()
{
    // A function-local static, created on the first call and shared by every caller.
    static AutoFillRegistry registry;
    return registry;
}

QString AutoFillRegistry::builtInWindow(const QString &keyword)
{
    // CONSULTA_GRADE_I, _IV and _V all open the same window; a keyword not in the table gives an
    // empty string.
    static const QHash<QString, QString> windows = {
        {QStringLiteral("OTICA"), QStringLiteral("TFOtica")},
        {QStringLiteral("GRADE_FLEXIVEL"), QStringLiteral("TFGrade_Flexivel")},
        {QStringLiteral("CONSULTA_GRADE_I"), QStringLiteral("TFConsGrade")},
        {QStringLiteral("CONSULTA_GRADE_II"), QStringLiteral("TFConsGrade_II")},
        {QStringLiteral("CONSULTA_GRADE_III"), QStringLiteral("TFConsGrade_III")},
        {QStringLiteral("CONSULTA_GRADE_IV"), QStringLiteral("TFConsGrade")},
        {QStringLiteral("CONSULTA_GRADE_V"), QStringLiteral("TFConsGrade")},
        {QStringLiteral("CONSULTA_PRODUTOS_COMPLETA"), QStringLiteral("TFConsPro")},
        {QStringLiteral("CONSULTA_PRODUTOS_COMPLETA_II"), QStringLiteral("TFConsProII")},
        {QStringLiteral("CONSULTA_CONCILIACAO"), QStringLiteral("TFConciliacao_Bancaria")},
    };
    return windows.value(keyword);
}

void AutoFillRegistry::add(const QString &keyword, Handler handler)
{
    // QHash::insert replaces any handler already stored under the keyword.
    mHandlers.insert(keyword, std::move(handler));
}

const AutoFillRegistry::Handler *AutoFillRegistry::find(const QString &keyword) const
{
    const auto it = mHandlers.constFind(keyword);
    return it == mHandlers.constEnd() ? nullptr : &it.value();
}
