/*
 * Maps favourite types to runner class names and recognises runner windows by the prefix of their
 * upper-cased object name.
 */
#include "app/ui/shell/FavoriteEntry.h"

QString FavoriteEntry::runnerFor(int tipo)
{
    switch (tipo) {
    case 1:
        return QStringLiteral("TFExecute");
    case 2:
        return QStringLiteral("TFExecute_Cons");
    case 3:
        return QStringLiteral("TFExecute_Relat");
    // Cube favourites carry the cube tree's menu type.
    case 5:
        return QStringLiteral("TFExecute_Cube");
    // Any other type, 0 and 4 included, yields an empty name.
    default:
        return {};
    }
}

bool FavoriteEntry::isRunnerWindow(const QWidget *window)
{
    if (!window)
        return false;
    const QString name = window->objectName().toUpper();
    // Example: "cons_Vendas" upper-cases to "CONS_VENDAS" and matches the query prefix.
    return name.startsWith(QLatin1String("FORM_")) || name.startsWith(QLatin1String("CONS_"))
        || name.startsWith(QLatin1String("RELAT_")) || name.startsWith(QLatin1String("CUBO_"));
}
