/*
 * Builds a FormDef from the dictionary connection: form reads the FORMULARIOS row, then readViews
 * fills the views and their fields and readDetails the functions, auxiliary queries and workflow
 * steps, each list read by one query for the whole form. Every later query is bound to the trimmed
 * FORMULARIO read back from that row, not to the caller's text. Table and field names are first
 * joined exactly and read again in any letter case only when some row finds no partner. Views
 * without a TABELAS row and view fields without a CAMPOS row are dropped.
 */
#include "common/dictionary/FormDictionary.h"

#include "common/dictionary/RowValues.h"

#include "common/dictionary/TableDictionary.h"

#include <functional>

namespace {

SqlParams formParam(const QString &formulario)
{
    // The single named parameter :FORMULARIO, bound by every query in this file.
    return {{QStringLiteral("FORMULARIO"), formulario}};
}

using RowValues::number;
using RowValues::text;

// The TABELAS spelling of the table that `column` names in any letter case.
// The exact name is found through the key; a name written in another case
// pays a scan of TABELAS (COALESCE evaluates its second argument only when
// the first is NULL, on both servers).
QString storedTable(const QString &column)
{
    // %1 is a column expression spliced into the SQL text, not a bound value. When neither
    // subquery finds a row the result is NULL, so the joins that use it find no partner.
    return QStringLiteral("COALESCE((SELECT X.TABELA FROM TABELAS X WHERE X.TABELA = %1), "
                          "(SELECT MIN(X.TABELA) FROM TABELAS X WHERE UPPER(X.TABELA) = UPPER(%1)))")
        .arg(column);
}

// Names of tables and fields match in any letter case. A read first joins
// them as written, through the keys; only when a row finds no partner that
// way is it read again matching in any case, which the keys cannot serve.
RowSet readAnyCase(Connection &c, const std::function<QString(bool anyCase)> &sql, const SqlParams &params,
                   int partnerColumn)
{
    // The exact pass is kept only when every row has its partner column set; a single NULL makes
    // the whole query run again in any-case form, and rows that still find no partner come back
    // NULL for the caller to skip.
    RowSet rows = c.select(sql(false), params);
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        if (rows.value(i, partnerColumn).isNull())
            return c.select(sql(true), params);
    }
    return rows;
}

} // namespace

FormDictionary::FormDictionary(Connection &dictionary) : mConnection(dictionary) {}

std::optional<FormDef> FormDictionary::form(const QString &formulario)
{
    // The form name is matched exactly here, with no letter-case folding.
    const RowSet rows = mConnection.select(
        QStringLiteral("SELECT FORMULARIO, DESCRICAO, NUMID, FORM_TOP, FORM_LEFT, FORM_HEIGHT, FORM_WIDTH, FORM_SPLITTER, "
                       "IMPRESSAO, IMPRESSAO_2, IMPRESSAO_3, IMPRESSAO_4, TITULO_IMPR, TITULO_IMPR_2, TITULO_IMPR_3, "
                       "TITULO_IMPR_4, IMPRIMIR_AO_GRAVAR, IMPRESSAO_DIRETA, IMPRESSORA, CONSULTA_ESPECIAL, OPCOES_EDI, "
                       "PASCAL, AJUDA FROM FORMULARIOS WHERE FORMULARIO = :FORMULARIO"),
        formParam(formulario));
    if (rows.isEmpty())
        return std::nullopt;
    FormDef f;
    // This trimmed name becomes the :FORMULARIO of every query in readViews and readDetails.
    f.formulario = text(rows, 0, 0).trimmed();
    f.descricao = text(rows, 0, 1);
    // NUMID is read as a 64-bit number, matching FormDef::numid.
    f.numid = rows.value(0, 2).toLongLong();
    f.formTop = number(rows, 0, 3);
    f.formLeft = number(rows, 0, 4);
    f.formHeight = number(rows, 0, 5);
    f.formWidth = number(rows, 0, 6);
    f.formSplitter = number(rows, 0, 7);
    // Columns 8 to 11 are IMPRESSAO to IMPRESSAO_4 and 12 to 15 TITULO_IMPR to TITULO_IMPR_4, so
    // both lists get four entries and index i of one pairs with index i of the other.
    for (int i = 0; i < 4; ++i) {
        f.impressoes << text(rows, 0, 8 + i);
        f.titulosImpr << text(rows, 0, 12 + i);
    }
    f.imprimirAoGravar = text(rows, 0, 16);
    f.impressaoDireta = text(rows, 0, 17);
    f.impressora = text(rows, 0, 18);
    f.consultaEspecial = text(rows, 0, 19);
    f.opcoesEdi = text(rows, 0, 20);
    f.pascal = text(rows, 0, 21);
    f.ajuda = text(rows, 0, 22);
    readViews(f);
    readDetails(f);
    return f;
}

void FormDictionary::readViews(FormDef &form)
{
    // A view whose table has no TABELAS row is not built.
    const RowSet views = readAnyCase(
        mConnection,
        [](bool anyCase) {
            // Column 10, T.TABELA, is NULL when the view's table has no TABELAS row; it is the
            // partner column readAnyCase checks and the loop below skips on.
            return QStringLiteral("SELECT V.ORDEM, V.TIPO, V.TABELA, V.DESCRICAO, V.AUTO_PREENCHIMENTO, V.AUTO_FORM, "
                                  "V.SQL_ENTRADA, V.SQL_SAIDA, T.TABELA_GUIA, I.INSTRUCOES, T.TABELA FROM VISOES V "
                                  "LEFT JOIN TABELAS T ON T.TABELA = %1 "
                                  "LEFT JOIN INSTRUCOES_SQL I ON I.SQL = T.TOTALIZACAO "
                                  "WHERE V.FORMULARIO = :FORMULARIO ORDER BY V.FORMULARIO, V.ORDEM")
                .arg(anyCase ? storedTable(QStringLiteral("V.TABELA")) : QStringLiteral("V.TABELA"));
        },
        formParam(form.formulario), 10);
    // Maps a view's ORDEM to its index in form.views, so field rows, keyed by ORDEM_VISAO, can
    // find their view; a repeated ORDEM keeps the index of the later view.
    QHash<int, qsizetype> byOrder;
    for (qsizetype i = 0; i < views.rowCount(); ++i) {
        // Skips the view without a TABELAS row, even after the any-case read.
        if (views.value(i, 10).isNull())
            continue;
        ViewDef v;
        v.ordem = number(views, i, 0);
        v.tipo = number(views, i, 1);
        v.tabela = text(views, i, 2).trimmed();
        v.descricao = text(views, i, 3);
        v.autoPreenchimento = text(views, i, 4);
        v.autoForm = text(views, i, 5);
        v.sqlEntrada = text(views, i, 6);
        v.sqlSaida = text(views, i, 7);
        v.tabelaGuia = text(views, i, 8).trimmed();
        v.totalizacaoSql = text(views, i, 9);
        // The index is taken before the append, so it equals the new view's position.
        byOrder.insert(v.ordem, form.views.size());
        form.views.append(std::move(v));
    }
    // With no view kept, the field query is not run at all.
    if (form.views.isEmpty())
        return;

    // A view field that is not (or no longer) a field of the view's table
    // is not shown.
    const RowSet fields = readAnyCase(
        mConnection,
        [](bool anyCase) {
            // In any-case mode the lookup table and the view's table are resolved to their TABELAS
            // spelling and the field names compared upper-cased.
            const QString lookupTable = anyCase ? storedTable(QStringLiteral("C.LOOKUP")) : QStringLiteral("C.LOOKUP");
            const QString field = anyCase ? QStringLiteral("C.TABELA = %1 AND UPPER(C.CAMPO) = UPPER(CV.CAMPO)")
                                                 .arg(storedTable(QStringLiteral("V.TABELA")))
                                           : QStringLiteral("C.TABELA = V.TABELA AND C.CAMPO = CV.CAMPO");
            // Column 5 is the lookup width: in the table named by C.LOOKUP, the LARGURA of the
            // field whose ORDEM is the smallest above the table's smallest ORDEM; with ORDEMs 1, 2
            // and 3 it is field 2's. Columns from 6 on are C's field columns, so column 6 is NULL
            // when the LEFT JOIN found no CAMPOS row.
            return QStringLiteral("SELECT CV.ORDEM_VISAO, CV.ORDEM_CAMPO, CV.VISIVEL, CV.ATALHO, CV.AUTO_FORM, "
                                  // The lookup table's description field: the one after its key.
                                  "(SELECT L.LARGURA FROM CAMPOS L WHERE L.TABELA = %2 AND L.ORDEM = "
                                  "(SELECT MIN(L2.ORDEM) FROM CAMPOS L2 WHERE L2.TABELA = L.TABELA AND L2.ORDEM > "
                                  "(SELECT MIN(L3.ORDEM) FROM CAMPOS L3 WHERE L3.TABELA = L.TABELA))), %1 "
                                  "FROM CAMPOS_VISOES CV "
                                  "JOIN VISOES V ON V.FORMULARIO = CV.FORMULARIO AND V.ORDEM = CV.ORDEM_VISAO "
                                  "LEFT JOIN CAMPOS C ON %3 "
                                  "WHERE CV.FORMULARIO = :FORMULARIO ORDER BY CV.FORMULARIO, CV.ORDEM_VISAO, CV.ORDEM_CAMPO")
                .arg(TableDictionary::fieldColumns(QStringLiteral("C")), lookupTable, field);
        },
        formParam(form.formulario), 6);
    // Each view's list is sized first: a field definition is large, and a
    // list that grows copies every one it holds.
    QList<qsizetype> counts(form.views.size(), 0);
    // Counts with the same test as the filling loop below, a known view and a matched field, so
    // each reserve equals the number of fields then appended.
    for (qsizetype i = 0; i < fields.rowCount(); ++i) {
        // A field row of a view dropped for lacking a TABELAS row finds no entry here and is not
        // counted.
        const auto view = byOrder.constFind(number(fields, i, 0));
        if (view != byOrder.constEnd() && !fields.value(i, 6).isNull())
            ++counts[*view];
    }
    for (qsizetype v = 0; v < form.views.size(); ++v)
        form.views[v].fields.reserve(counts.at(v));
    for (qsizetype i = 0; i < fields.rowCount(); ++i) {
        const auto view = byOrder.constFind(number(fields, i, 0));
        if (view == byOrder.constEnd() || fields.value(i, 6).isNull())
            continue;
        ViewFieldDef vf;
        vf.ordemCampo = number(fields, i, 1);
        vf.visivel = text(fields, i, 2);
        vf.atalho = text(fields, i, 3);
        vf.autoForm = text(fields, i, 4);
        vf.larguraLookup = number(fields, i, 5);
        // Reads the CAMPOS columns starting at column 6, in the order
        // TableDictionary::fieldColumns listed them in the SELECT.
        vf.field = TableDictionary::readField(fields, i, 6);
        // Rows arrive ordered by ORDEM_VISAO then ORDEM_CAMPO, so each view's fields end up in
        // ORDEM_CAMPO order.
        form.views[*view].fields.append(std::move(vf));
    }
}

void FormDictionary::readDetails(FormDef &form)
{
    // One parameter set for the three queries; each orders by ORDEM, so every list follows ORDEM.
    const SqlParams params = formParam(form.formulario);
    const RowSet functions = mConnection.select(
        QStringLiteral("SELECT ORDEM, DESCRICAO, ROTINA FROM FUNCOES WHERE FORMULARIO = :FORMULARIO ORDER BY FORMULARIO, ORDEM"),
        params);
    for (qsizetype i = 0; i < functions.rowCount(); ++i)
        form.functions.append({number(functions, i, 0), text(functions, i, 1), text(functions, i, 2)});

    const RowSet auxiliaries = mConnection.select(
        QStringLiteral("SELECT ORDEM, CONSULTA, DESCRICAO, PARAMETROS, TIPO FROM AUXILIARES "
                       "WHERE FORMULARIO = :FORMULARIO ORDER BY FORMULARIO, ORDEM"),
        params);
    for (qsizetype i = 0; i < auxiliaries.rowCount(); ++i)
        form.auxiliaries.append({number(auxiliaries, i, 0), text(auxiliaries, i, 1).trimmed(), text(auxiliaries, i, 2),
                                 text(auxiliaries, i, 3), text(auxiliaries, i, 4).trimmed()});

    const RowSet steps = mConnection.select(
        QStringLiteral("SELECT ORDEM, DESTINATARIO, SUPERIOR, EVENTO, ACAO, ACAO_FORMULARIO, ACAO_SQL, CANCELAMENTO, "
                       "CANCELAMENTO_FORMULARIO, CANCELAMENTO_SQL, LIMITE, TIPO_LIMITE, SQL, TIPO FROM WORKFLOW "
                       "WHERE FORMULARIO = :FORMULARIO ORDER BY FORMULARIO, ORDEM"),
        params);
    for (qsizetype i = 0; i < steps.rowCount(); ++i) {
        WorkflowStepDef s;
        s.ordem = number(steps, i, 0);
        // Targets in SELECT order: texts[c] receives column c + 1, so a new WORKFLOW column needs
        // its place in this list and in the SELECT, and the count 13 raised with it.
        QString *texts[] = {&s.destinatario, &s.superior,   &s.evento,          &s.acao,       &s.acaoFormulario,
                            &s.acaoSql,      &s.cancelamento, &s.cancelamentoFormulario, &s.cancelamentoSql,
                            &s.limite,       &s.tipoLimite, &s.sql,             &s.tipo};
        for (int c = 0; c < 13; ++c)
            *texts[c] = text(steps, i, c + 1);
        form.workflow.append(std::move(s));
    }
}
