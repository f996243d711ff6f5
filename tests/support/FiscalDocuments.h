// A business window whose records are fiscal notes, beside the tables in
// which outside fiscal systems keep the PDFs of invoices, service invoices,
// transport documents and other electronic documents.
//
// The form "NOTAS" (one record view over NOTAS, keyed by the text NOTA)
// carries every field the record's fiscal previews read: NF_ESPECIE,
// NF_SERIE, NF_NUMERO, EMPRESA, SERIE and NUMERO, with the origin columns
// every dictionary table has; and EMAIL, the address its mail proposes. The fiscal tables are made by hand, as their
// systems make them; no dictionary describes them. `seed` fills them with the
// documents of the notes a test writes, and decoys that differ from them in
// one column each.
#pragma once

#include "SampleBusiness.h"
#include "SampleBusinessTables.h"

#include "common/db/SqlDialect.h"
#include "common/dictionary/DictionaryRows.h"

namespace FiscalDocuments {

// The origin a note's record carries: the service invoice is found by it.
constexpr int kOriginForm = 300;
constexpr int kOriginTable = 400;

inline TableDef table()
{
    using DictionaryRows::field;
    const QString number = QStringLiteral("N");
    const QString alpha = QStringLiteral("A");
    FieldDef key = field(QStringLiteral("NOTA"), QStringLiteral("Nota"), alpha, 20);
    key.requerido = QStringLiteral("S");
    return DictionaryRows::table(QStringLiteral("NOTAS"), QStringLiteral("Notas Fiscais"), 100101,
                                 {key, field(QStringLiteral("NF_ESPECIE"), QStringLiteral("Espécie"), alpha, 5),
                                  field(QStringLiteral("NF_SERIE"), QStringLiteral("Série"), number, 5, 0),
                                  field(QStringLiteral("NF_NUMERO"), QStringLiteral("Número"), number, 10, 0),
                                  field(QStringLiteral("EMPRESA"), QStringLiteral("Empresa"), number, 5, 0),
                                  field(QStringLiteral("SERIE"), QStringLiteral("Série do Conhecimento"), alpha, 5),
                                  field(QStringLiteral("NUMERO"), QStringLiteral("Número do Conhecimento"), number,
                                        10, 0),
                                  field(QStringLiteral("EMAIL"), QStringLiteral("E-mail"), alpha, 100)});
}

// The form, printing `reports` (IMPRESSAO, IMPRESSAO_2 ..), and its table
// in the dictionary; the notes' and the fiscal systems' tables in the data
// database.
inline void create(Connection &dictionary, Connection &data, const QStringList &reports)
{
    const TableDef notes = table();
    SampleBusinessTables::add(dictionary, data, {notes});
    FormDef form;
    form.formulario = QStringLiteral("NOTAS");
    form.descricao = QStringLiteral("Notas Fiscais");
    form.numid = 200101;
    form.views << SampleBusiness::view(10, 2, notes, QStringLiteral("Nota"));
    DictionaryRows::writeForm(dictionary, form);
    dictionary.execute(QStringLiteral("UPDATE FORMULARIOS SET IMPRESSAO = :I1, IMPRESSAO_2 = :I2 WHERE FORMULARIO = 'NOTAS'"),
                       {{QStringLiteral("I1"), reports.value(0)}, {QStringLiteral("I2"), reports.value(1)}});

    const SqlDialect &d = data.dialect();
    const QString pdf = d.columnType(ColumnType::Blob);
    for (const QString &sql :
         {QStringLiteral("CREATE TABLE NFE_CABECALHO (XML_SERIE_B07 NUMERIC(5), XML_NNF_B08 NUMERIC(10), "
                         "EMPRESA NUMERIC(5), PDF %1)"),
          QStringLiteral("CREATE TABLE NFS_CABECALHO (FORMULARIO_ORIGEM NUMERIC(6), TAB_MASTER_ORIGEM NUMERIC(6), "
                         "REG_MASTER_ORIGEM NUMERIC(15), PDF %1)"),
          QStringLiteral("CREATE TABLE CTE_CABECALHO (XML_SERIE_11 NUMERIC(5), XML_NCT_12 NUMERIC(10), "
                         "EMPRESA NUMERIC(5), PDF %1)"),
          QStringLiteral("CREATE TABLE MANAGER_EDOCS (NF_SERIE NUMERIC(5), NF_ESPECIE VARCHAR(5), "
                         "NF_NUMERO NUMERIC(10), EMPRESA NUMERIC(5), PDF %1)")})
        data.execute(sql.arg(pdf));
}

// One note: series 1 of company 1, its number `numero` both as invoice and
// as transport document, the transport series `serie` as typed.
inline void writeNote(Connection &data, const QString &key, const QString &especie, int numero,
                      const QString &serie, const QString &email = {})
{
    data.execute(QStringLiteral("INSERT INTO NOTAS (NOTA, NF_ESPECIE, NF_SERIE, NF_NUMERO, EMPRESA, SERIE, NUMERO, "
                                "FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, EMAIL) "
                                "VALUES (:K, :E, 1, :N, 1, :S, :N, :F, :T, :M)"),
                 {{QStringLiteral("K"), key},
                  {QStringLiteral("M"), email},
                  {QStringLiteral("E"), especie},
                  {QStringLiteral("N"), numero},
                  {QStringLiteral("S"), serie},
                  {QStringLiteral("F"), kOriginForm},
                  {QStringLiteral("T"), kOriginTable}});
}

// The fiscal systems' documents: for series 1, number 100, company 1 (and
// the service invoice of note 15), each PDF's text names what it is; an empty
// transport PDF for number 101.
inline void seed(Connection &data)
{
    const auto add = [&](const QString &sql, const QVariantList &values) {
        SqlParams params;
        for (int i = 0; i < values.size(); ++i)
            params.set(QStringLiteral("V%1").arg(i), values.at(i));
        data.execute(sql, params);
    };
    const QString nfe = QStringLiteral("INSERT INTO NFE_CABECALHO VALUES (:V0, :V1, :V2, :V3)");
    add(nfe, {1, 100, 1, QByteArray("%PDF nfe 1-100-1")});
    add(nfe, {1, 100, 2, QByteArray("%PDF nfe da empresa 2")});
    add(nfe, {2, 100, 1, QByteArray("%PDF nfe da serie 2")});
    const QString nfs = QStringLiteral("INSERT INTO NFS_CABECALHO VALUES (:V0, :V1, :V2, :V3)");
    add(nfs, {kOriginForm, kOriginTable, 15, QByteArray("%PDF nfs da nota 15")});
    add(nfs, {kOriginForm, kOriginTable + 1, 15, QByteArray("%PDF nfs de outra tabela")});
    const QString cte = QStringLiteral("INSERT INTO CTE_CABECALHO VALUES (:V0, :V1, :V2, :V3)");
    add(cte, {0, 100, 1, QByteArray("%PDF cte 0-100-1")});
    add(cte, {3, 100, 1, QByteArray("%PDF cte 3-100-1")});
    add(cte, {0, 101, 1, QByteArray()});
    const QString edoc = QStringLiteral("INSERT INTO MANAGER_EDOCS VALUES (:V0, :V1, :V2, :V3, :V4)");
    add(edoc, {1, QStringLiteral("NFE"), 100, 1, QByteArray("%PDF edoc nfe 1-100-1")});
    add(edoc, {1, QStringLiteral("NFC"), 100, 1, QByteArray("%PDF edoc nfc 1-100-1")});
}

} // namespace FiscalDocuments
