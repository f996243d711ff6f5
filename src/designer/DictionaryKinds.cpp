/*
 * Builds, on first use, the one list describing each kind of dictionary object, and answers
 * lookups over it: by kind, by designer page and by packaged table name, plus the derived lists of
 * object designer kinds, replaceable kinds and package tables. The list's order is the order of
 * the appends in makeDictionaryKinds, and every query walks it in that order, so moving an append
 * changes both the update download's order and the package download's. Entries are not changed
 * after they are built, so the references and pointers handed out stay valid for the life of the
 * program.
 */
#include "designer/DictionaryKinds.h"

namespace {

// A table whose rows are read by the kind's key then these columns.
KindTable kindTable(const QString &table, const QString &key, const QStringList &then = {})
{
    // The kind's key column always leads the order. For example, kindTable("VISOES", "FORMULARIO",
    // {"ORDEM"}) gives the order FORMULARIO, ORDEM, so rows are read object by object and then in
    // ORDEM within each object.
    return {table, QStringList{key} + then};
}

// Each entry gives, in this order: the kind, its page, master table, key column, the update
// download's details, the package tables, packagedWhole, downloadedFromPackage, the list-line
// prefix and the package type. Every value of DictionaryKind is appended exactly once, and of()
// relies on that.
QList<DictionaryKindInfo> makeDictionaryKinds()
{
    const QString ordem = QStringLiteral("ORDEM");
    QList<DictionaryKindInfo> kinds;

    const QString form = QStringLiteral("FORMULARIO");
    kinds.append({DictionaryKind::Form, DesignerPage::Forms, QStringLiteral("FORMULARIOS"), form,
                  {QStringLiteral("VISOES"), QStringLiteral("CAMPOS_VISOES")},
                  {kindTable(QStringLiteral("FORMULARIOS"), form), kindTable(QStringLiteral("VISOES"), form, {ordem}),
                   kindTable(QStringLiteral("CAMPOS_VISOES"), form, {QStringLiteral("ORDEM_VISAO"), QStringLiteral("ORDEM_CAMPO")}),
                   kindTable(QStringLiteral("FUNCOES"), form, {ordem}), kindTable(QStringLiteral("AUXILIARES"), form, {ordem})},
                  false, true, QStringLiteral("Formulário:"), QStringLiteral("FORMULÁRIO")});

    const QString query = QStringLiteral("CONSULTA");
    kinds.append({DictionaryKind::Query, DesignerPage::Queries, QStringLiteral("CONSULTAS"), query,
                  {QStringLiteral("CONSULTAS_NIVEIS"), QStringLiteral("CONSULTAS_CAMPOS"), QStringLiteral("CONSULTAS_PARAMS")},
                  {kindTable(QStringLiteral("CONSULTAS"), query), kindTable(QStringLiteral("CONSULTAS_NIVEIS"), query, {ordem}),
                   kindTable(QStringLiteral("CONSULTAS_CAMPOS"), query, {ordem}),
                   kindTable(QStringLiteral("CONSULTAS_PARAMS"), query, {ordem})},
                  false, true, QStringLiteral("Consulta:"), QStringLiteral("CONSULTA")});

    const QString cube = QStringLiteral("CUBO");
    kinds.append({DictionaryKind::Cube, DesignerPage::Cubes, QStringLiteral("CUBOS"), cube,
                  {QStringLiteral("DIMENSOES"), QStringLiteral("MEDIDAS"), QStringLiteral("CUBOS_PARAMS")},
                  {kindTable(QStringLiteral("CUBOS"), cube), kindTable(QStringLiteral("CUBOS_PARAMS"), cube, {ordem}),
                   kindTable(QStringLiteral("DIMENSOES"), cube, {QStringLiteral("DIMENSAO")}),
                   kindTable(QStringLiteral("MEDIDAS"), cube, {QStringLiteral("MEDIDA")})},
                  false, true, QStringLiteral("Cubo:"), QStringLiteral("CUBO")});

    const QString report = QStringLiteral("RELATORIO");
    kinds.append({DictionaryKind::Report, DesignerPage::Reports, QStringLiteral("RELATORIOS"), report,
                  {QStringLiteral("RELATORIOS_PARAMS")},
                  {kindTable(QStringLiteral("RELATORIOS"), report), kindTable(QStringLiteral("RELATORIOS_PARAMS"), report, {ordem})},
                  false, true, QStringLiteral("Relatório:"), QStringLiteral("RELATÓRIO")});

    const QString edi = QStringLiteral("EDI");
    const QString record = QStringLiteral("TIPO_REGISTRO");
    // The import detail tables are ordered by EDI, then TIPO_REGISTRO, then ORDEM where they have
    // it, so fields and value maps come grouped under their record type.
    kinds.append({DictionaryKind::EdiImport, DesignerPage::EdiImport, QStringLiteral("EDI"), edi,
                  {QStringLiteral("EDI_REGISTROS"), QStringLiteral("EDI_TXT"), QStringLiteral("EDI_DE_PARA")},
                  {kindTable(QStringLiteral("EDI"), edi), kindTable(QStringLiteral("EDI_REGISTROS"), edi, {record}),
                   kindTable(QStringLiteral("EDI_TXT"), edi, {record, ordem}),
                   kindTable(QStringLiteral("EDI_DE_PARA"), edi, {record, ordem})},
                  false, true, QStringLiteral("EDI:"), QStringLiteral("EDI")});

    // Export layouts travel by the update download only.
    kinds.append({DictionaryKind::EdiExport, DesignerPage::EdiExport, QStringLiteral("EDI_EXPORT"), edi,
                  {QStringLiteral("EDI_EXPORT_REGISTROS"), QStringLiteral("EDI_EXPORT_TXT")},
                  {},
                  false, false, QStringLiteral("EDI - Export:"), QString()});

    // A package carries the CRM tabs whole and never writes them back.
    kinds.append({DictionaryKind::Crm, DesignerPage::Crm, QStringLiteral("CRM_PARAMS"), ordem,
                  {QStringLiteral("CRM_CAMPOS")},
                  {{QStringLiteral("CRM_PARAMS"), {ordem}}, {QStringLiteral("CRM_CAMPOS"), {ordem, QStringLiteral("ORDEM_CAMPO")}}},
                  true, false, QStringLiteral("CRM:"), QString()});

    const QString table = QStringLiteral("TABELA");
    // The table designer's kind has no page. objectDesignerKinds therefore leaves it out, and
    // packageDownloadOrder adds its tables on their own, in front of the rest.
    kinds.append({DictionaryKind::Table, std::nullopt, QStringLiteral("TABELAS"), table,
                  {QStringLiteral("CAMPOS"), QStringLiteral("TABELAS_DETAIL"), QStringLiteral("TABELAS_DEPENDENTES"),
                   QStringLiteral("TABELAS_ROTINAS"), QStringLiteral("ATUALIZACOES"), QStringLiteral("ATUALIZACOES_CAMPOS"),
                   QStringLiteral("TOTALIZACAO"), QStringLiteral("TOTALIZACAO_ORIGEM"), QStringLiteral("RATEIOS"),
                   QStringLiteral("RATEIOS_ORIGEM"), QStringLiteral("INTEGRACOES")},
                  // The package's download order, which differs from the
                  // satellites' order above.
                  {kindTable(QStringLiteral("TABELAS"), table), kindTable(QStringLiteral("CAMPOS"), table, {ordem}),
                   kindTable(QStringLiteral("TABELAS_DEPENDENTES"), table, {ordem}),
                   kindTable(QStringLiteral("TABELAS_DETAIL"), table, {ordem}),
                   kindTable(QStringLiteral("TABELAS_ROTINAS"), table, {ordem}),
                   kindTable(QStringLiteral("ATUALIZACOES"), table, {ordem}),
                   kindTable(QStringLiteral("ATUALIZACOES_CAMPOS"), table, {QStringLiteral("ORDEM_ATUALIZACAO"), ordem}),
                   kindTable(QStringLiteral("INTEGRACOES"), table, {ordem}), kindTable(QStringLiteral("RATEIOS"), table, {ordem}),
                   kindTable(QStringLiteral("RATEIOS_ORIGEM"), table, {QStringLiteral("ORDEM_RATEIO"), ordem}),
                   kindTable(QStringLiteral("TOTALIZACAO"), table, {ordem}),
                   kindTable(QStringLiteral("TOTALIZACAO_ORIGEM"), table, {QStringLiteral("ORDEM_TOTALIZACAO"), ordem})},
                  false, true, QStringLiteral("Tabela:"), QStringLiteral("TABELA")});

    // Named SQL texts have neither a page nor package tables, so no derived list and no
    // packaged-table lookup ever returns them; they appear only through all() and of().
    kinds.append({DictionaryKind::NamedSql, std::nullopt, QStringLiteral("INSTRUCOES_SQL"), QStringLiteral("SQL"), {}, {},
                  false, false, QStringLiteral("Rotina:"), QString()});
    return kinds;
}

} // namespace

const QList<DictionaryKindInfo> &DictionaryKinds::all()
{
    // As a function-local static, the list is built once, on the first call, with thread-safe
    // initialisation, and every later caller gets the same object.
    static const QList<DictionaryKindInfo> kKinds = makeDictionaryKinds();
    return kKinds;
}

const DictionaryKindInfo &DictionaryKinds::of(DictionaryKind kind)
{
    // This is a linear search over nine entries. Since every enum value has an entry, the loop
    // always returns before its end.
    for (const DictionaryKindInfo &info : all()) {
        if (info.kind == kind)
            return info;
    }
    Q_UNREACHABLE();
}

const DictionaryKindInfo *DictionaryKinds::ofPage(DesignerPage page)
{
    for (const DictionaryKindInfo &info : all()) {
        // Kinds without a page (Table and NamedSql) never match, so a page that has no kind gets
        // nullptr.
        if (info.page == page)
            return &info;
    }
    return nullptr;
}

QList<DictionaryKind> DictionaryKinds::objectDesignerKinds()
{
    QList<DictionaryKind> kinds;
    for (const DictionaryKindInfo &info : all()) {
        // Only the seven kinds with a page qualify: Form, Query, Cube, Report, EdiImport,
        // EdiExport and Crm, in the list's order.
        if (info.page)
            kinds << info.kind;
    }
    return kinds;
}

QList<DictionaryKind> DictionaryKinds::replaceableKinds()
{
    QList<DictionaryKind> kinds = objectDesignerKinds();
    // Leaves six kinds; the CRM tabs are packaged whole and are not replaced object by object.
    kinds.removeAll(DictionaryKind::Crm);
    return kinds;
}

QList<KindTable> DictionaryKinds::packageDownloadOrder()
{
    // Tables first: the forms' views name them.
    QList<KindTable> order = of(DictionaryKind::Table).packageTables;
    // Among the page kinds, only Form, Query, Cube, Report and EdiImport are downloaded from a
    // package; EdiExport and Crm are skipped. Added to the table kind's twelve tables, this gives
    // 31 entries: 12 + 5 + 4 + 4 + 2 + 4.
    for (const DictionaryKind kind : objectDesignerKinds()) {
        const DictionaryKindInfo &info = of(kind);
        if (info.downloadedFromPackage)
            order += info.packageTables;
    }
    return order;
}

QStringList DictionaryKinds::packagedTables()
{
    QStringList names;
    // The two CRM tables are appended after the download order because a package carries them but
    // the download does not copy them. That makes 33 names in all.
    for (const KindTable &t : packageDownloadOrder())
        names << t.name;
    for (const KindTable &t : of(DictionaryKind::Crm).packageTables)
        names << t.name;
    return names;
}

const DictionaryKindInfo *DictionaryKinds::ofPackagedTable(const QString &table)
{
    // Table names are compared case-insensitively, and the first kind in list order that carries
    // the table wins. A kind with no package tables can never match.
    for (const DictionaryKindInfo &info : all()) {
        for (const KindTable &t : info.packageTables) {
            if (t.name.compare(table, Qt::CaseInsensitive) == 0)
                return &info;
        }
    }
    return nullptr;
}
