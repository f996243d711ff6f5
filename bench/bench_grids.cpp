// The auto-fill grids and the optical order through their real windows,
// offscreen, each beside the peer it must stay near, in the same run:
//
// - "Grade de Produtos" (TFConsGrade) confirming 20 colours x 15 sizes
//   (300 lines) into a form window's items, beside appending the same rows
//   through that dataset directly;
// - the purchase grid's (TFConsGrade_II) "Gerar Itens" of 20 colours x 10
//   sizes x 20 stores (4,000 lines), beside the same appends;
// - the advanced grid's (TFGrade_Avancada) column update of 5,000 rows,
//   beside the same edits and posts through the dataset, with the bound
//   UPDATE run raw (and rolled back) beside them;
// - the flexible grid's opening (GERAR_GRADE_FLEXIVEL, its rows read and
//   laid out in TFGrade_Flexivel), beside the same call and select run raw;
//   the window is kept between rounds as the program keeps it, so every
//   timed opening but the first fills panels made before;
// - the advanced grid's XLSX export of 10,000 rows, beside the same cells
//   written with libxlsxwriter directly;
// - TFOtica's opening (three products and two services priced, the doctor
//   found, the editors filled), beside the same six selects prepared once
//   and run through QtSql and through sqlite3 or libpq.
//
// The line figures also give, as the limit, the same rows inserted raw
// through sqlite3 or libpq in a transaction rolled back. Every input is
// built before the clock; each round opens a fresh form window (in edit on
// its own document) for each contender before timing it; contenders take
// turns within a round; figures are medians.
//
//   bench_grids [--rounds N] [--only NAME] [--pg URL] [--pg-only]

#include "BenchSupport.h"

#include "common/DisplayFormat.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/results/QueryExport.h"
#include "common/session/SessionState.h"
#include "designer/ApplyTableDdl.h"
#include "dialogs/SharedDialogs.h"
#include "engine/grids/FlexibleGrid.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/TFConsGrade.h"
#include "engine/ui/TFConsGrade_II.h"
#include "engine/ui/TFExecute.h"
#include "engine/ui/TFGrade_Avancada.h"
#include "engine/ui/TFGrade_Flexivel.h"
#include "modules/ui/TFOtica.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace {

// main overwrites this from --rounds before run is called. makeBusiness uses it to decide how many
// empty documents to insert, so it must be set before makeBusiness runs.
int gRounds = 7;
// --only NAME: one figure alone (confirm, items, update, flexible, export,
// optics), for a profiler.
QString gOnly;
// When --only is absent every section runs; otherwise only the one whose name matches exactly.
bool wanted(const char *name)
{
    return gOnly.isEmpty() || gOnly == QLatin1String(name);
}
// TFOtica's opening is timed over this many openings per measurement.
constexpr int kOpticsBatch = 100;

// 20 x 15 gives the 300 order lines; 20 x 10 x 20 below gives the 4,000 purchase lines.
constexpr int kOrderColours = 20, kOrderSizes = 15;
constexpr int kPurchaseColours = 20, kPurchaseSizes = 10, kStores = 20;
constexpr int kUpdateRows = 5000, kExportRows = 10000, kFlexColours = 10;
// Documents: 1 holds the rows the column update writes, 2 the rows
// exported; every round's empty document comes from 100 on.
constexpr int kUpdateDoc = 1, kExportDoc = 2, kFirstEmptyDoc = 100;

// The form code used for the dictionary form, the user grant in makeBusiness and every window
// openDoc opens.
const QString kForm = QStringLiteral("GRADES_B");

// Makes a field whose name and caption are the same Latin-1 text, with decimals left unset unless
// given.
FieldDef gridsField(const char *name, const char *type, int size, std::optional<int> decimals = std::nullopt)
{
    return DictionaryRows::field(QString::fromLatin1(name), QString::fromLatin1(name), QString::fromLatin1(type), size,
                                 decimals);
}

// The table is written to the dictionary before ApplyTableDdl is given the same name.
void gridsTable(Connection &dictionary, Connection &data, const TableDef &table)
{
    DictionaryRows::writeTable(dictionary, table);
    ApplyTableDdl(dictionary, data).run(table.tabela);
}

// The business tables the windows read, the document form whose items the
// grids fill, and the rows: model 1 with 20 colours x 15 sizes, model 2
// with 20 colours x 10 sizes and its purchase price, 20 active stores, the
// optical products, services and doctor.
void makeBusiness(SessionState &session)
{
    Connection &dict = *session.dicionario;
    Connection &data = *session.dados;
    const std::vector<TableDef> tables{
        DictionaryRows::table("MARCAS", "Marcas", 431001, {gridsField("MARCA", "N", 10, 0), gridsField("DESCRICAO", "A", 40)}),
        DictionaryRows::table("COLECOES_PRODUTOS", "Coleções", 431002,
                              {gridsField("COLECAO", "N", 10, 0), gridsField("DESCRICAO", "A", 40)}),
        DictionaryRows::table("CORES_PRODUTOS", "Cores", 431003, {gridsField("COR", "A", 10), gridsField("DESCRICAO", "A", 40)}),
        DictionaryRows::table("GRADES_TAMANHOS_NUMERACOES", "Numerações", 431004,
                              {gridsField("GRADE_TAMANHO_NUMERACAO", "N", 10, 0), gridsField("GRADE_TAMANHO", "N", 10, 0),
                               gridsField("TAMANHO", "A", 5)}),
        DictionaryRows::table("PRE_PRODUTOS", "Pré-Produtos", 431005,
                              {gridsField("PRE_PRODUTO", "N", 10, 0), gridsField("DESCRICAO", "A", 60),
                               gridsField("REFERENCIA", "A", 20), gridsField("MARCA", "N", 10, 0),
                               gridsField("COLECAO", "N", 10, 0), gridsField("GRADE_TAMANHO", "N", 10, 0)}),
        DictionaryRows::table("PRE_PRODUTOS_EAN", "Cores e Tamanhos", 431006,
                              {gridsField("PRE_PRODUTO_EAN", "N", 10, 0), gridsField("PRE_PRODUTO", "N", 10, 0),
                               gridsField("COR", "A", 10), gridsField("TAMANHO", "A", 5),
                               gridsField("SITUACAO_PRODUTO", "N", 1, 0), gridsField("EAN", "A", 20)}),
        DictionaryRows::table("PRODUTOS", "Produtos", 431007,
                              {gridsField("PRODUTO", "A", 20), gridsField("DESCRICAO", "A", 60),
                               gridsField("PRE_PRODUTO_EAN", "N", 10, 0)}),
        DictionaryRows::table("PRODUTOS_EAN", "Códigos de Barras", 431008,
                              {gridsField("EAN", "A", 20), gridsField("PRODUTO", "A", 20)}),
        DictionaryRows::table("PRE_PRODUTOS_VENDA", "Preços de Compra", 431009,
                              {gridsField("PRE_PRODUTO", "N", 10, 0), gridsField("PRECO_FABRICA", "N", 15, 2),
                               gridsField("DESCONTO_COMPRA", "N", 15, 4), gridsField("DESCONTOS_COMPRA", "A", 200),
                               gridsField("IPI_COMPRA", "N", 15, 2), gridsField("ICMS_COMPRA", "N", 15, 2)}),
        DictionaryRows::table("CENTROS_ESTOQUE", "Lojas", 431010,
                              {gridsField("OBJETO_CONTROLE", "N", 10, 0), gridsField("ATIVO", "A", 1)}),
        DictionaryRows::table("PRODUTOS_LOCAIS", "Preços por Loja", 431011,
                              {gridsField("PRODUTO_LOCAL", "N", 10, 0), gridsField("PRODUTO", "A", 20),
                               gridsField("OBJETO_CONTROLE", "N", 5, 0), gridsField("PRECO_VENDA", "N", 15, 2),
                               gridsField("DESCONTO_PADRAO", "N", 15, 2), gridsField("PRECO_MAXIMO", "N", 15, 2),
                               gridsField("PRECO_VENDA_PROMOCIONAL", "N", 15, 2)}),
        DictionaryRows::table("PRODUTOS_VENDA", "Produtos à Venda", 431012, {gridsField("PRODUTO", "A", 20)}),
        DictionaryRows::table("SERVICOS_VENDA", "Serviços", 431013,
                              {gridsField("SERVICO_VENDA", "A", 10), gridsField("DESCRICAO", "A", 40),
                               gridsField("VALOR_UNITARIO", "N", 15, 2)}),
        DictionaryRows::table("MEDICOS", "Médicos", 431014,
                              {gridsField("ENTIDADE", "N", 10, 0), gridsField("NOME", "A", 60), gridsField("CRM", "A", 10),
                               gridsField("CRM_ESTADO", "A", 2)})};
    // The tables are created in list order, before any rows are inserted into them.
    for (const TableDef &t : tables)
        gridsTable(dict, data, t);

    const TableDef items = DictionaryRows::table(
        "GRADES_B_ITENS", "Itens", 431021,
        {gridsField("ITEM", "+", 10), gridsField("DOC", "N", 10, 0), gridsField("PRODUTO", "A", 20),
         gridsField("QUANTIDADE", "N", 15, 3), gridsField("REFERENCIA", "A", 20), gridsField("OBJETO_CONTROLE", "N", 10, 0),
         gridsField("VALOR_UNITARIO", "N", 15, 2), gridsField("DESCONTO", "N", 15, 4), gridsField("ICMS_ALIQUOTA", "N", 15, 2),
         gridsField("IPI_ALIQUOTA", "N", 15, 2)});
    TableDef docs = DictionaryRows::table("GRADES_B_DOCS", "Documentos", 431020,
                                          {gridsField("DOC", "N", 10, 0), gridsField("EMPRESA", "N", 5, 0)});
    // GRADES_B_DOCS lists the items table as its detail. The items table is created first, then
    // the documents table that names it.
    docs.details = {{10, items.tabela}};
    gridsTable(dict, data, items);
    gridsTable(dict, data, docs);
    FormDef form;
    form.formulario = kForm;
    form.descricao = QStringLiteral("Grades");
    form.numid = 431030;
    // The documents view takes ordem 10 and tipo 2; the items view takes ordem 20 and tipo 1. The
    // sections below reach the items through the grid named DBGrid20.
    form.views << BenchSupport::formView(10, 2, docs) << BenchSupport::formView(20, 1, items);
    DictionaryRows::writeForm(dict, form);
    // Grants user 1 'S' on all four flags for this form; run later loads user 1 into the session.
    data.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, "
                                "NAVEGACAO) VALUES (1, :F, 'S', 'S', 'S', 'S')"),
                 {{QStringLiteral("F"), kForm}});
    // The items' document key is indexed, as any installation's is.
    data.execute(QStringLiteral("CREATE INDEX IX_GRADES_B_ITENS_DOC ON GRADES_B_ITENS (DOC)"));

    // Runs `sql` count times, binding params(i) for i = 0..count-1, inside one transaction
    // committed at the end.
    const auto many = [&data](const QString &sql, int count, const std::function<SqlParams(int)> &params) {
        Transaction t(data);
        for (int i = 0; i < count; ++i)
            data.execute(sql, params(i));
        t.commit();
    };
    // Model 1 ('Camisa Polo') uses size grid 1 and model 2 ('Bermuda') size grid 2. Only model 2
    // gets a purchase price row, with price 40, discount 10, IPI 5 and ICMS 18.
    data.execute(QStringLiteral("INSERT INTO PRE_PRODUTOS (PRE_PRODUTO, DESCRICAO, REFERENCIA, GRADE_TAMANHO) VALUES "
                                "(1, 'Camisa Polo', 'CP-1', 1), (2, 'Bermuda', 'BE-2', 2)"));
    data.execute(QStringLiteral("INSERT INTO PRE_PRODUTOS_VENDA (PRE_PRODUTO, PRECO_FABRICA, DESCONTO_COMPRA, "
                                "DESCONTOS_COMPRA, IPI_COMPRA, ICMS_COMPRA) VALUES (2, 40, 10, '10;', 5, 18)"));
    // Colours are "00".."19" with descriptions "Cor 00".."Cor 19". Models 1 and 2 share them.
    many(QStringLiteral("INSERT INTO CORES_PRODUTOS (COR, DESCRICAO) VALUES (:C, :D)"), kOrderColours, [](int i) {
        return SqlParams{{QStringLiteral("C"), QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))},
                         {QStringLiteral("D"), QStringLiteral("Cor %1").arg(i, 2, 10, QLatin1Char('0'))}};
    });
    // Writes 25 rows with keys 1..25: i = 0..14 go to grid 1 as T00..T14, and i = 15..24 go to
    // grid 2 as T00..T09.
    many(QStringLiteral("INSERT INTO GRADES_TAMANHOS_NUMERACOES (GRADE_TAMANHO_NUMERACAO, GRADE_TAMANHO, TAMANHO) "
                        "VALUES (:N, :G, :T)"),
         kOrderSizes + kPurchaseSizes, [](int i) {
             const bool order = i < kOrderSizes;
             return SqlParams{{QStringLiteral("N"), i + 1},
                              {QStringLiteral("G"), order ? 1 : 2},
                              {QStringLiteral("T"), QStringLiteral("T%1").arg(order ? i : i - kOrderSizes, 2, 10, QLatin1Char('0'))}};
         });
    // Model m's colour c and size s: PRE_PRODUTO_EAN m*100000 + c*100 + s,
    // product "M<m>C<c>S<s>", EAN the same digits.
    const auto cellRows = [&](int model, int colours, int sizes) {
        // i walks colours first, then sizes within a colour. With sizes = 15, i = 17 gives c = 1
        // and s = 2, so model 1's key is 100102, colour "01" and size "T02".
        many(QStringLiteral("INSERT INTO PRE_PRODUTOS_EAN (PRE_PRODUTO_EAN, PRE_PRODUTO, COR, TAMANHO, SITUACAO_PRODUTO, "
                            "EAN) VALUES (:K, :M, :C, :T, 1, :E)"),
             colours * sizes, [=](int i) {
                 const int c = i / sizes, s = i % sizes, key = model * 100000 + c * 100 + s;
                 return SqlParams{{QStringLiteral("K"), key},
                                  {QStringLiteral("M"), model},
                                  {QStringLiteral("C"), QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'))},
                                  {QStringLiteral("T"), QStringLiteral("T%1").arg(s, 2, 10, QLatin1Char('0'))},
                                  {QStringLiteral("E"), QString::number(key)}};
             });
        // The product name is built from the same c and s, e.g. "M1C1S2" for that example; :P is
        // bound to both PRODUTO and DESCRICAO.
        many(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRE_PRODUTO_EAN) VALUES (:P, :P, :K)"),
             colours * sizes, [=](int i) {
                 const int c = i / sizes, s = i % sizes, key = model * 100000 + c * 100 + s;
                 return SqlParams{{QStringLiteral("P"), QStringLiteral("M%1C%2S%3").arg(model).arg(c).arg(s)},
                                  {QStringLiteral("K"), key}};
             });
        // The EAN text is the key's digits, so for the example "100102" points to product
        // "M1C1S2".
        many(QStringLiteral("INSERT INTO PRODUTOS_EAN (EAN, PRODUTO) VALUES (:E, :P)"), colours * sizes, [=](int i) {
            const int c = i / sizes, s = i % sizes, key = model * 100000 + c * 100 + s;
            return SqlParams{{QStringLiteral("E"), QString::number(key)},
                             {QStringLiteral("P"), QStringLiteral("M%1C%2S%3").arg(model).arg(c).arg(s)}};
        });
    };
    // 300 cells for model 1 and 200 for model 2, each with its PRE_PRODUTOS_EAN, PRODUTOS and
    // PRODUTOS_EAN rows.
    cellRows(1, kOrderColours, kOrderSizes);
    cellRows(2, kPurchaseColours, kPurchaseSizes);
    // Stores 1..20, all with ATIVO 'S'.
    many(QStringLiteral("INSERT INTO CENTROS_ESTOQUE (OBJETO_CONTROLE, ATIVO) VALUES (:S, 'S')"), kStores,
         [](int i) { return SqlParams{{QStringLiteral("S"), i + 1}}; });

    // The documents: the column update's and the export's with their rows,
    // and empty ones for each round's window.
    many(QStringLiteral("INSERT INTO GRADES_B_DOCS (DOC, EMPRESA) VALUES (:D, 1)"),
         kFirstEmptyDoc + 40 * gRounds, [](int i) { return SqlParams{{QStringLiteral("D"), i + 1}}; });
    // The documents just above are keyed 1..kFirstEmptyDoc + 40 * gRounds (380 with 7 rounds).
    // These 15,000 items go to document 1 for i < 5,000 and to document 2 after that. Product
    // colour and size cycle independently (i = 21 gives M1C1S6), REFERENCIA is 100000 + i, and the
    // store is i % 20 + 1.
    many(QStringLiteral("INSERT INTO GRADES_B_ITENS (DOC, PRODUTO, QUANTIDADE, REFERENCIA, OBJETO_CONTROLE, "
                        "VALOR_UNITARIO, DESCONTO, ICMS_ALIQUOTA, IPI_ALIQUOTA) VALUES (:D, :P, 1, :R, :S, 40, 10, 18, 5)"),
         kUpdateRows + kExportRows, [](int i) {
             const bool update = i < kUpdateRows;
             return SqlParams{{QStringLiteral("D"), update ? kUpdateDoc : kExportDoc},
                              {QStringLiteral("P"), QStringLiteral("M1C%1S%2").arg(i % kOrderColours).arg(i % kOrderSizes)},
                              {QStringLiteral("R"), QString::number(100000 + i)},
                              {QStringLiteral("S"), i % kStores + 1}};
         });

    // The optical rows: three products priced at store 1, two services, and one doctor with
    // ENTIDADE 9, which the optics section checks after its rounds.
    for (const char *sql : {
             "INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('ARM1', 'Armação Aço'), ('LEN1', 'Lente Incolor'), "
             "('LEN2', 'Lente Fotossensível')",
             "INSERT INTO PRODUTOS_VENDA (PRODUTO) VALUES ('ARM1'), ('LEN1'), ('LEN2')",
             "INSERT INTO PRODUTOS_LOCAIS (PRODUTO_LOCAL, PRODUTO, OBJETO_CONTROLE, PRECO_VENDA, DESCONTO_PADRAO, "
             "PRECO_MAXIMO, PRECO_VENDA_PROMOCIONAL) VALUES (1, 'ARM1', 1, 90, 10, 100, 0), (2, 'LEN1', 1, 150, 0, 200, 0), "
             "(3, 'LEN2', 1, 250, 5, 300, 280)",
             "INSERT INTO SERVICOS_VENDA (SERVICO_VENDA, DESCRICAO, VALOR_UNITARIO) VALUES ('T1', 'Antirreflexo', 50), "
             "('C1', 'Cinza', 30)",
             "INSERT INTO MEDICOS (ENTIDADE, NOME, CRM, CRM_ESTADO) VALUES (9, 'Ana Souza', '123', 'SP')"})
        data.execute(QString::fromUtf8(sql));
}

// The installation's GERAR_GRADE_FLEXIVEL for the bench: kFlexColours rows
// of 15 sizes with their labels and figures; a PL/pgSQL function on
// PostgreSQL, a named SQL text on SQLite. Returns its statements, with
// :P1..:P4, for the raw side.
QStringList makeFlexibleProcedure(SessionState &session)
{
    // Fifteen size columns: LINHA_01_01..LINHA_01_15 hold the labels 'T1'..'T15', and
    // LINHA_02_01..LINHA_02_15 hold the figures 1..15.
    QStringList labels, figures, labelValues, figureValues;
    for (int s = 1; s <= 15; ++s) {
        labels << QStringLiteral("LINHA_01_%1").arg(s, 2, 10, QLatin1Char('0'));
        figures << QStringLiteral("LINHA_02_%1").arg(s, 2, 10, QLatin1Char('0'));
        labelValues << QStringLiteral("'T%1'").arg(s);
        figureValues << QString::number(s);
    }
    QStringList values;
    // One VALUES tuple per colour, COR 0..9. Every tuple shares :P1..:P4 and the same 30 size
    // values.
    for (int c = 0; c < kFlexColours; ++c)
        values << QStringLiteral("(:P1, :P2, :P3, :P4, 'Camisa Polo', 'COR %1', 'Tamanhos', 'Estoque', 'Pedido', %2, %3)")
                      .arg(c)
                      .arg(labelValues.join(QStringLiteral(", ")), figureValues.join(QStringLiteral(", ")));
    // Delete first, then insert, so calling again for the same origin and product replaces its
    // kFlexColours rows instead of adding to them.
    const QStringList statements{
        QStringLiteral("DELETE FROM GRADE_FLEXIVEL WHERE FORMULARIO_ORIGEM = :P1 AND TAB_MASTER_ORIGEM = :P2 "
                       "AND REG_MASTER_ORIGEM = :P3 AND PRE_PRODUTO = :P4"),
        QStringLiteral("INSERT INTO GRADE_FLEXIVEL (FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, PRE_PRODUTO, "
                       "DESCRICAO, COR, TITULO_01, TITULO_02, TITULO_06, %1, %2) VALUES %3")
            .arg(labels.join(QStringLiteral(", ")), figures.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))};
    // On PostgreSQL each ":P1" becomes "P1", the function's parameter name; the \1 keeps the
    // captured letter and digit. The two statements then form the plpgsql body.
    if (session.dados->backend() == Backend::Postgres) {
        QStringList body = statements;
        for (QString &s : body)
            s.replace(QRegularExpression(QStringLiteral(":(P\\d)")), QStringLiteral("\\1"));
        session.dados->execute(QStringLiteral("CREATE OR REPLACE FUNCTION GERAR_GRADE_FLEXIVEL(P1 NUMERIC, P2 NUMERIC, "
                                              "P3 NUMERIC, P4 NUMERIC) RETURNS VOID LANGUAGE plpgsql AS $BODY$\nBEGIN\n%1;"
                                              "\nEND\n$BODY$")
                                   .arg(body.join(QStringLiteral(";\n"))));
    } else {
        // On SQLite the two statements are stored as one ';\n'-joined text, still with their :P
        // placeholders, under the procedure's name through the dictionary connection.
        session.dicionario->execute(
            QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('GERAR_GRADE_FLEXIVEL', :T)"),
            {{QStringLiteral("T"), statements.join(QStringLiteral(";\n"))}});
    }
    // The statements are returned before any replacement, so the raw side can prepare and bind
    // them itself.
    return statements;
}

// A statement of the raw side through sqlite3 or libpq: prepared once,
// run with text values (a null QByteArray is NULL), every value of its rows
// read.
class RawStatement
{
public:
    // Placeholders are rewritten from the highest index down, so :P1 is never replaced inside :P10
    // or above. PostgreSQL gets $n and SQLite ?n.
    RawStatement(sqlite3 *lite, PGconn *pg, const QString &sql, int params) : mLite(lite), mPg(pg), mParams(params)
    {
        // The counter is shared by every instance, so each PostgreSQL statement gets its own name
        // on the connection (grids_1, grids_2, ...).
        static int counter = 0;
        QString text = sql;
        for (int i = params; i >= 1; --i)
            text.replace(QStringLiteral(":P%1").arg(i), mPg ? QStringLiteral("$%1").arg(i) : QStringLiteral("?%1").arg(i));
        const QByteArray utf8 = text.toUtf8();
        if (mPg) {
            mName = QByteArray("grids_") + QByteArray::number(++counter);
            BenchSupport::pgPrepare(mPg, mName.constData(), utf8.constData(), params);
        } else {
            mStatement = BenchSupport::sqlitePrepare(mLite, utf8.constData());
        }
    }
    // Finalizes the SQLite statement when one was prepared.
    ~RawStatement()
    {
        if (mStatement)
            sqlite3_finalize(mStatement);
    }
    // Copying is deleted because two copies would finalize the same sqlite3_stmt.
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    // values needs at least mParams entries. A null QByteArray binds SQL NULL. Any result other
    // than rows or done ends the program through qFatal.
    void run(const std::vector<QByteArray> &values)
    {
        if (mPg) {
            std::vector<const char *> v;
            for (const QByteArray &b : values)
                v.push_back(b.isNull() ? nullptr : b.constData());
            // Parameters go as text: lengths and formats are null and the result format is 0.
            PGresult *r = PQexecPrepared(mPg, mName.constData(), mParams, v.data(), nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
                qFatal("libpq: %s", PQerrorMessage(mPg));
            for (int row = 0; row < PQntuples(r); ++row)
                for (int col = 0; col < PQnfields(r); ++col)
                    (void)PQgetvalue(r, row, col);
            PQclear(r);
            return;
        }
        // The reset lets the statement run again after the previous run stepped it to SQLITE_DONE;
        // bindings are replaced below.
        sqlite3_reset(mStatement);
        // SQLITE_STATIC means SQLite does not copy the bytes; the caller's values stay alive while
        // run steps the statement below.
        for (int i = 0; i < mParams; ++i) {
            if (values[size_t(i)].isNull())
                sqlite3_bind_null(mStatement, i + 1);
            else
                sqlite3_bind_text(mStatement, i + 1, values[size_t(i)].constData(), int(values[size_t(i)].size()),
                                  SQLITE_STATIC);
        }
        int rc;
        // Every column of every row is read as text, matching the work the PostgreSQL path does
        // with PQgetvalue.
        while ((rc = sqlite3_step(mStatement)) == SQLITE_ROW)
            for (int col = 0; col < sqlite3_column_count(mStatement); ++col)
                (void)sqlite3_column_text(mStatement, col);
        // Anything but SQLITE_DONE after the last row ends the program.
        if (rc != SQLITE_DONE)
            qFatal("sqlite3: %s", sqlite3_errmsg(mLite));
    }

private:
    sqlite3 *mLite;
    PGconn *mPg;
    int mParams;
    QByteArray mName;
    sqlite3_stmt *mStatement = nullptr;
};

// Holds whichever raw handle the backend uses; exec sends the statement to pg when it is set, and
// to lite otherwise.
struct Raw
{
    sqlite3 *lite = nullptr;
    PGconn *pg = nullptr;
    void exec(const char *sql) const
    {
        if (pg)
            BenchSupport::pgExec(pg, sql);
        else
            BenchSupport::sqliteExec(lite, sql);
    }
};

// Item rows as the raw limit inserts them, in a transaction rolled back.
using ItemValues = std::vector<std::vector<QByteArray>>;

// Returns 0 when the peer time is not positive, so the report never divides by zero.
double ratio(double ours, double peer)
{
    return peer > 0 ? ours / peer : 0;
}

// The report prints ms[0] / ms[1] as ours/peer with two decimals, so every section lists its own
// contender first and its peer second.
void report(QTextStream &out, const QString &label, const QString &what, const std::vector<BenchSupport::Contender> &c,
            const std::vector<double> &ms, double goal, const BenchSupport::Baseline &baseline)
{
    out << label << " " << what << ": " << BenchSupport::sideBySide(c, ms, baseline) << Qt::endl;
    out << label << "   ours/peer " << QString::number(ratio(ms[0], ms[1]), 'f', 2) << "x (goal " << goal << "x)"
        << Qt::endl;
}

// Builds the business data and the flexible procedure, loads user 1 and opens the raw handles. It
// then runs each wanted section, and all sections share one window slot.
void run(const QString &label, const QString &root, const QString &server, int)
{
    QTextStream out(stdout);
    SessionState session;
    BenchSupport::openWindowSession(session, root, server);
    makeBusiness(session);
    const QStringList flexStatements = makeFlexibleProcedure(session);
    // The session's user becomes user 1, the one granted the form in makeBusiness.
    session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    const bool postgres = label == QLatin1String("PostgreSQL");
    // Exactly one raw handle is set, chosen by the backend label.
    Raw raw{postgres ? nullptr : BenchSupport::rawSqlite(server), postgres ? BenchSupport::rawPg(server) : nullptr};
    QSqlDatabase qt = BenchSupport::rawDatabase(server);

    // Holds one window at a time; reset destroys the window it held.
    std::unique_ptr<TFExecute> window;
    int nextDoc = kFirstEmptyDoc;
    // A fresh window in edit on document `doc` (the next empty one when 0),
    // the one before it closed with its changes dropped.
    const auto openDoc = [&](int doc = 0) -> Dataset & {
        window.reset();
        OpenRequest o;
        o.currentObjectCode = kForm;
        // 0 picks the next empty document: the pre-increment gives 101, 102 and so on, and
        // makeBusiness put items only in documents 1 and 2.
        o.recordKeyToEdit = doc ? doc : ++nextDoc;
        window.reset(TFExecute::create(session, o));
        window->resize(900, 700);
        window->show();
        QApplication::processEvents();
        window->SpeedButton8Click();
        return *window->grid(QStringLiteral("DBGrid20"))->dataset();
    };
    // Reads the items dataset of whichever window is open now, so it needs window to be set.
    const auto items = [&]() -> Dataset & { return *window->grid(QStringLiteral("DBGrid20"))->dataset(); };

    // Prepared once and reused by every raw insert, with nine parameters in the INSERT's column
    // order.
    RawStatement insertItem(raw.lite, raw.pg,
                            QStringLiteral("INSERT INTO GRADES_B_ITENS (DOC, PRODUTO, QUANTIDADE, REFERENCIA, OBJETO_CONTROLE, "
                                           "VALOR_UNITARIO, DESCONTO, ICMS_ALIQUOTA, IPI_ALIQUOTA) "
                                           "VALUES (:P1, :P2, :P3, :P4, :P5, :P6, :P7, :P8, :P9)"),
                            9);
    // The inserts run between BEGIN and ROLLBACK, so they leave no rows behind; both statements
    // are inside the timing.
    const auto rawInsert = [&](const ItemValues &rows) {
        raw.exec("BEGIN");
        for (const auto &r : rows)
            insertItem.run(r);
        raw.exec("ROLLBACK");
    };

    // --- TFConsGrade: 300 lines confirmed -----------------------------------
    if (wanted("confirm")) {
        struct Line
        {
            QVariant product;
            QVariant quantity;
        };
        std::vector<Line> lines;
        ItemValues rawRows;
        // Lines are built colour first, 300 in all. Each raw row is document 1, the product and
        // quantity 6, with the last six columns bound as NULL through default QByteArrays.
        for (int c = 0; c < kOrderColours; ++c)
            for (int s = 0; s < kOrderSizes; ++s) {
                const QString product = QStringLiteral("M1C%1S%2").arg(c).arg(s);
                // Each cell 2, "Mult" 3: quantity 6.
                lines.push_back({product, QVariant::fromValue(Decimal(6))});
                rawRows.push_back({"1", product.toUtf8(), "6", {}, {}, {}, {}, {}, {}});
            }
        // The dialog is one reference reused in every round, so each setup sets its Grid* members
        // again and GridTarget is cleared after the section.
        TFConsGrade &grade = SharedDialogs::get<TFConsGrade>();
        // Each contender is a name, a setup outside the clock and a timed body.
        const std::vector<BenchSupport::Contender> contenders{
            {QStringLiteral("TFConsGrade confirm"),
             [&] {
                 // The setup opens a fresh window on an empty document and prepares the grid, so
                 // search, build and the typing of the cells stay out of the clock; only confirm()
                 // is timed.
                 Dataset &target = openDoc();
                 grade.GridMode = SizeColorGridWriter::Mode::Lines;
                 grade.GridTarget = &target;
                 grade.GridFamily = nullptr;
                 grade.setConnection(&window->session().connection());
                 grade.search(QString(), 1);
                 grade.buildGrid();
                 // Column 2 gets "3" and every column from 3 on gets "2".
                 for (int r = 0; r < grade.Grade->rowCount(); ++r) {
                     grade.Grade->item(r, 2)->setText(QStringLiteral("3"));
                     for (int c = 3; c < grade.Grade->columnCount(); ++c)
                         grade.Grade->item(r, c)->setText(QStringLiteral("2"));
                 }
             },
             [&] { grade.confirm(); }},
            {QStringLiteral("dataset appends"),
             [&] {
                 // This setup runs after confirm's body in the same round, in the window still
                 // open, so it checks confirm's 300 lines before opening a fresh window for the
                 // appends.
                 if (items().rowCount() != kOrderColours * kOrderSizes)
                     qFatal("confirm wrote %d lines", items().rowCount());
                 openDoc();
             },
             [&] {
                 Dataset &target = items();
                 for (const Line &line : lines) {
                     target.append();
                     target.fieldByName(QStringLiteral("PRODUTO")).setValue(line.product);
                     target.fieldByName(QStringLiteral("QUANTIDADE")).setValue(line.quantity);
                     target.post();
                 }
             }},
            {postgres ? QStringLiteral("libpq inserts") : QStringLiteral("sqlite3 inserts"), [&] { window.reset(); },
             [&] { rawInsert(rawRows); }}};
        const std::vector<double> ms = BenchSupport::interleaved(contenders, gRounds);
        report(out, label, QStringLiteral("%1 colours x %2 sizes (%3 lines)").arg(kOrderColours).arg(kOrderSizes).arg(lines.size()),
               contenders, ms, 1.5,
               BenchSupport::Baseline::otherStatements(QStringLiteral("the same rows inserted in a transaction rolled back")));
        // Cleared so the dialog keeps no pointer into a window that a later reset will destroy.
        grade.GridTarget = nullptr;
    }

    // --- TFConsGrade_II: "Gerar Itens" of 4,000 lines -------------------------
    if (wanted("items")) {
        struct Item
        {
            QVariant ean, product, quantity, store;
        };
        std::vector<Item> lines;
        ItemValues rawRows;
        const QVariant price = QVariant::fromValue(Decimal(40)), discount = QVariant::fromValue(Decimal(10)),
                       icms = QVariant::fromValue(Decimal(18)), ipi = QVariant::fromValue(Decimal(5));
        TFConsGrade_II &purchase = SharedDialogs::get<TFConsGrade_II>();
        // Pieces: size s of every colour holds s % 3 + 1; packs: store k
        // takes k % 2 + 1 of every colour.
        const auto fillCells = [&] {
            for (int r = 0; r < purchase.Grade->rowCount(); ++r) {
                for (int s = 0; s < kPurchaseSizes; ++s)
                    purchase.Grade->item(r, 2 + s)->setText(QString::number(s % 3 + 1));
                for (int k = 0; k < kStores; ++k)
                    purchase.Grade->item(r, purchase.storeColumn(k))->setText(QString::number(k % 2 + 1));
            }
        };
        const std::vector<BenchSupport::Contender> contenders{
            {QStringLiteral("TFConsGrade_II Gerar Itens"),
             [&] {
                 Dataset &target = openDoc();
                 purchase.GridTarget = &target;
                 purchase.setConnection(&window->session().connection());
                 purchase.search(QStringLiteral("Bermuda"));
                 purchase.buildGrid();
                 fillCells();
                 // Filled on the first setup only, after buildGrid, because the rows come from the
                 // grid's row count. Quantity is pieces x packs: colour 3, size 4, store index 1
                 // gives 2 x 2 = 4, key 200304, product "M2C3S4" and store 2.
                 if (lines.empty()) {
                     // The lines as the grid makes them, for its peers.
                     for (int r = 0; r < purchase.Grade->rowCount(); ++r)
                         for (int s = 0; s < kPurchaseSizes; ++s)
                             for (int k = 0; k < kStores; ++k) {
                                 const int colour = r, quantity = (s % 3 + 1) * (k % 2 + 1);
                                 const int key = 2 * 100000 + colour * 100 + s;
                                 const QString product = QStringLiteral("M2C%1S%2").arg(colour).arg(s);
                                 lines.push_back({QString::number(key), product, QVariant::fromValue(Decimal(quantity)), k + 1});
                                 rawRows.push_back({"1", product.toUtf8(), QByteArray::number(quantity),
                                                    QByteArray::number(key), QByteArray::number(k + 1), "40", "10", "18",
                                                    "5"});
                             }
                 }
             },
             [&] { purchase.generateItems(); }},
            {QStringLiteral("dataset appends"),
             [&] {
                 // Checks that generateItems wrote one line per entry of lines (4,000) before the
                 // appends get a fresh window.
                 if (items().rowCount() != int(lines.size()))
                     qFatal("Gerar Itens wrote %d lines", items().rowCount());
                 openDoc();
             },
             [&] {
                 Dataset &target = items();
                 for (const Item &line : lines) {
                     target.append();
                     // REFERENCIA takes the EAN text, the same value the raw rows bind in their
                     // fourth column.
                     target.fieldByName(QStringLiteral("REFERENCIA")).setValue(line.ean);
                     target.fieldByName(QStringLiteral("PRODUTO")).setValue(line.product);
                     target.fieldByName(QStringLiteral("QUANTIDADE")).setValue(line.quantity);
                     target.fieldByName(QStringLiteral("OBJETO_CONTROLE")).setValue(line.store);
                     target.fieldByName(QStringLiteral("VALOR_UNITARIO")).setValue(price);
                     target.fieldByName(QStringLiteral("DESCONTO")).setValue(discount);
                     target.fieldByName(QStringLiteral("ICMS_ALIQUOTA")).setValue(icms);
                     target.fieldByName(QStringLiteral("IPI_ALIQUOTA")).setValue(ipi);
                     target.post();
                 }
             }},
            {postgres ? QStringLiteral("libpq inserts") : QStringLiteral("sqlite3 inserts"), [&] { window.reset(); },
             [&] { rawInsert(rawRows); }}};
        const std::vector<double> ms = BenchSupport::interleaved(contenders, gRounds);
        report(out, label,
               QStringLiteral("Gerar Itens %1 colours x %2 sizes x %3 stores (%4 lines)")
                   .arg(kPurchaseColours)
                   .arg(kPurchaseSizes)
                   .arg(kStores)
                   .arg(lines.size()),
               contenders, ms, 1.5,
               BenchSupport::Baseline::otherStatements(QStringLiteral("the same rows inserted in a transaction rolled back")));
        purchase.GridTarget = nullptr;
    }

    // --- TFGrade_Avancada: a column update of 5,000 rows --------------------
    if (wanted("update")) {
        TFGrade_Avancada &advanced = SharedDialogs::get<TFGrade_Avancada>();
        // Set by the setup and read by the timed body, so the index is found outside the clock.
        int column = -1;
        const QVariant seven = QVariant::fromValue(Decimal(7));
        const QByteArray docText = QByteArray::number(kUpdateDoc);
        RawStatement update(raw.lite, raw.pg, QStringLiteral("UPDATE GRADES_B_ITENS SET QUANTIDADE = :P1 WHERE DOC = :P2"), 2);
        const std::vector<BenchSupport::Contender> contenders{
            {QStringLiteral("TFGrade_Avancada column update"),
             [&] {
                 // release runs before openDoc resets the window the dialog was last started on.
                 advanced.release();
                 openDoc(kUpdateDoc);
                 DataGrid &grid = *window->grid(QStringLiteral("DBGrid20"));
                 advanced.start(*window, session, grid, nullptr);
                 column = 0;
                 // The index counts visible columns only, hidden ones are skipped, and it stops at
                 // QUANTIDADE. If no column matches, it ends at the number of visible columns.
                 for (const GridColumn &c : grid.columns()) {
                     if (!c.visible)
                         continue;
                     if (c.field.compare(QLatin1String("QUANTIDADE"), Qt::CaseInsensitive) == 0)
                         break;
                     ++column;
                 }
             },
             [&] { advanced.updateColumn(column, QStringLiteral("7")); }},
            {QStringLiteral("dataset edits and posts"),
             [&] {
                 Dataset &updated = items();
                 updated.moveTo(updated.rowCount() - 1);
                 // Checks the column update's result in the window still open: 5,000 rows, with
                 // the last one showing 7.
                 if (updated.rowCount() != kUpdateRows
                     || !(updated.fieldByName(QStringLiteral("QUANTIDADE")).asDecimal() == Decimal(7)))
                     qFatal("the column update missed rows");
                 advanced.release();
                 openDoc(kUpdateDoc);
             },
             [&] {
                 // Every row reached, as the update reaches them.
                 Dataset &d = items();
                 // Fetches until the end is reached or fetchMore returns 0, so rowCount covers all
                 // 5,000 rows before the edit loop.
                 while (!d.reachesEnd() && d.fetchMore() > 0) {
                 }
                 for (int r = 0; r < d.rowCount(); ++r) {
                     d.moveTo(r);
                     d.edit();
                     d.fieldByName(QStringLiteral("QUANTIDADE")).setValue(seven);
                     d.post();
                 }
             }},
            {QStringLiteral("raw bound UPDATE"), [&] { window.reset(); },
             [&] {
                 // The raw UPDATE is rolled back, so document 1 keeps the values the other
                 // contenders posted.
                 raw.exec("BEGIN");
                 update.run({"7", docText});
                 raw.exec("ROLLBACK");
             }}};
        const std::vector<double> ms = BenchSupport::interleaved(contenders, gRounds);
        advanced.release();
        report(out, label, QStringLiteral("column update of %1 rows").arg(kUpdateRows), contenders, ms, 1.5,
               BenchSupport::Baseline::sameStatements(QStringLiteral("the bound UPDATE, rolled back")));
    }

    // --- TFGrade_Flexivel: the opening ----------------------------------------
    if (wanted("flexible")) {
        // The same four values the raw side binds as text. 431030 and 431020 are the numid values
        // of the form and of the documents table in makeBusiness.
        const QVariantList origin{431030, 431020, 42, 1};
        TFGrade_Flexivel &flexible = SharedDialogs::get<TFGrade_Flexivel>();
        std::unique_ptr<FlexibleGrid> grid;
        std::vector<std::unique_ptr<RawStatement>> calls;
        // PostgreSQL calls the function in one statement; SQLite runs the two returned statements
        // one after the other.
        if (postgres) {
            calls.push_back(std::make_unique<RawStatement>(
                raw.lite, raw.pg, QStringLiteral("SELECT GERAR_GRADE_FLEXIVEL(:P1, :P2, :P3, :P4)"), 4));
        } else {
            for (const QString &s : flexStatements)
                calls.push_back(std::make_unique<RawStatement>(raw.lite, raw.pg, s, 4));
        }
        RawStatement rows(raw.lite, raw.pg,
                          QStringLiteral("SELECT * FROM GRADE_FLEXIVEL WHERE FORMULARIO_ORIGEM = :P1 AND "
                                         "TAB_MASTER_ORIGEM = :P2 AND REG_MASTER_ORIGEM = :P3 AND PRE_PRODUTO = :P4"),
                          4);
        const std::vector<QByteArray> values{"431030", "431020", "42", "1"};
        const std::vector<BenchSupport::Contender> contenders{
            {QStringLiteral("FlexibleGrid + TFGrade_Flexivel"),
             [&] {
                 flexible.release();
                 grid.reset();
             },
             [&] {
                 grid = std::make_unique<FlexibleGrid>(*session.dados, *session.dicionario, origin);
                 grid->open();
                 flexible.start(*grid);
             }},
            {QStringLiteral("raw call and select"), {},
             [&] {
                 // On SQLite the delete and insert share one committed transaction; on PostgreSQL
                 // the single function call runs as its own statement.
                 if (!postgres)
                     raw.exec("BEGIN");
                 for (const auto &call : calls)
                     call->run(values);
                 if (!postgres)
                     raw.exec("COMMIT");
                 rows.run(values);
             }}};
        // This section runs three times the rounds of the others.
        const std::vector<double> ms = BenchSupport::interleaved(contenders, gRounds * 3);
        // Checks the layout of the last timed opening: one line per flexible colour.
        if (flexible.Lines.size() != kFlexColours)
            qFatal("flexible grid laid out %d colours", int(flexible.Lines.size()));
        flexible.release();
        grid.reset();
        report(out, label, QStringLiteral("flexible grid opening, %1 colours x 15 sizes").arg(kFlexColours), contenders,
               ms, 1.2,
               BenchSupport::Baseline::sameStatements(QStringLiteral("the same call and select")));
    }

    // --- TFGrade_Avancada: the XLSX export of 10,000 rows -------------------
    if (wanted("export")) {
        TFGrade_Avancada &advanced = SharedDialogs::get<TFGrade_Avancada>();
        // The window on document 2 is opened once, outside the timing; neither export contender
        // has a setup.
        openDoc(kExportDoc);
        DataGrid &grid = *window->grid(QStringLiteral("DBGrid20"));
        advanced.start(*window, session, grid, nullptr);
        // The table is taken once, and its rows and captions are turned into doubles and UTF-8
        // texts before the clock, so the direct contender times only libxlsxwriter.
        const ExportTable table = advanced.table();
        if (table.rows.size() != kExportRows)
            qFatal("export of %d rows", int(table.rows.size()));
        std::vector<std::vector<std::pair<bool, double>>> numbers;
        std::vector<std::vector<QByteArray>> texts;
        for (const QVariantList &row : table.rows) {
            std::vector<std::pair<bool, double>> n;
            std::vector<QByteArray> t;
            for (const QVariant &v : row) {
                const bool number = DisplayFormat::isNumber(v);
                // Numeric cells carry their value as a double. Other cells keep their text, or a
                // null that the direct writer skips.
                n.emplace_back(number, number ? Decimal::fromVariant(v)->toDouble() : 0.0);
                t.push_back(v.isNull() ? QByteArray() : v.toString().toUtf8());
            }
            numbers.push_back(std::move(n));
            texts.push_back(std::move(t));
        }
        std::vector<QByteArray> captions;
        for (const QString &c : table.captions)
            captions.push_back(c.toUtf8());
        QTemporaryDir dir;
        const QByteArray direct = dir.filePath(QStringLiteral("direct.xlsx")).toUtf8();
        const std::vector<BenchSupport::Contender> contenders{
            {QStringLiteral("TFGrade_Avancada export"), {}, [&] { advanced.exportSpreadsheet(); }},
            {QStringLiteral("libxlsxwriter direct"), {}, [&] {
                 // constant_memory makes libxlsxwriter write each row as it goes, which requires
                 // rows in ascending order; the loops below write row 0, then 1 upward.
                 lxw_workbook_options o{};
                 o.constant_memory = LXW_TRUE;
                 lxw_workbook *book = workbook_new_opt(direct.constData(), &o);
                 lxw_worksheet *sheet = workbook_add_worksheet(book, "Consulta");
                 lxw_format *title = workbook_add_format(book);
                 format_set_bold(title);
                 // Row 0 holds the bold captions; data rows start at row 1.
                 for (size_t c = 0; c < captions.size(); ++c)
                     worksheet_write_string(sheet, 0, lxw_col_t(c), captions[c].constData(), title);
                 for (size_t r = 0; r < numbers.size(); ++r)
                     for (size_t c = 0; c < numbers[r].size(); ++c) {
                         if (numbers[r][c].first)
                             worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), numbers[r][c].second, nullptr);
                         else if (!texts[r][c].isNull())
                             worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), texts[r][c].constData(), nullptr);
                     }
                 workbook_close(book);
             }}};
        const std::vector<double> ms = BenchSupport::interleaved(contenders, gRounds);
        advanced.release();
        report(out, label, QStringLiteral("XLSX export of %1 rows x %2 columns").arg(kExportRows).arg(captions.size()),
               contenders, ms, 1.3,
               BenchSupport::Baseline::notTheCApi(QStringLiteral("the same cells written with libxlsxwriter directly")));
    }
    // The last window is closed before the optics section, which opens no form window.
    window.reset();

    // --- TFOtica: the opening -----------------------------------------------
    if (wanted("optics")) {
        QVariantMap fields{{QStringLiteral("ARMACAO_PRODUTO"), QStringLiteral("ARM1")},
                           {QStringLiteral("ARMACAO_QUANTIDADE"), 1},
                           {QStringLiteral("ARMACAO_DESCONTO"), 10},
                           {QStringLiteral("LENTE_LD_PRODUTO"), QStringLiteral("LEN1")},
                           {QStringLiteral("LENTE_LD_QUANTIDADE"), 1},
                           {QStringLiteral("LENTE_LE_PRODUTO"), QStringLiteral("LEN2")},
                           {QStringLiteral("LENTE_LE_QUANTIDADE"), 1},
                           {QStringLiteral("LENTE_LD_TRATAMENTO"), QStringLiteral("T1")},
                           {QStringLiteral("LENTE_LD_COLORACAO"), QStringLiteral("C1")},
                           {QStringLiteral("LENTE_LD_LONGE_ESFERICO"), -1.5},
                           {QStringLiteral("LENTE_LD_LONGE_DNP"), 32},
                           {QStringLiteral("PONTE"), 18},
                           {QStringLiteral("ARO"), 52},
                           {QStringLiteral("D_MAIOR"), 55},
                           {QStringLiteral("ALTURA"), 20},
                           {QStringLiteral("TIPO"), 1},
                           {QStringLiteral("CRM"), QStringLiteral("123")},
                           {QStringLiteral("CRM_UF"), QStringLiteral("SP")}};
        const QVariant company = 1;
        // One TFOtica is reused for every opening of every round.
        TFOtica optics;
        const QString product = QStringLiteral(
            "SELECT P.DESCRICAO, L.DESCONTO_PADRAO, L.PRECO_MAXIMO, L.PRECO_VENDA_PROMOCIONAL "
            "FROM PRODUTOS P JOIN PRODUTOS_LOCAIS L ON L.PRODUTO = P.PRODUTO "
            "WHERE P.PRODUTO = :P1 AND L.OBJETO_CONTROLE = :P2 "
            "AND EXISTS (SELECT 1 FROM PRODUTOS_VENDA V WHERE V.PRODUTO = P.PRODUTO)");
        const QString service = QStringLiteral("SELECT DESCRICAO, VALOR_UNITARIO FROM SERVICOS_VENDA WHERE SERVICO_VENDA = :P1");
        const QString doctor = QStringLiteral("SELECT ENTIDADE, NOME FROM MEDICOS WHERE CRM = :P1 AND CRM_ESTADO = :P2");
        RawStatement rawProduct(raw.lite, raw.pg, product, 2), rawService(raw.lite, raw.pg, service, 1),
            rawDoctor(raw.lite, raw.pg, doctor, 2);
        // Turns :Pn into positional '?' from the highest index down, then prepares a forward-only
        // query once; preparation failure ends the program.
        const auto qtPrepared = [&qt](QString sql, int params) {
            for (int i = params; i >= 1; --i)
                sql.replace(QStringLiteral(":P%1").arg(i), QStringLiteral("?"));
            auto q = std::make_unique<QSqlQuery>(qt);
            q->setForwardOnly(true);
            if (!q->prepare(sql))
                qFatal("prepare: %s", qPrintable(q->lastError().text()));
            return q;
        };
        auto qtProduct = qtPrepared(product, 2), qtService = qtPrepared(service, 1), qtDoctor = qtPrepared(doctor, 2);
        // Binds by position, runs, and reads every value of every row, as RawStatement::run does.
        const auto qtRun = [](QSqlQuery &q, const QVariantList &values) {
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values[i]);
            if (!q.exec())
                qFatal("exec: %s", qPrintable(q.lastError().text()));
            while (q.next())
                for (int c = 0; c < q.record().count(); ++c)
                    (void)q.value(c);
        };
        const std::vector<BenchSupport::Contender> contenders{
            {QStringLiteral("TFOtica start"), {}, [&] {
                 // Each measurement is kOpticsBatch openings; the peers match each opening with
                 // six selects, 600 per measurement.
                 for (int i = 0; i < kOpticsBatch; ++i)
                     optics.start(session, *session.dados, fields, company);
             }},
            {QStringLiteral("six QSqlQuery selects"), {}, [&] {
                 for (int i = 0; i < kOpticsBatch; ++i) {
                     for (const char *code : {"ARM1", "LEN1", "LEN2"})
                         qtRun(*qtProduct, {QString::fromLatin1(code), company});
                     for (const char *code : {"T1", "C1"})
                         qtRun(*qtService, {QString::fromLatin1(code)});
                     qtRun(*qtDoctor, {QStringLiteral("123"), QStringLiteral("SP")});
                 }
             }},
            {postgres ? QStringLiteral("six libpq selects") : QStringLiteral("six sqlite3 selects"), {}, [&] {
                 for (int i = 0; i < kOpticsBatch; ++i) {
                     for (const char *code : {"ARM1", "LEN1", "LEN2"})
                         rawProduct.run({code, "1"});
                     for (const char *code : {"T1", "C1"})
                         rawService.run({code});
                     rawDoctor.run({"123", "SP"});
                 }
             }}};
        const std::vector<double> ms = BenchSupport::interleaved(contenders, gRounds);
        // Checked after the rounds: the start must have found the doctor inserted with ENTIDADE 9.
        if (optics.OpticsDoctor != 9)
            qFatal("the doctor was not found");
        out << label << " TFOtica opening (3 products, 2 services, the doctor), " << kOpticsBatch << " openings: "
            << BenchSupport::sideBySide(contenders, ms,
                                        BenchSupport::Baseline::sameStatements(QStringLiteral("the six selects, prepared once")))
            << Qt::endl;
        // ms[2] is the sqlite3 or libpq contender, so this ratio is against the C-API limit, not
        // the QtSql peer.
        out << label << "   ours/limit " << QString::number(ratio(ms[0], ms[2]), 'f', 2) << "x (goal 1.3x)" << Qt::endl;
    }
    // The raw handles are closed after every section has run.
    if (raw.lite)
        sqlite3_close(raw.lite);
    if (raw.pg)
        PQfinish(raw.pg);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // i + 1 < size means only options followed by a value are read; an option in the last position
    // is left alone.
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--rounds"))
            gRounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--only"))
            gOnly = args[i + 1];
    // Printed once before any backend runs.
    QTextStream(stdout) << "rounds " << gRounds << Qt::endl;
    // run receives the --rows value from onEachBackend, with 0 as its default here.
    return BenchSupport::onEachBackend(args, QStringLiteral("--rows"), 0, run);
}
