/*
 * Reads a form's EDI import and export layouts from the dictionary into the structures of
 * EdiLayouts.h. A shared template reads the head rows first, then the record types and fields with
 * queries that join back to the head table under the same filter, and hangs each row on its parent
 * through two hashes: one keyed by EDI code, one by (EDI, TIPO_REGISTRO). Each kind of layout
 * gives that template its table names, its extra column lists and lambdas that fill its own
 * members. The import reader adds a fourth query for value maps, reusing the index the template
 * filled.
 */
#include "engine/edi/EdiLayouts.h"

#include "common/db/Connection.h"

#include <QHash>

#include <functional>

namespace {

int ediNumber(const RowSet &rows, qsizetype row, int column)
{
    // Converts with QVariant::toInt, so a NULL or unconvertible cell reads as 0 rather than
    // failing.
    return rows.value(row, column).toInt();
}

QString ediText(const RowSet &rows, qsizetype row, int column)
{
    return rows.value(row, column).toString();
}

// `where` selects the layouts (alias E) by form or by code.
struct LayoutFilter
{
    // Spliced into every query of a read with arg(). Both filters bind their key as :K, so one
    // params set serves the head, type, field and value-map queries alike.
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

// Where each (EDI, TIPO_REGISTRO) stands: its layout and record type.
using EdiTypeIndex = QHash<std::pair<QString, QString>, std::pair<qsizetype, qsizetype>>;

// What one kind of layout reads from its three tables beyond the columns
// both kinds share (a head's code, description, kind, form, file rule,
// identifier and separator; a record type's code and description; a
// field's order and name), and where it puts it.
template <typename Layout>
struct EdiLayoutTables
{
    using RecordType = typename decltype(Layout::recordTypes)::value_type;
    using Field = typename decltype(RecordType::fields)::value_type;
    // Each extra list is appended after the fixed columns, so its lambda reads from the index
    // given here. For example, the import head's first extra column, TIPO_POSICAO, is index 8.
    QString head, headColumns;   // from column 8 on
    QString types, typeColumns;  // from column 3 on
    QString fields, fieldColumns; // from column 4 on
    // Optional: the export kind leaves it unset. typeRest and fieldRest are called without a
    // check, so every kind must set them.
    std::function<void(Layout &, const RowSet &, qsizetype)> headRest;
    std::function<void(RecordType &, const RowSet &, qsizetype)> typeRest;
    std::function<void(Field &, const RowSet &, qsizetype)> fieldRest;
};

// The layouts `f` selects (alias E) with their record types and fields:
// every detail query joins back to the heads, so a form's layouts cost one
// query per table whatever their count.
template <typename Layout>
QList<Layout> readLayoutTables(Connection &c, const LayoutFilter &f, const EdiLayoutTables<Layout> &t,
                               EdiTypeIndex &typeAt)
{
    // An empty headColumns adds no comma, so the export query ends at "E.TERMINADOR FROM
    // EDI_EXPORT E". Ordering by E.EDI gives the layouts in code order.
    const RowSet heads = c.select(QStringLiteral("SELECT E.EDI, E.DESCRICAO, E.TIPO, E.FORMULARIO, E.ARQUIVO, "
                                                 "E.IDENTIFICADOR_CAMPO, E.IDENTIFICADOR_CHAVE, E.TERMINADOR%1 "
                                                 "FROM %2 E WHERE %3 ORDER BY E.EDI")
                                      .arg(t.headColumns.isEmpty() ? QString() : QStringLiteral(", ") + t.headColumns,
                                           t.head, f.where),
                                  f.params);
    QList<Layout> layouts;
    // Maps a code to its index in `layouts`. If two heads shared a code, the later index would win
    // and details would attach only to that layout.
    QHash<QString, qsizetype> byEdi;
    for (qsizetype i = 0; i < heads.rowCount(); ++i) {
        Layout l;
        l.edi = ediText(heads, i, 0);
        l.descricao = ediText(heads, i, 1);
        l.tipo = ediNumber(heads, i, 2);
        l.formulario = ediText(heads, i, 3);
        l.arquivo = ediText(heads, i, 4);
        // Only the field identifier is trimmed; the key identifier and the terminator are kept as
        // stored, so a separator made of blanks survives.
        l.identificadorCampo = ediText(heads, i, 5).trimmed();
        l.identificadorChave = ediText(heads, i, 6);
        l.terminador = ediText(heads, i, 7);
        if (t.headRest)
            t.headRest(l, heads, i);
        byEdi.insert(l.edi, layouts.size());
        layouts.append(std::move(l));
    }
    // With no heads, the detail queries are skipped and the empty list tells callers nothing was
    // found.
    if (layouts.isEmpty())
        return layouts;

    // typeColumns always follows a comma, so it must not be empty. The join to E under the same
    // WHERE keeps the result to the selected layouts.
    const RowSet types = c.select(QStringLiteral("SELECT R.EDI, R.TIPO_REGISTRO, R.DESCRICAO, %1 FROM %2 R "
                                                 "JOIN %3 E ON E.EDI = R.EDI WHERE %4 ORDER BY R.EDI, R.TIPO_REGISTRO")
                                      .arg(t.typeColumns, t.types, t.head, f.where),
                                  f.params);
    for (qsizetype i = 0; i < types.rowCount(); ++i) {
        const qsizetype layout = byEdi.value(ediText(types, i, 0), -1);
        // Skips a type whose EDI matched no head row.
        if (layout < 0)
            continue;
        typename EdiLayoutTables<Layout>::RecordType type;
        type.tipoRegistro = ediText(types, i, 1);
        type.descricao = ediText(types, i, 2);
        t.typeRest(type, types, i);
        // The position is recorded before the append, so size() is the index the new type will
        // take. Indices stay valid because nothing is reordered after this.
        typeAt.insert({layouts[layout].edi, type.tipoRegistro}, {layout, layouts[layout].recordTypes.size()});
        layouts[layout].recordTypes.append(std::move(type));
    }

    const RowSet fields = c.select(QStringLiteral("SELECT T.EDI, T.TIPO_REGISTRO, T.ORDEM, T.CAMPO, %1 FROM %2 T "
                                                  "JOIN %3 E ON E.EDI = T.EDI WHERE %4 "
                                                  "ORDER BY T.EDI, T.TIPO_REGISTRO, T.ORDEM")
                                       .arg(t.fieldColumns, t.fields, t.head, f.where),
                                   f.params);
    for (qsizetype i = 0; i < fields.rowCount(); ++i) {
        // A field whose (EDI, TIPO_REGISTRO) has no record-type row is dropped. Rows come by
        // ORDEM, so fields are appended in that order.
        const auto at = typeAt.constFind({ediText(fields, i, 0), ediText(fields, i, 1)});
        if (at == typeAt.constEnd())
            continue;
        typename EdiLayoutTables<Layout>::Field field;
        field.ordem = ediNumber(fields, i, 2);
        field.campo = ediText(fields, i, 3).trimmed();
        t.fieldRest(field, fields, i);
        layouts[at->first].recordTypes[at->second].fields.append(std::move(field));
    }
    return layouts;
}

QList<EdiImportLayout> readImportLayouts(Connection &c, const LayoutFilter &f)
{
    EdiLayoutTables<EdiImportLayout> t;
    t.head = QStringLiteral("EDI");
    t.headColumns = QStringLiteral("E.TIPO_POSICAO, E.TIPO_TAMANHO, E.TIPO_POSICAO_2, E.TIPO_TAMANHO_2, "
                                   "E.TIPO_POSICAO_3, E.TIPO_TAMANHO_3, E.TIPO_POSICAO_4, E.TIPO_TAMANHO_4, E.EXTENSOES");
    t.headRest = [](EdiImportLayout &l, const RowSet &heads, qsizetype i) {
        // Reads pairs from columns 8–15: p=0 reads 8 and 9, p=3 reads 14 and 15. EXTENSOES follows
        // at 16.
        for (int p = 0; p < 4; ++p)
            l.typePositions[p] = {ediNumber(heads, i, 8 + 2 * p), ediNumber(heads, i, 9 + 2 * p)};
        l.extensoes = ediText(heads, i, 16);
    };
    t.types = QStringLiteral("EDI_REGISTROS");
    t.typeColumns = QStringLiteral("R.TABELA_DESTINO");
    t.typeRest = [](EdiImportRecordType &type, const RowSet &types, qsizetype i) {
        // Index 3 is the first column after the three fixed type columns.
        type.tabelaDestino = ediText(types, i, 3).trimmed();
    };
    t.fields = QStringLiteral("EDI_TXT");
    t.fieldColumns = QStringLiteral("T.TIPO, T.POSICAO, T.TAMANHO, T.DECIMAIS, T.PADRAO");
    t.fieldRest = [](EdiImportField &field, const RowSet &fields, qsizetype i) {
        // Upper-cased, so a lower-case "n" in the table still matches "N".
        field.tipo = ediText(fields, i, 4).trimmed().toUpper();
        field.posicao = ediNumber(fields, i, 5);
        field.tamanho = ediNumber(fields, i, 6);
        field.decimais = ediNumber(fields, i, 7);
        field.padrao = ediText(fields, i, 8).trimmed();
    };
    EdiTypeIndex typeAt;
    QList<EdiImportLayout> layouts = readLayoutTables(c, f, t, typeAt);
    if (layouts.isEmpty())
        return layouts;

    const RowSet maps = c.select(QStringLiteral("SELECT D.EDI, D.TIPO_REGISTRO, D.ORDEM, D.DE, D.PARA FROM EDI_DE_PARA D "
                                                "JOIN EDI E ON E.EDI = D.EDI WHERE %1 "
                                                "ORDER BY D.EDI, D.TIPO_REGISTRO, D.ORDEM, D.DE")
                                     .arg(f.where),
                                 f.params);
    for (qsizetype i = 0; i < maps.rowCount(); ++i) {
        // A map is attached only when its record type was read; others are dropped.
        const auto at = typeAt.constFind({ediText(maps, i, 0), ediText(maps, i, 1)});
        if (at != typeAt.constEnd())
            layouts[at->first].recordTypes[at->second].valueMaps.append(
                {ediNumber(maps, i, 2), ediText(maps, i, 3), ediText(maps, i, 4)});
    }
    return layouts;
}

QList<EdiExportLayout> readExportLayouts(Connection &c, const LayoutFilter &f)
{
    EdiLayoutTables<EdiExportLayout> t;
    t.head = QStringLiteral("EDI_EXPORT");
    t.types = QStringLiteral("EDI_EXPORT_REGISTROS");
    t.typeColumns = QStringLiteral("R.SQL");
    // The SQL text is kept untrimmed.
    t.typeRest = [](EdiExportRecordType &type, const RowSet &types, qsizetype i) { type.sql = ediText(types, i, 3); };
    t.fields = QStringLiteral("EDI_EXPORT_TXT");
    // TIPO holds the field's start column.
    t.fieldColumns = QStringLiteral("T.TIPO, T.TAMANHO, T.FORMATACAO");
    t.fieldRest = [](EdiExportField &field, const RowSet &fields, qsizetype i) {
        // Indices 4–6 follow the four fixed field columns, so TIPO lands in posicao.
        field.posicao = ediNumber(fields, i, 4);
        field.tamanho = ediNumber(fields, i, 5);
        field.formatacao = ediText(fields, i, 6);
    };
    EdiTypeIndex typeAt;
    // The index is needed only while reading, since export layouts carry no value maps.
    return readLayoutTables(c, f, t, typeAt);
}

} // namespace

const EdiImportRecordType *EdiImportLayout::recordType(QStringView code) const
{
    // A linear scan over the record types in TIPO_REGISTRO order. The comparison is exact, with no
    // trimming or case folding, and the first match wins.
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
    // When several rows share the code, only the first in EDI order is returned.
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
