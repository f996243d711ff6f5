/*
 * Configures the object designer's cube page. The constructor hands ObjectDefinitions the cube
 * row's column spec and captions, then adds three detail datasets (dimensions, measures and
 * parameters) and registers the four tables as the CUBO package. The type code of a dimension and
 * of a measure is shown with a description read from a lookup table. Four measure flags are
 * checked whenever a value is set. The kind lists read those lookup tables straight from the
 * dictionary connection.
 */
#include "designer/CubeDefinitions.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "designer/DesignerWrites.h"

namespace {

// Reads (code, DESCRICAO) pairs in code order. The table and column names are pasted into the SQL
// text, so callers pass fixed names. Codes go through toInt, so a NULL or non-numeric code reads
// as 0.
QList<std::pair<int, QString>> cubeCodeList(Connection &c, const QString &table, const QString &column)
{
    QList<std::pair<int, QString>> out;
    const RowSet rows = c.select(QStringLiteral("SELECT %1, DESCRICAO FROM %2 ORDER BY %1").arg(column, table));
    for (const QVariantList &r : rows.rows())
        out.append({r.value(0).toInt(), r.value(1).toString()});
    return out;
}

} // namespace

CubeDefinitions::CubeDefinitions(DesignerWrites &writes)
    : ObjectDefinitions(writes, DesignerPage::Cubes, QStringLiteral("CUBO:S50 DESCRICAO:S255 SQL:M NUMID:N"),
                        {QStringLiteral("do Cubo"), QStringLiteral("O Cubo"), deleteQuestionText()})
{
    mDimensions = &addDetail(QStringLiteral("DIMENSOES"),
                             QStringLiteral("CUBO:S50 DIMENSAO:N CAMPO:S50 TIPO_DIMENSAO:N TITULO:S60"),
                             QStringLiteral("DIMENSAO"));
    // TIPO_DIMENSAO is described from TIPOS_DIMENSOES, matched on a column of the same name, under
    // the caption "Tipo".
    DesignerWrites::describeCode(*mDimensions, QStringLiteral("TIPO_DIMENSAO"), QStringLiteral("TIPOS_DIMENSOES"),
                                 QStringLiteral("TIPO_DIMENSAO"), QStringLiteral("Tipo"));
    mMeasures = &addDetail(QStringLiteral("MEDIDAS"),
                           QStringLiteral("CUBO:S50 MEDIDA:N CAMPO:S50 TIPO_MEDIDA:N TITULO:S60 FORMATACAO:S30 "
                                          "FORMULA:S255 PERCENTUAL:S1 PERCENTUAL_GRUPO:S1 RANK:S1 ACUMULADO:S1"),
                           QStringLiteral("MEDIDA"));
    // For measures the lookup table's key column is MEDIDA, not TIPO_MEDIDA; measureKinds below
    // reads the same column.
    DesignerWrites::describeCode(*mMeasures, QStringLiteral("TIPO_MEDIDA"), QStringLiteral("TIPOS_MEDIDAS"),
                                 QStringLiteral("MEDIDA"), QStringLiteral("Tipo"));
    // Each flag refuses any non-empty value other than "S" or "N" by throwing UserError with
    // flagMessage(). For example, "s" and "X" are refused while an empty value passes.
    for (const char *flag : {"PERCENTUAL", "PERCENTUAL_GRUPO", "RANK", "ACUMULADO"}) {
        mMeasures->fieldByName(QString::fromLatin1(flag)).setOnValidate([](Field &f) {
            const QString v = f.asString();
            if (!v.isEmpty() && v != QLatin1String("S") && v != QLatin1String("N"))
                throw UserError(flagMessage());
        });
    }
    mParameters = &addDetail(QStringLiteral("CUBOS_PARAMS"),
                             QStringLiteral("CUBO:S50 ORDEM:N PARAMETRO:S50 TITULO:S50 TAMANHO:N LOOKUP:S50"),
                             QStringLiteral("ORDEM"));
    // CUBO is the key column shared by the cube table and its three detail tables.
    setPackage(QStringLiteral("CUBO"), {QStringLiteral("CUBOS"), QStringLiteral("CUBOS_PARAMS"),
                                        QStringLiteral("DIMENSOES"), QStringLiteral("MEDIDAS")});
}

QString CubeDefinitions::deleteQuestionText()
{
    // "\r\n" splits the confirmation text over two lines.
    return QStringLiteral("Confirme a Exclusão\r\ndo Cubo");
}

QString CubeDefinitions::flagMessage()
{
    return QStringLiteral("Utilize: S=Sim, N=Não...");
}

QList<std::pair<int, QString>> CubeDefinitions::dimensionKinds() const
{
    // Dimension kinds are read by their TIPO_DIMENSAO codes.
    return cubeCodeList(mWrites.dictionary(), QStringLiteral("TIPOS_DIMENSOES"), QStringLiteral("TIPO_DIMENSAO"));
}

QList<std::pair<int, QString>> CubeDefinitions::measureKinds() const
{
    return cubeCodeList(mWrites.dictionary(), QStringLiteral("TIPOS_MEDIDAS"), QStringLiteral("MEDIDA"));
}
