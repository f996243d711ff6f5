#include "engine/edi/EdiLayouts.h"

#include "common/db/Connection.h"

#include <QHash>

namespace {

int ediNumber(const RowSet &rows, qsizetype row, int column)
{
    return rows.value(row, column).toInt();
}

QString ediText(const RowSet &rows, qsizetype row, int column)
{
    return rows.value(row, column).toString();
}

// `where` selects the layouts (alias E) by form or by code; every detail
// query joins back to them, so a form's layouts cost one query per table.
struct LayoutFilter
{
    QString where;
    SqlParams params;
};

LayoutFilter byForm(const QString &formulario)
{
    return {QStringLiteral("E.FORMULARIO = :K"), {{QStringLiteral("K"), formulario}}};
}

LayoutFilter byCode(const QString &edi)
{
    return {QStringLiteral("E.EDI = :K"), {{QStringLiteral("K"), edi}}};
}

QList<EdiImportLayout> readImportLayouts(Connection &c, const LayoutFilter &f)
{
    const RowSet heads = c.select(
        QStringLiteral("SELECT E.EDI, E.DESCRICAO, E.TIPO, E.TIPO_POSICAO, E.TIPO_TAMANHO, E.TIPO_POSICAO_2, "
                       "E.TIPO_TAMANHO_2, E.TIPO_POSICAO_3, E.TIPO_TAMANHO_3, E.TIPO_POSICAO_4, E.TIPO_TAMANHO_4, "
                       "E.EXTENSOES, E.FORMULARIO, E.ARQUIVO, E.IDENTIFICADOR_CAMPO, E.IDENTIFICADOR_CHAVE, "
                       "E.TERMINADOR FROM EDI E WHERE %1 ORDER BY E.EDI")
            .arg(f.where),
        f.params);
    QList<EdiImportLayout> layouts;
    QHash<QString, qsizetype> byEdi;
    for (qsizetype i = 0; i < heads.rowCount(); ++i) {
        EdiImportLayout l;
        l.edi = ediText(heads, i, 0);
        l.descricao = ediText(heads, i, 1);
        l.tipo = ediNumber(heads, i, 2);
        for (int p = 0; p < 4; ++p)
            l.typePositions[p] = {ediNumber(heads, i, 3 + 2 * p), ediNumber(heads, i, 4 + 2 * p)};
        l.extensoes = ediText(heads, i, 11);
        l.formulario = ediText(heads, i, 12);
        l.arquivo = ediText(heads, i, 13);
        l.identificadorCampo = ediText(heads, i, 14).trimmed();
        l.identificadorChave = ediText(heads, i, 15);
        l.terminador = ediText(heads, i, 16);
        byEdi.insert(l.edi, layouts.size());
        layouts.append(std::move(l));
    }
    if (layouts.isEmpty())
        return layouts;

    QHash<std::pair<QString, QString>, std::pair<qsizetype, qsizetype>> typeAt;
    const RowSet types = c.select(QStringLiteral("SELECT R.EDI, R.TIPO_REGISTRO, R.DESCRICAO, R.TABELA_DESTINO "
                                                 "FROM EDI_REGISTROS R JOIN EDI E ON E.EDI = R.EDI WHERE %1 "
                                                 "ORDER BY R.EDI, R.TIPO_REGISTRO")
                                      .arg(f.where),
                                  f.params);
    for (qsizetype i = 0; i < types.rowCount(); ++i) {
        const qsizetype layout = byEdi.value(ediText(types, i, 0), -1);
        if (layout < 0)
            continue;
        EdiImportRecordType t;
        t.tipoRegistro = ediText(types, i, 1);
        t.descricao = ediText(types, i, 2);
        t.tabelaDestino = ediText(types, i, 3).trimmed();
        typeAt.insert({layouts[layout].edi, t.tipoRegistro}, {layout, layouts[layout].recordTypes.size()});
        layouts[layout].recordTypes.append(std::move(t));
    }

    const RowSet fields = c.select(QStringLiteral("SELECT T.EDI, T.TIPO_REGISTRO, T.ORDEM, T.CAMPO, T.TIPO, T.POSICAO, "
                                                  "T.TAMANHO, T.DECIMAIS, T.PADRAO FROM EDI_TXT T "
                                                  "JOIN EDI E ON E.EDI = T.EDI WHERE %1 "
                                                  "ORDER BY T.EDI, T.TIPO_REGISTRO, T.ORDEM")
                                       .arg(f.where),
                                   f.params);
    for (qsizetype i = 0; i < fields.rowCount(); ++i) {
        const auto at = typeAt.constFind({ediText(fields, i, 0), ediText(fields, i, 1)});
        if (at == typeAt.constEnd())
            continue;
        EdiImportField field;
        field.ordem = ediNumber(fields, i, 2);
        field.campo = ediText(fields, i, 3).trimmed();
        field.tipo = ediText(fields, i, 4).trimmed().toUpper();
        field.posicao = ediNumber(fields, i, 5);
        field.tamanho = ediNumber(fields, i, 6);
        field.decimais = ediNumber(fields, i, 7);
        field.padrao = ediText(fields, i, 8).trimmed();
        layouts[at->first].recordTypes[at->second].fields.append(std::move(field));
    }

    const RowSet maps = c.select(QStringLiteral("SELECT D.EDI, D.TIPO_REGISTRO, D.ORDEM, D.DE, D.PARA FROM EDI_DE_PARA D "
                                                "JOIN EDI E ON E.EDI = D.EDI WHERE %1 "
                                                "ORDER BY D.EDI, D.TIPO_REGISTRO, D.ORDEM, D.DE")
                                     .arg(f.where),
                                 f.params);
    for (qsizetype i = 0; i < maps.rowCount(); ++i) {
        const auto at = typeAt.constFind({ediText(maps, i, 0), ediText(maps, i, 1)});
        if (at != typeAt.constEnd())
            layouts[at->first].recordTypes[at->second].valueMaps.append(
                {ediNumber(maps, i, 2), ediText(maps, i, 3), ediText(maps, i, 4)});
    }
    return layouts;
}

QList<EdiExportLayout> readExportLayouts(Connection &c, const LayoutFilter &f)
{
    const RowSet heads = c.select(QStringLiteral("SELECT E.EDI, E.DESCRICAO, E.TIPO, E.FORMULARIO, E.ARQUIVO, "
                                                 "E.IDENTIFICADOR_CAMPO, E.IDENTIFICADOR_CHAVE, E.TERMINADOR "
                                                 "FROM EDI_EXPORT E WHERE %1 ORDER BY E.EDI")
                                      .arg(f.where),
                                  f.params);
    QList<EdiExportLayout> layouts;
    QHash<QString, qsizetype> byEdi;
    for (qsizetype i = 0; i < heads.rowCount(); ++i) {
        EdiExportLayout l;
        l.edi = ediText(heads, i, 0);
        l.descricao = ediText(heads, i, 1);
        l.tipo = ediNumber(heads, i, 2);
        l.formulario = ediText(heads, i, 3);
        l.arquivo = ediText(heads, i, 4);
        l.identificadorCampo = ediText(heads, i, 5).trimmed();
        l.identificadorChave = ediText(heads, i, 6);
        l.terminador = ediText(heads, i, 7);
        byEdi.insert(l.edi, layouts.size());
        layouts.append(std::move(l));
    }
    if (layouts.isEmpty())
        return layouts;

    QHash<std::pair<QString, QString>, std::pair<qsizetype, qsizetype>> typeAt;
    const RowSet types = c.select(QStringLiteral("SELECT R.EDI, R.TIPO_REGISTRO, R.DESCRICAO, R.SQL "
                                                 "FROM EDI_EXPORT_REGISTROS R JOIN EDI_EXPORT E ON E.EDI = R.EDI "
                                                 "WHERE %1 ORDER BY R.EDI, R.TIPO_REGISTRO")
                                      .arg(f.where),
                                  f.params);
    for (qsizetype i = 0; i < types.rowCount(); ++i) {
        const qsizetype layout = byEdi.value(ediText(types, i, 0), -1);
        if (layout < 0)
            continue;
        EdiExportRecordType t;
        t.tipoRegistro = ediText(types, i, 1);
        t.descricao = ediText(types, i, 2);
        t.sql = ediText(types, i, 3);
        typeAt.insert({layouts[layout].edi, t.tipoRegistro}, {layout, layouts[layout].recordTypes.size()});
        layouts[layout].recordTypes.append(std::move(t));
    }

    const RowSet fields = c.select(QStringLiteral("SELECT T.EDI, T.TIPO_REGISTRO, T.ORDEM, T.CAMPO, T.TIPO, T.TAMANHO, "
                                                  "T.FORMATACAO FROM EDI_EXPORT_TXT T "
                                                  "JOIN EDI_EXPORT E ON E.EDI = T.EDI WHERE %1 "
                                                  "ORDER BY T.EDI, T.TIPO_REGISTRO, T.ORDEM")
                                       .arg(f.where),
                                   f.params);
    for (qsizetype i = 0; i < fields.rowCount(); ++i) {
        const auto at = typeAt.constFind({ediText(fields, i, 0), ediText(fields, i, 1)});
        if (at == typeAt.constEnd())
            continue;
        EdiExportField field;
        field.ordem = ediNumber(fields, i, 2);
        field.campo = ediText(fields, i, 3).trimmed();
        field.posicao = ediNumber(fields, i, 4);
        field.tamanho = ediNumber(fields, i, 5);
        field.formatacao = ediText(fields, i, 6);
        layouts[at->first].recordTypes[at->second].fields.append(std::move(field));
    }
    return layouts;
}

} // namespace

const EdiImportRecordType *EdiImportLayout::recordType(const QString &code) const
{
    for (const EdiImportRecordType &t : recordTypes) {
        if (t.tipoRegistro == code)
            return &t;
    }
    return nullptr;
}

namespace EdiLayouts {

QList<EdiImportLayout> importLayouts(Connection &dictionary, const QString &formulario)
{
    return readImportLayouts(dictionary, byForm(formulario));
}

QList<EdiExportLayout> exportLayouts(Connection &dictionary, const QString &formulario)
{
    return readExportLayouts(dictionary, byForm(formulario));
}

std::optional<EdiImportLayout> importLayout(Connection &dictionary, const QString &edi)
{
    QList<EdiImportLayout> found = readImportLayouts(dictionary, byCode(edi));
    if (found.isEmpty())
        return std::nullopt;
    return std::move(found.first());
}

std::optional<EdiExportLayout> exportLayout(Connection &dictionary, const QString &edi)
{
    QList<EdiExportLayout> found = readExportLayouts(dictionary, byCode(edi));
    if (found.isEmpty())
        return std::nullopt;
    return std::move(found.first());
}

} // namespace EdiLayouts
