/*
 * Seeds one built-in report into the dictionary: a list of the fields of a single table, which can
 * be printed before anyone designs a report. seed first counts the RELATORIOS rows that carry the
 * report's code and returns when there are any, so an existing row is left exactly as it is.
 * Otherwise it writes the report row, which holds the query and the JSON page layout below, and
 * then the report's single parameter row in RELATORIOS_PARAMS. The check and both inserts use the
 * writer's connection, and each table name is qualified by w.schema(), which is also written into
 * the stored query text.
 */
#include "common/schema/DictionaryReports.h"

#include "common/schema/SchemaCatalogue.h"

namespace DictionaryReports {

// The report code is the RELATORIOS key that the existence check looks up and that both inserts
// write. If it is renamed, rows seeded under the old code stay in place and a second report is
// seeded beside them.
const char *const kFieldList = "CAMPOS_TABELAS";

namespace {

// The layout in the report engine's stored form: the table named in the
// title, one line per field in ORDEM order under a header repeated on every
// page, and the page of the total at the foot.
const char kFieldListLayout[] = R"({
  "format": "TALVENOR-RELATORIO", "version": 1,
  "page": {"paper": "A4", "width": 297, "height": 210, "orientation": "landscape", "margins": [10, 10, 10, 10]},
  "bands": [
    {"kind": "title", "height": 12, "elements": [
      {"kind": "label", "x": 0, "y": 0, "width": 48, "height": 7, "text": "Campos da Tabela",
       "font": {"size": 14, "bold": true}},
      {"kind": "parameter", "x": 50, "y": 0, "width": 120, "height": 7, "text": "TABELA",
       "font": {"size": 14, "bold": true}},
      {"kind": "system", "x": 197, "y": 0, "width": 80, "height": 5, "variable": "printDateTime", "align": "right",
       "font": {"size": 8}}]},
    {"kind": "pageHeader", "height": 7, "elements": [
      {"kind": "label", "x": 0, "y": 0, "width": 15, "height": 5, "text": "Ordem", "align": "right", "font": {"size": 9, "bold": true}},
      {"kind": "label", "x": 17, "y": 0, "width": 45, "height": 5, "text": "Campo", "font": {"size": 9, "bold": true}},
      {"kind": "label", "x": 64, "y": 0, "width": 60, "height": 5, "text": "Título", "font": {"size": 9, "bold": true}},
      {"kind": "label", "x": 126, "y": 0, "width": 10, "height": 5, "text": "Tipo", "font": {"size": 9, "bold": true}},
      {"kind": "label", "x": 138, "y": 0, "width": 16, "height": 5, "text": "Tamanho", "align": "right", "font": {"size": 9, "bold": true}},
      {"kind": "label", "x": 156, "y": 0, "width": 14, "height": 5, "text": "Decimal", "align": "right", "font": {"size": 9, "bold": true}},
      {"kind": "label", "x": 172, "y": 0, "width": 18, "height": 5, "text": "Requerido", "font": {"size": 9, "bold": true}},
      {"kind": "label", "x": 192, "y": 0, "width": 45, "height": 5, "text": "Lookup", "font": {"size": 9, "bold": true}},
      {"kind": "label", "x": 239, "y": 0, "width": 38, "height": 5, "text": "Valor Padrão", "font": {"size": 9, "bold": true}},
      {"kind": "line", "x": 0, "y": 6, "width": 277, "height": 0}]},
    {"kind": "detail", "height": 5, "elements": [
      {"kind": "field", "x": 0, "y": 0, "width": 15, "height": 5, "field": "ORDEM", "align": "right", "font": {"size": 9}},
      {"kind": "field", "x": 17, "y": 0, "width": 45, "height": 5, "field": "CAMPO", "font": {"size": 9}},
      {"kind": "field", "x": 64, "y": 0, "width": 60, "height": 5, "field": "TITULO", "font": {"size": 9}},
      {"kind": "field", "x": 126, "y": 0, "width": 10, "height": 5, "field": "TIPO", "font": {"size": 9}},
      {"kind": "field", "x": 138, "y": 0, "width": 16, "height": 5, "field": "TAMANHO", "align": "right", "font": {"size": 9}},
      {"kind": "field", "x": 156, "y": 0, "width": 14, "height": 5, "field": "DECIMAL", "align": "right", "font": {"size": 9}},
      {"kind": "field", "x": 172, "y": 0, "width": 18, "height": 5, "field": "REQUERIDO", "font": {"size": 9}},
      {"kind": "field", "x": 192, "y": 0, "width": 45, "height": 5, "field": "LOOKUP", "font": {"size": 9}},
      {"kind": "field", "x": 239, "y": 0, "width": 38, "height": 5, "field": "PADRAO", "font": {"size": 9}}]},
    {"kind": "summary", "height": 7, "elements": [
      {"kind": "label", "x": 0, "y": 2, "width": 30, "height": 5, "text": "Campos:", "font": {"size": 9, "bold": true}},
      {"kind": "sum", "x": 32, "y": 2, "width": 20, "height": 5, "aggregate": "count", "font": {"size": 9, "bold": true}}]},
    {"kind": "pageFooter", "height": 6, "elements": [
      {"kind": "system", "x": 197, "y": 1, "width": 80, "height": 5, "variable": "pageOfTotal", "align": "right",
       "font": {"size": 8}}]}
  ]
})";

} // namespace

// Registered as dictionary step 8 in addDictionarySchema. It writes RELATORIOS and
// RELATORIOS_PARAMS, so step 5 must already have created those tables.
void seed(SchemaWriter &w)
{
    Connection &c = w.connection();
    const QString code = QString::fromLatin1(kFieldList);
    // The key holds only :R. It is shared by the existence check and by the parameter insert,
    // whose one placeholder is also :R.
    const SqlParams key{{QStringLiteral("R"), code}};
    // Any row with this code stops the step, whatever its content: a count of 1 returns before
    // either insert.
    if (c.selectValue(QStringLiteral("SELECT count(*) FROM %1.RELATORIOS WHERE RELATORIO = :R").arg(w.schema()), key)
            .toLongLong()
        > 0)
        return;
    // The report runs on the data connection, which reaches the dictionary
    // by the qualifier this step writes through.
    const QString sql = QStringLiteral("SELECT C.ORDEM, C.CAMPO, C.TITULO, C.TIPO, C.TAMANHO, C.DECIMAL, C.REQUERIDO, "
                                       "C.LOOKUP, C.PADRAO\nFROM %1.CAMPOS C\nWHERE C.TABELA = :TABELA\nORDER BY C.ORDEM")
                            .arg(w.schema());
    // The layout goes into the PARAMETROS blob as the bytes of the JSON text, and CUSTOMIZADO is
    // written as the literal 'N'. The query's :TABELA placeholder is not bound here; it is matched
    // by the parameter row written next.
    c.execute(QStringLiteral("INSERT INTO %1.RELATORIOS (RELATORIO, DESCRICAO, SQL, PARAMETROS, CUSTOMIZADO) "
                             "VALUES (:R, :D, :S, :P, 'N')")
                  .arg(w.schema()),
              {{QStringLiteral("R"), code},
               {QStringLiteral("D"), QStringLiteral("Campos da Tabela")},
               {QStringLiteral("S"), sql},
               {QStringLiteral("P"), QByteArray(kFieldListLayout)}});
    // The parameter is named TABELA, which matches both the query's :TABELA and the layout's
    // parameter element. Its TAMANHO of 50 equals the width that detailKey gives CAMPOS.TABELA by
    // default. ORDEM is 10.
    c.execute(QStringLiteral("INSERT INTO %1.RELATORIOS_PARAMS (RELATORIO, ORDEM, PARAMETRO, DESCRICAO, TAMANHO) "
                             "VALUES (:R, 10, 'TABELA', 'Tabela', 50)")
                  .arg(w.schema()),
              key);
}

} // namespace DictionaryReports
