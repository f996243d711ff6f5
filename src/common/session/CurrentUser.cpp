/*
 * Holds the session user's row as a map from column name to value, and lists the right columns the
 * session schema creates as 'S'/'N' flags in USUARIOS and USUARIOS_FORMULARIOS.
 */
#include "common/session/CurrentUser.h"

// The order of this list is the order in which the flag columns follow the key pair in
// USUARIOS_FORMULARIOS.
const QStringList &CurrentUser::formRightColumns()
{
    static const QStringList columns = {
        QStringLiteral("INCLUSAO"),     QStringLiteral("ALTERACAO"),  QStringLiteral("EXCLUSAO"),
        QStringLiteral("CANCELAMENTO"), QStringLiteral("CONSULTA"),   QStringLiteral("NAVEGACAO"),
        QStringLiteral("VISUALIZACAO"), QStringLiteral("IMPRESSAO"),  QStringLiteral("ENVIO_EMAIL"),
        QStringLiteral("GED"),          QStringLiteral("EDI_IMPORT"), QStringLiteral("EDI_EXPORT"),
    };
    return columns;
}

const QStringList &CurrentUser::rightColumns()
{
    static const QStringList columns = {
        QStringLiteral("ERP"),         QStringLiteral("CRM"),
        QStringLiteral("WORKFLOW"),    QStringLiteral("CONSULTAS"),
        QStringLiteral("RELATORIOS"),  QStringLiteral("CUBOS"),
        QStringLiteral("BANCO_DADOS"), QStringLiteral("FERRAMENTAS"),
        QStringLiteral("USUARIOS"),    QStringLiteral("MENU"),
        QStringLiteral("INTEGRACAO_CONSULTA"), QStringLiteral("INTEGRACAO_MANUTENCAO"),
        QStringLiteral("REGISTRO_USUARIO"),    QStringLiteral("BALCAO_DESCONTO"),
        QStringLiteral("GRAFICOS"),    QStringLiteral("INDICADORES"),
        QStringLiteral("GANTT"),
    };
    return columns;
}

void CurrentUser::load(const RowSet &row)
{
    // Cleared first, so loading an empty set after a user leaves isLoaded() false instead of
    // keeping the previous user.
    mValues.clear();
    if (row.isEmpty())
        return;
    // Only row 0 is read. Keys are the column names as the RowSet reports them, and lookups
    // upper-case the asked name, so they match only keys stored in upper case.
    for (int i = 0; i < row.columns().size(); ++i)
        mValues.insert(row.columns().at(i), row.value(0, i));
}

qint64 CurrentUser::userId() const
{
    // A missing USUARIO gives an invalid QVariant, whose toLongLong() is 0, the no-user id.
    return mValues.value(QStringLiteral("USUARIO")).toLongLong();
}

bool CurrentUser::hasRight(const QString &column) const
{
    return mValues.value(column.toUpper()).toString() == QLatin1String("S");
}

QString CurrentUser::text(const QString &column) const
{
    return mValues.value(column.toUpper()).toString();
}
