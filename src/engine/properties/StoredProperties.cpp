/*
 * Reads, writes and deletes rows of the OBJETOS dictionary table, keyed by form code and control
 * name. read() fetches a form's rows in one query and keeps the blobs in a hash under the trimmed,
 * upper-cased control name, which stream() looks up. save() and remove() act on one row each after
 * requireName() refuses empty keys.
 */
#include "engine/properties/StoredProperties.h"

#include "common/Errors.h"
#include "common/db/Connection.h"

#include <QDebug>

namespace {

void requireName(const QString &formCode, const QString &objectName)
{
    // Whitespace-only names count as empty, and the refusal comes before any statement is sent.
    if (objectName.trimmed().isEmpty())
        throw UserError(QStringLiteral("O controle não tem nome; suas propriedades não podem ser gravadas..."));
    if (formCode.trimmed().isEmpty())
        throw UserError(QStringLiteral("O controle não pertence a um formulário; suas propriedades não podem ser gravadas..."));
}

SqlParams keyOf(const QString &formCode, const QString &objectName)
{
    // Both keys are bound as parameters, so the names reach the database as values, not as
    // statement text.
    return {{QStringLiteral("FORMULARIO"), formCode}, {QStringLiteral("OBJETO"), objectName}};
}

} // namespace

StoredProperties StoredProperties::read(Connection &dictionary, const QString &formCode)
{
    StoredProperties result;
    try {
        const RowSet rows = dictionary.selectGuarded(
            QStringLiteral("SELECT OBJETO, PROPRIEDADES FROM OBJETOS WHERE FORMULARIO = :FORMULARIO"),
            {{QStringLiteral("FORMULARIO"), formCode}});
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            const QVariant blob = rows.value(r, 1);
            // A row with a null blob is skipped, so stream() gives nullopt for that control.
            if (blob.isNull())
                continue;
            // A row written as text by another tool still reaches the
            // stream reader, which refuses it when it is no stream.
            const QByteArray bytes =
                blob.typeId() == QMetaType::QByteArray ? blob.toByteArray() : blob.toString().toLatin1();
            // Names equal after trimming and upper-casing share a key, and the later row replaces
            // the earlier one. stream() upper-cases its argument but does not trim it.
            result.mStreams.insert(rows.value(r, 0).toString().trimmed().toUpper(), bytes);
        }
    } catch (const std::exception &e) {
        // Any std::exception is logged, and the partly filled hash is cleared so callers see no
        // streams rather than only some.
        qWarning() << "OBJETOS" << formCode << e.what();
        result.mStreams.clear();
    }
    return result;
}

std::optional<QByteArray> StoredProperties::stream(const QString &objectName) const
{
    const auto it = mStreams.constFind(objectName.toUpper());
    if (it == mStreams.constEnd())
        return std::nullopt;
    return *it;
}

void StoredProperties::save(Connection &dictionary, const QString &formCode, const QString &objectName,
                            const QByteArray &stream)
{
    requireName(formCode, objectName);
    SqlParams params = keyOf(formCode, objectName);
    params.set(QStringLiteral("PROPRIEDADES"), stream);
    const qint64 changed = dictionary.execute(
        QStringLiteral("UPDATE OBJETOS SET PROPRIEDADES = :PROPRIEDADES WHERE FORMULARIO = :FORMULARIO AND OBJETO = :OBJETO"),
        params);
    // Zero changed rows means the row does not exist yet, so it is added with the same parameters.
    if (changed == 0) {
        dictionary.execute(QStringLiteral("INSERT INTO OBJETOS (FORMULARIO, OBJETO, PROPRIEDADES) "
                                          "VALUES (:FORMULARIO, :OBJETO, :PROPRIEDADES)"),
                           params);
    }
}

bool StoredProperties::remove(Connection &dictionary, const QString &formCode, const QString &objectName)
{
    requireName(formCode, objectName);
    // True when at least one row was deleted.
    return dictionary.execute(QStringLiteral("DELETE FROM OBJETOS WHERE FORMULARIO = :FORMULARIO AND OBJETO = :OBJETO"),
                              keyOf(formCode, objectName))
           > 0;
}
