/*
 * Builds the sample business's dictionary description as plain values: tables() assembles table
 * definitions from DictionaryRows field and table calls, wrapped by local helpers that mark fields
 * required, give defaults or attach lookups. forms() builds its views from those same definitions
 * with view(), which copies every field as visible. Every call to tables() rebuilds the list from
 * scratch, so tableOrder(), forms() and writeDictionary() each work on a fresh copy.
 * writeDictionary() writes all tables first and then all forms, and it opens no transaction of its
 * own.
 */
#include "SampleBusiness.h"

#include "common/dictionary/DictionaryRows.h"

namespace SampleBusiness {

namespace {

using DictionaryRows::field;
using DictionaryRows::table;

// Works on a copy: it sets requerido to "S" and returns the field, so it can wrap a field() call
// directly.
FieldDef required(FieldDef f)
{
    f.requerido = QStringLiteral("S");
    return f;
}

// The default is stored exactly as given. Text defaults keep their quotes ("'S'"), while
// expressions such as GETDATE() are passed without them.
FieldDef withDefault(FieldDef f, const QString &padrao)
{
    f.padrao = padrao;
    return f;
}

// Most lookups take type 1. PEDIDOS_ITENS.PRODUTO passes 4 explicitly.
FieldDef lookup(FieldDef f, const QString &table, int tipoLookup = 1)
{
    f.lookup = table;
    f.tipoLookup = tipoLookup;
    return f;
}

} // namespace

// Fields are copied in the table's own order, each marked visible. ordem and tipo are passed
// through unchanged, so the caller chooses the view's position and kind.
ViewDef view(int ordem, int tipo, const TableDef &table, const QString &description)
{
    ViewDef v;
    v.ordem = ordem;
    v.tipo = tipo;
    v.tabela = table.tabela;
    v.descricao = description;
    for (const FieldDef &f : table.fields) {
        ViewFieldDef vf;
        vf.field = f;
        vf.visivel = QStringLiteral("S");
        v.fields.append(vf);
    }
    return v;
}

// The list order is the DDL order that tableOrder() reports. GRUPOS_PRODUTOS and CLIENTES come
// before the tables that look them up, PEDIDOS_ITENS comes before the PEDIDOS that names it as a
// detail, and PEDIDOS comes before PEDIDOS_ENTREGA, which it guides.
QList<TableDef> tables()
{
    const QString number = QStringLiteral("N");
    const QString alpha = QStringLiteral("A");
    QList<TableDef> result;
    result << table(QStringLiteral("GRUPOS_PRODUTOS"), QStringLiteral("Grupos de Produtos"), 100001,
                    {required(field(QStringLiteral("GRUPO"), QStringLiteral("Grupo"), number, 5, 0)),
                     required(field(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), alpha, 40))});
    result << table(QStringLiteral("CLIENTES"), QStringLiteral("Clientes"), 100002,
                    {required(field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("+"), 10)),
                     required(field(QStringLiteral("NOME"), QStringLiteral("Nome"), alpha, 60)),
                     field(QStringLiteral("CIDADE"), QStringLiteral("Cidade"), alpha, 40),
                     withDefault(field(QStringLiteral("ATIVO"), QStringLiteral("Ativo"), QStringLiteral("L"), 1),
                                 QStringLiteral("'S'")),
                     withDefault(field(QStringLiteral("LIMITE"), QStringLiteral("Limite de Crédito"), number, 15, 2),
                                 QStringLiteral("0")),
                     withDefault(field(QStringLiteral("CADASTRO"), QStringLiteral("Cadastro"), QStringLiteral("H"), 1),
                                 QStringLiteral("GETDATE()"))});
    result << table(QStringLiteral("PRODUTOS"), QStringLiteral("Produtos"), 100003,
                    {required(field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), alpha, 20)),
                     required(field(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), alpha, 60)),
                     lookup(field(QStringLiteral("GRUPO"), QStringLiteral("Grupo"), number, 5, 0),
                            QStringLiteral("GRUPOS_PRODUTOS")),
                     withDefault(field(QStringLiteral("PRECO"), QStringLiteral("Preço"), number, 15, 2), QStringLiteral("0")),
                     field(QStringLiteral("OBSERVACAO"), QStringLiteral("Observação"), QStringLiteral("M"), 1)});
    // Placed ahead of PEDIDOS because PEDIDOS lists it as a detail below. Moving it after PEDIDOS
    // would break the order that tableOrder() promises.
    result << table(QStringLiteral("PEDIDOS_ITENS"), QStringLiteral("Itens dos Pedidos"), 100004,
                    {required(field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10)),
                     required(field(QStringLiteral("PEDIDO"), QStringLiteral("Pedido"), number, 10, 0)),
                     required(lookup(field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), alpha, 20),
                                     QStringLiteral("PRODUTOS"), 4)),
                     withDefault(field(QStringLiteral("QUANTIDADE"), QStringLiteral("Quantidade"), number, 15, 3),
                                 QStringLiteral("1")),
                     field(QStringLiteral("PRECO"), QStringLiteral("Preço"), number, 15, 2)});
    TableDef orders = table(QStringLiteral("PEDIDOS"), QStringLiteral("Pedidos"), 100005,
                            {required(field(QStringLiteral("PEDIDO"), QStringLiteral("Pedido"), QStringLiteral("+"), 10)),
                             required(lookup(field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), number, 10, 0),
                                             QStringLiteral("CLIENTES"))),
                             withDefault(field(QStringLiteral("DATA"), QStringLiteral("Data"), QStringLiteral("D"), 1),
                                         QStringLiteral("GETDATE()")),
                             withDefault(field(QStringLiteral("TOTAL"), QStringLiteral("Total"), number, 15, 2),
                                         QStringLiteral("0"))});
    // The detail entry is added after table() builds the definition. It is part of the PEDIDOS
    // value appended on the next line.
    orders.details.append({10, QStringLiteral("PEDIDOS_ITENS")});
    result << orders;
    // Guided by the orders: its numbered key takes the order's number.
    TableDef delivery = table(QStringLiteral("PEDIDOS_ENTREGA"), QStringLiteral("Entrega dos Pedidos"), 100006,
                              {required(field(QStringLiteral("PEDIDO"), QStringLiteral("Pedido"), QStringLiteral("+"), 10, 0)),
                               field(QStringLiteral("ENDERECO"), QStringLiteral("Endereço"), alpha, 100),
                               field(QStringLiteral("PREVISAO"), QStringLiteral("Previsão"), QStringLiteral("D"), 1)});
    // Set on the local copy before it is appended. Setting it after the append would leave the
    // listed table without a guide.
    delivery.tabelaGuia = QStringLiteral("PEDIDOS");
    result << delivery;
    return result;
}

// Calls tables() anew, so the names always follow the list order in tables().
QStringList tableOrder()
{
    QStringList names;
    for (const TableDef &t : tables())
        names << t.tabela;
    return names;
}

QList<FormDef> forms()
{
    // byName searches this one snapshot linearly. An unknown name returns a default TableDef,
    // which would give a view with no fields.
    const QList<TableDef> all = tables();
    const auto byName = [&](const QString &name) {
        for (const TableDef &t : all) {
            if (t.tabela == name)
                return t;
        }
        return TableDef();
    };
    FormDef clients;
    clients.formulario = QStringLiteral("CLIENTES");
    clients.descricao = QStringLiteral("Cadastro de Clientes");
    clients.numid = 200001;
    // The clients form has a single view, of tipo 2. The orders form below pairs a tipo 2 view of
    // PEDIDOS at ordem 10 with a tipo 1 view of PEDIDOS_ITENS at 20.
    clients.views << view(10, 2, byName(QStringLiteral("CLIENTES")), QStringLiteral("Cliente"));

    FormDef orders;
    orders.formulario = QStringLiteral("PEDIDOS");
    orders.descricao = QStringLiteral("Pedidos de Venda");
    orders.numid = 200002;
    orders.views << view(10, 2, byName(QStringLiteral("PEDIDOS")), QStringLiteral("Pedido"))
                 << view(20, 1, byName(QStringLiteral("PEDIDOS_ITENS")), QStringLiteral("Itens"));
    // :PEDIDO appears twice, once for the items and once for the row to update. COALESCE makes an
    // order with no items total 0. For example, items of 2 × 5.00 and 1 × 3.00 set TOTAL to 13.00.
    orders.functions << FunctionDef{10, QStringLiteral("Recalcular Total"),
                                    QStringLiteral("UPDATE PEDIDOS SET TOTAL = (SELECT COALESCE(SUM(QUANTIDADE * PRECO), 0) "
                                                   "FROM PEDIDOS_ITENS WHERE PEDIDO = :PEDIDO) WHERE PEDIDO = :PEDIDO")};
    orders.auxiliaries << AuxiliaryDef{10, QStringLiteral("CLIENTES"), QStringLiteral("Cliente do Pedido"),
                                       QStringLiteral("CLIENTE"), QStringLiteral("E")};
    return {clients, orders};
}

// Runs inside whatever transaction the caller holds; SampleBusinessTables::create commits one
// around it. Tables are written before forms.
void writeDictionary(Connection &dictionary)
{
    for (const TableDef &t : tables())
        DictionaryRows::writeTable(dictionary, t);
    for (const FormDef &f : forms())
        DictionaryRows::writeForm(dictionary, f);
}

} // namespace SampleBusiness
