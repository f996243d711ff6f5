/*
 * Stores and loads a user's layout of one cube in the dictionary connection. The ordered row
 * fields live in FORMATACOES_CUBOS_LINHAS and the width slots of each measure in
 * FORMATACOES_CUBOS_TAMANHOS, both keyed by cube and user. A compact JSON snapshot of an engine's
 * arrangement goes to CUBOS.PARAMS, keyed by cube alone. readRows and readWidths read back the two
 * tables that save rewrites. blob builds the bytes that writeParams stores.
 */
#include "runners/CubeLayout.h"

#include "common/db/Connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QStringList CubeLayout::readRows(Connection &dictionary, const QString &cube, qint64 user)
{
    // Field names come back trimmed but keep their case, unlike the keys readWidths builds. save()
    // gives no SEQUENCIA value when it inserts.
    const RowSet rows = dictionary.select(QStringLiteral("SELECT CAMPO FROM FORMATACOES_CUBOS_LINHAS "
                                                         "WHERE CUBO = :CUBO AND USUARIO = :USUARIO ORDER BY SEQUENCIA"),
                                          {{QStringLiteral("CUBO"), cube}, {QStringLiteral("USUARIO"), user}});
    QStringList out;
    for (const QVariantList &row : rows.rows())
        out << row.value(0).toString().trimmed();
    return out;
}

QHash<QString, CubeEngine::Widths> CubeLayout::readWidths(Connection &dictionary, const QString &cube, qint64 user)
{
    const RowSet rows = dictionary.select(
        QStringLiteral("SELECT CAMPO, SEQUENCIA, TAMANHO FROM FORMATACOES_CUBOS_TAMANHOS "
                       "WHERE CUBO = :CUBO AND USUARIO = :USUARIO ORDER BY CAMPO, SEQUENCIA"),
        {{QStringLiteral("CUBO"), cube}, {QStringLiteral("USUARIO"), user}});
    QHash<QString, CubeEngine::Widths> out;
    for (const QVariantList &row : rows.rows()) {
        // Keys are upper-cased because save() upper-cases each measure name before looking up its
        // widths, so both sides meet on the same key.
        const QString campo = row.value(0).toString().trimmed().toUpper();
        const int slot = row.value(1).toInt();
        // Slots outside 0..kWidthSlots-1 are dropped, so a row with SEQUENCIA -1 or equal to
        // kWidthSlots never reaches the array.
        if (slot < 0 || slot >= CubeEngine::kWidthSlots)
            continue;
        auto it = out.find(campo);
        // The first row seen for a field starts an all-zero array, so a slot with no row reads as
        // 0. A repeated (CAMPO, SEQUENCIA) pair overwrites, and the last row read wins.
        if (it == out.end()) {
            CubeEngine::Widths w;
            w.fill(0);
            it = out.insert(campo, w);
        }
        it.value()[slot] = row.value(2).toInt();
    }
    return out;
}

void CubeLayout::save(Connection &dictionary, const QString &cube, qint64 user, const QStringList &rows,
                      const QHash<QString, CubeEngine::Widths> &widths, const QStringList &measures)
{
    // One key serves both deletes, so each table loses exactly this cube's and user's rows before
    // the new ones go in.
    const SqlParams key{{QStringLiteral("CUBO"), cube}, {QStringLiteral("USUARIO"), user}};
    // Commit comes only after both tables are deleted and refilled.
    Transaction t(dictionary);
    dictionary.execute(QStringLiteral("DELETE FROM FORMATACOES_CUBOS_LINHAS WHERE CUBO = :CUBO AND USUARIO = :USUARIO"),
                       key);
    // Rows are inserted in list order.
    for (const QString &campo : rows) {
        dictionary.execute(QStringLiteral("INSERT INTO FORMATACOES_CUBOS_LINHAS (CUBO, USUARIO, CAMPO) "
                                          "VALUES (:CUBO, :USUARIO, :CAMPO)"),
                           {{QStringLiteral("CUBO"), cube}, {QStringLiteral("USUARIO"), user},
                            {QStringLiteral("CAMPO"), campo}});
    }
    dictionary.execute(QStringLiteral("DELETE FROM FORMATACOES_CUBOS_TAMANHOS WHERE CUBO = :CUBO AND USUARIO = :USUARIO"),
                       key);
    // Widths are written only for names in measures. An entry of widths for any other field is not
    // saved.
    for (const QString &campo : measures) {
        const CubeEngine::Widths w = widths.value(campo.toUpper(), CubeEngine::Widths{});
        for (int slot = 0; slot < CubeEngine::kWidthSlots; ++slot) {
            // A positive stored width is kept as it is. Otherwise slots up to Running get
            // kDefaultWidth and later slots get 0. For example, w[0] = 0 writes kDefaultWidth and
            // w[0] = 120 writes 120.
            const int size = w[slot] > 0 ? w[slot] : (slot <= CubeEngine::Running ? CubeEngine::kDefaultWidth : 0);
            dictionary.execute(QStringLiteral("INSERT INTO FORMATACOES_CUBOS_TAMANHOS (CUBO, USUARIO, CAMPO, SEQUENCIA, "
                                              "TAMANHO) VALUES (:CUBO, :USUARIO, :CAMPO, :SEQUENCIA, :TAMANHO)"),
                               {{QStringLiteral("CUBO"), cube}, {QStringLiteral("USUARIO"), user},
                                {QStringLiteral("CAMPO"), campo}, {QStringLiteral("SEQUENCIA"), slot},
                                {QStringLiteral("TAMANHO"), size}});
        }
    }
    t.commit();
}

QByteArray CubeLayout::blob(const CubeEngine *engine)
{
    QJsonObject root;
    root.insert(QStringLiteral("versao"), kBlobVersion);
    QJsonObject expanded;
    QJsonObject widths;
    if (engine) {
        root.insert(QStringLiteral("linhas"), QJsonArray::fromStringList(engine->fields(CubeEngine::Axis::Rows)));
        root.insert(QStringLiteral("colunas"), QJsonArray::fromStringList(engine->fields(CubeEngine::Axis::Columns)));
        QStringList rows = engine->expandedPaths(CubeEngine::Axis::Rows);
        QStringList columns = engine->expandedPaths(CubeEngine::Axis::Columns);
        // Sorting makes the bytes independent of the order in which the engine lists expanded
        // paths, so the same arrangement gives the same blob.
        rows.sort();
        columns.sort();
        expanded.insert(QStringLiteral("linhas"), QJsonArray::fromStringList(rows));
        expanded.insert(QStringLiteral("colunas"), QJsonArray::fromStringList(columns));
        for (auto it = engine->widths().cbegin(); it != engine->widths().cend(); ++it) {
            QJsonArray slots;
            for (int w : it.value())
                slots.append(w);
            widths.insert(it.key(), slots);
        }
    } else {
        root.insert(QStringLiteral("linhas"), QJsonArray());
        root.insert(QStringLiteral("colunas"), QJsonArray());
    }
    root.insert(QStringLiteral("expandidos"), expanded);
    root.insert(QStringLiteral("larguras"), widths);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void CubeLayout::writeParams(Connection &dictionary, const QString &cube, const QByteArray &blob)
{
    // Only PARAMS is set, so other columns of the CUBOS row keep whatever they hold now.
    dictionary.execute(QStringLiteral("UPDATE CUBOS SET PARAMS = :PARAMS WHERE CUBO = :CUBO"),
                       {{QStringLiteral("PARAMS"), blob}, {QStringLiteral("CUBO"), cube}});
}
